// Dialogs as SDL message boxes. The error dialog's Copy and Clear keep the
// dialog open: it is shown again until Abort or Ignore is chosen.
#include "os/dialog.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace os {
namespace {

// SDL breaks lines only at LF; the engine's texts also end lines with CR
// (a "#" in a game's message) or CR LF.
std::string LineFeeds(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '\r') out += *p;
    else if (p[1] != '\n') out += '\n';
  }
  return out;
}

class SdlDialogs final : public IDialogs {
 public:
  void MessageBox(const char* title, const char* text, MessageBoxIcon icon) override {
    Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, title ? title : "", LineFeeds(text).c_str(), nullptr) != 0) {
      std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    }
  }

  bool Question(const char* title, const char* text) override {
    enum { kYes = 1, kNo = 0 };
    const std::string shown = LineFeeds(text);
    SDL_MessageBoxButtonData buttons[2] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"}, {0, kNo, "No"}};
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, title ? title : "", shown.c_str(), 2, buttons,
                            nullptr};
    for (;;) {
      int hit = -1;
      if (SDL_ShowMessageBox(&data, &hit) != 0) {
        std::fprintf(stderr, "%s: %s (answered No: no dialog could be shown)\n", title ? title : "", shown.c_str());
        return false;
      }
      if (hit == kYes || hit == kNo) return hit == kYes;
    }
  }

  int ErrorDialog(const char* title, const char* text, bool abortAllowed) override {
    enum { kCopy = 10, kClear, kAbort, kIgnore };
    std::string shown = text ? text : "";
    for (;;) {
      SDL_MessageBoxButtonData buttons[4] = {
          {0, kCopy, "Copy"}, {0, kClear, "Clear"}, {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbort, "Abort"},
          {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIgnore, "Ignore"}};
      SDL_MessageBoxData data{SDL_MESSAGEBOX_ERROR, nullptr, title ? title : "", shown.c_str(),
                              abortAllowed ? 4 : 3, buttons, nullptr};
      int hit = -1;
      if (SDL_ShowMessageBox(&data, &hit) != 0) {
        std::fprintf(stderr, "%s\n", shown.c_str());
        return kErrorDialogAbort;
      }
      switch (hit) {
        case kCopy: SDL_SetClipboardText(shown.c_str()); break;
        case kClear: shown.clear(); break;
        case kIgnore: return kErrorDialogIgnore;
        case kAbort: return kErrorDialogAbort;
        default: return abortAllowed ? kErrorDialogIgnore : kErrorDialogAbort;
      }
    }
  }

  // SDL2 has no text field in its boxes: the prompt is shown with the
  // default text, and OK takes the default.
  bool InputText(const char* title, const char* prompt, const std::string& defaultText,
                 std::string* answer) override {
    enum { kOk = 1, kCancel = 0 };
    const std::string shown = LineFeeds(prompt) + "\n\n" + defaultText;
    SDL_MessageBoxButtonData buttons[2] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kOk, "OK"},
                                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"}};
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, title ? title : "", shown.c_str(), 2, buttons,
                            nullptr};
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0 || hit != kOk) return false;
    *answer = defaultText;
    return true;
  }

  bool Login(const std::string& defaultUser, const std::string& defaultPassword, std::string* user,
             std::string* password) override {
    std::string name;
    if (!InputText("Login", "Username", defaultUser, &name)) return false;
    *user = name;
    *password = defaultPassword;
    return true;
  }

  // SDL2 has no file chooser: the dialog shows the file it proposes (the
  // folder and the default name) and OK takes it, as the text dialog does.
  std::string OpenFileDialog(const FileDialogRequest& request) override {
    return ProposedFile(request, "Open");
  }

  std::string SaveFileDialog(const FileDialogRequest& request) override {
    return ProposedFile(request, "Save As");
  }

 private:
  static std::string ProposedFile(const FileDialogRequest& request, const char* defaultTitle) {
    const std::string name = request.defaultName ? request.defaultName : "";
    if (name.empty()) return {};
    std::string path = request.folder ? request.folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    enum { kOk = 1, kCancel = 0 };
    SDL_MessageBoxButtonData buttons[2] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kOk, "OK"},
                                           {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"}};
    const char* title = request.title && *request.title ? request.title : defaultTitle;
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, title, path.c_str(), 2, buttons, nullptr};
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0 || hit != kOk) return {};
    return path;
  }
};

}  // namespace

IDialogs* CreateSdlDialogs() { return new SdlDialogs(); }

}  // namespace os
