// The SHDR chunk from the builder's shader block back through the reader,
// and the reader refusing entries that run past their chunk or image.
#include "assets/image_records.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Little-endian 32-bit read at a byte offset, without bounds checks; callers keep at + 3 inside b.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Inverse of ReadU32: stores v little-endian over the four bytes at at.
void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Whole file as bytes, read in binary so line endings match what the builder copied into the
// image; a file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds one image per test from a shader block and a no_shader line, parses it and keeps the SHDR
// span; tests then patch bytes or shorten the span and call Read again.
class ShdrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The no_shader line yields a second entry that reads back as not present.
    const std::string text =
        "header\n  name t\n  format 16\n"
        "shader shd_grayscale\n"
        "  vertex shaders/shd_grayscale.vsh\n"
        "  fragment shaders/shd_grayscale.fsh\n"
        "  attributes in_Position in_Colour in_TextureCoord\n"
        "no_shader\n";
    content::Game g;
    std::string fault;
    ASSERT_TRUE(Content_ReadText(text, GG_CONTENT_DIR, &g, &fault)) << fault;
    ASSERT_TRUE(ImageBuilder_Build(g, &bytes, &fault)) << fault;
    Parse();
  }
  void Parse() {
    form = Form_Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(form.valid) << form.fault;
    ctx = ImageContext_For(bytes.data(), bytes.size(), form);
    const ChunkSpan* c = Form_Find(form, "SHDR");
    ASSERT_NE(c, nullptr);
    // The span is copied so cases can move its end without touching form.
    span = *c;
  }
  bool Read(const ChunkSpan& s, std::string* fault) {
    ChunkReader r(ctx, s);
    // Cleared first so the refused cases, which expect records to stay empty, see only this read's
    // output; the fault is taken from the reader whatever the result.
    records.clear();
    const bool ok = Shdr_Read(r, &records);
    *fault = r.Fault();
    return ok;
  }
  // Where the first entry lies.
  size_t Entry() const { return ReadU32(bytes, span.begin + 4); }

  std::vector<uint8_t> bytes;
  FormLayout form;
  ImageContext ctx;
  ChunkSpan span;
  std::vector<ShaderEntryRecord> records;
};

TEST_F(ShdrTest, TheBuildersEntryReadsBackWithItsGlslPairAndAttributes) {
  std::string fault;
  ASSERT_TRUE(Read(span, &fault)) << fault;
  ASSERT_EQ(records.size(), 2u);
  const ShaderEntryRecord& e = records[0];
  ASSERT_TRUE(e.present);
  EXPECT_FALSE(records[1].present);
  EXPECT_STREQ(e.name, "shd_grayscale");
  // Bit 31 of the type word says an extended part with the version word follows the attribute
  // names; the low bits hold 1.
  EXPECT_EQ(e.typeWord, 0x80000001u);
  EXPECT_EQ(e.version, 2u);
  // Of the eight source slots only 2 and 3, the GLSL vertex and fragment texts, are filled.
  for (int k : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(e.sources[k], nullptr) << k;
  ASSERT_NE(e.sources[2], nullptr);
  ASSERT_NE(e.sources[3], nullptr);
  EXPECT_EQ(std::string(e.sources[2]), FileText(GG_CONTENT_DIR "/shaders/shd_grayscale.vsh"));
  EXPECT_EQ(std::string(e.sources[3]), FileText(GG_CONTENT_DIR "/shaders/shd_grayscale.fsh"));
  ASSERT_EQ(e.attributes.size(), 3u);
  EXPECT_STREQ(e.attributes[0], "in_Position");
  EXPECT_STREQ(e.attributes[2], "in_TextureCoord");
  // The builder writes no precompiled blocks, so all four offsets are zero.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e.precompiledOffset[k], 0u);
}

TEST_F(ShdrTest, TruncatedOrForgedEntriesAreRefused) {
  std::string fault;
  const size_t entry = Entry();
  const uint32_t attributeCount = 3;
  // Entry layout used here: name at +0, type word at +4, fixed words up to the attribute count at
  // +40, one word per attribute name from +44, then the version word; with three attributes
  // extended is entry + 56, the precompiled offset sits at +60 and its length at +64.
  const size_t extended = entry + 44 + 4 * attributeCount;   // the version word
  struct Case {
    const char* what;
    uint32_t chunkEnd;   // 0: as built
    size_t patchAt;      // 0: none
    uint32_t value;
  };
  // Worked ends: entry + 68 cuts the extended part, entry + 20 the fixed words, entry + 48 falls
  // after the first name word; forged words push a count or offset past the chunk, and the
  // precompiled case starts 4 bytes before the image end with a length of 16.
  const Case cases[] = {
      {"the chunk ends inside the extended part", uint32_t(extended + 12), 0, 0},
      {"the chunk ends inside the fixed words", uint32_t(entry + 20), 0, 0},
      {"the chunk ends inside the attribute names", uint32_t(entry + 48), 0, 0},
      {"a forged attribute count", 0, entry + 40, 0x40000000u},
      {"a forged shader count", 0, span.begin, 0xFFFFFFFFu},
      {"an entry offset past the chunk", 0, span.begin + 4, span.end - 8},
      {"a precompiled block past the image", 0, extended + 4, uint32_t(bytes.size() - 4)},
  };
  const std::vector<uint8_t> original = bytes;
  for (const Case& c : cases) {
    // Each case starts from the unpatched image so patches do not add up.
    bytes = original;
    if (c.patchAt) {
      WriteU32(bytes, c.patchAt, c.value);
      if (c.patchAt == extended + 4) WriteU32(bytes, extended + 8, 16);   // its length
    }
    ChunkSpan s = span;
    if (c.chunkEnd) s.end = c.chunkEnd;
    EXPECT_FALSE(Read(s, &fault)) << c.what;
    EXPECT_FALSE(fault.empty()) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
  }
  // Without bit 31 the entry ends after its attribute names.
  bytes = original;
  // Writing 1 over the type word clears bit 31; the chunk cut right at extended then still reads,
  // and version stays 0.
  WriteU32(bytes, entry + 4, 1);
  ChunkSpan s = span;
  s.end = uint32_t(extended);
  EXPECT_TRUE(Read(s, &fault)) << fault;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].version, 0u);
}

TEST_F(ShdrTest, TheBuilderRefusesAShaderWithoutAName) {
  content::Game g;
  g.header.formatVersion = 16;
  g.shaders.emplace_back();
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_FALSE(ImageBuilder_Build(g, &image, &fault));
  EXPECT_NE(fault.find("shader"), std::string::npos) << fault;
}

}  // namespace
