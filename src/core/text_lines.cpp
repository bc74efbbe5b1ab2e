/*
 * Turns loaded texts into rows and cells. CountLines sizes a line table, SplitLines cuts the text
 * in place at CR, LF or CR LF, and Csv_SplitLine walks one line field by field into a reused
 * builder. Csv_ParseGrid ties these together: it sizes the grid from the first line's field count
 * and hands each field within that width to the sink. ConvertHashNewlines rewrites legacy "#"
 * breaks in place.
 */
#include "core/text_lines.h"

#include "core/console.h"
#include "core/memory.h"
#include "core/string_builder.h"
#include "core/utf8.h"

int32_t ConvertHashNewlines(char* text) {
  if (!text) return 0;
  if (g_ConsoleSettings.newFormat) return Utf8Length(text);
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in == '#') {
      // The backslash was already copied to out[-1] and is overwritten, so "a\#b" becomes "a#b";
      // out never passes in, so rewriting in place is sound.
      if (out > text && in > text && in[-1] == '\\') {
        out[-1] = '#';
      } else {
        *out++ = '\r';
      }
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
  // In this branch the count is of bytes kept after rewriting.
  return int32_t(out - text);
}

int32_t CountLines(const char* text) {
  if (!text || !*text) return 0;
  int32_t n = 0;
  const char* p = text;
  for (; *p; ++p) {
    // Each CR ends a line, and an LF ends one only when no CR is right before it, so "a\r\nb"
    // counts 1 here and b adds 1 below.
    if (*p == '\r' || (*p == '\n' && (p == text || p[-1] != '\r'))) ++n;
  }
  // A last line without a line end is still a line.
  if (p[-1] != '\r' && p[-1] != '\n') ++n;
  return n;
}

char** SplitLines(char* text, int32_t count) {
  if (!text || !*text || count < 1) return nullptr;
  auto** lines = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * size_t(count), __FILE__, __LINE__, true));
  int32_t line = 0;
  bool atStart = true;
  for (char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      // For a CR LF pair the CR is cleared and skipped, so the LF is cleared too and the pair ends
      // a single line.
      if (p[0] == '\r' && p[1] == '\n') *p++ = '\0';
      *p = '\0';
      ++line;
      atStart = true;
      continue;
    }
    if (atStart) {
      // Breaks beyond count still advance line, but their starts are not recorded.
      if (line < count) lines[line] = p;
      atStart = false;
    }
  }
  return lines;
}

int32_t Csv_SplitLine(const char* line, void (*field)(void* user, int32_t index, const char* text), void* user) {
  if (!line) return 0;
  StringBuilder text;
  int32_t index = 0;
  const char* p = line;
  for (;;) {
    // The builder's block is reused for each field and is freed only once, after the last field.
    text.length = 0;
    if (text.data) text.data[0] = '\0';
    if (*p == '"') {
      ++p;
      for (; *p; ++p) {
        if (*p == '"') {
          if (p[1] == '"') {
            text.Append("\"");
            ++p;
            continue;
          }
          // A quote not followed by a comma or a line end is kept as text.
          if (p[1] == ',' || p[1] == '\0' || p[1] == '\r' || p[1] == '\n') {
            ++p;
            break;
          }
        }
        char c[2] = {*p, '\0'};
        text.Append(c);
      }
    }
    // The rest up to the comma (after a closing quote there is normally none).
    for (; *p && *p != ',' && *p != '\r' && *p != '\n'; ++p) {
      char c[2] = {*p, '\0'};
      text.Append(c);
    }
    if (field) field(user, index, text.Text());
    ++index;
    // Every field is reported, even an empty last one: "a," gives 2 fields and "" gives 1.
    if (*p != ',') break;
    ++p;
  }
  text.Free();
  return index;
}

int32_t CountCsvFields(const char* line) { return Csv_SplitLine(line, nullptr, nullptr); }

namespace {
struct CsvRow {
  CsvGridSink* sink;
  int32_t width;
  int32_t y;
};
}  // namespace

bool Csv_ParseGrid(char* text, CsvGridSink* sink) {
  const int32_t height = CountLines(text);
  if (height < 1) return false;
  char** lines = SplitLines(text, height);
  // A missing first line is read as "", which gives width 1.
  const int32_t width = CountCsvFields(lines[0] ? lines[0] : "");
  if (!sink->Begin(width, height)) {
    MemoryManager::Free(lines);
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    if (!lines[y]) continue;
    CsvRow row{sink, width, y};
    Csv_SplitLine(lines[y], [](void* user, int32_t x, const char* field) {
      auto* r = static_cast<CsvRow*>(user);
      // Fields past the first line's width are dropped.
      if (x < r->width) r->sink->Cell(x, r->y, field);
    }, &row);
  }
  MemoryManager::Free(lines);
  return true;
}
