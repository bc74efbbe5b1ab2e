// o_fireflies: single fireflies appearing at random moments low in the room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

namespace {

// One firefly, on the segment.
void EmitAndRearm(CInstance* self, CInstance* other) {
  // Static, so the constant is built once; each call bursts exactly one particle.
  static RValue kOne = Const(1);
  Value done(0.0);
  Call(self, other, done, bfn::part_emitter_burst,
       {Slot(self, slot::fbug_system), Slot(self, slot::fbug_emitter), Slot(self, slot::f_bug), &kOne});
}

// The next firefly after 10 to 60 steps.
void Rearm(CInstance* self) { SetBuiltinReal(self, bvar::alarm, 10 + IRandom(50), 0); }

}  // namespace

void mvl_Object_o_fireflies_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fireflies_Create_0");
  Value made(0.0), done(0.0);
  // All constants are static and built on the first Create, then reused. Depth 10000000 draws the
  // system behind most other drawing.
  static RValue kDepth = Const(10000000), kSprite = Const(spr::s_firefly), kZero = Const(0), kOne = Const(1),
                kSlow = Const(0.25), kFast = Const(1.5), kAround = Const(360), kTurn = Const(0.05),
                kWhite = Const(16777215), kShort = Const(10), kLong = Const(90), kLeft = Const(-32), kLine = Const(3);
  f.Line(1);
  Call(self, other, made, bfn::part_system_create, {});
  AssignMove(Slot(self, slot::fbug_system), made);
  Call(self, other, done, bfn::part_system_depth, {Slot(self, slot::fbug_system), &kDepth});
  f.Line(2);
  Call(self, other, made, bfn::part_type_create, {});
  AssignMove(Slot(self, slot::f_bug), made);
  RValue* bug = Slot(self, slot::f_bug);
  Call(self, other, done, bfn::part_type_sprite, {bug, &kSprite, &kZero, &kZero, &kOne});
  // Alpha goes 0, 1, 0 across a particle's life, so each firefly fades in and then out.
  Call(self, other, done, bfn::part_type_alpha3, {bug, &kZero, &kOne, &kZero});
  Call(self, other, done, bfn::part_type_speed, {bug, &kSlow, &kFast, &kZero, &kZero});
  // Any starting direction from 0 to 360, wandering by 0.05 per step.
  Call(self, other, done, bfn::part_type_direction, {bug, &kZero, &kAround, &kTurn, &kOne});
  Call(self, other, done, bfn::part_type_color1, {bug, &kWhite});
  // Each firefly lives between 10 and 90 steps.
  Call(self, other, done, bfn::part_type_life, {bug, &kShort, &kLong});
  f.Line(3);
  Call(self, other, made, bfn::part_emitter_create, {Slot(self, slot::fbug_system)});
  AssignMove(Slot(self, slot::fbug_emitter), made);
  f.Line(4);
  // The emitter spans from 32 pixels left of the room to 32 pixels past its right edge, and from
  // half the room's height down to 48 above the bottom. For example, a 320 by 240 room gives x
  // from -32 to 352 and y from 120 to 192.
  const double width = BuiltinReal(self, bvar::room_width), height = BuiltinReal(self, bvar::room_height);
  Value right, top, bottom;
  AssignReal(right, width + 32);
  AssignReal(top, height / 2);
  AssignReal(bottom, height - 48);
  Call(self, other, done, bfn::part_emitter_region,
       {Slot(self, slot::fbug_system), Slot(self, slot::fbug_emitter), &kLeft, right, top, bottom, &kLine, &kZero});
  f.Line(5);
  EmitAndRearm(self, other);
  f.Line(6);
  // Advances the system one step at once, so the first firefly is already moving when the room
  // opens.
  Call(self, other, done, bfn::part_system_update, {Slot(self, slot::fbug_system)});
  f.Line(7);
  // The alarm then chains through Alarm_0, which emits and re-arms each time it fires.
  Rearm(self);
}

void mvl_Object_o_fireflies_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fireflies_Alarm_0");
  f.Line(1);
  EmitAndRearm(self, other);
  f.Line(2);
  Rearm(self);
}

void mvl_Object_o_fireflies_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_fireflies_Other_5");
  Value done(0.0);
  f.Line(1);
  // Empties the particle system in this event; the system, type and emitter ids stay stored in
  // their slots.
  Call(self, other, done, bfn::part_system_clear, {Slot(self, slot::fbug_system)});
}
