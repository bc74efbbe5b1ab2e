#include "frame_room.h"

#include <gtest/gtest.h>

#include "game/game_ids.h"
#include "image_builder/content_text.h"
#include "world/run_command.h"

namespace frame_test {

namespace {

// The game's sound slots, filled with tones when its content has none yet:
// long quiet ones at a low rate for the tracks, short ones for the effects.
std::string StandInSounds() {
  content::Game game;
  std::string fault;
  if (Content_ReadFile(GG_GAME_CONTENT_FILE, &game, &fault) && !game.sounds.empty()) return "";
  std::string text;
  for (int32_t i = 0; i <= 120; ++i) {
    const bool track = (i >= 12 && i <= 51) || i == 120;
    text += "sound test_sound_" + std::to_string(i) + "\n";
    text += track ? "  tone 220 120 2000\n" : "  tone 880 0.05 8000\n";
  }
  return text;
}

}  // namespace

GameRoom::Options FrameRoom(int32_t width, const std::string& nextRoomInstances) {
  GameRoom::Options o;
  o.width = width;
  o.height = 240;
  o.roomLines = kGameView;
  static const std::string sounds = StandInSounds();
  o.extraContent = sounds + "room rm_next\n  size 852 240\n  speed 60\n  " + kGameView;
  std::string indented;
  size_t start = 0;
  while (start < nextRoomInstances.size()) {
    size_t end = nextRoomInstances.find('\n', start);
    if (end == std::string::npos) end = nextRoomInstances.size();
    indented += "  " + nextRoomInstances.substr(start, end - start) + "\n";
    start = end + 1;
  }
  o.extraContent += indented;
  return o;
}

void EnterNext(GameRoom& room, double music) {
  GameRoom::SetGlobal(game::gslot::music, music);
  Command_RoomGoto(NextRoom(room));
  room.Step(1);
  EXPECT_EQ(GameRoom::RoomIndex(), NextRoom(room));
}

}  // namespace frame_test
