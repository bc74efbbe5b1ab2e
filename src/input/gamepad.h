// Gamepad slots. Slots 0 to 3 hold devices that the system knows as game
// controllers, laid out as standard pads (16 buttons with the triggers as
// buttons 10 and 11, 4 axes, up positive); slots 4 to 11 are a pool for
// the other joysticks, laid out through a hardware mapping (17 standard
// buttons and 4 standard axes first) or as their raw buttons, four buttons
// per hat, and raw axes. Connections and losses are posted as system
// events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kStandardPadSlots = 4;
constexpr int kPoolPadSlots = 8;

// Button codes: 0 and up index the buttons; kPadAxisButton names half of an
// axis (the axis index without the three flag bits; kPadAxisNegative the
// negative half). Axis codes: 0 and up index the axes; kPadAxisInvert
// flips the sign; kPadAxisButton reads a button's value as an axis.
enum : int32_t {
  kPadAxisButton = 0x1000,
  kPadAxisNegative = 0x2000,
  kPadAxisFlag3 = 0x4000,
  kPadAxisInvert = 0x8000,
  kPadConstantBase = 32768,  // gp_face1 is kPadConstantBase + 1
};

class Gamepad {
 public:
  Gamepad(int32_t buttons, int32_t axes) { ResizeValues(buttons, axes); }

  bool connected = false;
  float buttonThreshold = 0.5f;
  float axisDeadzone = 0.0f;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;
  std::string description;

  int32_t ButtonCount() const { return int32_t(buttons_.size()); }
  int32_t AxisCount() const { return int32_t(axes_.size()); }
  // Current becomes previous, the new values current (resizing to them).
  void Update(const std::vector<float>& buttons, const std::vector<float>& axes);
  void ResizeValues(int32_t buttons, int32_t axes);
  void ClearValues();
  void SetDescription(const char* text) { description = text ? text : ""; }
  void SetVibration(float left, float right);

  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  // The value of an axis half used as a button (code with kPadAxisButton).
  float AxisAsButton(int32_t code, bool previous = false) const;

 private:
  float Value(int32_t code, bool previous) const;
  std::vector<float> buttons_, previousButtons_, axes_, previousAxes_;
};

// Slots.
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_Count();
Gamepad* Gamepad_Slot(int32_t slot);  // null outside the table or for an empty entry
// The vendor and product numbers of the device in a slot (from its product
// GUID); false when the slot has no device.
bool Gamepad_SlotProductIds(int32_t slot, int32_t* vendor, int32_t* product);
// Whether the platform's gamepad system is available.
bool Gamepad_IsSupported();
// Prints the missing-support warning once.
void Gamepad_WarnMissing();
// The gp_ constants in a slot's own numbering.
int32_t Gamepad_ButtonCode(int32_t slot, int32_t code);
int32_t Gamepad_AxisCode(int32_t slot, int32_t code);
// Sets the connected flag; a change posts "gamepad discovered" or "gamepad
// lost" with the slot as "pad_index" to the asynchronous queue as a system
// event (other, 75). A disconnected pad reads 0 everywhere.
void Gamepad_PostEvent(int32_t slot, bool connected);

// Hardware mappings (the SDL game-controller mapping format).
enum GamepadRole : int32_t {
  kRoleA, kRoleB, kRoleX, kRoleY, kRoleLeftShoulder, kRoleRightShoulder, kRoleLeftTrigger,
  kRoleRightTrigger, kRoleGuide, kRoleStart, kRoleLeftStick, kRoleRightStick, kRoleDpUp,
  kRoleDpDown, kRoleDpLeft, kRoleDpRight, kRoleLeftX, kRoleLeftY, kRoleRightX, kRoleRightY,
  kRoleBack, kRoleCount
};
struct GamepadMappingEntry {
  int32_t kind = 0;  // 0 none, 1 axis, 2 button, 3 hat
  int32_t index = -1;
  int32_t hatMask = -1;
};
struct GamepadMapping {
  std::string guid;
  std::string name;
  int32_t platform = -1;  // 0 Windows, 1 Mac OS X, 6 linux
  GamepadMappingEntry entries[kRoleCount];
};
constexpr int32_t kGamepadPlatformThisSystem = 6;

// One mapping line; the new record (already at the head of the table), or
// null when the line has fewer than two commas.
const GamepadMapping* GamepadMapping_ParseLine(const char* text, size_t length);
// Lines split at CR and LF, "#" lines skipped; the number of records made.
int32_t GamepadMapping_Parse(const char* text, size_t length);
// The file from the save area, else the program folder; the number made.
int32_t GamepadMapping_LoadFile(const char* name);
// The newest record for this system's platform with that GUID (any case).
const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]);
// Every record, newest first, one line each.
std::string GamepadMapping_Text();
void GamepadMapping_Clear();
// The start-up table: the built-in lines, then "gamecontrollerdb.txt",
// then SDL_GAMECONTROLLERCONFIG.
void GamepadMapping_LoadDefaults();

// A device's reading laid out for a pool slot through a mapping: 17
// standard buttons and 4 standard axes, then the raw buttons and axes the
// mapping does not use.
void GamepadMapping_Apply(const GamepadMapping& m, const std::vector<float>& rawButtons,
                          const std::vector<float>& rawAxes, const std::vector<uint8_t>& hats,
                          std::vector<float>* buttons, std::vector<float>* axes);

// The two legacy joysticks are the first two connected slots. The mouse-
// event subtypes that joystick (0 or 1) raises this step, in order: left,
// right, up, down, then buttons 1 to 8; none when it is not present.
void Gamepad_LegacyJoystickEvents(int32_t joystick, std::vector<int32_t>* subtypes);
// Whether a subtype is one of the 24 legacy joystick events.
bool Gamepad_IsLegacyJoystickEvent(int32_t subtype);

// A legacy joystick as its old built-ins read it: positions on 0..65535
// axes (32767 centred; x right, y down), buttons as bits (button n is bit
// n - 1), the point of view in hundredths of degrees (65535 centred).
// A standard pad: x and y its left stick, z the triggers, r and u the right
// stick; buttons A, B, X, Y, the shoulders, back, start, the stick clicks
// and the triggers; the d-pad is the point of view. Other devices: their
// slot's buttons and axes in order, no point of view.
struct LegacyJoystick {
  std::string name;
  int32_t axisCount = 0, buttonCount = 0;
  bool hasPov = false;
  uint16_t x = 32767, y = 32767, z = 32767, r = 32767, u = 32767, v = 32767;
  uint32_t buttons = 0;
  uint32_t pov = 65535;
};
// The joystick an id of the old built-ins names (2 the second, any other
// the first); false when it is not present.
bool Gamepad_LegacyJoystick(int32_t id, LegacyJoystick* out);
// The numeric-keypad code of its stick's direction (101 centred).
int32_t Gamepad_LegacyDirection(const LegacyJoystick& j);
