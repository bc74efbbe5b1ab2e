// The world's side of the object model: instance lists per object, the
// current room's lists and variables, the bounding box, and the building
// and freeing of the world's tables in a pass.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio_system.h"
#include "builtins/builtins.h"
#include "builtins/particles.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "core/error.h"
#include "core/numeric.h"
#include "gfx/sprite.h"
#include "object/code_main.h"
#include "object/vm.h"
#include "object/compiled_binding.h"
#include "object/instance.h"
#include "object/object_support.h"
#include "object/object_modes.h"
#include "object/variable_access.h"
#include "object/world_iface.h"
#include "object/gc.h"
#include "gfx/background.h"
#include "world/builtins/builtins_world.h"
#include "world/rooms/room_draw.h"
#include "gfx/sprite.h"
#include "object/scripts.h"
#include "world/collision/collision.h"
#include "world/physics/physics.h"
#include "world/skeleton/skeleton.h"
#include "world/runner/debug_overlay_world.h"
#include "world/runner/input_events.h"
#include "world/builtins/builtins_game_internal.h"
#include "world/builtins/builtins_layer_internal.h"
#include "world/builtins/builtins_resource_world.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/event_names.h"
#include "world/runner/game_data.h"
#include "world/runner/game_modes.h"
#include "world/runner/script_objects.h"
#include "world/rooms/object_def.h"
#include "world/collision/motion_grid.h"
#include "world/runner/options.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/runner/display_window.h"
#include "world/runner/run_command.h"
#include "world/rooms/timeline.h"
#include "world/world.h"

namespace {

// Truncation when the collision tree is on without the rounded-box option,
// rounding (half to even) otherwise.
int32_t ConvertBox(double v) {
  // With spatialIndex on and spatialIndexCompat off, values are truncated: 2.7 and -2.7 give 2 and
  // -2. Otherwise they round to nearest, ties to even under the default rounding mode: 2.5 gives 2
  // and 3.5 gives 4.
  const bool truncate = g_Options.spatialIndex && !g_Options.spatialIndexCompat;
  const double r = truncate ? std::trunc(v) : std::nearbyint(v);
  // Out-of-range values saturate by sign. NaN fails both comparisons, and since r > 0 is false it
  // gives INT32_MIN.
  if (!(r > -2147483648.0 && r < 2147483647.0)) return r > 0 ? INT32_MAX : INT32_MIN;
  return int32_t(r);
}

// Answers the object model's IInstanceWorld calls by forwarding them to the runner's object, room,
// collision, physics, skeleton and layer code, with Run_Room as the current room.
class RunnerWorld : public IInstanceWorld {
 public:
  CObjectDef* ObjectByIndex(int32_t index) override { return Object_ByIndex(index); }

  bool ObjectInfo(const CObjectDef* def, ObjectDefInfo* out) override {
    if (!def) return false;
    out->index = def->index;
    // Any negative parent becomes -1.
    out->parentIndex = def->parent >= 0 ? def->parent : -1;
    out->spriteIndex = def->sprite;
    out->maskIndex = def->mask;
    out->depth = float(def->depth);
    // Only the solid, visible and persistent bits pass through, with physics added as its own
    // flag.
    out->flags = def->flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT);
    if (def->usesPhysics) out->flags |= OBJECT_DEF_PHYSICS;
    out->name = def->name;
    return true;
  }

  void ObjectAddInstance(CObjectDef* def, CInstance* instance) override {
    if (def) def->AddInstance(instance);
  }
  void ObjectRemoveInstance(CObjectDef* def, CInstance* instance) override {
    if (def) def->RemoveInstance(instance);
  }
  void ObjectRemoveInstances(CInstance* const* instances, size_t count) override {
    Object_RemoveInstances(instances, count);
  }
  int32_t ObjectInstances(CObjectDef* def, CInstance* const** items) override {
    *items = def ? def->instancesWithChildren.data() : nullptr;
    return def ? int32_t(def->instancesWithChildren.size()) : 0;
  }

  // When no room is running, the lists are null.
  InstanceList* RoomActiveList() override { return Run_Room ? &Run_Room->active : nullptr; }
  InstanceList* RoomDeactivatedList() override { return Run_Room ? &Run_Room->deactivated : nullptr; }
  RoomVars* CurrentRoomVars() override { return Run_Room; }
  int32_t RoomFirst() override { return Room_First(); }
  int32_t RoomLast() override { return Room_Last(); }
  void RoomGoto(int32_t room) override { Command_RoomGoto(room); }

  void PerformEventAll(int32_t type, int32_t subtype) override { ::PerformEventAll(type, subtype); }
  void CollisionMarkDirty(CInstance* instance) override { Collision_MarkDirty(instance); }
  void CollisionRemove(CInstance* instance) override { Collision_RemoveInstance(instance); }
  void PhysicsDestroy(CInstance* instance) override { Physics_DestroyBody(instance); }
  void PhysicsRebuild(CInstance* instance) override { Physics_RebuildBody(Run_Room, instance); }
  void SkeletonFree(CInstance* instance) override {
    // The pointer is cleared after release so the skeleton is not released twice.
    Skeleton_Release(instance->skeleton);
    instance->skeleton = nullptr;
  }
  void SkeletonCopy(CInstance* instance, const CInstance* source) override {
    // The instance's own skeleton is released first; a source without one leaves the instance with
    // none.
    Skeleton_Release(instance->skeleton);
    instance->skeleton = source->skeleton ? CSkeletonInstance::CopyFrom(source->skeleton) : nullptr;
  }
  int32_t SkeletonFrameCount(CInstance* instance) override {
    const CSprite* s = Collision_Sprite(instance->sprite_index);
    // Answers -1 for a sprite that is missing or is not a skeleton sprite, and 0 when the instance
    // has no skeleton instance.
    if (!s || s->kind != kSpriteSkeleton) return -1;
    CSkeletonInstance* sk = Skeleton_ForInstance(instance);
    return sk ? sk->GetFrameCount(0) : 0;
  }
  void LayerDepthChanged(CInstance* instance) override { Layer_OnInstanceDepthChanged(Run_Room, instance); }
  int32_t InstanceLayer(CInstance* instance) override { return instance->layer; }
  void SetInstanceLayer(CInstance* instance, int32_t layer) override {
    // The instance leaves its layer while the old id is still set, then joins the layer found
    // under the new id in the running room.
    Layer_RemoveInstance(Run_Room, instance);
    instance->layer = layer;
    Layer_AddInstance(Run_Room, Layer_FindById(Run_Room, layer), instance);
  }

  void ComputeBoundingBox(CInstance* i) override {
    // The mask sprite decides the box when one is set; otherwise the drawn sprite does.
    const int32_t sprite = i->mask_index >= 0 ? i->mask_index : i->sprite_index;
    CSprite* s = Collision_Sprite(sprite);
    if (!s) {
      // With no sprite, the box collapses to the truncated position, a single point, and is not
      // precise.
      i->bbox_left = i->bbox_right = ConvertBox(std::trunc(double(i->x)));
      i->bbox_top = i->bbox_bottom = ConvertBox(std::trunc(double(i->y)));
      i->preciseBox = 0;
      return;
    }
    const double left = s->bboxLeft, top = s->bboxTop, right = s->bboxRight, bottom = s->bboxBottom;
    const double xo = s->xOrigin, yo = s->yOrigin, xs = i->image_xscale, ys = i->image_yscale;
    if (i->image_angle == 0.0f) {
      // Unrotated, the left edge is the sprite box's offset from the origin, scaled, plus x, and
      // the right edge is left plus the scaled width. Box 0..31, origin 16, scale 1, x 100: l is
      // 84 and r is 116, giving bbox 84..115. With scale -1, l is 116 and r is 84, which swap to
      // the same box.
      const double w = right - left + 1, h = bottom - top + 1;
      int32_t l = ConvertBox((left - xo) * xs + double(i->x));
      int32_t r = ConvertBox(w * xs + l);
      if (l > r) std::swap(l, r);
      int32_t t = ConvertBox((top - yo) * ys + double(i->y));
      int32_t b = ConvertBox(h * ys + t);
      if (t > b) std::swap(t, b);
      i->bbox_left = l;
      // The -1 turns the far edges into inclusive pixels.
      i->bbox_right = r - 1;
      i->bbox_top = t;
      i->bbox_bottom = b - 1;
    } else {
      // Rotated, the box's edges are taken relative to the origin with the far edges one pixel
      // out, then scaled; a sprite box with left at or past right is read from its other side.
      double x0 = (left - xo) * xs, x1 = (right - xo + 1) * xs;
      double y0 = (top - yo) * ys, y1 = (bottom - yo + 1) * ys;
      if (left >= right) {
        x0 = (right - xo) * xs;
        x1 = (left - xo + 1) * xs;
      }
      if (top >= bottom) {
        y0 = (bottom - yo) * ys;
        y1 = (top - yo + 1) * ys;
      }
      // Degrees become radians, and the cosine and sine are rounded to float before use.
      const double a = double(i->image_angle) * 3.1415927410125732 / 180.0;
      const double c = double(float(std::cos(a))), sn = double(float(std::sin(a)));
      const double x = i->x, y = i->y;
      // Each edge of the rotated box adds the extreme products separately, from x' = x + c*dx +
      // s*dy and y' = y + c*dy - s*dx. At 90 degrees, c is near 0 and s is 1, so the sprite's
      // vertical extent becomes the horizontal one.
      i->bbox_left = ConvertBox(x + std::fmin(c * x0, c * x1) + std::fmin(sn * y0, sn * y1));
      i->bbox_right = ConvertBox(x + std::fmax(c * x0, c * x1) + std::fmax(sn * y0, sn * y1)) - 1;
      i->bbox_top = ConvertBox(y + std::fmin(c * y0, c * y1) - std::fmax(sn * x0, sn * x1));
      i->bbox_bottom = ConvertBox(y + std::fmax(c * y0, c * y1) - std::fmin(sn * x0, sn * x1)) - 1;
    }
    // A box computed from a sprite takes that sprite's precise setting.
    i->preciseBox = s->precise;
  }

  bool Sprite(int32_t index, SpriteInfo* out) override {
    const CSprite* s = Collision_Sprite(index);
    if (!s) return false;
    *out = {s->frameCount, s->width, s->height, s->xOrigin, s->yOrigin};
    return true;
  }
  bool BackgroundSize(int32_t index, int32_t* width, int32_t* height) override {
    // A missing background answers false and leaves width and height untouched.
    const CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (!b) return false;
    *width = b->GetWidth();
    *height = b->GetHeight();
    return true;
  }
};

// The single world that World_Init hands to the object model.
RunnerWorld s_world;

}  // namespace

namespace {

// The particle built-ins name layers of the target room by id or by name.
bool ParticleFindLayer(const RValue* arg, int32_t* id, float* depth) {
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return false;
  // A string argument names the layer; any other value is read as an id.
  CLayer* layer = RValue_Kind(arg) == VALUE_STRING ? Layer_FindByName(room, RValue_GetString(arg))
                                                   : Layer_FindById(room, KWGetInt32(arg, 0));
  if (!layer) return false;
  *id = layer->id;
  *depth = float(layer->depth);
  return true;
}

bool ParticleFindLayerById(int32_t id, float* depth) {
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = room ? Layer_FindById(room, id) : nullptr;
  if (layer) *depth = float(layer->depth);
  return layer != nullptr;
}

int32_t ParticleAddElement(int32_t system, int32_t layerId, float depth) {
  CRoom* room = Run_Room;
  if (!room) return -1;
  auto* e = static_cast<CLayerParticleElement*>(Layer_NewParticleSystemElement());
  e->system = system;
  int32_t id = -1;
  // A layer id is used only when the target room is the running room. Otherwise, or when that
  // layer is missing or refuses the element, the element is placed at its depth.
  CLayer* layer = layerId != -1 && Layer_GetTargetRoom() == room ? Layer_FindById(room, layerId) : nullptr;
  if (layer) id = Layer_AddElement(room, layer, e, true);
  if (id == -1) id = Layer_AddElementAtDepth(room, TruncToInt32(depth), e, true, true);
  // When neither placement took the element, it is deleted here and -1 is returned.
  if (id == -1) delete e;
  return id;
}

void ParticleRemoveElement(int32_t element) {
  if (Run_Room) Layer_RemoveElementById(Run_Room, element, true, false);
}

void Particles_Install() {
  g_ParticleWorldHooks.addElement = ParticleAddElement;
  g_ParticleWorldHooks.removeElement = ParticleRemoveElement;
  g_WorldHooks.updateParticles = ParticleSystem_UpdateAll;
  // These hooks read the frame counter and the game timer when called, not when installed.
  g_ParticleWorldHooks.framesLastSecond = [] { return g_Frame.fps; };
  g_ParticleWorldHooks.gameSpeed = [] { return g_GameTimer.GetSpeed(); };
  g_ParticleWorldHooks.findLayer = ParticleFindLayer;
  g_ParticleWorldHooks.findLayerById = ParticleFindLayerById;
}

}  // namespace

void World_Init() {
  // From here on, the object model reaches the runner through s_world.
  g_InstanceWorld = &s_world;
  g_ErrorHooks.eventName = EventName_Get;
  g_ErrorHooks.objectName = Object_Name;
  RoomDraw_Install();
  Particles_Install();
  g_WorldHooks.handleCollision = HandleCollision;
  g_WorldHooks.handleTimelines = HandleTimelinesPhase;
  g_WorldHooks.advancePath = [](CInstance* i) { return i->AdvancePath(); };
  g_ShowMessageHook = [](const char* text) { Show_Message(text); };
  g_ShowQuestionHook = Show_Question;
  InputEvents_Install();
  RoomScenery_Install();
  Physics_Install();
  Skeleton_Install();
  g_WorldRegistrars.layer = InitLayerFunctions;
  g_WorldRegistrars.gameMotion = Game_RegisterMovementFunctions;
  WorldBuiltins_Install();
  PlatformBuiltins_Install();
  ResourceWorld_Install();
  AudioDebug_Install();
  DebugOverlayWorld_Install();
  ScriptObjects_Install();
  // A registrar left out would move the id of every built-in after it, and
  // compiled games bind by id: refuse to go on.
  if (const char* missing = Builtins_MissingWorldRegistrar()) {
    std::fprintf(stderr, "internal error: the world's built-in registrar '%s' is not installed\n", missing);
    std::abort();
  }
}

namespace {

// The bytecode of code record n of the image's CODE chunk. Words that do not
// lie on a 4-byte boundary of memory are copied.
void AttachImageBytecode(CCode* code) {
  const GameData& d = g_GameData;
  // An out-of-range record index, a missing image or an empty record leaves the code without image
  // bytecode.
  if (code->codeIndex < 0 || size_t(code->codeIndex) >= d.codes.size() || !d.image) return;
  const CodeRecord& r = d.codes[size_t(code->codeIndex)];
  if (r.length == 0) return;
  auto* buffer = new VMBuffer();
  const uint8_t* words = d.image + r.bytecodeOffset;
  // The length is cut down to whole words: 10 bytes give 8, which is two words.
  const int32_t length = int32_t(r.length & ~3u);
  // Aligned words are used in place, pointing straight into the image, which must outlive the
  // buffer.
  if (reinterpret_cast<uintptr_t>(words) % 4 == 0) {
    buffer->code = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(words));
    buffer->length = length;
  } else {
    std::vector<uint32_t> copy(size_t(length) / 4);
    std::memcpy(copy.data(), words, size_t(length));
    buffer->SetOwnedCode(copy.data(), int32_t(copy.size()));
  }
  buffer->localsCount = r.locals;
  buffer->argsCount = r.arguments;
  // Any earlier bytecode of this code is deleted and replaced.
  delete code->bytecode;
  code->bytecode = buffer;
  code->localsCount = r.locals;
  // The argument field packs the count into its low 13 bits and the flags into the 3 above: 0x2003
  // gives count 3 and flags 1.
  code->argumentCount = r.arguments & 0x1FFF;
  code->argumentFlags = (r.arguments >> 13) & 7;
  // The entry offset is rounded down to a word boundary.
  code->bytecodeEntry = int32_t(r.parentOffset & ~3u);
  // A name that is already set is kept.
  if (!code->name) code->name = r.name;
}

const char* ImageString(int32_t index) {
  const GameData& d = g_GameData;
  // Null for an index outside the image's string table.
  return index >= 0 && size_t(index) < d.strings.size() ? d.strings[size_t(index)] : nullptr;
}

}  // namespace

bool World_LoadGame() {
  const GameData& d = g_GameData;
  // The object model's modes are set before any object, room or code is loaded.
  g_ObjectModes.newFormat = g_GameModes.newFormat;
  g_ObjectModes.hasCodeChunk = d.hasCode;
  // Code records of an image with bytecode take theirs as they are made.
  g_CodeAttachBytecode = d.hasCode ? AttachImageBytecode : nullptr;
  g_VMStringAt = ImageString;
  // The loader reads the image's names; the compiled game's own table, frame
  // chain and name references are bound here, before any event or room code
  // record looks its function up.
  Code_Free();
  if (g_CompiledGame) Code_BindDescriptor(g_CompiledGame);
  // Bytecode numbers its slots by the image's own counts.
  if (d.hasCode) {
    const auto instances = int32_t(d.variables.instanceCount), globals = int32_t(d.variables.globalCount);
    // The count only grows, so a larger count set earlier is kept.
    if (instances > g_InstanceVariableCount) g_InstanceVariableCount = instances;
    // Script objects keep the global's properties by name (see below).
    if (!g_GameModes.scriptObjects && (!g_GlobalObject || globals > g_GlobalObject->slotCount))
      GlobalObject_Create(globals);
  }
  if (g_GameModes.scriptObjects) ScriptObjects_Start();
  // Without a header, format 16, an empty room order and fixed first ids are used.
  const int32_t formatVersion = d.hasHeader ? d.header.formatVersion : 16;
  Object_Load(d.objects, formatVersion);
  Room_Load(d.rooms, formatVersion);
  Room_LoadOrder(d.hasHeader ? d.header.roomOrder : std::vector<int32_t>());
  Room_SetLastInstanceId(d.hasHeader ? int32_t(d.header.lastInstanceId) : INSTANCE_ID_FIRST);
  Room_SetLastTileId(d.hasHeader ? int32_t(d.header.lastTileId) : 10000000);
  Path_Load(d.paths);
  Timeline_Load(d.timeLines);
  // The script table was built as the image's SCPT chunk was read.
  // An image with script objects on: the standard objects and "resource".
  ScriptObjects_SetUpGame();
  // The load succeeds or fails with TimeLine_Prepare.
  return TimeLine_Prepare();
}

void World_Free() {
  Script_Free();
  Collision_Free();
  // Clears the grid table, so grid indices start again at 0 in the next pass.
  MotionGrid_FreeAll();
  TimeLine_Free();
  Path_Free();
  Room_FreePersistentStates();
  Room_Free();
  Physics_FreeAll();
  ObjectLists_Free();
  Object_Free();
  Code_Free();
  // The compiled table is unbound after the code records are freed.
  Code_SetCompiledTable(nullptr, 0);
  InstanceIdMap_Clear();
  ScriptObjects_Free();
  GlobalObject_Free();
}

void World_RoomEntered() {
  // On each room entry, the collision and particle code are told, effects are cleared and the
  // window is sized for the room.
  Collision_RoomEntered();
  ParticleSystems_RoomEnter();
  Effect_Clear();
  GR_Window_SetSizeForRoom();
}
void World_RoomLeft() { ParticleSystems_ResetLayers(); }
