// o_player_dead: the dead player. It holds still, hops up to the death tune,
// falls out of the room and, once the tune has ended, sends the game back to
// the checkpoint room through the blinds transition.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_player_dead_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead_Create_0");
  f.Line(1);
  // Step 0 is the still phase; the step event acts only once the hop has set it to 1.
  AssignReal(Slot(self, slot::step), 0);
  f.Line(2);
  // Alarm 0 fires 40 steps later and starts the hop.
  SetBuiltinReal(self, bvar::alarm, 40, 0);
  f.Line(3);
  // Image speed 0 freezes the sprite on its frame until the hop sets it to 0.3.
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(4);
  AssignReal(GlobalSlot(gslot::hp), 0);
  AssignReal(GlobalSlot(gslot::leaf), 0);
  AssignReal(GlobalSlot(gslot::sword), 0);
  f.Line(5);
  SoundPs(self, other, snd::snd_deadblow, 0, 0);
  f.Line(6);
  // The static sound handles are built once and reused by every later death.
  static RValue kJetpack = Const(snd::snd_jetpack), kEngine = Const(snd::snd_v8engine);
  Value r(0.0);
  Call(self, other, r, bfn::audio_stop_sound, {&kJetpack});
  Call(self, other, r, bfn::audio_stop_sound, {&kEngine});
  f.Line(7);
  CallScript(mvl_Script_stop_music, self, other, r, {});
}

// The return to the checkpoint room.
void mvl_Object_o_player_dead_Alarm_3(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_dead_Alarm_3");
  f.Line(1);
  ReturnToCheckpoint(self);
  f.Line(2);
  // The three switch globals are cleared only after ReturnToCheckpoint has run.
  AssignReal(GlobalSlot(gslot::switch_green), 0);
  AssignReal(GlobalSlot(gslot::switch_blue), 0);
  AssignReal(GlobalSlot(gslot::switch_red), 0);
}

// The hop.
void mvl_Object_o_player_dead_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead_Alarm_0");
  f.Line(1);
  // Setting step to 1 lets the step event start watching for the fall out of the room.
  AssignReal(Slot(self, slot::step), 1);
  f.Line(2);
  // With vspeed -6 and gravity 0.2, the body rises for 30 steps; the step event then caps the fall
  // at 4.
  SetBuiltinReal(self, bvar::vspeed, -6);
  SetBuiltinReal(self, bvar::gravity, 0.2);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_speed, 0.3);
  f.Line(4);
  SoundPs(self, other, snd::mus_player_down, 1, 0);
}

void mvl_Object_o_player_dead_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead_Step_0");
  f.Line(1);
  // The epsilon test caps falling speed at 4: from -6 at gravity 0.2, vspeed reaches 4 after 50
  // steps and stays there.
  if (BuiltinReal(self, bvar::vspeed) - 4 > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, 4);
  f.Line(2);
  // This acts only once y is more than 32 pixels below the room's bottom edge.
  if (BuiltinReal(self, bvar::y) - (BuiltinReal(self, bvar::room_height) + 32) > g_CompareEpsilon) {
    static RValue kTune = Const(snd::mus_player_down);
    Value playing(0.0);
    Call(self, other, playing, bfn::audio_is_playing, {&kTune});
    RValue* step = Slot(self, slot::step);
    // Requiring step 1 and then setting it to 2 sets alarm 3 once; resetting it every step would
    // keep pushing it back so it never fired.
    if (!Truth(playing) && Equal(step, 1)) {
      f.Line(3);
      AssignReal(step, 2);
      SetBuiltinReal(self, bvar::alarm, 60, 3);
    }
  }
}

void mvl_Object_o_player_dead_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead_Draw_0");
  f.Line(1);
  // The sprite is flipped by the _xscale slot, not by image_xscale, and blended with white.
  DrawAtRoundedPlace(self, other, spr::s_player_dead, Real(Slot(self, slot::_xscale)),
                     BuiltinReal(self, bvar::image_yscale), 0xFFFFFF, BuiltinReal(self, bvar::image_alpha));
}
