// CBitmap32 operations, BMP loading and the bitmap loader.
#include "core/memory.h"
#include "gfx/bitmap32.h"
#include "gfx/tbitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The factories return raw pointers, and this wrapper frees each bitmap when the test ends.
std::unique_ptr<CBitmap32> Own(CBitmap32* b) { return std::unique_ptr<CBitmap32>(b); }

TEST(Bitmap32, ConstructorsCheckTheirSource) {
  // A 0 × 0 request still yields a 1-wide bitmap. 0x0000FF comes out as 0xFFFF0000: the byte order
  // is reversed and alpha is set full.
  auto red = Own(CBitmap32::FromColour(0, 0, 0x0000FF));
  ASSERT_TRUE(red->valid);
  EXPECT_EQ(red->width, 1);
  EXPECT_EQ(red->Pixel(0, 0), 0xFFFF0000u);
  auto big = Own(CBitmap32::FromColour(10, 10, 0));
  // For a 10 × 10 source, a part starting at 5 and 6 wide would reach past the edge, 5 wide ends
  // exactly on it, and a negative start is refused.
  EXPECT_FALSE(Own(CBitmap32::FromPart(big.get(), 5, 5, 6, 5))->valid);
  EXPECT_TRUE(Own(CBitmap32::FromPart(big.get(), 5, 5, 5, 5))->valid);
  EXPECT_FALSE(Own(CBitmap32::FromPart(big.get(), -1, 0, 2, 2))->valid);
}

TEST(Bitmap32, BoundingBoxOfNothingIsInverted) {
  std::vector<uint32_t> clear(12, 0x00FFFFFFu);
  auto b = Own(CBitmap32::FromPixels(clear.data(), 4, 3));
  int32_t* box = b->GetBoundingBox();
  // With no visible pixel the box stays inverted: left and top at the last column and row (3, 2),
  // right and bottom at 0, so left > right marks it empty.
  EXPECT_EQ(box[0], 3);
  EXPECT_EQ(box[1], 2);
  EXPECT_EQ(box[2], 0);
  EXPECT_EQ(box[3], 0);
  // The caller owns the returned box and frees it through MemoryManager.
  MemoryManager::Free(box);
  CBitmap32 invalid;
  box = invalid.GetBoundingBox();
  // An invalid bitmap gives an all-zero box instead of an inverted one.
  EXPECT_EQ(box[0] | box[1] | box[2] | box[3], 0);
  MemoryManager::Free(box);
}

TEST(Bitmap32, BackgroundRemovalWithSmoothing) {
  // The bottom-left colour is the key: (1, 1) touches that one keyed pixel, (4, 0) none.
  std::vector<uint32_t> px(6 * 3, 0xFF808080u);
  // Index 2 × 6 + 0 is row 2, column 0; rows run top first, so that is the bottom-left pixel.
  px[2 * 6 + 0] = 0xFF00FF00u;  // key, bottom-left
  auto b = Own(CBitmap32::FromPixels(px.data(), 6, 3));
  b->RemoveBackground();
  b->SmoothEdges();
  // The keyed pixel becomes fully transparent.
  EXPECT_EQ(b->Pixel(0, 2) >> 24, 0u);
  EXPECT_EQ(b->Pixel(0, 2) & 0xFFFFFF, 0x808080u) << "the keyed pixel takes its neighbour's colour";
  EXPECT_EQ(b->Pixel(1, 1) >> 24, 0xDFu);
  EXPECT_EQ(b->Pixel(4, 0) >> 24, 0xFFu);
}

TEST(Bitmap32, GradientAndColourMerge) {
  auto g = Own(CBitmap32::FromGradient(4, 1, 0x000000, 0x0000FF, 0));
  // Red steps by about a quarter of 255 per pixel (0, 64, 128, 191), so the last pixel does not
  // reach the end colour.
  const uint32_t reds[4] = {0, 64, 128, 191};
  for (int x = 0; x < 4; ++x) EXPECT_EQ((g->Pixel(x, 0) >> 16) & 0xFF, reds[x]) << x;
  // Halfway between 0x00 and 0xFF, each channel comes out as 0x80, so 127.5 is rounded up.
  EXPECT_EQ(Bitmap32_MergeColour(0x000000, 0xFFFFFF, 0.5), 0x808080u);
}

TEST(Bitmap32, ToTBitmapWritesRgbaBytes) {
  const uint32_t p = 0x80112233u;
  auto b = Own(CBitmap32::FromPixels(&p, 1, 1));
  // ARGB 0x80112233 is written as the bytes R, G, B, A: 0x11, 0x22, 0x33, 0x80.
  std::unique_ptr<TBitmap> t(b->ToTBitmap());
  ASSERT_NE(t, nullptr);
  int32_t stride = 0;
  uint8_t* px = t->Lock(0, nullptr, &stride);
  EXPECT_EQ(px[0], 0x11);
  EXPECT_EQ(px[1], 0x22);
  EXPECT_EQ(px[2], 0x33);
  EXPECT_EQ(px[3], 0x80);
}

TEST(Bitmap32, AlphaFromAnotherImage) {
  const uint32_t a = 0xFFFFFFFFu, other = 0xFF303030u;
  auto b = Own(CBitmap32::FromPixels(&a, 1, 1));
  auto o = Own(CBitmap32::FromPixels(&other, 1, 1));
  b->SetAlphaFrom(o.get());
  // Alpha becomes 0x30, taken from the other image's colour rather than its 0xFF alpha. The colour
  // channels stay white.
  EXPECT_EQ(b->Pixel(0, 0), 0x30FFFFFFu);
}

// Builds a BMP in memory: a 14-byte file header, a 40-byte info header, then the palette and rows
// as given.
std::vector<uint8_t> Bmp(int w, int h, int bits, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> f = {'B', 'M'};
  auto P32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  // Pixel data begins after both headers and the palette.
  const uint32_t offset = 14 + 40 + uint32_t(palette.size());
  // The file size.
  P32(offset + uint32_t(rows.size()));
  P32(0);
  P32(offset);
  P32(40);
  P32(uint32_t(w));
  P32(uint32_t(h));
  // One plane, as a little-endian 16-bit value, followed by the bits per pixel.
  f.push_back(1);
  f.push_back(0);
  f.push_back(uint8_t(bits));
  f.push_back(0);
  // Compression, image size, both resolutions and both colour counts, all zero.
  for (int i = 0; i < 6; ++i) P32(0);
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

TEST(TBitmapLoading, BmpRowsComeOutTopFirst) {
  // 2x2, 24-bit, bottom row first in the file: bottom red, top blue.
  std::vector<uint8_t> file = Bmp(2, 2, 24, {}, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0});
  TBitmap t;
  ASSERT_TRUE(t.LoadFromStream(file.data(), file.size()));
  EXPECT_EQ(t.GetFormat(), kBitmap24);
  auto b = Own(CBitmap32::FromBitmapOpaque(&t, false, false));
  ASSERT_TRUE(b->valid);
  // The top-left pixel comes from the file's second row (B, G, R = 255, 0, 0), which is blue.
  EXPECT_EQ(b->Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(1, 1), 0xFFFF0000u);
}

TEST(TBitmapLoading, EightBitImagesUseTheirPalette) {
  // Palette entries are 4 bytes, blue first: entry 1 is B 0x30, G 0x20, R 0x10, which gives pixel
  // 0xFF102030.
  std::vector<uint8_t> palette = {0, 0, 0, 0, 0x30, 0x20, 0x10, 0};
  std::vector<uint8_t> file = Bmp(4, 1, 8, palette, {1, 0, 1, 0});
  TBitmap t;
  ASSERT_TRUE(t.LoadFromStream(file.data(), file.size()));
  // An 8-bit file loads as a 32-bit bitmap.
  EXPECT_EQ(t.GetFormat(), kBitmap32);
  auto b = Own(CBitmap32::FromBitmapWithAlpha(&t, false, false));
  EXPECT_EQ(b->Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(b->Pixel(1, 0), 0xFF000000u);
}

TEST(TBitmapLoading, BrokenFilesAreRefused) {
  std::vector<uint8_t> good = Bmp(2, 2, 24, {}, std::vector<uint8_t>(12, 7));
  // Empty, cut off inside the headers, and one byte short of the rows.
  for (size_t n : {size_t(0), size_t(10), good.size() - 1}) {
    TBitmap t;
    EXPECT_FALSE(t.LoadFromStream(good.data(), n)) << n;
  }
  std::vector<uint8_t> huge = good;
  // Bytes 18 and 19 are the low half of the width, so the width becomes 65,535.
  huge[18] = 0xFF;
  huge[19] = 0xFF;
  TBitmap t;
  EXPECT_FALSE(t.LoadFromStream(huge.data(), huge.size())) << "a width whose rows lie past the data";
  // A refused load leaves the bitmap empty.
  EXPECT_EQ(t.GetWidth(), 0);
}

TEST(TBitmapLoading, LoaderFramesCarryTheirPixels) {
  const uint32_t px[2] = {0x80FF0000u, 0xFF00FF00u};
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(px, 2, 1));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetFrameCount(), 1);
  // A frame index past the count gives null.
  EXPECT_EQ(loader->GetFrame(1), nullptr);
  std::unique_ptr<IBitmap> frame(loader->GetFrame(0));
  ASSERT_NE(frame, nullptr);
  // The last argument keeps the pixel's 0x80 alpha; with false the result is made opaque.
  auto b = Own(CBitmap32::FromBitmapChoose(frame.get(), false, false, true));
  EXPECT_EQ(b->Pixel(0, 0), 0x80FF0000u);
  auto opaque = Own(CBitmap32::FromBitmapChoose(frame.get(), false, false, false));
  EXPECT_EQ(opaque->Pixel(0, 0), 0xFFFF0000u);
  TBitmap copy;
  // Assign copies the frame into a TBitmap of the same size.
  copy.Assign(frame.get());
  EXPECT_EQ(copy.GetWidth(), 2);
  auto c = Own(CBitmap32::FromBitmapWithAlpha(&copy, false, false));
  EXPECT_EQ(c->Pixel(1, 0), 0xFF00FF00u) << "a copy keeps its pixels in place";
}

}  // namespace
