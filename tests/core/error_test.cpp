/*
 * Tests the error reporter: the report text it builds from the error context and hooks, the dialog
 * it opens, and the state and engine requests that follow each answer. The fixture replaces every
 * hook with recorders in World, injects scripted dialogs and a virtual clock, and sends standard
 * output to /dev/null. TearDown restores all of it. Later tests cover the dialog text layout, the
 * growing error console, the process exit when no return game is pending, and the release and
 * error console files.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "core/memory.h"
#include "os/dialog.h"
#include "os/time.h"

namespace {

// Records what the reporter asks of the rest of the engine.
struct World {
  // -1 until the reporter requests a room; tests then read the code it passed.
  static int newRoom;
  static int quits;
  static int inputClears;
  static int fullScreenLeaves;
  // Head of the script frame chain that the frameChainHead hook returns.
  static ScriptFrame* frames;
  static void Reset() {
    newRoom = -1;
    quits = inputClears = fullScreenLeaves = 0;
    frames = nullptr;
  }
};
// Out-of-class definitions for the static counters that the hook lambdas update.
int World::newRoom, World::quits, World::inputClears, World::fullScreenLeaves;
ScriptFrame* World::frames;

class ErrorReporter : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    ErrorState_Reset();
    g_ErrorHooks = ErrorHooks{};
    g_ErrorHooks.setNewRoom = [](int32_t code) { World::newRoom = code; };
    g_ErrorHooks.postQuit = [] { ++World::quits; };
    g_ErrorHooks.clearInput = [] { ++World::inputClears; };
    g_ErrorHooks.leaveFullScreen = [] { ++World::fullScreenLeaves; };
    // Only event type 3 with subtype 0 has a name here; every other pair reads "Other".
    g_ErrorHooks.eventName = [](int32_t type, int32_t sub) { return type == 3 && sub == 0 ? "Step Event" : "Other"; };
    // Object 4 is the only known object, and any other index yields null.
    g_ErrorHooks.objectName = [](int32_t index) { return index == 4 ? "obj_player" : (const char*)nullptr; };
    g_ErrorHooks.timelineName = [](int32_t) { return "tl_intro"; };
    g_ErrorHooks.frameChainHead = [] { return World::frames; };
    os::SetDialogs(&dialogs);
    os::SetTimeSource(&clock);
    g_ConsoleSettings = ConsoleSettings{};
    g_ConsoleSettings.headless = false;
    // Standard output stays quiet: the release console prints there.
    saved = dup(1);
    std::fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  void TearDown() override {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    os::SetDialogs(nullptr);
    os::SetTimeSource(nullptr);
    g_ErrorHooks = ErrorHooks{};
    g_ConsoleSettings = ConsoleSettings{};
    ErrorState_Reset();
  }
  std::string Shown(size_t i) { return i < dialogs.shown.size() ? dialogs.shown[i].text : "<none>"; }

  // Records every dialog shown, and errorAnswer sets its reply.
  os::AutoDialogs dialogs;
  // Sleeps are counted in TotalSlept instead of waiting.
  os::VirtualTimeSource clock;
  int saved = -1;
};

}  // namespace

TEST_F(ErrorReporter, ReportNamesTheEventTheObjectAndTheFrameChain) {
  // outer has line -1 and is listed without a line. inner is the running frame, linked to outer.
  ScriptFrame outer{nullptr, "gml_Object_obj_player_Step_0", -1};
  ScriptFrame inner{&outer, "gml_Script_hurt", 12};
  World::frames = &inner;
  g_ErrorState.context.eventType = 3;
  g_ErrorState.context.objectIndex = 4;
  // actionIndex is 0-based, so 1 is reported as action number 2.
  g_ErrorState.context.actionIndex = 1;
  ReportError("boom", false);

  // The report is framed by 92 '#' characters, then a line of 92 dashes and the called-from list,
  // innermost frame first.
  const std::string hashes(92, '#'), dashes(92, '-');
  const std::string want = hashes + "\nERROR in\naction number 2\nof Step Event\nfor object obj_player:\n\n\nboom\n" + hashes +
                           "\n" + dashes + "\ncalled from - gml_Script_hurt (line 12)\ncalled from - gml_Object_obj_player_Step_0\n";
  EXPECT_EQ(ErrorState_LastError(), want);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Code Error");
  EXPECT_TRUE(dialogs.shown[0].abortAllowed);
  // The dialog shows the report after ErrorForm_Layout: a 43-underscore rule and CRLF line ends.
  EXPECT_EQ(dialogs.shown[0].text.find("\r\n" + std::string(43, '_') + "\r\n" + hashes + "\r\nERROR in\r\n"), 0u);
  // Ignore: the game goes on, with the error visible to error_occurred and error_last.
  EXPECT_TRUE(g_ErrorState.errorOccurred);
  EXPECT_FALSE(g_ErrorState.fatalShown);
  EXPECT_EQ(World::newRoom, -1);
  EXPECT_EQ(World::quits, 0);
  // Ignoring clears input once and leaves full screen at least once, without a room change or
  // quit.
  EXPECT_EQ(World::inputClears, 1);
  EXPECT_GE(World::fullScreenLeaves, 1);
}

TEST_F(ErrorReporter, TimeLineAndShaderReportsHaveTheirOwnForms) {
  g_ErrorState.context.eventType = ERROR_EVENT_TIMELINE;
  // Time-line reports give the step right after "at time step" with no space, and take the name
  // from timelineName.
  g_ErrorState.context.timelineStep = 30;
  g_ErrorState.context.actionIndex = 0;
  ReportError("bad step", false);
  EXPECT_NE(std::string(ErrorState_LastError()).find("ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nbad step\n"),
            std::string::npos);
  g_ErrorState.context.eventType = ERROR_EVENT_SHADER;
  g_ErrorState.context.shaderName = "sh_water";
  g_ErrorState.context.fragmentShader = true;
  // The fatal flag adds FATAL once, and the shader form names the stage and the shader.
  ReportError("syntax", true);
  EXPECT_NE(std::string(ErrorState_LastError()).find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_water\n\n\nsyntax\n"),
            std::string::npos);
  EXPECT_EQ(std::string(ErrorState_LastError()).find("FATAL FATAL"), std::string::npos);
}

TEST_F(ErrorReporter, RunningBytecodeAddsItsPlaceAndTakesTheActionFromItsName) {
  // With the first field set, the action number comes from the name's trailing number (Step_7
  // gives 7), not from actionIndex.
  g_ErrorHooks.runningBytecode = [](ErrorBytecodeLocation* out) {
    *out = {true, "mvl_Object_obj_door_Step_7", 4, "x = y / 0;", "code"};
    return true;
  };
  ReportError("bad", false);
  std::string report = ErrorState_LastError();
  EXPECT_NE(report.find("action number 7\n"), std::string::npos) << report;
  // The location follows the message after a space: name, line number and source text.
  EXPECT_NE(report.find("bad\n at mvl_Object_obj_door_Step_7 (line 4) - x = y / 0;\n#"), std::string::npos) << report;

  // With no code name, the report keeps action 1 and says where it ran from the last field.
  g_ErrorHooks.runningBytecode = [](ErrorBytecodeLocation* out) {
    *out = {false, nullptr, 0, nullptr, "watch expression"};
    return true;
  };
  // Clears the first report's state before the second.
  ErrorState_Reset();
  ReportError("bad", false);
  report = ErrorState_LastError();
  EXPECT_NE(report.find("action number 1\n"), std::string::npos);
  EXPECT_NE(report.find("bad\nat watch expression\n#"), std::string::npos) << report;
}

TEST_F(ErrorReporter, UnknownNamesReadUndefined) {
  // With every hook empty, names read <undefined>, and a null message is still accepted.
  g_ErrorHooks = ErrorHooks{};
  ReportError(nullptr, false);
  EXPECT_NE(std::string(ErrorState_LastError()).find("of <undefined>\nfor object <undefined>:"), std::string::npos);
}

TEST_F(ErrorReporter, AbortMakesTheErrorFatalAndLaterErrorsShowNothing) {
  // Abort makes the error fatal: the reporter requests room -400 and posts one quit.
  dialogs.errorAnswer = os::kErrorDialogAbort;
  ReportError("first", false);
  EXPECT_TRUE(g_ErrorState.fatalShown);
  EXPECT_EQ(World::newRoom, -400);
  EXPECT_EQ(World::quits, 1);
  const std::string first = ErrorState_LastError();
  // After a fatal dialog, later reports show no dialog, keep the first report as the last error
  // and post no more quits.
  ReportError("second", false);
  ShowErrorMessage("third", true);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(ErrorState_LastError(), first);
  EXPECT_EQ(World::quits, 1);
}

TEST_F(ErrorReporter, FatalErrorsOfferNoIgnore) {
  // A fatal error's dialog does not allow ignoring, and room -400 is requested.
  ShowErrorMessage("fatal", true);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_FALSE(dialogs.shown[0].abortAllowed);
  EXPECT_EQ(World::newRoom, -400);
}

TEST_F(ErrorReporter, TheAllErrorsFatalOptionStopsTheGame) {
  // allErrorsFatal turns a non-fatal report into a fatal one.
  g_ErrorState.allErrorsFatal = true;
  ReportError("minor", false);
  EXPECT_FALSE(dialogs.shown.at(0).abortAllowed);
  EXPECT_EQ(World::newRoom, -400);
}

TEST_F(ErrorReporter, HeadlessAndNoErrorsShowNoDialog) {
  // Headless: no dialog and no full-screen change, but the text is still recorded as the last
  // error.
  g_ConsoleSettings.headless = true;
  ShowErrorMessage("quiet", false);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(World::fullScreenLeaves, 0);
  EXPECT_STREQ(ErrorState_LastError(), "quiet");
  EXPECT_EQ(World::newRoom, -1);

  g_ConsoleSettings.headless = false;
  // With showErrors off, even a fatal error shows no dialog, yet room -400 is still requested.
  g_ErrorState.showErrors = false;
  ShowErrorMessage("no errors", false);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_STREQ(ErrorState_LastError(), "no errors");
  ShowErrorMessage("fatal", true);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(World::newRoom, -400);
}

TEST_F(ErrorReporter, AConnectedDebuggerTakesTheErrorInsteadOfTheDialog) {
  // static so the capture-less hook lambda can write to it.
  static std::string taken;
  // Returning true means the debugger took the error: no dialog is shown and the error is not
  // fatal.
  g_ErrorHooks.debuggerTakeError = [](const char* text) {
    taken = text;
    return true;
  };
  ReportError("watched", false);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_NE(taken.find("watched"), std::string::npos);
  EXPECT_FALSE(g_ErrorState.fatalShown);
}

TEST_F(ErrorReporter, KWErrorCutsLongMessagesAndReturnsWhileAReturnGameIsPending) {
  // With a return game pending, KWError returns instead of ending the process.
  g_ErrorState.exitGamePending = true;
  std::string longText(2000, 'x');
  // The formatted message is cut to 1023 characters, and the KWError report is fatal.
  KWError("%s", longText.c_str());
  std::string report = ErrorState_LastError();
  EXPECT_NE(report.find(std::string(1023, 'x') + "\n"), std::string::npos);
  EXPECT_EQ(report.find(std::string(1024, 'x')), std::string::npos);
  EXPECT_NE(report.find("FATAL ERROR in"), std::string::npos);
  EXPECT_EQ(World::newRoom, -100);  // the return game wins over the fatal stop
}

TEST_F(ErrorReporter, SuppressedErrorsOnlyMarkTheRun) {
  // With suppressErrors set, only errorInRun is set; errorOccurred stays false and no dialog is
  // shown.
  g_ErrorState.suppressErrors = true;
  KWError("in a watch %d", 1);
  EXPECT_TRUE(g_ErrorState.errorInRun);
  EXPECT_FALSE(g_ErrorState.errorOccurred);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ErrorReporter, TheReleaseConsoleWritesTheErrorToTheOutputFile) {
  // mkstemp replaces the XXXXXX suffix and creates the file; only its path is used afterward.
  char path[] = "/tmp/gg_error_outputXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Headless with a release file, the error is written to that file after "ERROR!!! :: ".
  g_ConsoleSettings.releaseFile = path;
  g_ConsoleSettings.headless = true;
  ShowErrorMessage("to the file", false);
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "ERROR!!! :: to the file\n");
  std::remove(path);
}

TEST_F(ErrorReporter, TheDialogWaitsTwiceAndPumpsMessagesBeforeOpening) {
  // static so the capture-less hook can count; reset because the static outlives each test run.
  static int pumps = 0;
  pumps = 0;
  g_ErrorHooks.pumpMessages = [] { ++pumps; };
  int64_t before = clock.TotalSlept();
  ShowErrorMessage("x", false);
  // Two waits that total 200000 in the virtual clock's units, each preceded by a message pump.
  EXPECT_EQ(clock.TotalSlept() - before, 200000);
  EXPECT_EQ(pumps, 2);
}

TEST(ErrorFormLayout, LineEndsFoldAndTabsWiden) {
  // A blank line folds into one CRLF, and a lone \r or \n becomes CRLF. A tab widens to column 8,
  // so "x\ty" gets seven spaces. Empty text gives only the heading.
  struct Case { const char* in; const char* body; } cases[] = {
      {"a\n\nb", "a\r\nb"},
      {"a\r\nb\rc", "a\r\nb\r\nc"},
      {"x\ty", "x       y"},
      {"end\n", "end\r\n"},
      {"", ""},
  };
  // Every laid-out text starts with CRLF, 43 underscores and CRLF.
  const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
  for (const Case& c : cases) {
    char* laid = ErrorForm_Layout(c.in);
    EXPECT_EQ(laid, head + c.body) << c.in;
    // The layout's buffer comes from the engine allocator and is freed with it.
    MemoryManager::Free(laid);
  }
}

TEST(ErrStreamConsole, GrowsPastItsFirstCapacity) {
  TErrStreamConsole console;
  std::string piece(1000, 'z');
  // 150 writes of 1000 bytes make 150000 bytes, past the console's first capacity; capacity must
  // end above the text length.
  for (int i = 0; i < 150; ++i) console.Output("%s", piece.c_str());
  EXPECT_EQ(std::string(console.text).size(), 150000u);
  EXPECT_GT(console.capacity, 150000);
}

TEST(ErrorReporterDeathTest, KWErrorEndsTheProcessWithCodeOne) {
  // Cleared state means no return game is pending, so the child process exits with code 1.
  ErrorState_Reset();
  g_ConsoleSettings.headless = true;
  // Headless, the consoles write nothing a caller sees: the reason goes to
  // standard error.
  EXPECT_EXIT(KWError("fatal %s", "problem"), ::testing::ExitedWithCode(1),
              "#+\nFATAL ERROR in\naction number 1\n(.|\n)*fatal problem");
  g_ConsoleSettings.headless = false;
}

TEST(ErrorReporterDeathTest, TheFatalReportReachesTheReleaseConsoleBeforeTheExit) {
  ErrorState_Reset();
  g_ConsoleSettings.headless = false;
  // The child inherits these scripted dialogs, so it opens no real dialog.
  os::AutoDialogs quiet;
  os::SetDialogs(&quiet);
  // Inside the child, descriptor 1 points at standard error, so the release console's output
  // reaches the death-test matcher.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        KWError("the %s", "message");
      },
      ::testing::ExitedWithCode(1), "ERROR!!! :: #+\nFATAL ERROR in\naction number 1\n(.|\n)*the message");
  os::SetDialogs(nullptr);
}

TEST(Consoles, ReleaseAndErrorConsolesAppendToTheirOwnFiles) {
  char releasePath[] = "/tmp/gg_release_XXXXXX";
  char errorPath[] = "/tmp/gg_error_XXXXXX";
  close(mkstemp(releasePath));
  close(mkstemp(errorPath));
  // saved restores the caller's settings at the end, and Console_Configure is run again so the
  // consoles follow them.
  ConsoleSettings saved = g_ConsoleSettings;
  g_ConsoleSettings.releaseFile = releasePath;
  g_ConsoleSettings.errorFile = errorPath;
  g_ConsoleSettings.headless = true;
  // Console_Configure sets up rel_csol, err_csol and dbg_csol from the current settings, so it
  // must run after the paths are set.
  Console_Configure();
  rel_csol->Output("one %d\n", 1);
  rel_csol->Output("two\r\n");
  err_csol->Output("error %s\n", "text");
  dbg_csol->Output("debug\n");  // "-debugoutput" points the debug console at the error file
  // A null format writes nothing to the file.
  rel_csol->Output(nullptr);
  auto read = [](const char* path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  };
  // Text is written as given, so "\r\n" is kept as is.
  EXPECT_EQ(read(releasePath), "one 1\ntwo\r\n");
  // The error file receives both the error and debug consoles, in call order.
  EXPECT_EQ(read(errorPath), "error text\ndebug\n");
  g_ConsoleSettings = saved;
  Console_Configure();
  std::remove(releasePath);
  std::remove(errorPath);
}
