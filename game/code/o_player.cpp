// o_player: the character the player controls. Its create event gives every
// variable its first value; the step reads the keys, runs and jumps, probes
// walls, floors, ceilings and water and runs the powers; the end step picks
// the sprite; the other events land it, hurt and kill it, carry its health
// between rooms and draw it.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// collision_rectangle / collision_line against an object, precise, not self.
bool Probe(CInstance* self, CInstance* other, int32_t fn, double x1, double y1, double x2, double y2,
           int32_t object) {
  // Both probe functions take the area and then the object; the two trailing 1s ask for precise
  // checking and exclude the caller.
  static RValue kOne = Const(1);
  Value a(x1), b(y1), c(x2), d(y2), o(object), r(0.0);
  Call(self, other, r, fn, {a, b, c, d, o, &kOne, &kOne});
  return Truth(r);
}

bool KeyPressed(CInstance* self, CInstance* other, RValue* key) {
  Value r(0.0);
  Call(self, other, r, bfn::keyboard_check_pressed, {key});
  return Truth(r);
}

bool KeyReleased(CInstance* self, CInstance* other, RValue* key) {
  Value r(0.0);
  Call(self, other, r, bfn::keyboard_check_released, {key});
  return Truth(r);
}

// Held state comes from KeyboardCheck with the key slot converted to an integer key code, not
// through a Call like the pressed and released checks.
bool KeyHeld(RValue* key) { return KeyboardCheck(RValue_ToInt32(key)); }

// action_if_variable(variable, value, 0): equality through the action library.
bool IfVariable(CInstance* self, CInstance* other, RValue* variable, double value) {
  // The 0 selects an equality test, so a call with 6 matches only a variable equal to 6 as the
  // action library compares it.
  static RValue kEqual = Const(0);
  Value v(value), r(0.0);
  Call(self, other, r, bfn::action_if_variable, {variable, v, &kEqual});
  return Truth(r);
}

// One step of a speed towards a limit while its key is held: up by accl
// while below the limit, then back by accl when it has passed it.
void Speed_Towards(CInstance* self, int32_t speed, double direction, RValue* limit, RValue* accl) {
  // The limit takes the direction's sign, and the two tests run one after the other on the updated
  // speed: with limit 2 and accl 0.25, hspeed 0 becomes 0.25, 1.9 rises to 2.15 and drops back to
  // 1.9 in the same call, and 3 drops to 2.75.
  const double lim = Real(limit) * direction;
  if (direction > 0) {
    if (BuiltinReal(self, speed) - lim < -g_CompareEpsilon) BuiltinAdd(self, speed, Real(accl));
    if (BuiltinReal(self, speed) - lim > g_CompareEpsilon) BuiltinAdd(self, speed, -Real(accl));
  } else {
    if (BuiltinReal(self, speed) - lim > g_CompareEpsilon) BuiltinAdd(self, speed, -Real(accl));
    if (BuiltinReal(self, speed) - lim < -g_CompareEpsilon) BuiltinAdd(self, speed, Real(accl));
  }
}

// The hurt animation with the hurt sprite of the set.
void HurtAnimation(CInstance* self, int32_t hurtSprite) {
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  if (!Equal(sprite, hurtSprite)) {
    // Switching to the hurt sprite restarts at frame 0; a call with that sprite already set only
    // advances it.
    SetBuiltinReal(self, bvar::sprite_index, hurtSprite);
    SetBuiltinReal(self, bvar::image_index, 0);
  }
  const double last = BuiltinReal(self, bvar::image_number) - 1;
  // The frame advances by 0.1 per call and stops on the last one: a 4-frame sprite holds at 3 once
  // past it.
  if (BuiltinReal(self, bvar::image_index) - last > g_CompareEpsilon)
    SetBuiltinReal(self, bvar::image_index, last);
  else
    BuiltinAdd(self, bvar::image_index, 0.1);
}

// The death: an o_player_dead where the player stands (32 lower after a
// fall), facing the same way; the player is destroyed.
void Die(CInstance* self, CInstance* other) {
  const int32_t dead = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_player_dead);
  SetSlotOn(dead, slot::_xscale, Slot(self, slot::_xscale));
  if (NotEqual(Slot(self, slot::fall), 0)) SetBuiltinRealOn(dead, bvar::y, BuiltinRealOn(dead, bvar::y) + 32);
  InstanceDestroy(self, other);
}

}  // namespace

// ---- create ----

void mvl_Object_o_player_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Create_0");
  struct Initial {
    int32_t slot;
    double value;
  };
  // win 2, with the hspeed 2 set below, starts the player walking right in a scripted state;
  // mysword -4 and _hurt_aux -999 are the values the damage and animation-end events treat as
  // none.
  static const Initial kFirst[] = {
      {slot::_xscale, 1},      {slot::free_l, 1},       {slot::free_r, 1},      {slot::_add, 0},
      {slot::_add2, 0},        {slot::draw_xscale, 1},  {slot::slowwalk, 0},    {slot::noland, 0},
      {slot::win, 2},          {slot::hp, 5},           {slot::hurt, 0},        {slot::flash, 0},
      {slot::damage, 0},       {slot::damage_flash, 0}, {slot::SUPER, 0},       {slot::bounced, 0},
      {slot::jump_bonus, 0},   {slot::combo, 0},        {slot::float_, 0},      {slot::in_water, 0},
      {slot::shallow_water, 0}, {slot::fall, 0},
  };
  static const Initial kSecond[] = {
      {slot::fly, 0},       {slot::flap, -1},       {slot::manual_kill, 0}, {slot::slash, 0},
      {slot::sword_c, 0},   {slot::mysword, -4},    {slot::jetpack_fly, 0}, {slot::_hmax, 2},
      {slot::_vmax, 8},     {slot::_jump, -10},     {slot::_accl, 0.25},    {slot::_hurt_aux, -999},
  };
  int32_t line = 1;
  for (const Initial& v : kFirst) {
    f.Line(line++);
    AssignReal(Slot(self, v.slot), v.value);
  }
  f.Line(line++);
  SetBuiltinReal(self, bvar::hspeed, 2);
  f.Line(line++);
  AssignReal(Slot(self, slot::spin), 0);
  f.Line(line++);
  // The first breath puff comes 60 steps after creation; alarm 2 then re-arms itself every 120
  // steps while o_snowmaker exists.
  SetBuiltinReal(self, bvar::alarm, 60, 2);
  for (const Initial& v : kSecond) {
    f.Line(line++);
    AssignReal(Slot(self, v.slot), v.value);
  }
  f.Line(line++);
  // Step reads the run, steer and jump keys from these instance slots, while the leaf and the
  // attacks read global key_A and key_B.
  AssignCopy(Slot(self, slot::key_A), GlobalSlot(gslot::key_A));
  AssignCopy(Slot(self, slot::key_left), GlobalSlot(gslot::key_left));
  AssignCopy(Slot(self, slot::key_right), GlobalSlot(gslot::key_right));
  AssignCopy(Slot(self, slot::key_up), GlobalSlot(gslot::key_up));
  AssignCopy(Slot(self, slot::key_down), GlobalSlot(gslot::key_down));
}

// ---- alarms ----

// The jetpack's exhaust: a falling puff behind the player's back, every 2 steps.
void mvl_Object_o_player_Alarm_4(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Alarm_4");
  f.Line(1);
  const double facing = Real(Slot(self, slot::_xscale));
  const int32_t puff =
      InstanceCreate(BuiltinReal(self, bvar::x) - 6 * facing, BuiltinReal(self, bvar::y) + 8, obj::o_explosion);
  f.Line(2);
  SetBuiltinRealOn(puff, bvar::sprite_index, spr::s_poof);
  f.Line(3);
  SetBuiltinRealOn(puff, bvar::image_angle, Random(360));
  f.Line(4);
  SetBuiltinRealOn(puff, bvar::image_xscale, 0.5);
  SetBuiltinRealOn(puff, bvar::image_yscale, 0.5);
  f.Line(5);
  // Each puff gets a random angle, a frame speed from 0.15 to 0.35 and a fall speed from 3 to 5,
  // and sits one depth behind the player.
  SetBuiltinRealOn(puff, bvar::image_speed, Random(0.2) + 0.15);
  f.Line(6);
  SetBuiltinRealOn(puff, bvar::depth, BuiltinReal(self, bvar::depth) + 1);
  f.Line(7);
  SetBuiltinRealOn(puff, bvar::vspeed, Random(2) + 3);
  f.Line(8);
  SetSlotRealOn(puff, slot::stopsolid, 1);
  f.Line(9);
  // Nothing in this event stops the cycle: once Step_JetpackIgnition starts it, it re-arms every 2
  // steps.
  SetBuiltinReal(self, bvar::alarm, 2, 4);
}

void mvl_Object_o_player_Alarm_3(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Alarm_3");
  f.Line(1);
  // spin back to 0 ends a tail spin, and the end step then stops choosing the spin sprite.
  AssignReal(Slot(self, slot::spin), 0);
}

// Breath in the cold: a puff drifting the way the player faces, while the
// room has snow.
void mvl_Object_o_player_Alarm_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Alarm_2");
  f.Line(1);
  // Without o_snowmaker the event returns before the re-arm below, so this event leaves alarm 2
  // unset.
  if (!InstanceExists(self, other, obj::o_snowmaker)) return;
  f.Line(2);
  const int32_t puff = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_breath);
  f.Line(3);
  Value drift;
  // The puff drifts half a pixel per step the way the player faces.
  RValue_MultiplyDouble(drift, Slot(self, slot::_xscale), 0.5);
  SetBuiltinOn(puff, bvar::hspeed, drift);
  f.Line(4);
  SetBuiltinReal(self, bvar::alarm, 120, 2);
}

// The return to the start point after a fall.
void mvl_Object_o_player_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Alarm_1");
  f.Line(1);
  // Other_0 sets fall to 1 + fly, so a fall with fly 0 reaches here as 1; setting it to 2 makes a
  // second firing do nothing.
  if (!Equal(Slot(self, slot::fall), 1)) return;
  f.Line(2);
  AssignReal(Slot(self, slot::fall), 2);
  f.Line(3);
  // Gravity 0 counts as standing for OnGround; with hspeed 2 and win 2 a player with fly 0 walks
  // right from the start point, as after creation.
  SetBuiltinReal(self, bvar::gravity, 0);
  SetBuiltinReal(self, bvar::vspeed, 0);
  SetBuiltinReal(self, bvar::hspeed, 2);
  f.Line(4);
  if (Equal(Slot(self, slot::fly), 0)) {
    AssignReal(Slot(self, slot::win), 2);
  } else {
    f.Line(5);
    AssignReal(Slot(self, slot::win), 6);
    // In fly mode the player returns in state 6, where Step_Scripted runs at hspeed 3, and gets
    // the leaf back.
    AssignReal(GlobalSlot(gslot::leaf), 1);
  }
  f.Line(6);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::in_water), 0);
  f.Line(7);
  Value xs, ys;
  GetBuiltin(self, bvar::xstart, xs);
  SetBuiltin(self, bvar::x, xs);
  GetBuiltin(self, bvar::ystart, ys);
  SetBuiltin(self, bvar::y, ys);
  f.Line(8);
  if (InstanceExists(self, other, obj::o_evil_entity_mini)) {
    // Within the loop self is each o_evil_entity_mini, so each of them runs its own user event 1.
    for (WithLoop w(&self, &other, obj::o_evil_entity_mini); w.Next();) {
      f.Line(9);
      UserEvent(self, other, 1);
    }
  }
}

// The end of a hurt period: the protected blinking follows, then vulnerability.
void mvl_Object_o_player_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Alarm_0");
  f.Line(1);
  // Other_10 sets alarm 0 to 60 together with hurt 1, so a hit gives 60 hurt steps, then 90 steps
  // of hurt 2 blinking in Other_25, then hurt 0.
  if (Equal(Slot(self, slot::hurt), 1)) {
    f.Line(2);
    AssignReal(Slot(self, slot::hurt), 2);
    SetBuiltinReal(self, bvar::alarm, 90, 0);
  } else {
    f.Line(3);
    AssignReal(Slot(self, slot::hurt), 0);
    AssignReal(Slot(self, slot::fall), 0);
  }
}

// ---- step ----

namespace {

// The pointers are taken once per step and the phases write through them, so a change made by one
// phase, such as to floating or hmax, is seen by every later phase in the same step.
struct StepVars {
  RValue* win;
  RValue* hurt;
  RValue* add;
  RValue* xscale;
  RValue* hmax;
  RValue* vmax;
  RValue* accl;
  RValue* floating;
  RValue* fly;
  RValue* jetpackFly;
  RValue* inWater;
  RValue* leaf;
  RValue* sword;
  RValue* jetpack;
  RValue* keyA;        // the player's own copy
  RValue* globalKeyA;  // the leaf reads the global
  RValue* keyB;
};

// Standing on a floor is gravity 0.
bool OnGround(CInstance* self) { return BuiltinEqual(self, bvar::gravity, 0); }

// Stopped by a wall: no speed, back where the frame began.
void StopAtPreviousX(CInstance* self) {
  SetBuiltinReal(self, bvar::hspeed, 0);
  Value xp;
  GetBuiltin(self, bvar::xprevious, xp);
  SetBuiltin(self, bvar::x, xp);
}

// Walls beside the box, shortened by the vertical speed so that a floor or
// ceiling about to be reached does not count.
void Step_Walls(Frame& f, CInstance* self, CInstance* other) {
  f.Line(2);
  // d shrinks the probe at both ends by the vertical speed plus one: with vspeed 6 the strip runs
  // from bbox_top + 7 to bbox_bottom - 7, two pixels past the side.
  const double d = Abs(BuiltinReal(self, bvar::vspeed)) + 1;
  f.Line(3);
  if (Probe(self, other, bfn::collision_rectangle, BuiltinReal(self, bvar::bbox_right) + 2,
            BuiltinReal(self, bvar::bbox_top) + d, BuiltinReal(self, bvar::bbox_right),
            BuiltinReal(self, bvar::bbox_bottom) - d, obj::o_solid)) {
    f.Line(4);
    AssignReal(Slot(self, slot::free_r), 0);
    // The player is stopped only when moving into the wall; moving away keeps its speed.
    if (BuiltinReal(self, bvar::hspeed) > g_CompareEpsilon) StopAtPreviousX(self);
  } else {
    f.Line(5);
    // With no wall, free_r stays 1 only while x is left of room_width, and free_l below only while
    // x is above 0, so the room's edges act as walls.
    AssignReal(Slot(self, slot::free_r),
               BuiltinReal(self, bvar::x) - BuiltinReal(self, bvar::room_width) < -g_CompareEpsilon ? 1 : 0);
  }
  f.Line(6);
  if (Probe(self, other, bfn::collision_rectangle, BuiltinReal(self, bvar::bbox_left) - 2,
            BuiltinReal(self, bvar::bbox_top) + d, BuiltinReal(self, bvar::bbox_left),
            BuiltinReal(self, bvar::bbox_bottom) - d, obj::o_solid)) {
    f.Line(7);
    AssignReal(Slot(self, slot::free_l), 0);
    if (BuiltinReal(self, bvar::hspeed) < -g_CompareEpsilon) StopAtPreviousX(self);
  } else {
    f.Line(8);
    AssignReal(Slot(self, slot::free_l), BuiltinReal(self, bvar::x) > g_CompareEpsilon ? 1 : 0);
  }
}

// Input, facing and running.
void Step_Run(Frame& f, CInstance* self, StepVars& v) {
  f.Line(9);
  // While hurt is 1, add is 0, so input is ignored; holding both keys also gives 0.
  if (Equal(v.hurt, 1)) {
    AssignReal(v.add, 0);
  } else {
    const double right = KeyHeld(Slot(self, slot::key_right)) ? 1 : 0;
    const double left = KeyHeld(Slot(self, slot::key_left)) ? 1 : 0;
    AssignReal(v.add, right - left);
  }
  f.Line(10);
  // Facing changes only with a nonzero add, so releasing the keys keeps the last direction.
  if (Sign(Real(v.add)) != 0) AssignCopy(v.xscale, v.add);
  f.Line(11);
  if (Greater(v.add, 0)) {
    // Acceleration needs the matching free_ flag; against a wall the speed is not changed here.
    if (Equal(Slot(self, slot::free_r), 1)) Speed_Towards(self, bvar::hspeed, 1, v.hmax, v.accl);
  } else if (Less(v.add, 0)) {
    if (Equal(Slot(self, slot::free_l), 1)) Speed_Towards(self, bvar::hspeed, -1, v.hmax, v.accl);
  } else if (Equal(v.floating, 0)) {
    f.Line(12);
    const double h = BuiltinReal(self, bvar::hspeed), a = Real(v.accl);
    // Friction with accl 0.25: a speed of 1 becomes 0.75, -1 becomes -0.75, and anything strictly
    // between -0.25 and 0.25, such as 0.1, snaps to 0; while floating the speed is kept.
    if (h - a >= -g_CompareEpsilon)
      BuiltinAdd(self, bvar::hspeed, -a);
    else if (h + a <= g_CompareEpsilon)
      BuiltinAdd(self, bvar::hspeed, a);
    else
      SetBuiltinReal(self, bvar::hspeed, 0);
  }
  f.Line(13);
  // x is clamped to 0..room_width, and the speed is zeroed only if it points out of the room.
  if (BuiltinReal(self, bvar::x) <= g_CompareEpsilon) {
    if (BuiltinReal(self, bvar::hspeed) < -g_CompareEpsilon) SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::x, 0);
  }
  f.Line(14);
  const double width = BuiltinReal(self, bvar::room_width);
  if (BuiltinReal(self, bvar::x) - width >= -g_CompareEpsilon) {
    if (BuiltinReal(self, bvar::hspeed) > g_CompareEpsilon) SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::x, width);
  }
}

// The leaf's tail spin and the sword's slash with its beam, on the attack key.
void Step_Attacks(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  f.Line(15);
  if (NotEqual(v.leaf, 0) && KeyPressed(self, other, v.keyB) && NotEqual(v.hurt, 1)) {
    f.Line(16);
    SoundPs(self, other, snd::snd_spin, 0, 0);
    RValue* spin = Slot(self, slot::spin);
    f.Line(17);
    // The first press makes spin 1 and an o_tailspin facing the player; a press during a spin
    // makes it 2 and restarts the frames, which the end step plays at 0.5 instead of 0.25 and
    // Other_7 steps back to 1 at the animation's end.
    if (Equal(spin, 0)) {
      AssignReal(spin, 1);
      const int32_t box = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_tailspin);
      SetBuiltinOn(box, bvar::image_xscale, v.xscale);
    } else {
      f.Line(18);
      AssignReal(spin, 2);
      SetBuiltinReal(self, bvar::image_index, 0);
    }
  }
  f.Line(19);
  RValue* slash = Slot(self, slot::slash);
  // A slash needs slash 0, so a new one waits until Other_7 clears it at the end of the slash
  // animation.
  if (NotEqual(v.sword, 0) && KeyPressed(self, other, v.keyB) && NotEqual(v.hurt, 1) && Equal(slash, 0)) {
    f.Line(20);
    SoundPitched(self, other, snd::snd_sword_slash, 0.1, 0.05, 0);
    f.Line(21);
    AssignReal(slash, 1);
    f.Line(22);
    RValue* mysword = Slot(self, slot::mysword);
    // mysword keeps the o_sword_slash id so the damage and animation-end events can destroy it; -4
    // means none.
    AssignReal(mysword, InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_sword_slash));
    SetBuiltinOn(RValue_ToInt32(mysword), bvar::image_xscale, v.xscale);
    f.Line(23);
    if (NotEqual(Slot(self, slot::sword_c), 0))
      SetBuiltinRealOn(RValue_ToInt32(mysword), bvar::sprite_index, spr::s_sword_mask2);
    f.Line(24);
    const int32_t beam = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_sword_beam);
    Value speed;
    RValue_MultiplyDouble(speed, v.xscale, 12);
    // The beam flies 12 pixels per step the way the player faces.
    SetBuiltinOn(beam, bvar::hspeed, speed);
  }
}

// Jetpack flight: the up and down keys steer like running.
void Step_JetpackSteer(Frame& f, CInstance* self, StepVars& v) {
  f.Line(25);
  // Steering runs only in jetpack flight, with down minus up in _add2 and hmax as the vertical
  // limit too, which ignition sets to 3.
  if (Equal(v.jetpackFly, 0)) return;
  RValue* add2 = Slot(self, slot::_add2);
  f.Line(26);
  if (Equal(v.hurt, 1)) {
    AssignReal(add2, 0);
  } else {
    const double down = KeyHeld(Slot(self, slot::key_down)) ? 1 : 0;
    const double up = KeyHeld(Slot(self, slot::key_up)) ? 1 : 0;
    AssignReal(add2, down - up);
  }
  f.Line(27);
  if (Greater(add2, 0)) {
    Speed_Towards(self, bvar::vspeed, 1, v.hmax, v.accl);
  } else if (Less(add2, 0)) {
    Speed_Towards(self, bvar::vspeed, -1, v.hmax, v.accl);
  } else {
    f.Line(28);
    const double s = BuiltinReal(self, bvar::vspeed), a = Real(v.accl);
    // Drag on vspeed with accl 0.25: 1 becomes 0.75, -0.1 snaps to 0 because -0.1 + 0.25 is above
    // 0, and -0.5 becomes -0.25.
    if (s - a >= -g_CompareEpsilon)
      BuiltinAdd(self, bvar::vspeed, -a);
    else if (s + a > g_CompareEpsilon)
      SetBuiltinReal(self, bvar::vspeed, 0);
    else
      BuiltinAdd(self, bvar::vspeed, a);
  }
}

// The scripted states that hold the player while win is not 0.
void Step_Scripted(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  f.Line(29);
  // In state 6 the player runs right at 3; when no o_solidtop lies within 2 pixels below the feet
  // and vspeed is exactly 0, it hops at -3, getting gravity and the jump sound only if it was
  // standing.
  if (IfVariable(self, other, v.win, 6)) {
    f.Line(30);
    SetBuiltinReal(self, bvar::hspeed, 3);
    f.Line(31);
    if (!Probe(self, other, bfn::collision_rectangle, BuiltinReal(self, bvar::bbox_left),
               BuiltinReal(self, bvar::bbox_bottom) + 2, BuiltinReal(self, bvar::bbox_right),
               BuiltinReal(self, bvar::bbox_bottom), obj::o_solidtop) &&
        BuiltinEqual(self, bvar::vspeed, 0)) {
      f.Line(32);
      if (OnGround(self)) {
        SetBuiltinReal(self, bvar::gravity, 0.5);
        SoundPs(self, other, snd::snd_jump, 0, 0);
      }
      f.Line(33);
      SetBuiltinReal(self, bvar::vspeed, -3);
    }
  } else if (IfVariable(self, other, v.win, 2) || IfVariable(self, other, v.win, 3) ||
             IfVariable(self, other, v.win, 4)) {
    // States 2, 3 and 4 leave the speeds as they are, so a player set walking keeps walking.
    f.Line(34);
  } else if (IfVariable(self, other, v.win, 5)) {
    f.Line(35);
    const double limit = BuiltinReal(self, bvar::room_width) + 48;
    // State 5 lets x run past the right edge but holds it 48 beyond.
    if (BuiltinReal(self, bvar::x) - limit > g_CompareEpsilon) SetBuiltinReal(self, bvar::x, limit);
  } else {
    f.Line(36);
    // Any other nonzero win, such as 1 or 7 to 9, stops horizontal movement.
    SetBuiltinReal(self, bvar::hspeed, 0);
    AssignReal(v.add, 0);
  }
}

// Falls, the jump with its buffer and its cut, and the head bump.
void Step_Vertical(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  f.Line(37);
  // Without o_solidtop in the 2-pixel strip under the feet, gravity 0.5 starts a fall, and
  // Collision_2 sets it back to 0 on landing; jetpack flight is left alone.
  if (!Probe(self, other, bfn::collision_rectangle, BuiltinReal(self, bvar::bbox_left),
             BuiltinReal(self, bvar::bbox_bottom) + 2, BuiltinReal(self, bvar::bbox_right),
             BuiltinReal(self, bvar::bbox_bottom), obj::o_solidtop) &&
      Equal(v.jetpackFly, 0))
    SetBuiltinReal(self, bvar::gravity, 0.5);
  f.Line(38);
  Value vspeed;
  GetBuiltin(self, bvar::vspeed, vspeed);
  // Only downward speed is capped: vmax is 8 normally, 2 in water and 0.5 while floating or
  // flying, as Step_Limits sets it; upward speed such as the jump's -10 is not limited.
  if (Compare(vspeed, v.vmax) > 0) SetBuiltin(self, bvar::vspeed, v.vmax);
  f.Line(39);
  if (KeyPressed(self, other, v.keyA) && OnGround(self) && Equal(v.win, 0) && NotEqual(v.hurt, 1) &&
      Equal(v.jetpackFly, 0)) {
    f.Line(40);
    SetBuiltin(self, bvar::vspeed, Slot(self, slot::_jump));
    f.Line(41);
    SoundPitched(self, other, snd::snd_jump, 0.1, 0.05, 2);
    f.Line(42);
    CreateEffect(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::bbox_bottom), spr::s_landsmoke);
  }
  RValue* bonus = Slot(self, slot::jump_bonus);
  f.Line(43);
  // A press in the air sets jump_bonus to 16; it then counts down by 1 each step unless floating
  // and drops to 0 as soon as the key is let go.
  if (!OnGround(self) && KeyPressed(self, other, v.keyA) && Equal(v.win, 0) && Equal(v.jetpackFly, 0))
    AssignReal(bonus, 16);
  f.Line(44);
  if (Greater(bonus, 0) && Equal(v.floating, 0)) SlotAdd(bonus, -1);
  f.Line(45);
  if (!KeyHeld(v.keyA)) AssignReal(bonus, 0);
  f.Line(46);
  if (KeyReleased(self, other, v.keyA) && !OnGround(self) &&
      BuiltinReal(self, bvar::vspeed) < -g_CompareEpsilon && NotEqual(v.hurt, 1) &&
      Equal(Slot(self, slot::bounced), 0) && Equal(v.win, 0) && Equal(v.jetpackFly, 0)) {
    f.Line(47);
    const double s = BuiltinReal(self, bvar::vspeed);
    // Releasing jump while rising cuts the speed to s - 0.1 - s/1.2: -6 becomes -1.1 and -10
    // becomes about -1.77.
    SetBuiltinReal(self, bvar::vspeed, s + (-0.1 - s / 1.2));
  }
  f.Line(48);
  // The ceiling probe is a line above the head, raised by the vertical speed and inset 2 pixels at
  // each side: bbox_top 100 with vspeed -5 puts it at y 94. It counts only while rising.
  const double t = BuiltinReal(self, bvar::bbox_top) - 1 - Abs(BuiltinReal(self, bvar::vspeed));
  if (Probe(self, other, bfn::collision_line, BuiltinReal(self, bvar::bbox_left) + 2, t,
            BuiltinReal(self, bvar::bbox_right) - 2, t, obj::o_solid) &&
      BuiltinReal(self, bvar::vspeed) < -g_CompareEpsilon) {
    f.Line(49);
    SetBuiltinReal(self, bvar::vspeed, 0);
    f.Line(50);
    InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y) - 16, obj::o_bumper);
    f.Line(51);
    SoundPs(self, other, snd::snd_bump, 1, 0);
  }
}

// The leaf: gliding while the jump key is held, flapping in flight mode.
void Step_Leaf(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  RValue* flap = Slot(self, slot::flap);
  f.Line(52);
  // Gliding needs the leaf, global key_A held, a fall faster than 0.5, win 0, fly 0 and hurt other
  // than 1; floating then lowers vmax to 0.5 through Step_Limits.
  if (NotEqual(v.leaf, 0) && KeyHeld(v.globalKeyA) && BuiltinReal(self, bvar::vspeed) - 0.5 > g_CompareEpsilon &&
      Equal(v.win, 0) && Equal(v.fly, 0) && NotEqual(v.hurt, 1))
    AssignReal(v.floating, 1);
  f.Line(53);
  // In fly mode any airborne step with win 0 floats, with no key needed.
  if (NotEqual(v.leaf, 0) && !OnGround(self) && Equal(v.win, 0) && NotEqual(v.fly, 0)) AssignReal(v.floating, 1);
  f.Line(54);
  // Outside fly mode, floating ends with no leaf, on the ground, or, with win 0, once key_A is no
  // longer held.
  if (Equal(v.fly, 0)) {
    if (Equal(v.leaf, 0))
      AssignReal(v.floating, 0);
    else if (OnGround(self))
      AssignReal(v.floating, 0);
    else if (!KeyHeld(v.globalKeyA) && NotEqual(v.floating, 0) && Equal(v.win, 0))
      AssignReal(v.floating, 0);
  }
  f.Line(55);
  if (NotEqual(v.leaf, 0) && Equal(v.win, 0) && !OnGround(self) && NotEqual(v.fly, 0) &&
      KeyPressed(self, other, v.globalKeyA) && NotEqual(v.hurt, 1)) {
    f.Line(56);
    // A flap in fly mode restarts flap at 0, ends floating and pushes up at -5.
    AssignReal(flap, 0);
    AssignReal(v.floating, 0);
    SoundPs(self, other, snd::snd_fly, 0, 0);
    SetBuiltinReal(self, bvar::vspeed, -5);
  }
  f.Line(57);
  // flap counts 0, 0.4, 0.8 and so on while it is 0 or more, and goes to -1 once it reaches 4; the
  // end step uses it as the frame of the fly sprite.
  if (GreaterEqual(flap, 0)) {
    SlotAdd(flap, 0.4);
    if (GreaterEqual(flap, 4)) AssignReal(flap, -1);
  }
  f.Line(58);
  if (Equal(v.leaf, 0)) {
    // Losing the leaf ends flapping and floating at once.
    AssignReal(flap, -1);
    AssignReal(v.floating, 0);
  }
}

// Room bounds of a flying player, the movement limits for the next step.
void Step_Limits(Frame& f, CInstance* self, StepVars& v) {
  f.Line(59);
  if (NotEqual(v.fly, 0) || NotEqual(v.jetpackFly, 0)) {
    // Flying or jetpack flight keeps y from going above the room's top; only jetpack flight also
    // keeps it above the bottom, and Other_0 skips its fall while jetpack_fly is set.
    if (BuiltinReal(self, bvar::y) < -g_CompareEpsilon) SetBuiltinReal(self, bvar::y, 0);
  }
  f.Line(60);
  if (NotEqual(v.jetpackFly, 0)) {
    const double height = BuiltinReal(self, bvar::room_height);
    if (BuiltinReal(self, bvar::y) - height > g_CompareEpsilon) SetBuiltinReal(self, bvar::y, height);
  }
  f.Line(61);
  // In jetpack flight hmax keeps the 3 set at ignition, while vmax and accl still follow water and
  // floating.
  const bool keepHmax = NotEqual(v.jetpackFly, 0);
  // Water gives hmax 1, vmax 2 and accl 0.125; plain movement gives 2, 8 and 0.25; floating or fly
  // mode gives 2, 0.5 and 0.25. Run and Vertical read these limits on the next step.
  if (NotEqual(v.inWater, 0)) {
    if (!keepHmax) AssignReal(v.hmax, 1);
    AssignReal(v.vmax, 2);
    AssignReal(v.accl, 0.125);
  } else if (Equal(v.floating, 0) && Equal(v.fly, 0)) {
    f.Line(62);
    if (!keepHmax) AssignReal(v.hmax, 2);
    AssignReal(v.vmax, 8);
    AssignReal(v.accl, 0.25);
  } else {
    f.Line(63);
    if (!keepHmax) AssignReal(v.hmax, 2);
    AssignReal(v.vmax, 0.5);
    AssignReal(v.accl, 0.25);
  }
}

// A splash where the feet cross the water surface of the first o_waterlayer.
void Splash(CInstance* self, CInstance* other, double surface) {
  const int32_t splash = InstanceCreate(BuiltinReal(self, bvar::x), surface, obj::o_splash);
  // The splash is drawn one depth in front of the player.
  SetBuiltinRealOn(splash, bvar::depth, BuiltinReal(self, bvar::depth) - 1);
  SoundPs(self, other, snd::snd_splash, 3, 0);
}

void Step_Water(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  f.Line(64);
  if (!InstanceExists(self, other, obj::o_waterlayer)) return;
  const double eps = g_CompareEpsilon;
  f.Line(65);
  // The feet are taken as y + 16; entering needs them more than 4 below the water line and leaving
  // needs them above it, so with the water at 200 the player enters once y passes 188 and leaves
  // once y drops under 184.
  if (BuiltinReal(self, bvar::y) + 16 - (BuiltinRealOn(obj::o_waterlayer, bvar::y) + 4) > eps &&
      Equal(v.inWater, 0)) {
    f.Line(66);
    AssignReal(v.inWater, 1);
    AssignReal(v.floating, 0);
    Splash(self, other, BuiltinRealOn(obj::o_waterlayer, bvar::y));
  }
  f.Line(67);
  if (BuiltinReal(self, bvar::y) + 16 - BuiltinRealOn(obj::o_waterlayer, bvar::y) < -eps && Equal(v.inWater, 1)) {
    f.Line(68);
    AssignReal(v.inWater, 0);
    Splash(self, other, BuiltinRealOn(obj::o_waterlayer, bvar::y));
  }
  f.Line(69);
  const double feet = BuiltinReal(self, bvar::y) + 16;
  // shallow_water is 1 while the feet are within 4 pixels of the water line, 196 to 204 with the
  // water at 200; Other_11 plays the water step sound from it.
  const bool shallow = feet - (BuiltinRealOn(obj::o_waterlayer, bvar::y) - 4) >= -eps &&
                       feet - (BuiltinRealOn(obj::o_waterlayer, bvar::y) + 4) <= eps;
  AssignReal(Slot(self, slot::shallow_water), shallow ? 1 : 0);
}

// The jetpack lights up at the first fall while it is held, for good.
void Step_JetpackIgnition(Frame& f, CInstance* self, CInstance* other, StepVars& v) {
  f.Line(70);
  // Ignition needs a downward speed, the jetpack, no floor and no flight yet, so it happens on the
  // first step of any fall, such as past the top of a jump.
  if (BuiltinReal(self, bvar::vspeed) > g_CompareEpsilon && NotEqual(v.jetpack, 0) && !OnGround(self) &&
      Equal(v.jetpackFly, 0)) {
    f.Line(71);
    SoundPs(self, other, snd::snd_jetpack, 0, 1);
    f.Line(72);
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
    f.Line(73);
    // Alarm 4 starts the exhaust puffs, which then re-arm every 2 steps.
    SetBuiltinReal(self, bvar::alarm, 2, 4);
    f.Line(74);
    AssignReal(v.jetpackFly, 1);
    f.Line(75);
    AssignReal(v.hmax, 3);
  }
}

}  // namespace

void mvl_Object_o_player_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Step_0");
  StepVars v{Slot(self, slot::win),          Slot(self, slot::hurt),        Slot(self, slot::_add),
             Slot(self, slot::_xscale),      Slot(self, slot::_hmax),       Slot(self, slot::_vmax),
             Slot(self, slot::_accl),        Slot(self, slot::float_),      Slot(self, slot::fly),
             Slot(self, slot::jetpack_fly),  Slot(self, slot::in_water),    GlobalSlot(gslot::leaf),
             GlobalSlot(gslot::sword),       GlobalSlot(gslot::jetpack),    Slot(self, slot::key_A),
             GlobalSlot(gslot::key_A),       GlobalSlot(gslot::key_B)};
  f.Line(1);
  // win 0 is free play, with walls, running, attacks and jetpack steering; any other win hands
  // horizontal control to Step_Scripted. The vertical, leaf, limit, water and ignition phases run
  // in every state, in this order.
  if (IfVariable(self, other, v.win, 0)) {
    Step_Walls(f, self, other);
    Step_Run(f, self, v);
    Step_Attacks(f, self, other, v);
    Step_JetpackSteer(f, self, v);
  } else {
    Step_Scripted(f, self, other, v);
  }
  Step_Vertical(f, self, other, v);
  Step_Leaf(f, self, other, v);
  Step_Limits(f, self, v);
  Step_Water(f, self, other, v);
  Step_JetpackIgnition(f, self, other, v);
}

// ---- end step: the sprite and its animation ----

void mvl_Object_o_player_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Step_2");
  RValue* hurt = Slot(self, slot::hurt);
  RValue* win = Slot(self, slot::win);
  RValue* spin = Slot(self, slot::spin);
  RValue* slash = Slot(self, slot::slash);
  RValue* jetpackFly = Slot(self, slot::jetpack_fly);
  RValue* leaf = GlobalSlot(gslot::leaf);
  RValue* sword = GlobalSlot(gslot::sword);

  f.Line(1);
  int32_t stand = spr::s_player_sword_stand, walk = spr::s_player_sword, jump = spr::s_player_sword_jump,
          hurtSprite = spr::s_player_sword_hurt;
  // The sword set is used whenever the sword is held; the leaf set needs the leaf without the
  // sword, and the plain set neither.
  if (Equal(leaf, 0) && Equal(sword, 0)) {
    stand = spr::s_player_stand, walk = spr::s_player, jump = spr::s_player_jump, hurtSprite = spr::s_player_hurt;
  } else if (Equal(sword, 0)) {
    stand = spr::s_player_leaf_stand, walk = spr::s_player_leaf, jump = spr::s_player_leaf_jump,
    hurtSprite = spr::s_player_leaf_hurt;
  }
  f.Line(2);
  // Other_25 draws with draw_xscale, so the drawn facing is _xscale as of this end step.
  AssignCopy(Slot(self, slot::draw_xscale), Slot(self, slot::_xscale));
  f.Line(3);
  // The ordinary animations apply only outside hurt 1, with win below 3 and no spin, slash or
  // jetpack flight; everything else goes to the pose branch.
  if (NotEqual(hurt, 1) && Less(win, 3) && Less(spin, 1) && Equal(slash, 0) && Equal(jetpackFly, 0)) {
    Value gravity;
    GetBuiltin(self, bvar::gravity, gravity);
    if (Equal(gravity, 0)) {
      f.Line(4);
      Value hspeed;
      GetBuiltin(self, bvar::hspeed, hspeed);
      // Idle needs no speed and no key; image_single 0 holds frame 0 of the stand sprite.
      if (Equal(hspeed, 0) && Equal(Slot(self, slot::_add), 0)) {
        SetBuiltinReal(self, bvar::image_speed, 0);
        SetBuiltinReal(self, bvar::image_single, 0);
        SetBuiltinReal(self, bvar::sprite_index, stand);
      } else {
        f.Line(5);
        double speed = 0.25;
        // The walk animates at 0.25 in water, otherwise at 0.45, or 0.2 with slowwalk set.
        if (Equal(Slot(self, slot::in_water), 0)) speed = Equal(Slot(self, slot::slowwalk), 0) ? 0.45 : 0.2;
        SetBuiltinReal(self, bvar::image_speed, speed);
        SetBuiltinReal(self, bvar::sprite_index, walk);
      }
    } else {
      f.Line(6);
      RValue* flap = Slot(self, slot::flap);
      // In the air a flap in progress shows the leaf fly sprite at frame flap, a leaf glide shows
      // the float sprite, and otherwise the jump sprite shows frame 0 rising and frame 1 falling.
      if (GreaterEqual(flap, 0) && NotEqual(leaf, 0)) {
        SetBuiltinReal(self, bvar::sprite_index, spr::s_player_leaf_fly);
        SetBuiltin(self, bvar::image_index, flap);
      } else if (Equal(Slot(self, slot::float_), 1) && NotEqual(leaf, 0)) {
        f.Line(7);
        SetBuiltinReal(self, bvar::sprite_index, spr::s_player_leaf_float);
        SetBuiltinReal(self, bvar::image_speed, 0.4);
      } else {
        f.Line(8);
        SetBuiltinReal(self, bvar::sprite_index, jump);
        SetBuiltinReal(self, bvar::image_single, BuiltinReal(self, bvar::vspeed) < -g_CompareEpsilon ? 0 : 1);
      }
    }
  } else {
    f.Line(9);
    // The poses are tried after hurt and state 6, and the first match wins; a win not listed, with
    // spin below 1, leaves the sprite as it was.
    static const struct {
      double win;
      int32_t sprite;
    } kPoses[] = {{3, spr::s_player_get},  {4, spr::s_player_icecream}, {5, spr::s_player_huh},
                  {7, spr::s_player_cry},  {8, spr::s_player_sit},      {9, spr::s_player_sword_obtain}};
    bool done = false;
    if (Equal(hurt, 1)) {
      HurtAnimation(self, hurtSprite);
      done = true;
    } else if (Equal(win, 6)) {
      f.Line(10);
      Value gravity;
      GetBuiltin(self, bvar::gravity, gravity);
      const bool ground = Equal(gravity, 0);
      SetBuiltinReal(self, bvar::image_speed, ground ? 0.45 : 0.4);
      SetBuiltinReal(self, bvar::sprite_index, ground ? spr::s_player_leaf_run : spr::s_player_leaf_fly);
      done = true;
    }
    for (const auto& pose : kPoses) {
      if (done) break;
      if (Equal(win, pose.win)) {
        f.Line(11);
        SetBuiltinReal(self, bvar::sprite_index, pose.sprite);
        done = true;
      }
    }
    if (!done && GreaterEqual(spin, 1)) {
      f.Line(12);
      SetBuiltinReal(self, bvar::sprite_index, spr::s_player_leaf_spin);
      SetBuiltinReal(self, bvar::image_speed, Equal(spin, 1) ? 0.25 : 0.5);
    }
  }
  f.Line(13);
  // A slash, and failing that jetpack flight, overrides any sprite chosen above; the slash sprite
  // follows sword_c truncated, with 0 giving the first slash.
  if (NotEqual(slash, 0)) {
    const bool first = std::trunc(Real(Slot(self, slot::sword_c))) == 0;
    SetBuiltinReal(self, bvar::sprite_index, first ? spr::s_player_sword_slash : spr::s_player_sword_slash2);
    SetBuiltinReal(self, bvar::image_speed, 1);
  } else if (Equal(jetpackFly, 1)) {
    f.Line(14);
    if (Equal(hurt, 1))
      HurtAnimation(self, spr::s_player_sword_hurt);
    else
      SetBuiltinReal(self, bvar::sprite_index, spr::s_player_sword_fly);
  }
  f.Line(15);
  // The touches that began while a text held him end where the two part.
  HeldTouch_Part(self, other);
}

// ---- landing ----

void mvl_Object_o_player_Collision_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Collision_2");
  f.Line(1);
  if (!LandsOnFloor(self, other)) return;
  Value floorY;
  GetBuiltin(other, bvar::y, floorY);
  f.Line(2);
  Value gravity;
  GetBuiltin(self, bvar::gravity, gravity);
  // Landing effects run only when the player was falling, since gravity was nonzero, and noland is
  // 0; user event 1 is Other_11, the footstep extras.
  if (NotEqual(gravity, 0)) {
    SetBuiltinReal(self, bvar::gravity, 0);
    if (Equal(Slot(self, slot::noland), 0)) {
      f.Line(3);
      SoundPitched(self, other, snd::snd_land, 0.1, 0.05, 1);
      f.Line(4);
      UserEvent(self, other, 1);
      f.Line(5);
      CreateEffect(BuiltinReal(self, bvar::x), Real(floorY), spr::s_landsmoke);
    }
  }
  f.Line(6);
  SetBuiltinReal(self, bvar::vspeed, 0);
  // The origin is put 16 above the floor's y, the same feet offset Step_Water uses; these resets
  // run on every touch, even while already standing.
  SetBuiltinReal(self, bvar::y, Real(floorY) - 16);
  AssignReal(Slot(self, slot::bounced), 0);
  AssignReal(Slot(self, slot::float_), 0);
  AssignReal(Slot(self, slot::jump_bonus), 0);
  AssignReal(Slot(self, slot::combo), 0);
  AssignReal(Slot(self, slot::flap), -1);
}

// ---- drawing ----

// The drawing routine: the jetpack under the player, the hit flash while
// hurt, the transparency pulse while protected.
void mvl_Object_o_player_Other_25(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Other_25");
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  const double scale = Real(Slot(self, slot::draw_xscale));
  RValue* hurt = Slot(self, slot::hurt);
  f.Line(1);
  // The jetpack is drawn first, so the body is drawn over it.
  if (NotEqual(GlobalSlot(gslot::jetpack), 0))
    DrawSpriteExt(self, spr::s_player_jetpack, 0, x, y, scale, 1, 0, 0xFFFFFF, BuiltinReal(self, bvar::image_alpha));
  f.Line(2);
  // While hurt is 2 the body is drawn only by the block below, with the pulse alpha in place of
  // image_alpha.
  if (NotEqual(hurt, 2)) {
    if (Equal(hurt, 1)) {
      f.Line(3);
      RValue* counter = Slot(self, slot::damage_flash);
      SlotAdd(counter, 1);
      // damage_flash counts each draw while hurt is 1: the overlay shows at counts 2, 3 and 4 and
      // the count returns to 0 after 4, so 3 draws in every 4 have it; after a fall it is not
      // shown.
      if (GreaterEqual(counter, 2) && Equal(Slot(self, slot::fall), 0))
        DrawSpriteExt(self, spr::s_player_damage_flash, -1, x, y, scale, 1, 0, 0xFFFFFF, 1);
      if (GreaterEqual(counter, 4)) AssignReal(counter, 0);
    }
    f.Line(4);
    DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, x, y, scale, 1, 0, 0xFFFFFF,
                  BuiltinReal(self, bvar::image_alpha));
  }
  f.Line(5);
  if (Equal(hurt, 2)) {
    // flash steps through this table, so the alpha |flash| rises 0, 0.25 ... 1 and falls back to 0
    // over 8 draws; any value not in the table restarts at 1.
    static const double kCycle[][2] = {{0, 0.25},  {0.25, 0.5},  {0.5, 0.75},  {0.75, 1},
                                       {1, -0.75}, {-0.75, -0.5}, {-0.5, -0.25}, {-0.25, 0}};
    RValue* flash = Slot(self, slot::flash);
    double next = 1;
    for (const auto& step : kCycle) {
      if (Equal(flash, step[0])) {
        next = step[1];
        break;
      }
    }
    AssignReal(flash, next);
    f.Line(6);
    DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, x, y, scale, 1, 0, 0xFFFFFF,
                  Abs(Real(flash)));
  }
}

void mvl_Object_o_player_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Draw_0");
  f.Line(1);
  // User event n runs as Other_(10 + n), so 15 is the drawing routine in Other_25, 0 the damage
  // event and 1 the footstep extras.
  UserEvent(self, other, 15);
}

// ---- other events ----

// Footstep extras: snow and shallow water answer every step and landing.
void mvl_Object_o_player_Other_11(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Other_11");
  f.Line(1);
  if (InstanceExists(self, other, obj::o_snowmaker)) SoundPitched(self, other, snd::snd_snow_step, 0.2, 0.1, 1);
  f.Line(2);
  if (Equal(Slot(self, slot::shallow_water), 1)) SoundPitched(self, other, snd::snd_water_step, 0.2, 0.1, 1);
}

// The damage event: the one way to hurt or kill the player.
void mvl_Object_o_player_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Other_10");
  RValue* leaf = GlobalSlot(gslot::leaf);
  RValue* hp = Slot(self, slot::hp);
  RValue* fly = Slot(self, slot::fly);
  // A player that this hit has killed is not killed a second time by the
  // manual-kill test below: one body, one return to the checkpoint.
  bool killed = false;
  f.Line(1);
  // A touch that began while a text held him hurts him only once the two
  // have parted and met again.
  const bool heldTouch = HeldTouch_Refuses(self, other);
  // A hit counts only with hurt 0, SUPER 0 and win 0, so both the hurt period and the blinking
  // protect.
  if (!heldTouch && Equal(Slot(self, slot::hurt), 0) && Equal(Slot(self, slot::SUPER), 0) &&
      Equal(Slot(self, slot::win), 0)) {
    f.Line(2);
    static RValue kGrubbleJump = Const(snd::snd_grubble_jump);
    Value r(0.0);
    Call(self, other, r, bfn::audio_stop_sound, {&kGrubbleJump});
    f.Line(3);
    RValue* damage = Slot(self, slot::damage);
    // With the leaf outside fly mode the hit costs the leaf, not health, however high the damage.
    const bool leafShields = NotEqual(leaf, 0) && Equal(fly, 0);
    // Health survives only if hp is above damage: hp 5 with damage 2 leaves 3, while hp 2 with
    // damage 2 kills.
    if (Compare(hp, damage) > 0 || leafShields) {
      f.Line(4);
      if (leafShields) {
        AssignReal(leaf, 0);
      } else {
        Value less;
        RValue_Subtract(less, hp, damage);
        AssignMove(hp, less);
      }
      f.Line(5);
      AssignReal(Slot(self, slot::hurt), 1);
      AssignReal(Slot(self, slot::spin), 0);
      AssignReal(Slot(self, slot::slash), 0);
      f.Line(6);
      // Attacks in progress end: every o_tailspin is destroyed, and so is the sword slash
      // instance, with mysword back to -4.
      if (InstanceExists(self, other, obj::o_tailspin)) {
        for (WithLoop w(&self, &other, obj::o_tailspin); w.Next();) InstanceDestroy(self, other);
      }
      f.Line(7);
      RValue* mysword = Slot(self, slot::mysword);
      if (NotEqual(mysword, -4) && InstanceExists(self, other, RValue_ToInt32(mysword))) {
        for (WithLoop w(&self, &other, RValue_ToInt32(mysword)); w.Next();) InstanceDestroy(self, other);
        AssignReal(mysword, -4);
      }
      f.Line(8);
      RValue* aux = Slot(self, slot::_hurt_aux);
      // _hurt_aux is an extra sound played on a hit; -999 from Create means none.
      if (NotEqual(aux, -999)) {
        static RValue kOne = Const(1), kZero = Const(0);
        CallScript(mvl_Script_sound_ps, self, other, r, {aux, &kOne, &kZero});
      }
      f.Line(9);
      SoundPs(self, other, snd::snd_stun, 1, 0);
      f.Line(10);
      if (Equal(Slot(self, slot::fall), 0)) {
        Value back;
        // Knockback runs against the facing, 4 pixels per step or 1 in fly mode, with an upward 3:
        // facing right gives hspeed -4.
        RValue_MultiplyDouble(back, Slot(self, slot::_xscale), NotEqual(fly, 0) ? -1 : -4);
        SetBuiltin(self, bvar::hspeed, back);
        SetBuiltinReal(self, bvar::vspeed, -3);
      } else {
        f.Line(11);
        // A fall instead makes o_player_fall_refresh and returns the player through alarm 1 after
        // 30 steps.
        InstanceCreate(0, 0, obj::o_player_fall_refresh);
        SetBuiltinReal(self, bvar::alarm, 30, 1);
      }
      f.Line(12);
      SetBuiltinReal(self, bvar::alarm, 60, 0);
    } else {
      f.Line(13);
      Die(self, other);
      killed = true;
    }
  } else if (!heldTouch) {
    HeldTouch_Keep(self, other);
  }
  f.Line(14);
  // manual_kill kills even when the guard above refused the hit.
  if (!killed && NotEqual(Slot(self, slot::manual_kill), 0)) Die(self, other);
}

// Animation end: footsteps of the walk cycle, the glide and flap sounds,
// and the end of spins and slashes.
void mvl_Object_o_player_Other_7(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Other_7");
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  f.Line(1);
  // At the end of each walk cycle: the step sound, the footstep extras through user event 1, and
  // dust 3 pixels behind the feet unless in water.
  if (Equal(sprite, spr::s_player) || Equal(sprite, spr::s_player_leaf) || Equal(sprite, spr::s_player_leaf_run) ||
      Equal(sprite, spr::s_player_sword)) {
    f.Line(2);
    SoundPitched(self, other, snd::snd_step, 0.1, 0, 1);
    f.Line(3);
    UserEvent(self, other, 1);
    f.Line(4);
    if (Equal(Slot(self, slot::in_water), 0))
      CreateEffect(BuiltinReal(self, bvar::x) - Real(Slot(self, slot::_xscale)) * 3,
                   BuiltinReal(self, bvar::bbox_bottom), spr::s_dust);
  }
  f.Line(5);
  if (Equal(sprite, spr::s_player_leaf_float)) SoundPitched(self, other, snd::snd_leaf_float, 0.1, 0.05, 1);
  f.Line(6);
  if (Equal(sprite, spr::s_player_leaf_fly)) {
    // In state 6 the fly animation repeats with its sound; otherwise flap -1 ends the flap, and
    // the end step stops showing the fly sprite.
    if (Equal(Slot(self, slot::win), 6))
      SoundPitched(self, other, snd::snd_fly, 0.1, 0.05, 1);
    else
      AssignReal(Slot(self, slot::flap), -1);
  }
  f.Line(7);
  if (Equal(sprite, spr::s_player_leaf_spin)) {
    RValue* spin = Slot(self, slot::spin);
    // A doubled spin steps back to 1 for one more cycle; a single one ends, and its o_tailspin
    // instances are destroyed.
    if (Greater(spin, 1)) {
      AssignReal(spin, 1);
    } else {
      f.Line(8);
      AssignReal(spin, 0);
      for (WithLoop w(&self, &other, obj::o_tailspin); w.Next();) InstanceDestroy(self, other);
    }
  }
  f.Line(9);
  if (Equal(sprite, spr::s_player_sword_slash) || Equal(sprite, spr::s_player_sword_slash2)) {
    AssignReal(Slot(self, slot::slash), 0);
    f.Line(10);
    RValue* mysword = Slot(self, slot::mysword);
    if (NotEqual(mysword, -4) && InstanceExists(self, other, RValue_ToInt32(mysword))) {
      for (WithLoop w(&self, &other, RValue_ToInt32(mysword)); w.Next();) InstanceDestroy(self, other);
    }
    f.Line(11);
    RValue* swordC = Slot(self, slot::sword_c);
    AssignReal(swordC, Equal(swordC, 0) ? 1 : 0);
  }
}

// Room end: health goes on to the next room when the player leaves under a lock.
void mvl_Object_o_player_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Other_5");
  RValue* win = Slot(self, slot::win);
  f.Line(1);
  // Health carries over only when leaving in state 2 or 6; global hp is what the pause screen
  // shows when only o_time_machine_start exists.
  if (Equal(win, 2) || Equal(win, 6)) AssignCopy(GlobalSlot(gslot::hp), Slot(self, slot::hp));
  f.Line(2);
  static RValue kJetpack = Const(snd::snd_jetpack);
  Value r(0.0);
  // The jetpack loop is stopped so it does not play on into the next room.
  Call(self, other, r, bfn::audio_stop_sound, {&kJetpack});
}

void mvl_Object_o_player_Other_4(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_Other_4");
  f.Line(1);
  Value persistent;
  GetBuiltin(self, bvar::room_persistent, persistent);
  // Only a persistent room puts win back to 0; elsewhere win stays as it was set, such as 2 from
  // Create.
  if (Equal(persistent, 1)) AssignReal(Slot(self, slot::win), 0);
}

// Out of the bottom of the room: the fall costs 2 and brings the player back.
void mvl_Object_o_player_Other_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_Other_0");
  f.Line(1);
  // Falling out needs y below the room's bottom, win other than 2 and no jetpack flight.
  if (BuiltinReal(self, bvar::y) - BuiltinReal(self, bvar::room_height) > g_CompareEpsilon &&
      NotEqual(Slot(self, slot::win), 2) && Equal(Slot(self, slot::jetpack_fly), 0)) {
    f.Line(2);
    AssignReal(Slot(self, slot::damage), 2);
    Value fall;
    RValue_DoublePlus(fall, 1, Slot(self, slot::fly));
    AssignMove(Slot(self, slot::fall), fall);
    // fall becomes 1, or 2 in fly mode, and hurt is cleared so the damage event's hurt check
    // passes even during a hurt period; damage 2 then costs 2 health, or kills at hp 2 or less,
    // and the set fall sends the player back through alarm 1.
    AssignReal(Slot(self, slot::hurt), 0);
    f.Line(3);
    UserEvent(self, other, 0);
  }
}

// ---- debug keys ----

void mvl_Object_o_player_KeyPress_81(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_KeyPress_81");
  f.Line(1);
  // Debug key: only with global DEBUG set is the room's name shown in a message box.
  if (!NotEqual(GlobalSlot(gslot::DEBUG), 0)) return;
  f.Line(2);
  Value room, name(0.0), text, r(0.0);
  GetBuiltin(self, bvar::room, room);
  Call(self, other, name, bfn::room_get_name, {room});
  TextBuilder().Add("The current room name is \"").Add(name).Add("\".").MoveTo(text);
  Call(self, other, r, bfn::show_message, {text});
}

void mvl_Object_o_player_KeyPress_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_KeyPress_75");
  f.Line(1);
  Value visible;
  GetBuiltin(self, bvar::visible, visible);
  // Debug hit: with DEBUG set, a visible player in free play takes damage 3 through the damage
  // event.
  if (Equal(visible, 1) && Equal(Slot(self, slot::win), 0) && NotEqual(GlobalSlot(gslot::DEBUG), 0)) {
    f.Line(2);
    AssignReal(Slot(self, slot::damage), 3);
    UserEvent(self, other, 0);
  }
}
