// o_snowmaker: snow falling over the whole width of an outdoor room, through
// a particle system of its own.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

// Makes its own particle system at depth -12 and a snow type using s_snow with random frames,
// speed 1 to 2, direction 240 to 260 with increment 0.05 and wiggle 0.1, colour 16777215, and
// alpha going from 1 to 0. An emitter streams 5 snow particles over x -600 to room_width + 600 at
// y 0. Fifty updates run the system forward before the room is first drawn. Other_5 clears the
// system.
void mvl_Object_o_snowmaker_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_snowmaker_Create_0");
  Value made(0.0), done(0.0);
  static RValue kDepth = Const(-12), kSprite = Const(spr::s_snow), kZero = Const(0), kOne = Const(1),
                kTwo = Const(2), kFrom = Const(240), kTo = Const(260), kTurn = Const(0.05), kWiggle = Const(0.1),
                kWhite = Const(16777215), kFlakes = Const(5), kLeft = Const(-600), kLine = Const(3);
  f.Line(1);
  Call(self, other, made, bfn::part_system_create, {});
  AssignMove(Slot(self, slot::snow_system), made);
  // The system's index is stored in snow_system first, because the type, the emitter and the
  // stream all refer to it.
  Call(self, other, done, bfn::part_system_depth, {Slot(self, slot::snow_system), &kDepth});
  f.Line(2);
  Call(self, other, made, bfn::part_type_create, {});
  AssignMove(Slot(self, slot::snow), made);
  RValue* snow = Slot(self, slot::snow);
  Call(self, other, done, bfn::part_type_sprite, {snow, &kSprite, &kZero, &kZero, &kOne});
  Call(self, other, done, bfn::part_type_speed, {snow, &kOne, &kTwo, &kZero, &kZero});
  Call(self, other, done, bfn::part_type_direction, {snow, &kFrom, &kTo, &kTurn, &kWiggle});
  Call(self, other, done, bfn::part_type_color1, {snow, &kWhite});
  Call(self, other, done, bfn::part_type_alpha2, {snow, &kOne, &kZero});
  f.Line(3);
  Call(self, other, made, bfn::part_emitter_create, {Slot(self, slot::snow_system)});
  AssignMove(Slot(self, slot::snow_emitter), made);
  f.Line(4);
  Call(self, other, done, bfn::part_emitter_stream,
       {Slot(self, slot::snow_system), Slot(self, slot::snow_emitter), Slot(self, slot::snow), &kFlakes});
  f.Line(5);
  Value right;
  // The band reaches 600 pixels past each side of the room, so flakes can start beyond either
  // edge.
  AssignReal(right, BuiltinReal(self, bvar::room_width) + 600);
  Call(self, other, done, bfn::part_emitter_region,
       {Slot(self, slot::snow_system), Slot(self, slot::snow_emitter), &kLeft, right, &kZero, &kZero, &kLine,
        &kZero});
  f.Line(6);
  // Advances the system 50 steps at once, so flakes are already spread down the screen when the
  // room is first drawn.
  for (int32_t i = 0; i < 50; ++i) Call(self, other, done, bfn::part_system_update, {Slot(self, slot::snow_system)});
}

void mvl_Object_o_snowmaker_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_snowmaker_Other_5");
  Value done(0.0);
  f.Line(1);
  Call(self, other, done, bfn::part_system_clear, {Slot(self, slot::snow_system)});
}
