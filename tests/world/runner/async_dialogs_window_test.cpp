// The asynchronous dialogs in a running game: the built-in returns its id at
// once, the form is drawn over the game's frames while they go on, takes the
// keys and clicks the window receives (SDL's offscreen driver), and the
// answer reaches the game's object as the dialog event (other, 63) with
// async_load holding the id, the status and the result.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "builtins/input_query.h"
#include "input/io.h"
#include "object/game_descriptor.h"
#include "os/dialog.h"
#include "os/dialog_forms.h"
#include "os/keys.h"
#include "support/async_load_text.h"
#include "support/builtin_call.h"
#include "support/sdl_input_events.h"
#include "support/content_image.h"
#include "support/window_draw.h"
#include "world/runner/dialog_forms_draw.h"
#include "world/runner/options.h"

namespace {

// A green room the size of the window, with one object that has the dialog
// event.
const char* const kContent = R"(header
  name "AsyncDialogs"
  format 16
  last_instance_id 100010
object o_dialogs
  event 7 63 0
room rm_dialogs
  size 320 200
  colour 65280
  flags 2
  instance 0 0 o_dialogs 100001
code gml_Object_o_dialogs_Other_63 0 0 asm
  push.i 5
  popz.i
)";
constexpr uint32_t kRoomColour = 0x00FF00;  // as the window shows it
constexpr uint32_t kPanelColour = 0xE0E0E0;

std::vector<AsyncLoadText> g_events;
void DialogEvent(CInstance*, CInstance*) { g_events.push_back(AsyncLoad_Text()); }
const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_dialogs_Other_63", reinterpret_cast<CompiledEntryPoint>(&DialogEvent)},
};

class AsyncDialogsWindow : public WindowDrawTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Boot(ContentImage_FromText(kContent), kTable, 1));
    g_Options.pauseWhileInactive = false;
    ASSERT_NO_FATAL_FAILURE(SizeWindow());
    dialogs.reset(os::CreateSdlDialogs());
    os::SetDialogs(dialogs.get());
    DialogForms_Install();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g_events.clear();
  }
  void TearDown() override {
    DialogForms_Remove();
    os::SetDialogs(nullptr);
    if (h) h->EndPass();
  }
  // The form on screen as laid out in the window; false when none is.
  static bool Form(os::FormView* view) { return InputQuery_FormView(320, 200, view); }
  static const os::FormItem* Item(const os::FormView& view, os::FormItem::Kind kind, const std::string& text) {
    for (const os::FormItem& item : view.items)
      if (item.kind == kind && item.text == text) return &item;
    return nullptr;
  }
  // Frames until an event arrives (at most ten); the events seen.
  std::vector<AsyncLoadText> AwaitEvents() {
    for (int n = 0; n < 10 && g_events.empty(); ++n) h->RunFrames(1);
    std::vector<AsyncLoadText> seen = g_events;
    g_events.clear();
    return seen;
  }
  // The next frames bring exactly one event, the request's, with these
  // values in its map.
  void ExpectAnswer(double id, const AsyncLoadText& values) {
    const std::vector<AsyncLoadText> events = AwaitEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("id"), std::to_string(int(id)));
    for (const auto& [key, value] : values) {
      const auto it = events[0].find(key);
      ASSERT_NE(it, events[0].end()) << key;
      EXPECT_EQ(it->second, value) << key;
    }
  }
  std::unique_ptr<os::IDialogs> dialogs;
  BuiltinCaller call;
};

TEST_F(AsyncDialogsWindow, FramesGoOnUnderTheFormAndTypedTextAnswersWithStatusOne) {
  const int64_t steps = g_StepCounter;
  const double id = call.Call("get_string_async", {std::string("Your name?"), std::string("def")});
  ASSERT_GE(id, 0);
  os::FormView view;
  ASSERT_TRUE(Form(&view)) << "the form is up as the call returns";
  EXPECT_NE(Item(view, os::FormItem::kLabel, "Your name?"), nullptr);
  ASSERT_EQ(h->RunFrames(3), 3);
  EXPECT_EQ(g_StepCounter, steps + 3) << "the game steps while the form is up";
  EXPECT_TRUE(g_events.empty());
  // The frame shows the room with the form over it.
  int w = 0, hgt = 0;
  const std::vector<uint32_t> shown = Shown(&w, &hgt);
  ASSERT_EQ(w, 320);
  const os::FormItem& panel = view.items.front();
  ASSERT_EQ(panel.kind, os::FormItem::kPanel);
  EXPECT_EQ(shown[size_t(2) * size_t(w) + 2] & 0xFFFFFF, kRoomColour);
  EXPECT_EQ(shown[size_t(panel.y + 3) * size_t(w) + size_t(panel.x + 3)] & 0xFFFFFF, kPanelColour);

  // UTF-8 typed in pieces (a character past U+FFFF among them), one
  // backspace, and Enter.
  PushText("Gr\xC3\xBC");
  PushKey(SDL_SCANCODE_BACKSPACE);
  PushText("\xC3\x9F\xF0\x9F\x98\x80");
  PushKey(SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(
      ExpectAnswer(id, {{"status", "1"}, {"result", "defGr\xC3\x9F\xF0\x9F\x98\x80"}, {"value", "0"}}));
  EXPECT_FALSE(Form(&view));
  EXPECT_EQ(InputQuery_PendingCount(), 0);
  // The form had the keyboard: the game saw none of it.
  EXPECT_EQ(g_InputState.keyboardString[0], 0);
  EXPECT_FALSE(IO_KeyDown(13));
}

TEST_F(AsyncDialogsWindow, EscapeCancelsWithStatusZero) {
  const double id = call.Call("get_integer_async", {std::string("How many?"), 5.0});
  PushText("42");
  PushKey(SDL_SCANCODE_ESCAPE);
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(id, {{"status", "0"}, {"result", ""}, {"value", "0"}}));
}

TEST_F(AsyncDialogsWindow, ASecondRequestWaitsForTheFirstAnswerToBeDelivered) {
  const double first = call.Call("show_message_async", {std::string("one")});
  const double second = call.Call("show_message_async", {std::string("two#lines")});
  EXPECT_NE(first, second);
  os::FormView view;
  ASSERT_TRUE(Form(&view));
  EXPECT_NE(Item(view, os::FormItem::kLabel, "one"), nullptr);
  EXPECT_EQ(Item(view, os::FormItem::kButton, "Cancel"), nullptr) << "a message has OK only";
  // Escape does not end a message.
  PushKey(SDL_SCANCODE_ESCAPE);
  h->RunFrames(3);
  EXPECT_TRUE(g_events.empty());
  ASSERT_TRUE(Form(&view));
  EXPECT_NE(Item(view, os::FormItem::kLabel, "one"), nullptr);
  EXPECT_EQ(InputQuery_PendingCount(), 2);

  PushKey(SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(first, {{"status", "1"}}));
  // The second comes up once the first was delivered, its "#" a line break.
  ASSERT_TRUE(Form(&view));
  EXPECT_NE(Item(view, os::FormItem::kLabel, "two"), nullptr);
  EXPECT_NE(Item(view, os::FormItem::kLabel, "lines"), nullptr);
  const os::FormItem* ok = Item(view, os::FormItem::kButton, "OK");
  ASSERT_NE(ok, nullptr);
  PushClick(ok->x + 2, ok->y + 2);
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(second, {{"status", "1"}}));
  EXPECT_EQ(InputQuery_PendingCount(), 0);
}

TEST_F(AsyncDialogsWindow, TheLoginAndTheQuestionTakeTheirAnswersThroughTheBuiltins) {
  const double login = call.Call("get_login_async", {std::string("me"), std::string("pw")});
  os::FormView view;
  ASSERT_TRUE(Form(&view));
  EXPECT_NE(Item(view, os::FormItem::kFocusedField, "me"), nullptr);
  EXPECT_NE(Item(view, os::FormItem::kField, "**"), nullptr) << "the password is hidden";
  PushText("x");
  PushKey(SDL_SCANCODE_TAB);
  PushText("!");
  PushKey(SDL_SCANCODE_RETURN);
  // The status is the user name's length and one.
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(login, {{"username", "mex"}, {"password", "pw!"}, {"status", "4"}}));

  // A question: Escape does nothing, a click on No answers it.
  const double question = call.Call("show_question_async", {std::string("Sure?")});
  PushKey(SDL_SCANCODE_ESCAPE);
  h->RunFrames(2);
  EXPECT_TRUE(g_events.empty());
  ASSERT_TRUE(Form(&view));
  const os::FormItem* no = Item(view, os::FormItem::kButton, "No");
  ASSERT_NE(no, nullptr);
  PushClick(no->x + 3, no->y + 3);
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(question, {{"status", "0"}, {"result", ""}, {"value", "0"}}));
}

// With the game's draw events off no frame is shown, yet the form takes the
// keyboard: the frames are shown for the form (on the plain backdrop), so
// the player sees what they type into; once it is answered they stop.
TEST_F(AsyncDialogsWindow, WithDrawEventsOffTheFormIsStillShown) {
  constexpr uint32_t kBackdrop = 0x404040;
  int w = 0, hgt = 0;
  ASSERT_EQ(At(Shown(&w, &hgt), w, hgt, 2, 2), kRoomColour);
  call.Call("draw_enable_drawevent", {0.0});
  const double id = call.Call("get_string_async", {std::string("Seen?"), std::string("")});
  os::FormView view;
  ASSERT_TRUE(Form(&view));
  const os::FormItem& panel = view.items.front();
  std::vector<uint32_t> shown = Shown(&w, &hgt);
  ASSERT_EQ(w, 320);
  EXPECT_EQ(shown[size_t(panel.y + 3) * size_t(w) + size_t(panel.x + 3)] & 0xFFFFFF, kPanelColour);
  EXPECT_EQ(shown[size_t(2) * size_t(w) + 2] & 0xFFFFFF, kBackdrop) << "the game drew nothing";
  PushText("yes");
  PushKey(SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(ExpectAnswer(id, {{"status", "1"}, {"result", "yes"}}));
  // Without the form the last frame shown stays: the game's draw events are
  // still off.
  shown = Shown(&w, &hgt);
  EXPECT_EQ(shown[size_t(panel.y + 3) * size_t(w) + size_t(panel.x + 3)] & 0xFFFFFF, kPanelColour);
  call.Call("draw_enable_drawevent", {1.0});
  EXPECT_EQ(At(Shown(&w, &hgt), w, hgt, 2, 2), kRoomColour);
}

// The form takes the keyboard and the left button on its panel, with the
// releases of what it took; the game keeps the rest.
TEST_F(AsyncDialogsWindow, TheFormTakesOnlyItsOwnInput) {
  const auto at = [](int x, int y) { return os::MakeLParam(x, y); };
  const auto take = [](uint32_t message, uint64_t w, int64_t l) {
    return DialogForms_TakeMessage({nullptr, message, w, l});
  };
  EXPECT_FALSE(take(os::WM_KEYDOWN, 'A', 0)) << "no form, no taking";
  EXPECT_FALSE(take(os::WM_KEYUP, 'A', 0));
  // A key held since before the form: its release is the game's.
  EXPECT_FALSE(take(os::WM_KEYDOWN, 'B', 0));
  call.Call("show_message_async", {std::string("one")});
  os::FormView view;
  ASSERT_TRUE(Form(&view));
  const os::FormItem& panel = view.items.front();
  ASSERT_GT(panel.y, 2);
  EXPECT_FALSE(take(os::WM_KEYUP, 'B', 0));
  EXPECT_TRUE(take(os::WM_KEYDOWN, 'C', 0));
  EXPECT_TRUE(take(os::WM_CHAR, 'c', 0));
  EXPECT_FALSE(take(os::WM_MOUSEMOVE, 0, at(panel.x + 2, panel.y + 2)));
  EXPECT_FALSE(take(os::WM_LBUTTONDOWN, 0, at(panel.x + 2, 1))) << "beside the panel";
  EXPECT_FALSE(take(os::WM_LBUTTONUP, 0, at(panel.x + 2, 1)));
  EXPECT_FALSE(take(os::WM_RBUTTONDOWN, 0, at(panel.x + 2, panel.y + 2)));
  EXPECT_TRUE(take(os::WM_LBUTTONDOWN, 0, at(panel.x + 2, panel.y + 2)));
  // Enter answers the message; its character and release, and the earlier
  // key's release, still go with the form.
  EXPECT_TRUE(take(os::WM_KEYDOWN, os::VK_RETURN, 0));
  EXPECT_FALSE(Form(&view));
  EXPECT_TRUE(take(os::WM_CHAR, os::VK_RETURN, 0));
  EXPECT_TRUE(take(os::WM_KEYUP, os::VK_RETURN, 0));
  EXPECT_TRUE(take(os::WM_KEYUP, 'C', 0));
  EXPECT_TRUE(take(os::WM_LBUTTONUP, 0, at(panel.x + 2, panel.y + 2)));
  EXPECT_FALSE(take(os::WM_KEYUP, 'C', 0)) << "once";
  EXPECT_FALSE(take(os::WM_CHAR, 'd', 0));
  ASSERT_EQ(AwaitEvents().size(), 1u);
}

}  // namespace
