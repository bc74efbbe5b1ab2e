// Drawing into surfaces through the built-ins on the OpenGL device (a hidden
// window; Mesa's software renderer without a display), read back through the
// pixel built-ins: the colour words must survive the whole round trip.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/image_decode.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "os/window.h"
#include "tests/builtins/gl_builtins_fixture.h"

namespace {

// Adds nothing to GlBuiltinsTest; the surfaces and pixel reads all come from that fixture.
class DrawPixelTest : public GlBuiltinsTest {};

TEST_F(DrawPixelTest, ShapesDrawnIntoASurfaceReadBackAndCopyExactly) {
  // Two 16 x 16 surfaces. A negative id would mean creation failed.
  const double a = Real("surface_create", {Num(16), Num(16)});
  const double b = Real("surface_create", {Num(16), Num(16)});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(Real("surface_set_target", {Num(a)}), 1.0);
  const double background = Real("make_colour_rgb", {Num(10), Num(20), Num(30)});
  Call("draw_clear", {Num(background)});
  Call("draw_set_colour", {Num(255)});  // red
  // The last argument 0 draws the rectangle filled, so the interior pixel (1, 1) is red.
  Call("draw_rectangle", {Num(0), Num(0), Num(3), Num(3), Num(0)});
  EXPECT_EQ(Real("surface_reset_target"), 1.0);

  // 0xAABBGGRR with the alpha; the plain form without it.
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(a), Num(1), Num(1)}), double(0xFF0000FFu));
  // The plain form at a pixel outside the rectangle returns the same value make_colour_rgb gave,
  // with no alpha byte.
  EXPECT_EQ(Real("surface_getpixel", {Num(a), Num(10), Num(10)}), background);

  ASSERT_EQ(Real("surface_set_target", {Num(b)}), 1.0);
  // Blue at alpha 0.5 reads back with alpha byte 0x7F.
  Call("draw_clear_alpha", {Num(0xFF0000), Num(0.5)});
  Call("surface_reset_target");
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(0), Num(0)}), double(0x7FFF0000u));
  // The top-left 2x2 of a lands at (5, 5) of b, replacing its pixels.
  Call("surface_copy_part", {Num(b), Num(5), Num(5), Num(a), Num(0), Num(0), Num(2), Num(2)});
  // (6, 6) of b came from (1, 1) of a, inside the red square.
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(6), Num(6)}), double(0xFF0000FFu));
  // (7, 7) and (4, 4) lie just outside the copied block, which covers (5, 5) to (6, 6), so they
  // keep b's half-transparent blue.
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(7), Num(7)}), double(0x7FFF0000u));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(4), Num(4)}), double(0x7FFF0000u));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DrawPixelTest, SavedImagesAreClippedToTheWindowAndTheSurface) {
  // A folder per process, so parallel runs do not share files.
  const std::string root = ::testing::TempDir() + "draw_save_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(root + "save");
  // Saved images land in root/save/, which is where sizeOf reads.
  LoadSave_SetRoots(root + "save/", root, root);
  // Returns false for a missing or empty file or one PNG_ReadSize rejects. w and h are zeroed
  // first so a failure never leaves the previous size behind.
  auto sizeOf = [&](const char* name, int32_t* w, int32_t* h) {
    std::ifstream in(root + "save/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *w = *h = 0;
    return !bytes.empty() && PNG_ReadSize(bytes.data(), uint32_t(bytes.size()), w, h, false);
  };
  int32_t w = 0, h = 0;
  // Cut at the left edge, and below by the window's 48 rows.
  Call("screen_save_part", {Str("part.png"), Num(-10), Num(0), Num(50), Num(60)});
  ASSERT_TRUE(sizeOf("part.png", &w, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, kH);
  // Starting at x -60 with width 50 ends at -10, wholly left of the window, so no readable PNG is
  // written.
  Call("screen_save_part", {Str("none.png"), Num(-60), Num(0), Num(50), Num(50)});
  EXPECT_FALSE(sizeOf("none.png", &w, &h));
  const double id = Real("surface_create", {Num(24), Num(12)});
  // A surface saves at its own 24 x 12, not at the window's size.
  Call("surface_save", {Num(id), Str("surf.png")});
  ASSERT_TRUE(sizeOf("surf.png", &w, &h));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(TakeError(), "");
  // Roots are cleared so later tests do not save into the folder about to be removed.
  LoadSave_SetRoots("", "", "");
  std::filesystem::remove_all(root);
}

TEST_F(DrawPixelTest, ARunTimeSpriteLoadsAsAStripAndDraws) {
  const std::string root = ::testing::TempDir() + "sprite_add_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(root + "save");
  LoadSave_SetRoots(root + "save/", root, root);
  // 4 x 2: two red columns, then two green ones.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {uint8_t(x < 2 ? 255 : 0), uint8_t(x < 2 ? 0 : 255), 0, 255});
  ASSERT_TRUE(write_png_file("strip.png", rgba.data(), 4, 2));
  // A file that begins like a PNG but holds no image, used for the failed loads below.
  std::ofstream(root + "save/bad.png", std::ios::binary) << "\x89PNG but nothing after";

  // A frame count of 2 and an x origin of 1. The 4-pixel width splits into two 2 x 2 frames, the
  // first red and the second green.
  const double spr = Real("sprite_add", {Str("strip.png"), Num(2), Num(0), Num(0), Num(1), Num(0)});
  ASSERT_GE(spr, 0);
  EXPECT_EQ(Real("sprite_get_number", {Num(spr)}), 2);
  EXPECT_EQ(Real("sprite_get_width", {Num(spr)}), 2);
  EXPECT_EQ(Real("sprite_get_height", {Num(spr)}), 2);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(spr)}), 1);
  // Added sprites are named __newsprite followed by their id.
  EXPECT_EQ(Text("sprite_get_name", {Num(spr)}), "__newsprite" + std::to_string(int(spr)));
  // A damaged file and a missing one both fail with -1.
  EXPECT_EQ(Real("sprite_add", {Str("bad.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Real("sprite_add", {Str("missing.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
  // Addresses are downloaded (the runner's image download tests serve them).

  // The second frame, its origin one pixel in, lands at (4, 5) and (5, 5).
  const double target = Real("surface_create", {Num(16), Num(16)});
  ASSERT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
  Call("draw_clear", {Num(0)});
  // Frame 1 is the green one. Drawn at x 5 with x origin 1, its left column lands at 4, so it
  // covers x 4 to 5 and y 5 to 6, leaving (6, 5) black.
  Call("draw_sprite_ext", {Num(spr), Num(1), Num(5), Num(5), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)});
  Call("surface_reset_target");
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(target), Num(4), Num(5)}), double(0xFF00FF00u));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(target), Num(5), Num(6)}), double(0xFF00FF00u));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(target), Num(6), Num(5)}), double(0xFF000000u));

  // Replaced by the whole image as one frame; a failed replace keeps it.
  EXPECT_EQ(Real("sprite_replace", {Num(spr), Str("strip.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), 1);
  EXPECT_EQ(Real("sprite_get_width", {Num(spr)}), 4);
  // A failed replace returns 0 and leaves the sprite as it was.
  EXPECT_EQ(Real("sprite_replace", {Num(spr), Str("bad.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), 0);
  EXPECT_EQ(Real("sprite_get_width", {Num(spr)}), 4);
  // An id with no sprite behind it returns -1 rather than 0.
  EXPECT_EQ(Real("sprite_replace", {Num(spr + 1), Str("strip.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
  EXPECT_EQ(Real("sprite_delete", {Num(spr)}), 1);
  EXPECT_EQ(Real("sprite_exists", {Num(spr)}), 0);
  // A second delete fails, and the name is freed too, so Sprite_Find no longer finds it.
  EXPECT_EQ(Real("sprite_delete", {Num(spr)}), -1);
  EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(int(spr))).c_str()), -1);
  EXPECT_EQ(TakeError(), "");
  // Frees the sprites this test added and resets the roots before the folder is removed.
  Sprite_Free();
  LoadSave_SetRoots("", "", "");
  std::filesystem::remove_all(root);
}

TEST_F(DrawPixelTest, AFrozenVertexBufferDrawsTheSameSquareTwice) {
  const double id = Real("surface_create", {Num(16), Num(16)});
  ASSERT_EQ(Real("surface_set_target", {Num(id)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  const double format = Real("vertex_format_end");
  const double vb = Real("vertex_create_buffer");
  // Each vertex needs a position and then a colour, in the order the format declared them.
  Call("vertex_begin", {Num(vb), Num(format)});
  // A 4x4 square as two triangles, red.
  const double corners[6][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}};
  for (const auto& c : corners) {
    Call("vertex_position", {Num(vb), Num(c[0]), Num(c[1])});
    // Colour 255 with alpha 1, which reads back as opaque red.
    Call("vertex_colour", {Num(vb), Num(255), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  // Frozen once writing has ended; the same frozen buffer is then submitted twice.
  Call("vertex_freeze", {Num(vb)});
  // The first draw, at the identity transform, covers (0, 0) to (3, 3).
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  // The same buffer again, moved by the world matrix.
  const RValue& move = Call("matrix_build", {Num(8), Num(8), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1)});
  // The built matrix is held as its own value through Share, rather than as the reference Call
  // returned, before another Call runs.
  const RValue moved = Share(&move);
  // Slot 2 holds the world matrix here, so the second draw covers (8, 8) to (11, 11).
  Call("matrix_set", {Num(2), moved});
  Call("vertex_submit", {Num(vb), Num(4), Num(-1)});
  const RValue& identity = Call("matrix_build_identity");
  const RValue restored = Share(&identity);
  // Put back to identity so later drawing is not shifted.
  Call("matrix_set", {Num(2), restored});
  EXPECT_EQ(Real("surface_reset_target"), 1.0);

  // Diagonal points inside each square: 0 to 3 in the first, 8 to 11 in the second.
  for (int p : {0, 1, 3}) {
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(p), Num(p)}), double(0xFF0000FFu)) << p;
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(8 + p), Num(8 + p)}), double(0xFF0000FFu)) << 8 + p;
  }
  // 5 to 7 fall between the squares and 12 and 14 lie past the second. (9, 1) sits beside the
  // second square, above its top at y 8.
  for (int p : {5, 6, 7, 12, 14}) {
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(p), Num(p)}), double(0xFF000000u)) << p;
  }
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(9), Num(1)}), double(0xFF000000u));
  Call("vertex_delete_buffer", {Num(vb)});
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DrawPixelTest, ALitPrimitiveAddsAmbientToTheLightFacingIt) {
  const double id = Real("surface_create", {Num(16), Num(16)});
  ASSERT_EQ(Real("surface_set_target", {Num(id)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("d3d_start");
  // Ambient 0x404040, about a quarter of full intensity on each channel.
  Call("d3d_light_define_ambient", {Num(0x404040)});
  // Shining along +z: onto the left half, whose normal looks back along -z;
  // the right half faces away and gets the ambient colour only.
  Call("d3d_light_define_direction", {Num(0), Num(0), Num(0), Num(1), Num(0xFFFFFF)});
  Call("d3d_light_enable", {Num(0), Num(1)});
  Call("d3d_set_lighting", {Num(1)});
  Call("d3d_primitive_begin", {Num(4)});
  for (int half = 0; half < 2; ++half) {
    // The left half spans x 0 to 8 with normal z -1, and the right half spans 8 to 16 with normal
    // z +1. Both use vertex colour 0x808080, about one half.
    const double x0 = half * 8, x1 = x0 + 8, nz = half == 0 ? -1 : 1;
    const double corners[6][2] = {{x0, 0}, {x1, 0}, {x0, 16}, {x1, 0}, {x1, 16}, {x0, 16}};
    for (const auto& c : corners)
      Call("d3d_vertex_normal_colour", {Num(c[0]), Num(c[1]), Num(0), Num(0), Num(0), Num(nz), Num(0x808080), Num(1)});
  }
  Call("d3d_primitive_end");
  // Lighting and the light are switched off again before d3d_end.
  Call("d3d_set_lighting", {Num(0)});
  Call("d3d_light_enable", {Num(0), Num(0)});
  Call("d3d_end");
  EXPECT_EQ(Real("surface_reset_target"), 1.0);

  // Accepts a colour when each of its four bytes, alpha included, is within 2 of the wanted byte,
  // allowing for rounding.
  const auto near = [](double got, uint32_t want) {
    const uint32_t g = uint32_t(got);
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = int((g >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
      if (a - b > 2 || b - a > 2) return false;
    }
    return true;
  };
  // Probes at y 8: x 3 is in the left half and x 12 in the right.
  const double lit = Real("surface_getpixel_ext", {Num(id), Num(3), Num(8)});
  const double unlit = Real("surface_getpixel_ext", {Num(id), Num(12), Num(8)});
  EXPECT_TRUE(near(lit, 0xFFC0C0C0u)) << std::hex << uint32_t(lit);      // 0.25 + 0.5 x 1
  EXPECT_TRUE(near(unlit, 0xFF404040u)) << std::hex << uint32_t(unlit);  // ambient only
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DrawPixelTest, AModelLoadedFromABufferDrawsAtEachPosition) {
  const double id = Real("surface_create", {Num(16), Num(16)});
  const double made = Real("d3d_model_create");
  // A 4x4 square of two triangles in the draw colour.
  Call("d3d_model_primitive_begin", {Num(made), Num(4)});
  const double corners[6][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}};
  for (const auto& c : corners) Call("d3d_model_vertex", {Num(made), Num(c[0]), Num(c[1]), Num(0)});
  Call("d3d_model_primitive_end", {Num(made)});
  // The model's recording is written into a byte buffer and then read into a second model.
  const double buffer = Real("buffer_create", {Num(64), Num(1), Num(1)});
  Call("d3d_model_save_buffer", {Num(made), Num(buffer)});
  const double model = Real("d3d_model_create");
  Call("d3d_model_load_buffer", {Num(model), Num(buffer)});
  // The first model is gone before any drawing, so what is drawn rests only on the copy read from
  // the buffer.
  Call("d3d_model_destroy", {Num(made)});

  ASSERT_EQ(Real("surface_set_target", {Num(id)}), 1.0);
  Call("draw_clear", {Num(0)});
  Call("draw_set_colour", {Num(0x0000FF)});   // red
  // The first placement, at (0, 0), covers (0, 0) to (3, 3) in red.
  Call("d3d_model_draw", {Num(model), Num(0), Num(0), Num(0), Num(-1)});
  // Again further on, in another colour: the recording follows the draw
  // colour.
  Call("draw_set_colour", {Num(0x00FF00)});
  // Moved by (8, 8), this placement covers (8, 8) to (11, 11) and comes out green.
  Call("d3d_model_draw", {Num(model), Num(8), Num(8), Num(0), Num(-1)});
  EXPECT_EQ(Real("surface_reset_target"), 1.0);

  for (int p : {0, 1, 3}) {
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(p), Num(p)}), double(0xFF0000FFu)) << p;
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(8 + p), Num(8 + p)}), double(0xFF00FF00u)) << 8 + p;
  }
  // 5 and 7 lie between the squares, 12 and 14 beyond the second.
  for (int p : {5, 7, 12, 14}) EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(p), Num(p)}), double(0xFF000000u)) << p;
  Call("d3d_model_destroy", {Num(model)});
  Call("buffer_delete", {Num(buffer)});
}

TEST_F(DrawPixelTest, AModelSavedToAFileLoadsBackAndAMissingOneIsFoundMissing) {
  const std::string root = ::testing::TempDir() + "model_files_" + std::to_string(getpid()) + "/";
  LoadSave_SetRoots(root + "save/", root, root);
  const double model = Real("d3d_model_create");
  // A cylinder with 24 steps as its last argument. After loading, that count is the tenth stored
  // value.
  Call("d3d_model_cylinder", {Num(model), Num(0), Num(0), Num(0), Num(4), Num(4), Num(4), Num(1), Num(1), Num(1), Num(24)});
  Call("d3d_model_save", {Num(model), Str("models/one.d3d")});
  std::ifstream in(root + "save/models/one.d3d", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file opens with a line reading 100 and then a line reading 1, each ended by \r\n.
  EXPECT_EQ(text.substr(0, 8), "100\r\n1\r\n");
  const double loaded = Real("d3d_model_create");
  EXPECT_EQ(Real("d3d_model_load", {Num(loaded), Str("models/one.d3d")}), 1.0);
  ASSERT_NE(Model_Get(int32_t(loaded)), nullptr);
  ASSERT_EQ(Model_Get(int32_t(loaded))->commands.size(), 1u);
  EXPECT_EQ(Model_Get(int32_t(loaded))->commands[0].kind, kModelCylinder);
  EXPECT_EQ(Model_Get(int32_t(loaded))->commands[0].values[9].i, 24);
  // A missing file returns 0 and leaves the model's commands as they were.
  EXPECT_EQ(Real("d3d_model_load", {Num(loaded), Str("models/none.d3d")}), 0.0);
  EXPECT_EQ(Model_Get(int32_t(loaded))->commands.size(), 1u) << "a missing file changes nothing";
  // A damaged file keeps what came before the damage; drawing what there
  // is (nothing) is harmless.
  std::ofstream(root + "save/models/cut.d3d", std::ios::binary) << "100\n5\n11 0 0 0 4 4 4 1 1 1 24\n11 0 0";
  // The second line of this file reads 5, yet only one complete line follows before a cut one. The
  // load still returns 1 and keeps the single complete command.
  EXPECT_EQ(Real("d3d_model_load", {Num(loaded), Str("models/cut.d3d")}), 1.0);
  EXPECT_EQ(Model_Get(int32_t(loaded))->commands.size(), 1u);
  // loaded + 50 names no model here; drawing it must raise no error.
  Call("d3d_model_draw", {Num(loaded + 50), Num(0), Num(0), Num(0), Num(-1)});
  Call("d3d_model_destroy", {Num(model)});
  Call("d3d_model_destroy", {Num(loaded)});
  // The folder is removed while its roots are still set; the roots are cleared next.
  std::filesystem::remove_all(root);
  LoadSave_SetRoots("", "", "");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DrawPixelTest, ACameraShowsItsViewOfTheRoomScaledOntoTheTarget) {
  const double id = Real("surface_create", {Num(64), Num(48)});
  ASSERT_EQ(Real("surface_set_target", {Num(id)}), 1.0);
  Call("draw_clear", {Num(0)});
  // The room rectangle (8, 8) to (40, 32) shown on the whole 64 x 48
  // target: every room pixel becomes two.
  const double cam = Real("camera_create_view", {Num(8), Num(8), Num(32), Num(24)});
  Call("camera_apply", {Num(cam)});
  Call("draw_set_colour", {Num(255)});  // red
  // Room 8 to 11 maps to target 0 to 7, so (9, 9) lies past it.
  Call("draw_rectangle", {Num(8), Num(8), Num(11), Num(11), Num(0)});
  // Room x 30 maps to (30 - 8) x 2 = 44, and x 31 ends at (32 - 8) x 2 = 48. The rectangle
  // therefore fills 44 to 47 across and, by the same rule, 24 to 27 down.
  Call("draw_rectangle", {Num(30), Num(20), Num(31), Num(21), Num(0)});
  Call("draw_rectangle", {Num(0), Num(0), Num(6), Num(6), Num(0)});  // outside the view
  EXPECT_EQ(Real("surface_reset_target"), 1.0);
  const uint32_t red = 0xFF0000FFu, black = 0xFF000000u;
  const struct {
    int x, y;
    uint32_t want;
  } probes[] = {{0, 0, red}, {7, 7, red}, {9, 9, black}, {44, 24, red}, {47, 27, red}, {49, 29, black}, {20, 40, black}};
  for (const auto& p : probes)
    EXPECT_EQ(Real("surface_getpixel_ext", {Num(id), Num(p.x), Num(p.y)}), double(p.want)) << p.x << "," << p.y;
  Call("camera_destroy", {Num(cam)});
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DrawPixelTest, ByteBuffersCarrySurfacesAndVertexBuffers) {
  const double a = Real("surface_create", {Num(8), Num(8)});
  const double b = Real("surface_create", {Num(8), Num(8)});
  ASSERT_EQ(Real("surface_set_target", {Num(a)}), 1.0);
  Call("draw_clear", {Num(0x00FF00)});
  Call("surface_reset_target");
  // Surface a's pixels through a byte buffer into surface b.
  const double pixels = Real("buffer_create", {Num(8 * 8 * 4), Num(0), Num(1)});
  // Surface a's pixels go into the buffer at offset 0 and then from the buffer into b.
  Call("buffer_get_surface", {Num(pixels), Num(a), Num(0), Num(0), Num(0)});
  Call("buffer_set_surface", {Num(pixels), Num(b), Num(0), Num(0), Num(0)});
  // The green clear of a reads back from b as opaque green.
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(5), Num(5)}), double(0xFF00FF00u));

  // A triangle list written by the vertex builder, copied out to a byte
  // buffer and made a vertex buffer again, draws the same square.
  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  const double format = Real("vertex_format_end");
  const double built = Real("vertex_create_buffer");
  Call("vertex_begin", {Num(built), Num(format)});
  const double corners[6][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 0}, {4, 4}, {0, 4}};
  for (const auto& c : corners) {
    Call("vertex_position", {Num(built), Num(c[0]), Num(c[1])});
    Call("vertex_colour", {Num(built), Num(255), Num(1)});
  }
  Call("vertex_end", {Num(built)});
  const double bytes = Real("buffer_create_from_vertex_buffer", {Num(built), Num(0), Num(1)});
  // 6 vertices at 12 bytes each under this format, 72 bytes.
  EXPECT_EQ(Real("buffer_get_size", {Num(bytes)}), 6 * 12.0);
  const double copy = Real("vertex_create_buffer_from_buffer", {Num(bytes), Num(format)});
  EXPECT_EQ(Real("vertex_get_number", {Num(copy)}), 6.0);
  // The last three vertices only: the second triangle.
  const double half = Real("vertex_create_buffer_from_buffer_ext", {Num(bytes), Num(format), Num(36), Num(3)});
  EXPECT_EQ(Real("vertex_get_number", {Num(half)}), 3.0);
  ASSERT_EQ(Real("surface_set_target", {Num(b)}), 1.0);
  Call("draw_clear", {Num(0)});
  // Only the full copy is drawn. Its square covers (0, 0) to (3, 3), so (6, 6) stays black.
  Call("vertex_submit", {Num(copy), Num(4), Num(-1)});
  Call("surface_reset_target");
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(1), Num(1)}), double(0xFF0000FFu));
  EXPECT_EQ(Real("surface_getpixel_ext", {Num(b), Num(6), Num(6)}), double(0xFF000000u));
  for (double v : {built, copy, half}) Call("vertex_delete_buffer", {Num(v)});
  Call("buffer_delete", {Num(bytes)});
  Call("buffer_delete", {Num(pixels)});
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
