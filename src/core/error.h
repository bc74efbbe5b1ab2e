// The engine's one way of reporting failures: KWError (fatal), ReportError
// and ShowErrorMessage, the "Code Error" dialog, and the error state that the
// built-in variables error_last and error_occurred read.
#pragma once

#include <cstdint>

#include "core/console.h"

struct RefString;

// One call frame of compiled game code; the chain runs innermost first.
struct ScriptFrame {
  ScriptFrame* previous;
  const char* name;
  int32_t line;
};

// Where a running bytecode record stands, for the report text.
struct ErrorBytecodeLocation {
  bool hasDebugInfo;
  const char* functionName;  // function or code name
  int32_t line;
  const char* sourceLine;
  const char* codeName;
};

// What the reporter needs of other subsystems. The world sets these at
// start-up; an unset hook does nothing (or answers "<undefined>").
struct ErrorHooks {
  void (*setNewRoom)(int32_t code) = nullptr;         // the room-change code
  void (*postQuit)() = nullptr;                       // quit message to the game window
  void (*clearInput)() = nullptr;                     // forget held keys and buttons
  void (*leaveFullScreen)() = nullptr;                // before a dialog opens
  void (*pumpMessages)() = nullptr;                   // one pass of the message pump
  const char* (*eventName)(int32_t type, int32_t subtype) = nullptr;
  const char* (*objectName)(int32_t objectIndex) = nullptr;
  const char* (*timelineName)(int32_t timelineIndex) = nullptr;
  ScriptFrame* (*frameChainHead)() = nullptr;
  bool (*runningBytecode)(ErrorBytecodeLocation* out) = nullptr;
  // True when a connected remote debugger took the error (and held the game
  // until it resumed); the dialog is then not shown.
  bool (*debuggerTakeError)(const char* text) = nullptr;
};
extern ErrorHooks g_ErrorHooks;

// Event type of a shader compilation report and of a time line step.
constexpr int32_t ERROR_EVENT_SHADER = -1;
constexpr int32_t ERROR_EVENT_TIMELINE = 100000;

struct ErrorReportContext {
  int32_t eventType = 0;
  int32_t eventSubtype = 0;
  int32_t objectIndex = -1;
  int32_t actionIndex = 0;
  int32_t timelineIndex = -1;
  int32_t timelineStep = 0;
  const char* shaderName = "";
  bool fragmentShader = false;
};

struct ErrorState {
  bool suppressErrors = false;   // a debugger watch is being evaluated
  bool errorInRun = false;       // a suppressed KWError happened
  bool fatalShown = false;
  bool errorOccurred = false;    // error_occurred
  RefString* lastError = nullptr;  // error_last
  bool showErrors = true;        // cleared by "-noerrors"
  bool allErrorsFatal = false;   // the game option
  bool exitGamePending = false;  // a return game ("-exit") is pending
  ErrorReportContext context;
};
extern ErrorState g_ErrorState;

// The record handed to the dialog: the laid-out text and whether Ignore is
// on offer.
struct ErrorForm {
  char* text;
  bool abortAllowed;
};
extern ErrorForm g_ErrorForm;

// Back to the start-of-process state (each pass of the restart loop).
void ErrorState_Reset();
const char* ErrorState_LastError();

// Reports a fatal error and ends the process with exit code 1; returns only
// while errors are suppressed or a return game is pending.
void KWError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process after a fatal error with the code given (1 for game
// code's errors, -1 for the bytecode interpreter's), writing the reason on
// standard error first: the consoles may write nothing a caller sees (a
// headless run without "-output").
[[noreturn]] void Error_ExitProcess(int code, const char* reason);
void ReportError(const char* text, bool fatal);
void ShowErrorMessage(const char* text, bool fatal);
// Shows the dialog; true when the player chose Abort.
bool ShowErrorForm(const char* text, bool abortAllowed);
// The dialog text: a rule line, runs of line ends folded into one CR LF,
// tabs as 7 blanks. A new text from the memory manager.
char* ErrorForm_Layout(const char* text);
// The modal "Code Error" dialog: 1 Abort, 0 Ignore, -1 when it could not
// be made.
int ErrorDialog_Show();
void ErrorDialog_Create();

// A console that collects its output into a growing text.
class TErrStreamConsole final : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  int32_t capacity;
  char* text;
};
