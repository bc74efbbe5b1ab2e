/*
 * Tests the matrix builders on plain 16-float arrays (rotations, degenerate and depth-mapping
 * projections, inversion, look-at), then uses the recording-device fixture to test how the engine
 * stores matrices and derives others from them. The fixture tests cover the half-pixel projection
 * shift, world-view products refreshed on each change with queued vertices drawn first, world
 * operations and the world stack, and the projection flags. Translation sits in elements 12 to 14
 * and points are row vectors multiplied on the left, as Transform shows, so expected values follow
 * that layout.
 */
#include "gfx_test_util.h"

#include "gfx/matrix.h"
#include "gfx/viewport.h"

#include <cstring>

namespace {

// Computes (x, y, z, 1) times m with no w output, so the perspective checks divide by the view z
// themselves.
void Transform(const float m[16], float x, float y, float z, float out[3]) {
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

bool IsIdentity(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

TEST(MatrixFunctions, RotationsTurnTheWayTheEngineExpects) {
  float m[16], p[3];
  Matrix_BuildRotationZ(m, 90);
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], -1, 1e-6);
  float axis[3] = {0, 0, 1};
  // The Z-axis form and the axis form of a 90-degree turn send (1, 0, 0) to opposite sides: y = -1
  // and y = +1.
  Matrix_BuildRotationAxis(m, axis, 90);
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
}

TEST(MatrixFunctions, DegenerateProjectionsGiveTheIdentity) {
  float m[16];
  // Each call has a zero size or equal near and far planes, and the result must be the identity.
  Matrix_BuildOrtho(m, 0, 10, 1, 100);
  EXPECT_TRUE(IsIdentity(m));
  Matrix_BuildPerspective(m, 10, 10, 5, 5);
  EXPECT_TRUE(IsIdentity(m));
  Matrix_BuildPerspectiveFOV(m, 1.0f, 0.0f, 1, 100);
  EXPECT_TRUE(IsIdentity(m));
}

TEST(MatrixFunctions, ProjectionsMapDepthToZeroAndOne) {
  float m[16], p[3];
  Matrix_BuildPerspective(m, 2, 2, 1, 100);
  // At z = 1 (near) depth is 0; at z = 100 (far) depth divided by z is 1.
  Transform(m, 0, 0, 1, p);
  EXPECT_NEAR(p[2] / 1.0f, 0.0f, 1e-6);  // w = z
  Transform(m, 0, 0, 100, p);
  EXPECT_NEAR(p[2] / 100.0f, 1.0f, 1e-6);
  // The engine's 640 x -480 ortho maps the far plane 32000 to depth 1 without any division.
  Matrix_BuildOrtho(m, 640, -480, 1, 32000);
  Transform(m, 0, 0, 32000, p);
  EXPECT_NEAR(p[2], 1.0f, 1e-6);
}

TEST(MatrixFunctions, InvertGivesTheInverseOrLeavesASingularMatrixAlone) {
  float m[16], inv[16], product[16];
  Matrix_Build(m, 5, -3, 2, 0.3f, 0.5f, 0.7f, 2, 3, 4);
  std::memcpy(inv, m, sizeof m);
  // The copy is inverted in place, and m times its inverse must come within 1e-5 of the identity.
  ASSERT_TRUE(Matrix_Invert(inv));
  Matrix_Multiply(product, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
  // The all-zero second row makes the matrix singular, so Invert fails and leaves it byte for byte
  // unchanged.
  float singular[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12};
  float copy[16];
  std::memcpy(copy, singular, sizeof copy);
  EXPECT_FALSE(Matrix_Invert(singular));
  EXPECT_EQ(std::memcmp(copy, singular, sizeof copy), 0);
}

TEST(MatrixFunctions, LookAtIsLeftHanded) {
  float m[16], p[3];
  float eye[3] = {0, 0, -10}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  // With the eye 10 units back along -z looking at the origin, x and y pass through unmirrored and
  // depth becomes 10.
  Matrix_BuildLookAt(m, eye, at, up);
  Transform(m, 1, 2, 0, p);
  EXPECT_NEAR(p[0], 1, 1e-6);
  EXPECT_NEAR(p[1], 2, 1e-6);
  EXPECT_NEAR(p[2], 10, 1e-6);
}

using MatrixTest = RecordingDeviceTest;

TEST_F(MatrixTest, ProjectionIsShiftedHalfAPixelLeftAndUp) {
  float built[16], stored[16];
  Matrix_BuildOrtho(built, 640, -480, 1, 32000);
  Matrix_Set(kMatrixProjection, built);
  Matrix_Get(kMatrixProjection, stored);
  // Half a pixel in clip units is 1/640 across and 1/480 down; the expected value is computed in
  // double and rounded to float exactly as stored.
  EXPECT_EQ(stored[12], float(double(built[12]) - 1.0 / 640.0));
  EXPECT_EQ(stored[13], float(double(built[13]) + 1.0 / 480.0));
  // With the offset off the matrix is stored unchanged; the flag is set back for the tests that
  // follow.
  g_PixelOffset = false;
  Matrix_Set(kMatrixProjection, built);
  Matrix_Get(kMatrixProjection, stored);
  EXPECT_EQ(stored[12], built[12]);
  g_PixelOffset = true;
}

TEST_F(MatrixTest, DerivedMatricesFollowEveryChangeAndPendingVerticesDrawFirst) {
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  float t[16];
  Matrix_Identity(t);
  t[12] = 5;
  Matrix_Set(kMatrixWorld, t);
  // The quad queued under the old world matrix must be drawn before the new transform reaches the
  // device.
  EXPECT_LT(Find("DrawPrimitive"), Find("SetTransform 2")) << Dump();
  float wv[16], wvp[16], expect[16], view[16], proj[16];
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, proj);
  // The derived matrices are world times view, then that times projection, compared bit for bit.
  Matrix_Multiply(expect, t, view);
  Matrix_Get(kMatrixWorldView, wv);
  EXPECT_EQ(std::memcmp(wv, expect, sizeof wv), 0);
  float expect2[16];
  Matrix_Multiply(expect2, expect, proj);
  Matrix_Get(kMatrixWorldViewProjection, wvp);
  EXPECT_EQ(std::memcmp(wvp, expect2, sizeof wvp), 0);
}

TEST_F(MatrixTest, WorldOperationsComposeInOrder) {
  GR_WorldSetScaling(2, 2, 2);
  GR_WorldAddTranslation(10, 0, 0);
  float x = 1, y = 0, z = 0;
  // Trace: scaling 1 by 2 gives 2, then adding 10 gives 12, so the added translation applies after
  // the scaling.
  GR_WorldTransformVertex(&x, &y, &z);
  EXPECT_EQ(x, 12);
  GR_WorldSetRotationAxis(0, 0, 1, 90);
  float m[16], p[3];
  Matrix_Get(kMatrixWorld, m);
  Transform(m, 1, 0, 0, p);
  EXPECT_NEAR(p[1], -1, 1e-6) << "the axis form turns as the Z form does";
  GR_WorldSetIdentity();
}

TEST_F(MatrixTest, WorldStackHoldsFiftyOneEntries) {
  GR_WorldStackClear();
  for (int i = 0; i < 51; ++i) {
    GR_WorldSetTranslation(float(i), 0, 0);
    ASSERT_TRUE(GR_WorldStackPush()) << i;
  }
  // The 52nd push is refused.
  EXPECT_FALSE(GR_WorldStackPush());
  GR_WorldSetIdentity();
  // Top copies the top entry (translation 50) into the world without removing it; Discard then
  // drops it, so Pop restores 49.
  EXPECT_TRUE(GR_WorldStackTop());
  EXPECT_EQ(g_Matrices[kMatrixWorld][12], 50.0f);
  EXPECT_TRUE(GR_WorldStackDiscard());
  EXPECT_TRUE(GR_WorldStackPop());
  EXPECT_EQ(g_Matrices[kMatrixWorld][12], 49.0f);
  GR_WorldStackClear();
  EXPECT_TRUE(GR_WorldStackEmpty());
  GR_WorldSetTranslation(7, 0, 0);
  // Popping an empty stack fails.
  EXPECT_FALSE(GR_WorldStackPop());
  EXPECT_EQ(g_Matrices[kMatrixWorld][12], 7.0f) << "a failed pop leaves the world alone";
  GR_WorldSetIdentity();
}

TEST_F(MatrixTest, ProjectionOperationsSetTheCullingSwitchAndPlanes) {
  // Perspective clears both the ortho flag and 2D culling; ortho sets both and a far plane of
  // 32000.
  GR_SetProjectionPerspective(0, 0, 640, 480, 0);
  EXPECT_FALSE(g_ProjectionOrtho);
  EXPECT_FALSE(g_2DCulling);
  GR_SetProjectionOrtho(0, 0, 640, 480, 0);
  EXPECT_TRUE(g_ProjectionOrtho);
  EXPECT_TRUE(g_2DCulling);
  EXPECT_EQ(g_FarPlane, 32000.0f);
}
