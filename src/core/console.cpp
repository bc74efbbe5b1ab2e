#include "core/console.h"

#include <cstdio>
#include <cstring>
#include <mutex>

ConsoleSettings g_ConsoleSettings;
void (*g_pConsoleForward)(const char* text) = nullptr;

namespace {
DummyConsole g_dummyConsole;
TConsole g_releaseConsole(false);
TConsole g_errorConsole(true);

// Folds CR LF and LF CR pairs into one line feed.
void WriteFolded(const char* text) {
  for (const char* p = text; *p; ++p) {
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
      std::fputc('\n', stdout);
      ++p;
    } else {
      std::fputc(*p, stdout);
    }
  }
}
}  // namespace

tagIConsole* dbg_csol = &g_dummyConsole;
TConsole* rel_csol = &g_releaseConsole;
TConsole* err_csol = &g_errorConsole;

void Console_Configure() {
  dbg_csol = g_ConsoleSettings.errorFile.empty() ? static_cast<tagIConsole*>(&g_dummyConsole)
                                                 : static_cast<tagIConsole*>(&g_errorConsole);
}

void DummyConsole::Output(const char*, ...) {}

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (!format) return;
  char text[4096];
  // The text is formatted once; legacy mode prints it as it stands, the new
  // format folds line-end pairs first.
  std::vsnprintf(text, sizeof text, format, args);
  // Background work (unpacking, saving) reports here too; one line at a time.
  static std::mutex outputMutex;
  std::lock_guard<std::mutex> lock(outputMutex);
  const ConsoleSettings& s = g_ConsoleSettings;
  if (!s.newFormat && !s.headless) std::fputs(text, stdout);
  if (g_pConsoleForward) g_pConsoleForward(text);
  const std::string& file = isErrorConsole ? s.errorFile : s.releaseFile;
  if (!file.empty()) {
    if (FILE* f = std::fopen(file.c_str(), "a+")) {
      std::fwrite(text, 1, std::strlen(text), f);
      std::fclose(f);
    }
  }
  if (s.newFormat && !s.headless) WriteFolded(text);
  std::fflush(stdout);
}
