// o_fridge: the lab's fridge. In the light its first reading opens the door
// and the hero holds up the glimmet kept inside; the confirm key tells that
// he took it (and ate the ice-cream). In the dark it stays shut.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The ice-cream remark, alone on later readings and the glimmet narration's
// second half.
#define FRIDGE_ICE_CREAM "There is some ice-cream in#there too. Grubble eats it.#It tastes like a freezer."

void mvl_Object_o_fridge_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fridge_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  // used turns 1 once a reading finishes in the light. reading is the stage: 0 idle, 1 door
  // opening, 2 waiting for confirm, 3 text box open. A nonzero dark keeps the door shut.
  AssignReal(Slot(self, slot::used), 0);
  AssignReal(Slot(self, slot::reading), 0);
  AssignReal(Slot(self, slot::dark), 0);
}

void mvl_Object_o_fridge_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fridge_Alarm_0");
  f.Line(1);
  // Two steps after the door opens, this moves reading from 1 to 2; only then does Step accept the
  // confirm key.
  AssignReal(Slot(self, slot::reading), 2);
}

void mvl_Object_o_fridge_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_fridge_Alarm_1");
  f.Line(1);
  // Puffs come only while the frame is at least 1, with a 1e-10 allowance for float error. Each
  // puff spawns 16 right and 8 above the fridge, drifts left at 0.25 to 0.5, has a random angle
  // and alpha from 0.2 to 1.0. The alarm re-arms itself every 10 steps.
  if (BuiltinReal(self, bvar::image_index) >= 1 - 1e-10) {
    f.Line(2);
    const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
    const int32_t puff = InstanceCreate(x + 16, y - 8, obj::o_breath);
    const double drift = Random(0.25);
    SetBuiltinRealOn(puff, bvar::hspeed, -0.25 - drift);
    const double angle = Random(360);
    SetBuiltinRealOn(puff, bvar::image_angle, angle);
    const double alpha = Random(0.8);
    SetBuiltinRealOn(puff, bvar::image_alpha, 0.2 + alpha);
    f.Line(3);
    SetBuiltinReal(self, bvar::alarm, 10, 1);
  }
}

void mvl_Object_o_fridge_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fridge_Step_0");
  RValue* reading = Slot(self, slot::reading);
  f.Line(1);
  // Confirming needs the shown item to have stopped moving (vspeed 0) and the item fanfare to have
  // finished, besides stage 2.
  if (InstanceExists(self, other, obj::o_object_obtain) && KeyPressed(self, other, gslot::key_A) &&
      Equal(reading, 2) && BuiltinRealOn(obj::o_object_obtain, bvar::vspeed) == 0 &&
      !SoundPlaying(self, other, snd::snd_specialitem)) {
    f.Line(2);
    const int32_t box = OpenTextBox(
"Grubble finds the glimmet#in the fridge and takes it#with him.#" FRIDGE_ICE_CREAM);
    AssignReal(Slot(self, slot::txt), box);
    f.Line(3);
    // Global moon set to 1 records that the glimmet was taken.
    AssignReal(GlobalSlot(gslot::moon), 1);
    AssignReal(reading, 3);
    f.Line(4);
    // Clears the press so it is used up by this confirm.
    KeyClear(self, other, gslot::key_A);
    f.Line(5);
    Value r(0.0), ev(0.0);
    // Runs user event 0 on each o_object_obtain.
    for (WithLoop w(&self, &other, obj::o_object_obtain); w.Next();) Call(self, other, r, bfn::event_user, {ev});
  }
  f.Line(6);
  // Any of the three texts returns the fridge to idle once it closes. used is set only outside the
  // dark, so a dark reading leaves the glimmet still to be found.
  if (Equal(reading, 3) && !TextBoxOpen(self, other)) {
    AssignReal(reading, 0);
    f.Line(7);
    if (Equal(Slot(self, slot::dark), 0)) AssignReal(Slot(self, slot::used), 1);
  }
}

void mvl_Object_o_fridge_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fridge_Collision_0");
  f.Line(1);
  // Returns early unless ReadTrigger reports a reading on the reading slot.
  if (!ReadTrigger(self, other, slot::reading)) return;
  RValue* used = Slot(self, slot::used);
  RValue* dark = Slot(self, slot::dark);
  f.Line(2);
  // First reading in the light: door sound, hero held, fanfare, and the glimmet shown 16 left and
  // 32 above the hero.
  if (Equal(used, 0) && Equal(dark, 0)) {
    SoundPs(self, other, snd::snd_door_open, 0, 0);
    f.Line(3);
    HoldHero(other, 3);
    f.Line(4);
    SoundPs(self, other, snd::snd_specialitem, 0, 0);
    f.Line(5);
    const double hx = BuiltinReal(other, bvar::x), hy = BuiltinReal(other, bvar::y);
    const int32_t item = InstanceCreate(hx - 16, hy - 32, obj::o_object_obtain);
    SetBuiltinRealOn(item, bvar::sprite_index, spr::s_glimmet);
    f.Line(6);
    AssignReal(Slot(self, slot::reading), 1);
    // image_single 1 shows the open-door frame, which also lets Alarm_1 make puffs.
    SetBuiltinReal(self, bvar::image_single, 1);
    f.Line(7);
    // Alarm 1 starts the cold puffs and alarm 0 opens the confirm stage, both two steps later; the
    // key press is cleared between them so the opening press cannot confirm.
    SetBuiltinReal(self, bvar::alarm, 2, 1);
    KeyClear(self, other, gslot::key_A);
    SetBuiltinReal(self, bvar::alarm, 2, 0);
    return;
  }
  f.Line(8);
  // In the dark before the glimmet is taken, the door stays shut and only the too-dark remark is
  // shown.
  if (Equal(used, 0)) {
    const int32_t box = OpenTextBox("What is this thing?#It is far too dark in here to tell.", "Grubble");
    AssignReal(Slot(self, slot::txt), box);
    HoldHero(other);
    AssignReal(Slot(self, slot::reading), 3);
    return;
  }
  f.Line(9);
  // After the glimmet is taken, each later reading shows only the ice-cream remark.
  const int32_t box = OpenTextBox(FRIDGE_ICE_CREAM);
  AssignReal(Slot(self, slot::txt), box);
  HoldHero(other);
  AssignReal(Slot(self, slot::reading), 3);
}
