// o_tailspin: the tail-spin box. It keeps to the player and ends with the
// spin, at the earliest after its first 4 steps.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Until this alarm sets killable, the box survives a change of the player's sprite.
void mvl_Object_o_tailspin_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_tailspin_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::killable), 1);
}

void mvl_Object_o_tailspin_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_tailspin_Step_2");
  f.Line(1);
  // The box goes at once without a player or without the leaf.
  if (!InstanceExists(self, other, obj::o_player) || Equal(GlobalSlot(gslot::leaf), 0)) {
    InstanceDestroy(self, other);
    return;
  }
  f.Line(2);
  // Once killable, the box ends as soon as the player's sprite is no longer the leaf spin. No
  // return follows, so the rest of this step still runs.
  if (NotEqual(Slot(self, slot::killable), 0)) {
    Value sprite;
    GetBuiltinOn(obj::o_player, bvar::sprite_index, sprite);
    if (NotEqual(sprite, spr::s_player_leaf_spin)) InstanceDestroy(self, other);
  }
  f.Line(3);
  // The frame is held at 0.
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(4);
  HitBoxFollowPlayer(self);
}

// As a begin step, this keeps the box on the player before other step events run; the end step
// places it again after he has moved.
void mvl_Object_o_tailspin_Step_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_tailspin_Step_1");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(2);
  HitBoxFollowPlayer(self);
}
