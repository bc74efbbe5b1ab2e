/*
 * Builds the text and options that GameRoom turns into test rooms, and makes players inside them.
 * Place and PlayerRoomOptions write the instance and view lines. PlayerRoomTest::Room boots one
 * room per test. PlayerRoomsTest::BuildRooms boots one shared image holding every room of a suite,
 * and Enter switches between those rooms. Both paths set the new-game globals through
 * SetPlayerGlobals before any player exists, and both create players through MakePlayer, which
 * expects the room to hold no other o_player.
 */
#include "player_room.h"

#include <sstream>

#include "os/keys.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"
#include "world/builtins/builtins_world.h"

namespace {

// Every Place call in the process shares this counter and bumps it once per line, so lines built
// for different rooms of one suite image never repeat an id.
int32_t g_nextId = 900001;

}  // namespace

std::string Place(const char* object, int32_t x, int32_t y, double xscale, double yscale) {
  std::ostringstream s;
  // Each call uses up one id, so two calls with the same arguments still give distinct lines.
  s << "instance " << x << " " << y << " " << object << " " << g_nextId++ << " -1 " << xscale << " " << yscale
    << " 0xFFFFFFFF 0 -1\n";
  return s.str();
}

GameRoom::Options PlayerRoomOptions(int32_t width, int32_t height) {
  GameRoom::Options o;
  o.width = width;
  o.height = height;
  // The view covers the whole room: 320 x 240 gives "view 0 0 0 320 240 0 0 320 240".
  o.roomLines = "view 0 0 0 " + std::to_string(width) + " " + std::to_string(height) + " 0 0 " +
                std::to_string(width) + " " + std::to_string(height) + "\n";
  return o;
}

void SetPlayerGlobals() {
  GameRoom::SetGlobal(game::gslot::key_A, kJumpKey);
  GameRoom::SetGlobal(game::gslot::key_B, kAttackKey);
  GameRoom::SetGlobal(game::gslot::key_left, os::VK_LEFT);
  GameRoom::SetGlobal(game::gslot::key_right, os::VK_RIGHT);
  GameRoom::SetGlobal(game::gslot::key_up, os::VK_UP);
  GameRoom::SetGlobal(game::gslot::key_down, os::VK_DOWN);
  for (int32_t g : {game::gslot::leaf, game::gslot::sword, game::gslot::jetpack, game::gslot::DEBUG,
                    game::gslot::switch_green, game::gslot::switch_blue, game::gslot::switch_red})
    GameRoom::SetGlobal(g, 0);
  for (int32_t g : {game::gslot::coins, game::gslot::key, game::gslot::nogate, game::gslot::warp, game::gslot::door,
                    game::gslot::moon})
    GameRoom::SetGlobal(g, 0);
  GameRoom::SetGlobal(game::gslot::hp, 5);
  GameRoom::SetGlobal(game::gslot::checkpoint, 2);
  GameRoom::SetGlobal(game::gslot::music, -4);
}

void PlayerRoomTest::Room(const std::string& instances, int32_t width, int32_t height) {
  room = std::make_unique<GameRoom>(instances, PlayerRoomOptions(width, height));
  // ASSERT_TRUE returns from Room on failure, so a room that did not start gets neither the
  // globals nor the first step.
  ASSERT_TRUE(room->Started());
  // The globals are set after the start and before any player is made, so a player's create event
  // copies these values.
  SetPlayerGlobals();
  // The first step after the start does not see keys yet.
  room->Step();
}

CInstance* PlayerRoomTest::Player(double x, double y, bool control) { return MakePlayer(*room, x, y, control); }

CInstance* MakePlayer(const GameRoom& room, double x, double y, bool control) {
  const int32_t id = Instance_Create(float(x), float(y), game::obj::o_player);
  // First returns the first o_player, so the id check passes only when the room places no player
  // of its own.
  CInstance* p = room.First(game::obj::o_player);
  EXPECT_NE(p, nullptr);
  if (!p) return nullptr;
  EXPECT_EQ(p->id, id);
  // Without control the player keeps its create-event state, which the tests show as win 2 and a
  // walking speed of 2.
  if (control) {
    GameRoom::SetVar(p, game::slot::win, 0);
    p->SetHSpeed(0);
  }
  return p;
}

std::unique_ptr<GameRoom> PlayerRoomsTest::shared_;

void PlayerRoomsTest::BuildRooms(const std::vector<RoomSpec>& rooms) {
  GameRoom::Options o = PlayerRoomOptions(320, 240);
  for (const RoomSpec& r : rooms) {
    o.extraContent += "room " + r.name + "\n  size " + std::to_string(r.width) + " " + std::to_string(r.height) +
                      "\n  speed 60\n  view 0 0 0 " + std::to_string(r.width) + " " + std::to_string(r.height) +
                      " 0 0 " + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    std::istringstream lines(r.instances);
    std::string line;
    while (std::getline(lines, line)) o.extraContent += "  " + line + "\n";
  }
  // The base room's instance string is empty, and every suite room comes from extraContent. A
  // failed start leaves shared_ null, so each Enter then fails with its message instead of using a
  // half-built image.
  shared_ = std::make_unique<GameRoom>("", o);
  if (!shared_->Started()) shared_.reset();
}

void PlayerRoomsTest::TearDownTestSuite() { shared_.reset(); }

int32_t PlayerRoomsTest::RoomOf(const std::string& name) { return Room_Find(name.c_str()); }

void PlayerRoomsTest::Enter(const std::string& name) {
  ASSERT_NE(shared_, nullptr) << "the suite's rooms did not build";
  room = shared_.get();
  const int32_t index = RoomOf(name);
  ASSERT_GE(index, 0) << name;
  // Keys held by a previous test are released first; otherwise they would act in this room's first
  // step.
  for (int32_t key : {int32_t(os::VK_LEFT), int32_t(os::VK_RIGHT), int32_t(os::VK_UP), int32_t(os::VK_DOWN), kJumpKey, kAttackKey}) room->Release(key);
  // The transitions are persistent: a test's wipe or fade would go on in the
  // next test's room.
  for (int32_t object : {game::obj::o_nextroom, game::obj::o_goroom_fade})
    for (CInstance* i : room->All(object)) Command_DestroyInstance(i);
  // The globals are set once before the goto, so the new room's creation sees new-game values.
  // They are set again after the step, which replaces anything that step wrote to them.
  SetPlayerGlobals();
  Command_RoomGoto(index);
  room->Step();
  ASSERT_EQ(GameRoom::RoomIndex(), index);
  SetPlayerGlobals();
}

CInstance* PlayerRoomsTest::Player(double x, double y, bool control) { return MakePlayer(*room, x, y, control); }
