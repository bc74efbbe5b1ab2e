/*
 * Tests the engine's 16-byte value: its kinds, its reference-counted strings and arrays, and its
 * byte-stream form. Arrays are rows of at most 32000 cells, addressed by a legacy index of
 * row*32000+column. They are shared on assignment and copied one level deep when a holder other
 * than the record's owner writes. Errors go to g_ArrayIndexError or to the reported texts that
 * ErrorCapture collects. ByteStream serves as both writer and reader, so one object carries a
 * value out through Serialise and back through Deserialise.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/value_convert.h"
#include "error_capture.h"

namespace {

// The caller holds the string's reference and releases it.
RValue Str(const char* s) {
  RValue v;
  RValue_MakeString(&v, s);
  v.flags = 0;
  return v;
}

RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

// Gives -999.0 for a missing or non-real cell, so a failed lookup can never equal the small reals
// the tests store.
double RealAt(RValue* a, int32_t index) {
  const RValue* cell = Array_ElementPtr(a, index);
  return cell && RValue_Kind(cell) == VALUE_REAL ? cell->val : -999.0;
}

// A byte stream with the typed writes the value form needs.
class ByteStream final : public IValueWriter, public IValueReader {
 public:
  void WriteS32(int32_t v) override { Put(&v, 4); }
  void WriteF64(double v) override { Put(&v, 8); }
  void WriteU64(uint64_t v) override { Put(&v, 8); }
  // The terminating zero is written too, because ReadString looks for it.
  void WriteString(const char* s) override { Put(s, std::strlen(s) + 1); }
  bool ReadS32(int32_t* v) override { return Get(v, 4); }
  bool ReadF64(double* v) override { return Get(v, 8); }
  bool ReadU64(uint64_t* v) override { return Get(v, 8); }
  // Scans from pos for a zero byte. With none before the end it returns nullptr and leaves pos
  // where it was. The text is copied into last, so the pointer stays valid only until the next
  // ReadString.
  const char* ReadString() override {
    size_t end = pos;
    while (end < bytes.size() && bytes[end]) ++end;
    if (end >= bytes.size()) return nullptr;
    last.assign(reinterpret_cast<const char*>(&bytes[pos]), end - pos);
    pos = end + 1;
    return last.c_str();
  }
  // pos only ever advances within bytes, so the difference cannot go below zero.
  int64_t Remaining() const override { return int64_t(bytes.size() - pos); }

  std::vector<uint8_t> bytes;
  size_t pos = 0;

 private:
  void Put(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  bool Get(void* p, size_t n) {
    // A short read fails before copying and leaves pos unmoved.
    if (bytes.size() - pos < n) return false;
    std::memcpy(p, &bytes[pos], n);
    pos += n;
    return true;
  }
  std::string last;
};

// Each destruction bumps the shared counter, letting a test see how many times an owned pointer
// was deleted.
class Owned final : public KWOwnedObject {
 public:
  explicit Owned(int* deletions) : deletions(deletions) {}
  ~Owned() override { ++*deletions; }
  int* deletions;
};

}  // namespace

// The pointer uses bits above 32, so the copy must carry the full 64-bit payload.
TEST(Value, IsSixteenBytesWithAFullPointerPayload) {
  EXPECT_EQ(sizeof(RValue), 16u);
  RValue v;
  v.kind = VALUE_PTR;
  v.flags = 0;
  v.ptr = reinterpret_cast<void*>(uintptr_t(0x123456789ABCull));
  RValue c;
  RValue_Copy(&c, &v);
  EXPECT_EQ(c.ptr, v.ptr);
}

// Marks ORed into the kind word leave the answer unchanged: a marked string still needs release
// and a marked real does not.
TEST(Value, NeedsReleaseOnlyForKindsOneToFourWhateverTheMarks) {
  struct Case { uint32_t kind; bool needs; } cases[] = {
      {VALUE_REAL, false}, {VALUE_STRING, true}, {VALUE_ARRAY, true}, {VALUE_PTR, true}, {VALUE_VEC3, true},
      {VALUE_UNDEFINED, false}, {VALUE_OBJECT, false}, {VALUE_INT64, false}, {VALUE_UNSET, false},
      {VALUE_STRING | KIND_MARK_DS_LIST, true}, {VALUE_REAL | KIND_MARK_DS_MAP, false},
  };
  for (const Case& c : cases) {
    RValue v{};
    v.kind = c.kind;
    EXPECT_EQ(RValue_NeedsRelease(&v), c.needs) << std::hex << c.kind;
  }
}

// Kind 15 and VALUE_UNSET both name as "unknown", and a marked int64 still names as "int64".
TEST(Value, KindNames) {
  struct Case { uint32_t kind; const char* name; } cases[] = {
      {0, "number"}, {1, "string"}, {2, "array"}, {3, "ptr"}, {4, "vec3"}, {5, "undefined"}, {6, "object"},
      {7, "int32"}, {8, "vec4"}, {9, "vec44"}, {10, "int64"}, {11, "accessor"}, {12, "null"}, {13, "bool"},
      {14, "iterator"}, {15, "unknown"}, {VALUE_UNSET, "unknown"}, {VALUE_INT64 | KIND_MARK_DS_MAP, "int64"},
  };
  for (const Case& c : cases) {
    RValue v{};
    v.kind = c.kind;
    EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
  }
}

// Str gives a count of 1 and the copy raises it to 2. Releasing a drops it to 1, and releasing b
// frees the record and leaves b undefined.
TEST(RefStringTest, CopiesShareOneRecordFreedOnce) {
  RValue a = Str("hello");
  RefString* record = a.pRefString;
  RValue b;
  RValue_Copy(&b, &a);
  EXPECT_EQ(b.pRefString, record);
  EXPECT_EQ(record->refCount, 2);
  EXPECT_EQ(record->length, 5);
  RValue_Release(&a);
  EXPECT_EQ(record->refCount, 1);
  EXPECT_STREQ(RValue_GetString(&b), "hello");
  RValue_Release(&b);  // the sanitizer build checks the record and text are gone exactly once
  EXPECT_EQ(b.kind, uint32_t(VALUE_UNDEFINED));
}

// SetString with nullptr keeps a record of length 0 whose text reads as null.
TEST(RefStringTest, SetStringReleasesTheOldStringAndKeptRecordsOutliveTheEngine) {
  RValue v = Str("old");
  EXPECT_TRUE(RValue_SetString(&v, "new"));
  EXPECT_STREQ(RValue_GetString(&v), "new");
  RValue_SetString(&v, nullptr);
  EXPECT_EQ(RValue_GetString(&v), nullptr);
  EXPECT_EQ(v.pRefString->length, 0);

  // The new record starts with one reference, the engine's. SetFromStringRecord adds v's, giving
  // 2. After the engine's Release, v alone keeps the text alive.
  auto* kept = new RefString("caption");
  RValue_SetFromStringRecord(&v, kept);
  EXPECT_EQ(kept->refCount, 2);
  kept->Release();  // the engine lets go first
  EXPECT_STREQ(RValue_GetString(&v), "caption");
  RValue_Release(&v);
  EXPECT_EQ(RefString_ReleaseChecked(nullptr), 0);
}

// ARRAY_INDEX_NONE assigns the whole value, so b shares a's record while the owner stays &a and
// the count is 2.
TEST(RefArrayTest, WriteThroughACopyCopiesAndTheOwnerWritesInPlace) {
  RValue a = Undefined();
  RValue one = RValue_Real(1);
  Array_SetElement(&a, &one, 0);
  RValue b = Undefined();
  Array_SetElement(&b, &a, ARRAY_INDEX_NONE);  // b = a: shares the record
  ASSERT_EQ(b.pRefArray, a.pRefArray);
  EXPECT_EQ(a.pRefArray->owner, &a);
  EXPECT_EQ(a.pRefArray->refCount, 2);

  RValue two = RValue_Real(2);
  // b copies the record first, so a keeps 1.0 and its count drops back to 1.
  Array_SetElement(&b, &two, 0);  // b is no owner: it copies first
  EXPECT_NE(b.pRefArray, a.pRefArray);
  EXPECT_EQ(RealAt(&a, 0), 1.0);
  EXPECT_EQ(RealAt(&b, 0), 2.0);
  EXPECT_EQ(a.pRefArray->refCount, 1);

  RValue c = Undefined();
  Array_SetElement(&c, &a, ARRAY_INDEX_NONE);
  RValue three = RValue_Real(3);
  Array_SetElement(&a, &three, 0);  // the owner writes in place: c sees it
  EXPECT_EQ(c.pRefArray, a.pRefArray);
  EXPECT_EQ(RealAt(&c, 0), 3.0);
  RValue_Release(&a);
  RValue_Release(&b);
  RValue_Release(&c);
}

// Writing to other copies outer's rows only. other[0] still points at inner's record, and other[1]
// shares s's string record.
TEST(RefArrayTest, CopyOnWriteIsOneLevelDeepAndSharesStrings) {
  RValue inner = Undefined();
  RValue s = Str("x");
  Array_SetElement(&inner, &s, 0);
  RValue outer = Undefined();
  Array_SetElement(&outer, &inner, 0);
  Array_SetElement(&outer, &s, 1);
  RValue other = Undefined();
  Array_SetElement(&other, &outer, ARRAY_INDEX_NONE);
  RValue one = RValue_Real(1);
  Array_SetElement(&other, &one, 5);
  ASSERT_NE(other.pRefArray, outer.pRefArray);
  EXPECT_EQ(Array_ElementPtr(&other, 0)->pRefArray, inner.pRefArray);
  EXPECT_EQ(Array_ElementPtr(&other, 1)->pRefString, s.pRefString);
  EXPECT_EQ(s.pRefString->refCount, 4);  // s, inner[0], outer[1], other[1]
  for (RValue* v : {&inner, &s, &outer, &other}) RValue_Release(v);
}

// 40000 splits into row 1, column 8000. Row 0 stays empty with null items, and row 1 is filled
// with real zeros up to column 8000, giving length 8001.
TEST(RefArrayTest, LegacyIndexSplitsIntoRowsOfThirtyTwoThousand) {
  RValue a = Undefined();
  RValue seven = RValue_Real(7);
  Array_SetElement(&a, &seven, 40000);
  ASSERT_EQ(a.pRefArray->rowCount, 2);
  EXPECT_EQ(a.pRefArray->rows[0].length, 0);
  EXPECT_EQ(a.pRefArray->rows[0].items, nullptr);
  ASSERT_EQ(a.pRefArray->rows[1].length, 8001);
  for (int c = 0; c < 8000; ++c) {
    ASSERT_EQ(a.pRefArray->rows[1].items[c].kind, uint32_t(VALUE_REAL));
    ASSERT_EQ(a.pRefArray->rows[1].items[c].val, 0.0);
  }
  EXPECT_EQ(RealAt(&a, 40000), 7.0);
  EXPECT_EQ(RealAt(&a, 1 * 32000 + 8000), 7.0);
  RValue_Release(&a);
}

// The request splits by truncating division by 32000. For example, INT32_MIN+1 = -2147483647 gives
// row -67108 and remainder -2147483647+2147456000 = -27647. rowLength is 4, the existing row 0
// holding indices 0 to 3, only when the row is 0, and -1 otherwise. Nothing is stored: row 0 keeps
// length 4 and Array_SlotForWrite returns null.
TEST(RefArrayTest, NegativeIndicesStoreNothingAndRecordTheRequest) {
  struct Case { int32_t index; int32_t row, column; } cases[] = {
      {-1, 0, -1}, {-5, 0, -5}, {-32000, -1, 0}, {INT32_MIN + 1, -67108, -27647},
  };
  for (const Case& c : cases) {
    RValue a = Undefined();
    RValue one = RValue_Real(1);
    Array_SetElement(&a, &one, 3);
    g_ArrayIndexError = {};
    Array_SetValue(&a, &one, c.index);
    EXPECT_EQ(g_ArrayIndexError.failed, 1) << c.index;
    EXPECT_EQ(g_ArrayIndexError.row, c.row);
    EXPECT_EQ(g_ArrayIndexError.column, c.column);
    EXPECT_EQ(g_ArrayIndexError.rowCount, 1);
    EXPECT_EQ(g_ArrayIndexError.rowLength, c.row == 0 ? 4 : -1);
    EXPECT_EQ(a.pRefArray->rows[0].length, 4);
    EXPECT_EQ(Array_SlotForWrite(&a, c.index), nullptr);
    RValue_Release(&a);
  }
}

// INT32_MAX / 32000 = 67108, so 67109 rows are made and the last one holds the cell.
TEST(RefArrayTest, TheLargestIndexGrowsWithinBounds) {
  RValue a = Undefined();
  RValue one = RValue_Real(1);
  Array_SetElement(&a, &one, INT32_MAX);
  EXPECT_EQ(a.pRefArray->rowCount, INT32_MAX / 32000 + 1);
  EXPECT_EQ(RealAt(&a, INT32_MAX), 1.0);
  RValue_Release(&a);
}

// 32005 is row 1, column 5, but the array has only row 0 (length 3), so rowLength is -1. out is
// overwritten with a real 0 and the call returns false.
TEST(RefArrayTest, GetElementPastTheEndGivesFalseAndTheRealZero) {
  RValue a = Undefined();
  RValue one = RValue_Real(1);
  Array_SetElement(&a, &one, 2);
  RValue out = Str("leftover");
  g_ArrayIndexError = {};
  EXPECT_FALSE(Array_GetElement(&out, &a, 32005));
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, 0.0);
  EXPECT_EQ(g_ArrayIndexError.row, 1);
  EXPECT_EQ(g_ArrayIndexError.column, 5);
  EXPECT_EQ(g_ArrayIndexError.rowCount, 1);
  EXPECT_EQ(g_ArrayIndexError.rowLength, -1);

  EXPECT_TRUE(Array_GetElement(&out, &a, 2));
  EXPECT_EQ(out.val, 1.0);
  // Reading the whole array makes out share a's record, so out must be released too.
  EXPECT_TRUE(Array_GetElement(&out, &a, ARRAY_INDEX_NONE));
  EXPECT_EQ(out.pRefArray, a.pRefArray);
  RValue_Release(&out);
  RValue_Release(&a);
}

// The stored value points into the row being grown, so the write has to take its copy before the
// row moves.
TEST(RefArrayTest, AStoredValueMayComeFromTheArrayItself) {
  RValue a = Undefined();
  RValue s = Str("kept");
  Array_SetElement(&a, &s, 0);
  RValue_Release(&s);
  // The row grows (and moves) while the value is read from its first cell.
  Array_SetElement(&a, Array_ElementPtr(&a, 0), 31000);
  EXPECT_STREQ(RValue_GetString(Array_ElementPtr(&a, 31000)), "kept");
  // Assigning an array to itself must not drop the only reference to the record.
  Array_SetElement(&a, &a, ARRAY_INDEX_NONE);  // a = a
  EXPECT_STREQ(RValue_GetString(Array_ElementPtr(&a, 0)), "kept");
  RValue_Release(&a);
}

// On a non-array, Array_GetLegacyIndex reports and returns the value itself. 2*32000 asks for row
// 2 of a one-row array. 7 and -1 are bad columns in row 0. Index 3 exists, so it reports nothing
// and Take comes back empty.
TEST(RefArrayTest, ReadErrorsReportTheirTexts) {
  ErrorCapture errors;
  RValue n = RValue_Real(1);
  EXPECT_EQ(Array_GetLegacyIndex(&n, 0), &n);
  EXPECT_TRUE(errors.Reported("trying to index variable that is not an array"));

  RValue a = Undefined();
  Array_SetElement(&a, &n, 3);
  EXPECT_EQ(Array_GetLegacyIndex(&a, 2 * 32000), nullptr);
  EXPECT_TRUE(errors.Reported("first index out of bounds request 2 maximum size is 1"));
  EXPECT_EQ(Array_GetLegacyIndex(&a, 7), nullptr);
  EXPECT_TRUE(errors.Reported("second index out of bounds request 0,7 maximum size is 1"));
  EXPECT_EQ(Array_GetLegacyIndex(&a, -1), nullptr);
  EXPECT_TRUE(errors.Reported("second index out of bounds request 0,-1"));
  EXPECT_NE(Array_GetLegacyIndex(&a, 3), nullptr);
  EXPECT_EQ(errors.Take(), "");

  RValue out = Undefined();
  // On a non-array, Array_GetElement reports an error but still returns true and copies the number
  // out.
  EXPECT_TRUE(Array_GetElement(&out, &n, 4));
  EXPECT_TRUE(errors.Reported("trying to index a variable which is not an array"));
  EXPECT_EQ(out.val, 1.0);

  RValue unset{};
  unset.kind = VALUE_UNSET;
  EXPECT_EQ(Array_ElementPtr(&unset, 0), nullptr);
  EXPECT_TRUE(errors.Reported("ARRAY argument is unset"));
  RValue_Release(&a);
}

// The copy loses RVALUE_FLAG_OWNED, so releasing it deletes nothing and only the original deletes
// the object, once. A pointer without the flag, here a stack object, is never deleted.
TEST(RefArrayTest, OwnedPointersAreDeletedOnceByTheirOwner) {
  int deletions = 0;
  RValue owner{};
  owner.kind = VALUE_PTR;
  owner.flags = RVALUE_FLAG_OWNED;
  owner.ptr = new Owned(&deletions);
  RValue copy;
  RValue_Copy(&copy, &owner);
  EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED, 0u);
  RValue_Release(&copy);
  EXPECT_EQ(deletions, 0);
  RValue_Release(&owner);
  EXPECT_EQ(deletions, 1);

  Owned plain(&deletions);
  RValue borrowed{};
  borrowed.kind = VALUE_PTR;
  borrowed.ptr = &plain;
  RValue_Release(&borrowed);
  EXPECT_EQ(deletions, 1);
}

// Of the three writes to this 3-by-2 grid, only the first lands, in cells[5]. The other two fall
// outside and store nothing, so the string's count is 2: s and cells[5].
TEST(RefArrayTest, GridCellsShareStringsAndIgnoreCellsOutsideTheGrid) {
  RValue cells[6];
  for (RValue& c : cells) RValue_SetUndefined(&c);
  RValue s = Str("cell");
  DsGrid_SetCell({cells, 3, 2}, 2, 1, &s);
  DsGrid_SetCell({cells, 3, 2}, 3, 0, &s);
  DsGrid_SetCell({cells, 3, 2}, 0, -1, &s);
  EXPECT_EQ(cells[5].pRefString, s.pRefString);
  EXPECT_EQ(s.pRefString->refCount, 2);
  for (RValue& c : cells) RValue_Release(&c);
  RValue_Release(&s);
}

TEST(ValueStream, ArrayOfNumberStringAndInt64RoundTrips) {
  RValue a = Undefined();
  RValue one = RValue_Real(1), ab = Str("ab"), five = RValue_Int64(5);
  Array_SetElement(&a, &one, 0);
  Array_SetElement(&a, &ab, 1);
  Array_SetElement(&a, &five, 2);
  ByteStream stream;
  // The stream must be read back to its end, and the rebuilt array's record must name back as its
  // owner.
  a.Serialise(&stream);
  RValue back;
  ASSERT_TRUE(back.Deserialise(&stream));
  EXPECT_EQ(stream.Remaining(), 0);
  ASSERT_EQ(back.kind, uint32_t(VALUE_ARRAY));
  ASSERT_EQ(back.pRefArray->rowCount, 1);
  ASSERT_EQ(back.pRefArray->rows[0].length, 3);
  EXPECT_EQ(back.pRefArray->owner, &back);
  EXPECT_EQ(RealAt(&back, 0), 1.0);
  EXPECT_STREQ(RValue_GetString(Array_ElementPtr(&back, 1)), "ab");
  EXPECT_EQ(Array_ElementPtr(&back, 2)->kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(Array_ElementPtr(&back, 2)->v64, 5);
  for (RValue* v : {&a, &ab, &back}) RValue_Release(v);
}

// The whole kind word, marks included, must come back. For scalars the 64-bit payload is compared
// whole.
TEST(ValueStream, ScalarsKeepTheirKindWordAndPayload) {
  RValue marked = RValue_Real(12);
  marked.kind |= KIND_MARK_DS_LIST;
  RValue empty{};
  empty.kind = VALUE_ARRAY;
  empty.pRefArray = nullptr;
  RValue values[] = {RValue_Int32(-7), RValue_Bool(true), Undefined(), marked, empty};
  for (const RValue& v : values) {
    ByteStream stream;
    v.Serialise(&stream);
    RValue back;
    ASSERT_TRUE(back.Deserialise(&stream)) << v.kind;
    EXPECT_EQ(back.kind, v.kind);
    if (RValue_Kind(&v) == VALUE_ARRAY) {
      ASSERT_NE(back.pRefArray, nullptr);  // no record reads back as an empty array
      EXPECT_EQ(back.pRefArray->rowCount, 0);
    } else {
      EXPECT_EQ(back.v64, v.v64);
    }
    RValue_Release(&back);
  }
}

// The pointer is written but reads back as null with flags cleared, so a restored value never
// follows or deletes an address taken from a stream.
TEST(ValueStream, APointerIsNeverReadBackAsALivePointer) {
  int target = 0;
  RValue p{};
  p.kind = VALUE_PTR;
  p.flags = RVALUE_FLAG_OWNED;
  p.ptr = &target;
  ByteStream stream;
  p.Serialise(&stream);
  RValue back;
  ASSERT_TRUE(back.Deserialise(&stream));
  EXPECT_EQ(back.kind, uint32_t(VALUE_PTR));
  EXPECT_EQ(back.ptr, nullptr);
  EXPECT_EQ(back.flags, 0u);
}

// Each stream stops before a full value or carries bad counts. Deserialise must return false and
// leave v undefined.
TEST(ValueStream, CorruptStreamsAreRefusedWithoutOverreading) {
  // Each stream is returned by value with pos at 0, ready to be read.
  auto words = [](std::vector<int32_t> w) {
    ByteStream s;
    for (int32_t x : w) s.WriteS32(x);
    return s;
  };
  std::vector<ByteStream> bad;
  bad.push_back(words({}));                          // no kind
  bad.push_back(words({VALUE_REAL}));                // no payload
  bad.push_back(words({VALUE_ARRAY, 0x7FFFFFFF}));   // huge row count
  bad.push_back(words({VALUE_ARRAY, -1}));           // negative row count
  bad.push_back(words({VALUE_ARRAY, 1, 1000000}));   // huge row
  bad.push_back(words({VALUE_ARRAY, 1, 2, VALUE_INT32, 5}));  // cut in the second cell
  ByteStream unterminated;
  unterminated.WriteS32(VALUE_STRING);
  unterminated.bytes.push_back('a');
  bad.push_back(unterminated);
  // 2000 nested one-row, one-cell arrays whose innermost cell never comes.
  ByteStream deep;
  for (int i = 0; i < 2000; ++i) {
    deep.WriteS32(VALUE_ARRAY);
    deep.WriteS32(1);
    deep.WriteS32(1);
  }
  bad.push_back(deep);
  for (size_t i = 0; i < bad.size(); ++i) {
    RValue v;
    EXPECT_FALSE(v.Deserialise(&bad[i])) << i;
    EXPECT_EQ(v.kind, uint32_t(VALUE_UNDEFINED)) << i;
  }
}
