// Line and CSV splitting for loading grids from text files, and the "#"
// line-break convention of legacy texts.
#pragma once

#include <cstdint>

// Legacy texts: "#" becomes a carriage return and "\#" a literal "#",
// rewritten in place; returns the number of characters. In the new-format
// mode the text is left alone.
int32_t ConvertHashNewlines(char* text);

// Lines of a text: a CR LF pair ends one line, so does a lone CR or LF; a
// last line without a line end counts too.
int32_t CountLines(const char* text);
// Cuts the text into lines in place; a table of count line starts (null for
// an empty line) from the memory manager, or null for no text or count < 1.
char** SplitLines(char* text, int32_t count);

// Fields of one CSV line: a comma outside quotes ends a field, a quote at the
// start of a field opens a quoted one, "" inside it is one quote, and a quote
// before a comma or the line end closes it.
int32_t CountCsvFields(const char* line);
// Calls field(user, index, text) for each field; returns the field count.
int32_t Csv_SplitLine(const char* line, void (*field)(void* user, int32_t index, const char* text), void* user);

// Where the cells of a CSV text go: Begin receives the grid size (the first
// line's field count by the line count) and may refuse it; Cell receives the
// fields that lie inside that width.
class CsvGridSink {
 public:
  virtual ~CsvGridSink() = default;
  virtual bool Begin(int32_t width, int32_t height) = 0;
  virtual void Cell(int32_t x, int32_t y, const char* text) = 0;
};
// Splits a whole CSV text (cut in place) into grid cells; false for an empty
// text or a refused size.
bool Csv_ParseGrid(char* text, CsvGridSink* sink);
