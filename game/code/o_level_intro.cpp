// o_level_intro: the act card. Once the transition that led here has gone it
// plays the act's jingle head, fades its title in, waits for the head to end
// and a confirm key, fades title and loop out and wipes to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {
// These are the four tracks Alarm 1 can start. The fade-out and the stop go through all four
// whatever intro is, so only the one actually playing is affected.
constexpr int32_t kLoops[] = {snd::mus_intro_b_loop, snd::mus_intro_c, snd::mus_intro_d_loop, snd::mus_intro_e};

// True while any of the three head tracks plays. Step and Draw wait for it to be false before they
// accept a key or show the prompt.
bool HeadPlaying(CInstance* self, CInstance* other) {
  return SoundPlaying(self, other, snd::mus_intro_a) || SoundPlaying(self, other, snd::mus_intro_b) ||
         SoundPlaying(self, other, snd::mus_intro_d);
}

// Either wipe object counts as a transition in progress.
bool TransitionRunning(CInstance* self, CInstance* other) {
  return InstanceExists(self, other, obj::o_nextroom) || InstanceExists(self, other, obj::o_goroom_fade);
}
}  // namespace

void mvl_Object_o_level_intro_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_level_intro_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg), "ACT -1##You must have cheated to see this.");
  AssignReal(Slot(self, slot::bgcolor), 16777215);
  AssignReal(Slot(self, slot::color), 0);
  // intro selects the act. 0 and 1 play head b then loop b, 2 plays head a then loop c, 3 plays
  // head d then loop d, and 4 plays head a then loop e, plus the colour cycle and the wipe to
  // rm_outside_3.
  AssignReal(Slot(self, slot::intro), 0);
  f.Line(2);
  SoundGain(self, other, snd::mus_intro_b_loop, 1, 0);
  SoundGain(self, other, snd::mus_intro_c, 1, 0);
  SoundGain(self, other, snd::mus_intro_d, 1, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::fade), 0);
  AssignReal(Slot(self, slot::wait), 0);
  AssignReal(Slot(self, slot::bflash), 0);
  AssignReal(Slot(self, slot::c_ready), 0);
  AssignReal(Slot(self, slot::c_sat), 0);
  AssignReal(Slot(self, slot::c_hue), 0);
  AssignReal(Slot(self, slot::c_lum), 255);
  f.Line(4);
  // Alarm 0 sets wait to 1 after 2 steps. Alarm 2 starts the 8-step prompt blink.
  SetBuiltinReal(self, bvar::alarm, 2, 0);
  SetBuiltinReal(self, bvar::alarm, 8, 2);
  f.Line(5);
  // music_distort is the pitch used by act 1's wobble. Starting at 1 keeps head b and loop b at
  // normal pitch.
  AssignReal(Slot(self, slot::music_distort), 1);
  AssignReal(Slot(self, slot::distort_up), 0);
  SoundPitch(self, other, snd::mus_intro_b, 1);
  SoundPitch(self, other, snd::mus_intro_b_loop, 1);
}

void mvl_Object_o_level_intro_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_level_intro_Alarm_0");
  f.Line(1);
  // wait holds the card's state: 1 waits for transitions to end, 2 fades in, 3 waits for a key, 4
  // fades out, 5 hands over.
  AssignReal(Slot(self, slot::wait), 1);
}

void mvl_Object_o_level_intro_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_level_intro_Alarm_1");
  RValue* intro = Slot(self, slot::intro);
  f.Line(1);
  // This fires 372 or 384 steps after the head starts and starts the loop that follows that head.
  if (LessEqual(intro, 1)) SoundPs(self, other, snd::mus_intro_b_loop, 0, 1);
  f.Line(2);
  if (Equal(intro, 2)) SoundPs(self, other, snd::mus_intro_c, 0, 1);
  f.Line(3);
  if (Equal(intro, 3)) SoundPs(self, other, snd::mus_intro_d_loop, 0, 1);
  f.Line(4);
  if (Equal(intro, 4)) SoundPs(self, other, snd::mus_intro_e, 0, 1);
}

void mvl_Object_o_level_intro_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_level_intro_Alarm_2");
  f.Line(1);
  // bflash toggles every 8 steps until wait passes 3; after that this alarm no longer rearms, so
  // the blink stops.
  if (LessEqual(Slot(self, slot::wait), 3)) {
    f.Line(2);
    RValue* flash = Slot(self, slot::bflash);
    AssignReal(flash, Equal(flash, 0) ? 1 : 0);
    f.Line(3);
    SetBuiltinReal(self, bvar::alarm, 8, 2);
  }
}

void mvl_Object_o_level_intro_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_level_intro_Step_0");
  RValue* intro = Slot(self, slot::intro);
  RValue* wait = Slot(self, slot::wait);
  RValue* fade = Slot(self, slot::fade);

  f.Line(1);
  // The colour cycle runs only in act 4, and only while no o_nextroom exists.
  if (Equal(intro, 4) && !InstanceExists(self, other, obj::o_nextroom)) {
    RValue* ready = Slot(self, slot::c_ready);
    RValue* sat = Slot(self, slot::c_sat);
    RValue* hue = Slot(self, slot::c_hue);
    f.Line(2);
    // sat climbs 0.1 a step and reaches 20 after 200 steps. ready then goes from 1 to 2 within
    // that same step, and from then on hue climbs 0.1 a step.
    if (Equal(ready, 0)) {
      AssignReal(sat, Real(sat) + 0.1);
      if (GreaterEqual(sat, 20)) {
        AssignReal(sat, 20);
        AssignReal(ready, 1);
      }
    }
    f.Line(3);
    if (Equal(ready, 1)) AssignReal(ready, 2);
    f.Line(4);
    if (Equal(ready, 2)) AssignReal(hue, Real(hue) + 0.1);
    f.Line(5);
    // The background uses value c_lum, 255. The text uses saturation sat times 12, which is 240 at
    // full, with value 80, so both shift hue together.
    Value bg(0.0), c(0.0), sat12(Real(sat) * 12), v80(80.0);
    Call(self, other, bg, bfn::make_color_hsv, {hue, sat, Slot(self, slot::c_lum)});
    AssignCopy(Slot(self, slot::bgcolor), bg);
    SetBuiltin(self, bvar::background_color, bg);
    f.Line(6);
    Call(self, other, c, bfn::make_color_hsv, {hue, sat12, v80});
    AssignCopy(Slot(self, slot::color), c);
  }

  f.Line(7);
  // Moving wait to 2 makes this branch run once per visit to state 1. The global music is stopped
  // before the head starts.
  if (!TransitionRunning(self, other) && Equal(wait, 1)) {
    AssignReal(wait, 2);
    Value r(0.0);
    Call(self, other, r, bfn::audio_stop_sound, {GlobalSlot(gslot::music)});
    f.Line(8);
    if (Equal(intro, 0) || Equal(intro, 1)) {
      SoundPs(self, other, snd::mus_intro_b, 0, 0);
      SetBuiltinReal(self, bvar::alarm, 372, 1);
    } else if (Equal(intro, 2) || Equal(intro, 4)) {
      SoundPs(self, other, snd::mus_intro_a, 0, 0);
      SetBuiltinReal(self, bvar::alarm, 372, 1);
    } else if (Equal(intro, 3)) {
      SoundPs(self, other, snd::mus_intro_d, 0, 0);
      SetBuiltinReal(self, bvar::alarm, 384, 1);
    }
  }

  f.Line(9);
  if (Equal(wait, 2)) {
    // The fade-in of 0.005 a step takes 200 steps.
    AssignReal(fade, Real(fade) + 0.005);
    if (GreaterEqual(fade, 1)) {
      AssignReal(fade, 1);
      AssignReal(wait, 3);
    }
  }

  f.Line(10);
  // A key press is ignored until the head has finished playing.
  if (Equal(wait, 3) && !HeadPlaying(self, other) &&
      (KeyPressed(self, other, gslot::key_A) || KeyPressed(self, other, gslot::key_start))) {
    AssignReal(wait, 4);
    SoundPs(self, other, snd::snd_select, 0, 0);
  }

  f.Line(11);
  if (Equal(wait, 4)) {
    // The fade-out of 0.0025 a step takes 400 steps, and each loop's gain follows fade down to 0.
    AssignReal(fade, Real(fade) - 0.0025);
    for (int32_t loop : kLoops) SoundGain(self, other, loop, Real(fade), 0);
    if (LessEqual(fade, 0)) {
      AssignReal(wait, 5);
      AssignReal(fade, 0);
    }
  }

  f.Line(12);
  if (Equal(wait, 5)) {
    // wait returns to 1, but the transition created just below makes TransitionRunning true, so
    // the head branch does not run while that transition exists.
    AssignReal(wait, 1);
    for (int32_t loop : kLoops) {
      StopSound(self, other, loop);
      // Gains go back to 1 after stopping, so the next play starts at full volume.
      SoundGain(self, other, loop, 1, 0);
    }
    f.Line(13);
    // Act 4 leaves through o_goroom_fade to rm_outside_3. The other acts leave through o_nextroom
    // in the card's current bgcolor.
    if (Equal(intro, 4)) {
      const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
      AssignReal(Slot(self, slot::ngo), go);
      SetSlotRealOn(go, slot::color, 16777215);
      SetSlotRealOn(go, slot::myroom, room::rm_outside_3);
    } else {
      const int32_t go = InstanceCreate(0, 0, obj::o_nextroom);
      AssignReal(Slot(self, slot::ngo), go);
      SetSlotOn(go, slot::color, Slot(self, slot::bgcolor));
    }
  }

  f.Line(14);
  // Act 1 wobbles the pitch by 0.001 a step between about 0.98 and 1.02. The first rise from 1
  // takes 21 steps, and each swing after that takes about 42.
  if (Equal(intro, 1)) {
    RValue* distort = Slot(self, slot::music_distort);
    RValue* up = Slot(self, slot::distort_up);
    if (Equal(up, 0)) {
      AssignReal(distort, Real(distort) + 0.001);
      if (Greater(distort, 1.02)) AssignReal(up, 1);
    } else {
      AssignReal(distort, Real(distort) - 0.001);
      if (Less(distort, 0.98)) AssignReal(up, 0);
    }
    f.Line(15);
    SoundPitch(self, other, snd::mus_intro_b, Real(distort));
    SoundPitch(self, other, snd::mus_intro_b_loop, Real(distort));
  }
}

void mvl_Object_o_level_intro_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_level_intro_Draw_0");
  f.Line(1);
  const int32_t colour = int32_t(Real(Slot(self, slot::color)));
  // fade is the title's alpha, so the title fades in during state 2 and out during state 4.
  StoryDrawCentred(self, other, font::ft_intro, colour, Real(Slot(self, slot::fade)), Slot(self, slot::msg));
  f.Line(4);
  // The prompt circle near the bottom-right corner shows in state 3 once the head has ended. It is
  // hidden in every other bflash phase, so it blinks.
  if (Equal(Slot(self, slot::wait), 3) && !HeadPlaying(self, other) && Equal(Slot(self, slot::bflash), 0)) {
    Value dx(BuiltinReal(self, bvar::room_width) - 8), dy(BuiltinReal(self, bvar::room_height) - 8), rad(3.0),
        filled(0.0);
    Value r(0.0);
    Call(self, other, r, bfn::draw_circle, {dx, dy, rad, filled});
  }
  f.Line(5);
  DrawSetColour(0xFFFFFF);
  DrawSetAlpha(1);
}
