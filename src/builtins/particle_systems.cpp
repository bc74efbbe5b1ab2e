// Particle systems: their table, births, the per-step update, emitters with
// their regions and distributions, drawing, and the depth queries that the
// room draw merges with instances and tiles.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "builtins/particles.h"
#include "core/console.h"
#include "core/error.h"
#include "core/numeric.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "object/object_modes.h"
#include "object/random.h"

// Callbacks into the room and timing code. Every use checks the hook for null first and falls
// back: no element, no layer, or the default speed.
ParticleWorldHooks g_ParticleWorldHooks;

namespace {

struct ParticleSystem {
  // Slots at and beyond count may hold dead particles; they are overwritten
  // at the next birth.
  std::vector<Particle> particles;
  // Live particles occupy slots 0 to count-1 in birth order. Particles_Step keeps that order when
  // it compacts.
  int32_t count = 0;
  // An emitter's index is its id. Slots whose inUse is clear are reused by ParticleEmitter_Create.
  std::vector<ParticleEmitter> emitters;
  // Drawing goes from index 0 up when true, and from the newest down when false.
  bool oldToNew = true;
  // The value compared by the depth queries. For a system placed on a layer, it is the layer's
  // depth.
  float depth = 0;
  // An offset added only when drawing; stored particle positions never include it.
  float x = 0, y = 0;
  bool automaticUpdate = true;
  bool automaticDraw = true;
  // The layer id, or -1 for none.
  int32_t layer = -1;
  // The room's element id from addElement, or -1 when the system is not registered.
  int32_t element = -1;
  bool destroyAtRoomEnd = false;
};

// A system's id is its index here. A null slot is a destroyed system, and ParticleSystem_Create
// fills the first such slot.
std::vector<std::unique_ptr<ParticleSystem>> s_systems;

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// ---- The table and births ----

ParticleSystem* System(int32_t ps) {
  // Negative, past the end, or destroyed ids all give null.
  if (ps < 0 || size_t(ps) >= s_systems.size()) return nullptr;
  return s_systems[size_t(ps)].get();
}

ParticleEmitter* Emitter(ParticleSystem* s, int32_t em) {
  if (!s || em < 0 || size_t(em) >= s->emitters.size()) return nullptr;
  return &s->emitters[size_t(em)];
}

ParticleEmitter* EmitterInUse(int32_t ps, int32_t em) {
  ParticleEmitter* e = Emitter(System(ps), em);
  return e && e->inUse ? e : nullptr;
}

float R() { return float(Random_Real(1.0)); }

// A triangle wave from -1 to 1 over period steps, sampled at phase.
float Fold(int64_t phase, int32_t period, float scale) {
  // With period 24 and scale 1/6: phase 0 gives -1, 6 gives 0, 12 gives 1, 18 gives 0 again, and
  // 23 gives about -0.83.
  float w = float(phase % period) * scale;
  if (w > 2.0f) w = 4.0f - w;
  return w - 1.0f;
}

// One value of r = R x |n|: true when its integer part is 0, so a negative
// count spawns one particle with probability 1/|n|.
bool ChanceOfOne(int32_t n) {
  // For n = -4, r lies in [0, 4) and truncates to 0 only below 1, which is a 25% chance.
  const double r = Random_Real(1.0) * -double(n);
  return TruncToInt64(r) == 0;
}

// Speed, direction, angle, life and size are each drawn uniformly from the type's range. The seed
// gives every particle its own wiggle phases in Move and DrawRange.
void Particle_Init(float x, float y, int32_t type, Particle* p) {
  const ParticleType* t = ParticleType_Get(type);
  if (!t) return;
  p->alive = 1;
  p->type = type;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Particle_Random(t->speedMin, t->speedMax, kDistrLinear);
  p->direction = Particle_Random(t->dirMin, t->dirMax, kDistrLinear);
  p->angle = Particle_Random(t->angMin, t->angMax, kDistrLinear);
  p->life = TruncToInt32(Particle_Random(float(t->lifeMin), float(t->lifeMax), kDistrLinear));
  p->age = 0;
  Particle_UpdateColour(p, t);
  p->alpha = t->alpha1;
  p->size = Particle_Random(t->sizeMin, t->sizeMax, kDistrLinear);
  p->startFrame = t->randomFrame ? int32_t(Random_Int(10000)) : 0;
  p->seed = int32_t(Random_Int(100000));
}

void Spawn(ParticleSystem* s, float x, float y, int32_t type, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    // Storage grows 100 slots at a time. At count 100 and size 100 it becomes 200. p is taken
    // after the resize so it points into the current buffer.
    if (int32_t(s->particles.size()) <= s->count) s->particles.resize(size_t(s->count) + 100);
    Particle* p = &s->particles[size_t(s->count++)];
    *p = Particle{};
    Particle_Init(x, y, type, p);
  }
}

// Both checks print a console message and stop the creation, so nothing is made for a missing
// system or type.
bool CheckCreate(int32_t ps, int32_t type) {
  if (!System(ps)) {
    err_csol->Output("part_particles_create :: particle system does not exist!\n");
    return false;
  }
  if (!ParticleType_Exists(type)) {
    err_csol->Output("part_particles_create :: particle type does not exist!\n");
    return false;
  }
  return true;
}

// ---- The step: update, move, animate ----

void Particles_Step(int32_t ps, ParticleSystem* s) {
  // Births during the pass are appended and aged by the same pass.
  for (int32_t i = 0; i <= s->count - 1; ++i) {
    // The pointer is used only before any Particles_Create call in this iteration, since a birth
    // may reallocate the vector.
    Particle* p = &s->particles[size_t(i)];
    const ParticleType* t = ParticleType_Get(p->type);
    ++p->age;
    // Dying particles are only marked here; they stay in place until the compaction below.
    if (p->age >= p->life) {
      p->alive = 0;
      if (t) {
        const int32_t n = t->deathNumber;
        // Death births go into this same system and are appended, so the loop still reaches them
        // this pass.
        if (n > 0) Particles_Create(ps, p->x, p->y, t->deathType, n);
        else if (n < 0 && ChanceOfOne(n)) Particles_Create(ps, p->x, p->y, t->deathType, 1);
      }
      continue;
    }
    if (!t) continue;
    int32_t n = t->stepNumber;
    if (n < 0) n = ChanceOfOne(n) ? 1 : 0;
    if (n > 0) {
      // A type that names itself as its step type is reported each time and spawns nothing.
      if (t->stepType == p->type) ReportError("Error: a particle cannot spawn another of the same type", false);
      else Particles_Create(ps, p->x, p->y, t->stepType, n);
    }
  }
  // Slides live particles down over dead ones, keeping their order. For alive flags 1, 0, 1 the
  // third moves to slot 1 and count becomes 2.
  int32_t live = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (!s->particles[size_t(i)].alive) continue;
    if (live != i) s->particles[size_t(live)] = s->particles[size_t(i)];
    ++live;
  }
  s->count = live;
}

void ParticleSystem_Move(ParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    Particle* p = &s->particles[size_t(i)];
    const ParticleType* t = ParticleType_Get(p->type);
    if (!t) continue;
    p->xprevious = p->x;
    p->yprevious = p->y;
    // Speed never goes below zero, however negative the increment.
    p->speed = std::max(0.0f, p->speed + t->speedIncr);
    p->direction += t->dirIncr;
    p->angle += t->angIncr;
    // Gravity adds a fixed vector each step and turns the sum back into direction and speed.
    // Direction 0, speed 2 with gravity 0.5 at 270 gives the vector (2, 0.5), which becomes
    // direction about 346 and speed about 2.06.
    if (t->gravity != 0) {
      const float d = p->direction * kDegToRad, g = t->gravityDir * kDegToRad;
      const float vx = std::cos(d) * p->speed + std::cos(g) * t->gravity;
      const float vy = -std::sin(d) * p->speed - std::sin(g) * t->gravity;
      Particle_VectorToMotion(p, vx, vy);
    }
    const int64_t age = p->age, seed = p->seed;
    // The wiggles bend only this step's movement; the stored direction and speed are left
    // unchanged. They repeat every 24 and 20 steps.
    const float w1 = Fold(age + 3 * seed, 24, 1.0f / 6.0f);
    const float w2 = Fold(age + 4 * seed, 20, 1.0f / 5.0f);
    const float d = (p->direction + t->dirWiggle * w1) * kDegToRad;
    const float sp = p->speed + t->speedWiggle * w2;
    p->x += std::cos(d) * sp;
    // Screen y grows downward, so a direction of 90 moves up.
    p->y -= std::sin(d) * sp;
  }
}

void ParticleSystem_Animate(ParticleSystem* s) {
  for (int32_t i = 0; i < s->count; ++i) {
    Particle* p = &s->particles[size_t(i)];
    const ParticleType* t = ParticleType_Get(p->type);
    if (!t) continue;
    p->size = std::max(0.0f, p->size + t->sizeIncr);
    Particle_UpdateColour(p, t);
    if (p->life > 0) {
      const float f = 2.0f * float(p->age) / float(p->life);
      // Alpha goes from alpha1 to alpha2 over the first half of life and from alpha2 to alpha3
      // over the second. With life 20, age 5 gives the mean of alpha1 and alpha2, and age 15 gives
      // the mean of alpha2 and alpha3.
      p->alpha = f < 1.0f ? (1.0f - f) * t->alpha1 + f * t->alpha2 : (2.0f - f) * t->alpha2 + (f - 1.0f) * t->alpha3;
    } else {
      p->alpha = t->alpha2;
    }
  }
}

// ---- Drawing ----

uint32_t DeviceColour(uint32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  // An alpha curve between huge values can come out as NaN: drawn as clear.
  const uint32_t byte = !(a > 0.0f) ? 0u : a >= 255.0f ? 255u : uint32_t(a);
  // Alpha goes in the top byte, and the colour's low and third bytes swap places. 0x0000FF at
  // alpha 1 becomes 0xFFFF0000, and alpha 0.5 gives an alpha byte of 127.
  return (byte << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The shape texture as a 64 x 64 quad centred on the whole-pixel position.
void DrawShapeQuad(NativeTexture* texture, float px, float py, float xs, float ys, float angleDeg, uint32_t colour,
                   float alpha) {
  // Six vertices make the two triangles of the quad. Nothing is drawn if the batcher gives no
  // memory.
  VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
  if (!v) return;
  // The position is truncated to whole pixels before the corners are placed.
  const float x = float(TruncToInt32(px)), y = float(TruncToInt32(py));
  const float half = float(kParticleShapeSize) / 2.0f;
  const float hx = half * xs, hy = half * ys;
  const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float rad = angleDeg * kDegToRad;
  // Below 0.0001 radians the corners are left unrotated.
  const bool turn = std::fabs(rad) >= 0.0001f;
  const float c = turn ? std::cos(rad) : 1.0f, sn = turn ? std::sin(rad) : 0.0f;
  const uint32_t word = DeviceColour(colour, alpha);
  const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; ++k) {
    const float dx = corners[order[k]][0], dy = corners[order[k]][1];
    v[k] = {x + dx * c + dy * sn, y - dx * sn + dy * c, g_DrawDepth, word, uv[order[k]][0], uv[order[k]][1]};
  }
}

void ParticleSystem_DrawRange(const ParticleSystem* s, int32_t from, int32_t to, int32_t step) {
  // The pass starts in the normal blend and leaves it so.
  bool additive = false;
  // With drawing off the loop is skipped, but the blend reset after it still runs.
  if (GR_DrawsNothing()) from = to;
  for (int32_t i = from; i != to; i += step) {
    const Particle& p = s->particles[size_t(i)];
    if (p.life <= 0) break;
    const ParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
    NativeTexture* texture = nullptr;
    TexturePageEntry* entry = nullptr;
    int32_t frame = 0;
    if (sprite) {
      if (sprite->frameCount <= 0) break;
      // Stretched frames span the particle's life. With age 10, life 40 and 8 frames, the frame is
      // startFrame + 2. Unstretched frames advance one per step from startFrame.
      if (!t->animate) frame = p.startFrame;
      else if (t->stretch) frame = TruncToInt32(double(int64_t(p.age) * sprite->frameCount / p.life)) + p.startFrame;
      else frame = WrapAdd32(p.startFrame, p.age);
    } else {
      if (t->shape < 0 || t->shape >= kParticleShapeCount) break;
      // A texture page entry is used when there is one. Otherwise the shape's own texture is used,
      // and a shape with neither is skipped.
      entry = ParticleShape_PageEntry(t->shape);
      if (!entry) texture = ParticleShape_Texture(t->shape);
      if (!entry && !texture) continue;
    }
    const int64_t age = p.age, seed = p.seed;
    // Angle and size wiggle over 16 steps, with phases offset by the seed, and are applied only to
    // this draw.
    const float o = Fold(age + 2 * seed, 16, 0.25f);
    const float angle = p.angle + (t->angRelative ? p.direction : 0.0f) + t->angWiggle * o;
    const float z = Fold(age + seed, 16, 0.25f);
    const float size = p.size + t->sizeWiggle * z;
    // The blend mode is switched only when it differs from the previous particle's, so runs of the
    // same mode cost one switch.
    if (t->additive && !additive) {
      GR_Draw_SetBlendMode(1);
      additive = true;
    } else if (!t->additive && additive) {
      GR_Draw_SetBlendMode(0);
      additive = false;
    }
    const float x = p.x + s->x, y = p.y + s->y;
    const float xs = t->xscale * size, ys = t->yscale * size;
    if (sprite) sprite->DrawExt(frame, x, y, xs, ys, angle, p.colour, p.alpha);
    else if (entry) TexturePage_DrawExt(entry, 32, 32, x, y, xs, ys, angle * kDegToRad, p.colour, p.alpha);
    else DrawShapeQuad(texture, x, y, xs, ys, angle, p.colour, p.alpha);
  }
  GR_Draw_SetBlendMode(0);
}

int32_t AddElement(int32_t ps, int32_t layer, float depth) {
  // -1 when there is no hook, which leaves the system unregistered.
  return g_ParticleWorldHooks.addElement ? g_ParticleWorldHooks.addElement(ps, layer, depth) : -1;
}

void RemoveElement(ParticleSystem* s) {
  // The id is dropped even when there is no hook to tell.
  if (s->element != -1 && g_ParticleWorldHooks.removeElement) g_ParticleWorldHooks.removeElement(s->element);
  s->element = -1;
}

// Also forgets the system's layer, its element and its end with the room.
void ClearSystem(ParticleSystem* s) {
  // In the old format the element is not reported to the room; the reset just drops it. The reset
  // also empties particles and emitters and restores the default depth and offset.
  if (g_ObjectModes.newFormat) RemoveElement(s);
  *s = ParticleSystem{};
}

bool AutoDrawn(const ParticleSystem* s) { return s && s->automaticDraw; }

}  // namespace

// A range of zero, a negative range or NaN gives min, so (5, 3) returns 5. Linear values are
// uniform in [min, max).
float Particle_Random(float min, float max, int32_t distribution) {
  const float range = max - min;
  if (!(range > 0.0f)) return min;
  // Gaussian draws come from rejection sampling. x in [-3, 3) is accepted with probability
  // exp(-x*x/2), which gives a bell centred on the middle of the range. The inverse form moves
  // negative x up by 6, so the common values near 0 land at both ends of the range.
  if (distribution == kDistrGaussian || distribution == kDistrInvGaussian) {
    float x, y, r;
    do {
      x = (R() - 0.5f) * 6.0f;
      y = std::exp(-0.5f * x * x);
      r = R();
    } while (!(y > r));
    if (distribution == kDistrGaussian) return min + (x + 3.0f) * (1.0f / 6.0f) * range;
    if (x < 0.0f) x += 6.0f;
    return min + x * (1.0f / 6.0f) * range;
  }
  return min + R() * range;
}

void Particle_VectorToMotion(Particle* p, float vx, float vy) {
  float dir = p->direction;
  // A zero vector keeps the old direction and sets speed to 0. Directions follow screen
  // coordinates, so a positive vy (downward) gives 270.
  if (vx != 0.0f) {
    const float a = std::atan2(vy, vx) / kDegToRad;
    dir = a > 0.0f ? 360.0f - a : -a;
  } else if (vy > 0.0f) {
    dir = 270.0f;
  } else if (vy < 0.0f) {
    dir = 90.0f;
  }
  // Wraps into [0, 360): -30 becomes 330.
  p->direction = dir - std::floor(dir / 360.0f) * 360.0f;
  p->speed = std::sqrt(vx * vx + vy * vy);
}

// ---- Systems ----

int32_t ParticleSystem_Create(int32_t layer, bool persistent) {
  float layerDepth = 0;
  const bool onLayer = g_ObjectModes.newFormat && layer != -1;
  // A layer that cannot be found returns -1 before any slot is taken.
  if (onLayer && !(g_ParticleWorldHooks.findLayerById && g_ParticleWorldHooks.findLayerById(layer, &layerDepth)))
    return -1;
  size_t slot = 0;
  while (slot < s_systems.size() && s_systems[slot]) ++slot;
  // Reuses the lowest destroyed id first, so a destroyed system's id can come back for a new one.
  if (slot == s_systems.size()) s_systems.emplace_back();
  s_systems[slot] = std::make_unique<ParticleSystem>();
  ParticleSystem* s = s_systems[slot].get();
  // Only the new format registers elements. Old-format systems keep element -1 and ignore
  // persistent.
  if (g_ObjectModes.newFormat) {
    s->destroyAtRoomEnd = !persistent;
    s->element = AddElement(int32_t(slot), onLayer ? layer : -1, 0);
    if (onLayer) {
      s->layer = layer;
      s->depth = layerDepth;
    }
  }
  return int32_t(slot);
}

// The element is removed before the slot is freed. The id stays invalid until the next create
// reuses it.
void ParticleSystem_Destroy(int32_t ps) {
  if (ParticleSystem* s = System(ps)) {
    ClearSystem(s);
    s_systems[size_t(ps)].reset();
  }
}

bool ParticleSystem_Exists(int32_t ps) { return System(ps) != nullptr; }

// The system keeps its id, but its layer, depth, emitters and particles are all reset. In the new
// format it has no element until ParticleSystems_RoomEnter registers it again.
void ParticleSystem_Clear(int32_t ps) {
  if (ParticleSystem* s = System(ps)) ClearSystem(s);
}

void ParticleSystem_DrawOrder(int32_t ps, bool oldToNew) {
  if (ParticleSystem* s = System(ps)) s->oldToNew = oldToNew;
}

// In the new format, setting a depth takes the system off its layer and re-registers it as a
// depth-only element.
void ParticleSystem_Depth(int32_t ps, float depth) {
  ParticleSystem* s = System(ps);
  if (!s) return;
  s->depth = depth;
  if (!g_ObjectModes.newFormat) return;
  RemoveElement(s);
  s->layer = -1;
  s->element = AddElement(ps, -1, depth);
}

void ParticleSystem_Position(int32_t ps, float x, float y) {
  if (ParticleSystem* s = System(ps)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_AutomaticUpdate(int32_t ps, bool on) {
  if (ParticleSystem* s = System(ps)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int32_t ps, bool on) {
  if (ParticleSystem* s = System(ps)) s->automaticDraw = on;
}

int32_t ParticleSystem_GetLayer(int32_t ps) {
  const ParticleSystem* s = System(ps);
  return s ? s->layer : -1;
}

// Keeps the current depth. Ignored in the old format, where layers are not used.
void ParticleSystem_SetLayer(int32_t ps, int32_t layer) {
  ParticleSystem* s = System(ps);
  if (!s || !g_ObjectModes.newFormat) return;
  RemoveElement(s);
  s->layer = layer;
  s->element = AddElement(ps, layer, s->depth);
}

float ParticleSystem_GetDepth(int32_t ps) {
  const ParticleSystem* s = System(ps);
  return s ? s->depth : 0.0f;
}

void ParticleSystem_Update(int32_t ps) {
  ParticleSystem* s = System(ps);
  if (!s) return;
  // Births made while stepping are moved and animated in the same update. Stream births come after
  // Animate and so appear with their starting values.
  Particles_Step(ps, s);
  ParticleSystem_Move(s);
  ParticleSystem_Animate(s);
  for (size_t e = 0; e < s->emitters.size(); ++e) {
    const ParticleEmitter& em = s->emitters[e];
    // A stream number of 0 means no stream. A negative number goes through the chance path in
    // ParticleEmitter_Burst.
    if (em.inUse && em.streamNumber != 0) ParticleEmitter_Burst(ps, int32_t(e), em.streamType, em.streamNumber);
  }
}

void ParticleSystem_UpdateAll() {
  // A system made or destroyed by a spawn is looked up afresh each time.
  for (size_t i = 0; i < s_systems.size(); ++i) {
    const ParticleSystem* s = s_systems[i].get();
    if (s && s->automaticUpdate) ParticleSystem_Update(int32_t(i));
  }
}

void ParticleSystem_Draw(int32_t ps) {
  const ParticleSystem* s = System(ps);
  if (!s) return;
  if (s->oldToNew) ParticleSystem_DrawRange(s, 0, s->count, 1);
  else ParticleSystem_DrawRange(s, s->count - 1, -1, -1);
}

void ParticleSystem_DrawAuto(int32_t ps) {
  if (AutoDrawn(System(ps))) ParticleSystem_Draw(ps);
}

// Gives the highest depth among auto-drawn systems. ParticleSystem_NextDrawDepth then gives the
// next one strictly below a given depth. For depths 100, 50, 50 and -10, the walk is 100, 50, -10,
// then kNoParticleDepth.
float ParticleSystem_MaxDrawDepth() {
  float best = kNoParticleDepth;
  for (const auto& s : s_systems)
    if (AutoDrawn(s.get()) && s->depth > best) best = s->depth;
  return best;
}

float ParticleSystem_NextDrawDepth(float depth) {
  float best = kNoParticleDepth;
  for (const auto& s : s_systems)
    if (AutoDrawn(s.get()) && s->depth < depth && s->depth > best) best = s->depth;
  return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (size_t i = 0; i < s_systems.size(); ++i) {
    const ParticleSystem* s = s_systems[i].get();
    // Depths within 0.01 of each other count as equal, so both systems at 50 are drawn in one
    // call, in id order.
    if (AutoDrawn(s) && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(int32_t(i));
  }
}

void Particles_Create(int32_t ps, float x, float y, int32_t type, int32_t number) {
  if (!CheckCreate(ps, type)) return;
  Spawn(System(ps), x, y, type, number);
}

void Particles_CreateColour(int32_t ps, float x, float y, int32_t type, uint32_t colour, int32_t number) {
  if (!CheckCreate(ps, type)) return;
  ParticleSystem* s = System(ps);
  // Only the particles born by this call get the colour. It overrides the colour that
  // Particle_Init set from the type.
  const int32_t first = s->count;
  Spawn(s, x, y, type, number);
  for (int32_t i = first; i < s->count; ++i) s->particles[size_t(i)].colour = colour;
}

void ParticleSystem_ClearParticles(int32_t ps) {
  if (ParticleSystem* s = System(ps)) {
    // Frees the storage as well as the count; later births grow it again 100 slots at a time.
    s->particles.clear();
    s->particles.shrink_to_fit();
    s->count = 0;
  }
}

int32_t Particles_Count(int32_t ps) {
  const ParticleSystem* s = System(ps);
  return s ? s->count : 0;
}

const Particle* ParticleSystem_Particles(int32_t ps, int32_t* count) {
  const ParticleSystem* s = System(ps);
  *count = s ? s->count : 0;
  // The pointer stays valid only until the next birth, which may reallocate the vector.
  return s ? s->particles.data() : nullptr;
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t ps) {
  ParticleSystem* s = System(ps);
  if (!s) return -1;
  // The first unused slot is reset to a default emitter, so a reused id starts from a clean state.
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot].inUse) ++slot;
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[slot] = ParticleEmitter{};
  s->emitters[slot].inUse = 1;
  return int32_t(slot);
}

void ParticleEmitter_Destroy(int32_t ps, int32_t em) {
  if (ParticleEmitter* e = EmitterInUse(ps, em)) e->inUse = 0;
}

void ParticleEmitter_DestroyAll(int32_t ps) {
  if (ParticleSystem* s = System(ps)) {
    // Empties the list, so emitter ids start again from 0.
    s->emitters.clear();
    s->emitters.shrink_to_fit();
  }
}

bool ParticleEmitter_Exists(int32_t ps, int32_t em) { return EmitterInUse(ps, em) != nullptr; }

void ParticleEmitter_Clear(int32_t ps, int32_t em) {
  if (ParticleEmitter* e = EmitterInUse(ps, em)) {
    *e = ParticleEmitter{};
    e->inUse = 1;
  }
}

void ParticleEmitter_Region(int32_t ps, int32_t em, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                            int32_t distribution) {
  if (ParticleEmitter* e = EmitterInUse(ps, em)) {
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
  }
}

void ParticleEmitter_Stream(int32_t ps, int32_t em, int32_t type, int32_t number) {
  ParticleSystem* s = System(ps);
  if (!s) {
    err_csol->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  ParticleEmitter* e = Emitter(s, em);
  if (!e) {
    err_csol->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  // A negative number gives a chance of one particle per update, and 0 stops the stream.
  e->streamType = type;
  e->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t ps, int32_t em, int32_t type, int32_t number) {
  const ParticleEmitter* found = EmitterInUse(ps, em);
  if (!found) return;
  const ParticleEmitter e = *found;
  // A type that does not exist is reported once for the whole burst rather
  // than once for each particle it would have made.
  if (!ParticleType_Exists(type)) {
    // This single call exists only to print the missing-type message.
    Particles_Create(ps, 0, 0, type, 1);
    return;
  }
  if (number < 0) {
    if (Random_Int(number) != 0) return;
    number = 1;
  }
  ParticleSystem* s = System(ps);
  // Reserves room for the whole burst up front, so the per-particle births below do not grow the
  // storage 100 slots at a time.
  if (int64_t(s->particles.size()) <= int64_t(s->count) + number)
    s->particles.resize(size_t(int64_t(s->count) + number));
  for (int32_t k = 0; k < number;) {
    float a = Particle_Random(0, 1, e.distribution);
    float b = Particle_Random(0, 1, e.distribution);
    // For the inverse Gaussian, one of the two coordinates, chosen at random, is redrawn
    // uniformly.
    if (e.distribution == kDistrInvGaussian && e.shape != kEmitLine) {
      if (R() < 0.5f) a = R();
      else b = R();
    }
    // Ellipse and diamond points that fall outside the shape inside the unit square are drawn
    // again without counting, so exactly number particles are still made.
    if (e.shape == kEmitEllipse && (a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) > 0.25f) continue;
    if (e.shape == kEmitDiamond && std::fabs(a - 0.5f) + std::fabs(b - 0.5f) > 0.5f) continue;
    const float x = e.xmin + (e.xmax - e.xmin) * a;
    // A line uses a for both axes, placing points on the diagonal from (xmin, ymin) to (xmax,
    // ymax). For a region 0 to 100 by 0 to 50 with a = 0.25 and b = 0.5, a rectangle gives (25,
    // 25).
    const float y = e.ymin + (e.ymax - e.ymin) * (e.shape == kEmitLine ? a : b);
    Particles_Create(ps, x, y, type, 1);
    ++k;
  }
}

const ParticleEmitter* ParticleEmitter_Get(int32_t ps, int32_t em) { return Emitter(System(ps), em); }

void ParticleSystems_DestroyAll() {
  for (auto& s : s_systems)
    if (s && g_ObjectModes.newFormat) RemoveElement(s.get());
  // After the table is emptied, system ids start again from 0. The effect systems' indices are
  // forgotten so they get made again.
  s_systems.clear();
  s_systems.shrink_to_fit();
  Effect_ForgetSystems();
}

void Particles_Init() {
  ParticleTypes_FreeAll();
  ParticleSystems_DestroyAll();
}

void Particles_Free() {
  Particles_Init();
  ParticleShapes_Free();
}

void ParticleSystems_RoomEnter() {
  if (!g_ObjectModes.newFormat) return;
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    // Re-registers every system left without an element, using its layer and depth.
    if (s && s->element == -1) s->element = AddElement(int32_t(i), s->layer, s->depth);
  }
}

void ParticleSystems_ResetLayers() {
  if (!g_ObjectModes.newFormat) return;
  for (size_t i = 0; i < s_systems.size(); ++i) {
    ParticleSystem* s = s_systems[i].get();
    if (!s) continue;
    RemoveElement(s);
    // At room end every element is removed. Non-persistent systems are destroyed; persistent ones
    // keep their layer and depth for ParticleSystems_RoomEnter. Destroying a system only empties
    // its slot, so the table size and this loop are unchanged.
    if (s->destroyAtRoomEnd) ParticleSystem_Destroy(int32_t(i));
  }
}
