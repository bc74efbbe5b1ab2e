// The rooms laid out from their maps, in the game's own image: each room's
// record holds its instances under the ids of the game's order, its tiles,
// view and counts as its map states them; each is entered with its hero
// landing on the ground; some are walked through to their way out. A second
// test draws a room of each act through the real OpenGL path (GG_WRITE_SCREENSHOT
// names a folder to save them in). Two sweeps drop the hero into the maps'
// pits and walk him off their ledges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/code_conventions.h"
#include "game/compiled_game.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "gfx/device.h"
#include "os/keys.h"
#include "rooms/room_maps.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"

namespace {

namespace gslot = game::gslot;
namespace obj = game::obj;
namespace rm = game::room;
namespace slot = game::slot;

constexpr int32_t kJump = 'Z';

// The laid-out rooms in the game's order, each with the number of placed
// instances the game gives it and its view: F follows the HUD, C follows it
// at 6 px a step (the chapter cards), S stays still. A room after rooms
// not laid out yet gives its first instance id.
struct Laid {
  int32_t room;
  const char* name;
  size_t total;
  char view;
  int32_t firstId = 0;
};
constexpr Laid kRooms[] = {
    {rm::rm_beginning, "rm_beginning", 17, 'S'}, {rm::rm_cave1, "rm_cave1", 45, 'F'},
    {rm::rm_cave2, "rm_cave2", 18, 'F'},         {rm::rm_intro1, "rm_intro1", 1, 'C'},
    {rm::rm_outside1, "rm_outside1", 85, 'F'},   {rm::rm_outside2, "rm_outside2", 68, 'F'},
    {rm::rm_town1, "rm_town1", 40, 'F'},         {rm::rm_river1, "rm_river1", 77, 'F'},
    {rm::rm_river2, "rm_river2", 19, 'F'},       {rm::rm_intro2, "rm_intro2", 1, 'C'},
    {rm::rm_lab_intro, "rm_lab_intro", 18, 'S'}, {rm::rm_lab1, "rm_lab1", 82, 'F'},
    {rm::rm_lab2, "rm_lab2", 17, 'F'},           {rm::rm_darkness_a, "rm_darkness_a", 71, 'F'},
    {rm::rm_darkness_b, "rm_darkness_b", 98, 'F'}, {rm::rm_lab3, "rm_lab3", 17, 'S'},
    {rm::rm_intro3, "rm_intro3", 1, 'C'},        {rm::rm_town_past, "rm_town_past", 37, 'F'},
    {rm::rm_lab_past, "rm_lab_past", 16, 'S'},   {rm::rm_lab_past2, "rm_lab_past2", 29, 'F'},
    {rm::rm_lab_past3, "rm_lab_past3", 15, 'F'}, {rm::rm_lab_past4, "rm_lab_past4", 15, 'F'},
    {rm::rm_sewer1, "rm_sewer1", 97, 'F'},       {rm::rm_sewer2, "rm_sewer2", 85, 'F'},
    {rm::rm_backintime, "rm_backintime", 7, 'F'},
    {rm::rm_intro4, "rm_intro4", 1, 'C', 100979}, {rm::rm_beginning2, "rm_beginning2", 17, 'S'},
    {rm::rm_cave_repeat, "rm_cave_repeat", 48, 'F'}, {rm::rm_cave_repeat2, "rm_cave_repeat2", 28, 'F'},
    {rm::rm_dream1, "rm_dream1", 94, 'F'},       {rm::rm_dream2, "rm_dream2", 18, 'F'},
    {rm::rm_dream3, "rm_dream3", 89, 'F'},       {rm::rm_dream4, "rm_dream4", 52, 'F'},
    {rm::rm_dream_final, "rm_dream_final", 23, 'F'}, {rm::rm_memories, "rm_memories", 7, 'F'},
    {rm::rm_buffer, "rm_buffer", 1, 'S'},        {rm::rm_wakeup, "rm_wakeup", 10, 'F'},
    {rm::rm_intro5, "rm_intro5", 1, 'C', 101367},  {rm::rm_outside_3, "rm_outside_3", 60, 'F'},
    {rm::rm_outside_4, "rm_outside_4", 111, 'F'},  {rm::rm_statue, "rm_statue", 13, 'F'},
    {rm::rm_dayslater, "rm_dayslater", 1, 'S'},    {rm::rm_forest1, "rm_forest1", 10, 'F'},
    {rm::rm_forest2, "rm_forest2", 115, 'F'},      {rm::rm_forest3, "rm_forest3", 98, 'F'},
    {rm::rm_forest4, "rm_forest4", 87, 'F'},       {rm::rm_forest5, "rm_forest5", 17, 'F'},
    {rm::rm_intro6, "rm_intro6", 1, 'C', 101880}, {rm::rm_theplace1, "rm_theplace1", 17, 'F'},
    {rm::rm_theplace2, "rm_theplace2", 52, 'F'}, {rm::rm_theplace3, "rm_theplace3", 29, 'F'},
    {rm::rm_theplace4, "rm_theplace4", 5, 'F'}, {rm::rm_final, "rm_final", 5, 'F'},
    {rm::rm_buffer2, "rm_buffer2", 1, 'S'},     {rm::rm_dialogue_final, "rm_dialogue_final", 1, 'S'},
    {rm::rm_ending, "rm_ending", 5, 'S'},       {rm::rm_endofdemo, "rm_endofdemo", 2, 'S'},
    {rm::rm_shop, "rm_shop", 16, 'S', 101998},  {rm::rm_shop_past, "rm_shop_past", 13, 'S'},
};
// rm_tst and rm_title hold the ids 100000 to 100002.
constexpr int32_t kFirstId = 100003;
constexpr int32_t kFirstTileId = 10000001;

rooms::RoomMap ReadMap(const std::string& name) {
  const std::string path = std::string(GG_ROOM_MAPS_DIR) + "/" + name + ".map";
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  rooms::RoomMap map;
  std::string fault;
  EXPECT_TRUE(rooms::RoomMaps_ReadRoom(text.str(), path, &map, &fault)) << fault;
  return map;
}

// The keys as the system object's players use them, and no track.
void SetKeys() {
  GameRoom::SetGlobal(gslot::music, -4);
  GameRoom::SetGlobal(gslot::key_up, os::VK_UP);
  GameRoom::SetGlobal(gslot::key_down, os::VK_DOWN);
  GameRoom::SetGlobal(gslot::key_left, os::VK_LEFT);
  GameRoom::SetGlobal(gslot::key_right, os::VK_RIGHT);
  GameRoom::SetGlobal(gslot::key_A, kJump);
  GameRoom::SetGlobal(gslot::key_B, 'X');
  GameRoom::SetGlobal(gslot::key_start, os::VK_RETURN);
}

void GoTo(int32_t room) {
  CInstance* any = Run_Room->active.head;
  ASSERT_NE(any, nullptr);
  game::Value r(0.0), target(static_cast<double>(room));
  game::Call(any, any, r, game::bfn::room_goto, {target});
}

// Reads every open text box away: the box goes and frees the hero, as when
// its last page is confirmed.
void ReadBoxes(GameRoom& room) {
  const std::vector<CInstance*> boxes = room.All(obj::o_textmessage);
  for (CInstance* box : boxes) Command_DestroyInstance(box);
  CInstance* hero = room.First(obj::o_player);
  if (!boxes.empty() && hero && GameRoom::Var(hero, slot::win) == -1) GameRoom::SetVar(hero, slot::win, 0);
}

// Steps until the walk-in has ended on the ground, reading every text box
// away; the hero, or null when it never got there. The slowest walk-in is
// the raft's landing at the forest, some 500 steps; a hero that steps out
// of the time machine comes some 270 steps after the room starts.
CInstance* WalkIn(GameRoom& room) {
  for (int i = 0; i < 720; ++i) {
    ReadBoxes(room);
    room.Step(1);
    CInstance* hero = room.First(obj::o_player);
    if (hero && GameRoom::Var(hero, slot::win) == 0 && hero->gravity == 0 && hero->vspeed == 0) return hero;
  }
  if (CInstance* hero = room.First(obj::o_player))
    ADD_FAILURE() << "hero at " << hero->x << "," << hero->y << " win " << GameRoom::Var(hero, slot::win) << " gravity "
                  << hero->gravity << " vspeed " << hero->vspeed;
  return nullptr;
}

// Holds right and jumps now and then until the room changes.
bool WalksOut(GameRoom& room, int32_t from, int steps) {
  room.Hold(os::VK_RIGHT);
  for (int i = 0; i < steps && GameRoom::RoomIndex() == from; ++i) {
    ReadBoxes(room);
    if (i % 24 == 0) room.Hold(kJump);
    if (i % 24 == 12) room.Release(kJump);
    room.Step(1);
  }
  room.Release(os::VK_RIGHT);
  room.Release(kJump);
  return GameRoom::RoomIndex() != from;
}

constexpr const char* kSystemRoom = R"(
instance 48 0 o_SYSTEM 900000
instance 0 224 o_solid 900001 -1 60 1 4294967295 0 -1
)";

// The image the first test builds, which the window test and the pit sweep
// boot again, and the index of its test room.
std::vector<uint8_t>& BuiltImage() {
  static std::vector<uint8_t> image;
  return image;
}
int32_t& BuiltTestRoom() {
  static int32_t room = -1;
  return room;
}

GameRoom::Options SystemRoom() {
  GameRoom::Options o;
  o.height = 240;
  // Shown like the game's rooms, so that the window has the game's size
  // from the first room on.
  o.roomLines = "creation_code 596\nview 0 0 0 426 240 0 0 852 480\n";
  return o;
}

TEST(LaidOutRooms, EveryRoomHoldsItsInstancesTilesAndViewAndItsHeroLands) {
  GameRoom room(kSystemRoom, SystemRoom());
  ASSERT_TRUE(room.Started());
  BuiltImage() = room.Image();
  BuiltTestRoom() = room.TestRoom();
  SetKeys();
  room.Step(3);

  int32_t nextId = kFirstId, nextTile = kFirstTileId;
  for (const Laid& laid : kRooms) {
    SCOPED_TRACE(laid.name);
    CRoom* def = Room_Data(laid.room);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->instanceRecords.size(), laid.total);
    if (laid.firstId) nextId = laid.firstId;
    // Only the shop keeps its state between visits.
    EXPECT_EQ(def->persistent, laid.room == rm::rm_shop);
    for (const RoomInstanceDef& rec : def->instanceRecords) EXPECT_EQ(rec.id, nextId++);
    // The instances without code, object by object, as the map counts them.
    const rooms::RoomMap map = ReadMap(laid.name);
    // The instances with code come first, where the map restates them.
    ASSERT_LE(map.coded.size(), def->instanceRecords.size());
    std::map<int32_t, int> held;
    for (size_t i = 0; i < def->instanceRecords.size(); ++i) {
      const RoomInstanceDef& rec = def->instanceRecords[i];
      if (i < map.coded.size()) {
        EXPECT_EQ(rec.x, map.coded[i].x);
        EXPECT_EQ(rec.y, map.coded[i].y);
      } else {
        ++held[rec.object];
      }
    }
    int counted = 0;
    for (const auto& [name, count] : map.counts) {
      EXPECT_EQ(held[Object_Find(name.c_str())], count) << name;
      counted += count;
    }
    EXPECT_EQ(laid.total - size_t(counted), map.coded.size());
    // Tiles in the game's order, where the map draws ground; none in the
    // cards and the open rooms.
    EXPECT_EQ(def->tileRecords.empty(), map.rows.empty());
    if (laid.view == 'C') {
      EXPECT_TRUE(map.rows.empty());
    }
    for (const RoomTileDef& t : def->tileRecords) EXPECT_EQ(t.id, nextTile++);
    const RoomViewVars& v = def->views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.wview, 426);
    EXPECT_EQ(v.wport, 852);
    if (laid.view == 'S') {
      EXPECT_LT(v.object, 0);
    } else {
      EXPECT_EQ(v.object, obj::o_hud);
      EXPECT_EQ(v.hborder, 213);
      EXPECT_EQ(v.vborder, 120);
      EXPECT_EQ(v.hspeed, laid.view == 'C' ? 6 : -1);
    }

    GoTo(laid.room);
    room.Step(2);
    ASSERT_EQ(GameRoom::RoomIndex(), laid.room);
    // The cards, the quick card, the white rooms and the ending hold no hero;
    // the waking makes its own when he has come to. In the town of the past
    // the time machine makes one, in the first sewer the pipe's traveller,
    // and in the ruins one is thrown out of the wreck.
    bool placesHero = false;
    for (const RoomInstanceDef& rec : def->instanceRecords) placesHero |= rec.object == obj::o_player;
    const bool madeHero = laid.room == rm::rm_town_past || laid.room == rm::rm_sewer1;
    EXPECT_EQ(placesHero, laid.view != 'C' && !madeHero && laid.room != rm::rm_backintime &&
                              laid.room != rm::rm_dayslater && laid.room != rm::rm_buffer &&
                              laid.room != rm::rm_wakeup && laid.room != rm::rm_buffer2 &&
                              laid.room != rm::rm_dialogue_final && laid.room != rm::rm_ending &&
                              laid.room != rm::rm_endofdemo);
    if (laid.room == rm::rm_backintime) {
      CInstance* thrown = nullptr;
      for (int i = 0; i < 320 && !(thrown && GameRoom::Var(thrown, slot::ready) == 1); ++i) {
        room.Step(1);
        thrown = room.First(obj::o_player_eject);
      }
      ASSERT_NE(thrown, nullptr);
      EXPECT_EQ(GameRoom::Var(thrown, slot::ready), 1) << "the thrown hero never lands";
      EXPECT_LT(thrown->y, 224);
      continue;
    }
    if (laid.room == rm::rm_memories) {
      // The walk-in carries the hero into the scene's zone, which stops him
      // on the bank.
      room.Step(120);
      CInstance* hero = room.First(obj::o_player);
      ASSERT_NE(hero, nullptr);
      EXPECT_EQ(GameRoom::Var(hero, slot::win), -1);
      EXPECT_EQ(hero->gravity, 0);
      EXPECT_GE(hero->x, 80);
      EXPECT_LE(hero->x, 112);
      continue;
    }
    if (laid.room == rm::rm_wakeup) {
      // The hero gets up by the wreck, stands on the rise and then walks
      // off to the right by himself, out through the way on.
      room.Step(240);
      CInstance* hero = room.First(obj::o_player);
      ASSERT_NE(hero, nullptr);
      EXPECT_EQ(hero->y, 144);
      EXPECT_EQ(hero->gravity, 0);
      EXPECT_EQ(GameRoom::Var(hero, slot::hp), GameRoom::Global(gslot::hp));
      for (int i = 0; i < 600 && GameRoom::RoomIndex() == rm::rm_wakeup; ++i) room.Step(1);
      EXPECT_EQ(GameRoom::RoomIndex(), rm::rm_intro5);
      continue;
    }
    if (!placesHero && !madeHero) continue;
    CInstance* hero = WalkIn(room);
    ASSERT_NE(hero, nullptr) << "the walk-in does not end on the ground";
    EXPECT_GT(hero->x, 0);
    EXPECT_LT(hero->y, 224);
    EXPECT_EQ(GameRoom::Var(hero, slot::hp), GameRoom::Global(gslot::hp));
  }

  // The rooms a hero who only walks right and jumps now and then gets
  // through, each to the next room, without the powers the last rooms
  // grant.
  GameRoom::SetGlobal(gslot::jetpack, 0);
  GameRoom::SetGlobal(gslot::sword, 0);
  struct Walk {
    int32_t from, to, steps;
  };
  for (auto [from, to, steps] : {Walk{rm::rm_beginning, rm::rm_cave1, 900}, Walk{rm::rm_cave2, rm::rm_intro1, 900},
                                 Walk{rm::rm_outside2, rm::rm_town1, 2400}, Walk{rm::rm_river2, rm::rm_intro2, 900},
                                 Walk{rm::rm_lab_intro, rm::rm_lab1, 900},
                                 Walk{rm::rm_lab_past, rm::rm_lab_past2, 900},
                                 Walk{rm::rm_beginning2, rm::rm_cave_repeat, 900},
                                 Walk{rm::rm_dream2, rm::rm_dream3, 900},
                                 Walk{rm::rm_dream_final, rm::rm_memories, 900}}) {
    SCOPED_TRACE(from);
    // Each walk starts as the game would reach the room: full health and
    // no leaf (the dream's leaf would otherwise carry over).
    GameRoom::SetGlobal(gslot::hp, 5);
    GameRoom::SetGlobal(gslot::leaf, 0);
    GoTo(from);
    room.Step(2);
    ASSERT_NE(WalkIn(room), nullptr);
    EXPECT_TRUE(WalksOut(room, from, steps));
    room.Step(60);
    EXPECT_EQ(GameRoom::RoomIndex(), to);
  }
}

// ---- The pit sweep ----

// Where the sweep puts the hero: a room position in pixels, and for a
// walk-off the way he walks (-1 left, 1 right; 0 drops him where he is).
struct Drop {
  int x, y;
  int walk = 0;
};

bool IsFloor(char cell) { return cell == '#' || cell == '='; }

// The pits of a room's map that a hero standing at column `from` can walk
// or jump to, and where to drop him into each: its two ends and its middle,
// from the height of the ground beside it. A pit is a run of columns
// without any floor, so that nothing the map draws stops a fall out of the
// room; a wall that closes a column from the top of the map down to the
// pit's edge (a barrier cell or ground) keeps the hero from what lies
// beyond it.
std::vector<Drop> PitDrops(const rooms::RoomMap& map, int from) {
  std::vector<Drop> drops;
  const int rows = int(map.rows.size()), columns = rows ? int(map.rows[0].size()) : 0;
  if (!rows) return drops;
  auto floorless = [&](int c) {
    for (int r = 0; r < rows; ++r)
      if (IsFloor(map.rows[size_t(r)][size_t(c)])) return false;
    return true;
  };
  // The top of the first floor in a column, or the room's bottom.
  auto floorTop = [&](int c) {
    for (int r = 0; r < rows; ++r)
      if (IsFloor(map.rows[size_t(r)][size_t(c)])) return r;
    return rows;
  };
  auto closedDownTo = [&](int c, int row) {
    for (int r = 0; r <= row && r < rows; ++r) {
      const char cell = map.rows[size_t(r)][size_t(c)];
      if (cell != '#' && cell != '%') return false;
    }
    return true;
  };
  from = std::clamp(from, 0, columns - 1);
  for (int c = 0; c < columns;) {
    if (!floorless(c)) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 < columns && floorless(end + 1)) ++end;
    // The ground beside the pit gives the height of the drop.
    const int row = std::min(c > 0 ? floorTop(c - 1) : rows, end + 1 < columns ? floorTop(end + 1) : rows);
    const int dropRow = std::max(0, std::min(row, rows) - 1);
    // Only the part of the pit the hero can reach.
    int first = c, last = end;
    for (int k = std::min(from, c); k <= std::max(from, end); ++k) {
      if (!closedDownTo(k, dropRow)) continue;
      if (k <= from && k >= first) first = k + 1;
      if (k >= from && k <= last) last = k - 1;
    }
    if (first <= last) {
      for (int k : {first, (first + last) / 2, last}) {
        if (!drops.empty() && drops.back().x == k * 16 + 8) continue;
        if (closedDownTo(k, dropRow) || map.rows[size_t(dropRow)][size_t(k)] == '%') continue;
        drops.push_back({k * 16 + 8, dropRow * 16 - 8});
      }
    }
    c = end + 1;
  }
  return drops;
}

// The edges of the map's platforms and ledges: a floor cell with room for
// the hero above it (two open cells) and an open cell beside it, at the
// same height, with room above it too, so that walking that way takes him
// off. The hero is put standing on the edge cell and walks off it. A room's
// border is no edge: the rooms' own walls and ways out stand there.
std::vector<Drop> LedgeEdges(const rooms::RoomMap& map) {
  std::vector<Drop> edges;
  const int rows = int(map.rows.size()), columns = rows ? int(map.rows[0].size()) : 0;
  auto cell = [&](int r, int c) { return map.rows[size_t(r)][size_t(c)]; };
  // Open to the hero: above the map, or neither ground nor a barrier.
  auto open = [&](int r, int c) { return r < 0 || (!IsFloor(cell(r, c)) && cell(r, c) != '%'); };
  auto roomAbove = [&](int r, int c) { return open(r - 1, c) && open(r - 2, c); };
  for (int r = 1; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (!IsFloor(cell(r, c)) || !roomAbove(r, c)) continue;
      for (int walk : {-1, 1}) {
        const int beside = c + walk;
        if (beside < 0 || beside >= columns || !open(r, beside) || !roomAbove(r, beside)) continue;
        edges.push_back({c * 16 + 8, r * 16 - 24, walk});
      }
    }
  return edges;
}

// Enters the room and brings its hero in; null when he never stands.
CInstance* EnterAndWalkIn(GameRoom& room, int32_t index) {
  GoTo(index);
  room.Step(2);
  return GameRoom::RoomIndex() == index ? WalkIn(room) : nullptr;
}

// Drops the hero into each pit of the room's map that he reaches from
// where he walks in, and then puts him standing on each of the edges to
// walk off it: within a bounded number of steps he must die and come
// back, or be put back and walk in, or leave the room, and in the end
// stand on ground with the controls free. Answers the drops that leave him
// falling or held, each with the room's name and the position.
std::vector<std::string> Sweep(GameRoom& room, const Laid& laid, const rooms::RoomMap& map,
                               const std::vector<Drop>* edges = nullptr, int* walkedOff = nullptr) {
  constexpr int kStepsADrop = 900;
  // A walk-off has taken him over the edge within this many steps, or
  // something stops him on it.
  constexpr int kStepsAWalk = 60;
  std::vector<std::string> faults;
  CInstance* hero = EnterAndWalkIn(room, laid.room);
  if (!hero) return {std::string(laid.name) + ": the hero never stands to start the sweep"};
  // In the flight rooms the hero flies over everything: no pit to fall in.
  if (GameRoom::Var(hero, slot::fly) != 0) return faults;
  std::vector<Drop> drops = PitDrops(map, int(hero->x) / 16);
  if (edges) drops.insert(drops.end(), edges->begin(), edges->end());
  for (const Drop& d : drops) {
    if (!hero || GameRoom::RoomIndex() != laid.room) hero = EnterAndWalkIn(room, laid.room);
    if (!hero) return faults;
    GameRoom::SetVar(hero, slot::hp, 5);
    game::SetBuiltinReal(hero, game::bvar::x, d.x);
    game::SetBuiltinReal(hero, game::bvar::y, d.y);
    game::SetBuiltinReal(hero, game::bvar::hspeed, 0);
    game::SetBuiltinReal(hero, game::bvar::vspeed, 0);
    game::SetBuiltinReal(hero, game::bvar::gravity, 0.5);
    const int32_t key = d.walk < 0 ? os::VK_LEFT : os::VK_RIGHT;
    bool walking = d.walk != 0, settled = false;
    if (walking) room.Hold(key);
    for (int i = 0; i < kStepsADrop && !settled; ++i) {
      ReadBoxes(room);
      room.Step(1);
      if (GameRoom::RoomIndex() != laid.room) break;
      hero = room.First(obj::o_player);
      const bool standing = hero && GameRoom::Var(hero, slot::win) == 0 && hero->gravity == 0 &&
                            hero->vspeed == 0 && hero->y < float(map.height);
      if (!walking) {
        settled = standing;
        continue;
      }
      // The walk ends once he is past the edge and off the ground, or at
      // its bound; only after it does standing count.
      const bool off = hero && !standing && (hero->x - float(d.x)) * float(d.walk) > 16;
      if (off || i + 1 >= kStepsAWalk) {
        room.Release(key);
        walking = false;
        if (off && walkedOff) ++*walkedOff;
      }
    }
    if (walking) room.Release(key);
    if (GameRoom::RoomIndex() != laid.room) {
      hero = nullptr;
      continue;
    }
    if (!settled) {
      std::ostringstream what;
      what << laid.name << ": " << (d.walk ? (d.walk < 0 ? "walked left off " : "walked right off ") : "dropped at ")
           << d.x << "," << d.y << " the hero ";
      if (hero)
        what << "is at " << hero->x << "," << hero->y << " with win " << GameRoom::Var(hero, slot::win)
             << " and vspeed " << hero->vspeed << " after " << kStepsADrop << " steps";
      else
        what << "is gone after " << kStepsADrop << " steps";
      faults.push_back(what.str());
      hero = nullptr;
    }
  }
  return faults;
}

// The image the first test built, booted again at its test room with the
// keys set.
std::unique_ptr<GameRoom> BootBuilt() {
  if (BuiltImage().empty()) {
    GameRoom built(kSystemRoom, SystemRoom());
    if (!built.Started()) return nullptr;
    BuiltImage() = built.Image();
    BuiltTestRoom() = built.TestRoom();
  }
  auto room = std::make_unique<GameRoom>(BuiltImage(), BuiltTestRoom());
  if (!room->Started()) return nullptr;
  SetKeys();
  room->Step(3);
  return room;
}

// Whether the two instances' boxes meet, as they stand now.
bool Touching(CInstance* a, CInstance* b) {
  a->Compute_BoundingBox();
  b->Compute_BoundingBox();
  return a->bbox_left <= b->bbox_right && b->bbox_left <= a->bbox_right && a->bbox_top <= b->bbox_bottom &&
         b->bbox_top <= a->bbox_bottom;
}

// The walker nearest the hero.
CInstance* NearestWalker(GameRoom& room, CInstance* hero) {
  CInstance* nearest = nullptr;
  for (CInstance* w : room.All(obj::o_plodkin))
    if (!nearest || std::abs(w->x - hero->x) < std::abs(nearest->x - hero->x)) nearest = w;
  return nearest;
}

// Outside, the hero reads his first line where the first walker comes along
// the floor into him. However it stands as the box closes (still coming, at
// his side, right inside him, half through him, or inside him with the box
// held away by the second key), letting him go does not put him in the
// after-hit state (no hurt, no blink), and then, standing still for ten
// seconds, he is hurt exactly when a walker meets him that did not touch
// him while he read, or when the one that did has left him and comes back;
// never while it goes on through him.
TEST(LaidOutRooms, AWalkerThatCameIntoTheReadingHeroHurtsHimOnlyWhenItComesBack) {
  std::unique_ptr<GameRoom> booted = BootBuilt();
  ASSERT_TRUE(booted);
  GameRoom& room = *booted;
  struct Case {
    const char* moment;
    double gap;  // the walker's x less the hero's as the box closes
    bool skip;   // closed by holding the second key, not by the confirm key
  };
  int cameBack = 0;
  for (const Case c : {Case{"still coming", 40, false}, Case{"at his side", 18, false}, Case{"inside", 0, false},
                       Case{"half through", -14, false}, Case{"inside, skipped", 0, true}}) {
    SCOPED_TRACE(c.moment);
    GoTo(rm::rm_outside1);
    room.Step(2);
    ASSERT_EQ(GameRoom::RoomIndex(), rm::rm_outside1);
    CInstance* hero = nullptr;
    for (int i = 0; i < 400 && !hero; ++i) {
      room.Step(1);
      CInstance* h = room.First(obj::o_player);
      if (h && GameRoom::Var(h, slot::win) == 0 && h->gravity == 0) hero = h;
    }
    ASSERT_NE(hero, nullptr) << "the walk-in never ended";
    GameRoom::SetVar(hero, slot::hp, 5);
    room.Hold(os::VK_RIGHT);
    for (int i = 0; i < 200 && room.Count(obj::o_textmessage) == 0; ++i) room.Step(1);
    room.Release(os::VK_RIGHT);
    CInstance* box = room.First(obj::o_textmessage);
    ASSERT_NE(box, nullptr) << "no box on the way";
    // The page typed out, waiting, while the walker comes into him.
    CInstance* walker = NearestWalker(room, hero);
    ASSERT_NE(walker, nullptr);
    ASSERT_GT(walker->x, hero->x + c.gap + 30) << "the walker is already here";
    bool touchedWhileHeld = false;
    for (int i = 0; i < 900 && (GameRoom::Var(box, slot::done) < 1 || walker->x - hero->x > c.gap + (c.skip ? 30 : 0));
         ++i) {
      room.Step(1);
      touchedWhileHeld = touchedWhileHeld || Touching(hero, walker);
    }
    ASSERT_EQ(GameRoom::Var(hero, slot::win), -1);
    if (c.skip)
      room.Hold('X');
    else
      room.Press(kJump);
    for (int i = 0; i < 40 && GameRoom::Live(box); ++i) {
      room.Step(1);
      if (GameRoom::Live(box)) touchedWhileHeld = touchedWhileHeld || Touching(hero, walker);
    }
    room.Release('X');
    ASSERT_FALSE(GameRoom::Live(box));
    EXPECT_NEAR(walker->x - hero->x, c.gap, 2);
    EXPECT_EQ(touchedWhileHeld, c.gap < 30);
    // Let go: in control, unhurt, not blinking, no hurt state running.
    EXPECT_EQ(GameRoom::Var(hero, slot::win), 0);
    EXPECT_EQ(GameRoom::Var(hero, slot::hurt), 0);
    EXPECT_LE(hero->alarm[0], 0);
    EXPECT_EQ(GameRoom::Var(hero, slot::hp), 5) << "hit as the box closed";
    // Ten seconds standing still: the step of each meeting with a walker
    // after a step apart, and of the hit.
    bool apart = !touchedWhileHeld, met = false;
    int meeting = -1, hit = -1;
    for (int i = 0; i < 600 && hit < 0; ++i) {
      room.Step(1);
      ASSERT_EQ(GameRoom::RoomIndex(), rm::rm_outside1);
      bool touching = false;
      for (CInstance* w : room.All(obj::o_plodkin)) touching = touching || Touching(hero, w);
      if (touching && apart && meeting < 0) meeting = i;
      if (touching) met = true;
      apart = apart || !touching;
      if (GameRoom::Var(hero, slot::hp) < 5) hit = i;
      else EXPECT_EQ(GameRoom::Var(hero, slot::hurt), 0) << "step " << i;
    }
    ASSERT_TRUE(met);
    ASSERT_GE(hit, 0) << "never hit in ten seconds";
    ASSERT_GE(meeting, 0) << "hit at step " << hit << " with no meeting after the walker left him";
    // The collision of the step the two meet hurts him.
    EXPECT_EQ(hit, meeting);
    EXPECT_EQ(GameRoom::Var(hero, slot::hp), 4);
    EXPECT_EQ(GameRoom::Var(hero, slot::hurt), 1);
    cameBack += touchedWhileHeld;
  }
  EXPECT_EQ(cameBack, 4);
}

// The rooms the sweeps play: drawn from a map, with a hero placed or made
// by the time machine or the pipe's traveller. The memory's walk-in ends in
// its scene, which holds the hero.
bool Swept(const Laid& laid, const rooms::RoomMap& map) {
  bool hasHero = laid.room == rm::rm_town_past || laid.room == rm::rm_sewer1;
  for (const RoomInstanceDef& rec : Room_Data(laid.room)->instanceRecords) hasHero |= rec.object == obj::o_player;
  return hasHero && !map.rows.empty() && laid.room != rm::rm_memories;
}

// The edges a small map gives: both ends of a ledge in the air, and the
// ground's edge that has room above it; not the ground's edge under the
// ledge, nor the map's borders, nor beside a barrier cell.
TEST(LaidOutRooms, TheLedgeSweepWalksOffEachEdgeWithRoomAboveIt) {
  rooms::RoomMap map;
  map.rows = {
      ".........",
      "..==.....",
      ".........",
      "#..####%#",
  };
  struct Edge {
    int x, y, walk;
  };
  const Edge want[] = {{40, -8, -1}, {56, -8, 1}, {8, 24, 1}};
  const std::vector<Drop> got = LedgeEdges(map);
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].walk, want[i].walk) << i;
  }
}

// Every eighth edge of a room's map, in map order from an offset that moves
// on with each room, so that every room walks some and the whole sweep
// stays cheap under the sanitizers; GG_LEDGE_SWEEP=all walks every edge.
std::vector<Drop> SampledEdges(const rooms::RoomMap& map, size_t roomOrder) {
  constexpr size_t kStride = 8;
  std::vector<Drop> edges = LedgeEdges(map);
  const char* all = std::getenv("GG_LEDGE_SWEEP");
  if (all && std::string(all) == "all") return edges;
  std::vector<Drop> sampled;
  for (size_t i = roomOrder % kStride; i < edges.size(); i += kStride) sampled.push_back(edges[i]);
  if (sampled.empty() && !edges.empty()) sampled.push_back(edges.back());
  return sampled;
}

// Every room's pits and ledges take the hero back to ground he controls,
// out of the room, or to his death and back. The old rm_forest1, whose
// wall over the raft was a block above the room, leaves him falling for
// ever behind the raft: the sweep names it.
TEST(LaidOutRooms, APlayerDroppedIntoAnyPitOrOffAnyLedgeOfAnyRoomStandsAgainWithTheControls) {
  std::unique_ptr<GameRoom> booted = BootBuilt();
  ASSERT_TRUE(booted);
  GameRoom& room = *booted;
  int drops = 0, edges = 0, walkedOff = 0;
  for (size_t order = 0; order < std::size(kRooms); ++order) {
    const Laid& laid = kRooms[order];
    const rooms::RoomMap map = ReadMap(laid.name);
    if (!Swept(laid, map)) continue;
    drops += int(PitDrops(map, 0).size());
    const std::vector<Drop> ledges = SampledEdges(map, order);
    edges += int(ledges.size());
    for (const std::string& fault : Sweep(room, laid, map, &ledges, &walkedOff)) ADD_FAILURE() << fault;
  }
  EXPECT_GT(drops, 0);
  // Most walks take him over the edge; a walker in the way or a block
  // beside the edge stops some.
  EXPECT_GT(edges, 40);
  EXPECT_GT(walkedOff, edges * 2 / 3);

  // The old forest room: the wall one cell high, its column open.
  rooms::RoomMap old = ReadMap("rm_forest1");
  for (std::string& row : old.rows) std::replace(row.begin(), row.end(), '%', '.');
  CRoom* forest = Room_Data(rm::rm_forest1);
  RoomInstanceDef* wall = nullptr;
  for (RoomInstanceDef& rec : forest->instanceRecords)
    if (rec.object == obj::o_solid && rec.x == 144 && rec.y == -160) wall = &rec;
  ASSERT_NE(wall, nullptr);
  wall->yscale = 1;
  const Laid* laidForest = nullptr;
  for (const Laid& laid : kRooms)
    if (laid.room == rm::rm_forest1) laidForest = &laid;
  const std::vector<std::string> faults = Sweep(room, *laidForest, old);
  wall->yscale = 22;
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("rm_forest1: dropped at "), std::string::npos) << faults[0];
}

// Whether the band of rows holds pixels of more than one colour.
bool Varied(const std::vector<uint32_t>& words, int width, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x)
      if ((words[size_t(y * width + x)] & 0xFFFFFF) != (words[size_t(y * width)] & 0xFFFFFF)) return true;
  return false;
}

TEST(LaidOutRooms, RoomsOfEachActAreDrawnInTheWindow) {
  std::vector<uint8_t> image = BuiltImage();
  if (image.empty()) {
    GameRoom built(kSystemRoom, SystemRoom());
    ASSERT_TRUE(built.Started());
    image = built.Image();
  }
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    FAIL() << "SDL video could not start: " << e.what();
  }
  h->BindDescriptor(CompiledGame_FillDescriptor);
  h->Boot("", image);
  g_Frame.frameLimit = false;
  ASSERT_NE(g_pGpuDevice, nullptr);
  SetKeys();
  h->RunFrames(3);
  // A room of each act: the README's pictures.
  for (auto [room, name] : {std::pair{rm::rm_outside1, "rm_outside1"}, std::pair{rm::rm_lab1, "rm_lab1"},
                            std::pair{rm::rm_town_past, "rm_town_past"}, std::pair{rm::rm_dream1, "rm_dream1"},
                            std::pair{rm::rm_forest2, "rm_forest2"}, std::pair{rm::rm_theplace1, "rm_theplace1"}}) {
    SCOPED_TRACE(name);
    GoTo(room);
    h->RunFrames(90);
    for (CInstance* i = Run_Room->active.head; i; i = i->next)
      if (i->object_index == obj::o_textmessage) Command_DestroyInstance(i);
    h->RunFrames(2);
    ASSERT_EQ(Run_RoomIndex, room);
    int width = 0, height = 0;
    std::vector<uint32_t> words;
    ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&width, &height, &words), os::kGpuOk);
    ASSERT_EQ(width, 852);
    ASSERT_EQ(height, 480);
    // The ground's tiles fill the bottom of the picture with more than one colour.
    EXPECT_TRUE(Varied(words, width, 420, 480));
    if (const char* folder = std::getenv("GG_WRITE_SCREENSHOT"))
      RunnerHarness::WritePicture(std::string(folder) + "/" + name + ".png", words, width, height);
  }
  h->EndPass();
}

}  // namespace
