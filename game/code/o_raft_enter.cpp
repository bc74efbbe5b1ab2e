// o_raft_enter: the raft that brings the player in from the left edge; it
// stops at the bank and a second later the player jumps off.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_raft_enter_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_enter_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  SetBuiltinReal(self, bvar::hspeed, 0.5);
}

void mvl_Object_o_raft_enter_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_enter_Alarm_0");
  static RValue kZero = Const(0);
  static RValue kTwo = Const(2);
  static RValue kJump = Const(snd::snd_jump);
  Value r(0.0);
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 2);
  f.Line(2);
  for (WithLoop w(&self, &other, obj::o_player); w.Next();) {
    SetBuiltinReal(self, bvar::hspeed, 2);
    SetBuiltin(self, bvar::vspeed, Slot(self, slot::_jump));
    Value pitch(1 + Random(0.1) - 0.05);
    Call(self, other, r, bfn::audio_sound_pitch, {&kJump, pitch});
    CallScript(mvl_Script_sound_ps, self, other, r, {&kJump, &kTwo, &kZero});
    level::Effect(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::bbox_bottom), spr::s_landsmoke);
  }
}

void mvl_Object_o_raft_enter_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_enter_Step_2");
  f.Line(1);
  level::CarryRiders(self, other, {false, false, false, false});
}

void mvl_Object_o_raft_enter_Collision_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_enter_Collision_1");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  // Only the first collision acts. After it, ready is 1 or 2, so later collisions return here and
  // do not restart the alarm.
  if (!Equal(ready, 0)) return;
  SetBuiltinReal(self, bvar::hspeed, 0);
  AssignReal(ready, 1);
  SetBuiltinReal(self, bvar::alarm, 60, 0);
}
