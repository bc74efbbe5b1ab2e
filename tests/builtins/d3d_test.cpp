// The 3D family through the built-in bridge on the recording device: the
// alpha-blend switch, registration by mode, the primitive builder's colours,
// splits and repeats, and the shapes' vertex counts and texture mapping.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/prim3d.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/texture_page.h"
#include "object/function_registry.h"
#include "os/gpu_device.h"
#include "tests/builtins/device_builtins_fixture.h"

namespace {

// Frees the texture-page handles and surfaces that the block test makes, and turns g_NewFormatMode
// back off after the registration test sets it.
class D3DBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  void TearDown() override {
    TexturePage_ClearHandles();
    GR_Surface_FreeAll();
    g_NewFormatMode = false;
    DeviceBuiltinsTest::TearDown();
  }
  // The draw calls since the last clear, as "kind primitives".
  std::vector<std::string> Draws() {
    // Flushes first so batched draws reach the recording device's log. The log is cleared after
    // reading, so each call sees only the draws since the previous one.
    GraphicsFlush();
    std::vector<std::string> out;
    for (const std::string& l : log_.lines) {
      if (l.rfind("DrawPrimitiveUP ", 0) != 0) continue;
      // 16 is the length of the "DrawPrimitiveUP " prefix. The last word is the stride, which must
      // be 36 for every draw.
      const std::string rest = l.substr(16);
      out.push_back(rest.substr(0, rest.rfind(' ')));   // without the stride
      EXPECT_EQ(rest.substr(rest.rfind(' ') + 1), "36") << l;
    }
    log_.Clear();
    return out;
  }
};

TEST_F(D3DBuiltinsTest, AlphaBlendSwitchReachesTheDevice) {
  // Both names drive the same switch. The state is checked first in the render-state cache, then
  // in the log, which only receives it on a flush.
  for (const char* name : {"draw_enable_alphablend", "Kiwo_EnableAlphaBlend"}) {
    Call(name, {Num(0)});
    EXPECT_EQ(g_RenderStates.GetRenderState(kRS_BlendEnable), 0u) << name;
    log_.Clear();
    GraphicsFlush();
    bool sent = false;
    for (const std::string& l : log_.lines) sent = sent || l == "SetRenderState AlphaBlendEnable 0";
    EXPECT_TRUE(sent) << name;
    Call(name, {Num(1)});
    EXPECT_EQ(g_RenderStates.GetRenderState(kRS_BlendEnable), 1u) << name;
    log_.Clear();
    GraphicsFlush();
    sent = false;
    for (const std::string& l : log_.lines) sent = sent || l == "SetRenderState AlphaBlendEnable 1";
    EXPECT_TRUE(sent) << name;
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(D3DBuiltinsTest, TheLegacyNamesAreRegisteredOnlyInLegacyMode) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId("d3d_draw_block", &id));
  EXPECT_TRUE(Function_FindId("d3d_vertex_normal_texture_color", &id));
  EXPECT_TRUE(Function_FindId("draw_enable_alphablend", &id));
  // Re-registering with g_NewFormatMode set drops the d3d_ and draw_enable_alphablend names but
  // keeps the flush built-ins.
  Function_Free();
  g_NewFormatMode = true;
  InitGraphicsFunctions();
  EXPECT_FALSE(Function_FindId("d3d_start", &id));
  EXPECT_FALSE(Function_FindId("draw_enable_alphablend", &id));
  EXPECT_TRUE(Function_FindId("draw_flush", &id));
  EXPECT_TRUE(Function_FindId("draw_texture_flush", &id));
}

TEST_F(D3DBuiltinsTest, TheSwitchesSetTheirRenderStates) {
  EXPECT_EQ(Real("d3d_start"), 1.0);
  EXPECT_TRUE(g_3DMode);
  struct Case {
    const char* name;
    double on;
    int state;
    uint32_t value;
  } cases[] = {
      {"d3d_set_hidden", 0, kRS_ZTestEnable, 0}, {"d3d_set_hidden", 1, kRS_ZTestEnable, 1},
      {"d3d_set_culling", 1, kRS_CullMode, 2},   {"d3d_set_culling", 0, kRS_CullMode, 0},
      {"d3d_set_shading", 0, kRS_ShadeMode, 1},  {"d3d_set_shading", 1, kRS_ShadeMode, 2},
      {"d3d_set_zwriteenable", 0, kRS_ZWriteEnable, 0}, {"d3d_set_zwriteenable", 1, kRS_ZWriteEnable, 1},
      {"d3d_set_lighting", 1, kRS_Lighting, 1},  {"d3d_set_lighting", 0, kRS_Lighting, 0},
  };
  // Each switch is called with 0 or 1, and the render state must then hold the value in the table;
  // for example, culling on gives cull mode 2 and shading 0 gives shade mode 1.
  for (const Case& c : cases) {
    Call(c.name, {Num(c.on)});
    EXPECT_EQ(g_RenderStates.GetRenderState(c.state), c.value) << c.name << " " << c.on;
  }
  EXPECT_EQ(Real("d3d_end"), 1.0);
  EXPECT_FALSE(g_3DMode);
  // Hidden-surface removal only works in 3D mode.
  Call("d3d_set_hidden", {Num(1)});
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ZTestEnable), 0u);
  EXPECT_EQ(Real("draw_flush"), 0.0);
  EXPECT_EQ(Real("draw_texture_flush"), 0.0);
}

TEST_F(D3DBuiltinsTest, VertexColoursMarkTheirOrigin) {
  Call("d3d_primitive_begin", {Num(4)});
  Call("d3d_vertex_colour", {Num(0), Num(0), Num(0), Num(0), Num(1)});
  Call("d3d_vertex", {Num(0), Num(0), Num(0)});
  Call("d3d_vertex_normal_texture_color", {Num(1), Num(2), Num(3), Num(0), Num(0), Num(1), Num(0.5), Num(0.25),
                                           Num(0xFF0000), Num(0.5)});
  ASSERT_EQ(g_Prim3D.count, 3);
  // A vertex given a colour has bit 16, red's lowest bit, set, so black at alpha 1 becomes
  // 0xFF010000. A plain d3d_vertex is white with bit 0 cleared: 0xFFFFFFFE.
  EXPECT_EQ(g_Prim3D.vertices[0].colour, 0xFF010000u);
  EXPECT_EQ(g_Prim3D.vertices[1].colour, 0xFFFFFFFEu);
  // Blue 0xFF0000 at alpha 0.5: byte 127, red's lowest bit set.
  EXPECT_EQ(g_Prim3D.vertices[2].colour, 0x7F0100FFu);
  EXPECT_EQ(g_Prim3D.vertices[2].u, 0.5f);
  EXPECT_EQ(g_Prim3D.vertices[2].nz, 1.0f);
  // Ending twice draws the primitive twice (the batcher joins the lists).
  Call("d3d_primitive_end");
  Call("d3d_primitive_end");
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleList 2"}));
}

TEST_F(D3DBuiltinsTest, LongPrimitivesAreSplitSoThatTheyGoOnSeamlessly) {
  struct Case {
    int kind, vertices;
    std::vector<std::string> draws;
  } cases[] = {
      {5, 1500, {"TriangleStrip 998", "TriangleStrip 500"}},   // [A, L] and the other 500
      {6, 1500, {"TriangleFan 998", "TriangleFan 500"}},       // [F, L] and the other 500
      {4, 1500, {"TriangleList 500"}},                          // 999 and 501 vertices, joined by the batcher
      {3, 1500, {"LineStrip 999", "LineStrip 500"}},           // [L] and the other 500
  };
  // Strips, fans and line strips are cut at 1000 vertices, and the next part repeats the vertices
  // it needs to continue. A strip's first 1000 vertices give 998 triangles, and the remaining 500
  // plus 2 repeated give 500. A line strip's 1000 give 999 lines, and 500 + 1 give 500.
  for (const Case& c : cases) {
    log_.Clear();
    Call("d3d_primitive_begin", {Num(c.kind)});
    for (int i = 0; i < c.vertices; ++i) Call("d3d_vertex", {Num(i), Num(i % 7), Num(0)});
    Call("d3d_primitive_end");
    EXPECT_EQ(Draws(), c.draws) << c.kind;
  }
  // A list is cut at 999 vertices, so no triangle is split.
  Call("d3d_primitive_begin", {Num(4)});
  for (int i = 0; i < 1000; ++i) Call("d3d_vertex", {Num(i), Num(0), Num(0)});
  // The 1000th vertex (x 999) stays behind as the start of the next part.
  EXPECT_EQ(g_Prim3D.count, 1);
  EXPECT_EQ(g_Prim3D.vertices[0].x, 999.0f);
  // The fan's second part starts at its centre.
  Call("d3d_primitive_begin", {Num(6)});
  for (int i = 0; i < 1001; ++i) Call("d3d_vertex", {Num(i + 5), Num(0), Num(0)});
  // The first 1000 vertices (x 5 to 1004) are sent. The new part holds the centre 5, the last sent
  // vertex 1004, and the new vertex 1005.
  EXPECT_EQ(g_Prim3D.count, 3);
  EXPECT_EQ(g_Prim3D.vertices[0].x, 5.0f);
  EXPECT_EQ(g_Prim3D.vertices[1].x, 1004.0f);
  EXPECT_EQ(g_Prim3D.vertices[2].x, 1005.0f);
  // A kind outside 1..6 is collected but never drawn.
  Draws();
  Call("d3d_primitive_begin", {Num(9)});
  // 2500 vertices pass the cutting points twice, yet nothing reaches the device.
  for (int i = 0; i < 2500; ++i) Call("d3d_vertex", {Num(i), Num(0), Num(0)});
  Call("d3d_primitive_end");
  EXPECT_TRUE(Draws().empty());
}

TEST_F(D3DBuiltinsTest, RoundShapesClampTheirStepsAndDrawTheirStrips) {
  log_.Clear();
  // Steps 1 draws as 3: a cap fan of 5, a strip of 8, a base fan of 5.
  Call("d3d_draw_cylinder", {Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(-1), Num(1), Num(1), Num(1),
                             Num(1)});
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleFan 3", "TriangleStrip 6", "TriangleFan 3"}));
  // Open (closed 0) and asked for 500 steps, the cylinder is clamped to 128 steps: a single strip
  // of (128 + 1) x 2 = 258 vertices, or 256 triangles.
  Call("d3d_draw_cylinder", {Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(-1), Num(1), Num(1), Num(0),
                             Num(500)});
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleStrip 256"}));
  // Steps 4 give a strip of (4 + 1) x 2 = 10 vertices (8 triangles) and a closing fan of 6
  // vertices (4 triangles).
  Call("d3d_draw_cone", {Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(-1), Num(1), Num(1), Num(1),
                         Num(4)});
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleStrip 8", "TriangleFan 4"}));
  // Steps 24: 12 strips of 50 vertices.
  Call("d3d_draw_ellipsoid", {Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(-1), Num(1), Num(1), Num(24)});
  EXPECT_EQ(Draws(), std::vector<std::string>(12, "TriangleStrip 48"));
  // Ring 0 starts at the top pole; the last ring ends at the bottom one.
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[0].z, 5.0f + 5.0f * std::cos(float(11.0 * 3.1415927410125732 / 12)));
  EXPECT_NEAR(g_Prim3D.vertices[1].z, 0.0f, 1e-5);
  Call("d3d_draw_ellipsoid", {Num(0), Num(0), Num(0), Num(10), Num(10), Num(10), Num(-1), Num(1), Num(1), Num(2)});
  // Steps 2 draws as 3: two rings, the second from the equator down.
  EXPECT_EQ(Draws(), std::vector<std::string>(2, "TriangleStrip 6"));
  // That last ring starts at the equator, z 5.
  EXPECT_NEAR(g_Prim3D.vertices[0].z, 5.0f, 1e-5);
}

TEST_F(D3DBuiltinsTest, WallsAndFloorsOfNoLengthDrawNothingAndKeepTheRepeatSwitch) {
  for (bool repeat : {false, true}) {
    GR_SetTextureRepeat(repeat);
    // The wall's two ends share x and y, and the floor has no extent in x, so neither draws
    // anything.
    Call("d3d_draw_wall", {Num(3), Num(4), Num(0), Num(3), Num(4), Num(10), Num(-1), Num(1), Num(1)});
    Call("d3d_draw_floor", {Num(3), Num(0), Num(2), Num(3), Num(10), Num(2), Num(-1), Num(1), Num(1)});
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(GR_GetTextureRepeat(), repeat);
  }
  GR_SetTextureRepeat(false);
  Call("d3d_draw_wall", {Num(0), Num(0), Num(0), Num(3), Num(4), Num(10), Num(-1), Num(2), Num(1)});
  // Four corners drawn as a fan make 2 triangles.
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleFan 2"}));
  // The wall runs from (0, 0) to (3, 4) and is 5 long, so its normal is (4 / 5, -3 / 5). A
  // horizontal repeat of 2 puts u 2 on vertex 2.
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[0].nx, 0.8f);
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[0].ny, -0.6f);
  EXPECT_EQ(g_Prim3D.vertices[2].u, 2.0f);
  // Drawing does not leave the repeat switch on.
  EXPECT_FALSE(GR_GetTextureRepeat());
}

TEST_F(D3DBuiltinsTest, ABlockWithAPageEntryMapsItsFaceCornersOntoTheEntry) {
  const int32_t surface = GR_Surface_Create(64, 32, -1);
  ASSERT_GE(surface, 0);
  TexturePageEntry entry{};
  entry.sourceX = 4;
  entry.sourceY = 8;
  entry.targetW = 16;
  entry.targetH = 8;
  entry.tpage = int16_t(GR_Surface_GetTexture(surface));
  const int32_t handle = TexturePage_Handle(&entry);
  // The entry sits at (4, 8) with size 16 x 8 on a 64 x 32 surface, so each face maps u from 4 /
  // 64 to 20 / 64 and v from 8 / 32 to 16 / 32. Six faces of 6 vertices make 36, drawn as 12
  // triangles.
  Call("d3d_draw_block", {Num(0), Num(0), Num(0), Num(1), Num(1), Num(1), Num(handle), Num(1), Num(1)});
  EXPECT_EQ(Draws(), (std::vector<std::string>{"TriangleList 12"}));
  ASSERT_EQ(g_Prim3D.count, 36);
  EXPECT_EQ(g_Prim3D.textureId, entry.tpage);
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[0].u, 4.0f / 64);
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[0].v, 8.0f / 32);
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[2].u, 20.0f / 64);
  EXPECT_FLOAT_EQ(g_Prim3D.vertices[2].v, 16.0f / 32);
  EXPECT_EQ(g_Prim3D.vertices[0].z, 0.0f);
  // The first face lies at z 0 and faces -z.
  EXPECT_EQ(g_Prim3D.vertices[0].nz, -1.0f);
  // A stale id is no entry: the block draws untextured.
  Call("d3d_draw_block", {Num(0), Num(0), Num(0), Num(1), Num(1), Num(1), Num(9999), Num(1), Num(1)});
  EXPECT_EQ(g_Prim3D.textureId, -1);
  // Untextured, vertex 2's u is the horizontal repeat, 1.
  EXPECT_EQ(g_Prim3D.vertices[2].u, 1.0f);
}

}  // namespace
