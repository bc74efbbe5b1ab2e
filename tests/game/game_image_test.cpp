// The game as the program runs it: the image built from the content (its
// objects, scripts and rooms from the manifest) loaded together with the
// compiled game's own descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "object/game_descriptor.h"
#include "audio/audio_system.h"
#include "game/game_ids.h"
#include "gfx/shader.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/scripts.h"
#include "support/runner_harness.h"
#include "support/temp_folder.h"
#include "world/runner/game_data.h"
#include "world/rooms/room.h"
#include "world/runner/game_window.h"
#include "gfx/device.h"

namespace {

std::vector<uint8_t> GameImage() {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  EXPECT_FALSE(image.empty()) << GG_GAME_IMAGE;
  return image;
}

TEST(GameImage, TheRunnerBindsEveryCompiledFunctionAndEveryName) {
  RunnerHarness h;
  h.BindDescriptor(CompiledGame_FillDescriptor);
  // Not headless: a headless runner ends after the first room creation code.
  h.Boot("", GameImage());
  ASSERT_TRUE(g_GameData.fault.empty()) << g_GameData.fault;
  ASSERT_NE(Run_Room, nullptr) << "the first room was entered";

  // Every event, script, room and placed instance of the image holds a code
  // id; together they reach every entry of the table, each through its own
  // entry and frame name.
  std::vector<int> reached(size_t(g_CompiledFunctionCount), 0);
  for (const CCode* c = Code_Records(); c; c = c->next) {
    ASSERT_GE(c->codeIndex, 0);
    ASSERT_LT(c->codeIndex, g_CompiledFunctionCount);
    EXPECT_EQ(c->compiledEntry, &g_CompiledFunctionTable[c->codeIndex]);
    EXPECT_STREQ(c->name, g_CompiledFunctionTable[c->codeIndex].name);
    ++reached[size_t(c->codeIndex)];
  }
  // Scripts hold their entry themselves.
  ASSERT_EQ(Script_Number(), 10);
  for (int32_t i = 0; i < Script_Number(); ++i) {
    const CScript* script = Script_Data(i);
    ASSERT_NE(script, nullptr);
    ASSERT_GE(script->codeIndex, 0);
    ASSERT_LT(script->codeIndex, g_CompiledFunctionCount);
    EXPECT_EQ(script->compiledEntry, &g_CompiledFunctionTable[script->codeIndex]);
    ++reached[size_t(script->codeIndex)];
  }
  for (int32_t id = 0; id < g_CompiledFunctionCount; ++id)
    EXPECT_EQ(reached[size_t(id)], 1) << g_CompiledFunctionTable[id].name;

  // The names: game variables take compiled-name ids, built-in variables and
  // functions the registry's own.
  CompiledGameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  for (int32_t p = 0; d.variable_refs[p]; ++p) {
    const CodeNameRef* ref = d.variable_refs[p];
    if (p < d.global_variable_count) {
      EXPECT_GE(ref->id, 100000) << ref->name;
    } else {
      ASSERT_GE(ref->id, 0) << ref->name;
      EXPECT_STREQ(BuiltinVariable_Name(ref->id), ref->name);
    }
  }
  EXPECT_EQ(d.variable_refs[game::gslot::hp], d.variable_refs[game::slot::hp]);
  for (int32_t p = 0; d.function_refs[p]; ++p) {
    const CodeNameRef* ref = d.function_refs[p];
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(ref->name, &id)) << ref->name;
    EXPECT_EQ(ref->id, id) << ref->name;
  }
  // The game's assets at the indices its code names them by; sounds go
  // through the audio system.
  EXPECT_TRUE(Audio_SystemOption());
  EXPECT_EQ(Shader_Find("shd_grayscale"), game::shader::shd_grayscale);

  // The rooms: 61 of them, 55 with creation code, holding the 2,027 placed
  // instances with ids from 100000 and the 4,285 tiles with ids from
  // 10000001, each run without a gap in room order.
  ASSERT_EQ(Room_Number(), 61);
  int32_t withCode = 0, nextInstance = 100000, nextTile = 10000001;
  for (int32_t r = 0; r < Room_Number(); ++r) {
    const CRoom* room = Room_Data(r);
    ASSERT_NE(room, nullptr) << r;
    withCode += room->creationCode != nullptr;
    for (const RoomInstanceDef& rec : room->instanceRecords) EXPECT_EQ(rec.id, nextInstance++) << r;
    for (const RoomTileDef& t : room->tileRecords) EXPECT_EQ(t.id, nextTile++) << r;
  }
  EXPECT_EQ(withCode, 55);
  EXPECT_EQ(nextInstance - 100000, 2027);
  EXPECT_EQ(nextTile - 10000001, 4285);
  h.EndPass();
}

// The game's references with one name the runner does not have.
constexpr int32_t kFunctionRefs = 91;
CodeNameRef s_unknown = {"grubble_no_such_function", 0};
CodeNameRef* s_refs[kFunctionRefs + 1];

void FillWithUnknownFunction(CompiledGameDescriptor* d) {
  CompiledGame_FillDescriptor(d);
  for (int32_t i = 0; i < kFunctionRefs; ++i) s_refs[i] = d->function_refs[i];
  s_refs[40] = &s_unknown;
  s_refs[kFunctionRefs] = nullptr;
  d->function_refs = s_refs;
}

TEST(GameImageDeathTest, AReferenceTheRunnerCannotResolveStopsStartUpNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string log = TestTemp_Path("unknown_reference_log.txt");
  std::remove(log.c_str());
  EXPECT_EXIT(
      {
        RunnerHarness h;
        h.BindDescriptor(FillWithUnknownFunction);
        h.Boot("-headless -debugoutput " + log, GameImage());
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Unable to find function grubble_no_such_function"), std::string::npos) << text.str();
}

TEST(GameImage, TheWindowOpensAtThePortSizeOfTheFirstRoom) {
  RunnerHarness h;
  h.BindDescriptor(CompiledGame_FillDescriptor);
  h.Boot("", GameImage());
  ASSERT_NE(Run_Room, nullptr);
  // The union of the first room's visible ports.
  int32_t portWidth = 8, portHeight = 8;
  ASSERT_TRUE(Run_Room->viewsEnabled);
  for (const RoomViewVars& v : Run_Room->views) {
    if (!v.visible) continue;
    portWidth = std::max(portWidth, v.xport + v.wport);
    portHeight = std::max(portHeight, v.yport + v.hport);
  }
  EXPECT_EQ(portWidth, 852);
  EXPECT_EQ(portHeight, 480);
  h.RunFrames(12);
  int w = 0, hh = 0;
  h.windows->GetClientSize(g_Window.handle, &w, &hh);
  EXPECT_EQ(w, portWidth);
  EXPECT_EQ(hh, portHeight);
  EXPECT_EQ(g_BackBufferWidth, portWidth);
  EXPECT_EQ(g_BackBufferHeight, portHeight);
  h.EndPass();
}

}  // namespace
