// Cost of the player's events in one frame: a frame of a small room with a
// player standing on the floor (its step with every probe, end step and
// drawing on the null device), beside the same frame of the same room
// without a player. (The player stands still: footsteps leave dust effects
// behind, which would pile up in a room run this long.)
#include <benchmark/benchmark.h>

#include "game/game_ids.h"
#include "game/player_room.h"
#include "world/builtins_world.h"

namespace {

GameRoom& TheRoom() {
  static GameRoom room(Place("o_solid", 0, 160, 20, 1) + Place("o_solid", 288, 112, 2, 3),
                       PlayerRoomOptions(320, 240));
  static bool ready = [] {
    SetPlayerGlobals();
    room.Step();
    return true;
  }();
  (void)ready;
  return room;
}

void SetPlayer(GameRoom& room, bool present) {
  CInstance* p = room.First(game::obj::o_player);
  if (present && !p) {
    Instance_Create(64, 144, game::obj::o_player);
    p = room.First(game::obj::o_player);
    GameRoom::SetVar(p, game::slot::win, 0);
    room.Step(60);
  } else if (!present && p) {
    Instance_Destroy(p, p, 0, nullptr);
    room.Step();
  }
}

void BM_FrameWithoutPlayer(benchmark::State& state) {
  GameRoom& room = TheRoom();
  SetPlayer(room, false);
  for (auto _ : state) room.Step();
}
BENCHMARK(BM_FrameWithoutPlayer);

void BM_FrameWithPlayer(benchmark::State& state) {
  GameRoom& room = TheRoom();
  SetPlayer(room, true);
  for (auto _ : state) room.Step();
}
BENCHMARK(BM_FrameWithPlayer);

}  // namespace
