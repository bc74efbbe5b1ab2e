// The player's dialogs over the platform's dialog forms (os/dialog.h).
//
// An asynchronous request comes to the screen when it is the oldest one
// waiting. Where the runner hosts forms in its window, it is shown there as
// a form of os/dialog_forms.h while the game's frames go on: the runner hands
// it the window's input between frames and draws it over each frame. Without
// a host the platform's dialogs are modal, so the request is answered as it
// comes up. Either way the answered request waits in the asynchronous queue,
// complete, until a step's asynchronous phase delivers it; the next request
// is shown after that.
#include "builtins/input_query.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "async/async_queue.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "gfx/frame.h"
#include "net/debugger.h"
#include "os/dialog.h"
#include "os/dialog_forms.h"
#include "os/paths.h"

namespace {

constexpr int32_t kDialogEvent = 63;
// The file dialogs' answer holds a path of at most 259 bytes.
constexpr size_t kFileAnswerBytes = 260;

enum DialogKind : int32_t { kString = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

class DialogRequest;
// Oldest first: the front is the request on screen.
std::deque<DialogRequest*> g_pending;
// Whether the runner shows the asynchronous dialogs as forms in its window,
// and the form of the front request while it is shown.
bool g_formHost = false;
std::unique_ptr<os::TextForm> g_form;

int32_t Process(HTTP_REQ_CONTEXT* element, void*, int32_t* outMap);

// The question dialog says on the error console how it ended.
bool QuestionAnswered(bool yes) {
  err_csol->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  return yes;
}

// Answers longer than the dialogs' buffers are cut to whole characters.
std::string Cut(std::string text) {
  os::Utf8Cut(&text, os::kFormTextBytes);
  return text;
}

class DialogRequest final : public HTTP_REQ_CONTEXT {
 public:
  DialogRequest(DialogKind kind, const char* caption, const char* text, const char* defaultText)
      : HTTP_REQ_CONTEXT(nullptr, 0, Process, nullptr, nullptr, false),
        kind(kind),
        caption(caption ? caption : ""),
        text(text ? text : ""),
        defaultText(defaultText ? defaultText : "") {
    kindWord = 1;
  }
  // A request the queue drops at the end of a pass leaves the list too, and
  // its form the screen.
  ~DialogRequest() override {
    if (!g_pending.empty() && g_pending.front() == this) g_form.reset();
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), this), g_pending.end());
  }

  // Brings the platform's dialog up and keeps its answer.
  void AnswerModally() {
    os::IDialogs& dialogs = os::Dialogs();
    switch (kind) {
      case kString: {
        std::string typed;
        const bool ok = dialogs.InputText(caption.c_str(), text.c_str(), Cut(defaultText), &typed);
        Complete(ok, typed, "");
        break;
      }
      case kQuestion: Complete(dialogs.Question(caption.c_str(), text.c_str()), "", ""); break;
      case kMessage:
        dialogs.MessageBox(caption.c_str(), text.c_str(), os::MessageBoxIcon::Information);
        Complete(true, "", "");
        break;
      case kLogin: {
        // caption and text hold the default user name and password here.
        std::string user, password;
        const bool ok = dialogs.Login(Cut(caption), Cut(text), &user, &password);
        Complete(ok, user, password);
        break;
      }
    }
  }

  // The form that asks what the platform's dialog would.
  std::unique_ptr<os::TextForm> MakeForm() const {
    using Buttons = os::TextForm::Buttons;
    using Lines = std::vector<os::TextForm::Line>;
    switch (kind) {
      case kString: return std::make_unique<os::TextForm>(caption, text, Lines{{"", defaultText, false}});
      case kQuestion: return std::make_unique<os::TextForm>(caption, text, Lines{}, Buttons::kYesNo);
      case kMessage: return std::make_unique<os::TextForm>(caption, text, Lines{}, Buttons::kOk);
      case kLogin:
        // The login dialog keeps its own caption.
        return std::make_unique<os::TextForm>("Login", "",
                                              Lines{{"Username", caption, false}, {"Password", text, true}});
    }
    return nullptr;
  }

  // The answer, from OK (Yes) or Cancel (No): the typed line(s) of a text or
  // login dialog. The request is complete afterwards.
  void Complete(bool ok, const std::string& first, const std::string& second) {
    switch (kind) {
      case kString:
        status = ok ? 1 : 0;
        answer = ok ? Cut(first) : std::string();
        break;
      case kQuestion:
        status = QuestionAnswered(ok) ? 1 : 0;
        answer = ok ? "1" : "";
        break;
      case kMessage:
        status = 1;
        answer = "OK";
        break;
      case kLogin:
        answer = ok ? Cut(first) : std::string();
        secret = ok ? Cut(second) : std::string();
        // An empty user name counts as none given.
        status = answer.empty() ? 0 : int32_t(answer.size()) + 1;
        break;
    }
    Async_Complete(this);
  }

  DialogKind kind;
  std::string caption, text, defaultText;
  std::string answer, secret;
  int32_t status = 0;
};

// Brings the oldest request up: as a form in the game's window, or as the
// platform's dialog answered at once.
void ShowNext() {
  g_form.reset();
  if (g_pending.empty()) return;
  DialogRequest* r = g_pending.front();
  if (g_formHost) g_form = r->MakeForm();
  else r->AnswerModally();
}

int32_t MakeMap(const DialogRequest& r) {
  const double id = r.id;
  switch (r.kind) {
    case kString:
    case kQuestion: {
      const DsMapEntry entries[] = {{"id", id, nullptr},
                                    {"result", 0, r.answer.c_str()},
                                    {"value", std::atof(r.answer.c_str()), nullptr},
                                    {"status", double(r.status), nullptr}};
      return DsMap_Create(4, entries);
    }
    case kMessage: {
      const DsMapEntry entries[] = {{"id", id, nullptr}, {"status", double(r.status), nullptr}};
      return DsMap_Create(2, entries);
    }
    case kLogin: {
      const DsMapEntry entries[] = {{"id", id, nullptr},
                                    {"username", 0, r.answer.c_str()},
                                    {"password", 0, r.secret.c_str()},
                                    {"status", double(r.status), nullptr}};
      return DsMap_Create(4, entries);
    }
  }
  return -1;
}

int32_t Process(HTTP_REQ_CONTEXT* element, void*, int32_t* outMap) {
  auto* r = static_cast<DialogRequest*>(element);
  *outMap = MakeMap(*r);
  g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), r), g_pending.end());
  ShowNext();
  return kDialogEvent;
}

int32_t Start(DialogKind kind, const char* caption, const char* text, const char* defaultText) {
  GR_Display_LeaveFullscreenForDialog();
  auto* r = new DialogRequest(kind, caption, text, defaultText);
  const int32_t id = r->id;
  g_pending.push_back(r);
  if (g_pending.size() == 1) ShowNext();
  return id;
}

// The chosen path, with the current directory kept as it was. The default
// name is cut to what the answer can hold.
std::string ChooseFile(bool save, const char* filter, const char* defaultName, const char* startFolder,
                       const char* title) {
  GR_Display_LeaveFullscreenForDialog();
  const std::string folder = os::CurrentDirectory();
  os::IDialogs& dialogs = os::Dialogs();
  const std::string name = defaultName ? std::string(defaultName).substr(0, kFileAnswerBytes - 1) : std::string();
  os::FileDialogRequest request;
  request.filter = save ? filter : (filter ? filter : "");
  request.defaultName = defaultName ? name.c_str() : nullptr;
  request.folder = startFolder;
  request.title = title;
  std::string chosen = save ? dialogs.SaveFileDialog(request) : dialogs.OpenFileDialog(request);
  os::SetCurrentDirectory(folder);
  if (chosen.size() > kFileAnswerBytes - 1) chosen.clear();  // a path the answer cannot hold is none
  if (save && !chosen.empty()) {
    const std::string extension = IO_SaveFilterExtension(filter);
    const size_t slash = chosen.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    if (!extension.empty() && extension != "*" && leaf.find('.') == std::string::npos) chosen += "." + extension;
  }
  return chosen;
}

}  // namespace

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
  GR_Display_LeaveFullscreenForDialog();
  DebugModalScope debugger;
  std::string answer;
  if (!os::Dialogs().InputText(caption ? caption : "", prompt ? prompt : "", Cut(defaultText ? defaultText : ""),
                               &answer))
    return false;
  *out = Cut(answer);
  return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* question) {
  GR_Display_LeaveFullscreenForDialog();
  DebugModalScope debugger;
  return QuestionAnswered(os::Dialogs().Question(caption ? caption : "", question ? question : ""));
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  return Start(kString, caption, prompt, defaultText);
}
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question) {
  return Start(kQuestion, caption, question, nullptr);
}
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message) {
  return Start(kMessage, caption, message, nullptr);
}
int32_t InputQuery_LoginAsync(const char* defaultUser, const char* defaultPassword) {
  return Start(kLogin, defaultUser, defaultPassword, nullptr);
}
int32_t InputQuery_PendingCount() { return int32_t(g_pending.size()); }

void InputQuery_SetFormHost(bool hosted) {
  g_formHost = hosted;
  if (!hosted) g_form.reset();
}

bool InputQuery_FormView(int windowWidth, int windowHeight, os::FormView* view) {
  if (!g_form) return false;
  *view = g_form->View(windowWidth, windowHeight);
  return true;
}

bool InputQuery_FormTake(const os::FormInput& input) {
  if (!g_form) return false;
  const os::FormState state = g_form->Take(input);
  if (state == os::FormState::kOpen) return true;
  // The answer waits for the step's asynchronous phase; the form is gone.
  const std::vector<os::TextForm::Line> lines = g_form->Lines();
  g_form.reset();
  DialogRequest* r = g_pending.front();
  r->Complete(state == os::FormState::kAccepted, lines.empty() ? "" : lines[0].text,
              lines.size() > 1 ? lines[1].text : "");
  return true;
}

std::string IO_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return ChooseFile(false, filter, defaultName, folder, title);
}
std::string IO_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title) {
  return ChooseFile(true, filter, defaultName, folder, title);
}

std::string IO_SaveFilterExtension(const char* filter) {
  const char* bar = filter ? std::strchr(filter, '|') : nullptr;
  if (!bar) return {};
  const char* stop = std::strchr(bar + 1, '.');
  if (!stop) return {};
  const char* end = std::strchr(stop + 1, '|');
  const std::string extension(stop + 1, end ? size_t(end - stop - 1) : std::strlen(stop + 1));
  return extension;
}
