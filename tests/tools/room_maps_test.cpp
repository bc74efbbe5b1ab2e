// The room maps: a small map read and written with its ids, tiles and
// solids, and the faults a map can hold, each refused with its file, line
// and reason.
#include <gtest/gtest.h>

#include <sstream>

#include <string>

#include "rooms/room_maps.h"

namespace {

// A placed instance with code, as the manifest gives it.
manifest::InstanceCode Coded(int id, const std::string& object, int x, int y) {
  manifest::InstanceCode code;
  code.code_id = id;
  code.object = object;
  code.has_position = true;
  code.x = x;
  code.y = y;
  return code;
}

// A manifest of two rooms; the second has one placed instance with code.
manifest::GameManifest TwoRooms() {
  manifest::GameManifest m;
  manifest::RoomEntry a;
  a.index = 3;
  a.name = "rm_a";
  manifest::RoomEntry b;
  b.index = 4;
  b.name = "rm_b";
  b.instances.push_back(Coded(700, "o_player", -16, 16));
  m.rooms = {a, b};
  return m;
}

// 64 x 48: four columns, three rows.
const std::string kRoomA =
    "room rm_a\nsize 64 48\ncolour 0x241C1A\nview follow\ntiles tl_cave\n"
    "background 0 bg_cave 0 32 1 1 0 0 0 0\n"
    "instances 4\ncount o_solid 1 o_solidtop 1 o_coin 2\n"
    "place o_solid 0 32 4 1\nplace o_solidtop 48 16\nlegend c o_coin 4 2\n"
    "map\n.c..\nc..=\n####\n";
const std::string kRoomB = "room rm_b\nsize 64 48\ncolour 0xFFFFFF\nview card\ninstances 1\ncode 700 -16 16\n";

bool Read(const std::string& text, rooms::RoomMap* out, std::string* fault) {
  return rooms::RoomMaps_ReadRoom(text, "a.map", out, fault);
}

std::string WriteFault(const std::string& a, const std::string& b = kRoomB) {
  rooms::RoomMap ra, rb;
  std::string fault, out;
  EXPECT_TRUE(Read(a, &ra, &fault)) << fault;
  EXPECT_TRUE(Read(b, &rb, &fault)) << fault;
  EXPECT_FALSE(rooms::RoomMaps_Write({ra, rb}, TwoRooms(), 100, 10000001, &out, &fault));
  return fault;
}

TEST(RoomMaps, AMapBecomesItsRoomBlockWithIdsInRoomOrderAndTilesByTheirOpenSides) {
  rooms::RoomMap a, b;
  std::string fault, out;
  ASSERT_TRUE(Read(kRoomA, &a, &fault)) << fault;
  ASSERT_TRUE(Read(kRoomB, &b, &fault)) << fault;
  ASSERT_TRUE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 10000001, &out, &fault)) << fault;
  const std::string expectA =
      "room rm_a\n  size 64 48\n  speed 60\n  colour 0x241C1A\n"
      "  background 0 bg_cave 0 32 1 1 0 0 0 0\n"
      "  view 0 0 0 426 240 0 0 852 480 o_hud 213 120 -1 -1\n"
      "  instance 0 32 o_solid 100 -1 4 1 4294967295 0 -1\n"
      "  instance 48 16 o_solidtop 101\n"
      "  instance 20 2 o_coin 102\n"
      "  instance 4 18 o_coin 103\n"
      "  tile 48 16 tl_cave 0 32 16 8 -1 10000001\n"
      "  tile 0 32 tl_cave 0 48 64 16 -1 10000002\n";
  EXPECT_NE(out.find(expectA), std::string::npos) << out;
  // The second room's one instance restates the manifest's, with its code
  // and the next id; a card follows at most 6 px a step.
  EXPECT_NE(out.find("room rm_b\n  size 64 48\n  speed 60\n  colour 0xFFFFFF\n"
                     "  view 0 0 0 426 240 0 0 852 480 o_hud 213 120 6 6\n"
                     "  instance -16 16 o_player 104 700\n"),
            std::string::npos)
      << out;
}

// 112 x 96: a ledge six cells long over ground seven cells wide, four deep.
const std::string kLedgeOverGround =
    "room rm_a\nsize 112 96\ncolour 0\nview still\ntiles tl_cave\ninstances 2\ncount o_solid 1 o_solidtop 1\n"
    "place o_solid 0 32 7 4\nplace o_solidtop 0 16 6 1\n"
    "map\n.......\n======.\n#######\n#######\n#######\n#######\n";

// Runs of like cells become one tile from the set's long pieces, at most
// four cells a way; what is left over keeps its one-cell tile.
TEST(RoomMaps, RunsOfLikeGroundCellsAreDrawnAsOneLargerTile) {
  rooms::RoomMap a, b;
  std::string fault, out;
  ASSERT_TRUE(Read(kLedgeOverGround, &a, &fault)) << fault;
  ASSERT_TRUE(Read(kRoomB, &b, &fault)) << fault;
  ASSERT_TRUE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 1, &out, &fault)) << fault;
  const std::string tiles = out.substr(out.find("  tile"), out.find("\nroom rm_b") - out.find("  tile"));
  EXPECT_EQ(tiles,
            // the ledge: its left end, then its middle (four cells), its right end
            "  tile 0 16 tl_cave 0 32 16 8 -1 1\n"
            "  tile 16 16 tl_cave 0 128 64 8 -1 2\n"
            "  tile 80 16 tl_cave 32 32 16 8 -1 3\n"
            // the top: seven cells as one long top and three single ones
            "  tile 0 32 tl_cave 0 48 64 16 -1 4\n"
            "  tile 64 32 tl_cave 0 48 48 16 -1 5\n"
            // the inside under it: one square of four by three, one of three by three
            "  tile 0 48 tl_cave 0 64 64 48 -1 6\n"
            "  tile 64 48 tl_cave 0 64 48 48 -1 7\n")
      << out;
}

// The game's tile total: the larger tiles give up a cell at a time, in turn,
// until the rooms hold exactly that many; more tiles than the total, or too
// few cells to reach it, is refused; with a room not laid out, no total.
TEST(RoomMaps, TheRoomsAreMadeToHoldTheGamesTileTotal) {
  rooms::RoomMap a, b;
  std::string fault, out;
  ASSERT_TRUE(Read(kLedgeOverGround, &a, &fault)) << fault;
  ASSERT_TRUE(Read(kRoomB, &b, &fault)) << fault;
  auto tiles = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  tile ", 0) == 0) lines.push_back(line);
    return lines;
  };
  // Seven tiles as drawn; asked for ten, the pieces in turn give up a cell:
  // the ledge's middle and each of the two tops its last one; the ids
  // still run in the order of the places.
  ASSERT_TRUE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 1, &out, &fault, 10)) << fault;
  EXPECT_EQ(tiles(out), (std::vector<std::string>{
                            "  tile 0 16 tl_cave 0 32 16 8 -1 1",
                            "  tile 16 16 tl_cave 0 128 48 8 -1 2",
                            "  tile 64 16 tl_cave 16 32 16 8 -1 3",
                            "  tile 80 16 tl_cave 32 32 16 8 -1 4",
                            "  tile 0 32 tl_cave 0 48 48 16 -1 5",
                            "  tile 48 32 tl_cave 16 0 16 16 -1 6",
                            "  tile 64 32 tl_cave 0 48 32 16 -1 7",
                            "  tile 96 32 tl_cave 16 0 16 16 -1 8",
                            "  tile 0 48 tl_cave 0 64 64 48 -1 9",
                            "  tile 64 48 tl_cave 0 64 48 48 -1 10",
                        }));
  // Every cell its own tile at most: 6 ledge cells and 28 ground cells.
  ASSERT_TRUE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 1, &out, &fault, 34)) << fault;
  EXPECT_EQ(tiles(out).size(), 34u);
  EXPECT_FALSE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 1, &out, &fault, 35));
  EXPECT_EQ(fault, "the rooms hold at most 34 tiles, fewer than the game's 35");
  EXPECT_FALSE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 1, &out, &fault, 6));
  EXPECT_EQ(fault, "the rooms hold 7 tiles, more than the game's 6");
  rooms::RoomMap unlaidB;
  unlaidB.name = "rm_b";
  unlaidB.unlaid = true;
  unlaidB.total = 1;
  ASSERT_TRUE(rooms::RoomMaps_Write({a, unlaidB}, TwoRooms(), 100, 1, &out, &fault, 6)) << fault;
  EXPECT_EQ(tiles(out).size(), 7u);
}

TEST(RoomMaps, TheTileOfAGroundCellFollowsItsOpenSides) {
  struct Case {
    char cell;
    bool up, left, right, down;
    int column, row;
  } cases[] = {
      {'#', true, true, false, false, 0, 0}, {'#', true, false, false, false, 1, 0},
      {'#', true, false, true, false, 2, 0}, {'#', true, true, true, false, 3, 0},
      {'#', false, true, false, false, 0, 1}, {'#', false, false, true, false, 2, 1},
      {'#', false, false, false, true, 3, 2}, {'#', false, false, false, false, 1, 1},
      {'=', true, true, false, true, 0, 2},  {'=', true, false, false, true, 1, 2},
      {'=', true, false, true, true, 2, 2},
  };
  for (const Case& c : cases) {
    int column = -1, row = -1;
    rooms::RoomMaps_TileFor(c.cell, c.up, c.left, c.right, c.down, 0, &column, &row);
    EXPECT_EQ(column, c.column) << c.cell << c.up << c.left << c.right << c.down;
    EXPECT_EQ(row, c.row) << c.cell << c.up << c.left << c.right << c.down;
  }
}

TEST(RoomMaps, BadSourcesAreRefusedWithTheirLineAndReason) {
  struct Case {
    std::string text, fault;
  } cases[] = {
      {"size 64 48\n", "a.map:1: the file starts with its room line"},
      {"room rm_a\nsize 0 48\n", "a.map:2: a size line is"},
      {"room rm_a\nsize 64 99999999999999999999\n", "a.map:2: a size line is"},
      {"room rm_a\nview sideways\n", "a.map:2: a view line is"},
      {"room rm_a\ncount o_coin\n", "a.map:2: a count line is"},
      {"room rm_a\ncount o_coin 2 o_coin 1\n", "a.map:2: counted twice: o_coin"},
      {"room rm_a\ncode 700 1\n", "a.map:2: a code line is"},
      {"room rm_a\nplace o_coin 1 2 0 1\n", "a.map:2: a place line is"},
      {"room rm_a\nlegend = o_coin\n", "a.map:2: '=' is a ground or open cell"},
      {"room rm_a\nlegend c o_coin\nlegend c o_brick\n", "a.map:3: 'c' is in the legend twice"},
      {"room rm_a\nwhatever\n", "a.map:2: unknown line: whatever"},
      {"room rm_a\nsize 64 48\ncolour 0\ninstances 0\ntiles t\nmap\n....\n....\n", "a.map:7: the map has 2 rows"},
      {"room rm_a\nsize 64 48\ncolour 0\ninstances 0\ntiles t\nmap\n....\n.....\n....\n", "a.map:8: the row has 5 cells"},
      {"room rm_a\nsize 64 48\ncolour 0\ninstances 0\ntiles t\nmap\n....\n..z.\n....\n", "a.map:8: 'z' in column 3"},
      {"room rm_a\nsize 64 48\ncolour 0\ninstances 0\nmap\n....\n....\n....\n", "a.map:6: a map needs a tiles line"},
      {"room rm_a\nsize 64 48\ncolour 0\n", "a.map:3: no instances line"},
  };
  for (const Case& c : cases) {
    rooms::RoomMap m;
    std::string fault;
    EXPECT_FALSE(Read(c.text, &m, &fault)) << c.text;
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.text << " gave: " << fault;
  }
  // A negative scale mirrors a figure; it is read as it stands.
  rooms::RoomMap m;
  std::string fault;
  ASSERT_TRUE(Read(kRoomB + "place o_mrtodd 528 192 -1 1\n", &m, &fault)) << fault;
  ASSERT_EQ(m.placed.size(), 1u);
  EXPECT_EQ(m.placed[0].xscale, -1);
  EXPECT_EQ(m.placed[0].yscale, 1);
}

TEST(RoomMaps, ARoomThatDiffersFromItsCountsOrItsManifestOrWhoseSolidsAreNotItsGroundIsRefused) {
  auto with = [](const std::string& from, const std::string& to) {
    std::string s = kRoomA;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  EXPECT_EQ(WriteFault(with("o_coin 2", "o_coin 3")),
            "a.map: rm_a: the placed instances differ from the count line: o_coin 2 (counted 3)");
  EXPECT_EQ(WriteFault(with("count o_solid 1 ", "count o_brick 1 o_solid 1 ")),
            "a.map: rm_a: the placed instances differ from the count line: o_brick 0 (counted 1)");
  EXPECT_EQ(WriteFault(with("instances 4", "instances 5")),
            "a.map: rm_a: the room holds 4 instances, its instances line says 5");
  EXPECT_EQ(WriteFault(with("place o_solid 0 32 4 1", "place o_solid 0 32 3 1")),
            "a.map:15: the ground in column 4 lies under no o_solid");
  EXPECT_EQ(WriteFault(with("place o_solid 0 32 4 1", "place o_solid 0 16 4 2")),
            "a.map:9: the o_solid at 0,16 covers the open cell in column 1 of map row 2");
  EXPECT_EQ(WriteFault(with("place o_solidtop 48 16", "place o_solidtop 32 16")),
            "a.map:10: the o_solidtop at 32,16 covers the open cell in column 3 of map row 2");
  EXPECT_EQ(WriteFault(kRoomA, "room rm_b\nsize 64 48\ncolour 0\ninstances 1\ncode 701 -16 16\n"),
            "a.map:5: code 701 where the manifest's record order has 700");
  EXPECT_EQ(WriteFault(kRoomA, "room rm_b\nsize 64 48\ncolour 0\ninstances 1\ncode 700 0 16\n"),
            "a.map:5: code 700 is at -16,16 in the manifest");
  EXPECT_EQ(WriteFault(kRoomA, "room rm_b\nsize 64 48\ncolour 0\ninstances 1\ncode 700 -16 16 1 3\n"),
            "a.map:5: code 700 is placed at scale 1 x 3, the manifest's scale is 1 x 1");
  EXPECT_EQ(WriteFault(kRoomA, "room rm_b\nsize 64 48\ncolour 0\ninstances 0\n"),
            "a.map: rm_b: the manifest gives 1 placed instances with code, the map 0");
  EXPECT_EQ(WriteFault(kRoomA, with("room rm_a", "room rm_c")), "a.map: rm_c: no such room in the manifest");
  // Rooms out of their order.
  rooms::RoomMap ra, rb;
  std::string fault, out;
  ASSERT_TRUE(Read(kRoomA, &ra, &fault));
  ASSERT_TRUE(Read(kRoomB, &rb, &fault));
  EXPECT_FALSE(rooms::RoomMaps_Write({rb, ra}, TwoRooms(), 100, 1, &out, &fault));
  EXPECT_EQ(fault, "a.map: rm_a: the maps are not in room order");
}

// A coded instance whose record gives it a scale (a wall reaching down from
// above the room, a tall zone) is refused when its map leaves the scale out
// or gives another, and written with it when the map agrees.
TEST(RoomMaps, ACodedInstanceMustBePlacedAtTheManifestsScale) {
  manifest::GameManifest m = TwoRooms();
  m.rooms[1].instances[0].xscale = 1;
  m.rooms[1].instances[0].yscale = 22;
  const struct {
    const char* code;
    const char* fault;  // empty: written
  } kCases[] = {
      {"code 700 -16 16\n", "a.map:5: code 700 is placed at scale 1 x 1, the manifest's scale is 1 x 22"},
      {"code 700 -16 16 22 1\n", "a.map:5: code 700 is placed at scale 22 x 1, the manifest's scale is 1 x 22"},
      {"code 700 -16 16 1 22\n", ""},
  };
  for (const auto& c : kCases) {
    rooms::RoomMap ra, rb;
    std::string fault, out;
    ASSERT_TRUE(Read(kRoomA, &ra, &fault)) << fault;
    ASSERT_TRUE(Read(std::string("room rm_b\nsize 64 48\ncolour 0\ninstances 1\n") + c.code, &rb, &fault)) << fault;
    const bool written = rooms::RoomMaps_Write({ra, rb}, m, 100, 10000001, &out, &fault);
    EXPECT_EQ(written, *c.fault == '\0') << c.code;
    if (!written) {
      EXPECT_EQ(fault, c.fault) << c.code;
    }
    else EXPECT_NE(out.find(" o_player 104 700 1 22 "), std::string::npos) << out;
  }
}

}  // namespace

namespace {

// A room the index names by its count only writes nothing, but the rooms
// after it take their ids after its instances.
TEST(RoomMaps, AnUnlaidRoomOfTheIndexTakesItsShareOfTheIds) {
  rooms::MapIndex index;
  std::string fault, out;
  ASSERT_TRUE(rooms::RoomMaps_ReadIndex("first_instance 100\nunlaid rm_a 5\nroom b.map\n", "index", &index, &fault))
      << fault;
  ASSERT_EQ(index.entries.size(), 2u);
  EXPECT_TRUE(index.entries[0].file.empty());
  EXPECT_EQ(index.entries[0].room, "rm_a");
  EXPECT_EQ(index.entries[0].instances, 5);
  EXPECT_EQ(index.entries[1].file, "b.map");
  EXPECT_FALSE(rooms::RoomMaps_ReadIndex("unlaid rm_a\n", "index", &index, &fault));
  EXPECT_FALSE(rooms::RoomMaps_ReadIndex("unlaid rm_a -1\n", "index", &index, &fault));

  rooms::RoomMap a, b;
  a.file = "index";
  a.name = "rm_a";
  a.total = 5;
  a.unlaid = true;
  ASSERT_TRUE(Read(kRoomB, &b, &fault)) << fault;
  ASSERT_TRUE(rooms::RoomMaps_Write({a, b}, TwoRooms(), 100, 10000001, &out, &fault)) << fault;
  EXPECT_EQ(out.find("room rm_a"), std::string::npos) << out;
  EXPECT_NE(out.find("o_player 105 700"), std::string::npos) << out;

  // An unlaid room cannot hold fewer instances than the manifest gives it
  // with code.
  rooms::RoomMap unlaidB;
  unlaidB.file = "index";
  unlaidB.name = "rm_b";
  unlaidB.unlaid = true;
  EXPECT_FALSE(rooms::RoomMaps_Write({unlaidB}, TwoRooms(), 100, 10000001, &out, &fault));
  EXPECT_NE(fault.find("rm_b"), std::string::npos) << fault;
}

TEST(RoomMaps, APersistentRoomIsWrittenPersistent) {
  rooms::RoomMap b;
  std::string fault, out;
  ASSERT_TRUE(Read(kRoomB + "persistent\n", &b, &fault)) << fault;
  ASSERT_TRUE(rooms::RoomMaps_Write({b}, TwoRooms(), 100, 10000001, &out, &fault)) << fault;
  EXPECT_NE(out.find("colour 0xFFFFFF\n  persistent 1\n"), std::string::npos) << out;
  ASSERT_TRUE(Read(kRoomB, &b, &fault)) << fault;
  ASSERT_TRUE(rooms::RoomMaps_Write({b}, TwoRooms(), 100, 10000001, &out, &fault)) << fault;
  EXPECT_EQ(out.find("persistent"), std::string::npos) << out;
  EXPECT_FALSE(Read(kRoomB + "persistent 1\n", &b, &fault));
}

}  // namespace

namespace {

// A room whose two solids carry creation code: a barrier on a '%' cell,
// which its code may remove, and a wall on ground.
manifest::GameManifest BarrierRoom() {
  manifest::GameManifest m;
  manifest::RoomEntry r;
  r.index = 3;
  r.name = "rm_a";
  r.instances = {Coded(700, "o_solid", 32, 16), Coded(701, "o_solid", 0, 0)};
  r.instances[1].yscale = 2;
  m.rooms = {r};
  return m;
}

// 64 x 48: the barrier at 32,16 stands on the floor; the wall with code
// fills the left column above it.
const std::string kBarrierRoom =
    "room rm_a\nsize 64 48\ncolour 0\nview still\ntiles tl_cave\ninstances 3\ncount o_solid 1\n"
    "code 700 32 16\ncode 701 0 0 1 2\nplace o_solid 0 32 4 1\n"
    "map\n#...\n#.%.\n####\n";

std::string BarrierFault(const std::string& text, std::string* out = nullptr) {
  rooms::RoomMap a;
  std::string fault, written;
  EXPECT_TRUE(Read(text, &a, &fault)) << fault;
  if (rooms::RoomMaps_Write({a}, BarrierRoom(), 100, 1, &written, &fault)) fault.clear();
  if (out) *out = written;
  return fault;
}

TEST(RoomMaps, ASolidWithCodeStandsOnItsBarrierCellWhichHasNoTile) {
  std::string out;
  ASSERT_EQ(BarrierFault(kBarrierRoom, &out), "");
  // The wall with code covers its ground; the barrier cell gets no tile and
  // the floor under it is drawn with its top, as under an open cell.
  EXPECT_NE(out.find("  instance 32 16 o_solid 100 700\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("tile 32 16 "), std::string::npos) << out;
  EXPECT_NE(out.find("  tile 16 32 tl_cave 0 48 48 16 -1 "), std::string::npos) << out;

  auto with = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // A barrier cell without a solid with code over it.
  EXPECT_EQ(BarrierFault(with(kBarrierRoom, "#...\n#.%.", "#..%\n#.%.")),
            "a.map:12: the barrier cell in column 4 lies under no solid with code");
  // A solid without code on the barrier cell.
  std::string placed = with(kBarrierRoom, "instances 3\ncount o_solid 1", "instances 4\ncount o_solid 2");
  placed = with(placed, "place o_solid 0 32 4 1\n", "place o_solid 0 32 4 1\nplace o_solid 32 16\n");
  EXPECT_EQ(BarrierFault(placed), "a.map:11: the o_solid at 32,16 covers the barrier cell in column 3 of map row 2 "
                                  "(only a solid with code stands on one)");
  // A solid with code over an open cell.
  EXPECT_EQ(BarrierFault(with(kBarrierRoom, "#.%.", "#...")),
            "a.map:8: the o_solid at 32,16 covers the open cell in column 3 of map row 2");
}

}  // namespace
