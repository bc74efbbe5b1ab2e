#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/value.h"
#include "input/io.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/code_main.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/layers.h"
#include "world/physics/physics.h"
#include "world/runner/main_loop.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/world.h"

CRoom* Run_Room = nullptr;
int32_t Run_RoomIndex = -1;
int32_t g_DeletionCount = 0;

namespace {

// One slot per room index: the run-time room of the current room, and of
// every persistent room left behind.
std::vector<CRoom*> s_states;
std::vector<CInstance*> s_carried;

void HeadlessExitProcess() {
  std::fflush(stdout);
  std::exit(0);
}

void FreeCarried() {
  for (CInstance* i : s_carried) delete i;
  s_carried.clear();
}

// The carried copy's state goes to an instance of the new room: the one
// placed there with the same id, or a new one.
void ReceiveCarried(CRoom* room, CInstance* copy) {
  CInstance* found = nullptr;
  for (CInstance* i = room->active.head; i; i = i->next) {
    if (i->id == copy->id) {
      found = i;
      break;
    }
  }
  if (found) {
    found->CopyFrom(copy, true);
  } else {
    found = new CInstance(copy->x, copy->y, copy->id, copy->object_index, false);
    found->CopyFrom(copy, true);
    InstanceList_InsertByDepth(&room->active, found);
    InstanceIdMap_Add(found);
  }
  Physics_RebuildBody(room, found);
  found->layer = -1;
  found->onLayer = 0;
  found->carried = 1;
  Layer_PlaceInstance(room, found);
}

void RunCreationEvents(CRoom* room) {
  for (int32_t id : room->createdIds) {
    CInstance* i = InstanceById(id);
    if (!i) continue;
    if (i->carried) {
      i->carried = 0;
      continue;
    }
    if (i->marked) continue;
    RValue result;
    RValue_SetUndefined(&result);
    PerformEventChecked(i, i, i->object_index, ev_pre_create, 0);
    if (i->preCreateCode) Code_ExecuteAndReport(i, i, i->preCreateCode, &result, nullptr);
    PerformEventChecked(i, i, i->object_index, ev_create, 0);
    if (i->creationCode) Code_ExecuteAndReport(i, i, i->creationCode, &result, nullptr);
    RValue_Release(&result);
    i->createDone = 1;
  }
  room->createdIds.clear();
}

void RunRoomCreationCode(CRoom* room) {
  RValue result;
  RValue_SetUndefined(&result);
  // Room code runs as a stand-in instance that is on no list.
  CInstance* self = new CInstance(0, 0, 0, 0, false);
  Code_ExecuteAndReport(self, self, room->creationCode, &result, nullptr);
  delete self;
  RValue_Release(&result);
}

}  // namespace

void (*g_HeadlessExit)() = HeadlessExitProcess;

void Runner_SetCurrentRoom(CRoom* room) { Run_Room = room; }

CRoom* Room_State(int32_t index) {
  return (index >= 0 && size_t(index) < s_states.size()) ? s_states[size_t(index)] : nullptr;
}

int32_t Room_StateCount() { return int32_t(s_states.size()); }

void Room_SetStateCount(int32_t count) {
  for (size_t n = size_t(count < 0 ? 0 : count); n < s_states.size(); ++n) {
    if (s_states[n] == Run_Room) Run_Room = nullptr;
    delete s_states[n];
  }
  s_states.resize(size_t(count < 0 ? 0 : count), nullptr);
}

void Room_SetState(int32_t index, CRoom* room) {
  if (index >= 0 && size_t(index) < s_states.size()) s_states[size_t(index)] = room;
}

int32_t Room_CarriedCount() { return int32_t(s_carried.size()); }

void StartRoom(int32_t index, bool first) {
  New_Room = kNewRoomNone;
  if (first) IO_Clear();
  if (index < 0) return;
  // Only a damaged image can name a room that is not there (the commands
  // check theirs): the game cannot go on, and the table is not grown to it.
  if (!Room_Exists(index)) {
    rel_csol->Output("Unexisting room number: %d\n", index);
    New_Room = kNewRoomAbort;
    return;
  }
  if (s_states.size() < size_t(index) + 1) s_states.resize(size_t(index) + 1, nullptr);
  Run_RoomIndex = index;
  Run_Room = s_states[size_t(index)];
  const bool fresh = Run_Room == nullptr;
  if (!fresh) {
    for (CInstance* i = Run_Room->active.head; i; i = i->next) {
      if (i->object) g_InstanceWorld->ObjectAddInstance(i->object, i);
      InstanceIdMap_Add(i);
    }
  } else {
    CRoom* room = new CRoom();
    s_states[size_t(index)] = room;
    room->CreateFromTemplate(Room_Data(index), true);
    Run_Room = room;
  }
  Run_Room->index = index;
  World_RoomEntered();
  Layer_PrepareRoom(Run_Room);

  for (CInstance* copy : s_carried) {
    ReceiveCarried(Run_Room, copy);
    delete copy;
  }
  s_carried.clear();

  if (fresh) RunCreationEvents(Run_Room);
  Run_Room->RemoveMarkedInstances();

  if (first) {
    PerformEventAll(ev_other, ev_game_start);
    Run_Room->RemoveMarkedInstances();
  }
  if (fresh && Run_Room->creationCodeText && Run_Room->creationCode) {
    RunRoomCreationCode(Run_Room);
    if (g_Runner.headless) g_HeadlessExit();
  }
  PerformEventAll(ev_other, ev_room_start);
  if (Run_Room) Run_Room->RemoveMarkedInstances();
}

void EndRoom(bool gameEnd) {
  CRoom* room = Run_Room;
  if (!room) return;
  room->RemoveMarkedInstances();
  const int32_t pending = New_Room;
  New_Room = kNewRoomNone;
  PerformEventAll(ev_other, ev_room_end);
  room->RemoveMarkedInstances();
  if (gameEnd) {
    room->CleanUpPersistentInstances();
    PerformEventAll(ev_other, ev_game_end);
    room->RemoveMarkedInstances();
  }
  New_Room = pending;
  World_RoomLeft();
  IO_ClearVirtualKeys();  // the buttons belong to the room that made them
  Layer_ResetRoomRuntime(room);

  FreeCarried();
  s_carried.reserve(10);
  for (CInstance* i = room->active.head; i; i = i->next) {
    if (!i->persistent || i->marked || i->deactivated) continue;
    CInstance* copy = new CInstance(i->x, i->y, i->id, i->object_index, false);
    copy->CopyFrom(i, false);
    s_carried.push_back(copy);
    i->marked = 1;
    ++g_DeletionCount;
  }
  room->RemoveMarkedInstances();
  room->activationsPending = false;

  if (!room->persistent) {
    if (Run_RoomIndex >= 0 && size_t(Run_RoomIndex) < s_states.size() && s_states[size_t(Run_RoomIndex)] == room) {
      s_states[size_t(Run_RoomIndex)] = nullptr;
    }
    Run_Room = nullptr;
    delete room;
  } else {
    // The instances stay with the room, off the object lists and the id map
    // until it is entered again (all leave the lists in one pass).
    std::vector<CInstance*> staying;
    for (CInstance* i = room->active.head; i; i = i->next) {
      if (i->marked || i->deactivated || i->persistent) continue;
      if (i->object) staying.push_back(i);
      if (InstanceById(i->id) == i) InstanceIdMap_Remove(i->id);
    }
    g_InstanceWorld->ObjectRemoveInstances(staying.data(), staying.size());
  }
}

void SwitchRoom(int32_t index) {
  // The room commands refuse missing rooms; a code that still names one
  // (a damaged saved game) leaves the game where it is.
  if (!Room_Exists(index)) {
    rel_csol->Output("Unable to go to room %d: no such room\n", index);
    New_Room = kNewRoomNone;
    return;
  }
  EndRoom(false);
  StartRoom(index, false);
}

void Room_ResetPersistentStates() {
  Room_FreePersistentStates();
}

void Room_FreePersistentStates() {
  FreeCarried();
  for (CRoom* r : s_states) {
    if (r == Run_Room) Run_Room = nullptr;
    delete r;
  }
  s_states.clear();
  Run_Room = nullptr;
  Run_RoomIndex = -1;
}
