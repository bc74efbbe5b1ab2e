// The text-entry, login and file dialogs of the desktop back end, answered by
// scripted SDL key, text and mouse events, and drawn in the runner's window
// through the real OpenGL path (offscreen).
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/loadsave.h"
#include "os/dialog.h"
#include "os/dialog_forms.h"
#include "support/builtin_call.h"
#include "support/sdl_input_events.h"
#include "support/window_draw.h"
#include "world/runner/dialog_forms_draw.h"

namespace {

// Built once for the whole program.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    content::Game g;
    g.header.gameName = "DialogForms";
    g.header.lastInstanceId = 100010;
    g.rooms.push_back(WindowDraw_Room("rm_dialogs"));
    return ContentImage_Build(g);
  }();
  return image;
}


// Every view a form showed, passed on to the runner's drawing.
std::vector<os::FormView> s_views;
void (*s_draw)(const os::FormView&) = nullptr;
void Remember(const os::FormView& view) {
  s_views.push_back(view);
  s_draw(view);
}

class DialogFormsWindow : public WindowDrawTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Boot(Image()));
    ASSERT_NO_FATAL_FAILURE(SizeWindow());
    dialogs.reset(os::CreateSdlDialogs());
    os::SetDialogs(dialogs.get());
    DialogForms_Install();
    s_draw = os::g_DrawForm;
    os::g_DrawForm = Remember;
    s_views.clear();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    DialogForms_Remove();
    os::SetDialogs(nullptr);
    LoadSave_ClearPermittedPaths();
    if (h) h->EndPass();
  }
  // The button of the last view with the text, in window pixels.
  static const os::FormItem* LastButton(const char* text) {
    if (s_views.empty()) return nullptr;
    for (const os::FormItem& item : s_views.back().items)
      if (item.kind == os::FormItem::kButton && item.text == text) return &item;
    return nullptr;
  }
  std::unique_ptr<os::IDialogs> dialogs;
  BuiltinCaller call;
};

TEST_F(DialogFormsWindow, GetStringTakesTypedUtf8AndIsDrawnInTheWindow) {
  PushText("Gr\xC3\xBC");
  PushKey(SDL_SCANCODE_BACKSPACE);
  PushText("\xC3\x9F" "e");
  PushKey(SDL_SCANCODE_RETURN);
  EXPECT_EQ(call.Text("get_string", {std::string("Name?"), std::string("def")}), "defGr\xC3\x9F" "e");
  ASSERT_FALSE(s_views.empty());
  EXPECT_EQ(s_views.front().items.front().kind, os::FormItem::kPanel);
  // The last view shown is in the window: the backdrop at a corner, the
  // panel's grey inside its edge.
  int w = 0, hgt = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &hgt, &shown), os::kGpuOk);
  ASSERT_EQ(w, 320);
  const os::FormItem& panel = s_views.back().items.front();
  auto at = [&](int x, int y) { return shown[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(1, 1), 0x404040u);
  EXPECT_EQ(at(panel.x + 3, panel.y + 3), 0xE0E0E0u);

  // Escape cancels: get_string answers the empty text.
  PushText("zzz");
  PushKey(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(call.Text("get_string", {std::string("Name?"), std::string("def")}), "");
}

TEST_F(DialogFormsWindow, TheLoginTakesBothLinesAndACloseCancelsIt) {
  PushText("x");
  PushKey(SDL_SCANCODE_TAB);
  PushText("pw");
  PushKey(SDL_SCANCODE_RETURN);
  std::string user, password;
  ASSERT_TRUE(os::Dialogs().Login("me", "", &user, &password));
  EXPECT_EQ(user, "mex");
  EXPECT_EQ(password, "pw");
  // Quitting the game while the form is open cancels it, and the quit stays
  // for the runner.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(os::Dialogs().Login("me", "", &user, &password));
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
  SDL_FlushEvent(SDL_QUIT);
}

TEST_F(DialogFormsWindow, TheFileDialogsBrowseAFolder) {
  char pattern[] = "/tmp/gg_dialog_forms_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  ASSERT_EQ(::mkdir((root + "/levels").c_str(), 0700), 0);
  for (const char* name : {"levels/one.txt", "levels/two.txt", "notes.ini"}) {
    FILE* f = std::fopen((root + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Down to "levels/", into it, down past ".." to "one.txt", down to
  // "two.txt", and OK by a click on its button.
  PushKey(SDL_SCANCODE_DOWN);
  PushKey(SDL_SCANCODE_RETURN);
  PushKey(SDL_SCANCODE_DOWN);
  PushKey(SDL_SCANCODE_DOWN);
  PushKey(SDL_SCANCODE_RETURN);
  EXPECT_EQ(call.Text("get_open_filename_ext", {std::string("Text|*.txt"), std::string(""), root, std::string("Pick")}),
            root + "/levels/two.txt");
  EXPECT_TRUE(LoadSave_IsPermittedPath(kPermittedRead, (root + "/levels/two.txt").c_str()));
  ASSERT_FALSE(s_views.empty());
  EXPECT_EQ(s_views.front().title, "Pick");

  // Save: the typed name in the start folder, OK clicked where the form
  // places it (the same place in every view of the form in this window).
  s_views.clear();
  PushText("new");
  os::FileDialogRequest request;
  request.folder = root.c_str();
  request.filter = "Ini|*.ini";
  request.title = "Save";
  const os::FormView view = os::FileForm("Save", root, "", "Ini|*.ini").View(320, 200);
  for (const os::FormItem& item : view.items)
    if (item.kind == os::FormItem::kButton && item.text == "OK") PushClick(item.x + 2, item.y + 2);
  std::string chosen;
  chosen = os::Dialogs().SaveFileDialog(request);
  EXPECT_EQ(chosen, root + "/new");
  ASSERT_NE(LastButton("OK"), nullptr);

  for (const char* name : {"levels/one.txt", "levels/two.txt", "notes.ini"}) std::remove((root + "/" + name).c_str());
  ::rmdir((root + "/levels").c_str());
  ::rmdir(root.c_str());
}

}  // namespace
