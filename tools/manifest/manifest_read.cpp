/*
 * Reads the six manifest text files into one GameManifest. Each file is line-based: '#' starts a
 * comment, words split on whitespace, and the first word picks the kind of record.
 * Manifest_ParseText dispatches on the file name. Each per-file parser appends entries and stops
 * at the first bad line with a "file:line: why" message. Event, create and instance lines attach
 * to the most recent object or room line, so order within a file matters. Manifest_Load clears the
 * manifest and parses the files in the fixed kManifestFiles order. The event and asset-kind name
 * conversions shared with the checker also live here.
 */
#include "manifest/manifest.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace manifest {
namespace {

// Each name's position is its event type number. Manifest_EventName and Manifest_ParseEventName
// both index this array by that number, so the order must not change.
const char* const kEventTypeNames[kEventTypeCount] = {
    "Create", "Destroy", "Alarm", "Step",  "Collision",  "Keyboard",
    "Mouse",  "Other",   "Draw",  "KeyPress", "KeyRelease",
};

// The parser advances line itself. Fail writes the message through error, which must be set, and
// returns false, so parsers can write "return r.Fail(...)".
struct LineReader {
  std::string file;
  int line = 0;
  std::string* error = nullptr;

  bool Fail(const std::string& why) {
    *error = file + ":" + std::to_string(line) + ": " + why;
    return false;
  }
};

std::vector<std::string> SplitWords(const std::string& raw) {
  // Everything from the first '#' is dropped, so no word can contain '#'. With no '#', find
  // returns npos and substr keeps the whole line.
  std::string text = raw.substr(0, raw.find('#'));
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool ParseInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars reads base 10 and takes no leading '+' or spaces. Overflow sets ec, and the whole
  // string must be consumed. "-5" parses, while "12a" and "0x10" fail.
  auto [ptr, ec] = std::from_chars(first, last, *out);
  return ec == std::errc() && ptr == last;
}

// A placed scale: a finite number other than 0 (a negative one mirrors).
bool ParseScale(const std::string& s, double* out) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // from_chars can read "inf" and "nan"; isfinite refuses them.
  return ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(*out) && *out != 0;
}

bool IsIdentifier(const std::string& s) {
  // Only ASCII letters, digits and '_' are accepted, and the first character may not be a digit.
  // "o_hero" passes, while "2up" and "a-b" fail.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A name field where "-" stands for none.
bool ParseOptionalName(const std::string& s, std::string* out) {
  if (s == "-") {
    out->clear();
    return true;
  }
  if (!IsIdentifier(s)) return false;
  *out = s;
  return true;
}

bool ParseFlag(const std::string& s, bool* out) {
  // Only the exact words "0" and "1" are accepted, so "true" fails.
  if (s == "0" || s == "1") {
    *out = s == "1";
    return true;
  }
  return false;
}

// Splits "key=value"; false when there is no '='.
bool SplitKey(const std::string& word, std::string* key, std::string* value) {
  // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
  size_t eq = word.find('=');
  if (eq == std::string::npos) return false;
  *key = word.substr(0, eq);
  *value = word.substr(eq + 1);
  return true;
}

// When the word is not recognised, the state is left untouched, so the caller's default stays in
// place.
bool ParseState(const std::string& word, CodeState* state) {
  if (word == "empty") {
    *state = CodeState::Empty;
    return true;
  }
  if (word == "written") {
    *state = CodeState::Written;
    return true;
  }
  return false;
}

bool ParseObjects(LineReader& r, std::istream& in, GameManifest* m) {
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    if (w[0] == "object") {
      // The line has ten words: object <index> <name>, then parent=, sprite=, mask=, depth=,
      // visible=, solid=, persistent=, in exactly that order.
      if (w.size() != 10) return r.Fail("an object line has index, name and 7 fields");
      ObjectEntry o;
      o.line = r.line;
      if (!ParseInt(w[1], &o.index)) return r.Fail("bad object index '" + w[1] + "'");
      if (!IsIdentifier(w[2])) return r.Fail("bad object name '" + w[2] + "'");
      o.name = w[2];
      static const char* const kKeys[] = {"parent", "sprite", "mask", "depth", "visible", "solid", "persistent"};
      for (int i = 0; i < 7; ++i) {
        std::string key, value;
        if (!SplitKey(w[3 + i], &key, &value) || key != kKeys[i])
          return r.Fail(std::string("expected ") + kKeys[i] + "=... in place of '" + w[3 + i] + "'");
        bool ok = true;
        switch (i) {
          case 0: ok = ParseOptionalName(value, &o.parent); break;
          case 1: ok = ParseOptionalName(value, &o.sprite); break;
          case 2: ok = ParseOptionalName(value, &o.mask); break;
          case 3: ok = ParseInt(value, &o.depth); break;
          case 4: ok = ParseFlag(value, &o.visible); break;
          case 5: ok = ParseFlag(value, &o.solid); break;
          case 6: ok = ParseFlag(value, &o.persistent); break;
        }
        if (!ok) return r.Fail("bad value in '" + w[3 + i] + "'");
      }
      m->objects.push_back(std::move(o));
    } else if (w[0] == "event") {
      // An event belongs to the last object line above it.
      if (m->objects.empty()) return r.Fail("event before the first object");
      if (w.size() != 3 && w.size() != 4) return r.Fail("an event line is: event <code id> <Type_subtype> [empty|written]");
      EventEntry e;
      e.line = r.line;
      if (!ParseInt(w[1], &e.code_id)) return r.Fail("bad code id '" + w[1] + "'");
      if (!Manifest_ParseEventName(w[2], &e.type, &e.subtype)) return r.Fail("bad event '" + w[2] + "'");
      // With only three words the entry keeps its default state.
      if (w.size() == 4 && !ParseState(w[3], &e.state)) return r.Fail("unknown mark '" + w[3] + "'");
      m->objects.back().events.push_back(e);
    } else {
      return r.Fail("unknown line '" + w[0] + "'");
    }
  }
  return true;
}

bool ParseScripts(LineReader& r, std::istream& in, GameManifest* m) {
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    if (w[0] != "script") return r.Fail("unknown line '" + w[0] + "'");
    // Script indices are checked for position later, in the checker, not here.
    if (w.size() != 3 && w.size() != 4) return r.Fail("a script line is: script <index> <name> [written]");
    ScriptEntry s;
    s.line = r.line;
    if (!ParseInt(w[1], &s.index)) return r.Fail("bad script index '" + w[1] + "'");
    if (!IsIdentifier(w[2])) return r.Fail("bad script name '" + w[2] + "'");
    s.name = w[2];
    if (w.size() == 4 && !ParseState(w[3], &s.state)) return r.Fail("unknown mark '" + w[3] + "'");
    m->scripts.push_back(std::move(s));
  }
  return true;
}

bool ParseRooms(LineReader& r, std::istream& in, GameManifest* m) {
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    if (w[0] == "room") {
      if (w.size() != 3) return r.Fail("a room line is: room <index> <name>");
      RoomEntry room;
      room.line = r.line;
      if (!ParseInt(w[1], &room.index)) return r.Fail("bad room index '" + w[1] + "'");
      if (!IsIdentifier(w[2])) return r.Fail("bad room name '" + w[2] + "'");
      room.name = w[2];
      m->rooms.push_back(std::move(room));
      continue;
    }
    // Every line other than "room" attaches to the last room, so one must come first.
    if (m->rooms.empty()) return r.Fail("'" + w[0] + "' before the first room");
    RoomEntry& room = m->rooms.back();
    if (w[0] == "create") {
      if (w.size() != 2 && w.size() != 3) return r.Fail("a create line is: create <code id> [empty|written]");
      // Allowing at most one create, and only before any instance, keeps a room's code ids in the
      // order CheckRooms expects: creation first, then instances.
      if (room.has_create) return r.Fail("a second creation code for " + room.name);
      if (!room.instances.empty()) return r.Fail("the room's creation code must come before its instances");
      if (!ParseInt(w[1], &room.create_id)) return r.Fail("bad code id '" + w[1] + "'");
      if (w.size() == 3 && !ParseState(w[2], &room.create_state)) return r.Fail("unknown mark '" + w[2] + "'");
      room.has_create = true;
    } else if (w[0] == "instance") {
      // The three optional fields may come in any order. Example: "instance 120 o_hero at=32,64
      // scale=-1,1 written".
      if (w.size() < 3 || w.size() > 6)
        return r.Fail(
            "an instance line is: instance <code id> <object> [at=<x>,<y>] [scale=<xscale>,<yscale>] [empty|written]");
      InstanceCode ic;
      ic.line = r.line;
      if (!ParseInt(w[1], &ic.code_id)) return r.Fail("bad code id '" + w[1] + "'");
      if (!IsIdentifier(w[2])) return r.Fail("bad object name '" + w[2] + "'");
      ic.object = w[2];
      bool hasScale = false;
      for (size_t i = 3; i < w.size(); ++i) {
        // rfind(..., 0) == 0 is a prefix test. A second at= fails this guard and falls through to
        // ParseState, which rejects it as an unknown field. The same happens to a second scale=.
        if (w[i].rfind("at=", 0) == 0 && !ic.has_position) {
          std::string pos = w[i].substr(3);
          size_t comma = pos.find(',');
          if (comma == std::string::npos || !ParseInt(pos.substr(0, comma), &ic.x) ||
              !ParseInt(pos.substr(comma + 1), &ic.y))
            return r.Fail("bad position '" + w[i] + "'");
          // Without at= the flag stays unset, and RoomMaps_Write then skips the position
          // comparison for this instance.
          ic.has_position = true;
        } else if (w[i].rfind("scale=", 0) == 0 && !hasScale) {
          std::string scale = w[i].substr(6);
          size_t comma = scale.find(',');
          if (comma == std::string::npos || !ParseScale(scale.substr(0, comma), &ic.xscale) ||
              !ParseScale(scale.substr(comma + 1), &ic.yscale))
            return r.Fail("bad scale '" + w[i] + "'");
          hasScale = true;
        } else if (!ParseState(w[i], &ic.state)) {
          return r.Fail("unknown field '" + w[i] + "'");
        }
      }
      room.instances.push_back(std::move(ic));
    } else {
      return r.Fail("unknown line '" + w[0] + "'");
    }
  }
  return true;
}

bool ParseVariables(LineReader& r, std::istream& in, GameManifest* m) {
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    if (w[0] != "global" && w[0] != "instance") return r.Fail("unknown line '" + w[0] + "'");
    // The optional fourth word must be "same=<slot>"; the checker decides whether that slot is
    // right.
    if (w.size() != 3 && w.size() != 4) return r.Fail("a slot line is: global|instance <slot> <name> [same=<slot>]");
    VariableSlot v;
    v.line = r.line;
    v.global = w[0] == "global";
    if (!ParseInt(w[1], &v.slot)) return r.Fail("bad slot '" + w[1] + "'");
    if (!IsIdentifier(w[2])) return r.Fail("bad variable name '" + w[2] + "'");
    v.name = w[2];
    if (w.size() == 4) {
      std::string key, value;
      if (!SplitKey(w[3], &key, &value) || key != "same" || !ParseInt(value, &v.same_as))
        return r.Fail("bad field '" + w[3] + "'");
    }
    m->variables.push_back(std::move(v));
  }
  return true;
}

bool ParseRefs(LineReader& r, std::istream& in, GameManifest* m) {
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    std::vector<NameRef>* list = nullptr;
    // One file holds both lists, and the first word picks the list each line is appended to.
    if (w[0] == "builtin_variable") list = &m->builtin_variables;
    if (w[0] == "builtin_function") list = &m->builtin_functions;
    if (!list) return r.Fail("unknown line '" + w[0] + "'");
    if (w.size() != 3) return r.Fail("a reference line is: " + w[0] + " <position> <name>");
    NameRef ref;
    ref.line = r.line;
    if (!ParseInt(w[1], &ref.position)) return r.Fail("bad position '" + w[1] + "'");
    if (!IsIdentifier(w[2])) return r.Fail("bad name '" + w[2] + "'");
    ref.name = w[2];
    list->push_back(std::move(ref));
  }
  return true;
}

bool ParseAssets(LineReader& r, std::istream& in, GameManifest* m) {
  static const struct {
    const char* word;
    AssetKind kind;
  } kKinds[] = {
      {"sprite", AssetKind::Sprite}, {"background", AssetKind::Background}, {"sound", AssetKind::Sound},
      {"font", AssetKind::Font},     {"shader", AssetKind::Shader},
  };
  std::string raw;
  while (std::getline(in, raw)) {
    ++r.line;
    std::vector<std::string> w = SplitWords(raw);
    if (w.empty()) continue;
    AssetEntry a;
    bool known = false;
    // The kind words are distinct, so at most one entry matches even though the loop does not stop
    // early.
    for (const auto& k : kKinds) {
      if (w[0] == k.word) {
        a.kind = k.kind;
        known = true;
      }
    }
    if (!known) return r.Fail("unknown asset kind '" + w[0] + "'");
    if (w.size() != 3) return r.Fail("an asset line is: <kind> <index> <name>");
    a.line = r.line;
    if (!ParseInt(w[1], &a.index)) return r.Fail("bad asset index '" + w[1] + "'");
    if (!IsIdentifier(w[2])) return r.Fail("bad asset name '" + w[2] + "'");
    a.name = w[2];
    m->assets.push_back(std::move(a));
  }
  return true;
}

// This is the order Manifest_Load reads the files in, and also the only names Manifest_ParseText
// accepts.
const char* const kManifestFiles[] = {"objects.txt", "scripts.txt", "rooms.txt",
                                      "variables.txt", "refs.txt", "assets.txt"};

}  // namespace

std::string Manifest_EventName(int type, int subtype) {
  // A type outside the table still gives a name for messages, such as "Unknown_3". A valid pair
  // such as (3, 0) gives "Step_0".
  if (type < 0 || type >= kEventTypeCount) return "Unknown_" + std::to_string(subtype);
  return std::string(kEventTypeNames[type]) + "_" + std::to_string(subtype);
}

bool Manifest_ParseEventName(const std::string& text, int* type, int* subtype) {
  // The split is at the last '_'. "KeyPress_65" gives type 9 and subtype 65. "Step" has no
  // underscore and fails, and "Alarm_-1" fails on the negative subtype.
  size_t us = text.rfind('_');
  if (us == std::string::npos) return false;
  std::string head = text.substr(0, us);
  for (int t = 0; t < kEventTypeCount; ++t) {
    if (head == kEventTypeNames[t]) {
      int sub = 0;
      if (!ParseInt(text.substr(us + 1), &sub) || sub < 0) return false;
      *type = t;
      *subtype = sub;
      return true;
    }
  }
  return false;
}

const char* Manifest_AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Background: return "background";
    case AssetKind::Sound: return "sound";
    case AssetKind::Font: return "font";
    case AssetKind::Shader: return "shader";
  }
  // Reached only for a value outside the enumerators, which still gets a printable word.
  return "asset";
}

bool Manifest_ParseText(const std::string& name, const std::string& text, GameManifest* out,
                        std::string* error) {
  LineReader r;
  r.file = name;
  r.error = error;
  std::istringstream in(text);
  if (name == "objects.txt") return ParseObjects(r, in, out);
  if (name == "scripts.txt") return ParseScripts(r, in, out);
  if (name == "rooms.txt") return ParseRooms(r, in, out);
  if (name == "variables.txt") return ParseVariables(r, in, out);
  if (name == "refs.txt") return ParseRefs(r, in, out);
  if (name == "assets.txt") return ParseAssets(r, in, out);
  *error = name + ": not a manifest file";
  return false;
}

bool Manifest_Load(const std::string& dir, GameManifest* out, std::string* error) {
  *out = GameManifest();
  for (const char* file : kManifestFiles) {
    std::string path = dir + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = path + ": cannot be opened";
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!Manifest_ParseText(file, text.str(), out, error)) {
      *error = dir + "/" + *error;
      return false;
    }
  }
  return true;
}

}  // namespace manifest
