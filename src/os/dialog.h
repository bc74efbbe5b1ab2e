// Modal dialogs and message boxes behind one interface: an SDL form for a
// desktop, and an automatic form that answers at once (headless runs, tests).
#pragma once

#include <string>
#include <vector>

namespace os {

enum class MessageBoxIcon { None, Information, Warning, Error };

// Answers of the error dialog.
enum ErrorDialogResult : int { kErrorDialogIgnore = 0, kErrorDialogAbort = 1 };

// What an open or save dialog is asked to show. The filter is pairs of a
// description and a pattern separated by '|'; null texts were not given.
struct FileDialogRequest {
  const char* filter = nullptr;
  const char* defaultName = nullptr;  // the name the dialog starts with
  const char* folder = nullptr;       // the folder it starts in
  const char* title = nullptr;
};

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // A message box with one OK button.
  virtual void MessageBox(const char* title, const char* text, MessageBoxIcon icon) = 0;
  // The "Code Error" dialog: Copy (text to the clipboard), Clear (empties the
  // text), Abort (returns kErrorDialogAbort) and, only when abortAllowed,
  // Ignore (returns kErrorDialogIgnore).
  virtual int ErrorDialog(const char* title, const char* text, bool abortAllowed) = 0;
  // An open-file dialog; empty when nothing was chosen.
  virtual std::string OpenFileDialog(const FileDialogRequest& request) = 0;
  // A question with Yes and No only (Escape and the close box do not end
  // it); true for Yes. A form without one answers No.
  virtual bool Question(const char* title, const char* text) {
    (void)title;
    (void)text;
    return false;
  }
  // A line of text asked for with OK and Cancel, the default text given;
  // false for Cancel (answer untouched). A form without one cancels.
  virtual bool InputText(const char* title, const char* prompt, const std::string& defaultText,
                         std::string* answer) {
    (void)title, (void)prompt, (void)defaultText, (void)answer;
    return false;
  }
  // A user name and a password with OK and Cancel; false for Cancel.
  virtual bool Login(const std::string& defaultUser, const std::string& defaultPassword, std::string* user,
                     std::string* password) {
    (void)defaultUser, (void)defaultPassword, (void)user, (void)password;
    return false;
  }
  // A save-file dialog; empty when nothing was chosen.
  virtual std::string SaveFileDialog(const FileDialogRequest& request) {
    (void)request;
    return {};
  }
};

IDialogs& Dialogs();
void SetDialogs(IDialogs* dialogs);  // nullptr restores the automatic form

// Answers every dialog at once and keeps what was shown.
class AutoDialogs final : public IDialogs {
 public:
  struct Shown {
    std::string kind;  // "message", "error", "open", "save", "question", "input", "login"
    std::string title;
    std::string text;  // the filter of a file dialog
    bool abortAllowed = false;
    // File dialogs: the default name and the starting folder ("" when none
    // was given, as for the title).
    std::string defaultName;
    std::string folder;
  };
  void MessageBox(const char* title, const char* text, MessageBoxIcon icon) override;
  int ErrorDialog(const char* title, const char* text, bool abortAllowed) override;
  std::string OpenFileDialog(const FileDialogRequest& request) override;
  bool Question(const char* title, const char* text) override;
  // OK with the next of inputAnswers (the default text once they are used
  // up), or Cancel while inputCancel is set.
  bool InputText(const char* title, const char* prompt, const std::string& defaultText,
                 std::string* answer) override;
  // OK with the given defaults, or Cancel while inputCancel is set.
  bool Login(const std::string& defaultUser, const std::string& defaultPassword, std::string* user,
             std::string* password) override;
  std::string SaveFileDialog(const FileDialogRequest& request) override;

  bool questionAnswer = true;
  bool inputCancel = false;
  std::vector<std::string> inputAnswers;
  std::string saveAnswer;
  int errorAnswer = kErrorDialogIgnore;  // Abort is used when Ignore is not offered
  std::string openAnswer;
  std::vector<Shown> shown;
};

// SDL message boxes (work without a window; need a video driver).
IDialogs* CreateSdlDialogs();

}  // namespace os
