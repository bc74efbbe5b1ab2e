/*
 * Answers every dialog without showing anything. Each call appends a record of what was asked to
 * `shown` and returns the answer preset in the object's fields, so a test can script the replies
 * and then check which dialogs appeared and in what order. Dialogs() hands out whatever SetDialogs
 * installed, or else one static AutoDialogs made on first use.
 */
#include "os/dialog.h"

namespace os {

void AutoDialogs::MessageBox(const char* title, const char* text, MessageBoxIcon) {
  shown.push_back({"message", title ? title : "", text ? text : "", false, "", ""});
}

int AutoDialogs::ErrorDialog(const char* title, const char* text, bool abortAllowed) {
  shown.push_back({"error", title ? title : "", text ? text : "", abortAllowed, "", ""});
  // Ignore is only on offer when abort is optional.
  return abortAllowed ? errorAnswer : kErrorDialogAbort;
}

namespace {
std::string Given(const char* text) { return text ? text : ""; }
// File requests put the filter in the record's text slot and the default name and folder in its
// last two slots. Null texts become empty strings.
AutoDialogs::Shown FileShown(const char* kind, const FileDialogRequest& r) {
  return {kind, Given(r.title), Given(r.filter), false, Given(r.defaultName), Given(r.folder)};
}
}  // namespace

std::string AutoDialogs::OpenFileDialog(const FileDialogRequest& request) {
  shown.push_back(FileShown("open", request));
  return openAnswer;
}

bool AutoDialogs::Question(const char* title, const char* text) {
  shown.push_back({"question", title ? title : "", text ? text : "", false, "", ""});
  return questionAnswer;
}

bool AutoDialogs::InputText(const char* title, const char* prompt, const std::string& defaultText,
                            std::string* answer) {
  shown.push_back({"input", title ? title : "", prompt ? prompt : "", false, "", ""});
  if (inputCancel) return false;
  // Queued answers are used once each, oldest first. When none are left, the default text is
  // accepted, so a test that queues nothing sees every prompt confirmed.
  if (inputAnswers.empty()) {
    *answer = defaultText;
  } else {
    *answer = inputAnswers.front();
    inputAnswers.erase(inputAnswers.begin());
  }
  return true;
}

bool AutoDialogs::Login(const std::string& defaultUser, const std::string& defaultPassword, std::string* user,
                        std::string* password) {
  // The record keeps the default user name as its text and never the password.
  shown.push_back({"login", "Login", defaultUser, false, "", ""});
  if (inputCancel) return false;
  *user = defaultUser;
  *password = defaultPassword;
  return true;
}

std::string AutoDialogs::SaveFileDialog(const FileDialogRequest& request) {
  shown.push_back(FileShown("save", request));
  return saveAnswer;
}

namespace {
IDialogs* g_dialogs = nullptr;
AutoDialogs* DefaultAuto() {
  static AutoDialogs dialogs;
  return &dialogs;
}
}  // namespace

IDialogs& Dialogs() { return g_dialogs ? *g_dialogs : *DefaultAuto(); }
void SetDialogs(IDialogs* dialogs) { g_dialogs = dialogs; }

}  // namespace os
