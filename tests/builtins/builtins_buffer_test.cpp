/*
 * Tests the buffer built-ins by calling their handlers directly through Call, which owns both the
 * argument values and the result. Buffers live in a global manager that is emptied before and
 * after each test, so within a test the ids come out as 0, 1, 2 in creation order. Reports go
 * through g_BufferErrorReporter into g_errors, with fatal ones prefixed "FATAL ", and several
 * tests compare the whole list in call order. Vertex-buffer access is routed through
 * g_BufferVertexHooks, which one test points at FakeVertices and then clears.
 */
#include "builtins/builtins_buffer.h"

#include "buffers/buffer_manager.h"
#include "core/value.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_errors;
// The "FATAL " prefix lets the tests check the fatal flag through plain string comparison.
void Capture(const char* text, bool fatal) { g_errors.push_back(std::string(fatal ? "FATAL " : "") + text); }

RValue Num(double d) { return RValue_Real(d); }
RValue Str(const char* s) {
  // The value is made undefined before RValue_SetString so it starts from a known kind.
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, s);
  return v;
}

// Calls a built-in with owned argument values and keeps its result.
struct Call {
  RValue result;
  // self and other are null, and args.data() is the argument array. Every argument is released
  // after the call, so strings made by Str are freed.
  Call(BuiltinHandler f, std::vector<RValue> args) {
    RValue_SetUndefined(&result);
    f(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
  }
  ~Call() { RValue_Release(&result); }
  uint32_t Kind() const { return RValue_Kind(&result); }
  // Real reads whichever member matches the result's kind, so int32 and int64 results compare as
  // numbers too.
  double Real() const {
    switch (Kind()) {
      case VALUE_INT32: return result.v32;
      case VALUE_INT64: return double(result.v64);
      default: return result.val;
    }
  }
  std::string Text() const { return Kind() == VALUE_STRING ? RValue_GetString(&result) : "<not a string>"; }
};

class BufferBuiltins : public ::testing::Test {
 protected:
  // Freeing every buffer first makes the first create in each test return id 0. The reporter is
  // installed after g_errors is cleared.
  void SetUp() override {
    Buffer_FreeAll();
    g_errors.clear();
    g_BufferErrorReporter = Capture;
  }
  void TearDown() override { Buffer_FreeAll(); }
};

TEST(BufferBuiltinTable, EveryBuiltinWithItsArgumentCount) {
  const std::map<std::string, int32_t> expected = {
      {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2},
      {"buffer_poke", 4}, {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2},
      {"buffer_save_ext", 4}, {"buffer_load", 1}, {"buffer_load_ext", 3}, {"buffer_load_partial", 5},
      {"buffer_save_async", 4}, {"buffer_load_async", 4}, {"buffer_async_group_begin", 1},
      {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
      {"buffer_copy", 5}, {"buffer_exists", 1}, {"buffer_get_type", 1}, {"buffer_get_alignment", 1},
      {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
      {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
      {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
      {"buffer_get_surface", 5}, {"buffer_set_surface", 5}, {"buffer_create_from_vertex_buffer", 3},
      {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5},
  };
  // registered is a static local so the captureless lambda can reach it. It is cleared before
  // InitBufferFunctions calls the lambda once for each built-in.
  static std::map<std::string, std::pair<int32_t, BuiltinHandler>> registered;
  registered.clear();
  InitBufferFunctions([](const char* name, BuiltinHandler h, int32_t argc, uint8_t flag) {
    EXPECT_EQ(flag, 0);
    EXPECT_NE(h, nullptr) << name;
    // emplace fails on a repeated name, which catches a built-in registered twice.
    EXPECT_TRUE(registered.emplace(name, std::make_pair(argc, h)).second) << "twice: " << name;
  });
  // Equal sizes, plus every expected name being present, mean the registered set is exactly the
  // expected one.
  ASSERT_EQ(registered.size(), expected.size());
  for (const auto& [name, argc] : expected) {
    ASSERT_TRUE(registered.count(name)) << name;
    EXPECT_EQ(registered[name].first, argc) << name;
  }
}

TEST_F(BufferBuiltins, CreateWriteReadRoundTrip) {
  // A 16-byte growing buffer with alignment 1 gets id 0.
  Call b(F_BufferCreate, {Num(16), Num(eBuffer_Grow), Num(1)});
  ASSERT_EQ(b.Real(), 0);
  EXPECT_EQ(Call(F_BufferWrite, {Num(0), Num(eBuffer_U32), Num(4000000000.0)}).Real(), 0);
  EXPECT_EQ(Call(F_BufferWrite, {Num(0), Num(eBuffer_String), Str("hi")}).Real(), 0);
  // An F16 write returns -1 without adding any report, as the empty g_errors at the end shows.
  EXPECT_EQ(Call(F_BufferWrite, {Num(0), Num(eBuffer_F16), Num(1)}).Real(), -1);
  // The U32 takes 4 bytes and "hi" takes 3 including its terminator, giving position 7.
  EXPECT_EQ(Call(F_BufferTell, {Num(0)}).Real(), 4 + 3);
  EXPECT_EQ(Call(F_BufferSeek, {Num(0), Num(eBuffer_SeekStart), Num(0)}).Real(), 0);
  Call u32(F_BufferRead, {Num(0), Num(eBuffer_U32)});
  // The U32 4000000000 is read back as an int64 holding the full value. A U8 peek comes back as
  // int32.
  EXPECT_EQ(u32.Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(u32.Real(), 4000000000.0);
  Call s(F_BufferRead, {Num(0), Num(eBuffer_String)});
  EXPECT_EQ(s.Text(), "hi");
  Call u8(F_BufferPeek, {Num(0), Num(0), Num(eBuffer_U8)});
  EXPECT_EQ(u8.Kind(), uint32_t(VALUE_INT32));
  // The buffer stays at 16 bytes, since the writes fit.
  EXPECT_EQ(Call(F_BufferGetSize, {Num(0)}).Real(), 16);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(BufferBuiltins, ErrorsAndTheirResults) {
  // Size 0, alignment 2048 and the network type each fail with -1, and the type error is the one
  // reported as fatal.
  EXPECT_EQ(Call(F_BufferCreate, {Num(0), Num(eBuffer_Grow), Num(1)}).Real(), -1);
  EXPECT_EQ(Call(F_BufferCreate, {Num(8), Num(eBuffer_Grow), Num(2048)}).Real(), -1);
  EXPECT_EQ(Call(F_BufferCreate, {Num(8), Num(eBuffer_Network), Num(1)}).Real(), -1);
  // Id 3 was never created, so write and seek give -1, read gives 0, peek gives undefined and
  // get_address still gives a pointer kind. Each of these adds one report.
  EXPECT_EQ(Call(F_BufferWrite, {Num(3), Num(eBuffer_U8), Num(1)}).Real(), -1);
  EXPECT_EQ(Call(F_BufferSeek, {Num(3), Num(0), Num(1)}).Real(), -1);
  EXPECT_EQ(Call(F_BufferRead, {Num(-1), Num(eBuffer_U8)}).Real(), 0);
  EXPECT_EQ(Call(F_BufferPeek, {Num(3), Num(0), Num(eBuffer_U8)}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call(F_BufferGetAddress, {Num(3)}).Kind(), uint32_t(VALUE_PTR));
  const std::vector<std::string> expected = {
      "buffer_create: Illegal size",
      "buffer_create: Illegal alignment size",
      "FATAL Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
      "buffer_vbuffer",
      "Illegal Buffer Index",
      "Illegal Buffer Index",
      "Illegal Buffer Index",
      "Illegal Buffer Index",
      "buffer_get_address: Illegal Buffer Index",
  };
  EXPECT_EQ(g_errors, expected);
}

TEST_F(BufferBuiltins, ReadPastTheEndReportsAndGivesZero) {
  // Reading a U32 from a 2-byte fixed buffer gives a real 0 and exactly one report.
  Call b(F_BufferCreate, {Num(2), Num(eBuffer_Fixed), Num(1)});
  Call r(F_BufferRead, {Num(0), Num(eBuffer_U32)});
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(r.Real(), 0);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Attempting to read from outside the buffer, returning 0");
  g_errors.clear();
  // An F16 read gives 0 and adds no report.
  Call f16(F_BufferRead, {Num(0), Num(eBuffer_F16)});
  EXPECT_EQ(f16.Real(), 0);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(BufferBuiltins, ExistsLooksAtTheArgumentKind) {
  Call b(F_BufferCreate, {Num(4), Num(eBuffer_Wrap), Num(4)});
  EXPECT_EQ(Call(F_BufferExists, {Num(0)}).Real(), 1);
  // A string holding "0" is accepted as id 0, while an undefined argument counts as no buffer and
  // gives type -1.
  EXPECT_EQ(Call(F_BufferExists, {Str("0")}).Real(), 1);
  EXPECT_EQ(Call(F_BufferExists, {Num(1)}).Real(), 0);
  RValue undef;
  RValue_SetUndefined(&undef);
  EXPECT_EQ(Call(F_BufferExists, {undef}).Real(), 0);
  EXPECT_EQ(Call(F_BufferGetType, {undef}).Real(), -1);
  EXPECT_EQ(Call(F_BufferGetType, {Num(0)}).Real(), eBuffer_Wrap);
  EXPECT_EQ(Call(F_BufferGetAlignment, {Num(0)}).Real(), 4);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(BufferBuiltins, DeleteCopyAndInUse) {
  Call a(F_BufferCreate, {Num(4), Num(eBuffer_Fixed), Num(1)});
  Call b(F_BufferCreate, {Num(4), Num(eBuffer_Fixed), Num(1)});
  // Arguments are buffer, offset, type, value and size. Size -1 fills all 4 bytes of buffer 0 with
  // 9.
  Call(F_BufferFill, {Num(0), Num(0), Num(eBuffer_U8), Num(9), Num(-1)});
  // Arguments are source, source offset, size, destination and destination offset. Copying buffer
  // 0 onto itself is refused.
  Call(F_BufferCopy, {Num(0), Num(0), Num(4), Num(0), Num(0)});
  // This copies bytes 1 and 2 of buffer 0 to offset 2 of buffer 1, so cell 2 becomes 9 and cell 1
  // stays 0.
  Call(F_BufferCopy, {Num(0), Num(1), Num(2), Num(1), Num(2)});
  // The test expects a missing destination here to be reported as "Illegal Source Buffer Index".
  Call(F_BufferCopy, {Num(0), Num(0), Num(4), Num(7), Num(0)});
  EXPECT_EQ(Buffer_Get(1)->data[2], 9);
  EXPECT_EQ(Buffer_Get(1)->data[1], 0);
  // While a user is registered, delete leaves the buffer in place and reports it. After RemoveUser
  // the same delete frees it.
  Buffer_Get(0)->AddUser();
  Call(F_BufferDelete, {Num(0)});
  EXPECT_NE(Buffer_Get(0), nullptr);
  Buffer_Get(0)->RemoveUser();
  Call(F_BufferDelete, {Num(0)});
  EXPECT_EQ(Buffer_Get(0), nullptr);
  Call(F_BufferDelete, {Num(0)});  // already deleted: silent
  const std::vector<std::string> expected = {"Source and Destination buffers can't be the same",
                                             "Illegal Source Buffer Index", "Cannot delete buffer, it's in use"};
  EXPECT_EQ(g_errors, expected);
}

TEST_F(BufferBuiltins, DigestsAndBase64) {
  Call b(F_BufferCreate, {Num(3), Num(eBuffer_Fixed), Num(1)});
  // The text write fills all 3 bytes with "abc" and no terminator, so the digests match those of
  // "abc".
  Call(F_BufferWrite, {Num(0), Num(eBuffer_Text), Str("abc")});
  // Size -1 digests to the end of the buffer.
  EXPECT_EQ(Call(F_BufferMd5, {Num(0), Num(0), Num(-1)}).Text(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call(F_BufferSha1, {Num(0), Num(0), Num(3)}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Call(F_BufferBase64Encode, {Num(0), Num(0), Num(-1)}).Text(), "YWJj");
  // Decoding creates buffer 1, and the test expects its size to be 7.
  Call d(F_BufferBase64Decode, {Str("YWJj")});
  ASSERT_EQ(d.Real(), 1);
  EXPECT_EQ(Buffer_Get(1)->size, 7);
  EXPECT_EQ(Call(F_BufferSizeof, {Num(eBuffer_U64)}).Real(), 8);
  // buffer_sizeof gives 8 for U64 and 0 for strings.
  EXPECT_EQ(Call(F_BufferSizeof, {Num(eBuffer_String)}).Real(), 0);

  // Emptied: MD5 leaves the result undefined, SHA-1 digests no bytes.
  Call(F_BufferResize, {Num(0), Num(0)});
  // After the resize to 0 the buffer is empty, and the two digest calls then behave as the
  // existing comment states.
  ASSERT_EQ(Buffer_Get(0)->size, 0);
  EXPECT_EQ(Call(F_BufferMd5, {Num(0), Num(0), Num(-1)}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call(F_BufferSha1, {Num(0), Num(0), Num(-1)}).Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(BufferBuiltins, LoadOfAMissingFileLeavesNoBuffer) {
  // A failed load returns -1, creates no buffer and adds one report.
  EXPECT_EQ(Call(F_BufferLoad, {Str("surely-missing-file.bin")}).Real(), -1);
  EXPECT_EQ(Buffer_Get(0), nullptr);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Cannot load buffer file");
}

struct FakeVertices {
  static inline uint8_t bytes[24];
  // The bytes are rewritten on each call, so earlier tests cannot change what later ones read.
  static bool Get(int32_t index, BufferVertexSource* out) {
    if (index != 1) return false;
    for (int i = 0; i < 24; i++) bytes[i] = uint8_t(i);
    *out = {bytes, 3, false, 5};
    return true;
  }
  // Only format 5, the one carried by the source, has a stride, and it is 8 bytes, so the 24 bytes
  // make 3 vertices.
  static int32_t Stride(int32_t format) { return format == 5 ? 8 : -1; }
};

TEST_F(BufferBuiltins, VertexBuffers) {
  g_BufferVertexHooks = {FakeVertices::Get, FakeVertices::Stride};
  Call whole(F_BufferCreateFromVertexBuffer, {Num(1), Num(eBuffer_Fixed), Num(1)});
  ASSERT_EQ(whole.Real(), 0);
  EXPECT_EQ(Buffer_Get(0)->size, 24);
  EXPECT_EQ(Buffer_Get(0)->data[23], 23);
  // Start vertex 2 begins at byte 2 * 8 = 16. A count of 10 is cut to the single remaining vertex,
  // giving 8 bytes with first byte 16.
  Call part(F_BufferCreateFromVertexBufferExt, {Num(1), Num(eBuffer_Fixed), Num(1), Num(2), Num(10)});
  ASSERT_EQ(part.Real(), 1);
  EXPECT_EQ(Buffer_Get(1)->size, 8);
  EXPECT_EQ(Buffer_Get(1)->data[0], 16);
  Call grow(F_BufferCreate, {Num(1), Num(eBuffer_Grow), Num(1)});
  // One 8-byte vertex, bytes 8 to 15, is copied to offset 4 of the 1-byte growing buffer 2. That
  // grows it to 12 bytes with byte 4 equal to 8.
  Call(F_BufferCopyFromVertexBuffer, {Num(1), Num(1), Num(1), Num(2), Num(4)});
  EXPECT_EQ(Buffer_Get(2)->size, 12);
  EXPECT_EQ(Buffer_Get(2)->data[4], 8);
  // Vertex buffer 9 does not exist. Start vertex 3 is past the 3 vertices, and a count of 0 is
  // refused.
  EXPECT_EQ(Call(F_BufferCreateFromVertexBuffer, {Num(9), Num(eBuffer_Fixed), Num(1)}).Real(), -1);
  EXPECT_EQ(Call(F_BufferCreateFromVertexBufferExt, {Num(1), Num(eBuffer_Fixed), Num(1), Num(3), Num(1)}).Real(),
            -1);
  EXPECT_EQ(Call(F_BufferCreateFromVertexBufferExt, {Num(1), Num(eBuffer_Fixed), Num(1), Num(0), Num(0)}).Real(),
            -1);
  // Destination buffer 9 does not exist, so the copy reports and writes nothing.
  Call(F_BufferCopyFromVertexBuffer, {Num(1), Num(0), Num(1), Num(9), Num(0)});
  const std::vector<std::string> expected = {
      "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
      "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
      "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
      "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index",
  };
  EXPECT_EQ(g_errors, expected);
  // The hooks are cleared so that no later test reaches FakeVertices.
  g_BufferVertexHooks = {};
}

}  // namespace
