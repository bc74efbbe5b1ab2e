// Rooms for the tests of the game's frame objects: the game's view (426 x 240
// shown in an 852 x 480 port), a second room to change to, and, while the
// game's own sounds are not in its content, stand-in tones in every sound
// slot so that the music and the effects really play.
#pragma once

#include <string>

#include "game/game_room.h"

namespace frame_test {

// Content lines of the game's view 0 for a room block.
inline const char* kGameView = "view 0 0 0 426 240 0 0 852 480\n";

// Options for a test room of the given width, with the game's view and a
// second room "rm_next" (index NextRoom(room)) holding the given instances.
GameRoom::Options FrameRoom(int32_t width = 852, const std::string& nextRoomInstances = "");

// The index of rm_next: the extra content's room, just before the test room.
inline int32_t NextRoom(const GameRoom& room) { return room.TestRoom() - 1; }

// A key pressed in one step and released for the next.
inline void Tap(GameRoom& room, int32_t key) {
  room.Press(key);
  room.Step(1);
}

// Sets the room's music as the rooms' creation code does, asks for rm_next
// and runs the step at whose end the room changes.
void EnterNext(GameRoom& room, double music);

}  // namespace frame_test
