/*
 * Checks Buffer_Standard and Buffer_Fast directly: alignment rounding, typed writes and reads at
 * the aligned cursor, the end-of-buffer rules of the fixed, grow and wrap kinds, strings, Seek,
 * Peek and Poke, and Resize. Each test builds its own buffer and follows cursor, size, usedSize,
 * wrapOffset and the raw bytes through a sequence of calls. A final test runs random writes,
 * reads, seeks and pokes against ModelBuffer, a byte-by-byte reference written alongside it, and
 * requires identical state after every step.
 */
#include "buffers/buffer.h"
#include "core/ds_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Wraps a double as a real-valued argument for the typed writers.
BufferArg Num(double d) { return BufferArg::Real(d); }

// Copies all size bytes of the block, not just up to usedSize, so tests also see untouched bytes.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

// Requested alignments are rounded up to a power of two and kept between 1 and 1024: 3 becomes 4,
// 1000 becomes 1024, 5000 is cut to 1024, and 0 or -7 give 1; the block is size plus alignment
// bytes and data starts on an aligned address.
TEST(IBuffer, AlignmentIsRoundedToAPowerOfTwo) {
  struct Case {
    int32_t requested, expected;
  } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 8}, {1000, 1024}, {1024, 1024}, {5000, 1024}, {-7, 1}};
  for (const Case& c : cases) {
    Buffer_Standard b(16, eBuffer_Fixed, c.requested);
    EXPECT_EQ(b.alignment, c.expected) << c.requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % uintptr_t(b.alignment), 0u);
    EXPECT_EQ(b.usedSize, 16);
    EXPECT_EQ(b.blockSize, 16 + c.expected);
  }
}

// The integer writers go through the typed Write: aligned, little-endian,
// the full unsigned range kept, and a full buffer refused.
TEST(IBuffer, IntegerWritersStoreTheirTypesAtTheAlignedCursor) {
  // Trace with alignment 4: the U8 lands at 0, the U32 aligns to 4 and fills 4..7, the S32 fills
  // 8..11, and the U64 fills 12..19 because alignment stays 4 rather than 8, leaving the cursor at
  // 20.
  Buffer_Standard b(24, eBuffer_Fixed, 4);
  b.Write(eBuffer_U8, Num(9));
  EXPECT_EQ(Buffer_WriteU32(&b, uint32_t(int32_t(-2))), 0);
  EXPECT_EQ(Buffer_WriteS32(&b, -3), 0);
  EXPECT_EQ(Buffer_WriteU64(&b, 0xF000000000000001ull), 0);
  EXPECT_EQ(b.cursor, 20);
  const std::vector<uint8_t> expected = {9, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF,
                                         1, 0, 0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(b), expected);
  BufferValue v;
  b.Seek(eBuffer_SeekStart, 4);
  ASSERT_EQ(b.Read(eBuffer_U32, &v), 0);
  // The U32 comes back as the unsigned value 4294967294, not as -2.
  EXPECT_EQ(v.AsReal(), 4294967294.0);
  ASSERT_EQ(b.Read(eBuffer_S32, &v), 0);
  EXPECT_EQ(v.AsReal(), -3.0);
  b.Seek(eBuffer_SeekStart, 20);
  // At cursor 20 only 4 of the 24 bytes remain, so the U64 is refused and the bytes are left
  // exactly as they were.
  EXPECT_NE(Buffer_WriteU64(&b, 1), 0) << "no room for 8 bytes";
  EXPECT_EQ(Bytes(b), expected);
}

// Size 10, alignment 4: U32 values fill 0..3 and 4..7; a third needs 8..11, which passes 10, so it
// returns -2 and the cursor stays at 8.
TEST(IBuffer, FixedBufferStopsAtTheEndAfterAligning) {
  Buffer_Standard b(10, eBuffer_Fixed, 4);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(1)), 0);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(2)), 0);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(3)), -2);
  EXPECT_EQ(b.cursor, 8);
  EXPECT_EQ(b.Write(eBuffer_U8, Num(9)), 0);
  // The second U8 first aligns from 9 to 12, which is past the end, so it fails with the cursor
  // already moved to 12.
  EXPECT_EQ(b.Write(eBuffer_U8, Num(9)), -2);
  EXPECT_EQ(b.cursor, 12);
  // A refused type still aligns first.
  Buffer_Standard c(10, eBuffer_Fixed, 4);
  c.Seek(eBuffer_SeekStart, 1);
  // F16 is not a writable type here: it returns -1, yet the cursor has already been aligned from 1
  // to 4.
  EXPECT_EQ(c.Write(eBuffer_F16, Num(1)), -1);
  EXPECT_EQ(c.cursor, 4);
  EXPECT_EQ(c.Write(99, Num(1)), -1);
}

// From size 1 a U32 at 0 needs 4 bytes, so the block doubles 1, 2, 4; the U64 then needs 12 bytes
// and doubles 4, 8, 16.
TEST(IBuffer, GrowBufferDoublesUntilTheValueFits) {
  Buffer_Standard b(1, eBuffer_Grow, 1);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(7)), 0);
  EXPECT_EQ(b.size, 4);
  EXPECT_EQ(b.Write(eBuffer_U64, Num(8)), 0);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.cursor, 12);
  // An empty grow buffer (size 0) still makes room.
  Buffer_Standard empty;
  EXPECT_EQ(empty.size, 0);
  EXPECT_EQ(empty.Write(eBuffer_U32, Num(0x01020304)), 0);
  EXPECT_EQ(empty.size, 4);
  EXPECT_EQ(empty.data[0], 4);
  EXPECT_EQ(empty.usedSize, 4);
  // A cursor near the 32-bit limit cannot make the block grow past it.
  Buffer_Standard far(4, eBuffer_Grow, 1);
  far.Seek(eBuffer_SeekStart, INT32_MAX - 2);
  EXPECT_EQ(far.Write(eBuffer_U64, Num(1)), -2);
  EXPECT_EQ(far.size, 4);
  EXPECT_EQ(far.WriteRaw("abcdefgh", 1, 8), 0);
  EXPECT_EQ(far.size, 4);
}

// Size 5 from cursor 3: bytes 0x11 and 0x22 go to 3 and 4, then the value continues at 0 and 1
// with 0x33 and 0x44, leaving the cursor at 2; the read follows the same path.
TEST(IBuffer, WrapBufferContinuesAtTheStart) {
  Buffer_Standard b(5, eBuffer_Wrap, 1);
  b.Seek(eBuffer_SeekStart, 3);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(0x44332211)), 0);
  EXPECT_EQ(b.cursor, 2);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x33, 0x44, 0, 0x11, 0x22}));
  b.Seek(eBuffer_SeekStart, 3);
  BufferValue v;
  EXPECT_EQ(b.Read(eBuffer_U32, &v), 0);
  EXPECT_EQ(v.integer, 0x44332211);
  EXPECT_EQ(b.cursor, 2);
}

// Size 6, alignment 4: the second U32 fills 4 and 5, wraps and fills 0 and 1; wrapOffset becomes 6
// mod 4 = 2, so cursor 2 is stream position 4 and needs no padding.
TEST(IBuffer, WrapAlignmentFollowsTheStreamPosition) {
  Buffer_Standard b(6, eBuffer_Wrap, 4);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(0xAAAAAAAA)), 0);
  EXPECT_EQ(b.Write(eBuffer_U32, Num(0x0D0C0B0A)), 0);
  EXPECT_EQ(b.wrapOffset, 2);
  EXPECT_EQ(b.cursor, 2);
  // This value ends exactly at the end, so the cursor is left at 6; the next write's alignment
  // folds it to 0 and sets wrapOffset to (2 + 6) mod 4 = 0.
  EXPECT_EQ(b.Write(eBuffer_U32, Num(0x04030201)), 0);  // stays at 2: aligned in the stream
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(b.Write(eBuffer_U8, Num(0xEE)), 0);
  EXPECT_EQ(b.wrapOffset, 0);
  EXPECT_EQ(b.data[0], 0xEE);
  EXPECT_EQ(b.cursor, 1);
}

// Each type is written, read back from 0 and compared by kind and value: narrow writes keep the
// low bits (300 as U8 gives 44, 70000 as U16 gives 4464), S32 truncates -5.9 to -5, and U32 comes
// back as kInt64 so -1 reads as 4294967295.
TEST(IBuffer, ReadGivesTheKindOfEachType) {
  struct Case {
    int32_t type;
    double written;
    BufferValue::Kind kind;
    double expected;
  } cases[] = {
      {eBuffer_U8, 300, BufferValue::kInt32, 44},
      {eBuffer_S8, -2, BufferValue::kInt32, -2},
      {eBuffer_U16, 70000, BufferValue::kInt32, 4464},
      {eBuffer_S16, -3, BufferValue::kInt32, -3},
      {eBuffer_U32, 4294967295.0, BufferValue::kInt64, 4294967295.0},
      {eBuffer_U32, -1, BufferValue::kInt64, 4294967295.0},
      {eBuffer_S32, -5.9, BufferValue::kInt32, -5},
      {eBuffer_F32, 0.5, BufferValue::kReal, 0.5},
      {eBuffer_F64, 1.0 / 3.0, BufferValue::kReal, 1.0 / 3.0},
      {eBuffer_Bool, 0.7, BufferValue::kInt32, 1},
      {eBuffer_Bool, 0.2, BufferValue::kInt32, 0},
      {eBuffer_U64, 9007199254740993.0, BufferValue::kInt64, 9007199254740992.0},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(16, eBuffer_Fixed, 1);
    ASSERT_EQ(b.Write(c.type, Num(c.written)), 0) << c.type;
    b.Seek(eBuffer_SeekStart, 0);
    BufferValue v;
    ASSERT_EQ(b.Read(c.type, &v), 0) << c.type;
    EXPECT_EQ(v.kind, c.kind) << c.type;
    EXPECT_EQ(v.AsReal(), c.expected) << c.type << " " << c.written;
  }
  Buffer_Standard b(16, eBuffer_Fixed, 1);
  // An Integer argument keeps all 64 bits, so a value near INT64_MIN survives a U64 round trip
  // through integer.
  b.Write(eBuffer_U64, BufferArg::Integer(INT64_MIN + 5));
  b.Seek(eBuffer_SeekStart, 0);
  BufferValue v;
  b.Read(eBuffer_U64, &v);
  EXPECT_EQ(v.integer, INT64_MIN + 5);
  // f16 reads fail with 0 but move the cursor by two bytes.
  b.Seek(eBuffer_SeekStart, 0);
  EXPECT_EQ(b.Read(eBuffer_F16, &v), -1);
  EXPECT_EQ(v.AsReal(), 0.0);
  EXPECT_EQ(b.cursor, 2);
}

// A read past the end returns -1 and leaves -3 in the value, unlike the 0 a refused type leaves.
TEST(IBuffer, ReadsPastTheEndGiveTheMarker) {
  Buffer_Standard b(6, eBuffer_Fixed, 1);
  BufferValue v;
  b.Seek(eBuffer_SeekStart, 4);
  EXPECT_EQ(b.Read(eBuffer_U32, &v), -1);
  EXPECT_EQ(v.AsReal(), -3.0);
  // On a fixed buffer a start seek keeps a cursor far beyond the size.
  b.Seek(eBuffer_SeekStart, 1000);
  EXPECT_EQ(b.cursor, 1000);
  EXPECT_EQ(b.Read(eBuffer_U8, &v), -1);
  EXPECT_EQ(v.AsReal(), -3.0);
  b.Seek(eBuffer_SeekStart, INT32_MAX);
  EXPECT_EQ(b.Read(eBuffer_F64, &v), -1);
  EXPECT_EQ(b.Write(eBuffer_F64, Num(1)), -2);
  // Rounding INT32_MAX - 3 up to 1024 would pass INT32_MAX; the read fails and the cursor is left
  // at INT32_MAX.
  Buffer_Standard a(6, eBuffer_Fixed, 1024);
  a.Seek(eBuffer_SeekStart, INT32_MAX - 3);
  EXPECT_EQ(a.Read(eBuffer_U8, &v), -1);
  EXPECT_EQ(a.cursor, INT32_MAX);
}

// A string is written with its terminator, so "hello" takes 6 bytes; a text is written without
// one, so "ab" then "cd" leave the cursor at 4.
TEST(IBuffer, StringsAndTexts) {
  Buffer_Standard b(32, eBuffer_Grow, 1);
  EXPECT_EQ(b.Write(eBuffer_String, BufferArg::Text("hello")), 0);
  EXPECT_EQ(b.cursor, 6);
  b.Seek(eBuffer_SeekStart, 0);
  BufferValue v;
  EXPECT_EQ(b.Read(eBuffer_String, &v), 0);
  EXPECT_EQ(v.kind, BufferValue::kString);
  EXPECT_EQ(v.text, "hello");
  EXPECT_EQ(b.cursor, 6);

  Buffer_Standard t(32, eBuffer_Fixed, 1);
  t.Write(eBuffer_Text, BufferArg::Text("ab"));
  t.Write(eBuffer_Text, BufferArg::Text("cd"));
  EXPECT_EQ(t.Write(eBuffer_Text, BufferArg::Text("")), 0);
  EXPECT_EQ(t.cursor, 4);
  // An empty text is accepted, but a null text is refused with -1.
  EXPECT_EQ(t.Write(eBuffer_String, BufferArg::Text(nullptr)), -1);
  t.Seek(eBuffer_SeekStart, 0);
  t.Read(eBuffer_Text, &v);
  EXPECT_EQ(v.text, "abcd");

  // A string never reads past the used size, even with no terminator.
  Buffer_Standard u(8, eBuffer_Fixed, 1);
  // Without a terminator the read takes all 8 bytes and the cursor ends at 9, one past the size,
  // as if a terminator had been consumed.
  std::memset(u.data, 'x', 8);
  u.Read(eBuffer_String, &v);
  EXPECT_EQ(v.text, "xxxxxxxx");
  EXPECT_EQ(u.cursor, 9);

  // The engine's string helpers; a null text travels as "\x04".
  Buffer_Standard s(4, eBuffer_Grow, 1);
  // "save" plus its terminator needs 5 bytes, so the 4-byte grow buffer doubles to 8; the null
  // string then takes 2 more bytes, ending at 7.
  EXPECT_EQ(s.WriteString("save"), 0);
  EXPECT_EQ(s.WriteString(nullptr), 0);
  s.Seek(eBuffer_SeekStart, 0);
  char* r1 = s.ReadString();
  char* r2 = s.ReadString();
  EXPECT_STREQ(r1, "save");
  EXPECT_STREQ(r2, "\x04");
  Ds_Free(r1);
  Ds_Free(r2);
  // The grown buffer has one byte past the used data: an empty string, then
  // nothing.
  char* r3 = s.ReadString();
  EXPECT_STREQ(r3, "");
  Ds_Free(r3);
  EXPECT_EQ(s.ReadString(), nullptr);
}

// Relative moves on wrap buffers fold into the size (3 + 21 gives 0, and INT32_MIN from 3 gives
// 3); on fixed buffers they stop at 0 below and are kept past the end, with INT32_MAX saturating;
// end seeks count back from the size and are clamped to 0..size; an unknown base leaves the cursor
// where it was.
TEST(IBuffer, Seek) {
  struct Case {
    int32_t kind, size, start, base, offset, expected;
  } cases[] = {
      {eBuffer_Wrap, 8, 0, eBuffer_SeekRelative, -1, 7},
      {eBuffer_Fixed, 8, 0, eBuffer_SeekRelative, -1, 0},
      {eBuffer_Wrap, 8, 3, eBuffer_SeekRelative, 21, 0},
      {eBuffer_Wrap, 8, 3, eBuffer_SeekRelative, INT32_MIN, 3},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekRelative, 20, 23},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekRelative, INT32_MAX, INT32_MAX},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekStart, -4, 0},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekEnd, 2, 6},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekEnd, 20, 0},
      {eBuffer_Fixed, 8, 3, eBuffer_SeekEnd, -20, 8},
      {eBuffer_Fixed, 8, 3, 7, 1, 3},
  };
  for (const Case& c : cases) {
    Buffer_Standard b(c.size, c.kind, 1);
    b.cursor = c.start;
    EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.kind << " " << c.base << " " << c.offset;
  }
  // Going backwards round a wrap buffer shifts the alignment phase.
  Buffer_Standard w(6, eBuffer_Wrap, 4);
  EXPECT_EQ(w.Seek(eBuffer_SeekRelative, -1), 5);
  EXPECT_EQ(w.wrapOffset, 2);
}

// Poke and Peek work at a given offset without aligning or moving the cursor: an F64 at 3 works
// even with alignment 8, and one at 9 needs 17 bytes, so it is refused and reads as 0.
TEST(IBuffer, PeekAndPoke) {
  Buffer_Standard b(16, eBuffer_Fixed, 8);
  b.Poke(3, eBuffer_F64, Num(2.75));
  BufferValue v;
  b.Peek(3, eBuffer_F64, &v);
  EXPECT_EQ(v.AsReal(), 2.75);
  EXPECT_EQ(b.cursor, 0);
  b.Poke(9, eBuffer_F64, Num(1));  // does not fit
  b.Peek(9, eBuffer_F64, &v);
  EXPECT_EQ(v.AsReal(), 0.0);
  // Peek gives no string result: the value stays kReal 0; negative offsets and F16 pokes change
  // nothing.
  b.Poke(0, eBuffer_String, BufferArg::Text("hi"));
  b.Peek(0, eBuffer_String, &v);
  EXPECT_EQ(v.kind, BufferValue::kReal);
  EXPECT_EQ(v.AsReal(), 0.0);
  b.Peek(-1, eBuffer_U8, &v);
  EXPECT_EQ(v.AsReal(), 0.0);
  b.Poke(-1, eBuffer_U8, Num(1));
  b.Poke(2, eBuffer_F16, Num(1));
  EXPECT_EQ(b.data[2], 0);

  // On a wrap buffer of size 4, offset 6 becomes 2, so bytes 2 and 3 take 0x11 and 0x22 and bytes
  // 0 and 1 take the rest; offset 10 reads from the same place.
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  w.Poke(6, eBuffer_U32, Num(0x44332211));  // 6 wraps to 2
  EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x33, 0x44, 0x11, 0x22}));
  w.Peek(10, eBuffer_U32, &v);
  EXPECT_EQ(v.integer, 0x44332211);
}

// Shrinking below the cursor resets it to 0 and cuts usedSize; growing keeps the old bytes,
// zero-fills the rest and keeps data aligned; a negative size gives 0.
TEST(IBuffer, ResizeKeepsTheDataAndResetsACursorPastTheEnd) {
  Buffer_Standard b(8, eBuffer_Fixed, 4);
  for (int i = 0; i < 8; i++) b.data[i] = uint8_t(i + 1);
  b.cursor = 6;
  b.Resize(4);
  EXPECT_EQ(b.cursor, 0);
  EXPECT_EQ(b.usedSize, 4);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4}));
  b.Resize(6);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 4, 0u);
  b.Resize(-5);
  EXPECT_EQ(b.size, 0);
  BufferValue v;
  EXPECT_EQ(b.Read(eBuffer_U8, &v), -1);
  EXPECT_EQ(b.Write(eBuffer_U8, Num(1)), -2);

  // A wrap buffer of size 0 has no position: everything fails softly.
  Buffer_Standard w(4, eBuffer_Wrap, 4);
  w.Resize(0);
  EXPECT_EQ(w.Write(eBuffer_U32, Num(1)), -2);
  EXPECT_EQ(w.Read(eBuffer_U32, &v), -1);
  // A relative seek on the empty wrap buffer returns 0 instead of folding forever.
  EXPECT_EQ(w.Seek(eBuffer_SeekRelative, -3), 0);
  w.Poke(2, eBuffer_U8, Num(1));
  w.Peek(2, eBuffer_U8, &v);
  EXPECT_EQ(v.AsReal(), 0.0);
}

// The buffer reads from the given array, which it does not own; Resize moves it to its own block,
// and the array is untouched after destruction.
TEST(IBuffer, BufferOverGivenMemory) {
  uint8_t memory[5] = {1, 2, 3, 4, 5};
  {
    Buffer_Standard b(memory, 5, eBuffer_Fixed, 1, false);
    EXPECT_EQ(b.data, memory);
    BufferValue v;
    b.Seek(eBuffer_SeekStart, 1);
    b.Read(eBuffer_U16, &v);
    EXPECT_EQ(v.integer, 0x0302);
    b.Resize(8);  // takes a block of its own
    EXPECT_NE(b.data, memory);
    EXPECT_TRUE(b.ownsData);
  }
  EXPECT_EQ(memory[4], 5);
}

// Buffer_Fast accepts only U8: other types give -4 on write and read, 258 is stored as its low
// byte 2, alignment 8 is ignored, reads return kReal, and reading past the end gives -2.
TEST(Buffer_Fast, OnlyUnsignedBytes) {
  Buffer_Fast b(2, eBuffer_Fast, 8);
  BufferValue v;
  EXPECT_EQ(b.Write(eBuffer_U16, Num(1)), -4);
  EXPECT_EQ(b.Write(eBuffer_U8, Num(258)), 0);
  EXPECT_EQ(b.Write(eBuffer_U8, Num(7)), 0);  // no alignment
  EXPECT_EQ(b.Write(eBuffer_U8, Num(7)), -2);
  b.Seek(eBuffer_SeekStart, 0);
  EXPECT_EQ(b.Read(eBuffer_S8, &v), -4);
  EXPECT_EQ(v.AsReal(), 0.0);
  EXPECT_EQ(b.Read(eBuffer_U8, &v), 0);
  EXPECT_EQ(v.kind, BufferValue::kReal);
  EXPECT_EQ(v.real, 2.0);
  b.Poke(1, eBuffer_U8, Num(9));
  b.Peek(1, eBuffer_U8, &v);
  EXPECT_EQ(v.real, 9.0);
  b.Peek(2, eBuffer_U8, &v);
  EXPECT_EQ(v.real, 0.0);
  b.Seek(eBuffer_SeekStart, 5);
  EXPECT_EQ(b.Read(eBuffer_U8, &v), -2);
}

// A plain reference model of the typed operations, written straight from
// the rules with byte loops and no shortcuts.
struct ModelBuffer {
  std::vector<uint8_t> bytes;
  int32_t kind, alignment;
  int64_t cursor = 0, used, wrapOffset = 0;

  ModelBuffer(int32_t size, int32_t k, int32_t a) : bytes(size_t(size)), kind(k), alignment(a), used(size) {}
  int64_t Size() const { return int64_t(bytes.size()); }
  // Rounds the stream position cursor + wrapOffset up to the alignment; on a wrap buffer a cursor
  // at or past the end is folded back by Size, and each fold adds Size to the phase modulo the
  // alignment.
  void Align() {
    int64_t s = cursor + wrapOffset;
    while (s % alignment) s++;
    cursor = s - wrapOffset;
    if (kind == eBuffer_Wrap)
      while (cursor >= Size()) {
        wrapOffset = (wrapOffset + Size()) % alignment;
        cursor -= Size();
      }
  }
  // Non-grow kinds refuse once the aligned cursor is at or past the end; grow doubles from the
  // size, or from 1 when empty, until the value fits; wrap copies byte by byte and folds only when
  // the value crosses the end, so a value ending exactly at the end leaves cursor equal to Size
  // for the next Align.
  int32_t Write(int32_t type, uint64_t raw) {
    Align();
    if (cursor >= Size() && kind != eBuffer_Grow) return -2;
    int32_t n = Buffer_SizeOf(type);
    if (cursor + n > Size()) {
      if (kind == eBuffer_Grow) {
        int64_t s = Size() ? Size() : 1;
        while (s < cursor + n) s *= 2;
        bytes.resize(size_t(s), 0);
      } else if (kind != eBuffer_Wrap) {
        return -2;
      }
    }
    const bool wraps = cursor + n > Size();
    for (int32_t i = 0; i < n; i++) {
      bytes[size_t(cursor)] = uint8_t(raw >> (8 * i));
      cursor++;
      if (wraps && cursor == Size()) {
        cursor = 0;
        wrapOffset = (wrapOffset + Size()) % alignment;
        used = Size();
      }
    }
    used = std::min(std::max(used, cursor), Size());
    return 0;
  }
  // The result is zeroed first so a refused read yields 0; only wrap buffers may read a value that
  // crosses the end.
  int32_t Read(int32_t type, uint64_t* raw) {
    *raw = 0;
    Align();
    int32_t n = Buffer_SizeOf(type);
    if (cursor >= Size()) return -1;
    if (cursor + n > Size() && kind != eBuffer_Wrap) return -1;
    const bool wraps = cursor + n > Size();
    for (int32_t i = 0; i < n; i++) {
      *raw |= uint64_t(bytes[size_t(cursor)]) << (8 * i);
      cursor++;
      if (wraps && cursor == Size()) {
        cursor = 0;
        wrapOffset = (wrapOffset + Size()) % alignment;
      }
    }
    return 0;
  }
  // Start and end seeks reset the phase; relative seeks on wrap buffers fold in both directions,
  // adjusting the phase each time, while other kinds only stop at 0.
  void Seek(int32_t base, int32_t offset) {
    if (base == eBuffer_SeekStart) {
      cursor = std::max(offset, 0);
      wrapOffset = 0;
    } else if (base == eBuffer_SeekEnd) {
      cursor = Size() - std::clamp<int64_t>(offset, 0, Size());
      wrapOffset = 0;
    } else {
      int64_t p = cursor + offset;
      if (kind == eBuffer_Wrap) {
        while (p < 0) {
          wrapOffset = (wrapOffset + alignment - Size() % alignment) % alignment;
          p += Size();
        }
        while (p >= Size()) {
          wrapOffset = (wrapOffset + Size()) % alignment;
          p -= Size();
        }
      } else if (p < 0) {
        p = 0;
      }
      cursor = p;
    }
  }
  // Never aligns or moves the cursor; wrap offsets past the end are reduced by Size, and any other
  // kind refuses a value that would not fit.
  void Poke(int64_t offset, int32_t type, uint64_t raw) {
    int32_t n = Buffer_SizeOf(type);
    if (offset < 0) return;
    if (kind != eBuffer_Wrap && offset + n > Size()) return;
    while (offset >= Size()) offset -= Size();
    used = std::min(std::max(used, offset + n), Size());
    for (int32_t i = 0; i < n; i++) {
      bytes[size_t(offset)] = uint8_t(raw >> (8 * i));
      if (++offset == Size()) offset = 0;
    }
  }
};

// 300 rounds, each with a random kind, alignment 1 to 8 and size 1 to 23, run 60 random operations
// and compare cursor, wrapOffset, usedSize and every byte after each one.
TEST(IBuffer, MatchesAReferenceModelOnRandomOperations) {
  const int32_t types[] = {eBuffer_U8, eBuffer_U16, eBuffer_U32, eBuffer_U64};
  std::mt19937 rng(20261212);
  for (int round = 0; round < 300; round++) {
    const int32_t kind = std::vector<int32_t>{eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap}[rng() % 3];
    const int32_t alignment = 1 << (rng() % 4);
    const int32_t size = 1 + int32_t(rng() % 23);
    Buffer_Standard real(size, kind, alignment);
    ModelBuffer model(size, kind, alignment);
    for (int step = 0; step < 60; step++) {
      const int32_t type = types[rng() % 4];
      const uint64_t raw = (uint64_t(rng()) << 32) | rng();
      // Shifting 1ull by 64 is undefined, so 8-byte types use an all-ones mask instead.
      const uint64_t mask = Buffer_SizeOf(type) == 8 ? ~0ull : (1ull << (8 * Buffer_SizeOf(type))) - 1;
      const int op = int(rng() % 10);
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op << " kind " << kind
                                      << " alignment " << alignment << " size " << size << " type " << type);
      if (op < 4) {
        BufferArg arg = BufferArg::Integer(int64_t(raw & mask));
        ASSERT_EQ(real.Write(type, arg), model.Write(type, raw & mask));
      } else if (op < 7) {
        BufferValue v;
        uint64_t expected;
        int32_t r = model.Read(type, &expected);
        ASSERT_EQ(real.Read(type, &v), r);
        if (r == 0) {
          ASSERT_EQ(uint64_t(v.integer), expected);
        }
      } else if (op < 9) {
        int32_t base = int32_t(rng() % 3);
        // Offsets from -30 to 30 on sizes up to 23 reach past both ends and exercise repeated
        // folding.
        int32_t offset = int32_t(rng() % 61) - 30;
        real.Seek(base, offset);
        model.Seek(base, offset);
      } else {
        // Offsets from -5 to 34 cover negative, in-range and beyond-the-end pokes.
        int32_t offset = int32_t(rng() % 40) - 5;
        real.Poke(offset, type, BufferArg::Integer(int64_t(raw & mask)));
        model.Poke(offset, type, raw & mask);
      }
      ASSERT_EQ(real.cursor, model.cursor);
      ASSERT_EQ(real.wrapOffset, model.wrapOffset);
      ASSERT_EQ(real.usedSize, model.used);
      ASSERT_EQ(Bytes(real), model.bytes);
    }
  }
}

}  // namespace
