// o_brick: a block that breaks into shards when knocked, taking its solid
// with it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Where each shard starts (from the brick's corner) and how it flies; a
// speed of 0 leaves the shard's direction and speed as created.
struct Shard {
  double dx, dy, direction, speed, frame, turn;
};
constexpr Shard kShards[] = {
    {5, 5, 110, 4, 2, 0},  {16, 5, 90, 4, 1, 0},  {27, 5, 70, 4, 2, -1}, {8, 16, 135, 4, 0, 0},
    {24, 16, 45, 4, 0, -1}, {5, 27, 180, 4, 2, 0}, {16, 27, 0, 0, 1, 0},  {27, 27, 0, 4, 2, -1},
};

}  // namespace

void mvl_Object_o_brick_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brick_Step_0");
  static RValue kZero = Const(0);
  Value r(0.0);
  f.Line(1);
  if (BuiltinReal(self, bvar::vspeed) > g_CompareEpsilon) Call(self, other, r, bfn::event_user, {&kZero});
}

void mvl_Object_o_brick_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_brick_Other_10");
  static RValue kZero = Const(0);
  static RValue kTwo = Const(2);
  static RValue kShatter = Const(snd::snd_shatter);
  Value r(0.0);
  f.Line(1);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kShatter, &kTwo, &kZero});
  f.Line(2);
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  for (const Shard& s : kShards) {
    const int32_t shard = InstanceCreate(x + s.dx, y + s.dy, obj::o_shard);
    if (s.speed != 0) {
      SetBuiltinRealOn(shard, bvar::direction, s.direction);
      SetBuiltinRealOn(shard, bvar::speed, s.speed);
    }
    SetBuiltinRealOn(shard, bvar::image_index, s.frame);
    if (s.turn != 0) SetSlotRealOn(shard, slot::turn, s.turn);
  }
  f.Line(3);
  level::Effect(x + 16, y + 16, spr::s_poof, 0.25);
  f.Line(4);
  const int32_t block = int32_t(Real(Slot(self, slot::myblock)));
  if (block != -4)
    for (WithLoop w(&self, &other, block); w.Next();) InstanceDestroy(self, other);
  f.Line(5);
  InstanceDestroy(self, other);
}
