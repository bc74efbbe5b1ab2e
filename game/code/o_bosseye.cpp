// o_bosseye: the open eye of the final boss, its one weak spot. It fires its
// large bullets at the player, one every two seconds, takes 2 of the body's
// health for every sword beam, and closes when its last bullet is gone.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_bosseye_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bosseye_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ammo), 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::alarm, 60, 0);
}

// A large bullet aimed at the player, while any are left.
void mvl_Object_o_bosseye_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bosseye_Alarm_0");
  RValue* ammo = Slot(self, slot::ammo);
  f.Line(1);
  if (!Greater(ammo, 0) || !InstanceExists(self, other, obj::o_player)) return;
  f.Line(2);
  SlotAdd(ammo, -1);
  f.Line(3);
  const double x = Boss_X(self);
  const double y = Boss_Y(self);
  const int32_t b = InstanceCreate(x, y, obj::o_bullet_bad2);
  SetBuiltinRealOn(b, bvar::direction,
                   PointDirection(x, y, BuiltinRealOn(obj::o_player, bvar::x), BuiltinRealOn(obj::o_player, bvar::y)));
  SetBuiltinRealOn(b, bvar::speed, 3);
  f.Line(4);
  SoundPs(self, other, snd::snd_boss_bullet, 0, 0);
  f.Line(5);
  SetBuiltinReal(self, bvar::alarm, 120, 0);
}

// Spent: gone once its last bullet has burst.
void mvl_Object_o_bosseye_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bosseye_Step_0");
  f.Line(1);
  if (LessEqual(Slot(self, slot::ammo), 0) && !InstanceExists(self, other, obj::o_bullet_bad2))
    InstanceDestroy(self, other);
}

// A sword beam: 2 of the body's health and its hurt picture, while the body
// lives; the beam is spent in any case.
void mvl_Object_o_bosseye_Collision_77(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bosseye_Collision_77");
  f.Line(1);
  Value dying;
  GetSlotOn(obj::o_finalboss, slot::dying, dying);
  if (Equal(dying, 0)) {
    f.Line(2);
    Value hp, less;
    GetSlotOn(obj::o_finalboss, slot::hp, hp);
    RValue_SubtractDouble(less, hp, 2);
    SetSlotOn(obj::o_finalboss, slot::hp, less);
    f.Line(3);
    if (Boss_DebugHit()) {
      GetSlotOn(obj::o_finalboss, slot::hp, hp);
      RValue_SubtractDouble(less, hp, 18);
      SetSlotOn(obj::o_finalboss, slot::hp, less);
    }
    f.Line(4);
    SetSlotRealOn(obj::o_finalboss, slot::hurt, 1);
    SetBuiltinRealOn(obj::o_finalboss, bvar::sprite_index, spr::s_finalboss_hurt);
    SetBuiltinRealOn(obj::o_finalboss, bvar::alarm, 10, 2);
    f.Line(5);
    Boss_HitShow(self, other, Enemy_SwordPush(self, other), snd::snd_boss_hurt);
  }
  f.Line(14);
  Boss_UserEventOn(self, other, other->id, 0);
}
