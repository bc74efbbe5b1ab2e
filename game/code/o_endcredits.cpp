// o_endcredits: the game's last scene. Rain under a gloomy sky, the hero's
// figure walking up to the statue and on out of the picture, the sky clearing,
// the sun and the moon circling, three characters crossing, and the ten
// credits pages fading in and out until the last one stands for good.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The rain's particle type, emitter and warm-up.
void MakeRain(CInstance* self, CInstance* other) {
  // Builds the rain at depth -10: line-shaped particles falling at 240 degrees, 6 to 10 pixels per
  // step, streamed 10 at a time along y 0 from x -600 to room width plus 600, so the slanted fall
  // still fills the whole room.
  Value made(0.0), done(0.0);
  static RValue kDepth = Const(-10), kLine = Const(3), kZero = Const(0), kSizeMin = Const(0.1),
                kSizeMax = Const(0.2), kAlpha = Const(0.7), kSpeedMin = Const(6), kSpeedMax = Const(10),
                kAngle = Const(240), kWhite = Const(16777215), kDrops = Const(10), kLeft = Const(-600);
  Call(self, other, made, bfn::part_system_create, {});
  // The system, type and emitter ids stay in slots: Step_0 lowers the type's alpha and Other_5
  // clears the system.
  AssignMove(Slot(self, slot::rain_system), made);
  RValue* system = Slot(self, slot::rain_system);
  Call(self, other, done, bfn::part_system_depth, {system, &kDepth});
  Call(self, other, made, bfn::part_type_create, {});
  AssignMove(Slot(self, slot::rain), made);
  RValue* rain = Slot(self, slot::rain);
  Call(self, other, done, bfn::part_type_shape, {rain, &kLine});
  Call(self, other, done, bfn::part_type_size, {rain, &kSizeMin, &kSizeMax, &kZero, &kZero});
  Call(self, other, done, bfn::part_type_alpha1, {rain, &kAlpha});
  Call(self, other, done, bfn::part_type_speed, {rain, &kSpeedMin, &kSpeedMax, &kZero, &kZero});
  Call(self, other, done, bfn::part_type_direction, {rain, &kAngle, &kAngle, &kZero, &kZero});
  Call(self, other, done, bfn::part_type_color1, {rain, &kWhite});
  Call(self, other, done, bfn::part_type_orientation, {rain, &kAngle, &kAngle, &kZero, &kZero, &kZero});
  Call(self, other, made, bfn::part_emitter_create, {system});
  AssignMove(Slot(self, slot::rain_emitter), made);
  RValue* emitter = Slot(self, slot::rain_emitter);
  Call(self, other, done, bfn::part_emitter_stream, {system, emitter, rain, &kDrops});
  Value right;
  AssignReal(right, BuiltinReal(self, bvar::room_width) + 600);
  Call(self, other, done, bfn::part_emitter_region, {system, emitter, &kLeft, right, &kZero, &kZero, &kLine, &kZero});
  // A hundred updates before the first frame, so the rain is already falling when the scene
  // appears.
  for (int32_t i = 0; i < 100; ++i) Call(self, other, done, bfn::part_system_update, {system});
}

}  // namespace

void mvl_Object_o_endcredits_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_endcredits_Create_0");
  Value r(0.0);
  f.Line(1);
  CallScript(mvl_Script_stop_music, self, other, r, {});
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::alpha), 0);
  AssignReal(Slot(self, slot::rain_volume), 0);
  AssignReal(Slot(self, slot::rain_alpha), 0.7);
  f.Line(3);
  // The rain sound starts silent and Step_0 raises its gain.
  SoundGain(self, other, snd::snd_rain, Real(Slot(self, slot::rain_volume)), 0);
  SoundPs(self, other, snd::snd_rain, 0, 1);
  f.Line(4);
  // my, the ending figure's starting y, is the line the three crossing characters walk on.
  AssignReal(Slot(self, slot::my), BuiltinRealOn(obj::o_player_ending, bvar::y));
  f.Line(5);
  AssignReal(Slot(self, slot::credit), 0);
  // credit is the page index; show is the page's fade stage: 0 hidden, 1 fading in, 2 holding, 3
  // fading out, 4 waiting.
  AssignReal(Slot(self, slot::show), 0);
  f.Line(6);
  MakeRain(self, other);
}

void mvl_Object_o_endcredits_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_endcredits_Alarm_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Each stage drives the figure: 1 starts the walk, 3 turns it around for 30 steps, 4 looks up
  // for 120, 5 stops looking for 30, 6 faces right again for 60, 7 walks on, and 9 starts the sky
  // clearing.
  if (Equal(ready, 1)) {
    SetBuiltinRealOn(obj::o_player_ending, bvar::hspeed, 2);
    AssignReal(ready, 2);
  } else if (Equal(ready, 3)) {
    f.Line(2);
    AssignReal(ready, 4);
    SetBuiltinRealOn(obj::o_player_ending, bvar::image_xscale, -1);
    SetBuiltinReal(self, bvar::alarm, 30, 0);
  } else if (Equal(ready, 4)) {
    f.Line(3);
    AssignReal(ready, 5);
    SetSlotRealOn(obj::o_player_ending, slot::lookup, 1);
    SetBuiltinReal(self, bvar::alarm, 120, 0);
  } else if (Equal(ready, 5)) {
    f.Line(4);
    AssignReal(ready, 6);
    SetSlotRealOn(obj::o_player_ending, slot::lookup, 0);
    SetBuiltinReal(self, bvar::alarm, 30, 0);
  } else if (Equal(ready, 6)) {
    f.Line(5);
    AssignReal(ready, 7);
    SetBuiltinRealOn(obj::o_player_ending, bvar::image_xscale, 1);
    SetBuiltinReal(self, bvar::alarm, 60, 0);
  } else if (Equal(ready, 7)) {
    f.Line(6);
    AssignReal(ready, 8);
    SetBuiltinRealOn(obj::o_player_ending, bvar::hspeed, 2);
  } else if (Equal(ready, 9)) {
    f.Line(7);
    AssignReal(ready, 10);
  }
}

void mvl_Object_o_endcredits_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_endcredits_Alarm_1");
  RValue* show = Slot(self, slot::show);
  f.Line(1);
  // After a page has held (show 2), the alarm starts its fade-out; after the 30-step gap (show 4),
  // it starts the next page's fade-in.
  if (Equal(show, 2)) AssignReal(show, 3);
  else AssignReal(show, 1);
}

void mvl_Object_o_endcredits_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_endcredits_Step_0");
  RValue* ready = Slot(self, slot::ready);
  RValue* volume = Slot(self, slot::rain_volume);
  Value r(0.0);

  // 1. The rain's sound rises to 0.2, and falls away once the sky clears.
  f.Line(1);
  // Gain rises by 0.001 per step, 200 steps from 0 to 0.2; from stage 10 it falls by 0.002 per
  // step, and the sound stops once it reaches 0.
  if (Less(ready, 10)) {
    if (Less(volume, 0.2)) SlotAdd(volume, 0.001);
    SoundGain(self, other, snd::snd_rain, Real(volume), 0);
  } else {
    SoundGain(self, other, snd::snd_rain, Real(volume), 0);
    if (Greater(volume, 0)) SlotAdd(volume, -0.002);
    else StopSound(self, other, snd::snd_rain);
  }

  // 2. The scene.
  f.Line(2);
  const double roomWidth = BuiltinReal(self, bvar::room_width);
  // The song and the 265-step alarm wait until no o_goroom_fade is left.
  if (Equal(ready, 0) && !InstanceExists(self, other, obj::o_goroom_fade)) {
    AssignReal(ready, 1);
    SoundPs(self, other, snd::mus_endingsong, 0, 0);
    SetBuiltinReal(self, bvar::alarm, 265, 0);
  } else if (Equal(ready, 2) && Greater(BuiltinRealOn(obj::o_player_ending, bvar::x),
                                        BuiltinRealOn(obj::o_statue_ending, bvar::x) + 56)) {
    f.Line(3);
    SetBuiltinRealOn(obj::o_player_ending, bvar::hspeed, 0);
    AssignReal(ready, 3);
    SetBuiltinReal(self, bvar::alarm, 120, 0);
  } else if (Equal(ready, 8) && Greater(BuiltinRealOn(obj::o_player_ending, bvar::x), roomWidth + 48)) {
    f.Line(4);
    SetBuiltinRealOn(obj::o_player_ending, bvar::hspeed, 0);
    AssignReal(ready, 9);
    SetBuiltinReal(self, bvar::alarm, 120, 0);
  } else if (Equal(ready, 10)) {
    f.Line(5);
    RValue* rainAlpha = Slot(self, slot::rain_alpha);
    // Stage 10 fades the rain particles by 0.01 per step, 70 steps from 0.7, and background 1 by
    // 0.005 per step; once that layer is at or below 0 it is hidden and stage 11 begins.
    if (Greater(rainAlpha, 0)) SlotAdd(rainAlpha, -0.01);
    else AssignReal(rainAlpha, 0);
    Call(self, other, r, bfn::part_type_alpha1, {Slot(self, slot::rain), rainAlpha});
    const double skyAlpha = BuiltinReal(self, bvar::background_alpha, 1) - 0.005;
    SetBuiltinReal(self, bvar::background_alpha, skyAlpha, 1);
    if (LessEqual(BuiltinReal(self, bvar::background_alpha, 1), 0)) {
      SetBuiltinReal(self, bvar::background_visible, 0, 1);
      AssignReal(ready, 11);
    }
  } else if (Equal(ready, 11)) {
    f.Line(6);
    SetBuiltinReal(self, bvar::background_hspeed, BuiltinReal(self, bvar::background_hspeed, 2) - 0.01, 2);
    if (LessEqual(BuiltinReal(self, bvar::background_hspeed, 2), -1)) {
      SetBuiltinReal(self, bvar::background_hspeed, -1, 2);
      AssignReal(ready, 12);
      // Sun and moon share one centre, 32 below the room's middle; the sun starts at angle 180 and
      // the moon shows frame 1, both turning at -1.
      const double cx = roomWidth * 0.5, cy = BuiltinReal(self, bvar::room_height) * 0.5 + 32;
      const int32_t sun = InstanceCreate(cx, cy, obj::o_ending_sunmoon);
      AssignReal(Slot(self, slot::sun), sun);
      SetSlotRealOn(sun, slot::angle, 180);
      SetSlotRealOn(sun, slot::turn_speed, -1);
      const int32_t moon = InstanceCreate(cx, cy, obj::o_ending_sunmoon);
      AssignReal(Slot(self, slot::moon), moon);
      SetSlotRealOn(moon, slot::turn_speed, -1);
      SetBuiltinRealOn(moon, bvar::image_index, 1);
    }
  } else if (Equal(ready, 12)) {
    f.Line(7);
    // Stage 12 sends the first character in from the right and starts the first credit page's
    // fade-in.
    InstanceCreate(roomWidth + 48, Real(Slot(self, slot::my)), obj::o_nps_ending1);
    AssignReal(ready, 13);
    AssignReal(Slot(self, slot::show), 1);
  } else if (Equal(ready, 13) && !InstanceExists(self, other, obj::o_nps_ending1)) {
    f.Line(8);
    InstanceCreate(-48, Real(Slot(self, slot::my)), obj::o_nps_ending2);
    AssignReal(ready, 14);
  } else if (Equal(ready, 14) && !InstanceExists(self, other, obj::o_nps_ending2)) {
    f.Line(9);
    InstanceCreate(roomWidth + 48, Real(Slot(self, slot::my)), obj::o_nps_ending3);
    AssignReal(ready, 15);
    SetBuiltinRealOn(obj::o_statue_ending, bvar::image_speed, 0.005);
  } else if (Equal(ready, 15) && !InstanceExists(self, other, obj::o_nps_ending3)) {
    f.Line(10);
    {
      // The loop rebinds the pointers it is given, so copies are passed and self still names this
      // instance afterwards.
      CInstance* s = self;
      CInstance* o = other;
      for (WithLoop w(&s, &o, obj::o_ending_sunmoon); w.Next();) {
        RValue* turn = Slot(s, slot::turn_speed);
        SlotAdd(turn, -0.01);
        // Turning speeds up by 0.01 per step, capped at -4, while background 2 speeds to -4; stage
        // 16 then holds everything until the last credit.
        if (Less(turn, -4)) AssignReal(turn, -4);
      }
    }
    const double clouds = BuiltinReal(self, bvar::background_hspeed, 2);
    if (Greater(clouds, -4)) SetBuiltinReal(self, bvar::background_hspeed, clouds - 0.01, 2);
    else AssignReal(ready, 16);
  } else if (Equal(ready, 17)) {
    f.Line(11);
    {
      CInstance* s = self;
      CInstance* o = other;
      for (WithLoop w(&s, &o, obj::o_ending_sunmoon); w.Next();) {
        RValue* turn = Slot(s, slot::turn_speed);
        // Stage 17 eases turning back toward 0 and the clouds toward -0.1.
        if (Less(turn, 0)) SlotAdd(turn, 0.01);
        else AssignReal(turn, 0);
      }
    }
    const double clouds = BuiltinReal(self, bvar::background_hspeed, 2);
    if (Less(clouds, -0.1)) SetBuiltinReal(self, bvar::background_hspeed, clouds + 0.01, 2);
    else SetBuiltinReal(self, bvar::background_hspeed, -0.1, 2);
  }

  // 3. The credits.
  f.Line(12);
  RValue* show = Slot(self, slot::show);
  RValue* alpha = Slot(self, slot::alpha);
  RValue* credit = Slot(self, slot::credit);
  if (Equal(show, 1)) {
    // A page fades in over 100 steps, then holds for 240 before Alarm_1 starts its fade-out.
    SlotAdd(alpha, 0.01);
    if (GreaterEqual(alpha, 1)) {
      AssignReal(show, 2);
      AssignReal(alpha, 1);
      SetBuiltinReal(self, bvar::alarm, 240, 1);
    }
  }
  f.Line(13);
  if (Equal(show, 3)) {
    // The tenth page, credit 9, is never faded out: it stays at alpha 1 and stage 17 begins.
    if (GreaterEqual(credit, 9)) {
      AssignReal(ready, 17);
      AssignReal(show, 4);
    } else {
      SlotAdd(alpha, -0.01);
      // Other pages fade over 100 steps, then the index advances and a 30-step gap comes before
      // the next fade-in.
      if (LessEqual(alpha, 0)) {
        AssignReal(show, 4);
        AssignReal(alpha, 0);
        SlotAdd(credit, 1);
        SetBuiltinReal(self, bvar::alarm, 30, 1);
      }
    }
  }
}

void mvl_Object_o_endcredits_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_endcredits_Other_5");
  Value done(0.0);
  f.Line(1);
  Call(self, other, done, bfn::part_system_clear, {Slot(self, slot::rain_system)});
}

void mvl_Object_o_endcredits_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_endcredits_Draw_0");
  f.Line(1);
  // Nothing is drawn until stage 12 first sets show; the page index is truncated to a frame of
  // s_credits.
  if (Equal(Slot(self, slot::show), 0)) return;
  f.Line(2);
  DrawSpriteExt(self, spr::s_credits, int32_t(Real(Slot(self, slot::credit))), 0, 0, 1, 1, 0, 16777215,
                Real(Slot(self, slot::alpha)));
}
