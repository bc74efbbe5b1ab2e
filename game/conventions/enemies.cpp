/*
 * Shares the event code of the enemy objects: walkers, spawners and pipe plants, plus the defeats
 * that turn an enemy into a thrown o_enemy_kicked body with smack puffs and sounds. Each event
 * routine marks its progress with f.Line and works on self, with other as the instance met or
 * hitting it. State lives in slots: F freezes once o_player_dead exists, in_water and insolid are
 * flags, orig_speed keeps the walking speed, and x_x or xxx keeps the id of an instance just made.
 */
#include "game/conventions/enemies.h"

#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

namespace {

// Wraps d in a real RValue and stores it in slot n of the instance whose id is target.
void AssignRealOn(int32_t target, int32_t n, double d) {
  const RValue v = RValue_Real(d);
  SetSlotOn(target, n, &v);
}

double X(CInstance* i) { return BuiltinReal(i, bvar::x); }
double Y(CInstance* i) { return BuiltinReal(i, bvar::y); }

// Stores the id of the instance just made in the creator's `x_x`.
int32_t KeepMade(CInstance* self, int32_t id) {
  // The id is stored as a real and returned unchanged, so callers can go on setting up the new
  // instance.
  AssignReal(Slot(self, slot::x_x), id);
  return id;
}

// x_x = a new defeated body at the enemy's place, wearing the given sprite.
int32_t MakeBody(CInstance* self, int32_t sprite) {
  const int32_t body = KeepMade(self, InstanceCreate(X(self), Y(self), obj::o_enemy_kicked));
  SetBuiltinRealOn(body, bvar::sprite_index, sprite);
  return body;
}

// The body's throw: sideways speed, the enemy's facing, up at 5, upside down.
void ThrowBody(CInstance* self, int32_t body, const DefeatLook& look, double hspeed) {
  SetBuiltinRealOn(body, bvar::hspeed, hspeed);
  // Facing comes from the enemy's _xscale slot, not its image_xscale. vspeed -5 starts the body
  // upwards, and yscale -1 flips it.
  SetBuiltinRealOn(body, bvar::image_xscale, Real(Slot(self, slot::_xscale)));
  SetBuiltinRealOn(body, bvar::vspeed, -5);
  SetBuiltinRealOn(body, bvar::image_yscale, -1);
  // Only looks with givesWater pass the in_water flag on to the body.
  if (look.givesWater) SetSlotOn(body, slot::in_water, Slot(self, slot::in_water));
}

void PlaySound(CInstance* self, CInstance* other, int32_t sound, double priority) {
  RValue args[3] = {RValue_Real(sound), RValue_Real(priority), RValue_Real(0)};
  Value r(0.0);
  CallScript(mvl_Script_sound_ps, self, other, r, {&args[0], &args[1], &args[2]});
}

// with (other) bonus_kick_sfx(silent)
void KickSoundOnOther(CInstance* self, CInstance* other, double silent) {
  RValue arg = RValue_Real(silent);
  // Runs bonus_kick_sfx once with other as self, passing silent, 1 or 0, as its one argument.
  for (WithLoop w(&self, &other, other->id); w.Next();) {
    Value r(0.0);
    CallScript(mvl_Script_bonus_kick_sfx, self, other, r, {&arg});
  }
}

}  // namespace

// ---- looks ----

bool Enemy_InPastRoom(CInstance* self) {
  const double r = BuiltinReal(self, bvar::room);
  return Equal(r, room::rm_sewer1) || Equal(r, room::rm_sewer2) || Equal(r, room::rm_dream1) ||
         Equal(r, room::rm_dream3) || Equal(r, room::rm_dream4);
}

int32_t Enemy_PlodkinBody(CInstance* self) {
  return Equal(Slot(self, slot::scary), 0) ? spr::s_plodkin_squish : spr::s_plodkin_scary_squish;
}

void Enemy_RoomLook(Frame& f, CInstance* self, int32_t scarySprite, int32_t pastSprite) {
  f.Line(20);
  // The two tests exclude each other, since rm_town1 is not among the past rooms: town1 makes the
  // enemy scary, and the past rooms undo that.
  if (Equal(BuiltinReal(self, bvar::room), room::rm_town1)) {
    AssignReal(Slot(self, slot::scary), 1);
    SetBuiltinReal(self, bvar::sprite_index, scarySprite);
  }
  f.Line(21);
  if (Enemy_InPastRoom(self)) {
    AssignReal(Slot(self, slot::scary), 0);
    SetBuiltinReal(self, bvar::sprite_index, pastSprite);
  }
}

void Enemy_Halt(CInstance* self) {
  SetBuiltinReal(self, bvar::hspeed, 0);
  SetBuiltinReal(self, bvar::gravity, 0);
  SetBuiltinReal(self, bvar::vspeed, 0);
}

// ---- the shared events ----

void Enemy_DrawRoutine(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // x and y are rounded so the sprite is drawn on whole pixels; the horizontal scale is the
  // _xscale slot.
  const double x = Round(self, other, X(self));
  const double y = Round(self, other, Y(self));
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, x, y, Real(Slot(self, slot::_xscale)),
                BuiltinReal(self, bvar::image_yscale), BuiltinReal(self, bvar::image_angle),
                int32_t(BuiltinReal(self, bvar::image_blend)), BuiltinReal(self, bvar::image_alpha));
}

void Enemy_DrawEvent(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  EventUser(self, other, 15);
}

void Enemy_OutsideRoomRemoval(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // Destroyed once more than 16 pixels below the room: with room_height 240, this happens at any y
  // above 256.
  if (Greater(Y(self), BuiltinReal(self, bvar::room_height) + 16)) {
    f.Line(2);
    InstanceDestroy(self, other);
  }
}

// ---- walkers ----

void Walker_Create(Frame& f, CInstance* self, CInstance* other, double imageSpeed, bool hasScary) {
  f.Line(1);
  // alarm 0 is set to 4 steps; F, insolid and in_water all start at 0.
  SetBuiltinReal(self, bvar::image_speed, imageSpeed);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::noflip), 0);
  AssignReal(Slot(self, slot::damage), 1);
  AssignReal(Slot(self, slot::nokill), 1);
  AssignReal(Slot(self, slot::orig_speed), 0);
  SetBuiltinReal(self, bvar::alarm, 4, 0);
  AssignReal(Slot(self, slot::in_water), 0);
  AssignReal(Slot(self, slot::F), 0);
  AssignReal(Slot(self, slot::insolid), 0);
  f.Line(2);
  // A result above 0.5 counts as a solid at the spawn point. insolid then makes Walker_Step skip
  // its wall tests until the walker is clear.
  if (CollisionPoint(self, other, X(self), Y(self), obj::o_solid, true, true) > 0.5) {
    AssignReal(Slot(self, slot::insolid), 1);
  }
  if (hasScary) {
    f.Line(3);
    AssignReal(Slot(self, slot::scary), 0);
  }
  f.Line(4);
  // With no player, or a player at exactly the same x, the walker heads right at speed 1.
  // Otherwise it moves at speed 1 towards the player: player x 20 and own x 60 give hspeed -1.
  bool right = true;
  if (InstanceExists(self, other, obj::o_player)) {
    Value px;
    GetBuiltinOn(obj::o_player, bvar::x, px);
    right = Equal(Real(px), X(self));
    if (!right) SetBuiltinReal(self, bvar::hspeed, Sign(Real(px) - X(self)));
  }
  if (right) SetBuiltinReal(self, bvar::hspeed, 1);
  f.Line(5);
  const double hspeed = BuiltinReal(self, bvar::hspeed);
  if (!Equal(hspeed, 0)) AssignReal(Slot(self, slot::_xscale), Sign(hspeed));
  f.Line(6);
  // orig_speed keeps this starting speed; leaving water restores its size.
  AssignReal(Slot(self, slot::orig_speed), hspeed);
}

void Walker_Step(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // A frozen walker stops dead and skips the rest of the step.
  if (NotEqual(Slot(self, slot::F), 0)) {
    Enemy_Halt(self);
    return;
  }
  RValue* insolid = Slot(self, slot::insolid);
  if (Equal(insolid, 0)) {
    f.Line(2);
    // The side strips leave out the top and bottom by the fall speed and a
    // pixel, so that a floor or ceiling met in a fast fall is no wall.
    const double m = Abs(BuiltinReal(self, bvar::vspeed)) + 1;
    const double top = BuiltinReal(self, bvar::bbox_top) + m;
    const double bottom = BuiltinReal(self, bvar::bbox_bottom) - m;
    const double right = BuiltinReal(self, bvar::bbox_right);
    const double left = BuiltinReal(self, bvar::bbox_left);
    // A wall within 2 pixels, or a marker or another walker within 4.
    auto blocked = [&](double wallEdge, double nearEdge, double edge) {
      return CollisionRectangle(self, other, edge, top, wallEdge, bottom, obj::o_solid, true, true) > 0.5 ||
             CollisionRectangle(self, other, edge, top, nearEdge, bottom, obj::o_eturner, true, true) > 0.5 ||
             CollisionRectangle(self, other, edge, top, nearEdge, bottom, obj::p_enemy, true, true) > 0.5;
    };
    f.Line(3);
    // Speed is reversed only while moving into the blocked side, so a walker already heading away
    // is not turned back on the next step.
    if (blocked(right + 2, right + 4, right)) {
      const double hspeed = BuiltinReal(self, bvar::hspeed);
      if (Greater(hspeed, 0)) SetBuiltinReal(self, bvar::hspeed, -Abs(hspeed));
    }
    f.Line(4);
    if (blocked(left - 2, left - 4, left)) {
      const double hspeed = BuiltinReal(self, bvar::hspeed);
      if (Less(hspeed, 0)) SetBuiltinReal(self, bvar::hspeed, Abs(hspeed));
    }
  } else {
    f.Line(5);
    // While inside a solid, insolid clears once the box, shrunk by 4 pixels at top and bottom, no
    // longer meets o_solid.
    if (CollisionRectangle(self, other, BuiltinReal(self, bvar::bbox_left), BuiltinReal(self, bvar::bbox_top) + 4,
                           BuiltinReal(self, bvar::bbox_right), BuiltinReal(self, bvar::bbox_bottom) - 4,
                           obj::o_solid, true, true) <= 0.5) {
      AssignReal(insolid, 0);
    }
  }
  f.Line(6);
  {
    const double hspeed = BuiltinReal(self, bvar::hspeed);
    // At the left edge, a walker moving left is put at x 0 and sent right at the same speed; the
    // right edge mirrors this at room_width.
    if (LessEqual(X(self), 0) && Less(hspeed, 0)) {
      SetBuiltinReal(self, bvar::hspeed, Abs(hspeed));
      SetBuiltinReal(self, bvar::x, 0);
    }
  }
  f.Line(7);
  {
    const double hspeed = BuiltinReal(self, bvar::hspeed);
    const double width = BuiltinReal(self, bvar::room_width);
    if (GreaterEqual(X(self), width) && Greater(hspeed, 0)) {
      SetBuiltinReal(self, bvar::hspeed, -Abs(hspeed));
      SetBuiltinReal(self, bvar::x, width);
    }
  }
  f.Line(8);
  const double left = BuiltinReal(self, bvar::bbox_left);
  const double right = BuiltinReal(self, bvar::bbox_right);
  const double bottom = BuiltinReal(self, bvar::bbox_bottom);
  // With no o_solidtop in the 2 pixels under its box, gravity 0.5 starts a fall. This step never
  // clears gravity; Walker_Landing and Enemy_Halt do.
  if (CollisionRectangle(self, other, left, bottom, right, bottom + 2, obj::o_solidtop, true, true) <= 0.5) {
    SetBuiltinReal(self, bvar::gravity, 0.5);
  }
  f.Line(9);
  double w;
  if (!Enemy_WaterSurface(self, other, &w)) {
    if (Greater(BuiltinReal(self, bvar::vspeed), 8)) SetBuiltinReal(self, bvar::vspeed, 8);
  } else {
    RValue* inWater = Slot(self, slot::in_water);
    f.Line(10);
    // Entering water is the first step with y below surface - 8. It sets in_water, makes a splash,
    // stops downward motion and halves hspeed, so 1 becomes 0.5.
    if (Equal(inWater, 0) && Greater(Y(self), w - 8)) {
      AssignReal(inWater, 1);
      InstanceCreate(X(self), Y(self), obj::o_splash);
      if (Greater(BuiltinReal(self, bvar::vspeed), 0)) SetBuiltinReal(self, bvar::vspeed, 0);
      SetBuiltinReal(self, bvar::hspeed, BuiltinReal(self, bvar::hspeed) * 0.5);
    }
    f.Line(11);
    // Leaving water needs y + 16 above the surface, so entering and leaving can't both pass in one
    // step. The speed's size returns to orig_speed's and keeps its sign: orig_speed -1 and hspeed
    // 0.5 give 1.
    if (Less(Y(self) + 16, w) && Equal(inWater, 1)) {
      AssignReal(inWater, 0);
      const int32_t splash = InstanceCreate(X(self), w, obj::o_splash);
      SetBuiltinRealOn(splash, bvar::depth, BuiltinReal(self, bvar::depth) - 1);
      SetBuiltinReal(self, bvar::hspeed,
                     Abs(Real(Slot(self, slot::orig_speed))) * Sign(BuiltinReal(self, bvar::hspeed)));
    }
    f.Line(12);
    // Above the surface - 8 line the fall is capped at 8; below it, at 2.
    if (Greater(BuiltinReal(self, bvar::vspeed), 8) && LessEqual(Y(self), w - 8)) {
      SetBuiltinReal(self, bvar::vspeed, 8);
    }
    f.Line(13);
    if (Greater(BuiltinReal(self, bvar::vspeed), 2) && Greater(Y(self), w - 8)) {
      SetBuiltinReal(self, bvar::vspeed, 2);
    }
  }
  f.Line(14);
  if (CollisionRectangle(self, other, left, bottom, right, bottom + 2, obj::p_enemy, true, true) > 0.5) {
    SetBuiltinReal(self, bvar::vspeed, -1);
  }
  f.Line(15);
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
}

void Walker_EndStep(Frame& f, CInstance* self, double imageSpeed) {
  f.Line(1);
  if (Equal(Slot(self, slot::F), 0)) {
    f.Line(2);
    const double hspeed = BuiltinReal(self, bvar::hspeed);
    if (!Equal(hspeed, 0) && Equal(Slot(self, slot::noflip), 0)) {
      AssignReal(Slot(self, slot::_xscale), Sign(hspeed));
    }
    f.Line(3);
    SetBuiltinReal(self, bvar::image_speed, imageSpeed);
  } else {
    f.Line(4);
    SetBuiltinReal(self, bvar::image_speed, 0);
  }
}

void Walker_Landing(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  const double floorY = Y(other);
  // other is the floor met. A landing counts only when self is more than 4 pixels above its y and
  // not moving up: with the floor at y 200, self at y 190 and vspeed 2, self ends at y 184.
  if (!(Less(Y(self), floorY - 4) && GreaterEqual(BuiltinReal(self, bvar::vspeed), 0))) return;
  f.Line(2);
  // The landing puff appears only while gravity is still on, so resting on the floor does not puff
  // on every step.
  if (!Equal(BuiltinReal(self, bvar::gravity), 0)) {
    SetBuiltinReal(self, bvar::gravity, 0);
    Enemy_Puff(X(self), floorY, spr::s_landsmoke);
  }
  f.Line(3);
  SetBuiltinReal(self, bvar::vspeed, 0);
  SetBuiltinReal(self, bvar::y, floorY - 16);
}

// ---- spawners ----

void Spawner_Start(Frame& f, CInstance* self, CInstance*) {
  f.Line(2);
  SetBuiltin(self, bvar::alarm, Slot(self, slot::timing), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::F), 0);
  AssignReal(Slot(self, slot::in_water), 0);
}

void Spawner_WaterTest(Frame& f, CInstance* self, CInstance* other) {
  f.Line(5);
  double w;
  // This test can set in_water but never clears it; Spawner_Start does.
  if (Enemy_WaterSurface(self, other, &w) && Greater(Y(self), w - 8)) AssignReal(Slot(self, slot::in_water), 1);
}

int32_t Spawner_Make(CInstance* self, int32_t object) {
  const int32_t made = InstanceCreate(X(self), Y(self), object);
  RValue* xxx = Slot(self, slot::xxx);
  AssignReal(xxx, made);
  // The made instance goes to depth 1000009, and its id is also kept in xxx.
  SetBuiltinRealOn(made, bvar::depth, 1000009);
  return made;
}

void Spawner_Step(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
}

// ---- hits ----

void Enemy_ContactDamage(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // Self's damage is copied into other's before other's user event 0 runs, so that event reads it.
  AssignCopy(Slot(other, slot::damage), Slot(self, slot::damage));
  f.Line(2);
  Enemy_OtherUserEvent0(self, other);
}

bool Enemy_StompTest(CInstance* self, CInstance* other) {
  // A stomp needs other's position one step earlier, y - vspeed, to be above self's y - 16: self
  // at 100 and other at 88 falling at 6 give 82 < 84.
  return Less(Y(other) - BuiltinReal(other, bvar::vspeed), Y(self) - 16);
}

void Enemy_Stomp(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look, bool leaveWalker) {
  f.Line(20);
  AssignReal(Slot(other, slot::bounced), 1);
  int32_t left;
  if (leaveWalker) {
    // The wings are clipped: a walker of its own making takes the flyer's place.
    f.Line(21);
    left = KeepMade(self, InstanceCreate(X(self), Y(self), obj::o_plodkin));
    // The new walker takes the flyer's facing and water flag; no body is thrown.
    SetBuiltinRealOn(left, bvar::image_xscale, Real(Slot(self, slot::_xscale)));
    SetSlotOn(left, slot::in_water, Slot(self, slot::in_water));
  } else {
    f.Line(22);
    // hspeed is zeroed first, so the body copies a speed of 0.
    SetBuiltinReal(self, bvar::hspeed, 0);
    f.Line(23);
    left = MakeBody(self, look.bodySprite);
    SetBuiltinRealOn(left, bvar::hspeed, BuiltinReal(self, bvar::hspeed));
    SetBuiltinRealOn(left, bvar::image_xscale, Real(Slot(self, slot::_xscale)));
    if (look.givesWater) SetSlotOn(left, slot::in_water, Slot(self, slot::in_water));
  }
  f.Line(24);
  // Without jump_bonus, the stomper bounces at vspeed -5 with a silent kick. With it, the stomp
  // sound plays, the stomper takes its _jump speed, and an extra smack drops at 4 while the left
  // instance falls at 8.
  if (Equal(Slot(other, slot::jump_bonus), 0)) {
    f.Line(25);
    SetBuiltinReal(other, bvar::vspeed, -5);
    KickSoundOnOther(self, other, 1);
  } else {
    f.Line(26);
    PlaySound(self, other, snd::snd_stomp, 1);
    KickSoundOnOther(self, other, 0);
    SetBuiltinReal(other, bvar::vspeed, Real(Slot(other, slot::_jump)));
    const int32_t puff = Enemy_Puff(X(self), BuiltinReal(self, bvar::bbox_top), spr::s_smack, 0.3);
    SetBuiltinRealOn(puff, bvar::vspeed, 4);
    SetBuiltinRealOn(left, bvar::vspeed, 8);
  }
  f.Line(27);
  Enemy_Puff(X(self), BuiltinReal(self, bvar::bbox_top), spr::s_smack, 0.3);
  f.Line(28);
  InstanceDestroy(self, other);
}

namespace {

// The end of the block and tail-spin defeats: the kick, the smack where the
// hit came from (or at the enemy), and the enemy gone.
void KnockedAway(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look) {
  f.Line(3);
  PlaySound(self, other, snd::snd_kick1, 0);
  f.Line(4);
  // puffAtSelf places the smack at the enemy's y instead of at other's bbox_top.
  Enemy_Puff(X(self), look.puffAtSelf ? Y(self) : BuiltinReal(other, bvar::bbox_top), spr::s_smack, 0.3);
  f.Line(5);
  InstanceDestroy(self, other);
}

}  // namespace

void Enemy_BlockDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look, bool risingBlock) {
  f.Line(1);
  const double blockSpeed = BuiltinReal(other, bvar::vspeed);
  // The block has to be moving into the enemy, up for a rising block and down otherwise; a block
  // at rest defeats nothing.
  if (risingBlock ? !Less(blockSpeed, 0) : !Greater(blockSpeed, 0)) return;
  f.Line(2);
  const int32_t body = MakeBody(self, look.bodySprite);
  ThrowBody(self, body, look, BuiltinReal(self, bvar::hspeed));
  KnockedAway(f, self, other, look);
}

void Enemy_TailSpinDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look) {
  f.Line(1);
  SetBuiltinReal(self, bvar::hspeed, 0);
  f.Line(2);
  const int32_t body = MakeBody(self, look.bodySprite);
  // Adding 0.5 before Sign throws the body away from other and makes equal rounded x count as
  // positive: 50 and 50 give 1, while 40 and 50 give -1.
  const double away = Sign(Round(self, other, X(self)) - Round(self, other, X(other)) + 0.5);
  ThrowBody(self, body, look, away);
  KnockedAway(f, self, other, look);
}

double Enemy_SwordPush(CInstance* self, CInstance* other) {
  const double boxSpeed = BuiltinReal(other, bvar::hspeed);
  // A still box pushes by relative position, and a moving one by its own direction: hspeed -2
  // gives -1.5 and a push of -4; hspeed -0.3 rounds to 0, so the push is +4.
  if (Equal(boxSpeed, 0)) return 4 * Sign(Round(self, other, X(self)) - Round(self, other, X(other)) + 0.5);
  return 4 * Sign(Round(self, other, boxSpeed) + 0.5);
}

void Enemy_SwordDefeat(Frame& f, CInstance* self, CInstance* other, const DefeatLook& look) {
  f.Line(1);
  SetBuiltinReal(self, bvar::hspeed, 0);
  f.Line(2);
  const double push = Enemy_SwordPush(self, other);
  f.Line(3);
  const int32_t body = MakeBody(self, look.bodySprite);
  ThrowBody(self, body, look, push);
  AssignRealOn(body, slot::swordkill, 1);
  f.Line(4);
  PlaySound(self, other, snd::snd_sword_hit, 0);
  f.Line(5);
  // The slash sits 16 pixels opposite the push, and the poof drifts along it at push.
  Enemy_Puff(X(self) - Sign(push) * 16, Y(self), spr::s_sword_slash, 0.5);
  f.Line(6);
  const int32_t poof = Enemy_Puff(X(self), Y(self), spr::s_poof, 0.25);
  SetBuiltinRealOn(poof, bvar::hspeed, push);
  f.Line(7);
  Enemy_OtherUserEvent0(self, other);
  f.Line(8);
  InstanceDestroy(self, other);
}

void Enemy_OtherUserEvent0(CInstance* self, CInstance* other) {
  // WithLoop over other's id runs user event 0 with other as self.
  for (WithLoop w(&self, &other, other->id); w.Next();) EventUser(self, other, 0);
}

// ---- plants ----

void Plant_Create(Frame& f, CInstance* self) {
  f.Line(1);
  AssignReal(Slot(self, slot::F), 0);
  AssignReal(Slot(self, slot::damage), 1);
  // out starts at 0, and alarm 0 fires after 60 steps.
  SetBuiltinReal(self, bvar::depth, 10000000);
  AssignReal(Slot(self, slot::out), 0);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
  SetBuiltinReal(self, bvar::alarm, 60, 0);
}

// out runs 0, 1, 2, 3 and back to 0. The alarm starts the first and third moves, and Plant_Step's
// legs finish the other two, re-arming the alarm for 120 steps.
void Plant_Alarm0(Frame& f, CInstance* self, CInstance* other) {
  RValue* out = Slot(self, slot::out);
  f.Line(1);
  if (Equal(out, 0)) {
    f.Line(2);
    if (!InstanceExists(self, other, obj::o_player)) {
      AssignReal(out, 1);
    } else {
      f.Line(3);
      Value px;
      GetBuiltinOn(obj::o_player, bvar::x, px);
      const double x = X(self);
      // The player blocks only strictly inside 32 pixels: with the plant at x 200, it stays in for
      // a player at 170 but comes out for one at 232.
      if (Greater(Real(px), x - 32) && Less(Real(px), x + 32)) {
        // The player stands at the pipe: stay in and look again next step.
        SetBuiltinReal(self, bvar::alarm, 1, 0);
      } else {
        f.Line(4);
        AssignReal(out, 1);
      }
    }
  }
  f.Line(5);
  // This is tested after the out 0 case, which never leaves out at 2, so one alarm advances at
  // most one phase.
  if (Equal(out, 2)) AssignReal(out, 3);
}

void Plant_Step(Frame& f, CInstance* self, CInstance* other, double outwards) {
  f.Line(1);
  static RValue kZero = Const(0);
  Value unfrozen(0.0);
  Call(self, other, unfrozen, bfn::action_if_variable, {Slot(self, slot::F), &kZero, &kZero});
  // A false result halts the plant and its animation and ends the step.
  if (!Truth(unfrozen)) {
    Enemy_Halt(self);
    SetBuiltinReal(self, bvar::image_speed, 0);
    return;
  }
  RValue* out = Slot(self, slot::out);
  const double home = BuiltinReal(self, bvar::ystart);
  // One leg of the cycle: in its phase the plant moves at the speed; once
  // past the end it stops there, enters the next phase and waits 120 steps.
  auto leg = [&](double phase, double speed, double end, int32_t line, double next) {
    if (!Equal(out, phase)) return;
    SetBuiltinReal(self, bvar::vspeed, speed);
    const double y = Y(self);
    // The sign of speed picks the test. With outwards 1 and home 300, phase 1 moves at vspeed 2
    // until y passes 348; with outwards -1, it moves at -2 until y drops below 252.
    if (speed < 0 ? Less(y, end) : Greater(y, end)) {
      f.Line(line);
      AssignReal(out, next);
      SetBuiltinReal(self, bvar::vspeed, 0);
      SetBuiltinReal(self, bvar::y, end);
      SetBuiltinReal(self, bvar::alarm, 120, 0);
    }
  };
  f.Line(2);
  leg(1, 2 * outwards, home + 48 * outwards, 3, 2);
  f.Line(4);
  // Phase 1 ends in phase 2, not 3, so only one leg can act in a step.
  leg(3, -2 * outwards, home, 5, 0);
  f.Line(6);
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
}

void Plant_SwordHit(Frame& f, CInstance* self, CInstance* other) {
  const double push = Enemy_SwordPush(self, other);
  const double x = X(self);
  const double y = Y(self);
  f.Line(1);
  // The head starts 16 pixels below the plant and upright with yscale 1, unlike the bodies
  // ThrowBody flips; its id is kept in x_x.
  const int32_t head = KeepMade(self, InstanceCreate(x, y + 16, obj::o_enemy_kicked));
  SetBuiltinRealOn(head, bvar::sprite_index, spr::s_plant_head);
  SetBuiltinRealOn(head, bvar::hspeed, push);
  SetBuiltinRealOn(head, bvar::vspeed, -5);
  SetBuiltinRealOn(head, bvar::image_yscale, 1);
  AssignRealOn(head, slot::swordkill, 1);
  f.Line(2);
  Enemy_Puff(x, y + 24, spr::s_poof, 0.25);
  f.Line(3);
  PlaySound(self, other, snd::snd_sword_hit, 0);
  f.Line(4);
  Enemy_Puff(x - Sign(push) * 16, Y(other), spr::s_sword_slash, 0.5);
  f.Line(5);
  const int32_t poof = Enemy_Puff(x, Y(other), spr::s_poof, 0.25);
  SetBuiltinRealOn(poof, bvar::hspeed, push);
  f.Line(6);
  Enemy_OtherUserEvent0(self, other);
  f.Line(7);
  InstanceDestroy(self, other);
}

void Plant_TailSpinHit(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // A tail-spin leaves no head, only a poof, the kick sound and the plant gone.
  Enemy_Puff(X(self), Y(self) + 24, spr::s_poof, 0.25);
  f.Line(2);
  PlaySound(self, other, snd::snd_kick1, 0);
  f.Line(3);
  InstanceDestroy(self, other);
}

// ---- effects ----

int32_t Enemy_Puff(double x, double y, int32_t sprite) {
  const int32_t puff = InstanceCreate(x, y, obj::o_explosion);
  SetBuiltinRealOn(puff, bvar::sprite_index, sprite);
  return puff;
}

int32_t Enemy_Puff(double x, double y, int32_t sprite, double imageSpeed) {
  const int32_t puff = Enemy_Puff(x, y, sprite);
  SetBuiltinRealOn(puff, bvar::image_speed, imageSpeed);
  return puff;
}

bool Enemy_WaterSurface(CInstance* self, CInstance* other, double* surface) {
  // With no o_waterlayer, surface is left unwritten and false is returned; otherwise the y is read
  // through the o_waterlayer object.
  if (!InstanceExists(self, other, obj::o_waterlayer)) return false;
  Value w;
  GetBuiltinOn(obj::o_waterlayer, bvar::y, w);
  *surface = Real(w);
  return true;
}

}  // namespace game
