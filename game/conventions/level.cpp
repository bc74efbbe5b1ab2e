/*
 * Shared code for level objects: effect puffs made as o_explosion instances, coin blocks,
 * platforms that carry the player and one walker, three-piece platform drawing, switches and
 * switch blocks. CarryRiders finds a rider with a collision_rectangle over its own top edge, snaps
 * the rider's y onto that edge, then hands the sideways move to CarrySideways. Switches flip a
 * global state that each switch block's Step compares with its solidWhen. The block then creates
 * or destroys the o_solid whose id it keeps in `mysolid`, where -4 means none. Negative ids from
 * InstanceCreate are treated as failed creations and left untouched.
 */
#include "game/conventions/level.h"

#include <cmath>

#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game::level {

namespace {

// The noone value, which collision_rectangle answers when nothing is found.
constexpr double kNoone = -4;

// round: halves to the even neighbour.
double RoundEven(double d) { return std::nearbyint(d); }

bool Hit(double id) { return id != kNoone; }

}  // namespace

int32_t Effect(double x, double y, int32_t sprite) {
  const int32_t id = InstanceCreate(x, y, obj::o_explosion);
  // A negative id from InstanceCreate is returned as is, with no sprite set, so callers can test
  // it the same way.
  if (id < 0) return id;
  SetBuiltinRealOn(id, bvar::sprite_index, sprite);
  return id;
}

int32_t Effect(double x, double y, int32_t sprite, double imageSpeed) {
  const int32_t id = Effect(x, y, sprite);
  if (id < 0) return id;
  SetBuiltinRealOn(id, bvar::image_speed, imageSpeed);
  return id;
}

void TransformPuffs(CInstance* self, double x, double y) {
  // x_x ends up holding the id of the second puff, 16 pixels above the first, since the second
  // assignment replaces the first.
  AssignReal(Slot(self, slot::x_x), Effect(x, y, spr::s_poof, 0.25));
  AssignReal(Slot(self, slot::x_x), Effect(x, y - 16, spr::s_poof, 0.25));
}

void CoinPitch(CInstance* self, CInstance* other) {
  // The sound constant is built once and reused. The pitch is 1 shifted by Random(0.1) - 0.05,
  // which spans 0.95 to 1.05 when Random(0.1) gives 0 to 0.1.
  static RValue kCoin = Const(snd::snd_coin);
  Value r(0.0);
  Value pitch(1 + Random(0.1) - 0.05);
  Call(self, other, r, bfn::audio_sound_pitch, {&kCoin, pitch});
}

void CoinBlockBeginStep(CInstance* self) {
  RValue* ready = Slot(self, slot::ready);
  // Runs only while the block moves up and neither ready nor used is set; ready is set before the
  // creation, so one hit makes one o_coin_block.
  if (!(BuiltinReal(self, bvar::vspeed) < -g_CompareEpsilon) || !Equal(ready, 0) || !Equal(Slot(self, slot::used), 0))
    return;
  AssignReal(ready, 1);
  InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_coin_block);
}

// ---- riders ----

namespace {

// Moves the rider (every instance of target, read through its first) by the
// carrier's hspeed, unless with a solid test a one-pixel line at its leading
// edge meets an o_solid.
void CarrySideways(CInstance* self, CInstance* other, int32_t target, double hs, bool solidTest) {
  const double rx = BuiltinRealOn(target, bvar::x);
  // Without the solid test the rider moves at once, even by 0. With it, a still carrier moves
  // nothing. Otherwise the test is a line one hspeed beyond the leading edge, from bbox_top to one
  // pixel above bbox_bottom, and x is read again before the move.
  if (!solidTest) {
    SetBuiltinRealOn(target, bvar::x, rx + hs);
    return;
  }
  if (!(hs > g_CompareEpsilon) && !(hs < -g_CompareEpsilon)) return;
  const double edge = hs > 0 ? BuiltinRealOn(target, bvar::bbox_right) : BuiltinRealOn(target, bvar::bbox_left);
  const double top = BuiltinRealOn(target, bvar::bbox_top);
  const double bottom = BuiltinRealOn(target, bvar::bbox_bottom) - 1;
  const double wall = CallReal(self, other, bfn::collision_rectangle,
                               {edge + hs, top, edge + hs, bottom, double(obj::o_solid), 0, 0});
  if (!Hit(wall)) SetBuiltinRealOn(target, bvar::x, BuiltinRealOn(target, bvar::x) + hs);
}

}  // namespace

void CarryRiders(CInstance* self, CInstance* other, const CarryRule& rule) {
  // wholeWidth rounds image_xscale to a whole number, halves to even: 2.5 becomes 2 and 3.5
  // becomes 4. A scale that is already whole is not rewritten.
  if (rule.wholeWidth) {
    const double xs = BuiltinReal(self, bvar::image_xscale);
    const double whole = RoundEven(xs);
    if (std::fabs(xs - whole) > g_CompareEpsilon) SetBuiltinReal(self, bvar::image_xscale, whole);
  }
  const double hs = BuiltinReal(self, bvar::hspeed);

  // The player, or whatever stands in for it.
  if (InstanceExists(self, other, obj::p_player)) {
    const double vs = BuiltinReal(self, bvar::vspeed);
    const double left = BuiltinReal(self, bvar::bbox_left);
    const double top = BuiltinReal(self, bvar::bbox_top);
    const double right = BuiltinReal(self, bvar::bbox_right);
    const double pvs = BuiltinRealOn(obj::p_player, bvar::vspeed);
    // The search strip reaches from top + 4 up to 5 pixels above the top, less the carrier's
    // vspeed and plus the player's own vspeed. With both still it spans top - 5 to top + 4; a
    // player falling at 3 widens it to top - 8.
    const double rider = CallReal(self, other, bfn::collision_rectangle,
                                  {left, top - (5 + vs) - pvs, right, top + 4, double(obj::p_player), 0, 0});
    if (Hit(rider)) {
      Value gravity;
      GetBuiltinOn(obj::p_player, bvar::gravity, gravity);
      const double py = BuiltinRealOn(obj::p_player, bvar::y);
      // A rider counts only when its y is above y - 5 and its gravity is 0. o_player is set 16
      // pixels above the top, and with startFall the carrier's fall is set to 1 once.
      // o_player_dead goes 12 above. Any other p_player keeps its y but is still carried sideways.
      if (py - (BuiltinReal(self, bvar::y) - 5) < -g_CompareEpsilon && Equal(gravity, 0)) {
        if (InstanceExists(self, other, obj::o_player)) {
          SetBuiltinRealOn(obj::p_player, bvar::y, std::ceil(top - 16));
          if (rule.startFall && Equal(Slot(self, slot::fall), 0)) AssignReal(Slot(self, slot::fall), 1);
        } else if (InstanceExists(self, other, obj::o_player_dead)) {
          SetBuiltinRealOn(obj::p_player, bvar::y, std::ceil(top - 12));
        }
        CarrySideways(self, other, obj::p_player, hs, rule.solidTest);
      }
    }
  }
  if (!rule.enemyPass) return;

  // One walker on top, the first found.
  const double vs = BuiltinReal(self, bvar::vspeed);
  const double top = BuiltinReal(self, bvar::bbox_top);
  // The precise and not-me flags are on here, and only the first p_enemy found is taken.
  const double found =
      CallReal(self, other, bfn::collision_rectangle,
               {BuiltinReal(self, bvar::bbox_left), top - 5 - vs, BuiltinReal(self, bvar::bbox_right), top + 4,
                double(obj::p_enemy), 1, 1});
  if (!Hit(found)) return;
  const int32_t enemy = int32_t(found);
  Value gravity;
  GetBuiltinOn(enemy, bvar::gravity, gravity);
  // The walker counts when its y is above y - 11 plus half its vspeed and its gravity is 0: with a
  // y of 200 and a vspeed of 2 the limit is 190. It is moved with the solid test whatever the rule
  // says.
  const double limit = BuiltinReal(self, bvar::y) - 11 + BuiltinRealOn(enemy, bvar::vspeed) / 2;
  if (!(BuiltinRealOn(enemy, bvar::y) - limit < -g_CompareEpsilon) || !Equal(gravity, 0)) return;
  SetBuiltinRealOn(enemy, bvar::y, std::ceil(top - 16));
  CarrySideways(self, other, enemy, hs, true);
}

void DrawPlatform(CInstance* self) {
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  // Frame 0 is the one-piece platform. Wider ones use frame 1 at the left, 3 in the middle and 2
  // at the right, 32 pixels each, at the position rounded halves to even.
  const int32_t s = int32_t(Real(sprite));
  const double n = BuiltinReal(self, bvar::image_xscale);
  const double X = RoundEven(BuiltinReal(self, bvar::x));
  const double Y = RoundEven(BuiltinReal(self, bvar::y));
  auto is = [&](double c) { return std::fabs(n - c) <= g_CompareEpsilon; };
  if (is(1)) {
    DrawSprite(self, s, 0, X, Y);
  } else if (is(2)) {
    DrawSprite(self, s, 1, X, Y);
    DrawSprite(self, s, 2, X + 32, Y);
  } else if (is(3)) {
    DrawSprite(self, s, 1, X, Y);
    DrawSprite(self, s, 3, X + 32, Y);
    DrawSprite(self, s, 2, X + 64, Y);
  } else {
    // Scales above 3 draw n - 2 middles first and then the ends over them: an n of 5 puts middles
    // at X + 32, 64 and 96 and the right end at X + 128.
    for (double i = 0; i - (n - 2) < -g_CompareEpsilon; ++i) DrawSprite(self, s, 3, X + 32 + 32 * i, Y);
    DrawSprite(self, s, 1, X, Y);
    DrawSprite(self, s, 2, X + 32 * (n - 1), Y);
  }
}

// ---- switches ----

void FlipState(RValue* state) {
  // Truncates first, so 1.9 becomes 0 and 0.4 becomes 1; any other value is left unchanged.
  const double t = std::trunc(Real(state));
  if (t == 1)
    AssignReal(state, 0);
  else if (t == 0)
    AssignReal(state, 1);
}

void SwitchHit(CInstance* self, CInstance* other, int32_t stateSlot, int32_t ownSprite, int32_t ringColour) {
  static RValue kZero = Const(0);
  static RValue kSound = Const(snd::snd_switch);
  Value r(0.0);
  FlipState(GlobalSlot(stateSlot));
  CallScript(mvl_Script_sound_ps, self, other, r, {&kSound, &kZero, &kZero});
  AssignReal(Slot(self, slot::used), 0);
  SetBuiltinReal(self, bvar::sprite_index, ownSprite);
  const int32_t ring =
      InstanceCreate(BuiltinReal(self, bvar::x) + 16, BuiltinReal(self, bvar::y) + 16, obj::o_ring_explode);
  // The ring is tinted only if it was created.
  if (ring >= 0) SetBuiltinRealOn(ring, bvar::image_blend, ringColour);
}

namespace {

void MakeSolid(CInstance* self, const SwitchBlock& b) {
  SetBuiltinReal(self, bvar::sprite_index, b.solidSprite);
  const int32_t solid = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_solid);
  // mysolid records the new id before the check, and the solid is scaled 2 by 2 only when it was
  // created.
  AssignReal(Slot(self, slot::mysolid), solid);
  if (solid < 0) return;
  SetBuiltinRealOn(solid, bvar::image_xscale, 2);
  SetBuiltinRealOn(solid, bvar::image_yscale, 2);
}

void MakePassive(CInstance* self, CInstance* other, const SwitchBlock& b) {
  SetBuiltinReal(self, bvar::sprite_index, b.passiveSprite);
  const int32_t solid = int32_t(Real(Slot(self, slot::mysolid)));
  // The with loop runs InstanceDestroy with the solid as self, which removes it; -4 then marks the
  // block as having none.
  for (WithLoop w(&self, &other, solid); w.Next();) InstanceDestroy(self, other);
  AssignReal(Slot(self, slot::mysolid), -4);
}

}  // namespace

void SwitchBlockCreate(CInstance* self, CInstance* other, const SwitchBlock& b) {
  RValue* state = GlobalSlot(b.stateSlot);
  // With solidWhen 0 the block starts solid and drops the solid at once when the state is 1.
  // Otherwise it starts without one and builds it when the state is 1.
  if (b.solidWhen == 0) {
    MakeSolid(self, b);
    if (Equal(state, 1)) MakePassive(self, other, b);
  } else {
    AssignReal(Slot(self, slot::mysolid), -4);
    if (Equal(state, 1)) MakeSolid(self, b);
  }
}

void SwitchBlockStep(CInstance* self, CInstance* other, const SwitchBlock& b) {
  RValue* state = GlobalSlot(b.stateSlot);
  RValue* mysolid = Slot(self, slot::mysolid);
  // Each change happens once: the -4 test keeps a second solid from being built, and a block with
  // no solid is not made passive again. With solidWhen 1, a state turning to 0 removes the solid
  // and a return to 1 builds a new one.
  if (Equal(state, 1 - b.solidWhen) && NotEqual(mysolid, -4)) MakePassive(self, other, b);
  if (Equal(state, b.solidWhen) && Equal(mysolid, -4)) MakeSolid(self, b);
}

void DrawBlockGlow(CInstance* self, CInstance* other, int32_t frame) {
  // The glow is drawn only while an o_darkness exists, at the unrounded position.
  if (!InstanceExists(self, other, obj::o_darkness)) return;
  DrawSprite(self, spr::s_block_glow, frame, BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y));
}

void DrawFacing(CInstance* self) {
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  // Frame -1 draws the current image_index. The sprite is mirrored by _xscale, not image_xscale,
  // at the position rounded halves to even.
  DrawSpriteExt(self, int32_t(Real(sprite)), -1, RoundEven(BuiltinReal(self, bvar::x)),
                RoundEven(BuiltinReal(self, bvar::y)), Real(Slot(self, slot::_xscale)),
                BuiltinReal(self, bvar::image_yscale), BuiltinReal(self, bvar::image_angle),
                int32_t(BuiltinReal(self, bvar::image_blend)), BuiltinReal(self, bvar::image_alpha));
}

}  // namespace game::level
