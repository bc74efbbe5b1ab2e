/*
 * Checks the hashing and stream helpers: MD5 and SHA-1 against well-known test vectors and
 * piecewise input, Crc32 against zlib's crc32, and CStream's typed and counted reads and writes,
 * hex text form, copying or borrowing from another stream, zlib decompression of a length-prefixed
 * block, and unscrambling. A last test covers String_SetTrimmed. Each test builds its own contexts
 * and streams, so no state is shared between them.
 */
#include "buffers/crc32.h"
#include "buffers/md5.h"
#include "buffers/sha1.h"
#include "buffers/stream.h"
#include "core/ds_memory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds the input in pieces of pieceSize bytes, the whole input by default, or 1 for empty input
// so the loop step is never zero, then prints the 16 digest bytes as lowercase hex with snprintf
// writing the terminator.
std::string Md5Hex(const void* p, size_t n, size_t pieceSize = 0) {
  MD5Context ctx;
  MD5Init(&ctx);
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (pieceSize == 0) pieceSize = n ? n : 1;
  for (size_t i = 0; i < n; i += pieceSize) MD5Update(&ctx, b + i, uint32_t(std::min(pieceSize, n - i)));
  MD5Final(&ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
  return hex;
}

// SHA1Result returns 1 on success; the digest is five 32-bit words, each printed as 8 hex digits.
std::string Sha1Hex(const void* p, size_t n, size_t pieceSize = 0) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (pieceSize == 0) pieceSize = n ? n : 1;
  for (size_t i = 0; i < n; i += pieceSize) SHA1Input(&ctx, b + i, uint32_t(std::min(pieceSize, n - i)));
  EXPECT_EQ(SHA1Result(&ctx), 1);
  char hex[41];
  for (int i = 0; i < 5; i++) std::snprintf(hex + 8 * i, 9, "%08x", ctx.digest[i]);
  return hex;
}

TEST(Digest, KnownVectors) {
  struct Case {
    std::string input;
    const char* md5;
    const char* sha1;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Hex(c.input.data(), c.input.size()), c.md5) << c.input.size();
    EXPECT_EQ(Sha1Hex(c.input.data(), c.input.size()), c.sha1) << c.input.size();
    // Feeding in odd pieces must not change the digest.
    EXPECT_EQ(Md5Hex(c.input.data(), c.input.size(), 7), c.md5);
    EXPECT_EQ(Sha1Hex(c.input.data(), c.input.size(), 63), c.sha1);
  }
}

// Once a result has been taken, empty input leaves the context usable, but any further bytes make
// SHA1Result return 0.
TEST(Digest, Sha1InputAfterResultCorruptsTheContext) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, "abc", 3);
  ASSERT_EQ(SHA1Result(&ctx), 1);
  SHA1Input(&ctx, "", 0);  // length 0 does nothing
  EXPECT_EQ(SHA1Result(&ctx), 1);
  SHA1Input(&ctx, "d", 1);
  EXPECT_EQ(SHA1Result(&ctx), 0);
}

// Crc32 is the bitwise complement of zlib's crc32, so empty or null input gives 0xFFFFFFFF; a zero
// or negative length returns the seed unchanged.
TEST(Crc32, IsTheComplementOfZlibCrc) {
  EXPECT_EQ(Crc32("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String("abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32_Update("abc", 0, 1234u), 1234u);
  EXPECT_EQ(Crc32_Update("abc", -5, 1234u), 1234u);
  std::mt19937 rng(7);
  for (int len : {1, 2, 8, 9, 15, 16, 256, 4099}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(len));
    for (auto& b : bytes) b = uint8_t(rng());
    uint32_t z = uint32_t(crc32(0L, bytes.data(), uInt(len)));
    EXPECT_EQ(Crc32(bytes.data(), len), ~z) << len;
    // Chained updates give the same as one pass.
    uint32_t half = Crc32_Update(bytes.data(), len / 2, 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Update(bytes.data() + len / 2, len - len / 2, half), ~z);
  }
}

// After 12 bytes GetSize reports 16, so it follows the block that doubles 4, 8, 16 rather than the
// bytes written.
TEST(CStream, TypedWritesDoubleTheCapacity) {
  CStream s(0);
  s.WriteInt32(0x11223344u);
  EXPECT_EQ(s.GetSize(), 4u);
  s.WriteInt32(5);
  EXPECT_EQ(s.GetSize(), 8u);
  s.WriteInt32(6);
  EXPECT_EQ(s.GetSize(), 16u);
  s.WriteInt64(0x0102030405060708ull);
  s.WriteDouble(-2.5);
  EXPECT_EQ(s.GetData()[0], 0x44);  // little-endian
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt32(), 0x11223344u);
  EXPECT_EQ(s.ReadInt32(), 5u);
  EXPECT_EQ(s.ReadInt32(), 6u);
  EXPECT_EQ(s.ReadInt64(), 0x0102030405060708ull);
  EXPECT_EQ(s.ReadDouble(), -2.5);
}

// Typed reads with too few bytes left return 0 without moving; Read copies only what remains (3 of
// 100), and null or zero-length calls return 0.
TEST(CStream, ReadsAtTheEndGiveZeroAndKeepThePosition) {
  CStream s(6);
  s.SetPosition(6);
  EXPECT_EQ(s.ReadInt32(), 0u);
  EXPECT_EQ(s.GetPosition(), 6u);
  s.SetPosition(3);  // three bytes left: too few for a u32
  EXPECT_EQ(s.ReadInt32(), 0u);
  EXPECT_EQ(s.ReadInt64(), 0u);
  EXPECT_EQ(s.GetPosition(), 3u);
  char out[8];
  EXPECT_EQ(s.Read(out, 100), 3);
  EXPECT_EQ(s.Read(out, 1), 0);
  EXPECT_EQ(s.Read(nullptr, 1), 0);
  EXPECT_EQ(s.Write(nullptr, 4), 0);
  EXPECT_EQ(s.Write("x", 0), 0);
}

// A counted string is a 4-byte length then the characters with no terminator, so "hello" takes 9
// bytes; null and empty strings both take 4 and both read back as null.
TEST(CStream, CountedStrings) {
  CStream s(0);
  s.WriteString(nullptr);
  s.WriteString("hello");
  s.WriteString("");
  ASSERT_EQ(s.GetPosition(), 4u + 9u + 4u);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(), nullptr);
  char* t = s.ReadString();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "hello");
  Ds_Free(t);
  EXPECT_EQ(s.ReadString(), nullptr);

  // A damaged length cannot reach past the stream: the text ends early.
  CStream cut(0);
  cut.WriteInt32(0xFFFFFFF0u);
  cut.Write("abc", 3);
  cut.SetPosition(0);
  char* c = cut.ReadString();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c).substr(0, 3), "abc");
  Ds_Free(c);
}

// An empty stream has no hex form; bytes print as uppercase pairs, and FromHexString sets the size
// to the decoded byte count with the position at 0.
TEST(CStream, HexTextForm) {
  CStream s(0);
  EXPECT_EQ(s.ToHexString(), nullptr);
  const uint8_t bytes[] = {0x01, 0xAB};
  s.Write(bytes, 2);
  char* hex = s.ToHexString();
  EXPECT_STREQ(hex, "01AB");
  Ds_Free(hex);

  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"01ab", {0x01, 0xAB}},
      {"01AB7", {0x01, 0xAB}},       // odd trailing character ignored
      {"", {}},
      {"zz01", {0x00}},              // one good pair: the first pair is decoded
      {"FF00ff", {0xFF, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    CStream r(3);
    r.FromHexString(c.text);
    ASSERT_EQ(r.GetSize(), c.bytes.size()) << c.text;
    EXPECT_EQ(r.GetPosition(), 0u);
    for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(r.GetData()[i], c.bytes[i]) << c.text;
  }
}

// CopyFrom takes bytes from the source's position and advances it; with borrowing, the view points
// into the source block and the count is cut to the 5 bytes left.
TEST(CStream, CopyFromCopiesOrBorrows) {
  CStream src(0);
  src.Write("0123456789", 10);
  src.SetPosition(2);
  CStream copy(0);
  EXPECT_EQ(copy.CopyFrom(&src, 3, false), 3);
  EXPECT_EQ(src.GetPosition(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetData()), 3), "234");

  CStream view(0);
  EXPECT_EQ(view.CopyFrom(&src, 100, true), 5);  // cut to what remains
  EXPECT_TRUE(view.IsBorrowed());
  EXPECT_EQ(view.GetData(), src.GetData() + 5);
  EXPECT_EQ(view.GetSize(), 5u);
  // Writing to a view makes it a copy of its own instead of growing the
  // owner's block.
  view.Write("!", 1);
  EXPECT_FALSE(view.IsBorrowed());
  EXPECT_EQ(src.GetData()[5], '5');

  // A count of 0 copies all 10 bytes of the source and leaves its position at the end.
  CStream whole(0);
  EXPECT_EQ(whole.CopyFrom(&src, 0, false), 10);
  EXPECT_EQ(src.GetPosition(), 10u);
}

// Compresses at level 9 into a compressBound-sized vector, then trims it to the real output
// length.
std::vector<uint8_t> Compressed(const std::string& text) {
  uLongf n = compressBound(uLong(text.size()));
  std::vector<uint8_t> z(n);
  EXPECT_EQ(compress2(z.data(), &n, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9), Z_OK);
  z.resize(n);
  return z;
}

// Layout: "HEAD", a 4-byte length, the compressed block, "TAIL"; starting after "HEAD",
// decompression consumes exactly the prefix and the block, returns a new stream the caller
// deletes, and any bytes past the text are zero.
TEST(CStream, ZDecompressStreamInflatesALengthPrefixedBlock) {
  std::string text;
  for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i) + "\n";  // several inflate chunks
  std::vector<uint8_t> z = Compressed(text);
  CStream s(0);
  s.Write("HEAD", 4);
  s.WriteInt32(uint32_t(z.size()));
  s.Write(z.data(), int64_t(z.size()));
  s.Write("TAIL", 4);
  s.SetPosition(4);
  CStream* out = s.ZDecompressStream();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0u);
  ASSERT_GE(out->GetSize(), text.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetData()), text.size()), text);
  for (uint64_t i = text.size(); i < out->GetSize(); i++) ASSERT_EQ(out->GetData()[i], 0);
  EXPECT_EQ(s.GetPosition(), 8u + z.size());
  delete out;
}

// A truncated block, flipped bytes and an inflated length each give null and leave the position
// within the stream.
TEST(CStream, ZDecompressStreamRefusesBadData) {
  std::vector<uint8_t> z = Compressed("some text that compresses");
  // Cut short, corrupted, and a length that claims more than the stream has.
  for (int variant = 0; variant < 3; variant++) {
    CStream s(0);
    std::vector<uint8_t> body = z;
    uint32_t length = uint32_t(body.size());
    if (variant == 0) body.resize(body.size() / 2), length = uint32_t(body.size());
    if (variant == 1) body[4] ^= 0xFF, body[5] ^= 0x55;
    if (variant == 2) body.resize(body.size() - 3), length = 1000000;
    s.WriteInt32(length);
    s.Write(body.data(), int64_t(body.size()));
    s.SetPosition(0);
    CStream* out = s.ZDecompressStream();
    EXPECT_EQ(out, nullptr) << variant;
    delete out;
    EXPECT_LE(s.GetPosition(), s.GetSize());
  }
  CStream empty(0);
  EXPECT_EQ(empty.ZDecompressStream(), nullptr);
}

// The tables form a permutation and its inverse that keep 0 and 255 fixed and move more than 100
// values; unscrambling from offset 4 restores the text and leaves "KEEP" as it was.
TEST(CStream, UnscrambleUndoesTheScrambler) {
  uint8_t forward[256], inverse[256];
  Stream_ScrambleTables(kScriptSourceSeed, forward, inverse);
  EXPECT_EQ(forward[0], 0);
  EXPECT_EQ(forward[255], 255);
  int moved = 0;
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(inverse[forward[i]], i);
    moved += forward[i] != i;
  }
  EXPECT_GT(moved, 100);

  const std::string plain = "show_message(\"hello\");";
  CStream s(0);
  s.Write("KEEP", 4);
  for (char c : plain) s.Write(&forward[uint8_t(c)], 1);
  s.Unscramble(kScriptSourceSeed, 4, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 4 + plain.size()), "KEEP" + plain);
  s.Unscramble(kScriptSourceSeed, 1000, 5);  // past the end: nothing
  s.Unscramble(kScriptSourceSeed, -1, 5);
}

// Leading and trailing blanks, control bytes and bytes above 0x7F are removed while inner spaces
// and a trailing 0x7F stay; null input gives an empty string, and the target is passed by address
// so it can be replaced before the test frees it.
TEST(StringSetTrimmed, TrimsBlanksControlsAndHighBytes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"  word\t", "word"}, {"    ", ""}, {"", ""}, {nullptr, ""},
                        {"\xC3\xA9x y\xC3\xA9", "x y"}, {"\x01" "a b\x7f", "a b\x7f"}};
  for (const Case& c : cases) {
    char* target = static_cast<char*>(Ds_Alloc(4, true));
    String_SetTrimmed(&target, c.in);
    EXPECT_STREQ(target, c.out);
    Ds_Free(target);
  }
}

}  // namespace
