/*
 * Tests the graphics device layer against a recording GPU system that logs every device call as
 * one text line, so each test asserts on which lines appear and in what order. RecordingDeviceTest
 * supplies a device with a scene already open and an empty log. Its TearDown ends that scene, so a
 * test that closes it must call Start_Frame again before returning. DeviceCreation tests install
 * their own system and must call GR_D3D_Shutdown and GR_D3D_UseSystem(nullptr) themselves.
 * DisplayFlagsTest lets each test pick the display flags, and its TearDown resets the globals
 * those tests change.
 */
#include "gfx_test_util.h"

#include <algorithm>

#include "gfx/matrix.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"
#include "os/time.h"
#include "os/window.h"

using DeviceTest = RecordingDeviceTest;

// Checks the globals GR_D3D_Init leaves when it has no window: a 640x480 back buffer and viewport,
// a white texture, an orthographic projection and fog mode 1.
TEST_F(DeviceTest, InitWithoutAWindowMakesTheNullDeviceWithTheDefaultState) {
  ASSERT_NE(g_pGpuDevice, nullptr);
  EXPECT_EQ(g_BackBufferWidth, 640);
  EXPECT_EQ(g_BackBufferHeight, 480);
  EXPECT_EQ(g_ViewportW, 640);
  EXPECT_EQ(g_ViewportH, 480);
  EXPECT_GE(g_WhiteTextureId, 0);
  ASSERT_NE(g_pWhiteTexture, nullptr);
  EXPECT_TRUE(g_ProjectionOrtho);
  EXPECT_FALSE(g_ManualClears) << "the adapter description names no driver with special paths";
  EXPECT_TRUE(GR_D3D_ShadersSupported());
  EXPECT_EQ(GR_D3D_GetFogMode(), 1);
}

// Blend mode 1 and texture repeat are set and flushed before the loss, so the cached state holds
// them. Clearing the log means every line found below was sent by the Start_Frame that follows the
// loss.
TEST_F(DeviceTest, RestoreAfterALostDeviceResetsAndResendsTheCachedState) {
  GR_Draw_SetBlendMode(1);
  GR_SetTextureRepeat(true);
  GraphicsFlush();
  End_Frame(true);
  g_pGpuDevice->SimulateDeviceLoss();
  log.Clear();
  Start_Frame();
  // Each search starts at the Reset line, so a state line only counts if it was sent after the
  // reset.
  int reset = Find("Reset");
  ASSERT_GE(reset, 0) << Dump();
  EXPECT_GE(Find("SetRenderState SrcBlend 5", reset), 0) << Dump();
  EXPECT_GE(Find("SetRenderState DestBlend 2", reset), 0) << Dump();
  EXPECT_GE(Find("SetRenderState AlphaBlendEnable 1", reset), 0) << Dump();
  EXPECT_GE(Find("SetSamplerState 3 AddressU 1", reset), 0) << "every stage is re-sent\n" << Dump();
  EXPECT_GE(Find("SetTextureStageState 0 ColorOp 4", reset), 0) << Dump();
  EXPECT_GE(Find("SetViewport 0 0 640 480", reset), 0) << Dump();
  EXPECT_GE(Find("SetTransform 1", reset), 0) << "the projection is sent again\n" << Dump();
  EXPECT_LT(reset, Find("BeginScene")) << "restored before the scene begins";
  EXPECT_EQ(g_pGpuDevice->TestCooperativeLevel(), os::kGpuOk);
  // Drawing goes on as before.
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  GraphicsFlush();
  EXPECT_EQ(log.Count("DrawPrimitive"), 1);
}

// Start_Frame must not begin a second scene while the fixture's is open. The second
// End_Frame(false) finds no scene and logs nothing. The closing Start_Frame reopens a scene for
// TearDown's End_Frame.
TEST_F(DeviceTest, ScenesDoNotNest) {
  Start_Frame();
  EXPECT_EQ(log.Count("BeginScene"), 0) << "the fixture's scene is still open";
  End_Frame(false);
  End_Frame(false);
  EXPECT_EQ(log.Count("EndScene"), 1);
  EXPECT_EQ(log.Count("Present"), 0) << "End_Frame(false) does not present";
  Start_Frame();
  End_Frame(true);
  EXPECT_EQ(log.Count("Present"), 1);
  Start_Frame();
}

// Once End_Frame closes the scene, GR_Draw_Clear sends nothing. The final Start_Frame restores the
// open scene TearDown expects.
TEST_F(DeviceTest, ClearActsOnlyInsideAScene) {
  GR_Draw_Clear(0xFF112233);
  // GR_Draw_Clear is logged with flags 1. The last argument of GR_D3D_Clear is the flag set, as
  // the "Clear 7" line in the next test shows.
  EXPECT_GE(Find("Clear 1 ff112233"), 0) << Dump();
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 0);
  End_Frame(false);
  log.Clear();
  GR_Draw_Clear(0xFF112233);
  EXPECT_EQ(log.Count("Clear"), 0);
  Start_Frame();
}

// The quad is still in the batch when the clear arrives. Comparing log positions shows the batch
// was drawn before the Clear line.
TEST_F(DeviceTest, ClearDrawsPendingVerticesFirst) {
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
  EXPECT_LT(Find("DrawPrimitive"), Find("Clear 7 ff000000")) << Dump();
}

// With g_ManualClears set, a clear draws a quad instead of calling the device Clear. The
// projection matrix and DestBlend are read beforehand so the test can show the clear restores
// them.
TEST_F(DeviceTest, ManualClearDrawsAQuadAndLeavesStateAndMatricesAsTheyWere) {
  g_ManualClears = true;
  GR_Draw_SetBlendMode(1);
  GraphicsFlush();
  float before[16];
  Matrix_Get(kMatrixProjection, before);
  uint32_t blend = g_RenderStates.GetRenderState(kRS_DestBlend);
  log.Clear();
  GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 2);  // depth only
  // Cleared at once so the remaining calls, TearDown included, take the normal clear path.
  g_ManualClears = false;
  EXPECT_EQ(log.Count("Clear"), 0);
  EXPECT_GE(Find("DrawPrimitive TriangleStrip 0 2"), 0) << Dump();
  int draw = Find("DrawPrimitive");
  int mask = Find("SetRenderState ColorWriteEnable 0");
  EXPECT_GE(mask, 0);
  EXPECT_LT(mask, draw) << "the colour target keeps its pixels";
  float after[16];
  Matrix_Get(kMatrixProjection, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_DestBlend), blend);
  EXPECT_TRUE(g_PixelOffset);
}

// failCreations = 1 makes the first CreateDevice fail. The test expects exactly two attempts: one
// with depth 1 and behaviour 0x42, then the retry with depth 2 and behaviour 0x22.
TEST(DeviceCreation, FallsBackToD16AndSoftwareVertexProcessing) {
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system(os::CreateRecordingGpuSystem(&log));
  log.failCreations = 1;
  // No fixture here, so the test installs the system itself and removes it after shutdown.
  // Otherwise later code would keep a pointer to a system that is destroyed at scope end.
  GR_D3D_UseSystem(system.get());
  ASSERT_TRUE(GR_D3D_Init(nullptr, 320, 200, kDisplayVSync));
  ASSERT_EQ(log.Count("CreateDevice"), 2);
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "CreateDevice 0 320x200 depth 1 behaviour 0x42"),
            log.lines.end());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "CreateDevice 0 320x200 depth 2 behaviour 0x22"),
            log.lines.end());
  EXPECT_EQ(g_BackBufferWidth, 320);
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
}

// With alternate sync on, the first failure only clears g_AlternateSyncMethod. The retry keeps
// depth 1, so both CreateDevice lines carry it.
TEST(DeviceCreation, AlternateSyncIsDroppedBeforeTheD16Fallback) {
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system(os::CreateRecordingGpuSystem(&log));
  log.failCreations = 1;
  g_AlternateSyncMethod = true;
  GR_D3D_UseSystem(system.get());
  ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, kDisplayVSync));
  EXPECT_FALSE(g_AlternateSyncMethod);
  ASSERT_EQ(log.Count("CreateDevice"), 2);
  EXPECT_EQ(log.Count("CreateDevice 0 640x480 depth 1"), 2) << "the retry keeps D24S8";
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
}

// Three failed creations leave no device. EXPECT_EXIT runs Init in a child process and expects
// exit code 255.
TEST(DeviceCreation, NoDeviceAfterBothFallbacksEndsTheProcess) {
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system(os::CreateRecordingGpuSystem(&log));
  log.failCreations = 3;
  GR_D3D_UseSystem(system.get());
  EXPECT_EXIT(GR_D3D_Init(nullptr, 640, 480, 0), ::testing::ExitedWithCode(255), "");
  GR_D3D_UseSystem(nullptr);
}

// With the recording system's modes, 800x600 selects a mode 1280 wide. A 4000x4000 request that no
// mode holds falls back to the nearest area, a mode 1920 wide.
TEST(DeviceCreation, ChooseModePicksTheSmallestModeThatHolds) {
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system(os::CreateRecordingGpuSystem(&log));
  GR_D3D_UseSystem(system.get());
  ASSERT_TRUE(GR_D3D_Init(nullptr, 800, 600, 0));
  DisplayModeRecord* m = GR_Display_ChooseMode(800, 600);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 1280);
  m = GR_Display_ChooseMode(4000, 4000);  // none holds it: the nearest area
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 1920);
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
}

namespace {

// A recording device made by GR_D3D_Init with the given display flags.
class DisplayFlagsTest : public ::testing::Test {
 protected:
  // Can run twice in one test. reset destroys the previous system only after the new one exists. A
  // failed ASSERT returns from this helper only, not from the test.
  void Init(uint32_t flags) {
    system_.reset(os::CreateRecordingGpuSystem(&log));
    GR_D3D_UseSystem(system_.get());
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, flags));
  }
  // Shuts down and also clears the two globals tests here set, so they do not carry into later
  // tests.
  void TearDown() override {
    GR_D3D_Shutdown();
    GR_D3D_UseSystem(nullptr);
    g_AlternateSyncMethod = false;
    g_Fullscreen = false;
  }
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system_;
};

}  // namespace

// A fullscreen back buffer takes the recording system's desktop size, 1920x1080, not the 640x480
// passed to Init.
TEST_F(DisplayFlagsTest, FullScreenBackBufferTakesTheDesktopSize) {
  Init(kDisplayFullscreen);
  EXPECT_EQ(g_BackBufferWidth, 1920);
  EXPECT_EQ(g_BackBufferHeight, 1080);
  EXPECT_EQ(log.Count("CreateDevice 0 1920x1080"), 1);
}

// A request for 3 is refused at once and leaves g_WantedMultisample at 0. A request for 8 is
// stored, but the reset finds it refused and falls back to 0, both in the wanted value and in the
// present parameters.
TEST_F(DisplayFlagsTest, RefusedMultisamplingFallsBackToNoneAtTheReset) {
  Init(0);
  GR_Display_SetAntialias(3);
  EXPECT_EQ(g_WantedMultisample, 0);
  GR_Display_SetAntialias(8);
  EXPECT_EQ(g_WantedMultisample, 8);
  EXPECT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(g_WantedMultisample, 0);
  EXPECT_EQ(g_PresentParams.multiSampleType, 0);
}

// The virtual clock lets frame work be simulated without real waiting. Work below one period
// should make End_Frame sleep, so TotalSlept ends above zero. Work far above a period (100000)
// must still leave the drift within one period either way.
TEST_F(DisplayFlagsTest, AlternateSyncSleepsThroughFastFramesAndKeepsTheDriftWithinOnePeriod) {
  os::VirtualTimeSource virtualClock;
  os::SetTimeSource(&virtualClock);
  g_AlternateSyncMethod = true;
  Init(kDisplayVSync);
  g_TargetFrameRate = 60;
  // 1000000 / 60 is 16666 by integer division, in the clock's units.
  const int64_t period = 1000000 / 60;
  for (int64_t work : {1000, 30000, 0, 50000, 2000, 16000, 100000, 500, 0, 0}) {
    Start_Frame();
    virtualClock.Advance(work);
    End_Frame(true);
    EXPECT_LE(g_AltSyncDrift, period) << work;
    EXPECT_GE(g_AltSyncDrift, -period) << work;
  }
  EXPECT_GT(virtualClock.TotalSlept(), 0);
  os::SetTimeSource(nullptr);
}

// std::count matches the exact line "Release", because a prefix count would also take in
// "ReleaseTexture" lines.
TEST_F(DisplayFlagsTest, InitAgainReleasesTheFirstDevice) {
  Init(0);
  Init(0);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Release"), 1) << "the first device";
  EXPECT_EQ(log.Count("ReleaseTexture"), 1) << "the first white texture";
}
