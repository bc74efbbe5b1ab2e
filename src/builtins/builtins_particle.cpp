// The "Particle.." family: particle types, systems, emitters, particles
// made directly, and the screen effects. Each handler converts its arguments
// (last to first, so that a type error names the last bad one first) and
// calls its core; a bad number is the core's to ignore.
#include "builtins/builtins.h"
#include "builtins/particles.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

namespace {

using Args = RValue*;

// Ids, counts, shapes and sprite indexes are read as int32.
int32_t I(Args a, int n) { return KWGetInt32(a, n); }
// A colour is read as an int32 and converted to uint32, which keeps its bit pattern: -1 becomes
// 0xFFFFFFFF.
uint32_t C(Args a, int n) { return uint32_t(KWGetInt32(a, n)); }
// Reals are narrowed to float; switches go through KWGetBool.
float F(Args a, int n) { return KWGetFloat(a, n); }
bool B(Args a, int n) { return KWGetBool(a, n); }

// Shared signature of every handler here. The two instance pointers are unnamed because none of
// these handlers uses them.
#define PART_HANDLER(name) void name(RValue* r, CInstance*, CInstance*, int32_t argc, Args a)
// Casts the three named parameters to void, so handlers that ignore some of them compile without
// unused-parameter warnings. F_SystemCreateLayer leaves it out because it uses all three.
#define PART_UNUSED (void)r, (void)argc, (void)a

// ---- types ----
PART_HANDLER(F_TypeCreate) {
  PART_UNUSED;
  // The new type's id is returned as a real.
  RValue_SetReal(r, ParticleType_Create());
}
PART_HANDLER(F_TypeDestroy) {
  PART_UNUSED;
  ParticleType_Destroy(I(a, 0));
}
PART_HANDLER(F_TypeExists) {
  PART_UNUSED;
  // The bool answer is returned as the real 1.0 or 0.0.
  RValue_SetReal(r, ParticleType_Exists(I(a, 0)) ? 1.0 : 0.0);
}
PART_HANDLER(F_TypeClear) {
  PART_UNUSED;
  ParticleType_Clear(I(a, 0));
}
PART_HANDLER(F_TypeShape) {
  PART_UNUSED;
  // The shape is converted before the type index, which is read inside the call.
  const int32_t shape = I(a, 1);
  ParticleType_Shape(I(a, 0), shape);
}
PART_HANDLER(F_TypeSprite) {
  PART_UNUSED;
  // Separate declarators run left to right, so argument 4 is converted first. The call then passes
  // the values in argument order: animate, stretch, random.
  const bool random = B(a, 4), stretch = B(a, 3), animate = B(a, 2);
  const int32_t sprite = I(a, 1);
  ParticleType_Sprite(I(a, 0), sprite, animate, stretch, random);
}
// The four-real setters: min, max, increment, wiggle.
template <void (*Set)(int32_t, float, float, float, float)>
PART_HANDLER(F_TypeFour) {
  // Instantiated for part_type_size, part_type_speed and part_type_direction, which each take a
  // type and four reals.
  PART_UNUSED;
  // C++ leaves the order of a call's argument evaluations unspecified, so each conversion sits in
  // its own declarator to keep the last-to-first order.
  const float wiggle = F(a, 4), incr = F(a, 3), max = F(a, 2), min = F(a, 1);
  Set(I(a, 0), min, max, incr, wiggle);
}
PART_HANDLER(F_TypeScale) {
  PART_UNUSED;
  const float ys = F(a, 2), xs = F(a, 1);
  ParticleType_Scale(I(a, 0), xs, ys);
}
// Shared by part_type_life, part_type_step and part_type_death: a type and two integers.
template <void (*Set)(int32_t, int32_t, int32_t)>
PART_HANDLER(F_TypeTwoInts) {
  PART_UNUSED;
  const int32_t second = I(a, 2), first = I(a, 1);
  Set(I(a, 0), first, second);
}
PART_HANDLER(F_TypeOrientation) {
  PART_UNUSED;
  // The relative switch in argument 5 is converted first, then the four reals.
  const bool relative = B(a, 5);
  const float wiggle = F(a, 4), incr = F(a, 3), max = F(a, 2), min = F(a, 1);
  ParticleType_Orientation(I(a, 0), min, max, incr, wiggle, relative);
}
PART_HANDLER(F_TypeGravity) {
  PART_UNUSED;
  // The amount is passed before the direction, in argument order, although the direction is read
  // first.
  const float dir = F(a, 2), amount = F(a, 1);
  ParticleType_Gravity(I(a, 0), amount, dir);
}
PART_HANDLER(F_TypeColourMix) {
  PART_UNUSED;
  // Both colours are converted with C, so they keep their bit patterns.
  const uint32_t c2 = C(a, 2), c1 = C(a, 1);
  ParticleType_ColourMix(I(a, 0), c1, c2);
}
// Used for the RGB and HSV forms, each registered under both spellings.
template <void (*Set)(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>
PART_HANDLER(F_TypeColourSix) {
  PART_UNUSED;
  uint32_t v[6];
  // Counting down fills v[5] from argument 6 first and v[0] from argument 1 last, so v[k] holds
  // argument k+1.
  for (int n = 6; n >= 1; --n) v[n - 1] = C(a, n);
  Set(I(a, 0), v[0], v[1], v[2], v[3], v[4], v[5]);
}
PART_HANDLER(F_TypeColour1) {
  PART_UNUSED;
  const uint32_t c1 = C(a, 1);
  ParticleType_Colour1(I(a, 0), c1);
}
PART_HANDLER(F_TypeColour2) {
  PART_UNUSED;
  const uint32_t c2 = C(a, 2), c1 = C(a, 1);
  ParticleType_Colour2(I(a, 0), c1, c2);
}
PART_HANDLER(F_TypeColour3) {
  PART_UNUSED;
  const uint32_t c3 = C(a, 3), c2 = C(a, 2), c1 = C(a, 1);
  // part_type_color and part_type_colour are also registered to this three-colour handler.
  ParticleType_Colour3(I(a, 0), c1, c2, c3);
}
PART_HANDLER(F_TypeAlpha1) {
  PART_UNUSED;
  const float a1 = F(a, 1);
  ParticleType_Alpha1(I(a, 0), a1);
}
PART_HANDLER(F_TypeAlpha2) {
  PART_UNUSED;
  const float a2 = F(a, 2), a1 = F(a, 1);
  ParticleType_Alpha2(I(a, 0), a1, a2);
}
PART_HANDLER(F_TypeAlpha3) {
  PART_UNUSED;
  const float a3 = F(a, 3), a2 = F(a, 2), a1 = F(a, 1);
  // part_type_alpha shares this three-value handler.
  ParticleType_Alpha3(I(a, 0), a1, a2, a3);
}
PART_HANDLER(F_TypeBlend) {
  PART_UNUSED;
  const bool additive = B(a, 1);
  // One switch, read with KWGetBool.
  ParticleType_Blend(I(a, 0), additive);
}

// ---- systems ----
PART_HANDLER(F_SystemCreate) {
  PART_UNUSED;
  // Passes -1 as the layer, the value FindLayer gives for none. It also passes true for the flag
  // that part_system_create_layer reads from its second argument.
  RValue_SetReal(r, ParticleSystem_Create(-1, true));
}
// Used by each built-in that needs only a system id, including part_particles_clear and
// part_emitter_destroy_all.
template <void (*Op)(int32_t)>
PART_HANDLER(F_SystemOp) {
  PART_UNUSED;
  Op(I(a, 0));
}
PART_HANDLER(F_SystemExists) {
  PART_UNUSED;
  RValue_SetReal(r, ParticleSystem_Exists(I(a, 0)) ? 1.0 : 0.0);
}
// Shared by draw order, automatic update and automatic draw: a system id and one switch.
template <void (*Set)(int32_t, bool)>
PART_HANDLER(F_SystemFlag) {
  PART_UNUSED;
  const bool on = B(a, 1);
  Set(I(a, 0), on);
}
PART_HANDLER(F_SystemDepth) {
  PART_UNUSED;
  const float depth = F(a, 1);
  ParticleSystem_Depth(I(a, 0), depth);
}
PART_HANDLER(F_SystemPosition) {
  PART_UNUSED;
  const float y = F(a, 2), x = F(a, 1);
  ParticleSystem_Position(I(a, 0), x, y);
}
// The layer named by an id or a name in the target room, else -1.
int32_t FindLayer(const RValue* arg) {
  // The answer stays -1 when the hook is absent or reports failure. The depth the hook writes is
  // not used here.
  int32_t id = -1;
  float depth = 0;
  // The raw argument goes to the hook, so it may hold either a layer id or a layer name.
  if (!g_ParticleWorldHooks.findLayer || !g_ParticleWorldHooks.findLayer(arg, &id, &depth)) return -1;
  return id;
}
PART_HANDLER(F_SystemCreateLayer) {
  // Set before any check, so every early return leaves -1.
  RValue_SetReal(r, -1);
  // This handler checks argc itself because it reads the second argument only when it is present.
  if (argc < 1) return;
  // Without a second argument the system is created with the flag off.
  const bool persistent = argc >= 2 ? B(a, 1) : false;
  const int32_t layer = FindLayer(&a[0]);
  // An unknown layer creates no system.
  if (layer == -1) return;
  RValue_SetReal(r, ParticleSystem_Create(layer, persistent));
}
PART_HANDLER(F_SystemGetLayer) {
  PART_UNUSED;
  RValue_SetReal(r, ParticleSystem_GetLayer(I(a, 0)));
}
PART_HANDLER(F_SystemLayer) {
  PART_UNUSED;
  // The result is -1 whether or not the layer changes.
  RValue_SetReal(r, -1);
  const int32_t layer = FindLayer(&a[1]);
  // The layer comes from argument 1. An unknown layer leaves the system where it was.
  if (layer != -1) ParticleSystem_SetLayer(I(a, 0), layer);
}

// ---- particles ----
PART_HANDLER(F_ParticlesCreate) {
  PART_UNUSED;
  // The number and type are converted before the position, last argument first.
  const int32_t number = I(a, 4), type = I(a, 3);
  const float y = F(a, 2), x = F(a, 1);
  Particles_Create(I(a, 0), x, y, type, number);
}
PART_HANDLER(F_ParticlesCreateColour) {
  PART_UNUSED;
  const int32_t number = I(a, 5);
  const uint32_t colour = C(a, 4);
  const int32_t type = I(a, 3);
  const float y = F(a, 2), x = F(a, 1);
  Particles_CreateColour(I(a, 0), x, y, type, colour, number);
}
PART_HANDLER(F_ParticlesCount) {
  PART_UNUSED;
  RValue_SetReal(r, Particles_Count(I(a, 0)));
}

// ---- emitters ----
PART_HANDLER(F_EmitterCreate) {
  PART_UNUSED;
  // Takes a system id and returns the new emitter's id.
  RValue_SetReal(r, ParticleEmitter_Create(I(a, 0)));
}
// Shared by destroy and clear: a system id, then an emitter id.
template <void (*Op)(int32_t, int32_t)>
PART_HANDLER(F_EmitterOp) {
  PART_UNUSED;
  const int32_t em = I(a, 1);
  Op(I(a, 0), em);
}
PART_HANDLER(F_EmitterExists) {
  PART_UNUSED;
  const int32_t em = I(a, 1);
  RValue_SetReal(r, ParticleEmitter_Exists(I(a, 0), em) ? 1.0 : 0.0);
}
PART_HANDLER(F_EmitterRegion) {
  PART_UNUSED;
  // Arguments map as system 0, emitter 1, x range 2 and 3, y range 4 and 5, shape 6 and
  // distribution 7. They are read from 7 down.
  const int32_t distribution = I(a, 7), shape = I(a, 6);
  const float ymax = F(a, 5), ymin = F(a, 4), xmax = F(a, 3), xmin = F(a, 2);
  const int32_t em = I(a, 1);
  ParticleEmitter_Region(I(a, 0), em, xmin, xmax, ymin, ymax, shape, distribution);
}
// Shared by burst and stream: system, emitter, particle type, number.
template <void (*Op)(int32_t, int32_t, int32_t, int32_t)>
PART_HANDLER(F_EmitterEmit) {
  PART_UNUSED;
  const int32_t number = I(a, 3), type = I(a, 2), em = I(a, 1);
  Op(I(a, 0), em, type, number);
}

// ---- screen effects ----
template <bool Below>
PART_HANDLER(F_EffectCreate) {
  // Below is true for effect_create_below and false for effect_create_above.
  PART_UNUSED;
  const uint32_t colour = C(a, 4);
  const int32_t size = I(a, 3);
  const float y = F(a, 2), x = F(a, 1);
  // Below goes first, then the kind from argument 0, the position, the size and the colour.
  Effect_Create(Below, I(a, 0), x, y, size, colour);
}
PART_HANDLER(F_EffectClear) {
  PART_UNUSED;
  // Clears the effects without taking any arguments.
  Effect_Clear();
}

}  // namespace

// Runs from the "Particle.." slot of the start-up order.
void InitParticleFunctions() {
  // Colour entries appear under both spellings with the same handler.
  static const BuiltinSpec kParticle[] = {
      {"part_type_create", F_TypeCreate, 0, 1},
      {"part_type_destroy", F_TypeDestroy, 1, 1},
      {"part_type_exists", F_TypeExists, 1, 1},
      {"part_type_clear", F_TypeClear, 1, 1},
      {"part_type_shape", F_TypeShape, 2, 1},
      {"part_type_sprite", F_TypeSprite, 5, 1},
      {"part_type_size", F_TypeFour<ParticleType_Size>, 5, 1},
      {"part_type_scale", F_TypeScale, 3, 1},
      {"part_type_life", F_TypeTwoInts<ParticleType_Life>, 3, 1},
      {"part_type_step", F_TypeTwoInts<ParticleType_Step>, 3, 1},
      {"part_type_death", F_TypeTwoInts<ParticleType_Death>, 3, 1},
      {"part_type_speed", F_TypeFour<ParticleType_Speed>, 5, 1},
      {"part_type_direction", F_TypeFour<ParticleType_Direction>, 5, 1},
      {"part_type_orientation", F_TypeOrientation, 6, 1},
      {"part_type_gravity", F_TypeGravity, 3, 1},
      {"part_type_color_mix", F_TypeColourMix, 3, 1},
      {"part_type_colour_mix", F_TypeColourMix, 3, 1},
      {"part_type_color_rgb", F_TypeColourSix<ParticleType_ColourRGB>, 7, 1},
      {"part_type_colour_rgb", F_TypeColourSix<ParticleType_ColourRGB>, 7, 1},
      {"part_type_color_hsv", F_TypeColourSix<ParticleType_ColourHSV>, 7, 1},
      {"part_type_colour_hsv", F_TypeColourSix<ParticleType_ColourHSV>, 7, 1},
      {"part_type_color1", F_TypeColour1, 2, 1},
      {"part_type_colour1", F_TypeColour1, 2, 1},
      {"part_type_color2", F_TypeColour2, 3, 1},
      {"part_type_colour2", F_TypeColour2, 3, 1},
      {"part_type_color3", F_TypeColour3, 4, 1},
      {"part_type_colour3", F_TypeColour3, 4, 1},
      {"part_type_color", F_TypeColour3, 4, 1},
      {"part_type_colour", F_TypeColour3, 4, 1},
      {"part_type_alpha1", F_TypeAlpha1, 2, 1},
      {"part_type_alpha2", F_TypeAlpha2, 3, 1},
      {"part_type_alpha3", F_TypeAlpha3, 4, 1},
      {"part_type_alpha", F_TypeAlpha3, 4, 1},
      {"part_type_blend", F_TypeBlend, 2, 1},
      {"part_system_create", F_SystemCreate, 0, 1},
      {"part_system_destroy", F_SystemOp<ParticleSystem_Destroy>, 1, 1},
      {"part_system_exists", F_SystemExists, 1, 1},
      {"part_system_clear", F_SystemOp<ParticleSystem_Clear>, 1, 1},
      {"part_system_draw_order", F_SystemFlag<ParticleSystem_DrawOrder>, 2, 1},
      {"part_system_depth", F_SystemDepth, 2, 1},
      {"part_system_position", F_SystemPosition, 3, 1},
      {"part_system_automatic_update", F_SystemFlag<ParticleSystem_AutomaticUpdate>, 2, 1},
      {"part_system_automatic_draw", F_SystemFlag<ParticleSystem_AutomaticDraw>, 2, 1},
      {"part_system_update", F_SystemOp<ParticleSystem_Update>, 1, 1},
      {"part_system_drawit", F_SystemOp<ParticleSystem_Draw>, 1, 1},
      {"part_system_create_layer", F_SystemCreateLayer, 2, 1},
      {"part_system_get_layer", F_SystemGetLayer, 1, 1},
      {"part_system_layer", F_SystemLayer, 2, 1},
      {"part_particles_create", F_ParticlesCreate, 5, 1},
      {"part_particles_create_color", F_ParticlesCreateColour, 6, 1},
      {"part_particles_create_colour", F_ParticlesCreateColour, 6, 1},
      {"part_particles_clear", F_SystemOp<ParticleSystem_ClearParticles>, 1, 1},
      {"part_particles_count", F_ParticlesCount, 1, 1},
      {"part_emitter_create", F_EmitterCreate, 1, 1},
      {"part_emitter_destroy", F_EmitterOp<ParticleEmitter_Destroy>, 2, 1},
      {"part_emitter_destroy_all", F_SystemOp<ParticleEmitter_DestroyAll>, 1, 1},
      {"part_emitter_exists", F_EmitterExists, 2, 1},
      {"part_emitter_clear", F_EmitterOp<ParticleEmitter_Clear>, 2, 1},
      {"part_emitter_region", F_EmitterRegion, 8, 1},
      {"part_emitter_burst", F_EmitterEmit<ParticleEmitter_Burst>, 4, 1},
      {"part_emitter_stream", F_EmitterEmit<ParticleEmitter_Stream>, 4, 1},
      {"effect_create_below", F_EffectCreate<true>, 5, 1},
      {"effect_create_above", F_EffectCreate<false>, 5, 1},
      {"effect_clear", F_EffectClear, 0, 1},
  };
  // Registered without the extra mode argument that the model and sprite tables pass.
  Function_RegisterTable(kParticle);
}
