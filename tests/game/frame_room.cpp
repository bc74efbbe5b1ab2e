#include "frame_room.h"

#include <gtest/gtest.h>

#include "game/game_ids.h"
#include "image_builder/content_text.h"
#include "world/runner/run_command.h"

namespace frame_test {

GameRoom::Options FrameRoom(int32_t width, const std::string& nextRoomInstances) {
  GameRoom::Options o;
  o.width = width;
  o.height = 240;
  o.roomLines = kGameView;
  o.extraContent = std::string("room rm_next\n  size 852 240\n  speed 60\n  ") + kGameView;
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

std::string Text(CInstance* instance, int32_t slot) {
  const RValue* v = GameRoom::Slot(instance, slot);
  return RValue_Kind(v) == VALUE_STRING ? RValue_GetString(v) : "<not a string>";
}

CInstance* Open(GameRoom& room, int32_t object, const char* text, const char* name) {
  game::InstanceCreate(0, 0, object);
  CInstance* box = room.All(object).back();
  game::AssignString(GameRoom::Slot(box, game::slot::varmsg), text);
  if (name) game::AssignString(GameRoom::Slot(box, game::slot::name), name);
  return box;
}

}  // namespace frame_test
