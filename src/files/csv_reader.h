// CSV text: lines of comma-separated cells. A cell in double quotes may hold
// commas, line ends and doubled quotes (one quote each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using CsvRows = std::vector<std::vector<std::string>>;

// Lines end with LF, CR LF or CR; a last line end adds no empty line. A
// byte-order mark at the start is skipped.
CsvRows Csv_Parse(const char* text, size_t length);
