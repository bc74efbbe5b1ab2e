// The instance built-ins: finding, counting, creating, copying, changing and
// destroying the instances of the current room, deactivating and
// reactivating them; and the direct-call cores compiled code calls.
#include <cstdio>
#include <vector>

#include "world/builtins/builtins_world.h"
#include "world/builtins/fast_paths_install.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_support.h"
#include "world/collision/commands_collision.h"
#include "world/rooms/event_dispatch.h"
#include "world/runner/display_window.h"
#include "world/runner/game_modes.h"
#include "world/rooms/instance_iterator.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/rooms/object_def.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"

namespace {

constexpr double kNoone = -4.0;

// An instance is live only when the pointer is non-null, it is not marked and it is not
// deactivated, so callers may pass self or other without checking them first; a null pointer
// simply answers false.
bool Live(const CInstance* i) { return i && !i->marked && !i->deactivated; }

// An instance result: the instance itself in script-object mode, else its id
// (or `none` when there is no instance).
void ReturnInstance(RValue* result, CInstance* i, double none) {
  // In script-object mode the result becomes an object reference to the instance itself, after
  // releasing whatever value the result held before.
  if (g_GameModes.scriptObjects) {
    RValue_Release(result);
    result->kind = VALUE_OBJECT;
    result->flags = 0;
    result->pObj = i;
    return;
  }
  // Otherwise the answer is a plain number: the instance's id, or the caller's own `none` value,
  // which is kNoone for F_InstanceFind and F_InstanceCreateLayer and -1 for instance_create and
  // instance_create_depth.
  RValue_SetReal(result, i ? double(i->id) : none);
}

// The live instances of a target as the iterator yields them. Taken as a
// list first, because the events that run on them may create or destroy
// instances of the same object.
std::vector<CInstance*> TargetInstances(int32_t target, CInstance* self, CInstance* other) {
  std::vector<CInstance*> out;
  InstanceIterator it;
  it.Init(target, self, other, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    // Dead instances are dropped while the snapshot is taken, so a position in this list counts
    // live instances only, in the order the iterator yields them.
    if (Live(i)) out.push_back(i);
  }
  return out;
}

void RunCreateEvents(CInstance* i) {
  // Pre-create runs before create, both with the instance as self and as other; createDone is set
  // only after both events have returned.
  Instance_PerformEvent(i, i, ev_pre_create, 0);
  Instance_PerformEvent(i, i, ev_create, 0);
  i->createDone = 1;
}

void MarkActivation(CInstance* i, bool deactivated) {
  // The deactivated flag changes at once. The entry on g_ActivationList and the room's
  // activationsPending flag record that the change is pending for the room. With no room running,
  // only the flag and the list entry are set.
  i->deactivated = deactivated ? 1 : 0;
  PtrArray_Add(&g_ActivationList, i);
  if (Run_Room) Run_Room->activationsPending = true;
}

// The instances of the room that the activation built-ins consider: those
// flagged deactivated and not marked, on the active list and then on the
// deactivated list.
std::vector<CInstance*> DeactivatedInstances() {
  std::vector<CInstance*> out;
  if (!Run_Room) return out;
  // Both lists are walked because MarkActivation only sets the flag and does not move the
  // instance, so one deactivated earlier in the same step can still sit on the active list.
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (i->deactivated && !i->marked) out.push_back(i);
  }
  for (CInstance* i = Run_Room->deactivated.head; i; i = i->next) {
    if (i->deactivated && !i->marked) out.push_back(i);
  }
  return out;
}

std::vector<CInstance*> LiveRoomInstances() {
  std::vector<CInstance*> out;
  if (!Run_Room) return out;
  // Only the active list is walked; instances already flagged deactivated but still on that list
  // are skipped by Live.
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (Live(i)) out.push_back(i);
  }
  return out;
}

// A rectangle in room coordinates, read as left, top, width and height, together with which side
// of it is selected: inside true picks the instances in or touching it, false picks those wholly
// outside.
struct Region {
  float left, top, right, bottom;
  bool inside;
};
// Only this file uses it, and every region built-in fills it with a fresh ReadRegion before its
// loop.
Region g_Region{};

Region ReadRegion(RValue* args) {
  Region r;
  r.left = KWGetFloat(args, 0);
  r.top = KWGetFloat(args, 1);
  // Width and height are turned into edges: arguments (100, 50, 200, 80) give left 100, top 50,
  // right 300 and bottom 130.
  r.right = r.left + KWGetFloat(args, 2);
  r.bottom = r.top + KWGetFloat(args, 3);
  r.inside = KWGetBool(args, 4);
  return r;
}

// Touching the region counts as inside.
bool BoxOutside(CInstance* i, const Region& r) {
  // The box is recomputed before the bbox fields are read, rather than relying on the values
  // already stored.
  i->Compute_BoundingBox();
  // Every comparison is strict: with region left 100, a box whose right edge is exactly 100 is not
  // outside.
  return r.left > float(i->bbox_right) || float(i->bbox_left) > r.right || r.top > float(i->bbox_bottom) ||
         float(i->bbox_top) > r.bottom;
}

// The result is outside XOR inside: with inside true, a box in or touching the region is selected;
// with inside false, only a box wholly outside is selected.
bool RegionSelects(CInstance* i, const Region& r) { return BoxOutside(i, r) != r.inside; }

void ReactivateCaller(CInstance* self) {
  // The notMe option runs this after the region pass. It reactivates the caller only when that
  // pass flagged it; a caller that was never deactivated gets no activation entry.
  if (self && !self->marked && self->deactivated) MarkActivation(self, false);
}

bool InObjectFamily(const CInstance* i, int32_t object) {
  // Walks from the instance's own object up through parentDef, so an instance of a child object
  // matches the index of any ancestor; the walk ends at the first definition with no parent.
  for (const CObjectDef* d = i->object; d; d = d->parentDef) {
    if (d->index == object) return true;
  }
  return false;
}

// keep and force lists: object indexes (with their descendants) and ids.
bool MatchesList(const CInstance* i, const RValue* list) {
  // Only an array with at least one row can match; a number, a string or an empty array matches
  // nothing. Only the first row is read.
  if (RValue_Kind(list) != VALUE_ARRAY || !list->pRefArray || list->pRefArray->rowCount < 1) return false;
  const ArrayRow& row = list->pRefArray->rows[0];
  for (int32_t n = 0; n < row.length; ++n) {
    const int32_t v = RValue_ToInt32(&row.items[n]);
    // Each entry is tried at once as an object index and as an instance id, so one number can
    // match either way.
    if (v == i->object_index || v == i->id) return true;
    // Then the entry is tried as an ancestor: an entry of 3 matches an instance whose object's
    // parent chain holds index 3, provided object 3 exists.
    if (Object_Exists(v) && InObjectFamily(i, v)) return true;
  }
  return false;
}

void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runEvent) {
  // The snapshot keeps the walk steady while destroy events create or destroy other instances.
  for (CInstance* i : TargetInstances(target, self, other)) {
    // Checked again, because an event run on an earlier instance in the snapshot may already have
    // destroyed or deactivated this one.
    if (!Live(i)) continue;
    if (runEvent) {
      Command_DestroyInstance(i);
    } else {
      // Without the destroy event, only clean-up runs; the instance is marked and counted in
      // g_DeletionCount, and from then on Live rejects it.
      Instance_PerformEvent(i, i, ev_clean_up, 0);
      i->marked = 1;
      ++g_DeletionCount;
    }
  }
}

// Instances on the room's active list whose precise point test holds (x, y).
std::vector<CInstance*> InstancesAtPoint(float x, float y) {
  std::vector<CInstance*> out;
  if (!Run_Room) return out;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    // The list is built before any change is made, so Instance_PositionDestroy and
    // F_PositionChange act only on the instances that were under the point when the call began.
    if (!i->marked && i->CollisionPoint(x, y, true)) out.push_back(i);
  }
  return out;
}

int32_t CreateCore(float x, float y, int32_t object) {
  CInstance* i = Command_CreateInstance(object, x, y);
  // The direct-call form answers -1 when Command_CreateInstance returns no instance.
  return i ? i->id : -1;
}

// ---- finding and counting ----

GG_BUILTIN(F_InstanceFind) {
  // noone is set first and kept for a negative n or an n past the end. For example, n = 2 with
  // three live matches gives the third one.
  RValue_SetReal(result, kNoone);
  const int32_t target = KWGetInt32(args, 0);
  const int32_t n = KWGetInt32(args, 1);
  if (n < 0) return;
  const std::vector<CInstance*> found = TargetInstances(target, self, other);
  if (size_t(n) < found.size()) ReturnInstance(result, found[size_t(n)], kNoone);
}

GG_BUILTIN(F_InstanceExists) {
  RValue_SetReal(result, Instance_Exists(self, other, KWGetInt32(args, 0)) ? 1 : 0);
}

GG_BUILTIN(F_InstanceNumber) { RValue_SetReal(result, Instance_Number(self, other, KWGetInt32(args, 0))); }

GG_BUILTIN(F_InstancePosition) {
  RValue_SetReal(result, kNoone);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t target = KWGetInt32(args, 2);
  // Unlike F_InstanceFind, this answers the id even in script-object mode, and so do
  // instance_nearest, instance_furthest and instance_place.
  if (CInstance* i = Command_CollisionPoint(self, x, y, target, true, false)) RValue_SetReal(result, i->id);
}

GG_BUILTIN(F_InstanceNearest) {
  RValue_SetReal(result, kNoone);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  if (CInstance* i = Command_InstanceNearest(x, y, KWGetInt32(args, 2))) RValue_SetReal(result, i->id);
}

GG_BUILTIN(F_InstanceFurthest) {
  RValue_SetReal(result, kNoone);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  if (CInstance* i = Command_InstanceFurthest(x, y, KWGetInt32(args, 2))) RValue_SetReal(result, i->id);
}

GG_BUILTIN(F_InstancePlace) {
  RValue_SetReal(result, kNoone);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  if (CInstance* i = Command_InstancePlace(self, x, y, KWGetInt32(args, 2))) RValue_SetReal(result, i->id);
}

GG_BUILTIN(F_InstanceIdGet) {
  RValue_SetReal(result, kNoone);
  const int32_t n = KWGetInt32(args, 0);
  if (!Run_Room || n < 0) return;
  CInstance* i = Run_Room->active.head;
  // Takes n steps along the active list, counting marked and deactivated instances still on it; an
  // n past the end leaves noone.
  for (int32_t k = 0; i && k < n; ++k) i = i->next;
  if (i) RValue_SetReal(result, i->id);
}

// ---- creating, copying and changing ----

GG_BUILTIN(F_InstanceCreate) {
  // The create built-ins answer -1 on failure, not noone.
  RValue_SetReal(result, -1);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t object = KWGetInt32(args, 2);
  ReturnInstance(result, Command_CreateInstance(object, x, y), -1);
}

GG_BUILTIN(F_InstanceCreateDepth) {
  RValue_SetReal(result, -1);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const float depth = KWGetFloat(args, 2);
  const int32_t object = KWGetInt32(args, 3);
  ReturnInstance(result, Command_CreateInstanceDepth(object, x, y, TruncToInt32(depth)), -1);
}

GG_BUILTIN(F_InstanceCreateLayer) {
  RValue_SetReal(result, kNoone);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t object = KWGetInt32(args, 3);
  if (!Object_Exists(object)) {
    Command_CreateInstance(object, x, y);  // reports the missing object
    return;
  }
  // With no running room there are no layers: nothing is created and noone stays.
  if (!Run_Room) return;
  CLayer* layer = nullptr;
  // A string argument names the layer, and any other kind is read as a layer id. An unknown name
  // is a reported error, while an unknown id only prints a console line.
  if (RValue_Kind(&args[2]) == VALUE_STRING) {
    const char* name = KWGetString(args, 2);
    layer = Layer_FindByName(Run_Room, name ? name : "");
    if (!layer) {
      char text[512];
      std::snprintf(text, sizeof text, "instance_create_layer :: specified layer \"%s\" does not exist",
                    name ? name : "");
      ReportError(text, true);
      return;
    }
  } else {
    layer = Layer_FindById(Run_Room, KWGetInt32(args, 2));
    if (!layer) {
      err_csol->Output("Specified layer does not exist\n");
      return;
    }
  }
  // The instance is built here, not through Command_CreateInstance, so its depth and layer are set
  // before it is inserted in depth order.
  CInstance* i = new CInstance(x, y, Room_NextInstanceId(), object, true);
  i->depth = float(layer->depth);
  i->layer = layer->id;
  // The instance is inserted, mapped by id and placed on its layer before its create events run,
  // so those events already see it in the room.
  InstanceList_InsertByDepth(&Run_Room->active, i);
  InstanceIdMap_Add(i);
  Layer_PlaceInstance(Run_Room, i);
  RunCreateEvents(i);
  ReturnInstance(result, i, kNoone);
}

GG_BUILTIN(F_InstanceCopy) {
  RValue_SetReal(result, -1);
  const bool performEvent = KWGetBool(args, 0);
  // A caller whose object still exists and a running room are both needed; otherwise the answer is
  // -1.
  if (!self || !Run_Room || !Object_Exists(self->object_index)) return;
  CInstance* copy = new CInstance(self->x, self->y, Room_NextInstanceId(), self->object_index, false);
  // CopyFrom may bring over the source's id and state flags, so the fresh id is saved before the
  // copy and restored after it, and the flags are cleared so the copy starts live and not yet
  // created.
  const int32_t id = copy->id;
  copy->CopyFrom(self, true);
  copy->id = id;
  copy->marked = 0;
  copy->deactivated = 0;
  copy->destroyDone = 0;
  copy->createDone = 0;
  InstanceList_InsertByDepth(&Run_Room->active, copy);
  InstanceIdMap_Add(copy);
  Layer_PlaceInstance(Run_Room, copy);
  PtrArray_Add(&g_DepthChangedList, copy);
  // With performEvent false, no create events run and createDone stays 0.
  if (performEvent) RunCreateEvents(copy);
  // The answer is always the id, never the object, even in script-object mode.
  RValue_SetReal(result, id);
}

GG_BUILTIN(F_InstanceChange) {
  const int32_t object = KWGetInt32(args, 0);
  const bool performEvents = KWGetBool(args, 1);
  Command_ChangeInstance(self, object, performEvents);
}

GG_BUILTIN(F_InstanceSprite) { Command_SetSprite(self, KWGetInt32(args, 0)); }

// ---- destroying ----

GG_BUILTIN(F_InstanceDestroy) {
  // With no arguments, the caller is destroyed (target -1) and its destroy event runs; a second
  // argument of false runs only the clean-up event.
  const int32_t target = argc > 0 ? KWGetInt32(args, 0) : -1;
  const bool runEvent = argc > 1 ? KWGetBool(args, 1) : true;
  DestroyInstances(self, other, target, runEvent);
}

GG_BUILTIN(F_PositionDestroy) { Instance_PositionDestroy(KWGetFloat(args, 0), KWGetFloat(args, 1)); }

GG_BUILTIN(F_PositionChange) {
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1);
  const int32_t object = KWGetInt32(args, 2);
  const bool performEvents = KWGetBool(args, 3);
  if (!Object_Exists(object)) {
    Command_ChangeInstance(nullptr, object, performEvents);  // reports the missing object
    return;
  }
  // Each instance whose precise shape covers the point is changed, in active-list order.
  for (CInstance* i : InstancesAtPoint(x, y)) Command_ChangeInstance(i, object, performEvents);
}

// ---- deactivating and activating ----

GG_BUILTIN(F_InstanceDeactivateAll) {
  const bool notMe = KWGetBool(args, 0);
  // Every live instance is flagged, the caller included. notMe then flags the caller back, so the
  // caller gets two entries on g_ActivationList, deactivation first.
  for (CInstance* i : LiveRoomInstances()) MarkActivation(i, true);
  if (notMe && self && !self->marked) MarkActivation(self, false);
}

GG_BUILTIN(F_InstanceDeactivateObject) {
  // The target is resolved the same way instance_destroy resolves it, including -1 for the caller
  // and -2 for other.
  for (CInstance* i : TargetInstances(KWGetInt32(args, 0), self, other)) MarkActivation(i, true);
}

GG_BUILTIN(F_InstanceDeactivateRegion) {
  g_Region = ReadRegion(args);
  const bool notMe = KWGetBool(args, 5);
  for (CInstance* i : LiveRoomInstances()) {
    if (RegionSelects(i, g_Region)) MarkActivation(i, true);
  }
  if (notMe) ReactivateCaller(self);
}

GG_BUILTIN(F_InstanceDeactivateRegionSpecial) {
  g_Region = ReadRegion(args);
  const bool notMe = KWGetBool(args, 5);
  const RValue* keep = &args[6];
  const RValue* force = &args[7];
  for (CInstance* i : LiveRoomInstances()) {
    // force wins over both keep and the region: an instance in force is deactivated wherever it
    // is, and one in keep is spared unless force also names it.
    if (MatchesList(i, force)) {
      MarkActivation(i, true);
    } else if (!MatchesList(i, keep) && RegionSelects(i, g_Region)) {
      MarkActivation(i, true);
    }
  }
  if (notMe) ReactivateCaller(self);
}

void ActivateAll() {
  // Every flagged, unmarked instance is reactivated, whether it sits on the active list or the
  // deactivated list.
  for (CInstance* i : DeactivatedInstances()) MarkActivation(i, false);
}

GG_BUILTIN(F_InstanceActivateAll) { ActivateAll(); }

GG_BUILTIN(F_InstanceActivateObject) {
  const int32_t target = KWGetInt32(args, 0);
  // -1 and -2 mean self and other, -3 means every instance, a value at or above INSTANCE_ID_FIRST
  // is one instance id, any other negative does nothing, and the rest are object indexes.
  if (target == -1 || target == -2) {
    CInstance* i = target == -1 ? self : other;
    if (i && !i->marked && i->deactivated) MarkActivation(i, false);
    return;
  }
  if (target == -3) {
    ActivateAll();
    return;
  }
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    if (i && !i->marked && i->deactivated) MarkActivation(i, false);
    return;
  }
  if (target < 0) return;
  for (CInstance* i : DeactivatedInstances()) {
    // An object index also reactivates instances of its descendant objects.
    if (InObjectFamily(i, target)) MarkActivation(i, false);
  }
}

GG_BUILTIN(F_InstanceActivateRegion) {
  g_Region = ReadRegion(args);
  for (CInstance* i : DeactivatedInstances()) {
    bool outside;
    // An instance with a sprite or a mask is tested by its box. One with neither is tested by its
    // x, y point, where a point on an edge counts as inside: with region right 100, x 100 is not
    // outside.
    if (i->sprite_index >= 0 || i->mask_index >= 0) {
      outside = BoxOutside(i, g_Region);
    } else {
      outside = i->x < g_Region.left || i->x > g_Region.right || i->y < g_Region.top || i->y > g_Region.bottom;
    }
    if (outside != g_Region.inside) MarkActivation(i, false);
  }
}

}  // namespace

// ---- direct-call cores ----

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
  InstanceIterator it;
  it.Init(target, self, other, false);
  // Stops at the first live instance the iterator yields, without building a list.
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    if (Live(i)) return true;
  }
  return false;
}

int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target) {
  // -1 and -2 answer 0 or 1 straight from self or other; every other target is counted by
  // Command_InstanceNumber.
  if (target == -1) return Live(self) ? 1 : 0;
  if (target == -2) return Live(other) ? 1 : 0;
  return Command_InstanceNumber(target);
}

int32_t Instance_Create(float x, float y, int32_t object) { return CreateCore(x, y, object); }

void Instance_PositionDestroy(float x, float y) {
  for (CInstance* i : InstancesAtPoint(x, y)) {
    // An instance that has already been through its destroy (destroyDone set) is skipped.
    if (!i->destroyDone) Command_DestroyInstance(i);
  }
}

void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue** args) {
  // Compiled code passes pointers to its arguments. A missing or null argument gets the same
  // default as the built-in: target -1 with the event run.
  const int32_t target = argc > 0 && args && args[0] ? RValue_ToInt32(args[0]) : -1;
  const bool runEvent = argc > 1 && args && args[1] ? RValue_ToBool(args[1]) : true;
  DestroyInstances(self, other, target, runEvent);
}

void Game_RegisterInstanceFunctions() {
  static const BuiltinSpec kInstance[] = {
      {"instance_find", F_InstanceFind, 2, 1},
      {"instance_exists", F_InstanceExists, 1, 1},
      {"instance_number", F_InstanceNumber, 1, 1},
      {"instance_position", F_InstancePosition, 3, 1},
      {"instance_nearest", F_InstanceNearest, 3, 1},
      {"instance_furthest", F_InstanceFurthest, 3, 1},
      {"instance_place", F_InstancePlace, 3, 1},
      {"instance_create", F_InstanceCreate, 3, 1, BUILTIN_LEGACY_ONLY},
      {"instance_create_depth", F_InstanceCreateDepth, 4, 1},
      {"instance_create_layer", F_InstanceCreateLayer, 4, 1},
      {"instance_copy", F_InstanceCopy, 1, 1},
      {"instance_change", F_InstanceChange, 2, 1},
      {"instance_destroy", F_InstanceDestroy, -1, 1},
      {"instance_sprite", F_InstanceSprite, 1, 1},
      {"instance_id_get", F_InstanceIdGet, 1, 1},
      {"position_destroy", F_PositionDestroy, 2, 1},
      {"position_change", F_PositionChange, 4, 1},
      {"instance_deactivate_all", F_InstanceDeactivateAll, 1, 1},
      {"instance_deactivate_object", F_InstanceDeactivateObject, 1, 1},
      {"instance_deactivate_region", F_InstanceDeactivateRegion, 6, 1},
      {"instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 8, 1},
      {"instance_activate_all", F_InstanceActivateAll, 0, 1},
      {"instance_activate_object", F_InstanceActivateObject, 1, 1},
      {"instance_activate_region", F_InstanceActivateRegion, 5, 1},
  };
  Function_RegisterTable(kInstance, g_GameModes.newFormat);
  FastPaths_InstallWorld();
}

void WorldBuiltins_Install() {
  // Motion, planning and collision come first in the slot when present.
  g_WorldRegistrars.game = [] {
    Game_RegisterInstanceFunctions();
    Game_RegisterRoomFunctions();
  };
  g_WorldRegistrars.miscWorld = Misc_RegisterEventFunctions;
  g_WorldRegistrars.action = Action_RegisterWorldFunctions;
  g_BuiltinWorldHooks.dialogCaption = [] { return Window_GetCaption().c_str(); };
  g_BuiltinWorldHooks.drawPath = [](int32_t path, float x, float y, bool absolute) {
    // drawPath answers whether the path exists; a missing path draws nothing and answers false.
    const CPath* p = Path_Exists(path) ? Path_Data(path) : nullptr;
    if (p) p->Draw(x, y, absolute);
    return p != nullptr;
  };
  g_pPerformInheritedEvent = Event_PerformInherited;
}
