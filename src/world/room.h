// Rooms as the frame loop sees them: the current room, its speed, the room
// order, and entering and leaving rooms.
#pragma once

#include <cstdint>

class CRoom {
 public:
  // Frames per second; a speed below 1 is raised to 1 (and kept) when read.
  int32_t GetSpeed();
  int32_t speed = 30;
};

// The room being played; null when there is none.
extern CRoom* Run_Room;
void Runner_SetCurrentRoom(CRoom* room);

// The first room of the room order; -1 when the game has no rooms.
int32_t Room_First();
bool Room_Exists(int32_t index);

// Room entry and exit, and the change between rooms at the end of a frame.
void StartRoom(int32_t index, bool first);
void EndRoom(bool gameEnd);
void SwitchRoom(int32_t index);

// The saved states of persistent rooms: one empty slot per room at game
// start, all deleted at game end. Also empties the carried instances.
void Room_ResetPersistentStates();
void Room_FreePersistentStates();

// Rebuilds the per-event object lists from the object definitions.
void ObjectLists_Rebuild();
