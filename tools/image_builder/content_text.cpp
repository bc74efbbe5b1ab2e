/*
 * Reads the builder's line-based content text into a content::Game. Feed splits each line into
 * tokens and hands it to Line. Line either starts a block (object, room, sprite and others), which
 * appends a record and sets section_, or passes the line to the open block's handler; include
 * lines recurse into other files. Names of objects, sprites and backgrounds that are not plain
 * numbers are queued and resolved only after the last line. After that, assembly text is turned
 * into bytecode, and when a game manifest was read, room instances restated from it are merged. A
 * fault noted while reading a line stops the read with its file and line.
 */
#include "image_builder/content_text.h"

#include "image_builder/content_manifest.h"
#include "image_builder/media_check.h"
#include "object/vm_assembler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using Args = std::vector<std::string>;

// A tile map's cells all go into the image (16 M cells are 64 MB).
constexpr int64_t kMaxTileCells = int64_t(1) << 24;
// No file the builder reads is larger: the image's offsets are 32 bits.
constexpr int64_t kMaxInputFileBytes = int64_t(1) << 30;

// ---- Tokens ----

bool Tokenise(const std::string& line, Args* out, std::string* fault) {
  // Splits on spaces, tabs and carriage returns, and a # outside quotes ends the line. A quoted
  // token keeps its blanks and # signs; \n and \t become newline and tab, and any other escaped
  // character stands for itself, so \" puts a quote in the text. For example, a "b c" # x gives
  // the two tokens a and b c.
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
    if (line[i] == '#') break;
    std::string token;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') { closed = true; break; }
        // A backslash as the last character of the line is kept as a plain backslash, and the
        // missing closing quote is then reported.
        if (c == '\\' && i < line.size()) {
          c = line[i++];
          if (c == 'n') c = '\n';
          else if (c == 't') c = '\t';
        }
        token += c;
      }
      if (!closed) {
        *fault = "unterminated quoted text";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') token += line[i++];
    }
    out->push_back(token);
  }
  return true;
}

// ---- The reader ----

class Reader {
 public:
  // The reader writes into *game through g_ for its whole life. Feed swaps baseDir_ for the
  // directory of each included file.
  Reader(const std::string& baseDir, content::Game* game, const std::vector<std::string>& includeDirs)
      : baseDir_(baseDir), includeDirs_(includeDirs), g_(*game) {}

  bool Line(const Args& a, std::string* fault);
  bool ResolveNames(std::string* fault);
  // Reads the lines of one text; an "include <file>" line at the start of a
  // line reads that file's lines in its place, its own file names looked up
  // beside it. file is "" for the outermost text.
  bool Feed(const std::string& text, const std::string& dir, const std::string& file, int depth, std::string* fault);

 private:
  // Conversions that note the first bad value.
  int64_t Int(const std::string& s) {
    // Base 0 lets values be written in decimal, in hex with 0x, or in octal with a leading 0, so
    // 010 reads as 8. errno is cleared first so only this call's overflow counts. On bad input the
    // value strtoll gives is still returned and the fault is only noted in bad_.
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || errno != 0) bad_ = "not a number: " + s;
    return v;
  }
  // A missing value notes a fault and gives 0, and the 64-bit value is cut to 32 bits by the cast.
  int32_t I(const Args& a, size_t i) { return i < a.size() ? int32_t(Int(a[i])) : (bad_ = "missing value", 0); }
  uint32_t U(const Args& a, size_t i) { return uint32_t(I64(a, i)); }
  int64_t I64(const Args& a, size_t i) { return i < a.size() ? Int(a[i]) : (bad_ = "missing value", 0); }
  // A float token must be read whole; trailing text after the number notes a fault.
  float F(const Args& a, size_t i) {
    if (i >= a.size()) { bad_ = "missing value"; return 0; }
    char* end = nullptr;
    const float v = std::strtof(a[i].c_str(), &end);
    if (*end != 0) bad_ = "not a number: " + a[i];
    return v;
  }
  // Any nonzero integer is true. The token must still be a number, so a word such as true is a
  // fault.
  bool B(const Args& a, size_t i) { return I(a, i) != 0; }
  std::string S(const Args& a, size_t i) { return i < a.size() ? a[i] : (bad_ = "missing text", std::string()); }
  // An object, sprite or background given by index or by name (resolved once every asset
  // is known). The target is found again at resolve time: the vectors grow
  // meanwhile.
  enum class Kind { kObject, kSprite, kBackground };
  // A token that strtol reads whole is stored at once as an index. Any other token is queued with
  // the place it was read, for ResolveNames. target finds the field afresh each time it is called,
  // because a pointer taken now would dangle once the vector holding the field grows.
  void NameRef(Kind kind, const Args& a, size_t i, std::function<int32_t*()> target) {
    const std::string s = S(a, i);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (!s.empty() && *end == 0) *target() = int32_t(v);
    else pending_.push_back({kind, s, std::move(target), Where()});
  }
  void ObjectRef(const Args& a, size_t i, std::function<int32_t*()> target) {
    NameRef(Kind::kObject, a, i, std::move(target));
  }
  void SpriteRef(const Args& a, size_t i, std::function<int32_t*()> target) {
    NameRef(Kind::kSprite, a, i, std::move(target));
  }
  void BackgroundRef(const Args& a, size_t i, std::function<int32_t*()> target) {
    NameRef(Kind::kBackground, a, i, std::move(target));
  }
  // The outer text gives just the line number, such as 12; an included file gives its path
  // followed by :12.
  std::string Where() const { return (file_.empty() ? "" : file_ + ":") + std::to_string(line_); }
  std::string FilePath(const std::string& name) const;
  bool ReadFileBytes(const std::string& name, std::vector<uint8_t>* out);
  // The same for a path as it stands.
  bool ReadPathBytes(const std::string& path, std::vector<uint8_t>* out);
  // Reads every token from `from` to the end, giving an empty vector when there are none.
  std::vector<int32_t> Ints(const Args& a, size_t from) {
    std::vector<int32_t> v;
    for (size_t i = from; i < a.size(); ++i) v.push_back(I(a, i));
    return v;
  }

  bool Header(const Args& a);
  bool Options(const Args& a);
  bool Object(const Args& a);
  bool Room(const Args& a);
  bool Layer(const Args& a);
  bool Sprite(const Args& a);
  bool Font(const Args& a);
  void Manifest(const std::string& dir);
  bool MergePlacedInstances(std::string* fault);

  // Where an included file is: beside the including text, else the first
  // include folder that holds it.
  std::string IncludePath(const std::string& name) const;

  std::string baseDir_;
  std::vector<std::string> includeDirs_;
  size_t room_ = 0;            // the room a room block fills in
  bool manifestRead_ = false;
  std::vector<size_t> manifestPlaced_;   // per room: its first instances came from the manifest
  content::Game& g_;
  // The kind of the open block. It is empty when no block is open, and then any line that does not
  // start a block is unknown.
  std::string section_;
  // The fault noted while reading the current line. Line reports it and the read stops, so it is
  // never carried past a failing line.
  std::string bad_;
  int line_ = 0;
  std::string file_;  // the included file being read; "" for the outermost text
  // Whether the current line starts with a blank or a tab. This tells a sprite line of an object
  // or layer, and an assembly line, from a block start.
  bool indented_ = false;
  // A name waiting for ResolveNames; where holds the file and line used in its fault message.
  struct Pending {
    Kind kind;
    std::string name;
    std::function<int32_t*()> target;
    std::string where;
  };
  std::vector<Pending> pending_;
  // Content_ReadText reads manifestRead_ after the text is fed, to decide whether placed instances
  // must be merged.
  friend bool ::Content_ReadText(const std::string&, const std::string&, content::Game*, std::string*,
                                 const std::vector<std::string>&);
};

// Absolute paths and the empty name stand as given. Any other name is relative to the directory of
// the text being read.
std::string Reader::FilePath(const std::string& name) const {
  return name.empty() || name[0] == '/' ? name : baseDir_ + "/" + name;
}

std::string Reader::IncludePath(const std::string& name) const {
  const std::string beside = FilePath(name);
  // The include folders are tried only for a relative name not found beside the text. When no
  // folder holds it either, the path beside the text is returned, so the read that follows fails
  // and names that path.
  if (name.empty() || name[0] == '/' || std::ifstream(beside)) return beside;
  for (const std::string& dir : includeDirs_) {
    const std::string path = dir + "/" + name;
    if (std::ifstream(path)) return path;
  }
  return beside;
}

bool Reader::ReadFileBytes(const std::string& name, std::vector<uint8_t>* out) {
  return ReadPathBytes(FilePath(name), out);
}

bool Reader::ReadPathBytes(const std::string& path, std::vector<uint8_t>* out) {
  // Plain files only: a device or a pipe would be read without end.
  struct stat st;
  // When stat fails the check is passed over, and the open below reports the missing file.
  if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kMaxInputFileBytes)) {
    bad_ = "not a plain file of at most 1 GB: " + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    bad_ = "cannot read file " + path;
    return false;
  }
  // The size comes from seeking to the end. A size of 0, or a failed tellg giving -1, leaves an
  // empty buffer.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  out->resize(size > 0 ? size_t(size) : 0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
    bad_ = "cannot read file " + path;
    return false;
  }
  return true;
}

// ---- Records of the header, objects, layers, fonts, sprites and rooms ----

bool Reader::Header(const Args& a) {
  // Each key sets header fields from its arguments. An unknown key returns false so that Line
  // reports it, and a missing argument leaves 0 with a fault in bad_.
  content::Header& h = g_.header;
  const std::string& k = a[0];
  if (k == "name") h.gameName = S(a, 1);
  else if (k == "display_name") h.displayName = S(a, 1);
  else if (k == "file_name") h.fileName = S(a, 1);
  else if (k == "config") h.configName = S(a, 1);
  else if (k == "format") h.formatVersion = uint8_t(I(a, 1));
  else if (k == "debugger_disabled") h.debuggerDisabled = uint8_t(I(a, 1));
  else if (k == "last_instance_id") h.lastInstanceId = U(a, 1);
  else if (k == "last_tile_id") h.lastTileId = U(a, 1);
  else if (k == "game_id") h.gameId = U(a, 1);
  else if (k == "version") { h.versionMajor = U(a, 1); h.versionMinor = U(a, 2); h.versionRelease = U(a, 3); h.versionBuild = U(a, 4); }
  else if (k == "size") { h.width = U(a, 1); h.height = U(a, 2); }
  else if (k == "info_flags") h.infoFlags = U(a, 1);
  else if (k == "build_time") h.buildTime = uint64_t(I64(a, 1));
  else if (k == "gamepad_value") h.gamepadValue = I64(a, 1);
  else if (k == "store_app_id") h.storeAppId = U(a, 1);
  else if (k == "debugger_port") h.debuggerPort = U(a, 1);
  else if (k == "game_speed") h.gameSpeed = F(a, 1);
  else if (k == "ping_back") h.pingBackEnabled = U(a, 1);
  else if (k == "room_order") { h.roomOrderGiven = true; h.roomOrder = Ints(a, 1); }
  else return false;
  return true;
}

bool Reader::Options(const Args& a) {
  content::Options& o = g_.options;
  const std::string& k = a[0];
  // Any value other than older selects the newer layout.
  if (k == "layout") o.newerLayout = S(a, 1) != "older";
  else if (k == "flags") o.flags = uint64_t(I64(a, 1));
  else if (k == "scale") o.scale = I(a, 1);
  else if (k == "window_colour") o.windowColour = U(a, 1);
  else if (k == "display_codes") { o.colourDepthCode = I(a, 1); o.resolutionCode = I(a, 2); o.frequencyCode = I(a, 3); }
  else if (k == "extra_values") { o.extraValue1 = I(a, 1); o.extraValue2 = I(a, 2); }
  else if (k == "extra_flag") o.extraFlag = B(a, 1);
  else if (k == "constant") o.constants.emplace_back(S(a, 1), S(a, 2));
  else return false;
  return true;
}

// Lines apply to the object most recently started with an object line. Name references capture its
// index oi rather than a reference, because g_.objects may grow before names are resolved.
bool Reader::Object(const Args& a) {
  content::Object& o = g_.objects.back();
  const std::string& k = a[0];
  const size_t oi = g_.objects.size() - 1;
  if (k == "sprite") SpriteRef(a, 1, [this, oi] { return &g_.objects[oi].sprite; });
  else if (k == "visible") o.visible = B(a, 1);
  else if (k == "solid") o.solid = B(a, 1);
  else if (k == "persistent") o.persistent = B(a, 1);
  else if (k == "depth") o.depth = I(a, 1);
  else if (k == "parent") ObjectRef(a, 1, [this, oi] { return &g_.objects[oi].parent; });
  else if (k == "mask") SpriteRef(a, 1, [this, oi] { return &g_.objects[oi].mask; });
  else if (k == "physics") { o.usesPhysics = B(a, 1); o.isSensor = B(a, 2); o.collisionShape = I(a, 3); }
  else if (k == "body") { o.density = F(a, 1); o.restitution = F(a, 2); o.group = I(a, 3); o.linearDamping = F(a, 4);
                          o.angularDamping = F(a, 5); o.friction = F(a, 6); o.awake = B(a, 7); o.kinematic = B(a, 8); }
  else if (k == "point") o.points.emplace_back(F(a, 1), F(a, 2));
  else if (k == "event_types") o.eventTypes = U(a, 1);
  else if (k == "event") o.events.push_back({U(a, 1), U(a, 2), Ints(a, 3)});
  else return false;
  return true;
}

// Lines fill in the last layer of the current room. A key this handler does not know returns
// false, and Room then tries the line as a room line.
bool Reader::Layer(const Args& a) {
  content::Layer& l = g_.rooms[room_].layers.back();
  const std::string& k = a[0];
  const size_t ri = room_, li = g_.rooms[room_].layers.size() - 1;
  // Finds the layer by room index and layer index when the name is resolved, since both the rooms
  // vector and the layers vector may grow in the meantime.
  auto layer = [this, ri, li] { return &g_.rooms[ri].layers[li]; };
  if (k == "depth") l.depth = I(a, 1);
  else if (k == "offset") { l.xOffset = F(a, 1); l.yOffset = F(a, 2); }
  else if (k == "speed") { l.hspeed = F(a, 1); l.vspeed = F(a, 2); }
  else if (k == "visible") l.visible = B(a, 1);
  else if (k == "background") {
    SpriteRef(a, 1, [layer] { return &layer()->bgSprite; });
    // The form is background <sprite> <htiled> <vtiled> <stretch> <colour> <foreground>, and every
    // value is required.
    l.bgHTiled = B(a, 2); l.bgVTiled = B(a, 3); l.bgStretch = B(a, 4); l.bgColour = U(a, 5); l.bgForeground = B(a, 6);
  }
  else if (k == "layer_instance") l.instanceIds.push_back(I(a, 1));
  else if (k == "sprite") {
    content::LayerSprite s;
    // The form is sprite <name> <sprite> <x> <y>. The record is pushed before its sprite reference
    // is taken, so that si is its index.
    s.name = S(a, 1); s.x = I(a, 3); s.y = I(a, 4);
    l.sprites.push_back(s);
    const size_t si = l.sprites.size() - 1;
    SpriteRef(a, 2, [layer, si] { return &layer()->sprites[si].sprite; });
  } else if (k == "tilemap") {
    l.tileset = I(a, 1); l.cellsWide = I(a, 2); l.cellsHigh = I(a, 3);
    // The image stores every cell: a size out of range would write without end.
    if (l.cellsWide < 0 || l.cellsHigh < 0 || int64_t(l.cellsWide) * l.cellsHigh > kMaxTileCells)
      bad_ = "a tile map is 0 to " + std::to_string(kMaxTileCells) + " cells, neither side negative";
  } else if (k == "cells") {
    // Cells may come over several cells lines and are appended in order.
    for (size_t i = 1; i < a.size(); ++i) l.cells.push_back(U(a, i));
    // The count is checked against the size from the latest tilemap line. Cells given before any
    // tilemap line therefore meet a size of 0 and fail.
    if (l.cells.size() > size_t(l.cellsWide) * size_t(l.cellsHigh)) bad_ = "more cells than the tile map holds";
  } else return false;
  return true;
}

bool Reader::Font(const Args& a) {
  content::Font& f = g_.fonts.back();
  const std::string& k = a[0];
  if (k == "face") f.face = S(a, 1);
  else if (k == "size") f.size = I(a, 1);
  else if (k == "bold") f.bold = B(a, 1);
  else if (k == "italic") f.italic = B(a, 1);
  else if (k == "range") { f.first = I(a, 1); f.last = I(a, 2); }
  else if (k == "charset") f.charset = I(a, 1);
  else if (k == "antialias") f.antialias = I(a, 1);
  else if (k == "scale") { f.xscale = F(a, 1); f.yscale = F(a, 2); }
  else if (k == "glyph") {
    // The character as a number, or as a text of one character.
    content::FontGlyph g;
    const std::string c = S(a, 1);
    // A one-character token that is not a digit is the character itself, so glyph A and glyph 65
    // give the same character. A single digit such as 7 is read as the number 7, not the character
    // '7'.
    if (c.size() == 1 && (c[0] < '0' || c[0] > '9')) g.character = uint8_t(c[0]);
    else g.character = uint16_t(I(a, 1));
    g.x = uint16_t(I(a, 2));
    g.y = uint16_t(I(a, 3));
    g.width = uint16_t(I(a, 4));
    g.height = uint16_t(I(a, 5));
    g.shift = int16_t(I(a, 6));
    // The offset is optional and stays 0 when absent.
    if (a.size() > 7) g.offset = int16_t(I(a, 7));
    // Two glyphs for the same character in one font are a fault.
    for (const content::FontGlyph& other : f.glyphs)
      if (other.character == g.character) bad_ = "a second glyph for character " + std::to_string(g.character);
    f.glyphs.push_back(g);
  } else {
    return false;
  }
  return true;
}

bool Reader::Sprite(const Args& a) {
  content::Sprite& s = g_.sprites.back();
  const std::string& k = a[0];
  // frame takes one or more PNG files, and frames from several frame lines append in order. The
  // loop stops at the first fault noted.
  if (k == "frame") {
    for (size_t i = 1; i < a.size() && bad_.empty(); ++i) {
      texture_packer::Image image;
      std::string why;
      if (!texture_packer::LoadPng(FilePath(a[i]), &image, &why)) bad_ = why;
      s.frameFiles.push_back(a[i]);
      s.frames.push_back(std::move(image));
    }
    if (a.size() < 2) bad_ = "missing file";
  } else if (k == "origin") { s.xOrigin = I(a, 1); s.yOrigin = I(a, 2); }
  else if (k == "bbox") {
    const std::string mode = S(a, 1);
    // An unknown mode gives -1 and a fault. Only manual reads the four box values, left, top,
    // right and bottom, from tokens 2 to 5.
    s.bboxMode = mode == "automatic" ? 0 : mode == "full" ? 1 : mode == "manual" ? 2 : -1;
    if (s.bboxMode < 0) bad_ = "bbox is automatic, full or manual";
    if (s.bboxMode == 2) for (int i = 0; i < 4; ++i) s.bbox[i] = I(a, size_t(i) + 2);
  } else if (k == "precise") s.precise = B(a, 1);
  else if (k == "mask") {
    const std::string kind = S(a, 1);
    s.maskKind = kind == "precise" ? 0 : kind == "box" ? 1 : kind == "ellipse" ? 2 : kind == "diamond" ? 3 : -1;
    if (s.maskKind < 0) bad_ = "mask is precise, box, ellipse or diamond";
  } else if (k == "tolerance") s.tolerance = U(a, 1);
  else if (k == "separate_masks") s.separateMasks = B(a, 1);
  else if (k == "transparent") s.transparent = B(a, 1);
  else if (k == "smooth") s.smooth = B(a, 1);
  else if (k == "preload") s.preload = B(a, 1);
  else if (k == "speed") {
    s.speed = F(a, 1);
    // The unit defaults to per_second when it is not given.
    const std::string type = a.size() > 2 ? a[2] : "per_second";
    s.speedType = type == "per_second" ? 0 : type == "per_frame" ? 1 : -1;
    if (s.speedType < 0) bad_ = "speed is per_second or per_frame";
  } else return false;
  return true;
}

// Loads the manifest file, named relative to the text's directory, checks it and imports it. Only
// the first fault Manifest_Check returns is reported. Because the import needs a game with no
// objects, scripts or rooms, the game_manifest line must come before any of them.
void Reader::Manifest(const std::string& dir) {
  if (manifestRead_) {
    bad_ = "a second game manifest";
    return;
  }
  manifest::GameManifest m;
  std::string why;
  if (!manifest::Manifest_Load(FilePath(dir), &m, &why)) {
    bad_ = why;
    return;
  }
  const std::vector<std::string> faults = manifest::Manifest_Check(m);
  if (!faults.empty()) {
    bad_ = "game manifest: " + faults.front();
    return;
  }
  if (!Content_ImportManifest(m, &g_, &why)) bad_ = why;
  manifestRead_ = true;
  // Records each room's instance count after the import. MergePlacedInstances uses these counts to
  // tell the manifest's instances, which sit at the front of each room, from those a room block
  // adds later. Rooms added after this point have no entry.
  for (const content::Room& r : g_.rooms) manifestPlaced_.push_back(r.instances.size());
}

// A room block may restate a placed instance of the manifest (the same
// creation code and object) to give it its place among the room's other
// instances and its own id; the manifest's record then goes. Instance ids
// must be unique over the game.
bool Reader::MergePlacedInstances(std::string* fault) {
  // Maps each instance id to the room that first placed it, for the duplicate message.
  std::map<int32_t, std::string> ids;
  for (size_t ri = 0; ri < g_.rooms.size(); ++ri) {
    content::Room& r = g_.rooms[ri];
    // The first fromManifest instances of the room came from the manifest, and the ones after them
    // came from room blocks.
    const size_t fromManifest = ri < manifestPlaced_.size() ? std::min(manifestPlaced_[ri], r.instances.size()) : 0;
    std::vector<bool> restated(fromManifest, false);
    for (size_t i = fromManifest; i < r.instances.size(); ++i) {
      const content::RoomInstance& inst = r.instances[i];
      // Only an instance with a creation code can restate a manifest instance.
      if (inst.creationCode < 0) continue;
      for (size_t m = 0; m < fromManifest; ++m) {
        if (r.instances[m].creationCode != inst.creationCode) continue;
        // A matching creation code with a different object, or a second restatement of the same
        // manifest instance, is refused. If the manifest placed code 7 with object 3 and a block
        // places code 7 with object 3, the manifest's record is marked and dropped below. The
        // block's copy stays, with its own id and its place in the list.
        if (r.instances[m].object != inst.object || restated[m]) {
          *fault = "room " + r.name + ": the instance with creation code " + std::to_string(inst.creationCode) +
                   " is not the manifest's";
          return false;
        }
        restated[m] = true;
      }
    }
    std::vector<content::RoomInstance> kept;
    // Keeps every instance from a room block and each manifest instance no block restated, in
    // their existing order.
    for (size_t i = 0; i < r.instances.size(); ++i)
      if (i >= fromManifest || !restated[i]) kept.push_back(r.instances[i]);
    r.instances = std::move(kept);
    // Ids are checked after merging, so the id of a dropped manifest record cannot clash.
    for (const content::RoomInstance& inst : r.instances) {
      auto [it, fresh] = ids.emplace(inst.id, r.name);
      if (!fresh) {
        *fault = "instance id " + std::to_string(inst.id) + " is placed twice (rooms " + it->second + " and " +
                 r.name + ")";
        return false;
      }
    }
  }
  return true;
}

// Handles the lines of a room block for the room chosen by the room line, which is either a new
// room or one the manifest made.
bool Reader::Room(const Args& a) {
  content::Room& r = g_.rooms[room_];
  const std::string& k = a[0];
  // Once the room has a layer, each line is tried as a layer line first. Keys both handlers know,
  // such as speed and background, then set the last layer and not the room.
  if (!r.layers.empty() && Layer(a)) return true;
  if (k == "caption") r.caption = S(a, 1);
  else if (k == "size") { r.width = I(a, 1); r.height = I(a, 2); }
  else if (k == "speed") r.speed = I(a, 1);
  else if (k == "persistent") r.persistent = B(a, 1);
  else if (k == "colour") { r.colour = U(a, 1); r.showColour = a.size() > 2 ? B(a, 2) : true; }
  else if (k == "creation_code") r.creationCode = I(a, 1);
  else if (k == "flags") r.flags = U(a, 1);
  else if (k == "version") r.version = I(a, 1);
  else if (k == "physics") { r.physics = B(a, 1); r.gravityX = F(a, 2); r.gravityY = F(a, 3); r.pixelsToMetres = F(a, 4); }
  else if (k == "background") {
    const int32_t i = I(a, 1);
    // An out-of-range index notes a fault but returns true, so the line is not also reported as
    // unknown; Line then reports bad_. The view index is handled the same way.
    if (i < 0 || i >= 8) { bad_ = "background index out of 0..7"; return true; }
    content::RoomBackground& b = r.backgrounds[size_t(i)];
    // The form is background <index> <background> <x> <y>, and naming a background makes it
    // visible. When more tokens follow, all six values from htiled to foreground are read.
    b.visible = 1; b.x = I(a, 3); b.y = I(a, 4);
    BackgroundRef(a, 2, [this, ri = room_, i] { return &g_.rooms[ri].backgrounds[size_t(i)].index; });
    if (a.size() > 5) { b.htiled = I(a, 5); b.vtiled = I(a, 6); b.hspeed = I(a, 7); b.vspeed = I(a, 8); b.stretch = I(a, 9); b.foreground = I(a, 10); }
  } else if (k == "view") {
    const int32_t i = I(a, 1);
    if (i < 0 || i >= 8) { bad_ = "view index out of 0..7"; return true; }
    content::RoomView& v = r.views[size_t(i)];
    v.visible = 1; v.viewX = I(a, 2); v.viewY = I(a, 3); v.viewW = I(a, 4); v.viewH = I(a, 5);
    v.portX = I(a, 6); v.portY = I(a, 7); v.portW = I(a, 8); v.portH = I(a, 9);
    const size_t ri = room_;
    // The followed object, token 10, is optional. The border and speed values need all four of
    // tokens 11 to 14.
    if (a.size() > 10) ObjectRef(a, 10, [this, ri, i] { return &g_.rooms[ri].views[size_t(i)].follow; });
    if (a.size() > 11) { v.borderH = I(a, 11); v.borderV = I(a, 12); v.speedH = I(a, 13); v.speedV = I(a, 14); }
  } else if (k == "instance") {
    content::RoomInstance inst;
    // The form is instance <x> <y> <object> <id>, then an optional creation code, then optionally
    // xscale, yscale, colour, rotation and the pre-create code together.
    inst.x = I(a, 1); inst.y = I(a, 2);
    inst.id = I(a, 4);
    if (a.size() > 5) inst.creationCode = I(a, 5);
    if (a.size() > 6) { inst.xscale = F(a, 6); inst.yscale = F(a, 7); inst.colour = U(a, 8); inst.rotation = F(a, 9); inst.preCreateCode = I(a, 10); }
    r.instances.push_back(inst);
    const size_t ri = room_, ii = r.instances.size() - 1;
    ObjectRef(a, 3, [this, ri, ii] { return &g_.rooms[ri].instances[ii].object; });
  } else if (k == "tile") {
    content::RoomTile t;
    t.x = I(a, 1); t.y = I(a, 2); t.left = I(a, 4); t.top = I(a, 5);
    t.width = I(a, 6); t.height = I(a, 7); t.depth = I(a, 8); t.id = I(a, 9);
    r.tiles.push_back(t);
    BackgroundRef(a, 3, [this, ri = room_, ti = r.tiles.size() - 1] { return &g_.rooms[ri].tiles[ti].background; });
  } else if (k == "layer") {
    content::Layer l;
    l.name = S(a, 1); l.id = I(a, 2);
    const std::string type = S(a, 3);
    // A type given by name maps to 1 to 4. Any other word is read as a number, so an unknown word
    // notes a fault.
    l.type = type == "background" ? 1 : type == "instances" ? 2 : type == "assets" ? 3 : type == "tilemap" ? 4 : I(a, 3);
    r.layers.push_back(l);
    // A room with a layer is raised to version 2, which makes its layer list written.
    if (r.version < 2) r.version = 2;
  } else return false;
  return true;
}

// ---- One line of content text ----

bool Reader::Line(const Args& a, std::string* fault) {
  // The keywords below start a block wherever they appear, indented or not, so a key inside a
  // block must differ from them. sprite is the one keyword told apart, by its indentation.
  const std::string& k = a[0];
  bool known = true;
  // A block starts with its kind; the lines after it fill it in.
  if (k == "header" || k == "options" || k == "languages") {
    section_ = k;
  } else if (k == "object") {
    section_ = k;
    g_.objects.emplace_back();
    g_.objects.back().name = S(a, 1);
  } else if (k == "no_object") {
    section_.clear();
    g_.objects.emplace_back();
    g_.objects.back().present = false;
  } else if (k == "sprite" && !indented_) {
    // Indented, "sprite" is a line of the object or layer above.
    section_ = k;
    g_.sprites.emplace_back();
    g_.sprites.back().name = S(a, 1);
  } else if (k == "no_sprite") {
    section_.clear();
    g_.sprites.emplace_back();
    g_.sprites.back().present = false;
  } else if (k == "page_size") {
    section_.clear();
    g_.pageSize = I(a, 1);
    // A page is held whole while sprites are packed onto it (8192 a side: 256 MB).
    if (g_.pageSize < 1 || g_.pageSize > 8192) bad_ = "page_size is 1 to 8192";
  } else if (k == "room") {
    // A room the manifest made is filled in by a block of its name.
    section_ = k;
    const std::string name = S(a, 1);
    // room_ starts as a new index. After a manifest has been read, a present room of the same name
    // is filled in instead, and when several rooms share the name the last one wins.
    room_ = g_.rooms.size();
    for (size_t i = 0; i < g_.rooms.size(); ++i)
      if (manifestRead_ && g_.rooms[i].present && g_.rooms[i].name == name) room_ = i;
    if (room_ == g_.rooms.size()) {
      g_.rooms.emplace_back();
      g_.rooms.back().name = name;
    }
  } else if (k == "game_manifest") {
    section_.clear();
    Manifest(S(a, 1));
  } else if (k == "no_room") {
    section_.clear();
    g_.rooms.emplace_back();
    g_.rooms.back().present = false;
  } else if (k == "path") {
    section_ = k;
    g_.paths.emplace_back();
    g_.paths.back().name = S(a, 1);
  } else if (k == "sound") {
    section_ = k;
    g_.sounds.emplace_back();
    g_.sounds.back().name = S(a, 1);
  } else if (k == "audio_group") {
    section_.clear();
    g_.audioGroups.push_back({S(a, 1)});
  } else if (k == "no_sound") {
    section_.clear();
    g_.sounds.emplace_back();
    g_.sounds.back().present = false;
  } else if (k == "timeline") {
    section_ = k;
    g_.timeLines.emplace_back();
    g_.timeLines.back().name = S(a, 1);
  } else if (k == "script") {
    section_.clear();
    // The form is script <name> <code index>.
    g_.scripts.push_back({true, S(a, 1), U(a, 2)});
  } else if (k == "no_script") {
    section_.clear();
    g_.scripts.push_back({false, "", 0});
  } else if (k == "global_scripts") {
    section_.clear();
    g_.globalScripts = Ints(a, 1);
  } else if (k == "texture") {
    section_.clear();
    content::Texture t;
    t.file = S(a, 1);
    if (a.size() > 2) t.flags = U(a, 2);
    if (a.size() > 3) t.textureValue = U(a, 3);
    std::string why;
    // The texture file is read and then checked; a failed read has already noted its own fault.
    if (ReadFileBytes(t.file, &t.data) && !content::CheckTexture(t.data, &why)) bad_ = FilePath(t.file) + ": " + why;
    g_.textures.push_back(std::move(t));
  } else if (k == "background_image") {
    section_.clear();
    content::Background b;
    b.name = S(a, 1);
    b.pageEntry = I(a, 2);
    if (a.size() > 3) b.transparent = B(a, 3);
    if (a.size() > 4) b.smooth = B(a, 4);
    if (a.size() > 5) b.preload = B(a, 5);
    g_.backgrounds.push_back(b);
  } else if (k == "no_background_image") {
    section_.clear();
    g_.backgrounds.emplace_back();
    g_.backgrounds.back().present = false;
  } else if (k == "shader") {
    section_ = k;
    g_.shaders.emplace_back();
    g_.shaders.back().name = S(a, 1);
  } else if (k == "no_shader") {
    section_.clear();
    g_.shaders.emplace_back();
    g_.shaders.back().present = false;
  } else if (k == "font") {
    section_ = k;
    g_.fonts.emplace_back();
    g_.fonts.back().name = S(a, 1);
    // The face starts as the font's name until a face line replaces it. Token 2 is the page entry
    // of the font's sheet.
    g_.fonts.back().face = S(a, 1);
    g_.fonts.back().pageEntry = I(a, 2);
  } else if (k == "no_font") {
    section_.clear();
    g_.fonts.emplace_back();
    g_.fonts.back().present = false;
  } else if (k == "page_entry") {
    section_.clear();
    content::PageEntry e;
    int16_t* f[] = {&e.sourceX, &e.sourceY, &e.sourceW, &e.sourceH, &e.targetX, &e.targetY,
                    &e.targetW, &e.targetH, &e.boundW,  &e.boundH,  &e.page};
    // page_entry takes eleven values in the order of the fields listed above, each cut to 16 bits.
    for (int i = 0; i < 11; ++i) *f[i] = int16_t(I(a, size_t(i) + 1));
    g_.pageEntries.push_back(e);
  } else if (k == "code") {
    section_.clear();
    content::Code c;
    c.name = S(a, 1);
    c.locals = uint16_t(I(a, 2));
    c.arguments = uint16_t(I(a, 3));
    // The form is code <name> <locals> <arguments>, followed by in <parent> <label>, by asm, or by
    // the name of a bytecode file.
    if (a.size() > 4 && a[4] == "in") {
      // The code runs inside another code's bytecode, from one of its labels.
      c.parentName = S(a, 5);
      c.entryLabel = S(a, 6);
    } else if (a.size() > 4 && a[4] == "asm") {
      // The indented lines below are the code's instructions.
      section_ = "code";
      // The line number is kept so assembler faults can name the code block's line.
      c.assemblyLine = line_;
    } else if (a.size() > 4) {
      // A failed read notes its fault in bad_ through ReadFileBytes.
      ReadFileBytes(S(a, 4), &c.bytecode);
    }
    g_.codes.push_back(std::move(c));
  } else if (k == "variable_counts") {
    section_.clear();
    g_.globalCount = U(a, 1);
    g_.instanceCount = U(a, 2);
    g_.localCount = U(a, 3);
  } else if (k == "variable" || k == "function") {
    // variable <name> <scope> <id> [code:offset ...]; function <name> [code:offset ...]
    section_.clear();
    std::vector<content::CodeRef> refs;
    // Reference tokens follow the name, scope and id of a variable, and the name of a function.
    const size_t from = k == "variable" ? 4 : 2;
    for (size_t i = from; i < a.size(); ++i) {
      const size_t colon = a[i].find(':');
      if (colon == std::string::npos) { bad_ = "a reference is code:offset"; break; }
      // Each half is read with Int, so 3:0x10 gives code 3 at offset 16.
      refs.push_back({uint32_t(Int(a[i].substr(0, colon))), uint32_t(Int(a[i].substr(colon + 1)))});
    }
    if (k == "variable") g_.variables.push_back({S(a, 1), I(a, 2), I(a, 3), refs});
    else g_.functions.push_back({S(a, 1), refs});
  } else if (k == "code_locals") {
    section_.clear();
    content::CodeLocals cl;
    cl.codeName = S(a, 1);
    for (size_t i = 2; i < a.size(); ++i) cl.locals.push_back(a[i]);
    g_.codeLocals.push_back(cl);
  } else if (section_ == "code" && indented_) {
    // One instruction; a pushed text is quoted again for the assembler.
    std::string line;
    // Tokenise removed the quotes, so the token after a push.s or push.ds operator is quoted
    // again. For example, the tokens push.s and hello world become push.s "hello world".
    for (size_t i = 0; i < a.size(); ++i) {
      // (the instruction may follow a label on its line)
      const bool text = i >= 1 && (a[i - 1].rfind("push.s", 0) == 0 || a[i - 1].rfind("push.ds", 0) == 0);
      line += (i ? " " : "") + (text ? "\"" + a[i] + "\"" : a[i]);
    }
    // Lines accumulate in the last code, which is the one whose code line used the asm form.
    g_.codes.back().assembly += line + "\n";
  } else if (section_ == "header") {
    known = Header(a);
  } else if (section_ == "options") {
    known = Options(a);
  } else if (section_ == "languages") {
    // Keys append in order, so they may span several keys lines.
    if (k == "keys") for (size_t i = 1; i < a.size(); ++i) g_.languages.keys.push_back(a[i]);
    else if (k == "language") {
      content::Language l;
      l.name = S(a, 1);
      l.region = S(a, 2);
      // The texts after the name and region are one per key, in key order.
      for (size_t i = 3; i < a.size(); ++i) l.texts.push_back(a[i]);
      g_.languages.languages.push_back(l);
    } else known = false;
  } else if (section_ == "object") {
    known = Object(a);
  } else if (section_ == "room") {
    known = Room(a);
  } else if (section_ == "sprite") {
    known = Sprite(a);
  } else if (section_ == "font") {
    known = Font(a);
  } else if (section_ == "path") {
    // A path block takes kind, closed, precision and point <x> <y> [speed] lines, and a point's
    // speed is 100 when absent.
    content::Path& p = g_.paths.back();
    if (k == "kind") p.kind = U(a, 1);
    else if (k == "closed") p.closed = B(a, 1);
    else if (k == "precision") p.precision = I(a, 1);
    else if (k == "point") p.points.push_back({F(a, 1), F(a, 2), a.size() > 3 ? F(a, 3) : 100.0f});
    else known = false;
  } else if (section_ == "shader") {
    content::Shader& sh = g_.shaders.back();
    std::vector<uint8_t> bytes;
    if (k == "vertex" || k == "fragment") {
      // The file name and its text are kept only when the read succeeds; a failed read has noted
      // its fault.
      if (ReadFileBytes(S(a, 1), &bytes)) {
        (k == "vertex" ? sh.vertexFile : sh.fragmentFile) = S(a, 1);
        (k == "vertex" ? sh.vertex : sh.fragment).assign(bytes.begin(), bytes.end());
      }
    } else if (k == "type") sh.type = U(a, 1);
    else if (k == "attributes") sh.attributes.assign(a.begin() + 1, a.end());
    else known = false;
  } else if (section_ == "sound") {
    content::Sound& snd = g_.sounds.back();
    if (k == "kind") snd.kind = U(a, 1);
    else if (k == "type") snd.type = S(a, 1);
    else if (k == "file") snd.file = S(a, 1);
    else if (k == "effects") snd.effects = U(a, 1);
    else if (k == "volume") snd.volume = F(a, 1);
    else if (k == "pan") snd.pan = F(a, 1);
    else if (k == "group") snd.group = I(a, 1);
    else if (k == "data") {
      // The data file's bytes are checked as a sound. A failure of the read itself is noted by
      // ReadFileBytes.
      snd.dataFile = S(a, 1);
      std::string why;
      if (ReadFileBytes(snd.dataFile, &snd.data) && !content::CheckSound(snd.data, &why))
        bad_ = FilePath(snd.dataFile) + ": " + why;
    }
    else if (k == "tone") {
      const float hertz = F(a, 1), seconds = F(a, 2);
      // The form is tone <hertz> <seconds> [rate], and the rate defaults to 22050.
      const uint32_t rate = a.size() > 3 ? U(a, 3) : 22050;
      // The negated comparisons also reject a NaN frequency or duration, which fails every
      // comparison.
      if (!(hertz > 0) || !(seconds > 0) || seconds > 600 || rate < 1000 || rate > 192000)
        bad_ = "tone takes a frequency above 0, up to 600 seconds and a rate of 1000 to 192000";
      else snd.data = content::MakeToneWav(hertz, seconds, rate);
    } else known = false;
  } else if (section_ == "timeline") {
    // The form is moment <step> <code ids...>.
    if (k == "moment") g_.timeLines.back().moments.push_back({I(a, 1), Ints(a, 2)});
    else known = false;
  } else {
    known = false;
  }
  // An unknown key is reported with its block, for example unknown line "foo" in room.
  if (!known) bad_ = "unknown line \"" + k + "\"" + (section_.empty() ? "" : " in " + section_);
  // A helper may also have set bad_ on a known line. Either way, the first line with a fault ends
  // the read.
  if (!bad_.empty()) {
    *fault = bad_;
    return false;
  }
  return true;
}

// ---- Names resolved after the last line ----

bool Reader::ResolveNames(std::string* fault) {
  // Each pending name is looked up among the present records of its kind, and the lowest index
  // wins; an absent placeholder never matches. The first name not found stops the read at the
  // place where it was read.
  for (const Pending& p : pending_) {
    int32_t found = -1;
    if (p.kind == Kind::kObject) {
      for (size_t i = 0; i < g_.objects.size() && found < 0; ++i)
        if (g_.objects[i].present && g_.objects[i].name == p.name) found = int32_t(i);
    } else if (p.kind == Kind::kSprite) {
      for (size_t i = 0; i < g_.sprites.size() && found < 0; ++i)
        if (g_.sprites[i].present && g_.sprites[i].name == p.name) found = int32_t(i);
    } else {
      for (size_t i = 0; i < g_.backgrounds.size() && found < 0; ++i)
        if (g_.backgrounds[i].present && g_.backgrounds[i].name == p.name) found = int32_t(i);
    }
    if (found < 0) {
      const char* what = p.kind == Kind::kObject ? "object" : p.kind == Kind::kSprite ? "sprite" : "background";
      *fault = p.where + ": no " + what + " named \"" +
               p.name + "\"";
      return false;
    }
    *p.target() = found;
  }
  return true;
}

bool Reader::Feed(const std::string& text, const std::string& dir, const std::string& file, int depth,
                  std::string* fault) {
  // The outer directory, file name and line number are saved here and restored at the end. Names
  // and fault places after an include then refer to the including text again.
  const std::string outerDir = baseDir_, outerFile = file_;
  const int outerLine = line_;
  baseDir_ = dir;
  file_ = file;
  line_ = 0;
  std::istringstream in(text);
  std::string line;
  Args args;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    ++line_;
    // Indentation is judged on the raw line before tokens are taken.
    indented_ = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    std::string why;
    if (!Tokenise(line, &args, &why)) {
      ok = false;
    } else if (!indented_ && !args.empty() && args[0] == "include") {
      // The path is looked up only when there is exactly one argument; otherwise the message below
      // is used.
      const std::string path = args.size() == 2 ? IncludePath(args[1]) : std::string();
      std::vector<uint8_t> read;
      if (args.size() != 2) why = "include takes one file name";
      else if (depth >= 16) why = "includes nested too deeply";
      else if (!ReadPathBytes(path, &read)) {
        // ReadPathBytes reports through bad_. Its message is moved into why and bad_ is cleared,
        // so it does not also fail the next line.
        why = bad_;
        bad_.clear();
      } else {
        const std::string bytes(read.begin(), read.end());
        const size_t slash = path.rfind('/');
        // The included file's directory becomes the base for the names it uses, or "." when the
        // path has no slash. A nested failure has already written fault with its own file and
        // line, so it is passed up as it is.
        if (!Feed(bytes, slash == std::string::npos ? "." : path.substr(0, slash), path, depth + 1, fault))
          return false;
        section_.clear();  // a block does not run on past the end of its file
        continue;
      }
      ok = false;
    } else if (!args.empty() && !Line(args, &why)) {
      ok = false;
    }
    // The loop ends at the first failing line.
    if (!ok) *fault = Where() + ": " + why;
  }
  baseDir_ = outerDir;
  file_ = outerFile;
  line_ = outerLine;
  return ok;
}

}  // namespace

// ---- Code assembly ----

namespace {

// The VARI entry for a name the assembly uses, made when missing: globals
// take the next global slot, locals the next slot of their code, and other
// names are found at load time among the globals, the declared instance
// variables and the built-in variables.
content::Variable* VariableFor(content::Game* game, const std::string& scope, const std::string& name,
                               std::map<std::string, int32_t>* localSlots) {
  // -5, -7 and -6 are the scope codes for global, local and every other name. An other name reuses
  // any existing entry not scoped -7, whatever its scope, so it can match a global of the same
  // name.
  const int32_t kind = scope == "global" ? -5 : scope == "local" ? -7 : -6;
  for (content::Variable& v : game->variables)
    if (v.name == name && (kind == -6 ? v.scope != -7 : v.scope == kind)) return &v;
  content::Variable v;
  v.name = name;
  v.scope = kind;
  if (kind == -5) {
    // Each new global takes the next slot and raises the VARI global count.
    v.id = int32_t(game->globalCount++);
  } else if (kind == -7) {
    const auto it = localSlots->find(name);
    // A local reuses its slot when the name is seen again and otherwise takes the next one: with a
    // and b already seen, c gets slot 2.
    v.id = it != localSlots->end() ? it->second : int32_t(localSlots->size());
    (*localSlots)[name] = v.id;
  }
  game->variables.push_back(v);
  return &game->variables.back();
}

}  // namespace

// Assembles every code that has assembly text into 32-bit words stored as bytes. The callbacks
// record, for each variable, function and text operand, the code and offset where it is used. A
// second pass points each code declared in a parent at its parent's label, which needs every
// parent assembled first.
bool Content_AssembleCodes(content::Game* game, std::string* fault) {
  // The label positions of each assembled code, for the codes inside it.
  std::vector<std::map<std::string, uint32_t>> labels(game->codes.size());
  for (size_t ci = 0; ci < game->codes.size(); ++ci) {
    content::Code& code = game->codes[ci];
    // Codes read from bytecode files, and codes that run inside another code, have no assembly and
    // are skipped here.
    if (code.assembly.empty()) continue;
    std::map<std::string, int32_t> localSlots;
    // Locals of another code with the same name are separate entries.
    std::vector<size_t> ownLocals;
    VMAssemblerNames names;
    names.variable = [&](const std::string& scope, const std::string& name, uint32_t at) -> int32_t {
      content::Variable* v = nullptr;
      if (scope == "local") {
        // A local is looked up only among this code's own entries. Two codes with a local of the
        // same name therefore get separate entries, each with slots counted from 0.
        for (size_t i : ownLocals)
          if (game->variables[i].name == name) v = &game->variables[i];
        if (!v) {
          content::Variable nv;
          nv.name = name;
          nv.scope = -7;
          nv.id = int32_t(localSlots.size());
          localSlots[name] = nv.id;
          game->variables.push_back(nv);
          // Indices are kept rather than pointers, because push_back may move every entry.
          ownLocals.push_back(game->variables.size() - 1);
          v = &game->variables.back();
        }
      } else {
        v = VariableFor(game, scope, name, &localSlots);
      }
      v->refs.push_back({uint32_t(ci), at});
      return 0;  // the loader writes the id
    };
    names.function = [&](const std::string& name, uint32_t at) -> int32_t {
      content::Function* f = nullptr;
      // Each use of a function name, in any code, adds to one shared entry; when several entries
      // share the name, the last one gets the reference.
      for (content::Function& g : game->functions)
        if (g.name == name) f = &g;
      if (!f) {
        game->functions.push_back({name, {}});
        f = &game->functions.back();
      }
      f->refs.push_back({uint32_t(ci), at});
      return 0;
    };
    names.string = [&](const std::string& text, uint32_t at) -> int32_t {
      code.texts.emplace_back(at, text);
      return 0;
    };
    std::vector<uint32_t> words;
    std::string why;
    if (!VM_Assemble(code.assembly, names, &words, &why, &labels[ci])) {
      *fault = "code " + code.name + " (line " + std::to_string(code.assemblyLine) + "): " + why;
      return false;
    }
    // The declared local count is raised to cover every slot the assembly used and is never
    // lowered.
    if (localSlots.size() > code.locals) code.locals = uint16_t(localSlots.size());
    // Words are stored least significant byte first, so 0x11223344 becomes the bytes 44 33 22 11.
    code.bytecode.resize(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
      for (int b = 0; b < 4; ++b) code.bytecode[i * 4 + size_t(b)] = uint8_t(words[i] >> (8 * b));
  }
  for (content::Code& code : game->codes) {
    if (code.parentName.empty()) continue;
    code.parent = -1;
    for (size_t pi = 0; pi < game->codes.size(); ++pi)
      if (game->codes[pi].name == code.parentName && game->codes[pi].parentName.empty()) code.parent = int32_t(pi);
    // Only an assembled parent has labels a code can enter at.
    if (code.parent < 0 || game->codes[size_t(code.parent)].assembly.empty()) {
      *fault = "code " + code.name + ": no assembled code " + code.parentName + " to run inside";
      return false;
    }
    const auto& found = labels[size_t(code.parent)];
    const auto it = found.find(code.entryLabel);
    if (it == found.end()) {
      *fault = "code " + code.name + ": no label " + code.entryLabel + " in " + code.parentName;
      return false;
    }
    // The entry is the label's position as the parent's assembly recorded it.
    code.entry = it->second;
  }
  return true;
}

// Starts from an empty Game, reads every line, then resolves names, assembles codes and, after a
// manifest, merges placed instances. This order lets names and parent codes be defined after their
// first use, and it gives the merge resolved object indices to compare.
bool Content_ReadText(const std::string& text, const std::string& baseDir, content::Game* game, std::string* fault,
                      const std::vector<std::string>& includeDirs) {
  *game = content::Game{};
  Reader reader(baseDir, game, includeDirs);
  if (!reader.Feed(text, baseDir, "", 0, fault)) return false;
  if (!reader.ResolveNames(fault)) return false;
  if (!Content_AssembleCodes(game, fault)) return false;
  // The manifest's ids start at 200001, above the default last id of 100000, so the header's last
  // id is raised to the largest positive instance id in any room.
  if (reader.manifestRead_) {
    if (!reader.MergePlacedInstances(fault)) return false;
    // Rooms filled in after the manifest may place instances of their own.
    for (const content::Room& r : game->rooms)
      for (const content::RoomInstance& i : r.instances)
        if (i.id > 0 && uint32_t(i.id) > game->header.lastInstanceId) game->header.lastInstanceId = uint32_t(i.id);
  }
  return true;
}

bool Content_ReadFile(const std::string& path, content::Game* game, std::string* fault,
                      const std::vector<std::string>& includeDirs) {
  struct stat st;
  // A device or pipe would be read without end, so only plain files up to the size limit are read;
  // when stat fails, the open below reports it.
  if (stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kMaxInputFileBytes)) {
    *fault = "not a plain file of at most 1 GB: " + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *fault = "cannot read " + path;
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!Content_ReadText(s.str(), dir, game, fault, includeDirs)) {
    *fault = path + ":" + *fault;
    return false;
  }
  return true;
}
