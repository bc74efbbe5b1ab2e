// o_time_machine: the lab's time machine. Read with the glimmet in the lit
// room it takes the glimmet and runs the departure: the hero walks in and
// vanishes, the machine warms up, hums and sends rings, the room turns white
// while it glides to the centre, a flicker fades in, rings pulse on both
// sides, the machine fades and a pale fade carries the game to the next act.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Create zeroes the machine's state. ready is the stage counter shared by the Collision, Step,
// Alarm and Draw events: -1 while a refusal box is open, 0 idle, 1 hero walking in, 2 door
// animating, 3 start, 4 warm-up, 5 glide and whiten, 6 flicker fade-in, 7 side rings, 8 machine
// fading, 9 done. image_speed 0 keeps the sprite still until Step_2 starts animating it.
void mvl_Object_o_time_machine_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  SetBuiltinReal(self, bvar::image_speed, 0);
  AssignReal(Slot(self, slot::bga), 0);
  AssignReal(Slot(self, slot::bgi), 0);
  AssignReal(Slot(self, slot::trip), 0);
  AssignReal(Slot(self, slot::ring), 0);
  AssignReal(Slot(self, slot::dark), 0);
}

void mvl_Object_o_time_machine_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_Collision_0");
  f.Line(1);
  if (!ReadTrigger(self, other, slot::ready)) return;
  f.Line(2);
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  AssignReal(Slot(self, slot::txt), box);
  HoldHero(other);
  f.Line(3);
  RValue* moon = GlobalSlot(gslot::moon);
  // The machine starts only when gslot::moon is 1 and dark is 0. ready goes to 1 and moon is
  // cleared, so the glimmet is used up. The early return skips the refusal text and the ready -1
  // below.
  if (Equal(moon, 1) && Equal(Slot(self, slot::dark), 0)) {
    SetSlotStringOn(box, slot::varmsg, "Grubble sets the glimmet into the machine. With a click it comes alive.");
    AssignReal(Slot(self, slot::ready), 1);
    AssignReal(moon, 0);
    return;
  }
  f.Line(4);
  if (Equal(Slot(self, slot::dark), 0))
    SetSlotStringOn(box, slot::varmsg, "This looks like a time machine. Maybe a glimmet could get it running?");
  else
    SetSlotStringOn(box, slot::varmsg, "No idea what this is. It is too dark in here to see.");
  SetSlotStringOn(box, slot::name, "Grubble");
  f.Line(5);
  HoldHero(other);
  // ready -1 only lasts while the box is open, because Step_0 puts it back to 0 once no text box
  // is open. This lets the machine be read again.
  AssignReal(Slot(self, slot::ready), -1);
}

void mvl_Object_o_time_machine_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  if (Equal(ready, -1) && !TextBoxOpen(self, other)) AssignReal(ready, 0);

  f.Line(2);
  // Stage 1 waits for the text box to close. It then walks the player one pixel per step toward
  // the machine's x. Within 1 pixel (plus 1e-10 slack) the player stops and loses 0.05 alpha per
  // step, so from alpha 1 the hero vanishes after 20 steps and ready becomes 2.
  if (Equal(ready, 1) && !TextBoxOpen(self, other) && InstanceExists(self, other, obj::o_player)) {
    const double mx = BuiltinReal(self, bvar::x);
    const double px = BuiltinRealOn(obj::o_player, bvar::x);
    if (px < mx - 1 - 1e-10) {
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 1);
    } else if (px > mx + 1 + 1e-10) {
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, -1);
    } else {
      f.Line(3);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
      const double alpha = BuiltinRealOn(obj::o_player, bvar::image_alpha) - 0.05;
      SetBuiltinRealOn(obj::o_player, bvar::image_alpha, alpha);
      if (alpha <= 1e-10) {
        f.Line(4);
        SetBuiltinRealOn(obj::o_player, bvar::visible, 0);
        AssignReal(ready, 2);
        SoundPs(self, other, snd::snd_timemachine_door, 0, 0);
        // The hud's special_fade is touched only if a hud exists, so the sequence runs without
        // one.
        if (InstanceExists(self, other, obj::o_hud)) SetSlotRealOn(obj::o_hud, slot::special_fade, 1);
      }
    }
  }

  f.Line(5);
  // Stage 3 is set by Step_2 when the door animation ends. It runs once, because ready moves to 4
  // at once. It brings the machine to depth -50, swaps the music for the travel sound, and starts
  // alarm 0 (a ring every 10 steps) and alarm 1 (stage 5 after 180 steps).
  if (Equal(ready, 3)) {
    AssignReal(ready, 4);
    SetBuiltinReal(self, bvar::depth, -50);
    StopAllMusic(self, other);
    SoundPs(self, other, snd::snd_timetravel, 0, 0);
    SetBuiltinReal(self, bvar::alarm, 10, 0);
    SetBuiltinReal(self, bvar::alarm, 180, 1);
  }

  f.Line(6);
  if (Equal(ready, 5)) {
    RValue* bga = Slot(self, slot::bga);
    // bga rises 0.005 per step, so the white overlay takes 200 steps to reach full.
    AssignReal(bga, Real(bga) + 0.005);
    if (GreaterEqual(bga, 1)) {
      AssignReal(bga, 1);
      // speed is read before this step's move_towards_point. It is therefore 0 only if the
      // previous step ended within 2 px of the centre, and stage 6 needs both the full white and
      // the finished glide.
      if (BuiltinReal(self, bvar::speed) == 0) AssignReal(ready, 6);
    }
    f.Line(7);
    Value cx(BuiltinReal(self, bvar::room_width) / 2), cy(BuiltinReal(self, bvar::room_height) / 2), one(1.0),
        r(0.0), mx, my;
    // move_towards_point sets speed 1 again on each step. The distance check below zeroes it once
    // the machine is within 2 px of the room centre.
    Call(self, other, r, bfn::move_towards_point, {cx, cy, one});
    f.Line(8);
    GetBuiltin(self, bvar::x, mx);
    GetBuiltin(self, bvar::y, my);
    Value d(0.0);
    Call(self, other, d, bfn::point_distance, {mx, my, cx, cy});
    if (LessEqual(d, 2)) SetBuiltinReal(self, bvar::speed, 0);
  }

  f.Line(9);
  if (Equal(ready, 6)) {
    RValue* trip = Slot(self, slot::trip);
    // trip rises 0.01 per step, reaching 1 after 100 steps. Then the first side ring appears 32 px
    // to the right, and alarm 2 starts the pulse sequence 40 steps later.
    AssignReal(trip, Real(trip) + 0.01);
    if (GreaterEqual(trip, 1)) {
      AssignReal(trip, 1);
      AssignReal(ready, 7);
      InstanceCreate(BuiltinReal(self, bvar::x) + 32, BuiltinReal(self, bvar::y), obj::o_time_ring2);
      SetBuiltinReal(self, bvar::alarm, 40, 2);
    }
  }

  f.Line(10);
  // SetPlayerWin(2) is repeated on every step while any stage above 0 runs and a player exists.
  if (Greater(ready, 0) && InstanceExists(self, other, obj::o_player)) SetPlayerWin(2);

  f.Line(11);
  // Stage 8 is set by Alarm_2. The machine's alpha falls 0.005 per step, 200 steps from 1. Setting
  // ready to 9 makes the room fade get created only once.
  if (Equal(ready, 8)) {
    const double alpha = BuiltinReal(self, bvar::image_alpha) - 0.005;
    SetBuiltinReal(self, bvar::image_alpha, alpha);
    if (alpha <= 1e-10) {
      f.Line(12);
      AssignReal(ready, 9);
      SetBuiltinReal(self, bvar::image_alpha, 0);
      const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
      SetSlotRealOn(go, slot::color, MakeColour(241, 250, 192));
      SetSlotRealOn(go, slot::myroom, room::rm_intro3);
    }
  }
}

// Step_2 runs every step. bgi counts steps for the flicker frame in Draw_0. From stage 3 the
// activate sprite plays at 0.25. Below stage 3 the off sprite is used: image_single 0 at stage 0
// or less, image_single 1 at stage 1, and the door animation at stage 2.
void mvl_Object_o_time_machine_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_Step_2");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  RValue* bgi = Slot(self, slot::bgi);
  AssignReal(bgi, Real(bgi) + 1);
  f.Line(2);
  if (GreaterEqual(ready, 3)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_activate);
    SetBuiltinReal(self, bvar::image_speed, 0.25);
    return;
  }
  f.Line(3);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_timemachine_off);
  if (LessEqual(ready, 0)) {
    SetBuiltinReal(self, bvar::image_single, 0);
  } else if (Equal(ready, 2)) {
    f.Line(4);
    // The door animation starts at frame 1 or later and advances 0.3 per step. Once it passes the
    // last frame, ready becomes 3, which Step_0 picks up on the next step. With image_number 5,
    // frame 4.0 after 10 steps is not past 4, and 4.3 after 11 steps is.
    if (BuiltinReal(self, bvar::image_index) < 1 - 1e-10) SetBuiltinReal(self, bvar::image_index, 1);
    const double frame = BuiltinReal(self, bvar::image_index) + 0.3;
    SetBuiltinReal(self, bvar::image_index, frame);
    if (frame > BuiltinReal(self, bvar::image_number) - 1 + 1e-10) AssignReal(ready, 3);
  } else {
    f.Line(5);
    SetBuiltinReal(self, bvar::image_single, 1);
  }
}

void mvl_Object_o_time_machine_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_Alarm_0");
  f.Line(1);
  // Alarm_0 spawns a ring 8 px above the machine and rearms itself every 10 steps, so the rings
  // never stop once started.
  InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y) - 8, obj::o_time_ring);
  f.Line(2);
  SetBuiltinReal(self, bvar::alarm, 10, 0);
}

void mvl_Object_o_time_machine_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_Alarm_1");
  f.Line(1);
  // Alarm_1 fires 180 steps after stage 4 begins and switches to stage 5.
  AssignReal(Slot(self, slot::ready), 5);
}

void mvl_Object_o_time_machine_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_time_machine_Alarm_2");
  // The side-ring pulse: the side of each ring and the wait after it, by
  // the count of pulses so far.
  static constexpr struct {
    double dx;
    double wait;
  } kPulse[] = {{-32, 40}, {32, 40}, {-32, 25}, {32, 25}, {-32, 25}, {32, 25}, {-32, 25}, {32, 25}, {-32, 10}};
  // ring counts pulses. For a ring of 8, the loop spawns the left ring and sets 9. The checks
  // below then run in the same call: 9 goes to 10 with a right ring and stage 8, and 10 goes back
  // to 9 with a left ring. After that, every call at 9 spawns one ring on each side and leaves
  // ring at 9.
  RValue* ring = Slot(self, slot::ring);
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  f.Line(1);
  for (int32_t i = 0; i < 9; i++) {
    if (Equal(ring, i)) {
      InstanceCreate(x + kPulse[i].dx, y, obj::o_time_ring2);
      AssignReal(ring, i + 1);
      SetBuiltinReal(self, bvar::alarm, kPulse[i].wait, 2);
      break;
    }
  }
  f.Line(2);
  if (Equal(ring, 9)) {
    AssignReal(ring, 10);
    InstanceCreate(x + 32, y, obj::o_time_ring2);
    SetBuiltinReal(self, bvar::alarm, 10, 2);
    RValue* ready = Slot(self, slot::ready);
    // This guard keeps a stage of 8 or 9 from being set back, since this branch repeats every 10
    // steps.
    if (Less(ready, 8)) AssignReal(ready, 8);
  }
  f.Line(3);
  if (Equal(ring, 10)) {
    AssignReal(ring, 9);
    InstanceCreate(x - 32, y, obj::o_time_ring2);
    SetBuiltinReal(self, bvar::alarm, 10, 2);
  }
}

// Draw layers, from back to front: the white overlay at alpha bga, the flicker sprite (frame bgi
// mod 25, alpha trip × 0.7, so at most 0.7), additive discs for every o_time_ring2, and the
// machine at its own alpha.
void mvl_Object_o_time_machine_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_time_machine_Draw_0");
  f.Line(1);
  const double bga = Real(Slot(self, slot::bga));
  if (bga > 1e-10) {
    DrawSetColour(0xFFFFFF);
    DrawSetAlpha(bga);
    DrawRectangle(0, 0, BuiltinReal(self, bvar::room_width), BuiltinReal(self, bvar::room_height), false);
    DrawSetAlpha(1);
    DrawSetColour(0xFFFFFF);
  }
  f.Line(2);
  const double trip = Real(Slot(self, slot::trip));
  if (trip > 1e-10) {
    const int32_t frame = int32_t(Real(Slot(self, slot::bgi))) % 25;
    DrawSpriteExt(self, spr::s_trippy_bg, frame, 0, 0, 1, 1, 0, 0xFFFFFF, trip * 0.7);
  }
  f.Line(3);
  if (InstanceExists(self, other, obj::o_time_ring2)) {
    // Inside the with-loop, self is each o_time_ring2 instance, so x, y, image_alpha and
    // image_xscale are the ring's own. The disc radius is 16 × the ring's xscale.
    for (WithLoop w(&self, &other, obj::o_time_ring2); w.Next();) {
      DrawSetBlendMode(1);
      DrawSetAlpha(BuiltinReal(self, bvar::image_alpha));
      DrawSetColour(0xFFFFFF);
      Value r(0.0), rx, ry, rad(16 * BuiltinReal(self, bvar::image_xscale)), filled(0.0);
      GetBuiltin(self, bvar::x, rx);
      GetBuiltin(self, bvar::y, ry);
      Call(self, other, r, bfn::draw_circle, {rx, ry, rad, filled});
      DrawSetAlpha(1);
      DrawSetColour(0xFFFFFF);
      DrawSetBlendMode(0);
    }
  }
  f.Line(4);
  DrawSetAlpha(BuiltinReal(self, bvar::image_alpha));
  DrawSelf(self);
  DrawSetAlpha(1);
  DrawSetColour(0xFFFFFF);
}
