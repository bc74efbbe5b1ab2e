// A fixture image that turns script objects on, booted by the runner: its
// script files' top-level code runs at start-up and defines their functions;
// its bytecode makes objects and arrays, calls script functions as values
// and by name, deletes a property and catches what script code throws, and
// leaves what it found in global properties the test reads. A debugger that
// is waited for holds that start-up until it lets the game go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/script_object.h"
#include "core/value.h"
#include "net/debugger.h"
#include "net/network.h"
#include "object/game_descriptor.h"
#include "object/variable_access.h"
#include "script/js.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "support/temp_folder.h"
#include "tests/net/debug_packets.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

// The image's scripts are two kinds of code, as script files are compiled:
// the top-level code of a file (scr_lib, scr_first, scr_second) starts at the
// beginning of its bytecode and defines the file's functions; the function
// bodies (scr_describe, scr_thrower) are codes inside scr_lib's bytecode,
// each entered at its own offset. Start-up runs the GLOB code (glob_init),
// then each file's top-level code once, in slot order, on the global object.
//
// Top-level code: scr_lib sets global scr_describe to its function;
// scr_first appends "a" to global log, says "top-level ran" and marks the
// object it runs on (on_global); scr_second appends "b".
//
// The program (the Create event of o_program):
//   seen = log; creates += 1
//   o = {tag: "obj"}; described = scr_describe.call-as-method(o, "!")
//   try { o.missing.deeper } catch (e) { caught = e.name }
//   deleted = delete o.tag; after = typeof o.tag
//   a = [1, 2, 3]; a[3] = a.length * 10; joined = a.join("-")
//   try { try { scr_thrower() } finally { order = "f" } } catch (e) { order += e }
//   sum = "1" + 2 (script addition)
const char* const kContent = R"(header
  name "ScriptObjects"
  format 16
  info_flags 0x8000
  last_instance_id 100010
variable_counts 0 19 0
variable tag -1 0
variable missing -1 1
variable deeper -1 2
variable name -1 3
variable described -1 4
variable caught -1 5
variable deleted -1 6
variable after -1 7
variable length -1 8
variable join -1 9
variable joined -1 10
variable order -1 11
variable sum -1 12
variable scr_describe -1 13
variable log -1 14
variable seen -1 15
variable on_global -1 16
variable creates -1 17
variable ran -1 18
script scr_lib 1
script scr_describe 2
script scr_thrower 3
script scr_first 4
script scr_second 5
global_scripts 6
object o_program
  event 0 0 0
room rm_program
  size 32 32
  instance 0 0 o_program 100001
code gml_Object_o_program_Create_0 0 0 asm
  push.v -11.log
  pop.v.v -11.seen
  push.v -11.creates
  push.i 1
  conv.i.v
  add.v.v 256
  pop.v.v -11.creates
  push.s "obj"
  conv.s.v
  push.s "tag"
  conv.s.v
  call.i @@NewObject@@ 2
  pop.v.v local.o
  push.v -11.scr_describe
  pop.v.v local.f
  push.s "!"
  conv.s.v
  push.v local.o
  push.v local.f
  callv.v 1
  pop.v.v -11.described
  push.i -1
  conv.i.v
  push.i &h1
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v local.o
  push.v -9.missing
  push.v -9.deeper
  popz.v
  b after1
  h1: call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.v -9.name
  pop.v.v -11.caught
  after1: push.v local.o
  pop.v.~ -9.tag
  pop.v.v -11.deleted
  push.v local.o
  push.v -9.tag
  call.i @@typeof@@ 1
  pop.v.v -11.after
  push.i 3
  conv.i.v
  push.i 2
  conv.i.v
  push.i 1
  conv.i.v
  call.i @@NewArray@@ 3
  pop.v.v local.a
  push.v local.a
  push.v -9.length
  push.i 10
  conv.i.v
  mul.v.v 256
  push.i 3
  conv.i.v
  push.v local.a
  pop.v.v -10.@0
  push.s "-"
  conv.s.v
  push.v local.a
  push.v local.a
  push.v -9.join
  callv.v 1
  pop.v.v -11.joined
  push.i -1
  conv.i.v
  push.i &outer
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.i &fin
  conv.i.v
  push.i -1
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  call.i scr_thrower 0
  popz.v
  fin: call.i @@try_unhook@@ 0
  popz.v
  popz.v
  push.s "f"
  conv.s.v
  pop.v.v -11.order
  call.i @@finish_finally@@ 0
  popz.v
  b done
  outer: call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  pop.v.v local.e
  push.v -11.order
  push.v local.e
  add.v.v 256
  pop.v.v -11.order
  done: push.s "1"
  conv.s.v
  push.i 2
  conv.i.v
  add.v.v 256
  pop.v.v -11.sum
  exit.i
code gml_Script_scr_lib 0 0 asm
  b defs
  describe: call.i @@This@@ 0
  push.v -9.tag
  push.v arg.0
  add.v.v 256
  ret.v
  thrower: push.s "thrown"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  exit.i
  defs: push.i 100001
  conv.i.v
  call.i @@script_ref@@ 1
  pop.v.v -11.scr_describe
  exit.i
code gml_Script_scr_describe 1 1 in gml_Script_scr_lib describe
code gml_Script_scr_thrower 0 0 in gml_Script_scr_lib thrower
code gml_Script_scr_first 0 0 asm
  push.v -11.log
  push.s "a"
  conv.s.v
  add.v.v 256
  pop.v.v -11.log
  push.s "top-level ran"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "yes"
  conv.s.v
  call.i @@This@@ 0
  pop.v.v -9.on_global
  exit.i
code gml_Script_scr_second 0 0 asm
  push.v -11.log
  push.s "b"
  conv.s.v
  add.v.v 256
  pop.v.v -11.log
  exit.i
code gml_Script_glob_init 0 0 asm
  push.s "g"
  conv.s.v
  pop.v.v -11.log
  push.i 0
  conv.i.v
  pop.v.v -11.creates
  exit.i
)";

std::vector<uint8_t> Image() { return ContentImage_FromText(kContent); }

const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_program_Create_0", nullptr}, {"gml_Script_scr_lib", nullptr},
    {"gml_Script_scr_describe", nullptr},       {"gml_Script_scr_thrower", nullptr},
    {"gml_Script_scr_first", nullptr},          {"gml_Script_scr_second", nullptr},
    {"gml_Script_glob_init", nullptr},
};
constexpr int32_t kTableCount = int32_t(sizeof kTable / sizeof kTable[0]);

std::string GlobalText(const char* name) {
  RValue v = JS_Unset();
  JS_GetPropertyCall(g_GlobalObject, &v, name);
  RValue text;
  RValue_SetUndefined(&text);
  std::string out = JS_ToString(&text, &v) == JS_OK ? RValue_GetString(&text) : "<none>";
  RValue_Release(&text);
  RValue_Release(&v);
  return out;
}

TEST(ScriptObjectsRunner, AProgramUsingScriptObjectsRunsThroughTheRunner) {
  RunnerHarness h;
  h.BindGame(kTable, kTableCount);
  h.Boot("-headless", Image());
  g_Frame.frameLimit = false;
  ASSERT_TRUE(Run_Room);
  ASSERT_TRUE(g_ScriptObjectMode);
  ASSERT_NE(g_JSRoots.global, nullptr);
  h.RunFrames(1);
  // The top-level code ran once each, in slot order, after the GLOB code and
  // before the first room's code read what it left.
  EXPECT_EQ(GlobalText("seen"), "gab");
  EXPECT_EQ(GlobalText("log"), "gab");
  EXPECT_EQ(GlobalText("on_global"), "yes") << "top-level code runs on the global object";
  EXPECT_EQ(GlobalText("creates"), "1");
  EXPECT_EQ(GlobalText("described"), "obj!");
  EXPECT_EQ(GlobalText("caught"), "TypeError");
  EXPECT_EQ(GlobalText("deleted"), "true");
  EXPECT_EQ(GlobalText("after"), "undefined");
  EXPECT_EQ(GlobalText("joined"), "1-2-3-30");
  EXPECT_EQ(GlobalText("order"), "fthrown");
  EXPECT_EQ(GlobalText("sum"), "12");
  // The standard objects are there for the game's code.
  EXPECT_EQ(GlobalText("Math"), "[object Math]");
  h.EndPass();
  EXPECT_FALSE(g_ScriptObjectMode);
}

TEST(ScriptObjectsRunnerDeathTest, AnExceptionInTopLevelCodeIsTheEnginesFatalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // scr_second throws before it touches the log.
  std::string content = kContent;
  const std::string at = "code gml_Script_scr_second 0 0 asm\n";
  content.insert(content.find(at) + at.size(), "  push.s \"boom\"\n  conv.s.v\n  call.i @@throw@@ 1\n  popz.v\n");
  const std::vector<uint8_t> image = ContentImage_FromText(content.c_str());
  const std::string log = TestTemp_Path("top_level_throw_log.txt");
  std::remove(log.c_str());
  EXPECT_EXIT(
      {
        RunnerHarness h;
        h.BindGame(kTable, kTableCount);
        h.Boot("-headless -output " + log, image);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Unable to find a handler for exception boom"), std::string::npos) << text.str();
}

int FreeLoopbackPort(sockaddr_in* a) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  *a = sockaddr_in{};
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(a), sizeof *a);
  socklen_t len = sizeof *a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(a), &len);
  ::close(probe);
  return ntohs(a->sin_port);
}

// Start-up waits in script preparation, before any top-level code: the
// debugger is served there, and neither running the game nor sending the
// breakpoints alone lets it go on; with both it goes on, the top-level code
// runs and the first room starts once.
TEST(ScriptObjectsRunner, AWaitingDebuggerHoldsStartUpUntilItLetsTheGameGo) {
  sockaddr_in a{};
  const int port = FreeLoopbackPort(&a);
  DebuggerClient client;
  std::atomic<bool> releaseSent{false};
  bool loggedIn = false;
  std::string held, ran;
  std::thread debugger([&] {
    if (!client.Connect(a)) return;
    loggedIn = client.LogIn();
    // Held: paused, and no top-level code has said anything yet.
    held = client.Ask(Request(kDbgStatus, Words({7, 0})));
    client.Send(Request(kDbgRun));
    // Run, but no breakpoints yet: still held.
    ran = client.Ask(Request(kDbgStatus, Words({8, 0})));
    releaseSent = true;
    client.Send(Request(kDbgBreakpoints, Words({0})));
  });
  RunnerHarness h;
  h.BindGame(kTable, kTableCount);
  h.Boot("-headless -remotedebug " + std::to_string(port) + " -remotedebugwait", Image());
  EXPECT_TRUE(releaseSent) << "start-up went on before the debugger let it";
  debugger.join();
  ASSERT_TRUE(loggedIn);
  EXPECT_EQ(WordAt(held, 8), uint32_t(kDbgStatus));
  EXPECT_EQ(WordAt(held, 12), 1u) << "held while waiting";
  EXPECT_EQ(WordAt(held, 16), 7u);
  EXPECT_EQ(held.find("top-level ran"), std::string::npos);
  EXPECT_EQ(WordAt(ran, 12), 0u) << "running once the debugger ran the game";
  EXPECT_EQ(WordAt(ran, 16), 8u);
  EXPECT_EQ(ran.find("top-level ran"), std::string::npos) << "no top-level code before the breakpoints came";
  EXPECT_FALSE(g_Debug.waitAtStart);
  EXPECT_FALSE(g_Debug.paused);

  g_Frame.frameLimit = false;
  h.RunFrames(3);
  ASSERT_TRUE(Run_Room);
  EXPECT_EQ(GlobalText("seen"), "gab");
  EXPECT_EQ(GlobalText("creates"), "1") << "the first room starts exactly once";
  EXPECT_EQ(GlobalText("described"), "obj!");
  // What the top-level code said waits for the debugger's next status.
  const std::string after = [&] {
    std::string reply;
    std::atomic<bool> answered{false};
    std::thread asker([&] {
      reply = client.Ask(Request(kDbgStatus, Words({9, 0})));
      answered = true;
    });
    for (int i = 0; i < 2000 && !answered; ++i) {
      h.RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asker.join();
    return reply;
  }();
  EXPECT_NE(after.find("top-level ran"), std::string::npos);
  ::close(client.fd());
  h.RunFrames(2);
  EXPECT_EQ(GlobalText("creates"), "1");
  h.EndPass();
}

}  // namespace
