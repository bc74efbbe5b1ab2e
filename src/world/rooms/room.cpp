/*
 * Holds one room: its settings, 8 backgrounds, 8 views, tiles, and two intrusive instance lists,
 * active and deactivated. LoadFromRecord makes a definition room that keeps instance and tile
 * records. CreateFromTemplate builds a room from another: it can instantiate a definition's
 * records and also copies any live instances the source has. Deleting an instance goes through the
 * layer, Unregister (the id map, the object lists and the pending lists) and then the instance
 * list. In the new format the room owns its view cameras and sends clean-up events when it is
 * destroyed.
 */
#include "world/rooms/room.h"

#include "core/numeric.h"
#include "core/error.h"

#include <cstring>
#include <vector>

#include "assets/image_records.h"
#include "gfx/camera.h"
#include "core/memory.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/object_modes.h"
#include "world/collision/collision.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/layers.h"
#include "world/rooms/object_def.h"
#include "world/physics/physics.h"
#include "world/runner/game_data.h"

namespace {

// Null stays null; the copy is allocated with MEM_ALLOC and later freed with MemoryManager::Free.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MEM_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

void SetText(char** field, const char* text) {
  MemoryManager::Free(*field);
  *field = CopyText(text);
}

// Removes every entry naming the instance, keeping the others in order.
void PendingList_Remove(PtrArray* list, CInstance* instance) {
  // Compacts in one pass without reallocating. Example: removing A from [A, B, A, C] leaves [B, C]
  // and count 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->items[i] != instance) list->items[kept++] = list->items[i];
  }
  list->count = kept;
}

// Takes an instance out of the room's bookkeeping before it is deleted.
// A deleted instance must not stay on a pending list, or the next list
// refresh would touch freed memory.
void Unregister(CInstance* instance) {
  // The id map entry is removed only when it maps to this instance, so another instance with the
  // same id keeps its entry.
  if (InstanceById(instance->id) == instance) InstanceIdMap_Remove(instance->id);
  if (instance->changedFrom) {
    g_InstanceWorld->ObjectRemoveInstance(instance->changedFrom, instance);
    instance->changedFrom = nullptr;
    instance->object = nullptr;
  }
  PendingList_Remove(&g_ChangedObjectList, instance);
  PendingList_Remove(&g_ActivationList, instance);
}

// Takes the instances off the object lists all at once, then leaves them
// without an object (as Unregister does for one changing its object), so
// that deleting them searches no list: many instances leave in time linear
// in their number.
void LeaveObjectLists(const std::vector<CInstance*>& leaving) {
  // Clearing changedFrom means the Unregister that follows skips its own ObjectRemoveInstance for
  // each instance.
  g_InstanceWorld->ObjectRemoveInstances(leaving.data(), leaving.size());
  for (CInstance* i : leaving) {
    i->changedFrom = nullptr;
    i->object = nullptr;
  }
}

// A snapshot, so the instance list can be unlinked while the result is still used; a negative
// count reserves nothing.
std::vector<CInstance*> AllOf(const InstanceList& list) {
  std::vector<CInstance*> all;
  all.reserve(size_t(list.count > 0 ? list.count : 0));
  for (CInstance* i = list.head; i; i = i->next) all.push_back(i);
  return all;
}

}  // namespace

CRoom::CRoom() {
  // Zeroes only the RoomVars base. Cameras are set to -1 before Clear, because in the new format
  // Clear destroys every camera other than -1, and a zero would be taken as camera 0.
  std::memset(static_cast<RoomVars*>(this), 0, sizeof(RoomVars));
  layers = new RoomLayers();
  for (RoomViewVars& v : views) v.camera = -1;
  Clear();
}

CRoom::~CRoom() {
  // Run_Room points at this room while the clean-up events and Clear run. Afterwards it goes back
  // to the previous room, or to null if that was this one.
  CRoom* previous = Run_Room;
  Run_Room = this;
  if (g_ObjectModes.newFormat) {
    CInstance* next = nullptr;
    for (CInstance* i = active.head; i; i = next) {
      next = i->next;
      // next is saved first because the event may change the list.
      if (!i->marked && !i->deactivated && !i->persistent) Instance_PerformEvent(i, i, ev_clean_up, 0);
    }
  }
  MemoryManager::Free(caption);
  caption = nullptr;
  MemoryManager::Free(creationCodeText);
  creationCodeText = nullptr;
  Clear();
  delete layers;
  MemoryManager::Free(name);
  Run_Room = previous == this ? nullptr : previous;
}

int32_t CRoom::GetSpeed() {
  // Also stores the clamped value: a speed of 0 is saved as 1.
  if (speed < 1) speed = 1;
  return speed;
}

void CRoom::Clear() {
  SetCaption(nullptr);
  width = 640;
  height = 480;
  speed = 30;
  persistent = 0;
  colour = 0xC0C0C0;
  showColour = 1;
  MemoryManager::Free(creationCodeText);
  creationCodeText = nullptr;
  creationCode = nullptr;
  // Clear also frees the physics world, the cameras, every instance, the tiles and the layers, so
  // it must run before any new data is loaded.
  PhysicsWorld_Delete(this);
  physicsWorld = 0;
  viewsEnabled = 1;
  clearViewBackground = 0;
  clearDisplayBuffer = 0;
  for (RoomBackgroundVars& b : backgrounds) {
    b = RoomBackgroundVars{};
    b.index = -1;
    b.htiled = b.vtiled = 1;
    b.xscale = b.yscale = 1;
    b.blend = 0xFFFFFF;
    b.alpha = 1;
  }
  for (RoomViewVars& v : views) {
    // New-format rooms own their views' cameras.
    if (g_ObjectModes.newFormat && v.camera != -1) g_CM.DestroyCamera(v.camera);
    v = RoomViewVars{};
    v.wview = 640;
    v.hview = 480;
    v.wport = 640;
    v.hport = 480;
    v.hborder = v.vborder = 32;
    v.hspeed = v.vspeed = -1;
    v.object = -1;
    v.surfaceId = -1;
    v.camera = -1;
  }
  DeleteAllInstances();
  DeleteAllDeactivated();
  createdIds.clear();
  tiles.clear();
  tileCount = 0;
  tileCache = -1;
  Layer_FreeRoomLayers(this);
}

void CRoom::SetName(const char* text) { SetText(&name, text); }
void CRoom::SetCaption(const char* text) { SetText(&caption, text); }

bool CRoom::LoadFromRecord(const RoomRecord& r, int32_t formatVersion) {
  Clear();
  isDefinition = true;
  SetName(r.name);
  SetCaption(r.caption);
  width = r.width;
  height = r.height;
  speed = r.speed;
  persistent = r.persistent ? 1 : 0;
  colour = r.colour;
  showColour = r.showColour ? 1 : 0;
  if (g_ObjectModes.compiledCode || g_ObjectModes.hasCodeChunk) {
    creationCodeText = CopyText("");
    // Creation code is bound only when there is compiled code or a CODE chunk; a code id of -1
    // gives no code.
    creationCode = r.creationCode == -1 ? nullptr : Code_Get(Code_Add(r.creationCode, 0));
  }
  viewsEnabled = (r.flags & 1) ? 1 : 0;
  clearViewBackground = (r.flags & 2) ? 1 : 0;
  // Bit 4 is inverted. Example: flags 5 give viewsEnabled 1, clearViewBackground 0 and
  // clearDisplayBuffer 0.
  clearDisplayBuffer = (r.flags & 4) ? 0 : 1;
  recordVersion = r.version;
  if (formatVersion >= 6) {
    physicsWorld = r.physics ? 1 : 0;
    // Gravity is kept in whole numbers (the x86 conversion: out of range or
    // not a number gives INT32_MIN).
    gravityX = TruncToInt32(r.gravityX);
    gravityY = TruncToInt32(r.gravityY);
    pixelsToMetres = r.pixelsToMetres;
    if (physicsWorld) {
      // The scale must be above 0 and at most 1e6; a value that is not a number fails the first
      // test.
      if (!(pixelsToMetres > 0) || pixelsToMetres > 1e6f) {
        ReportError("A room asks for a physics world with a scale that is not a positive number", false);
        physicsWorld = 0;
      } else {
        // The world's step rate is the room speed, unless a new-format header gives a game speed
        // of at least 1.
        int32_t rate = speed;
        if (g_ObjectModes.newFormat && g_GameData.hasHeader && g_GameData.header.gameSpeed >= 1)
          rate = TruncToInt32(g_GameData.header.gameSpeed);
        physics = PhysicsWorld_New(pixelsToMetres, rate);
        PhysicsWorld_SetGravity(physics, float(gravityX), float(gravityY));
      }
    }
  }
  // Only the first 8 records are used; backgrounds without a record keep the defaults from Clear.
  for (size_t i = 0; i < r.backgrounds.size() && i < 8; ++i) {
    const RoomBackgroundRecord& s = r.backgrounds[i];
    RoomBackgroundVars& b = backgrounds[i];
    b.visible = s.visible != 0;
    b.foreground = s.foreground != 0;
    b.index = s.index;
    b.x = float(s.x);
    b.y = float(s.y);
    b.htiled = s.htiled != 0;
    b.vtiled = s.vtiled != 0;
    b.hspeed = float(s.hspeed);
    b.vspeed = float(s.vspeed);
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    int32_t w = 0, h = 0;
    if (s.stretch && g_InstanceWorld->BackgroundSize(s.index, &w, &h)) {
      // Stretching makes the background cover the room: a room 640 wide with a background 320 wide
      // gives xscale 2.
      if (w > 0) b.xscale = float(double(width) / double(w));
      if (h > 0) b.yscale = float(double(height) / double(h));
    }
  }
  for (size_t i = 0; i < r.views.size() && i < 8; ++i) {
    const RoomViewRecord& s = r.views[i];
    RoomViewVars& v = views[i];
    v.visible = s.visible != 0;
    v.xview = float(s.viewX);
    v.yview = float(s.viewY);
    v.wview = float(s.viewW);
    v.hview = float(s.viewH);
    v.xport = s.portX;
    v.yport = s.portY;
    v.wport = s.portW;
    v.hport = s.portH;
    v.angle = 0;
    v.hborder = s.borderH;
    v.vborder = s.borderV;
    v.hspeed = s.speedH;
    v.vspeed = s.speedV;
    v.object = s.follow;
    if (g_ObjectModes.newFormat) {
      const int32_t words[14] = {s.visible, s.viewX,   s.viewY,   s.viewW,   s.viewH,  s.portX,  s.portY,
                                 s.portW,   s.portH,   s.borderH, s.borderV, s.speedH, s.speedV, s.follow};
      // New-format views get a camera built from the 14 record words in this order.
      v.camera = g_CM.CreateFromRoomView(words)->GetID();
    }
  }
  instanceRecords.clear();
  for (const RoomInstanceRecord& s : r.instances) {
    RoomInstanceDef d;
    d.x = s.x;
    d.y = s.y;
    d.object = s.object;
    d.id = s.id;
    d.creationCode = Code_Add(s.creationCode, 0);
    d.xscale = s.xscale;
    d.yscale = s.yscale;
    d.colour = s.colour;
    d.rotation = s.rotation;
    d.preCreateCode = Code_Add(s.preCreateCode, 0);
    instanceRecords.push_back(d);
  }
  tileRecords.clear();
  for (const RoomTileRecord& s : r.tiles) {
    tileRecords.push_back({s.x, s.y, s.background, s.left, s.top, s.width, s.height, s.depth, s.id, s.xscale,
                           s.yscale, s.colour});
  }
  tileCount = int32_t(tileRecords.size());
  if (r.hasLayers) Layer_BuildFromRoomData(this, r.layers);
  return true;
}

void CRoom::CreateFromTemplate(CRoom* source, bool instantiate) {
  Clear();
  if (!source) return;
  SetCaption(source->caption);
  width = source->width;
  height = source->height;
  speed = source->speed;
  persistent = source->persistent;
  colour = source->colour;
  showColour = source->showColour;
  MemoryManager::Free(creationCodeText);
  creationCodeText = CopyText(source->creationCodeText);
  creationCode = source->creationCode;
  physicsWorld = source->physicsWorld;
  gravityX = source->gravityX;
  gravityY = source->gravityY;
  pixelsToMetres = source->pixelsToMetres;
  if (source->physics) physics = PhysicsWorld_Copy(source->physics);
  std::memcpy(backgrounds, source->backgrounds, sizeof backgrounds);
  viewsEnabled = source->viewsEnabled;
  clearViewBackground = source->clearViewBackground;
  clearDisplayBuffer = source->clearDisplayBuffer;
  std::memcpy(views, source->views, sizeof views);
  // A new-format room gets clones of its template's view cameras.
  if (g_ObjectModes.newFormat)
    for (RoomViewVars& v : views)
      if (v.camera != -1) {
        CCamera* c = g_CM.CloneCamera(v.camera);
        v.camera = c ? c->GetID() : -1;
      }
  SetName(source->name);
  recordVersion = source->recordVersion;
  Layer_CopyRoomLayers(this, source);
  if (isDefinition) {
    // A duplicate owns copies of the source's records.
    instanceRecords = source->instanceRecords;
    tileRecords = source->tileRecords;
    tileCount = int32_t(tileRecords.size());
  } else {
    // A room that is not a definition records the definition behind it: the source itself, or the
    // source's own definition.
    definition = source->isDefinition ? source : source->definition;
  }

  // Only a definition's records are turned into instances and tiles. Records with a negative
  // object are skipped, and each instance keeps its record id.
  if (instantiate && source->isDefinition) {
    tileCount = int32_t(source->tileRecords.size());
    for (const RoomInstanceDef& rec : source->instanceRecords) {
      if (rec.object < 0) continue;
      CInstance* i = new CInstance(float(rec.x), float(rec.y), rec.id, rec.object, true);
      i->creationCode = Code_Get(rec.creationCode);
      i->preCreateCode = Code_Get(rec.preCreateCode);
      i->image_xscale = rec.xscale;
      i->image_yscale = rec.yscale;
      i->image_blend = rec.colour & 0xFFFFFF;
      // The top byte of the colour is alpha: 0x80FF0000 gives blend 0xFF0000 and alpha 128/255,
      // about 0.5.
      i->image_alpha = float(rec.colour >> 24) / 255.0f;
      i->image_angle = rec.rotation;
      g_RunnerVars.eventObject = rec.object;
      Physics_CreateBody(this, i);
      Layer_AddInstance(this, Layer_FindById(this, Layer_GetInstanceLayerId(this, rec.id)), i);
      InstanceList_InsertByDepth(&active, i);
      InstanceIdMap_Add(i);
      createdIds.push_back(rec.id);
    }
    for (const RoomTileDef& t : source->tileRecords) {
      RoomTile tile;
      tile.x = float(t.x);
      tile.y = float(t.y);
      tile.background = t.background;
      tile.left = t.left;
      tile.top = t.top;
      tile.width = t.width;
      tile.height = t.height;
      tile.depth = float(t.depth);
      tile.id = t.id;
      tile.xscale = t.xscale;
      tile.yscale = t.yscale;
      tile.blend = t.colour & 0xFFFFFF;
      tile.alpha = float(t.colour >> 24) / 255.0f;
      tiles.push_back(tile);
    }
  } else if (!isDefinition) {
    // A room that is not instantiated from records takes the source's live tiles instead.
    tiles = source->tiles;
  }

  // Any live instances of the source are also copied: the active ones by depth, and the
  // deactivated ones in their existing order.
  for (CInstance* s = source->active.head; s; s = s->next) {
    CInstance* i = new CInstance(0, 0, 0, 0, false);
    i->CopyFrom(s, true);
    InstanceList_InsertByDepth(&active, i);
    InstanceIdMap_Add(i);
  }
  for (CInstance* s = source->deactivated.head; s; s = s->next) {
    CInstance* i = new CInstance(0, 0, 0, 0, false);
    i->CopyFrom(s, false);
    InstanceList_Append(&deactivated, i);
    InstanceIdMap_Add(i);
  }
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  CInstance* i = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
  // The body is created before the instance enters the active list and the id map, and the
  // instance goes onto its layer last.
  Physics_CreateBody(this, i);
  InstanceList_InsertByDepth(&active, i);
  InstanceIdMap_Add(i);
  Layer_PlaceInstance(this, i);
  return i;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex) {
  CInstance* i = new CInstance(x, y, Room_NextInstanceId(), objectIndex, true);
  // The depth is set before InsertByDepth, so the instance is placed at the given depth.
  i->depth = float(depth);
  Physics_CreateBody(this, i);
  InstanceList_InsertByDepth(&active, i);
  InstanceIdMap_Add(i);
  Layer_PlaceInstance(this, i);
  return i;
}

void CRoom::DeleteInstance(CInstance* instance) {
  Layer_RemoveInstance(this, instance);
  Unregister(instance);
  // The instance is removed from whichever list its deactivated flag points to.
  InstanceList_Delete(instance->deactivated ? &deactivated : &active, instance, 1);
}

void CRoom::DeleteAllInstances() {
  // The snapshot and one bulk removal take every instance off the object lists first, so the loop
  // below searches no object list.
  LeaveObjectLists(AllOf(active));
  while (CInstance* i = active.head) {
    Layer_RemoveInstance(this, i);
    Unregister(i);
    InstanceList_Remove(&active, i);
    // Each PendingList_Remove is linear in the list's length, so every deleted instance costs one
    // pass over each pending list.
    PendingList_Remove(&g_DepthChangedList, i);
    PendingList_Remove(&g_ChangedObjectList, i);
    PendingList_Remove(&g_ActivationList, i);
    delete i;
  }
}

void CRoom::DeleteAllDeactivated() {
  LeaveObjectLists(AllOf(deactivated));
  while (CInstance* i = deactivated.head) {
    Layer_RemoveInstance(this, i);
    Unregister(i);
    InstanceList_Remove(&deactivated, i);
    delete i;
  }
}

// The deactivated flag is the state each instance should be in; these two passes bring the lists
// into line with it. Instances moved to active in the first pass have the flag cleared, so the
// second pass skips them. Reactivated instances return to their object list and to collision.
void CRoom::ApplyActivations() {
  CInstance* next = nullptr;
  for (CInstance* i = deactivated.head; i; i = next) {
    next = i->next;
    if (i->deactivated) continue;
    InstanceList_Remove(&deactivated, i);
    InstanceList_InsertByDepth(&active, i);
    if (i->object) g_InstanceWorld->ObjectAddInstance(i->object, i);
    Collision_Reactivated(i);
  }
  for (CInstance* i = active.head; i; i = next) {
    next = i->next;
    if (!i->deactivated) continue;
    InstanceList_Remove(&active, i);
    InstanceList_Append(&deactivated, i);
    if (i->object) g_InstanceWorld->ObjectRemoveInstance(i->object, i);
  }
  activationsPending = false;
}

void CRoom::CleanUpPersistentInstances() {
  CInstance* next = nullptr;
  for (CInstance* i = active.head; i; i = next) {
    next = i->next;
    // Only active instances are visited; deactivated persistent ones get no clean-up event.
    if (i->persistent) Instance_PerformEvent(i, i, ev_clean_up, 0);
  }
}

void CRoom::RemoveMarkedInstances() {
  // Every marking raises the count, so with none since the last pass there
  // is nothing to remove and the walk over the room is saved.
  if (g_DeletionCount == 0) return;
  // The marked instances are gathered first because DeleteInstance unlinks them from the list
  // being walked. Only the active list is searched.
  std::vector<CInstance*> marked;
  for (CInstance* i = active.head; i; i = i->next)
    if (i->marked) marked.push_back(i);
  LeaveObjectLists(marked);
  for (CInstance* i : marked) {
    // DeleteInstance does not touch the depth-change list, so the entry is removed here.
    PendingList_Remove(&g_DepthChangedList, i);
    DeleteInstance(i);
  }
  g_DeletionCount = 0;
}

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex) {
  RoomInstanceDef d;
  // Coordinates are truncated toward zero: 10.7 becomes 10 and -2.5 becomes -2.
  d.x = int32_t(x);
  d.y = int32_t(y);
  d.object = objectIndex;
  d.id = Room_NextInstanceId();
  d.creationCode = -1;
  d.preCreateCode = -1;
  instanceRecords.push_back(d);
  return d.id;
}

int32_t CRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                             int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
  // The arguments come in a different order from the record, which starts with x and y. Only a
  // record is added; a live tile appears only when the room is instantiated from this definition.
  RoomTileDef t{x, y, background, left, top, width, height, depth, Room_NextTileId(), xscale, yscale, colour};
  tileRecords.push_back(t);
  tileCount = int32_t(tileRecords.size());
  return t.id;
}

void CRoom::ClearTileRecords() {
  // Live tiles already placed in the room are kept.
  tileRecords.clear();
  tileCount = 0;
}
