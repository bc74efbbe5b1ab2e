// o_sword_slash: the slash box. It keeps to the player with the frame of the
// slash animation and its own mask, and ends with a hit on the player.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

void UseOwnMask(CInstance* self) {
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  SetBuiltin(self, bvar::mask_index, sprite);
}

}  // namespace

void mvl_Object_o_sword_slash_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sword_slash_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::killable), 1);
}

void mvl_Object_o_sword_slash_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sword_slash_Step_2");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player) || Equal(GlobalSlot(gslot::sword), 0)) {
    InstanceDestroy(self, other);
    return;
  }
  f.Line(2);
  if (NotEqual(Slot(self, slot::killable), 0)) {
    Value hurt;
    GetSlotOn(obj::o_player, slot::hurt, hurt);
    if (Equal(hurt, 1)) InstanceDestroy(self, other);
  }
  f.Line(3);
  Value frame;
  GetBuiltinOn(obj::o_player, bvar::image_index, frame);
  SetBuiltin(self, bvar::image_index, frame);
  f.Line(4);
  HitBoxFollowPlayer(self);
  UseOwnMask(self);
}

void mvl_Object_o_sword_slash_Step_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sword_slash_Step_1");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(2);
  HitBoxFollowPlayer(self);
  UseOwnMask(self);
}
