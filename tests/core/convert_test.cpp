/*
 * Tests the conversions from engine values to C types: the KWGet getters used for builtin
 * arguments, the RValue_To converters, text rendering and Value_Compare. Str, Kind and Text build
 * fixtures. Kind gives a zeroed value of any kind, and Text frees the rendered text with
 * MemoryManager::Free. The Getters fixture sets g_CurrentBuiltinName so refusal reports carry a
 * builtin name. Its ErrorCapture member lets those reports be read without ending the process.
 */
#include "core/value_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory.h"
#include "error_capture.h"

namespace {

// Starts from undefined so RValue_SetString has a defined value to replace; the caller releases
// the result.
RValue Str(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, s);
  return v;
}

// Zero-initialised, so every payload field is 0 or null whatever the kind.
RValue Kind(uint32_t kind) {
  RValue v{};
  v.kind = kind;
  return v;
}

// A null result from RValue_ToNewText reads as empty text. The buffer comes from the engine
// allocator and is freed with it.
std::string Text(const RValue& v) {
  char* t = RValue_ToNewText(&v);
  std::string s = t ? t : "";
  MemoryManager::Free(t);
  return s;
}

class Getters : public ::testing::Test {
 protected:
  // Refusal reports begin with this name and a space. TearDown clears it so later tests see an
  // empty name.
  void SetUp() override { g_CurrentBuiltinName = "test_builtin"; }
  void TearDown() override { g_CurrentBuiltinName = ""; }
  ErrorCapture errors;
};

}  // namespace

TEST_F(Getters, Int32TruncatesAndGivesIntMinOutOfRange) {
  // Reals truncate toward zero. NaN and infinities give 0, and finite values beyond int32 give
  // INT32_MIN. An int64 keeps its low 32 bits, so 0x100000005 gives 5.
  struct Case { RValue v; int32_t want; } cases[] = {
      {RValue_Real(-3.7), -3}, {RValue_Real(3.7), 3}, {RValue_Real(NAN), 0}, {RValue_Real(INFINITY), 0},
      {RValue_Real(3e10), INT32_MIN}, {RValue_Real(-3e10), INT32_MIN}, {RValue_Bool(true), 1},
      {RValue_Int32(-9), -9}, {RValue_Int64(0x100000005ll), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(KWGetInt32(&c.v, 0), c.want) << c.v.val;
  // String arguments parse despite surrounding spaces and accept a 0x prefix: "0x10" gives 16.
  RValue s = Str(" 42.9 ");
  EXPECT_EQ(KWGetInt32(&s, 0), 42);
  RValue_SetString(&s, "0x10");
  EXPECT_EQ(KWGetInt32(&s, 0), 16);
  RValue_SetString(&s, "4x");
  EXPECT_EQ(KWGetInt32(&s, 0), 0);  // not numeric text: NaN, then 0
  RValue_Release(&s);
  // None of these conversions may report.
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Getters, OtherNumericGetters) {
  RValue big = RValue_Real(4294967301.0);  // 2^32 + 5
  // KWGetUint32 keeps the low 32 bits: 2^32 + 5 gives 5, and -1 gives 0xFFFFFFFF.
  EXPECT_EQ(KWGetUint32(&big, 0), 5u);
  RValue neg = RValue_Real(-1.0);
  EXPECT_EQ(KWGetUint32(&neg, 0), 0xFFFFFFFFu);
  RValue i32 = RValue_Int32(-2);
  EXPECT_EQ(KWGetInt64(&i32, 0), -2);
  // 1e300 is beyond int64 and gives INT64_MIN, while the float getter keeps it as infinity.
  RValue huge = RValue_Real(1e300);
  EXPECT_EQ(KWGetInt64(&huge, 0), INT64_MIN);
  EXPECT_EQ(KWGetFloat(&huge, 0), INFINITY);
  RValue inf = RValue_Real(-INFINITY);
  // -infinity reads as 0 through both the real and float getters.
  EXPECT_EQ(KWGetReal(&inf, 0), 0.0);
  EXPECT_EQ(KWGetFloat(&inf, 0), 0.0f);
  // A real or bool reads true only above 0.5, so 0.5 is false and 0.51 true. A NaN in a bool's
  // payload reads true, and -0.0 reads false.
  RValue half = RValue_Real(0.5), more = RValue_Real(0.51), nanBool = RValue_Bool(false);
  nanBool.val = NAN;
  EXPECT_FALSE(KWGetBool(&half, 0));
  EXPECT_TRUE(KWGetBool(&more, 0));
  EXPECT_TRUE(KWGetBool(&nanBool, 0));
  RValue negZeroBool = RValue_Bool(false);
  negZeroBool.val = -0.0;
  EXPECT_FALSE(KWGetBool(&negZeroBool, 0));
  RValue n = RValue_Real(-7.9);
  // KWGetPtrOrInt truncates a real toward zero: -7.9 gives -7.
  EXPECT_EQ(KWGetPtrOrInt(&n, 0), -7);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Getters, RefusedKindsReportTheBuiltinTheArgumentAndTheKind) {
  // args[1] is undefined and args[2] a bool. Each call below refuses one of these, or s, at the
  // 0-based index it passes; the report gives that index 1-based.
  RValue args[3] = {RValue_Real(1), Kind(VALUE_UNDEFINED), RValue_Bool(true)};
  RValue s = Str("x");
  // Each call returns true when the getter gave its fallback of false, 0, -1 or null. text is the
  // report after the builtin name; the int64 getter's ends in a newline rather than a tag.
  struct Call { const char* text; bool (*call)(RValue*, RValue*); } calls[] = {
      {"argument 2 incorrect type (undefined) expecting a Number (KWGB)", [](RValue* a, RValue*) { return !KWGetBool(a, 1); }},
      {"argument 2 incorrect type (undefined) expecting a Number (KWGI32)", [](RValue* a, RValue*) { return KWGetInt32(a, 1) == 0; }},
      {"argument 2 incorrect type (undefined) expecting a Number (KWGU32)", [](RValue* a, RValue*) { return KWGetUint32(a, 1) == 0u; }},
      {"argument 2 incorrect type (undefined) expecting a Number\n", [](RValue* a, RValue*) { return KWGetInt64(a, 1) == 0; }},
      {"argument 2 incorrect type (undefined) expecting a Number (KWGR)", [](RValue* a, RValue*) { return KWGetReal(a, 1) == 0.0; }},
      {"argument 1 incorrect type (string) expecting a Number (KWGF)", [](RValue*, RValue* s) { return KWGetFloat(s, 0) == 0.0f; }},
      {"argument 3 incorrect type (bool) expecting a Number or Pointer", [](RValue* a, RValue*) { return KWGetPtrOrInt(a, 2) == -1; }},
      {"argument 2 incorrect type (undefined) expecting a String (KWGS)", [](RValue* a, RValue*) { return KWGetString(a, 1) == nullptr; }},
  };
  // Starts from a clean state so each Take below holds only its own call's report.
  errors.Take();
  for (const Call& c : calls) {
    EXPECT_TRUE(c.call(args, &s)) << c.text;
    std::string report = errors.Take();
    // The builtin name and the text must appear together in the report.
    EXPECT_NE(report.find(std::string("test_builtin ") + c.text), std::string::npos) << report;
  }
  RValue_Release(&s);
}

TEST_F(Getters, StringGetterRendersNumbersAndKeepsStringsInPlace) {
  RValue s = Str("abc");
  // A string argument is returned as a pointer into its own text record, not a copy.
  EXPECT_EQ(KWGetString(&s, 0), s.pRefString->text);
  RValue values[] = {RValue_Real(2.5), RValue_Int64(-5), RValue_Bool(true)};
  // Other kinds are rendered for the string getter: a real keeps two decimals ("2.50"), and int64
  // and bool print as integers.
  EXPECT_STREQ(KWGetString(values, 0), "2.50");
  EXPECT_STREQ(KWGetString(values, 1), "-5");
  EXPECT_STREQ(KWGetString(values, 2), "1");
  RValue_Release(&s);
}

TEST(ValueText, RendersEveryKind) {
  RValue s = Str("hi");
  RValue obj{};
  obj.kind = VALUE_OBJECT;
  obj.pObj = nullptr;
  // Reals print with at most two decimals: 3.0 prints "3", but -1e20 keeps ".00". Rounding follows
  // the stored binary value with ties to even, so 2.675 prints 2.67, 0.125 prints 0.12 and 0.375
  // prints 0.38. A null object prints "null", and the null and vec3 kinds print empty text.
  struct Case { RValue v; const char* text; } cases[] = {
      {RValue_Real(3.0), "3"}, {RValue_Real(3.14159), "3.14"}, {RValue_Real(-0.0), "0"}, {RValue_Real(NAN), "NaN"},
      {RValue_Real(2.675), "2.67"}, {RValue_Real(0.125), "0.12"}, {RValue_Real(0.375), "0.38"}, {RValue_Real(-1e20), "-100000000000000000000.00"}, {RValue_Real(INFINITY), "inf"},
      {RValue_Int64(-5), "-5"}, {RValue_Int32(12), "12"}, {RValue_Bool(false), "0"}, {RValue_Bool(true), "1"},
      {Kind(VALUE_UNDEFINED), "undefined"}, {s, "hi"}, {obj, "null"}, {Kind(VALUE_NULL), ""}, {Kind(VALUE_VEC3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.v), c.text) << c.text;
  RValue_Release(&s);
}

TEST(ValueText, ArraysRenderRowByRowAndASelfReferenceOnce) {
  RValue a;
  RValue_SetUndefined(&a);
  // An undefined value renders as "undefined" before any element is set.
  EXPECT_EQ(Text(a), "undefined");
  RValue one = RValue_Real(1), two = RValue_Real(2);
  Array_SetElement(&a, &one, 0);
  Array_SetElement(&a, &two, 1);
  // Arrays render as braces around rows; each row is braced with comma-separated elements and
  // followed by ",  ".
  EXPECT_EQ(Text(a), "{ { 1,2 },  }");
  RValue empty{};
  empty.kind = VALUE_ARRAY;
  empty.pRefArray = NewRefArray(&empty);
  // An array with no rows renders as "{  }".
  EXPECT_EQ(Text(empty), "{  }");
  // a[1] = a with the owner writing in place: the array holds itself.
  RValue alias;
  // alias adds a second reference to a's array, and Array_SetValue stores it as element 1, so the
  // array contains itself.
  RValue_Copy(&alias, &a);
  Array_SetValue(&a, &alias, 1);
  // After alias is dropped, the cell holds the only extra reference that forms the cycle.
  RValue_Release(&alias);
  // The self-reference renders once, as "{  }", instead of recursing.
  EXPECT_EQ(Text(a), "{ { 1,{  } },  }");
  // Array_ElementPtr gives a const pointer, so the cast is needed to release the cell in place.
  RValue* cell = const_cast<RValue*>(Array_ElementPtr(&a, 1));
  RValue_Release(cell);  // break the cycle
  RValue_Release(&a);
  RValue_Release(&empty);
}

TEST(ValueText, UnsetReportsItsText) {
  ErrorCapture errors;
  // An unset value renders as empty text and is reported under the STRING conversion.
  EXPECT_EQ(Text(Kind(VALUE_UNSET)), "");
  EXPECT_TRUE(errors.Reported("STRING argument is unset"));
}

TEST(ValueConverters, ConvertByKind) {
  ErrorCapture errors;
  // Strings convert through their leading number and ignore the rest: "12.75abc" gives real 12.75
  // and int32 12.
  RValue s = Str("12.75abc");
  EXPECT_EQ(RValue_ToReal(&s), 12.75);
  EXPECT_EQ(RValue_ToInt32(&s), 12);
  // Text beyond int32 saturates at INT32_MAX, while int64 reads the full value.
  RValue_SetString(&s, "99999999999");
  EXPECT_EQ(RValue_ToInt32(&s), INT32_MAX);
  EXPECT_EQ(RValue_ToInt64(&s), 99999999999ll);
  // The pointer conversion reads text as hexadecimal: "ff" gives 255.
  RValue_SetString(&s, "ff");
  EXPECT_EQ(RValue_ToPtr(&s), 255);
  // "0.6" reads true, matching the above-0.5 rule for numbers.
  RValue_SetString(&s, "0.6");
  EXPECT_TRUE(RValue_ToBool(&s));
  // A string kind with no text record converts to 0.
  RValue nullText{};
  nullText.kind = VALUE_STRING;
  nullText.pRefString = nullptr;
  EXPECT_EQ(RValue_ToReal(&nullText), 0.0);
  // A real beyond int32 gives INT32_MIN, unlike the saturating string path above; int64 keeps the
  // whole value.
  RValue big = RValue_Real(-5e9);
  EXPECT_EQ(RValue_ToInt32(&big), INT32_MIN);
  EXPECT_EQ(RValue_ToInt64(&big), -5000000000ll);
  // Undefined converts to 0 and false without any report, as the check at the end of this block
  // requires.
  RValue undef = Kind(VALUE_UNDEFINED);
  EXPECT_EQ(RValue_ToReal(&undef), 0.0);
  EXPECT_FALSE(RValue_ToBool(&undef));
  RValue_Release(&s);
  EXPECT_EQ(errors.Take(), "");

  // Null and unset are refused by every converter, each reporting under its own prefix; the null
  // report names kind 12.
  struct Refused { uint32_t kind; std::string real, i32, i64, ptr, boolean; } refused[] = {
      {VALUE_NULL, "REAL argument incorrect type 12", "I32 argument incorrect type 12", "I64 argument incorrect type 12",
       "PTR argument incorrect type 12", "bool argument incorrect type 12"},
      {VALUE_UNSET, "REAL argument is unset", "I32 argument is unset", "I64 argument is unset", "PTR argument is unset",
       "bool argument is unset"},
  };
  for (const Refused& r : refused) {
    RValue v = Kind(r.kind);
    EXPECT_EQ(RValue_ToReal(&v), 0.0);
    EXPECT_TRUE(errors.Reported(r.real));
    EXPECT_EQ(RValue_ToInt32(&v), 0);
    EXPECT_TRUE(errors.Reported(r.i32));
    EXPECT_EQ(RValue_ToInt64(&v), 0);
    EXPECT_TRUE(errors.Reported(r.i64));
    EXPECT_EQ(RValue_ToPtr(&v), 0);
    EXPECT_TRUE(errors.Reported(r.ptr));
    EXPECT_FALSE(RValue_ToBool(&v));
    EXPECT_TRUE(errors.Reported(r.boolean));
  }
  // A pointer is refused by the real conversion with a report naming kind 3.
  RValue p = Kind(VALUE_PTR);
  EXPECT_EQ(RValue_ToReal(&p), 0.0);
  EXPECT_TRUE(errors.Reported("REAL argument incorrect type 3"));
}

TEST(ValueConverters, AnEmptyArrayConvertsThroughANewElementZero) {
  RValue a{};
  a.kind = VALUE_ARRAY;
  // NewRefArray with the owner's address gives an array with no rows.
  a.pRefArray = NewRefArray(&a);
  // Converting reads element 0 and creates it when missing, so the array gains one row of length
  // 1.
  EXPECT_EQ(RValue_ToReal(&a), 0.0);
  ASSERT_EQ(a.pRefArray->rowCount, 1);
  EXPECT_EQ(a.pRefArray->rows[0].length, 1);
  // A nested array converts through its own element 0.
  RValue inner;
  RValue_SetUndefined(&inner);
  RValue seven = RValue_Real(7);
  Array_SetElement(&inner, &seven, 0);
  // a's element 0 is now itself an array, so conversion descends to inner's element 0 and gives 7.
  Array_SetElement(&a, &inner, 0);
  EXPECT_EQ(RValue_ToInt32(&a), 7);
  RValue_Release(&inner);
  RValue_Release(&a);
}

TEST(ValueCompare, ByKindPair) {
  // nullText is built from a null C string, while nullRecord has no text record at all. arr1 and
  // arr2 share one array record.
  RValue s1 = Str("abc"), s2 = Str("abd"), empty = Str(""), nullText = Str(nullptr);
  RValue nullRecord{};
  nullRecord.kind = VALUE_STRING;
  RValue arr1{}, arr2{};
  arr1.kind = arr2.kind = VALUE_ARRAY;
  arr1.pRefArray = NewRefArray(&arr1);
  arr2.pRefArray = arr1.pRefArray;
  RValue p1{}, p2{};
  p1.kind = p2.kind = VALUE_PTR;
  // Two distinct addresses; only their order matters here.
  p1.ptr = reinterpret_cast<void*>(0x1000);
  p2.ptr = reinterpret_cast<void*>(0x2000);
  RValue obj{};
  obj.kind = VALUE_OBJECT;
  // Reals closer than this compare equal.
  const double eps = 1e-10;
  // Results are -1, 0 or 1. An int32 against a real meets it in single precision, so 16777217
  // equals 16777216.0. Against int64 the real is truncated, so -2.9 equals -2. A string sorts
  // above a number, and a lower pointer address compares above a higher one. NaN, two objects or
  // two nulls give 1.
  struct Case { RValue a, b; int32_t want; const char* why; } cases[] = {
      {RValue_Real(1.0), RValue_Real(1.0 + 1e-12), 0, "within epsilon"},
      {RValue_Real(1.0), RValue_Real(1.0 + 1e-9), -1, "beyond epsilon"},
      {RValue_Real(NAN), RValue_Real(0), 1, "NaN"},
      {RValue_Bool(true), RValue_Real(1.0), 0, "bool with number"},
      {RValue_Int32(16777217), RValue_Real(16777216.0), 0, "single precision"},
      {RValue_Real(2.5), RValue_Int32(2), 1, "number with int32"},
      {RValue_Real(-2.9), RValue_Int64(-2), 0, "truncated to int64"},
      {RValue_Int64(3), RValue_Real(3.9), 0, "int64 with truncated number"},
      {RValue_Bool(true), RValue_Int32(2), -1, "bool with int32"},
      {RValue_Int32(INT32_MIN), RValue_Int32(1), -1, "no wrap-around in the sign"},
      {RValue_Int32(-1), RValue_Int64(INT64_MAX), -1, "int32 with int64"},
      {s1, s2, -1, "strings"}, {s2, s1, 1, "strings"}, {s1, s1, 0, "strings"},
      {nullRecord, s1, 1, "null record"}, {nullText, empty, 0, "null text with empty"}, {nullText, s1, 1, "null text"},
      {arr1, arr2, 0, "same array"}, {RValue_Real(1), s1, -1, "number with string"}, {s1, RValue_Real(1), 1, "string with number"},
      {p1, p2, 1, "lower address"}, {p2, p1, -1, "higher address"}, {p1, p1, 0, "same pointer"},
      {Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED), 0, "undefined"}, {obj, obj, 1, "objects"},
      {Kind(VALUE_NULL), Kind(VALUE_NULL), 1, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value_Compare(&c.a, &c.b, eps), c.want) << c.why;
  for (RValue* v : {&s1, &s2, &empty, &nullText}) RValue_Release(v);
  // arr2 copied arr1's record pointer without taking a reference, so it is cleared and the record
  // is released once, through arr1.
  arr2.pRefArray = nullptr;
  RValue_Release(&arr1);
}
