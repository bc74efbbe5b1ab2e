// Backgrounds: the BGND chunk as the image builder writes it and the checked
// reader takes it, forged records refused, and the table and run-time
// backgrounds on the recording device.
#include "gfx_test_util.h"

#include "files/loadsave.h"
#include "gfx/background.h"
#include "gfx/bitmap32.h"
#include "gfx/image_decode.h"
#include "gfx/texture_page.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A content text with two page entries and four background records: one on entry 0, a gap record,
// one on the trimmed entry 1, and one with no entry (-1).
const char* const kContent = R"(header
  name "Bg"
page_entry 0 0 32 32 0 0 32 32 32 32 0
page_entry 32 0 16 8 2 1 16 8 20 10 0
background_image bg_sky 0 1 0 1
no_background_image
background_image bg_trim 1
background_image bg_none -1
)";

// Byte range [begin, end) of a chunk body. Both are zero when the chunk is not found.
struct Span {
  uint32_t begin = 0, end = 0;
};

// The body of a chunk of the FORM.
Span FindChunk(const std::vector<uint8_t>& image, const char* tag) {
  // Skips the FORM's own 8-byte tag and size. Each chunk is a 4-byte tag, a 4-byte size in host
  // order, then its body: a chunk at 8 with size 12 has its body at 16..28, and the next chunk
  // starts at 28.
  for (size_t at = 8; at + 8 <= image.size();) {
    uint32_t size;
    std::memcpy(&size, &image[at + 4], 4);
    if (std::memcmp(&image[at], tag, 4) == 0) return {uint32_t(at + 8), uint32_t(at + 8 + size)};
    at += 8 + size;
  }
  return {};
}

// Builds the image from kContent and points the reader context at the BGND body for records and at
// the TPAG body for page entries.
class BackgroundChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content::Game game;
    std::string fault;
    ASSERT_TRUE(Content_ReadText(kContent, ".", &game, &fault)) << fault;
    ASSERT_TRUE(ImageBuilder_Build(game, &image, &fault)) << fault;
    const Span bgnd = FindChunk(image, "BGND"), tpag = FindChunk(image, "TPAG");
    // Guards against a missing BGND chunk, which would leave both ends at zero.
    ASSERT_GT(bgnd.end, bgnd.begin);
    ctx.image = image.data();
    ctx.imageSize = uint32_t(image.size());
    ctx.chunkBegin = bgnd.begin;
    ctx.chunkEnd = bgnd.end;
    ctx.entriesBegin = tpag.begin;
    ctx.entriesEnd = tpag.end;
  }
  // Frees the table and the texture page handles so the next test loads into an empty table.
  void TearDown() override {
    Background_Free();
    TexturePage_ClearHandles();
  }
  // The BGND body starts with a 4-byte count, followed by one 4-byte record offset per record.
  // Record 0's offset sits at chunkBegin + 4.
  uint32_t RecordAt(int index) {
    uint32_t at;
    std::memcpy(&at, &image[ctx.chunkBegin + 4 + 4 * index], 4);
    return at;
  }
  void Poke(uint32_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

  std::vector<uint8_t> image;
  BackgroundChunkContext ctx;
};

TEST_F(BackgroundChunkTest, RecordsComeBackWithTheirEntriesAndFlags) {
  std::string fault;
  ASSERT_TRUE(Background_Load(ctx, &fault)) << fault;
  ASSERT_EQ(Background_Count(), 4);
  EXPECT_STREQ(Background_Name(0), "bg_sky");
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_STREQ(Background_Name(1), "<undefined>");
  EXPECT_EQ(Background_Find("bg_trim"), 2);
  const CBackground* sky = Background_Data(0);
  EXPECT_TRUE(sky->GetTransparent());
  EXPECT_FALSE(sky->GetSmooth());
  EXPECT_TRUE(sky->GetPreload());
  EXPECT_EQ(sky->GetWidth(), 32);
  // A trimmed entry: the background is its bounding size.
  const CBackground* trim = Background_Data(2);
  EXPECT_EQ(trim->GetWidth(), 20);
  EXPECT_EQ(trim->GetHeight(), 10);
  ASSERT_NE(trim->entry, nullptr);
  EXPECT_EQ(trim->entry->targetX, 2);
  EXPECT_GE(trim->GetTexture(), kTexturePageHandleBase);
  EXPECT_EQ(Background_Data(3)->entry, nullptr);
  EXPECT_EQ(Background_Data(3)->GetWidth(), 0);
}

// field is a 4-byte word index into record 0. Judging by the faults, word 0 holds the name offset
// and word 4 the page entry offset. The value 8 lies inside the image but outside TPAG.
TEST_F(BackgroundChunkTest, ForgedRecordsAreRefusedWithTheirFault) {
  struct Case {
    const char* what;
    int field;         // -1: the record offset itself
    uint32_t value;
    const char* fault;
  };
  const Case cases[] = {
      {"record offset past the chunk", -1, 0x7FFFFFF0u, "record lies outside the chunk"},
      {"name past the image", 0, 0x7FFFFFF0u, "name lies outside the image"},
      {"page entry outside TPAG", 4, 8, "page entry lies outside the page entries"},
  };
  for (const Case& c : cases) {
    // Rebuilds the image and re-points ctx, so each case forges a fresh copy and no earlier edit
    // carries over.
    SetUp();
    const uint32_t at = RecordAt(0);
    if (c.field < 0) Poke(ctx.chunkBegin + 4, c.value);
    else Poke(at + 4 * uint32_t(c.field), c.value);
    std::string fault;
    EXPECT_FALSE(Background_Load(ctx, &fault)) << c.what;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
  }
  SetUp();
  // A count of 1000 needs 4000 bytes of offsets, more than the chunk holds.
  Poke(ctx.chunkBegin, 1000);
  std::string fault;
  EXPECT_FALSE(Background_Load(ctx, &fault));
  EXPECT_NE(fault.find("offsets run past the chunk"), std::string::npos) << fault;
}

// The content names page entry 3 but defines no page entries, so the build fails.
TEST(BackgroundBuilder, AMissingPageEntryIsTheBuildersFault) {
  content::Game game;
  std::string fault;
  ASSERT_TRUE(Content_ReadText("background_image bg 3\n", ".", &game, &fault)) << fault;
  std::vector<uint8_t> image;
  EXPECT_FALSE(ImageBuilder_Build(game, &image, &fault));
  EXPECT_NE(fault.find("page entry 3"), std::string::npos) << fault;
}

class BackgroundTableTest : public RecordingDeviceTest {
 protected:
  void TearDown() override {
    Background_Free();
    RecordingDeviceTest::TearDown();
  }
};

// Run-time backgrounds are named after their slot. CreateColour's 0x0000FF reads back from the
// bitmap as 0xFF0000, so the colour argument and the pixel words use opposite channel orders.
TEST_F(BackgroundTableTest, RunTimeBackgroundsAreNamedByIndexAndOwnTheirImage) {
  const int32_t a = Background_AddNew();
  EXPECT_STREQ(Background_Name(a), "__newbackground0");
  CBackground* b = Background_Data(a);
  b->CreateColour(8, 4, 0x0000FF, false);
  EXPECT_EQ(b->GetWidth(), 8);
  ASSERT_NE(b->bitmap, nullptr);
  EXPECT_EQ(b->bitmap->Pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(b->ownsEntry, 1);
  EXPECT_GE(b->GetTexture(), kTexturePageHandleBase);

  const int32_t copy = Background_Duplicate(a);
  // The duplicate takes the next slot after a and gets a bitmap of its own.
  EXPECT_EQ(copy, 1);
  EXPECT_EQ(Background_Data(copy)->GetHeight(), 4);
  EXPECT_NE(Background_Data(copy)->bitmap, b->bitmap);

  // A deleted slot stays in the table as empty and unnamed. A later Assign with a valid source
  // fills it again.
  EXPECT_TRUE(Background_Delete(a));
  EXPECT_STREQ(Background_Name(a), "<undefined>");
  EXPECT_EQ(Background_Find("__newbackground0"), -1);
  EXPECT_FALSE(Background_Delete(a));
  EXPECT_EQ(Background_Duplicate(a), -1);
  EXPECT_FALSE(Background_Assign(copy, a)) << "empty source";
  EXPECT_FALSE(Background_Assign(5, copy)) << "destination outside the table";
  EXPECT_TRUE(Background_Assign(a, copy));
  EXPECT_TRUE(Background_Exists(a));
}

TEST_F(BackgroundTableTest, AnEmptyBackgroundDrawsNothingStretched) {
  CBackground b;
  // Flushing before clearing the log keeps earlier batched draws out of the count, and the flush
  // after each draw makes queued primitives reach the log.
  GraphicsFlush();
  log.Clear();
  b.DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_EQ(log.Count("DrawPrimitive"), 0);
  b.CreateColour(4, 4, 0xFFFFFF, false);
  b.DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
  b.DrawTiled(0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
  GraphicsFlush();
  EXPECT_GE(log.Count("DrawPrimitive"), 1);
}

TEST_F(BackgroundTableTest, UndecodableDataLeavesTheBackgroundEmpty) {
  CBackground b;
  // Bytes that do not decode: the load fails and the background keeps width 0.
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(b.LoadFromData("junk.bin", junk, sizeof junk, 0));
  EXPECT_EQ(b.GetWidth(), 0);
  CBackground other;
  b.SetAlphaFromBackground(&other);  // neither owns a bitmap: only a message
  EXPECT_EQ(b.bitmap, nullptr);
}

class BackgroundFileTest : public BackgroundTableTest {
 protected:
  void SetUp() override {
    BackgroundTableTest::SetUp();
    // A folder per process id under the test temp dir, holding the save and program roots, which
    // LoadSave_SetRoots points at.
    root_ = ::testing::TempDir() + "bg_files_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(root_ + "save");
    std::filesystem::create_directories(root_ + "program");
    LoadSave_SetRoots(root_ + "save/", root_ + "program/", root_);
    // 3 x 2: red, green, blue / white, black, transparent.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                            255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0};
    // pic.png goes in the program folder, while junk.png is written through LoadSave_WriteFile.
    ASSERT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(root_ + "program/pic.png"), rgba, 3, 2));
    const char junk[] = "not an image";
    ASSERT_TRUE(LoadSave_WriteFile("junk.png", junk, int32_t(sizeof junk)));
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    LoadSave_SetRoots("", "", "");
    BackgroundTableTest::TearDown();
  }
  std::string root_;
};

TEST_F(BackgroundFileTest, AddingFromFilesOfTheProgramFolderOrTheSaveArea) {
  const int32_t a = Background_Add("pic.png", false, false, false);
  ASSERT_EQ(a, 0);
  const CBackground* b = Background_Data(a);
  EXPECT_EQ(b->GetWidth(), 3);
  EXPECT_EQ(b->GetHeight(), 2);
  ASSERT_NE(b->bitmap, nullptr);
  // Green reads as 0xFF00FF00, with alpha in the top byte, and the transparent pixel keeps alpha
  // 0.
  EXPECT_EQ(b->bitmap->Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(b->bitmap->Pixel(2, 1) >> 24, 0u) << "alpha kept without background removal";

  EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
  // A URL is refused like a missing file, without taking a slot.
  EXPECT_EQ(Background_Add("http://example.com/x.png", false, false, false), -1);
  EXPECT_EQ(Background_Count(), 1) << "refused names add no slot";

  // An undecodable file still gives a slot, left empty.
  const int32_t j = Background_Add("junk.png", false, false, false);
  ASSERT_EQ(j, 1);
  EXPECT_EQ(Background_Data(j)->GetWidth(), 0);

  EXPECT_TRUE(Background_Replace(j, "pic.png", true, false, false));
  EXPECT_EQ(Background_Data(j)->GetWidth(), 3);
  // Slot 7 lies outside the two-slot table.
  EXPECT_FALSE(Background_Replace(7, "pic.png", false, false, false));
  EXPECT_FALSE(Background_Replace(j, "missing.png", false, false, false));
  // Adding takes the next free index, 2.
  EXPECT_EQ(Background_AddAlpha("pic.png", false), 2);
  EXPECT_TRUE(Background_ReplaceAlpha(0, "pic.png", true));
  EXPECT_FALSE(Background_ReplaceAlpha(0, "missing.png", true));
}

}  // namespace
