// The game manifest: the one text description of the game's objects, scripts,
// rooms, variable slots, name references and asset indices. The generator of
// the compiled-function table and the data image builder both read it, so the
// code ids of the image and of the table cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace manifest {

// Whether the compiled function behind a code id exists yet.
enum class CodeState {
  Pending,  // not written yet: the table carries its frame name and no entry point
  Empty,    // the event has no statements; its function returns at once
  Written,  // hand-written in game/, bound by the generator
};

// Event types as the runner numbers them; the subtype follows the type in a
// frame name ("Alarm_3", "Collision_83", "Other_10").
enum EventType {
  kEventCreate = 0,
  kEventDestroy = 1,
  kEventAlarm = 2,
  kEventStep = 3,
  kEventCollision = 4,
  kEventKeyboard = 5,
  kEventMouse = 6,
  kEventOther = 7,
  kEventDraw = 8,
  kEventKeyPress = 9,
  kEventKeyRelease = 10,
  kEventTypeCount = 11,
};

struct EventEntry {
  int code_id = -1;
  int type = 0;
  int subtype = 0;
  CodeState state = CodeState::Pending;
  int line = 0;  // where it was read, for messages
};

struct ObjectEntry {
  int index = -1;
  std::string name;
  std::string parent;  // empty: none
  std::string sprite;  // empty: none
  std::string mask;    // empty: the sprite's own
  int depth = 0;
  bool visible = true;
  bool solid = false;
  bool persistent = false;
  std::vector<EventEntry> events;  // in code-id order
  int line = 0;
};

struct ScriptEntry {
  int index = -1;  // also its code id
  std::string name;
  CodeState state = CodeState::Pending;
  int line = 0;
};

struct InstanceCode {
  int code_id = -1;
  std::string object;
  bool has_position = false;
  int x = 0;
  int y = 0;
  // The placed scale the room record gives the instance; a map that lays
  // the room out must place it the same (a zone or a wall is sized by it).
  double xscale = 1;
  double yscale = 1;
  CodeState state = CodeState::Pending;
  int line = 0;
};

struct RoomEntry {
  int index = -1;
  std::string name;
  bool has_create = false;
  int create_id = -1;
  CodeState create_state = CodeState::Pending;
  std::vector<InstanceCode> instances;  // placed instances with creation code, in record order
  int line = 0;
};

struct VariableSlot {
  int slot = -1;
  std::string name;
  bool global = false;
  int same_as = -1;  // the earlier slot whose name record this slot shares, or -1
  int line = 0;
};

struct NameRef {
  int position = -1;
  std::string name;
  int line = 0;
};

enum class AssetKind { Sprite, Background, Sound, Font, Shader };

struct AssetEntry {
  AssetKind kind = AssetKind::Sprite;
  int index = -1;
  std::string name;
  int line = 0;
};

struct GameManifest {
  std::vector<ObjectEntry> objects;
  std::vector<ScriptEntry> scripts;
  std::vector<RoomEntry> rooms;
  std::vector<VariableSlot> variables;
  std::vector<NameRef> builtin_variables;  // positions 290..346 of the variable references
  std::vector<NameRef> builtin_functions;  // positions 0..90 of the function references
  std::vector<AssetEntry> assets;
};

// The game's fixed figures; Manifest_Check holds the manifest to them.
constexpr int kObjectCount = 156;
constexpr int kScriptCount = 10;
constexpr int kRoomCount = 61;
constexpr int kFirstObjectCode = 10;
constexpr int kFirstRoomCode = 596;
constexpr int kCompiledFunctionCount = 951;
constexpr int kGlobalVariableCount = 27;
constexpr int kVariableSlotCount = 290;
constexpr int kSharedNameCount = 10;
constexpr int kBuiltinVariableCount = 57;
constexpr int kBuiltinFunctionCount = 91;
constexpr int kSpriteRecordCount = 210;

// Reads objects.txt, scripts.txt, rooms.txt, variables.txt, refs.txt and
// assets.txt from dir. On failure returns false with "file:line: reason" in
// *error and leaves *out unspecified.
bool Manifest_Load(const std::string& dir, GameManifest* out, std::string* error);

// Reads one file's text; name is used in messages and selects the format
// ("objects.txt" ...). Exposed so that the format can be tested on snippets.
bool Manifest_ParseText(const std::string& name, const std::string& text, GameManifest* out,
                        std::string* error);

// Every way in which the manifest breaks the game's invariants, one message
// each; empty when it holds them all.
std::vector<std::string> Manifest_Check(const GameManifest& m);

// "Create_0", "Step_2", "Collision_83" ...; false for an unknown type name.
std::string Manifest_EventName(int type, int subtype);
bool Manifest_ParseEventName(const std::string& text, int* type, int* subtype);

const char* Manifest_AssetKindName(AssetKind kind);

// One entry of the compiled-function table.
struct CodeEntry {
  int code_id = -1;
  std::string frame_name;  // "mvl_Object_o_player_Create_0", "mvl_Script_sound_ps" ...
  CodeState state = CodeState::Pending;
  bool is_script = false;
};

// The 951 entries indexed by code id, built from a manifest that passed
// Manifest_Check.
std::vector<CodeEntry> Manifest_CodeTable(const GameManifest& m);

}  // namespace manifest
