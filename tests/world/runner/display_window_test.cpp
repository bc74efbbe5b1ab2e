// The display, window, screen and platform built-ins on the window system
// without a display: getters and setters, size and full-screen requests
// carried out by the frame, the window sized for each room, the GUI layer,
// window points through the views, the clipboard and the platform stubs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/console.h"
#include "core/error_capture.h"
#include "core/value.h"
#include "files/loadsave.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "os/paths.h"
#include "os/system.h"
#include "store/achievement_cache.h"
#include "support/builtin_call.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/runner/display_window.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/winmain.h"

namespace {

void Nothing(CInstance*, CInstance*) {}
const CompiledFunctionEntry kTable[4] = {
    {"back", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"front", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"hero", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
    {"gui", reinterpret_cast<CompiledEntryPoint>(&Nothing)},
};

class DisplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable, 4);
    h.Boot("", image);
    g_Frame.frameLimit = false;
    ASSERT_NE(Run_Room, nullptr);
    ASSERT_NE(h.nullWindows, nullptr);
    // The fixture asks for the kept aspect; the window's pixels map straight
    // onto the ports without it.
    g_KeepAspectRatio = false;
  }
  void TearDown() override { h.EndPass(); }
  int ClientWidth() {
    int w = 0, hh = 0;
    h.windows->GetClientSize(g_Window.handle, &w, &hh);
    return w;
  }
  int ClientHeight() {
    int w = 0, hh = 0;
    h.windows->GetClientSize(g_Window.handle, &w, &hh);
    return hh;
  }
  // Lets the frame carry out what is pending (the countdown runs up to ten).
  void Settle() { h.RunFrames(12); }
  // The message arrives after a frame; the next one reads it.
  void MoveMouse(int x, int y) {
    h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(x, y));
    h.RunFrames(2);
  }
  // View 0 stops following and shows the room's top-left 160 x 120.
  void View0AtOrigin() {
    RoomViewVars& v = Run_Room->views[0];
    v.object = -1;
    v.xview = v.yview = 0;
  }

  RunnerHarness h;
  BuiltinCaller b;
};

TEST_F(DisplayWindow, TheWindowTakesTheUnionOfTheVisibleViewsPorts) {
  // The room's two views lie side by side: ports (0, 0, 160, 120) and
  // (160, 0, 160, 120); the header asked for 320 x 200.
  Settle();
  EXPECT_EQ(ClientWidth(), 320);
  EXPECT_EQ(ClientHeight(), 120);
  EXPECT_EQ(b.Call("window_get_width"), 320);
  EXPECT_EQ(b.Call("window_get_height"), 120);
  EXPECT_EQ(g_BackBufferWidth, 320);
  EXPECT_EQ(g_BackBufferHeight, 120);
}

TEST_F(DisplayWindow, SizingForARoomStaysWithinTheDisplayAndAboveEightPixels) {
  Settle();
  Run_Room->views[0].visible = 1;
  Run_Room->views[0].xport = 0;
  Run_Room->views[0].wport = 4;
  Run_Room->views[0].hport = 3;
  Run_Room->views[1].visible = 0;
  GR_Window_SetSizeForRoom();
  EXPECT_EQ(g_RequestedWidth, 8);
  EXPECT_EQ(g_RequestedHeight, 8);
  Run_Room->views[0].wport = 5000;
  Run_Room->views[0].hport = 3000;
  GR_Window_SetSizeForRoom();
  EXPECT_EQ(g_RequestedWidth, h.nullWindows->screenWidth);
  EXPECT_EQ(g_RequestedHeight, h.nullWindows->screenHeight);
  // Ports whose sums leave 32 bits (a damaged saved game) still give the
  // display's size, and ports left of the window the smallest one.
  Run_Room->views[0].xport = INT32_MAX;
  Run_Room->views[0].wport = 100;
  Run_Room->views[0].yport = INT32_MIN;
  Run_Room->views[0].hport = -193;
  GR_Window_SetSizeForRoom();
  EXPECT_EQ(g_RequestedWidth, h.nullWindows->screenWidth);
  EXPECT_EQ(g_RequestedHeight, 8);
  // Without views the room's own size.
  Run_Room->viewsEnabled = false;
  GR_Window_SetSizeForRoom();
  EXPECT_EQ(g_RequestedWidth, Run_Room->width);
  EXPECT_EQ(g_RequestedHeight, Run_Room->height);
}

TEST_F(DisplayWindow, WindowSizeRequestsWaitForTheCountdown) {
  Settle();
  b.Call("window_set_size", {0.0, 100.0});
  EXPECT_EQ(g_RequestedWidth, -1);
  EXPECT_EQ(g_DisplayChangeCountdown, 0);
  // The size the window already has starts no countdown.
  b.Call("window_set_size", {320.0, 120.0});
  EXPECT_EQ(g_DisplayChangeCountdown, 0);
  g_RequestedWidth = g_RequestedHeight = -1;

  b.Call("window_set_size", {400.0, 300.0});
  EXPECT_EQ(g_DisplayChangeCountdown, 10);
  h.RunFrames(1);
  // The size is applied to the window at once, the device reset on the tenth frame.
  EXPECT_EQ(ClientWidth(), 400);
  h.RunFrames(8);
  EXPECT_EQ(g_DisplayChangeCountdown, 1);
  h.RunFrames(1);
  EXPECT_EQ(g_DisplayChangeCountdown, 0);
  EXPECT_EQ(g_BackBufferWidth, 400);
  EXPECT_EQ(g_BackBufferHeight, 300);
  EXPECT_EQ(b.Call("window_get_width"), 400);
}

TEST_F(DisplayWindow, FullScreenSwitchesAtTheNextFrameAndComesBackToTheWindowedSize) {
  Settle();
  b.Call("window_set_fullscreen", {0.0});
  EXPECT_EQ(g_DisplayChangeCountdown, 0);  // already windowed
  g_KeepAspectRatio = true;
  b.Call("window_set_fullscreen", {1.0});
  EXPECT_EQ(b.Call("window_get_fullscreen"), 1);
  EXPECT_EQ(g_DisplayChangeCountdown, 1);
  h.RunFrames(1);
  ASSERT_GT(g_AdapterCount, 0);
  EXPECT_EQ(g_BackBufferWidth, g_Adapters[0].desktopWidth);
  EXPECT_EQ(g_BackBufferHeight, g_Adapters[0].desktopHeight);
  // The room keeps its aspect: the surface lands in the middle of the screen.
  const std::vector<double> rect = b.Reals("application_get_position");
  ASSERT_EQ(rect.size(), 4u);
  ASSERT_GT(rect[2] - rect[0], 0);
  EXPECT_NEAR((rect[2] - rect[0]) / (rect[3] - rect[1]), double(g_AppSurfaceWidth) / g_AppSurfaceHeight, 0.02);

  b.Call("window_set_fullscreen", {0.0});
  EXPECT_EQ(b.Call("window_get_fullscreen"), 0);
  h.RunFrames(1);
  EXPECT_EQ(g_BackBufferWidth, 320);
  EXPECT_EQ(g_BackBufferHeight, 120);
  EXPECT_EQ(ClientWidth(), 320);
}

TEST_F(DisplayWindow, CaptionColourAndCursorAreKept) {
  b.Call("window_set_caption", {std::string("Caf\xC3\xA9")});
  EXPECT_EQ(b.Text("window_get_caption"), "Caf\xC3\xA9");
  EXPECT_EQ(h.nullWindows->lastTitle, "Caf\xC3\xA9");

  b.Call("window_set_colour", {double(0x123456)});
  EXPECT_EQ(b.Call("window_get_colour"), double(0x123456));
  b.Call("window_set_color", {255.0});
  EXPECT_EQ(b.Call("window_get_color"), 255);

  b.Call("window_set_cursor", {-3.0});
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorCross);
  b.Call("window_set_cursor", {-1.0});
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorNone);
  b.Call("window_set_cursor", {-21.0});
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorHand);
  b.Call("window_set_cursor", {-5.0});
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorNone);
  b.Call("window_set_cursor", {1.0});
  EXPECT_EQ(b.Call("window_get_cursor"), 1);
  EXPECT_EQ(h.nullWindows->cursor, os::kCursorNone);  // only stored
}

TEST_F(DisplayWindow, DisplayQueriesAndModesThatAreNotChanged) {
  os::NullWindowSystem& ws = *h.nullWindows;
  EXPECT_EQ(b.Call("display_get_width"), ws.screenWidth);
  EXPECT_EQ(b.Call("display_get_height"), ws.screenHeight);
  EXPECT_EQ(b.Call("display_get_colordepth"), 32);
  EXPECT_EQ(b.Call("display_get_frequency"), 60);
  EXPECT_EQ(b.Call("display_get_orientation"), 0);
  EXPECT_EQ(b.Call("display_get_dpi_x"), 96);
  // The desktop's mode is never changed: asking for the one in force succeeds.
  EXPECT_EQ(b.Call("display_test_all", {double(ws.screenWidth), -1.0, 60.0, 32.0}), 1);
  EXPECT_EQ(b.Call("display_test_all", {640.0, 480.0, -1.0, -1.0}), 0);
  EXPECT_EQ(b.Call("display_set_size", {640.0, 480.0}), 0);
  EXPECT_EQ(b.Call("display_set_frequency", {60.0}), 1);

  EXPECT_EQ(b.Call("window_get_visible"), 1);
  b.Call("window_set_visible", {0.0});
  EXPECT_EQ(b.Call("window_get_visible"), 1);
  EXPECT_EQ(b.Call("window_get_showborder"), 0);

  const int before = int(b.Call("display_get_windows_vertex_buffer_method"));
  b.Call("display_set_windows_vertex_buffer_method", {5.0});
  EXPECT_EQ(b.Call("display_get_windows_vertex_buffer_method"), before);
  b.Call("display_set_timing_method", {0.0});
  EXPECT_EQ(b.Call("display_get_timing_method"), 1);
  b.Call("display_set_sleep_margin", {4.0});
  EXPECT_EQ(b.Call("display_get_sleep_margin"), 4);

  b.Call("display_reset", {8.0, 1.0});
  EXPECT_EQ(g_DisplayChangeCountdown, 1);
  EXPECT_EQ(g_WantedMultisample, 8);
  b.Call("display_reset", {3.0, 0.0});
  EXPECT_EQ(g_WantedMultisample, 0);
  EXPECT_FALSE(g_VSync);
}

TEST_F(DisplayWindow, VisibleRectanglesClipToEachDisplay) {
  EXPECT_EQ(b.Reals("window_get_visible_rects", {-100.0, 10.0, 50.0, 20.0}),
            (std::vector<double>{0, 10, 50, 20, 0, 0, 1920, 1080}));
  EXPECT_EQ(b.Reals("window_get_visible_rects", {-300.0, 0.0, -100.0, 50.0}),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 1920, 1080}));
}

TEST_F(DisplayWindow, PositionAndMouseSetters) {
  b.Call("window_set_position", {30.0, 40.0});
  EXPECT_EQ(b.Call("window_get_x"), 30);
  EXPECT_EQ(b.Call("window_get_y"), 40);
  // The pointer moves only while the window has the focus.
  b.Call("display_mouse_set", {5.0, 6.0});
  EXPECT_EQ(b.Call("display_mouse_get_x"), 0);
  h.Post(os::WM_SETFOCUS);
  h.RunFrames(1);
  b.Call("display_mouse_set", {5.0, 6.0});
  EXPECT_EQ(b.Call("display_mouse_get_x"), 5);
  EXPECT_EQ(b.Call("display_mouse_get_y"), 6);
  b.Call("window_mouse_set", {7.0, 8.0});
  EXPECT_EQ(h.nullWindows->cursorX, 37);
  EXPECT_EQ(h.nullWindows->cursorY, 48);
  b.Call("window_center");
  EXPECT_EQ(b.Call("window_get_x"), (g_Adapters[0].desktopWidth - ClientWidth()) / 2);
}

TEST_F(DisplayWindow, MousePositionsThroughTheViews) {
  Settle();
  // View 0 shows room (0, 0, 160, 120) in the left port; view 1 the whole
  // room at half size in the right one.
  View0AtOrigin();
  MoveMouse(40, 30);
  EXPECT_EQ(b.Call("window_mouse_get_x"), 40);
  EXPECT_EQ(b.Call("window_views_mouse_get_x"), 40);
  EXPECT_EQ(b.Call("window_views_mouse_get_y"), 30);
  EXPECT_EQ(b.Call("window_view_mouse_get_x", {1.0}), -240);  // left of view 1's port, at its scale
  EXPECT_EQ(b.Call("device_mouse_x", {0.0}), 40);
  EXPECT_EQ(g_BuiltinVariableHooks.mouseRoomX(0), 40);
  EXPECT_EQ(b.Call("device_mouse_raw_x", {0.0}), 40);
  EXPECT_EQ(b.Call("device_mouse_raw_x", {10.0}), 0);
  MoveMouse(200, 60);
  EXPECT_EQ(b.Call("window_views_mouse_get_x"), 80);
  EXPECT_EQ(b.Call("window_views_mouse_get_y"), 120);
  EXPECT_EQ(GR_Window_ViewAtPoint(200, 60), 1);
}

// New-format games see the room through each view's camera: the same two
// ports, view 0 now shown by a camera at (40, 20) and view 1 by none.
TEST_F(DisplayWindow, NewFormatViewsConvertThroughTheirCameras) {
  Settle();
  View0AtOrigin();
  // Restored whatever way the test ends: later tests boot legacy games.
  struct NewFormatWhileHere {
    bool was = g_GameModes.newFormat;
    NewFormatWhileHere() { g_GameModes.newFormat = true; }
    ~NewFormatWhileHere() { g_GameModes.newFormat = was; }
  } newFormat;
  const double camera = b.Call("camera_create_view", {40.0, 20.0, 160.0, 120.0});
  b.Call("view_set_camera", {0.0, camera});
  b.Call("view_set_camera", {1.0, -1.0});
  h.RunFrames(1);
  struct Case {
    int wx, wy;
    int view;            // under the point
    int roomX, roomY;    // through that view
    const char* intent;
  };
  const Case cases[] = {
      {40, 30, 0, 80, 50, "the camera's offset is added"},
      {0, 0, 0, 40, 20, "the port's corner is the camera's corner"},
      {159, 119, 0, 199, 139, "the last pixel of the port"},
      {200, 60, 1, 40, 60, "without a camera the point stays in port pixels"},
  };
  for (const Case& c : cases) {
    MoveMouse(c.wx, c.wy);
    EXPECT_EQ(GR_Window_ViewAtPoint(c.wx, c.wy), c.view) << c.intent;
    EXPECT_EQ(b.Call("window_views_mouse_get_x"), c.roomX) << c.intent;
    EXPECT_EQ(b.Call("window_views_mouse_get_y"), c.roomY) << c.intent;
    if (c.view != 0) continue;
    // The way back truncates, so a room point may land a pixel short.
    int32_t wx = 0, wy = 0;
    GR_Window_RoomToWindow(0, float(c.roomX), float(c.roomY), &wx, &wy);
    EXPECT_NEAR(wx, c.wx, 1) << c.intent;
    EXPECT_NEAR(wy, c.wy, 1) << c.intent;
  }
  // A camera turned a quarter: a window point and its room point map back
  // to each other.
  const double turned = b.Call("camera_create_view", {0.0, 0.0, 160.0, 120.0, 90.0});
  b.Call("view_set_camera", {0.0, turned});
  h.RunFrames(1);
  MoveMouse(110, 40);
  const int32_t rx = int32_t(b.Call("window_view_mouse_get_x", {0.0}));
  const int32_t ry = int32_t(b.Call("window_view_mouse_get_y", {0.0}));
  // 30 right of and 20 above the centre (80, 60) turns into 20 to one side
  // and 30 along.
  EXPECT_EQ(std::abs(rx - 80), 20);
  EXPECT_EQ(std::abs(ry - 60), 30);
  int32_t wx = 0, wy = 0;
  GR_Window_RoomToWindow(0, float(rx), float(ry), &wx, &wy);
  EXPECT_NEAR(wx, 110, 1);
  EXPECT_NEAR(wy, 40, 1);

  // The room's aspect kept in a wider window leaves bars of 40 pixels left
  // and right: a point is taken past its bar before it meets the ports.
  g_KeepAspectRatio = true;
  b.Call("window_set_size", {400.0, 120.0});
  Settle();
  ASSERT_EQ(ClientWidth(), 400);
  EXPECT_EQ(GR_Window_ViewAtPoint(190, 30), 0) << "surface x 150";
  EXPECT_EQ(GR_Window_ViewAtPoint(210, 30), 1) << "surface x 170";
  EXPECT_EQ(GR_Window_ViewAtPoint(20, 30), -1) << "in the bar";
  b.Call("camera_destroy", {camera});
  b.Call("camera_destroy", {turned});
}

TEST_F(DisplayWindow, OverlappingViewsAnswerWithTheHigherIndex) {
  Settle();
  View0AtOrigin();
  Run_Room->views[1].xport = 0;  // both ports now cover the left half
  Run_Room->views[0].xport = 0;
  h.RunFrames(1);
  MoveMouse(20, 20);
  // The ports' union is now half the window wide, so a window pixel is half
  // a port pixel across: port (10, 20), which view 1 (the whole room at half
  // size) shows as room (20, 40) and view 0 as (10, 20).
  EXPECT_EQ(b.Call("window_views_mouse_get_x"), 20);
  EXPECT_EQ(b.Call("window_views_mouse_get_y"), 40);
  EXPECT_EQ(b.Call("window_view_mouse_get_x", {0.0}), 10);
}

TEST_F(DisplayWindow, TheGuiLayerTakesItsSizeAndOffset) {
  Settle();
  EXPECT_EQ(b.Call("display_get_gui_width"), 320);
  b.Call("display_set_gui_size", {160.0, 60.0});
  EXPECT_EQ(b.Call("display_get_gui_width"), 160);
  EXPECT_EQ(b.Call("display_get_gui_height"), 60);
  h.RunFrames(1);  // the frame's GUI phase takes the new transform
  MoveMouse(100, 50);
  EXPECT_EQ(b.Call("device_mouse_x_to_gui", {0.0}), 50);
  EXPECT_EQ(b.Call("device_mouse_y_to_gui", {0.0}), 25);

  b.Call("display_set_gui_maximise", {2.0, 2.0, 10.0, 4.0});
  EXPECT_EQ(b.Call("display_get_gui_width"), 320);
  h.RunFrames(1);
  EXPECT_EQ(b.Call("device_mouse_x_to_gui", {0.0}), 45);  // (100 - 10) / 2
  EXPECT_EQ(b.Call("device_mouse_y_to_gui", {0.0}), 23);  // (50 - 4) / 2
  EXPECT_EQ(b.Call("device_mouse_x_to_gui", {10.0}), 0);

  b.Call("display_set_gui_maximise");
  EXPECT_FLOAT_EQ(g_GUIMaximiseScaleX, 1.0f);
  EXPECT_EQ(g_GUIMaximiseOffsetX, kGUIOffsetUnset);
  EXPECT_EQ(b.Call("display_get_gui_height"), 120);
}

TEST_F(DisplayWindow, TheClipboardHoldsTextAsGiven) {
  b.Call("clipboard_set_text", {std::string("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC")});
  EXPECT_EQ(b.Call("clipboard_has_text"), 1);
  EXPECT_EQ(b.Text("clipboard_get_text"), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
  b.Call("clipboard_set_text", {std::string("")});
  EXPECT_EQ(b.Call("clipboard_has_text"), 0);
  EXPECT_EQ(b.Text("clipboard_get_text"), "");
}

TEST_F(DisplayWindow, TheApplicationSurfaceSwitches) {
  Settle();
  EXPECT_EQ(b.Call("application_surface_is_enabled"), 1);
  b.Call("application_surface_enable", {0.0});
  EXPECT_EQ(b.Call("application_surface_is_enabled"), 0);
  h.RunFrames(1);
  EXPECT_FALSE(g_AppSurfaceInEffect);
  b.Call("application_surface_enable", {1.0});
  h.RunFrames(1);
  EXPECT_TRUE(g_AppSurfaceInEffect);
  b.Call("application_surface_draw_enable", {0.0});
  EXPECT_FALSE(g_AppSurfaceDrawEnable);
  b.Call("application_surface_draw_enable", {1.0});
}

TEST_F(DisplayWindow, ThePauseEventLastsOneStep) {
  EXPECT_EQ(b.Call("os_is_paused"), 0);
  h.Post(os::WM_ACTIVATE, os::WA_INACTIVE, 0);
  h.RunFrames(2);  // the message arrives after the first
  EXPECT_EQ(b.Call("os_is_paused"), 1);
  h.RunFrames(1);
  EXPECT_EQ(b.Call("os_is_paused"), 0);
}

TEST_F(DisplayWindow, FocusFollowsTheWindowSystem) {
  h.nullWindows->focused = false;
  EXPECT_EQ(b.Call("window_has_focus"), 0);
  h.nullWindows->focused = true;
  EXPECT_EQ(b.Call("window_has_focus"), 1);
}

TEST_F(DisplayWindow, VirtualKeysTakeTheFirstFreeSlot) {
  ErrorCapture errors;
  EXPECT_EQ(b.Call("virtual_key_add", {10.0, 20.0, 30.0, 40.0, 65.0}), 1);
  EXPECT_EQ(g_VirtualButtons[0].right, 40);
  EXPECT_EQ(g_VirtualButtons[0].bottom, 60);
  EXPECT_EQ(g_VirtualButtons[0].key, 65u);
  b.Call("virtual_key_show", {1.0});
  EXPECT_EQ(g_VirtualButtons[0].flags, kVirtualButtonInUse | kVirtualButtonVisible);
  b.Call("virtual_key_hide", {1.0});
  EXPECT_EQ(g_VirtualButtons[0].flags, kVirtualButtonInUse);
  b.Call("virtual_key_show", {0.0});
  EXPECT_TRUE(errors.Reported("Illegal virtual key handle"));
  for (int i = 1; i < kVirtualButtonSlots; ++i) b.Call("virtual_key_add", {0.0, 0.0, 1.0, 1.0, 66.0});
  EXPECT_EQ(b.Call("virtual_key_add", {0.0, 0.0, 1.0, 1.0, 66.0}), -1);
  b.Call("virtual_key_delete", {5.0});
  EXPECT_EQ(b.Call("virtual_key_add", {0.0, 0.0, 1.0, 1.0, 66.0}), 5);
}

TEST_F(DisplayWindow, ASavedGameBringsItsVirtualKeysBack) {
  ASSERT_EQ(b.Call("virtual_key_add", {10.0, 20.0, 30.0, 40.0, 65.0}), 1);
  ASSERT_EQ(b.Call("virtual_key_add", {100.0, 20.0, 8.0, 8.0, 66.0}), 2);
  b.Call("virtual_key_show", {1.0});
  const double buffer = b.Call("buffer_create", {1024.0, 1.0, 1.0});
  b.Call("game_save_buffer", {buffer});
  // What the game does after saving is forgotten by the load.
  b.Call("virtual_key_delete", {1.0});
  b.Call("virtual_key_delete", {2.0});
  ASSERT_EQ(b.Call("virtual_key_add", {0.0, 0.0, 4.0, 4.0, 67.0}), 1);
  b.Call("buffer_seek", {buffer, 0.0, 0.0});
  b.Call("game_load_buffer", {buffer});
  h.RunFrames(1);
  b.Call("buffer_delete", {buffer});
  struct Slot {
    uint16_t flags;
    int32_t left, top, right, bottom;
    uint32_t key;
  };
  const Slot expected[] = {
      {kVirtualButtonInUse | kVirtualButtonVisible, 10, 20, 40, 60, 65},
      {kVirtualButtonInUse, 100, 20, 108, 28, 66},
      {0, 0, 0, 0, 0, 0},
  };
  for (int i = 0; i < 3; ++i) {
    const VirtualButton& v = g_VirtualButtons[i];
    EXPECT_EQ(v.flags, expected[i].flags) << "slot " << i;
    if (!expected[i].flags) continue;
    EXPECT_EQ(v.left, expected[i].left) << "slot " << i;
    EXPECT_EQ(v.top, expected[i].top) << "slot " << i;
    EXPECT_EQ(v.right, expected[i].right) << "slot " << i;
    EXPECT_EQ(v.bottom, expected[i].bottom) << "slot " << i;
    EXPECT_EQ(v.key, expected[i].key) << "slot " << i;
  }
  // The loaded table hands out its free slots as before.
  EXPECT_EQ(b.Call("virtual_key_add", {0.0, 0.0, 4.0, 4.0, 67.0}), 3);
}

TEST_F(DisplayWindow, AddressesGoToTheDesktopWithTheirSlashesTidied) {
  ErrorCapture errors;
  std::vector<std::string>& opened = h.nullWindows->openedURLs;
  opened.clear();
  EXPECT_EQ(b.Call("url_open", {std::string("http://example.com\\a//b///c")}), 0);
  EXPECT_EQ(b.Call("url_open_full", {std::string("https://x.org"), std::string("_blank"), std::string("")}), 0);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "http://example.com/a/b/c");
  EXPECT_EQ(opened[1], "https://x.org");
  EXPECT_EQ(errors.Take(), "");

  b.Call("url_open", {std::string("nosuchfile.txt")});
  EXPECT_TRUE(errors.Reported("Protocol missing from URL."));
  b.Call("url_open", {std::string("FILE:/etc/passwd")});
  EXPECT_TRUE(errors.Reported("file URI protocol not support."));
  b.Call("url_open", {1.0});
  EXPECT_TRUE(errors.Reported("Illegal argument type"));
  EXPECT_EQ(opened.size(), 2u);

  h.nullWindows->openURLAnswer = false;
  EXPECT_EQ(b.Call("url_open", {std::string("mailto:a@b.c")}), 1);
  EXPECT_TRUE(errors.Reported("Could not launch openUrl"));
  h.nullWindows->openURLAnswer = true;
}

TEST_F(DisplayWindow, AFileOfTheSaveAreaOpensByItsPath) {
  char folder[] = "/tmp/ggurlXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = std::string(folder) + "/";
  LoadSave_SetRoots(root, root, root);
  ASSERT_TRUE(LoadSave_WriteFile("page.html", "<p>", 3));
  std::vector<std::string>& opened = h.nullWindows->openedURLs;
  opened.clear();
  EXPECT_EQ(b.Call("url_open", {std::string("page.html")}), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file://" + LoadSave_SaveFileName("page.html").str());
  LoadSave_DeleteFile("page.html");
  rmdir(folder);
}

TEST_F(DisplayWindow, ServicesThatDoNotExistHereAnswerTheirFixedValues) {
  ErrorCapture errors;
  EXPECT_EQ(b.Call("xboxone_get_user_count"), -1);
  EXPECT_EQ(b.Call("psn_tick"), -1);
  EXPECT_EQ(b.Call("video_open", {std::string("a.mp4")}), -1);
  EXPECT_EQ(b.Call("win8_share_url", {1.0, 2.0, 3.0}), 0);
  EXPECT_EQ(b.Call("push_get_first_local_notification", {0.0}), -1);
  EXPECT_EQ(b.Call("push_local_notification", {0.0, 0.0, 0.0, 0.0}), 0);
  EXPECT_EQ(b.Text("facebook_status"), "IDLE");
  EXPECT_EQ(b.Text("url_get_domain"), "localhost");
  EXPECT_EQ(b.Text("openfeint_accept_challenge"), "");
  EXPECT_EQ(b.Call("code_is_compiled"), 1);
  EXPECT_EQ(b.Call("Kiwo_GetDevice"), -1);
  EXPECT_EQ(b.Call("achievement_available"), 0);
  EXPECT_EQ(b.Call("winphone_tile_title", {std::string("t")}), 0);
  EXPECT_EQ(errors.Take(), "");

  b.Call("ads_move", {0.0, 0.0, 5.0});
  EXPECT_TRUE(errors.Reported("Illegal advertising slot number"));
  b.Call("ads_disable", {-1.0});
  EXPECT_TRUE(errors.Reported("Illegal advertising slot number"));
  b.Call("achievement_post", {1.0, 2.0});
  EXPECT_TRUE(errors.Reported("Illegal argument type"));
  b.Call("achievement_post", {std::string("a")});
  EXPECT_TRUE(errors.Reported("Illegal argument count"));
  b.Call("analytics_event_ext", {std::string("e"), std::string("k"), std::string("not a number")});
  EXPECT_TRUE(errors.Reported("malformed analytics parameter must be string, number pair"));
  b.Call("analytics_event_ext", {std::string("e"), std::string("k"), 1.0});
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(DisplayWindow, TheInfoMapNamesTheAdapterAndTheMachine) {
  const double map = b.Call("os_get_info");
  ASSERT_GE(map, 0);
  EXPECT_EQ(b.Call("ds_exists", {map, 1.0}), 1);  // ds_type_map
  // The null device says what it is.
  EXPECT_EQ(b.Text("ds_map_find_value", {map, std::string("video_adapter_0_name")}),
            "Null graphics device (nothing drawn)");
  EXPECT_EQ(b.Text("ds_map_find_value", {map, std::string("video_adapter_0_device_name")}), "none");
  EXPECT_EQ(b.Call("ds_map_find_value", {map, std::string("video_adapter_0_driver_version_high")}), 0);
  // The machine's identifier, or the text saying there is none.
  EXPECT_FALSE(b.Text("ds_map_find_value", {map, std::string("udid")}).empty());
  EXPECT_EQ(b.Call("ds_map_size", {map}), 6);
  // Each call makes a new map.
  EXPECT_NE(b.Call("os_get_info"), map);
}

TEST_F(DisplayWindow, EncodingsAndDigests) {
  EXPECT_EQ(b.Text("base64_encode", {std::string("a")}), "YQ==");
  EXPECT_EQ(b.Text("base64_decode", {std::string("YWJj")}), "abc");
  EXPECT_EQ(b.Text("md5_string_utf8", {std::string("")}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(b.Text("sha1_string_utf8", {std::string("abc")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(DisplayWindow, ThePostsCacheIsReadAtTheFirstStepAndWrittenBackAtShutdown) {
  char folder[] = "/tmp/ggcacheXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = std::string(folder) + "/";
  LoadSave_SetRoots(root, root, root);
  const std::string records("\x01\x00\x00\x00" "win\0" "\x02\x00\x00\x00" "\x02\x00\x00\x00" "hi\0" "\x00\x00\x20\x41", 23);
  ASSERT_TRUE(LoadSave_WriteFile("playerachievementcache.dat", records.data(), int32_t(records.size())));
  AchievementCache_Clear();
  h.RunFrames(1);
  EXPECT_EQ(AchievementCache_Posts().size(), 2u);
  LoadSave_DeleteFile("playerachievementcache.dat");
  h.EndPass();
  int32_t size = 0;
  char* back = LoadSave_ReadSaveFile("playerachievementcache.dat", &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back, size_t(size)), records);
  LoadSave_FreeBlock(back);
  LoadSave_DeleteFile("playerachievementcache.dat");
  rmdir(folder);
  AchievementCache_Clear();
  // The fixture's TearDown ends the pass once more: start a fresh one for it.
  h.BindGame(kTable, 4);
  h.Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat"));
}

TEST(PlatformFacts, LocaleNamesGiveLanguageAndRegion) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"da_DK.UTF-8", {"da", "DK"}}, {"de_AT@euro", {"de", "AT"}}, {"fil_PH", {"fil", "PH"}},
      {"C", {"--", ""}},             {"POSIX", {"--", ""}},          {"", {"--", ""}},
      {"en", {"en", ""}},
  };
  for (const auto& [locale, expected] : cases) {
    EXPECT_EQ(os::LanguageOfLocale(locale), expected.first) << locale;
    EXPECT_EQ(os::RegionOfLocale(locale), expected.second) << locale;
  }
}

}  // namespace

namespace {

// Virtual time that booting the room fixture from a program folder took.
int64_t BootSleep(const std::string& programFolder, const std::string& switches) {
  RunnerHarness h;
  os::SetExecutablePath(programFolder + "/grubble");
  h.BindGame(kTable, 4);
  const int64_t start = h.clock.Microseconds();
  h.Boot(switches, RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat"));
  const int64_t slept = h.clock.Microseconds() - start;
  h.EndPass();
  os::SetExecutablePath("");
  return slept;
}

TEST(Splash, APictureBesideTheProgramIsShownForTwoSecondsUnlessHeadless) {
  char folder[] = "/tmp/ggsplashXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const int64_t without = BootSleep(folder, "");
  const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  const std::string png = std::string(folder) + "/splash.png";
  ASSERT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(png), reinterpret_cast<const uint8_t*>(pixels), 2, 2));
  // Five frames, each after the first waiting half a second.
  const int64_t shown = BootSleep(folder, "") - without;
  EXPECT_GE(shown, 2'000'000);
  EXPECT_LT(shown, 2'100'000);
  EXPECT_EQ(BootSleep(folder, "-headless"), BootSleep(folder, "-headless -noerrors"));
  EXPECT_LT(BootSleep(folder, "-headless"), 2'000'000);
  std::remove(png.c_str());
  rmdir(folder);
}

}  // namespace
