/*
 * Turns text room maps into the room blocks of the game's content text and checks them against the
 * manifest. RoomMaps_ReadIndex reads the list of maps and unlaid rooms, together with the first
 * instance id, first tile id and the game's tile total. RoomMaps_ReadRoom parses one map file:
 * header lines, coded and placed instances, a legend, and a character grid whose legend cells
 * become placed instances. RoomMaps_Write checks the rooms in manifest order, writes each room's
 * block, and lays the ground cells as tiles merged into longer pieces. When a total is set, it
 * then splits pieces until the count matches, and finally writes the tiles with consecutive ids.
 * Instance ids run across all rooms in order, unlaid ones included.
 */
#include "rooms/room_maps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace rooms {
namespace {

// One map character stands for a 16x16 pixel cell.
constexpr int kCell = 16;
constexpr int kMaxRoomSide = 16384;
constexpr int kMaxPosition = 1 << 20;
// The ground is drawn in front of what hides in it (the plants at depth 0,
// the coins and blocks never overlap it) and behind the walkers and the hero.
constexpr int kTileDepth = -1;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// Base 0 also accepts hex and octal, so "0xFF" reads as 255 and "010" as 8. The whole string must
// be consumed, and both bounds are inclusive.
bool Int(const std::string& s, long min, long max, int* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v < min || v > max) return false;
  *out = int(v);
  return true;
}

bool Real(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // A negative scale mirrors the instance (a figure facing left); 0 would
  // make it vanish and is refused.
  if (*end != 0 || !std::isfinite(v) || v == 0 || std::fabs(v) > 1024) return false;
  *out = v;
  return true;
}

// Unlike the manifest's identifiers, a name may start with a digit. It has at most 64 characters,
// and which characters count as alphanumeric follows the current C locale.
bool Name(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char ch : s)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
  return true;
}

bool Fail(const std::string& file, int line, const std::string& why, std::string* fault) {
  *fault = file + ":" + std::to_string(line) + ": " + why;
  return false;
}

// x y [xscale yscale] from w[first...].
bool Position(const std::vector<std::string>& w, size_t first, Placed* p) {
  // With only x and y given, the Placed keeps its default scales.
  if (w.size() != first + 2 && w.size() != first + 4) return false;
  if (!Int(w[first], -kMaxPosition, kMaxPosition, &p->x) || !Int(w[first + 1], -kMaxPosition, kMaxPosition, &p->y))
    return false;
  if (w.size() == first + 4 && (!Real(w[first + 2], &p->xscale) || !Real(w[first + 3], &p->yscale))) return false;
  return true;
}

bool IsGround(char c) { return c == '#'; }
bool IsLedge(char c) { return c == '='; }
bool IsBarrier(char c) { return c == '%'; }

// Default stream formatting prints at most six significant digits, so 1 prints as "1" and 0.5 as
// "0.5". Both messages and the scale fields of instance lines use it.
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

bool RoomMaps_ReadRoom(const std::string& text, const std::string& file, RoomMap* out, std::string* fault) {
  *out = RoomMap{};
  out->file = file;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  bool inMap = false;
  while (std::getline(in, line)) {
    ++n;
    // Dropping a trailing '\r' lets files with CRLF endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Once "map" has been seen, every remaining non-empty line is a grid row, read as-is and not
    // split into words. So the map must come last, and its rows may hold '#' and spaces.
    if (inMap) {
      if (line.empty()) continue;
      // mapLine is the file line of the first row. Messages about later rows count on from it.
      if (int(out->rows.size()) == 0) out->mapLine = n;
      out->rows.push_back(line);
      continue;
    }
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& k = w[0];
    if (k == "room") {
      if (w.size() != 2 || !Name(w[1])) return Fail(file, n, "a room line is: room <name>", fault);
      if (!out->name.empty()) return Fail(file, n, "a second room line: one room a file", fault);
      out->name = w[1];
    } else if (out->name.empty()) {
      return Fail(file, n, "the file starts with its room line", fault);
    } else if (k == "size") {
      if (w.size() != 3 || !Int(w[1], 1, kMaxRoomSide, &out->width) || !Int(w[2], 1, kMaxRoomSide, &out->height))
        return Fail(file, n, "a size line is: size <width> <height>, each 1 to 16384", fault);
    } else if (k == "colour") {
      int c = 0;
      if (w.size() != 2 || !Int(w[1], 0, 0xFFFFFF, &c)) return Fail(file, n, "a colour line is: colour <0xBBGGRR>", fault);
      // The colour is kept as written, for example "0xFF8000", and copied into the output
      // unchanged; Int only checks its range.
      out->colour = w[1];
    } else if (k == "persistent") {
      if (w.size() != 1) return Fail(file, n, "a persistent line is: persistent", fault);
      out->persistent = true;
    } else if (k == "view") {
      if (w.size() != 2 || (w[1] != "follow" && w[1] != "card" && w[1] != "still"))
        return Fail(file, n, "a view line is: view follow|card|still", fault);
      out->view = w[1];
    } else if (k == "background") {
      int slot = 0, v = 0;
      // The image word may be a name or a number from -1 to 1000, and the eight fields after it
      // must be whole numbers. The line is stored as text from the slot on.
      if (w.size() != 11 || !Int(w[1], 0, 7, &slot) || !(Name(w[2]) || Int(w[2], -1, 1000, &v)))
        return Fail(file, n, "a background line is: background <0-7> <name or -1> <x> <y> <htiled> <vtiled> "
                             "<hspeed> <vspeed> <stretch> <foreground>", fault);
      for (size_t i = 3; i < w.size(); ++i)
        if (!Int(w[i], -kMaxPosition, kMaxPosition, &v)) return Fail(file, n, "not a whole number: " + w[i], fault);
      std::string rest;
      for (size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];
      out->backgrounds.push_back(rest);
    } else if (k == "tiles") {
      if (w.size() != 2 || !Name(w[1])) return Fail(file, n, "a tiles line is: tiles <tile set>", fault);
      out->tileset = w[1];
    } else if (k == "instances") {
      // total stays below 0 until an instances line is read, which is how the end-of-file check
      // knows the line was missing.
      if (w.size() != 2 || !Int(w[1], 0, 100000, &out->total))
        return Fail(file, n, "an instances line is: instances <count>", fault);
    } else if (k == "count") {
      // An odd word count means whole object-and-number pairs follow, as in "count o_coin 12
      // o_goomba 3".
      if (w.size() % 2 != 1) return Fail(file, n, "a count line is: count <object> <n> [<object> <n> ...]", fault);
      for (size_t i = 1; i + 1 < w.size(); i += 2) {
        int c = 0;
        if (!Name(w[i]) || !Int(w[i + 1], 1, 100000, &c))
          return Fail(file, n, "a count is an object name and a number from 1: " + w[i] + " " + w[i + 1], fault);
        for (const auto& e : out->counts)
          if (e.first == w[i]) return Fail(file, n, "counted twice: " + w[i], fault);
        out->counts.emplace_back(w[i], c);
      }
    } else if (k == "code") {
      Placed p;
      p.line = n;
      if (w.size() < 2 || !Int(w[1], 0, 1 << 30, &p.code) || !Position(w, 2, &p))
        return Fail(file, n, "a code line is: code <code id> <x> <y> [xscale yscale]", fault);
      out->coded.push_back(p);
    } else if (k == "place") {
      Placed p;
      p.line = n;
      if (w.size() < 2 || !Name(w[1]) || !Position(w, 2, &p))
        return Fail(file, n, "a place line is: place <object> <x> <y> [xscale yscale]", fault);
      p.object = w[1];
      out->placed.push_back(p);
    } else if (k == "legend") {
      LegendEntry e;
      // A legend entry is one character and an object name, with an optional pixel offset of -64
      // to 64 on each axis.
      if ((w.size() != 3 && w.size() != 5) || w[1].size() != 1 || !Name(w[2]) ||
          (w.size() == 5 && (!Int(w[3], -64, 64, &e.dx) || !Int(w[4], -64, 64, &e.dy))))
        return Fail(file, n, "a legend line is: legend <character> <object> [dx dy]", fault);
      const char c = w[1][0];
      // These characters are either ground kinds or open cells, so they cannot name an object.
      if (c == '#' || c == '=' || c == '%' || c == '.' || c == ' ')
        return Fail(file, n, std::string("'") + c + "' is a ground or open cell and places no object", fault);
      if (out->legend.count(c)) return Fail(file, n, std::string("'") + c + "' is in the legend twice", fault);
      e.object = w[2];
      out->legend[c] = e;
    } else if (k == "map") {
      if (w.size() != 1) return Fail(file, n, "the map line stands alone; the rows follow it", fault);
      inMap = true;
    } else {
      return Fail(file, n, "unknown line: " + k, fault);
    }
  }
  if (out->name.empty()) return Fail(file, n, "no room line", fault);
  if (out->width == 0) return Fail(file, n, "no size line", fault);
  if (out->colour.empty()) return Fail(file, n, "no colour line", fault);
  if (out->total < 0) return Fail(file, n, "no instances line", fault);
  if (!out->rows.empty()) {
    // The map has one column per started cell, so a width of 426 needs (426 + 15) / 16 = 27
    // columns and a height of 240 needs 15 rows.
    const size_t columns = size_t((out->width + kCell - 1) / kCell), rowCount = size_t((out->height + kCell - 1) / kCell);
    if (out->tileset.empty()) return Fail(file, out->mapLine, "a map needs a tiles line", fault);
    if (out->rows.size() != rowCount)
      return Fail(file, out->mapLine, "the map has " + std::to_string(out->rows.size()) + " rows; the room's height needs " +
                                          std::to_string(rowCount), fault);
    for (size_t r = 0; r < out->rows.size(); ++r) {
      const std::string& row = out->rows[r];
      const int at = out->mapLine + int(r);
      if (row.size() != columns)
        return Fail(file, at, "the row has " + std::to_string(row.size()) + " cells; the room's width needs " +
                                  std::to_string(columns), fault);
      for (size_t c = 0; c < row.size(); ++c) {
        const char ch = row[c];
        if (ch == '.' || ch == ' ' || IsGround(ch) || IsLedge(ch) || IsBarrier(ch)) continue;
        const auto e = out->legend.find(ch);
        if (e == out->legend.end())
          return Fail(file, at, std::string("'") + ch + "' in column " + std::to_string(c + 1) + " is not in the legend",
                      fault);
        Placed p;
        p.object = e->second.object;
        // The cell's corner plus the legend offset gives the position. A character in column 3,
        // row 2 with dx 8 lands at x 56, y 32.
        p.x = int(c) * kCell + e->second.dx;
        p.y = int(r) * kCell + e->second.dy;
        p.line = at;
        // Objects taken from the grid are appended after those from place lines, row by row.
        out->placed.push_back(p);
      }
    }
  }
  return true;
}

bool RoomMaps_ReadIndex(const std::string& text, const std::string& file, MapIndex* out, std::string* fault) {
  *out = MapIndex{};
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    // A known key whose number fails to parse falls through to the general error at the end.
    if (w[0] == "first_instance" && w.size() == 2 && Int(w[1], 0, 1 << 30, &out->firstInstance)) continue;
    if (w[0] == "first_tile" && w.size() == 2 && Int(w[1], 0, 1 << 30, &out->firstTile)) continue;
    if (w[0] == "tiles_total" && w.size() == 2 && Int(w[1], 0, 1 << 30, &out->tilesTotal)) continue;
    if (w[0] == "room" && w.size() == 2) {
      // A room line names a map file, which is resolved relative to the index. Entries keep file
      // order, and the program reads them in that order.
      out->entries.push_back({w[1], "", 0});
      continue;
    }
    MapIndexEntry unlaid;
    if (w[0] == "unlaid" && w.size() == 3 && Int(w[2], 0, 1 << 20, &unlaid.instances)) {
      unlaid.room = w[1];
      out->entries.push_back(unlaid);
      continue;
    }
    return Fail(file, n,
                "an index line is: first_instance <id>, first_tile <id>, tiles_total <n>, room <map file> or unlaid <room> "
                "<instances>",
                fault);
  }
  return true;
}

// Picks a cell's tile in the set from which neighbours are open. A ledge uses row 2: column 0 when
// its left is open, 2 when only its right is open, and 1 in the middle. Ground with an open top
// uses row 0, with column 3 when both sides are also open. An open side alone gives row 1, column
// 0 or 2. Open only below gives row 2, column 3. A buried cell takes row 1, column 1, or column 3
// as the variant.
void RoomMaps_TileFor(char cell, bool openUp, bool openLeft, bool openRight, bool openDown, int variant, int* column,
                      int* row) {
  if (IsLedge(cell)) {
    *row = 2;
    *column = openLeft ? 0 : openRight ? 2 : 1;
    return;
  }
  if (openUp) {
    *row = 0;
    *column = openLeft && openRight ? 3 : openLeft ? 0 : openRight ? 2 : 1;
  } else if (openLeft) {
    *row = 1, *column = 0;
  } else if (openRight) {
    *row = 1, *column = 2;
  } else if (openDown) {
    *row = 2, *column = 3;
  } else {
    *row = 1, *column = variant ? 3 : 1;
  }
}

namespace {

// The family of long pieces a cell can join; kSingle cells never merge.
enum Run { kSingle, kTop, kInside, kLedge, kLeft, kRight };

// A tile of a room before it is written: its place, its piece of the set and
// how many cells it covers each way.
struct Piece {
  int x = 0, y = 0;  // in cells
  // The piece's pixel origin in the tile set.
  int sx = 0, sy = 0;
  // The piece's size in cells. Only tops, insides and ledges grow wide, and only sides and insides
  // grow tall.
  int w = 1, h = 1;
  Run run = kSingle;
  bool ledge = false;
};

// The piece of the set that draws a run of w x h like cells.
void PieceOf(Piece* p, int singleColumn, int singleRow) {
  if (p->w == 1 && p->h == 1) {
    // Set coordinates are in pixels, so column 1, row 2 gives (16, 32).
    p->sx = singleColumn * kCell, p->sy = singleRow * kCell;
    return;
  }
  switch (p->run) {
    // A longer piece shows w x h cells from a fixed origin. A run of three top cells is 48 pixels
    // wide and starts at (0, 48).
    case kTop: p->sx = 0, p->sy = 3 * kCell; break;
    case kInside: p->sx = 0, p->sy = 4 * kCell; break;
    case kLedge: p->sx = 0, p->sy = 8 * kCell; break;
    case kLeft: p->sx = 4 * kCell, p->sy = 0; break;
    case kRight: p->sx = 5 * kCell, p->sy = 0; break;
    case kSingle: break;
  }
}

// The one-cell tile of a run's cell (an inside cell takes the plain inside).
void SingleOf(Run run, int* column, int* row) {
  switch (run) {
    case kTop: *column = 1, *row = 0; break;
    case kInside: *column = 1, *row = 1; break;
    case kLedge: *column = 1, *row = 2; break;
    case kLeft: *column = 0, *row = 1; break;
    case kRight: *column = 2, *row = 1; break;
    case kSingle: break;
  }
}

// Takes one cell's worth off a larger piece: an inside square gives up its
// last row, a strip its last cell, as a piece of its own. False when the
// piece is one cell.
bool Peel(Piece* p, Piece* off) {
  if (p->w == 1 && p->h == 1) return false;
  *off = *p;
  // An inside piece gives up a whole row, so a 2x2 at cells (5,7) becomes a 2x1 at (5,7) plus a
  // 2x1 at (5,8). Either way the piece count grows by exactly one.
  if (p->h > 1) {
    --p->h;
    off->y = p->y + p->h, off->h = 1;
  } else {
    --p->w;
    off->x = p->x + p->w, off->w = 1;
  }
  int c = 0, r = 0;
  SingleOf(p->run, &c, &r);
  // Both halves get their origin again, so a half that is now one cell takes its run's plain
  // single tile.
  PieceOf(p, c, r);
  PieceOf(off, c, r);
  return true;
}

}  // namespace

bool RoomMaps_Write(const std::vector<RoomMap>& rooms, const manifest::GameManifest& manifest, int firstInstance,
                    int firstTile, std::string* out, std::string* fault, int tilesTotal) {
  // Each laid room's block up to its tiles, and its tiles, which are written
  // in the end, once the game's total is made up.
  struct Laid {
    // The room's text up to its tiles; the tiles are written later, once the total is settled.
    std::string block;
    std::string tileset;
    std::vector<Piece> pieces;
  };
  std::vector<Laid> laid;
  // Tiles are only balanced against the game's total when no room is unlaid.
  bool allLaid = true;
  // Instance ids run on from room to room. lastIndex makes the manifest indices strictly rise,
  // which also refuses the same room twice.
  int nextInstance = firstInstance, lastIndex = -1;
  for (const RoomMap& room : rooms) {
    const std::string where = room.file + ": " + room.name + ": ";
    const manifest::RoomEntry* entry = nullptr;
    // When names repeat, the last manifest room with the name is used.
    for (const auto& r : manifest.rooms)
      if (r.name == room.name) entry = &r;
    if (!entry) return (*fault = where + "no such room in the manifest", false);
    if (entry->index <= lastIndex) return (*fault = where + "the maps are not in room order", false);
    lastIndex = entry->index;
    if (room.unlaid) {
      // An unlaid room writes nothing but still uses up its instance ids, and it must count at
      // least its manifest instances with code.
      if (room.total < int(entry->instances.size()))
        return (*fault = where + "counted " + std::to_string(room.total) + " instances, fewer than the manifest's " +
                         std::to_string(entry->instances.size()) + " with code", false);
      // Checking before the addition keeps nextInstance at no more than 2^30.
      if (room.total > (1 << 30) - nextInstance) return (*fault = where + "the instance ids run out", false);
      nextInstance += room.total;
      allLaid = false;
      continue;
    }

    // The instances with code restate the manifest's, in its order.
    if (room.coded.size() != entry->instances.size())
      return (*fault = where + "the manifest gives " + std::to_string(entry->instances.size()) +
                       " placed instances with code, the map " + std::to_string(room.coded.size()), false);
    // The copy is needed because code lines carry no object; each one takes its object from the
    // manifest entry at the same position.
    std::vector<Placed> coded = room.coded;
    for (size_t i = 0; i < coded.size(); ++i) {
      const manifest::InstanceCode& m = entry->instances[i];
      if (coded[i].code != m.code_id)
        return (*fault = room.file + ":" + std::to_string(coded[i].line) + ": code " + std::to_string(coded[i].code) +
                         " where the manifest's record order has " + std::to_string(m.code_id), false);
      // The position is only compared when the manifest gives one.
      if (m.has_position && (coded[i].x != m.x || coded[i].y != m.y))
        return (*fault = room.file + ":" + std::to_string(coded[i].line) + ": code " + std::to_string(m.code_id) +
                         " is at " + std::to_string(m.x) + "," + std::to_string(m.y) + " in the manifest", false);
      if (coded[i].xscale != m.xscale || coded[i].yscale != m.yscale)
        return (*fault = room.file + ":" + std::to_string(coded[i].line) + ": code " + std::to_string(m.code_id) +
                         " is placed at scale " + Number(coded[i].xscale) + " x " + Number(coded[i].yscale) +
                         ", the manifest's scale is " + Number(m.xscale) + " x " + Number(m.yscale), false);
      coded[i].object = m.object;
    }

    // Every object the room holds without code, as counted.
    std::map<std::string, int> held, counted;
    for (const Placed& p : room.placed) ++held[p.object];
    for (const auto& c : room.counts) counted[c.first] = c.second;
    std::string diff;
    for (const auto& h : held)
      if (counted[h.first] != h.second)
        diff += " " + h.first + " " + std::to_string(h.second) + " (counted " + std::to_string(counted[h.first]) + ")";
    for (const auto& c : counted)
      if (c.second != 0 && held.find(c.first) == held.end()) diff += " " + c.first + " 0 (counted " + std::to_string(c.second) + ")";
    if (!diff.empty()) return (*fault = where + "the placed instances differ from the count line:" + diff, false);
    // The instances line covers both coded and placed instances.
    const int total = int(coded.size() + room.placed.size());
    if (total != room.total)
      return (*fault = where + "the room holds " + std::to_string(total) + " instances, its instances line says " +
                       std::to_string(room.total), false);

    // The solids are exactly the drawn ground. A solid with creation code
    // may instead stand on barrier cells ('%'): open cells without tiles,
    // for a solid whose code gives it its own look or removes it again.
    const int rows = int(room.rows.size()), columns = rows ? int(room.rows[0].size()) : 0;
    auto cellAt = [&](int c, int r) -> char {
      // Cells beyond the map read as ground, so a room's edges count as closed sides when tiles
      // are chosen. Legend characters read as open.
      if (c < 0 || r < 0 || c >= columns || r >= rows) return '#';
      const char ch = room.rows[size_t(r)][size_t(c)];
      return IsGround(ch) || IsLedge(ch) || IsBarrier(ch) ? ch : '.';
    };
    if (rows) {
      std::vector<int> cover(size_t(rows * columns), 0);  // 1 solid, 2 floor, 4 a solid with code on a barrier cell
      std::vector<const Placed*> solids;
      for (const Placed& p : coded) solids.push_back(&p);
      for (const Placed& p : room.placed) solids.push_back(&p);
      for (const Placed* s : solids) {
        const Placed& p = *s;
        // Only objects named o_solid and o_solidtop are checked against the ground; o_solidtop may
        // stand on a ledge or on ground.
        const int kind = p.object == "o_solid" ? 1 : p.object == "o_solidtop" ? 2 : 0;
        if (!kind) continue;
        // Instances from place lines and the grid carry no code id, so only coded instances pass
        // this test.
        const bool withCode = p.code >= 0;
        // Only the part inside the room counts: a wall just beyond the edge
        // may share the room's last, partly shown column.
        const double x0 = std::max(0.0, double(p.x)), y0 = std::max(0.0, double(p.y));
        const double x1 = std::min(double(room.width), p.x + kCell * p.xscale);
        const double y1 = std::min(double(room.height), p.y + kCell * p.yscale);
        if (x1 <= x0 || y1 <= y0) continue;
        for (int r = std::max(0, int(std::floor(y0 / kCell))); r < rows && r * kCell < y1; ++r)
          for (int c = std::max(0, int(std::floor(x0 / kCell))); c < columns && c * kCell < x1; ++c) {
            if (double((c + 1) * kCell) <= x0 || double((r + 1) * kCell) <= y0) continue;
            const char ch = cellAt(c, r);
            // A coded solid on a barrier cell is recorded with bit 4 and is not held to the ground
            // rule.
            if (withCode && IsBarrier(ch)) {
              cover[size_t(r * columns + c)] |= 4;
              continue;
            }
            if ((kind == 1 && !IsGround(ch)) || (kind == 2 && !IsLedge(ch) && !IsGround(ch)))
              return (*fault = room.file + ":" + std::to_string(p.line) + ": the " + p.object + " at " +
                               std::to_string(p.x) + "," + std::to_string(p.y) + " covers the " +
                               (IsBarrier(ch) ? "barrier" : "open") + " cell in column " + std::to_string(c + 1) +
                               " of map row " + std::to_string(r + 1) +
                               (IsBarrier(ch) ? " (only a solid with code stands on one)" : ""), false);
            cover[size_t(r * columns + c)] |= kind;
          }
      }
      // Each ground cell must lie under an o_solid, each ledge cell under either solid kind, and
      // each barrier cell under a coded solid.
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          const char ch = cellAt(c, r);
          const int got = cover[size_t(r * columns + c)];
          if (IsBarrier(ch) && !(got & 4))
            return (*fault = room.file + ":" + std::to_string(room.mapLine + r) + ": the barrier cell in column " +
                             std::to_string(c + 1) + " lies under no solid with code", false);
          if ((IsGround(ch) && !(got & 1)) || (IsLedge(ch) && (got & 3) == 0))
            return (*fault = room.file + ":" + std::to_string(room.mapLine + r) + ": the " +
                             (IsGround(ch) ? "ground" : "ledge") + " in column " + std::to_string(c + 1) +
                             " lies under no " + (IsGround(ch) ? "o_solid" : "o_solidtop"), false);
        }
    }

    std::ostringstream text;
    // Speed and the view size are fixed; a follow or card view also names o_hud as its target, and
    // a still view adds nothing.
    text << "\nroom " << room.name << "\n  size " << room.width << " " << room.height << "\n  speed 60\n  colour "
         << room.colour << "\n";
    if (room.persistent) text << "  persistent 1\n";
    for (const std::string& b : room.backgrounds) text << "  background " << b << "\n";
    text << "  view 0 0 0 426 240 0 0 852 480";
    if (room.view == "follow") text << " o_hud 213 120 -1 -1";
    if (room.view == "card") text << " o_hud 213 120 6 6";
    text << "\n";
    // A scaled instance writes the long form, with code -1 when it has none and fixed trailing
    // fields. An unscaled one writes its code only when it has one. Ids are handed out in write
    // order: coded first, then placed.
    auto instance = [&](const Placed& p, int code) {
      text << "  instance " << p.x << " " << p.y << " " << p.object << " " << nextInstance++;
      if (p.xscale != 1 || p.yscale != 1)
        text << " " << code << " " << Number(p.xscale) << " " << Number(p.yscale) << " 4294967295 0 -1";
      else if (code >= 0)
        text << " " << code;
      text << "\n";
    };
    for (const Placed& p : coded) instance(p, p.code);
    for (const Placed& p : room.placed) instance(p, -1);
    // Each ground cell's tile by its open sides; then runs of like cells
    // (tops, insides, sides, ledge middles) are drawn as one larger tile
    // from the set's long pieces, at most four cells a way.
    struct Cell {
      int column = -1, row = -1;
      bool done = false;
    };
    // A row of -1 marks a cell that gets no tile. done marks cells already taken by a piece.
    std::vector<Cell> cells(size_t(rows * columns));
    auto at = [&](int c, int r) -> Cell& { return cells[size_t(r * columns + c)]; };
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const char ch = cellAt(c, r);
        if (!IsGround(ch) && !IsLedge(ch)) continue;
        auto open = [&](int dc, int dr) {
          const char o = cellAt(c + dc, r + dr);
          return IsLedge(ch) ? !IsLedge(o) : !IsGround(o);
        };
        // The variant is a fixed scatter. Cell (0,0) gives 0 % 5 == 0, so it is a variant, and
        // (1,0) gives 7 % 5 = 2, so it is not. Only buried cells use it.
        const int variant = ((c * 7 + r * 13) % 5) == 0;
        RoomMaps_TileFor(ch, open(0, -1), open(-1, 0), open(1, 0), open(0, 1), variant, &at(c, r).column,
                         &at(c, r).row);
      }
    auto runOf = [&](int c, int r) {
      // Off-map, untiled or already taken cells read as kSingle, which stops a run from growing
      // into them.
      if (c < 0 || r < 0 || c >= columns || r >= rows) return kSingle;
      const Cell& k = at(c, r);
      if (k.done || k.row < 0) return kSingle;
      if (k.row == 0 && k.column == 1) return kTop;
      if (k.row == 1 && (k.column == 1 || k.column == 3)) return kInside;
      if (k.row == 2 && k.column == 1) return kLedge;
      if (k.row == 1 && k.column == 0) return kLeft;
      if (k.row == 1 && k.column == 2) return kRight;
      return kSingle;
    };
    constexpr int kLongest = 4;
    std::vector<Piece> pieces;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if (at(c, r).row < 0 || at(c, r).done) continue;
        Piece p;
        p.x = c, p.y = r;
        p.run = runOf(c, r);
        p.ledge = IsLedge(cellAt(c, r));
        // Runs grow to at most four cells, so six top cells in a row become pieces of 4 and 2.
        if (p.run == kTop || p.run == kInside || p.run == kLedge)
          while (p.w < kLongest && runOf(c + p.w, r) == p.run) ++p.w;
        if (p.run == kLeft || p.run == kRight)
          while (p.h < kLongest && runOf(c, r + p.h) == p.run) ++p.h;
        // An inside run then grows downwards while every cell of the next row under its width is
        // also inside.
        if (p.run == kInside)
          while (p.h < kLongest) {
            bool whole = true;
            for (int i = 0; i < p.w && whole; ++i) whole = runOf(c + i, r + p.h) == kInside;
            if (!whole) break;
            ++p.h;
          }
        for (int j = 0; j < p.h; ++j)
          for (int i = 0; i < p.w; ++i) at(c + i, r + j).done = true;
        // The first cell's own tile is only used when the piece stayed one cell.
        PieceOf(&p, at(c, r).column, at(c, r).row);
        pieces.push_back(p);
      }
    laid.push_back({text.str(), room.tileset, std::move(pieces)});
  }

  // The game holds a set number of tiles: once every room is laid out, the
  // larger pieces give up cells, a cell at a time and in turn across the
  // rooms, until the rooms hold exactly that many.
  if (tilesTotal > 0 && allLaid) {
    long total = 0;
    for (const Laid& l : laid) total += long(l.pieces.size());
    // Peeling can only add tiles, so a layout that already has too many cannot be brought down.
    if (total > tilesTotal)
      return (*fault = "the rooms hold " + std::to_string(total) + " tiles, more than the game's " +
                       std::to_string(tilesTotal), false);
    // Each room keeps its own cursor, so peeling cycles through its pieces. Each pass peels at
    // most one piece per room, spreading the extra tiles across the rooms.
    std::vector<size_t> cursor(laid.size(), 0);
    while (total < tilesTotal) {
      bool peeled = false;
      for (size_t k = 0; k < laid.size() && total < tilesTotal; ++k) {
        std::vector<Piece>& pieces = laid[k].pieces;
        const size_t n = pieces.size();
        // Each piece is tried once from the cursor, and single cells cannot be peeled. When a
        // whole pass peels nothing, every piece is one cell and the total cannot grow.
        for (size_t tried = 0; tried < n; ++tried) {
          Piece& p = pieces[cursor[k]++ % n];
          Piece off;
          if (!Peel(&p, &off)) continue;
          pieces.push_back(off);
          ++total, peeled = true;
          break;
        }
      }
      if (!peeled)
        return (*fault = "the rooms hold at most " + std::to_string(total) + " tiles, fewer than the game's " +
                         std::to_string(tilesTotal), false);
    }
  }

  // Each room's block, then its tiles in the order of their places.
  std::string written = "# Made from the room maps (content/game/rooms/maps) by room_maps; edit the maps.\n";
  int nextTile = firstTile;
  for (Laid& l : laid) {
    written += l.block;
    // Tiles are sorted by cell row, then column, and the stable sort keeps equal places in their
    // existing order.
    std::stable_sort(l.pieces.begin(), l.pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (const Piece& p : l.pieces)
      written += "  tile " + std::to_string(p.x * kCell) + " " + std::to_string(p.y * kCell) + " " + l.tileset + " " +
                 std::to_string(p.sx) + " " + std::to_string(p.sy) + " " + std::to_string(p.w * kCell) + " " +
                 std::to_string(p.ledge ? 8 : p.h * kCell) + " " + std::to_string(kTileDepth) + " " +
                 std::to_string(nextTile++) + "\n";
  }
  *out = written;
  return true;
}

}  // namespace rooms
