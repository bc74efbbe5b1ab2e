// o_explosion: the generic one-shot animation; its creator sets the picture.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_explosion_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_explosion_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.5);
  f.Line(2);
  AssignReal(Slot(self, slot::stopsolid), 0);
}

// Touching the ground: dust that was told to stop on it stops.
void mvl_Object_o_explosion_Collision_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_explosion_Collision_1");
  f.Line(1);
  if (NotEqual(Slot(self, slot::stopsolid), 0)) {
    f.Line(2);
    SetBuiltinReal(self, bvar::speed, 0);
  }
}

void mvl_Object_o_explosion_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_explosion_Other_7");
  f.Line(1);
  InstanceDestroy(self, other);
}
