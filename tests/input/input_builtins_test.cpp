// The keyboard and mouse built-ins, called through the bridge while the
// runner runs on the fake platform.
#include "support/runner_harness.h"

#include "core/error.h"
#include "core/value.h"
#include "input/io.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "os/keys.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Boots a headless runner and drives it with posted window messages and single frame steps,
// calling the built-ins in between.
class InputBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // A game with a header, so the built-in families are registered.
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_SCENERY_IMAGE);
    ASSERT_FALSE(image.empty());
    h.Boot("-headless", image);
    h.RunFrames(1);
  }
  // Resolves the built-in by name, passes each argument as a real, calls it with no instances and
  // returns the real result after releasing it; an unknown name is recorded as a test failure.
  double Call(const char* name, std::initializer_list<double> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> values;
    for (double a : args) values.push_back(RValue_Real(a));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result = RValue_Real(0);
    Builtin_Call(nullptr, nullptr, &result, int32_t(values.size()), id, pointers.data());
    const double out = result.val;
    RValue_Release(&result);
    return out;
  }
  void Post(uint32_t message, int key, int64_t lParam = 0) { h.Post(message, uint64_t(key), lParam); }
  void Step() { h.RunFrames(1); }
  RunnerHarness h;
};

TEST_F(InputBuiltins, NoKeyAndAnyKey) {
  // Key 0 means no key and is true while nothing is held; key 1 means any key.
  EXPECT_EQ(Call("keyboard_check", {0}), 1);
  EXPECT_EQ(Call("keyboard_check", {1}), 0);
  Post(os::WM_KEYDOWN, os::VK_RETURN);
  Step();
  EXPECT_EQ(Call("keyboard_check", {0}), 0);
  EXPECT_EQ(Call("keyboard_check", {1}), 1);
  EXPECT_EQ(Call("keyboard_check", {13}), 1);
  EXPECT_EQ(Call("keyboard_check_pressed", {1}), 1);
  EXPECT_EQ(Call("keyboard_check_pressed", {2.9}), 0);  // truncated to 2: never a key
  // Both 256 and -5 read as not pressed.
  for (double key : {256.0, -5.0}) EXPECT_EQ(Call("keyboard_check_pressed", {key}), 0) << key;
  Post(os::WM_KEYUP, os::VK_RETURN);
  Step();
  EXPECT_EQ(Call("keyboard_check_released", {13}), 1);
  EXPECT_EQ(Call("keyboard_check_released", {0}), 0);
}

TEST_F(InputBuiltins, ClearedKeyStaysUpUntilItRepeatsOrIsPressedAgain) {
  Post(os::WM_KEYDOWN, 'Z');
  Step();
  // keyboard_clear drops the held state even though the platform still has Z down; Z stays up
  // through the next step until a repeated key-down restores it, which counts as held but not as a
  // fresh press.
  Call("keyboard_clear", {'Z'});
  EXPECT_EQ(Call("keyboard_check", {'Z'}), 0);
  Step();
  EXPECT_EQ(Call("keyboard_check", {'Z'}), 0);
  Post(os::WM_KEYDOWN, 'Z', os::kKeyRepeatBit);
  Step();
  EXPECT_EQ(Call("keyboard_check", {'Z'}), 1);
  EXPECT_EQ(Call("keyboard_check_pressed", {'Z'}), 0);
}

TEST_F(InputBuiltins, KeyMapChangesTheStepChecksButNotTheDirectOne) {
  Call("keyboard_set_map", {65, 66});
  EXPECT_EQ(Call("keyboard_get_map", {65}), 66);
  // The direct check reads the platform's held keys, which the key map does not touch, so it sees
  // 65 while the step checks see 66.
  h.nullWindows->keysHeld[65] = true;
  Post(os::WM_KEYDOWN, 65);
  Step();
  EXPECT_EQ(Call("keyboard_check", {66}), 1);
  EXPECT_EQ(Call("keyboard_check", {65}), 0);
  EXPECT_EQ(Call("keyboard_check_direct", {65}), 1);
  EXPECT_EQ(Call("keyboard_check_direct", {66}), 0);
  Call("keyboard_unset_map");
  EXPECT_EQ(Call("keyboard_get_map", {65}), 65);
}

TEST_F(InputBuiltins, MouseChecksAndClear) {
  // Button 0 is true with nothing held, -1 matches any button, and the right button is 2.
  EXPECT_EQ(Call("mouse_check_button", {0}), 1);
  Post(os::WM_RBUTTONDOWN, 0);
  Step();
  EXPECT_EQ(Call("mouse_check_button", {-1}), 1);
  EXPECT_EQ(Call("mouse_check_button", {2}), 1);
  EXPECT_EQ(Call("mouse_check_button_pressed", {2}), 1);
  EXPECT_EQ(Call("mouse_check_button", {4}), 0);
  Call("mouse_clear", {0});
  EXPECT_EQ(Call("mouse_check_button", {2}), 1);  // mb_none changes nothing
  // -1 clears every button, so the right button now reads up.
  Call("mouse_clear", {-1});
  EXPECT_EQ(Call("mouse_check_button", {2}), 0);
}

TEST_F(InputBuiltins, WheelLastsOneStep) {
  // The wheel delta of 120 sits in the high 16 bits of wParam, and a positive delta reads as up
  // for one step only.
  h.Post(os::WM_MOUSEWHEEL, uint64_t(120) << 16, 0);
  Step();
  EXPECT_EQ(Call("mouse_wheel_up"), 1);
  EXPECT_EQ(Call("mouse_wheel_down"), 0);
  Step();
  EXPECT_EQ(Call("mouse_wheel_up"), 0);
}

TEST_F(InputBuiltins, WaitsReturnOnInputOrWhenTheWindowCloses) {
  Post(os::WM_KEYDOWN, 'K');
  // The wait pumps messages until a key arrives; the last key is set at once, and IO_GetLastKey
  // reports it after the next step.
  Call("keyboard_wait");
  EXPECT_EQ(g_InputEventState.keyboardLastKey, uint32_t('K'));
  Step();
  EXPECT_EQ(IO_GetLastKey(), uint32_t('K'));

  h.Post(os::WM_LBUTTONDOWN, 0, 0);
  Call("mouse_wait");
  EXPECT_EQ(g_InputEventState.mouseLastButton, 1u);

  // A close message ends a wait too, and it stops the runner.
  h.Post(os::WM_CLOSE);
  Call("keyboard_wait");
  EXPECT_FALSE(g_RunFlag);
}

TEST_F(InputBuiltins, SyntheticKeysArriveAsMessages) {
  // The synthetic press is posted as a message, so it shows only after a step.
  Call("keyboard_key_press", {'M'});
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {'M'}), 1);
  Call("keyboard_key_release", {'M'});
  Step();
  EXPECT_EQ(Call("keyboard_check_released", {'M'}), 1);
}

TEST_F(InputBuiltins, NumLockFollowsTheToggleAndPressesTheKeyToChangeIt) {
  EXPECT_EQ(Call("keyboard_get_numlock"), 0);
  h.nullWindows->keysToggled[os::VK_NUMLOCK] = true;
  EXPECT_EQ(Call("keyboard_get_numlock"), 1);
  // The toggle is already on, so setting it on presses nothing, while setting it off posts a Num
  // Lock press.
  Call("keyboard_set_numlock", {1});
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {os::VK_NUMLOCK}), 0);
  Call("keyboard_set_numlock", {0});
  Step();
  EXPECT_EQ(Call("keyboard_check_pressed", {os::VK_NUMLOCK}), 1);
}

TEST_F(InputBuiltins, NoJoystickIsAttached) {
  EXPECT_EQ(Call("joystick_exists", {1}), 0);
  EXPECT_EQ(Call("joystick_direction", {1}), 101);
  EXPECT_EQ(Call("joystick_pov", {2}), -1);
  EXPECT_EQ(Call("joystick_check_button", {1, 3}), 0);
}

TEST_F(InputBuiltins, GamepadSlotsAndTheirSettings) {
  EXPECT_EQ(Call("gamepad_get_device_count"), 12);
  EXPECT_EQ(Call("gamepad_is_connected", {0}), 0);
  EXPECT_EQ(Call("gamepad_get_button_threshold", {4}), 0.5);
  Call("gamepad_set_axis_deadzone", {1, 0.25});
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {1}), 0.25);
  // A dead zone above 1 and a threshold below 0 raise an error and keep the previous value.
  Call("gamepad_set_axis_deadzone", {1, 1.5});
  EXPECT_NE(std::string(ErrorState_LastError()).find("\nAxis dead zone is outside the accepted range\n"), std::string::npos);
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {1}), 0.25);
  Call("gamepad_set_button_threshold", {1, -0.1});
  EXPECT_NE(std::string(ErrorState_LastError()).find("\nButton threshold is outside the accepted range\n"), std::string::npos);
  EXPECT_EQ(Call("gamepad_get_button_threshold", {1}), 0.5);
  // Slots outside the table answer 0 and change nothing; a pad that is not
  // connected reports no buttons.
  for (double slot : {-1.0, 12.0}) {
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {slot}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {slot, 32769}), 0);
  }
  EXPECT_EQ(Call("gamepad_button_count", {0}), 0);
  EXPECT_EQ(Call("gamepad_axis_value", {0, 32786}), 0);
}

}  // namespace
