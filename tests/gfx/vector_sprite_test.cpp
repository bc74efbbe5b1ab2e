// Reading vector sprite data: the header's versions and the head words they
// bring, index values, gradients, masks, and the refusal of cut or forged
// data at every length.
#include "gfx/vector_sprite.h"
#include "vector_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes the little-endian words of a vector block.
struct Blob {
  std::vector<uint8_t> bytes;
  Blob& U(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Blob& F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U(v);
  }
};

// One shape (id 5) of one triangle, solid red fill and a blue line style,
// then a timeline of frames frames each placing the shape once.
Blob Sample(uint32_t version, int frames = 2, uint32_t indexHigh = 0) {
  Blob b;
  if (version == 4) b.U(4).U(0xAABBCCDD);  // 4 bytes of JPEG tables
  else b.U(0x80000000u | 4).U(version).U(0xAABBCCDD);
  b.U(2);                                   // items
  b.U(1).U(5).F(0).F(100).F(0).F(100);      // shape 5 with bounds
  b.U(1);                                   // subshapes
  b.U(1).U(1).U(1);                         // 1 fill, 1 line, 1 group
  b.U(1).U(0xFF0000FF);                     // solid red (r, g, b, a)
  b.U(0xFFFF0000);                          // line: blue
  const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  uint32_t head[12] = {0, 0, 0, 3, 0, 1, 0, 0, 3, 3, 0, 0};
  for (int i = 0; i < words; ++i) b.U(head[i]);
  b.F(0).F(0).F(200).F(0).F(0).F(200);      // fill vertices (vector units)
  b.U(0 | indexHigh).U(1 | indexHigh).U(2 | indexHigh);
  if (words >= 10) {
    b.U(0).U(1).U(1).U(2).U(2).U(0);        // fringe edges
    b.F(-1).F(-1).F(1).F(-1).F(-1).F(1);    // fringe offsets
  }
  b.U(99).U(7);                             // an item of another type: empty
  b.U(0).U(uint32_t(frames)).F(0).F(200).F(0).F(200).U(0).U(0).U(0);
  for (int f = 0; f < frames; ++f) {
    b.U(1).F(0).F(10).F(0).F(10);
    b.U(1).U(0).U(1).U(0);                  // draws item 0 at depth 1
    for (int i = 0; i < 4; ++i) b.U(256);
    for (int i = 0; i < 4; ++i) b.U(0);
    b.F(0).F(0).F(0).F(0);
    b.F(1).F(0).F(float(f * 20)).F(0).F(1).F(0);  // moved 20 units a frame
    b.U(0).U(0).U(0);
  }
  return b;
}

TEST(VectorData, EachVersionReadsItsHeadWordsAndTheTimeline) {
  for (uint32_t version : {4u, 5u, 6u, 8u}) {
    const Blob b = Sample(version);
    VectorData d;
    std::string fault;
    ASSERT_TRUE(VectorData_Read(b.bytes.data(), b.bytes.size(), &d, &fault)) << version << ": " << fault;
    EXPECT_EQ(d.version, version);
    EXPECT_EQ(d.jpegTables.size(), 4u);
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].type, VectorItem::kShape);
    EXPECT_EQ(d.items[1].type, VectorItem::kEmpty);
    const VectorTriangleGroup& g = d.items[0].subshapes[0].groups[0];
    EXPECT_EQ(g.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(g.fillFringeEdges.size(), version >= 5 ? 6u : 0u);
    EXPECT_EQ(d.items[0].subshapes[0].fills[0].colour, 0xFFFF0000u);
    EXPECT_EQ(d.items[0].subshapes[0].lineColours[0], 0xFF0000FFu);
    EXPECT_EQ(d.frameCount, 2u);
    EXPECT_FLOAT_EQ(d.bounds[1], 10.0f);  // 200 units
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_FLOAT_EQ(d.frames[1].objects[0].matrix[2], 20.0f);
  }
}

TEST(VectorData, IndexValuesKeepTheirLow16BitsAndFramesWrap) {
  const Blob b = Sample(6, 10, 0x00010000);
  VectorData d;
  ASSERT_TRUE(VectorData_Read(b.bytes.data(), b.bytes.size(), &d, nullptr));
  EXPECT_EQ(d.items[0].subshapes[0].groups[0].fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(VectorData_FrameIndex(d, -1), 9);
  EXPECT_EQ(VectorData_FrameIndex(d, 23), 3);
  EXPECT_EQ(VectorData_FrameIndex(VectorData{}, 0), -1);
}

TEST(VectorData, EveryCutAndForgedCountIsRefused) {
  const Blob b = Sample(6);
  VectorData d;
  for (size_t cut = 0; cut < b.bytes.size(); ++cut) {
    std::string fault;
    EXPECT_FALSE(VectorData_Read(b.bytes.data(), cut, &d, &fault)) << cut;
    EXPECT_FALSE(fault.empty()) << cut;
    EXPECT_TRUE(d.items.empty()) << cut;
  }
  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
  } cases[] = {
      {"item count", 3, 0x7FFFFFFF},
      {"a vertex index past the vertices", 37, 3},
      {"a fill style outside the subshape", 18, 1},
      {"a vertex count past the data", 20, 0x10000000},
      {"JPEG tables longer than the data", 0, 0x8000FFFF},
  };
  for (const Case& c : cases) {
    Blob forged = b;
    std::memcpy(forged.bytes.data() + c.word * 4, &c.value, 4);
    std::string fault;
    EXPECT_FALSE(VectorData_Read(forged.bytes.data(), forged.bytes.size(), &d, &fault)) << c.what;
  }
  // A display object naming no item.
  Blob forged = b;
  const size_t objectItem = forged.bytes.size() / 4 - 25 + 1;
  const uint32_t bad = 40;
  std::memcpy(forged.bytes.data() + objectItem * 4, &bad, 4);
  EXPECT_FALSE(VectorData_Read(forged.bytes.data(), forged.bytes.size(), &d, nullptr));
  EXPECT_FALSE(VectorData_Read(nullptr, 100, &d, nullptr));
}

TEST(VectorData, GradientsMixBetweenTheirRecords) {
  VectorFillStyle f;
  f.type = VectorFillStyle::kGradient;
  f.records = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  EXPECT_EQ(VectorGradient_ColourAt(f, -5), 0xFFFF0000u);
  EXPECT_EQ(VectorGradient_ColourAt(f, 300), 0xFF0000FFu);
  // t = 128 * 256 / 255 = 128: each channel half of each end, each half
  // truncated (so the opaque ends mix to alpha 254).
  EXPECT_EQ(VectorGradient_ColourAt(f, 128), 0xFE7F007Fu);
  f.records = {{10, 0xFF112233u}, {10, 0xFF445566u}, {200, 0xFF000000u}};
  EXPECT_EQ(VectorGradient_ColourAt(f, 5), 0xFF112233u);
  EXPECT_EQ(VectorGradient_ColourAt(f, 10), 0xFF112233u);
  EXPECT_EQ(VectorGradient_ColourAt(VectorFillStyle{}, 10), 0u);
}

TEST(VectorData, MaskRunsMustCoverTheMaskExactly) {
  std::vector<uint8_t> out;
  const uint8_t runs[] = {0x85, 0x00};
  ASSERT_TRUE(VectorMask_Decode(runs, 2, 7, &out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0}));
  EXPECT_FALSE(VectorMask_Decode(runs, 2, 6, &out));
  EXPECT_FALSE(VectorMask_Decode(runs, 2, 8, &out));
  EXPECT_FALSE(VectorMask_Decode(runs, 0, 1, &out));
}

// Bitmap items keep their three blocks before version 8 and a page-entry
// index from then on; gradients gain a page-entry index at version 8; a
// bitmap fill names the first earlier item with its id. Every cut of such
// data is refused.
TEST(VectorData, BitmapItemsAndPageEntriesFollowTheVersion) {
  using vector_test::Item;
  Item first, second;
  first.type = second.type = 2;
  first.id = second.id = 7;
  first.bitmapKind = 5;
  first.width = 3, first.height = 1;
  first.blocks[0] = {0, 1, 2, 0};
  first.blocks[1] = {9};
  first.blocks[2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  first.pageEntry = 4;
  second.pageEntry = 2;
  Item gradient = vector_test::Rect(1, 0, 0, 10, 10, 0);
  gradient.fill.type = 2;
  gradient.fill.records = {{0, 0xFF0000FFu}};
  gradient.fill.pageEntry = 3;
  Item bitmapFill = vector_test::Rect(2, 0, 0, 10, 10, 0);
  bitmapFill.fill.type = 3;
  bitmapFill.fill.bitmapId = 7;
  vector_test::Object o;
  struct Case {
    uint32_t version;
    int32_t itemEntry, gradientEntry;
    size_t blockSizes[3];
  } cases[] = {{6, -1, -1, {4, 1, 12}}, {8, 4, 3, {0, 0, 0}}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes =
        vector_test::Build(c.version, {first, second, gradient, bitmapFill}, {{o}}, 200, 200);
    VectorData d;
    std::string fault;
    ASSERT_TRUE(VectorData_Read(bytes.data(), bytes.size(), &d, &fault)) << c.version << ": " << fault;
    ASSERT_EQ(d.items.size(), 4u);
    EXPECT_EQ(d.items[0].bitmapKind, 5u);
    EXPECT_EQ(d.items[0].bitmapWidth, 3u);
    EXPECT_EQ(d.items[0].pageEntry, c.itemEntry) << c.version;
    for (int b = 0; b < 3; ++b) EXPECT_EQ(d.items[0].blocks[b].size(), c.blockSizes[b]) << c.version << " " << b;
    if (c.version < 8) {
      EXPECT_EQ(d.items[0].blocks[2], first.blocks[2]);
    }
    EXPECT_EQ(d.items[2].subshapes[0].fills[0].pageEntry, c.gradientEntry) << c.version;
    EXPECT_EQ(d.items[3].subshapes[0].fills[0].bitmapItem, 0) << c.version;  // the first of the two
    for (size_t cut = 0; cut < bytes.size(); cut += 1)
      EXPECT_FALSE(VectorData_Read(bytes.data(), cut, &d, nullptr)) << c.version << " cut at " << cut;
  }
}

}  // namespace
