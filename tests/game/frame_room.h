// Rooms for the tests of the game's frame objects: the game's view (426 x 240
// shown in an 852 x 480 port) and a second room to change to. The game's
// streamed music is linked beside the test programs, as it lies beside the
// game's own.
#pragma once

#include <string>

#include "game/code_conventions.h"
#include "game/game_ids.h"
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

// Every global the system object gives a first value, with that value.
struct FirstValue {
  int32_t global;
  double value;
};
inline constexpr FirstValue kFirstValues[] = {
    {game::gslot::checkpoint, 2},     {game::gslot::hp, 5},          {game::gslot::coins, 0},
    {game::gslot::warp, 0},           {game::gslot::door, 0},        {game::gslot::key, 0},
    {game::gslot::moon, 0},           {game::gslot::icecream, 0},    {game::gslot::leaf, 0},
    {game::gslot::brightwispkill, 0}, {game::gslot::sword, 0},       {game::gslot::jetpack, 0},
    {game::gslot::switch_green, 0},   {game::gslot::switch_blue, 0}, {game::gslot::switch_red, 0},
    {game::gslot::nogate, 0},         {game::gslot::m_pause, 0},     {game::gslot::key_A, 90},
    {game::gslot::key_B, 88},         {game::gslot::key_start, 13},  {game::gslot::key_up, 38},
    {game::gslot::key_down, 40},      {game::gslot::key_left, 37},   {game::gslot::key_right, 39},
    {game::gslot::DEBUG, 0},
};

// The system object of the first room, and a player for rm_next.
inline const char* kSystem = "instance 48 0 o_SYSTEM 900000\n";
inline const char* kPlayer = "instance 100 150 o_player 900001\n";

// rm_next with its player entered from the system object's room, the player
// in control (as its own create event leaves it).
struct PlayerRoom {
  GameRoom room{kSystem, FrameRoom(852, kPlayer)};
  explicit PlayerRoom(double music = -4) {
    EnterNext(room, music);
    GameRoom::SetVar(Player(), game::slot::win, 0);
  }
  CInstance* Player() const { return room.First(game::obj::o_player); }
  CInstance* Hud() const { return room.First(game::obj::o_hud); }
};

// A string variable's text ("<not a string>" for another kind).
std::string Text(CInstance* instance, int32_t slot);

// A text box or intro card opened between two steps, as an opener's event
// does: created, then given its text.
CInstance* Open(GameRoom& room, int32_t object, const char* text, const char* name = nullptr);

}  // namespace frame_test
