// o_portal_machine: the engine-driven machine at the end of the forest. Its
// first reading starts it: a roar, shaking, exhaust, the engine note climbs
// and settles and a portal rises above it. Afterwards it hums on, and a
// reading only describes the engine.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// ready drives the sequence: 1 after a reading, 2 while starting, 3 while the pitch climbs, 4
// while it settles, 5 and 6 around the announcement, and 0 when idle. on stays 0 until the first
// full run is over.
void mvl_Object_o_portal_machine_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_portal_machine_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg),
      "Grubble feeds the machine#the glimmet he brought back#from the past.#"
      "It fires up!");
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(3);
  AssignString(Slot(self, slot::name), "");
  f.Line(4);
  AssignReal(Slot(self, slot::on), 0);
  f.Line(5);
  AssignReal(Slot(self, slot::e_pitch), 1.1);
}

// Each puff starts at (x+28, y+27). It moves right at between 2 and 3 px per step, with a random
// angle and an alpha between 0.2 and 1.0. The alarm re-arms itself, so puffs keep coming every 4
// steps once started.
void mvl_Object_o_portal_machine_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_portal_machine_Alarm_1");
  f.Line(1);
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  const int32_t puff = InstanceCreate(x + 28, y + 27, obj::o_breath);
  f.Line(2);
  const double drift = Random(1);
  SetBuiltinRealOn(puff, bvar::hspeed, 2 + drift);
  const double angle = Random(360);
  SetBuiltinRealOn(puff, bvar::image_angle, angle);
  const double alpha = Random(0.8);
  SetBuiltinRealOn(puff, bvar::image_alpha, 0.2 + alpha);
  f.Line(3);
  SetBuiltinReal(self, bvar::alarm, 4, 1);
}

// Step_0 sets this alarm 1 step after the start. Moving ready to 3 begins the pitch climb.
void mvl_Object_o_portal_machine_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_machine_Alarm_0");
  f.Line(1);
  SoundPs(self, other, snd::snd_v8engine, 0, 1);
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 3);
}

void mvl_Object_o_portal_machine_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_machine_Step_2");
  f.Line(1);
  // The hero is held every end step while the sequence runs, as long as a player exists.
  if (Greater(Slot(self, slot::ready), 0) && InstanceExists(self, other, obj::o_player)) HoldHero(nullptr);
}

void mvl_Object_o_portal_machine_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_machine_Step_0");
  f.Line(1);
  // Nothing advances while a text box is open. ready 1 waits for the reading to close, and ready 6
  // waits for the announcement.
  if (TextBoxOpen(self, other)) return;
  RValue* ready = Slot(self, slot::ready);
  RValue* pitch = Slot(self, slot::e_pitch);
  f.Line(2);
  // After the first run has set on, a reading just sends ready back to 0.
  if (Equal(ready, 1)) {
    if (Equal(Slot(self, slot::on), 0)) {
      f.Line(3);
      AssignReal(ready, 2);
      SoundPs(self, other, snd::snd_engine_start, 0, 0);
      SetBuiltinReal(self, bvar::alarm, 1, 0);
      SetBuiltinReal(self, bvar::alarm, 4, 1);
      StopAllMusic(self, other);
      SoundPitch(self, other, snd::snd_v8engine, Real(pitch));
    } else {
      f.Line(4);
      AssignReal(ready, 0);
    }
  } else if (Equal(ready, 3)) {
    f.Line(5);
    SoundPitch(self, other, snd::snd_v8engine, Real(pitch));
    // The current pitch is applied before it is raised. From 1.1 it goes past 1.2 after about 10
    // steps, is clamped, and the portal is made 16 px below the machine's y.
    AssignReal(pitch, Real(pitch) + 0.01);
    if (Greater(pitch, 1.2)) {
      AssignReal(pitch, 1.2);
      AssignReal(ready, 4);
      InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y) + 16, obj::o_portal);
    }
  } else if (Equal(ready, 4)) {
    f.Line(6);
    // The pitch falls 0.002 per step from 1.2 to 1, which takes about 100 steps.
    AssignReal(pitch, Real(pitch) - 0.002);
    if (LessEqual(pitch, 1)) {
      AssignReal(pitch, 1);
      AssignReal(ready, 5);
    }
    SoundPitch(self, other, snd::snd_v8engine, Real(pitch));
  } else if (Equal(ready, 5)) {
    f.Line(7);
    AssignReal(ready, 6);
    const int32_t box = OpenTextBox("A portal has appeared on top of the machine!", "");
    AssignReal(Slot(self, slot::txt), box);
  } else if (Equal(ready, 6)) {
    f.Line(8);
    // on 1 makes later readings show the steady message and skip the start-up. The player's win is
    // reset to 0.
    AssignReal(Slot(self, slot::on), 1);
    AssignReal(ready, 0);
    SetSlotRealOn(obj::o_player, slot::win, 0);
  }
}

void mvl_Object_o_portal_machine_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_machine_Collision_0");
  f.Line(1);
  if (!ReadTrigger(self, other, slot::ready)) return;
  f.Line(2);
  HoldHero(other);
  f.Line(3);
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  AssignReal(Slot(self, slot::txt), box);
  f.Line(4);
  // The start-up message is shown until on is set, and the steady one after that.
  if (Equal(Slot(self, slot::on), 0))
    SetSlotOn(box, slot::varmsg, Slot(self, slot::msg));
  else
    SetSlotStringOn(box, slot::varmsg, "The engine rumbles on, steady and warm.");
  f.Line(5);
  SetSlotOn(box, slot::name, Slot(self, slot::name));
  f.Line(6);
  // ready 1 lets Step_0 act once this box closes.
  AssignReal(Slot(self, slot::ready), 1);
}

void mvl_Object_o_portal_machine_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_machine_Other_5");
  f.Line(1);
  StopSound(self, other, snd::snd_v8engine);
}

void mvl_Object_o_portal_machine_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_portal_machine_Draw_0");
  RValue* ready = Slot(self, slot::ready);
  const int32_t sprite = static_cast<int32_t>(BuiltinReal(self, bvar::sprite_index));
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  f.Line(1);
  // The machine is drawn still before the start. While ready is 2 to 3 it shakes up to 1 px in
  // each direction. Otherwise, including after the start, it bobs down by up to 1 px.
  if (LessEqual(ready, 1) && Equal(Slot(self, slot::on), 0)) {
    DrawSelf(self);
  } else if (GreaterEqual(ready, 2) && LessEqual(ready, 3)) {
    f.Line(2);
    const double dx = Random(2);
    const double dy = Random(2);
    DrawSprite(self, sprite, 0, x - 1 + dx, y - 1 + dy);
  } else {
    f.Line(3);
    const double dy = Random(1);
    DrawSprite(self, sprite, 0, x, y + dy);
  }
}
