// A fixture image that turns script objects on, booted by the runner: its
// bytecode makes objects and arrays, calls script functions as values and
// by name, deletes a property and catches what script code throws, and
// leaves what it found in global properties the test reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_object.h"
#include "core/value.h"
#include "object/game_descriptor.h"
#include "object/variable_access.h"
#include "script/js.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

// The program (the Create event of o_program):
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
variable_counts 0 16 0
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
script scr_describe 1
script scr_thrower 2
object o_program
  event 0 0 0
room rm_program
  size 32 32
  instance 0 0 o_program 100001
code gml_Object_o_program_Create_0 0 0 asm
  push.s "obj"
  conv.s.v
  push.s "tag"
  conv.s.v
  call.i @@NewObject@@ 2
  pop.v.v local.o
  push.i 100000
  conv.i.v
  call.i @@script_ref@@ 1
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
code gml_Script_scr_describe 1 1 asm
  call.i @@This@@ 0
  push.v -9.tag
  push.v arg.0
  add.v.v 256
  ret.v
code gml_Script_scr_thrower 0 0 asm
  push.s "thrown"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  exit.i
)";

std::vector<uint8_t> Image() { return ContentImage_FromText(kContent); }

const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_program_Create_0", nullptr},
    {"gml_Script_scr_describe", nullptr},
    {"gml_Script_scr_thrower", nullptr},
};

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
  h.BindGame(kTable, 3);
  h.Boot("-headless", Image());
  g_Frame.frameLimit = false;
  ASSERT_TRUE(Run_Room);
  ASSERT_TRUE(g_ScriptObjectMode);
  ASSERT_NE(g_JSRoots.global, nullptr);
  h.RunFrames(1);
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

}  // namespace
