/*
 * Keeps a fixed table of gamepad slots and fills them from the platform's attached devices.
 * Gamepad_CreateSlots builds the slots and scans once. Refresh compares the system's device list
 * with g_devices, posts a loss for devices that vanished and gives new ones a free slot.
 * Gamepad_Update then reads each attached device once per step, lays the reading out for its slot
 * (standard, pooled standard, mapped or raw) and hands it to Gamepad::Update, which keeps the
 * current and previous values that the press and release tests compare. The same loop forwards
 * requested vibration to the device, and the legacy joystick functions read the first two
 * connected slots back through the Gamepad queries.
 */
#include "input/gamepad.h"

#include "async/async_queue.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "input/io.h"
#include "os/gamepad.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// One entry per slot. An entry may be null after Gamepad_SetCount grows the table, and
// Gamepad_Slot returns null for it.
std::vector<std::unique_ptr<Gamepad>> g_slots;
// Connections and losses reach the game as system events (other, 75) through
// the asynchronous queue, which owns the map from then on.
constexpr int32_t kSystemEventSubtype = 75;
// Builds a two-entry map: pad_index carries the slot number as a double, event_type the text. It
// is called only on a change of state or by Gamepad_AnnounceConnected.
void PostConnection(int32_t slot, bool connected) {
  const DsMapEntry entries[] = {
      {"event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost"},
      {"pad_index", double(slot), nullptr},
  };
  Async_PostMapEvent(DsMap_Create(2, entries), kSystemEventSubtype);
}
// Set by Gamepad_WarnMissing so the warning prints at most once per run.
bool g_warned = false;

// A device attached to the system and the slot it fills (-1: none free).
struct AttachedDevice {
  os::GamepadDevice info;
  // Gamepad_Slot(-1) is null, so a device left without a slot is skipped by Gamepad_Update and by
  // the loss handling in Refresh.
  int32_t slot = -1;
  // Looked up once on attach, and only for devices the system does not know as game controllers;
  // null there means the raw layout.
  const GamepadMapping* mapping = nullptr;
  float sentLeft = 0.0f, sentRight = 0.0f;  // motor strengths last sent
};
// Devices in attach order, kept in step with the system's list by Refresh and matched by device
// id.
std::vector<AttachedDevice> g_devices;

// Negative and out-of-range indexes read 0, which lets the layout tables and the gp_ codes name
// buttons a device lacks.
float At(const std::vector<float>& v, int32_t i) { return i >= 0 && i < int32_t(v.size()) ? v[size_t(i)] : 0.0f; }

}  // namespace

// ---- Gamepad ----

void Gamepad::Update(const std::vector<float>& buttons, const std::vector<float>& axes) {
  // A reading of a different size resizes all four vectors first, so the previous copies always
  // match the current size; new entries start at 0.
  if (buttons.size() != buttons_.size() || axes.size() != axes_.size())
    ResizeValues(int32_t(buttons.size()), int32_t(axes.size()));
  // The old values must be saved before they are overwritten, or ButtonPressed and ButtonReleased
  // would compare a value with itself.
  previousButtons_ = buttons_;
  previousAxes_ = axes_;
  buttons_ = buttons;
  axes_ = axes;
}

void Gamepad::ResizeValues(int32_t buttons, int32_t axes) {
  buttons = std::max(buttons, 0);
  axes = std::max(axes, 0);
  buttons_.resize(size_t(buttons), 0.0f);
  previousButtons_.resize(size_t(buttons), 0.0f);
  axes_.resize(size_t(axes), 0.0f);
  previousAxes_.resize(size_t(axes), 0.0f);
}

// Keeps the sizes. It is used on attach and on loss, so a pad never reports a stale value or a
// false edge.
void Gamepad::ClearValues() {
  std::fill(buttons_.begin(), buttons_.end(), 0.0f);
  std::fill(previousButtons_.begin(), previousButtons_.end(), 0.0f);
  std::fill(axes_.begin(), axes_.end(), 0.0f);
  std::fill(previousAxes_.begin(), previousAxes_.end(), 0.0f);
}

void Gamepad::SetVibration(float left, float right) {
  // Both motors clamp to 0..1; Gamepad_Update sends them to the device.
  vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

float Gamepad::AxisAsButton(int32_t code, bool previous) const {
  // Strips the three flag bits to get the axis index. Example: with deadzone 0.2 and axis value
  // -0.5, a code with kPadAxisNegative gives 0.5 and one without it gives 0. A value inside the
  // deadzone gives 0 either way.
  const int32_t axis = code & ~(kPadAxisButton | kPadAxisNegative | kPadAxisFlag3);
  const float v = At(previous ? previousAxes_ : axes_, axis);
  if (code & kPadAxisNegative) return v < -axisDeadzone ? std::fabs(v) : 0.0f;
  return v > axisDeadzone ? v : 0.0f;
}

float Gamepad::Value(int32_t code, bool previous) const {
  // Negative codes read 0, axis-half codes go through AxisAsButton, and plain codes index the
  // button vector.
  if (code < 0) return 0.0f;
  if (code & kPadAxisButton) return AxisAsButton(code, previous);
  return At(previous ? previousButtons_ : buttons_, code);
}

namespace {

// Plain codes must lie below the button count. Axis-half codes pass whatever the axis count is,
// since At reads 0 past the end.
bool NamesButton(const Gamepad& pad, int32_t code) {
  return code >= 0 && ((code & kPadAxisButton) || code < pad.ButtonCount());
}

}  // namespace

// Down once the value reaches buttonThreshold, 0.5 by default, so an analogue trigger counts as
// down from half travel.
bool Gamepad::ButtonDown(int32_t code) const {
  return NamesButton(*this, code) && Value(code, false) >= buttonThreshold;
}

// True only on the step the value crosses the threshold upward, compared with the copy
// Gamepad::Update saved. Holding the button gives false on later steps.
bool Gamepad::ButtonPressed(int32_t code) const {
  if (!NamesButton(*this, code)) return false;
  return Value(code, false) >= buttonThreshold && Value(code, true) < buttonThreshold;
}

// The mirror of ButtonPressed: true only on the step the value falls below the threshold.
bool Gamepad::ButtonReleased(int32_t code) const {
  if (!NamesButton(*this, code)) return false;
  return Value(code, false) < buttonThreshold && Value(code, true) >= buttonThreshold;
}

float Gamepad::ButtonValue(int32_t code) const { return Value(code, false); }

// Deadzone rescaling example: with deadzone 0.2 and raw 0.6 the result is (0.6 - 0.2) / 0.8 = 0.5,
// or -0.5 with kPadAxisInvert, and raw 0.1 gives 0. A deadzone of 0 or less returns the raw value;
// one of 1 or more snaps to -1 or 1.
float Gamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  // A button read as an axis ignores the deadzone and the invert flag.
  if (code & kPadAxisButton) return At(buttons_, code & ~(kPadAxisButton | kPadAxisInvert));
  const float sign = (code & kPadAxisInvert) ? -1.0f : 1.0f;
  const int32_t axis = code & ~kPadAxisInvert;
  // Only the invert bit is stripped, so a code carrying other flag bits lands past the axis count
  // and reads 0.
  if (axis >= AxisCount()) return 0.0f;
  const float v = axes_[size_t(axis)];
  const float d = axisDeadzone;
  if (d <= 0.0f) return v * sign;
  if (std::fabs(v) < d) return 0.0f;
  const float s = v < 0.0f ? -1.0f : 1.0f;
  if (d >= 1.0f) return s * sign;
  return (std::fabs(v) - d) / (1.0f - d) * s * sign;
}

// ---- slots ----

void Gamepad_SetCount(int32_t count) {
  // Every start and end sets the count: a debug-output line, not a player's.
  if (dbg_csol) dbg_csol->Output("Attempting to set gamepadcount to %d\n", count);
  // Negative counts empty the table. Shrinking destroys the pads past the new count, and growing
  // adds null entries.
  g_slots.resize(size_t(std::max(count, 0)));
}

int32_t Gamepad_Count() { return int32_t(g_slots.size()); }

// Uses the first attached device recorded for the slot and leaves the outputs untouched on false.
// Example: bytes 4 and 5 holding 0x34 and 0x12 give vendor 0x1234.
bool Gamepad_SlotProductIds(int32_t slot, int32_t* vendor, int32_t* product) {
  for (const AttachedDevice& a : g_devices) {
    if (a.slot != slot) continue;
    // The product GUID holds the bus, a checksum, then the vendor and the
    // product as little-endian 16-bit numbers at bytes 4 and 8.
    const uint8_t* g = a.info.guid;
    *vendor = g[4] | g[5] << 8;
    *product = g[8] | g[9] << 8;
    return true;
  }
  return false;
}

Gamepad* Gamepad_Slot(int32_t slot) {
  // Callers that hold a slot of -1 rely on this returning null.
  return slot >= 0 && slot < Gamepad_Count() ? g_slots[size_t(slot)].get() : nullptr;
}

bool Gamepad_IsSupported() { return os::Gamepads().Available(); }

void Gamepad_WarnMissing() {
  // The flag is set only when support is missing, so a supported system neither prints nor sets
  // it.
  if (g_warned || Gamepad_IsSupported()) return;
  g_warned = true;
  if (err_csol) err_csol->Output("!!!!! %s not found. Gamepad support disabled\n", "SDL game controller support");
}

int32_t Gamepad_ButtonCode(int32_t slot, int32_t code) {
  // Codes below kPadConstantBase are raw indexes and pass through. Example: gp_face1 (base + 1)
  // gives k = 0. Slots 0 to 3 then return 12, where StandardLayout puts A, and a pool slot returns
  // 0, where PoolStandardLayout and GamepadMapping_Apply put A.
  if (code < kPadConstantBase) return code;
  const int32_t k = code - kPadConstantBase - 1;  // 0 for gp_face1 .. 15 for gp_padr
  if (slot >= 0 && slot < kStandardPadSlots) {
    // face1-4, shoulders, triggers, select, start, sticks, pad u/d/l/r
    static const int32_t kStandard[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // An unknown gp_ constant reads button 0 on a standard slot, but passes through unchanged on a
    // pool slot.
    return k >= 0 && k < 16 ? kStandard[k] : 0;
  }
  return k >= 0 && k < 16 ? k : code;
}

int32_t Gamepad_AxisCode(int32_t slot, int32_t code) {
  // gp_axislh is base + 17. Standard slots invert axes 1 and 3 because StandardLayout stored the
  // sticks' Y negated; inverting again gives the same sign as the pool layouts, which keep Y raw.
  if (code < kPadConstantBase) return code;
  const int32_t k = code - kPadConstantBase - 17;  // 0 for gp_axislh .. 3 for gp_axisrv
  if (slot >= 0 && slot < kStandardPadSlots) {
    static const int32_t kStandard[4] = {0, 1 | kPadAxisInvert, 2, 3 | kPadAxisInvert};
    return k >= 0 && k < 4 ? kStandard[k] : 0;
  }
  return k >= 0 && k < 4 ? k : code;
}

// Only a change posts an event, so calling this every step is harmless; an unknown slot does
// nothing.
void Gamepad_PostEvent(int32_t slot, bool connected) {
  Gamepad* pad = Gamepad_Slot(slot);
  if (!pad) return;
  if (pad->connected != connected) {
    pad->connected = connected;
    PostConnection(slot, connected);
  }
  // Runs on every call while disconnected, so the values stay at 0.
  if (!pad->connected) pad->ClearValues();
}


// ---- devices ----

namespace {

bool SlotTaken(int32_t slot) {
  for (const AttachedDevice& d : g_devices)
    if (d.slot == slot) return true;
  return false;
}

// Searches [first, last) within the table, skipping null entries and slots already held; -1 when
// none is free.
int32_t FreeSlot(int32_t first, int32_t last) {
  for (int32_t s = first; s < last && s < Gamepad_Count(); ++s)
    if (g_slots[size_t(s)] && !SlotTaken(s)) return s;
  return -1;
}

// A game controller's reading in the standard slot layout.
void StandardLayout(const os::GamepadReading& r, std::vector<float>* b, std::vector<float>* a) {
  using namespace os;
  b->assign(16, 0.0f);
  static const int kBits[16] = {kPadDpUp, kPadDpDown, kPadDpLeft, kPadDpRight, kPadStart, kPadBack,
                                kPadLeftStick, kPadRightStick, kPadLeftShoulder, kPadRightShoulder,
                                -1, -1, kPadA, kPadB, kPadX, kPadY};
  // Entries marked -1 are filled next from the trigger axes, and the stick Y axes are negated so
  // up reads positive.
  for (int i = 0; i < 16; ++i) (*b)[size_t(i)] = kBits[i] < 0 ? 0.0f : At(r.buttons, kBits[i]);
  (*b)[10] = At(r.axes, kPadTriggerLeft);
  (*b)[11] = At(r.axes, kPadTriggerRight);
  *a = {At(r.axes, kPadLeftX), -At(r.axes, kPadLeftY), At(r.axes, kPadRightX), -At(r.axes, kPadRightY)};
}

// A game controller's reading in the pool's mapped layout.
void PoolStandardLayout(const os::GamepadReading& r, std::vector<float>* b, std::vector<float>* a) {
  using namespace os;
  // The order matches kButtonRoles in GamepadMapping_Apply, so a pooled game controller and a
  // mapped device answer the same codes; -1 and -2 stand for the left and right trigger axes.
  // Unlike StandardLayout, the axes keep their raw sign.
  static const int kRoles[17] = {kPadA, kPadB, kPadX, kPadY, kPadLeftShoulder, kPadRightShoulder, -1, -2,
                                 kPadBack, kPadStart, kPadLeftStick, kPadRightStick, kPadDpUp,
                                 kPadDpDown, kPadDpLeft, kPadDpRight, kPadGuide};
  b->assign(17, 0.0f);
  for (int i = 0; i < 17; ++i) {
    const int role = kRoles[i];
    (*b)[size_t(i)] = role == -1 ? At(r.axes, kPadTriggerLeft) : role == -2 ? At(r.axes, kPadTriggerRight) : At(r.buttons, role);
  }
  *a = {At(r.axes, kPadLeftX), At(r.axes, kPadLeftY), At(r.axes, kPadRightX), At(r.axes, kPadRightY)};
}

// Raw buttons, then four entries per hat in bit order 1, 2, 4, 8. Example: 12 buttons and one hat
// give 16 buttons, with hat bit 4 at index 14.
void RawLayout(const os::GamepadReading& r, std::vector<float>* b, std::vector<float>* a) {
  *b = r.buttons;
  for (uint8_t hat : r.hats)
    for (uint8_t bit : {1, 2, 4, 8}) b->push_back((hat & bit) ? 1.0f : 0.0f);
  *a = r.axes;
}

// Losses are handled before new devices, so a slot freed in this call can be reused by a device
// that appears in the same call.
void Refresh() {
  std::vector<os::GamepadDevice> now;
  os::Gamepads().ListDevices(&now);
  // Devices gone: their slots lose them.
  for (auto it = g_devices.begin(); it != g_devices.end();) {
    const bool present = std::any_of(now.begin(), now.end(), [&](const os::GamepadDevice& d) { return d.id == it->info.id; });
    if (present) {
      ++it;
      continue;
    }
    // Posting the loss also zeroes the pad's values.
    if (Gamepad* pad = Gamepad_Slot(it->slot)) {
      pad->description.clear();
      Gamepad_PostEvent(it->slot, false);
    }
    it = g_devices.erase(it);
  }
  // New devices take the first free slot of their kind.
  for (const os::GamepadDevice& d : now) {
    if (std::any_of(g_devices.begin(), g_devices.end(), [&](const AttachedDevice& a) { return a.info.id == d.id; }))
      continue;
    AttachedDevice a;
    a.info = d;
    // Only devices that the system does not treat as game controllers look for a mapping.
    a.mapping = d.standard ? nullptr : GamepadMapping_Find(d.guid);
    // Game controllers try slots 0 to 3 first, and any device falls back to the pool.
    a.slot = d.standard ? FreeSlot(0, kStandardPadSlots) : -1;
    if (a.slot < 0) a.slot = FreeSlot(kStandardPadSlots, kStandardPadSlots + kPoolPadSlots);
    if (Gamepad* pad = Gamepad_Slot(a.slot)) {
      // A mapping's name takes precedence over the device's own.
      pad->SetDescription(a.mapping ? a.mapping->name.c_str() : d.name.c_str());
      pad->ClearValues();
      Gamepad_PostEvent(a.slot, true);
    }
    // Recorded even with slot -1; since it is then already known, later calls never offer it a
    // slot while it stays attached.
    g_devices.push_back(a);
  }
}

}  // namespace

// Must run before Gamepad_Update. Standard slots start at 16 buttons and 4 axes, pool slots at 128
// and 40, though Gamepad::Update resizes to each reading. Clearing g_devices makes every attached
// device new to Refresh, so each one posts a discovery.
void Gamepad_CreateSlots() {
  Gamepad_SetCount(kStandardPadSlots + kPoolPadSlots);
  for (int32_t s = 0; s < Gamepad_Count(); ++s) {
    const bool standard = s < kStandardPadSlots;
    g_slots[size_t(s)] = std::make_unique<Gamepad>(standard ? 16 : 128, standard ? 4 : 40);
  }
  g_devices.clear();
  // The system list is updated before Refresh reads it.
  os::Gamepads().Update();
  Refresh();
}

void Gamepad_DeviceChange() {
  os::Gamepads().Update();
  Refresh();
}

// Re-posts a discovery for each connected slot without changing any state.
void Gamepad_AnnounceConnected() {
  for (int32_t s = 0; s < Gamepad_Count(); ++s) {
    Gamepad* pad = Gamepad_Slot(s);
    if (!pad || !pad->connected) continue;
    PostConnection(s, true);
  }
}

void Gamepad_Update() {
  os::IGamepadSystem& system = os::Gamepads();
  // Refresh runs only when the system's Update reports a change.
  if (system.Update()) Refresh();
  os::GamepadReading reading;
  std::vector<float> buttons, axes;
  for (AttachedDevice& d : g_devices) {
    Gamepad* pad = Gamepad_Slot(d.slot);
    if (!pad) continue;
    // A failed read posts the loss but keeps the device attached; a later good read reconnects it
    // through Gamepad_PostEvent.
    if (!system.Read(d.info.id, &reading)) {
      Gamepad_PostEvent(d.slot, false);
      continue;
    }
    if (d.info.standard) {
      // A game controller placed in a pool slot uses the pool's mapped layout, so the pool codes
      // stay the same for every device there.
      if (d.slot < kStandardPadSlots) StandardLayout(reading, &buttons, &axes);
      else PoolStandardLayout(reading, &buttons, &axes);
    } else if (d.mapping) {
      GamepadMapping_Apply(*d.mapping, reading.buttons, reading.axes, reading.hats, &buttons, &axes);
    } else {
      RawLayout(reading, &buttons, &axes);
    }
    pad->Update(buttons, axes);
    // Posted after the values are in, so a reconnecting pad already has readings.
    Gamepad_PostEvent(d.slot, true);
    const bool running = pad->vibrationLeft > 0.0f || pad->vibrationRight > 0.0f;
    // Sends every step while either motor runs, and once more when both drop to 0 so the device
    // stops; an idle pad sends nothing.
    if (running || pad->vibrationLeft != d.sentLeft || pad->vibrationRight != d.sentRight) {
      system.SetVibration(d.info.id, pad->vibrationLeft, pad->vibrationRight);
      d.sentLeft = pad->vibrationLeft;
      d.sentRight = pad->vibrationRight;
    }
  }
}

// Destroys every pad, so pointers from Gamepad_Slot must not be used afterwards.
void Gamepads_Shutdown() {
  g_slots.clear();
  Gamepad_SetCount(0);
  g_devices.clear();
}

// ---- legacy joysticks ----

namespace {

// The legacy joystick's slot, or -1.
int32_t LegacyJoystickSlot(int32_t joystick) {
  // Counts connected slots in order. Example: with slots 0 and 5 connected, joystick 0 is slot 0
  // and joystick 1 is slot 5.
  int32_t found = 0;
  for (int32_t s = 0; s < Gamepad_Count(); ++s) {
    const Gamepad* pad = Gamepad_Slot(s);
    if (!pad || !pad->connected) continue;
    if (found++ == joystick) return s;
  }
  return -1;
}

// The legacy thresholds, 20000 and 44000 on a 0..65535 axis, in -1..1 units.
constexpr float kLegacyLow = (20000.0f - 32767.5f) / 32767.5f;
// These come to about -0.39 and 0.34.
constexpr float kLegacyHigh = (44000.0f - 32767.5f) / 32767.5f;

}  // namespace

// Joystick 0 uses 16 to 19 for directions and 21 to 28 for buttons; joystick 1 uses the same
// ranges from 31. That is 24 subtypes in all.
bool Gamepad_IsLegacyJoystickEvent(int32_t subtype) {
  return (subtype >= 16 && subtype <= 19) || (subtype >= 21 && subtype <= 28) || (subtype >= 31 && subtype <= 34) ||
         (subtype >= 36 && subtype <= 43);
}

namespace {

uint16_t LegacyPosition(float value) {
  // Maps -1..1 to 0..65535 after clamping: -1 gives 0, 0 gives 32767 after truncation, and 1 gives
  // 65535.
  const float p = (std::clamp(value, -1.0f, 1.0f) + 1.0f) * 32767.5f;
  return uint16_t(std::min(p, 65535.0f));
}

}  // namespace

bool Gamepad_LegacyJoystick(int32_t id, LegacyJoystick* out) {
  *out = LegacyJoystick{};
  // The output was reset first, so a false return leaves the defaults of centred axes and no
  // buttons.
  const int32_t slot = LegacyJoystickSlot(id == 2 ? 1 : 0);
  const Gamepad* pad = Gamepad_Slot(slot);
  if (!pad) return false;
  out->name = pad->description;
  if (slot < kStandardPadSlots) {
    // Standard layout: d-pad 0..3, start 4, back 5, stick clicks 6 and 7,
    // shoulders 8 and 9, triggers 10 and 11, A B X Y 12..15; axes up positive.
    static const int32_t kButtons[12] = {12, 13, 14, 15, 8, 9, 5, 4, 6, 7, 10, 11};
    out->buttonCount = 12;
    // Bit n holds the slot button kButtons[n], read through ButtonDown and so through the
    // threshold.
    for (int32_t n = 0; n < 12; ++n)
      if (pad->ButtonDown(kButtons[n])) out->buttons |= 1u << n;
    out->axisCount = 5;
    // AxisValue applies the deadzone. Both stick Y axes are negated back to down positive. z is
    // the left trigger minus the right one: left fully pressed gives 65535, and equal triggers
    // give 32767.
    out->x = LegacyPosition(pad->AxisValue(0));
    out->y = LegacyPosition(-pad->AxisValue(1));
    out->z = LegacyPosition(pad->ButtonValue(10) - pad->ButtonValue(11));
    out->r = LegacyPosition(-pad->AxisValue(3));
    out->u = LegacyPosition(pad->AxisValue(2));
    out->hasPov = true;
    const bool up = pad->ButtonDown(0), down = pad->ButtonDown(1), left = pad->ButtonDown(2), right = pad->ButtonDown(3);
    const int32_t dx = (right ? 1 : 0) - (left ? 1 : 0), dy = (down ? 1 : 0) - (up ? 1 : 0);
    // Example: up and right held give dy = -1 and dx = 1, so the result is kPov[0][2] = 4500.
    // Nothing held, or opposite directions held together, give 65535.
    static const uint32_t kPov[3][3] = {{31500, 0, 4500}, {27000, 65535, 9000}, {22500, 18000, 13500}};
    out->pov = kPov[dy + 1][dx + 1];
    return true;
  }
  // Other slots report at most 32 buttons, as many as the bit mask holds, and at most 6 axes, read
  // without any sign change.
  out->buttonCount = std::min(pad->ButtonCount(), 32);
  for (int32_t n = 0; n < out->buttonCount; ++n)
    if (pad->ButtonDown(n)) out->buttons |= 1u << n;
  out->axisCount = std::min(pad->AxisCount(), 6);
  uint16_t* axes[6] = {&out->x, &out->y, &out->z, &out->r, &out->u, &out->v};
  for (int32_t a = 0; a < out->axisCount; ++a) *axes[a] = LegacyPosition(pad->AxisValue(a));
  return true;
}

int32_t Gamepad_LegacyDirection(const LegacyJoystick& j) {
  // Example: y below 20000 and x above 44000 give 6 + 99 = 105.
  const int32_t vertical = j.y < 20000 ? 6 : j.y > 44000 ? 0 : 3;
  return vertical + (j.x < 20000 ? 97 : j.x > 44000 ? 99 : 98);
}

void Gamepad_LegacyJoystickEvents(int32_t joystick, std::vector<int32_t>* subtypes) {
  subtypes->clear();
  // Any joystick other than 0 or 1 gets slot -1, a null pad and an empty list.
  const int32_t slot = joystick == 0 || joystick == 1 ? LegacyJoystickSlot(joystick) : -1;
  const Gamepad* pad = Gamepad_Slot(slot);
  if (!pad) return;
  const int32_t base = joystick == 0 ? 16 : 31;
  const bool standard = slot < kStandardPadSlots;
  const float x = pad->AxisValue(0);
  const float y = standard ? -pad->AxisValue(1) : pad->AxisValue(1);  // down positive
  // Example: x = -0.5 is below kLegacyLow, so the left subtype (base) is added.
  if (x < kLegacyLow) subtypes->push_back(base);
  if (x > kLegacyHigh) subtypes->push_back(base + 1);
  if (y < kLegacyLow) subtypes->push_back(base + 2);
  if (y > kLegacyHigh) subtypes->push_back(base + 3);
  // Buttons 1 to 8: a standard pad's face buttons, shoulders, select, start.
  static const int32_t kStandardButtons[8] = {12, 13, 14, 15, 8, 9, 5, 4};
  for (int32_t n = 1; n <= 8; ++n) {
    const int32_t code = standard ? kStandardButtons[n - 1] : n - 1;
    // Button n raises base + 4 + n, so button 1 on joystick 0 is 21.
    if (pad->ButtonDown(code)) subtypes->push_back(base + 4 + n);
  }
}
