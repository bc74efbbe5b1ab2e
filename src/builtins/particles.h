// Particles: the global table of particle types (the recipes), the particle
// systems that hold live particles and their emitters, the per-step update,
// the drawing of systems and the depth queries of the room draw, the built-in
// shape images, and the ready-made screen effects built on all of them.
// Everything here runs on the main thread. Type and system numbers are
// indices into their tables; an invalid number makes an operation do nothing
// (or answer its failure value).
#pragma once

#include <cstdint>

struct NativeTexture;
struct TexturePageEntry;
struct RValue;

// ---- particle types ----
struct ParticleType {
  int32_t sprite = -1;
  uint8_t animate = 1, stretch = 0, randomFrame = 0;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float gravity = 0, gravityDir = 270;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  uint8_t angRelative = 0;
  int32_t colourMode = 0;
  uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  uint8_t additive = 0;
};

enum ParticleColourMode : int32_t {
  kColourOne = 0,
  kColourTwo = 1,
  kColourThree = 2,
  kColourRGB = 3,
  kColourHSV = 4,
  kColourMix = 5,
};

constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleShapeSize = 64;

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t ind);
bool ParticleType_Exists(int32_t ind);
// The type's record, null for an invalid number.
ParticleType* ParticleType_Get(int32_t ind);
void ParticleType_Clear(int32_t ind);
void ParticleType_Shape(int32_t ind, int32_t shape);
void ParticleType_Sprite(int32_t ind, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t ind, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t ind, float xscale, float yscale);
void ParticleType_Life(int32_t ind, int32_t min, int32_t max);
void ParticleType_Step(int32_t ind, int32_t number, int32_t type);
void ParticleType_Death(int32_t ind, int32_t number, int32_t type);
void ParticleType_Speed(int32_t ind, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t ind, float min, float max, float incr, float wiggle);
void ParticleType_Gravity(int32_t ind, float amount, float direction);
void ParticleType_Orientation(int32_t ind, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Colour1(int32_t ind, uint32_t c1);
void ParticleType_Colour2(int32_t ind, uint32_t c1, uint32_t c2);
void ParticleType_Colour3(int32_t ind, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_ColourRGB(int32_t ind, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                            uint32_t bmax);
void ParticleType_ColourHSV(int32_t ind, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                            uint32_t vmax);
void ParticleType_ColourMix(int32_t ind, uint32_t c1, uint32_t c2);
void ParticleType_Alpha1(int32_t ind, float a);
void ParticleType_Alpha2(int32_t ind, float a1, float a2);
void ParticleType_Alpha3(int32_t ind, float a1, float a2, float a3);
void ParticleType_Blend(int32_t ind, bool additive);
int32_t ParticleTypes_Count();
// Frees every type (and forgets the screen effects' types).
void ParticleTypes_FreeAll();

// ---- shapes ----
// The fourteen 64 x 64 shape images made by the engine itself (white with
// coverage in alpha, so that a particle's colour tints them); rows top to
// bottom of 0xAARRGGBB words.
void ParticleShape_MakeImage(int32_t shape, uint32_t* pixels);
// Empties the shape textures and makes them again; needs the device.
void ParticleShapes_CreateTextures();
// Looks the shape names up among the data image's embedded images.
void ParticleShapes_LoadEmbedded();
NativeTexture* ParticleShape_Texture(int32_t shape);
TexturePageEntry* ParticleShape_PageEntry(int32_t shape);
void ParticleShapes_Free();

// ---- particles and systems ----
struct Particle {
  uint32_t alive;
  int32_t type;
  int32_t age, life;
  float x, y, xprevious, yprevious;
  float speed, direction, angle;
  uint32_t colour;
  float alpha, size;
  int32_t startFrame;
  int32_t seed;
};

struct ParticleEmitter {
  uint8_t inUse;
  int32_t streamNumber;
  float xmin, xmax, ymin, ymax;
  int32_t distribution;
  int32_t shape;
  int32_t streamType;
};

enum ParticleDistribution : int32_t { kDistrLinear = 0, kDistrGaussian = 1, kDistrInvGaussian = 2 };
enum EmitterShape : int32_t { kEmitRectangle = 0, kEmitEllipse = 1, kEmitDiamond = 2, kEmitLine = 3 };

// The depth queries' answer when no system is drawn automatically.
constexpr float kNoParticleDepth = -1e9f;

// A real in [min, max) by distribution (0 linear, 1 gaussian, 2 inverse
// gaussian), drawn from the engine's random generator; an empty range gives
// min without drawing.
float Particle_Random(float min, float max, int32_t distribution);
// Turns a velocity into the particle's direction (degrees 0..360) and speed;
// a zero velocity keeps the direction.
void Particle_VectorToMotion(Particle* p, float vx, float vy);
// The birth colour (age 0) or the colour of the particle's age by its type's
// colour mode.
void Particle_UpdateColour(Particle* p, const ParticleType* t);

int32_t ParticleSystem_Create(int32_t layer, bool persistent);
void ParticleSystem_Destroy(int32_t ps);
bool ParticleSystem_Exists(int32_t ps);
void ParticleSystem_Clear(int32_t ps);
void ParticleSystem_DrawOrder(int32_t ps, bool oldToNew);
void ParticleSystem_Depth(int32_t ps, float depth);
void ParticleSystem_Position(int32_t ps, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t ps, bool on);
void ParticleSystem_AutomaticDraw(int32_t ps, bool on);
// The layer the system was put on (-1: none or an invalid system).
int32_t ParticleSystem_GetLayer(int32_t ps);
void ParticleSystem_SetLayer(int32_t ps, int32_t layer);
void ParticleSystem_Update(int32_t ps);
void ParticleSystem_UpdateAll();
void ParticleSystem_Draw(int32_t ps);
void ParticleSystem_DrawAuto(int32_t ps);
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDrawDepth(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void Particles_Create(int32_t ps, float x, float y, int32_t type, int32_t number);
void Particles_CreateColour(int32_t ps, float x, float y, int32_t type, uint32_t colour, int32_t number);
void ParticleSystem_ClearParticles(int32_t ps);
int32_t Particles_Count(int32_t ps);
// The live particles of a system, oldest first (count in *count); null for
// an invalid system.
const Particle* ParticleSystem_Particles(int32_t ps, int32_t* count);
float ParticleSystem_GetDepth(int32_t ps);

int32_t ParticleEmitter_Create(int32_t ps);
void ParticleEmitter_Destroy(int32_t ps, int32_t em);
void ParticleEmitter_DestroyAll(int32_t ps);
bool ParticleEmitter_Exists(int32_t ps, int32_t em);
void ParticleEmitter_Clear(int32_t ps, int32_t em);
void ParticleEmitter_Region(int32_t ps, int32_t em, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                            int32_t distribution);
void ParticleEmitter_Stream(int32_t ps, int32_t em, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t ps, int32_t em, int32_t type, int32_t number);
// The emitter record of a valid slot (in use or not), else null.
const ParticleEmitter* ParticleEmitter_Get(int32_t ps, int32_t em);

void ParticleSystems_DestroyAll();
// Subsystem start: every type and every system goes.
void Particles_Init();
// Shutdown: as Particles_Init, then the shape textures go too.
void Particles_Free();
// New-format rooms: systems made as not persistent end with their room.
void ParticleSystems_RoomEnter();
void ParticleSystems_ResetLayers();

// ---- screen effects ----
enum EffectKind : int32_t {
  kEffectExplosion = 0, kEffectRing, kEffectEllipse, kEffectFirework, kEffectSmoke, kEffectSmokeUp,
  kEffectStar, kEffectSpark, kEffectFlare, kEffectCloud, kEffectRain, kEffectSnow,
};
constexpr int32_t kEffectTypeCount = 35;
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_Clear();
void Effect_EnsureSystems();
// The factor by which effect speeds are multiplied and lives divided.
double Effect_SpeedScale();
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// The effects' type numbers in their making order, -1 before they exist.
int32_t Effect_Type(int32_t n);
// Freeing all types forgets the effects' types, so that they are made again.
void Effect_ForgetTypes();
// Every system went: the effects make their two again on the next effect.
void Effect_ForgetSystems();

// What the particles need of the world, which installs it; until then the
// frame counter reads 0 and no layer is found.
struct ParticleWorldHooks {
  // Frames completed in the last wall-clock second.
  int32_t (*framesLastSecond)() = nullptr;
  // New-format mode: the game speed in frames per second.
  double (*gameSpeed)() = nullptr;
  // The layer a script names (its id, or its name as a string) in the target
  // room of the layer functions: its id and depth; false when there is none.
  bool (*findLayer)(const RValue* arg, int32_t* id, float* depth) = nullptr;
  // The same for a layer id.
  bool (*findLayerById)(int32_t id, float* depth) = nullptr;
  // New-format rooms draw systems through particle-system elements: a new
  // element for the system on the layer (when it is in the current room and
  // the layer functions target that room), else at the depth in the current
  // room; its element id, -1 when none could be placed.
  int32_t (*addElement)(int32_t system, int32_t layer, float depth) = nullptr;
  // Takes the element out of the current room (an emptied dynamic layer
  // goes with it).
  void (*removeElement)(int32_t element) = nullptr;
};
extern ParticleWorldHooks g_ParticleWorldHooks;
