/*
 * Keeps each room's layers and their elements. Layers form a doubly linked list in ascending
 * depth, and each layer holds a doubly linked list of elements. The room's layer set also maps
 * layer ids, element ids and instance ids to their records and caches the last element found, so
 * linking and unlinking must be paired with map updates. Instances join layers through instance
 * elements. Dynamic layers are created at an instance's depth on demand and are destroyed once
 * instance removal empties them. Element removal can run an instance's destroy event, so callers
 * recheck the layer afterwards.
 */
#include "world/rooms/layers.h"

#include <cstring>

#include "core/console.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"

int32_t g_LayerTargetRoom = -1;
uint32_t g_TilemapGlobalMask = 0x7FFFFFFF;
uint8_t g_LayerForceDrawDepth = 0;
int32_t g_LayerForcedDepth = 0;
// Element ids come in increasing order from this one counter across all rooms.
int32_t g_LayerNextElementId = 0;
int32_t g_LayerHighestDataId = 0;
int32_t g_LayerLastRuntimeId = 0;
CInstance* g_LayerScriptInstance = nullptr;
bool (*g_LayerTilesetInfo)(int32_t background, TilesetInfo* out) = nullptr;
namespace {

void DestroyInstanceById(int32_t instanceId) {
  if (CInstance* i = InstanceById(instanceId)) Command_DestroyInstance(i);
}

}  // namespace

// The hook Layer_RemoveElement calls to destroy an element's instance; the default destroys it
// only if the id still resolves.
void (*g_LayerDestroyInstance)(int32_t instanceId) = DestroyInstanceById;

namespace {

// Folds only ASCII letters and matches only when both strings end together: "Back" equals "bACK"
// but not "Backs".
bool SameTextIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Fixes the neighbours or the set's ends and the count; the id map is left to the caller.
void UnlinkLayer(RoomLayers* set, CLayer* layer) {
  if (layer->prev) layer->prev->next = layer->next;
  else set->first = layer->next;
  if (layer->next) layer->next->prev = layer->prev;
  else set->last = layer->prev;
  layer->next = layer->prev = nullptr;
  set->count--;
}

// A null before appends at the tail.
void LinkLayerBefore(RoomLayers* set, CLayer* layer, CLayer* before) {
  layer->next = before;
  layer->prev = before ? before->prev : set->last;
  if (layer->prev) layer->prev->next = layer;
  else set->first = layer;
  if (before) before->prev = layer;
  else set->last = layer;
  set->count++;
}

void LinkLayerAfter(RoomLayers* set, CLayer* layer, CLayer* after) {
  // A null after puts the layer at the head.
  LinkLayerBefore(set, layer, after ? after->next : set->first);
}

void UnlinkElement(CLayer* layer, CLayerElement* e) {
  if (e->prev) e->prev->next = e->next;
  else layer->first = e->next;
  if (e->next) e->next->prev = e->prev;
  else layer->last = e->prev;
  e->next = e->prev = nullptr;
  layer->elementCount--;
}

// Sets the element's layer and count only; the id maps are left to the caller.
void LinkElement(CLayer* layer, CLayerElement* e, bool atTail) {
  if (atTail) {
    e->prev = layer->last;
    e->next = nullptr;
    if (layer->last) layer->last->next = e;
    else layer->first = e;
    layer->last = e;
  } else {
    e->next = layer->first;
    e->prev = nullptr;
    if (layer->first) layer->first->prev = e;
    else layer->last = e;
    layer->first = e;
  }
  e->layer = layer;
  layer->elementCount++;
}

// The next id exceeds both the highest data id and the last runtime id: with 12 and 5 it returns
// 13, then 14.
int32_t NextRuntimeLayerId() {
  const int32_t base = g_LayerHighestDataId > g_LayerLastRuntimeId ? g_LayerHighestDataId : g_LayerLastRuntimeId;
  g_LayerLastRuntimeId = base + 1;
  return g_LayerLastRuntimeId;
}

// Touches only the element-id map and the cache; the instance map is handled by callers.
void ForgetElement(RoomLayers* set, CLayerElement* e) {
  set->elementById.Delete(e->id);
  if (set->lastElement == e) set->lastElement = nullptr;
}

}  // namespace

CLayerTileListElement::~CLayerTileListElement() {
  delete[] source;
  delete[] blocks;
}

// Deletes any elements still linked without touching the room's maps, so callers clear the maps
// first.
CLayer::~CLayer() {
  if (!nameInImage) MemoryManager::Free(name);
  CLayerElement* next = nullptr;
  for (CLayerElement* e = first; e; e = next) {
    next = e->next;
    delete e;
  }
}

RoomLayers::~RoomLayers() {
  for (char* n : keptNames) MemoryManager::Free(n);
}

// The copy stays valid until the room's layer set is destroyed or Layer_FreeRoomLayers runs.
const char* Layer_KeepName(CRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(MEM_ALLOC(n));
  std::memcpy(copy, name, n);
  room->layers->keptNames.push_back(copy);
  return copy;
}

void Layer_InitSystem() {
  delete g_LayerScriptInstance;
  g_LayerScriptInstance = nullptr;
  g_TilemapGlobalMask = 0x7FFFFFFF;
}

CLayerElement* Layer_NewElement(int32_t kind) {
  switch (kind) {
    case eLayerElement_Background: return new CLayerBackgroundElement();
    case eLayerElement_Instance: return new CLayerInstanceElement();
    case eLayerElement_OldTilemap: return new CLayerTileListElement();
    case eLayerElement_Sprite: return new CLayerSpriteElement();
    case eLayerElement_Tilemap: return new CLayerTilemapElement();
    case eLayerElement_ParticleSystem: return new CLayerParticleElement();
    case eLayerElement_Tile: return new CLayerTileElement();
    default: return nullptr;
  }
}

CLayerElement* Layer_NewParticleSystemElement() { return new CLayerParticleElement(); }

// The state copy of the target room comes first, then its data; with neither, or no target set,
// the running room is used.
CRoom* Layer_GetTargetRoom() {
  if (g_LayerTargetRoom != -1) {
    if (CRoom* r = Room_State(g_LayerTargetRoom)) return r;
    if (CRoom* r = Room_Data(g_LayerTargetRoom)) return r;
  }
  return Run_Room;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
  if (!room) return nullptr;
  CLayer** found = room->layers->layerById.Find(id);
  return found ? *found : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  for (CLayer* l = room->layers->first; l; l = l->next) {
    if (l->name && SameTextIgnoringCase(l->name, name)) return l;
  }
  return nullptr;
}

// Relies on the depth order and stops at the first deeper layer. With dynamicOnly set, non-dynamic
// layers at that depth are passed over.
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
  if (!room) return nullptr;
  for (CLayer* l = room->layers->first; l; l = l->next) {
    if (l->depth > depth) break;
    if (l->depth == depth && (!dynamicOnly || l->dynamic)) return l;
  }
  return nullptr;
}

CLayerElement* Layer_FindElementById(CRoom* room, int32_t elementId, CLayer** outLayer) {
  if (!room) return nullptr;
  RoomLayers* set = room->layers;
  CLayerElement* e = nullptr;
  // Every element found becomes the cache, so repeated lookups of one id skip the map.
  if (set->lastElement && set->lastElement->id == elementId) {
    e = set->lastElement;
  } else if (CLayerElement** found = set->elementById.Find(elementId)) {
    e = *found;
  }
  if (!e) return nullptr;
  set->lastElement = e;
  if (outLayer) *outLayer = e->layer;
  return e;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
  if (!layer || !name) return nullptr;
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->name && SameTextIgnoringCase(e->name, name)) return e;
  }
  return nullptr;
}

CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t elementId) {
  if (!layer) return nullptr;
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->id == elementId) return e;
  }
  return nullptr;
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
  if (!room) return nullptr;
  CLayer* layer = new CLayer();
  layer->id = NextRuntimeLayerId();
  layer->depth = depth;
  if (name) {
    const size_t n = std::strlen(name) + 1;
    layer->name = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(layer->name, name, n);
  }
  Layer_InsertIntoRoom(room, layer);
  return layer;
}

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) {
  if (!room) return nullptr;
  CLayer* layer = new CLayer();
  layer->id = NextRuntimeLayerId();
  layer->depth = depth;
  layer->dynamic = 1;
  Layer_InsertIntoRoom(room, layer);
  return layer;
}

// Goes after every layer of equal or smaller depth: new depth 100 into 0, 100, 100, 200 lands just
// before 200.
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  RoomLayers* set = room->layers;
  CLayer* at = set->first;
  while (at && at->depth <= layer->depth) at = at->next;
  LinkLayerBefore(set, layer, at);
  set->layerById.Delete(layer->id);
  set->layerById.Insert(layer->id, layer);
}

// Re-sorts one layer after a depth change. Moving deeper, it either merges into the first dynamic
// layer already at the new depth (when both are dynamic and merging is asked for) or goes before
// the first deeper layer, so it follows equal-depth layers. Moving shallower, it goes after the
// nearest shallower layer, so it precedes equal-depth layers. After a merge the layer is deleted
// and the caller's pointer is invalid.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeDynamic) {
  if (!room || !layer || layer->depth == depth) return;
  RoomLayers* set = room->layers;
  const bool deeper = depth > layer->depth;
  layer->depth = depth;
  if (deeper) {
    for (CLayer* l = layer->next; l; l = l->next) {
      if (mergeDynamic && l->depth == depth && l->dynamic && layer->dynamic) {
        for (CLayerElement* e = layer->first; e; e = e->next) {
          e->layer = l;
          if (e->type == eLayerElement_Instance) {
            CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
            if (i) i->layer = l->id;
          }
        }
        // After relabelling, the whole list is spliced onto l's tail in one step, keeping its
        // order.
        if (layer->first) {
          layer->first->prev = l->last;
          if (l->last) l->last->next = layer->first;
          else l->first = layer->first;
          l->last = layer->last;
          l->elementCount += layer->elementCount;
        }
        layer->first = layer->last = nullptr;
        layer->elementCount = 0;
        UnlinkLayer(set, layer);
        set->layerById.Delete(layer->id);
        delete layer;
        return;
      }
      if (l->depth > depth) {
        // Already just before l, so the position is right as it stands.
        if (l->prev == layer) return;
        UnlinkLayer(set, layer);
        LinkLayerBefore(set, layer, l);
        return;
      }
    }
    UnlinkLayer(set, layer);
    LinkLayerBefore(set, layer, nullptr);
  } else {
    for (CLayer* l = layer->prev; l; l = l->prev) {
      if (l->depth < depth) {
        if (l->next == layer) return;
        UnlinkLayer(set, layer);
        LinkLayerAfter(set, layer, l);
        return;
      }
    }
    UnlinkLayer(set, layer);
    LinkLayerBefore(set, layer, set->first);
  }
}

// Links the element and maps its current id, replacing any older entry. An instance element also
// becomes the mapped element for its instance id. The id itself is not assigned here.
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail) {
  if (!room || !layer || !element) return;
  LinkElement(layer, element, atTail);
  RoomLayers* set = room->layers;
  set->elementById.Delete(element->id);
  set->elementById.Insert(element->id, element);
  if (element->type == eLayerElement_Instance) {
    const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
    set->instanceElementById.Delete(instanceId);
    set->instanceElementById.Insert(instanceId, element);
  }
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool prepareNow) {
  if (!room || !layer || !element) return -1;
  element->id = g_LayerNextElementId++;
  Layer_InsertElement(room, layer, element, false);
  if (prepareNow) Layer_InitElementRuntime(room, layer, element);
  return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool prepareNow,
                                bool createLayer) {
  if (!room || !element) return -1;
  // When a layer may be created, only a dynamic layer at the depth is reused; otherwise any layer
  // at the depth will do.
  CLayer* layer = Layer_FindByDepth(room, depth, createLayer);
  if (!layer) {
    if (!createLayer) return -1;
    layer = Layer_CreateDynamic(room, depth);
  }
  return Layer_AddElement(room, layer, element, prepareNow);
}

// The element keeps its id and map entries. A bound instance follows the element to the new layer
// and, in the new format, is moved to the tail if deactivated.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* newLayer) {
  if (!room || !element || !newLayer || element->layer == newLayer) return;
  if (element->layer) UnlinkElement(element->layer, element);
  LinkElement(newLayer, element, false);
  if (element->type == eLayerElement_Instance) {
    CInstance* i = static_cast<CLayerInstanceElement*>(element)->instance;
    if (i) {
      i->layer = newLayer->id;
      i->onLayer = 1;
      if (g_ObjectModes.newFormat) Layer_RefileInstanceElement(room, i);
    }
  }
}

// The element must be on the given layer. The instance map entry is dropped only if it names this
// element. The element is deleted before any destroy event runs.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
  if (!room || !layer || !element) return;
  RoomLayers* set = room->layers;
  ForgetElement(set, element);
  int32_t destroyId = -1;
  if (element->type == eLayerElement_Instance) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    CInstance* bound = ie->instance;
    Layer_ResetElementRuntime(element);
    CLayerElement** mapped = set->instanceElementById.Find(ie->instanceId);
    if (mapped && *mapped == element) set->instanceElementById.Delete(ie->instanceId);
    if (bound) {
      // Cleared directly as well, since the reset only reaches the instance through its id.
      bound->layer = -1;
      bound->onLayer = 0;
    }
    if (destroyInstance && ie->instanceId != -14) destroyId = ie->instanceId;
  } else {
    Layer_ResetElementRuntime(element);
  }
  UnlinkElement(layer, element);
  delete element;
  // Last: the destroy event runs game code, which may change this layer.
  if (destroyId != -1 && g_LayerDestroyInstance) g_LayerDestroyInstance(destroyId);
}

// An emptied dynamic layer is destroyed only when asked for.
void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool destroyEmptyDynamic, bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElementById(room, elementId, &layer);
  if (!e || !layer) return;
  Layer_RemoveElement(room, layer, e, destroyInstance);
  if (destroyEmptyDynamic && layer->dynamic && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

// Removes each element with destroyInstance set, so the instances on the layer are destroyed. The
// layer is checked again after each removal.
void Layer_Destroy(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_FindById(room, layerId);
  if (!layer) return;
  RoomLayers* set = room->layers;
  while (CLayerElement* e = layer->first) {
    Layer_RemoveElement(room, layer, e, true);
    // A destroy event may have destroyed this layer through its last instance.
    if (Layer_FindById(room, layerId) != layer) return;
  }
  UnlinkLayer(set, layer);
  set->layerById.Delete(layer->id);
  delete layer;
}

// Removes every element without destroying instances. The set itself survives, emptied, with its
// cache cleared and kept names freed.
void Layer_FreeRoomLayers(CRoom* room) {
  if (!room || !room->layers) return;
  RoomLayers* set = room->layers;
  while (CLayer* layer = set->first) {
    while (CLayerElement* e = layer->first) Layer_RemoveElement(room, layer, e, false);
    UnlinkLayer(set, layer);
    set->layerById.Delete(layer->id);
    delete layer;
  }
  set->lastElement = nullptr;
  for (char* n : set->keptNames) MemoryManager::Free(n);
  set->keptNames.clear();
}

// ---- instances on layers ----

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance) {
  // An instance already on a layer is ignored. If its id already maps to an element, an unbound
  // element is reused and keeps its own layer; a bound one is reported and left alone. Otherwise a
  // new element is linked into the given layer, at the tail if the instance is deactivated and at
  // the head if not. The instance takes the holding layer's id and depth.
  if (!room || !layer || !instance || instance->onLayer) return;
  RoomLayers* set = room->layers;
  CLayerInstanceElement* e = nullptr;
  bool reused = false;
  if (CLayerElement** found = set->instanceElementById.Find(instance->id)) {
    e = static_cast<CLayerInstanceElement*>(*found);
    if (e->instance) {
      err_csol->Output("Attempting to add instance %d multiple times to a layer", instance->id);
      return;
    }
    reused = true;
  } else {
    e = new CLayerInstanceElement();
    e->id = g_LayerNextElementId++;
    e->instanceId = instance->id;
  }
  e->instance = instance;
  CLayer* holder = reused ? e->layer : layer;
  // A reused element with no layer falls back to the given layer's id and depth.
  instance->layer = holder ? holder->id : layer->id;
  instance->onLayer = 1;
  instance->depth = float(holder ? holder->depth : layer->depth);
  e->runtimeReady = 1;
  if (!reused) {
    Layer_InsertElement(room, layer, e, instance->deactivated != 0);
  } else if (instance->deactivated) {
    Layer_RefileInstanceElement(room, instance);
  }
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
  if (!room || !instance || !instance->onLayer) return;
  CLayer* layer = Layer_FindById(room, instance->layer);
  // A layer id that no longer resolves just clears the instance's fields.
  if (!layer) {
    instance->onLayer = 0;
    instance->layer = -1;
    return;
  }
  Layer_RemoveInstanceFromLayer(room, layer, instance);
}

namespace {

// Takes the element naming instanceId off layer; false when the element
// is missing or sits elsewhere.
bool DropInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId) {
  RoomLayers* set = room->layers;
  CLayerElement** found = set->instanceElementById.Find(instanceId);
  if (!found || !(*found)->layer) return false;
  CLayerElement* e = *found;
  if (e->layer != layer) {
    err_csol->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->id);
    return false;
  }
  // The maps, the links and the cache are all cleared before the delete, so no lookup can return
  // the freed element.
  set->elementById.Delete(e->id);
  set->instanceElementById.Delete(instanceId);
  UnlinkElement(layer, e);
  if (set->lastElement == e) set->lastElement = nullptr;
  delete e;
  return true;
}

}  // namespace

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (!room || !layer || !instance || !instance->onLayer) return;
  if (!DropInstanceElement(room, layer, instance->id)) return;
  instance->onLayer = 0;
  instance->layer = -1;
  // Destroying an emptied dynamic layer leaves the caller's layer pointer invalid.
  if (layer->dynamic && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

// The id-only form leaves any instance's own layer fields untouched.
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (!room || !layer || instanceId == -1) return;
  if (!DropInstanceElement(room, layer, instanceId)) return;
  if (layer->dynamic && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

// Runs only in the new format. A recorded layer id that still resolves wins. Otherwise the depth,
// converted by TruncToInt32, picks a dynamic layer at that depth, and one is created if none
// exists.
void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
  if (!g_ObjectModes.newFormat || !room || !instance || instance->onLayer) return;
  if (instance->layer != -1) {
    if (CLayer* layer = Layer_FindById(room, instance->layer)) {
      Layer_AddInstance(room, layer, instance);
      return;
    }
  }
  const int32_t depth = TruncToInt32(instance->depth);
  CLayer* layer = Layer_FindByDepth(room, depth, true);
  if (!layer) layer = Layer_CreateDynamic(room, depth);
  Layer_AddInstance(room, layer, instance);
}

// Moves the instance's element to the tail of its own layer if deactivated, and to the head
// otherwise.
void Layer_RefileInstanceElement(CRoom* room, CInstance* instance) {
  if (!g_ObjectModes.newFormat || !room || !instance || !instance->onLayer) return;
  if (!Layer_FindById(room, instance->layer)) return;
  CLayerElement** found = room->layers->instanceElementById.Find(instance->id);
  if (!found || !(*found)->layer) return;
  CLayerElement* e = *found;
  CLayer* layer = e->layer;
  UnlinkElement(layer, e);
  LinkElement(layer, e, instance->deactivated != 0);
}

// When the depth changes, a dynamic layer holding only this instance is moved to the new depth
// itself, and may merge. Otherwise the instance leaves its layer and is placed again by depth,
// which may destroy an emptied dynamic layer.
void Layer_OnInstanceDepthChanged(CRoom* room, CInstance* instance) {
  if (!room || !instance || !instance->onLayer) return;
  CLayer* layer = Layer_FindById(room, instance->layer);
  const int32_t depth = TruncToInt32(instance->depth);
  if (!layer || layer->depth == depth) return;
  if (layer->dynamic && layer->elementCount == 1) {
    CLayerElement** found = room->layers->instanceElementById.Find(instance->id);
    // Only when the layer's one element is this instance's element; otherwise nothing changes.
    if (found && *found == layer->first) Layer_SetDepth(room, layer, depth, true);
    return;
  }
  Layer_RemoveInstance(room, instance);
  // Cleared even when removal found no element, so placement goes by depth and not by the old
  // layer id.
  instance->layer = -1;
  Layer_PlaceInstance(room, instance);
}

// Gives -1 when the instance has no mapped element or that element is not on a layer.
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  if (!room) return -1;
  CLayerElement** found = room->layers->instanceElementById.Find(instanceId);
  if (!found || !(*found)->layer) return -1;
  return (*found)->layer->id;
}
