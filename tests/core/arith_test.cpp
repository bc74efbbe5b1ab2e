/*
 * Exercises the engine's value arithmetic, checking the result kind and payload of each operation:
 * compound assignments, two-operand forms, and forms with a literal on either side. Check compares
 * only the payload field that matches the expected kind, so a case's unused Expect fields are
 * ignored. Error paths run under ErrorCapture, which keeps reports from ending the process and
 * lets each test read the last report's text. The death test runs with no capture, so a report
 * there ends the process with exit code 1.
 */
#include "core/value_arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/value_convert.h"
#include "error_capture.h"

namespace {

// Starts from undefined so RValue_SetString has a defined value to replace; the caller owns the
// resulting text reference and must release it.
RValue Str(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, s);
  return v;
}

// Expected result: kind selects which of real or integer is compared. Booleans are held as a
// double in real, so true + 1 is expected as 2.0.
struct Expect {
  uint32_t kind;
  double real;
  int64_t integer;
};

// Reads val for reals and booleans, v32 for int32 and v64 for int64; for any other kind only the
// kind is compared. why is attached to every failure message.
void Check(const RValue& v, const Expect& e, const std::string& why) {
  EXPECT_EQ(v.kind, e.kind) << why;
  if (e.kind == VALUE_REAL || e.kind == VALUE_BOOL) {
    EXPECT_EQ(v.val, e.real) << why;
  } else if (e.kind == VALUE_INT32) {
    EXPECT_EQ(v.v32, e.integer) << why;
  } else if (e.kind == VALUE_INT64) {
    EXPECT_EQ(v.v64, e.integer) << why;
  }
}

}  // namespace

// += and -= keep an integer or bool left kind and truncate a real on the right, so 7 + 2.9 gives
// int32 9. With *= and /=, a wider or real right side gives its own kind, so 3 * 0.5 gives real
// 1.5. Integer results wrap, so INT32_MAX + 1 gives INT32_MIN.
TEST(ValueArith, CompoundAssignmentsKeepTheLeftKind) {
  // Signature shared by the four compound operators, which update the value at the first pointer
  // in place.
  typedef RValue* (*Op)(RValue*, const RValue*);
  // In "int32 /= int64", INT32_MIN / -1 is done at int64 width and gives 2147483648 without
  // overflow.
  struct Case { const char* why; Op op; RValue lhs, rhs; Expect want; } cases[] = {
      {"int32 += int32", RValue_AddAssign, RValue_Int32(7), RValue_Int32(2), {VALUE_INT32, 0, 9}},
      {"int32 += wraps", RValue_AddAssign, RValue_Int32(INT32_MAX), RValue_Int32(1), {VALUE_INT32, 0, INT32_MIN}},
      {"int32 += number truncates", RValue_AddAssign, RValue_Int32(7), RValue_Real(2.9), {VALUE_INT32, 0, 9}},
      {"int64 += int32", RValue_AddAssign, RValue_Int64(INT64_MAX), RValue_Int32(1), {VALUE_INT64, 0, INT64_MIN}},
      {"bool += 1 stays bool", RValue_AddAssign, RValue_Bool(true), RValue_Real(1), {VALUE_BOOL, 2.0, 0}},
      {"number -= int64", RValue_SubtractAssign, RValue_Real(10), RValue_Int64(4), {VALUE_REAL, 6.0, 0}},
      {"int32 -= wraps", RValue_SubtractAssign, RValue_Int32(INT32_MIN), RValue_Int32(1), {VALUE_INT32, 0, INT32_MAX}},
      {"int32 *= int32 wraps", RValue_MultiplyAssign, RValue_Int32(0x10000), RValue_Int32(0x10000), {VALUE_INT32, 0, 0}},
      {"int32 *= int64 becomes int64", RValue_MultiplyAssign, RValue_Int32(3), RValue_Int64(1ll << 40), {VALUE_INT64, 0, 3ll << 40}},
      {"int32 *= number becomes number", RValue_MultiplyAssign, RValue_Int32(3), RValue_Real(0.5), {VALUE_REAL, 1.5, 0}},
      {"int64 *= int32 -1 negates", RValue_MultiplyAssign, RValue_Int64(1ll << 40), RValue_Int32(-1), {VALUE_INT64, 0, -(1ll << 40)}},
      {"int64 *= number becomes number", RValue_MultiplyAssign, RValue_Int64(4), RValue_Real(0.25), {VALUE_REAL, 1.0, 0}},
      {"int32 /= int32 truncates", RValue_DivideAssign, RValue_Int32(7), RValue_Int32(2), {VALUE_INT32, 0, 3}},
      {"int32 /= negative", RValue_DivideAssign, RValue_Int32(-7), RValue_Int32(2), {VALUE_INT32, 0, -3}},
      {"int32 /= number", RValue_DivideAssign, RValue_Int32(7), RValue_Real(2), {VALUE_REAL, 3.5, 0}},
      {"int32 /= int64", RValue_DivideAssign, RValue_Int32(INT32_MIN), RValue_Int64(-1), {VALUE_INT64, 0, 2147483648ll}},
      {"int64 /= int32", RValue_DivideAssign, RValue_Int64(-9), RValue_Int32(2), {VALUE_INT64, 0, -4}},
      {"number /= 0", RValue_DivideAssign, RValue_Real(1), RValue_Real(0), {VALUE_REAL, INFINITY, 0}},
  };
  // Each operator modifies lhs in place, so the loop takes cases by reference and checks lhs after
  // the call.
  for (Case& c : cases) {
    c.op(&c.lhs, &c.rhs);
    Check(c.lhs, c.want, c.why);
  }
}

TEST(ValueArith, StringsConcatenateAndConvertOnlyWhereTheRulesSay) {
  ErrorCapture errors;
  RValue a = Str("a"), b = Str("b");
  // Concatenation leaves b's text record with one reference, so a does not share b's record.
  RValue_AddAssign(&a, &b);
  EXPECT_STREQ(RValue_GetString(&a), "ab");
  EXPECT_EQ(b.pRefString->refCount, 1);

  RValue three = Str("3");
  RValue five = RValue_Real(5);
  // A real on the left converts a numeric string on the right: 5 + "3" gives real 8.
  RValue_AddAssign(&five, &three);
  Check(five, {VALUE_REAL, 8.0, 0}, "number += string");

  RValue two = Str("2");
  RValue r;
  // With a literal on the left, a string right operand is read as a number: 1 + "2" gives 3 and
  // 0.5 - "2" gives -1.5, both real.
  RValue_IntPlus(&r, 1, &two);
  Check(r, {VALUE_REAL, 3.0, 0}, "IntPlus string");
  RValue_DoubleMinus(&r, 0.5, &two);
  Check(r, {VALUE_REAL, -1.5, 0}, "DoubleMinus string");
  // None of the conversions above may report an error.
  EXPECT_EQ(errors.Take(), "");

  RValue one = RValue_Real(1);
  // A string plus a number is refused with a report, and a keeps its text.
  RValue_AddAssign(&a, &one);
  EXPECT_TRUE(errors.Reported("unable to add a number to string"));
  EXPECT_STREQ(RValue_GetString(&a), "ab");
  // The same rule holds for AddInt with the string on the left; r ends up holding the text "2"
  // rather than a sum.
  RValue_AddInt(&r, &two, 1);
  EXPECT_TRUE(errors.Reported("unable to add a number to string"));
  EXPECT_STREQ(RValue_GetString(&r), "2");
  RValue_Release(&r);

  // A string-kind record with no text reference concatenates as empty text, so it plus "b" gives
  // "b".
  RValue nullText{};
  nullText.kind = VALUE_STRING;
  RValue_Add(&r, &nullText, &b);
  EXPECT_STREQ(RValue_GetString(&r), "b");
  for (RValue* v : {&a, &b, &three, &two, &r}) RValue_Release(v);
}

// A text built up in place: a text that another value shares, the text
// itself on the right, or marks and flags on the left must come out as from
// a fresh concatenation.
TEST(ValueArith, AppendingGrowsOnlyAnUnsharedTextAndGivesAFreshValue) {
  RValue s = Str("ab");
  RValue shared;
  // shared now holds a second reference to s's text, so appending to s must not write into that
  // record.
  RValue_Copy(&shared, &s);
  RValue c = Str("c");
  RValue_AddAssign(&s, &c);
  EXPECT_STREQ(RValue_GetString(&s), "abc");
  EXPECT_STREQ(RValue_GetString(&shared), "ab") << "the sharer keeps its text";

  // s appended to itself: the right text must be read in full before the left grows, and length
  // must reach 6.
  RValue_AddAssign(&s, &s);
  EXPECT_STREQ(RValue_GetString(&s), "abcabc");
  EXPECT_EQ(s.pRefString->length, 6);

  // A stray flags value and a list mark on the kind are cleared by the append, giving a plain
  // string with flags 0.
  s.flags = 7;
  s.kind |= KIND_MARK_DS_LIST;
  RValue_AddAssign(&s, &c);
  EXPECT_EQ(s.kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(s.flags, 0u);

  // Appended piece by piece well past any first block: every byte in place.
  std::string want = "abcabcc";
  // 3000 appends alternate "z" and "xy", adding 1500 + 3000 = 4500 bytes to the 7 already there,
  // so the text grows many times; want mirrors each append.
  for (int i = 0; i < 3000; ++i) {
    RValue piece = Str(i % 2 ? "xy" : "z");
    RValue_AddAssign(&s, &piece);
    want += i % 2 ? "xy" : "z";
    RValue_Release(&piece);
  }
  EXPECT_EQ(std::string(RValue_GetString(&s)), want);
  // The stored length must equal the byte count, here 4507.
  EXPECT_EQ(s.pRefString->length, int32_t(want.size()));
  for (RValue* v : {&s, &shared, &c}) RValue_Release(v);
}

// The two-operand forms write only into r; lhs and i64 are reused unchanged across the calls.
TEST(ValueArith, TwoOperandFormsLeaveTheirOperandsAlone) {
  RValue lhs = RValue_Int32(7), rhs = RValue_Int32(2), r;
  RValue_Subtract(&r, &lhs, &rhs);
  Check(r, {VALUE_INT32, 0, 5}, "Subtract");
  Check(lhs, {VALUE_INT32, 0, 7}, "lhs unchanged");
  // The real operand is truncated before the add: 7 + 2.9 gives int32 9, and int64 10 + -2.5 gives
  // 10 + -2 = 8.
  RValue_AddDouble(&r, &lhs, 2.9);
  Check(r, {VALUE_INT32, 0, 9}, "AddDouble truncates");
  RValue i64 = RValue_Int64(10);
  RValue_AddDouble(&r, &i64, -2.5);
  Check(r, {VALUE_INT64, 0, 8}, "AddDouble int64");
  RValue_AddInt(&r, &i64, -3);
  Check(r, {VALUE_INT64, 0, 7}, "AddInt int64");
  RValue b = RValue_Bool(true);
  // A bool on the left stays bool, with the sum held as a double: true + 2 gives 3.0.
  RValue_AddInt(&r, &b, 2);
  Check(r, {VALUE_BOOL, 3.0, 0}, "AddInt bool");
  RValue_MultiplyDouble(&r, &lhs, 0.5);
  Check(r, {VALUE_REAL, 3.5, 0}, "MultiplyDouble");
  // The int literal is handled as a number, so 7 * 3 gives real 21 rather than int32.
  RValue_MultiplyInt(&r, &lhs, 3);
  Check(r, {VALUE_REAL, 21.0, 0}, "MultiplyInt: the literal is a number");
  RValue_DivideDouble(&r, &lhs, 2);
  Check(r, {VALUE_REAL, 3.5, 0}, "DivideDouble");
  RValue_SubtractInt(&r, &lhs, 10);
  Check(r, {VALUE_INT32, 0, -3}, "SubtractInt");
  RValue_IntTimes(&r, 3, &lhs);
  Check(r, {VALUE_REAL, 21.0, 0}, "IntTimes: number on the left");
  // A literal on the left gives a real result even against int64: 10 - 10 gives real 0.
  RValue_IntMinus(&r, 10, &i64);
  Check(r, {VALUE_REAL, 0.0, 0}, "IntMinus");
  RValue_DoublePlus(&r, 0.5, &lhs);
  Check(r, {VALUE_REAL, 7.5, 0}, "DoublePlus");
  RValue undef;
  RValue_SetUndefined(&undef);
  // AddInt on an undefined value gives an undefined result.
  RValue_AddInt(&r, &undef, 1);
  EXPECT_EQ(r.kind, uint32_t(VALUE_UNDEFINED));
}

TEST(ValueArith, OperatorErrorsNameTheOperatorAndBothOperands) {
  ErrorCapture errors;
  RValue arr;
  RValue_SetUndefined(&arr);
  RValue one = RValue_Real(1);
  // Setting element 0 of an undefined value makes arr a one-element array holding 1.
  Array_SetElement(&arr, &one, 0);
  RValue s = Str("x");
  RValue undef;
  RValue_SetUndefined(&undef);
  RValue bogus{};
  bogus.kind = 200;  // no such kind: reported, never trusted
  // Each expected text names the operator, then each operand's rendered text and its kind number.
  struct Case { RValue* (*op)(RValue*, const RValue*); RValue* lhs; RValue* rhs; const char* text; } cases[] = {
      {RValue_AddAssign, &arr, &one, "invalid type for += lhs={ { 1 },  } (type=2), rhs=1 (type=0)"},
      {RValue_SubtractAssign, &s, &one, "invalid type for -= lhs=x (type=1), rhs=1 (type=0)"},
      {RValue_MultiplyAssign, &undef, &one, "invalid type for *= lhs=undefined (type=5), rhs=1 (type=0)"},
      {RValue_DivideAssign, &s, &s, "invalid type for /= lhs=x (type=1), rhs=x (type=1)"},
      {RValue_AddAssign, &s, &undef, "invalid type for += lhs=x (type=1), rhs=undefined (type=5)"},
      {RValue_SubtractAssign, &bogus, &one, "invalid type for -= lhs= (type=200), rhs=1 (type=0)"},
  };
  // ErrorCapture keeps each report from ending the process, so every case runs and its report is
  // checked.
  for (const Case& c : cases) {
    c.op(c.lhs, c.rhs);
    EXPECT_TRUE(errors.Reported(c.text)) << c.text;
  }
  // The refused -= and /= leave the string operand's text as it was.
  EXPECT_STREQ(RValue_GetString(&s), "x");

  // A pointer on the right of a real fails in the real conversion, whose own report names kind 3.
  RValue ptr{};
  ptr.kind = VALUE_PTR;
  RValue n = RValue_Real(2);
  RValue_AddAssign(&n, &ptr);
  EXPECT_TRUE(errors.Reported("REAL argument incorrect type 3"));
  RValue_Release(&arr);
  RValue_Release(&s);
}

TEST(ValueArith, IntegerDivisionFailuresAreReportedNotTrapped) {
  ErrorCapture errors;
  struct Case { RValue lhs, rhs; const char* text; } cases[] = {
      {RValue_Int32(7), RValue_Int32(0), "DoDiv :: Divide by zero"},
      {RValue_Int32(7), RValue_Int64(0), "DoDiv :: Divide by zero"},
      {RValue_Int64(7), RValue_Int32(0), "DoDiv :: Divide by zero"},
      {RValue_Int32(INT32_MIN), RValue_Int32(-1), "DoDiv :: Divide overflow"},
      {RValue_Int64(INT64_MIN), RValue_Int32(-1), "DoDiv :: Divide overflow"},
  };
  // Division by zero and INT_MIN / -1 are reported instead of trapping, and the left operand keeps
  // its kind and all 64 bits of its payload.
  for (Case& c : cases) {
    RValue before = c.lhs;
    RValue_DivideAssign(&c.lhs, &c.rhs);
    EXPECT_TRUE(errors.Reported(c.text)) << c.text;
    EXPECT_EQ(c.lhs.kind, before.kind);
    EXPECT_EQ(c.lhs.v64, before.v64);
  }
}

TEST(ValueArithDeathTest, AnUncaughtOperatorErrorEndsTheProcessWithCodeOne) {
  RValue undef;
  RValue_SetUndefined(&undef);
  RValue one = RValue_Real(1);
  // The flag is set before EXPECT_EXIT so the child inherits it. With no capture, no return game
  // is pending, so the report ends the child with code 1.
  g_ConsoleSettings.headless = true;
  EXPECT_EXIT(RValue_AddAssign(&undef, &one), ::testing::ExitedWithCode(1), "");
  g_ConsoleSettings.headless = false;
}
