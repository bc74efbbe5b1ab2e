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

// Reads the file (save area first, else the program folder) into a new
// ds_grid as wide as the first line has cells and as high as there are
// lines, cells as strings; -1 when the file is missing or has no cells.
int32_t LoadCsvToGrid(const char* fileName);
