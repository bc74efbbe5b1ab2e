// Rooms for the enemy tests: the real enemies among stand-ins for the
// objects they meet. Each stand-in is a child of the real object (so the
// enemies' collision events, object-name reads and existence tests find it)
// whose parent's events are all replaced by an empty one: it has the real
// object's sprite and mask but does nothing by itself, so a test sets up
// its variables and the enemies alone act.
//
//   t_player       the player (o_player): tests set y, vspeed, jump_bonus...
//   t_dead         the player's death sequence (o_player_dead)
//   t_water        a water surface (o_waterlayer)
//   t_block        a block knocked from below (p_qblock); tests set vspeed
//   t_tailspin, t_slash, t_beam   the hit boxes (t_beam keeps its own user
//                  event 0, so a beam that hits still ends)
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "world/object_def.h"

namespace enemy_test {

// A code id whose function is empty (a hit box's user event 0).
constexpr int kEmpty = 261;

inline std::string StandIns() {
  const std::string e = " " + std::to_string(kEmpty) + "\n";
  auto emptyEvents = [&](std::initializer_list<const char*> events) {
    std::string s;
    for (const char* ev : events) s += std::string("  event ") + ev + e;
    return s;
  };
  std::string s;
  s += "object t_player\n  parent o_player\n  sprite s_player\n  mask s_player_mask\n";
  s += emptyEvents({"0 0", "2 4", "2 3", "2 2", "2 1", "2 0", "3 2", "3 0", "4 2", "7 25", "7 11", "7 10", "7 7",
                    "7 5", "7 4", "7 0", "8 0", "9 81", "9 75"});
  s += "object t_dead\n  parent o_player_dead\n  sprite s_player_dead\n  visible 0\n";
  s += emptyEvents({"0 0", "2 3", "2 0", "3 0", "7 10", "8 0"});
  s += "object t_water\n  parent o_waterlayer\n  visible 0\n";
  s += emptyEvents({"0 0", "3 0", "8 0"});
  s += "object t_block\n  parent p_qblock\n  sprite s_qblock\n  visible 0\n";
  s += emptyEvents({"0 0", "2 0", "3 0", "4 70", "7 10"});
  s += "object t_tailspin\n  parent o_tailspin\n  sprite s_plodkin\n  visible 0\n";
  s += emptyEvents({"2 0", "3 2", "3 1"});
  s += "object t_slash\n  parent o_sword_slash\n  sprite s_plodkin\n  visible 0\n";
  s += emptyEvents({"2 0", "3 2", "3 1"});
  s += "object t_beam\n  parent o_sword_beam\n  sprite s_plodkin\n  visible 0\n";
  s += emptyEvents({"2 0", "3 2", "3 1", "3 0", "4 1"});
  return s;
}

// The index of a stand-in object by its name.
inline int32_t Object(const char* name) { return Object_Find(name); }

inline GameRoom::Options Small(int32_t width = 640, int32_t height = 480) {
  GameRoom::Options o;
  o.width = width;
  o.height = height;
  o.extraContent = StandIns();
  o.roomLines = "view 0 0 0 640 480 0 0 640 480\n";
  return o;
}

inline double Get(CInstance* i, int32_t bvar) { return game::BuiltinReal(i, bvar); }
inline void Set(CInstance* i, int32_t bvar, double v) { game::SetBuiltinReal(i, bvar, v); }

// A new instance in the running room, its Create run.
inline CInstance* Make(double x, double y, int32_t object) {
  return InstanceById(game::InstanceCreate(x, y, object));
}

// The puffs of the room wearing a sprite.
inline int32_t Puffs(const GameRoom& room, int32_t sprite) {
  int32_t n = 0;
  for (CInstance* i : room.All(game::obj::o_explosion))
    if (i->sprite_index == sprite) ++n;
  return n;
}

}  // namespace enemy_test
