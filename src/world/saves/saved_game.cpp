/*
 * Saves the whole game state to a buffer in one fixed order: the runner header, the global
 * variables, the cameras part, the room-state table (each room's backgrounds, views, tiles, layers
 * and two instance lists), then the input part. Loading happens in two phases. Game_Load and
 * Game_LoadBuffer only queue a buffer index. Game_ApplyPendingLoad then reads the entire stream
 * into a StagedGame whose rooms and instances touch no runtime registry, and only if every part
 * checks out does it tear down the current state and install the staged rooms. The cameras and
 * input parts are read twice through g_SaveGameParts, first to check and then to apply from
 * recorded offsets, so the reading order must mirror the writing order exactly.
 */
#include "world/runner/display_window.h"
#include "world/saves/saved_game.h"

#include <cstring>
#include <memory>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/value.h"
#include "files/loadsave.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/world_iface.h"
#include "world/rooms/layers.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"
#include "world/runner/step.h"
#include "world/saves/save_records.h"
#include "world/collision/collision.h"

// Set by ReadHeader on every load attempt, including failed ones; Game_ApplyPendingLoad uses it to
// choose between the version message and the damaged message.
int32_t g_LoadedSaveVersion = 0;

namespace {

// The queued load names its buffer by index: a script may free its buffer
// before the next step, and the index then simply finds nothing.
int32_t s_pendingIndex = -1;
// True from a successful Game_LoadBuffer until the next Game_ApplyPendingLoad or
// Game_ClearPendingLoad; while it is set, a second load request is refused.
bool s_pending = false;
// The buffer that Game_Load made from a file, which this file must free after the load or when it
// is cleared; a buffer handed to Game_LoadBuffer directly is never recorded here and is not freed
// by this file.
int32_t s_loadBufferIndex = -1;

// Default input part: the format version and then a zero slot count, which is exactly what
// ReadNoButtons accepts.
void WriteNoButtons(SaveWriter* out) {
  out->S32(kSaveFormatVersion);
  out->S32(0);
}

// Without virtual buttons a saved table can only be the empty one.
bool ReadNoButtons(SaveReader* in, bool) {
  // The apply flag is ignored because an empty table leaves nothing to take in, so the check pass
  // and the apply pass behave the same.
  if (in->S32() != kSaveFormatVersion || !in->ok) return false;
  const int32_t slots = in->S32();
  return in->ok && slots == 0;
}

// Each call makes a new RefString; ApplyHeader releases the old caption before storing the new
// one.
RefString* NewCaption(const std::string& text) { return new RefString(text.c_str()); }

// A missing string or text is written as the empty text, so the header always holds three strings
// where ReadHeader expects them.
const char* CaptionText(RefString* s) { return s && s->text ? s->text : ""; }

// ---- writing ----

void WriteRoomState(CRoom* room, SaveWriter* out) {
  // A room with a physics world raises this error message before its fields are written.
  if (room->physicsWorld) ShowErrorMessage("ERROR: game_save unavailable for rooms using physics", true);
  out->Str(room->caption);
  out->S32(room->width);
  out->S32(room->height);
  out->S32(room->speed);
  out->Bool(room->persistent);
  out->U32(room->colour);
  out->Bool(room->showColour);
  out->Str(room->creationCodeText);
  // No count precedes the backgrounds or the views: ReadRoomState walks the same containers of a
  // freshly made CRoom, so both sides must hold equally many entries.
  for (const RoomBackgroundVars& b : room->backgrounds) {
    out->Bool(b.visible);
    out->Bool(b.foreground);
    out->S32(b.index);
    out->F32(b.x);
    out->F32(b.y);
    out->Bool(b.htiled);
    out->Bool(b.vtiled);
    out->F32(b.hspeed);
    out->F32(b.vspeed);
    out->F32(b.xscale);
    out->F32(b.yscale);
    out->S32(int32_t(b.blend));
    out->F32(b.alpha);
  }
  out->Bool(room->viewsEnabled);
  for (const RoomViewVars& v : room->views) {
    out->Bool(v.visible);
    // View position and size pass through a 32-bit integer here and come back through
    // float(in->S32()), so only the value TruncToInt32 keeps survives a save.
    out->S32(TruncToInt32(v.xview));
    out->S32(TruncToInt32(v.yview));
    out->S32(TruncToInt32(v.wview));
    out->S32(TruncToInt32(v.hview));
    out->S32(v.xport);
    out->S32(v.yport);
    out->S32(v.wport);
    out->S32(v.hport);
    out->F32(v.angle);
    out->S32(v.hborder);
    out->S32(v.vborder);
    out->S32(v.hspeed);
    out->S32(v.vspeed);
    out->S32(v.object);
    out->S32(v.surfaceId);
    out->S32(v.camera);
  }
  // Each tile is 14 four-byte values, the minimum that ReadRoomState passes to Count.
  out->S32(int32_t(room->tiles.size()));
  for (const RoomTile& t : room->tiles) {
    out->F32(t.x);
    out->F32(t.y);
    out->S32(t.background);
    out->S32(t.left);
    out->S32(t.top);
    out->S32(t.width);
    out->S32(t.height);
    out->F32(t.depth);
    out->S32(t.id);
    out->F32(t.xscale);
    out->F32(t.yscale);
    out->S32(int32_t(t.blend));
    out->F32(t.alpha);
    out->Bool(t.visible);
  }
  // The layer count comes from the list header and must equal the number of records that follow.
  out->S32(room->layers->count);
  for (CLayer* l = room->layers->first; l; l = l->next) Layer_WriteToBuffer(l, out);
  // Active instances are written before deactivated ones; ReadRoomState reads them back in this
  // same order into the matching lists.
  out->S32(room->active.count);
  for (CInstance* i = room->active.head; i; i = i->next) Instance_WriteToBuffer(i, out);
  out->S32(room->deactivated.count);
  for (CInstance* i = room->deactivated.head; i; i = i->next) Instance_WriteToBuffer(i, out);
}

// ---- reading: everything goes into a staged game first ----

struct StagedHeader {
  // A roomIndex left at -1 fails the current-room check in ReadGame.
  int32_t gameId = 0, roomIndex = -1, newRoom = -1, transitionKind = 0, score = 0;
  bool showScore = false, captionSet = false;
  std::string captionScore;
  int32_t lives = 0;
  bool showLives = false;
  std::string captionLives;
  double health = 0;
  bool showHealth = false;
  std::string captionHealth;
  int32_t cursorSprite = -1, stepCounter = 0;
  bool drawEvents = true;
};

// Instances of a staged room are on its lists only: in no id map, no
// object list and no layer, so they can be dropped without a trace.
void DropStagedRoom(CRoom* room) {
  if (!room) return;
  for (InstanceList* list : {&room->active, &room->deactivated}) {
    // Each instance is unlinked before it is deleted, so the list never holds a freed instance.
    while (CInstance* i = list->head) {
      InstanceList_Remove(list, i);
      delete i;
    }
  }
  delete room;
}

// Owns the staged rooms until ApplyGame moves them into the room-state table and empties the
// vector; after a failed read, the destructor drops every room it still holds. camerasAt and
// inputAt are buffer cursor positions that let the apply pass seek back to those parts.
struct StagedGame {
  StagedGame() = default;
  ~StagedGame() {
    for (CRoom* r : rooms) DropStagedRoom(r);
  }
  StagedGame(const StagedGame&) = delete;
  StagedGame& operator=(const StagedGame&) = delete;
  StagedHeader header;
  SavedGlobals globals;
  int32_t camerasAt = 0, inputAt = 0;
  int32_t lastInstanceId = 0, lastTileId = 0;
  std::vector<CRoom*> rooms;
};

bool ReadHeader(SaveReader* in, StagedHeader* h) {
  // Stored before the check so the failure message can report the version that was found.
  g_LoadedSaveVersion = in->S32();
  if (!in->ok || g_LoadedSaveVersion != kSaveFormatVersion) return false;
  h->gameId = in->S32();
  h->roomIndex = in->S32();
  h->newRoom = in->S32();
  h->transitionKind = in->S32();
  h->score = in->S32();
  h->showScore = in->Flag();
  h->captionSet = in->Flag();
  h->captionScore = in->Str();
  h->lives = in->S32();
  h->showLives = in->Flag();
  h->captionLives = in->Str();
  h->health = in->F64();
  h->showHealth = in->Flag();
  h->captionHealth = in->Str();
  h->cursorSprite = in->S32();
  h->stepCounter = in->S32();
  h->drawEvents = in->Flag();
  // A single ok check covers the whole header, because once a read fails every later read fails
  // too.
  return in->ok;
}

bool ReadInstances(SaveReader* in, InstanceList* list, bool active) {
  // An instance record holds at least 64 values of four bytes.
  const int32_t count = in->Count(64 * 4);
  for (int32_t n = 0; n < count && in->ok; ++n) {
    // Placeholder position, id and object; the record supplies the real values.
    CInstance* i = new CInstance(0, 0, 0, 0, false);
    // The list a record sits in decides where it goes: a deactivation
    // asked for during the step is still waiting on the active list.
    if (!Instance_ReadFromBuffer(i, in, false)) {
      delete i;
      // Marks the reader failed so callers that test ok stop as well.
      in->Fail();
      return false;
    }
    // The spatial index takes a loaded instance when its box next changes.
    g_InstanceWorld->CollisionRemove(i);
    // The active list is kept in depth order, while deactivated instances keep their saved order.
    if (active) InstanceList_InsertByDepth(list, i);
    else InstanceList_Append(list, i);
  }
  return in->ok;
}

bool ReadRoomState(CRoom* room, SaveReader* in) {
  // Str returns a reference to the reader's one text buffer, which the next Str overwrites, so the
  // text is used before any further read; an empty caption becomes a null caption.
  const std::string& caption = in->Str();
  room->SetCaption(caption.empty() ? nullptr : caption.c_str());
  room->width = in->S32();
  room->height = in->S32();
  room->speed = in->S32();
  room->persistent = in->Flag();
  room->colour = in->U32();
  room->showColour = in->Flag();
  const std::string& code = in->Str();
  // An empty creation code leaves creationCodeText as the new room had it; a non-empty one is
  // copied together with its terminator.
  if (!code.empty()) {
    room->creationCodeText = static_cast<char*>(MEM_ALLOC(code.size() + 1));
    std::memcpy(room->creationCodeText, code.c_str(), code.size() + 1);
  }
  for (RoomBackgroundVars& b : room->backgrounds) {
    b.visible = in->Flag();
    b.foreground = in->Flag();
    b.index = in->S32();
    b.x = in->F32();
    b.y = in->F32();
    b.htiled = in->Flag();
    b.vtiled = in->Flag();
    b.hspeed = in->F32();
    b.vspeed = in->F32();
    b.xscale = in->F32();
    b.yscale = in->F32();
    b.blend = uint32_t(in->S32());
    b.alpha = in->F32();
  }
  room->viewsEnabled = in->Flag();
  for (RoomViewVars& v : room->views) {
    v.visible = in->Flag();
    v.xview = float(in->S32());
    v.yview = float(in->S32());
    v.wview = float(in->S32());
    v.hview = float(in->S32());
    v.xport = in->S32();
    v.yport = in->S32();
    v.wport = in->S32();
    v.hport = in->S32();
    v.angle = in->F32();
    v.hborder = in->S32();
    v.vborder = in->S32();
    v.hspeed = in->S32();
    v.vspeed = in->S32();
    v.object = in->S32();
    v.surfaceId = in->S32();
    v.camera = in->S32();
  }
  // Count returns 0 when it fails, and it bounds the count by the bytes left, so the reserve stays
  // within what the data could supply.
  const int32_t tileCount = in->Count(14 * 4);
  room->tiles.reserve(size_t(tileCount));
  for (int32_t n = 0; n < tileCount && in->ok; ++n) {
    RoomTile t;
    t.x = in->F32();
    t.y = in->F32();
    t.background = in->S32();
    t.left = in->S32();
    t.top = in->S32();
    t.width = in->S32();
    t.height = in->S32();
    t.depth = in->F32();
    t.id = in->S32();
    t.xscale = in->F32();
    t.yscale = in->F32();
    t.blend = uint32_t(in->S32());
    t.alpha = in->F32();
    t.visible = in->Flag();
    room->tiles.push_back(t);
  }
  // Keeps the separate tile count equal to the vector's size.
  room->tileCount = int32_t(room->tiles.size());
  // A layer record: a name and eleven values, then four group counts.
  const int32_t layerCount = in->Count(1 + 15 * 4);
  for (int32_t n = 0; n < layerCount && in->ok; ++n) {
    // A false result ends the loop through in->ok, and the instance lists are then never read.
    if (!Layer_ReadFromBuffer(room, in, false)) in->Fail();
  }
  if (!in->ok) return false;
  if (!ReadInstances(in, &room->active, true)) return false;
  return ReadInstances(in, &room->deactivated, false);
}

bool ReadRooms(SaveReader* in, StagedGame* game) {
  // Slots of the room-state table follow the room table.
  const int32_t slots = in->Count(4);
  game->lastInstanceId = in->S32();
  game->lastTileId = in->S32();
  // A stream with more slots than the game has rooms is rejected; this ok check also covers the
  // two id reads.
  if (!in->ok || slots > Room_Number()) return false;
  game->rooms.assign(size_t(slots), nullptr);
  for (int32_t n = 0; n < slots && in->ok; ++n) {
    const int32_t present = in->S32();
    // Any present value other than 0 or 1 means the stream is damaged.
    if (!in->ok || (present != 0 && present != 1)) return false;
    if (!present) continue;
    CRoom* room = new CRoom();
    // The room is stored before it is read, so a failed read still leaves it for StagedGame's
    // destructor to drop.
    game->rooms[size_t(n)] = room;
    if (!ReadRoomState(room, in)) return false;
    room->index = n;
  }
  return in->ok;
}

// Accepts one of the four special codes or the index of an existing room.
bool ValidNewRoom(int32_t code) {
  return code == kNewRoomNone || code == kNewRoomEndGame || code == kNewRoomRestart || code == kNewRoomAbort ||
         Room_Exists(code);
}

bool ReadGame(IBuffer* buffer, StagedGame* game) {
  SaveReader in(buffer);
  if (!ReadHeader(&in, &game->header)) return false;
  if (!Variable_ReadGlobals(&in, &game->globals)) return false;
  // The cursor is recorded before the check pass so ApplyGame can reread this part with apply set
  // to true.
  game->camerasAt = buffer->cursor;
  if (!g_SaveGameParts.readCameras(&in, false) || !in.ok) return false;
  if (!ReadRooms(&in, game)) return false;
  game->inputAt = buffer->cursor;
  if (!g_SaveGameParts.readInput(&in, false) || !in.ok) return false;
  const StagedHeader& h = game->header;
  // The current room must be one the stream holds.
  if (h.roomIndex < 0 || size_t(h.roomIndex) >= game->rooms.size() || !game->rooms[size_t(h.roomIndex)]) {
    return false;
  }
  return ValidNewRoom(h.newRoom);
}

// Deletes every instance of every run-time room exactly once: each room
// deletes the instances on its own lists, which also takes them out of the
// id map; the map is emptied after.
void DeleteGameState() {
  for (int32_t n = 0; n < Room_StateCount(); ++n) {
    CRoom* room = Room_State(n);
    if (!room) continue;
    room->DeleteAllInstances();
    room->DeleteAllDeactivated();
  }
  // Run_Room may not be the room stored at its own index, so its instances are deleted separately
  // here.
  if (Run_Room && Room_State(Run_RoomIndex) != Run_Room) {
    Run_Room->DeleteAllInstances();
    Run_Room->DeleteAllDeactivated();
  }
  // The object lists and the id map are emptied only after every instance has been deleted.
  Object_ClearInstanceLists();
  InstanceIdMap_Clear();
  // Taken before the loop below, because the loop sets every state slot to null.
  CRoom* orphan = (Run_Room && Room_State(Run_RoomIndex) != Run_Room) ? Run_Room : nullptr;
  for (int32_t n = 0; n < Room_StateCount(); ++n) {
    CRoom* room = Room_State(n);
    Room_SetState(n, nullptr);
    // The runner's current room is cleared before the room is deleted, so it never points at freed
    // memory.
    if (room == Run_Room) Runner_SetCurrentRoom(nullptr);
    delete room;
  }
  if (orphan) {
    Runner_SetCurrentRoom(nullptr);
    delete orphan;
  }
  Runner_SetCurrentRoom(nullptr);
  ResetPendingLists();
}

void ApplyHeader(const StagedHeader& h) {
  g_RunnerVars.gameId = h.gameId;
  New_Room = h.newRoom;
  g_RunnerVars.transitionKind = h.transitionKind;
  g_RunnerVars.score = h.score;
  g_RunnerVars.showScore = h.showScore;
  g_RunnerVars.scoreDisplayChosen = h.captionSet;
  RefString_ReleaseChecked(g_RunnerVars.captionScore);
  g_RunnerVars.captionScore = NewCaption(h.captionScore);
  g_RunnerVars.lives = h.lives;
  g_RunnerVars.showLives = h.showLives;
  RefString_ReleaseChecked(g_RunnerVars.captionLives);
  g_RunnerVars.captionLives = NewCaption(h.captionLives);
  g_RunnerVars.health = h.health;
  g_RunnerVars.showHealth = h.showHealth;
  RefString_ReleaseChecked(g_RunnerVars.captionHealth);
  g_RunnerVars.captionHealth = NewCaption(h.captionHealth);
  g_RunnerVars.cursorSprite = h.cursorSprite;
  g_StepCounter = h.stepCounter;
  g_AutomaticDrawing = h.drawEvents;
}

void ApplyGame(IBuffer* buffer, StagedGame* game) {
  // Nothing below can fail, because ReadGame has already checked the whole stream.
  DeleteGameState();
  ApplyHeader(game->header);
  Variable_ApplyGlobals(&game->globals);
  // A fresh reader over the same bytes; the seeks return to the offsets recorded in the check
  // pass.
  SaveReader parts(buffer);
  buffer->Seek(eBuffer_SeekStart, game->camerasAt);
  g_SaveGameParts.readCameras(&parts, true);
  buffer->Seek(eBuffer_SeekStart, game->inputAt);
  g_SaveGameParts.readInput(&parts, true);

  Room_SetLastInstanceId(game->lastInstanceId);
  Room_SetLastTileId(game->lastTileId);
  // The table is resized to the saved slot count, and the staged rooms become the table's rooms.
  Room_SetStateCount(int32_t(game->rooms.size()));
  for (size_t n = 0; n < game->rooms.size(); ++n) Room_SetState(int32_t(n), game->rooms[n]);
  const int32_t current = game->header.roomIndex;
  CRoom* room = game->rooms[size_t(current)];
  // Emptied so that StagedGame's destructor does not drop rooms the table now owns.
  game->rooms.clear();
  Run_RoomIndex = current;
  Runner_SetCurrentRoom(room);
  // Only the current room's instances join the runtime: active ones join their object's list and
  // the id map, and deactivated ones join the id map only.
  for (CInstance* i = room->active.head; i; i = i->next) {
    if (i->object) g_InstanceWorld->ObjectAddInstance(i->object, i);
    InstanceIdMap_Add(i);
  }
  for (CInstance* i = room->deactivated.head; i; i = i->next) InstanceIdMap_Add(i);
  // Layer elements get their runtime state before instances are placed on the layers.
  for (CLayer* l = room->layers->first; l; l = l->next) {
    for (CLayerElement* e = l->first; e; e = e->next) Layer_InitElementRuntime(room, l, e);
  }
  for (CInstance* i = room->active.head; i; i = i->next) Layer_PlaceInstance(room, i);
  for (CInstance* i = room->deactivated.head; i; i = i->next) Layer_PlaceInstance(room, i);
  // The loaded instances came in with their boxes and without the index:
  // it is made again from the room, so searches through it find them all.
  Collision_RebuildTree();
  GR_Window_SetSizeForRoom();
}

}  // namespace

// The cameras part comes from the camera code; the input part writes and accepts only the empty
// table.
SaveGameParts g_SaveGameParts = {Cameras_WriteSave, Cameras_ReadSave, WriteNoButtons, ReadNoButtons};

// The field order must match ReadHeader exactly.
void Game_WriteSaveHeader(SaveWriter* out) {
  out->S32(kSaveFormatVersion);
  out->S32(g_RunnerVars.gameId);
  out->S32(Run_RoomIndex);
  out->S32(New_Room);
  out->S32(g_RunnerVars.transitionKind);
  out->S32(g_RunnerVars.score);
  out->Bool(g_RunnerVars.showScore);
  out->Bool(g_RunnerVars.scoreDisplayChosen);
  out->Str(CaptionText(g_RunnerVars.captionScore));
  out->S32(g_RunnerVars.lives);
  out->Bool(g_RunnerVars.showLives);
  out->Str(CaptionText(g_RunnerVars.captionLives));
  out->F64(g_RunnerVars.health);
  out->Bool(g_RunnerVars.showHealth);
  out->Str(CaptionText(g_RunnerVars.captionHealth));
  out->S32(g_RunnerVars.cursorSprite);
  // The step counter is narrowed to 32 bits in the stream.
  out->S32(int32_t(g_StepCounter));
  out->Bool(g_AutomaticDrawing);
}

// Writes the slot count, then the last instance id and last tile id, then a present flag per slot,
// which is the layout ReadRooms expects.
void Game_WriteRooms(SaveWriter* out) {
  const int32_t slots = Room_StateCount();
  out->S32(slots);
  out->S32(Room_LastInstanceId());
  out->S32(Room_LastTileId());
  for (int32_t n = 0; n < slots; ++n) {
    CRoom* room = Room_State(n);
    out->S32(room ? 1 : 0);
    if (room) WriteRoomState(room, out);
  }
}

bool Game_SaveBuffer(int32_t bufferIndex) {
  IBuffer* buffer = Buffer_Get(bufferIndex);
  if (!buffer) return false;
  SaveWriter out(buffer);
  Game_WriteSaveHeader(&out);
  Variable_SaveGlobals(&out);
  g_SaveGameParts.writeCameras(&out);
  Game_WriteRooms(&out);
  g_SaveGameParts.writeInput(&out);
  return true;
}

bool Game_Save(const char* fileName) {
  // A growable buffer, so saves larger than the initial 131072 bytes still fit; only the bytes up
  // to the write cursor go to the file.
  const int32_t index = Buffer_Create(131072, eBuffer_Grow, 1);
  if (index < 0) return false;
  Game_SaveBuffer(index);
  IBuffer* buffer = Buffer_Get(index);
  const bool written = buffer && fileName && LoadSave_WriteFile(fileName, buffer->data, buffer->cursor);
  // The buffer is freed whether or not the file was written.
  Buffer_Free(index);
  return written;
}

bool Game_Load(const char* fileName) {
  if (!fileName) {
    err_csol->Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  int32_t size = 0;
  char* block = nullptr;
  // The save area is searched first and the bundle second; if neither holds the file, only the
  // warning is printed.
  if (LoadSave_SaveFileExists(fileName)) {
    block = LoadSave_ReadSaveFile(fileName, &size);
    if (!block) err_csol->Output("WARNING: Game load failed, %s not found\n", LoadSave_SaveFileName(fileName).c_str());
  } else if (LoadSave_BundleFileExists(fileName)) {
    block = LoadSave_ReadBundleFile(fileName, &size);
    if (!block) {
      err_csol->Output("WARNING: Game load failed, %s not found\n", LoadSave_BundleFileName(fileName).c_str());
    }
  } else {
    err_csol->Output("WARNING: Game load failed, %s not found\n", fileName);
  }
  if (!block) return false;
  const int32_t index = Buffer_Create(size, eBuffer_Grow, 1);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    LoadSave_FreeBlock(block);
    return false;
  }
  buffer->CopyFromMemory(block, size, 0, size, 0);
  LoadSave_FreeBlock(block);
  // The copy is rewound so the reader starts at byte 0.
  buffer->Seek(eBuffer_SeekStart, 0);
  const bool queued = Game_LoadBuffer(index);
  // When the load is queued, the buffer stays alive until the load is applied or cleared; when it
  // is not, for example because a load is already queued, the buffer is freed at once.
  if (queued) {
    s_loadBufferIndex = index;
  } else {
    Buffer_Free(index);
  }
  return queued;
}

bool Game_LoadBuffer(int32_t bufferIndex) {
  if (s_pending) {
    err_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(bufferIndex)) {
    err_csol->Output("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  s_pending = true;
  // Only the index is kept, so a buffer freed in the meantime is found missing when the load is
  // applied.
  s_pendingIndex = bufferIndex;
  return true;
}

bool Game_LoadPendingQueued() { return s_pending; }

void Game_ClearPendingLoad() {
  s_pending = false;
  s_pendingIndex = -1;
  // Frees only a buffer that Game_Load made itself.
  if (s_loadBufferIndex >= 0) Buffer_Free(s_loadBufferIndex);
  s_loadBufferIndex = -1;
}

bool Game_ApplyPendingLoad() {
  if (!s_pending) return false;
  // Cleared before reading, so even a failed load leaves nothing queued.
  s_pending = false;
  IBuffer* buffer = Buffer_Get(s_pendingIndex);
  s_pendingIndex = -1;
  bool applied = false;
  if (!buffer) {
    err_csol->Output("WARNING: Game load failed, its buffer no longer exists\n");
  } else {
    // On failure the cursor is put back, so the buffer keeps the position it had before the load.
    const int32_t start = buffer->cursor;
    auto game = std::make_unique<StagedGame>();
    if (ReadGame(buffer, game.get())) {
      ApplyGame(buffer, game.get());
      applied = true;
    } else {
      buffer->Seek(eBuffer_SeekStart, start);
      if (g_LoadedSaveVersion != kSaveFormatVersion) {
        err_csol->Output("WARNING: Game load failed, the saved game has version %d, not %d\n", g_LoadedSaveVersion,
                         kSaveFormatVersion);
      } else {
        err_csol->Output("WARNING: Game load failed, the saved game is damaged\n");
      }
    }
  }
  // A buffer made from a file is freed whether the load succeeded or failed.
  if (s_loadBufferIndex >= 0) {
    Buffer_Free(s_loadBufferIndex);
    s_loadBufferIndex = -1;
  }
  return applied;
}
