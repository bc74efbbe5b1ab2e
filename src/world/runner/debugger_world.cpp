// The world's side of the remote debugger: the parts of its blocks that
// read sprites, physics bodies, the room, the graphics state, surfaces,
// objects, rooms' creation code and time lines.
#include "world/runner/debugger_world.h"

#include <cstring>

#include "buffers/buffer.h"
#include "core/memory.h"
#include "core/script_object.h"
#include "core/value.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/primitives.h"
#include "gfx/readback.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "input/io.h"
#include "net/debugger.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/instance.h"
#include "object/vm.h"
#include "os/system.h"
#include "script/js.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/rooms/timeline.h"
#include "world/runner/display_window.h"
#include "world/runner/game_data.h"
#include "world/runner/game_modes.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"
#include "world/runner/winmain.h"

namespace {

void W32(IBuffer* b, uint32_t v) { Buffer_WriteU32(b, v); }
void W64(IBuffer* b, uint64_t v) { Buffer_WriteU64(b, v); }
void WF32(IBuffer* b, float v) { b->Write(eBuffer_F32, BufferArg::Real(v)); }
// A pointer as a 64-bit number, sent as a code address in the replies.
uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Writes a length that counts the terminating zero, then the bytes with that zero; a null text is
// written as <null>.
void WString(IBuffer* b, const char* text) {
  if (!text) text = "<null>";
  const size_t n = std::strlen(text);
  W32(b, uint32_t(n + 1));
  b->WriteRaw(text, 1, int32_t(n + 1));
}

// 0 when there is no code or no bytecode.
uint64_t BytecodeAddress(const CCode* code) { return code && code->bytecode ? Address(code->bytecode->code) : 0; }

// Overwrites the word at an earlier offset and returns the cursor to the end: counts are written
// as 0 first and patched once their entries are written.
void Patch(IBuffer* b, int32_t at, uint32_t value) {
  const int32_t end = b->cursor;
  b->Seek(eBuffer_SeekStart, at);
  W32(b, value);
  b->Seek(eBuffer_SeekStart, end);
}

// Width, height and origin as floats; false for an index with no sprite.
bool SpriteSize(int32_t index, float out[4]) {
  const CSprite* s = Sprite_Data(index);
  if (!s) return false;
  out[0] = float(s->width);
  out[1] = float(s->height);
  out[2] = float(s->xOrigin);
  out[3] = float(s->yOrigin);
  return true;
}

// A built-in variable's value through its getter; 0 when it fails.
float Getter(CInstance* self, const char* name) {
  const int32_t id = BuiltinVariable_Find(name);
  if (id < 0 || !g_BuiltinVariables[id].getter) return 0;
  RValue v;
  RValue_SetReal(&v, 0);
  // A failing getter or a result that isn't real gives 0.
  if (!g_BuiltinVariables[id].getter(self, ARRAY_INDEX_NONE, &v)) return 0;
  const float f = (v.kind & KIND_MASK) == VALUE_REAL ? float(v.val) : 0;
  RValue_Release(&v);
  return f;
}

// Writes the body's fields in a fixed order: enabled and fixed-rotation flags, angular velocity,
// the six velocity, speed and position values through their getters, angle, bullet flag, centre of
// mass, dynamic and kinematic flags, inertia, mass and an asleep flag. False, with nothing
// written, when the instance has no body.
bool PhysicsBlock(IBuffer* b, CInstance* in) {
  const b2Body* body = in->physicsObject ? in->physicsObject->body : nullptr;
  if (!body) return false;
  // Radians to degrees for the angular values.
  constexpr float kDegrees = 180.0f / 3.1415927410125732f;
  W32(b, body->IsEnabled() ? 1 : 0);
  W32(b, body->IsFixedRotation() ? 1 : 0);
  WF32(b, body->GetAngularVelocity() * kDegrees);
  for (const char* name : {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y",
                           "phy_position_x", "phy_position_y"})
    WF32(b, Getter(in, name));
  WF32(b, body->GetAngle() * kDegrees);
  W32(b, body->IsBullet() ? 1 : 0);
  WF32(b, Getter(in, "phy_com_x"));
  WF32(b, Getter(in, "phy_com_y"));
  W32(b, body->GetType() == b2_dynamicBody ? 1 : 0);
  W32(b, body->GetType() == b2_kinematicBody ? 1 : 0);
  WF32(b, body->GetInertia());
  WF32(b, body->GetMass());
  // 1 when the body is asleep.
  W32(b, body->IsAwake() ? 0 : 1);
  return true;
}

// Visits only the room's active list, head to tail; nothing with no room.
void ForEachRoomInstance(void (*visit)(CInstance*, void*), void* user) {
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) visit(i, user);
}

void GraphicsState(IBuffer* reply) {
  g_RenderStates.WriteToBuffer(reply);
  for (uint32_t word : {g_DrawColour, uint32_t(g_DrawAlpha), uint32_t(g_3DMode ? 1 : 0)})
    Buffer_WriteU32(reply, word);
}

// Always succeeds: the slot count, the application surface and the id of each surface.
bool Surfaces(int32_t* slots, int32_t* app, std::vector<int32_t>* ids) {
  *slots = g_TextureSlotCount;
  *app = g_ApplicationSurfaceId;
  *ids = GR_Surface_Ids();
  return true;
}

// For a surface the id is looked up and its texture read; otherwise the id is a texture and
// surfaceId is -1. Batched drawing is flushed before the read, and the grabbed block of width *
// height words is copied into pixels and freed.
bool GrabPixels(int32_t id, bool surface, int32_t* texture, int32_t* surfaceId, uint32_t* w, uint32_t* h,
                std::vector<uint32_t>* pixels) {
  if (surface) {
    const SurfaceRecord* s = GR_Surface_Find(id);
    if (!s) return false;
    *texture = s->textureId;
    *surfaceId = id;
  } else {
    *texture = id;
    *surfaceId = -1;
  }
  if (!g_pGpuDevice) return false;
  GraphicsFlush();
  NativeTexture* t = Texture_Get(*texture);
  if (!t) return false;
  const int32_t width = int32_t(Texture_GetWidth(*texture)), height = int32_t(Texture_GetHeight(*texture));
  // An empty texture gives false with texture and surfaceId already set but w, h and pixels
  // untouched.
  if (width <= 0 || height <= 0) return false;
  uint32_t* grabbed = Surface_GrabPixels(t, 0, 0, width, height);
  if (!grabbed) return false;
  pixels->assign(grabbed, grabbed + size_t(width) * size_t(height));
  MemoryManager::Free(grabbed);
  *w = uint32_t(width);
  *h = uint32_t(height);
  return true;
}

// A count word, patched at the end, then per object its index, flags, sprite, mask, depth, parent
// and name, and for each event type the number of present events followed by each one's subtype,
// code index, bytecode address and code name. Missing objects are skipped, so the count can be
// below Object_Count.
void WriteObjects(IBuffer* b) {
  const int32_t at = b->cursor;
  W32(b, 0);
  uint32_t n = 0;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    CObjectDef* o = Object_ByIndex(i);
    if (!o) continue;
    W32(b, uint32_t(o->index));
    W32(b, o->flags);
    W32(b, uint32_t(o->sprite));
    W32(b, uint32_t(o->mask));
    W32(b, uint32_t(o->depth));
    W32(b, uint32_t(o->parent));
    WString(b, o->name);
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
      const std::vector<CEvent*>& events = o->events[type];
      uint32_t present = 0;
      for (const CEvent* e : events) present += e && e->Present() ? 1 : 0;
      W32(b, present);
      for (size_t sub = 0; sub < events.size(); ++sub) {
        const CEvent* e = events[sub];
        if (!e || !e->Present()) continue;
        // The subtype is the event's position in the vector, absent entries included, so gaps keep
        // their numbers.
        W32(b, uint32_t(sub));
        // -1 when the event has no code.
        W32(b, uint32_t(e->code ? e->code->codeIndex : -1));
        W64(b, BytecodeAddress(e->code));
        WString(b, e->code ? e->code->name : nullptr);
      }
    }
    ++n;
  }
  Patch(b, at, n);
}

// Looks up the n-th instance name in the game image's debug information.
const char* InstanceName(uint32_t n) {
  const std::vector<uint8_t>& file = g_GameImage.debugInfo;
  return DebugInfo_InstanceName(file.data(), file.size(), g_GameData.debugInfo, n);
}

// Per room: name, then the creation code's index and address, or 0xFFFFFFFF alone with no address,
// then a patched count of instance creation codes.
void WriteRoomCode(IBuffer* b) {
  W32(b, uint32_t(Room_Number()));
  uint32_t running = 0;
  for (int32_t r = 0; r < Room_Number(); ++r) {
    CRoom* room = Room_Data(r);
    WString(b, room ? room->name : nullptr);
    if (room && room->creationCode) {
      W32(b, uint32_t(room->creationCode->codeIndex));
      W64(b, BytecodeAddress(room->creationCode));
    } else {
      W32(b, 0xFFFFFFFFu);
    }
    const int32_t at = b->cursor;
    W32(b, 0);
    uint32_t n = 0;
    if (room) {
      for (const RoomInstanceDef& i : room->instanceRecords) {
        // Records with a negative object, no code, or code index -1 are skipped.
        const CCode* code = i.object >= 0 ? Code_Get(i.creationCode) : nullptr;
        if (!code || code->codeIndex == -1) continue;
        W32(b, uint32_t(code->codeIndex));
        W64(b, BytecodeAddress(code));
        // running numbers the written instances across all rooms, not per room, and advances only
        // for written ones.
        WString(b, InstanceName(running++));
        W32(b, uint32_t(i.object));
        ++n;
      }
    }
    Patch(b, at, n);
  }
}

// Per time line: name, moment count, then each moment's step, code index and bytecode address.
// Script moments have no event, so they report -1 and address 0.
void WriteTimeLines(IBuffer* b) {
  W32(b, uint32_t(TimeLine_Number()));
  for (int32_t t = 0; t < TimeLine_Number(); ++t) {
    CTimeLine* line = TimeLine_Data(t);
    WString(b, TimeLine_Name(t));
    const int32_t moments = line ? line->GetMomentCount() : 0;
    W32(b, uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const TimeLineAction* a = line->GetMomentEvent(m);
      const CCode* code = a && a->event ? a->event->code : nullptr;
      W32(b, uint32_t(line->GetMomentTime(m)));
      W32(b, uint32_t(code ? code->codeIndex : -1));
      W64(b, BytecodeAddress(code));
    }
  }
}

// The mouse pick while the game is held: a press of the left button picks
// the first live instance of the room under the mouse.
bool s_previousLeft = false;

// Acts only on a change of the left button's state and only on the press; each press clears the
// pick, then the first instance in active-list order that isn't marked or deactivated and contains
// the point is picked.
void PickInstance() {
  const bool down = IO_ButtonDown(1, 0);
  if (down == s_previousLeft) return;
  s_previousLeft = down;
  if (!down) return;
  g_Debug.clickedInstance = -1;
  int32_t x = 0, y = 0;
  // Pointer 0's position converted to room coordinates.
  GR_Window_ToRoomCoords(g_PointerEvents[0].x, g_PointerEvents[0].y, &x, &y);
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (i->marked || i->deactivated || !i->CollisionPoint(float(x), float(y), true)) continue;
    g_Debug.clickedInstance = i->id;
    return;
  }
}

// The properties the property iterator yields, own and then inherited,
// each read without calling its getter. Nothing while script objects are
// off: the runtime is not set up then.
void ForEachObjectProperty(KWObjectBase* object, void (*visit)(const char* name, const RValue* value, void* user),
                           void* user) {
  if (!object || !g_ScriptObjectMode) return;
  PropertyIterator it(object);
  it.walkPrototypes = true;
  RValue name;
  RValue_SetUndefined(&name);
  while (it.Next(&name)) {
    // A name without a string is visited as an empty name with its value left unset.
    const char* text = RValue_GetString(&name);
    RValue value = JS_Unset();
    if (text) JS_GetProperty(object, &value, text);
    visit(text ? text : "", &value, user);
    RValue_Release(&name);
  }
}

}  // namespace

// Points each world hook of the debugger at the functions above; the lambdas read the game modes
// and quit flags anew on each call.
void DebuggerWorld_Install() {
  DebuggerWorldHooks& h = g_DebuggerWorldHooks;
  h.platformCode = [] { return int32_t(os::kPlatformCode); };
  h.spriteSize = SpriteSize;
  h.physicsBlock = PhysicsBlock;
  h.forEachRoomInstance = ForEachRoomInstance;
  h.graphicsState = GraphicsState;
  h.surfaces = Surfaces;
  h.grabPixels = GrabPixels;
  h.writeObjects = WriteObjects;
  h.writeRoomCode = WriteRoomCode;
  h.writeTimeLines = WriteTimeLines;
  h.debugInfo = []() -> const std::vector<uint8_t>* { return &g_GameImage.debugInfo; };
  h.scriptObjectMode = [] { return g_GameModes.scriptObjects; };
  h.forEachObjectProperty = ForEachObjectProperty;
  h.pickInstance = PickInstance;
  h.processMessages = ProcessMessages;
  // Quit counts as seen when a quit was requested or the run flag is down.
  h.quitSeen = [] { return g_QuitRequested || !g_RunFlag; };
}
