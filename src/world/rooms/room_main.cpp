/*
 * Keeps the game's table of room definitions: parallel vectors of room pointers and names indexed
 * by room number, plus the play order that the first, last, next and previous lookups walk.
 * Room_Load fills slots from records and leaves a null slot for each record that is not present,
 * which Room_Exists reports as missing. Room_Add, Room_Duplicate and Room_Assign build definitions
 * at run time. The file also holds the counters that hand out new instance and tile ids, each
 * raised before it is returned. Room_Free clears the table, the order, the current room and the
 * step counter.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/image_records.h"
#include "core/memory.h"
#include "object/instance.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

namespace {

// Owns every non-null CRoom; the index is the room number and s_names always has the same length,
// with null slots for rooms that are absent.
std::vector<CRoom*> s_rooms;
std::vector<std::string> s_names;
std::vector<int32_t> s_order;
int32_t s_lastInstanceId = INSTANCE_ID_FIRST;
// Tile ids start above this base: the first Room_NextTileId returns 10000001 unless
// Room_SetLastTileId moved the counter.
int32_t s_lastTileId = 10000000;

// Leaves s_order untouched; Room_Init and Room_Free clear it themselves.
void FreeTable() {
  for (CRoom* r : s_rooms) delete r;
  s_rooms.clear();
  s_names.clear();
}

// For example, index 3 gives "__newroom3"; 128 bytes hold any int32 value.
std::string NewRoomName(int32_t index) {
  char text[128];
  std::snprintf(text, sizeof text, "__newroom%d", index);
  return text;
}

}  // namespace

void Room_Init() {
  FreeTable();
  s_order.clear();
}

bool Room_Load(const std::vector<RoomRecord>& records, int32_t formatVersion) {
  FreeTable();
  // Slots stay null for records not marked present, so every loaded room keeps its record's
  // position as its number.
  s_rooms.assign(records.size(), nullptr);
  s_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    CRoom* r = new CRoom();
    r->LoadFromRecord(records[i], formatVersion);
    s_rooms[i] = r;
    s_names[i] = records[i].name ? records[i].name : "";
  }
  return true;
}

bool Room_LoadOrder(const std::vector<int32_t>& order) {
  s_order = order;
  return true;
}

void Room_SetLastInstanceId(int32_t id) { s_lastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { s_lastTileId = id; }
int32_t Room_LastInstanceId() { return s_lastInstanceId; }
int32_t Room_LastTileId() { return s_lastTileId; }
// Pre-increment: the value Room_LastInstanceId reports has already been handed out.
int32_t Room_NextInstanceId() { return ++s_lastInstanceId; }
int32_t Room_NextTileId() { return ++s_lastTileId; }

bool Room_Prepare() { return true; }

void Room_Free() {
  Runner_SetCurrentRoom(nullptr);
  FreeTable();
  s_order.clear();
  g_StepCounter = 0;
}

int32_t Room_Number() { return int32_t(s_rooms.size()); }

CRoom* Room_Data(int32_t index) {
  if (index < 0 || size_t(index) >= s_rooms.size()) return nullptr;
  return s_rooms[size_t(index)];
}

bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }

const char* Room_Name(int32_t index) {
  if (!Room_Exists(index)) return "<undefined>";
  return s_names[size_t(index)].c_str();
}

// Linear search for the first live room whose name matches exactly; empty slots are skipped, and a
// null name or no match gives -1.
int32_t Room_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_rooms.size(); ++i) {
    if (s_rooms[i] && s_names[i] == name) return int32_t(i);
  }
  return -1;
}

int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

// Returns the room before index in the play order; the first room in the order and any room not in
// it give -1, and a repeated index matches its first position from the second entry on.
int32_t Room_Previous(int32_t index) {
  for (size_t i = 1; i < s_order.size(); ++i) {
    if (s_order[i] == index) return s_order[i - 1];
  }
  return -1;
}

// Returns the room after index in the play order; the last room and any room not in it give -1.
int32_t Room_Next(int32_t index) {
  for (size_t i = 0; i + 1 < s_order.size(); ++i) {
    if (s_order[i] == index) return s_order[i + 1];
  }
  return -1;
}

// The new definition goes at the end of both vectors, with speed 30 and the same generated name in
// the room and in the table.
int32_t Room_Add() {
  const int32_t index = int32_t(s_names.size());
  CRoom* r = new CRoom();
  r->isDefinition = true;
  r->speed = 30;
  r->SetName(NewRoomName(index).c_str());
  s_rooms.resize(size_t(index) + 1, nullptr);
  s_names.resize(size_t(index) + 1);
  s_rooms[size_t(index)] = r;
  s_names[size_t(index)] = NewRoomName(index);
  return index;
}

// Appends a copy of the source definition under a generated name; an empty or out-of-range source
// gives -1 and adds nothing.
int32_t Room_Duplicate(int32_t index) {
  CRoom* source = Room_Data(index);
  if (!source) return -1;
  const int32_t added = int32_t(s_rooms.size());
  CRoom* r = new CRoom();
  r->isDefinition = true;
  r->CreateFromTemplate(source, false);
  r->SetName(NewRoomName(added).c_str());
  s_rooms.push_back(r);
  s_names.resize(size_t(added) + 1);
  s_names[size_t(added)] = NewRoomName(added);
  return added;
}

// Both slots must hold live rooms; the destination keeps its name in s_names and only its contents
// are replaced.
bool Room_Assign(int32_t destination, int32_t source) {
  CRoom* from = Room_Data(source);
  if (!from || !Room_Exists(destination)) return false;
  CRoom* r = new CRoom();
  r->isDefinition = true;
  // The assigned definition holds records only: live instances belong to
  // run-time rooms, which entering the room builds from these records.
  r->CreateFromTemplate(from, false);
  // The old definition is deleted only after the copy is built, so assigning a room to itself
  // copies before it frees.
  delete s_rooms[size_t(destination)];
  s_rooms[size_t(destination)] = r;
  return true;
}
