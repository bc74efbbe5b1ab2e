// Game controllers and joysticks. The SDL form serves SDL's game-controller
// interface (devices its controller database knows, read in a standard
// layout) and plain joysticks (raw buttons, axes and hats); the null form
// has no devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Standard controls of a device that SDL knows as a game controller.
enum PadButton : int {
  kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
  kPadLeftShoulder, kPadRightShoulder, kPadDpUp, kPadDpDown, kPadDpLeft, kPadDpRight,
  kPadButtonCount
};
enum PadAxis : int {
  kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadTriggerLeft, kPadTriggerRight, kPadAxisCount
};

struct GamepadDevice {
  int32_t id = -1;        // stays the same while the device is attached
  bool standard = false;  // read in the standard layout
  std::string name;
  uint8_t guid[16] = {};  // the product GUID
};

// One reading. Standard devices: kPadButtonCount buttons (0 or 1) and
// kPadAxisCount axes (sticks -1..1, down and right positive; triggers 0..1).
// Others: their raw buttons, axes (-1..1) and hats (bits 1 up, 2 right,
// 4 down, 8 left).
struct GamepadReading {
  std::vector<float> buttons;
  std::vector<float> axes;
  std::vector<uint8_t> hats;
};

class IGamepadSystem {
 public:
  virtual ~IGamepadSystem() = default;
  virtual bool Available() const = 0;
  // Brings device states up to date; true when devices came or went since
  // the last call.
  virtual bool Update() = 0;
  // The devices attached now, in the order the system found them.
  virtual void ListDevices(std::vector<GamepadDevice>* out) = 0;
  // False when the device is gone.
  virtual bool Read(int32_t id, GamepadReading* out) = 0;
  // Motor strengths 0..1.
  virtual void SetVibration(int32_t id, float left, float right) = 0;
};

// The current gamepad system; the null one until the runner installs one.
IGamepadSystem& Gamepads();
void SetGamepadSystem(IGamepadSystem* system);
// SDL's game controllers and joysticks; null when SDL cannot start them.
IGamepadSystem* CreateSdlGamepadSystem();

}  // namespace os
