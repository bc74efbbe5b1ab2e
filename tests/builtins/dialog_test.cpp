// The message and error built-ins of the interaction family over the
// automatic dialogs: the text of any value, "#" as the line break, the input
// state cleared afterwards, and the stubs' fixed answers.
#include "tests/builtins/builtins_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "builtins/input_query.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "input/io.h"
#include "object/object_support.h"
#include "os/dialog.h"
#include "os/paths.h"
#include "support/temp_folder.h"

namespace {

class Dialogs : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    // Every dialog the built-ins open from here on goes to this recorder, which logs what was
    // shown and supplies the answers each test sets.
    os::SetDialogs(&dialogs);
    IO_Init();
  }
  void TearDown() override {
    // Unhooked before the base teardown, so nothing run afterwards reaches a recorder that is
    // destroyed with the fixture.
    os::SetDialogs(nullptr);
    BuiltinsTest::TearDown();
  }
  os::AutoDialogs dialogs;
};

TEST_F(Dialogs, ShowMessageShowsAnyValueAsTextWithHashLineBreaks) {
  // Numbers show two decimals only when they have a fraction, so 3 stays "3" and 2.5 becomes
  // "2.50". A bare # becomes a carriage return, a backslash before it keeps the # literal, and an
  // empty string still opens one box.
  const struct {
    RValue value;
    const char* shown;
  } cases[] = {
      {Num(3), "3"}, {Num(2.5), "2.50"}, {Str("a#b"), "a\rb"}, {Str("a\\#b"), "a#b"}, {Str(""), ""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so index 0 is always this case's dialog.
    dialogs.shown.clear();
    EXPECT_EQ(Call("show_message", {c.value}).kind, uint32_t(VALUE_UNDEFINED)) << "no result";
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.shown;
    EXPECT_EQ(dialogs.shown[0].kind, "message");
    EXPECT_EQ(dialogs.shown[0].text, c.shown);
  }
  // No case raises an error, not even the empty string.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Dialogs, ShowMessageGoesThroughTheRunnersMessageBoxAndClearsTheInput) {
  // The hook's lambda captures nothing, so the text it receives is kept in a static the test can
  // read afterwards.
  static std::string shown;
  g_ShowMessageHook = [](const char* text) { shown = text; };
  // Key 65 is both down and pressed, and mouse button 0 is down, before the box opens. All must
  // read as released once it closes.
  g_InputState.keyDown[65] = g_InputState.keyPressed[65] = 1;
  g_InputState.buttonDown[0][0] = 1;
  ASSERT_TRUE(IO_KeyDown(65));
  Call("show_message", {Str("The room is #\"rm_cave\".")});
  // Reset straight after the call so no later code sends its messages through this lambda.
  g_ShowMessageHook = nullptr;
  EXPECT_EQ(shown, "The room is \r\"rm_cave\".");
  EXPECT_FALSE(IO_KeyDown(65) || IO_KeyPressed(65)) << "a key held while the box was open does not count afterwards";
  EXPECT_EQ(g_InputState.buttonDown[0][0], 0);
}

TEST_F(Dialogs, ShowQuestionAnswersOneForYesAndZeroForNo) {
  for (bool yes : {true, false}) {
    dialogs.shown.clear();
    // The recorder answers yes on the first pass and no on the second. Key 13 is set each time to
    // show that the question clears it as well.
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
  // The raised error must carry the text with its # turned into a carriage return, placed after a
  // blank line and followed by a newline.
  Call("show_error", {Str("bad#thing"), Num(0)});
  const std::string error = TakeError();
  EXPECT_NE(error.find("\n\nbad\rthing\n"), std::string::npos) << error;
}

// Each returns its fixed value whatever its arguments. None may reach the recorder or raise an
// error.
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

// One delivered dialog event: its subtype and the values of its map.
struct Delivered {
  // Pairs are kept in the order the map's ForEach walks them, with keys and values both converted
  // to text.
  int32_t subtype;
  std::vector<std::pair<std::string, std::string>> values;
};
// Filled by Record during one drain; AsyncPass clears it first.
std::vector<Delivered> g_delivered;
// Async_HandleEvents gets this variable's address and Record reads it, so it holds the id of the
// current event's map whenever Record runs. It is -1 before any drain.
int32_t g_asyncLoad = -1;

// Called once per delivered event. Any key or value that gives no text becomes "", and each
// converted text is handed back to the memory manager.
void Record(int32_t subtype) {
  Delivered d{subtype, {}};
  // With no map, the event has no values, and ValueOf reports each key as absent.
  if (CDS_Map* map = DsMap_Get(g_asyncLoad)) {
    map->ForEach([&](const CDS_MapPair* pair) {
      char* key = RValue_ToNewText(&pair->key);
      char* value = RValue_ToNewText(&pair->value);
      d.values.emplace_back(key ? key : "", value ? value : "");
      MemoryManager::Free(key);
      MemoryManager::Free(value);
    });
  }
  g_delivered.push_back(d);
}

// Returns "<absent>" rather than "" so a missing key can be told apart from an empty value.
std::string ValueOf(const Delivered& d, const char* key) {
  for (const auto& [k, v] : d.values)
    if (k == key) return v;
  return "<absent>";
}

// Runs one drain of the async queue and returns only the events that drain delivered.
std::vector<Delivered> AsyncPass() {
  g_delivered.clear();
  Async_HandleEvents(Record, &g_asyncLoad);
  return g_delivered;
}

TEST_F(Dialogs, TextInputGivesTheAnswerOrNothingAfterCancel) {
  // Answers are used in order, one per input dialog. Once both are used, the dialog returns its
  // default text.
  dialogs.inputAnswers = {"typed", "12abc"};
  EXPECT_EQ(Text("get_string", {Str("Name?"), Str("a#b")}), "typed");
  EXPECT_EQ(dialogs.shown.back().kind, "input");
  EXPECT_EQ(dialogs.shown.back().text, "Name?");
  // The answer "12abc" reads as 12, taken from its leading digits.
  EXPECT_EQ(Real("get_integer", {Str("Age?"), Num(5)}), 12);
  EXPECT_EQ(Text("get_string", {Str("Again?"), Str("x#y")}), "x\ry") << "the default, with its line break";
  // On cancel, text input gives an empty string, but integer input gives no value at all.
  dialogs.inputCancel = true;
  EXPECT_EQ(Text("get_string", {Str("Name?"), Str("def")}), "");
  EXPECT_EQ(Call("get_integer", {Str("Age?"), Num(5)}).kind, uint32_t(VALUE_UNDEFINED));
}

// Answers are cut to the dialogs' 8,193 bytes before a character the cut
// would split, modal and asynchronous alike.
TEST_F(Dialogs, LongAnswersAreCutOnACharacterBoundary) {
  // 8,192 bytes of fill are followed by a three-byte character starting at byte 8,192. That
  // character would cross the limit, so all three of its bytes are dropped and exactly the fill
  // remains.
  const std::string head(8192, 'a');
  const std::string typed = head + "\xE2\x82\xAC" + "tail";
  // One answer for the modal call and one for the async call.
  dialogs.inputAnswers = {typed, typed};
  EXPECT_EQ(Text("get_string", {Str("Name?"), Str("")}), head);
  Call("get_string_async", {Str("Name?"), Str("")});
  const std::vector<Delivered> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ValueOf(events[0], "result"), head);
  // A default text is cut the same way before the dialog gets it.
  dialogs.inputAnswers.clear();
  // No answers are left, so the dialog returns the default it was given. The result therefore
  // shows the default was already cut.
  EXPECT_EQ(Text("get_string", {Str("Name?"), Str(typed.c_str())}), head);
}

TEST_F(Dialogs, TwoAsyncMessagesGiveTwoEventsInRequestOrder) {
  g_InputState.keyDown[13] = 1;
  const double first = Real("show_message_async", {Str("one")});
  EXPECT_FALSE(IO_KeyDown(13)) << "the message clears the input state";
  const double second = Real("show_message_async", {Str("two")});
  // Each request gets its own id, and its event carries that id back.
  EXPECT_NE(first, second);
  // Only the first dialog opens now; the second waits, and both count as pending.
  ASSERT_EQ(dialogs.shown.size(), 1u) << "the second waits until the first is delivered";
  EXPECT_EQ(InputQuery_PendingCount(), 2);
  const std::vector<Delivered> events = AsyncPass();
  ASSERT_EQ(events.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(events[n].subtype, 63);
    EXPECT_EQ(ValueOf(events[n], "status"), "1");
  }
  // The events come in request order, matched here by id.
  EXPECT_EQ(ValueOf(events[0], "id"), std::to_string(int(first)));
  EXPECT_EQ(ValueOf(events[1], "id"), std::to_string(int(second)));
  // The second dialog opened during the drain, once the first had been delivered.
  EXPECT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].text, "two");
  EXPECT_EQ(InputQuery_PendingCount(), 0);
  EXPECT_TRUE(AsyncPass().empty());
}

// Each answered dialog brings up the next one during the drain, behind the
// walk: all are still delivered in that drain, and the walk looks at each
// element at most twice rather than starting over from the head.
TEST_F(Dialogs, ManyAsyncMessagesAreDeliveredInOneDrainWithoutStartingOver) {
  // 400 requests queue 400 dialogs, with only the first one open.
  constexpr int kCount = 400;
  for (int i = 0; i < kCount; ++i) Real("show_message_async", {Str("m")});
  g_delivered.clear();
  // The return value is how many queue elements the drain looked at. Restarting from the head
  // after each delivery would look at about 400 x 400 / 2, far above the 800 allowed.
  const int64_t looked = Async_HandleEvents(Record, &g_asyncLoad);
  EXPECT_EQ(int(g_delivered.size()), kCount);
  EXPECT_LE(looked, 2 * kCount);
  EXPECT_EQ(InputQuery_PendingCount(), 0);
}

TEST_F(Dialogs, AsyncAnswersCarryResultValueAndStatus) {
  struct Case {
    const char* builtin;
    bool cancel;
    bool yes;
    std::vector<std::pair<const char*, const char*>> expected;
  } cases[] = {
      {"get_string_async", true, true, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"get_integer_async", false, true, {{"result", "42"}, {"value", "42"}, {"status", "1"}}},
      {"show_question_async", false, true, {{"result", "1"}, {"value", "1"}, {"status", "1"}}},
      {"show_question_async", false, false, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"get_login_async", false, true, {{"username", "ab"}, {"password", "pw"}, {"status", "3"}}},
      {"get_login_async", true, true, {{"username", ""}, {"password", ""}, {"status", "0"}}},
  };
  for (const Case& c : cases) {
    dialogs.inputCancel = c.cancel;
    dialogs.questionAnswer = c.yes;
    // Reset for every case, because each input dialog uses up an answer from the list.
    dialogs.inputAnswers = {"42"};
    g_InputState.keyDown[13] = 1;
    const bool question = std::string(c.builtin) == "show_question_async";
    // The question takes only its prompt. The other built-ins get "ab" and "pw" as their two text
    // arguments, and the login case returns these as user name and password.
    const double id = question ? Real(c.builtin, {Str("Sure?")}) : Real(c.builtin, {Str("ab"), Str("pw")});
    // Key 13 stays down after the input and login requests; only the question clears it.
    EXPECT_EQ(IO_KeyDown(13), !question) << c.builtin << ": only the messages clear the input state";
    const std::vector<Delivered> events = AsyncPass();
    ASSERT_EQ(events.size(), 1u) << c.builtin;
    EXPECT_EQ(ValueOf(events[0], "id"), std::to_string(int(id)));
    for (const auto& [key, value] : c.expected) EXPECT_EQ(ValueOf(events[0], key), value) << c.builtin << " " << key;
  }
  // A login with an empty user name counts as not given.
  dialogs.inputCancel = false;
  Call("get_login_async", {Str(""), Str("pw")});
  EXPECT_EQ(ValueOf(AsyncPass().at(0), "status"), "0");
}

// The question dialog, modal or not, says on the error console how it ended.
TEST_F(Dialogs, TheQuestionSaysHowItEndedOnTheErrorConsole) {
  // A fresh file in the test's temp folder, removed first so earlier runs add nothing to it.
  const std::string log = TestTemp_Path("question_log.txt");
  std::remove(log.c_str());
  g_ConsoleSettings.errorFile = log;
  for (bool yes : {true, false}) {
    dialogs.questionAnswer = yes;
    // Each pass shows the question twice, modal then async, so the log must hold two lines per
    // answer in that order.
    EXPECT_EQ(InputQuery_ShowQuestion("Caption", "Sure?"), yes);
    Call("show_question_async", {Str("Sure?")});
    ASSERT_EQ(AsyncPass().size(), 1u);
  }
  // Cleared before reading, so further console errors no longer go to this file.
  g_ConsoleSettings.errorFile.clear();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "Finished dialog - IDOK\nFinished dialog - IDOK\nFinished dialog - IDCANCEL\nFinished dialog - IDCANCEL\n");
  std::remove(log.c_str());
}

TEST_F(Dialogs, FileDialogsPermitTheChosenFileAndKeepTheCurrentFolder) {
  // Saved so the test can check afterwards that no file dialog left the working folder changed.
  const std::string folder = os::CurrentDirectory();
  // With no open answer set, the built-in returns "" and the empty path does not become readable.
  EXPECT_EQ(Text("get_open_filename", {Str("Text|*.txt"), Str("")}), "");
  EXPECT_FALSE(LoadSave_IsPermittedPath(kPermittedRead, ""));
  dialogs.openAnswer = "/tmp/picked.txt";
  EXPECT_EQ(Text("get_open_filename_ext", {Str("Text|*.txt"), Str(""), Str("/tmp"), Str("Pick")}), "/tmp/picked.txt");
  EXPECT_TRUE(LoadSave_IsPermittedPath(kPermittedRead, "/tmp/picked.txt"));
  dialogs.saveAnswer = "/tmp/out";
  // /tmp/out has no extension, so the filter's pattern supplies .png, and it is the completed name
  // that becomes writable.
  EXPECT_EQ(Text("get_save_filename", {Str("Images|*.png"), Str("")}), "/tmp/out.png") << "the filter's extension";
  EXPECT_TRUE(LoadSave_IsPermittedPath(kPermittedWrite, "/tmp/out.png"));
  dialogs.saveAnswer = "/tmp/out.bmp";
  // A name that already has an extension keeps it, even when it differs from the filter's.
  EXPECT_EQ(Text("get_save_filename", {Str("Images|*.png"), Str("")}), "/tmp/out.bmp");
  EXPECT_EQ(os::CurrentDirectory(), folder);
  // The extension comes from the pattern after the first bar; with no bar there is none.
  EXPECT_EQ(IO_SaveFilterExtension("Text|*.txt|All|*.*"), "txt");
  EXPECT_EQ(IO_SaveFilterExtension("no bar"), "");
  // Clears the paths made permitted above so they do not carry into other tests.
  LoadSave_ClearPermittedPaths();
}

TEST_F(Dialogs, FileDialogsAreGivenTheFilterNameFolderAndTitle) {
  struct Case {
    const char* builtin;
    std::vector<const char*> args;
    const char* kind;
    const char* filter;
    const char* name;
    const char* folder;
    const char* title;
  };
  // 300 characters, longer than the default name the dialogs accept.
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"get_open_filename", {"Text|*.txt", "notes.txt"}, "open", "Text|*.txt", "notes.txt", "", ""},
      {"get_save_filename", {"Images|*.png", "shot"}, "save", "Images|*.png", "shot", "", ""},
      {"get_open_filename_ext", {"All|*.*", "a.dat", "/tmp/levels", "Pick a level"}, "open", "All|*.*", "a.dat",
       "/tmp/levels", "Pick a level"},
      {"get_save_filename_ext", {"", "out.sav", "/tmp", "Save as"}, "save", "", "out.sav", "/tmp", "Save as"},
      // The default name is cut to what the answer can hold.
      {"get_open_filename", {"", longName.c_str()}, "open", "", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin);
    dialogs.shown.clear();
    // The two-argument built-ins pass no folder or title, and the recorder sees both as empty.
    switch (c.args.size()) {
      case 2: Text(c.builtin, {Str(c.args[0]), Str(c.args[1])}); break;
      default: Text(c.builtin, {Str(c.args[0]), Str(c.args[1]), Str(c.args[2]), Str(c.args[3])}); break;
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const os::AutoDialogs::Shown& shown = dialogs.shown[0];
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.text, c.filter);
    // A null name marks the long case, whose default arrives as its first 259 characters.
    EXPECT_EQ(shown.defaultName, c.name ? std::string(c.name) : longName.substr(0, 259));
    EXPECT_EQ(shown.folder, c.folder);
    EXPECT_EQ(shown.title, c.title);
  }
  LoadSave_ClearPermittedPaths();
}

TEST_F(Dialogs, SplashBuiltinsKeepTheirSettingsAndClearTheInput) {
  // show_video clears the input state the way the message boxes do.
  g_InputState.keyDown[13] = 1;
  Call("show_video", {Str("intro.avi"), Num(1), Num(0)});
  EXPECT_FALSE(IO_KeyDown(13));
  for (const char* name : {"splash_set_caption", "splash_set_fullscreen", "splash_set_color", "splash_set_scale"})
    EXPECT_EQ(Call(name, {Num(1)}).kind, uint32_t(VALUE_UNDEFINED)) << name;
  Call("splash_show_image", {Str("title.png"), Num(100)});
  Call("show_text", {Str("readme.txt"), Num(0), Num(255), Num(10)});
  // Neither the image splash nor the text splash opens a recorded dialog.
  EXPECT_TRUE(dialogs.shown.empty()) << "the splash shows nothing here";
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
