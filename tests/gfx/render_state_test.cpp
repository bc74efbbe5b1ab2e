/*
 * Tests the render-state cache g_RenderStates against the recording device. Setters only record
 * values and mark them dirty, and GraphicsFlush sends each changed state once, logged as
 * "SetRenderState" or "SetSamplerState" entries with engine values translated to device values.
 * The tests read that log through Count, Find and Dump. They also cover the 32-deep push and pop
 * stack with its error messages, fog setup, draw-depth clamping in 3D mode, and the colour
 * conversion to device ARGB.
 */
#include "gfx_test_util.h"

#include <cstring>

using RenderStateTest = RecordingDeviceTest;

// Blend mode 0, culling off and texture repeat off match the cached values at setup, so nothing is
// marked and the flush logs no state calls.
TEST_F(RenderStateTest, SettingAStateToItsCurrentValueSendsNothing) {
  GR_Draw_SetBlendMode(0);  // bm_normal: the default factors
  GR_SetCulling(false);
  GR_SetTextureRepeat(false);
  GraphicsFlush();
  EXPECT_EQ(log.Count("SetRenderState"), 0) << Dump();
  EXPECT_EQ(log.Count("SetSamplerState"), 0) << Dump();
}

TEST_F(RenderStateTest, StateChangedAndChangedBackBeforeAFlushIsNeverSent) {
  GR_Draw_SetBlendMode(1);
  GR_Draw_SetBlendMode(0);
  // Restoring the old value clears the dirty mark before any flush happens.
  EXPECT_FALSE(g_RenderStates.AnyDirty());
  GraphicsFlush();
  EXPECT_EQ(log.Count("SetRenderState"), 0) << Dump();
}

TEST_F(RenderStateTest, NothingReachesTheDeviceBeforeTheFlushAndEachChangeOnce) {
  GR_SetAlphaTestRef(10);
  GR_SetAlphaTestRef(20);
  GR_SetAlphaTestEnable(true);
  EXPECT_EQ(log.Count("SetRenderState"), 0);
  GraphicsFlush();
  // Only the last AlphaRef, 20, is sent, and only once.
  EXPECT_EQ(log.Count("SetRenderState AlphaRef"), 1);
  EXPECT_GE(Find("SetRenderState AlphaRef 20"), 0);
  EXPECT_GE(Find("SetRenderState AlphaTestEnable 1"), 0);
  GraphicsFlush();
  // The count is cumulative: the two entries from the first flush, with none added.
  EXPECT_EQ(log.Count("SetRenderState"), 2) << "a second flush sends nothing";
}

TEST_F(RenderStateTest, EngineValuesAreConvertedForTheDevice) {
  // Cull modes 1 and 2 map to device 2 and 3, and anything else maps to 1; out-of-range blend and
  // depth functions fall back to 1 and 8; a write mask of 0x35 keeps only its low four bits, 5.
  struct Case {
    int id;
    uint32_t value;
    const char* sent;
  } cases[] = {
    {kRS_CullMode, 2, "SetRenderState CullMode 3"},     // counter-clockwise
    {kRS_CullMode, 1, "SetRenderState CullMode 2"},     // clockwise
    {kRS_CullMode, 9, "SetRenderState CullMode 1"},     // none
    {kRS_SrcBlend, 0, "SetRenderState SrcBlend 1"},     // out of range: zero
    {kRS_ZFunc, 0, "SetRenderState ZFunc 8"},           // out of range: always
    {kRS_FillMode, 2, "SetRenderState FillMode 2"},
    {kRS_FillMode, 7, "SetRenderState FillMode 3"},
    {kRS_ColourWriteEnable, 0x35, "SetRenderState ColorWriteEnable 5"},
    {kRS_StencilFail, 9, "SetRenderState StencilFail 1"},
    {kRS_FogTableMode, 7, "SetRenderState FogTableMode 3"},
  };
  for (const Case& c : cases) {
    // The log is cleared for each case so that Find sees only this case's output.
    log.Clear();
    g_RenderStates.SetRenderState(c.id, c.value);
    GraphicsFlush();
    EXPECT_GE(Find(c.sent), 0) << "id " << c.id << " value " << c.value << "\n" << Dump();
  }
}

TEST_F(RenderStateTest, InterpolationReachesEveryStage) {
  GR_SetTextureInterpolation(true);
  GraphicsFlush();
  // Turning on interpolation logs 16 sampler-state entries, stage 7 among them.
  EXPECT_EQ(log.Count("SetSamplerState"), 16) << Dump();
  EXPECT_GE(Find("SetSamplerState 7 MinFilter 2"), 0) << "stage 7 filters linearly";
  EXPECT_TRUE(GR_GetTextureInterpolation());
}

TEST_F(RenderStateTest, ThirtyThreePushesReportAndThirtyTwoPopsRestoreInReverse) {
  // Each push saves an AlphaRef equal to its index, filling all 32 slots.
  for (int i = 0; i < 32; ++i) {
    GR_SetAlphaTestRef(uint32_t(i));
    g_RenderStates.PushState();
  }
  GR_SetAlphaTestRef(99);
  testing::internal::CaptureStdout();
  // The 33rd push prints to stdout and leaves the depth at 32, so the value 99 is never saved.
  g_RenderStates.PushState();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("GPU state stack has run out of space"), std::string::npos) << out;
  EXPECT_EQ(g_RenderStates.StackDepth(), 32);
  for (int i = 31; i >= 0; --i) {
    g_RenderStates.PopState();
    EXPECT_EQ(GR_GetAlphaTestRef(), uint32_t(i));
  }
}

TEST_F(RenderStateTest, PopBeforeAnyPushReportsAndRestoresZeros) {
  testing::internal::CaptureStdout();
  g_RenderStates.PopState();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Attempting to drop below bottom of GPU state stack"), std::string::npos) << out;
  // A pop with nothing pushed restores zeroed states, which the flush then sends, ColorWriteEnable
  // 0 among them.
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 0u);
  GraphicsFlush();
  EXPECT_GE(Find("SetRenderState ColorWriteEnable 0"), 0) << Dump();
}

TEST_F(RenderStateTest, FogUsesTableFogWithTheRangeInOrthographicDepth) {
  GR_SetFog(true, 0x0000FF, 1, 32000);
  // The colour is stored as device ARGB: script red 0x0000FF becomes 0xFFFF0000.
  EXPECT_EQ(g_FogColour, 0xFFFF0000u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_FogTableMode), 3u);
  uint32_t start = g_RenderStates.GetRenderState(kRS_FogStart);
  uint32_t end = g_RenderStates.GetRenderState(kRS_FogEnd);
  float fs, fe;
  // Fog start and end are floats held as raw 32-bit state values, so memcpy reads them back; the
  // asked range 1..32000 comes out as 0..1.
  std::memcpy(&fs, &start, 4);
  std::memcpy(&fe, &end, 4);
  EXPECT_FLOAT_EQ(fs, 0.0f);
  EXPECT_FLOAT_EQ(fe, 1.0f);
  GR_SetFog(false, 0, 0, 0);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_FogEnable), 0u);
}

TEST_F(RenderStateTest, FogStaysOffWithoutDeviceSupport) {
  // With both fog capabilities cleared, the request to enable fog is ignored.
  g_DeviceCaps.fogTable = g_DeviceCaps.fogVertex = false;
  GR_SetFog(true, 0xFFFFFF, 0, 100);
  EXPECT_FALSE(g_FogEnabled);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_FogEnable), 0u);
}

TEST_F(RenderStateTest, DrawDepthIsClampedIn3DAndZeroIn2D) {
  SetDrawDepth(20000.0f);
  // Outside 3D mode the depth is forced to 0 whatever value is asked for.
  EXPECT_EQ(g_DrawDepth, 0.0f);
  SetD3DMode(true);
  SetDrawDepth(20000.0f);
  // In 3D mode depth clamps to plus or minus 16000 and the z test turns on; leaving 3D turns it
  // off again.
  EXPECT_EQ(g_DrawDepth, 16000.0f);
  SetDrawDepth(-20000.0f);
  EXPECT_EQ(g_DrawDepth, -16000.0f);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ZTestEnable), 1u);
  SetD3DMode(false);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ZTestEnable), 0u);
}

TEST(ColourToDeviceARGB, SwapsRedAndBlueAndClampsAlpha) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t expected;
  } cases[] = {
    {0x0000FF, 0.5f, 0x7FFF0000},
    {0x0000FF, 2.0f, 0xFFFF0000},
    {0x0000FF, -1.0f, 0x00FF0000},
    {0x123456, 1.0f, 0xFF563412},
    {0xFF0000, 1e30f, 0xFF0000FF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Colour_ToDeviceARGB(c.colour, c.alpha), c.expected) << std::hex << c.colour << " " << c.alpha;
}
