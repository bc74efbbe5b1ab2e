// Assembled bytecode run by the real runner: a fixture image whose object
// events and script are bytecode written in the content text's assembler
// form, booted headless with a compiled game that leaves those codes to the
// interpreter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"
#include "ds/ds_containers.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/pingback.h"
#include "world/runner/runner_globals.h"
#include "world/runner/winmain.h"

namespace {

constexpr int32_t kCounter = 100001, kOtherA = 100002, kOtherB = 100003;

// Create: hp = 5; global total = string_length("abcd"); ds_map_create(64)
// (a built-in taking one argument or none).
// Step: hp += 1; x += scr_twice(hp) (called by name: the loader binds the
// name to the script's id); with (o_other) hp = other.hp * 10.
const char* const kContent = R"(header
  name "Bytecode"
  format 16
  last_instance_id 100010
variable_counts 0 2 0
variable hp -1 0
script scr_twice 2
object o_counter
  event 0 0 0
  event 3 0 1
object o_other
room rm_vm
  size 64 64
  instance 10 20 o_counter 100001
  instance 0 0 o_other 100002
  instance 0 0 o_other 100003
code gml_Object_o_counter_Create_0 0 0 asm
  push.i 5
  conv.i.v
  pop.v.v self.hp
  push.s "abcd"
  conv.s.v
  call.i string_length 1
  pop.v.v global.total
  push.i 64
  conv.i.v
  call.i ds_map_create 1
  popz.v
code gml_Object_o_counter_Step_0 0 0 asm
  push.v self.hp
  push.i 1
  add.i.v
  pop.v.v self.hp
  push.v self.hp
  call.i scr_twice 1
  push.v self.x
  add.v.v
  pop.v.v self.x
  push.i 1
  pushenv end
  body: push.v other.hp
  push.i 10
  mul.i.v
  pop.v.v self.hp
  end: popenv body
code gml_Script_scr_twice 1 1 asm
  push.v arg.0
  dup.v 0
  add.v.v
  pop.v.v local.twice
  push.l.v twice
  ret.v
)";

std::vector<uint8_t> Image() { return ContentImage_FromText(kContent); }

// Three code ids, none with native code: the interpreter runs them.
const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_counter_Create_0", nullptr},
    {"gml_Object_o_counter_Step_0", nullptr},
    {"gml_Script_scr_twice", nullptr},
};

double Hp(int32_t id) {
  RValue v;
  RValue_SetUndefined(&v);
  CInstance* i = InstanceById(id);
  if (!i || !Variable_GetDirect(i, VARIABLE_ID_SLOT_BASE, ARRAY_INDEX_NONE, &v)) return -1;
  const double d = RValue_Kind(&v) == VALUE_REAL ? v.val : -2;
  RValue_Release(&v);
  return d;
}

TEST(BytecodeRunner, EventsAndScriptsRunAsBytecode) {
  RunnerHarness h;
  h.BindGame(kTable, 3);
  h.Boot("-headless", Image());
  g_Frame.frameLimit = false;
  ASSERT_TRUE(Run_Room);
  CInstance* counter = InstanceById(kCounter);
  ASSERT_NE(counter, nullptr);
  h.RunFrames(1);
  // The creation event set hp to 5 and the global from a built-in call; the
  // first step made hp 6 and moved x by twice that.
  EXPECT_DOUBLE_EQ(Hp(kCounter), 6);
  EXPECT_FLOAT_EQ(counter->x, 10 + 12);
  RValue total;
  RValue_SetUndefined(&total);
  EXPECT_TRUE(VM_GetGlobal(VARIABLE_ID_SLOT_BASE, ARRAY_INDEX_NONE, &total));
  EXPECT_DOUBLE_EQ(total.val, 4);
  const CDS_Map* map = DsMap_Get(0);
  ASSERT_NE(map, nullptr) << "ds_map_create takes its bucket count from bytecode";
  EXPECT_EQ(map->BucketCount(), 64);
  h.RunFrames(1);
  EXPECT_DOUBLE_EQ(Hp(kCounter), 7);
  EXPECT_FLOAT_EQ(counter->x, 10 + 12 + 14);
  // The with-statement wrote every o_other from the counter's hp.
  EXPECT_DOUBLE_EQ(Hp(kOtherA), 70);
  EXPECT_DOUBLE_EQ(Hp(kOtherB), 70);
  // A header without the new-format tail never builds a ping-back.
  EXPECT_EQ(g_PingbackBuilt, 0);
  h.EndPass();
}

// The tracing switches reach the interpreter at its start-up step, which also
// empties the breakpoint table and makes long loops pump the window.
TEST(BytecodeRunner, TheStartUpStepSetsTheInterpreterUp) {
  uint32_t word = 0;
  Breakpoint_Add(&word, 0, nullptr);
  ASSERT_NE(Breakpoint_Find(&word), nullptr);
  g_VMProcessMessages = nullptr;
  RunnerHarness h;
  h.BindGame(kTable, 3);
  h.Boot("-headless -trace -vmtrace", Image());
  g_Frame.frameLimit = false;
  EXPECT_EQ(Breakpoint_Find(&word), nullptr);
  EXPECT_EQ(g_VMProcessMessages, &ProcessMessages);
  testing::internal::CaptureStderr();
  h.RunFrames(1);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("script = gml_Object_o_counter_Step_0\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("script call = scr_twice\n"), std::string::npos) << printed;
  {
    KWObjectBase made(0, int32_t(VALUE_UNSET));
    ASSERT_NE(made.creationStack, nullptr);
    EXPECT_EQ(std::strncmp(made.creationStack + std::strlen(made.creationStack) - 2, "\r\n", 2), 0);
    EXPECT_NE(std::strstr(made.creationStack, "0: "), nullptr) << "frames count down to 0";
  }
  h.EndPass();

  RunnerHarness plain;
  plain.BindGame(kTable, 3);
  plain.Boot("-headless", Image());
  EXPECT_FALSE(g_VMTrace);
  EXPECT_FALSE(g_VMTraceCreation);
  KWObjectBase made(0, int32_t(VALUE_UNSET));
  EXPECT_EQ(made.creationStack, nullptr);
  plain.EndPass();
  g_VMProcessMessages = nullptr;
}

}  // namespace
