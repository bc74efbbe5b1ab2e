// Keyboard and mouse state across steps, fed through the window messages of a
// running runner on the fake platform.
#include "support/runner_harness.h"

#include "input/io.h"
#include "os/keys.h"
#include "world/runner/game_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Boot("-headless");
    // One frame after booting headless, before any test posts messages.
    h.RunFrames(1);
  }
  // The key code is passed as wParam, and lParam carries flag bits such as repeat or extended.
  void Key(uint32_t message, int key, int64_t lParam = 0) { h.Post(message, uint64_t(key), lParam); }
  void Step() { h.RunFrames(1); }
  void Type(const std::string& text) {
    // Each byte is posted as its own WM_CHAR; unsigned char keeps bytes above 0x7F from
    // sign-extending.
    for (unsigned char c : text) h.Post(os::WM_CHAR, c);
  }
  RunnerHarness h;
};

struct KeyState {
  bool down, pressed, released;
};
// Takes all three marks of one key at once, after a step.
KeyState State(int key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }

TEST_F(Input, PressedAndReleasedLastOneStep) {
  Key(os::WM_KEYDOWN, 'A');
  Step();
  KeyState s = State('A');
  EXPECT_TRUE(s.down && s.pressed && !s.released);
  Step();
  s = State('A');
  EXPECT_TRUE(s.down && !s.pressed && !s.released);
  Key(os::WM_KEYUP, 'A');
  Step();
  s = State('A');
  // Released lasts one step, as pressed does, and clears on the step after.
  EXPECT_TRUE(!s.down && !s.pressed && s.released);
  Step();
  s = State('A');
  EXPECT_TRUE(!s.down && !s.pressed && !s.released);
}

TEST_F(Input, TapBetweenTwoStepsReadsPressedAndReleasedButNotDown) {
  Key(os::WM_KEYDOWN, 'B');
  Key(os::WM_KEYUP, 'B');
  Step();
  KeyState s = State('B');
  // Down is false because the key-up arrived before the step read the key.
  EXPECT_TRUE(!s.down && s.pressed && s.released);
}

TEST_F(Input, AutoRepeatNeverPressesAgain) {
  Key(os::WM_KEYDOWN, 'C');
  Step();
  for (int i = 0; i < 3; ++i) {
    // The repeat bit in lParam marks auto-repeat: the key stays down and current but is never
    // pressed again.
    Key(os::WM_KEYDOWN, 'C', os::kKeyRepeatBit);
    Step();
    EXPECT_TRUE(IO_KeyDown('C'));
    EXPECT_FALSE(IO_KeyPressed('C'));
    EXPECT_EQ(IO_GetCurrentKey(), uint32_t('C'));
  }
}

TEST_F(Input, RightControlSetsItsOwnCodeAndTheGenericOne) {
  // VK_CONTROL with the extended bit reads as right control: the generic and right codes are set,
  // the left one is not.
  Key(os::WM_KEYDOWN, os::VK_CONTROL, os::kKeyExtendedBit);
  Step();
  EXPECT_TRUE(IO_KeyDown(os::VK_CONTROL));
  EXPECT_TRUE(IO_KeyDown(os::VK_RCONTROL));
  EXPECT_FALSE(IO_KeyDown(os::VK_LCONTROL));
  Key(os::WM_KEYUP, os::VK_CONTROL, os::kKeyExtendedBit);
  Step();
  EXPECT_TRUE(IO_KeyReleased(os::VK_CONTROL));
  EXPECT_TRUE(IO_KeyReleased(os::VK_RCONTROL));
}

TEST_F(Input, ShiftSidesArePolled) {
  // keysHeld is the fake platform's polled state; WM_KEYDOWN carries only VK_SHIFT, so the side is
  // taken from this poll, which is cleared before the key-up.
  h.nullWindows->keysHeld[os::VK_LSHIFT] = true;
  Key(os::WM_KEYDOWN, os::VK_SHIFT);
  Step();
  EXPECT_TRUE(IO_KeyDown(os::VK_SHIFT));
  EXPECT_TRUE(IO_KeyDown(os::VK_LSHIFT) && IO_KeyPressed(os::VK_LSHIFT));
  EXPECT_FALSE(IO_KeyDown(os::VK_RSHIFT));
  Step();
  EXPECT_FALSE(IO_KeyPressed(os::VK_LSHIFT));
  h.nullWindows->keysHeld[os::VK_LSHIFT] = false;
  Key(os::WM_KEYUP, os::VK_SHIFT);
  Step();
  EXPECT_TRUE(IO_KeyReleased(os::VK_LSHIFT));
  EXPECT_FALSE(IO_KeyDown(os::VK_LSHIFT));
}

TEST_F(Input, CurrentKeyFallsBackToTheOneHeldBefore) {
  Key(os::WM_KEYDOWN, 'A');
  Key(os::WM_KEYDOWN, 'B');
  Key(os::WM_KEYUP, 'B');
  Step();
  // B went down and up in one step, so the current key falls back to A, still held, while the last
  // key is B.
  EXPECT_EQ(IO_GetCurrentKey(), uint32_t('A'));
  EXPECT_EQ(IO_GetLastKey(), uint32_t('B'));
  Key(os::WM_KEYUP, 'A');
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 0u);
}

TEST_F(Input, TypingEditsTheKeyboardString) {
  Type("abc");
  // Character 8 is a backspace, so it removes the 'c'.
  h.Post(os::WM_CHAR, 8);
  Type("d");
  h.Post(os::WM_CHAR, 9);   // tab: remembered as the last character only
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "abd");
  EXPECT_EQ(IO_GetLastChar(), 9);
  // Setting null leaves an empty string, and a backspace on an empty string keeps it empty.
  IO_SetKeyboardString(nullptr);
  h.Post(os::WM_CHAR, 8);
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(Input, KeyboardStringRestartsAfter1023Characters) {
  std::string typed;
  // 1023 characters fill the string; the 1024th, "!", restarts it with the last typed character
  // kept: 1022 % 26 = 8 gives 'i', so "i!".
  for (int i = 0; i < 1023; ++i) typed += char('a' + i % 26);
  Type(typed);
  Type("!");
  Step();
  std::string expected;
  expected += typed.back();
  expected += '!';
  EXPECT_EQ(std::string(IO_GetKeyboardString()), expected);
}

TEST_F(Input, KeyboardStringKeepsMultiByteCharacters) {
  IO_SetKeyboardString("h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9llo \xE2\x82\xAC");
  // The character U+00E9 is appended as its two UTF-8 bytes C3 A9.
  h.Post(os::WM_CHAR, 0x00E9);
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9llo \xE2\x82\xAC\xC3\xA9");
}

// The keyboard string reads a text by the engine's one walk: a lead byte
// hides no byte after it that is no continuation of it, a stray or cut
// character reads as U+FFFD, and a form that spells 0 ends nothing.
TEST_F(Input, KeyboardStringKeepsEveryCharacterOfMalformedText) {
  const struct {
    const char* set;
    const char* got;
  } cases[] = {
      {"a\xC0\x80z", "a\xEF\xBF\xBDz"},
      {"\xE0\x80\x80..", "\xEF\xBF\xBD.."},
      {"\xC3" "a", "\xEF\xBF\xBD" "a"},
      {"\xE2\x82" "/x", "\xEF\xBF\xBD/x"},
      {"\x80" "a", "\xEF\xBF\xBD" "a"},
      {"x\xC3", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    IO_SetKeyboardString(c.set);
    // On failure, the input bytes are printed.
    EXPECT_STREQ(IO_GetKeyboardString(), c.got) << testing::PrintToString(std::string(c.set));
  }
}

TEST_F(Input, ClickWithinOneStepReadsReleasedOnly) {
  h.Post(os::WM_LBUTTONDOWN, 0, os::MakeLParam(5, 6));
  h.Post(os::WM_LBUTTONUP, 0, os::MakeLParam(5, 6));
  Step();
  EXPECT_FALSE(IO_ButtonDown(1, 0));
  EXPECT_FALSE(IO_ButtonPressed(1, 0));
  // Down and up in one step read as released only, and the frame's pointer entry is left with no
  // flags.
  EXPECT_TRUE(IO_ButtonReleased(1, 0));
  EXPECT_EQ(g_PointerEvents[0].flags, 0u);
}

TEST_F(Input, LeftButtonHeldFillsThePointerEntry) {
  h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(40, 50));
  h.Post(os::WM_LBUTTONDOWN, 0, os::MakeLParam(40, 50));
  Step();
  Step();  // the frame copies the window's records before it runs
  // The window's entry stays filled while the button is held; the frame's
  // copy is consumed by the virtual buttons' hit test within the step.
  EXPECT_EQ(g_PointerEventsWindow[0].flags, 0x80000003u);
  EXPECT_EQ(g_PointerEvents[0].flags, 0u);
  EXPECT_EQ(g_PointerEvents[0].x, 40);
  EXPECT_EQ(g_PointerEvents[0].y, 50);
  // Device 0's raw x and the shared state's y both hold the posted position.
  EXPECT_EQ(IO_GetRawMouseX(0), 40);
  EXPECT_EQ(g_InputState.mouseY, 50);
}

TEST_F(Input, OutOfRangeCodesReadNothing) {
  // Codes outside 0 through 255 read false instead of indexing the key arrays.
  for (int key : {-5, 256, 1000}) {
    EXPECT_FALSE(IO_KeyDown(key));
    EXPECT_FALSE(IO_KeyPressed(key));
    EXPECT_FALSE(IO_KeyReleased(key));
  }
  // Button 4 and device 10 lie outside the ranges read, as does button -1 for IO_GetMouseButton.
  EXPECT_FALSE(IO_ButtonDown(4, 0));
  EXPECT_FALSE(IO_ButtonDown(1, 10));
  EXPECT_EQ(IO_GetMouseButton(-1), 0u);
}

TEST_F(Input, KeyMapRecordsUnderTheMappedCode) {
  // The map sends A to B, so A's events are recorded under B only; the reset keeps the map from
  // reaching later tests.
  IO_SetKeyMap('A', 'B');
  Key(os::WM_KEYDOWN, 'A');
  Step();
  EXPECT_TRUE(IO_KeyDown('B'));
  EXPECT_FALSE(IO_KeyDown('A'));
  EXPECT_EQ(IO_GetCurrentKey(), uint32_t('B'));
  IO_ResetKeyMap();
}

TEST_F(Input, CurrentAndLastKeySetters) {
  IO_SetCurrentKey(65);
  EXPECT_EQ(IO_GetCurrentKey(), 65u);
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 0u);  // the next step's copy replaces it
  Key(os::WM_KEYDOWN, 'Q');
  Step();
  IO_SetLastKey(0);
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 0u);
  EXPECT_EQ(IO_GetLastKey(), 0u);
}

TEST_F(Input, ClearLeavesTheKeyMap) {
  IO_SetKeyMap('A', 'C');
  Key(os::WM_KEYDOWN, 'X');
  Step();
  // Clear drops held keys but leaves the key map in place.
  IO_Clear();
  EXPECT_FALSE(IO_KeyDown('X'));
  EXPECT_EQ(IO_GetKeyMap('A'), uint32_t('C'));
  IO_ResetKeyMap();
}

}  // namespace
