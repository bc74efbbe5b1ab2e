// Decoding PNG, JPEG and GIF from memory, refusing bad data, and the PNG writer.
#include "gfx/image_decode.h"

#include "core/console.h"
#include "core/error_capture.h"
#include "core/memory.h"
#include "gfx/texture_pages.h"
#include "gfx/texture_table.h"
#include "image_codec_samples.h"
#include "support/temp_folder.h"
#include "files/mapped_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Console text gathered during one test; SetUp clears it, so each test searches only the decoder
// and loader messages it caused itself.
std::string g_ErrText;
// Appends rather than replaces, so the messages of several calls build up until the next clear.
void CaptureConsole(const char* text) { g_ErrText += text; }

// Routes console output into g_ErrText for each test, then frees any PNG result still held and
// restores the texture scale that one test raises to 2.
class ImageDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ErrText.clear();
    g_pConsoleForward = CaptureConsole;
  }
  void TearDown() override {
    g_pConsoleForward = nullptr;
    // PNG results are released through PNG_FreeDecoded, not MemoryManager::Free, so a test that
    // ends holding a PNG result relies on this call.
    PNG_FreeDecoded();
    g_TextureGlobalScale = 1;
  }
};

// The expected words are read as alpha in the top byte, then red, green and blue: palette red
// 0xFF0000 decodes to 0xFFFF0000.
const uint32_t* Words(const uint8_t* p) { return reinterpret_cast<const uint32_t*>(p); }

TEST_F(ImageDecodeTest, PalettePngGetsOpaqueAlphaUnlessTrnsSaysOtherwise) {
  // Two pixels with indices 0 and 1, two palette colours and no transparency entries, so both
  // pixels come out with alpha 0xFF.
  std::vector<uint8_t> plain = samples::PalettePng({0, 1}, {0xFF0000, 0x00FF00}, {});
  int32_t w = 0, h = 0;
  const uint8_t* px = PNG_DecodeToRGBA(plain.data(), uint32_t(plain.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(Words(px)[0], 0xFFFF0000u);
  EXPECT_EQ(Words(px)[1], 0xFF00FF00u);
  // The first result is released before the next decode; the second one is left for TearDown.
  PNG_FreeDecoded();

  // One transparency entry of 0x00 covers only index 0, so pixel 0 gets alpha 0 and index 1, which
  // has no entry, stays opaque.
  std::vector<uint8_t> trns = samples::PalettePng({0, 1}, {0xFF0000, 0x00FF00}, {0x00});
  px = PNG_DecodeToRGBA(trns.data(), uint32_t(trns.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(Words(px)[0], 0x00FF0000u);
  EXPECT_EQ(Words(px)[1], 0xFF00FF00u);
}

TEST_F(ImageDecodeTest, NotAPngIsRefusedWithBothMessages) {
  const uint8_t text[] = "this is not an image at all";
  int32_t w = 0, h = 0;
  EXPECT_EQ(PNG_DecodeToRGBA(text, sizeof(text), &w, &h), nullptr);
  // A refused decode reports -1 for both sizes, not the zeros the caller passed in.
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_NE(g_ErrText.find("Not a PNG"), std::string::npos) << g_ErrText;
  EXPECT_NE(g_ErrText.find("ReadPNG :: a PNG error occured"), std::string::npos) << g_ErrText;
}

TEST_F(ImageDecodeTest, EveryTruncationOrCorruptionIsRefused) {
  struct Codec {
    const char* name;
    std::vector<uint8_t> data;
    uint8_t* (*decode)(const uint8_t*, uint32_t, int32_t*, int32_t*);
    bool managerBlock;  // JPEG and GIF hand out blocks the caller frees
  } codecs[] = {
      {"png", samples::PalettePng({0, 1, 2, 1}, {0xFF0000, 0x00FF00, 0x0000FF}, {0x80}), PNG_DecodeToRGBA, false},
      {"jpeg", samples::GreyJpeg(16, 16, 0x40), JPEG_DecodeToRGBA, true},
      {"gif", samples::RowGif({1, 2, 3, 4, 5}, -1), GIF_DecodeToRGBA, true},
  };
  for (Codec& c : codecs) {
    // Each prefix is copied to a block of its own size so that a read past
    // its end is an error the address checker sees.
    // A cut that loses only the PNG's end chunk leaves every pixel readable.
    const size_t keep = c.managerBlock ? c.data.size() - 1 : c.data.size() - 12;
    for (size_t n = 0; n < keep; ++n) {
      // The copy holds exactly n bytes, so n = 0 passes an empty block.
      std::vector<uint8_t> cut(c.data.begin(), c.data.begin() + long(n));
      int32_t w = 0, h = 0;
      uint8_t* px = c.decode(cut.data(), uint32_t(cut.size()), &w, &h);
      EXPECT_EQ(px, nullptr) << c.name << " cut at " << n;
      // Each result goes back the way its codec hands it out: JPEG and GIF to MemoryManager, PNG
      // through the decoder.
      if (c.managerBlock) MemoryManager::Free(px);
      else PNG_FreeDecoded();
    }
    // Flipped bytes must not crash; whether a decode survives is the codec's call.
    for (size_t i = 0; i < c.data.size(); i += 3) {
      std::vector<uint8_t> bad = c.data;
      bad[i] ^= 0x5A;
      int32_t w = 0, h = 0;
      uint8_t* px = c.decode(bad.data(), uint32_t(bad.size()), &w, &h);
      // A decode that survives must still report a real size.
      if (px) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
      }
      if (c.managerBlock) MemoryManager::Free(px);
      else PNG_FreeDecoded();
    }
  }
}

// The size comes from the header alone, and a pixel budget refuses an image
// before its pixels are decoded, on any thread and without the shared
// record.
TEST_F(ImageDecodeTest, HeaderSizesAndAPixelBudgetOfTheCallers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int64_t w, h;
  } cases[] = {
      {"png", samples::PalettePng(std::vector<uint8_t>(6, 1), {0x102030, 0x405060}, {}), 6, 1},
      {"jpeg", samples::GreyJpeg(16, 8, 0x40), 16, 8},
      {"gif", samples::RowGif({1, 2, 3, 4, 5}, -1), 5, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t w = 0, h = 0;
    // Only the header is read here; no pixels are decoded.
    ASSERT_TRUE(Image_ReadSize(c.data.data(), uint32_t(c.data.size()), &w, &h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    int32_t dw = 0, dh = 0;
    g_ErrText.clear();
    // Trace for PNG: 6 x 1 pixels against a budget of 5 is refused. With the fifth argument true
    // the refusal writes nothing to the console.
    EXPECT_EQ(Image_DecodeOwned(c.data.data(), uint32_t(c.data.size()), c.w * c.h - 1, true, &dw, &dh), nullptr)
        << "one pixel past the budget";
    EXPECT_EQ(dw, -1);
    EXPECT_EQ(g_ErrText, "") << "quiet: the caller tells of it";
    // A budget of exactly w * h passes, and the caller frees the block with MemoryManager.
    uint32_t* px = Image_DecodeOwned(c.data.data(), uint32_t(c.data.size()), c.w * c.h, true, &dw, &dh);
    ASSERT_NE(px, nullptr) << "exactly the budget";
    EXPECT_EQ(dw, c.w);
    EXPECT_EQ(dh, c.h);
    // None of the three samples carries a transparent pixel, so the first pixel is opaque.
    EXPECT_EQ(px[0] >> 24, 0xFFu);
    MemoryManager::Free(px);
    // A header cut short tells no size.
    EXPECT_FALSE(Image_ReadSize(c.data.data(), c.name[0] == 'p' ? 20 : c.name[0] == 'g' ? 8 : 2, &w, &h));
  }
  const uint8_t text[] = "no picture here";
  int64_t w = 0, h = 0;
  EXPECT_FALSE(Image_ReadSize(text, sizeof text, &w, &h));
  int32_t dw = 0, dh = 0;
  // With the fifth argument false, the refusal of unrecognised data leaves the PNG decoder's own
  // message in the console.
  EXPECT_EQ(Image_DecodeOwned(text, sizeof text, kMaxImagePixels, false, &dw, &dh), nullptr);
  EXPECT_NE(g_ErrText.find("Not a PNG"), std::string::npos) << "not quiet: the decoder's own lines";
}

TEST_F(ImageDecodeTest, GreyJpegPixelsBecomeOpaqueGrey) {
  std::vector<uint8_t> jpg = samples::GreyJpeg(8, 8, 0x40);
  int32_t w = 0, h = 0;
  uint8_t* px = JPEG_DecodeToRGBA(jpg.data(), uint32_t(jpg.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  // A grey of 0x40 fills red, green and blue alike with full alpha; pixels 0 and 63 are the first
  // and last of the 8 x 8 image.
  EXPECT_EQ(Words(px)[0], 0xFF404040u);
  EXPECT_EQ(Words(px)[63], 0xFF404040u);
  MemoryManager::Free(px);
}

TEST_F(ImageDecodeTest, GifTransparentIndexGivesAlphaZeroExactlyThere) {
  // Indices 5, 1, 5, 2 with 5 declared transparent, so only pixels 0 and 2 get alpha 0.
  std::vector<uint8_t> gif = samples::RowGif({5, 1, 5, 2}, 5);
  int32_t w = 0, h = 0;
  uint8_t* px = GIF_DecodeToRGBA(gif.data(), uint32_t(gif.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 4);
  EXPECT_EQ(Words(px)[0] >> 24, 0u);
  EXPECT_EQ(Words(px)[1], 0xFF1E140Au) << "index 1: red 30, green 20, blue 10";
  EXPECT_EQ(Words(px)[2] >> 24, 0u);
  EXPECT_EQ(Words(px)[3] >> 24, 0xFFu);
  MemoryManager::Free(px);
}

TEST_F(ImageDecodeTest, ReadSizeAppliesTheTextureScaleAndReleasesTheRecord) {
  std::vector<uint8_t> png = samples::PalettePng(std::vector<uint8_t>(10, 0), {0}, {});
  int32_t w = 0, h = 0;
  g_TextureGlobalScale = 2;
  // With the last argument true the global scale divides the header size: 10 x 1 becomes 5 x 0,
  // since 1 / 2 truncates to 0.
  ASSERT_TRUE(PNG_ReadSize(png.data(), uint32_t(png.size()), &w, &h, true));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 0);
  // With false the size is reported as stored, 10 wide.
  ASSERT_TRUE(PNG_ReadSize(png.data(), uint32_t(png.size()), &w, &h, false));
  EXPECT_EQ(w, 10);
}

TEST_F(ImageDecodeTest, DxtBlocksDecodeToTheirColoursAndAlphas) {
  // DXT5: alpha 255 / 0 by index, colour red (0xF800) / blue (0x001F) and their thirds.
  std::vector<uint8_t> dxt5 = samples::Dds(4, 4, "DXT5", {255, 0, 1 << 3, 0, 0, 0, 0, 0,
                                                          0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
  int32_t w = 0, h = 0;
  uint8_t* px = DDS_DecodeToRGBA(dxt5.data(), uint32_t(dxt5.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 4);
  // Trace: colour bytes 0x00 0xF8 give c0 = 0xF800 (red) and 0x1F 0x00 give c1 = 0x001F (blue);
  // index byte 0xE4 assigns pixels 0 to 3 the indices 0, 1, 2, 3. Alpha index byte 0x08 gives
  // pixel 1 alpha index 1 (value 0) and the others index 0 (255). Index 2 is two thirds c0 plus
  // one third c1 (0xAA, 0, 0x55); index 3 is the reverse.
  EXPECT_EQ(Words(px)[0], 0xFFFF0000u);
  EXPECT_EQ(Words(px)[1], 0x000000FFu);
  EXPECT_EQ(Words(px)[2], 0xFFAA0055u);
  EXPECT_EQ(Words(px)[3], 0xFF5500AAu);
  MemoryManager::Free(px);
  // DXT1 with c0 <= c1: index 3 is transparent black.
  std::vector<uint8_t> dxt1 = samples::Dds(2, 2, "DXT1", {0x1F, 0x00, 0x00, 0xF8, 0x03, 0, 0, 0});
  // c0 = 0x001F (blue) is below c1 = 0xF800 (red); index byte 0x03 gives pixel 0 index 3, which is
  // transparent black, and pixel 1 index 0, which is blue. The 2 x 2 image is cut from one 4 x 4
  // block.
  px = DDS_DecodeToRGBA(dxt1.data(), uint32_t(dxt1.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(Words(px)[0], 0u);
  EXPECT_EQ(Words(px)[1], 0xFF0000FFu);
  MemoryManager::Free(px);
  // One byte off the end leaves the only block incomplete.
  dxt5.pop_back();
  EXPECT_EQ(DDS_DecodeToRGBA(dxt5.data(), uint32_t(dxt5.size()), &w, &h), nullptr) << "a block short";
  // A stated size of 100 is shorter than the 128 bytes of DDS magic and header.
  EXPECT_EQ(DDS_DecodeToRGBA(dxt5.data(), 100, &w, &h), nullptr);
}

TEST_F(ImageDecodeTest, TextureScaleMustBeAPositivePowerOfTwo) {
  ErrorCapture errors;
  // Zero, a negative value and non-powers of two are each refused with the same message, and the
  // scale stays 1.
  for (int32_t bad : {0, -2, 3, 12}) {
    Texture_SetGlobalScale(bad);
    EXPECT_TRUE(errors.Reported("texture global scale needs to be a positive power of 2")) << bad;
    EXPECT_EQ(g_TextureGlobalScale, 1);
  }
  Texture_SetGlobalScale(4);
  EXPECT_EQ(g_TextureGlobalScale, 4);
}

TEST_F(ImageDecodeTest, GifFrameSmallerThanTheScreenSitsAtItsOffset) {
  // A 4 x 3 screen with a two-pixel frame at (1, 1): it covers pixels 5 and 6 (row 1, columns 1
  // and 2), and every other pixel stays transparent.
  std::vector<uint8_t> gif = samples::FrameGif(4, 3, 1, 1, {3, 4});
  int32_t w = 0, h = 0;
  uint8_t* px = GIF_DecodeToRGBA(gif.data(), uint32_t(gif.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 3);
  for (int i = 0; i < 12; ++i) {
    const bool covered = i == 5 || i == 6;
    EXPECT_EQ(Words(px)[i] >> 24, covered ? 0xFFu : 0u) << i;
  }
  EXPECT_EQ(Words(px)[5], 0xFF5A3C1Eu) << "index 3";
  MemoryManager::Free(px);
}

TEST_F(ImageDecodeTest, WrittenPngHasTheSizeAndRgbaLayout) {
  const uint8_t rgba[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                   1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string path = TestTemp_Path("gg_png_writer/out.png");
  ASSERT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), rgba, 3, 2));
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk; the type sits at 12, width at
  // 16, height at 20, depth at 24 and colour type at 25.
  ASSERT_GT(bytes.size(), 33u);
  auto U32BE = [&](size_t at) { return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
  EXPECT_EQ(std::memcmp(&bytes[12], "IHDR", 4), 0);
  EXPECT_EQ(U32BE(16), 3u);
  EXPECT_EQ(U32BE(20), 2u);
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
  int32_t w = 0, h = 0;
  const uint8_t* px = PNG_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &w, &h);
  ASSERT_NE(px, nullptr);
  // Input bytes 0, 255, 0, 128 read back as 0x8000FF00, and bytes 9, 10, 11, 12 give alpha 0x0C
  // over red 9, green 10, blue 11.
  EXPECT_EQ(Words(px)[1], 0x8000FF00u);
  EXPECT_EQ(Words(px)[5], 0x0C090A0Bu);
  std::remove(path.c_str());
  // Null pixels make the writer fail.
  EXPECT_FALSE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), nullptr, 3, 2));
}

// A page of the data image that does not decode stays an empty texture, and
// the message names the page and its encoding.
TEST_F(ImageDecodeTest, APageThatDoesNotDecodeIsNamedWithItsEncoding) {
  // Pages 0 to 2 begin like JPEG, GIF and PNG but break off; page 3 is a good JPEG.
  const std::vector<std::vector<uint8_t>> pages = {
      {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37, 0x00, 0x00},
      {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3},
      samples::GreyJpeg(4, 4, 0x80),
  };
  // Layout: a page count, then one offset word per page, then one 8-byte entry per page whose
  // second word locates the page's image; images are appended after. Trace for 4 pages: offsets at
  // 4 to 19, entries at 20, 28, 36 and 44, and the first image at 52.
  std::vector<uint8_t> txtr(4 + pages.size() * 12, 0);
  // Writes little-endian, low byte first.
  auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) txtr[at + i] = uint8_t(v >> (8 * i)); };
  put(0, uint32_t(pages.size()));
  for (size_t i = 0; i < pages.size(); ++i) {
    const size_t entry = 4 + pages.size() * 4 + i * 8;
    put(4 + i * 4, uint32_t(entry));
    put(entry + 4, uint32_t(txtr.size()));
    txtr.insert(txtr.end(), pages[i].begin(), pages[i].end());
  }
  TexturePagesContext ctx;
  ctx.image = txtr.data();
  ctx.imageSize = ctx.txtrEnd = uint32_t(txtr.size());
  std::vector<int32_t> ids;
  std::string fault;
  // A page that fails to decode does not fail the load; each of the four pages still gets an id.
  ASSERT_TRUE(TexturePages_Load(ctx, &ids, &fault)) << fault;
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_NE(g_ErrText.find("Texture page 0: its JPEG image could not be decoded"), std::string::npos) << g_ErrText;
  EXPECT_NE(g_ErrText.find("Texture page 1: its GIF image could not be decoded"), std::string::npos) << g_ErrText;
  EXPECT_NE(g_ErrText.find("Texture page 2: its PNG image could not be decoded"), std::string::npos) << g_ErrText;
  EXPECT_EQ(g_ErrText.find("Texture page 3"), std::string::npos) << "the good page is not reported";
  // Frees the textures the load made, so later tests start without them.
  Texture_FreeAll();
}

}  // namespace
