// The message and error built-ins of the interaction family over the
// automatic dialogs: the text of any value, "#" as the line break, the input
// state cleared afterwards, and the stubs' fixed answers.
#include "tests/builtins/builtins_fixture.h"

#include "core/console.h"
#include "input/io.h"
#include "object/object_support.h"
#include "os/dialog.h"

namespace {

class Dialogs : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    os::SetDialogs(&dialogs);
    IO_Init();
  }
  void TearDown() override {
    os::SetDialogs(nullptr);
    BuiltinsTest::TearDown();
  }
  os::AutoDialogs dialogs;
};

TEST_F(Dialogs, ShowMessageShowsAnyValueAsTextWithHashLineBreaks) {
  const struct {
    RValue value;
    const char* shown;
  } cases[] = {
      {Num(3), "3"}, {Num(2.5), "2.50"}, {Str("a#b"), "a\rb"}, {Str("a\\#b"), "a#b"}, {Str(""), ""},
  };
  for (const auto& c : cases) {
    dialogs.shown.clear();
    EXPECT_EQ(Call("show_message", {c.value}).kind, uint32_t(VALUE_UNDEFINED)) << "no result";
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.shown;
    EXPECT_EQ(dialogs.shown[0].kind, "message");
    EXPECT_EQ(dialogs.shown[0].text, c.shown);
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Dialogs, ShowMessageGoesThroughTheRunnersMessageBoxAndClearsTheInput) {
  static std::string shown;
  g_ShowMessageHook = [](const char* text) { shown = text; };
  g_InputState.keyDown[65] = g_InputState.keyPressed[65] = 1;
  g_InputState.buttonDown[0][0] = 1;
  ASSERT_TRUE(IO_KeyDown(65));
  Call("show_message", {Str("The room is #\"rm_cave\".")});
  g_ShowMessageHook = nullptr;
  EXPECT_EQ(shown, "The room is \r\"rm_cave\".");
  EXPECT_FALSE(IO_KeyDown(65) || IO_KeyPressed(65)) << "a key held while the box was open does not count afterwards";
  EXPECT_EQ(g_InputState.buttonDown[0][0], 0);
}

TEST_F(Dialogs, ShowQuestionAnswersOneForYesAndZeroForNo) {
  for (bool yes : {true, false}) {
    dialogs.shown.clear();
    dialogs.questionAnswer = yes;
    g_InputState.keyDown[13] = 1;
    EXPECT_EQ(Real("show_question", {Str("Quit?#Really?")}), yes ? 1 : 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "question");
    EXPECT_EQ(dialogs.shown[0].text, "Quit?\rReally?");
    EXPECT_FALSE(IO_KeyDown(13)) << "the key that answered does not count afterwards";
  }
}

TEST_F(Dialogs, ShowErrorRaisesTheErrorTheScriptAsksFor) {
  Call("show_error", {Str("bad#thing"), Num(0)});
  const std::string error = TakeError();
  EXPECT_NE(error.find("\n\nbad\rthing\n"), std::string::npos) << error;
}

TEST_F(Dialogs, TheUnsupportedCallsGiveTheirFixedAnswersWithoutADialog) {
  EXPECT_EQ(Real("show_message_ext", {Str("a"), Str("b"), Str("c"), Str("d")}), 1);
  EXPECT_EQ(Real("show_menu", {Str("a|b"), Num(0)}), 0);
  EXPECT_EQ(Real("show_menu_pos", {Num(0), Num(0), Str("a|b"), Num(0)}), 0);
  EXPECT_EQ(Real("get_color", {Num(255)}), 0);
  EXPECT_EQ(Real("load_info", {Str("x.rtf")}), 0);
  EXPECT_EQ(Text("get_directory", {Str("")}), "");
  EXPECT_EQ(Text("get_directory_alt", {Str(""), Str("")}), "");
  EXPECT_EQ(Call("message_alpha", {Num(0.5)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("show_info").kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
