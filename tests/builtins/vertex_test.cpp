// Vertex formats and vertex buffers through the bridge on the recording
// device: layouts and ids, the builder's checks, growth, submitting through
// the batcher (split when long) and frozen buffers drawn from their own
// device buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "gfx/batcher.h"
#include "gfx/vertex_buffer.h"
#include "tests/builtins/device_builtins_fixture.h"

namespace {

// Fixture for vertex formats and buffers. TearDown destroys all buffers. The helpers build a
// format from argument-less add calls and read the device log.
class VertexBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  void TearDown() override {
    VertexBuffer_DestroyAll();
    DeviceBuiltinsTest::TearDown();
  }
  // Begins a format, runs each add built-in with no arguments, and returns the id that the end
  // call gives.
  int32_t Format(std::initializer_list<const char*> adds) {
    Call("vertex_format_begin");
    for (const char* a : adds) Call(a);
    return int32_t(Real("vertex_format_end"));
  }
  // True when the last report holds the message (the report frames it).
  bool Reported(const std::string& message) {
    const std::string text = TakeError();
    if (text.find(message) != std::string::npos) return true;
    ADD_FAILURE() << "expected \"" << message << "\" in: " << text;
    return false;
  }
  int Count(const std::string& prefix) {
    int n = 0;
    // rfind with position 0 is a starts-with test. Note that the prefix "DrawPrimitive" also
    // matches "DrawPrimitiveUP" lines.
    for (const std::string& l : log_.lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log_.lines) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
};

// Elements are laid out in order: the 12-byte position at 0, the 4-byte colour at 12, and the
// 8-byte texture coordinate at 16, for a stride of 24. The mask 7 has one bit for each of the
// three elements.
TEST_F(VertexBuiltinsTest, FormatsLayElementsOutInOrderAndNeverReuseIds) {
  const int32_t a = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  VertexFormat* f = VertexFormat_Find(a);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->elements.size(), 3u);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 12);
  EXPECT_EQ(f->elements[2].offset, 16);
  EXPECT_EQ(f->stride, 24);
  EXPECT_EQ(f->elementMask, 7u);
  EXPECT_EQ(f->usageMask, (1u << kUsagePosition) | (1u << kUsageColour) | (1u << kUsageTexCoord));
  EXPECT_NE(f->declaration, nullptr);
  EXPECT_EQ(a & kVertexFormatIdBase, kVertexFormatIdBase);

  Call("vertex_format_delete", {Num(a)});
  EXPECT_EQ(VertexFormat_Find(a), nullptr);
  const int32_t b = Format({"vertex_format_add_position"});
  // A deleted format's id is not handed out again: the next format gets a + 1.
  EXPECT_EQ(b, a + 1);
  Call("vertex_format_begin");
  Call("vertex_format_add_custom", {Num(kVertexUByte4), Num(7)});
  Call("vertex_format_add_custom", {Num(1), Num(2)});
  const int32_t c = int32_t(Real("vertex_format_end"));
  EXPECT_EQ(c, b + 1);
  // Stride 8 is 4 bytes for the ubyte4 element plus 4 for the type-1 element.
  EXPECT_EQ(VertexFormat_Find(c)->stride, 8);
  EXPECT_EQ(TakeError(), "");
}

// Each misuse reports a message and leaves any format being built as it was.
TEST_F(VertexBuiltinsTest, FormatMisuseIsReportedAndChangesNothing) {
  Call("vertex_format_add_normal");
  EXPECT_TRUE(Reported("vertex_format_add_normal(): haven't started a new format."));
  Call("vertex_format_end");
  EXPECT_TRUE(Reported("vertex_format_end(): Can't end format, you haven't started one yet."));

  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  // A second begin is refused, and the first format keeps building.
  Call("vertex_format_begin");
  EXPECT_TRUE(Reported("vertex_format_begin(): Can't start a new format, still creating another one."));
  // The loop adds 31 texture coordinates, which with the position makes 32 elements. The 33rd add
  // is refused, and the message names the colour spelling even though color was called.
  for (int i = 1; i < 32; ++i) Call("vertex_format_add_texcoord");
  EXPECT_EQ(TakeError(), "");
  Call("vertex_format_add_color");
  EXPECT_TRUE(Reported("vertex_format_add_colour(): Too many elements"));
  Call("vertex_format_add_custom", {Num(7), Num(1)});
  EXPECT_TRUE(Reported("vertex_format_add_custom(): illegal types"));
  Call("vertex_format_add_custom", {Num(1), Num(15)});
  EXPECT_TRUE(Reported("vertex_format_add_custom(): illegal usage"));
  const int32_t id = int32_t(Real("vertex_format_end"));
  // The first format kept building: one position and 31 texture coordinates.
  VertexFormat* f = VertexFormat_Find(id);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->elements.size(), 32u);
  // Every element here is 8 bytes (2D position or texture coordinate), so 32 of them make 256.
  EXPECT_EQ(f->stride, 8 * 32);
}

TEST_F(VertexBuiltinsTest, TheBuilderChecksEveryElementAgainstTheFormat) {
  const int32_t fmt = Format({"vertex_format_add_position_3d", "vertex_format_add_colour"});
  // Ten 16-byte vertices would need 160 bytes, but the buffer starts at a 256-byte block.
  const double vb = Real("vertex_create_buffer_ext", {Num(10)});
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(vb)}), 256);

  Call("vertex_position", {Num(vb), Num(1), Num(2)});
  EXPECT_TRUE(Reported("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
  Call("vertex_begin", {Num(vb), Num(fmt)});
  // Colour first, then position: one vertex either way.
  Call("vertex_colour", {Num(vb), Num(0x0000FF), Num(1)});
  Call("vertex_position_3d", {Num(vb), Num(1), Num(2), Num(3)});
  EXPECT_EQ(Real("vertex_get_number", {Num(vb)}), 1);
  Call("vertex_colour", {Num(vb), Num(0), Num(1)});
  // The second colour write falls in the vertex the first one started, which already has its
  // colour.
  Call("vertex_colour", {Num(vb), Num(0), Num(1)});
  EXPECT_TRUE(Reported("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"));
  // A buffer written against the wrong layout is refused element by element.
  Call("vertex_texcoord", {Num(vb), Num(0), Num(0)});
  EXPECT_TRUE(Reported("VERTEX BUILDER: Vertex format does not contain selected type.\n\n"));
  // The element must match the format's type, not only its usage.
  Call("vertex_position", {Num(vb), Num(0), Num(0)});  // float2 where the format has float3
  EXPECT_TRUE(Reported("VERTEX BUILDER: Vertex format does not contain selected type.\n\n"));
  Call("vertex_position_3d", {Num(vb), Num(0), Num(0)});
  EXPECT_TRUE(Reported("VERTEX BUILDER: Illegal argument count"));
  // While the current vertex is half written, end, submit and freeze are each refused with their
  // own message.
  Call("vertex_end", {Num(vb)});
  EXPECT_TRUE(Reported("Must finish writing vertex before end."));
  Call("vertex_submit", {Num(vb), Num(kPrimPointList), Num(-1)});
  EXPECT_TRUE(Reported("vertex_submit: Must finish with vertex_end() before submitting."));
  Call("vertex_freeze", {Num(vb)});
  EXPECT_TRUE(Reported("vertex_freeze: must end the vertex builder first"));

  // The written bytes are what the format says.
  const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
  float pos[3];
  uint32_t colour = 0;
  std::memcpy(pos, b->data.data(), 12);
  std::memcpy(&colour, b->data.data() + 12, 4);
  EXPECT_EQ(pos[0], 1.0f);
  EXPECT_EQ(pos[2], 3.0f);
  EXPECT_EQ(colour, 0xFFFF0000u);

  Call("vertex_begin", {Num(99), Num(fmt)});
  EXPECT_TRUE(Reported("Illegal vertex buffer specified"));
  Call("vertex_begin", {Num(vb), Num(fmt + 100)});
  EXPECT_TRUE(Reported("Illegal vertex format specified"));
  Call("vertex_get_buffer_size", {Num(-3)});
  EXPECT_TRUE(Reported("Vertex Buffer index is out of range"));
  Call("vertex_delete_buffer", {Num(vb)});
  Call("vertex_delete_buffer", {Num(vb)});
  EXPECT_TRUE(Reported("vertex_delete_buffer: Invalid vertex buffer specified"));
}

// The buffer size is read right after each position write, which is when space for vertex i is
// reserved. 408 bytes holds exactly 17 vertices of 24, so the 18th grows it again, by half (204)
// plus one vertex.
TEST_F(VertexBuiltinsTest, BuffersGrowByHalfAndAVertex) {
  const int32_t fmt = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  const double vb = Real("vertex_create_buffer_ext", {Num(10)});
  Call("vertex_begin", {Num(vb), Num(fmt)});
  std::vector<double> sizes;
  for (int i = 0; i < 20; ++i) {
    Call("vertex_position_3d", {Num(vb), Num(i), Num(0), Num(0)});
    sizes.push_back(Real("vertex_get_buffer_size", {Num(vb)}));
    Call("vertex_argb", {Num(vb), Num(0xFF00FF00u)});
    Call("vertex_texcoord", {Num(vb), Num(0), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  EXPECT_EQ(sizes[9], 256);   // ten vertices fit the first block
  EXPECT_EQ(sizes[10], 408);  // 256 + 128 + 24 before the eleventh
  EXPECT_EQ(sizes[16], 408);  // 17 vertices fill it exactly
  EXPECT_EQ(sizes[17], 408 + 204 + 24);
  EXPECT_EQ(Real("vertex_get_number", {Num(vb)}), 20);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuiltinsTest, LongBuffersAreSplitForListsOnly) {
  const int32_t fmt = Format({"vertex_format_add_position_3d"});
  const double vb = Real("vertex_create_buffer");
  Call("vertex_begin", {Num(vb), Num(fmt)});
  // 100000 points of 12 bytes each.
  for (int i = 0; i < 100000; ++i) Call("vertex_position_3d", {Num(vb), Num(i), Num(0), Num(0)});
  Call("vertex_end", {Num(vb)});
  log_.Clear();
  Call("vertex_submit", {Num(vb), Num(kPrimPointList), Num(-1)});
  GraphicsFlush();
  // The point list is drawn in pieces of at most 65536 vertices: 65536 + 34464 = 100000.
  EXPECT_EQ(Lines("DrawPrimitiveUP"),
            (std::vector<std::string>{"DrawPrimitiveUP PointList 65536 12", "DrawPrimitiveUP PointList 34464 12"}));
  log_.Clear();
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleStrip), Num(-1)});
  GraphicsFlush();
  // For the long triangle strip, the test asserts only that no draw call is logged and no error is
  // reported.
  EXPECT_EQ(Count("DrawPrimitive"), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuiltinsTest, AFrozenBufferUploadsOnceAndDrawsWithOneCallEachTime) {
  const int32_t fmt = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Real("vertex_create_buffer");
  Call("vertex_begin", {Num(vb), Num(fmt)});
  for (int i = 0; i < 3; ++i) {
    Call("vertex_position", {Num(vb), Num(i), Num(i * 2)});
    Call("vertex_colour", {Num(vb), Num(0xFFFFFF), Num(1)});
  }
  Call("vertex_end", {Num(vb)});
  // Not frozen: copied into the batcher each time.
  log_.Clear();
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleList), Num(-1)});
  GraphicsFlush();
  // Before freezing, three vertices make one triangle, copied through the batcher with stride 12.
  EXPECT_EQ(Lines("DrawPrimitiveUP"), (std::vector<std::string>{"DrawPrimitiveUP TriangleList 1 12"}));

  log_.Clear();
  Call("vertex_freeze", {Num(vb)});
  EXPECT_EQ(Count("CreateVertexBuffer"), 1);
  // Freezing creates one device buffer and empties the buffer's own copy of the data.
  EXPECT_TRUE(VertexBuffer_Get(int32_t(vb))->data.empty());
  log_.Clear();
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleList), Num(-1)});
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleList), Num(-1)});
  GraphicsFlush();
  EXPECT_EQ(Count("CreateVertexBuffer"), 0);
  // The trailing space keeps DrawPrimitiveUP lines out, so this checks that each submit is one
  // draw from the device buffer.
  EXPECT_EQ(Lines("DrawPrimitive "),
            (std::vector<std::string>{"DrawPrimitive TriangleList 0 1", "DrawPrimitive TriangleList 0 1"}));
  EXPECT_EQ(Count("DrawPrimitiveUP"), 0);
  EXPECT_EQ(TakeError(), "");

  // A frozen buffer refuses a fan, a second freeze, and a new begin, and its vertex count stays 3.
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleFan), Num(-1)});
  EXPECT_TRUE(Reported("vertex_submit: Primitive type error."));
  Call("vertex_freeze", {Num(vb)});
  EXPECT_TRUE(Reported("vertex_freeze: Illegal vertex buffer specified."));
  Call("vertex_begin", {Num(vb), Num(fmt)});
  EXPECT_TRUE(Reported("Illegal vertex buffer specified"));
  EXPECT_EQ(Real("vertex_get_number", {Num(vb)}), 3);

  // A buffer whose format was deleted is refused, not read with a guessed stride.
  const double other = Real("vertex_create_buffer");
  Call("vertex_begin", {Num(other), Num(fmt)});
  Call("vertex_position", {Num(other), Num(0), Num(0)});
  Call("vertex_argb", {Num(other), Num(0)});
  Call("vertex_end", {Num(other)});
  Call("vertex_format_delete", {Num(fmt)});
  // Once the format is deleted, submitting either buffer reports an invalid format, and no draw
  // reaches the device.
  Call("vertex_submit", {Num(other), Num(kPrimPointList), Num(-1)});
  EXPECT_TRUE(Reported("vertex_submit: vertex format invalid"));
  // So is a frozen one: its device copy is never drawn with no layout.
  log_.Clear();
  Call("vertex_submit", {Num(vb), Num(kPrimTriangleList), Num(-1)});
  EXPECT_TRUE(Reported("vertex_submit: vertex format invalid"));
  GraphicsFlush();
  EXPECT_EQ(Count("DrawPrimitive"), 0);
}

// The conversion reverses the bytes of each 4-byte word, but only within the vertices it covers.
// With a 16-byte stride, each vertex is four words.
TEST_F(VertexBuiltinsTest, VertexDataNeedsNoConversionHereAndTheConversionReversesEveryWord) {
  EXPECT_FALSE(Graphics_NeedsVertexConversion());
  // position_3d (12 bytes) + colour (4): four words a vertex.
  const int32_t fmt = Format({"vertex_format_add_position_3d", "vertex_format_add_colour"});
  // Each byte holds its own index, so a reversed word shows up directly.
  auto bytes = [](int n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = uint8_t(i);
    return v;
  };
  struct Case {
    const char* what;
    int32_t size, count, offset, wrapSize;
    bool wrap, converted;
    std::vector<int> reversedWords;  // word indexes (4 bytes each) that are reversed
  } cases[] = {
      {"two vertices from 0", 48, 2, 0, -1, false, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"one vertex at 16", 48, 1, 16, -1, false, true, {4, 5, 6, 7}},
      {"cut to the wrap size without wrapping", 48, 3, 0, 20, false, true, {0, 1, 2, 3}},
      {"nothing fits", 48, 3, 40, 48, false, false, {}},
      {"wrapped round the end", 32, 1, 24, 32, true, true, {6, 7, 0, 1}},
      {"no vertices", 48, 0, 0, -1, false, false, {}},
      {"wrap without a size", 48, 1, 0, 0, true, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = bytes(c.size);
    EXPECT_EQ(VertexBuffer_CopyToBuffer(fmt, data.data(), c.count, c.offset, c.wrapSize, c.wrap), c.converted)
        << c.what;
    const std::vector<uint8_t> original = bytes(c.size);
    // Every word in the data is checked, so words not listed must be left as they were.
    for (int w = 0; w < c.size / 4; ++w) {
      const bool reversed = std::find(c.reversedWords.begin(), c.reversedWords.end(), w) != c.reversedWords.end();
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(data[size_t(w * 4 + k)], original[size_t(w * 4 + (reversed ? 3 - k : k))]) << c.what << " word " << w;
    }
  }
  std::vector<uint8_t> data = bytes(16);
  // An unknown format converts nothing and leaves the bytes as they were.
  EXPECT_FALSE(VertexBuffer_CopyToBuffer(fmt + 50, data.data(), 1, 0, -1, false));
  EXPECT_EQ(data, bytes(16));
}

}  // namespace

namespace {

TEST_F(VertexBuiltinsTest, VertexBuffersMadeFromByteBuffersRefuseWhatTheyCannotHold) {
  const int32_t format = Format({"vertex_format_add_position", "vertex_format_add_colour"});   // 12 bytes
  // A 30-byte byte buffer filled with 7s, as data[0] below shows.
  const double bytes = Real("buffer_create", {Num(30), Num(0), Num(1)});
  Call("buffer_fill", {Num(bytes), Num(0), Num(1), Num(7), Num(30)});
  // The whole form: whole vertices of the used part, a block of at least 256.
  const double whole = Real("vertex_create_buffer_from_buffer", {Num(bytes), Num(format)});
  ASSERT_GE(whole, 0);
  EXPECT_EQ(Real("vertex_get_number", {Num(whole)}), 2.0);
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(whole)}), 256.0);
  // More vertices than the byte buffer has: the rest are zeros, held.
  const double more = Real("vertex_create_buffer_from_buffer_ext", {Num(bytes), Num(format), Num(24), Num(4)});
  ASSERT_GE(more, 0);
  EXPECT_EQ(Real("vertex_get_buffer_size", {Num(more)}), 48.0);
  EXPECT_EQ(VertexBuffer_Get(int32_t(more))->data[0], 7);
  EXPECT_EQ(VertexBuffer_Get(int32_t(more))->data[6], 0);
  EXPECT_EQ(TakeError(), "");

  Call("vertex_create_buffer_from_buffer", {Num(bytes), Num(format + 99)});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: specified vertex format doesn't exist"));
  // bytes + 5 names no byte buffer.
  Call("vertex_create_buffer_from_buffer", {Num(bytes + 5), Num(format)});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer: specified buffer doesn't exists"));
  Call("vertex_create_buffer_from_buffer_ext", {Num(bytes), Num(format), Num(0)});
  EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: Illegal argument count"));
  // A negative count, and 400000000 vertices of 12 bytes (4.8 billion bytes, beyond a 32-bit int),
  // each give -1 and the message.
  for (double count : {-1.0, 400000000.0}) {
    EXPECT_EQ(Real("vertex_create_buffer_from_buffer_ext", {Num(bytes), Num(format), Num(0), Num(count)}), -1.0);
    EXPECT_TRUE(Reported("vertex_create_buffer_from_buffer_ext: could not create vertex buffer")) << count;
  }
  Call("buffer_delete", {Num(bytes)});
}

}  // namespace
