// o_evil_entity_mini: the small shadow entity. It waits at home until it
// comes into view (or, sneaky, until the player has passed it), chases the
// player, floats home after touching him, is knocked back by the sword and
// fades out at 0 health; its halo shrinks with its health. One made by a
// spawner chases at once and is removed when it has faded.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// in_view(margin) of self.
bool InView(CInstance* self, CInstance* other, double margin) {
  Value m(margin), seen(0.0);
  CallScript(mvl_Script_in_view, self, other, seen, {m});
  return Truth(seen);
}

double ViewLeft(CInstance* self) { return BuiltinReal(self, bvar::view_xview, 0); }
double ViewRight(CInstance* self) { return ViewLeft(self) + BuiltinReal(self, bvar::view_wview, 0); }

// The halo's scale for a health.
double HaloScale(double hp) {
  static constexpr double kScales[] = {0.25, 0.3, 0.35, 0.4, 0.45, 0.5};
  const double whole = std::trunc(hp);
  if (whole >= 0 && whole <= 5) return kScales[int(whole)];
  return 0.5;
}

// Rules 1.2.2 to 1.2.8: the start, the chase, the way home, the touch and
// the knock-back, while a player is about and the mini is not dying.
void Hunt(Frame& f, CInstance* self, CInstance* other) {
  RValue* move = Slot(self, slot::move);
  RValue* sneaky = Slot(self, slot::sneaky);
  f.Line(4);
  Value w;
  GetSlotOn(obj::o_player, slot::win, w);
  f.Line(5);
  const double x = Boss_X(self);
  if (Equal(w, 0) && Equal(move, 0) && Less(ViewLeft(self) - 64, x) && Less(x, ViewRight(self) + 64) &&
      !Equal(sneaky, 1) && Equal(Slot(self, slot::auto_), 0)) {
    AssignReal(move, 1);
    Boss_MoveTowardsPlayer(self, other, 0.5);
  }
  f.Line(6);
  if (Equal(w, 0) && Equal(move, 0) && Equal(Slot(self, slot::auto_), 1)) {
    AssignReal(move, 1);
    Boss_MoveTowardsPlayer(self, other, 0.5);
  }
  f.Line(7);
  Value again;
  GetSlotOn(obj::o_player, slot::win, again);
  if (Equal(sneaky, 1) && Equal(move, 0) && Equal(again, 0) &&
      Greater(BuiltinRealOn(obj::o_player, bvar::x), Boss_X(self) + Real(Slot(self, slot::x_offset)))) {
    AssignReal(move, 1);
    AssignReal(sneaky, 2);
  }
  f.Line(8);
  if (Equal(move, 1)) {
    RValue* fast = Slot(self, slot::fast);
    if (GreaterEqual(Boss_PlayerDistance(self, other), 128) && Equal(fast, 1)) AssignReal(fast, 0);
    f.Line(9);
    if (LessEqual(Boss_PlayerDistance(self, other), 80) && (Equal(fast, 0) || Equal(fast, 2))) AssignReal(fast, 1);
    f.Line(10);
    Boss_MoveTowardsPlayer(self, other, Equal(fast, 0) ? 1 : 2);
  }
  f.Line(11);
  if (Equal(move, 2)) {
    const double hx = BuiltinReal(self, bvar::xstart);
    const double hy = BuiltinReal(self, bvar::ystart);
    if (Greater(Boss_Distance(self, other, hx, hy), 2)) {
      Boss_MoveTowards(self, other, hx, hy, 1);
    } else {
      SetBuiltinReal(self, bvar::speed, 0);
    }
    f.Line(12);
    Value hurt;
    GetSlotOn(obj::o_player, slot::hurt, hurt);
    if (Equal(hurt, 0)) AssignReal(move, 0);
  }
  f.Line(13);
  if (Less(Boss_PlayerDistance(self, other), 16) && Equal(move, 1)) {
    AssignReal(move, 2);
    Boss_HandDamage(self, other, obj::o_player, 2);
  }
  f.Line(14);
  if (Equal(move, 3)) Boss_MoveTowardsPlayer(self, other, -4);
}

}  // namespace

void mvl_Object_o_evil_entity_mini_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_mini_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(2);
  AssignReal(Slot(self, slot::move), 0);
  AssignReal(Slot(self, slot::hp), 5);
  AssignReal(Slot(self, slot::fast), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::dying), 0);
  AssignReal(Slot(self, slot::dead), 0);
  AssignReal(Slot(self, slot::F), 0);
  f.Line(4);
  AssignReal(Slot(self, slot::sneaky), 0);
  AssignReal(Slot(self, slot::x_offset), 0);
  AssignReal(Slot(self, slot::auto_), 0);
  f.Line(5);
  AssignReal(Slot(self, slot::scale), 0.5);
  AssignReal(Slot(self, slot::ff_scale), 0.5);
}

// The end of a knock-back.
void mvl_Object_o_evil_entity_mini_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_mini_Alarm_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 0);
  AssignReal(Slot(self, slot::move), 0);
  AssignReal(Slot(self, slot::fast), 2);
}

// The picture (hurt while knocked back) and the halo's scale easing towards
// the one its health gives.
void mvl_Object_o_evil_entity_mini_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_mini_Step_2");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index,
                 Equal(Slot(self, slot::move), 3) ? spr::s_evil_entity_hurt : spr::s_evil_entity);
  f.Line(2);
  RValue* scale = Slot(self, slot::scale);
  AssignReal(scale, HaloScale(Real(Slot(self, slot::hp))));
  f.Line(3);
  RValue* ff = Slot(self, slot::ff_scale);
  const double target = Real(scale);
  if (Less(ff, target - 0.01)) {
    SlotAdd(ff, 0.01);
  } else if (Greater(ff, target + 0.01)) {
    f.Line(4);
    SlotAdd(ff, -0.01);
  } else {
    f.Line(5);
    AssignCopy(ff, scale);
  }
}

void mvl_Object_o_evil_entity_mini_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_mini_Step_0");
  RValue* move = Slot(self, slot::move);
  RValue* dying = Slot(self, slot::dying);
  RValue* sneaky = Slot(self, slot::sneaky);
  f.Line(1);
  static RValue kZero = Const(0);
  Value unfrozen(0.0);
  Call(self, other, unfrozen, bfn::action_if_variable, {Slot(self, slot::F), &kZero, &kZero});
  if (Truth(unfrozen)) {
    f.Line(2);
    if (LessEqual(move, 2) && Equal(dying, 0) && InView(self, other, 80) && !Equal(sneaky, 1)) {
      const int32_t p = Boss_SmokeBehind(self, Boss_X(self), Boss_Y(self));
      SetSlotRealOn(p, slot::index, SlotRealOn(p, slot::index) / 2);
      SetSlotRealOn(p, slot::radius, SlotRealOn(p, slot::radius) / 2);
      SetBuiltinRealOn(p, bvar::speed, BuiltinRealOn(p, bvar::speed) * 0.5);
    }
    f.Line(3);
    if (InstanceExists(self, other, obj::o_player) && Equal(dying, 0)) Hunt(f, self, other);
    f.Line(15);
    if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  } else {
    f.Line(16);
    SetBuiltinReal(self, bvar::speed, 0);
  }
  // Fading out; one made by a spawner is removed when it has faded.
  f.Line(17);
  RValue* dead = Slot(self, slot::dead);
  if (!Equal(dying, 0) && Equal(dead, 0)) {
    BuiltinAdd(self, bvar::image_alpha, -0.02);
    SetBuiltinReal(self, bvar::speed, 0);
    AssignReal(Slot(self, slot::hp), 0);
    f.Line(18);
    if (LessEqual(BuiltinReal(self, bvar::image_alpha), 0)) {
      AssignReal(dead, 1);
      if (!Equal(Slot(self, slot::auto_), 0)) InstanceDestroy(self, other);
    }
  }
  // Sent home when it and its home are both out of view.
  f.Line(19);
  const double margin = 80;
  const double home = BuiltinReal(self, bvar::xstart);
  if (!InView(self, other, margin) && !Equal(move, 0) && Equal(Slot(self, slot::auto_), 0) &&
      (Less(home, ViewLeft(self) - margin) || Greater(home, ViewRight(self) + margin))) {
    f.Line(20);
    EventUser(self, other, 0);
    AssignReal(move, 0);
    if (Equal(sneaky, 2)) AssignReal(sneaky, 1);
  }
}

// Two minis on each other step apart by 2 pixels.
void mvl_Object_o_evil_entity_mini_Collision_101(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_mini_Collision_101");
  f.Line(1);
  const double ox = Boss_X(other);
  const double oy = Boss_Y(other);
  SetBuiltinReal(self, bvar::x, Boss_X(self) - LengthDirX(2, PointDirection(Boss_X(self), Boss_Y(self), ox, oy)));
  f.Line(2);
  SetBuiltinReal(self, bvar::y, Boss_Y(self) - LengthDirY(2, PointDirection(Boss_X(self), Boss_Y(self), ox, oy)));
}

// A sword slash or beam: knocked back for 10 steps, one point of health, the
// hit's show; at 0 health it fades out.
void mvl_Object_o_evil_entity_mini_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_mini_Collision_76");
  RValue* move = Slot(self, slot::move);
  RValue* hp = Slot(self, slot::hp);
  f.Line(1);
  if (Equal(move, 3) || !Equal(Slot(self, slot::dying), 0)) return;
  f.Line(2);
  AssignReal(move, 3);
  SlotAdd(hp, -1);
  f.Line(3);
  if (Boss_DebugHit()) SlotAdd(hp, -9);
  f.Line(4);
  SetBuiltinReal(self, bvar::alarm, 10, 0);
  f.Line(5);
  const double push = Enemy_SwordPush(self, other);
  f.Line(6);
  Boss_HitShow(self, other, push, snd::snd_sword_hit);
  f.Line(11);
  Boss_UserEventOn(self, other, other->id, 0);
  f.Line(12);
  if (LessEqual(hp, 0)) {
    SoundPs(self, other, snd::snd_beast_hurt, 0, 0);
    AssignReal(move, 0);
    SetBuiltinReal(self, bvar::speed, 0);
    AssignReal(Slot(self, slot::dying), 1);
  }
}

// The halo, then the body: trembling while it hunts, still when frozen or
// fading.
void mvl_Object_o_evil_entity_mini_Other_25(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_mini_Other_25");
  const double alpha = BuiltinReal(self, bvar::image_alpha);
  const double scale = Real(Slot(self, slot::ff_scale));
  f.Line(1);
  DrawSpriteExt(self, spr::s_black_shadow, 0, Boss_X(self), Boss_Y(self), scale, scale, 0, 16777215, alpha);
  f.Line(2);
  double dx = 0, dy = 0;
  if (Equal(Slot(self, slot::F), 0) && Equal(Slot(self, slot::dying), 0)) Boss_Tremble(&dx, &dy);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, Boss_X(self) + dx, Boss_Y(self) + dy, 1,
                1, 0, 16777215, alpha);
}

// The reset when the player is brought back to his start.
void mvl_Object_o_evil_entity_mini_Other_11(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_mini_Other_11");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 0);
  SetBuiltinReal(self, bvar::x, BuiltinReal(self, bvar::xstart));
  SetBuiltinReal(self, bvar::y, BuiltinReal(self, bvar::ystart));
  f.Line(2);
  AssignReal(Slot(self, slot::move), 0);
  SetBuiltinReal(self, bvar::image_alpha, 1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::fast), 0);
  AssignReal(Slot(self, slot::dying), 0);
  AssignReal(Slot(self, slot::hp), 5);
  f.Line(4);
  RValue* sneaky = Slot(self, slot::sneaky);
  if (Equal(sneaky, 2)) AssignReal(sneaky, 1);
  f.Line(5);
  AssignReal(Slot(self, slot::dead), 0);
  AssignReal(Slot(self, slot::scale), 0.5);
  AssignReal(Slot(self, slot::ff_scale), 0.5);
}

// Home, while a player is about.
void mvl_Object_o_evil_entity_mini_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_mini_Other_10");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  SetBuiltinReal(self, bvar::x, BuiltinReal(self, bvar::xstart));
  SetBuiltinReal(self, bvar::y, BuiltinReal(self, bvar::ystart));
}

void mvl_Object_o_evil_entity_mini_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_mini_Draw_0");
  f.Line(1);
  EventUser(self, other, 15);
}
