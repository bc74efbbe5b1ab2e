// o_bullet_shooter: the invisible cannon. Every 180 steps it fires a bullet
// towards the player while it is on or near the screen, and holds its fire,
// looking again every 2 steps, while the player stands at it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_bullet_shooter_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_bullet_shooter_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::alarm, 180, 0);
}

void mvl_Object_o_bullet_shooter_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_bullet_shooter_Alarm_0");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) {
    SetBuiltinReal(self, bvar::alarm, 180, 0);
    return;
  }
  f.Line(2);
  Value px;
  GetBuiltinOn(obj::o_player, bvar::x, px);
  const double playerX = Real(px);
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  if (GreaterEqual(playerX, x - 32) && LessEqual(playerX, x + 32)) {
    SetBuiltinReal(self, bvar::alarm, 2, 0);
    return;
  }
  f.Line(3);
  static RValue kMargin = Const(32);
  Value seen(0.0);
  CallScript(mvl_Script_in_view, self, other, seen, {&kMargin});
  if (Truth(seen)) {
    f.Line(4);
    static RValue kCannon = Const(snd::snd_cannon);
    static RValue kZero = Const(0);
    Value r(0.0);
    CallScript(mvl_Script_sound_ps, self, other, r, {&kCannon, &kZero, &kZero});
    f.Line(5);
    const int32_t bullet = InstanceCreate(x, y, obj::o_bullet);
    SetBuiltinRealOn(bullet, bvar::speed, 3);
    f.Line(6);
    const int32_t puff = Enemy_Puff(x, y, spr::s_poof, 0.3);
    f.Line(7);
    const bool left = Less(playerX, x);
    SetBuiltinRealOn(bullet, bvar::direction, left ? 180 : 0);
    SetBuiltinRealOn(puff, bvar::hspeed, left ? -1 : 1);
  }
  f.Line(8);
  SetBuiltinReal(self, bvar::alarm, 180, 0);
}
