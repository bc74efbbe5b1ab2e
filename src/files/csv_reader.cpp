#include "files/csv_reader.h"

CsvRows Csv_Parse(const char* text, size_t length) {
  CsvRows rows;
  if (!text) return rows;
  size_t i = 0;
  if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
      static_cast<uint8_t>(text[2]) == 0xBF)
    i = 3;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  // A quote opens a quoted cell only as a cell's first byte: anywhere else it
  // is an ordinary byte, so a stray quote cannot swallow the rest of the file.
  bool cellStart = true;
  bool lineHasContent = false;
  auto endRow = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    rows.push_back(std::move(row));
    row.clear();
    lineHasContent = false;
    cellStart = true;
  };
  while (i < length) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < length && text[i + 1] == '"') {
          cell += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        cell += c;
      }
      ++i;
      continue;
    }
    if (c == '"' && cellStart) {
      quoted = true;
      cellStart = false;
      lineHasContent = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      cellStart = true;
      lineHasContent = true;
    } else if (c == '\r' || c == '\n') {
      endRow();
      if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      cell += c;
      cellStart = false;
      lineHasContent = true;
    }
    ++i;
  }
  if (lineHasContent || quoted) endRow();
  return rows;
}
