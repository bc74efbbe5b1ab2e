/*
 * Builds engine error reports and delivers them. KWError formats a message and hands it to
 * ReportError, which assembles the report from the context in g_ErrorState and the g_ErrorHooks
 * callbacks: names, bytecode location and the script call chain. ShowErrorMessage may open the
 * dialog through ShowErrorForm, which lays the text out into g_ErrorForm for ErrorDialog_Show. It
 * then stores the text as the last error and logs it on the release console. A fatal error sets
 * fatalShown, and later reports are dropped until ErrorState_Reset.
 */
#include "core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/string_builder.h"
#include "core/value.h"
#include "os/dialog.h"
#include "os/time.h"

ErrorHooks g_ErrorHooks;
ErrorState g_ErrorState;
ErrorForm g_ErrorForm = {nullptr, false};

namespace {

constexpr int32_t kErrStreamCapacity = 102400;

// A name hook may be unset or may answer null; both become "<undefined>", so the report formats
// never get a null %s.
const char* Named(const char* name) { return name ? name : "<undefined>"; }

const char* EventName(int32_t type, int32_t subtype) {
  return Named(g_ErrorHooks.eventName ? g_ErrorHooks.eventName(type, subtype) : nullptr);
}
const char* ObjectName(int32_t index) {
  return Named(g_ErrorHooks.objectName ? g_ErrorHooks.objectName(index) : nullptr);
}
const char* TimelineName(int32_t index) {
  return Named(g_ErrorHooks.timelineName ? g_ErrorHooks.timelineName(index) : nullptr);
}

// Writes 92 copies of c and a line feed as one console line.
void Rule(tagIConsole* console, char c) {
  char line[94];
  std::memset(line, c, 92);
  line[92] = '\n';
  line[93] = '\0';
  console->Output("%s", line);
}

// The action number of a bytecode record named after an object's action,
// "mvl_Object..._<n>": the number at the end of the name.
int32_t ActionFromCodeName(const char* name, int32_t fallback) {
  // Example: a name of the form "mvl_Object..._12" yields 12; a name without the prefix or without
  // trailing digits keeps the fallback.
  if (!name || std::strncmp(name, "mvl_Object", 10) != 0) return fallback;
  const char* end = name + std::strlen(name);
  const char* digits = end;
  while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  if (digits == end) return fallback;
  return std::atoi(digits);
}

}  // namespace

// ---- TErrStreamConsole

TErrStreamConsole::TErrStreamConsole() : capacity(kErrStreamCapacity) {
  text = static_cast<char*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, false));
  text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(text); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (!format) return;
  char piece[16384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  size_t used = std::strlen(text);
  size_t added = std::strlen(piece);
  // Growing by the piece's length plus 1024 always leaves room for the piece and its NUL;
  // vsnprintf has already cut each piece to 16383 characters.
  if (used + added + 2 >= size_t(capacity)) {
    capacity += int32_t(added) + 1024;
    text = static_cast<char*>(MemoryManager::ReAlloc(text, size_t(capacity), __FILE__, __LINE__));
  }
  std::memcpy(text + used, piece, added + 1);
}

// ---- error state

void ErrorState_Reset() {
  // Releases the held last-error string before the struct returns to its defaults, and frees the
  // laid-out dialog text, so a restart pass starts with no error.
  RefString_ReleaseChecked(g_ErrorState.lastError);
  g_ErrorState = ErrorState{};
  MemoryManager::Free(g_ErrorForm.text);
  g_ErrorForm = {nullptr, false};
}

const char* ErrorState_LastError() {
  return g_ErrorState.lastError && g_ErrorState.lastError->text ? g_ErrorState.lastError->text : "";
}

// ---- reporting

void KWError(const char* format, ...) {
  // While a debugger watch is evaluated, the error is only flagged in errorInRun; nothing is shown
  // and the process keeps running.
  if (g_ErrorState.suppressErrors) {
    g_ErrorState.errorInRun = true;
    return;
  }
  char message[1024] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  ReportError(message, true);
  if (g_ErrorState.exitGamePending) {
    // With a return game pending, the process is not ended; a room change with code -100 is
    // requested instead.
    if (g_ErrorHooks.setNewRoom) g_ErrorHooks.setNewRoom(-100);
    return;
  }
  // The reason is the text ShowErrorMessage stored. If fatalShown had already stopped this report,
  // it is the earlier report's text instead.
  Error_ExitProcess(1, ErrorState_LastError());
}

void Error_ExitProcess(int code, const char* reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", reason ? reason : "");
  std::fflush(stderr);
  std::exit(code);
}

void ReportError(const char* text, bool fatal) {
  if (!text) text = "";
  const ErrorReportContext& ctx = g_ErrorState.context;
  const char* prefix = fatal ? "FATAL " : "";
  // The context's actionIndex counts from 0 and reports count from 1, unless a bytecode record's
  // name supplies the number.
  int32_t action = ctx.actionIndex + 1;
  ErrorBytecodeLocation code{};
  bool inBytecode = g_ErrorHooks.runningBytecode && g_ErrorHooks.runningBytecode(&code);
  if (inBytecode && code.hasDebugInfo) action = ActionFromCodeName(code.functionName, action);

  TErrStreamConsole callStack;
  Rule(&callStack, '-');
  // Walks the frames innermost first; a negative line means the frame has no line to show.
  for (ScriptFrame* f = g_ErrorHooks.frameChainHead ? g_ErrorHooks.frameChainHead() : nullptr; f; f = f->previous) {
    if (f->line < 0) {
      callStack.Output("called from - %s\n", Named(f->name));
    } else {
      callStack.Output("called from - %s (line %d)\n", Named(f->name), f->line);
    }
  }

  // The report itself can be long (a whole message of KWError plus names).
  StringBuilder report;
  // Shader reports ignore the fatal flag and always say FATAL.
  if (ctx.eventType == ERROR_EVENT_SHADER) {
    const char* start = ctx.fragmentShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                           : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    StringBuilder_AppendFormat(&report, "%s%s\n\n\n%s\n", start, Named(ctx.shaderName), text);
  } else if (ctx.eventType == ERROR_EVENT_TIMELINE) {
    StringBuilder_AppendFormat(&report, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                               action, ctx.timelineStep, TimelineName(ctx.timelineIndex), text);
  } else {
    StringBuilder_AppendFormat(&report, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
                               EventName(ctx.eventType, ctx.eventSubtype), ObjectName(ctx.objectIndex), text);
  }

  // Composed in a builder, not through a console's fixed formatting buffer,
  // so a long report is never cut.
  StringBuilder full;
  char hashes[94];
  std::memset(hashes, '#', 92);
  hashes[92] = '\n';
  hashes[93] = '\0';
  full.Append(hashes);
  full.Append(report.Text());
  full.Append("\n");
  // The bytecode location goes between the two hash rules, ahead of the call stack.
  if (inBytecode) {
    if (code.hasDebugInfo) {
      StringBuilder_AppendFormat(&full, " at %s (line %d) - %s\n", Named(code.functionName), code.line,
                                 code.sourceLine ? code.sourceLine : "");
    } else {
      StringBuilder_AppendFormat(&full, "at %s\n", Named(code.codeName));
    }
  }
  full.Append(hashes);
  full.Append(callStack.text);
  report.Free();

  if (!g_ErrorState.fatalShown) ShowErrorMessage(full.Text(), fatal);
  full.Free();
}

void ShowErrorMessage(const char* text, bool fatal) {
  ErrorState& s = g_ErrorState;
  if (s.fatalShown) return;
  if (!text) text = "";
  // allErrorsFatal upgrades every error, so the dialog is opened without Ignore.
  if (s.allErrorsFatal) fatal = true;
  if (!g_ConsoleSettings.headless) {
    if (g_ErrorHooks.leaveFullScreen) g_ErrorHooks.leaveFullScreen();
    if (!g_ConsoleSettings.headless && s.showErrors) {
      if (!fatal) {
        // A non-fatal error becomes fatal when the player chooses Abort.
        if (ShowErrorForm(text, true)) fatal = true;
      } else {
        ShowErrorForm(text, false);
      }
    }
  }
  if (g_ErrorHooks.clearInput) g_ErrorHooks.clearInput();
  RefString_ReleaseChecked(s.lastError);
  s.lastError = new RefString(text);
  if (!s.suppressErrors) (*rel_csol).Output("ERROR!!! :: %s\n", text);
  s.errorOccurred = true;
  if (fatal) {
    s.fatalShown = true;
    // Requests room code -400 and a quit message; fatalShown then makes every later report return
    // early.
    if (g_ErrorHooks.setNewRoom) g_ErrorHooks.setNewRoom(-400);
    if (g_ErrorHooks.postQuit) g_ErrorHooks.postQuit();
  }
}

char* ErrorForm_Layout(const char* text) {
  StringBuilder out;
  char rule[44];
  std::memset(rule, '_', 43);
  rule[43] = '\0';
  // Example: "a\r\n\r\nb\tc" lays out as the rule block, then "a", one CR LF, then "b", seven
  // blanks and "c".
  StringBuilder_AppendFormat(&out, "\r\n%s\r\n", rule);
  StringBuilder line;
  line.Append("");
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      out.Append(line.Text());
      out.Append("\r\n");
      // Empties the line builder in place so its buffer is reused for the next line.
      line.length = 0;
      line.data[0] = '\0';
      // A run of line ends is one break.
      while (p[1] == '\r' || p[1] == '\n') ++p;
    } else if (*p == '\t') {
      line.Append("       ");
    } else {
      char c[2] = {*p, '\0'};
      line.Append(c);
    }
  }
  out.Append(line.Text());
  line.Free();
  char* laid = KWStrDup(out.Text());
  out.Free();
  return laid;
}

bool ShowErrorForm(const char* text, bool abortAllowed) {
  if (g_ErrorHooks.leaveFullScreen) g_ErrorHooks.leaveFullScreen();
  MemoryManager::Free(g_ErrorForm.text);
  g_ErrorForm.text = ErrorForm_Layout(text);
  g_ErrorForm.abortAllowed = abortAllowed;
  // When a remote debugger takes the error, no dialog opens and false is returned, so a non-fatal
  // error stays non-fatal.
  if (g_ErrorHooks.debuggerTakeError && g_ErrorHooks.debuggerTakeError(g_ErrorForm.text)) return false;
  // Only Abort counts; Ignore (0) and a dialog that could not be made (-1) both give false.
  return ErrorDialog_Show() == os::kErrorDialogAbort;
}

int ErrorDialog_Show() {
  // Let the window settle before the modal dialog takes over the thread.
  for (int i = 0; i < 2; ++i) {
    // Two rounds of a 100 ms sleep followed by one pass of the message pump.
    os::Time().SleepMicroseconds(100000);
    if (g_ErrorHooks.pumpMessages) g_ErrorHooks.pumpMessages();
  }
  return os::Dialogs().ErrorDialog("Code Error", g_ErrorForm.text ? g_ErrorForm.text : "", g_ErrorForm.abortAllowed);
}

void ErrorDialog_Create() {}
