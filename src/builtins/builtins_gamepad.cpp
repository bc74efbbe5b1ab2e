// The gamepad built-ins: the "Gamepad.." family. They read the slots and
// translate the gp_ constants into each slot's own numbering.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "input/gamepad.h"
#include "object/function_registry.h"

#include <cstring>

namespace {

// Looks up the slot from argument 0. When Gamepad_Slot returns null, each built-in below keeps the
// default result it set first.
Gamepad* SlotArg(RValue* args) { return Gamepad_Slot(KWGetInt32(args, 0)); }

void F_GamepadIsSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, Gamepad_IsSupported() ? 1.0 : 0.0);
}

void F_GamepadGetDeviceCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, Gamepad_Count());
}

void F_GamepadIsConnected(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The result is 0 first, so a slot that does not resolve reads as not connected.
  RValue_SetReal(result, 0);
  if (Gamepad* pad = SlotArg(args)) RValue_SetReal(result, pad->connected ? 1.0 : 0.0);
}

void F_GamepadGetDescription(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Gamepad* pad = SlotArg(args);
  // A slot that does not resolve gives an empty description. The text comes from the pad's own
  // string at the moment of the call.
  Builtin_ReturnText(result, pad ? pad->description.c_str() : "");
}

// Takes a pointer to a float member, so one body serves both the button threshold and the axis
// dead zone. A slot that does not resolve reads 0.
void GetSetting(RValue* result, RValue* args, float Gamepad::*setting) {
  RValue_SetReal(result, 0);
  if (Gamepad* pad = SlotArg(args)) RValue_SetReal(result, pad->*setting);
}

// Thresholds and dead zones live in 0..1; anything else is refused.
void SetSetting(RValue* result, RValue* args, float Gamepad::*setting, const char* rangeMessage) {
  RValue_SetReal(result, 0);
  Gamepad* pad = SlotArg(args);
  if (!pad) return;
  const float v = KWGetFloat(args, 1);
  // Both bounds are inclusive, so 0 and 1 are accepted. A value such as 1.5 or -0.1 is reported as
  // a non-fatal error and the setting keeps its old value; the result is 0 in every case.
  if (v >= 0.0f && v <= 1.0f) {
    pad->*setting = v;
  } else {
    ReportError(rangeMessage, false);
  }
}

void F_GamepadGetButtonThreshold(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetSetting(result, args, &Gamepad::buttonThreshold);
}
void F_GamepadSetButtonThreshold(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetSetting(result, args, &Gamepad::buttonThreshold, "Button threshold is outside the accepted range");
}
void F_GamepadGetAxisDeadzone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  GetSetting(result, args, &Gamepad::axisDeadzone);
}
void F_GamepadSetAxisDeadzone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetSetting(result, args, &Gamepad::axisDeadzone, "Axis dead zone is outside the accepted range");
}

void F_GamepadButtonCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  Gamepad* pad = SlotArg(args);
  // Counts are given only for a connected pad. A slot that resolves but is disconnected returns 0,
  // as does a slot that does not resolve.
  if (pad && pad->connected) RValue_SetReal(result, pad->ButtonCount());
}

void F_GamepadAxisCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  Gamepad* pad = SlotArg(args);
  if (pad && pad->connected) RValue_SetReal(result, pad->AxisCount());
}

// The button readers: slot and gp_ code, translated for the slot.
template <typename Read>
void ButtonRead(RValue* result, RValue* args, Read read) {
  // The result is 0 first. Gamepad_WarnMissing runs on every read, before the slot is looked up,
  // so it is reached even for a slot that does not resolve.
  RValue_SetReal(result, 0);
  Gamepad_WarnMissing();
  const int32_t slot = KWGetInt32(args, 0);
  Gamepad* pad = Gamepad_Slot(slot);
  if (!pad) return;
  // The translation takes the slot number, not the pad, so the same gp_ code can become a
  // different button index on different slots. Whatever the reader returns is converted to a real.
  RValue_SetReal(result, double(read(*pad, Gamepad_ButtonCode(slot, KWGetInt32(args, 1)))));
}

void F_GamepadButtonCheck(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The check, pressed and released readers give 0 or 1. The value reader passes ButtonValue
  // through unchanged.
  ButtonRead(result, args, [](const Gamepad& p, int32_t c) { return p.ButtonDown(c) ? 1 : 0; });
}
void F_GamepadButtonCheckPressed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ButtonRead(result, args, [](const Gamepad& p, int32_t c) { return p.ButtonPressed(c) ? 1 : 0; });
}
void F_GamepadButtonCheckReleased(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ButtonRead(result, args, [](const Gamepad& p, int32_t c) { return p.ButtonReleased(c) ? 1 : 0; });
}
void F_GamepadButtonValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ButtonRead(result, args, [](const Gamepad& p, int32_t c) { return p.ButtonValue(c); });
}

void F_GamepadAxisValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  Gamepad_WarnMissing();
  const int32_t slot = KWGetInt32(args, 0);
  Gamepad* pad = Gamepad_Slot(slot);
  // Axes follow the same path as buttons, with Gamepad_AxisCode translating the gp_ axis constant
  // for this slot.
  if (pad) RValue_SetReal(result, pad->AxisValue(Gamepad_AxisCode(slot, KWGetInt32(args, 1))));
}

void F_GamepadSetVibration(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  Gamepad_WarnMissing();
  Gamepad* pad = SlotArg(args);
  // Arguments 1 and 2 are passed to SetVibration as floats, with no range check here. The result
  // is 0 in every case.
  if (pad) pad->SetVibration(KWGetFloat(args, 1), KWGetFloat(args, 2));
}

void F_GamepadSetColour(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  Gamepad_WarnMissing();
  if (!SlotArg(args)) return;
  // Reads the colour argument as an unsigned 32-bit value so that the shifts below act on its raw
  // bits.
  const uint32_t c = uint32_t(KWGetInt32(args, 1));
  // Swaps the low and high bytes, keeps the middle byte and puts 0x01 in the top byte. For
  // example, 0x123456 gives 0x01563412 and 0x0000FF gives 0x01FF0000.
  const uint32_t word = 0x01000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  // The word is written only to the console output, and only when err_csol is set. The result is
  // 0.
  if (err_csol) err_csol->Output("setting pad color to 0x%x\n", word);
}

void F_GamepadAddMappingFromString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  const char* text = KWGetString(args, 0);
  // A null string is ignored. Otherwise the whole text, with its length measured by strlen, is
  // handed to the mapping parser as a single line.
  if (text) GamepadMapping_ParseLine(text, std::strlen(text));
}

void F_GamepadAddMappingFromFile(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0);
  const char* name = KWGetString(args, 0);
  // The result is what GamepadMapping_LoadFile returns, or 0 when no name is given.
  if (name) RValue_SetReal(result, GamepadMapping_LoadFile(name));
}

void F_GamepadGetHardwareMappings(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  Builtin_ReturnText(result, GamepadMapping_Text().c_str());
}

}  // namespace

void InitGamepadFunctions() {
  static const BuiltinSpec kGamepad[] = {
      {"gamepad_is_supported", F_GamepadIsSupported, 0, 1},
      {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0, 1},
      {"gamepad_is_connected", F_GamepadIsConnected, 1, 1},
      {"gamepad_get_description", F_GamepadGetDescription, 1, 1},
      {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1, 1},
      {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2, 1},
      {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1, 1},
      {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2, 1},
      {"gamepad_button_count", F_GamepadButtonCount, 1, 1},
      {"gamepad_button_check", F_GamepadButtonCheck, 2, 1},
      {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2, 1},
      {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2, 1},
      {"gamepad_button_value", F_GamepadButtonValue, 2, 1},
      {"gamepad_axis_count", F_GamepadAxisCount, 1, 1},
      {"gamepad_axis_value", F_GamepadAxisValue, 2, 1},
      {"gamepad_set_vibration", F_GamepadSetVibration, 3, 1},
      {"gamepad_set_color", F_GamepadSetColour, 2, 1},
      {"gamepad_set_colour", F_GamepadSetColour, 2, 1},
      {"gamepad_add_hardware_mapping_from_string", F_GamepadAddMappingFromString, 1, 1},
      {"gamepad_add_hardware_mapping_from_file", F_GamepadAddMappingFromFile, 1, 1},
      {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0, 1},
  };
  Function_RegisterTable(kGamepad);
  // Clears the mappings and then loads the defaults, so after each call to InitGamepadFunctions
  // the mapping table holds the defaults.
  GamepadMapping_Clear();
  GamepadMapping_LoadDefaults();
}
