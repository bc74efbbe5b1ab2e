// Sprites through the image chunks: the packer's output read back by the
// runner, frame selection, boxes, refused records, and collision masks.
#include "core/memory.h"
#include "gfx/background.h"
#include "gfx/image_decode.h"
#include "gfx/image_download.h"
#include "gfx/texture_native.h"
#include "gfx/texture_table.h"
#include "gfx_test_util.h"
#include "gfx/bitmap32.h"
#include "gfx/sprite.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_page.h"
#include "sprite_image.h"
#include "vector_record.h"
#include "files/mapped_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using texture_packer::Image;
using texture_packer::SpriteSettings;

constexpr uint32_t kSolid = 0xFFFFFFFFu, kClear = 0x00000000u;

// An 8x6 frame, transparent but for a 3x2 block at (2, 1) and one pixel at (6, 4).
Image TrimmedFrame() {
  Image img = SolidImage(8, 6, kClear);
  for (int y = 1; y <= 2; ++y)
    for (int x = 2; x <= 4; ++x) img.pixels[size_t(y) * 8 + size_t(x)] = kSolid;
  img.pixels[4 * 8 + 6] = kSolid;
  return img;
}

class SpriteImageTest : public ::testing::Test {
 protected:
  void TearDown() override { Sprite_Init(); }
  bool Load(const std::vector<SpriteSettings>& sprites) {
    if (!BuildSpriteImage(sprites, 64, &image_)) return false;
    std::string fault;
    bool ok = LoadSpriteImage(&image_, false, &fault);
    EXPECT_TRUE(ok) << fault;
    return ok;
  }
  SpriteImage image_;
};

TEST_F(SpriteImageTest, PackedSpriteReadsBackWithTrimmedEntriesBoxAndMasks) {
  SpriteSettings s;
  s.name = "spr_block";
  s.frames = {TrimmedFrame(), TrimmedFrame()};
  s.xOrigin = 3;
  s.yOrigin = 2;
  s.transparent = true;
  s.precise = true;
  s.separateMasks = true;
  ASSERT_TRUE(Load({s}));
  ASSERT_EQ(Sprite_Count(), 1);
  EXPECT_EQ(Sprite_Find("spr_block"), 0);
  EXPECT_EQ(Sprite_Find("nothing"), -1);
  EXPECT_STREQ(Sprite_Name(0), "spr_block");
  EXPECT_STREQ(Sprite_Name(1), "<undefined>");
  CSprite* sp = Sprite_Data(0);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->width, 8);
  EXPECT_EQ(sp->height, 6);
  EXPECT_EQ(sp->frameCount, 2);
  EXPECT_EQ(sp->xOrigin, 3);
  const int32_t box[4] = {sp->bboxLeft, sp->bboxTop, sp->bboxRight, sp->bboxBottom};
  EXPECT_EQ(box[0], 2);
  EXPECT_EQ(box[1], 1);
  EXPECT_EQ(box[2], 6);
  EXPECT_EQ(box[3], 4);
  const TexturePageEntry* e = sp->pageEntries[1];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->targetX, 2);
  EXPECT_EQ(e->targetY, 1);
  EXPECT_EQ(e->targetW, 5);
  EXPECT_EQ(e->targetH, 4);
  EXPECT_EQ(e->boundW, 8);
  EXPECT_EQ(e->boundH, 6);
  sp->UnpackMasks();
  ASSERT_EQ(sp->maskCount, 2);
  EXPECT_TRUE(sp->oneMaskPerFrame);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool solid = (y >= 1 && y <= 2 && x >= 2 && x <= 4) || (x == 6 && y == 4);
      EXPECT_EQ(sp->masks[1].bytes[y * 8 + x], solid) << x << "," << y;
    }
}

TEST_F(SpriteImageTest, BoundingRadiusRoundsEachCornerUp) {
  SpriteSettings s;
  s.name = "tall";
  s.frames = {SolidImage(32, 48, kSolid)};
  s.xOrigin = 16;
  s.yOrigin = 31;
  ASSERT_TRUE(Load({s}));
  EXPECT_EQ(Sprite_Data(0)->boundingRadius, 35);
}

TEST_F(SpriteImageTest, OneMaskForManyFramesServesThemAll) {
  SpriteSettings s;
  s.name = "anim";
  s.frames = {SolidImage(4, 4, kSolid), SolidImage(4, 4, kSolid), SolidImage(4, 4, kSolid), SolidImage(4, 4, kSolid)};
  s.precise = true;
  ASSERT_TRUE(Load({s}));
  CSprite* sp = Sprite_Data(0);
  sp->UnpackMasks();
  EXPECT_EQ(sp->storedMaskCount, 1);
  EXPECT_FALSE(sp->oneMaskPerFrame);
  const int32_t box[4] = {0, 0, 3, 3};
  EXPECT_TRUE(sp->PreciseCollisionPoint(3, box, 0, 0, 1, 1, 0, 1, 1));
}

TEST(SpriteFrames, FrameIndexWrapsBothWays) {
  CSprite s;
  struct {
    int count, frame, expected;
  } cases[] = {{4, -1, 3}, {4, 9, 1}, {3, 7, 1}, {3, -4, 2}, {3, INT32_MIN, 1}};
  for (auto c : cases) {
    s.frameCount = c.count;
    EXPECT_EQ(s.FrameIndex(c.frame), c.expected) << c.frame << " of " << c.count;
  }
  s.frameCount = 0;
  EXPECT_EQ(s.FrameIndex(5), -1);
}

TEST(SpriteFrames, FloatWrapAndBBoxModeRules) {
  EXPECT_EQ(FloatWrap(-1, 4), 3.0f);
  EXPECT_EQ(FloatWrap(5, 0), 5.0f);
  CSprite s;
  s.width = 10;
  s.height = 8;
  s.bboxMode = kBBoxManual;
  const int32_t box[4] = {1, 2, 3, 4};
  s.SetBBox(box);
  s.SetBBoxMode(3);
  s.SetBBoxMode(kBBoxManual);
  EXPECT_EQ(s.bboxRight, 3) << "an unknown or unchanged mode changes nothing";
  s.SetBBoxMode(kBBoxFull);
  EXPECT_EQ(s.bboxRight, 9);
  EXPECT_EQ(s.bboxBottom, 7);
}

// Corrupt records: each mutation of a good image must be refused with a
// fault and no sprites, never read outside the image.
TEST_F(SpriteImageTest, ForgedRecordsAreRefused) {
  SpriteSettings s;
  s.name = "victim";
  s.frames = {SolidImage(4, 4, kSolid), SolidImage(4, 4, kSolid)};
  s.precise = true;
  s.separateMasks = true;
  ASSERT_TRUE(BuildSpriteImage({s}, 64, &image_));
  const std::vector<uint8_t> good = image_.out.bytes;
  const uint32_t begin = image_.sprt.begin;
  const uint32_t record = good[begin + 4] | good[begin + 5] << 8 | good[begin + 6] << 16 | uint32_t(good[begin + 7]) << 24;
  auto Put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"sprite count", begin, 0x40000000},
      {"record offset", begin + 4, 0xFFFFFF00},
      {"name offset", record, 0x7FFFFFFF},
      {"frame count", record + 56, 0x10000000},
      {"negative frame count", record + 56, 0xFFFFFFFE},
      {"page entry offset", record + 60, image_.sprt.begin},
      {"mask count", record + 68, 0x00100000},
      {"mask width", record + 4, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    image_.out.bytes = good;
    Put(image_.out.bytes, c.at, c.value);
    std::string fault;
    EXPECT_FALSE(LoadSpriteImage(&image_, false, &fault)) << c.what;
    EXPECT_FALSE(fault.empty()) << c.what;
    EXPECT_EQ(Sprite_Count(), 0) << c.what;
  }
  image_.out.bytes = good;
  std::string fault;
  EXPECT_TRUE(LoadSpriteImage(&image_, false, &fault)) << fault;
}

// A sprite owning one frame bitmap, as run-time sprites do.
struct OwnSprite {
  explicit OwnSprite(CBitmap32* frame) {
    s.width = frame->width;
    s.height = frame->height;
    s.frameCount = 1;
    s.frameBitmapCount = 1;
    s.frameBitmaps = static_cast<CBitmap32**>(MemoryManager::Alloc(sizeof(CBitmap32*), __FILE__, __LINE__, true));
    s.frameBitmaps[0] = frame;
  }
  CSprite s;
};

CBitmap32* Canvas(int w, int h, uint32_t colour) {
  std::vector<uint32_t> px(size_t(w) * size_t(h), colour);
  return CBitmap32::FromPixels(px.data(), w, h);
}

std::string MaskRows(const CSprite& s) {
  std::string rows;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) rows += s.masks[0].bytes[y * s.width + x] ? '#' : '.';
    rows += '\n';
  }
  return rows;
}

TEST(SpriteMasks, BuildingModesGiveTheExpectedShapes) {
  const int32_t box[4] = {0, 0, 6, 4};
  struct Case {
    int kind;
    const char* rows;
  } cases[] = {
      {kMaskBox, "#######\n#######\n#######\n#######\n#######\n"},
      {kMaskEllipse, ".#####.\n#######\n#######\n#######\n.#####.\n"},
      {kMaskDiamond, "...#...\n.#####.\n#######\n.#####.\n...#...\n"},
  };
  for (const Case& c : cases) {
    OwnSprite own(Canvas(7, 5, kClear));
    own.s.SetCollisionMask(false, kBBoxManual, box, c.kind, 0);
    ASSERT_TRUE(own.s.masksUnpacked);
    EXPECT_EQ(MaskRows(own.s), c.rows) << "kind " << c.kind;
  }
}

TEST(SpriteFrames, FrameBitmapsAreCopiedOnlyForOwnFrames) {
  const uint32_t p = 0xFF102030u;
  OwnSprite own(CBitmap32::FromPixels(&p, 1, 1));
  std::unique_ptr<TBitmap> copy(own.s.GetFrameBitmap(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 1);
  EXPECT_EQ(own.s.GetFrameBitmap(1), nullptr);
  EXPECT_EQ(own.s.GetFrameBitmap(-1), nullptr);
  CSprite empty;
  EXPECT_EQ(empty.GetFrameBitmap(0), nullptr);
}

TEST(SpriteMasks, PreciseToleranceComparesTheAlphaInPlace) {
  CBitmap32* frame = Canvas(3, 1, 0);
  frame->pixels[0] = 0x01FFFFFFu;
  frame->pixels[1] = 0x80000000u;
  frame->pixels[2] = 0x00FFFFFFu;
  struct {
    int32_t tolerance;
    const char* rows;
  } cases[] = {{0, "##.\n"}, {0x00FFFFFF, "##.\n"}, {0x01000000, ".#.\n"}, {0x7FFFFFFF, ".#.\n"}, {-1, "...\n"}};
  for (auto c : cases) {
    OwnSprite own(CBitmap32::FromCopy(frame));
    own.s.SetCollisionMask(true, kBBoxFull, nullptr, kMaskPrecise, c.tolerance);
    EXPECT_EQ(MaskRows(own.s), c.rows) << c.tolerance;
  }
  delete frame;
}

TEST(SpriteMasks, AutomaticBoxFollowsTheToleranceAndManualBoxIsClamped) {
  CBitmap32* frame = Canvas(6, 6, 0);
  frame->pixels[1 * 6 + 2] = 0xFF000000u;
  frame->pixels[4 * 6 + 3] = 0xFF000000u;
  OwnSprite own(frame);
  own.s.SetCollisionMask(true, kBBoxAutomatic, nullptr, kMaskPrecise, 0);
  EXPECT_EQ(own.s.bboxLeft, 2);
  EXPECT_EQ(own.s.bboxTop, 1);
  EXPECT_EQ(own.s.bboxRight, 3);
  EXPECT_EQ(own.s.bboxBottom, 4);
  const int32_t wild[4] = {-5, -1, 100, 100};
  own.s.SetCollisionMask(true, kBBoxManual, wild, kMaskBox, 0);
  EXPECT_EQ(own.s.bboxLeft, 0);
  EXPECT_EQ(own.s.bboxRight, 5);
  EXPECT_EQ(own.s.bboxBottom, 5);
}

// A 4x4 sprite with origin (1, 1) whose mask is solid only in column 0.
struct ColumnSprite {
  ColumnSprite() : own(Canvas(4, 4, kClear)) {
    for (int y = 0; y < 4; ++y) own.s.frameBitmaps[0]->pixels[y * 4] = kSolid;
    own.s.xOrigin = 1;
    own.s.yOrigin = 1;
    own.s.SetCollisionMask(true, kBBoxFull, nullptr, kMaskPrecise, 0);
  }
  OwnSprite own;
};

TEST(SpriteMasks, PointTestFloorsAndTwoInstanceTestTruncates) {
  ColumnSprite c;
  CSprite& s = c.own.s;
  const int32_t box[4] = {-100, -100, 100, 100};
  // Scale 2, origin 1: room column x - 3 maps to -1.5 + 1 = -0.5.
  EXPECT_FALSE(s.PreciseCollisionPoint(0, box, 10, 10, 2, 2, 0, 7, 10)) << "floor(-0.5) = -1 misses";
  EXPECT_TRUE(s.PreciseCollisionPoint(0, box, 10, 10, 2, 2, 0, 8, 10)) << "offset -2 maps to column 0";
  // The same room pixel in the two-instance test truncates to column 0.
  ColumnSprite other;
  const int32_t probe[4] = {7, 10, 7, 10};
  other.own.s.xOrigin = 0;
  other.own.s.yOrigin = 0;
  EXPECT_TRUE(s.PreciseCollision(0, probe, 10, 10, 2, 2, 0, &other.own.s, 0, probe, 7, 10, 1, 1, 0));
}

TEST(SpriteMasks, PointOnTheRightEdgeMisses) {
  OwnSprite own(Canvas(4, 4, kSolid));
  own.s.SetCollisionMask(true, kBBoxFull, nullptr, kMaskPrecise, 0);
  const int32_t box[4] = {0, 0, 3, 3};
  EXPECT_FALSE(own.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 4, 0));
  EXPECT_TRUE(own.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 3, 0));
}

TEST(SpriteMasks, ShapeTestsAgainstAColumnMask) {
  ColumnSprite c;
  CSprite& s = c.own.s;
  // Instance at (10, 10): the solid column is room x = 9, rows 9..12.
  const int32_t box[4] = {9, 9, 12, 12};
  struct Case {
    const char* what;
    bool (*test)(CSprite&, const int32_t*);
    bool expected;
  } cases[] = {
      {"rectangle over the column",
       [](CSprite& sp, const int32_t* b) { const int32_t r[4] = {5, 11, 9, 11}; return sp.PreciseCollisionRectangle(0, b, 10, 10, 1, 1, 0, r); }, true},
      {"rectangle right of it",
       [](CSprite& sp, const int32_t* b) { const int32_t r[4] = {10, 9, 20, 20}; return sp.PreciseCollisionRectangle(0, b, 10, 10, 1, 1, 0, r); }, false},
      {"ellipse reaching it",
       [](CSprite& sp, const int32_t* b) { const int32_t r[4] = {5, 8, 13, 14}; return sp.PreciseCollisionEllipse(0, b, 10, 10, 1, 1, 0, r); }, true},
      {"ellipse whose corner alone covers it",
       [](CSprite& sp, const int32_t* b) { const int32_t r[4] = {9, 12, 19, 22}; return sp.PreciseCollisionEllipse(0, b, 10, 10, 1, 1, 0, r); }, false},
      {"diagonal line through it",
       [](CSprite& sp, const int32_t* b) { return sp.PreciseCollisionLine(0, b, 10, 10, 1, 1, 0, 0, 0, 20, 20); }, true},
      {"diagonal line past it",
       [](CSprite& sp, const int32_t* b) { return sp.PreciseCollisionLine(0, b, 10, 10, 1, 1, 0, 10, 8, 14, 12); }, false},
      {"vertical line on it",
       [](CSprite& sp, const int32_t* b) { return sp.PreciseCollisionLine(0, b, 10, 10, 1, 1, 0, 9, 0, 9, 30); }, true},
      {"rotated 180: the column moves to x = 11",
       [](CSprite& sp, const int32_t* b) { const int32_t r[4] = {11, 10, 11, 10}; return sp.PreciseCollisionRectangle(0, b, 10, 10, 1, 1, 180, r); }, true},
  };
  for (const Case& k : cases) EXPECT_EQ(k.test(s, box), k.expected) << k.what;
}

TEST(SpriteMasks, BoxesTouchingAtOnePixelAreTestedThere) {
  OwnSprite a(Canvas(4, 4, kSolid)), b(Canvas(4, 4, kSolid));
  a.s.SetCollisionMask(true, kBBoxFull, nullptr, kMaskPrecise, 0);
  b.s.SetCollisionMask(true, kBBoxFull, nullptr, kMaskPrecise, 0);
  const int32_t boxA[4] = {0, 0, 3, 3}, boxB[4] = {3, 3, 6, 6};
  EXPECT_TRUE(a.s.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b.s, 0, boxB, 3, 3, 1, 1, 0));
  a.s.masks[0].bytes[3 * 4 + 3] = 0;
  EXPECT_FALSE(a.s.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b.s, 0, boxB, 3, 3, 1, 1, 0));
}

TEST(SpriteMasks, SpriteWithoutMasksIsSolidEverywhere) {
  OwnSprite own(Canvas(4, 4, kClear));
  own.s.precise = 0;
  own.s.ComputeMasks();
  EXPECT_FALSE(own.s.masksUnpacked);
  const int32_t box[4] = {0, 0, 3, 3};
  EXPECT_TRUE(own.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 1, 1));
  own.s.SetPrecise(true);
  EXPECT_TRUE(own.s.masksUnpacked);
  EXPECT_FALSE(own.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 1, 1));
}

TEST_F(SpriteImageTest, CollisionMaskOnADataSpriteOnlyDropsTheUnpackedMasks) {
  SpriteSettings s;
  s.name = "data";
  s.frames = {SolidImage(4, 4, kSolid)};
  s.precise = true;
  ASSERT_TRUE(Load({s}));
  CSprite* sp = Sprite_Data(0);
  sp->UnpackMasks();
  ASSERT_TRUE(sp->masksUnpacked);
  sp->SetCollisionMask(true, kBBoxFull, nullptr, kMaskBox, 0);
  EXPECT_FALSE(sp->masksUnpacked);
  const int32_t box[4] = {0, 0, 3, 3};
  EXPECT_TRUE(sp->PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 2, 2));
  EXPECT_TRUE(sp->masksUnpacked) << "the stored masks unpack again";
}

}  // namespace

TEST(VectorSprites, AKindOneRecordReadsItsDataAndTakesItsSizeFromTheBounds) {
  VectorSprtImage image(VectorTriangle(3), 2, 3);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  const CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteVector);
  ASSERT_NE(s->vector, nullptr);
  EXPECT_TRUE(s->vectorFromImage);
  EXPECT_EQ(s->frameCount, 3);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->height, 10);
  EXPECT_EQ(s->transparent, 1);
  // Read from the image and not precise: the record's box and origin stay.
  EXPECT_EQ(s->bboxRight, 9);
  EXPECT_EQ(s->xOrigin, 2);
  EXPECT_EQ(s->yOrigin, 3);
  Sprite_Free();
}

TEST(VectorSprites, VersionEightRecordsCarryCheckedPageEntries) {
  VectorSprtImage ok(VectorTriangle(1), 0, 0, 8, {0});
  std::string fault;
  ASSERT_TRUE(ok.Load(&fault)) << fault;
  EXPECT_EQ(Sprite_Data(0)->vectorPageEntryCount, 1);
  EXPECT_EQ(Sprite_Data(0)->vectorPageEntries[0], nullptr);
  struct Case {
    const char* what;
    std::vector<uint32_t> entries;
    uint32_t countWord;
  } cases[] = {
      {"entry outside the image", {0x7FFFFFF0u}, 1},
      {"count past the chunk", {}, 0x40000000u},
      {"negative count", {}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    VectorSprtImage bad(VectorTriangle(1), 0, 0, 8, c.entries);
    const uint32_t at = bad.record + 72;
    for (int i = 0; i < 4; ++i) bad.bytes[at + uint32_t(i)] = uint8_t(c.countWord >> (8 * i));
    fault.clear();
    EXPECT_FALSE(bad.Load(&fault)) << c.what;
    EXPECT_NE(fault.find("SPRT"), std::string::npos) << c.what << ": " << fault;
    EXPECT_EQ(Sprite_Count(), 0) << c.what;
  }
  Sprite_Free();
}

TEST(VectorSprites, ARecordCutAnywhereInItsVectorDataIsRefused) {
  VectorSprtImage image(VectorTriangle(2), 0, 0);
  const uint32_t body = uint32_t(image.bytes.size()) - image.record;
  for (uint32_t cut = 1; cut + 60 <= body; ++cut) {
    std::string fault;
    EXPECT_FALSE(image.Load(&fault, cut)) << "cut " << cut;
    EXPECT_FALSE(fault.empty()) << "cut " << cut;
  }
  // A forged item count in the data is refused too.
  const uint32_t at = image.dataBegin + 4;
  image.bytes[at + 3] = 0x7F;
  std::string fault;
  EXPECT_FALSE(image.Load(&fault));
  EXPECT_NE(fault.find("vector data"), std::string::npos) << fault;
  Sprite_Free();
}

TEST(VectorSprites, CollisionShapeTestsThePlacedFillTriangles) {
  VectorSprtImage image(VectorTriangle(1), 0, 0);
  std::string fault;
  ASSERT_TRUE(image.Load(&fault)) << fault;
  const CSprite* s = Sprite_Data(0);
  ASSERT_NE(s, nullptr);
  // The shape (id 5): a right triangle with its legs 10 pixels along +x
  // and +y from its corner.
  struct Case {
    const char* what;
    int32_t shape;
    float x, y, angle, xscale, yscale, px, py;
    bool hit;
  } cases[] = {
      {"inside", 5, 0, 0, 0, 1, 1, 2, 2, true},
      {"beyond the hypotenuse", 5, 0, 0, 0, 1, 1, 8, 8, false},
      {"placed", 5, 100, 50, 0, 1, 1, 102, 52, true},
      {"placed, point at the old place", 5, 100, 50, 0, 1, 1, 2, 2, false},
      {"scaled", 5, 0, 0, 0, 2, 2, 8, 8, true},
      {"mirrored", 5, 0, 0, 0, -1, 1, -2, 2, true},
      {"turned a quarter: above, not below", 5, 0, 0, 90, 1, 1, 2, -2, true},
      {"turned a quarter: below is empty", 5, 0, 0, 90, 1, 1, 2, 2, false},
      {"no item with the id", 6, 0, 0, 0, 1, 1, 2, 2, false},
      {"negative id", -1, 0, 0, 0, 1, 1, 2, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s->CollisionShape(c.shape, c.x, c.y, c.angle, c.xscale, c.yscale, c.px, c.py), c.hit) << c.what;
  CSprite bitmap;
  EXPECT_FALSE(bitmap.CollisionShape(5, 0, 0, 0, 1, 1, 2, 2));
  Sprite_Free();
}

namespace {

// The hook that starts a download keeps the request: the tests play the
// worker's part and the step's part themselves.
SpriteDownloadRequest g_request;

// A PNG of w x h on a black background with red rectangles {x0, y0, x1, y1}
// (inclusive), through the engine's own writer.
std::vector<uint8_t> RectsPng(int32_t w, int32_t h, const std::vector<std::array<int32_t, 4>>& rects) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
  for (const auto& r : rects)
    for (int32_t y = r[1]; y <= r[3]; ++y)
      for (int32_t x = r[0]; x <= r[2]; ++x) rgba[(size_t(y) * size_t(w) + size_t(x)) * 4] = 0xFF;
  char folder[] = "/tmp/gg_sprite_download_XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string path = std::string(folder) + "/strip.png";
  PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), rgba.data(), w, h);
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  std::remove(path.c_str());
  rmdir(folder);
  return bytes;
}

class SpriteDownloadTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    g_ImageDownloadHooks.sprite = [](const char*, const SpriteDownloadRequest& r) { g_request = r; };
  }
  void TearDown() override {
    g_ImageDownloadHooks.sprite = nullptr;
    Sprite_Free();
    RecordingDeviceTest::TearDown();
  }
};

}  // namespace

// The download's worker works out the frames' box and masks along with the
// frames; the step only hands them to the slot, whose textures use the
// frames' own pixels (kept once). The pixels are cleared between the two
// parts here: the sprite still has the box and masks of the image as it
// came, and the same as a sprite loaded from the same bytes at once.
TEST_F(SpriteDownloadTest, TheWorkerMeasuresTheFramesAndTheStepKeepsTheirPixelsOnce) {
  const std::vector<uint8_t> png = RectsPng(64, 32, {{4, 5, 9, 7}, {40, 20, 45, 25}});
  ASSERT_FALSE(png.empty());
  CSprite direct;
  ASSERT_TRUE(direct.LoadFromData(png.data(), uint32_t(png.size()), 2, true, true, false, 3, 2, false));
  struct Case {
    bool precise, removeBackground;
    int32_t box[4];
    int32_t masks;
  } cases[] = {
      {true, true, {4, 5, 13, 25}, 2},
      {false, true, {4, 5, 13, 25}, 0},
      {true, false, {0, 0, 31, 31}, 0},
  };
  for (const Case& c : cases) {
    const int32_t index = Sprite_Add("http://127.0.0.1/strip.png", 2, c.precise, c.removeBackground, false, false, 3, 2);
    ASSERT_GE(index, 0);
    DownloadedImage image;
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), &image);
    ASSERT_EQ(image.failure, DownloadedImage::kReady);
    ASSERT_EQ(image.frames.size(), 2u);
    std::vector<uint32_t*> pixels;
    for (CBitmap32* f : image.frames) {
      std::fill(f->pixels, f->pixels + size_t(f->width) * size_t(f->height), 0u);
      pixels.push_back(f->pixels);
    }
    ASSERT_TRUE(Sprite_FillFromDownload(g_request, &image, "http://127.0.0.1/strip.png"));
    CSprite* s = Sprite_Data(index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 32);
    EXPECT_EQ(s->xOrigin, 3);
    EXPECT_EQ(s->bboxLeft, c.box[0]);
    EXPECT_EQ(s->bboxTop, c.box[1]);
    EXPECT_EQ(s->bboxRight, c.box[2]);
    EXPECT_EQ(s->bboxBottom, c.box[3]);
    ASSERT_EQ(s->maskCount, c.masks);
    if (c.masks) {
      EXPECT_EQ(s->bboxRight, direct.bboxRight);
      EXPECT_EQ(s->bboxBottom, direct.bboxBottom);
      for (int32_t m = 0; m < 2; ++m)
        EXPECT_EQ(std::memcmp(s->masks[m].bytes, direct.masks[m].bytes, 32 * 32), 0) << m;
    }
    for (int32_t i = 0; i < 2; ++i) {
      ASSERT_NE(Texture_Get(s->textures[i]), nullptr);
      EXPECT_EQ(s->frameBitmaps[i]->pixels, pixels[size_t(i)]);
      EXPECT_EQ(Texture_Get(s->textures[i])->pixels, pixels[size_t(i)]) << "the texture uses the frame's pixels";
      EXPECT_EQ(Texture_Get(s->textures[i])->texture, nullptr) << "the device's copy waits for a draw";
    }
    s->Draw(1, 0, 0);
    GraphicsFlush();
    EXPECT_NE(Texture_Get(s->textures[1])->texture, nullptr) << "drawn once, the device has it";
  }
}

namespace {


// What a texture made from the frame's pixels must hold: the frame at the
// top left, cut at the texture's sides, clear elsewhere.
void ExpectLaidOut(const NativeTexture* t, const CBitmap32* frame, const char* what) {
  ASSERT_NE(t, nullptr) << what;
  ASSERT_NE(t->pixels, nullptr) << what;
  int32_t wrong = 0;
  for (int32_t y = 0; y < t->height; ++y)
    for (int32_t x = 0; x < t->width; ++x) {
      const uint32_t want =
          x < frame->width && y < frame->height ? frame->pixels[size_t(y) * size_t(frame->width) + size_t(x)] : 0u;
      wrong += t->pixels[size_t(y) * size_t(t->width) + size_t(x)] != want;
    }
  EXPECT_EQ(wrong, 0) << what;
}

// A PNG whose header names w x h and holds nothing else of use.
std::vector<uint8_t> HeaderOnlyPng(uint32_t w, uint32_t h) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(v >> s));
  for (uint8_t b : {8, 6, 0, 0, 0}) png.push_back(b);
  for (int i = 0; i < 4; ++i) png.push_back(0);  // the check is not what refuses it
  return png;
}

}  // namespace

// An image whose sides the device rounds gets its padded copy on the
// download's worker: the step it arrives in takes the frames and makes
// their textures without allocating or copying pixels and without asking
// the device for anything. The textures hold the frames laid out as a
// copying texture would (clear beyond the image, cut at the device's
// largest side), and the device's copy is made when first drawn. Sides of
// powers of two, one either side of them, very wide and very tall, strips
// of several frames, and sides past a lowered device limit.
TEST_F(SpriteDownloadTest, TheStepAnImageArrivesInPadsNothing) {
  struct Case {
    int32_t w, h, frames, limit;
  } cases[] = {
      {64, 32, 1, 0},   {100, 60, 1, 0},  {129, 129, 1, 0}, {127, 127, 1, 0}, {128, 128, 1, 0},
      {257, 3, 1, 0},   {3, 257, 1, 0},   {1, 1, 1, 0},     {150, 40, 3, 0},  {96, 17, 2, 0},
      {300, 20, 1, 256}, {20, 300, 1, 256}, {257, 256, 1, 256},
  };
  const os::GpuCaps caps = g_DeviceCaps;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.frames) +
                             (c.limit ? " under " + std::to_string(c.limit) : std::string());
    if (c.limit) g_DeviceCaps.maxTextureWidth = g_DeviceCaps.maxTextureHeight = uint32_t(c.limit);
    const std::vector<uint8_t> png = RectsPng(c.w, c.h, {{0, 0, c.w / 2, c.h / 2}});
    ASSERT_FALSE(png.empty());
    const int32_t index = Sprite_Add("http://127.0.0.1/side.png", c.frames, false, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    auto image = std::make_unique<DownloadedImage>();
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
    ASSERT_EQ(image->failure, DownloadedImage::kReady) << what;
    const int32_t frameWidth = c.w / c.frames;
    const int32_t tw = NativeTexture_RoundSide(frameWidth), th = NativeTexture_RoundSide(c.h);
    log.Clear();
    const int64_t before = MemoryManager::HeldBytes();
    ASSERT_TRUE(Sprite_FillFromDownload(g_request, image.get(), "http://127.0.0.1/side.png")) << what;
    const int64_t bytes = MemoryManager::HeldBytes() - before;
    const int created = Find("CreateTexture");
    image.reset();
    // (Its own records are a few dozen bytes: a tiny frame is judged by a kB.)
    EXPECT_LT(bytes, std::max<int64_t>(int64_t(tw) * th * 4, 1024)) << what << ": the step made a frame-sized block";
    EXPECT_EQ(created, -1) << what << ": the step asked the device for a texture\n" << Dump();
    CSprite* s = Sprite_Data(index);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->textureCount, c.frames) << what;
    for (int32_t i = 0; i < c.frames; ++i) {
      const NativeTexture* t = Texture_Get(s->textures[i]);
      ASSERT_NE(t, nullptr) << what;
      EXPECT_EQ(t->width, tw) << what;
      EXPECT_EQ(t->height, th) << what;
      EXPECT_EQ(t->texture, nullptr) << what << ": the device's copy waits for a draw";
      EXPECT_FLOAT_EQ(Texture_GetWidth(s->textures[i]), float(frameWidth) / float(tw)) << what;
      ExpectLaidOut(t, s->frameBitmaps[i], what.c_str());
    }
    s->Draw(c.frames - 1, 0, 0);
    GraphicsFlush();
    EXPECT_NE(Texture_Get(s->textures[c.frames - 1])->texture, nullptr) << what << ": drawn once, the device has it";
    g_DeviceCaps = caps;
  }
  // Past the address budget: refused by its header, no frames, no padding,
  // and the slot stays as it was.
  for (const std::array<uint32_t, 2> side : {std::array<uint32_t, 2>{4097, 4096}, {4096, 4097}, {16385, 1025}}) {
    const int32_t index = Sprite_Add("http://127.0.0.1/big.png", 1, false, false, false, false, 0, 0);
    const std::vector<uint8_t> png = HeaderOnlyPng(side[0], side[1]);
    DownloadedImage image;
    Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), &image);
    EXPECT_EQ(image.failure, DownloadedImage::kTooLarge) << side[0] << "x" << side[1];
    EXPECT_TRUE(image.frames.empty());
    EXPECT_FALSE(Sprite_FillFromDownload(g_request, &image, "http://127.0.0.1/big.png"));
    EXPECT_EQ(Sprite_Data(index)->frameCount, 0);
  }
}

// A download that replaces a slot's image: the image the slot held before
// (its frames, padded copies and masks) is given back off the step, for a
// sprite (one frame, a strip of many, precise masks) and a background, also
// while the old image is in the batch being drawn this step. The blocks
// are freed all the same, by the freeing thread.
TEST_F(SpriteDownloadTest, TheStepAnImageReplacesInFreesNoLargeBlock) {
  static uint32_t s_flags = 0, s_generation = 0;
  g_ImageDownloadHooks.background = [](const char*, int32_t, uint32_t flags, uint32_t generation) {
    s_flags = flags;
    s_generation = generation;
  };
  struct Case {
    int32_t w, h, frames;
    bool precise, background;
  } cases[] = {
      {300, 300, 1, false, false}, {257, 129, 1, true, false}, {64 * 64, 64, 64, true, false},
      {300, 300, 1, false, true},  {257, 3000, 1, false, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.frames) +
                             (c.background ? " (background)" : "");
    const std::vector<uint8_t> png = RectsPng(c.w, c.h, {{0, 0, c.w / 2, c.h / 2}});
    ASSERT_FALSE(png.empty());
    const char* url = "http://127.0.0.1/again.png";
    int32_t index = -1;
    // Twice into the same slot: the second arrival replaces the first image.
    for (int round = 0; round < 2; ++round) {
      if (c.background) {
        if (round == 0) index = Background_Add(url, false, false, false);
        else Background_Replace(index, url, false, false, false);  // (false: the image comes later)
      } else if (round == 0) {
        index = Sprite_Add(url, c.frames, c.precise, false, false, false, 0, 0);
      } else {
        Sprite_Replace(index, url, c.frames, c.precise, false, false, false, 0, 0);
      }
      ASSERT_GE(index, 0) << what;
      auto image = std::make_unique<DownloadedImage>();
      if (c.background) Background_PrepareDownload(s_flags, png.data(), uint32_t(png.size()), image.get());
      else Sprite_PrepareDownload(g_request, png.data(), uint32_t(png.size()), image.get());
      ASSERT_EQ(image->failure, DownloadedImage::kReady) << what;
      if (round == 1) {
        // The old image is in the batch of this step's drawing.
        if (c.background) Background_Data(index)->Draw(0, 0);
        else Sprite_Data(index)->Draw(c.frames - 1, 0, 0);
      }
      const int64_t freedBefore = MemoryManager::LargeBytesFreedOnThisThread();
      const bool filled = c.background ? Background_FillFromDownload(index, s_flags, s_generation, image.get(), url)
                                       : Sprite_FillFromDownload(g_request, image.get(), url);
      const int64_t freed = MemoryManager::LargeBytesFreedOnThisThread() - freedBefore;
      ASSERT_TRUE(filled) << what;
      EXPECT_EQ(freed, 0) << what << ": the step gave back the old image itself";
      GraphicsFlush();
    }
    const int64_t held = MemoryManager::HeldBytes();
    if (c.background) Background_Delete(index);
    else Sprite_Delete(index);
    MemoryManager::FinishLateFrees();
    EXPECT_LT(MemoryManager::HeldBytes(), held - int64_t(c.w) * c.h * 4 / 2) << what << ": the image is freed";
  }
  g_ImageDownloadHooks.background = nullptr;
  Background_Free();
}

// Decoded images no step has taken yet share one limit of bytes, pixels
// and padded copies counted: a strip of small frames of odd sides holds
// several times its pixels in padded copies, and is counted so. A download
// past the limit waits on its worker for the one ahead to be taken rather
// than being refused, and one alone is never kept waiting, however large.
TEST_F(SpriteDownloadTest, DecodedImagesWaitingForAStepShareOneLimitOfBytes) {
  // 15 frames of 257 x 129: 1.9 MB of pixels, 7.5 MB of padded copies.
  const std::vector<uint8_t> strip = RectsPng(257 * 15, 129, {{0, 0, 20, 20}});
  const TextureSides sides = NativeTexture_Sides();
  const int64_t stripBytes = Image_DownloadBytes(257 * 15, 129, 15, sides);
  EXPECT_EQ(stripBytes, int64_t(257) * 15 * 129 * 4 + int64_t(512) * 256 * 4 * 15);
  EXPECT_EQ(Image_DownloadBytes(4096, 4096, 1, sides), int64_t(4096) * 4096 * 4) << "nothing padded";
  ASSERT_EQ(Image_DownloadBytesHeld(), 0);
  // Room for one strip, not two.
  Image_SetDownloadBytesLimit(stripBytes + stripBytes / 2);
  const int32_t index = Sprite_Add("http://127.0.0.1/strip.png", 15, false, false, false, false, 0, 0);
  const SpriteDownloadRequest first = g_request;
  auto held = std::make_unique<DownloadedImage>();
  Sprite_PrepareDownload(first, strip.data(), uint32_t(strip.size()), held.get());
  ASSERT_EQ(held->failure, DownloadedImage::kReady);
  EXPECT_EQ(Image_DownloadBytesHeld(), stripBytes) << "the padded copies are counted";
  // The next one waits for the first to be taken, then is made whole.
  auto next = std::make_unique<DownloadedImage>();
  std::atomic<bool> made{false};
  std::thread worker([&] {
    Sprite_PrepareDownload(first, strip.data(), uint32_t(strip.size()), next.get());
    made = true;
  });
  while (Image_DownloadsWaiting() == 0 && !made) std::this_thread::yield();
  EXPECT_FALSE(made) << "made while the first is held";
  EXPECT_TRUE(Sprite_FillFromDownload(first, held.get(), "http://127.0.0.1/strip.png"));
  worker.join();
  EXPECT_EQ(next->failure, DownloadedImage::kReady) << "the second waited, it was not refused";
  EXPECT_EQ(Sprite_Data(index)->frameCount, 15);
  EXPECT_EQ(Image_DownloadBytesHeld(), stripBytes);
  // One alone past the whole limit is made all the same.
  Image_SetDownloadBytesLimit(1024);
  DownloadedImage alone;
  std::thread aloneWorker([&] {
    while (Image_DownloadBytesHeld() != 0) std::this_thread::yield();
    Sprite_PrepareDownload(first, strip.data(), uint32_t(strip.size()), &alone);
  });
  held.reset();
  next.reset();
  aloneWorker.join();
  EXPECT_EQ(alone.failure, DownloadedImage::kReady);
  Image_SetDownloadBytesLimit(kMaxDownloadedImageBytes);
}

// What an image from an address holds is counted while it is held and no
// longer: one whose header names its sides but whose pixels cannot be
// made holds nothing once its worker is done (not until a step); a strip
// of several frames is held whole beside its frames while it is cut, and
// counted so, so it waits for room that the strip and the frames fit in.
TEST_F(SpriteDownloadTest, AnImageHoldsItsBytesUnderTheLimitOnlyWhileItHoldsThem) {
  const std::vector<uint8_t> whole = RectsPng(1000, 1000, {{0, 0, 20, 20}});
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  ASSERT_EQ(Image_DownloadBytesHeld(), 0);
  Sprite_Add("http://127.0.0.1/cut.png", 1, false, false, false, false, 0, 0);
  DownloadedImage broken;
  Sprite_PrepareDownload(g_request, cut.data(), uint32_t(cut.size()), &broken);
  EXPECT_NE(broken.failure, DownloadedImage::kReady);
  EXPECT_EQ(Image_DownloadBytesHeld(), 0) << "an image that was not made holds no room";

  // 15 frames of 257 x 129, with a small image held ahead of it.
  const std::vector<uint8_t> strip = RectsPng(257 * 15, 129, {{0, 0, 20, 20}});
  const int64_t stripBytes = Image_DownloadBytes(257 * 15, 129, 15, NativeTexture_Sides());
  const int64_t pixels = int64_t(257) * 15 * 129 * 4;
  const std::vector<uint8_t> small = RectsPng(16, 16, {{0, 0, 4, 4}});
  DownloadedImage ahead;
  Sprite_PrepareDownload(g_request, small.data(), uint32_t(small.size()), &ahead);
  ASSERT_EQ(ahead.failure, DownloadedImage::kReady);
  const int64_t aheadBytes = Image_DownloadBytesHeld();
  // Room for the frames beside the small one, not for the strip too.
  Image_SetDownloadBytesLimit(aheadBytes + stripBytes + pixels / 2);
  Sprite_Add("http://127.0.0.1/strip.png", 15, false, false, false, false, 0, 0);
  const SpriteDownloadRequest request = g_request;
  DownloadedImage frames;
  std::atomic<bool> made{false};
  std::thread worker([&] {
    Sprite_PrepareDownload(request, strip.data(), uint32_t(strip.size()), &frames);
    made = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Image_DownloadsWaiting() == 0 && !made && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_FALSE(made) << "cut while its strip and frames did not fit";
  Image_ReleaseDownloadBytes(&ahead);
  worker.join();
  EXPECT_EQ(frames.failure, DownloadedImage::kReady);
  EXPECT_EQ(Image_DownloadBytesHeld(), stripBytes) << "the strip let go once cut";
  Image_ReleaseDownloadBytes(&frames);
  Image_SetDownloadBytesLimit(kMaxDownloadedImageBytes);
}

// The same for a background, whose image past the device's largest side
// becomes the red square of that side (made and padded on the worker too),
// with the console line a loaded background gives.
TEST_F(SpriteDownloadTest, TheStepABackgroundArrivesInPadsNothing) {
  static uint32_t s_flags = 0, s_generation = 0;
  g_ImageDownloadHooks.background = [](const char*, int32_t, uint32_t flags, uint32_t generation) {
    s_flags = flags;
    s_generation = generation;
  };
  struct Case {
    int32_t w, h, limit;
    bool red;
  } cases[] = {{100, 60, 0, false}, {257, 3, 0, false}, {3, 257, 0, false}, {64, 64, 0, false},
               {300, 20, 256, true}, {20, 300, 256, true}, {256, 100, 256, false}};
  const os::GpuCaps caps = g_DeviceCaps;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
    if (c.limit) g_DeviceCaps.maxTextureWidth = g_DeviceCaps.maxTextureHeight = uint32_t(c.limit);
    const std::vector<uint8_t> png = RectsPng(c.w, c.h, {{0, 0, c.w / 2, c.h / 2}});
    const int32_t index = Background_Add("http://127.0.0.1/back.png", false, false, false);
    ASSERT_GE(index, 0);
    auto image = std::make_unique<DownloadedImage>();
    Background_PrepareDownload(s_flags, png.data(), uint32_t(png.size()), image.get());
    ASSERT_EQ(image->failure, DownloadedImage::kReady) << what;
    const int32_t w = c.limit ? std::min(c.w, c.limit) : c.w, h = c.limit ? std::min(c.h, c.limit) : c.h;
    const int32_t tw = NativeTexture_RoundSide(w), th = NativeTexture_RoundSide(h);
    log.Clear();
    testing::internal::CaptureStdout();
    const int64_t before = MemoryManager::HeldBytes();
    const bool filled = Background_FillFromDownload(index, s_flags, s_generation, image.get(), "http://127.0.0.1/back.png");
    const int64_t bytes = MemoryManager::HeldBytes() - before;
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(filled) << what;
    image.reset();
    // (Its own records are a few dozen bytes: a tiny frame is judged by a kB.)
    EXPECT_LT(bytes, std::max<int64_t>(int64_t(tw) * th * 4, 1024)) << what << ": the step made a frame-sized block";
    EXPECT_EQ(Find("CreateTexture"), -1) << what << "\n" << Dump();
    EXPECT_EQ(console.find("exceeds maximum texture size") != std::string::npos, c.red) << what << console;
    CBackground* b = Background_Data(index);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->bitmap, nullptr);
    EXPECT_EQ(b->width, w) << what;
    EXPECT_EQ(b->height, h) << what;
    // The bottom right corner: red only for the square standing for the image.
    std::unique_ptr<CBitmap32> red(CBitmap32::FromColour(1, 1, 0xFFFF0000u));
    EXPECT_EQ(b->bitmap->pixels[size_t(w) * size_t(h) - 1] == red->pixels[0], c.red) << what;
    const NativeTexture* t = Texture_Get(b->textureId);
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(t->width, tw) << what;
    EXPECT_EQ(t->height, th) << what;
    EXPECT_EQ(t->texture, nullptr) << what;
    ExpectLaidOut(t, b->bitmap, what.c_str());
    g_DeviceCaps = caps;
  }
  g_ImageDownloadHooks.background = nullptr;
  Background_Free();
}
