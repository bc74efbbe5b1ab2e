// o_sunburst: a slowly turning glow that fades in, stays until told to go,
// then fades out.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// A ready of 0 means fading in, 1 means shown and 2 means fading out.
void mvl_Object_o_sunburst_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sunburst_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::angle), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_alpha, 0);
}

// Adds one degree of turn per step; image_speed is held at 0 so the frame never advances.
void mvl_Object_o_sunburst_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sunburst_Step_2");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  Value turned;
  RValue_AddDouble(turned, Slot(self, slot::angle), 1);
  AssignMove(Slot(self, slot::angle), turned);
}

void mvl_Object_o_sunburst_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sunburst_Step_0");
  Value alpha;
  f.Line(1);
  // Alpha rises by 0.05 per step, so it goes from 0 to full in 20 steps and then holds at ready 1.
  if (Equal(Slot(self, slot::ready), 0)) {
    f.Line(2);
    BuiltinAdd(self, bvar::image_alpha, 0.05);
    GetBuiltin(self, bvar::image_alpha, alpha);
    if (GreaterEqual(alpha, 1)) {
      f.Line(3);
      AssignReal(Slot(self, slot::ready), 1);
    }
  }
  f.Line(4);
  // This is checked after the fade-in, so a ready of 2 fades the glow out from whatever alpha it
  // has. From full, that takes 20 steps before the glow is destroyed.
  if (Equal(Slot(self, slot::ready), 2)) {
    f.Line(5);
    BuiltinAdd(self, bvar::image_alpha, -0.05);
    GetBuiltin(self, bvar::image_alpha, alpha);
    if (LessEqual(alpha, 0)) {
      f.Line(6);
      InstanceDestroy(self, other);
    }
  }
}

// Told to go: a fade-in still running turns into a fade-out from there.
void mvl_Object_o_sunburst_Other_10(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sunburst_Other_10");
  f.Line(1);
  if (NotEqual(Slot(self, slot::ready), 2)) AssignReal(Slot(self, slot::ready), 2);
}

void mvl_Object_o_sunburst_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sunburst_Draw_0");
  f.Line(1);
  DrawSetBlendMode(1);
  f.Line(2);
  // Drawn additively with a quarter of its alpha, so it peaks at 0.25, and turned by its own
  // angle.
  DrawSpriteExt(self, spr::s_sunburst, 0, BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), 1, 1,
                Real(Slot(self, slot::angle)), 16777215, BuiltinReal(self, bvar::image_alpha) * 0.25);
  f.Line(3);
  DrawSetBlendMode(0);
}
