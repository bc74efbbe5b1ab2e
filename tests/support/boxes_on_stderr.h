// Dialogs for death tests: a message box is written to standard error (the
// stream a death test checks) as "[box <title>: <text>]"; the error dialog
// answers Abort and no file is chosen.
#pragma once

#include <cstdio>
#include <string>

#include "os/dialog.h"

class BoxesOnStandardError final : public os::IDialogs {
 public:
  void MessageBox(const char* title, const char* text, os::MessageBoxIcon) override {
    std::fprintf(stderr, "[box %s: %s]\n", title, text);
  }
  int ErrorDialog(const char*, const char*, bool) override { return os::kErrorDialogAbort; }
  std::string OpenFileDialog(const os::FileDialogRequest&) override { return {}; }
};
