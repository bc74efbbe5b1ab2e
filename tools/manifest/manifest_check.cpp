/*
 * Checks a parsed GameManifest against the game's fixed counts and against its own
 * cross-references. Every problem is collected as a "file:line: text" message, and checking does
 * not stop at the first one. Manifest_Check builds the sprite and object name sets, then runs the
 * per-file checks, each appending to one shared Checker. Code ids form one sequence: object events
 * run from kFirstObjectCode up to just before kFirstRoomCode, and room creation and instance code
 * continue from there up to kCompiledFunctionCount. Manifest_CodeTable places the same entries in
 * a table indexed by code id and names each frame.
 */
#include "manifest/manifest.h"

#include <map>
#include <set>

namespace manifest {
namespace {

struct Checker {
  std::vector<std::string> problems;

  // A line of 0 or less leaves out the number, so a whole-file problem reads "objects.txt: ..."
  // and a line problem reads "objects.txt:12: ...".
  void Report(const std::string& where, int line, const std::string& what) {
    problems.push_back(where + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what);
  }
};

// Events run in the order the image lists them: by type, and within a type
// from the highest subtype down. Code ids follow that order.
bool EventBefore(const EventEntry& a, const EventEntry& b) {
  // The ordering is strict: two events with equal type and subtype give false both ways, which is
  // how the event loop in CheckObjects catches an event listed twice. For example, Alarm_1 sorts
  // before Alarm_0.
  if (a.type != b.type) return a.type < b.type;
  return a.subtype > b.subtype;
}

void CheckObjects(const GameManifest& m, Checker& c, const std::set<std::string>& sprites) {
  // A wrong count is reported but does not stop the check, so the per-entry checks below still run
  // on what is there.
  if (static_cast<int>(m.objects.size()) != kObjectCount)
    c.Report("objects.txt", 0, "there are " + std::to_string(m.objects.size()) + " objects, the game has " +
                                   std::to_string(kObjectCount));
  // This maps each name to its declared index, not its position. emplace keeps the first entry
  // when a name repeats, so parent lookups follow the first object of that name.
  std::map<std::string, int> by_name;
  std::set<int> indices;
  for (size_t i = 0; i < m.objects.size(); ++i) {
    const ObjectEntry& o = m.objects[i];
    // Index and name duplicates are tracked separately, so one line can produce both reports as
    // well as the position report.
    if (!indices.insert(o.index).second) c.Report("objects.txt", o.line, "object index " + std::to_string(o.index) + " is used twice");
    if (o.index != static_cast<int>(i))
      c.Report("objects.txt", o.line, o.name + " has index " + std::to_string(o.index) + " at position " + std::to_string(i));
    if (!by_name.emplace(o.name, o.index).second) c.Report("objects.txt", o.line, "object name " + o.name + " is used twice");
  }
  for (const ObjectEntry& o : m.objects) {
    if (!o.parent.empty() && !by_name.count(o.parent))
      c.Report("objects.txt", o.line, o.name + ": unknown parent " + o.parent);
    if (!o.sprite.empty() && !sprites.count(o.sprite))
      c.Report("objects.txt", o.line, o.name + ": unknown sprite " + o.sprite);
    if (!o.mask.empty() && !sprites.count(o.mask)) c.Report("objects.txt", o.line, o.name + ": unknown mask " + o.mask);
    // A parent chain that loops would send event lookup round for ever.
    std::string p = o.parent;
    // The walk ends when the chain reaches the object itself, or when it has taken more steps than
    // there are objects. The second test catches a loop that does not pass through this object,
    // such as A->B->C->B seen from A.
    for (size_t steps = 0; !p.empty(); ++steps) {
      if (p == o.name || steps > m.objects.size()) {
        c.Report("objects.txt", o.line, o.name + ": its parent chain loops");
        break;
      }
      auto it = by_name.find(p);
      // An unknown parent has already been reported above. The range test is needed because the
      // map holds the declared index, which may not be a valid position in the vector.
      if (it == by_name.end() || it->second < 0 || it->second >= static_cast<int>(m.objects.size())) break;
      p = m.objects[it->second].parent;
    }
  }
  // One expected id runs across all objects in list order, so the events of consecutive objects
  // must have consecutive code ids.
  int next = kFirstObjectCode;
  for (const ObjectEntry& o : m.objects) {
    for (size_t i = 0; i < o.events.size(); ++i) {
      const EventEntry& e = o.events[i];
      std::string ev = Manifest_EventName(e.type, e.subtype);
      if (e.code_id != next)
        c.Report("objects.txt", e.line, o.name + " " + ev + ": code id " + std::to_string(e.code_id) + ", expected " + std::to_string(next));
      // The expected id resyncs from the actual id, so one bad id gives one report rather than a
      // cascade. Example: from next=5, ids 5, 9, 10 report only 9 (expected 6), and 10 then
      // matches.
      next = e.code_id + 1;
      if (i > 0 && !EventBefore(o.events[i - 1], e))
        c.Report("objects.txt", e.line, o.name + " " + ev + ": out of event order or listed twice");
      // A collision event's subtype is the other object's index; the parser already refuses
      // negative subtypes.
      if (e.type == kEventCollision && (e.subtype >= static_cast<int>(m.objects.size())))
        c.Report("objects.txt", e.line, o.name + " " + ev + ": collision with an unknown object");
    }
  }
  // With no events at all, next stays kFirstObjectCode, and that is reported here unless the two
  // constants are equal.
  if (next != kFirstRoomCode)
    c.Report("objects.txt", 0, "object events end at code id " + std::to_string(next - 1) + ", expected " + std::to_string(kFirstRoomCode - 1));
}

void CheckScripts(const GameManifest& m, Checker& c) {
  if (static_cast<int>(m.scripts.size()) != kScriptCount)
    c.Report("scripts.txt", 0, "there are " + std::to_string(m.scripts.size()) + " scripts, the game has " + std::to_string(kScriptCount));
  std::set<std::string> names;
  for (size_t i = 0; i < m.scripts.size(); ++i) {
    const ScriptEntry& s = m.scripts[i];
    // A script's index doubles as its code id in Manifest_CodeTable, so scripts must be listed
    // densely from 0.
    if (s.index != static_cast<int>(i)) c.Report("scripts.txt", s.line, s.name + ": index " + std::to_string(s.index) + ", expected " + std::to_string(i));
    if (!names.insert(s.name).second) c.Report("scripts.txt", s.line, "script name " + s.name + " is used twice");
    if (s.state == CodeState::Empty) c.Report("scripts.txt", s.line, s.name + ": a script cannot be empty");
  }
}

void CheckRooms(const GameManifest& m, Checker& c, const std::set<std::string>& objects) {
  if (static_cast<int>(m.rooms.size()) != kRoomCount)
    c.Report("rooms.txt", 0, "there are " + std::to_string(m.rooms.size()) + " rooms, the game has " + std::to_string(kRoomCount));
  std::set<std::string> names;
  int next = kFirstRoomCode;
  for (size_t i = 0; i < m.rooms.size(); ++i) {
    const RoomEntry& r = m.rooms[i];
    if (r.index != static_cast<int>(i)) c.Report("rooms.txt", r.line, r.name + ": index " + std::to_string(r.index) + ", expected " + std::to_string(i));
    if (!names.insert(r.name).second) c.Report("rooms.txt", r.line, "room name " + r.name + " is used twice");
    // A room's creation code takes the next id before its instances do, matching the order the
    // parser enforces within a room.
    if (r.has_create) {
      if (r.create_id != next)
        c.Report("rooms.txt", r.line, r.name + ": creation code " + std::to_string(r.create_id) + ", expected " + std::to_string(next));
      next = r.create_id + 1;
    }
    for (const InstanceCode& ic : r.instances) {
      if (ic.code_id != next)
        c.Report("rooms.txt", ic.line, r.name + ": instance code " + std::to_string(ic.code_id) + ", expected " + std::to_string(next));
      next = ic.code_id + 1;
      if (!objects.count(ic.object)) c.Report("rooms.txt", ic.line, r.name + ": unknown object " + ic.object);
    }
  }
  // Room code is the last part of the id sequence, so it must end exactly at the compiled function
  // count.
  if (next != kCompiledFunctionCount)
    c.Report("rooms.txt", 0, "creation code ends at code id " + std::to_string(next - 1) + ", expected " + std::to_string(kCompiledFunctionCount - 1));
}

void CheckVariables(const GameManifest& m, Checker& c) {
  if (static_cast<int>(m.variables.size()) != kVariableSlotCount)
    c.Report("variables.txt", 0, "there are " + std::to_string(m.variables.size()) + " slots, the game has " + std::to_string(kVariableSlotCount));
  std::map<std::string, int> globals, instances;
  int shared = 0;
  for (size_t i = 0; i < m.variables.size(); ++i) {
    const VariableSlot& v = m.variables[i];
    if (v.slot != static_cast<int>(i)) c.Report("variables.txt", v.line, v.name + ": slot " + std::to_string(v.slot) + ", expected " + std::to_string(i));
    // The first kGlobalVariableCount slots must be globals and every later slot an instance
    // variable.
    bool want_global = v.slot < kGlobalVariableCount;
    if (v.global != want_global)
      c.Report("variables.txt", v.line, v.name + ": slots 0 to " + std::to_string(kGlobalVariableCount - 1) + " are the globals, the rest instance variables");
    // Globals and instance variables have separate name maps, so a name may appear once in each
    // but not twice in either.
    auto& names = v.global ? globals : instances;
    if (!names.emplace(v.name, v.slot).second) c.Report("variables.txt", v.line, "variable " + v.name + " is listed twice");
    // same= is only valid on an instance slot whose name is a global already listed. It must hold
    // that global's slot number. Globals take the lower slots, so they are seen first.
    if (v.same_as >= 0) {
      ++shared;
      auto g = globals.find(v.name);
      if (v.global || g == globals.end() || g->second != v.same_as)
        c.Report("variables.txt", v.line, v.name + ": same= must name the global slot of the same name");
    } else if (!v.global && globals.count(v.name)) {
      // count() has just confirmed the name is present, so operator[] here does not insert.
      c.Report("variables.txt", v.line, v.name + ": also a global, so it needs same=" + std::to_string(globals[v.name]));
    }
  }
  if (shared != kSharedNameCount)
    c.Report("variables.txt", 0, std::to_string(shared) + " names own two slots, the game has " + std::to_string(kSharedNameCount));
}

// Positions must run consecutively from first. Built-in variables are numbered after the variable
// slots, while built-in functions start at 0.
void CheckRefs(const std::vector<NameRef>& refs, int first, int count, const char* what, Checker& c) {
  if (static_cast<int>(refs.size()) != count)
    c.Report("refs.txt", 0, std::to_string(refs.size()) + " " + what + " references, the game has " + std::to_string(count));
  std::set<std::string> names;
  for (size_t i = 0; i < refs.size(); ++i) {
    const NameRef& r = refs[i];
    if (r.position != first + static_cast<int>(i))
      c.Report("refs.txt", r.line, r.name + ": position " + std::to_string(r.position) + ", expected " + std::to_string(first + i));
    if (!names.insert(r.name).second) c.Report("refs.txt", r.line, std::string(what) + " " + r.name + " is listed twice");
  }
}

void CheckAssets(const GameManifest& m, Checker& c) {
  // Indices are unique per kind, so a sprite and a sound may share index 3. Names must be unique
  // across every kind.
  std::map<AssetKind, std::set<int>> indices;
  std::set<std::string> names;
  for (const AssetEntry& a : m.assets) {
    const char* kind = Manifest_AssetKindName(a.kind);
    if (a.index < 0) c.Report("assets.txt", a.line, a.name + ": negative index");
    if (!indices[a.kind].insert(a.index).second)
      c.Report("assets.txt", a.line, std::string(kind) + " index " + std::to_string(a.index) + " is used twice");
    if (!names.insert(a.name).second) c.Report("assets.txt", a.line, "asset name " + a.name + " is used twice");
    if (a.kind == AssetKind::Sprite && a.index >= kSpriteRecordCount)
      c.Report("assets.txt", a.line, a.name + ": the game has " + std::to_string(kSpriteRecordCount) + " sprite records");
  }
}

}  // namespace

std::vector<std::string> Manifest_Check(const GameManifest& m) {
  Checker c;
  std::set<std::string> sprites, objects;
  // The name sets are built before any check runs, and duplicate names collapse into one entry.
  for (const AssetEntry& a : m.assets)
    if (a.kind == AssetKind::Sprite) sprites.insert(a.name);
  for (const ObjectEntry& o : m.objects) objects.insert(o.name);
  CheckObjects(m, c, sprites);
  CheckScripts(m, c);
  CheckRooms(m, c, objects);
  CheckVariables(m, c);
  CheckRefs(m.builtin_variables, kVariableSlotCount, kBuiltinVariableCount, "built-in variable", c);
  CheckRefs(m.builtin_functions, 0, kBuiltinFunctionCount, "built-in function", c);
  CheckAssets(m, c);
  return c.problems;
}

std::vector<CodeEntry> Manifest_CodeTable(const GameManifest& m) {
  // The table always has kCompiledFunctionCount entries. An id outside that range is dropped, and
  // an id no entry uses keeps a default CodeEntry.
  std::vector<CodeEntry> table(kCompiledFunctionCount);
  // When two entries share an id, the later put wins. The order is scripts, then object events,
  // then rooms.
  auto put = [&table](int id, std::string name, CodeState state, bool script) {
    if (id < 0 || id >= static_cast<int>(table.size())) return;
    table[id].code_id = id;
    table[id].frame_name = std::move(name);
    table[id].state = state;
    table[id].is_script = script;
  };
  for (const ScriptEntry& s : m.scripts) put(s.index, "mvl_Script_" + s.name, s.state, true);
  for (const ObjectEntry& o : m.objects)
    for (const EventEntry& e : o.events)
      put(e.code_id, "mvl_Object_" + o.name + "_" + Manifest_EventName(e.type, e.subtype), e.state, false);
  for (const RoomEntry& r : m.rooms) {
    if (r.has_create) put(r.create_id, "mvl_Room_" + r.name + "_Create", r.create_state, false);
    for (const InstanceCode& ic : r.instances)
      put(ic.code_id, "mvl_RoomCC_" + r.name + "_" + std::to_string(ic.code_id) + "_Create", ic.state, false);
  }
  return table;
}

}  // namespace manifest
