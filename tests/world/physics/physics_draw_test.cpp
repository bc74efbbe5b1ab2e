// Debug drawing of a physics room through the real OpenGL path: a static
// 40 x 20 box drawn by the library's world drawing (filled in its colour for
// static bodies) and by the instance drawing (its outline only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value.h"
#include "gfx/primitives.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/window_draw.h"
#include "world/rooms/room.h"

namespace {

uint32_t g_worldFlags = 0;
bool g_instanceDraw = false;

void CallBuiltin(const char* name, CInstance* self, std::vector<double> list) {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId(name, &id));
  std::vector<RValue> values;
  for (double d : list) values.push_back(RValue_Real(d));
  std::vector<RValue*> pointers;
  for (RValue& v : values) pointers.push_back(&v);
  RValue result = RValue_Real(0);
  Builtin_Call(self, self, &result, int32_t(values.size()), id, pointers.data());
  RValue_Release(&result);
}

void BoxDraw(CInstance* self, CInstance*) {
  GR_Draw_SetColour(0xFFFFFF);
  if (g_worldFlags) CallBuiltin("physics_world_draw_debug", self, {double(g_worldFlags)});
  GR_Draw_SetColour(0x0000FF);
  if (g_instanceDraw) CallBuiltin("physics_draw_debug", self, {});
}
const CompiledFunctionEntry kTable[] = {{"box_draw", reinterpret_cast<CompiledEntryPoint>(&BoxDraw)}};

std::vector<uint8_t> Image() {
  content::Game g;
  g.header.gameName = "PhysicsDraw";
  g.header.lastInstanceId = 100010;
  content::Object box;
  box.name = "obj_box";
  box.sprite = 0;
  box.usesPhysics = true;
  box.collisionShape = 1;
  box.points = {{0, 0}, {40, 0}, {40, 20}, {0, 20}};
  box.density = 0;
  box.events.push_back({8, 0, {0}});
  g.objects = {box};
  content::Room r = WindowDraw_Room("rm_draw");
  r.physics = true;
  r.pixelsToMetres = 0.1f;
  WindowDraw_PlaceOne(&r);
  g.rooms.push_back(r);
  return ContentImage_Build(g);
}

class PhysicsDraw : public WindowDrawTest {};

TEST_F(PhysicsDraw, TheWorldAndTheInstanceDrawTheirFixtures) {
  ASSERT_NO_FATAL_FAILURE(Boot(Image(), kTable, 1));
  ASSERT_TRUE(Run_Room && Run_Room->physics);
  ASSERT_NO_FATAL_FAILURE(SizeWindow());
  auto frame = [&](uint32_t flags, bool instance, int* w, int* hgt) {
    g_worldFlags = flags;
    g_instanceDraw = instance;
    return Shown(w, hgt);
  };
  int w = 0, hh = 0;
  // Shapes: the static body's colour (0.5, 0.9, 0.5) at 256 levels a unit.
  std::vector<uint32_t> shown = frame(1, false, &w, &hh);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(At(shown, w, hh, 120, 70), 0x80E680u);
  EXPECT_EQ(At(shown, w, hh, 200, 150), 0u);
  // Flags the library has no drawing for draw nothing.
  shown = frame(16 | 32, false, &w, &hh);
  EXPECT_EQ(At(shown, w, hh, 120, 70), 0u);
  // The instance's fixture: its outline in the draw colour, the inside empty.
  shown = frame(0, true, &w, &hh);
  EXPECT_EQ(At(shown, w, hh, 120, 70), 0u);
  // (Lines that lie exactly on pixel boundaries may fall either side: count
  // the outline's pixels around the box.)
  int red = 0;
  for (int y = 56; y <= 84; ++y)
    for (int x = 96; x <= 144; ++x) red += At(shown, w, hh, x, y) == 0xFF0000u;
  EXPECT_GE(red, 20);
  h->EndPass();
}

}  // namespace
