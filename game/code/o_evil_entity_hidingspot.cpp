// o_evil_entity_hidingspot: the entity lying in wait in the lab. Once the
// player has walked past it, it shows itself with a scare, fades its halo in
// and becomes a chaser that starts where it stands and is slow while far
// away; the room's music turns sinister.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_evil_entity_hidingspot_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_hidingspot_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::visible, 0);
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::alpha), 0);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_alpha, 1);
}

void mvl_Object_o_evil_entity_hidingspot_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_hidingspot_Step_0");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  RValue* ready = Slot(self, slot::ready);
  RValue* alpha = Slot(self, slot::alpha);
  f.Line(2);
  if (Equal(ready, 0) && Greater(BuiltinRealOn(obj::o_player, bvar::x), Boss_X(self) + 48)) {
    AssignReal(ready, 1);
    SetBuiltinReal(self, bvar::visible, 1);
    SoundPs(self, other, snd::snd_jumpscare, 0, 0);
  }
  f.Line(3);
  if (!Equal(ready, 1)) return;
  SlotAdd(alpha, 0.05);
  if (!GreaterEqual(alpha, 1)) return;
  f.Line(4);
  const int32_t e = InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_evil_entity);
  SetSlotRealOn(e, slot::nowarp, 1);
  SetSlotRealOn(e, slot::slow, 1);
  f.Line(5);
  AssignReal(GlobalSlot(gslot::music), snd::mus_insidious);
  f.Line(6);
  if (InstanceExists(self, other, obj::o_hud)) Boss_UserEventOn(self, other, obj::o_hud, 0);
  f.Line(7);
  InstanceDestroy(self, other);
}

void mvl_Object_o_evil_entity_hidingspot_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_hidingspot_Draw_0");
  f.Line(1);
  DrawSetAlpha(1);
  f.Line(2);
  DrawSpriteExt(self, spr::s_black_shadow, 0, Boss_X(self), Boss_Y(self), 1, 1, 0, 16777215,
                Real(Slot(self, slot::alpha)));
  f.Line(3);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), 0, Boss_X(self), Boss_Y(self), 1, 1, 0,
                16777215, 1);
}
