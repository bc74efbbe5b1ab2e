// o_flash: a white flash over the whole room that fades within ten steps.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_flash_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_flash_Create_0");
  f.Line(1);
  // Starts fully opaque. Step takes away 0.1 each step, so the flash is gone after about ten
  // steps.
  SetBuiltinReal(self, bvar::image_alpha, 1);
}

void mvl_Object_o_flash_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_flash_Step_0");
  f.Line(1);
  BuiltinAdd(self, bvar::image_alpha, -0.1);
  Value alpha;
  GetBuiltin(self, bvar::image_alpha, alpha);
  // LessEqual and not Equal, because ten subtractions of 0.1 from 1 need not land exactly on 0.
  if (LessEqual(alpha, 0)) {
    f.Line(2);
    InstanceDestroy(self, other);
  }
}

void mvl_Object_o_flash_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_flash_Draw_0");
  f.Line(1);
  DrawSetColour(16777215);
  f.Line(2);
  DrawSetAlpha(BuiltinReal(self, bvar::image_alpha));
  f.Line(3);
  // The rectangle reaches 2 pixels past each room edge so no border is left uncovered.
  DrawRectangle(-2, -2, BuiltinReal(self, bvar::room_width) + 2, BuiltinReal(self, bvar::room_height) + 2, false);
  f.Line(4);
  // Alpha is reset so later drawing is not faded.
  DrawSetAlpha(1);
}
