/*
 * Drives the game window's message handler on a headless window. Send wraps each message in an
 * os::Message addressed to g_Window.handle and passes it to WindowProc. Some effects show at once
 * in window globals; input shows only after the next RunFrames copies it into the IO state. The
 * harness's null window system records mouse capture and the cursor and reports a 1920 x 1080
 * screen, which the fitting cases depend on. TearDown clears the header info flags that some tests
 * set, so the next test starts with none.
 */
#include "support/runner_harness.h"

#include "gfx/device.h"
#include "input/io.h"
#include "os/keys.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"

#include <gtest/gtest.h>

namespace {

using os::Message;

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Boot("-headless");
    // The first step hands what the game set before it to the window side.
    h.RunFrames(1);
  }
  void TearDown() override { Runner_SetHeaderInfoFlags(0); }
  int64_t Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
    return WindowProc(Message{g_Window.handle, message, wParam, lParam});
  }
  RunnerHarness h;
};

TEST_F(GameWindow, RightAltSendsTheGenericKeyThenTheRightOne) {
  // With the extended bit, Alt reads as the right-hand Alt: the generic and right codes go down,
  // and the left code does not. Control sent without the bit reads as the left Control.
  Send(os::WM_SYSKEYDOWN, os::VK_MENU, os::kKeyExtendedBit);
  Send(os::WM_KEYDOWN, os::VK_CONTROL, 0);
  h.RunFrames(1);
  EXPECT_TRUE(IO_KeyDown(os::VK_MENU));
  EXPECT_TRUE(IO_KeyDown(os::VK_RMENU));
  EXPECT_FALSE(IO_KeyDown(os::VK_LMENU));
  EXPECT_TRUE(IO_KeyDown(os::VK_LCONTROL));
  Send(os::WM_SYSKEYUP, os::VK_MENU, os::kKeyExtendedBit);
  h.RunFrames(1);
  EXPECT_FALSE(IO_KeyDown(os::VK_MENU));
  // On release the generic code clears, and the right code reports a release in the next frame.
  EXPECT_TRUE(IO_KeyReleased(os::VK_RMENU));
}

TEST_F(GameWindow, AltEnterTogglesFullScreenOnlyWithSystemKeys) {
  ASSERT_FALSE(g_Fullscreen);
  // The toggle takes effect inside the handler, without waiting for a frame.
  Send(os::WM_SYSCOMMAND, os::SC_KEYMENU, os::VK_RETURN);
  EXPECT_TRUE(g_Fullscreen);
  Send(os::WM_SYSCOMMAND, os::SC_KEYMENU, os::VK_RETURN);
  EXPECT_FALSE(g_Fullscreen);
  // With systemKeys off, the same command leaves the fullscreen state as it is.
  g_Options.systemKeys = false;
  Send(os::WM_SYSCOMMAND, os::SC_KEYMENU, os::VK_RETURN);
  EXPECT_FALSE(g_Fullscreen);
}

TEST_F(GameWindow, AltF4ClosesUnlessAReturnGameIsPending) {
  Send(os::WM_SYSKEYDOWN, os::VK_F4, 0);
  // Alt+F4 stops the loop after the first of the three frames asked for.
  EXPECT_EQ(h.RunFrames(3), 1);
  EXPECT_FALSE(g_RunFlag);
  h.EndPass();

  // A second boot within the same test. returnGamePending is a runner global, so it is reset at
  // the end for later tests.
  h.Boot("-headless");
  g_Runner.returnGamePending = true;
  Send(os::WM_SYSKEYDOWN, os::VK_F4, 0);
  // With a return game pending, the key does not close the window; it asks for the game's end and
  // is kept as an ordinary key press.
  EXPECT_EQ(New_Room, kNewRoomEndGame);
  EXPECT_EQ(g_InputEventState.keyDown[os::VK_F4], 1);
  g_Runner.returnGamePending = false;
}

TEST_F(GameWindow, SizeMessagesBecomeADisplayChangeRequest) {
  Send(os::WM_SIZE, os::SIZE_RESTORED, os::MakeLParam(800, 600));
  EXPECT_EQ(g_RequestedWidth, 800);
  EXPECT_EQ(g_RequestedHeight, 600);
  // The request waits out a countdown of 10. After ten frames the countdown is 0 and the client
  // area has the asked size.
  EXPECT_EQ(g_DisplayChangeCountdown, 10);
  EXPECT_TRUE(g_Window.deviceResetRequested);
  h.RunFrames(10);
  EXPECT_EQ(g_DisplayChangeCountdown, 0);
  int w = 0, hgt = 0;
  os::Windows().GetClientSize(g_Window.handle, &w, &hgt);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(hgt, 600);
  // A zero size asks for no particular size.
  Send(os::WM_SIZE, os::SIZE_MAXIMIZED, os::MakeLParam(0, 600));
  EXPECT_EQ(g_RequestedWidth, -1);
  // Dragging the frame waits for the end of the drag.
  Send(os::WM_SIZING);
  Send(os::WM_SIZE, os::SIZE_RESTORED, os::MakeLParam(300, 200));
  EXPECT_EQ(g_RequestedWidth, -1);
  // When the drag ends, the request is 800 again, not the 300 carried by the size message sent
  // during the drag.
  Send(os::WM_EXITSIZEMOVE);
  EXPECT_EQ(g_RequestedWidth, 800);
}

TEST_F(GameWindow, FirstHeldButtonCapturesTheMouse) {
  Send(os::WM_LBUTTONDOWN, 0, os::MakeLParam(10, 20));
  Send(os::WM_RBUTTONDOWN, 0, os::MakeLParam(10, 20));
  // The first button down takes the capture, and the second only adds to the held count.
  EXPECT_TRUE(h.nullWindows->captured);
  h.RunFrames(1);
  EXPECT_TRUE(IO_ButtonDown(1, 0));
  EXPECT_TRUE(IO_ButtonDown(2, 0));
  EXPECT_EQ(IO_GetMouseButton(0), 2u);
  Send(os::WM_LBUTTONUP, 0, 0);
  // The left button's release keeps the capture because the right button is still held. The
  // non-client right release also counts and ends the capture.
  EXPECT_TRUE(h.nullWindows->captured);
  Send(os::WM_NCRBUTTONUP, 0, 0);
  EXPECT_FALSE(h.nullWindows->captured);
  h.RunFrames(1);
  EXPECT_FALSE(IO_ButtonDown(2, 0));
  EXPECT_TRUE(IO_ButtonReleased(2, 0));
  Send(os::WM_MBUTTONUP, 0, 0);  // more ups than downs
  // The held-button count stops at zero instead of going negative.
  EXPECT_EQ(g_Window.heldButtons, 0);
}

TEST_F(GameWindow, WheelAnswersWhetherInputHandledIt) {
  // The wheel delta sits in the high word of wParam: 120 scrolls up and -120, as 16 bits, scrolls
  // down. The handler answers 0 when input takes the event and 1 for a zero delta.
  EXPECT_EQ(Send(os::WM_MOUSEWHEEL, uint64_t(120) << 16, 0), 0);
  EXPECT_EQ(Send(os::WM_MOUSEWHEEL, uint64_t(uint16_t(-120)) << 16, 0), 0);
  EXPECT_EQ(Send(os::WM_MOUSEWHEEL, 0, 0), 1);
  h.RunFrames(1);
  EXPECT_TRUE(IO_WheelUp(0));
  EXPECT_TRUE(IO_WheelDown(0));
  // Wheel flags last for one frame only.
  h.RunFrames(1);
  EXPECT_FALSE(IO_WheelUp(0));
}

TEST_F(GameWindow, MouseMoveKeepsSignedPositions) {
  // The low word -3 must come back signed, not as 65533.
  Send(os::WM_MOUSEMOVE, 0, os::MakeLParam(-3, 700));
  EXPECT_EQ(g_Window.mouseX, -3);
  EXPECT_EQ(g_Window.mouseY, 700);
}

TEST_F(GameWindow, FocusAndActivation) {
  Send(os::WM_KILLFOCUS);
  EXPECT_FALSE(g_Window.focus);
  // WM_NCACTIVATE with a non-zero wParam gives the focus back.
  Send(os::WM_NCACTIVATE, 1);
  EXPECT_TRUE(g_Window.focus);
  Send(os::WM_KEYDOWN, 'Q', 0);
  h.RunFrames(1);
  EXPECT_TRUE(IO_KeyDown('Q'));
  // Losing the application's activation drops held keys at once, not just the focus.
  Send(os::WM_ACTIVATEAPP, 0);
  EXPECT_FALSE(IO_KeyDown('Q'));
  EXPECT_FALSE(g_Window.focus);
}

// One fitting case: the header's size and info flags, and the client size the window must end
// with.
struct FitCase {
  int w, h;
  uint32_t flags;
  int expectW, expectH;
};

TEST_F(GameWindow, HeaderSizeIsFittedToTheScreen) {
  // Null screen: 1920 x 1080, caption 23, frame 4: 1049 rows available.
  const FitCase cases[] = {
      {640, 480, 0, 640, 480},
      {3000, 1000, 0, 1920, 1000},
      {3000, 1000, kInfoKeepAspect, 1920, 640},
      {1000, 2000, kInfoKeepAspect, 524, 1049},
      {1000, 2000, 0, 1000, 1049},
      {1000, 2000, kInfoBorderless, 1000, 1080},
  };
  // Each case rebuilds the window under its own flags. The screen leaves 1080 - 23 - 2 x 4 = 1049
  // rows. With the aspect kept, 3000 x 1000 scales by 1920 / 3000 = 0.64, giving 640 rows. 1000 x
  // 2000 scales by 1049 / 2000, giving a width of 524.5, kept as 524. Borderless takes all 1080
  // rows.
  for (const FitCase& c : cases) {
    DestroyGameWindow();
    Runner_SetHeaderInfoFlags(c.flags);
    CreateGameWindow(c.w, c.h);
    int w = 0, hgt = 0;
    os::Windows().GetClientSize(g_Window.handle, &w, &hgt);
    EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h << " flags " << c.flags;
    EXPECT_EQ(hgt, c.expectH) << c.w << "x" << c.h << " flags " << c.flags;
  }
}

TEST_F(GameWindow, CursorFollowsTheHeaderAndTheOptions) {
  DestroyGameWindow();
  Runner_SetHeaderInfoFlags(kInfoShowCursor);
  CreateGameWindow(100, 100);
  // With kInfoShowCursor the cursor constant is 0. Without it the constant is -1, and the window
  // system is given no cursor.
  EXPECT_EQ(g_Window.cursorConstant, 0);
  DestroyGameWindow();
  Runner_SetHeaderInfoFlags(0);
  CreateGameWindow(100, 100);
  EXPECT_EQ(g_Window.cursorConstant, -1);
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorNone);
}

}  // namespace
