// CSV text: lines of comma-separated cells. A cell that begins with a double
// quote may hold commas, line ends and doubled quotes (one quote each); its
// closing quote ends the quoting and any bytes after it join the cell. A
// quote anywhere else in a cell is an ordinary byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using CsvRows = std::vector<std::vector<std::string>>;

// Lines end with LF, CR LF or CR; a last line end adds no empty line, and a
// last line without one is still a line. A UTF-8 byte-order mark at the
// start is skipped; a quoted cell still open at the end of the text ends
// there.
CsvRows Csv_Parse(const char* text, size_t length);
