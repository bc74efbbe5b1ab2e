// Dialogs as SDL message boxes, and the runner's own forms for text entry,
// login and files. The error dialog's Copy and Clear keep the dialog open:
// it is shown again until Abort or Ignore is chosen.
#include "os/dialog.h"
#include "os/dialog_forms.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace os {
namespace {

// The window the forms are drawn in and take clicks from: the one with the
// keyboard, else the GL one; 640 x 480 without any.
void FormWindowSize(int* w, int* h) {
  SDL_Window* window = SDL_GetKeyboardFocus();
  if (!window) window = SDL_GL_GetCurrentWindow();
  *w = 640, *h = 480;
  if (window) SDL_GetWindowSize(window, w, h);
}

// One window event as a form's input; false for events a form ignores.
bool ToFormInput(const SDL_Event& e, FormInput* in) {
  switch (e.type) {
    case SDL_TEXTINPUT:
      in->kind = FormInput::kText;
      in->text = e.text.text;
      return true;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: in->kind = FormInput::kBackspace; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: in->kind = FormInput::kEnter; return true;
        case SDLK_ESCAPE: in->kind = FormInput::kEscape; return true;
        case SDLK_TAB: in->kind = FormInput::kTab; return true;
        case SDLK_UP: in->kind = FormInput::kUp; return true;
        case SDLK_DOWN: in->kind = FormInput::kDown; return true;
        default: return false;
      }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      in->kind = FormInput::kClick;
      in->x = e.button.x;
      in->y = e.button.y;
      return true;
    default: return false;
  }
}

// Runs a form until it is answered, drawing it after every change. Closing
// the window (or the application's quit) cancels it; the quit stays queued
// for the runner to see.
template <typename Form>
FormState RunForm(Form* form) {
  const bool wasTextInput = SDL_IsTextInputActive();
  SDL_StartTextInput();
  FormState state = FormState::kOpen;
  bool drawn = false;
  while (state == FormState::kOpen) {
    if (!drawn && g_DrawForm) {
      int w = 0, h = 0;
      FormWindowSize(&w, &h);
      g_DrawForm(form->View(w, h));
    }
    drawn = true;
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      SDL_PushEvent(&e);
      state = FormState::kCancelled;
      break;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) drawn = false;
    FormInput in;
    if (!ToFormInput(e, &in)) continue;
    if (in.kind == FormInput::kClick) {
      // Clicks hit what the last view placed.
      int w = 0, h = 0;
      FormWindowSize(&w, &h);
      form->View(w, h);
    }
    state = form->Take(in);
    drawn = false;
  }
  if (!wasTextInput) SDL_StopTextInput();
  return state;
}

// SDL breaks lines only at LF; the engine's texts also end lines with CR
// (a "#" in a game's message) or CR LF: LineFeeds (dialog_forms.h) makes
// them LF.

// A box that cannot be shown is written to standard error, its title (when
// it has one) before its text.
std::string TitlePrefix(const char* title) { return title && *title ? std::string(title) + ": " : std::string(); }

class SdlDialogs final : public IDialogs {
 public:
  void MessageBox(const char* title, const char* text, MessageBoxIcon icon) override {
    Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, title ? title : "", LineFeeds(text).c_str(), nullptr) != 0) {
      std::fprintf(stderr, "%s%s\n", TitlePrefix(title).c_str(), text ? text : "");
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
        std::fprintf(stderr, "%s%s (answered No: no dialog could be shown)\n", TitlePrefix(title).c_str(),
                     shown.c_str());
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

  // SDL2's boxes have no text field and SDL2 has no file chooser: these
  // dialogs are the runner's own forms, run modally in its window.
  bool InputText(const char* title, const char* prompt, const std::string& defaultText,
                 std::string* answer) override {
    TextForm form(title ? title : "", LineFeeds(prompt), {{"", defaultText, false}});
    if (RunForm(&form) != FormState::kAccepted) return false;
    *answer = form.Lines()[0].text;
    return true;
  }

  bool Login(const std::string& defaultUser, const std::string& defaultPassword, std::string* user,
             std::string* password) override {
    TextForm form("Login", "", {{"Username", defaultUser, false}, {"Password", defaultPassword, true}});
    if (RunForm(&form) != FormState::kAccepted) return false;
    *user = form.Lines()[0].text;
    *password = form.Lines()[1].text;
    return true;
  }

  std::string OpenFileDialog(const FileDialogRequest& request) override {
    return RunFileForm(request, "Open", true);
  }

  std::string SaveFileDialog(const FileDialogRequest& request) override {
    return RunFileForm(request, "Save As", false);
  }

 private:
  static std::string RunFileForm(const FileDialogRequest& request, const char* defaultTitle, bool mustExist) {
    FileForm form(request.title && *request.title ? request.title : defaultTitle, request.folder ? request.folder : "",
                  request.defaultName ? request.defaultName : "", request.filter ? request.filter : "", mustExist);
    return RunForm(&form) == FormState::kAccepted ? form.Chosen() : std::string();
  }
};

}  // namespace

IDialogs* CreateSdlDialogs() { return new SdlDialogs(); }

}  // namespace os
