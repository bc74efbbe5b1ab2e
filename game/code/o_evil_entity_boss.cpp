// o_evil_entity_boss: the first boss. It floats in from the right, fills its
// health bar, then repeats three moves (vertical sweeps that release small
// entities, a charge across the room, bullet bursts from the room's centre)
// until the sword beams have taken its health; its death leaves the timer of
// the final boss.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

RValue* Var(CInstance* self, int32_t n) { return Slot(self, n); }

// The end of every move: a pause of 60 steps before the next choice.
void EndMove(CInstance* self) {
  AssignReal(Var(self, slot::ready), 3);
  SetBuiltinReal(self, bvar::alarm, 60, 0);
}

// Move 0: sweeps up and down, turning 16 pixels from the edges, then the
// line-up with the player's height.
void SweepMove(Frame& f, CInstance* self, CInstance* other) {
  RValue* up = Var(self, slot::up);
  RValue* count = Var(self, slot::count);
  f.Line(20);
  if (Equal(up, 0)) {
    SetBuiltinReal(self, bvar::vspeed, 4);
    if (Greater(Boss_Y(self), BuiltinReal(self, bvar::room_height) - 16)) {
      f.Line(21);
      AssignReal(up, 1);
      EventUser(self, other, 0);
      SlotAdd(count, -1);
    }
  } else {
    f.Line(22);
    SetBuiltinReal(self, bvar::vspeed, -4);
    if (Less(Boss_Y(self), 16)) {
      f.Line(23);
      AssignReal(up, 0);
      EventUser(self, other, 0);
      SlotAdd(count, -1);
    }
  }
  f.Line(24);
  if (LessEqual(count, 0)) {
    AssignReal(count, 0);
    const double py = BuiltinRealOn(obj::o_player, bvar::y);
    const double y = Boss_Y(self);
    f.Line(25);
    if (LessEqual(y, py - 8)) {
      SetBuiltinReal(self, bvar::vspeed, 4);
    } else if (GreaterEqual(y, py + 8)) {
      f.Line(26);
      SetBuiltinReal(self, bvar::vspeed, -4);
    } else {
      f.Line(27);
      SetBuiltinReal(self, bvar::vspeed, 0);
      EndMove(self);
    }
  }
}

// Move 1: across the room at 4, stopping 32 pixels from the far wall.
void ChargeMove(Frame& f, CInstance* self) {
  const double width = BuiltinReal(self, bvar::room_width);
  f.Line(30);
  if (BuiltinEqual(self, bvar::hspeed, 0)) SetBuiltinReal(self, bvar::hspeed, Sign(width * 0.5 - Boss_X(self)) * 4);
  f.Line(31);
  const double h = BuiltinReal(self, bvar::hspeed);
  const double x = Boss_X(self);
  if (!Equal(h, 0) && ((Greater(h, 0) && GreaterEqual(x, width - 32)) || (Less(h, 0) && LessEqual(x, 32)))) {
    f.Line(32);
    SetBuiltinReal(self, bvar::hspeed, 0);
    EndMove(self);
  }
}

// Move 2: to the centre, the bursts (paced by alarms 1 and 2), the turn of a
// full circle and the way back.
void BurstMove(Frame& f, CInstance* self, CInstance* other) {
  RValue* pos = Var(self, slot::_pos);
  const double cx = BuiltinReal(self, bvar::room_width) * 0.5;
  const double cy = BuiltinReal(self, bvar::room_height) * 0.5;
  f.Line(40);
  if (Equal(pos, 0)) {
    Boss_MoveTowards(self, other, cx, cy, 4);
    if (LessEqual(Boss_Distance(self, other, cx, cy), 4)) {
      f.Line(41);
      AssignReal(pos, 1);
      SetBuiltinReal(self, bvar::speed, 0);
      SetBuiltinReal(self, bvar::alarm, 60, 1);
    }
  }
  f.Line(42);
  if (Equal(pos, 3)) {
    RValue* dir = Var(self, slot::_dir);
    SlotAdd(dir, 1);
    if (GreaterEqual(Abs(Real(Var(self, slot::_save_dir)) - Real(dir)), 360)) {
      f.Line(43);
      AssignReal(pos, 4);
    }
  }
  f.Line(44);
  if (Equal(pos, 4)) {
    const double lx = Real(Var(self, slot::last_x));
    const double ly = Real(Var(self, slot::last_y));
    Boss_MoveTowards(self, other, lx, ly, 4);
    if (LessEqual(Boss_Distance(self, other, lx, ly), 8)) {
      f.Line(45);
      AssignReal(pos, 0);
      SetBuiltinReal(self, bvar::speed, 0);
      EndMove(self);
    }
  }
}

}  // namespace

void mvl_Object_o_evil_entity_boss_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_boss_Create_0");
  f.Line(1);
  AssignReal(Var(self, slot::move), 0);
  AssignReal(Var(self, slot::start), 0);
  AssignReal(Var(self, slot::ready), -2);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(3);
  AssignReal(Var(self, slot::hp), 0);
  AssignReal(Var(self, slot::maxhp), 80);
  f.Line(4);
  SetBuiltinReal(self, bvar::hspeed, -2);
  f.Line(5);
  AssignReal(Var(self, slot::dying), 0);
  AssignReal(Var(self, slot::hurt), 0);
  AssignReal(Var(self, slot::death_seq), 16);
  f.Line(6);
  AssignReal(Var(self, slot::up), 0);
  AssignReal(Var(self, slot::count), 0);
  AssignReal(Var(self, slot::items), 0);
  f.Line(7);
  AssignReal(Var(self, slot::_pos), 0);
  AssignReal(Var(self, slot::_dir), Random(359));
  AssignCopy(Var(self, slot::_save_dir), Var(self, slot::_dir));
  f.Line(8);
  AssignReal(Var(self, slot::last_x), Boss_X(self));
  AssignReal(Var(self, slot::last_y), Boss_Y(self));
}

// The pause after the fill or after a move is over: choose again.
void mvl_Object_o_evil_entity_boss_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_0");
  f.Line(1);
  AssignReal(Var(self, slot::ready), 1);
}

// Move 2's timer: the end of the hold at the centre, then the end of the
// aimed bursts.
void mvl_Object_o_evil_entity_boss_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_1");
  f.Line(1);
  if (!Equal(Var(self, slot::dying), 0)) return;
  RValue* pos = Var(self, slot::_pos);
  f.Line(2);
  if (Equal(pos, 1)) {
    f.Line(3);
    if (InstanceExists(self, other, obj::o_player)) {
      AssignReal(Var(self, slot::_dir), PointDirection(Boss_X(self), Boss_Y(self), BuiltinRealOn(obj::o_player, bvar::x),
                                                       BuiltinRealOn(obj::o_player, bvar::y)));
    }
    f.Line(4);
    AssignReal(pos, 2);
    AssignCopy(Var(self, slot::_save_dir), Var(self, slot::_dir));
    f.Line(5);
    SetBuiltinReal(self, bvar::alarm, 60, 1);
    SetBuiltinReal(self, bvar::alarm, 4, 2);
  } else {
    f.Line(6);
    AssignReal(pos, 3);
  }
}

// A burst of four bullets in a cross, while move 2 fires.
void mvl_Object_o_evil_entity_boss_Alarm_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_2");
  f.Line(1);
  if (!Equal(Var(self, slot::dying), 0)) return;
  RValue* pos = Var(self, slot::_pos);
  if (!Equal(pos, 2) && !Equal(pos, 3)) return;
  f.Line(2);
  const double dir = Real(Var(self, slot::_dir));
  for (double turn : {0.0, 90.0, -90.0, 180.0}) {
    const int32_t b = InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_bullet_bad);
    SetBuiltinRealOn(b, bvar::speed, 3);
    SetBuiltinRealOn(b, bvar::direction, dir + turn);
  }
  f.Line(3);
  SoundPs(self, other, snd::snd_boss_bullet, 0, 0);
  f.Line(4);
  SetBuiltinReal(self, bvar::alarm, 8, 2);
}

// The hurt picture's end after a hit; while dying, the blink.
void mvl_Object_o_evil_entity_boss_Alarm_3(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_3");
  RValue* hurt = Var(self, slot::hurt);
  f.Line(1);
  if (Equal(Var(self, slot::dying), 0)) {
    AssignReal(hurt, 0);
    return;
  }
  f.Line(2);
  AssignReal(hurt, Equal(hurt, 0) ? 1 : 0);
  SetBuiltinReal(self, bvar::alarm, 4, 3);
}

// The explosion series of the death: one every 2 steps while any are left.
void mvl_Object_o_evil_entity_boss_Alarm_4(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_4");
  RValue* left = Var(self, slot::death_seq);
  f.Line(1);
  if (!Greater(left, 0)) return;
  f.Line(2);
  SlotAdd(left, -1);
  f.Line(3);
  Boss_PuffNear(Boss_X(self), Boss_Y(self), 0.35);
  f.Line(4);
  SetBuiltinReal(self, bvar::alarm, 2, 4);
}

// The final burst: smoke, flash, two rings of puffs, the ring, the shake, the
// sound, the final boss's timer, and the boss is gone.
void mvl_Object_o_evil_entity_boss_Alarm_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Alarm_5");
  const double x = Boss_X(self);
  const double y = Boss_Y(self);
  f.Line(1);
  for (int i = 0; i < 80; ++i) {
    const int32_t p = Boss_SmokeBehind(self, x, y);
    SetBuiltinRealOn(p, bvar::speed, 3 + Random(2));
  }
  f.Line(2);
  InstanceCreate(0, 0, obj::o_flash);
  f.Line(3);
  for (int i = 0; i <= 35; ++i) {
    f.Line(4);
    int32_t e = Boss_PuffNear(x, y, 0);
    SetBuiltinRealOn(e, bvar::image_speed, 0.2 + Random(0.1));
    SetBuiltinRealOn(e, bvar::direction, i * 10);
    SetBuiltinRealOn(e, bvar::speed, 3 + Random(1));
    SetBuiltinRealOn(e, bvar::image_angle, BuiltinReal(self, bvar::direction));
    f.Line(5);
    e = Boss_PuffNear(x, y, 0);
    SetBuiltinRealOn(e, bvar::image_speed, 0.3 + Random(0.05));
    SetBuiltinRealOn(e, bvar::direction, i * 10);
    SetBuiltinRealOn(e, bvar::speed, 4 + Random(2));
    SetBuiltinRealOn(e, bvar::image_angle, BuiltinReal(self, bvar::direction));
  }
  f.Line(6);
  InstanceCreate(x, y, obj::o_ring_explode);
  f.Line(7);
  const int32_t s = InstanceCreate(0, 0, obj::o_shaker);
  SetSlotRealOn(s, slot::factor, 3);
  SetSlotRealOn(s, slot::decay, 0.05);
  f.Line(8);
  SoundPs(self, other, snd::snd_boss_explode2, 0, 0);
  f.Line(9);
  InstanceCreate(0, 0, obj::o_finalboss_timed);
  f.Line(10);
  InstanceDestroy(self, other);
}

void mvl_Object_o_evil_entity_boss_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Step_0");
  RValue* ready = Var(self, slot::ready);
  RValue* move = Var(self, slot::move);
  RValue* hp = Var(self, slot::hp);
  RValue* dying = Var(self, slot::dying);

  f.Line(1);
  if (Equal(dying, 0)) {
    f.Line(2);
    if (Less(move, 2)) {
      for (int i = 0; i < 2; ++i) Boss_SmokeBehind(self, Boss_X(self), Boss_Y(self));
    }
    f.Line(3);
    if (InstanceExists(self, other, obj::o_player)) {
      f.Line(4);
      if (Equal(ready, -2) && Less(BuiltinReal(self, bvar::hspeed), 0) &&
          Less(Boss_X(self), BuiltinReal(self, bvar::room_width) - 32)) {
        SetBuiltinReal(self, bvar::hspeed, 0);
        AssignReal(ready, -1);
      }
      f.Line(5);
      if (Equal(ready, -1)) {
        SlotAdd(hp, 1);
        f.Line(6);
        if (Equal(std::fmod(Real(hp), 4), 0)) SoundPs(self, other, snd::snd_boss_meter, 0, 0);
        f.Line(7);
        RValue* maxhp = Var(self, slot::maxhp);
        if (Compare(hp, maxhp) >= 0) {
          AssignCopy(hp, maxhp);
          AssignReal(ready, 0);
          StopSound(self, other, snd::snd_boss_meter);
          SetBuiltinReal(self, bvar::alarm, 60, 0);
        }
      }
      f.Line(8);
      if (Equal(ready, 1)) {
        RValue* start = Var(self, slot::start);
        if (Equal(start, 0)) {
          AssignReal(move, 0);
          AssignReal(start, 1);
        } else {
          f.Line(9);
          SlotAdd(move, 1);
          if (Greater(move, 2)) AssignReal(move, 0);
        }
        f.Line(10);
        if (Equal(move, 0)) {
          AssignReal(Var(self, slot::items), 2);
          AssignReal(Var(self, slot::count), 9);
        }
        f.Line(11);
        if (Equal(move, 2)) {
          AssignReal(Var(self, slot::last_x), Boss_X(self));
          AssignReal(Var(self, slot::last_y), Boss_Y(self));
        }
        f.Line(12);
        AssignReal(ready, 2);
      }
      f.Line(13);
      if (Equal(ready, 2)) {
        if (Equal(move, 0)) SweepMove(f, self, other);
        if (Equal(move, 1)) ChargeMove(f, self);
        if (Equal(move, 2)) BurstMove(f, self, other);
      }
    }
    // Contact: the player within 32 pixels is offered 3 damage every step.
    f.Line(50);
    if (InstanceExists(self, other, obj::o_player) && Less(Boss_PlayerDistance(self, other), 32)) {
      Boss_HandDamage(self, other, obj::o_player, 3);
    }
  }

  // The death check: only once the fight has begun.
  f.Line(60);
  if (LessEqual(hp, 0) && NotEqual(Var(self, slot::start), 0) && Equal(dying, 0)) {
    f.Line(61);
    AssignReal(hp, 0);
    SetBuiltinReal(self, bvar::speed, 0);
    AssignReal(dying, 1);
    f.Line(62);
    SetBuiltinReal(self, bvar::alarm, 2, 3);
    f.Line(63);
    SoundPs(self, other, snd::snd_boss_explode1, 0, 0);
    f.Line(64);
    SetBuiltinReal(self, bvar::alarm, 2, 4);
    f.Line(65);
    Boss_PuffNear(Boss_X(self), Boss_Y(self), 0.35);
    f.Line(66);
    SetBuiltinReal(self, bvar::alarm, 120, 5);
  }

  // While dying: the small entities fade with it, and it smokes.
  f.Line(70);
  if (NotEqual(dying, 0)) {
    if (InstanceExists(self, other, obj::o_evil_entity_mini)) SetSlotRealOn(obj::o_evil_entity_mini, slot::dying, 1);
    f.Line(71);
    AssignReal(hp, 0);
    f.Line(72);
    const int32_t p = Boss_SmokeBehind(self, Boss_X(self), Boss_Y(self));
    SetBuiltinRealOn(p, bvar::speed, 3 + Random(2));
  }
}

// A sword beam: one point of health once the fight has begun; the beam is
// spent in any case.
void mvl_Object_o_evil_entity_boss_Collision_77(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Collision_77");
  f.Line(1);
  if (GreaterEqual(Var(self, slot::ready), 1) && Equal(Var(self, slot::dying), 0)) {
    f.Line(2);
    RValue* hp = Var(self, slot::hp);
    SlotAdd(hp, -1);
    if (Boss_DebugHit()) SlotAdd(hp, -19);
    f.Line(3);
    AssignReal(Var(self, slot::hurt), 1);
    SetBuiltinReal(self, bvar::alarm, 10, 3);
    f.Line(4);
    Boss_HitShow(self, other, Enemy_SwordPush(self, other), snd::snd_boss_hurt);
  }
  f.Line(5);
  Boss_UserEventOn(self, other, other->id, 0);
}

// The dark halo, then the trembling body (its hurt picture while hurt).
void mvl_Object_o_evil_entity_boss_Other_25(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_boss_Other_25");
  RValue* hurt = Var(self, slot::hurt);
  f.Line(1);
  DrawSprite(self, spr::s_black_shadow, RValue_ToInt32(hurt), Boss_X(self), Boss_Y(self));
  f.Line(2);
  double dx = 0, dy = 0;
  Boss_Tremble(&dx, &dy);
  f.Line(3);
  if (Equal(hurt, 0)) {
    DrawSprite(self, int32_t(BuiltinReal(self, bvar::sprite_index)), 0, Boss_X(self) + dx, Boss_Y(self) + dy);
  } else {
    f.Line(4);
    DrawSprite(self, spr::s_evil_entity_hurt, 0, Boss_X(self) + dx, Boss_Y(self) + dy);
  }
}

// Move 0's release of a small entity at a turn, while the move has any left
// and fewer than four are about.
void mvl_Object_o_evil_entity_boss_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Other_10");
  RValue* items = Var(self, slot::items);
  f.Line(1);
  if (!Greater(items, 0)) return;
  SlotAdd(items, -1);
  f.Line(2);
  if (InstanceNumber(self, other, obj::o_evil_entity_mini) < 4) {
    const int32_t m = InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_evil_entity_mini);
    SetSlotRealOn(m, slot::auto_, 1);
  }
}

void mvl_Object_o_evil_entity_boss_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_boss_Draw_0");
  f.Line(1);
  EventUser(self, other, 15);
}
