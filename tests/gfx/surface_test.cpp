// Surfaces on the recording device: the table and its ids, the target
// stacks, freeing while set, and the drawers' edge cases.
#include "gfx_test_util.h"

#include "core/error_capture.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"

namespace {

class SurfaceTest : public RecordingDeviceTest {
 protected:
  void TearDown() override {
    // Surfaces are freed here, before the base fixture's own teardown runs, so each test starts
    // with an empty table while ids keep counting.
    GR_Surface_FreeAll();
    RecordingDeviceTest::TearDown();
  }
};

TEST_F(SurfaceTest, IdsCountUpAndAreNotReused) {
  // Ids go on counting for the whole run, over earlier tests' surfaces too.
  const int32_t first = GR_Surface_Create(32, 16, -1);
  ASSERT_GE(first, 0);
  // Ids are handed out one apart: after first, the next surface gets first + 1, and after first is
  // freed the next one gets first + 2, not first again.
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), first + 1);
  GR_Surface_Free(first, false);
  EXPECT_FALSE(GR_Surface_Exists(first));
  EXPECT_EQ(GR_Surface_Create(4, 4, -1), first + 2);
  EXPECT_EQ(GR_Surface_GetWidth(first + 1), 8);
  // A freed id answers -1 for width, height and texture alike.
  EXPECT_EQ(GR_Surface_GetWidth(first), -1);
  EXPECT_EQ(GR_Surface_GetHeight(first), -1);
  EXPECT_EQ(GR_Surface_GetTexture(first), -1);
  // No surface with id first + 3 has been created yet, so passing it as the existing-surface
  // argument makes creation fail with -1.
  EXPECT_EQ(GR_Surface_Create(4, 4, first + 3), -1) << "an id given must name an existing surface";
}

TEST_F(SurfaceTest, TheApplicationSurfaceAnswersItsStoredSizeAndSurvivesAnUnforcedFree) {
  g_ApplicationSurfaceId = GR_Surface_Create(64, 32, -1);
  // Passing the application surface's own id as the third argument is what makes the stored 64 by
  // 32 size the answer for this surface.
  g_ApplicationSurfaceId = GR_Surface_Create(64, 32, g_ApplicationSurfaceId);  // records the stored size
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurfaceId), 64);
  // An unforced free leaves the application surface in the table; only FreeAll below removes it
  // and resets the global id.
  GR_Surface_Free(g_ApplicationSurfaceId, false);
  EXPECT_TRUE(GR_Surface_Exists(g_ApplicationSurfaceId));
  ASSERT_TRUE(GR_Surface_Resize(g_ApplicationSurfaceId, 20, 10));
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurfaceId), 20);
  EXPECT_EQ(GR_Surface_GetHeight(g_ApplicationSurfaceId), 10);
  GR_Surface_FreeAll();
  EXPECT_EQ(g_ApplicationSurfaceId, kNoApplicationSurface);
  // With the table emptied, id 3 names no surface, so Resize reports false.
  EXPECT_FALSE(GR_Surface_Resize(3, 1, 1));
}

TEST_F(SurfaceTest, SetAndResetRestoreTheViewportAndView) {
  GR_SetViewport(0, 0, 640, 480);
  SetupViewProjection(10, 20, 300, 200, 0);
  const int32_t s = GR_Surface_Create(64, 32, -1);
  // Setting a target switches the viewport to the surface's 64 by 32 size; resetting restores the
  // 640 by 480 viewport and the view set just above.
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  EXPECT_EQ(g_SurfaceTargets[0], s);
  EXPECT_EQ(g_ViewportW, 64);
  EXPECT_EQ(g_ViewportH, 32);
  EXPECT_EQ(RenderTarget_Current(0), Texture_Get(GR_Surface_GetTexture(s)));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(g_SurfaceTargets[0], -1);
  EXPECT_EQ(g_ViewportW, 640);
  EXPECT_FLOAT_EQ(g_ViewX, 10);
  EXPECT_FLOAT_EQ(g_ViewH, 200);
  EXPECT_EQ(RenderTarget_Current(0), nullptr);
  // Each switch, to the texture and back to the backbuffer, is logged exactly once.
  EXPECT_EQ(log.Count("SetRenderTarget 0 texture"), 1);
  EXPECT_EQ(log.Count("SetRenderTarget 0 backbuffer"), 1);
}

TEST_F(SurfaceTest, ResetWithNothingSetFails) {
  EXPECT_FALSE(GR_Surface_ResetTarget());
  EXPECT_EQ(g_SurfaceTargets[0], -1);
}

TEST_F(SurfaceTest, TheNinthNestedTargetReportsAFullStack) {
  ErrorCapture errors;
  const int32_t s = GR_Surface_Create(8, 8, -1);
  // The same surface can be pushed eight times on slot 0; the ninth push is refused with an error.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, s)) << i;
  EXPECT_FALSE(GR_Surface_SetTarget(0, s));
  EXPECT_TRUE(errors.Reported(
      "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
  // The failed call left its entry on the surface stack (the frame's end
  // empties it); the eight device levels unwind one reset each.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
  EXPECT_FALSE(GR_Surface_ResetTarget());
  // Depth 1 is the entry left by the refused ninth call, which no reset can pop.
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
}

TEST_F(SurfaceTest, TargetsRefuseMissingSurfacesAndSlotsPastThree) {
  // Neither refusal, for id 42 with no surface or for slot 4, pushes anything, so the stack stays
  // at depth 0.
  EXPECT_FALSE(GR_Surface_SetTarget(0, 42));
  const int32_t s = GR_Surface_Create(8, 8, -1);
  EXPECT_FALSE(GR_Surface_SetTarget(4, s));
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetResetsItFirst) {
  const int32_t s = GR_Surface_Create(8, 8, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  // Freeing the surface that is the current target first resets the target, leaving slot 0, the
  // stack and the device target all empty.
  GR_Surface_Free(s, false);
  EXPECT_FALSE(GR_Surface_Exists(s));
  EXPECT_EQ(g_SurfaceTargets[0], -1);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_EQ(RenderTarget_Current(0), nullptr);
}

TEST_F(SurfaceTest, ATargetSavedDeeperOnTheStackIsNotFreedUnderTheDevice) {
  const int32_t outer = GR_Surface_Create(8, 8, -1), inner = GR_Surface_Create(8, 8, -1);
  NativeTexture* outerTexture = Texture_Get(GR_Surface_GetTexture(outer));
  ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
  ASSERT_TRUE(GR_Surface_SetTarget(0, inner));
  // outer is saved beneath inner on the stack, so only its record goes while its texture is still
  // held for restoring.
  GR_Surface_Free(outer, false);
  // The record is gone; the device texture stays until the stack lets go.
  EXPECT_FALSE(GR_Surface_Exists(outer));
  EXPECT_TRUE(RenderTarget_InUse(outerTexture));
  EXPECT_TRUE(GR_Surface_ResetTarget());
  EXPECT_TRUE(GR_Surface_ResetTarget());
  // Once both resets have let go of it, the test frees the orphaned device texture itself.
  NativeTexture_Free(outerTexture);
}

TEST_F(SurfaceTest, DrawersSkipMissingSurfacesAndEmptySizes) {
  ErrorCapture errors;
  const int32_t s = GR_Surface_Create(8, 8, -1);
  // Flushing and clearing the log means only the draws below are counted.
  GraphicsFlush();
  log.Clear();
  // Zero width, negative height and the missing id 99 each draw nothing; DrawPart on the missing
  // id also returns false and reports the error.
  GR_Surface_DrawStretched(s, 0, 0, 0, 10, 0xFFFFFF, 1);
  GR_Surface_DrawStretched(s, 0, 0, 10, -1, 0xFFFFFF, 1);
  GR_Surface_Draw(99, 0, 0);
  GraphicsFlush();
  EXPECT_EQ(log.Count("DrawPrimitive"), 0);
  EXPECT_FALSE(GR_Surface_DrawPart(99, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
  EXPECT_TRUE(errors.Reported("Trying to use non-existing surface."));
  // With positive sizes the same surface does reach the device.
  GR_Surface_DrawStretched(s, 0, 0, 16, 16, 0xFFFFFF, 1);
  GR_Surface_DrawExt(s, 0, 0, 1, 1, 90, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_GE(log.Count("DrawPrimitive"), 1);
}

TEST_F(SurfaceTest, TheSceneEmptiesBothStacks) {
  const int32_t s = GR_Surface_Create(8, 8, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, s));
  // Ending the frame empties both the surface stack and the device stack and clears slot 0.
  End_Frame(false);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_EQ(g_SurfaceTargets[0], -1);
  EXPECT_EQ(RenderTarget_Current(0), nullptr);
  Start_Frame();
}

}  // namespace
