// The table of hardware mappings: text records in the SDL game-controller
// mapping format that say which raw button, axis or hat bit of a joystick
// plays each standard role.
#include "input/gamepad.h"

#include "core/console.h"
#include "files/loadsave.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <strings.h>

namespace {

// push_front keeps the newest record first, so lookups prefer it. Each record lives on the heap,
// so a pointer from ParseLine or Find stays valid until GamepadMapping_Clear.
std::deque<std::unique_ptr<GamepadMapping>> g_mappings;  // newest first

// Indexed by GamepadRole; used both to match keys when parsing and to name roles when writing.
const char* const kRoleNames[kRoleCount] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide",
    "start", "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty",
    "rightx", "righty", "back"};

// The mappings every run starts with.
const char kBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,"
    "dpleft:h0.8,dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,"
    "platform:Windows,\n";

// An empty tail gives false, so a bare "a" or "b" is rejected.
bool AllDigits(const std::string& s, size_t from) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The caller passes only non-empty values, so value[0] exists. For a hat, atoi on the second
// character stops at the '.', and the mask is read from index 3. Example: "h0.4" gives hat 0 with
// mask 4, and "h0" gives mask 0.
bool ParseValue(const std::string& value, GamepadMappingEntry* e) {
  if ((value[0] == 'a' || value[0] == 'b') && AllDigits(value, 1)) {
    e->kind = value[0] == 'a' ? 1 : 2;
    e->index = std::atoi(value.c_str() + 1);
    e->hatMask = -1;
    return true;
  }
  if (value[0] == 'h' && value.size() >= 2) {
    // "h<hat>.<mask>": the hat from the second character, the mask from the fourth.
    e->kind = 3;
    e->index = std::atoi(value.c_str() + 1);
    e->hatMask = value.size() > 3 ? std::atoi(value.c_str() + 3) : 0;
    return true;
  }
  return false;
}

// Case-insensitive. Any other text, Windows included, gives 0, which GamepadMapping_Text writes
// back as Windows.
int32_t PlatformCode(const std::string& v) {
  if (strcasecmp(v.c_str(), "mac os x") == 0) return 1;
  if (strcasecmp(v.c_str(), "linux") == 0) return 6;
  return 0;
}

}  // namespace

// The GUID is the text before the first comma and the name the text up to the second. The record
// joins the table before its fields are read, so it counts even with no fields. Unknown keys and
// empty values are ignored, and a later duplicate key overwrites. A record with no platform field
// keeps -1 and is never found by GamepadMapping_Find.
const GamepadMapping* GamepadMapping_ParseLine(const char* text, size_t length) {
  if (!text) return nullptr;
  const std::string line(text, length);
  const size_t c1 = line.find(',');
  const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
  if (c2 == std::string::npos) return nullptr;
  auto m = std::make_unique<GamepadMapping>();
  m->guid = line.substr(0, c1);
  m->name = line.substr(c1 + 1, c2 - c1 - 1);
  GamepadMapping* record = m.get();
  g_mappings.push_front(std::move(m));
  size_t pos = c2 + 1;
  // The <= lets the field after the final comma be read. A field without a colon, such as the
  // empty one after a trailing comma, ends the line.
  while (pos <= line.size()) {
    size_t end = line.find(',', pos);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(pos, end - pos);
    const size_t colon = field.find(':');
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon);
    const std::string value = field.substr(colon + 1);
    if (strcasecmp(key.c_str(), "platform") == 0) {
      record->platform = PlatformCode(value);
    } else if (!value.empty()) {
      for (int32_t r = 0; r < kRoleCount; ++r) {
        if (strcasecmp(key.c_str(), kRoleNames[r]) != 0) continue;
        GamepadMappingEntry e;
        // A value that does not parse leaves the role unmapped and is logged.
        if (ParseValue(value, &e)) {
          record->entries[r] = e;
        } else if (rel_csol) {
          rel_csol->Output("Unable to parse gamepad mapping value - %s", value.c_str());
        }
        break;
      }
    }
    pos = end + 1;
  }
  return record;
}

// Runs of CR and LF are skipped first, so CRLF files and blank lines add nothing. A line fails
// only when it has fewer than two commas.
int32_t GamepadMapping_Parse(const char* text, size_t length) {
  if (!text) return 0;
  int32_t made = 0;
  size_t pos = 0;
  while (pos < length) {
    while (pos < length && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    size_t end = pos;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end > pos && text[pos] != '#') {
      if (GamepadMapping_ParseLine(text + pos, end - pos)) {
        ++made;
      } else if (rel_csol) {
        rel_csol->Output("Unable to parse mapping string - %s\n", std::string(text + pos, end - pos).c_str());
      }
    }
    pos = end;
  }
  return made;
}

int32_t GamepadMapping_LoadFile(const char* name) {
  if (!name) return 0;
  int32_t size = 0;
  // The save area is tried first, so a copy there overrides the program folder's file.
  char* block = LoadSave_ReadSaveFile(name, &size);
  if (!block) block = LoadSave_ReadBundleFile(name, &size);
  if (!block) return 0;
  // A negative size is parsed as empty text.
  const int32_t made = GamepadMapping_Parse(block, size_t(size > 0 ? size : 0));
  LoadSave_FreeBlock(block);
  return made;
}

const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]) {
  char text[33];
  // Each byte becomes two lowercase hex digits, 32 in all plus the terminator; strcasecmp lets
  // stored GUIDs use either case.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
  for (const auto& m : g_mappings)
    if (m->platform == kGamepadPlatformThisSystem && strcasecmp(m->guid.c_str(), text) == 0) return m.get();
  return nullptr;
}

// Roles are written in GamepadRole order, not the order they were read, and unmapped roles are
// left out. Any platform code other than 1 or 6, including the unset -1, is written as Windows.
std::string GamepadMapping_Text() {
  std::string out;
  for (const auto& m : g_mappings) {
    out += m->guid + "," + m->name + ",platform:";
    out += m->platform == 1 ? "Mac OS X" : m->platform == 6 ? "linux" : "Windows";
    out += ",";
    for (int32_t r = 0; r < kRoleCount; ++r) {
      const GamepadMappingEntry& e = m->entries[r];
      if (e.kind == 0) continue;
      out += kRoleNames[r];
      out += ":";
      if (e.kind == 3) {
        out += "h" + std::to_string(e.index) + "." + std::to_string(e.hatMask);
      } else {
        out += (e.kind == 1 ? "a" : "b") + std::to_string(e.index);
      }
      out += ",";
    }
    out += "\n";
  }
  return out;
}

void GamepadMapping_Clear() { g_mappings.clear(); }

void GamepadMapping_LoadDefaults() {
  // Order sets precedence, since later records sit nearer the head: the environment line beats the
  // file, which beats the built-ins. sizeof - 1 drops the terminating null.
  GamepadMapping_Parse(kBuiltinMappings, sizeof kBuiltinMappings - 1);
  GamepadMapping_LoadFile("gamecontrollerdb.txt");
  // The variable is parsed as a single record and is not split into lines.
  if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"))
    GamepadMapping_ParseLine(env, std::char_traits<char>::length(env));
}

void GamepadMapping_Apply(const GamepadMapping& m, const std::vector<float>& rawButtons,
                          const std::vector<float>& rawAxes, const std::vector<uint8_t>& hats,
                          std::vector<float>* buttons, std::vector<float>* axes) {
  // Marks the raw inputs that a role consumed; the rest are appended after the standard entries.
  std::vector<bool> buttonUsed(rawButtons.size()), axisUsed(rawAxes.size());
  const auto value = [&](const GamepadMappingEntry& e, bool asButton) -> float {
    switch (e.kind) {
      case 2:
        if (e.index < 0 || size_t(e.index) >= rawButtons.size()) return 0.0f;
        buttonUsed[size_t(e.index)] = true;
        return rawButtons[size_t(e.index)];
      case 1: {
        if (e.index < 0 || size_t(e.index) >= rawAxes.size()) return 0.0f;
        const float v = rawAxes[size_t(e.index)];
        // An axis used as a button is rescaled from -1..1 to 0..1, so a trigger resting at -1
        // reads 0. It is not marked used, so that raw axis also appears among the extra axes.
        if (asButton) return (v + 1.0f) * 0.5f;
        axisUsed[size_t(e.index)] = true;
        return v;
      }
      case 3:
        if (e.index < 0 || size_t(e.index) >= hats.size()) return 0.0f;
        // Hats are never appended as extras; a hat role only tests its mask bit.
        return (hats[size_t(e.index)] & e.hatMask) ? 1.0f : 0.0f;
      default:
        return 0.0f;
    }
  };
  // Standard buttons 0 to 15 in the gp_ order; the select button is the
  // mapping's back button, and the guide button comes last.
  static const int32_t kButtonRoles[17] = {
      kRoleA, kRoleB, kRoleX, kRoleY, kRoleLeftShoulder, kRoleRightShoulder, kRoleLeftTrigger,
      kRoleRightTrigger, kRoleBack, kRoleStart, kRoleLeftStick, kRoleRightStick, kRoleDpUp,
      kRoleDpDown, kRoleDpLeft, kRoleDpRight, kRoleGuide};
  buttons->assign(17, 0.0f);
  for (int i = 0; i < 17; ++i) (*buttons)[size_t(i)] = value(m.entries[kButtonRoles[i]], true);
  axes->assign(4, 0.0f);
  // Relies on kRoleLeftX to kRoleRightY being consecutive in GamepadRole.
  for (int i = 0; i < 4; ++i) (*axes)[size_t(i)] = value(m.entries[kRoleLeftX + i], false);
  // Unused raw inputs follow in raw order. Example: 12 raw buttons of which 10 are mapped give 17
  // + 2 = 19 buttons.
  for (size_t b = 0; b < rawButtons.size(); ++b)
    if (!buttonUsed[b]) buttons->push_back(rawButtons[b]);
  for (size_t a = 0; a < rawAxes.size(); ++a)
    if (!axisUsed[a]) axes->push_back(rawAxes[a]);
}
