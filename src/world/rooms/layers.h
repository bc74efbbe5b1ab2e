// Layers: a room's depth-ordered CLayer list, each holding an ordered list
// of elements (backgrounds, instances, sprites, tile maps, particle systems,
// tiles and legacy tile lists), the per-room id maps, the bookkeeping that
// ties instances to layers, and a layer's saved form.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hashmap.h"
#include "world/rooms/layer_pool.h"
#include "world/runner/main_loop.h"

class CInstance;
class CRoom;
struct LayerRecord;
class SaveReader;
class SaveWriter;

enum LayerElementType : int32_t {
  eLayerElement_Undefined = 0,
  eLayerElement_Background = 1,
  eLayerElement_Instance = 2,
  eLayerElement_OldTilemap = 3,
  eLayerElement_Sprite = 4,
  eLayerElement_Tilemap = 5,
  eLayerElement_ParticleSystem = 6,
  eLayerElement_Tile = 7,
};

struct CLayer;

struct CLayerElement {
  explicit CLayerElement(int32_t kind) : type(kind) {}
  virtual ~CLayerElement() = default;
  int32_t type;
  int32_t id = -1;
  uint8_t runtimeReady = 0;
  // Not owned: the image's text, the layer's name or a name kept by the
  // room's layer set.
  const char* name = nullptr;
  CLayer* layer = nullptr;
  CLayerElement* next = nullptr;
  CLayerElement* prev = nullptr;
};

struct LayerBackground {
  uint8_t visible = 0, foreground = 0;
  int32_t sprite = 0;
  uint8_t htiled = 0, vtiled = 0;
  float xscale = 0, yscale = 0;
  uint8_t stretch = 0;
  uint32_t blend = 0;
  float alpha = 0;
  float imageIndex = 0, imageSpeed = 0;
  int32_t speedType = 0;  // 1: frames per step, else frames per second
};

struct CLayerBackgroundElement : CLayerElement {
  GG_LAYER_POOLED(CLayerBackgroundElement, CLayerElementPool<CLayerBackgroundElement, 32>)
  CLayerBackgroundElement() : CLayerElement(eLayerElement_Background) {}
  ~CLayerBackgroundElement() override { delete background; }
  LayerBackground* background = nullptr;
};

struct CLayerInstanceElement : CLayerElement {
  GG_LAYER_POOLED(CLayerInstanceElement, CLayerElementPool<CLayerInstanceElement, 256>)
  CLayerInstanceElement() : CLayerElement(eLayerElement_Instance) {}
  int32_t instanceId = -1;
  // Bound only while the room runs; a definition's element carries the id.
  CInstance* instance = nullptr;
};

struct RoomTile;
// Carried and copied, never made from nothing: the run-time form of a list
// of legacy tile records.
struct CLayerTileListElement : CLayerElement {
  GG_LAYER_POOLED(CLayerTileListElement, CLayerElementPool<CLayerTileListElement, 32>)
  CLayerTileListElement() : CLayerElement(eLayerElement_OldTilemap) {}
  ~CLayerTileListElement() override;
  int32_t sourceCount = 0;
  RoomTile* source = nullptr;  // owned copy of the records
  RoomTile* blocks = nullptr;  // run-time tiles, made at preparation
  int32_t blockCount = 0;      // blocks of 32 tiles
};

struct CLayerSpriteElement : CLayerElement {
  GG_LAYER_POOLED(CLayerSpriteElement, CLayerElementPool<CLayerSpriteElement, 64>)
  CLayerSpriteElement() : CLayerElement(eLayerElement_Sprite) {}
  int32_t sprite = -1;
  float imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
};

struct CLayerTilemapElement : CLayerElement {
  GG_LAYER_POOLED(CLayerTilemapElement, CLayerElementPool<CLayerTilemapElement, 32>)
  CLayerTilemapElement() : CLayerElement(eLayerElement_Tilemap) {}
  ~CLayerTilemapElement() override {
    if (ownsCells) delete[] cells;
  }
  int32_t tileset = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;  // cells
  float frame = 0;
  uint32_t* cells = nullptr;      // width x height, row after row
  bool ownsCells = true;          // false for cells inside the data image
  uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElement {
  GG_LAYER_POOLED(CLayerParticleElement, CLayerElementPool<CLayerParticleElement, 32>)
  CLayerParticleElement() : CLayerElement(eLayerElement_ParticleSystem) {}
  int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
  GG_LAYER_POOLED(CLayerTileElement, CLayerElementPool<CLayerTileElement, 1024>)
  CLayerTileElement() : CLayerElement(eLayerElement_Tile) {}
  uint8_t visible = 1;
  int32_t sprite = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t left = 0, top = 0;
};

struct CLayer {
  GG_LAYER_POOLED(CLayer, CLayerPool)
  ~CLayer();
  int32_t id = -1;
  int32_t depth = 0;
  float x = 0, y = 0;
  float hspeed = 0, vspeed = 0;
  uint8_t visible = 1;
  uint8_t dynamic = 0;
  char* name = nullptr;  // owned unless nameInImage
  bool nameInImage = false;
  int32_t beginScript = -1, endScript = -1, shader = -1;
  FrameTimer timer;
  CLayerElement* first = nullptr;
  CLayerElement* last = nullptr;
  int32_t elementCount = 0;
  CLayer* next = nullptr;
  CLayer* prev = nullptr;
};

// A room's layers, ordered by ascending depth, and its id maps.
struct RoomLayers {
  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
  CHashMap<int32_t, CLayer*> layerById{128};
  CHashMap<int32_t, CLayerElement*> elementById{128};
  CLayerElement* lastElement = nullptr;
  CHashMap<int32_t, CLayerElement*> instanceElementById{128};
  std::vector<char*> keptNames;  // element names read from a saved state
  RoomLayers() = default;
  ~RoomLayers();
  RoomLayers(const RoomLayers&) = delete;
  RoomLayers& operator=(const RoomLayers&) = delete;
};

// What the layer update and the tile-map built-ins need of a tile set (a
// background asset). Answers false when the asset does not exist.
struct TilesetInfo {
  int32_t tileCount = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t frameCount = 1;
  int64_t frameTime = 0;  // microseconds per animation frame
};
extern bool (*g_LayerTilesetInfo)(int32_t background, TilesetInfo* out);

// The renderer's drawing of draw_tilemap and draw_tile at the calling
// instance's depth; nothing is drawn while they are unset.
extern void (*g_LayerDrawTilemap)(CLayerTilemapElement* map, float x, float y, CInstance* self);
extern void (*g_LayerDrawTile)(int32_t tileset, uint32_t value, int32_t frame, float x, float y, CInstance* self);

// Process-wide layer state.
extern int32_t g_LayerTargetRoom;          // -1: the current room
extern uint32_t g_TilemapGlobalMask;
extern uint8_t g_LayerForceDrawDepth;
extern int32_t g_LayerForcedDepth;
extern int32_t g_LayerNextElementId;
extern int32_t g_LayerHighestDataId;
extern int32_t g_LayerLastRuntimeId;
extern CInstance* g_LayerScriptInstance;
// Runs a layer's begin or end script with the layer id, type and number as
// the event context, as the layer-script instance; nothing for -1 or
// without that instance.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t number);

void Layer_InitSystem();
// A new element of the kind with its defaults; null for an unknown kind.
CLayerElement* Layer_NewElement(int32_t kind);
CLayerElement* Layer_NewParticleSystemElement();

CRoom* Layer_GetTargetRoom();
CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool dynamicOnly);
CLayerElement* Layer_FindElementById(CRoom* room, int32_t elementId, CLayer** outLayer);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t elementId);

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth);
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool mergeDynamic);
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool prepareNow);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool prepareNow,
                                bool createLayer);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* newLayer);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool destroyEmptyDynamic, bool destroyInstance);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_FreeRoomLayers(CRoom* room);
// Destroys an instance with its destroy event; installed by the world's
// instance commands (null: the instance is left alone).
extern void (*g_LayerDestroyInstance)(int32_t instanceId);

// Instances on layers.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
void Layer_PlaceInstance(CRoom* room, CInstance* instance);
void Layer_RefileInstanceElement(CRoom* room, CInstance* instance);
void Layer_OnInstanceDepthChanged(CRoom* room, CInstance* instance);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// A room's layers over its life. The definition's layers come from the
// room record of the data image.
void Layer_BuildFromRoomData(CRoom* room, const std::vector<LayerRecord>& layers);
void Layer_CopyRoomLayers(CRoom* destination, CRoom* source);
void Layer_PrepareRoom(CRoom* room);
void Layer_InitElementRuntime(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_ResetElementRuntime(CLayerElement* element);
void Layer_ResetRoomRuntime(CRoom* room);
void Layer_GatherDeactivated(CLayer* layer);
// A layer's saved record; the reader inserts the layer into the room and
// prepares its elements at once only when asked (the current room).
void Layer_WriteToBuffer(CLayer* layer, SaveWriter* out);
bool Layer_ReadFromBuffer(CRoom* room, SaveReader* in, bool currentRoom);
void LayerBackground_WriteToBuffer(const LayerBackground* background, SaveWriter* out);
void LayerBackground_ReadFromBuffer(LayerBackground* background, SaveReader* in);
// A copy of an element name that lives as long as the room's layer set.
const char* Layer_KeepName(CRoom* room, const char* name);
