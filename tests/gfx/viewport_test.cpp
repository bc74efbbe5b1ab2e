/*
 * Checks the view and world cull rectangles, screen-size clamping and viewport changes by reading
 * the globals the GR_ calls set and, in the fixture tests, the device calls that
 * RecordingDeviceTest logs in order.
 */
#include "gfx_test_util.h"

#include "gfx/matrix.h"
#include "gfx/viewport.h"

TEST(ViewCullRect, FollowsTheViewWithASafetyMargin) {
  // Each case is a view rectangle and the integer cull edges it must give: left and top drop by
  // just under one and truncate toward zero, so 10 becomes 9 but -10 stays -10, while right and
  // bottom are x + w and y + h.
  struct Case {
    float x, y, w, h;
    int left, top, right, bottom;
  } cases[] = {
    {10, 20, 100, 50, 9, 19, 110, 70},
    {0, 0, 640, 480, 0, 0, 640, 480},  // -0.999 truncates toward zero
    {-10, -10, 20, 20, -10, -10, 10, 10},
  };
  for (const Case& c : cases) {
    GR_SetViewCullRect(c.x, c.y, c.w, c.h, 0);
    EXPECT_EQ(g_ViewCullLeft, c.left);
    EXPECT_EQ(g_ViewCullTop, c.top);
    EXPECT_EQ(g_ViewCullRight, c.right);
    EXPECT_EQ(g_ViewCullBottom, c.bottom);
  }
}

TEST(ViewCullRect, RotatedViewSwapsItsExtentAroundTheSameCentre) {
  // A 200 by 100 view turned 90 degrees keeps its centre at (100, 50) but spans 100 wide and 200
  // tall; the tolerance of 1 absorbs the margin.
  GR_SetViewCullRect(0, 0, 200, 100, 90);
  EXPECT_NEAR(g_ViewCullRight - g_ViewCullLeft, 100, 1);
  EXPECT_NEAR(g_ViewCullBottom - g_ViewCullTop, 200, 1);
  EXPECT_NEAR((g_ViewCullLeft + g_ViewCullRight) / 2.0, 100, 1);
  EXPECT_NEAR((g_ViewCullTop + g_ViewCullBottom) / 2.0, 50, 1);
}

TEST(ViewCullRect, HugeViewDoesNotOverflow) {
  // 3e9 lies beyond the int32 range, so the edges must saturate at the ends of that range rather
  // than wrap.
  GR_SetViewCullRect(3e9f, -3e9f, 1e10f, 1e10f, 0);
  EXPECT_EQ(g_ViewCullLeft, 2147483647);
  EXPECT_EQ(g_ViewCullTop, -2147483647 - 1);
}

using ViewportTest = RecordingDeviceTest;

TEST_F(ViewportTest, WorldCullRectIsTheViewRectUnderTheIdentityAndMovesWithTheWorld) {
  GR_WorldSetIdentity();
  SetupViewProjection(10, 20, 100, 50, 0);
  GR_UpdateWorldCullRect();
  EXPECT_EQ(g_WorldCullLeft, g_ViewCullLeft);
  EXPECT_EQ(g_WorldCullBottom, g_ViewCullBottom);
  GR_WorldSetTranslation(100, 0, 0);
  GR_UpdateWorldCullRect();
  EXPECT_EQ(g_WorldCullLeft, g_ViewCullLeft - 100);
  GR_WorldSetScaling(0, 0, 0);
  GR_UpdateWorldCullRect();
  EXPECT_LT(g_WorldCullLeft, -1000000) << "a flattening world culls nothing";
  // The world matrix is global, so it is put back for the tests that follow.
  GR_WorldSetIdentity();
}

TEST_F(ViewportTest, ScreenSizeIsClampedToTheDisplayAndUnchangedSizeDoesNothing) {
  // A call with the size already in effect must issue no device calls at all.
  GR_SetScreenSize(640, 480);
  EXPECT_EQ(log.Count("SetViewport"), 0);
  EXPECT_EQ(log.Count("SetTransform"), 0);
  GR_SetScreenSize(5000, 5000);  // the null window system's display is 1920 x 1080
  EXPECT_EQ(g_ScreenWidth, 1920);
  EXPECT_EQ(g_ScreenHeight, 1080);
  EXPECT_GE(Find("SetViewport 0 0 1920 1080"), 0) << Dump();
  GR_SetScreenSize(640, 480);
}

TEST_F(ViewportTest, ViewportChangeDrawsPendingVerticesFirst) {
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  GR_SetViewport(10, 10, 100, 100);
  // The pending quad must be drawn under the old viewport, so its DrawPrimitive has to come before
  // the SetViewport.
  EXPECT_LT(Find("DrawPrimitive"), Find("SetViewport 10 10 100 100")) << Dump();
  EXPECT_EQ(g_ViewportX, 10);
}
