// o_end_event: the zone of Mr. Rodo's scene at the end of the chapter. The
// hero walks in, Mr. Rodo talks, the screen goes black while a resting
// jingle plays, and the hero comes out of it with five more hit points and
// the jetpack; a last word on how to fly and the zone lets him go.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Speaker name passed with every text box.
#define RODO "Mr. Rodo"

void mvl_Object_o_end_event_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_end_event_Create_0");
  f.Line(1);
  // ready is the scene's stage, 0 until the first touch; fade is the alpha of the black cover that
  // Draw_0 paints.
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::fade), 0);
}

void mvl_Object_o_end_event_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_end_event_Alarm_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // These checks run in order within one call, so stage 2 sets 3, the next check opens the
  // greeting at once, and the stage ends at 4.
  if (Equal(ready, 2)) {
    SetBuiltinRealOn(obj::o_mrtodd, bvar::image_index, 1);
    AssignReal(ready, 3);
  }
  f.Line(2);
  if (Equal(ready, 3)) {
    OpenTextBox("Oh! Hello there.#I did not even notice you#come in.", RODO);
    AssignReal(ready, 4);
  }
  f.Line(3);
  if (Equal(ready, 5)) {
    OpenTextBox(
        "Wait a moment...#I know that face.##"
        "You are the volunteer from#a year ago!##"
        "After the portal machine#test, we all believed you#were dead!",
        RODO);
    AssignReal(ready, 6);
  }
  f.Line(4);
  if (Equal(ready, 7)) {
    OpenTextBox(
        "But never mind that.#We have bigger problems.##"
        "And you look strong enough#to help. Take some of#my equipment.#"
        "You will need it to win#this battle.",
        RODO);
    AssignReal(ready, 8);
  }
  f.Line(5);
  // Stage 9 comes once the screen is black: the music pauses and the rest jingle plays.
  if (Equal(ready, 9)) {
    Value r(0.0);
    CallScript(mvl_Script_pause_music, self, other, r, {});
    SoundPs(self, other, snd::snd_rest, 0, 0);
    AssignReal(ready, 10);
  }
}

void mvl_Object_o_end_event_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_end_event_Step_2");
  f.Line(1);
  // Every end step after the first touch keeps the player's win at 2, holding the player until
  // stage 13 resets it to 0 and destroys the zone.
  if (Greater(Slot(self, slot::ready), 0)) SetSlotRealOn(obj::o_player, slot::win, 2);
}

void mvl_Object_o_end_event_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_end_event_Step_0");
  f.Line(1);
  // Nothing advances while a text box is open, so each stage that follows a box waits for it to
  // close.
  if (TextBoxOpen(self, other)) return;
  RValue* ready = Slot(self, slot::ready);
  RValue* fade = Slot(self, slot::fade);
  f.Line(2);
  // Stages 1, 4 and 6 each start alarm 0 for 30, 60 or 120 steps and move to a stage that Alarm_0
  // acts on.
  if (Equal(ready, 1)) {
    SetBuiltinReal(self, bvar::alarm, 30, 0);
    AssignReal(ready, 2);
  }
  f.Line(3);
  if (Equal(ready, 4)) {
    SetBuiltinReal(self, bvar::alarm, 60, 0);
    AssignReal(ready, 5);
  }
  f.Line(4);
  if (Equal(ready, 6)) {
    SetBuiltinReal(self, bvar::alarm, 120, 0);
    AssignReal(ready, 7);
  }
  f.Line(5);
  if (Equal(ready, 8)) {
    // fade rises by 0.02 per step, 50 steps to full black, then is capped at 1 and alarm 0 brings
    // stage 9 after 30 steps.
    AssignReal(fade, Real(fade) + 0.02);
    if (GreaterEqual(fade, 1)) {
      AssignReal(fade, 1);
      SetBuiltinReal(self, bvar::alarm, 30, 0);
      AssignReal(ready, 9);
    }
  }
  f.Line(6);
  // Stage 10 waits for the rest jingle to end before healing.
  if (Equal(ready, 10) && !SoundPlaying(self, other, snd::snd_rest)) {
    SoundPs(self, other, snd::snd_heal, 0, 0);
    f.Line(7);
    SetSlotRealOn(obj::o_player, slot::hp, SlotRealOn(obj::o_player, slot::hp) + 5);
    AssignReal(GlobalSlot(gslot::jetpack), 1);
    f.Line(8);
    const double px = BuiltinRealOn(obj::o_player, bvar::x), py = BuiltinRealOn(obj::o_player, bvar::y);
    InstanceCreate(px, py - 8, obj::o_ring_explode);
    AssignReal(ready, 11);
  }
  f.Line(9);
  if (Equal(ready, 11)) {
    // The screen clears at the same 0.02 per step.
    AssignReal(fade, Real(fade) - 0.02);
    if (LessEqual(fade, 0)) {
      AssignReal(fade, 0);
      AssignReal(ready, 12);
    }
  }
  f.Line(10);
  if (Equal(ready, 12)) {
    Value r(0.0);
    CallScript(mvl_Script_resume_music, self, other, r, {});
    OpenTextBox(
        "Ice-cream for energy, and#my jetpack! Good luck out#there, volunteer.#"
        "To fly, jump first.#Then move in any of the#four directions.",
        RODO);
    AssignReal(ready, 13);
    // Returning here keeps stage 13 from running in the same step; the next step's box check then
    // holds it until the last box closes.
    return;
  }
  f.Line(11);
  if (Equal(ready, 13)) {
    AssignReal(ready, 0);
    SetSlotRealOn(obj::o_player, slot::win, 0);
    InstanceDestroy(self, other);
  }
}

void mvl_Object_o_end_event_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_end_event_Collision_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Only the first touch starts the scene; later touches see a nonzero ready.
  if (!Equal(ready, 0)) return;
  AssignReal(ready, 1);
  f.Line(2);
  AssignReal(Slot(other, slot::_add), 0);
  AssignReal(Slot(other, slot::win), 2);
  SetBuiltinReal(other, bvar::hspeed, 0);
  f.Line(3);
  OpenTextBox(
      "Rations, check.#Batteries, check.#Spare socks, check.#"
      "All that is missing is my#magic sword. I broke it#months ago. Such a shame.",
      RODO);
}

void mvl_Object_o_end_event_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_end_event_Draw_0");
  RValue* fade = Slot(self, slot::fade);
  f.Line(1);
  // Colour and alpha go back to white and 1 whether or not the cover was drawn.
  if (Greater(fade, 0)) {
    DrawSetAlpha(Real(fade));
    DrawSetColour(0);
    DrawRectangle(0, 0, BuiltinReal(self, bvar::room_width), BuiltinReal(self, bvar::room_height), false);
  }
  f.Line(2);
  DrawSetColour(0xFFFFFF);
  DrawSetAlpha(1);
}
