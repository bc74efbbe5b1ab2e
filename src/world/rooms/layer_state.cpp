// A room's layers over its life: the copy into a running room, the run-time
// preparation at room start and its reset at room end, and the saved form.
#include <cstring>

#include "assets/image_records.h"
#include "core/memory.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "object/object_modes.h"
#include "gfx/camera.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/layers.h"
#include "world/rooms/room.h"
#include "world/saves/save_records.h"

namespace {

// Tile lists are stored in blocks of this many tiles, rounded up: 70 tiles give 3 blocks, or 96
// slots.
constexpr int32_t kTilesPerBlock = 32;

// Builds an unlinked, unprepared copy of one element. Backgrounds, tile lists and tilemap cells
// are duplicated so that the copy owns its own arrays. Sprites and single tiles are copied whole
// by their copy constructors. Instance elements keep only the instance id; binding happens later
// in Layer_InitElementRuntime. Particle elements keep the same system value. An unknown type
// yields null, and the caller skips it.
CLayerElement* CopyElement(const CLayerElement* s) {
  CLayerElement* copy = nullptr;
  switch (s->type) {
    case eLayerElement_Background: {
      auto* e = new CLayerBackgroundElement();
      const auto* src = static_cast<const CLayerBackgroundElement*>(s);
      // A missing source background becomes a default one, so the copy always has a background.
      e->background = new LayerBackground(src->background ? *src->background : LayerBackground{});
      copy = e;
      break;
    }
    case eLayerElement_Instance: {
      auto* e = new CLayerInstanceElement();
      e->instanceId = static_cast<const CLayerInstanceElement*>(s)->instanceId;
      copy = e;
      break;
    }
    case eLayerElement_OldTilemap: {
      auto* e = new CLayerTileListElement();
      const auto* src = static_cast<const CLayerTileListElement*>(s);
      e->sourceCount = src->sourceCount;
      if (src->sourceCount > 0) {
        // Only the source tiles are copied; the runtime blocks are rebuilt by BuildTileBlocks when
        // the element is prepared.
        e->source = new RoomTile[size_t(src->sourceCount)];
        std::copy(src->source, src->source + src->sourceCount, e->source);
      }
      copy = e;
      break;
    }
    case eLayerElement_Sprite: {
      auto* e = new CLayerSpriteElement(*static_cast<const CLayerSpriteElement*>(s));
      copy = e;
      break;
    }
    case eLayerElement_Tilemap: {
      auto* e = new CLayerTilemapElement();
      const auto* src = static_cast<const CLayerTilemapElement*>(s);
      e->tileset = src->tileset;
      e->x = src->x;
      e->y = src->y;
      e->width = src->width;
      e->height = src->height;
      e->frame = src->frame;
      // The product is taken in 64 bits so that large sides cannot overflow; no cells, or a
      // non-positive count, leaves the copy without cells.
      const int64_t n = int64_t(src->width) * src->height;
      if (src->cells && n > 0) {
        e->cells = new uint32_t[size_t(n)];
        std::memcpy(e->cells, src->cells, size_t(n) * sizeof(uint32_t));
      }
      copy = e;
      break;
    }
    case eLayerElement_ParticleSystem: {
      auto* e = new CLayerParticleElement();
      e->system = static_cast<const CLayerParticleElement*>(s)->system;
      copy = e;
      break;
    }
    case eLayerElement_Tile:
      copy = new CLayerTileElement(*static_cast<const CLayerTileElement*>(s));
      break;
    default:
      return nullptr;
  }
  // Id and name are kept, with the name pointer shared; runtimeReady 0 makes the next runtime init
  // bind or build again.
  copy->id = s->id;
  copy->name = s->name;
  copy->runtimeReady = 0;
  copy->layer = nullptr;
  copy->next = copy->prev = nullptr;
  return copy;
}

// Binds an instance element to its live instance. A missing instance leaves the element unready,
// so a later init tries again. If the instance is already held by another instance element on its
// recorded layer, that element is unlinked, dropped from the room's maps and deleted before this
// one takes the instance.
void BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* e) {
  CInstance* instance = InstanceById(e->instanceId);
  if (!instance) return;
  if (instance->layer != -1 && instance->onLayer == 1) {
    // Another element already holds the instance: that one gives way.
    RoomLayers* set = room->layers;
    // If the recorded layer id no longer resolves, nothing is removed and the instance simply
    // moves to this element.
    if (CLayer* other = Layer_FindById(room, instance->layer)) {
      for (CLayerElement* o = other->first; o; o = o->next) {
        if (o == e || o->type != eLayerElement_Instance) continue;
        if (static_cast<CLayerInstanceElement*>(o)->instance != instance) continue;
        set->elementById.Delete(o->id);
        CLayerElement** mapped = set->instanceElementById.Find(instance->id);
        // The instance map entry is cleared only when it points at the element being deleted, so
        // an entry already naming e survives.
        if (mapped && *mapped == o) set->instanceElementById.Delete(instance->id);
        // The lookup cache must not be left pointing at the element deleted below.
        if (set->lastElement == o) set->lastElement = nullptr;
        if (o->prev) o->prev->next = o->next;
        else other->first = o->next;
        if (o->next) o->next->prev = o->prev;
        else other->last = o->prev;
        other->elementCount--;
        delete o;
        break;
      }
    }
  }
  e->instance = instance;
  instance->layer = layer->id;
  instance->onLayer = 1;
  e->runtimeReady = 1;
}

// Rebuilds the block copy of a tile list, freeing any earlier blocks first so repeated preparation
// does not leak. Each source tile is copied and marked visible. With no source tiles, blockCount
// is (0 + 31) / 32 = 0 and blocks stays null.
void BuildTileBlocks(CLayerTileListElement* e) {
  delete[] e->blocks;
  e->blocks = nullptr;
  e->blockCount = (e->sourceCount + kTilesPerBlock - 1) / kTilesPerBlock;
  if (e->sourceCount > 0) {
    e->blocks = new RoomTile[size_t(e->blockCount) * kTilesPerBlock];
    for (int32_t i = 0; i < e->sourceCount; ++i) {
      e->blocks[i] = e->source[i];
      e->blocks[i].visible = 1;
    }
  }
  e->runtimeReady = 1;
}

}  // namespace

// Builds the room's layers from its loaded records: one layer per record, then elements for the
// record's kind. No element is prepared here; Layer_PrepareRoom does that when the room starts.
// Records of an unknown kind still yield an empty layer.
void Layer_BuildFromRoomData(CRoom* room, const std::vector<LayerRecord>& records) {
  if (!room) return;
  for (const LayerRecord& r : records) {
    CLayer* layer = new CLayer();
    // The name is borrowed from the loaded image data; nameInImage keeps the layer destructor from
    // freeing it.
    layer->name = const_cast<char*>(r.name);
    layer->nameInImage = true;
    layer->id = r.id;
    layer->depth = r.depth;
    layer->x = r.xOffset;
    layer->y = r.yOffset;
    layer->hspeed = r.hspeed;
    layer->vspeed = r.vspeed;
    layer->visible = r.visible ? 1 : 0;
    switch (r.type) {
      case kLayerBackground: {
        auto* e = new CLayerBackgroundElement();
        LayerBackground* b = e->background = new LayerBackground();
        b->xscale = b->yscale = 1;
        b->visible = r.bgVisible;
        b->foreground = r.bgForeground;
        b->sprite = r.bgSprite;
        b->htiled = r.bgHTiled;
        b->vtiled = r.bgVTiled;
        b->stretch = r.bgStretch ? 1 : 0;
        // The colour packs alpha in its top byte and the blend in its low 24 bits: 0x80FFFFFF
        // gives blend 0xFFFFFF and alpha 128 / 255, about 0.502.
        b->blend = r.bgColour & 0xFFFFFF;
        b->alpha = float(r.bgColour >> 24) / 255.0f;
        b->imageIndex = r.bgImageIndex;
        b->imageSpeed = r.bgImageSpeed;
        b->speedType = r.bgSpeedType;
        // The element shares the layer's name pointer; Layer_CopyRoomLayers relies on that pointer
        // equality to redirect the name.
        e->name = layer->name;
        Layer_AddElement(room, layer, e, false);
        break;
      }
      case kLayerInstances:
        for (int32_t id : r.instanceIds) {
          auto* e = new CLayerInstanceElement();
          // Ids come from the shared element counter; Layer_InsertElement also maps the instance
          // id to this element, replacing any older entry.
          e->id = g_LayerNextElementId++;
          e->instanceId = id;
          Layer_InsertElement(room, layer, e, false);
        }
        break;
      case kLayerAssets:
        for (const RoomTileRecord& t : r.tiles) {
          auto* e = new CLayerTileElement();
          e->sprite = t.background;
          e->x = float(t.x);
          e->y = float(t.y);
          e->left = t.left;
          e->top = t.top;
          e->width = t.width;
          e->height = t.height;
          e->xscale = t.xscale;
          e->yscale = t.yscale;
          e->blend = t.colour & 0xFFFFFF;
          e->alpha = float(t.colour >> 24) / 255.0f;
          Layer_AddElement(room, layer, e, false);
        }
        for (const LayerSpriteRecord& sr : r.sprites) {
          auto* e = new CLayerSpriteElement();
          e->name = sr.name;
          e->sprite = sr.sprite;
          e->imageIndex = sr.imageIndex;
          e->imageSpeed = sr.imageSpeed;
          e->speedType = sr.speedType;
          e->xscale = sr.xscale;
          e->yscale = sr.yscale;
          e->angle = sr.rotation;
          e->blend = sr.colour & 0xFFFFFF;
          e->alpha = float(sr.colour >> 24) / 255.0f;
          e->x = float(sr.x);
          e->y = float(sr.y);
          e->id = g_LayerNextElementId++;
          Layer_InsertElement(room, layer, e, false);
        }
        break;
      case kLayerTileMap: {
        auto* e = new CLayerTilemapElement();
        e->tileset = r.tileset;
        // The cells are copied: the room's definition outlives the records
        // the image reader made.
        const int64_t n = int64_t(r.cellsWide) * r.cellsHigh;
        // A grid with a zero or negative side, or with more cells than the record holds, gives no
        // cells and keeps the element's default size; a 10 by 4 grid needs at least 40 entries.
        if (r.cellsWide > 0 && r.cellsHigh > 0 && size_t(n) <= r.cells.size()) {
          e->width = r.cellsWide;
          e->height = r.cellsHigh;
          e->cells = new uint32_t[size_t(n)];
          std::memcpy(e->cells, r.cells.data(), size_t(n) * sizeof(uint32_t));
        }
        e->name = layer->name;
        Layer_AddElement(room, layer, e, false);
        break;
      }
      default:
        break;
    }
    // The layer goes into the depth-sorted list only after its elements are attached.
    Layer_InsertIntoRoom(room, layer);
    // Tracking the highest data id keeps later runtime layer ids above every id from room data.
    if (r.id > g_LayerHighestDataId) g_LayerHighestDataId = r.id;
  }
}

// Replaces the destination's layers with a copy of the source's, freeing the destination's first.
// Layers are appended in source order, which is already depth-sorted, so equal-depth layers keep
// their relative order. The id map is updated by hand because Layer_InsertIntoRoom is not used.
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source) {
  if (!destination || !source) return;
  Layer_FreeRoomLayers(destination);
  RoomLayers* set = destination->layers;
  for (CLayer* s = source->layers->first; s; s = s->next) {
    CLayer* layer = new CLayer();
    layer->id = s->id;
    layer->depth = s->depth;
    layer->x = s->x;
    layer->y = s->y;
    layer->hspeed = s->hspeed;
    layer->vspeed = s->vspeed;
    layer->visible = s->visible;
    layer->beginScript = s->beginScript;
    layer->endScript = s->endScript;
    layer->shader = s->shader;
    // A name owned by the image is shared; any other name is duplicated, so each layer frees only
    // its own.
    if (s->name && s->nameInImage) {
      layer->name = s->name;
      layer->nameInImage = true;
    } else if (s->name) {
      const size_t n = std::strlen(s->name) + 1;
      layer->name = static_cast<char*>(MEM_ALLOC(n));
      std::memcpy(layer->name, s->name, n);
    }
    for (CLayerElement* se = s->first; se; se = se->next) {
      CLayerElement* e = CopyElement(se);
      if (!e) continue;
      // A name that pointed at the source layer's name follows the copy.
      if (se->name && se->name == s->name) e->name = layer->name;
      // Inserting with atTail false links each copy in front of the ones copied before it.
      Layer_InsertElement(destination, layer, e, false);
    }
    layer->prev = set->last;
    if (set->last) set->last->next = layer;
    else set->first = layer;
    set->last = layer;
    set->count++;
    // Delete before Insert leaves exactly one map entry for the id, even if the destination
    // already had one.
    set->layerById.Delete(layer->id);
    set->layerById.Insert(layer->id, layer);
  }
}

// Prepares one element for the running room: instance elements bind, old tilemaps build blocks,
// and all others are just marked ready. An element already ready is left alone, so this can be
// called repeatedly.
void Layer_InitElementRuntime(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (!room || !layer || !element || element->runtimeReady) return;
  switch (element->type) {
    case eLayerElement_Instance:
      BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
      break;
    case eLayerElement_OldTilemap:
      BuildTileBlocks(static_cast<CLayerTileListElement*>(element));
      break;
    default:
      element->runtimeReady = 1;
      break;
  }
}

// Undoes Layer_InitElementRuntime. The instance is found again by id, so one that no longer exists
// is skipped. The element is marked unready so a later init can run again.
void Layer_ResetElementRuntime(CLayerElement* element) {
  if (!element) return;
  if (element->type == eLayerElement_Instance) {
    auto* e = static_cast<CLayerInstanceElement*>(element);
    if (CInstance* i = InstanceById(e->instanceId)) {
      i->layer = -1;
      i->onLayer = 0;
    }
    e->instance = nullptr;
  } else if (element->type == eLayerElement_OldTilemap) {
    auto* e = static_cast<CLayerTileListElement*>(element);
    delete[] e->blocks;
    e->blocks = nullptr;
    e->blockCount = 0;
  }
  element->runtimeReady = 0;
}

// Moves instance elements whose bound instance is deactivated to the tail of the layer. Walking
// from the tail means each moved element passes those moved before it: in A B C D with A and C
// deactivated, the result is B D C A.
void Layer_GatherDeactivated(CLayer* layer) {
  if (!layer) return;
  // Walk from the tail towards the head; each deactivated instance's
  // element is appended at the tail.
  for (CLayerElement* e = layer->last; e;) {
    // Saved before relinking, because relinking rewrites e->prev.
    CLayerElement* prev = e->prev;
    if (e->type == eLayerElement_Instance) {
      CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
      if (i && i->deactivated && e != layer->last) {
        if (e->prev) e->prev->next = e->next;
        else layer->first = e->next;
        // e is not the last element here, so e->next exists.
        e->next->prev = e->prev;
        e->prev = layer->last;
        e->next = nullptr;
        layer->last->next = e;
        layer->last = e;
      }
    }
    e = prev;
  }
}

// Runs only for the new object format. Resets each layer's timer and prepares every element. Then
// it places each active and deactivated instance whose id resolves to that same instance. It
// creates the layer script instance if needed and calls the camera manager's CreateScriptInstance.
// Gathering deactivated elements comes last so that it also covers the instances placed just
// above.
void Layer_PrepareRoom(CRoom* room) {
  if (!g_ObjectModes.newFormat || !room) return;
  for (CLayer* l = room->layers->first; l; l = l->next) {
    l->timer.Reset();
    for (CLayerElement* e = l->first; e; e = e->next) Layer_InitElementRuntime(room, l, e);
  }
  for (CInstance* i = room->active.head; i; i = i->next) {
    if (InstanceById(i->id) == i) Layer_PlaceInstance(room, i);
  }
  for (CInstance* i = room->deactivated.head; i; i = i->next) {
    if (InstanceById(i->id) == i) Layer_PlaceInstance(room, i);
  }
  // Kept until Layer_ResetRoomRuntime or Layer_InitSystem deletes it.
  if (!g_LayerScriptInstance) g_LayerScriptInstance = new CInstance(0, 0, 0, -1, false);
  g_CM.CreateScriptInstance();
  for (CLayer* l = room->layers->first; l; l = l->next) Layer_GatherDeactivated(l);
}

// Runs a layer script on the shared script instance, with the event object, type and number set to
// the layer and the given event. It restores them afterwards so the caller's event context is
// unchanged. A script of -1, or no script instance, does nothing.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number) {
  if (script == -1 || !g_LayerScriptInstance) return;
  RunnerVariables& v = g_RunnerVars;
  const int32_t savedObject = v.eventObject, savedType = v.eventType, savedNumber = v.eventNumber;
  v.eventObject = layerId;
  v.eventType = type;
  v.eventNumber = number;
  RValue result;
  RValue_SetUndefined(&result);
  Script_Perform(script, g_LayerScriptInstance, g_LayerScriptInstance, 0, &result, nullptr);
  RValue_Release(&result);
  v.eventObject = savedObject;
  v.eventType = savedType;
  v.eventNumber = savedNumber;
}

// Reverses the room-start preparation. The script instance is freed and the camera script instance
// released even when no room is given.
void Layer_ResetRoomRuntime(CRoom* room) {
  if (room) {
    for (CLayer* l = room->layers->first; l; l = l->next) {
      for (CLayerElement* e = l->first; e; e = e->next) Layer_ResetElementRuntime(e);
    }
  }
  delete g_LayerScriptInstance;
  g_LayerScriptInstance = nullptr;
  Cameras_FreeScriptInstance();
}

// ---- the saved form ----

void LayerBackground_WriteToBuffer(const LayerBackground* b, SaveWriter* out) {
  // The field order must match LayerBackground_ReadFromBuffer exactly. Blend goes through a signed
  // 32-bit cast each way, so its bits round-trip.
  out->Bool(b->visible);
  out->Bool(b->foreground);
  out->S32(b->sprite);
  out->Bool(b->htiled);
  out->Bool(b->vtiled);
  out->F32(b->xscale);
  out->F32(b->yscale);
  out->Bool(b->stretch);
  out->S32(int32_t(b->blend));
  out->F32(b->alpha);
  out->F32(b->imageIndex);
  out->F32(b->imageSpeed);
  out->S32(b->speedType);
}

void LayerBackground_ReadFromBuffer(LayerBackground* b, SaveReader* in) {
  b->visible = in->Flag();
  b->foreground = in->Flag();
  b->sprite = in->S32();
  b->htiled = in->Flag();
  b->vtiled = in->Flag();
  b->xscale = in->F32();
  b->yscale = in->F32();
  b->stretch = in->Flag();
  b->blend = uint32_t(in->S32());
  b->alpha = in->F32();
  b->imageIndex = in->F32();
  b->imageSpeed = in->F32();
  b->speedType = in->S32();
}

// Writes the layer header, then four count-prefixed groups in this order: backgrounds, tilemaps,
// sprites, tiles. Other element kinds are not saved. Layer_ReadFromBuffer reads the same order.
void Layer_WriteToBuffer(CLayer* layer, SaveWriter* out) {
  out->S32(layer->id);
  out->Str(layer->name);
  out->S32(layer->depth);
  out->F32(layer->x);
  out->F32(layer->y);
  out->F32(layer->hspeed);
  out->F32(layer->vspeed);
  out->Bool(layer->visible);
  out->Bool(layer->dynamic);
  out->S32(layer->beginScript);
  out->S32(layer->endScript);
  out->S32(layer->shader);
  // Counts are indexed by element type; a type outside 0 to 7 is neither counted nor written.
  int32_t counts[8] = {};
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->type >= 0 && e->type < 8) counts[e->type]++;
  }
  out->S32(counts[eLayerElement_Background]);
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->type != eLayerElement_Background) continue;
    const LayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
    // A missing background is written as a default one, so the records written match the count.
    LayerBackground none;
    LayerBackground_WriteToBuffer(b ? b : &none, out);
  }
  out->S32(counts[eLayerElement_Tilemap]);
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->type != eLayerElement_Tilemap) continue;
    auto* t = static_cast<CLayerTilemapElement*>(e);
    out->S32(t->tileset);
    out->Str(t->name);
    out->F32(t->x);
    out->F32(t->y);
    // A tilemap without cells is saved as 0 by 0 with no cell data; a 10 by 4 map writes 40 cell
    // values.
    const bool hasCells = t->cells != nullptr;
    out->S32(hasCells ? t->width : 0);
    out->S32(hasCells ? t->height : 0);
    out->F32(t->frame);
    if (hasCells) {
      const int64_t n = int64_t(t->width) * t->height;
      for (int64_t c = 0; c < n; ++c) out->U32(t->cells[c]);
    }
    out->U32(t->mask);
  }
  out->S32(counts[eLayerElement_Sprite]);
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->type != eLayerElement_Sprite) continue;
    auto* s = static_cast<CLayerSpriteElement*>(e);
    out->S32(s->sprite);
    out->F32(s->imageSpeed);
    out->S32(s->speedType);
    out->F32(s->xscale);
    out->F32(s->yscale);
    out->F32(s->angle);
    out->U32(s->blend);
    out->F32(s->alpha);
    out->F32(s->x);
    out->F32(s->y);
  }
  out->S32(counts[eLayerElement_Tile]);
  for (CLayerElement* e = layer->first; e; e = e->next) {
    if (e->type != eLayerElement_Tile) continue;
    auto* t = static_cast<CLayerTileElement*>(e);
    out->Bool(t->visible);
    out->S32(t->sprite);
    out->F32(t->x);
    out->F32(t->y);
    out->S32(t->width);
    out->S32(t->height);
    out->F32(t->xscale);
    out->F32(t->yscale);
    out->F32(t->angle);
    out->U32(t->blend);
    out->F32(t->alpha);
    out->S32(t->left);
    out->S32(t->top);
  }
}

namespace {

// Restored elements get fresh ids, not saved ones, and are prepared only when restoring the
// running room.
void AddRestored(CRoom* room, CLayer* layer, CLayerElement* e, bool currentRoom) {
  e->id = g_LayerNextElementId++;
  Layer_InsertElement(room, layer, e, false);
  if (currentRoom) Layer_InitElementRuntime(room, layer, e);
}

}  // namespace

// Reads one layer saved by Layer_WriteToBuffer into the room. A failure in the header deletes the
// layer and adds nothing. After that, a failure stops reading, but the layer and any elements
// already read stay in the room. The result is the reader's final state.
bool Layer_ReadFromBuffer(CRoom* room, SaveReader* in, bool currentRoom) {
  CLayer* layer = new CLayer();
  layer->id = in->S32();
  const std::string& name = in->Str();
  // An empty saved name leaves the layer unnamed.
  if (!name.empty()) {
    layer->name = static_cast<char*>(MEM_ALLOC(name.size() + 1));
    std::memcpy(layer->name, name.c_str(), name.size() + 1);
  }
  layer->depth = in->S32();
  layer->x = in->F32();
  layer->y = in->F32();
  layer->hspeed = in->F32();
  layer->vspeed = in->F32();
  layer->visible = in->Flag();
  layer->dynamic = in->Flag();
  layer->beginScript = in->S32();
  layer->endScript = in->S32();
  layer->shader = in->S32();
  if (!in->ok) {
    delete layer;
    return false;
  }
  // The layer joins the room before its elements so they are entered in that room's maps.
  Layer_InsertIntoRoom(room, layer);

  // The smallest record of each group bounds its count.
  int32_t n = in->Count(13);
  for (int32_t k = 0; k < n && in->ok; ++k) {
    auto* e = new CLayerBackgroundElement();
    e->background = new LayerBackground();
    LayerBackground_ReadFromBuffer(e->background, in);
    AddRestored(room, layer, e, currentRoom);
  }
  n = in->Count(26);
  for (int32_t k = 0; k < n && in->ok; ++k) {
    auto* e = new CLayerTilemapElement();
    e->tileset = in->S32();
    // The element name lives as long as the room's layer set keeps it.
    const std::string& mapName = in->Str();
    // The name copy is owned by the room's layer set and freed with it.
    if (!mapName.empty()) e->name = Layer_KeepName(room, mapName.c_str());
    e->x = in->F32();
    e->y = in->F32();
    e->width = in->S32();
    e->height = in->S32();
    e->frame = in->F32();
    const int64_t cells = int64_t(e->width) * e->height;
    // Each cell takes four bytes, so a 1000 by 1000 map needs 4,000,000 bytes left. A negative
    // side or too few bytes fails the reader and drops this element; the loop then stops.
    if (e->width < 0 || e->height < 0 || cells > in->Remaining() / 4) {
      in->Fail();
      delete e;
      break;
    }
    if (cells > 0) {
      e->cells = new uint32_t[size_t(cells)];
      for (int64_t c = 0; c < cells; ++c) e->cells[c] = in->U32();
    }
    e->mask = in->U32();
    AddRestored(room, layer, e, currentRoom);
  }
  n = in->Count(10);
  for (int32_t k = 0; k < n && in->ok; ++k) {
    auto* s = new CLayerSpriteElement();
    s->sprite = in->S32();
    s->imageSpeed = in->F32();
    s->speedType = in->S32();
    s->xscale = in->F32();
    s->yscale = in->F32();
    s->angle = in->F32();
    s->blend = in->U32();
    s->alpha = in->F32();
    s->x = in->F32();
    s->y = in->F32();
    AddRestored(room, layer, s, currentRoom);
  }
  n = in->Count(13);
  for (int32_t k = 0; k < n && in->ok; ++k) {
    auto* t = new CLayerTileElement();
    t->visible = in->Flag();
    t->sprite = in->S32();
    t->x = in->F32();
    t->y = in->F32();
    t->width = in->S32();
    t->height = in->S32();
    t->xscale = in->F32();
    t->yscale = in->F32();
    t->angle = in->F32();
    t->blend = in->U32();
    t->alpha = in->F32();
    t->left = in->S32();
    t->top = in->S32();
    AddRestored(room, layer, t, currentRoom);
  }
  // A failure partway through still leaves the elements read so far on the layer.
  return in->ok;
}
