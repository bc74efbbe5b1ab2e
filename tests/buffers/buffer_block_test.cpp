/*
 * Drives the byte buffer in its fixed, wrap and grow modes through copies, cursor reads and
 * writes, typed fills, digests, Base64, saving and loading files, and surface transfers, checking
 * bytes against expected vectors. Each test builds Buffer_Standard objects from a size, mode and
 * alignment, numbers their bytes with Iota where values must be traceable, and reads them back
 * with Bytes. The file tests run in SaveAreaFixture, whose save_ and game_ paths are the save area
 * and the program folder that Load looks in. The surface test routes the buffer through the global
 * g_BufferSurfaceHooks to FakeSurface and empties the hooks before it ends.
 */
#include "buffers/buffer.h"
#include "buffers/md5.h"
#include "core/ds_memory.h"
#include "files/loadsave.h"
#include "os/paths.h"

#include <gtest/gtest.h>

#include "support/save_area_fixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

// Copies data[0, size) so a whole buffer compares as one vector.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

void Iota(IBuffer& b, uint8_t first) { std::iota(b.data, b.data + b.size, first); }

TEST(BufferCopy, WrapSourceIntoFixedDestination) {
  Buffer_Standard src(8, eBuffer_Wrap, 1);
  Iota(src, 0);
  Buffer_Standard dst(12, eBuffer_Fixed, 1);
  // CopyMemory returns where the copy ended in the destination: ten bytes read round the 8-byte
  // source from 6 (6, 7, then 0 to 7) land at 1 to 10, giving 11, and bytes 0 and 11 keep their
  // zeros.
  EXPECT_EQ(CopyMemory(&dst, src.data, src.size, 6, 10, 1, false, false, true), 11);
  EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{0, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0}));
  // Copy on the buffer: the source's own wrap flag.
  Buffer_Standard dst2(10, eBuffer_Fixed, 1);
  src.Copy(6, 10, &dst2, 0);
  EXPECT_EQ(Bytes(dst2), (std::vector<uint8_t>{6, 7, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(BufferCopy, GrowDestinationIsResizedToFit) {
  Buffer_Standard src(10, eBuffer_Fixed, 1);
  Iota(src, 1);
  Buffer_Standard dst(4, eBuffer_Grow, 1);
  // The grow buffer takes size 2 + 10 = 12, and the bytes before offset 2 read as zeros.
  src.Copy(0, 10, &dst, 2);
  EXPECT_EQ(dst.size, 12);
  EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(BufferCopy, ClampsCutsAndFails) {
  uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  // Results are again the end offset in the 4-byte destination: a negative source or destination
  // offset starts at 0, a source offset of 9 falls back to the last byte, 6, and a count of -1
  // takes the rest, here one byte.
  struct Case {
    int32_t srcOffset, count, destOffset, result;
    std::vector<uint8_t> dest;
  } cases[] = {
      {-3, 2, 0, 2, {1, 2, 0, 0}},
      {4, 10, 1, 3, {0, 5, 6, 0}},      // count cut to the source's rest
      {0, 10, 2, 4, {0, 0, 1, 2}},      // and to the room left
      {0, 2, -5, 2, {1, 2, 0, 0}},
      {0, 2, 4, -1, {0, 0, 0, 0}},      // offset at the end fails
      {9, -1, 0, 1, {6, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Buffer_Standard dst(4, eBuffer_Fixed, 1);
    EXPECT_EQ(CopyMemory(&dst, src, 6, c.srcOffset, c.count, c.destOffset, false, false, false), c.result)
        << c.srcOffset << " " << c.count << " " << c.destOffset;
    EXPECT_EQ(Bytes(dst), c.dest);
  }
  Buffer_Standard dst(4, eBuffer_Fixed, 1);
  EXPECT_EQ(CopyMemory(&dst, nullptr, 6, 0, 1, 0, false, false, false), -1);
  EXPECT_EQ(CopyMemory(&dst, src, 0, 0, 1, 0, false, false, false), -1);
  EXPECT_EQ(CopyMemory(nullptr, src, 6, 0, 1, 0, false, false, false), -1);
  Buffer_Standard empty(0, eBuffer_Fixed, 1);
  EXPECT_EQ(CopyMemory(&empty, src, 6, 0, 1, 0, false, false, false), -1);
}

TEST(BufferCopy, WrapDestinationLongerThanTheBuffer) {
  std::vector<uint8_t> src(20);
  std::iota(src.begin(), src.end(), 1);
  Buffer_Standard dst(6, eBuffer_Wrap, 1);
  dst.usedSize = 0;
  // 20 bytes from offset 4: only the last lap of six stays.
  EXPECT_EQ(CopyMemory(&dst, src.data(), 20, 0, 20, 4, false, true, false), 0);
  EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(dst.usedSize, 6);
  // Plain blocks follow the same rules.
  std::vector<uint8_t> block(6, 0);
  // Bytes 1 to 4 land at 4, 5, 0 and 1 of the wrapping block and the end, 8, wraps to 2; a
  // zero-size block returns -1.
  EXPECT_EQ(Buffer_CopyMemoryToMemory(block.data(), 6, src.data(), 20, 0, 4, 4, true, false), 2);
  EXPECT_EQ(block, (std::vector<uint8_t>{3, 4, 0, 0, 1, 2}));
  EXPECT_EQ(Buffer_CopyMemoryToMemory(block.data(), 0, src.data(), 20, 0, 4, 4, true, false), -1);
}

TEST(BufferCopy, WithinOneBuffer) {
  Buffer_Standard b(6, eBuffer_Grow, 1);
  Iota(b, 1);
  b.Copy(0, 6, &b, 4);  // grows while its own bytes are the source
  // Bytes 5 and 6 reach offsets 8 and 9 although their places were overwritten with 1 and 2 first,
  // so the result matches a copy of the bytes as they were before the call.
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 5, 6}));
}

TEST(BufferRaw, WriteAndReadAtTheCursor) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  Buffer_Standard fixed(8, eBuffer_Fixed, 1);
  fixed.cursor = 6;
  // WriteRaw and ReadRaw return bytes moved, element size times count as far as room allows: two
  // of five fit before the fixed end at 8, none after.
  EXPECT_EQ(fixed.WriteRaw(five, 1, 5), 2);
  EXPECT_EQ(fixed.cursor, 8);
  EXPECT_EQ(fixed.WriteRaw(five, 1, 5), 0);

  Buffer_Standard wrap(8, eBuffer_Wrap, 1);
  wrap.cursor = 6;
  // A wrap buffer takes all five, 1 and 2 at 6 and 7, then 3 to 5 from 0, leaving the cursor at 3.
  EXPECT_EQ(wrap.WriteRaw(five, 1, 5), 5);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{3, 4, 5, 0, 0, 0, 1, 2}));
  EXPECT_EQ(wrap.cursor, 3);
  uint8_t out[20] = {};
  wrap.cursor = 6;
  EXPECT_EQ(wrap.ReadRaw(out, 2, 10), 20);  // longer than the buffer: round again
  // Twenty bytes from 6 read 6, 7, 0 to 7, 0 to 7, 0, 1, so values 1 and 3 recur eight places
  // apart and the cursor ends at 26 mod 8 = 2.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[8], 1);
  EXPECT_EQ(out[10], 3);
  EXPECT_EQ(wrap.cursor, 2);

  Buffer_Standard grow(2, eBuffer_Grow, 1);
  grow.cursor = 3;
  // One 5-byte element from cursor 3 needs a size of 3 + 5 = 8.
  EXPECT_EQ(grow.WriteRaw(five, 5, 1), 5);
  EXPECT_EQ(grow.size, 8);  // exactly what is needed, no doubling
  EXPECT_EQ(grow.usedSize, 8);

  Buffer_Standard r(4, eBuffer_Fixed, 1);
  Iota(r, 9);
  r.cursor = 2;
  EXPECT_EQ(r.ReadRaw(out, 1, 10), 2);
  EXPECT_EQ(r.ReadRaw(out, 1, 10), 0);
  EXPECT_EQ(r.ReadRaw(nullptr, 1, 1), 0);
  EXPECT_EQ(r.WriteRaw(five, -1, 5), 0);
  EXPECT_EQ(r.WriteRaw(five, 1 << 20, 1 << 20), 0);  // total beyond 32 bits: nothing at the end
}

TEST(BufferFill, ValuesAndGaps) {
  struct Case {
    // Region -1 reaches the end of the buffer; with alignment 4 and stride -1 or 0 the U8 value
    // lands every four bytes and offset 1 starts it at 4, and stride 3 on a U16 leaves one-byte
    // gaps, zeroed since the last argument is true, as is byte 9 where no value fits.
    int32_t size, alignment, offset, region, type, stride;
    double value;
    std::vector<uint8_t> expected;
  } cases[] = {
      {10, 1, 0, -1, eBuffer_U32, -1, 0x01010101, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {10, 4, 0, -1, eBuffer_U8, -1, 7, {7, 0, 0, 0, 7, 0, 0, 0, 7, 0}},
      {10, 4, 1, 9, eBuffer_U8, 0, 7, {0xEE, 0, 0, 0, 7, 0, 0, 0, 7, 0}},
      {10, 1, 0, 10, eBuffer_U16, 3, 0x0505, {5, 5, 0, 5, 5, 0, 5, 5, 0, 0}},
      {10, 1, 0, 10, eBuffer_U32, 2, 0x04030201, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
      {10, 1, 6, 100, eBuffer_U8, 1, 3, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 3, 3, 3, 3}},
      {4, 1, 10, -1, eBuffer_U8, 1, 3, {0xEE, 0xEE, 0xEE, 0xEE}},  // offset past the end: nothing
      {4, 1, 0, -1, eBuffer_F16, 1, 3, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(c.size, eBuffer_Fixed, c.alignment);
    std::fill(b.data, b.data + b.size, 0xEE);
    b.Fill(c.offset, c.region, c.type, BufferArg::Real(c.value), c.stride, true);
    EXPECT_EQ(Bytes(b), c.expected) << c.type << " stride " << c.stride << " offset " << c.offset;
  }
  // Without zero gaps the gaps keep their bytes; a wrap region goes round.
  Buffer_Standard w(6, eBuffer_Wrap, 1);
  std::fill(w.data, w.data + 6, 0xEE);
  // From 4, a region of 6 covers 4, 5, then 0 to 3: the U16 lands at 4 and at 7, which wraps to 1,
  // and the gaps at 0 and 3 keep 0xEE.
  w.Fill(4, 6, eBuffer_U16, BufferArg::Real(0x0201), 3, false);
  EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0xEE, 1, 2, 0xEE, 1, 2}));
  // u32 fills through the signed conversion: 2^31 and up become INT32_MIN.
  Buffer_Standard u(4, eBuffer_Fixed, 1);
  u.Fill(0, 4, eBuffer_U32, BufferArg::Real(3000000000.0), 0, true);
  EXPECT_EQ(Bytes(u), (std::vector<uint8_t>{0, 0, 0, 0x80}));
  // An empty text fills nothing and ends (no value ever advances the walk).
  Buffer_Standard t(4, eBuffer_Fixed, 1);
  std::fill(t.data, t.data + 4, 0xEE);
  t.Fill(0, -1, eBuffer_Text, BufferArg::Text(""), 1, true);
  EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{0, 0, 0, 0}));
  t.Fill(0, -1, eBuffer_String, BufferArg::Text("ab"), 0, true);
  EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{'a', 'b', 0, 0}));
}

// Reference digest from the MD5 primitives as 32 lower-case hex digits; the size 3 given to
// snprintf leaves room for the zero that ends the string.
std::string HexMd5(const std::vector<uint8_t>& bytes) {
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, bytes.data(), uint32_t(bytes.size()));
  MD5Final(&ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
  return hex;
}

TEST(BufferDigest, RegionsWrapAndClamp) {
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  Iota(w, 'a');
  std::string md5, sha1;
  // Eight bytes from 0 go round the 4-byte ring twice.
  w.Md5(&md5, 0, 8);
  EXPECT_EQ(md5, HexMd5({'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}));
  w.Md5(&md5, 6, 3);  // 6 wraps to 2: c d a
  EXPECT_EQ(md5, HexMd5({'c', 'd', 'a'}));
  w.Sha1(&sha1, 0, -1);
  EXPECT_EQ(sha1, "81fe8bfe87576c3ecb22426f8e57847382917acf");  // "abcd"

  Buffer_Standard f(4, eBuffer_Fixed, 1);
  Iota(f, 'a');
  f.Md5(&md5, -5, 100);  // clamped to the whole buffer
  EXPECT_EQ(md5, "e2fc714c4727ee9395f324cd2e7f331f");
  f.Md5(&md5, 2, 1);
  EXPECT_EQ(md5, HexMd5({'c'}));

  Buffer_Standard empty(0, eBuffer_Fixed, 1);
  md5 = "unchanged";
  // An empty buffer leaves the Md5 text alone, while Sha1 still writes a digest.
  empty.Md5(&md5, 0, -1);
  EXPECT_EQ(md5, "unchanged");
  empty.Sha1(&sha1, 0, -1);
  EXPECT_EQ(sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BufferBase64, EncodeRegionsAndDecodeWithItsZeroTail) {
  Buffer_Standard b(5, eBuffer_Fixed, 1);
  std::memcpy(b.data, "hello", 5);
  std::string text;
  // Length -1 encodes to the end, and a length past the end is cut, so 4, 100 encodes only the
  // last byte.
  b.Base64Encode(&text, 0, -1);
  EXPECT_EQ(text, "aGVsbG8=");
  b.Base64Encode(&text, 1, 3);
  EXPECT_EQ(text, "ZWxs");
  b.Base64Encode(&text, 4, 100);
  EXPECT_EQ(text, "bw==");

  Buffer_Standard empty;
  // Decoding into a default buffer returns 1 and leaves the three decoded bytes followed by four
  // zeros.
  EXPECT_EQ(empty.Base64Decode("AQID", 0, -1), 1);
  EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(empty.Base64Decode(nullptr, 0, -1), 0);

  Buffer_Standard fixed(4, eBuffer_Fixed, 1);
  // Offset 1 and length 1 place the one decoded byte at 1 and leave the rest alone.
  fixed.Base64Decode("/w==", 1, 1);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0xFF, 0, 0}));
  fixed.Base64Decode("AQID", 10, -1);  // past the end: nothing
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0xFF, 0, 0}));
}

using BufferFiles = SaveAreaFixture;

TEST_F(BufferFiles, SaveAndLoadRegions) {
  Buffer_Standard b(6, eBuffer_Fixed, 1);
  std::memcpy(b.data, "abcdef", 6);
  // Save takes an offset and length, -1 meaning to the end; part.bin holds the three bytes from 2.
  EXPECT_TRUE(b.Save("whole.bin", 0, -1));
  EXPECT_TRUE(b.Save("part.bin", 2, 3));
  std::ifstream in(save_ + "part.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "cde");

  Buffer_Standard loaded;
  EXPECT_EQ(loaded.Load("whole.bin", 0, -1, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.data), size_t(loaded.size)), "abcdef");

  Buffer_Standard partial(4, eBuffer_Fixed, 1);
  // Ten bytes are asked from file offset 3 into the buffer at 2; only d and e fit.
  EXPECT_EQ(partial.Load("whole.bin", 3, 10, 2), 1);  // cut to the room left
  EXPECT_EQ(Bytes(partial), (std::vector<uint8_t>{0, 0, 'd', 'e'}));

  EXPECT_EQ(partial.Load("missing.bin", 0, -1, 0), 0);
  EXPECT_EQ(partial.Load("https://whole.bin", 0, -1, 0), 0);
  EXPECT_EQ(partial.Load(nullptr, 0, -1, 0), 0);
  // The web check is case-sensitive: capitals name a file.
  ASSERT_TRUE(os::CreatePathDirectories(save_ + "HTTPS:/x"));
  { std::ofstream(save_ + "HTTPS:/web.bin", std::ios::binary) << "WX"; }
  // The doubled slash resolves to the HTTPS: folder made above, so the file is read like any
  // other.
  EXPECT_EQ(partial.Load("HTTPS://web.bin", 0, -1, 0), 1);
  EXPECT_EQ(partial.data[0], 'W');

  // A name the save policy refuses is not written.
  EXPECT_FALSE(b.Save("/etc/not-ours.bin", 0, -1));
}

TEST_F(BufferFiles, LoadReadsTheProgramFolderWhenTheSaveAreaHasNoCopy) {
  { std::ofstream(game_ + "shipped.bin", std::ios::binary) << "xyz"; }
  // The file exists only in the program folder, so Load falls back to it; once the save area has
  // its own copy, that copy is read.
  Buffer_Standard b;
  EXPECT_EQ(b.Load("shipped.bin", 0, -1, 0), 1);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'x', 'y', 'z'}));
  { std::ofstream(save_ + "shipped.bin", std::ios::binary) << "S"; }
  Buffer_Standard c;
  c.Load("shipped.bin", 0, -1, 0);
  EXPECT_EQ(Bytes(c), (std::vector<uint8_t>{'S'}));
}

// Surface 7 is the only one that exists, 2 x 2 pixels of 4 bytes; Grab numbers its bytes from 1
// and Put records what it gets in put, which the test reads and clears.
struct FakeSurface {
  static constexpr int32_t kW = 2, kH = 2;
  static bool Exists(int32_t s) { return s == 7; }
  static int32_t Width(int32_t) { return kW; }
  static int32_t Height(int32_t) { return kH; }
  static bool Grab(int32_t, int32_t, int32_t, int32_t w, int32_t h, uint8_t* dest) {
    for (int32_t i = 0; i < w * h * 4; i++) dest[i] = uint8_t(i + 1);
    return true;
  }
  static inline std::vector<uint8_t> put;
  static void Put(int32_t, const uint8_t* pixels, int32_t, int32_t, int32_t w, int32_t h) {
    put.assign(pixels, pixels + w * h * 4);
  }
};

TEST(BufferSurface, RowsWithGapsAndTheOffset) {
  g_BufferSurfaceHooks = {FakeSurface::Exists, FakeSurface::Width, FakeSurface::Height, FakeSurface::Grab,
                          FakeSurface::Put};
  Buffer_Standard b(40, eBuffer_Fixed, 1);
  std::fill(b.data, b.data + 40, 0xEE);
  // Rows of 8 bytes go in from offset 2 with 3 bytes between them: 1 to 8 at 2 to 9, then 9
  // onwards from 13.
  b.GetSurface(7, 0, 2, 3);
  EXPECT_EQ(b.data[1], 0xEE);
  EXPECT_EQ(b.data[2], 1);
  EXPECT_EQ(b.data[9], 8);
  EXPECT_EQ(b.data[10], 0xEE);  // the gap is left alone
  EXPECT_EQ(b.data[13], 9);
  Buffer_Standard small(18, eBuffer_Fixed, 1);
  small.GetSurface(7, 0, 2, 3);  // second row would end past the buffer
  // Bytes 13 to 20 would pass 18, so nothing is copied and byte 2 keeps its zero.
  EXPECT_EQ(small.data[2], 0);
  b.GetSurface(8, 0, 0, 0);       // no such surface
  EXPECT_EQ(b.data[0], 0xEE);

  std::iota(b.data, b.data + 40, 0);
  // All 16 bytes of the surface are taken from offset 16, so put begins with the byte numbered 16.
  b.SetSurface(7, 16, 99);
  ASSERT_EQ(FakeSurface::put.size(), 16u);
  EXPECT_EQ(FakeSurface::put[0], 16);
  FakeSurface::put.clear();
  b.SetSurface(7, 30, 0);  // 16 bytes from 30 do not fit
  EXPECT_TRUE(FakeSurface::put.empty());
  g_BufferSurfaceHooks = {};
  // With no hooks set, nothing reaches Put.
  b.SetSurface(7, 0, 0);
  EXPECT_TRUE(FakeSurface::put.empty());
}

}  // namespace
