/*
 * Turns event type/subtype codes and key codes into readable names for error reports. Fixed names
 * come from static tables or string literals. Names built with numbers are formatted into two
 * static buffers, one for keys and one for whole event names, so a returned pointer is only good
 * until the next call that writes the same buffer. Codes that no range or table covers give
 * "<unknown>", and types with no case give "<Unknown Event>".
 */
#include "world/rooms/event_names.h"

#include <cstdio>

#include "world/rooms/object_def.h"

namespace {

// The shared answer for every code that no range or table covers.
constexpr const char* kUnknown = "<unknown>";

// snprintf cuts longer text at these sizes. An event name that embeds an object name is cut at 511
// characters.
char s_keyName[64];
char s_eventName[512];

struct Named {
  int32_t code;
  const char* name;
};

// Linear search that returns the first matching entry's name, or kUnknown when none matches.
const char* Lookup(const Named* table, size_t n, int32_t code) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].code == code) return table[i].name;
  }
  return kUnknown;
}

// Only the keys outside the computed digit, letter, keypad and function ranges; for example, 27
// gives "<Escape>".
const Named kKeys[] = {
    {0, "<no key>"},   {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},       {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},    {18, "<Alt>"},      {27, "<Escape>"},   {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},    {36, "<Home>"},     {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},   {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"},  {110, "Keypad ."},  {111, "Keypad /"},
};

// Indexed directly by subtype 0..11.
const char* const kMouse[] = {"Left Button",    "Right Button",    "Middle Button",    "No Button",
                              "Left Pressed",   "Right Pressed",   "Middle Pressed",   "Left Released",
                              "Right Released", "Middle Released", "Mouse Enter",      "Mouse Leave"};
// Indexed by subtype minus 50, covering subtypes 50..58.
const char* const kGlob[] = {"Glob Left Button",    "Glob Right Button",    "Glob Middle Button",
                             "Glob Left Pressed",   "Glob Right Pressed",   "Glob Middle Pressed",
                             "Glob Left Released",  "Glob Right Released",  "Glob Middle Released"};
const char* const kJoystick[2][12] = {
    {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", "Joystick 1 Button 1",
     "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4", "Joystick 1 Button 5",
     "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8"},
    {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", "Joystick 2 Button 1",
     "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4", "Joystick 2 Button 5",
     "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8"}};
// Other-event subtypes 0..9, indexed directly.
const char* const kOther[] = {"Outside Room", "Intersect Boundary", "Game Start",  "Game End",
                              "Room Start",   "Room End",           "No More Lives", "Animation End",
                              "End Of Path",  "No More Health"};
// Sixteen entries for other-event subtypes 10..25.
const char* const kUser[] = {"User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
                             "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
                             "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
                             "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
const char* const kOutsideView[] = {"Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3",
                                    "Outside View 4", "Outside View 5", "Outside View 6", "Outside View 7"};
const char* const kBoundaryView[] = {"Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3",
                                     "Boundary View 4", "Boundary View 5", "Boundary View 6", "Boundary View 7"};
// Async codes 60..75 with gaps; for example, 64 to 66 are absent and give "<unknown>".
const Named kAsync[] = {{60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},    {63, "Dialog"},
                        {67, "Cloud"},        {68, "Networking"},   {69, "Steam"},   {70, "Social"},
                        {71, "Push"},         {72, "Save-Load"},    {73, "Audio Recording"},
                        {74, "Audio Playback"}, {75, "System Event"}};

// The joystick block of one stick: four directions, a gap, eight buttons.
const char* JoystickName(int32_t offset, int32_t stick) {
  // Offset 4 is the gap and gives kUnknown. Offsets 5..12 move down by one, so mouse subtype 21
  // (offset 5) gives "Joystick 1 Button 1".
  if (offset >= 0 && offset <= 3) return kJoystick[stick][offset];
  if (offset >= 5 && offset <= 12) return kJoystick[stick][offset - 1];
  return kUnknown;
}

}  // namespace

const char* KeyName_Get(int32_t key) {
  // Digit and letter codes are printed as their own character, so 65 gives "A-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(s_keyName, sizeof s_keyName, "%c-key", char(key));
    return s_keyName;
  }
  // 96..105 map to keypad digits; for example, 100 gives "Keypad-4".
  if (key >= 96 && key <= 105) {
    std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", key - 96);
    return s_keyName;
  }
  // 112..123 map to F1..F12; for example, 112 - 111 gives "F1".
  if (key >= 112 && key <= 123) {
    std::snprintf(s_keyName, sizeof s_keyName, "F%d", key - 111);
    return s_keyName;
  }
  return Lookup(kKeys, sizeof kKeys / sizeof kKeys[0], key);
}

const char* MouseEventName_Get(int32_t s) {
  if (s >= 0 && s <= 11) return kMouse[s];
  // Each stick's block covers 13 subtypes, the gap included; for example, 33 is offset 2 of stick
  // two, "Joystick 2 Up".
  if (s >= 16 && s <= 28) return JoystickName(s - 16, 0);
  if (s >= 31 && s <= 43) return JoystickName(s - 31, 1);
  if (s >= 50 && s <= 58) return kGlob[s - 50];
  if (s == 60) return "Mouse Wheel Up";
  if (s == 61) return "Mouse Wheel Down";
  return kUnknown;
}

const char* OtherEventName_Get(int32_t s) {
  if (s >= 0 && s <= 9) return kOther[s];
  // 10..25 map to User Defined 0..15; for example, 12 gives "User Defined 2".
  if (s >= 10 && s <= 25) return kUser[s - 10];
  if (s == 30) return "Close Button";
  if (s >= 40 && s <= 47) return kOutsideView[s - 40];
  if (s >= 50 && s <= 57) return kBoundaryView[s - 50];
  if (s == 58) return "Animation Update";
  return kUnknown;
}

const char* AsyncEventName_Get(int32_t s) { return Lookup(kAsync, sizeof kAsync / sizeof kAsync[0], s); }

// Fixed names are returned as literals and leave s_eventName untouched; only the formatted cases
// overwrite it.
const char* EventName_Get(int32_t type, int32_t s) {
  char* out = s_eventName;
  const size_t n = sizeof s_eventName;
  switch (type) {
    case ev_create: return "Create Event";
    case ev_destroy: return "Destroy Event";
    case ev_alarm: std::snprintf(out, n, "Alarm Event for alarm %d", s); break;
    // The text starts with a space and the subtype follows with no gap, so subtype 1 gives " Step
    // Event1".
    case ev_step: std::snprintf(out, n, " Step Event%d", s); break;
    // Collision events carry the step's text; reports rely on that wording.
    case ev_collision: std::snprintf(out, n, " Step Event%s", Object_Name(s)); break;
    // The key name comes from KeyName_Get and is then copied into s_eventName, so the result
    // reads, for example, "Keyboard Event for A-key Key".
    case ev_keyboard: std::snprintf(out, n, "Keyboard Event for %s Key", KeyName_Get(s)); break;
    case ev_mouse: std::snprintf(out, n, "Mouse Event for %s", MouseEventName_Get(s)); break;
    case ev_other:
      // Subtypes 60 and above are named as async events, lower ones as other events. For example,
      // 62 gives "Async Event: HTTP" and 59 gives "Other Event: <unknown>".
      if (s >= 60) std::snprintf(out, n, "Async Event: %s", AsyncEventName_Get(s));
      else std::snprintf(out, n, "Other Event: %s", OtherEventName_Get(s));
      break;
    case ev_draw: return "Draw Event";
    case ev_keypress: std::snprintf(out, n, "Key Press Event for %s Key", KeyName_Get(s)); break;
    case ev_keyrelease: std::snprintf(out, n, "Key Release Event for %s Key", KeyName_Get(s)); break;
    case ev_pre_create: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
  return out;
}
