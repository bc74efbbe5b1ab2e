// Keyboard, mouse and joystick built-ins, the message-pumping clears and
// waits, and the input stubs: the input part of the "Interaction.." family.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "builtins/highscore.h"
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "input/gamepad.h"
#include "input/gesture.h"
#include "input/io.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "os/keys.h"
#include "os/time.h"
#include "os/window.h"


namespace {

// Built-in handlers for keyboard, mouse, legacy joystick and gesture settings, plus their
// registration. Key and button queries go through two any/none checkers that read per-step state
// from the IO layer. Synthetic key presses are posted to the window's message queue so they arrive
// like real ones. Clears, waits and io_handle first pump pending messages through the timer hook,
// so queued events are handled before state is reset or polled. Joystick handlers fill a local
// snapshot from Gamepad_LegacyJoystick on every call, and gesture handlers read and write the
// shared g_GestureSettings.
void PumpMessages() {
  if (g_pTimerPumpMessages) g_pTimerPumpMessages();
}

// When no hook is installed this is false, so a wait ends only when input arrives.
bool WaitShouldStop() { return g_BuiltinWorldHooks.inputWaitShouldStop && g_BuiltinWorldHooks.inputWaitShouldStop(); }

// The any/none rule over one of the key arrays: 0 asks "no key", 1 "any key".
bool KeyCheck(int32_t key, bool (*test)(int)) {
  // Codes 0 and 1 are not keys but questions over every code. With nothing held, the loop scans
  // all kKeyCodes without finding one, so 1 gives false and 0 gives true. The loop stops at the
  // first match.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int k = 0; k < kKeyCodes && !any; ++k) any = test(k);
    return key == 1 ? any : !any;
  }
  // Only codes 2 up to kKeyCodes-1 are tested directly; negative or larger codes give false
  // without reaching the test function.
  return key >= 2 && key < kKeyCodes && test(key);
}

// The same rule over device 0's three buttons: -1 any, 0 none.
bool ButtonCheck(int32_t button, int32_t device, bool (*test)(int, int)) {
  if (button == -1 || button == 0) {
    // Only buttons 1 to 3 take part in the any/none answer, for whichever device the caller
    // passes.
    bool any = test(1, device) || test(2, device) || test(3, device);
    return button == -1 ? any : !any;
  }
  return button >= 1 && button <= 3 && test(button, device);
}

// Script booleans are reals: 1.0 for true and 0.0 for false.
void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

void PostKey(uint32_t message, int key) {
  // The key travels in the third field, zero-extended from 32 bits, so a key of -1 arrives as
  // 4294967295 rather than as a sign-extended value.
  os::Windows().PostMessage({nullptr, message, uint64_t(uint32_t(key)), 0});
}

}  // namespace

// These wrappers differ only in the IO test they hand to the checker: held now, pressed this step,
// or released this step.
bool Keyboard_Check(int32_t key) { return KeyCheck(key, IO_KeyDown); }
bool Keyboard_CheckPressed(int32_t key) { return KeyCheck(key, IO_KeyPressed); }
bool Keyboard_CheckReleased(int32_t key) { return KeyCheck(key, IO_KeyReleased); }
// The device is passed through here, but the script wrappers below always ask for device 0.
bool Mouse_CheckButton(int32_t button, int32_t device) { return ButtonCheck(button, device, IO_ButtonDown); }
bool Mouse_CheckButtonPressed(int32_t button, int32_t device) {
  return ButtonCheck(button, device, IO_ButtonPressed);
}
bool Mouse_CheckButtonReleased(int32_t button, int32_t device) {
  return ButtonCheck(button, device, IO_ButtonReleased);
}

void F_KeyboardCheck(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Keyboard_Check(KWGetInt32(args, 0)));
}
void F_KeyboardCheckPressed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Keyboard_CheckPressed(KWGetInt32(args, 0)));
}
void F_KeyboardCheckReleased(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Keyboard_CheckReleased(KWGetInt32(args, 0)));
}
// The physical key now: neither the step's picture nor the key map.
void F_KeyboardCheckDirect(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, os::Windows().IsKeyHeld(KWGetInt32(args, 0)));
}
void F_KeyboardClear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  (void)result;
  const int32_t key = KWGetInt32(args, 0);
  // Pumping first lets events already queued be handled before the key is cleared; otherwise they
  // could mark the key again after the clear.
  PumpMessages();
  IO_ClearKey(key);
}
void F_KeyboardSetMap(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Both codes are reinterpreted as unsigned, so a negative code becomes a large value rather than
  // being rejected here.
  IO_SetKeyMap(uint32_t(KWGetInt32(args, 0)), uint32_t(KWGetInt32(args, 1)));
}
void F_KeyboardGetMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, double(IO_GetKeyMap(uint32_t(KWGetInt32(args, 0)))));
}
void F_KeyboardUnsetMap(RValue*, CInstance*, CInstance*, int32_t, RValue*) { IO_ResetKeyMap(); }
void F_KeyboardGetNumlock(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Num Lock counts as on only while it is toggled and not physically held, so it reads off while
  // the key is down.
  SetBool(result, os::Windows().IsKeyToggled(os::VK_NUMLOCK) && !os::Windows().IsKeyHeld(os::VK_NUMLOCK));
}
void F_KeyboardSetNumlock(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const bool wanted = KWGetBool(args, 0);
  const bool now = os::Windows().IsKeyToggled(os::VK_NUMLOCK) && !os::Windows().IsKeyHeld(os::VK_NUMLOCK);
  // Events are posted only when the state differs, so repeating a call with the same value posts
  // nothing. The reported state cannot change until the posted pair has been pumped.
  if (wanted != now) {
    PostKey(os::WM_KEYDOWN, os::VK_NUMLOCK);
    PostKey(os::WM_KEYUP, os::VK_NUMLOCK);
  }
}
// Synthetic key events arrive later, through the message queue.
void F_KeyboardKeyPress(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  PostKey(os::WM_KEYDOWN, KWGetInt32(args, 0));
}
void F_KeyboardKeyRelease(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  PostKey(os::WM_KEYUP, KWGetInt32(args, 0));
}
void F_KeyboardWait(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Clearing the last key first keeps an earlier key from ending the wait at once; any key handled
  // by the pump below does end it.
  IO_SetLastKey(0);
  PumpMessages();
  // A window closed while waiting ends the wait: nothing could end it then.
  while (g_InputEventState.keyboardLastKey == 0 && !WaitShouldStop()) {
    // 50 000 microseconds gives about twenty pumps per second while waiting.
    os::Time().SleepMicroseconds(50'000);
    PumpMessages();
  }
}

void F_MouseCheckButton(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Mouse_CheckButton(KWGetInt32(args, 0), 0));
}
void F_MouseCheckButtonPressed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Mouse_CheckButtonPressed(KWGetInt32(args, 0), 0));
}
void F_MouseCheckButtonReleased(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Mouse_CheckButtonReleased(KWGetInt32(args, 0), 0));
}
void F_MouseWheelUp(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetBool(result, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetBool(result, IO_WheelDown(0));
}
void F_MouseClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t button = KWGetInt32(args, 0);
  PumpMessages();
  // -1 clears buttons 1 to 3 of device 0. Any other value, 0 included, is passed on as a single
  // button, so 0 does not mean none here.
  if (button == -1) {
    for (int b = 1; b <= 3; ++b) IO_ClearButton(b, 0);
  } else {
    IO_ClearButton(button, 0);
  }
}
void F_MouseWait(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Both the per-device record and the event-state record are reset, but the loop below watches
  // only the event-state one.
  g_InputState.mouseLastButton[0] = 0;
  g_InputEventState.mouseLastButton = 0;
  PumpMessages();
  while (g_InputEventState.mouseLastButton == 0 && !WaitShouldStop()) {
    os::Time().SleepMicroseconds(50'000);
    PumpMessages();
  }
}
// The argument is read and discarded; nothing changes.
void F_DeviceMouseDbclickEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { (void)KWGetBool(args, 0); }
void F_IoClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  PumpMessages();
  IO_Clear();
}
// io_handle only pumps messages; state is neither read nor cleared.
void F_IoHandle(RValue*, CInstance*, CInstance*, int32_t, RValue*) { PumpMessages(); }

// The legacy joysticks are the first two connected gamepad slots.
bool LegacyJoystickArg(RValue* args, LegacyJoystick* j) { return Gamepad_LegacyJoystick(KWGetInt32(args, 0), j); }

void F_JoystickExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  // A joystick exists exactly when the lookup fills the snapshot.
  SetBool(result, LegacyJoystickArg(args, &j));
}
void F_JoystickName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  // An absent joystick gives an empty name.
  Builtin_ReturnText(result, LegacyJoystickArg(args, &j) ? j.name.c_str() : "");
}
void F_JoystickAxes(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  RValue_SetReal(result, LegacyJoystickArg(args, &j) ? j.axisCount : 0);
}
void F_JoystickButtons(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  RValue_SetReal(result, LegacyJoystickArg(args, &j) ? j.buttonCount : 0);
}
void F_JoystickHasPov(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  SetBool(result, LegacyJoystickArg(args, &j) && j.hasPov);
}
void F_JoystickDirection(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  RValue_SetReal(result, LegacyJoystickArg(args, &j) ? Gamepad_LegacyDirection(j) : 101);  // 101: vk_numpad5
}
void F_JoystickCheckButton(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  const int32_t n = KWGetInt32(args, 1);
  // Argument 0 picks the joystick and argument 1 the button. Buttons 1 to 32 map to bits 0 to 31,
  // so button 3 tests mask 4. The range is checked before the shift, so the shift count never
  // leaves 0 to 31.
  SetBool(result, n >= 1 && n <= 32 && LegacyJoystickArg(args, &j) && (j.buttons >> (n - 1)) & 1u);
}
template <uint16_t LegacyJoystick::*Axis>
void F_JoystickAxis(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  // Raw axes run from 0 to 65535 and map to about -1 to 1: 0 gives -1, 32767 gives 0, and 65535
  // gives about 1.00006. An absent joystick gives 0.
  RValue_SetReal(result, LegacyJoystickArg(args, &j) ? double(float(j.*Axis) / 32767.0f - 1.0f) : 0.0);
}
void F_JoystickPov(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  LegacyJoystick j;
  // The raw POV is in hundredths of a degree, so 9000 gives 90. An absent joystick uses 655.35,
  // which is above 360 and comes out as -1, as does any raw value above 36000.
  const double pov = LegacyJoystickArg(args, &j) ? double(j.pov) / 100.0 : 655.35;
  RValue_SetReal(result, pov > 360 ? -1 : pov);
}

// The gesture settings: times in seconds (kept in microseconds), distances
// in inches, speeds in inches per second, angles in degrees.
template <uint64_t GestureSettings::*Field>
void F_GestureSetTime(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Seconds become microseconds: 0.25 gives 250000.
  const double seconds = RValue_ToReal(&args[0]) * 1000000.0;
  // Zero, negative, NaN (which fails both comparisons) and values near or above the uint64 limit
  // store 0, so the conversion only sees values it can hold.
  g_GestureSettings.*Field = seconds > 0 && seconds < 1.8e19 ? uint64_t(seconds) : 0;
}
template <uint64_t GestureSettings::*Field>
void F_GestureGetTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Converts microseconds back to seconds; a stored 250000 reads as 0.25.
  RValue_SetReal(result, double(g_GestureSettings.*Field) / 1000000.0);
}
template <float GestureSettings::*Field>
void F_GestureSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Narrowed to float with no range check.
  g_GestureSettings.*Field = float(RValue_ToReal(&args[0]));
}
template <float GestureSettings::*Field>
void F_GestureGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, double(g_GestureSettings.*Field));
}
void F_GestureTapCount(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Any non-zero argument turns the setting on.
  g_GestureSettings.tapCount = KWGetBool(args, 0);
}
void F_GestureGetTapCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetBool(result, g_GestureSettings.tapCount);
}

// Stubs: the result stays as the bridge preset it.
void F_InputStub(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void Interaction_RegisterInputFunctions() {
  // The gpio and browser entries all share F_InputStub and accept their arguments without acting
  // on them.
  static const BuiltinSpec kInput[] = {
      {"keyboard_check", F_KeyboardCheck, 1, 1},
      {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, 1},
      {"keyboard_check_released", F_KeyboardCheckReleased, 1, 1},
      {"keyboard_check_direct", F_KeyboardCheckDirect, 1, 1},
      {"keyboard_clear", F_KeyboardClear, 1, 1},
      {"keyboard_set_map", F_KeyboardSetMap, 2, 1},
      {"keyboard_get_map", F_KeyboardGetMap, 1, 1},
      {"keyboard_unset_map", F_KeyboardUnsetMap, 0, 1},
      {"keyboard_get_numlock", F_KeyboardGetNumlock, 0, 1},
      {"keyboard_set_numlock", F_KeyboardSetNumlock, 1, 1},
      {"keyboard_key_press", F_KeyboardKeyPress, 1, 1},
      {"keyboard_key_release", F_KeyboardKeyRelease, 1, 1},
      {"keyboard_wait", F_KeyboardWait, 0, 1},
      {"mouse_check_button", F_MouseCheckButton, 1, 1},
      {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, 1},
      {"mouse_check_button_released", F_MouseCheckButtonReleased, 1, 1},
      {"mouse_wheel_up", F_MouseWheelUp, 0, 1},
      {"mouse_wheel_down", F_MouseWheelDown, 0, 1},
      {"mouse_clear", F_MouseClear, 1, 1},
      {"mouse_wait", F_MouseWait, 0, 1},
      {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1, 1},
      {"io_clear", F_IoClear, 0, 1},
      {"io_handle", F_IoHandle, 0, 1},
      {"joystick_exists", F_JoystickExists, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_name", F_JoystickName, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_axes", F_JoystickAxes, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_buttons", F_JoystickButtons, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_has_pov", F_JoystickHasPov, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_direction", F_JoystickDirection, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_check_button", F_JoystickCheckButton, 2, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_xpos", F_JoystickAxis<&LegacyJoystick::x>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_ypos", F_JoystickAxis<&LegacyJoystick::y>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_zpos", F_JoystickAxis<&LegacyJoystick::z>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_rpos", F_JoystickAxis<&LegacyJoystick::r>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_upos", F_JoystickAxis<&LegacyJoystick::u>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_vpos", F_JoystickAxis<&LegacyJoystick::v>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"joystick_pov", F_JoystickPov, 1, 1, BUILTIN_LEGACY_ONLY},
      {"browser_input_capture", F_InputStub, 1, 1},
      {"gpio_set", F_InputStub, 2, 1},
      {"gpio_clear", F_InputStub, 1, 1},
      {"gpio_get", F_InputStub, 1, 1},
      {"gpio_set_mode", F_InputStub, 2, 1},
      {"F_GPIO_Set_Function", F_InputStub, 2, 1},
      {"gesture_drag_time", F_GestureSetTime<&GestureSettings::dragTime>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_drag_distance", F_GestureSet<&GestureSettings::dragDistance>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_flick_speed", F_GestureSet<&GestureSettings::flickSpeed>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_double_tap_time", F_GestureSetTime<&GestureSettings::doubleTapTime>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_double_tap_distance", F_GestureSet<&GestureSettings::doubleTapDistance>, 1, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_pinch_distance", F_GestureSet<&GestureSettings::pinchDistance>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_pinch_angle_towards", F_GestureSet<&GestureSettings::pinchAngleTowards>, 1, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_pinch_angle_away", F_GestureSet<&GestureSettings::pinchAngleAway>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_rotate_time", F_GestureSetTime<&GestureSettings::rotateTime>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_rotate_angle", F_GestureSet<&GestureSettings::rotateAngle>, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_tap_count", F_GestureTapCount, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_drag_time", F_GestureGetTime<&GestureSettings::dragTime>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_drag_distance", F_GestureGet<&GestureSettings::dragDistance>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_flick_speed", F_GestureGet<&GestureSettings::flickSpeed>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_double_tap_time", F_GestureGetTime<&GestureSettings::doubleTapTime>, 0, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_double_tap_distance", F_GestureGet<&GestureSettings::doubleTapDistance>, 0, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_pinch_distance", F_GestureGet<&GestureSettings::pinchDistance>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_pinch_angle_towards", F_GestureGet<&GestureSettings::pinchAngleTowards>, 0, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_pinch_angle_away", F_GestureGet<&GestureSettings::pinchAngleAway>, 0, 1,
       BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_rotate_time", F_GestureGetTime<&GestureSettings::rotateTime>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_rotate_angle", F_GestureGet<&GestureSettings::rotateAngle>, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gesture_get_tap_count", F_GestureGetTapCount, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
  };
  Function_RegisterTable(kInput, g_ObjectModes.newFormat);
}

void InitInteractionFunctions() {
  Interaction_RegisterDialogFunctions();
  Interaction_RegisterHighScoreFunctions();
  Interaction_RegisterInputFunctions();
}
