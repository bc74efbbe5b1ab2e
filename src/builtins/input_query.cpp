// The player's dialogs over the platform's dialog forms (os/dialog.h). The
// platform forms are modal, so an asynchronous request is answered when it
// comes to the screen and waits in the asynchronous queue, complete, until
// the step's asynchronous phase delivers it.
#include "builtins/input_query.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "async/async_queue.h"
#include "ds/ds_containers.h"
#include "gfx/frame.h"
#include "net/debugger.h"
#include "os/dialog.h"
#include "os/paths.h"

namespace {

constexpr int32_t kDialogEvent = 63;
// Answers longer than the dialogs' buffers are cut to this many bytes.
constexpr size_t kAnswerLimit = 8193;
// The file dialogs' answer holds a path of at most 259 bytes.
constexpr size_t kFileAnswerBytes = 260;

enum DialogKind : int32_t { kString = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

class DialogRequest;
// Oldest first: the front is the request on screen.
std::deque<DialogRequest*> g_pending;

int32_t Process(HTTP_REQ_CONTEXT* element, void*, int32_t* outMap);

std::string Cut(std::string text) {
  if (text.size() > kAnswerLimit) text.resize(kAnswerLimit);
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
  // A request the queue drops at the end of a pass leaves the list too.
  ~DialogRequest() override { g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), this), g_pending.end()); }

  // Brings the dialog up and keeps its answer; the request is then complete.
  void Answer() {
    os::IDialogs& dialogs = os::Dialogs();
    switch (kind) {
      case kString:
        status = dialogs.InputText(caption.c_str(), text.c_str(), Cut(defaultText), &answer) ? 1 : 0;
        if (status == 0) answer.clear();
        break;
      case kQuestion:
        status = dialogs.Question(caption.c_str(), text.c_str()) ? 1 : 0;
        answer = status ? "1" : "";
        break;
      case kMessage:
        dialogs.MessageBox(caption.c_str(), text.c_str(), os::MessageBoxIcon::Information);
        status = 1;
        answer = "OK";
        break;
      case kLogin: {
        // caption and text hold the default user name and password here.
        std::string user, password;
        if (dialogs.Login(Cut(caption), Cut(text), &user, &password)) {
          answer = Cut(user);
          secret = Cut(password);
        }
        status = answer.empty() ? 0 : int32_t(answer.size()) + 1;
        break;
      }
    }
    answer = Cut(answer);
    state = ASYNC_COMPLETE;
  }

  DialogKind kind;
  std::string caption, text, defaultText;
  std::string answer, secret;
  int32_t status = 0;
};

void ShowNext() {
  if (!g_pending.empty()) g_pending.front()->Answer();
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
  if (g_pending.size() == 1) r->Answer();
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
  return os::Dialogs().Question(caption ? caption : "", question ? question : "");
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
