// Room maps: the readable sources of the game's room layouts. A map is a
// picture of the room in 16x16 cells, one character a cell, with a legend
// for the characters that place objects; the ground cells become tiles of
// the room's tile set, chosen by their open sides. The instances with
// creation code restate the manifest's placed instances, and a count line
// states how many instances of each object the room holds besides them.
//
//   room rm_cave1
//   size 1200 240
//   colour 0x241C1A
//   persistent                       # only in a room kept as it was left
//   view follow                      # follow | card (follow, at most 6 px a step) | still
//   background 0 bg_cave_b 0 32 1 1 0 0 0 0
//   tiles tl_cave                    # the tile set of '#' and '=' cells
//   instances 45                     # every placed instance of the room
//   count o_solid 12 o_coin 9 ...    # the instances without code, per object
//   code 603 -16 192                 # code id, x, y [xscale yscale], in record order
//   place o_solid 0 208 75 2         # object, x, y [xscale yscale] (-1 mirrors a figure)
//   legend c o_coin [dx dy]          # a map character that places an object
//   map                              # then one row per 16 px of height
//   ..........c.....
//   ################
//
// '#' is ground (a solid wall or floor), '=' a ledge that can be jumped
// through from below, '.' and ' ' are open. Every '#' must lie under an
// o_solid and every '=' under an o_solidtop (or a solid), and no solid may
// cover an open cell of the map: the solids are exactly the drawn ground.
// '%' is a barrier cell: open, without a tile, and covered by a solid with
// creation code (a code line), whose code gives it a look of its own or
// removes it again, such as a barrier that opens later. Only such a solid
// may cover one, and every '%' must lie under one (its 16 px cells at its
// scale). A solid with code may also stand on ground like any other.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace rooms {

struct Placed {
  std::string object;
  int x = 0, y = 0;
  double xscale = 1, yscale = 1;
  int code = -1;
  int line = 0;
};

struct LegendEntry {
  std::string object;
  int dx = 0, dy = 0;
};

struct RoomMap {
  std::string file;
  std::string name;
  int width = 0, height = 0;
  std::string colour;
  std::string view = "still";
  bool persistent = false;
  std::vector<std::string> backgrounds;  // the text after "background"
  std::string tileset;
  int total = -1;
  std::vector<std::pair<std::string, int>> counts;
  std::vector<Placed> coded;   // instances with creation code, in record order
  std::vector<Placed> placed;  // the others, place lines first, then the map's
  std::map<char, LegendEntry> legend;
  std::vector<std::string> rows;
  int mapLine = 0;  // the line of the first row
  // A room the index names by its instance count only (not laid out yet):
  // it writes nothing but takes its share of the instance ids.
  bool unlaid = false;
};

// Reads one room map. On failure returns false with "file:line: reason".
bool RoomMaps_ReadRoom(const std::string& text, const std::string& file, RoomMap* out, std::string* fault);

// The index of the maps: the first instance and tile ids and the map files
// in room order. A line "unlaid <room> <instances>" stands for a room not
// laid out yet, so that the ids of the rooms after it come out right.
struct MapIndexEntry {
  std::string file;  // empty for an unlaid room
  std::string room;  // the unlaid room's name
  int instances = 0;
};
struct MapIndex {
  int firstInstance = 100000;
  int firstTile = 10000001;
  // The game's number of tiles (0: any): once every room is laid out, the
  // larger tiles are split a cell at a time until the rooms hold that many.
  int tilesTotal = 0;
  std::vector<MapIndexEntry> entries;
};
bool RoomMaps_ReadIndex(const std::string& text, const std::string& file, MapIndex* out, std::string* fault);

// Checks the rooms against the manifest and against their own counts and
// writes their room blocks as content text, with instance and tile ids from
// the index's first ids on. On failure returns false with the room's file
// and the reason.
bool RoomMaps_Write(const std::vector<RoomMap>& rooms, const manifest::GameManifest& manifest, int firstInstance,
                    int firstTile, std::string* out, std::string* fault, int tilesTotal = 0);

// The tile of a ground cell from its open sides (column, row in the set).
void RoomMaps_TileFor(char cell, bool openUp, bool openLeft, bool openRight, bool openDown, int variant, int* column,
                      int* row);

}  // namespace rooms
