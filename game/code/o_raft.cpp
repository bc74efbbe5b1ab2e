// o_raft: the raft of the statue room. Once its rope is cut it walks the
// player to its middle, starts the raft tune and drifts right, carrying the
// player, until a slow fade takes the game to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Runs the raft on the ready slot. Create sets it to 0, and o_raft_rope sets it to 1 when cut. At
// 1, Step walks o_player to within 2 pixels of the raft's x, then stops him, restarts mus_raft at
// gain 1 and sets alarm 0 for 60 steps, whose event gives the raft hspeed 0.5. At 2, once x passes
// room_width - 32, Step makes a slow o_goroom_fade and moves to 3, where the tune's gain falls
// each step. Step_2 carries riders, and Other_5 stops the tune.
void mvl_Object_o_raft_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::gain), 1);
}

void mvl_Object_o_raft_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_Alarm_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::hspeed, 0.5);
}

void mvl_Object_o_raft_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_Step_2");
  f.Line(1);
  level::CarryRiders(self, other, {false, true, false, false});
}

void mvl_Object_o_raft_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_Step_0");
  static RValue kZero = Const(0);
  static RValue kOne = Const(1);
  static RValue kTune = Const(snd::mus_raft);
  Value r(0.0);
  RValue* ready = Slot(self, slot::ready);
  const double x = BuiltinReal(self, bvar::x);
  f.Line(1);
  if (Equal(ready, 1)) {
    const double px = BuiltinRealOn(obj::o_player, bvar::x);
    // He is pushed left at 2 while more than 2 pixels right of x, and right at 2 while more than 2
    // pixels left. Inside that band, edges included by g_CompareEpsilon, he stops. Starting from x
    // + 10, he takes 4 steps to reach x + 2.
    if (px - (x + 2) > g_CompareEpsilon) {
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, -2);
    } else if (px - (x - 2) < -g_CompareEpsilon) {
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 2);
    } else {
      f.Line(2);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
      SetSlotRealOn(obj::o_player, slot::_xscale, 1);
      SetSlotRealOn(obj::o_player, slot::_add, 0);
      AssignReal(ready, 2);
      CallScript(mvl_Script_stop_music, self, other, r, {});
      Call(self, other, r, bfn::audio_sound_gain, {&kTune, &kOne, &kZero});
      CallScript(mvl_Script_sound_ps, self, other, r, {&kTune, &kZero, &kZero});
      SetBuiltinReal(self, bvar::alarm, 60, 0);
    }
  }
  f.Line(3);
  if (Equal(ready, 2) && x - (BuiltinReal(self, bvar::room_width) - 32) > g_CompareEpsilon) {
    AssignReal(ready, 3);
    const int32_t fade = InstanceCreate(0, 0, obj::o_goroom_fade);
    const double next = CallReal(self, other, bfn::room_next, {BuiltinReal(self, bvar::room)});
    // room_next gives -1 when there is no next room, and then myroom is not set here.
    if (next != -1) SetSlotRealOn(fade, slot::myroom, next);
    SetSlotRealOn(fade, slot::slow, 1);
  }
  f.Line(4);
  if (Equal(ready, 3)) {
    RValue* gain = Slot(self, slot::gain);
    Value lower;
    // From 1, at 0.002 per step, gain reaches 0 after about 500 steps, and at that point the tune
    // is stopped.
    RValue_SubtractDouble(lower, gain, 0.002);
    AssignMove(gain, lower);
    Call(self, other, r, bfn::audio_sound_gain, {&kTune, gain, &kZero});
    if (LessEqual(gain, 0)) Call(self, other, r, bfn::audio_stop_sound, {&kTune});
  }
}

void mvl_Object_o_raft_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_Other_5");
  static RValue kTune = Const(snd::mus_raft);
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::audio_stop_sound, {&kTune});
}
