// Pixel tests of the OpenGL device through the engine's drawing path, on a
// hidden window (Mesa's software renderer through SDL's offscreen driver
// when there is no display).
#include "gfx_test_util.h"
#include "vector_record.h"

#include "gfx/matrix.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"
#include "gfx/vertex_buffer.h"
#include "gfx/viewport.h"
#include "os/window.h"
#include "support/gl_window.h"
#include "support/scoped_env.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

void DrawQuadZ(float x1, float y1, float x2, float y2, float z, uint32_t colour) {
  VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 6));
  v[0] = {x1, y1, z, colour};
  v[1] = {x2, y1, z, colour};
  v[2] = {x1, y2, z, colour};
  v[3] = {x2, y1, z, colour};
  v[4] = {x2, y2, z, colour};
  v[5] = {x1, y2, z, colour};
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// One window system and one window for the whole process: closing the last
// OpenGL window unloads the driver, whose own allocations the leak checker
// could then no longer attribute (and so no longer suppress).
using gl_test::SharedWindowSystem;
os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = SharedWindowSystem();
    if (!ws_) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(ws_);
    window_ = SharedWindow();
    ASSERT_NE(window_, nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(window_, kW, kH, 0));
    ASSERT_STREQ(g_pGpuSystem->Name(), "opengl");
    Start_Frame();
    GR_Draw_Clear(kBlack);
  }
  void TearDown() override {
    GR_D3D_KeepPresentedFrames(false);
    if (g_pGpuDevice) {
      End_Frame(false);
      GR_Batch_SetMethod(kVBMethodRing);
      SetD3DMode(false);
      GR_D3D_Shutdown();
    }
    os::SetWindowSystem(nullptr);
  }
  std::vector<uint32_t> Read(os::GpuTexture* target = nullptr, int w = kW, int h = kH) {
    GraphicsFlush();
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    EXPECT_EQ(g_pGpuDevice->ReadPixels(target, 0, 0, w, h, px.data()), os::kGpuOk);
    return px;
  }
  // Pixels inside [x1, x2) x [y1, y2) must be inside, all others outside.
  static int Mismatches(const std::vector<uint32_t>& px, int x1, int y1, int x2, int y2, uint32_t inside,
                        uint32_t outside, int w = kW, int h = kH) {
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
        if (px[size_t(y) * w + x] != (in ? inside : outside)) ++bad;
      }
    return bad;
  }

  os::IWindowSystem* ws_ = nullptr;
  os::WindowHandle window_ = nullptr;
};

TEST_F(PixelTest, QuadInA640x480OrthoViewLandsOnExactPixels) {
  struct Case {
    float x1, y1, x2, y2;
  } cases[] = {{10, 20, 30, 50}, {0, 0, 1, 1}, {639, 479, 640, 480}, {0, 0, 640, 480}};
  for (const Case& c : cases) {
    GR_Draw_Clear(kBlack);
    DrawQuad(c.x1, c.y1, c.x2, c.y2, kRed);
    EXPECT_EQ(Mismatches(Read(), int(c.x1), int(c.y1), int(c.x2), int(c.y2), kRed, kBlack), 0)
        << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

// Direct3D 9 puts pixel centres on integer coordinates and the engine shifts
// every projection half a pixel up and left, so a quad from a to b covers the
// pixels i with a - 0.5 <= i < b - 0.5 (left and top edges inclusive): one
// anchored at x.5 starts at pixel x, not x + 1. A point-sampled texel covers
// the pixels whose centre lies inside its span; a centre exactly on a texel
// edge (x.5 anchors) may take either texel on any hardware, so there only the
// coverage is checked.
TEST_F(PixelTest, QuadsAnchoredBetweenPixelsLandAsOnDirect3D9) {
  constexpr int kTw = 4, kTh = 2;  // powers of two: the texture is not padded
  uint32_t texels[kTw * kTh];
  for (int i = 0; i < kTw * kTh; ++i) texels[i] = 0xFF000000u | uint32_t(i + 1) * 0x151515u;
  const int tex = Texture_CreateFromPixels(kTw, kTh, texels, sizeof(texels));
  ASSERT_GE(tex, 0);
  GR_SetTextureInterpolation(false);
  auto OnTexelEdge = [](double t) { return std::fabs(t - std::round(t)) < 1e-6; };
  for (int scale : {1, 2}) {
    SetupViewProjection(0, 0, float(kW / scale), float(kH / scale), 0);
    for (float anchor : {20.0f, 20.25f, 20.5f, 20.75f, 101.5f}) {
      SCOPED_TRACE(testing::Message() << "anchor " << anchor << ", view scale " << scale);
      GR_Draw_Clear(kBlack);
      const float x1 = anchor, y1 = anchor - 10, x2 = x1 + kTw, y2 = y1 + kTh;
      DrawQuad(x1, y1, x2, y2, 0xFFFFFFFF, Texture_Get(tex));
      const std::vector<uint32_t> px = Read();
      // The quad's corners in port pixels, Direct3D 9 style.
      const double left = x1 * scale - 0.5, right = x2 * scale - 0.5, top = y1 * scale - 0.5, bottom = y2 * scale - 0.5;
      int bad = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t got = px[size_t(y) * kW + x];
          bool ok = got == kBlack;
          if (x >= left && x < right && y >= top && y < bottom) {
            const double tx = (x - left) / scale, ty = (y - top) / scale;
            ok = OnTexelEdge(tx) || OnTexelEdge(ty) ? got != kBlack : got == texels[int(ty) * kTw + int(tx)];
          }
          if (!ok && bad++ < 4) ADD_FAILURE() << x << "," << y << ": " << std::hex << got;
        }
      EXPECT_EQ(bad, 0);
    }
  }
  SetupViewProjection(0, 0, kW, kH, 0);
  GR_SetTextureInterpolation(true);
  Texture_Free(tex);
}

TEST_F(PixelTest, EveryVertexBufferMethodRendersIdentically) {
  const uint32_t texels[4] = {kRed, kGreen, kBlue, 0x80FFFFFF};
  int tex = Texture_CreateFromPixels(2, 2, texels, 16);
  ASSERT_GE(tex, 0);
  auto Scene = [&] {
    GR_Draw_Clear(0xFF202020);
    for (int i = 0; i < 50; ++i) DrawQuad(float(i * 12), float(i * 9), float(i * 12 + 40), float(i * 9 + 30), 0x80FFFF00);
    GR_Draw_SetBlendMode(1);
    for (int i = 0; i < 20; ++i) DrawQuad(float(600 - i * 30), 10, float(620 - i * 30), 400, 0xFF4080C0, Texture_Get(tex));
    GR_Draw_SetBlendMode(0);
    VertexPC* fan = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleFan, nullptr, 16, 4));
    fan[0] = {300, 300, 0, kGreen};
    fan[1] = {400, 300, 0, kGreen};
    fan[2] = {400, 400, 0, kBlue};
    fan[3] = {300, 400, 0, kBlue};
    VertexPC* lines = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimLineList, nullptr, 16, 2));
    lines[0] = {5.5f, 470.5f, 0, kRed};
    lines[1] = {200.5f, 470.5f, 0, kRed};
    return Read();
  };
  std::vector<uint32_t> reference;
  for (int method : {kVBMethodRing, kVBMethodPool, kVBMethodMemory}) {
    GR_Batch_SetMethod(method);
    std::vector<uint32_t> px = Scene();
    if (reference.empty()) {
      reference = px;
      EXPECT_NE(px[size_t(350) * kW + 350], 0xFF202020u) << "the scene drew something";
    } else {
      EXPECT_TRUE(px == reference) << "method " << method;
    }
  }
}

// A frame of quads writing the vertex ring round twice over: every
// quad lands where it should although its draw starts deep inside the
// streamed storage, and once the ring has grown to the frame the same frame
// makes the renderer finish its work twice (the frame's fence and the
// present), however many batches it draws.
TEST_F(PixelTest, AFrameGoingRoundTheRingDrawsEveryQuadAndEndsInTwoSceneBreaks) {
  constexpr int kCell = 8, kPerRow = kW / kCell, kCells = kPerRow * (kH / kCell);
  const auto ColourOf = [](int c) { return 0xFF000000u | ((uint32_t(c) * 0x9E37u + 0x51u) & 0xFFFFFFu); };
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const uint64_t breaks = g_pGpuDevice->SceneBreaks();
    GR_Draw_Clear(kBlack);
    for (int cell = 0; cell < kCells; ++cell) {
      const float x = float((cell % kPerRow) * kCell), y = float((cell / kPerRow) * kCell);
      DrawQuad(x, y, x + kCell, y + kCell, ColourOf(cell));
      // Batches of a few hundred quads, as texture changes would cut them.
      if (cell % 100 == 99) GraphicsFlush();
    }
    GraphicsFlush();
    if (frame == 1) {
      End_Frame(true);
      EXPECT_EQ(g_pGpuDevice->SceneBreaks() - breaks, 2u);
      Start_Frame();
      continue;
    }
    const std::vector<uint32_t> px = Read();
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t want = ColourOf((y / kCell) * kPerRow + x / kCell);
        if (px[size_t(y) * kW + x] != want && bad++ < 4)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << px[size_t(y) * kW + x] << " want " << want;
      }
    EXPECT_EQ(bad, 0);
    End_Frame(true);
    Start_Frame();
  }
}

TEST_F(PixelTest, ClearColourFillsTheViewportAndDrawingLandsInIt) {
  GR_SetViewport(100, 50, 200, 100);
  SetupViewProjection(0, 0, 200, 100, 0);
  GR_Draw_Clear(kGreen);
  EXPECT_EQ(Mismatches(Read(), 100, 50, 300, 150, kGreen, kBlack), 0);
  DrawQuad(0, 0, 10, 10, kBlue);
  std::vector<uint32_t> px = Read();
  EXPECT_EQ(px[size_t(50) * kW + 100], kBlue);
  EXPECT_EQ(px[size_t(59) * kW + 109], kBlue);
  EXPECT_EQ(px[size_t(60) * kW + 110], kGreen);
  EXPECT_EQ(px[size_t(49) * kW + 100], kBlack);
}

TEST_F(PixelTest, TexturesReadRowZeroAtTheTopWithPointSamplingAndAMissingTextureReadsWhite) {
  const uint32_t texels[4] = {kRed, kGreen, kBlue, 0xFFFFFFFF};
  int tex = Texture_CreateFromPixels(2, 2, texels, 16);
  ASSERT_GE(tex, 0);
  DrawQuad(100, 100, 120, 120, 0xFFFFFFFF, Texture_Get(tex));
  DrawQuad(200, 100, 210, 110, 0xFF123456, nullptr);
  GR_SetTextureBlending(false);  // the texture alone, whatever the vertex colour
  DrawQuad(300, 100, 320, 120, 0xFF000000, Texture_Get(tex));
  std::vector<uint32_t> px = Read();
  auto At = [&](int x, int y) { return px[size_t(y) * kW + x]; };
  for (int base : {100, 300}) {
    EXPECT_EQ(At(base, 100), kRed) << base;
    EXPECT_EQ(At(base + 9, 109), kRed) << base;
    EXPECT_EQ(At(base + 10, 100), kGreen) << base;
    EXPECT_EQ(At(base, 110), kBlue) << base;
    EXPECT_EQ(At(base + 19, 119), 0xFFFFFFFFu) << base;
  }
  EXPECT_EQ(At(205, 105), 0xFF123456u);
  GR_SetTextureBlending(true);
}

TEST_F(PixelTest, AlphaBlendsAndAlphaTestDiscards) {
  DrawQuadZ(0, 0, 100, 100, 0, kBlue);
  DrawQuadZ(0, 0, 100, 100, 0, 0x80FF0000);
  GR_SetAlphaTestEnable(true);
  GR_SetAlphaTestRef(0x90);  // passes alpha above 0x90
  DrawQuadZ(200, 0, 300, 100, 0, 0x80FF0000);
  DrawQuadZ(400, 0, 500, 100, 0, 0xA0FF0000);
  std::vector<uint32_t> px = Read();
  EXPECT_TRUE(Near(px[size_t(50) * kW + 50], 0xFF80007F, 1)) << std::hex << px[size_t(50) * kW + 50];
  EXPECT_EQ(px[size_t(50) * kW + 250], kBlack);
  EXPECT_TRUE(Near(px[size_t(50) * kW + 450], 0xFFA00000, 1)) << std::hex << px[size_t(50) * kW + 450];
  GR_SetAlphaTestEnable(false);
}

// Where every fragment's alpha is 1 the device draws without blending; the
// pixels must be those blending gives, and a draw whose texture or vertex
// colour is not opaque throughout must still blend.
TEST_F(PixelTest, OpaqueDrawsLandAsBlendedAndTranslucentOnesStillBlend) {
  const uint32_t kDest = 0x40102030;
  const uint32_t opaque[4] = {kRed, kGreen, kBlue, 0xFF806040};
  const uint32_t oneTranslucent[4] = {kRed, kGreen, 0x800000FF, 0xFF806040};
  const int opaqueTex = Texture_CreateFromPixels(2, 2, opaque, 16);
  const int translucentTex = Texture_CreateFromPixels(2, 2, oneTranslucent, 16);
  ASSERT_GE(opaqueTex, 0);
  ASSERT_GE(translucentTex, 0);
  // Source over destination with the source's alpha, per channel.
  const auto Blend = [](uint32_t src, uint32_t dst) {
    const int a = int(src >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int s = int((src >> shift) & 0xFF), d = int((dst >> shift) & 0xFF);
      out |= uint32_t((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
  };
  struct Case {
    const char* what;
    int texture;
    uint32_t colour;
    uint32_t want[4];  // the four texels' pixels, colour channels only for blended ones
    bool exact;
  } cases[] = {
      {"opaque texture, white", opaqueTex, 0xFFFFFFFF, {kRed, kGreen, kBlue, 0xFF806040}, true},
      {"untextured, opaque colour", -1, 0xFF336699, {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699}, true},
      {"opaque texture, half alpha", opaqueTex, 0x80FFFFFF,
       {Blend(0x80FF0000, kDest), Blend(0x8000FF00, kDest), Blend(0x800000FF, kDest), Blend(0x80806040, kDest)}, false},
      {"one translucent texel", translucentTex, 0xFFFFFFFF,
       {kRed, kGreen, Blend(0x800000FF, kDest), 0xFF806040}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GR_Draw_Clear(kDest);
    DrawQuad(100, 100, 120, 120, c.colour, c.texture >= 0 ? Texture_Get(c.texture) : nullptr);
    std::vector<uint32_t> px = Read();
    const int at[4][2] = {{100, 100}, {110, 100}, {100, 110}, {110, 110}};
    for (int k = 0; k < 4; ++k) {
      const uint32_t got = px[size_t(at[k][1]) * kW + at[k][0]];
      if (c.exact || (c.want[k] >> 24) == 0xFF) {
        EXPECT_EQ(got, c.want[k]) << k << std::hex << " " << got;
      } else {
        EXPECT_TRUE(Near(got, c.want[k], 2)) << k << std::hex << " " << got << " want " << c.want[k];
      }
    }
  }
}

// A page holding opaque and translucent images side by side: a draw that
// samples only opaque texels goes without blending, any other blends, and
// the picture is the one blending everything gives (made here with an
// alpha factor the device cannot see through, which leaves colours alone).
TEST_F(PixelTest, OpaqueEntriesOfASharedPageDrawUnblendedAndLandAsBlended) {
  // Columns 0-66 opaque, column 67 a clear gap, columns 68-127 translucent:
  // wide enough that images cross the mask's 64-texel words.
  constexpr int kPw = 128, kPh = 4;
  std::vector<uint32_t> page(size_t(kPw) * kPh);
  for (int y = 0; y < kPh; ++y)
    for (int x = 0; x < kPw; ++x)
      page[size_t(y) * kPw + size_t(x)] = x < 67 ? 0xFF000000u | uint32_t(3 * x) << 16 | uint32_t(0x50 * y) << 8 | 0x30u
                                          : x == 67 ? 0x00000000u
                                                    : uint32_t(0x40 + 2 * (x - 68)) << 24 | 0x00C0FFu;
  const int tex = Texture_CreateFromPixels(kPw, kPh, page.data(), uint32_t(page.size() * 4));
  ASSERT_GE(tex, 0);
  struct Case {
    const char* what;
    float u1, v1, u2, v2;  // in texels
    uint32_t colour;
    bool linear;
    bool unblended;
  } cases[] = {
      {"the opaque image", 0, 0, 67, 4, 0xFFFFFFFF, false, true},
      {"an opaque part across a word", 60, 1, 66, 3, 0xFFFFFFFF, false, true},
      {"an opaque part up to the gap", 60, 0, 68, 4, 0xFFFFFFFF, false, false},
      {"the translucent image", 68, 0, 128, 4, 0xFFFFFFFF, false, false},
      {"the whole page", 0, 0, 128, 4, 0xFFFFFFFF, false, false},
      {"the opaque image, half alpha", 0, 0, 67, 4, 0x80FFFFFF, false, false},
      {"the opaque image filtered into the gap", 0, 0, 67, 4, 0xFFFFFFFF, true, false},
      {"an opaque part filtered among opaque texels", 2, 0, 8, 2, 0xFFFFFFFF, true, true},
  };
  constexpr float kSize = 48;
  const auto DrawAll = [&](bool reference) {
    GR_Draw_Clear(0x40102030);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      GR_SetTextureInterpolation(c.linear);
      const uint64_t before = g_pGpuDevice->UnblendedDraws();
      const float x1 = 16 + float(i) * (kSize + 8), y1 = 40, x2 = x1 + kSize, y2 = y1 + kSize;
      const float u1 = c.u1 / kPw, v1 = c.v1 / kPh, u2 = c.u2 / kPw, v2 = c.v2 / kPh;
      VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, Texture_Get(tex), 24, 6));
      v[0] = {x1, y1, 0, c.colour, u1, v1};
      v[1] = {x2, y1, 0, c.colour, u2, v1};
      v[2] = {x1, y2, 0, c.colour, u1, v2};
      v[3] = {x2, y1, 0, c.colour, u2, v1};
      v[4] = {x2, y2, 0, c.colour, u2, v2};
      v[5] = {x1, y2, 0, c.colour, u1, v2};
      GraphicsFlush();
      EXPECT_EQ(g_pGpuDevice->UnblendedDraws() - before, !reference && c.unblended ? 1u : 0u);
    }
    GR_SetTextureInterpolation(false);
    std::vector<uint32_t> px = Read();
    for (uint32_t& p : px) p &= 0x00FFFFFFu;  // the reference's alpha factor differs; colours must not
    return px;
  };
  const std::vector<uint32_t> drawn = DrawAll(false);
  const uint32_t srcAlpha = g_RenderStates.GetRenderState(kRS_SrcBlendAlpha);
  const uint32_t destAlpha = g_RenderStates.GetRenderState(kRS_DestBlendAlpha);
  g_RenderStates.SetRenderState(kRS_SepAlphaEnable, 1);
  g_RenderStates.SetRenderState(kRS_SrcBlendAlpha, 2);   // one
  g_RenderStates.SetRenderState(kRS_DestBlendAlpha, 2);  // one: the target is kept, so blending stays on
  const std::vector<uint32_t> blended = DrawAll(true);
  g_RenderStates.SetRenderState(kRS_SepAlphaEnable, 0);
  g_RenderStates.SetRenderState(kRS_SrcBlendAlpha, srcAlpha);
  g_RenderStates.SetRenderState(kRS_DestBlendAlpha, destAlpha);
  Texture_Free(tex);
  size_t differ = 0;
  for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != blended[i];
  EXPECT_EQ(differ, 0u) << "pixels differing from the blended picture";
  // The opaque image was drawn at all: its middle is not the clear colour.
  EXPECT_NE(drawn[size_t(40 + 24) * kW + 16 + 24], 0x102030u);
}

TEST_F(PixelTest, CullingRemovesTheCounterClockwiseWinding) {
  GR_SetCulling(true);
  // Clockwise on screen (y grows downward): kept.
  VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 6));
  v[0] = {10, 10, 0, kRed};
  v[1] = {100, 10, 0, kRed};
  v[2] = {10, 100, 0, kRed};
  // Counter-clockwise: culled.
  v[3] = {210, 10, 0, kGreen};
  v[4] = {210, 100, 0, kGreen};
  v[5] = {300, 10, 0, kGreen};
  std::vector<uint32_t> px = Read();
  EXPECT_EQ(px[size_t(20) * kW + 20], kRed);
  EXPECT_EQ(px[size_t(20) * kW + 220], kBlack);
  GR_SetCulling(false);
}

TEST_F(PixelTest, DepthRunsFromTheNearPlaneToTheFarPlane) {
  SetD3DMode(true);
  GR_SetPerspectiveFlag(false);
  SetupViewProjection(0, 0, kW, kH, 0);
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
  // The eye is at z = -16000 looking along +z; near 1, far 32000.
  DrawQuadZ(0, 0, 100, 100, 100, kRed);
  DrawQuadZ(0, 0, 100, 100, 50, kGreen);   // nearer: wins
  DrawQuadZ(0, 0, 100, 100, 200, kBlue);   // farther: hidden
  DrawQuadZ(200, 0, 300, 100, -15000, kRed);     // 1000 in front of the eye: drawn
  DrawQuadZ(400, 0, 500, 100, -15999.5f, kRed);  // before the near plane: clipped
  DrawQuadZ(0, 200, 100, 300, 16001, kRed);      // beyond the far plane: clipped
  std::vector<uint32_t> px = Read();
  // In 3D mode without perspective room y points up the screen.
  EXPECT_EQ(px[size_t(kH - 50) * kW + 50], kGreen);
  EXPECT_EQ(px[size_t(kH - 50) * kW + 250], kRed);
  EXPECT_EQ(px[size_t(kH - 50) * kW + 450], kBlack);
  EXPECT_EQ(px[size_t(kH - 250) * kW + 50], kBlack);
}

// The device leaves out a depth clear to the value the buffer already holds
// everywhere; a draw that wrote depth, or a clear of part of the buffer,
// must make the next clear happen.
TEST_F(PixelTest, ADepthClearAfterDepthWasWrittenOrPartlyClearedStillClears) {
  enum Between { kDrawNear, kClearLeftHalfToNear };
  for (Between between : {kDrawNear, kClearLeftHalfToNear}) {
    SCOPED_TRACE(testing::Message() << "case " << int(between));
    SetD3DMode(true);
    GR_SetPerspectiveFlag(false);
    GR_SetViewport(0, 0, kW, kH);
    SetupViewProjection(0, 0, kW, kH, 0);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 2);  // left out: the buffer holds 1 everywhere
    if (between == kDrawNear) {
      DrawQuadZ(0, 0, 100, 100, 50, kRed);
    } else {
      GraphicsFlush();
      GR_SetViewport(0, 0, kW / 2, kH);
      GR_D3D_Clear(0xFF000000, 0.0f, 0, 2);
      GraphicsFlush();
      GR_SetViewport(0, 0, kW, kH);
      SetupViewProjection(0, 0, kW, kH, 0);
    }
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 2);
    DrawQuadZ(0, 0, 100, 100, 100, kGreen);  // farther than the red quad, nearer than the far plane
    std::vector<uint32_t> px = Read();
    EXPECT_EQ(px[size_t(kH - 50) * kW + 50], kGreen);
    EXPECT_EQ(px[size_t(kH - 50) * kW + 150], kBlack);
  }
}

TEST_F(PixelTest, LinearFogMixesByDepth) {
  GR_SetFog(true, 0xFF0000, 0, 32000);  // script colour: blue
  DrawQuadZ(0, 0, 100, 100, 0, kRed);   // half way between the planes
  uint32_t p = Read()[size_t(50) * kW + 50];
  EXPECT_TRUE(Near(p, 0xFF800080, 2)) << std::hex << p;
  GR_SetFog(false, 0, 0, 0);
}

TEST_F(PixelTest, LightingAddsAmbientAndDirectionalDiffuse) {
  SetD3DMode(true);
  GR_SetPerspectiveFlag(false);
  SetupViewProjection(0, 0, kW, kH, 0);
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
  GR_SetLighting(true);
  g_pGpuDevice->SetRenderState(os::kGpuRsAmbient, 0xFF404040);
  os::GpuLight light;
  light.type = os::kGpuLightDirectional;
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 1.0f;
  light.direction[2] = 1.0f;  // shining along +z, onto faces that look towards -z
  g_pGpuDevice->SetLight(0, light);
  g_pGpuDevice->LightEnable(0, true);
  for (int i = 0; i < 2; ++i) {
    float nz = i == 0 ? -1.0f : 1.0f;
    float x = i * 200.0f;
    VertexPNCT* v = static_cast<VertexPNCT*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 36, 3));
    v[0] = {x, 0, 0, 0, 0, nz, 0xFF808080, 0, 0};
    v[1] = {x + 100, 0, 0, 0, 0, nz, 0xFF808080, 0, 0};
    v[2] = {x, 100, 0, 0, 0, nz, 0xFF808080, 0, 0};
  }
  std::vector<uint32_t> px = Read();
  uint32_t lit = px[size_t(kH - 10) * kW + 10], unlit = px[size_t(kH - 10) * kW + 210];
  EXPECT_TRUE(Near(lit, 0xFFC0C0C0, 2)) << std::hex << lit;      // 0.25 ambient + 0.5 x 1
  EXPECT_TRUE(Near(unlit, 0xFF404040, 2)) << std::hex << unlit;  // ambient only

  // All eight lights add up: each gives a tenth.
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.1f;
  for (uint32_t i = 0; i < 8; ++i) {
    g_pGpuDevice->SetLight(i, light);
    g_pGpuDevice->LightEnable(i, true);
  }
  VertexPNCT* v = static_cast<VertexPNCT*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 36, 3));
  v[0] = {0, 0, 0, 0, 0, -1, 0xFF808080, 0, 0};
  v[1] = {100, 0, 0, 0, 0, -1, 0xFF808080, 0, 0};
  v[2] = {0, 100, 0, 0, 0, -1, 0xFF808080, 0, 0};
  uint32_t eight = Read()[size_t(kH - 10) * kW + 10];
  EXPECT_TRUE(Near(eight, 0xFFA6A6A6, 2)) << std::hex << eight;  // 0.25 + 0.5 x 0.8
  for (uint32_t i = 0; i < 8; ++i) g_pGpuDevice->LightEnable(i, false);
  GR_SetLighting(false);
}

TEST_F(PixelTest, FlatShadingTakesTheFirstVertexColour) {
  for (bool smooth : {false, true}) {
    GR_SetShading(smooth);
    float x = smooth ? 200.0f : 0.0f;
    VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3));
    v[0] = {x, 0, 0, kRed};
    v[1] = {x + 100, 0, 0, kGreen};
    v[2] = {x, 100, 0, kBlue};
  }
  std::vector<uint32_t> px = Read();
  EXPECT_EQ(px[size_t(30) * kW + 60], kRed) << "flat";
  uint32_t smooth = px[size_t(30) * kW + 260];
  EXPECT_NE(smooth, kRed);
  EXPECT_NE(smooth & 0x00FF00, 0u) << std::hex << smooth;
}

TEST_F(PixelTest, RenderTargetsKeepRowZeroAtTheTop) {
  os::GpuTexture* target = g_pGpuDevice->CreateTexture(64, 64, os::kGpuUsageRenderTarget, os::kGpuPoolDefault);
  ASSERT_NE(target, nullptr);
  GraphicsFlush();
  g_pGpuDevice->SetRenderTarget(0, target);
  GR_SetViewport(0, 0, 64, 64);
  SetupViewProjection(0, 0, 64, 64, 0);
  GR_Draw_Clear(kBlack);
  DrawQuad(0, 0, 64, 16, kRed);
  EXPECT_EQ(Mismatches(Read(target, 64, 64), 0, 0, 64, 16, kRed, kBlack, 64, 64), 0);

  g_pGpuDevice->SetRenderTarget(0, nullptr);
  GR_SetViewport(0, 0, kW, kH);
  SetupViewProjection(0, 0, kW, kH, 0);
  NativeTexture wrapped;
  wrapped.texture = target;
  wrapped.width = wrapped.height = 64;
  DrawQuad(0, 0, 64, 64, 0xFFFFFFFF, &wrapped);
  std::vector<uint32_t> px = Read();
  EXPECT_EQ(px[0], kRed);
  EXPECT_EQ(px[size_t(15) * kW + 63], kRed);
  EXPECT_EQ(px[size_t(16) * kW + 0], kBlack);
  GraphicsFlush();
  NativeTexture_Bind(0, nullptr);
  g_pGpuDevice->ReleaseTexture(target);
}

TEST_F(PixelTest, PresentShowsTheImageTheRightWayUp) {
  GR_D3D_KeepPresentedFrames(true);
  DrawQuad(0, 0, 640, 10, kRed);
  DrawQuad(0, 470, 640, 480, kBlue);
  End_Frame(true);
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuOk);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(shown[size_t(5) * kW + 320] & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(shown[size_t(475) * kW + 320] & 0xFFFFFF, kBlue & 0xFFFFFF);
  Start_Frame();
}

// What the window was shown is the frame as presented: neither what the
// window system keeps after the swap (nothing readable under GLX) nor what
// has been drawn since.
TEST_F(PixelTest, TheShownPictureIsTheFrameAsPresented) {
  GR_D3D_KeepPresentedFrames(true);
  DrawQuad(0, 0, 640, 480, kRed);
  End_Frame(true);
  Start_Frame();
  DrawQuad(0, 0, 640, 480, kBlue);
  GraphicsFlush();
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuOk);
  ASSERT_EQ(shown.size(), size_t(kW) * size_t(kH));
  for (size_t at : {size_t(0), size_t(240) * kW + 320, shown.size() - 1})
    EXPECT_EQ(shown[at] & 0xFFFFFF, kRed & 0xFFFFFF) << at;
  End_Frame(true);
  Start_Frame();
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuOk);
  EXPECT_EQ(shown[size_t(240) * kW + 320] & 0xFFFFFF, kBlue & 0xFFFFFF);
}

// A presented frame is copied only while a reader asked for the frames: the
// frames of a run nobody reads cost no copy, a device made later keeps the
// request, and the frames presented after the reader stopped are not kept
// (nor is an older copy passed off as the window's picture).
TEST_F(PixelTest, APresentedFrameIsCopiedOnlyWhenAReadOfItWasAskedFor) {
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
  const auto present = [](uint32_t colour) {
    DrawQuad(0, 0, 640, 480, colour);
    End_Frame(true);
    Start_Frame();
  };
  for (int i = 0; i < 5; ++i) present(kRed);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 0u) << "frames copied that nobody asked to read";
  EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuErrNotAvailable);

  GR_D3D_KeepPresentedFrames(true);
  present(kBlue);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 1u);
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuOk);
  EXPECT_EQ(shown[size_t(240) * kW + 320] & 0xFFFFFF, kBlue & 0xFFFFFF);
  present(kRed);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 2u);

  // A device made again (a restart, a reset of the display) keeps the request.
  End_Frame(false);
  GR_D3D_Shutdown();
  ASSERT_TRUE(GR_D3D_Init(window_, kW, kH, 0));
  Start_Frame();
  present(kBlue);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 1u);
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuOk);
  EXPECT_EQ(shown[size_t(240) * kW + 320] & 0xFFFFFF, kBlue & 0xFFFFFF);

  GR_D3D_KeepPresentedFrames(false);
  for (int i = 0; i < 3; ++i) present(kRed);
  EXPECT_EQ(g_pGpuDevice->PresentedFramesKept(), 1u);
  EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&w, &h, &shown), os::kGpuErrNotAvailable);
}

os::GpuVertexDecl* s_TestDecl = nullptr;

bool LookUpTestFormat(int id, int* stride, os::GpuVertexDecl** decl) {
  if (id != (1 << 24)) return false;
  *stride = 16;
  *decl = s_TestDecl;
  return true;
}

TEST_F(PixelTest, VertexFormatsWithADeclarationDrawInEveryMethod) {
  // Colour first, then the position: a layout no flexible format describes.
  const os::GpuVertexElement elements[2] = {{0, os::kGpuDeclColor, os::kGpuUsageColor, 0},
                                            {4, os::kGpuDeclFloat3, os::kGpuUsagePosition, 0}};
  s_TestDecl = g_pGpuDevice->CreateVertexDeclaration(elements, 2);
  ASSERT_NE(s_TestDecl, nullptr);
  g_pVertexFormatLookup = LookUpTestFormat;
  struct Vertex {
    uint32_t colour;
    float x, y, z;
  };
  for (int method : {kVBMethodRing, kVBMethodPool, kVBMethodMemory}) {
    GR_Batch_SetMethod(method);
    GR_Draw_Clear(kBlack);
    Vertex* v = static_cast<Vertex*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 1 << 24, 4));
    v[0] = {kBlue, 10, 20, 0};
    v[1] = {kBlue, 30, 20, 0};
    v[2] = {kBlue, 10, 50, 0};
    v[3] = {kBlue, 30, 50, 0};
    EXPECT_EQ(Mismatches(Read(), 10, 20, 30, 50, kBlue, kBlack), 0) << "method " << method;
  }
  g_pVertexFormatLookup = nullptr;
  g_pGpuDevice->ReleaseVertexDeclaration(s_TestDecl);
}

TEST_F(PixelTest, DrawingGoesOnAfterALostDevice) {
  DrawQuad(0, 0, 50, 50, kRed);
  End_Frame(true);
  g_pGpuDevice->SimulateDeviceLoss();
  Start_Frame();
  GR_Draw_Clear(kBlack);
  DrawQuad(10, 20, 30, 50, kGreen);
  EXPECT_EQ(Mismatches(Read(), 10, 20, 30, 50, kGreen, kBlack), 0);
}

// A frozen buffer far longer than the device sends in one draw call (every
// 2x2 cell of the window its own colour, as plain triangles, and the first
// 10,000 cells as quads written as the engine writes them, which the device
// draws through its shared index list): every cell lands, the same in a
// later frame after the device was lost and restored, with a quad drawn
// through the batcher after it on top.
TEST_F(PixelTest, AFrozenBufferOfManyDrawPiecesDrawsEveryCellAgainAfterALostDevice) {
  constexpr int kCell = 2, kPerRow = kW / kCell, kCells = kPerRow * (kH / kCell);
  const auto ColourOf = [](int c) { return 0xFF000000u | ((uint32_t(c) * 0x9E37u + 0x51u) & 0xFFFFFFu); };
  VertexFormat_BeginBuilding();
  VertexFormat_AddElement(VertexFormat_Building(), kVertexFloat3, kUsagePosition, VertexFormat_TakeBit());
  VertexFormat_AddElement(VertexFormat_Building(), kVertexColour, kUsageColour, VertexFormat_TakeBit());
  const int32_t format = VertexFormat_FinishBuilding();
  ASSERT_GE(format, 0);
  struct Case {
    const char* what;
    int cells;
    bool engineQuads;  // tl tr br br bl tl, else tl tr bl tr br bl
  } cases[] = {{"plain triangles", kCells, false}, {"engine-written quads", 10000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = VertexBuffer_Create(16);
    VertexBuffer* b = VertexBuffer_Get(id);
    ASSERT_TRUE(VertexBuffer_Begin(id, format));
    for (int cell = 0; cell < c.cells; ++cell) {
      const float x = float((cell % kPerRow) * kCell), y = float((cell / kPerRow) * kCell);
      const float tl[3] = {x, y, 0}, tr[3] = {x + kCell, y, 0}, bl[3] = {x, y + kCell, 0},
                  br[3] = {x + kCell, y + kCell, 0};
      const float* quad[6] = {tl, tr, br, br, bl, tl};
      const float* triangles[6] = {tl, tr, bl, tr, br, bl};
      const uint32_t colour = ColourOf(cell);
      for (const float* corner : c.engineQuads ? quad : triangles) {
        std::memcpy(VertexBuffer_Element(b, kUsagePosition, kVertexFloat3), corner, 12);
        std::memcpy(VertexBuffer_Element(b, kUsageColour, kVertexColour), &colour, 4);
      }
    }
    ASSERT_TRUE(VertexBuffer_End(id));
    ASSERT_TRUE(VertexBuffer_Freeze(b));
    const auto Check = [&](const char* when, bool redOnTop) {
      const std::vector<uint32_t> px = Read();
      int bad = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int cell = (y / kCell) * kPerRow + x / kCell;
          uint32_t want = cell < c.cells ? ColourOf(cell) : kBlack;
          if (redOnTop && x >= 10 && x < 30 && y >= 20 && y < 50) want = kRed;
          if (px[size_t(y) * kW + x] != want && bad++ < 4)
            ADD_FAILURE() << when << " " << x << "," << y << ": " << std::hex << px[size_t(y) * kW + x] << " want "
                          << want;
        }
      EXPECT_EQ(bad, 0) << when;
    };
    GR_Draw_Clear(kBlack);
    VertexBuffer_Submit(b, kPrimTriangleList, -1);
    Check("first frame", false);
    End_Frame(true);
    g_pGpuDevice->SimulateDeviceLoss();
    Start_Frame();
    GR_Draw_Clear(kBlack);
    VertexBuffer_Submit(b, kPrimTriangleList, -1);
    DrawQuad(10, 20, 30, 50, kRed);
    Check("after the lost device", true);
    VertexBuffer_Destroy(id);
  }
  VertexFormat_Remove(format);
}

// A static buffer's vertices are looked through once for whether they are
// all opaque and kept: written again, whole or in part, they are looked
// through again, so a buffer made translucent blends and one made opaque
// again covers; a draw of another part of it looks through that part.
TEST_F(PixelTest, AStaticBufferWrittenAgainBlendsByItsNewColours) {
  constexpr uint32_t kFvf = os::kGpuFvfXyz | os::kGpuFvfDiffuse;
  os::GpuVertexBuffer* vb =
      g_pGpuDevice->CreateVertexBuffer(6 * sizeof(VertexPC), os::kGpuUsageWriteOnly, kFvf, os::kGpuPoolDefault);
  ASSERT_NE(vb, nullptr);
  // Two triangles over (10, 20) - (30, 50): the first covers its upper left
  // half, the second its lower right half.
  const auto Write = [&](uint32_t first, uint32_t second, bool secondOnly) {
    VertexPC* v = static_cast<VertexPC*>(
        g_pGpuDevice->Lock(vb, secondOnly ? 3 * sizeof(VertexPC) : 0, secondOnly ? 3 * sizeof(VertexPC) : 0, 0));
    ASSERT_NE(v, nullptr);
    const VertexPC second3[3] = {{30, 20, 0, second}, {30, 50, 0, second}, {10, 50, 0, second}};
    if (!secondOnly) {
      v[0] = {10, 20, 0, first};
      v[1] = {30, 20, 0, first};
      v[2] = {10, 50, 0, first};
      v += 3;
    }
    std::copy(second3, second3 + 3, v);
    ASSERT_EQ(g_pGpuDevice->Unlock(vb), os::kGpuOk);
  };
  // only: both triangles (-1), or the first (0) or second (1) alone.
  const auto Draw = [&](int only) {
    GR_Draw_Clear(kBlue);
    GraphicsFlush();
    NativeTexture_Bind(0, nullptr);
    g_pGpuDevice->SetFVF(kFvf);
    g_pGpuDevice->SetStreamSource(0, vb, 0, sizeof(VertexPC));
    EXPECT_EQ(g_pGpuDevice->DrawPrimitive(os::kGpuTriangleList, only < 0 ? 0 : 3 * uint32_t(only), only < 0 ? 2 : 1),
              os::kGpuOk);
    GR_Batch_Invalidate();
    const std::vector<uint32_t> px = Read();
    return std::pair<uint32_t, uint32_t>(px[size_t(22) * kW + 12], px[size_t(47) * kW + 27]);
  };
  const uint32_t kHalfRed = 0x80FF0000, kBlended = 0xFF80007F;
  struct Step {
    const char* what;
    uint32_t first, second;
    bool secondOnly;
    int only;
    uint32_t wantFirst, wantSecond;
  } steps[] = {
      {"opaque", kRed, kRed, false, -1, kRed, kRed},
      {"opaque, drawn again", 0, 0, false, -1, kRed, kRed},
      {"made translucent", kHalfRed, kHalfRed, false, -1, kBlended, kBlended},
      {"opaque again", kGreen, kGreen, false, -1, kGreen, kGreen},
      {"second triangle made translucent, the first drawn alone", 0, kHalfRed, true, 0, kGreen, kBlue},
      {"the translucent second triangle alone", 0, 0, false, 1, kBlue, kBlended},
      {"both", 0, 0, false, -1, kGreen, kBlended},
      {"second triangle opaque again", 0, kRed, true, -1, kGreen, kRed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.first || step.second) Write(step.first, step.second, step.secondOnly);
    const auto [first, second] = Draw(step.only);
    EXPECT_TRUE(Near(first, step.wantFirst, 1)) << std::hex << first;
    EXPECT_TRUE(Near(second, step.wantSecond, 1)) << std::hex << second;
  }
  g_pGpuDevice->ReleaseVertexBuffer(vb);
}

// A static buffer's answer for whether it samples only opaque texels is
// kept with the texture's upload it was found for: the same texture
// uploaded again with those texels translucent blends.
TEST_F(PixelTest, AStaticBufferOverAPageUploadedAgainBlendsByItsNewTexels) {
  constexpr uint32_t kFvf = os::kGpuFvfXyz | os::kGpuFvfDiffuse | os::kGpuFvfTex1;
  os::GpuTexture* page = g_pGpuDevice->CreateTexture(4, 2, 0, os::kGpuPoolManaged);
  os::GpuVertexBuffer* vb =
      g_pGpuDevice->CreateVertexBuffer(6 * sizeof(VertexPCT), os::kGpuUsageWriteOnly, kFvf, os::kGpuPoolDefault);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(vb, nullptr);
  // The left half of the page is the image drawn; beside it one translucent
  // column and one opaque, so the page stays partly opaque throughout.
  const auto Upload = [&](uint32_t image) {
    int pitch = 0;
    uint32_t* texels = static_cast<uint32_t*>(g_pGpuDevice->LockRect(page, &pitch, os::kGpuLockDiscard));
    ASSERT_NE(texels, nullptr);
    ASSERT_EQ(pitch, 16);
    for (int i = 0; i < 8; ++i) texels[i] = i % 4 < 2 ? image : i % 4 == 2 ? 0x80FFFFFFu : kBlue;
    ASSERT_EQ(g_pGpuDevice->UnlockRect(page), os::kGpuOk);
  };
  VertexPCT* v = static_cast<VertexPCT*>(g_pGpuDevice->Lock(vb, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  v[0] = {10, 20, 0, 0xFFFFFFFF, 0, 0};
  v[1] = {30, 20, 0, 0xFFFFFFFF, 0.5f, 0};
  v[2] = {10, 40, 0, 0xFFFFFFFF, 0, 1};
  v[3] = {30, 20, 0, 0xFFFFFFFF, 0.5f, 0};
  v[4] = {30, 40, 0, 0xFFFFFFFF, 0.5f, 1};
  v[5] = {10, 40, 0, 0xFFFFFFFF, 0, 1};
  ASSERT_EQ(g_pGpuDevice->Unlock(vb), os::kGpuOk);
  const auto Draw = [&] {
    GR_Draw_Clear(kBlue);
    GraphicsFlush();
    NativeTexture_Bind(0, nullptr);
    g_pGpuDevice->SetTexture(0, page);
    g_pGpuDevice->SetFVF(kFvf);
    g_pGpuDevice->SetStreamSource(0, vb, 0, sizeof(VertexPCT));
    const uint64_t before = g_pGpuDevice->UnblendedDraws();
    EXPECT_EQ(g_pGpuDevice->DrawPrimitive(os::kGpuTriangleList, 0, 2), os::kGpuOk);
    const uint64_t unblended = g_pGpuDevice->UnblendedDraws() - before;
    g_pGpuDevice->SetTexture(0, nullptr);
    GR_Batch_Invalidate();
    return std::pair<uint64_t, uint32_t>(unblended, Read()[size_t(30) * kW + 20]);
  };
  struct Step {
    const char* what;
    uint32_t image;  // uploaded first unless 0
    uint64_t unblended;
    uint32_t want;
  } steps[] = {
      {"opaque image", kRed, 1, kRed},
      {"drawn again", 0, 1, kRed},
      {"uploaded again translucent", 0x80FF0000, 0, 0xFF80007F},
      {"uploaded again opaque", kGreen, 1, kGreen},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.image) Upload(step.image);
    const auto [unblended, pixel] = Draw();
    EXPECT_EQ(unblended, step.unblended);
    EXPECT_TRUE(Near(pixel, step.want, 1)) << std::hex << pixel;
  }
  g_pGpuDevice->ReleaseVertexBuffer(vb);
  g_pGpuDevice->ReleaseTexture(page);
}

// GG_GPU_BACKEND picks a back end whose needs are met; an unknown name
// leaves the usual choice.
// A target of the back buffer's size drawn texel for pixel (as the
// application surface is) lands exactly, alpha included, whether or not the
// device takes it as a plain copy; the same draw a pixel further on, or
// tinted, is drawn as such.
TEST_F(PixelTest, ATargetDrawnTexelForPixelLandsExactlyAndShiftedOrTintedAsDrawn) {
  os::GpuTexture* target = g_pGpuDevice->CreateTexture(kW, kH, os::kGpuUsageRenderTarget, os::kGpuPoolDefault);
  ASSERT_NE(target, nullptr);
  GraphicsFlush();
  g_pGpuDevice->SetRenderTarget(0, target);
  GR_SetViewport(0, 0, kW, kH);
  SetupViewProjection(0, 0, kW, kH, 0);
  GR_Draw_Clear(0x40102030);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 0);
  DrawQuad(0, 0, kW, 1, kRed);
  DrawQuad(0, kH - 1, kW, kH, kBlue);
  DrawQuad(0, 0, 1, kH, kGreen);
  DrawQuad(100, 50, 300, 200, 0x80C08040);
  const std::vector<uint32_t> source = Read(target);

  g_pGpuDevice->SetRenderTarget(0, nullptr);
  GR_SetViewport(0, 0, kW, kH);
  SetupViewProjection(0, 0, kW, kH, 0);
  NativeTexture wrapped;
  wrapped.texture = target;
  wrapped.width = kW;
  wrapped.height = kH;
  struct Case {
    float dx;
    uint32_t colour;
  } cases[] = {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {0, 0xFF808080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.dx << ", colour " << std::hex << c.colour);
    GR_Draw_Clear(kBlack);
    g_RenderStates.SetRenderState(kRS_BlendEnable, 0);
    DrawQuad(c.dx, 0, c.dx + kW, kH, c.colour, &wrapped);
    const std::vector<uint32_t> px = Read();
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t got = px[size_t(y) * kW + x];
        bool ok;
        if (x < int(c.dx)) {
          ok = got == kBlack;
        } else {
          const uint32_t want = source[size_t(y) * kW + size_t(x - int(c.dx))];
          ok = c.colour == 0xFFFFFFFF ? got == want
                                      : got >> 24 == want >> 24 && Near(got, ((want >> 1) & 0x7F7F7F), 1);
        }
        if (!ok && bad++ < 4) ADD_FAILURE() << x << "," << y << ": " << std::hex << got;
      }
    EXPECT_EQ(bad, 0);
  }
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  GraphicsFlush();
  NativeTexture_Bind(0, nullptr);
  g_pGpuDevice->ReleaseTexture(target);
}

// A target copied onto the whole back buffer keeps its own image for every
// later use, whatever happens to the back buffer meanwhile, and the back
// buffer keeps the copy whatever happens to the target.
TEST_F(PixelTest, ATargetCopiedOntoTheWholeBackBufferKeepsItsImageAndTheBackBufferTheCopy) {
  os::GpuTexture* target = g_pGpuDevice->CreateTexture(kW, kH, os::kGpuUsageRenderTarget, os::kGpuPoolDefault);
  ASSERT_NE(target, nullptr);
  NativeTexture wrapped;
  wrapped.texture = target;
  wrapped.width = kW;
  wrapped.height = kH;
  const auto Aim = [](os::GpuTexture* t) {
    GraphicsFlush();
    g_pGpuDevice->SetRenderTarget(0, t);
    GR_SetViewport(0, 0, kW, kH);
    SetupViewProjection(0, 0, kW, kH, 0);
  };
  enum After { kReadTarget, kDrawOnBackBuffer, kClearBackBuffer, kClearWholeTarget, kClearPartOfTarget, kDrawTargetAgain,
               kLockTarget };
  for (After after : {kReadTarget, kDrawOnBackBuffer, kClearBackBuffer, kClearWholeTarget, kClearPartOfTarget,
                      kDrawTargetAgain, kLockTarget}) {
    SCOPED_TRACE(testing::Message() << "case " << int(after));
    Aim(target);
    g_RenderStates.SetRenderState(kRS_BlendEnable, 0);
    GR_Draw_Clear(0xFF102030);
    DrawQuad(10, 20, 200, 100, kRed);
    DrawQuad(300, 200, 640, 480, 0x80C08040);
    const std::vector<uint32_t> image = Read(target);
    Aim(nullptr);
    GR_Draw_Clear(kBlack);
    DrawQuad(0, 0, kW, kH, 0xFFFFFFFF, &wrapped);
    GraphicsFlush();

    std::vector<uint32_t> wantTarget = image, wantBack = image;
    switch (after) {
      case kReadTarget:
        break;
      case kDrawOnBackBuffer:
        DrawQuad(0, 0, 50, 50, kGreen);
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 50; ++x) wantBack[size_t(y) * kW + x] = kGreen;
        break;
      case kClearBackBuffer:
        GR_Draw_Clear(kBlue);
        wantBack.assign(wantBack.size(), kBlue);
        break;
      case kClearWholeTarget:
        Aim(target);
        GR_Draw_Clear(kBlue);
        DrawQuad(0, 0, 50, 50, kGreen);
        wantTarget.assign(wantTarget.size(), kBlue);
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 50; ++x) wantTarget[size_t(y) * kW + x] = kGreen;
        break;
      case kClearPartOfTarget:
        Aim(target);
        GR_SetViewport(0, 0, kW / 2, kH);
        GR_Draw_Clear(kBlue);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW / 2; ++x) wantTarget[size_t(y) * kW + x] = kBlue;
        break;
      case kDrawTargetAgain:
        // Shifted one pixel right: not a plain copy, so the target is read.
        DrawQuad(1, 0, kW + 1, kH, 0xFFFFFFFF, &wrapped);
        for (int y = 0; y < kH; ++y)
          for (int x = 1; x < kW; ++x) wantBack[size_t(y) * kW + x] = image[size_t(y) * kW + x - 1];
        break;
      case kLockTarget: {
        GraphicsFlush();
        int pitch = 0;
        const uint32_t* locked = static_cast<const uint32_t*>(g_pGpuDevice->LockRect(target, &pitch, os::kGpuLockReadOnly));
        ASSERT_NE(locked, nullptr);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), locked)) << "the locked target reads its own image";
        g_pGpuDevice->UnlockRect(target);
        break;
      }
    }
    const std::vector<uint32_t> back = Read();
    Aim(nullptr);
    EXPECT_TRUE(Read(target) == wantTarget) << "the target's image";
    EXPECT_TRUE(back == wantBack) << "the back buffer's image";
  }
  g_RenderStates.SetRenderState(kRS_BlendEnable, 1);
  GraphicsFlush();
  NativeTexture_Bind(0, nullptr);
  g_pGpuDevice->ReleaseTexture(target);
}

// The shared ring runs round its streamed storage (several copies of the
// ring) many times in one frame: every draw must read its own vertices, not
// those of another copy or a later batch.
TEST_F(PixelTest, EveryPixelDrawnByItsOwnQuadSurvivesManyRoundsOfTheRing) {
  const auto ColourAt = [](int x, int y) { return 0xFF000000u | (uint32_t(x * 0x1F3 + y * 0x7A1 + x * y) & 0xFFFFFFu); };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) DrawQuad(float(x), float(y), float(x + 1), float(y + 1), ColourAt(x, y));
  const std::vector<uint32_t> px = Read();
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (px[size_t(y) * kW + x] != ColourAt(x, y) && bad++ < 4)
        ADD_FAILURE() << x << "," << y << ": " << std::hex << px[size_t(y) * kW + x];
  EXPECT_EQ(bad, 0);
}

// The engine writes a quad as six vertices, the third repeated as the fourth
// and the first as the sixth. A run of such quads draws each exactly; a run
// whose last six vertices are not such a quad draws those as the two
// triangles they are.
TEST_F(PixelTest, QuadsWrittenAsTheEngineWritesThemDrawExactlyAndOtherTrianglesAsGiven) {
  constexpr int kSide = 8, kPerRow = kW / kSide, kQuads = 2 * kPerRow;
  const auto ColourOf = [](int q) { return 0xFF000000u | (uint32_t(q * 0x3B5 + 0x40) & 0xFFFFFFu); };
  const auto Quads = [&] {
    for (int q = 0; q < kQuads; ++q) {
      const float x = float((q % kPerRow) * kSide), y = float((q / kPerRow) * kSide);
      const float corners[8] = {x, y, x + kSide, y, x + kSide, y + kSide, x, y + kSide};
      const uint32_t colours[4] = {ColourOf(q), ColourOf(q), ColourOf(q), ColourOf(q)};
      Texture_WriteQuad(g_pWhiteTexture, corners, 0, 0, 1, 1, colours);
    }
  };
  Quads();
  std::vector<uint32_t> px = Read();
  int bad = 0;
  for (int y = 0; y < 3 * kSide; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t want = y < 2 * kSide ? ColourOf((y / kSide) * kPerRow + x / kSide) : kBlack;
      if (px[size_t(y) * kW + x] != want && bad++ < 4)
        ADD_FAILURE() << x << "," << y << ": " << std::hex << px[size_t(y) * kW + x];
    }
  EXPECT_EQ(bad, 0);

  // The upper right half of a square, then its lower right half: the sixth
  // vertex is the top right corner, not the first.
  GR_Draw_Clear(kBlack);
  Quads();
  VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, g_pWhiteTexture, 24, 6));
  const float x = 0, y = 4 * kSide, s = 4 * kSide;
  const VertexPCT tl = {x, y, 0, kRed, 0, 0}, tr = {x + s, y, 0, kRed, 1, 0};
  const VertexPCT br = {x + s, y + s, 0, kRed, 1, 1}, bl = {x, y + s, 0, kRed, 0, 1};
  const VertexPCT written[6] = {tl, tr, br, br, bl, tr};
  std::copy(written, written + 6, v);
  px = Read();
  EXPECT_EQ(px[size_t(y + 2) * kW + size_t(x + s - 3)], kRed);
  EXPECT_EQ(px[size_t(y + s - 2) * kW + size_t(x + s - 3)], kRed);
  EXPECT_EQ(px[size_t(y + s - 8) * kW + size_t(x + 2)], kBlack) << "the lower left half stays empty";
  EXPECT_EQ(px[size_t(kSide + 1) * kW + size_t(kW - 1)], ColourOf(kQuads - 1));
}

TEST(GpuBackEnds, TheEnvironmentOverridesTheChoiceForAWindow) {
  os::IWindowSystem* ws = SharedWindowSystem();
  if (!ws) GTEST_SKIP() << "no SDL video driver";
  os::SetWindowSystem(ws);
  GR_D3D_UseSystem(nullptr);
  const struct {
    const char* wanted;
    const char* used;
  } cases[] = {{"null", "null"}, {"gl", "opengl"}, {"vulkan", "opengl"}};
  ScopedEnv keep({{"GG_GPU_BACKEND", nullptr}});
  for (const auto& c : cases) {
    setenv("GG_GPU_BACKEND", c.wanted, 1);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0)) << c.wanted;
    EXPECT_STREQ(g_pGpuSystem->Name(), c.used) << c.wanted;
    GR_D3D_Shutdown();
  }
  // Without a native window the OpenGL back end cannot be had.
  setenv("GG_GPU_BACKEND", "gl", 1);
  ASSERT_TRUE(GR_D3D_Init(nullptr, kW, kH, 0));
  EXPECT_STREQ(g_pGpuSystem->Name(), "null");
  GR_D3D_Shutdown();
  os::SetWindowSystem(nullptr);
}

}  // namespace


TEST_F(PixelTest, AVectorFrameDrawsItsTrianglesWhereTheSpriteTransformPutsThem) {
  const std::vector<uint8_t> bytes = VectorTriangle(3);
  VectorData d;
  std::string fault;
  ASSERT_TRUE(VectorData_Read(bytes.data(), bytes.size(), &d, &fault)) << fault;
  // Frame -2 of 3 is frame 1: two pixels right of the origin, at (100, 50);
  // twice the size.
  EXPECT_EQ(VectorData_DrawFrame(d, -2, 0, 0, 100, 50, 2, 2, 0, 0xFFFFFF, 1), 1);
  const std::vector<uint32_t> px = Read();
  auto at = [&px](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFF; };
  // The right angle at (104, 50), the legs 20 pixels long.
  EXPECT_TRUE(Near(at(106, 52), 0xFF0000, 2)) << std::hex << at(106, 52);
  EXPECT_TRUE(Near(at(105, 65), 0xFF0000, 2)) << std::hex << at(105, 65);
  EXPECT_EQ(at(110, 48), 0u);  // above
  EXPECT_EQ(at(102, 60), 0u);  // left of the frame's offset
  EXPECT_EQ(at(120, 70), 0u);  // beyond the hypotenuse
  // Turned a quarter, the triangle leaves the quadrant right of and below
  // its position; a colour given multiplies the fill (grey halves it).
  GR_Draw_Clear(kBlack);
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 300, 300, 2, 2, 90, 0xFFFFFF, 1), 1);
  std::vector<uint32_t> turned = Read();
  int inside = 0, outside = 0;
  for (int y = 270; y < 330; ++y)
    for (int x = 270; x < 330; ++x)
      if (Near(turned[size_t(y) * kW + size_t(x)] & 0xFFFFFF, 0xFF0000, 2)) ++(x > 301 && y > 301 ? inside : outside);
  EXPECT_EQ(inside, 0);
  EXPECT_GT(outside, 100);
  GR_Draw_Clear(kBlack);
  EXPECT_EQ(VectorData_DrawFrame(d, 0, 0, 0, 100, 50, 2, 2, 0, 0x808080, 1), 1);
  turned = Read();
  EXPECT_TRUE(Near(turned[size_t(52) * kW + 102] & 0xFFFFFF, 0x7F0000, 3)) << std::hex << turned[size_t(52) * kW + 102];
  EXPECT_EQ(VectorData_DrawFrame(VectorData{}, 0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1), 0);
}

TEST_F(PixelTest, AVectorSpriteFromTheImageDrawsThroughTheSpriteDrawers) {
  VectorSprtImage image(VectorTriangle(3), 0, 0);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->kind, kSpriteVector);
  // The plain draw: frame -2 of 3 is frame 1, two pixels right of (100, 50),
  // the legs 10 pixels long.
  s->Draw(-2, 100, 50);
  std::vector<uint32_t> px = Read();
  auto at = [&px](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFF; };
  EXPECT_TRUE(Near(at(103, 51), 0xFF0000, 2)) << std::hex << at(103, 51);
  EXPECT_TRUE(Near(at(103, 55), 0xFF0000, 2)) << std::hex << at(103, 55);
  EXPECT_EQ(at(101, 52), 0u);  // left of the frame's offset
  EXPECT_EQ(at(110, 58), 0u);  // beyond the hypotenuse
  // The extended draw scales about the origin and tints.
  GR_Draw_Clear(kBlack);
  s->DrawExt(0, 200, 100, 2, 2, 0, 0x808080, 1);
  px = Read();
  EXPECT_TRUE(Near(at(201, 117), 0x7F0000, 3)) << std::hex << at(201, 117);
  EXPECT_EQ(at(199, 117), 0u);
  EXPECT_EQ(at(215, 115), 0u);
  Sprite_Free();
}
