// Sprites and backgrounds made from grabs of a surface or the screen, and
// their copies and merges, through the built-ins on the OpenGL device (a
// hidden window; Mesa's software renderer without a display): sizes, frame
// counts, origins and the pixels they hold and draw.
#include <string>

#include "builtins/builtins.h"
#include "gfx/background.h"
#include "gfx/batcher.h"
#include "gfx/bitmap32.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/viewport.h"
#include "os/window.h"
#include "tests/builtins/gl_builtins_fixture.h"

namespace {

// Device words 0xAARRGGBB, and the script colours 0xBBGGRR drawing them.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
// Each script value puts the red byte lowest, so kScriptRed 0x0000FF draws as the device word kRed
// 0xFFFF0000, and kScriptBlue 0xFF0000 as kBlue 0xFF0000FF.
constexpr double kScriptRed = 0x0000FF, kScriptGreen = 0x00FF00, kScriptBlue = 0xFF0000;

// Each test starts from one 16 x 8 surface, made in SetUp, that is red on the left and green on
// the right. Sprites and backgrounds are freed after each test.
class SpriteGrabTest : public GlBuiltinsTest {
 protected:
  void SetUp() override {
    GlBuiltinsTest::SetUp();
    // Nothing is built unless the base fixture set started_. TearDown checks the same flag before
    // it frees anything.
    if (!started_) return;
    // The screen grabs are bounded by the view, as a room's draw sets it.
    GR_SetViewCullRect(0, 0, kW, kH, 0);
    // A 16 x 8 surface: red on the left half, green on the right.
    surface_ = Real("surface_create", {Num(16), Num(8)});
    // The draws below go into the surface until the reset at the end of SetUp sends drawing back
    // to the screen.
    EXPECT_EQ(Real("surface_set_target", {Num(surface_)}), 1.0);
    Call("draw_clear", {Num(kScriptRed)});
    Call("draw_set_colour", {Num(kScriptGreen)});
    // The corners (8, 0) and (15, 7) are inclusive, so the rectangle spans columns 8 to 15, the
    // right 8 of the 16 columns, over all 8 rows.
    Call("draw_rectangle", {Num(8), Num(0), Num(15), Num(7), Num(0)});
    EXPECT_EQ(Real("surface_reset_target"), 1.0);
  }
  void TearDown() override {
    if (started_) {
      // Sprites and backgrounds are freed while started_ still holds, before the base TearDown
      // runs.
      Sprite_Free();
      Background_Free();
    }
    GlBuiltinsTest::TearDown();
  }
  // Reads the stored frame bitmap directly, with no drawing. A missing sprite, a frame past
  // frameBitmapCount or a null bitmap gives a fixed sentinel word instead of a colour.
  static uint32_t SpritePixel(double sprite, int frame, int x, int y) {
    const CSprite* s = Sprite_Data(int32_t(sprite));
    if (!s || frame >= s->frameBitmapCount || !s->frameBitmaps[frame]) return 0x12345678u;
    return s->frameBitmaps[frame]->Pixel(x, y);
  }
  // The sprite's frame drawn at (x, y) into a cleared surface, read back at
  // (px, py) as a script colour with its alpha.
  double Drawn(double sprite, int frame, int x, int y, int px, int py) {
    // Each call makes its own 32 x 32 target and clears it to 0. Pixels the sprite leaves
    // uncovered then read as opaque black, 0xFF000000.
    const double target = Real("surface_create", {Num(32), Num(32)});
    EXPECT_EQ(Real("surface_set_target", {Num(target)}), 1.0);
    Call("draw_clear", {Num(0)});
    Call("draw_sprite", {Num(sprite), Num(frame), Num(x), Num(y)});
    Call("surface_reset_target");
    // The answer is alpha over BBGGRR. Red reads as 0xFF0000FF and green as 0xFF00FF00.
    const double colour = Real("surface_getpixel_ext", {Num(target), Num(px), Num(py)});
    Call("surface_free", {Num(target)});
    return colour;
  }

  // Stays -1 until SetUp creates the surface that every test grabs from.
  double surface_ = -1;
};

TEST_F(SpriteGrabTest, SpritesFromASurfaceTakeItsPixelsSizeAndOrigin) {
  // Nine arguments: precise on, preload off, the grabbed alpha kept.
  const double plain = Real("sprite_create_from_surface",
                            {Num(surface_), Num(0), Num(0), Num(16), Num(8), Num(0), Num(0), Num(2), Num(3)});
  // A negative index means the grab failed, and every later check would read a missing sprite.
  ASSERT_GE(plain, 0);
  // A grabbed sprite is named "__newsprite" followed by its own index.
  EXPECT_EQ(Text("sprite_get_name", {Num(plain)}), "__newsprite" + std::to_string(int(plain)));
  struct Field {
    const char* name;
    double want;
  };
  // The bounding box runs from 0 to 15, the full width minus one, because the grab keeps every
  // pixel opaque.
  const Field fields[] = {{"sprite_get_width", 16},    {"sprite_get_height", 8},      {"sprite_get_number", 1},
                          {"sprite_get_xoffset", 2},   {"sprite_get_yoffset", 3},     {"sprite_get_precise", 1},
                          {"sprite_get_preload", 0},   {"sprite_get_transparent", 0}, {"sprite_get_bbox_left", 0},
                          {"sprite_get_bbox_right", 15}};
  // The getter's name is streamed into a failing check so the failure shows which field differs.
  for (const Field& f : fields) EXPECT_EQ(Real(f.name, {Num(plain)}), f.want) << f.name;
  // Pixel (0, 0) lies in the red half, and (10, 2) lies in the green half.
  EXPECT_EQ(SpritePixel(plain, 0, 0, 0), kRed);
  EXPECT_EQ(SpritePixel(plain, 0, 10, 2), kGreen);
  // Drawn at (5, 5) with the origin (2, 3): frame pixel (10, 2) lands at (13, 4).
  EXPECT_EQ(Drawn(plain, 0, 5, 5, 13, 4), double(0xFF00FF00u));
  // (3, 2) is frame pixel (0, 0), which is red, read back in script order as 0xFF0000FF.
  EXPECT_EQ(Drawn(plain, 0, 5, 5, 3, 2), double(0xFF0000FFu));
  EXPECT_EQ(Drawn(plain, 0, 5, 5, 2, 2), double(0xFF000000u)) << "left of the frame: the cleared black";

  // Removing the background keys on the bottom-left pixel: the red half goes.
  const double keyed = Real("sprite_create_from_surface",
                            {Num(surface_), Num(0), Num(0), Num(16), Num(8), Num(1), Num(0), Num(0), Num(0)});
  // The bottom-left pixel (0, 7) is red, so every red pixel, all of columns 0 to 7, loses its
  // alpha. Only the green half stays opaque.
  EXPECT_EQ(Real("sprite_get_transparent", {Num(keyed)}), 1);
  // Shifting right by 24 keeps only the alpha byte.
  EXPECT_EQ(SpritePixel(keyed, 0, 0, 0) >> 24, 0u);
  EXPECT_EQ(SpritePixel(keyed, 0, 10, 2), kGreen);
  EXPECT_EQ(Real("sprite_get_bbox_left", {Num(keyed)}), 8) << "the box follows the opaque pixels";

  // Eleven arguments pass every flag.
  const double full = Real("sprite_create_from_surface", {Num(surface_), Num(8), Num(0), Num(8), Num(8), Num(0), Num(0),
                                                           Num(0), Num(1), Num(4), Num(5)});
  // The 8 x 8 region starting at x 8 holds only the green half, so its pixel (0, 0) is green.
  EXPECT_EQ(Real("sprite_get_width", {Num(full)}), 8);
  EXPECT_EQ(Real("sprite_get_precise", {Num(full)}), 0);
  EXPECT_EQ(Real("sprite_get_preload", {Num(full)}), 1);
  EXPECT_EQ(Real("sprite_get_yoffset", {Num(full)}), 5);
  EXPECT_EQ(SpritePixel(full, 0, 0, 0), kGreen);

  // A surface that does not exist still gives a new, empty sprite; the next
  // call the next index.
  const double none = Real("sprite_create_from_surface",
                           {Num(99), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(0), Num(0)});
  // The missing surface still uses up an index. The sprite exists with zero frames, and a second
  // such call takes the index after it.
  EXPECT_EQ(none, full + 1);
  EXPECT_EQ(Real("sprite_exists", {Num(none)}), 1);
  EXPECT_EQ(Real("sprite_get_number", {Num(none)}), 0);
  EXPECT_EQ(Real("sprite_create_from_surface",
                 {Num(99), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(0), Num(0)}),
            none + 1);
  // No error is reported for the missing surface.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(SpriteGrabTest, FramesAddedFromASurfaceOrTheScreenAreStretchedToTheSprite) {
  const double spr = Real("sprite_create_from_surface",
                          {Num(surface_), Num(0), Num(0), Num(16), Num(8), Num(0), Num(0), Num(0), Num(0)});
  // The green 8 x 8 half, stretched to 16 x 8.
  Call("sprite_add_from_surface", {Num(spr), Num(surface_), Num(8), Num(0), Num(8), Num(8), Num(0), Num(0)});
  EXPECT_EQ(Real("sprite_get_number", {Num(spr)}), 2);
  EXPECT_EQ(Real("sprite_get_width", {Num(spr)}), 16);
  EXPECT_EQ(SpritePixel(spr, 1, 0, 0), kGreen);
  EXPECT_EQ(SpritePixel(spr, 1, 15, 7), kGreen);
  EXPECT_EQ(SpritePixel(spr, 0, 0, 0), kRed) << "the first frame is kept";
  // The origin is (0, 0), so frame 1 drawn at (0, 0) shows its green at (1, 1).
  EXPECT_EQ(Drawn(spr, 1, 0, 0, 1, 1), double(0xFF00FF00u));

  // The screen: cleared blue, grabbed into a new sprite, then a frame more.
  Call("draw_clear", {Num(kScriptBlue)});
  const double shot =
      Real("sprite_create_from_screen", {Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(1), Num(1)});
  EXPECT_EQ(Real("sprite_get_width", {Num(shot)}), 4);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(shot)}), 1);
  EXPECT_EQ(Real("sprite_get_preload", {Num(shot)}), 1);
  EXPECT_EQ(SpritePixel(shot, 0, 3, 3), kBlue);
  // The 2 x 2 region is stretched to the sprite's 4 x 4, so pixel (3, 3) of the new frame is still
  // blue.
  Call("sprite_add_from_screen", {Num(shot), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0)});
  EXPECT_EQ(Real("sprite_get_number", {Num(shot)}), 2);
  EXPECT_EQ(SpritePixel(shot, 1, 3, 3), kBlue);

  // A missing sprite is left alone; a vector sprite is refused.
  Call("sprite_add_from_surface", {Num(77), Num(surface_), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)});
  EXPECT_EQ(TakeError(), "");
  Sprite_Data(int32_t(shot))->kind = kSpriteVector;
  Call("sprite_add_from_screen", {Num(shot), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0)});
  EXPECT_TRUE(errors.Reported("sprite_add_from_screen: not supported with vector sprites"));
  Call("sprite_add_from_surface", {Num(shot), Num(surface_), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)});
  EXPECT_TRUE(errors.Reported("sprite_add_from_surface: not supported with vector sprites"));
  Sprite_Data(int32_t(shot))->kind = kSpriteBitmap;
}

TEST_F(SpriteGrabTest, DuplicatesAssignsAndMergesCopyTheFrames) {
  const double spr = Real("sprite_create_from_surface",
                          {Num(surface_), Num(0), Num(0), Num(16), Num(8), Num(0), Num(0), Num(6), Num(1)});
  const double half = Real("sprite_create_from_surface",
                           {Num(surface_), Num(8), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)});
  const double copy = Real("sprite_duplicate", {Num(spr)});
  // A duplicate takes the next free index, the one after half.
  EXPECT_EQ(copy, half + 1);
  EXPECT_EQ(Real("sprite_get_width", {Num(copy)}), 16);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(copy)}), 6);
  EXPECT_EQ(SpritePixel(copy, 0, 10, 2), kGreen);
  // Duplicating a sprite that does not exist answers -1.
  EXPECT_EQ(Real("sprite_duplicate", {Num(500)}), -1);

  // The copy takes the half's size and frame; the original is untouched.
  Call("sprite_assign", {Num(copy), Num(half)});
  EXPECT_EQ(Real("sprite_get_width", {Num(copy)}), 8);
  EXPECT_EQ(Real("sprite_get_xoffset", {Num(copy)}), 0);
  EXPECT_EQ(SpritePixel(copy, 0, 0, 0), kGreen);
  EXPECT_EQ(Text("sprite_get_name", {Num(copy)}), "__newsprite" + std::to_string(int(copy)));
  EXPECT_EQ(Real("sprite_get_width", {Num(spr)}), 16);

  // The half merged into the whole, stretched to 16 x 8.
  Call("sprite_merge", {Num(spr), Num(half)});
  EXPECT_EQ(Real("sprite_get_number", {Num(spr)}), 2);
  EXPECT_EQ(SpritePixel(spr, 1, 0, 0), kGreen);
  // Drawing at (6, 1) with origin (6, 1) puts frame pixel (0, 0) at (0, 0).
  EXPECT_EQ(Drawn(spr, 1, 6, 1, 0, 0), double(0xFF00FF00u));

  // The alpha of each frame lowered to the grey level of the other sprite's
  // frame: green (0, 255, 0) reads as grey 85.
  Call("sprite_set_alpha_from_sprite", {Num(spr), Num(half)});
  EXPECT_EQ(SpritePixel(spr, 0, 0, 0), 0x55FF0000u);
  EXPECT_EQ(SpritePixel(spr, 1, 0, 0), 0x5500FF00u);
  EXPECT_EQ(TakeError(), "");

  // Each row writes toKind into copy and fromKind into half, makes the call, and expects the
  // message to be reported.
  struct Refusal {
    const char* name;
    double to, from;
    int toKind, fromKind;
    const char* message;
  };
  const Refusal refusals[] = {
      {"sprite_assign", copy, 500, 0, 0, "Cannot assign to or from non-existing sprite"},
      {"sprite_merge", 500, copy, 0, 0, "Cannot merge to or from non-existing sprite"},
      {"sprite_assign", copy, half, 1, 2, "sprite_assign: not supported for vector sprites - destination sprite is a "
                                          "vector sprite"},
      {"sprite_assign", copy, half, 2, 1, "sprite_assign: not supported for vector sprites - source sprite is a vector "
                                          "sprite"},
      {"sprite_merge", copy, half, 2, 0, "sprite_merge: not supported for skeleton based sprites - destination sprite "
                                         "is a skeleton sprite"},
      {"sprite_merge", copy, half, 0, 2, "sprite_merge: not supported for skeleton based sprites - source sprite is a "
                                         "skeleton sprite"},
      {"sprite_set_alpha_from_sprite", copy, half, 1, 0,
       "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
      {"sprite_set_alpha_from_sprite", copy, half, 0, 2,
       "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
       "vector sprite"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    Sprite_Data(int32_t(copy))->kind = r.toKind;
    Sprite_Data(int32_t(half))->kind = r.fromKind;
    Call(r.name, {Num(r.to), Num(r.from)});
    EXPECT_TRUE(errors.Reported(r.message));
    // No refusal adds a frame, so copy keeps the single frame it got from the assign.
    EXPECT_EQ(Real("sprite_get_number", {Num(copy)}), 1) << "nothing was copied";
  }
  Sprite_Data(int32_t(copy))->kind = kSpriteVector;
  // A vector sprite makes duplicate answer undefined, not the -1 given for a missing sprite.
  EXPECT_EQ(Call("sprite_duplicate", {Num(copy)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(errors.Reported("sprite_duplicate: not supported for vector sprites"));
  Sprite_Data(int32_t(copy))->kind = kSpriteSkeleton;
  EXPECT_EQ(Call("sprite_duplicate", {Num(copy)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(errors.Reported("sprite_duplicate: not supported for skeleton based sprites"));
  // Both kinds go back to bitmap before the test ends.
  Sprite_Data(int32_t(copy))->kind = kSpriteBitmap;
  Sprite_Data(int32_t(half))->kind = kSpriteBitmap;
}

TEST_F(SpriteGrabTest, BackgroundsFromGrabsAndTheirCopies) {
  const double bg = Real("background_create_from_surface",
                         {Num(surface_), Num(0), Num(0), Num(16), Num(8), Num(0), Num(0)});
  EXPECT_EQ(Text("background_get_name", {Num(bg)}), "__newbackground" + std::to_string(int(bg)));
  EXPECT_EQ(Real("background_get_width", {Num(bg)}), 16);
  EXPECT_EQ(Real("background_get_height", {Num(bg)}), 8);
  // A background grabbed from a surface reports preload 1.
  EXPECT_EQ(Real("background_get_preload", {Num(bg)}), 1);
  const CBackground* b = Background_Data(int32_t(bg));
  ASSERT_NE(b->bitmap, nullptr);
  EXPECT_EQ(b->bitmap->Pixel(0, 0), kRed);
  EXPECT_EQ(b->bitmap->Pixel(12, 7), kGreen);

  const double copy = Real("background_duplicate", {Num(bg)});
  EXPECT_EQ(copy, bg + 1);
  EXPECT_EQ(Real("background_get_width", {Num(copy)}), 16);
  EXPECT_EQ(Background_Data(int32_t(copy))->bitmap->Pixel(12, 7), kGreen);
  // Comparing the bitmap pointers shows that the duplicate holds a separate bitmap from the
  // original.
  EXPECT_NE(Background_Data(int32_t(copy))->bitmap, b->bitmap) << "the copy owns its pixels";

  Call("draw_clear", {Num(kScriptBlue)});
  // A 4 x 2 grab of the screen, cleared blue just before, so its last pixel (3, 1) is blue.
  const double shot = Real("background_create_from_screen", {Num(0), Num(0), Num(4), Num(2), Num(0), Num(0)});
  EXPECT_EQ(Real("background_get_width", {Num(shot)}), 4);
  EXPECT_EQ(Real("background_get_height", {Num(shot)}), 2);
  EXPECT_EQ(Background_Data(int32_t(shot))->bitmap->Pixel(3, 1), kBlue);

  // copy takes shot's 4-pixel width and blue pixels, while shot keeps its own size.
  Call("background_assign", {Num(copy), Num(shot)});
  EXPECT_EQ(Real("background_get_width", {Num(copy)}), 4);
  EXPECT_EQ(Background_Data(int32_t(copy))->bitmap->Pixel(0, 0), kBlue);
  EXPECT_EQ(Real("background_get_width", {Num(shot)}), 4) << "the source is kept";
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
