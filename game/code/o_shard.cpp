// o_shard: a falling, spinning piece of a broken brick; it slows and sinks
// gently once it enters water.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

namespace {

// vspeed is kept at or below limit.
void LimitFall(CInstance* self, double limit) {
  // Only the downward speed is capped; a negative, rising vspeed passes unchanged.
  if (BuiltinReal(self, bvar::vspeed) > limit) SetBuiltinReal(self, bvar::vspeed, limit);
}

void Turn(CInstance* self, double factor) {
  // Adds turn * factor degrees to image_angle. Turn is 1 from Create, so factor 10 spins 10
  // degrees per step and factor 1 spins 1 degree.
  SetBuiltinReal(self, bvar::image_angle, BuiltinReal(self, bvar::image_angle) + Real(Slot(self, slot::turn)) * factor);
}

}  // namespace

void mvl_Object_o_shard_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_shard_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::turn), 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::in_water), 0);
}

void mvl_Object_o_shard_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_shard_Step_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::gravity, 0.25);
  f.Line(2);
  // The shard is removed once it is more than 32 pixels below the room's bottom.
  if (BuiltinReal(self, bvar::y) > BuiltinReal(self, bvar::room_height) + 32) InstanceDestroy(self, other);
  f.Line(3);
  // With no o_waterlayer, the shard falls at up to 8 and spins 10 degrees per step.
  if (!InstanceExists(self, other, obj::o_waterlayer)) {
    LimitFall(self, 8);
    Turn(self, 10);
    return;
  }
  f.Line(4);
  Value wy;
  GetBuiltinOn(obj::o_waterlayer, bvar::y, wy);
  // The surface is taken 8 pixels above the o_waterlayer's y.
  const double surface = Real(wy) - 8;
  f.Line(5);
  // The splash happens once, the first time the shard crosses the surface while falling; in_water
  // then stays 1.
  if (BuiltinReal(self, bvar::vspeed) > 0 && Equal(Slot(self, slot::in_water), 0) &&
      BuiltinReal(self, bvar::y) > surface) {
    f.Line(6);
    AssignReal(Slot(self, slot::in_water), 1);
    f.Line(7);
    const int32_t splash = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_splash);
    const RValue half = RValue_Real(0.5);
    SetBuiltinOn(splash, bvar::image_xscale, &half);
    SetBuiltinOn(splash, bvar::image_yscale, &half);
    f.Line(8);
    // On entry, hspeed drops to one eighth and the fall stops; gravity 0.25 restarts the fall,
    // which is capped at 1 below the surface.
    SetBuiltinReal(self, bvar::hspeed, BuiltinReal(self, bvar::hspeed) * 0.125);
    f.Line(9);
    SetBuiltinReal(self, bvar::vspeed, 0);
  }
  f.Line(10);
  if (BuiltinReal(self, bvar::y) > surface) {
    f.Line(11);
    Turn(self, 1);
    LimitFall(self, 1);
  } else {
    f.Line(12);
    Turn(self, 10);
    LimitFall(self, 8);
  }
}
