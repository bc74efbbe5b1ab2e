/*
 * Turns CSV text into rows of string cells with a small state machine, then LoadCsvToGrid reads a
 * file from the save area or the bundle, parses it and copies each cell as a string into a new
 * ds_grid as wide as the first row and as high as the row count.
 */
#include "ds/csv_reader.h"

#include "core/value.h"
#include "ds/ds_containers.h"
#include "platform/loadsave.h"
#include "core/console.h"

namespace {
// 16,777,216 cells at most.
constexpr int64_t kMaxCsvCells = int64_t(1) << 24;
}  // namespace

CsvRows Csv_Parse(const char* text, size_t length) {
  CsvRows rows;
  if (!text) return rows;
  size_t i = 0;
  // A UTF-8 byte-order mark is skipped.
  if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
      static_cast<uint8_t>(text[2]) == 0xBF)
    i = 3;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool lineHasContent = false;
  auto endRow = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    rows.push_back(std::move(row));
    row.clear();
    lineHasContent = false;
  };
  while (i < length) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes every byte is literal, including commas and line ends; a doubled quote
        // adds one quote.
        if (i + 1 < length && text[i + 1] == '"') {
          cell += '"';
          i += 2;
          continue;
        }
        // The closing quote does not end the cell: later bytes still join it, so "ab"c reads as
        // abc.
        quoted = false;
      } else {
        cell += c;
      }
      ++i;
      continue;
    }
    // A quote opens quoted mode anywhere outside quotes, also in the middle of a cell.
    if (c == '"') {
      quoted = true;
      lineHasContent = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      lineHasContent = true;
    } else if (c == '\r' || c == '\n') {
      // An empty line still makes a row holding one empty cell.
      endRow();
      if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      cell += c;
      lineHasContent = true;
    }
    ++i;
  }
  // The last line is kept without a line end, also when a quote was left open; a final line end
  // adds no row.
  if (lineHasContent || quoted) endRow();
  return rows;
}

int32_t LoadCsvToGrid(const char* fileName) {
  if (!fileName) return -1;
  int32_t size = 0;
  char* text = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                 : LoadSave_ReadBundleFile(fileName, &size);
  if (!text) return -1;
  const CsvRows rows = Csv_Parse(text, size_t(size));
  LoadSave_FreeBlock(text);
  // Rows shorter than the first leave their remaining grid cells at the real 0; longer rows are
  // cut to the width.
  if (rows.empty() || rows[0].empty()) return -1;
  const int32_t width = int32_t(rows[0].size());
  const int32_t height = int32_t(rows.size());
  // A wide first line over many lines could ask for more cells than memory
  // holds; the file's own bytes do not bound the product.
  if (int64_t(width) * height > kMaxCsvCells) {
    err_csol->Output("load_csv: %s makes a grid of more than %lld cells\n", fileName, (long long)kMaxCsvCells);
    return -1;
  }
  const int32_t id = DsGrid_Create(width, height);
  CDS_Grid* grid = g_DsGrids.Get(id);
  if (!grid) return -1;
  RValue v;
  RValue_SetUndefined(&v);
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<std::string>& r = rows[size_t(y)];
    for (int32_t x = 0; x < width && x < int32_t(r.size()); ++x) {
      RValue_SetString(&v, r[size_t(x)].c_str());
      RValue* cell = grid->Cell(x, y);
      RValue_Release(cell);
      RValue_Copy(cell, &v);
    }
  }
  RValue_Release(&v);
  return id;
}
