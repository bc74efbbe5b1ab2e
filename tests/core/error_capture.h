// Lets tests see error reports without ending the test process: a pending
// return game makes KWError return, headless keeps dialogs and standard
// output quiet, and each report is taken (and the state reset) in turn.
#pragma once

#include <string>

#include "core/console.h"
#include "core/error.h"

class ErrorCapture {
 public:
  ErrorCapture() {
    g_ErrorHooks = ErrorHooks{};
    g_ConsoleSettings.headless = true;
    Reset();
  }
  ~ErrorCapture() {
    ErrorState_Reset();
    g_ErrorHooks = ErrorHooks{};
    g_ConsoleSettings.headless = false;
  }
  // The last report's text ("" when none) and a clean state for the next.
  std::string Take() {
    std::string text = g_ErrorState.errorOccurred ? ErrorState_LastError() : "";
    Reset();
    return text;
  }
  // True when a report was made whose text holds the message.
  bool Reported(const std::string& message) { return Take().find(message) != std::string::npos; }

 private:
  static void Reset() {
    ErrorState_Reset();
    g_ErrorState.exitGamePending = true;
  }
};
