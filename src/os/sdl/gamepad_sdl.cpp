/*
 * Tracks game controllers and joysticks through SDL and reports buttons and axes as floats and
 * hats as direction bits. Update must be called to pick up devices that appear and drop those that
 * are gone. It keeps an id-keyed map of open devices, plus a list of ids in arrival order that
 * ListDevices follows. Devices that SDL maps as game controllers are read through its standard
 * layout; others are read raw through their joystick.
 */
#include "os/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace os {
namespace {

// Each side is scaled by its own limit, so -32768 gives -1 and 32767 gives 1 exactly.
float AxisUnit(Sint16 v) { return v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f; }

// Every stored device has a joystick; for a controller, it is the controller's own joystick.
struct OpenDevice {
  SDL_GameController* controller = nullptr;  // set for standard devices
  SDL_Joystick* joystick = nullptr;
  GamepadDevice info;
};

class SdlGamepadSystem : public IGamepadSystem {
 public:
  ~SdlGamepadSystem() override {
    for (auto& [id, d] : devices_) Close(&d);
    devices_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  bool Available() const override { return true; }

  bool Update() override {
    SDL_GameControllerUpdate();
    bool changed = false;
    const int n = SDL_NumJoysticks();
    std::vector<int32_t> seen;
    for (int i = 0; i < n; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0) continue;
      seen.push_back(id);
      // Already open devices are only marked as seen. A new device is opened as a controller when
      // SDL has a mapping for it, else as a raw joystick, and it is skipped if neither opens.
      if (devices_.count(id)) continue;
      OpenDevice d;
      if (SDL_IsGameController(i)) {
        d.controller = SDL_GameControllerOpen(i);
        if (d.controller) d.joystick = SDL_GameControllerGetJoystick(d.controller);
      }
      if (!d.joystick) d.joystick = SDL_JoystickOpen(i);
      if (!d.joystick) continue;
      d.info.id = id;
      d.info.standard = d.controller != nullptr;
      const char* name = d.controller ? SDL_GameControllerName(d.controller) : SDL_JoystickName(d.joystick);
      d.info.name = name ? name : "";
      const SDL_JoystickGUID guid = SDL_JoystickGetGUID(d.joystick);
      std::memcpy(d.info.guid, guid.data, sizeof d.info.guid);
      devices_.emplace(id, d);
      order_.push_back(id);
      changed = true;
    }
    // Any open id absent from this poll is closed and removed from both the map and the order
    // list.
    for (auto it = devices_.begin(); it != devices_.end();) {
      if (std::find(seen.begin(), seen.end(), it->first) == seen.end()) {
        Close(&it->second);
        order_.erase(std::remove(order_.begin(), order_.end(), it->first), order_.end());
        it = devices_.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    return changed;
  }

  void ListDevices(std::vector<GamepadDevice>* out) override {
    out->clear();
    for (int32_t id : order_) out->push_back(devices_.at(id).info);
  }

  bool Read(int32_t id, GamepadReading* out) override {
    auto it = devices_.find(id);
    // An unknown or detached device gives false and leaves *out untouched.
    if (it == devices_.end() || !SDL_JoystickGetAttached(it->second.joystick)) return false;
    const OpenDevice& d = it->second;
    out->hats.clear();
    if (d.controller) {
      static const SDL_GameControllerButton kButtons[kPadButtonCount] = {
          SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
          SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE,
          SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
          SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
      static const SDL_GameControllerAxis kAxes[kPadAxisCount] = {
          SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
          SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
      out->buttons.resize(kPadButtonCount);
      out->axes.resize(kPadAxisCount);
      for (int b = 0; b < kPadButtonCount; ++b)
        out->buttons[b] = SDL_GameControllerGetButton(d.controller, kButtons[b]) ? 1.0f : 0.0f;
      for (int a = 0; a < kPadAxisCount; ++a) {
        float v = AxisUnit(SDL_GameControllerGetAxis(d.controller, kAxes[a]));
        // Axes from index kPadTriggerLeft on are clamped at zero.
        if (a >= kPadTriggerLeft) v = std::max(v, 0.0f);
        out->axes[a] = v;
      }
      return true;
    }
    // Raw counts vary by device, and a negative count from SDL becomes an empty list.
    const int nb = std::max(SDL_JoystickNumButtons(d.joystick), 0);
    const int na = std::max(SDL_JoystickNumAxes(d.joystick), 0);
    const int nh = std::max(SDL_JoystickNumHats(d.joystick), 0);
    out->buttons.resize(size_t(nb));
    out->axes.resize(size_t(na));
    out->hats.resize(size_t(nh));
    for (int b = 0; b < nb; ++b) out->buttons[b] = SDL_JoystickGetButton(d.joystick, b) ? 1.0f : 0.0f;
    for (int a = 0; a < na; ++a) out->axes[a] = AxisUnit(SDL_JoystickGetAxis(d.joystick, a));
    // Only the low four bits are kept, which are SDL's up, right, down and left flags.
    for (int h = 0; h < nh; ++h) out->hats[h] = uint8_t(SDL_JoystickGetHat(d.joystick, h) & 0x0F);
    return true;
  }

  void SetVibration(int32_t id, float left, float right) override {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    // Strengths are clamped to 0..1 and scaled to 16 bits: 0.5 gives 32767.
    const auto strength = [](float v) { return Uint16(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    // Kept up while the strengths stay set; the device stops by itself
    // shortly after the game stops asking.
    SDL_JoystickRumble(it->second.joystick, strength(left), strength(right), 250);
  }

 private:
  // Closing a controller also releases the joystick it owns. Both pointers are cleared, so a
  // second Close does nothing.
  static void Close(OpenDevice* d) {
    if (d->controller) {
      SDL_GameControllerClose(d->controller);
    } else if (d->joystick) {
      SDL_JoystickClose(d->joystick);
    }
    d->controller = nullptr;
    d->joystick = nullptr;
  }

  std::map<int32_t, OpenDevice> devices_;
  std::vector<int32_t> order_;
};

}  // namespace

IGamepadSystem* CreateSdlGamepadSystem() {
  // Returns null when SDL's controller subsystem cannot start; the destructor's SDL_QuitSubSystem
  // balances this start.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  return new SdlGamepadSystem();
}

}  // namespace os
