#include "world/room.h"

#include "core/console.h"
#include "world/main_loop.h"

CRoom* Run_Room = nullptr;

int32_t CRoom::GetSpeed() {
  if (speed < 1) speed = 1;
  return speed;
}

void Runner_SetCurrentRoom(CRoom* room) { Run_Room = room; }

// The room table comes from the data image; until it is read there are no
// rooms, so the game starts in none and a request for a room is refused.
int32_t Room_First() { return -1; }

bool Room_Exists(int32_t) { return false; }

void StartRoom(int32_t index, bool) {
  if (!Room_Exists(index)) return;
}

void EndRoom(bool) {}

void SwitchRoom(int32_t index) {
  if (!Room_Exists(index)) {
    rel_csol->Output("Unable to go to room %d: no such room\n", index);
  }
  New_Room = -1;
}

void Room_ResetPersistentStates() {}
void Room_FreePersistentStates() {}
void ObjectLists_Rebuild() {}
