// The graphics family through the built-in bridge, on the recording device:
// drawing state and colours, shapes, sprite and background drawing, surfaces
// and textures.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/size_limits.h"
#include "files/loadsave.h"
#include "gfx/background.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/code_main.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/world_iface.h"
#include "os/gpu_device.h"
#include "tests/builtins/device_builtins_fixture.h"
#include "tests/gfx/sprite_image.h"
#include "tests/gfx/vector_record.h"

namespace {

// Draws through the built-in bridge land in g_Batch, so each test checks the vertices still
// pending there. Tests call GraphicsFlush between draws so that a later Pending() holds only what
// the next call wrote.
class DrawBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  void SetUp() override {
    DeviceBuiltinsTest::SetUp();
    // A fixed circle precision keeps the vertex counts of round shapes the same from test to test,
    // whatever an earlier test set.
    GR_Draw_SetCirclePrecision(24);
  }
  void TearDown() override {
    // Sprites, texture page handles and surfaces are reset before the base teardown, so a test
    // that loaded sprites or made surfaces leaves none behind for the next.
    Sprite_Init();
    TexturePage_ClearHandles();
    GR_Surface_FreeAll();
    DeviceBuiltinsTest::TearDown();
  }
  // Copies the pending batch as an array of V, and vertexCount counts vertices of that layout. The
  // caller must pick the vertex type the last draw used, as the tests below do: VertexPC for lines
  // and vector shapes, VertexPCT for textured sprites.
  template <class V = VertexPCT>
  std::vector<V> Pending() const {
    const V* v = reinterpret_cast<const V*>(g_Batch.base);
    return std::vector<V>(v, v + g_Batch.vertexCount);
  }
  // Three frames of distinct colours, so that each has its own page entry.
  void LoadSprites() {
    texture_packer::SpriteSettings s;
    s.name = "spr_three";
    s.frames = {SolidImage(4, 4, 0xFFFF0000), SolidImage(4, 4, 0xFF00FF00), SolidImage(4, 4, 0xFF0000FF)};
    // The frames are packed into one sprite image first; a failed pack or load stops this helper
    // and fails the test with the loader's message.
    ASSERT_TRUE(BuildSpriteImage({s}, 64, &image_));
    std::string fault;
    ASSERT_TRUE(LoadSpriteImage(&image_, true, &fault)) << fault;
    // The loaded sprite is taken as index 0. The flush empties the batch so tests start with no
    // pending vertices.
    sprite_ = Sprite_Data(0);
    ASSERT_NE(sprite_, nullptr);
    GraphicsFlush();
  }
  // The vertices one frame of the sprite writes when drawn directly.
  std::vector<VertexPCT> Direct(int32_t frame, float x, float y) {
    // Flushing before and after keeps the returned vertices to this one draw, and leaves the batch
    // empty for the built-in call they are compared with.
    GraphicsFlush();
    sprite_->Draw(frame, x, y);
    std::vector<VertexPCT> v = Pending();
    GraphicsFlush();
    return v;
  }
  static bool SameUVs(const std::vector<VertexPCT>& a, const std::vector<VertexPCT>& b) {
    // Two empty vertex lists never count as equal, so a draw that wrote nothing cannot pass as the
    // same frame. Colours are not compared, only positions and texture coordinates.
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].u != b[i].u || a[i].v != b[i].v || a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
  }

  SpriteImage image_;
  CSprite* sprite_ = nullptr;
};

// ---- state and colours ----

TEST_F(DrawBuiltinsTest, AlphaIsClampedStoredAsAByteAndKeptBySetColour) {
  // Alpha outside 0..1 is clamped: 2 reads back as 1 and -1 as 0.
  Call("draw_set_alpha", {Num(2)});
  EXPECT_EQ(Real("draw_get_alpha"), 1.0);
  Call("draw_set_alpha", {Num(-1)});
  EXPECT_EQ(Real("draw_get_alpha"), 0.0);
  Call("draw_set_alpha", {Num(0.5)});
  // 0.5 is kept as a byte: 0.5 * 255 = 127.5 is stored as 127, and 127 / 255 reads back as about
  // 0.498.
  EXPECT_DOUBLE_EQ(Real("draw_get_alpha"), 0.4980392158031464);
  // Setting the colour replaces only the colour; the byte alpha from the previous call stays.
  Call("draw_set_color", {Num(255)});
  EXPECT_EQ(Real("draw_get_colour"), 255.0);
  EXPECT_DOUBLE_EQ(Real("draw_get_alpha"), 0.4980392158031464);
  // The device word holds alpha in the top byte and the script's red (255, its low byte) in bits
  // 16 to 23, so the word reads 0x7F alpha and 0xFF red.
  EXPECT_EQ(g_DrawColour, 0x7FFF0000u);
}

TEST_F(DrawBuiltinsTest, ColourConversions) {
  // Each case names a built-in and its three arguments; a negative expected value marks the case
  // whose answer is checked against another call instead.
  struct Case {
    const char* name;
    double a, b, c;
    double expected;
  } cases[] = {
      {"make_colour_rgb", 255, 255, 255, 16777215},
      {"make_color_rgb", 256, 0, 0, 256},
      {"make_colour", 1, 2, 3, 1 + 2 * 256 + 3 * 65536},
      {"make_colour_hsv", 0, 255, 255, 255},
      {"make_color_hsv", 85, 255, 255, 65280},
      {"make_colour_hsv", 255, 255, 255, 255},
      {"make_colour_hsv", 300, 255, 255, -1},  // compared below with h = 44
      {"merge_colour", 0, 0xFFFFFF, 0.5, 0x808080},
      {"merge_color", 0, 0xFFFFFF, 2, 0xFEFEFE},
  };
  // Red 256 gives 256 because components are not masked, so it reads as green 1. Hue 255 matches
  // hue 0, and hue 300 matches hue 44 (300 - 256). Merging black and white at 0.5 gives 0x808080.
  for (const Case& c : cases) {
    const double got = Real(c.name, {Num(c.a), Num(c.b), Num(c.c)});
    // A non-negative expected value is compared directly; the one negative case is checked against
    // make_colour_hsv with hue 44.
    if (c.expected >= 0) {
      EXPECT_EQ(got, c.expected) << c.name << " " << c.a << "," << c.b << "," << c.c;
    }
    else EXPECT_EQ(got, Real("make_colour_hsv", {Num(44), Num(255), Num(255)}));
  }
  // A negative colour answers -1 for its channel rather than a masked byte.
  EXPECT_EQ(Real("colour_get_red", {Num(-1)}), -1.0);
  // 0xFF0000 is blue in the script's layout, so blue is 255; 0x00AB00 gives green 0xAB = 171.
  EXPECT_EQ(Real("color_get_blue", {Num(0xFF0000)}), 255.0);
  EXPECT_EQ(Real("colour_get_green", {Num(0x00AB00)}), 171.0);
  // Red (255) has hue 0 and value 255, grey 0x808080 has no saturation, and green 65280 has hue
  // 85, the same hue make_color_hsv took above.
  EXPECT_EQ(Real("colour_get_hue", {Num(255)}), 0.0);
  EXPECT_EQ(Real("colour_get_value", {Num(255)}), 255.0);
  EXPECT_EQ(Real("colour_get_saturation", {Num(0x808080)}), 0.0);
  EXPECT_EQ(Real("color_get_hue", {Num(65280)}), 85.0);
  // The native MakeColour agrees with the built-in on an unmasked red of 256.
  EXPECT_EQ(MakeColour(256, 0, 0), 256);
}

TEST_F(DrawBuiltinsTest, StateSettersReachTheDevice) {
  // Circle precision is capped: 100 comes back as 64, and 7 as 4.
  Call("draw_set_circle_precision", {Num(100)});
  EXPECT_EQ(g_CirclePrecision, 64);
  Call("draw_set_circle_precision", {Num(7)});
  EXPECT_EQ(g_CirclePrecision, 4);
  Call("draw_set_alpha_test", {Num(1)});
  EXPECT_EQ(Real("draw_get_alpha_test"), 1.0);
  Call("draw_set_alpha_test_ref_value", {Num(40)});
  EXPECT_EQ(Real("draw_get_alpha_test_ref_value"), 40.0);
  Call("draw_set_alpha_test", {Num(0)});
  EXPECT_EQ(Real("draw_get_alpha_test"), 0.0);
  // The SWF anti-alias level is clamped to 0..1, while draw_enable_swf_aa and
  // draw_enable_drawevent set their flags directly.
  Call("draw_set_swf_aa_level", {Num(3)});
  EXPECT_EQ(Real("draw_get_swf_aa_level"), 1.0);
  Call("draw_set_swf_aa_level", {Num(-3)});
  EXPECT_EQ(Real("draw_get_swf_aa_level"), 0.0);
  Call("draw_enable_swf_aa", {Num(1)});
  EXPECT_TRUE(g_VectorSpriteAA);
  Call("draw_enable_swf_aa", {Num(0)});
  EXPECT_FALSE(g_VectorSpriteAA);
  Call("draw_enable_drawevent", {Num(0)});
  EXPECT_FALSE(g_AutomaticDrawing);
  Call("draw_enable_drawevent", {Num(1)});
  EXPECT_TRUE(g_AutomaticDrawing);
  // Blend mode 1 sets the destination blend state to 2; the _ext form writes source and
  // destination blend from its two arguments, in that order.
  Call("draw_set_blend_mode", {Num(1)});
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_DestBlend), 2u);
  Call("draw_set_blend_mode_ext", {Num(2), Num(1)});
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_SrcBlend), 2u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_DestBlend), 1u);
  // Mode 0 restores normal blending, so this test does not leave the render state in mode 2.
  Call("draw_set_blend_mode", {Num(0)});
}

TEST_F(DrawBuiltinsTest, RoomPointsReachTheWindowThroughTheView) {
  // The view shows 320 x 240 room pixels in a 640 x 480 port, a scale of 2.
  RoomViewVars view{};
  view.xview = 100;
  view.yview = 50;
  view.wview = 320;
  view.hview = 240;
  view.xport = 10;
  view.yport = 20;
  view.wport = 640;
  view.hport = 480;
  int32_t wx = 0, wy = 0;
  // (110 - 100) * 2 + 10 = 30 and (60 - 50) * 2 + 20 = 40.
  View_RoomToWindow(&view, 110, 60, &wx, &wy);
  EXPECT_EQ(wx, 30);
  EXPECT_EQ(wy, 40);
  // A half turn maps the view's top-left corner onto the port's bottom right.
  view.angle = 180;
  // The port's bottom right is (10 + 640, 20 + 480) = (650, 500).
  View_RoomToWindow(&view, 100, 50, &wx, &wy);
  EXPECT_EQ(wx, 650);
  EXPECT_EQ(wy, 500);
  // With no view the room point is only rounded: 12.6 to 13, 3.2 to 3.
  View_RoomToWindow(nullptr, 12.6f, 3.2f, &wx, &wy);
  EXPECT_EQ(wx, 13);
  EXPECT_EQ(wy, 3);
  // A view of zero width is treated like no view and gives the same rounded 13.
  view.wview = 0;
  View_RoomToWindow(&view, 12.6f, 3.2f, &wx, &wy);
  EXPECT_EQ(wx, 13);
}

// ---- shapes and primitives ----

TEST_F(DrawBuiltinsTest, HealthbarDrawsNothingAtZeroAndAFullBarInMaxColourAbove100) {
  // An amount of 0, the fifth argument, draws nothing. The last two arguments are 0, so only the
  // bar itself is expected, which lets every vertex below be checked for one colour.
  Call("draw_healthbar", {Num(0), Num(0), Num(100), Num(10), Num(0), Num(0), Num(255), Num(0xFF00), Num(0),
                          Num(0), Num(0)});
  EXPECT_EQ(g_Batch.vertexCount, 0);
  // An amount of 150 is past 100, so the bar is full and reaches the right edge at x 100.
  Call("draw_healthbar", {Num(0), Num(0), Num(100), Num(10), Num(150), Num(0), Num(255), Num(0xFF00), Num(0),
                          Num(0), Num(0)});
  std::vector<VertexPCT> v = Pending();
  ASSERT_FALSE(v.empty());
  float maxX = 0;
  for (const VertexPCT& p : v) {
    EXPECT_EQ(p.colour, 0xFF00FF00u);  // maxcol green, full alpha
    maxX = std::max(maxX, p.x);
  }
  EXPECT_GE(maxX, 100.0f);
}

TEST_F(DrawBuiltinsTest, ShapesUseTheirFlagsAndColours) {
  // A nonzero last argument draws the rounded rectangle as an outline, which goes out as a line
  // strip.
  Call("draw_roundrect_ext", {Num(0), Num(0), Num(40), Num(30), Num(8), Num(8), Num(0.3)});
  EXPECT_EQ(g_Batch.kind, kPrimLineStrip);
  GraphicsFlush();
  // Alpha 0.5 is the byte 0x7F. Each end of the line takes its own colour: 255 (red) at the start
  // and 0xFF0000 (blue) at the end, shown in the device word's order.
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_line_colour", {Num(0), Num(0), Num(10), Num(0), Num(255), Num(0xFF0000)});
  // Lines carry no texture coordinates, so the batch is read as VertexPC.
  std::vector<VertexPC> v = Pending<VertexPC>();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  EXPECT_EQ(v[1].colour, 0x7F0000FFu);
  GraphicsFlush();
  // Corners given in reverse with outline 0 still give a filled rectangle: two triangles, six
  // vertices.
  Call("draw_rectangle", {Num(10), Num(10), Num(0), Num(0), Num(0)});
  EXPECT_EQ(g_Batch.vertexCount, 6);
}

TEST_F(DrawBuiltinsTest, UserPrimitiveNeedsOneWholePrimitive) {
  // Kind 4 here needs three vertices for one primitive; two vertices are dropped at the end and
  // nothing is drawn.
  Call("draw_primitive_begin", {Num(4)});
  Call("draw_vertex", {Num(0), Num(0)});
  Call("draw_vertex", {Num(10), Num(0)});
  Call("draw_primitive_end");
  EXPECT_EQ(g_Batch.vertexCount, 0);
  Call("draw_primitive_begin", {Num(4)});
  Call("draw_vertex", {Num(0), Num(0)});
  // The second vertex takes its own colour, 255 with alpha 1, and so reads 0xFFFF0000 in the
  // device word.
  Call("draw_vertex_colour", {Num(10), Num(0), Num(255), Num(1)});
  Call("draw_vertex", {Num(0), Num(10)});
  Call("draw_primitive_end");
  std::vector<VertexPCT> v = Pending();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1].colour, 0xFFFF0000u);
  // 12345 names no texture, so starting a textured primitive with it reports.
  Call("draw_primitive_begin_texture", {Num(4), Num(12345)});
  EXPECT_TRUE(errors.Reported("Illegal texture supplied."));
}

// ---- sprites and backgrounds ----

TEST_F(DrawBuiltinsTest, MissingSpriteOrBackgroundReportsAndDrawsNothing) {
  // Only one sprite is loaded, index 0, so 7 and -1 name nothing.
  LoadSprites();
  Call("draw_sprite", {Num(7), Num(0), Num(0), Num(0)});
  // TakeError is searched rather than compared, so the message may carry more text around it.
  EXPECT_EQ(TakeError().find("Trying to draw non-existing sprite.") != std::string::npos, true);
  Call("draw_sprite_ext", {Num(-1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)});
  EXPECT_TRUE(errors.Reported("Trying to draw non-existing sprite."));
  // No background has been added, so index 3 names nothing. None of the three calls leaves
  // vertices behind, and the last result is undefined.
  Call("draw_background", {Num(3), Num(0), Num(0)});
  EXPECT_TRUE(errors.Reported("Trying to draw non-existing background."));
  EXPECT_EQ(g_Batch.vertexCount, 0);
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(DrawBuiltinsTest, SubimageWrapsAndNegativeTakesTheInstancesFrame) {
  LoadSprites();
  // Frames 0 and 2 must differ for the checks below to tell frames apart.
  const std::vector<VertexPCT> frame0 = Direct(0, 20, 30), frame2 = Direct(2, 20, 30);
  ASSERT_FALSE(SameUVs(frame0, frame2));
  // Subimage 5 of a three-frame sprite wraps to 5 mod 3 = 2.
  Call("draw_sprite", {Num(0), Num(5), Num(20), Num(30)});
  EXPECT_TRUE(SameUVs(Pending(), frame2));
  GraphicsFlush();

  CInstance inst(0, 0, 100001, 0, false);
  // A negative subimage takes the instance's image_index; 2.7 selects frame 2, as the checks show.
  inst.image_index = 2.7f;
  ASSERT_NE(g_FastPaths.drawSprite, nullptr);
  ASSERT_NE(g_FastPaths.drawSpriteExt, nullptr);
  // The fast paths are called directly with -4 and -1; both fall back to the instance's frame, not
  // to a wrapped negative.
  g_FastPaths.drawSprite(&inst, 0, -4, 20, 30);
  EXPECT_TRUE(SameUVs(Pending(), frame2));
  GraphicsFlush();
  g_FastPaths.drawSpriteExt(&inst, 0, -1, 20, 30, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(SameUVs(Pending(), frame2));
  GraphicsFlush();

  // draw_self: the instance's own alpha and blend, whatever the drawing alpha.
  GR_Draw_SetAlpha(1.0f);
  inst.sprite_index = 0;
  inst.image_index = 0;
  inst.image_alpha = 0.5f;
  // image_blend 255 is red and image_alpha 0.5 is the byte 0x7F, so the first vertex reads
  // 0x7FFF0000 even though the drawing alpha is 1.
  inst.image_blend = 255;
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("draw_self", &id));
  // draw_self takes no arguments; it is called through Builtin_Call with the instance as both self
  // and other.
  Builtin_Call(&inst, &inst, &result, 0, id, nullptr);
  std::vector<VertexPCT> v = Pending();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  GraphicsFlush();
  // Taken unchanged: -1 is the last frame.
  Call("draw_sprite_pos", {Num(0), Num(-1), Num(0), Num(0), Num(4), Num(0), Num(4), Num(4), Num(0), Num(4), Num(1)});
  std::vector<VertexPCT> pos = Pending();
  ASSERT_FALSE(pos.empty());
  // The smallest u over each draw's vertices is compared, since draw_sprite_pos places the four
  // corners freely and its positions differ from the direct draw.
  float minU = 2, minU2 = 2;
  for (const VertexPCT& p : pos) minU = std::min(minU, p.u);
  for (const VertexPCT& p : frame2) minU2 = std::min(minU2, p.u);
  EXPECT_EQ(minU, minU2);
}

TEST_F(DrawBuiltinsTest, BackgroundDrawsWithTheCurrentAlphaOrItsOwnColour) {
  const int32_t index = Background_AddNew();
  // A plain 8 x 4 white background is enough to check width and colour.
  Background_Data(index)->CreateColour(8, 4, 0xFFFFFF, true);
  GraphicsFlush();
  // With alpha 0.5 the background's vertices carry 0x7F in the top byte; drawn at x 10, its right
  // edge is 10 + 8 = 18.
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_background", {Num(index), Num(10), Num(20)});
  std::vector<VertexPCT> v = Pending();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].colour >> 24, 0x7Fu);
  float maxX = 0;
  for (const VertexPCT& p : v) maxX = std::max(maxX, p.x);
  EXPECT_FLOAT_EQ(maxX, 18.0f);
  GraphicsFlush();
  // The _ext form uses its own colour and alpha, here 255 (red) and 1, instead of the current
  // drawing alpha.
  Call("draw_background_ext", {Num(index), Num(0), Num(0), Num(1), Num(1), Num(0), Num(255), Num(1)});
  v = Pending();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  EXPECT_EQ(TakeError(), "");
  // The background added by this test is freed before it ends.
  Background_Free();
}

TEST_F(DrawBuiltinsTest, StretchedSpriteWithNoWidthDrawsNothing) {
  LoadSprites();
  // A width of 0 or -5 gives nothing to stretch over, so no vertices are written; a width of 16
  // draws.
  Call("draw_sprite_stretched", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(10)});
  Call("draw_sprite_stretched", {Num(0), Num(0), Num(0), Num(0), Num(-5), Num(10)});
  EXPECT_EQ(g_Batch.vertexCount, 0);
  Call("draw_sprite_stretched", {Num(0), Num(0), Num(0), Num(0), Num(16), Num(10)});
  EXPECT_GT(g_Batch.vertexCount, 0);
  EXPECT_EQ(TakeError(), "");
}

// ---- surfaces and textures ----

TEST_F(DrawBuiltinsTest, SurfaceLifecycleAndChecks) {
  // A zero side reports a message; a negative side returns -1, and its message is taken and
  // discarded.
  Call("surface_create", {Num(0), Num(10)});
  EXPECT_TRUE(errors.Reported("Can't create a surface with either a width or height of 0"));
  EXPECT_EQ(Real("surface_create", {Num(-1), Num(10)}), -1.0);
  TakeError();
  const double id = Real("surface_create", {Num(32), Num(16)});
  ASSERT_GE(id, 0.0);
  EXPECT_EQ(Real("surface_exists", {Num(id)}), 1.0);
  EXPECT_EQ(Real("surface_get_width", {Num(id)}), 32.0);
  EXPECT_EQ(Real("surface_get_height", {Num(id)}), 16.0);
  // The texture comes back as a pointer value, not a number.
  EXPECT_EQ(Call("surface_get_texture", {Num(id)}).kind, uint32_t(VALUE_PTR));

  // Setting a target returns 1. The first reset returns 1, and a second one, with no target left,
  // returns 0. Target index 4 is refused with 0.
  EXPECT_EQ(Real("surface_set_target", {Num(id)}), 1.0);
  EXPECT_EQ(Real("surface_reset_target"), 1.0);
  EXPECT_EQ(Real("surface_reset_target"), 0.0);
  EXPECT_EQ(Real("surface_set_target_ext", {Num(4), Num(id)}), 0.0);

  // Sides of 0 or 8193 are refused with the same message and an undefined result; 20 x 10 succeeds
  // and the width follows.
  Call("surface_resize", {Num(id), Num(0), Num(10)});
  EXPECT_TRUE(errors.Reported("Invalid surface dimensions"));
  Call("surface_resize", {Num(id), Num(8193), Num(10)});
  EXPECT_TRUE(errors.Reported("Invalid surface dimensions"));
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Real("surface_resize", {Num(id), Num(20), Num(10)}), 1.0);
  EXPECT_EQ(Real("surface_get_width", {Num(id)}), 20.0);

  // After freeing, the id answers 0 for existence and -1 for its width, and every use of it
  // reports.
  Call("surface_free", {Num(id)});
  EXPECT_EQ(Real("surface_exists", {Num(id)}), 0.0);
  EXPECT_EQ(Real("surface_get_width", {Num(id)}), -1.0);
  Call("surface_resize", {Num(id), Num(20), Num(10)});
  EXPECT_TRUE(errors.Reported("Surface does not exist"));
  // draw_surface and surface_getpixel both take the id followed by two numbers, so one argument
  // list serves both.
  const char* users[] = {"draw_surface", "surface_getpixel"};
  for (const char* name : users) {
    Call(name, {Num(id), Num(0), Num(0)});
    EXPECT_TRUE(errors.Reported("Trying to use non-existing surface.")) << name;
  }
  // Copying a freed surface onto itself reports and draws nothing.
  Call("surface_copy", {Num(id), Num(0), Num(0), Num(id)});
  EXPECT_TRUE(errors.Reported("Trying to use non-existing surface."));
  EXPECT_EQ(g_Batch.vertexCount, 0);
  // The extended create is not supported: it reports and returns -1.
  Call("surface_create_ext", {Str("x"), Num(1), Num(1)});
  EXPECT_TRUE(errors.Reported("surface_create_ext() not supported"));
  EXPECT_EQ(result.val, -1.0);
}

// surface_copy_part on the device that keeps its targets' pixels in memory:
// the part clipped to both surfaces arrives, the rest of the destination
// stays; a copy within one surface goes the read-back way.
TEST_F(DrawBuiltinsTest, SurfaceCopyPartMovesTheClippedPart) {
  // The surfaces are small so the whole expected picture can be built by hand.
  constexpr int kW = 8, kH = 4;
  struct Case {
    const char* what;
    int x, y, sx, sy, w, h;
    bool same;
  };
  // Each case gives destination x and y, source x and y, width and height, and whether source and
  // destination are one surface.
  const Case cases[] = {
      {"inside", 2, 1, 1, 0, 4, 2, false},
      {"source left of its edge", 0, 0, -2, 1, 5, 2, false},
      {"past the destination's corner", 6, 3, 0, 0, 8, 4, false},
      {"nothing left", 9, 0, 0, 0, 4, 4, false},
      {"within one surface", 3, 0, 0, 1, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t src = int32_t(Real("surface_create", {Num(kW), Num(kH)}));
    // In the same-surface case dst is src, so only one surface is made and freed.
    const int32_t dst = c.same ? src : int32_t(Real("surface_create", {Num(kW), Num(kH)}));
    std::vector<uint32_t> from(kW * kH), to(kW * kH);
    // Source pixels hold n + 1 and destination pixels 0x800000 | n, both opaque. Their bits 16 to
    // 23 differ, so no source pixel equals any destination pixel and a copied pixel can be told
    // from a kept one.
    for (int n = 0; n < kW * kH; ++n) from[size_t(n)] = 0xFF000000u | uint32_t(n + 1);
    // Within one surface the destination starts as the source itself.
    for (int n = 0; n < kW * kH; ++n) to[size_t(n)] = c.same ? from[size_t(n)] : 0xFF800000u | uint32_t(n);
    // Each surface's texture is made ready, locked, filled row by row and unlocked. In the
    // same-surface case both entries name one surface holding the same words.
    for (const auto& [id, words] : {std::make_pair(src, &from), std::make_pair(dst, &to)}) {
      NativeTexture* t = GR_Surface_GetNative(id);
      ASSERT_NE(t, nullptr);
      NativeTexture_Prepare(t);
      int pitch = 0;
      uint8_t* bytes = static_cast<uint8_t*>(g_pGpuDevice->LockRect(t->texture, &pitch, 0));
      ASSERT_NE(bytes, nullptr);
      // Rows are placed by the lock's pitch, which may be wider than kW * 4 bytes.
      for (int row = 0; row < kH; ++row)
        std::memcpy(bytes + size_t(row) * size_t(pitch), words->data() + row * kW, kW * 4);
      g_pGpuDevice->UnlockRect(t->texture);
    }
    // The expected picture: the source's part, clipped as the call clips it.
    std::vector<uint32_t> expected = to;
    // Inside: source (1,0)..(4,1) lands at (2,1)..(5,2). Source left of its edge: the first two
    // columns have fx < 0 and are skipped. Past the corner: only (6,3) and (7,3) receive pixels.
    // Nothing left: x 9 lies wholly outside an 8-wide surface. Within one: source columns 0..2 and
    // destination columns 3..5 do not overlap.
    for (int row = 0; row < c.h; ++row)
      for (int col = 0; col < c.w; ++col) {
        const int fx = c.sx + col, fy = c.sy + row, tx = c.x + col, ty = c.y + row;
        if (fx >= 0 && fy >= 0 && fx < kW && fy < kH && tx >= 0 && ty >= 0 && tx < kW && ty < kH)
          expected[size_t(ty * kW + tx)] = from[size_t(fy * kW + fx)];
      }
    // The destination comes first with its position, then the source and its rectangle.
    Call("surface_copy_part", {Num(dst), Num(c.x), Num(c.y), Num(src), Num(c.sx), Num(c.sy), Num(c.w), Num(c.h)});
    EXPECT_EQ(TakeError(), "");
    std::vector<uint32_t> got(kW * kH);
    // The destination is read back whole and compared pixel by pixel, so pixels outside the copied
    // part must keep their values.
    ASSERT_EQ(g_pGpuDevice->ReadPixels(GR_Surface_GetNative(dst)->texture, 0, 0, kW, kH, got.data()), os::kGpuOk);
    EXPECT_EQ(got, expected);
    Call("surface_free", {Num(src)});
    if (!c.same) Call("surface_free", {Num(dst)});
  }
}

TEST_F(DrawBuiltinsTest, UVsOfAFrameOnItsPage) {
  LoadSprites();
  // Frame 1's page entry gives the expected coordinates, measured against its page's size.
  const TexturePageEntry* e = sprite_->pageEntries[1];
  ASSERT_NE(e, nullptr);
  const NativeTexture* page = Texture_Get(e->tpage);
  ASSERT_NE(page, nullptr);
  const RValue& r = Call("sprite_get_uvs", {Num(0), Num(1)});
  ASSERT_EQ(r.kind, uint32_t(VALUE_ARRAY));
  ASSERT_EQ(r.pRefArray->rows[0].length, 8);
  const RValue* items = r.pRefArray->rows[0].items;
  // The first value is the left u, sourceX over the page width; the fourth is the bottom v,
  // (sourceY + targetH) over the page height.
  EXPECT_FLOAT_EQ(float(items[0].val), float(e->sourceX) / float(page->width));
  EXPECT_FLOAT_EQ(float(items[3].val), float(e->sourceY + e->targetH) / float(page->height));
  EXPECT_EQ(items[6].val, 1.0);
  // No page entry: the whole texture.
  const RValue& whole = Call("texture_get_uvs", {Num(-1)});
  ASSERT_EQ(whole.kind, uint32_t(VALUE_ARRAY));
  // Texture -1 has no page entry, so the whole range 0..1 comes back, given twice in the eight
  // values.
  const double expected[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(whole.pRefArray->rows[0].items[i].val, expected[i]) << i;
  // No background exists, so index 4 reports and the result is undefined.
  Call("background_get_uvs", {Num(4), Num(0)});
  EXPECT_TRUE(errors.Reported("Trying to get texture from non-existing background."));
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(DrawBuiltinsTest, TextureSettingsAndGlobalScale) {
  // 8 is a power of two and passes silently; 12 is not and reports; 1 puts the scale back.
  Call("texture_global_scale", {Num(8)});
  EXPECT_EQ(TakeError(), "");
  Call("texture_global_scale", {Num(12)});
  EXPECT_TRUE(errors.Reported("texture global scale needs to be a positive power of 2 integer"));
  Call("texture_global_scale", {Num(1)});
  // Interpolation is read back through the native getter.
  Call("texture_set_interpolation", {Num(1)});
  EXPECT_TRUE(GR_GetTextureInterpolation());
  Call("texture_set_interpolation", {Num(0)});
  EXPECT_FALSE(GR_GetTextureInterpolation());
  Call("texture_set_repeat_ext", {Num(9), Num(1)});  // no such stage: ignored
  Call("texture_preload", {Num(-5)});  // no texture: nothing to load
  // An unknown texture's priority is set without a message, as are the two calls above.
  Call("texture_set_priority", {Num(99999), Num(1)});
  EXPECT_EQ(TakeError(), "");
  // Texture -1 does not exist, yet its width answers 1.
  EXPECT_EQ(Real("texture_exists", {Num(-1)}), 0.0);
  EXPECT_EQ(Real("texture_get_width", {Num(-1)}), 1.0);
  // No sprite is loaded in this test, so 5 reports.
  Call("sprite_get_texture", {Num(5), Num(0)});
  EXPECT_TRUE(errors.Reported("Trying to get texture from non-existing sprite."));
  EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED));
}

}  // namespace

namespace {

TEST_F(DrawBuiltinsTest, AVectorSpriteDrawsItsFrameAndAnswersCollisionShape) {
  // VectorTriangle(2) builds a vector image that loads as sprite 0; a failed load ends the test
  // with its message.
  VectorSprtImage image(VectorTriangle(2), 0, 0);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  GraphicsFlush();
  // Frame 1 places the triangle two pixels right of (100, 50).
  Call("draw_sprite", {Num(0), Num(1), Num(100), Num(50)});
  const std::vector<VertexPC> v = Pending<VertexPC>();
  ASSERT_EQ(v.size(), 3u);
  // The three corners are a right triangle with legs of 10, its right angle at (102, 50).
  const float expected[3][2] = {{102, 50}, {112, 50}, {102, 60}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(v[i].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(v[i].y, expected[i][1], 1e-3) << i;
    EXPECT_EQ(v[i].colour, 0xFEFE0000u) << i;  // red 255 times white 255, shifted down by 8
  }
  GraphicsFlush();
  // collision_shape takes the sprite, shape 5 and position (100, 50), then three more numbers and
  // the point to test; it answers 1 when the point lies in the shape.
  auto shape = [this](double sprite, double px, double py) {
    return Real("collision_shape",
                {Num(sprite), Num(5), Num(100), Num(50), Num(0), Num(1), Num(1), Num(px), Num(py)});
  };
  // The triangle holds the points with dx + dy <= 10 from (102, 50): (102, 52) gives 0 + 2 and is
  // inside, (109, 58) gives 7 + 8 = 15 and is outside.
  EXPECT_EQ(shape(0, 102, 52), 1.0);
  EXPECT_EQ(shape(0, 109, 58), 0.0);
  EXPECT_EQ(shape(7, 102, 52), 0.0);  // no such sprite
  // The vector sprite is freed before the fixture's own cleanup.
  Sprite_Free();
}

}  // namespace

namespace {

// draw_shape (sprite, shape, depth, clip depth, x, y, xscale, yscale, angle,
// colour 1, colour 2, alpha) places shape 5 at (100, 50) twice the size;
// colour 2 and the alpha add.
TEST_F(DrawBuiltinsTest, DrawShapeDrawsOneShapeAndKeepsClipsOpenUntilTheSequenceEnds) {
  VectorSprtImage image(VectorTriangle(2), 0, 0);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  GraphicsFlush();
  // Each call draws on sprite 0 at (100, 50) with scale 2, angle 0, colour 1 white and alpha 1;
  // only the shape id, depth, clip depth and colour 2 vary.
  auto shape = [this](double id, double depth, double clip, double colour2) {
    Call("draw_shape", {Num(0), Num(id), Num(depth), Num(clip), Num(100), Num(50), Num(2), Num(2), Num(0),
                        Num(0xFFFFFF), Num(colour2), Num(1)});
  };
  // Shape 5 at twice the size has legs of 20, so its corners are (100,50), (120,50) and (100,70).
  shape(5, 1, 0, 0);
  std::vector<VertexPC> v = Pending<VertexPC>();
  ASSERT_EQ(v.size(), 3u);
  const float expected[3][2] = {{100, 50}, {120, 50}, {100, 70}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(v[i].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(v[i].y, expected[i][1], 1e-3) << i;
    EXPECT_EQ(v[i].colour, 0xFFFD0000u) << i;
  }
  GraphicsFlush();
  // A colour 2 of 0x00FF00 adds green, so the word becomes 0xFFFDFF00 while red stays 0xFD.
  shape(5, 1, 0, 0x00FF00);
  v = Pending<VertexPC>();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].colour, 0xFFFDFF00u);
  GraphicsFlush();
  // Nothing for shapes, sprites or texts that draw nothing.
  shape(6, 1, 0, 0);
  // Sprite 9 does not exist.
  Call("draw_shape", {Num(9), Num(5), Num(1), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0), Num(0),
                      Num(1)});
  // draw_shape_string with "AB" writes no vertices either.
  Call("draw_shape_string", {Num(0), Num(5), Str("AB"), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0), Num(0),
                             Num(1)});
  EXPECT_EQ(Pending<VertexPC>().size(), 0u);
  // A clip stays open across calls: the stencil tests what it wrote.
  shape(-1, 0, 0, 0);
  // Id -1 starts a sequence. Shape 5 at depth 1 with clip depth 4 then opens one clip, turning on
  // the stencil with reference 1.
  shape(5, 1, 4, 0);
  EXPECT_EQ(Sprite_OpenShapeClips(), 1);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 1u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilRef), 1u);
  shape(5, 6, 0, 0);  // deeper than the clip: closes it first
  EXPECT_EQ(Sprite_OpenShapeClips(), 0);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 0u);
  // Id -2 ends the sequence: it closes the open clip, turns the stencil off, zeroes its reference
  // and sets the colour write mask to 15.
  shape(5, 1, 4, 0);
  shape(-2, 0, 0, 0);
  EXPECT_EQ(Sprite_OpenShapeClips(), 0);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilRef), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 15u);
  // Clips beyond the limit are not opened (nor drawn); the end closes all.
  shape(-1, 0, 0, 0);
  // SPRITE_SHAPE_CLIP_LIMIT clips are opened; the flush drops their vertices so the next call's
  // vertices are seen alone.
  for (int32_t i = 0; i < SPRITE_SHAPE_CLIP_LIMIT; ++i) shape(5, 1, 100, 0);
  GraphicsFlush();
  // One more clip past the limit is neither opened nor drawn: the count and the stencil reference
  // stay at the limit and no vertices are pending.
  shape(5, 1, 100, 0);
  EXPECT_EQ(Sprite_OpenShapeClips(), SPRITE_SHAPE_CLIP_LIMIT);
  EXPECT_EQ(Pending<VertexPC>().size(), 0u);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilRef), uint32_t(SPRITE_SHAPE_CLIP_LIMIT));
  shape(-2, 0, 0, 0);
  EXPECT_EQ(Sprite_OpenShapeClips(), 0);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_StencilEnable), 0u);
  Sprite_Free();
}

TEST_F(DrawBuiltinsTest, HugeSurfacesAndImageFilesAreRefused) {
  struct Case {
    double w, h;
  };
  // Each side past kMaxSurfaceSide is refused, as are 100000 squared and the largest int32 on both
  // sides, whose product does not fit in 32 bits.
  for (const Case& c : {Case{kMaxSurfaceSide + 1.0, 16}, Case{16, kMaxSurfaceSide + 1.0}, Case{100000, 100000},
                        Case{2147483647.0, 2147483647.0}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(Real("surface_create", {Num(c.w), Num(c.h)}), -1);
    EXPECT_NE(TakeError().find("the largest is 8192 x 8192"), std::string::npos);
  }
  EXPECT_GE(Real("surface_create", {Num(kMaxSurfaceSide), Num(1)}), 0) << "the largest side itself is allowed";

  // An image file past the limit is refused before a byte of it is read: a
  // sparse file costs no disk.
  const std::string root = ::testing::TempDir() + "huge_image_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(root + "save");
  // The save root is the folder's save subfolder; the other two roots are the folder itself.
  LoadSave_SetRoots(root + "save/", root, root);
  std::ofstream(root + "save/huge.png").close();
  // resize_file extends the empty file to one byte past kMaxImageFileBytes without writing data.
  std::filesystem::resize_file(root + "save/huge.png", uintmax_t(kMaxImageFileBytes) + 1);
  // sprite_add returns -1, and its message names both the file and the limit.
  EXPECT_EQ(Real("sprite_add", {Str("huge.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
  EXPECT_NE(TakeError().find("huge.png is larger than the largest image file (134217728 bytes)"), std::string::npos);
  // A missing file also returns -1 but reports nothing.
  const double spr = Real("sprite_add", {Str("missing.png"), Num(1), Num(0), Num(0), Num(0), Num(0)});
  EXPECT_EQ(spr, -1);
  EXPECT_EQ(TakeError(), "") << "a missing file is no size report";
  // The roots are cleared so later tests do not resolve paths into the removed folder.
  LoadSave_SetRoots("", "", "");
  std::filesystem::remove_all(root);
}

}  // namespace
