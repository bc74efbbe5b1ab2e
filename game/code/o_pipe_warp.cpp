// o_pipe_warp: a pipe the player dives into by pressing down while standing
// on it; the one that asks for the glimmet refuses without it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_pipe_warp_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_pipe_warp_Create_0");
  f.Line(1);
  // special 1 marks the pipe that refuses to warp while global moon is 0.
  AssignReal(Slot(self, slot::special), 0);
}

void mvl_Object_o_pipe_warp_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pipe_warp_Collision_0");
  static RValue kZero = Const(0);
  static RValue kPipe = Const(snd::snd_pipe);
  Value r(0.0);
  f.Line(1);
  Value gravity;
  GetBuiltin(other, bvar::gravity, gravity);
  // The warp needs the touching instance standing (gravity 0), with win 0 and key_down pressed on
  // this step.
  if (!Equal(gravity, 0) || !Equal(Slot(other, slot::win), 0)) return;
  Call(self, other, r, bfn::keyboard_check_pressed, {GlobalSlot(gslot::key_down)});
  if (!Truth(r)) return;
  f.Line(2);
  if (Equal(Slot(self, slot::special), 1) && Equal(GlobalSlot(gslot::moon), 0)) {
    // A new message is created on every such press, and the pipe returns without warping.
    const int32_t txt = InstanceCreate(0, 0, obj::o_textmessage);
    AssignReal(Slot(self, slot::txt), txt);
    Value text;
    AssignString(text,
                 "Wait...###Do I have the glimmet?###Maybe I should ask that employee who is standing in this room.");
    SetSlotOn(txt, slot::varmsg, text);
    return;
  }
  f.Line(3);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kPipe, &kZero, &kZero});
  // Inside the loop self is the touching instance, so o_player_pipe starts at its x and y and
  // takes its hp, and that instance, not the pipe, is destroyed; direction 270 at speed 1 moves
  // the new instance down 1 pixel per step.
  for (WithLoop w(&self, &other, int32_t(BuiltinReal(other, bvar::id))); w.Next();) {
    const int32_t pipe = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_player_pipe);
    SetBuiltinRealOn(pipe, bvar::direction, 270);
    SetBuiltinRealOn(pipe, bvar::speed, 1);
    SetSlotOn(pipe, slot::hp, Slot(self, slot::hp));
    InstanceDestroy(self, other);
  }
}
