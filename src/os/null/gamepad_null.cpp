/*
 * A gamepad system with no devices: it never has anything available, gives no readings and ignores
 * vibration. Gamepads() returns the system installed by SetGamepadSystem, or else this static
 * empty one.
 */
#include "os/gamepad.h"

namespace os {
namespace {

class NullGamepadSystem : public IGamepadSystem {
 public:
  bool Available() const override { return false; }
  bool Update() override { return false; }
  void ListDevices(std::vector<GamepadDevice>* out) override { out->clear(); }
  bool Read(int32_t, GamepadReading*) override { return false; }
  void SetVibration(int32_t, float, float) override {}
};

IGamepadSystem* g_gamepads = nullptr;

}  // namespace

IGamepadSystem& Gamepads() {
  static NullGamepadSystem none;
  return g_gamepads ? *g_gamepads : none;
}

void SetGamepadSystem(IGamepadSystem* system) { g_gamepads = system; }

}  // namespace os
