// Developer consoles: the debug console (discards its text), the release
// console ("-output") and the error console ("-debugoutput").
#pragma once

#include <cstdarg>
#include <string>

class tagIConsole {
 public:
  virtual ~tagIConsole() = default;
  // Kept for interface shape; nothing in the engine calls it.
  virtual bool Query(int a, int b) { (void)a; (void)b; return true; }
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class DummyConsole final : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

class TConsole final : public tagIConsole {
 public:
  explicit TConsole(bool isErrorConsole) : isErrorConsole(isErrorConsole) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);

  bool isErrorConsole;
};

// The three process-wide consoles. The debug console normally discards; with
// "-debugoutput" it is pointed at the error console.
extern tagIConsole* dbg_csol;
extern TConsole* rel_csol;
extern TConsole* err_csol;

// Console configuration, set from the command line at the start of each pass.
struct ConsoleSettings {
  std::string releaseFile;   // "-output"; empty = none
  std::string errorFile;     // "-debugoutput"; empty = none
  bool headless = false;     // no standard output at all
  bool newFormat = false;    // fold CR LF pairs before printing
};
extern ConsoleSettings g_ConsoleSettings;

// Points dbg_csol at the error console when "-debugoutput" was given, else at
// the discarding console.
void Console_Configure();

// Forwarding hook for an attached remote debugger; null when none.
extern void (*g_pConsoleForward)(const char* text);
