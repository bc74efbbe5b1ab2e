// Primitive shapes: the vertices each writes into the batch.
#include "gfx_test_util.h"

#include "core/error_capture.h"
#include "gfx/primitives.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <vector>

namespace {

// Fixture that fixes drawing state for each test: the memory vertex-buffer method so Pending can
// read the batch, white colour, full alpha, and circle precision 24, which the vertex counts below
// depend on.
class PrimitiveTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_Batch_SetMethod(kVBMethodMemory);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetCirclePrecision(24);
  }
  template <class V>
  std::vector<V> Pending() const {
    // Reads g_Batch.base as vertexCount values of V; this works only with the memory method set in
    // SetUp, and only if V matches the layout the shape wrote.
    const V* v = reinterpret_cast<const V*>(g_Batch.base);
    return std::vector<V>(v, v + g_Batch.vertexCount);
  }
};

TEST_F(PrimitiveTest, CirclePrecisionIsClampedToMultiplesOfFour) {
  struct {
    int in, out;
  } cases[] = {{3, 4}, {65, 64}, {30, 28}, {24, 24}, {-100, 4}};
  for (auto c : cases) {
    GR_Draw_SetCirclePrecision(c.in);
    EXPECT_EQ(g_CirclePrecision, c.out) << c.in;
  }
}

// At precision 24 a filled circle is 24 triangles (72 list vertices) and its outline 24 segments
// plus a closing vertex (25); a filled rectangle is two triangles (6), and a triangle outline is
// three points plus the closing one (4).
TEST_F(PrimitiveTest, ShapesWriteTheVertexCountsTheyPromise) {
  struct Case {
    const char* name;
    void (*draw)();
    int kind, vertices;
  } cases[] = {
      {"filled circle", [] { GR_Draw_Circle(50, 50, 10, 0); }, kPrimTriangleList, 72},
      {"circle outline", [] { GR_Draw_Circle(50, 50, 10, 1); }, kPrimLineStrip, 25},
      {"round rect", [] { GR_Draw_RoundRect(0, 0, 40, 30, 8, 8, 0); }, kPrimTriangleFan, 30},
      {"filled rectangle", [] { GR_Draw_Rectangle(0, 0, 10, 10, 0); }, kPrimTriangleList, 6},
      {"triangle outline", [] { GR_Draw_Triangle(0, 0, 10, 0, 0, 10, 1); }, kPrimLineStrip, 4},
      {"wide line", [] { GR_Draw_LineWidth(0, 0, 10, 0, 4); }, kPrimTriangleFan, 4},
  };
  for (const Case& c : cases) {
    // Flushing first empties the batch, so kind and vertexCount reflect only this shape.
    GraphicsFlush();
    c.draw();
    EXPECT_EQ(g_Batch.kind, c.kind) << c.name;
    EXPECT_EQ(g_Batch.vertexCount, c.vertices) << c.name;
  }
}

TEST_F(PrimitiveTest, ShapesOfOneKindShareADrawCall) {
  GR_Draw_Rectangle(0, 0, 10, 10, 0);
  GR_Draw_Triangle(0, 0, 5, 0, 0, 5, 0);
  GR_Draw_Rectangle(20, 20, 30, 30, 0);
  // 6 + 3 + 6 vertices gather in one batch because all three shapes share a primitive kind, so the
  // flush issues a single Draw.
  EXPECT_EQ(g_Batch.vertexCount, 15);
  GraphicsFlush();
  EXPECT_EQ(log.Count("Draw"), 1);
}

TEST_F(PrimitiveTest, FilledRectangleOffsetsOnlyItsSecondCorner) {
  // The corners are given in reverse; the result has the smaller corner at 0,0 and the larger one
  // moved from 10 to 11.
  GR_Draw_Rectangle(10, 10, 0, 0, 0);
  std::vector<VertexPCT> v = Pending<VertexPCT>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[0].y, 0.0f);
  EXPECT_EQ(v[2].x, 11.0f);
  EXPECT_EQ(v[2].y, 11.0f);
}

TEST_F(PrimitiveTest, GradientRectangleNudgesWholeRightAndBottomEdges) {
  GR_Draw_RectangleColour(0, 0, 10, 10, 0, 0, 0, 0, 0);
  std::vector<VertexPCT> v = Pending<VertexPCT>();
  ASSERT_EQ(v.size(), 5u);
  // A whole-number edge of 10 lands at 11.01, while the 10.5 edge below lands at 11.5 with no
  // extra 0.01.
  EXPECT_FLOAT_EQ(v[2].x, 11.01f);
  EXPECT_FLOAT_EQ(v[2].y, 11.01f);
  GraphicsFlush();
  GR_Draw_RectangleColour(0, 0, 10.5f, 10, 0, 0, 0, 0, 0);
  EXPECT_EQ(Pending<VertexPCT>()[2].x, 11.5f);
}

TEST_F(PrimitiveTest, RoundRectCornerRadiusIsCutToTheBox) {
  GR_Draw_RoundRect(0, 0, 9.5f, 9.5f, 100, 100, 0);
  std::vector<VertexPCT> v = Pending<VertexPCT>();
  // With rx cut to the width (10), the arcs have radius 5 around the centre:
  // the rightmost point lies on the box's right edge.
  float right = 0;
  for (const VertexPCT& p : v) right = std::max(right, p.x);
  EXPECT_NEAR(right, 10.5f, 0.001f);
}

TEST_F(PrimitiveTest, AlphaAndColourConversions) {
  struct {
    float in;
    uint8_t byte;
  } alphas[] = {{1.5f, 255}, {-1.0f, 0}, {0.5f, 127}, {1.0f, 255}};
  for (auto a : alphas) {
    GR_Draw_SetAlpha(a.in);
    EXPECT_EQ(g_DrawAlpha, a.byte) << a.in;
    EXPECT_EQ(g_DrawColour >> 24, a.byte);
  }
  GR_Draw_SetAlpha(1.0f);
  GR_Draw_SetColour(0x0000FF);  // script red
  // g_DrawColour is device ARGB with red and blue swapped, while GR_Draw_GetColour answers script
  // order 0xBBGGRR under the same alpha byte.
  EXPECT_EQ(g_DrawColour, 0xFFFF0000u);
  EXPECT_EQ(GR_Draw_GetColour(), 0xFF0000FFu);
  EXPECT_EQ(GR_MakeColour(1, 2, 3), 0x030201u);
}

TEST_F(PrimitiveTest, ZeroLengthWideLinesAndArrowsDrawNothing) {
  GR_Draw_LineWidth(5, 5, 5, 5, 3);
  GR_Draw_Arrow(5, 5, 5, 5, 3);
  // Kind -1 means no batch is open, so neither zero-length call wrote vertices.
  EXPECT_EQ(g_Batch.kind, -1);
}

TEST_F(PrimitiveTest, UserPrimitiveKeepsAtMost1001VerticesAndSubmitsAll) {
  GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
  for (int i = 0; i < 1005; ++i) GR_Draw_Vertex(float(i), 0);
  GR_Draw_PrimitiveEnd();
  EXPECT_EQ(g_Batch.vertexCount, 1001);
  GraphicsFlush();
  GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
  for (int i = 0; i < 7; ++i) GR_Draw_Vertex(float(i), 0);
  GR_Draw_PrimitiveEnd();
  // Seven vertices, not a multiple of three, are still all submitted.
  EXPECT_EQ(g_Batch.vertexCount, 7);
  GraphicsFlush();
  GR_Draw_PrimitiveBegin(kPrimTriangleList, -1);
  GR_Draw_Vertex(0, 0);
  GR_Draw_Vertex(1, 0);
  GR_Draw_PrimitiveEnd();
  EXPECT_EQ(g_Batch.kind, -1) << "two vertices make no triangle";
}

TEST_F(PrimitiveTest, UserPrimitiveMapsUVIntoAPageEntry) {
  const uint32_t pixels[64 * 32] = {};
  const int32_t page = Texture_CreateFromPixels(64, 32, pixels, sizeof(pixels));
  // The expected UVs show 16, 8, 8, 4 placing the region on the 64 x 32 page: u 1 maps to (16 + 8)
  // / 64 and v 1 to (8 + 4) / 32.
  TexturePageEntry entry = {16, 8, 8, 4, 0, 0, 8, 4, 8, 4, int16_t(page)};
  GR_Draw_PrimitiveBegin(kPrimTriangleList, TexturePage_Handle(&entry));
  GR_Draw_VertexTexture(0, 0, 0, 0);
  GR_Draw_VertexTexture(1, 0, 1, 0);
  GR_Draw_VertexTexture(1, 1, 1, 1);
  GR_Draw_PrimitiveEnd();
  std::vector<VertexPCT> v = Pending<VertexPCT>();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].u, 16.0f / 64);
  EXPECT_EQ(v[2].u, 24.0f / 64);
  EXPECT_EQ(v[2].v, 12.0f / 32);
  EXPECT_EQ(g_Batch.texture, Texture_Get(page));
  // The handle was made from the local entry's address, so it is forgotten before the entry goes
  // out of scope.
  TexturePage_ForgetHandle(&entry);
}

TEST_F(PrimitiveTest, HealthBarMixesTheColoursByAmount) {
  GR_Draw_Healthbar(0, 0, 100, 10, 75, 0, 0x000000, 0x000080, 0x0000FF, 0, 0, 0);
  std::vector<VertexPCT> v = Pending<VertexPCT>();
  ASSERT_EQ(v.size(), 5u);
  // Vertex colours are device ARGB, so the red mix 0xC0 sits in the second byte.
  EXPECT_EQ(v[0].colour, 0xFFC00000u) << "half-way between 0x80 and 0xFF red";
  EXPECT_FLOAT_EQ(v[1].x, 76.01f) << "75 of 100 from the left, plus the offset and the nudge";
}

TEST_F(PrimitiveTest, AnUnknownTextureValueIsIllegal) {
  ErrorCapture errors;
  GR_Draw_PrimitiveBegin(kPrimTriangleList, 100);
  EXPECT_TRUE(errors.Reported("Illegal texture supplied."));
  GR_Draw_PrimitiveBegin(kPrimTriangleList, g_WhiteTextureId);
  EXPECT_EQ(errors.Take(), "") << "a texture id in use is accepted";
}

}  // namespace
