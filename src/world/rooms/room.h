// Rooms: a room definition per room index (read from the image or made at
// run time), and the run-time room built from it on entry, which holds the
// live instances in depth order. Also the room table and order, and the
// room change (entry, exit, persistence, the removal pass).
#pragma once

#include <cstdint>
#include <vector>

#include "object/instance.h"
#include "object/world_iface.h"

struct CCode;
struct RoomRecord;
struct RoomLayers;
class CPhysicsWorld;

// A placed instance of a definition. The code fields hold positions in the
// code table (Code_Get), -1 for none.
struct RoomInstanceDef {
  int32_t x = 0, y = 0, object = 0, id = 0, creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0;
  int32_t preCreateCode = -1;
};
struct RoomTileDef {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct RoomTile {
  float x = 0, y = 0;
  int32_t background = 0, left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  uint8_t visible = 1;
};

// The script-visible fields (size, speed, caption, backgrounds, views) are the
// RoomVars the built-in variables read.
class CRoom : public RoomVars {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Frames per second; a speed below 1 is raised to 1 (and kept) when read.
  int32_t GetSpeed();
  void Clear();
  void SetName(const char* text);
  void SetCaption(const char* text);
  bool LoadFromRecord(const RoomRecord& record, int32_t formatVersion);
  void CreateFromTemplate(CRoom* source, bool instantiate);
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex);
  void DeleteInstance(CInstance* instance);
  void DeleteAllInstances();
  void DeleteAllDeactivated();
  void ApplyActivations();
  void CleanUpPersistentInstances();
  void RemoveMarkedInstances();
  // Definitions only: a placed instance added at run time; the new id.
  int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
  int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                        int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTileRecords();

  // Tiles of a run-time room, scrolling and the layer update.
  int32_t FindTile(int32_t id);
  int32_t AddTile(const RoomTile& tile);
  void DeleteTile(int32_t index);
  void DeleteTileLayer(float depth);
  void DeleteTilesAt(float depth, float x, float y);
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  int32_t FindTileAt(float depth, float x, float y);
  void SortTiles();
  void ScrollBackgrounds();
  void UpdateLayers();

  uint8_t clearViewBackground = 0;
  uint8_t clearDisplayBuffer = 0;
  char* creationCodeText = nullptr;
  CCode* creationCode = nullptr;   // shared with the definition, owned by the code table
  uint8_t physicsWorld = 0;
  CPhysicsWorld* physics = nullptr;  // owned; null without a physics world
  int32_t gravityX = 0, gravityY = 0;
  float pixelsToMetres = 0.1f;
  InstanceList active{nullptr, nullptr, 0};
  InstanceList deactivated{nullptr, nullptr, 0};
  std::vector<int32_t> createdIds;
  bool activationsPending = false;
  // The definition: its placed instances and tiles (run-time rooms read
  // their definition's, through `definition`).
  CRoom* definition = nullptr;
  std::vector<RoomInstanceDef> instanceRecords;
  std::vector<RoomTileDef> tileRecords;
  bool isDefinition = false;
  int32_t tileCount = 0;
  std::vector<RoomTile> tiles;
  int32_t tileCache = -1;  // index of the last tile found by id
  RoomLayers* layers = nullptr;  // always present
  char* name = nullptr;
  int32_t recordVersion = 0;
};

// Installs the step's background scrolling and layer update for the
// current room.
void RoomScenery_Install();

// ---- the room table (definitions) ----
void Room_Init();
bool Room_Load(const std::vector<RoomRecord>& records, int32_t formatVersion);
bool Room_LoadOrder(const std::vector<int32_t>& order);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_LastInstanceId();
int32_t Room_LastTileId();
// Raises the counter and answers the new id.
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();
bool Room_Prepare();
void Room_Free();
int32_t Room_Number();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
const char* Room_Name(int32_t index);
int32_t Room_Find(const char* name);
// The first and last room of the order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t index);
int32_t Room_Next(int32_t index);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t destination, int32_t source);

// ---- the room being played and the room change ----
// The current run-time room; null when there is none.
extern CRoom* Run_Room;
extern int32_t Run_RoomIndex;
void Runner_SetCurrentRoom(CRoom* room);
// Instances marked for deletion since the last removal pass.
extern int32_t g_DeletionCount;

void StartRoom(int32_t index, bool first);
void EndRoom(bool gameEnd);
void SwitchRoom(int32_t index);
// The run-time rooms kept per room index (persistent rooms): emptied at game
// start, every room deleted at game end. Also empties the carried instances.
void Room_ResetPersistentStates();
void Room_FreePersistentStates();
// The run-time room kept for an index, or null.
CRoom* Room_State(int32_t index);
// The run-time room table's slots (the saved game replaces them all).
int32_t Room_StateCount();
void Room_SetStateCount(int32_t count);
void Room_SetState(int32_t index, CRoom* room);
// Copies of persistent instances waiting for the next room.
int32_t Room_CarriedCount();

// Called when the headless run's first room creation code has run; ends the
// process with 0 unless a test replaced it.
extern void (*g_HeadlessExit)();
