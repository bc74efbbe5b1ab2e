/*
 * Tests the number grammar and number-to-text routines: string parsing with whitespace, hex, sign,
 * 'd' exponents and Infinity, and conversions of RValue kinds to numbers. It also covers the four
 * integer forms, shortest-digit and fixed-digit text with buffer limits, and radix output and
 * character tests. Each test runs a table of inputs through one routine and compares with expected
 * values. Sign checks catch -0 where plain equality cannot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/number_text.h"
#include "core/value.h"

namespace {

// Parse(nullptr) reads as 0, the same as the empty text.
double Parse(const char* text) { return JS_StringToNumber(text); }

TEST(NumberGrammar, TextsThatAreNumbers) {
  // Hex text keeps its low 32 bits as a signed integer: 0xFFFFFFFF reads -1 and 0x100000000 reads
  // 0. A leading 0 is decimal, so 010 is 10. d or D marks an exponent like e, so 1d3 is 1000.
  // Overflow and underflow give infinity and 0.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},           {"   ", 0},          {"\t42\n", 42},     {" 12 ", 12},
      {"0x1f", 31},      {"0X1F", 31},        {"0xFFFFFFFF", -1}, {"0x80000000", -2147483648.0},
      {"0x7FFFFFFF", 2147483647}, {"0x100000000", 0}, {"0x1F\n", 31}, {".5", 0.5},
      {"5.", 5},         {"-.5e1", -5},       {"1d3", 1000},      {"1D-1", 0.1},
      {"010", 10},       {"+7", 7},           {"-0", -0.0},       {"1e400", INFINITY},
      {"-1e400", -INFINITY}, {"1e-400", 0},   {"Infinity", INFINITY}, {"+Infinity", INFINITY},
      {" -Infinity ", -INFINITY}, {"0.1", 0.1}, {"123456789012345678", 123456789012345678.0},
  };
  for (const Case& c : cases) {
    double got = Parse(c.text);
    EXPECT_EQ(got, c.expected) << "'" << c.text << "'";
    // EXPECT_EQ treats -0 and +0 as equal, so only signbit shows that "-0" really parsed to
    // negative zero.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "'" << c.text << "'";
  }
  EXPECT_EQ(Parse(nullptr), 0);
  // Wide white space counts; the C1 next-line control does not.
  EXPECT_EQ(Parse("\xE3\x80\x80" "7\xEF\xBB\xBF"), 7);  // U+3000, U+FEFF
  EXPECT_EQ(Parse("\xE2\x80\xA9" "8"), 8);               // U+2029
  EXPECT_TRUE(std::isnan(Parse("\xC2\x85" "7")));        // U+0085
}

TEST(NumberGrammar, TextsThatAreNot) {
  // Sign is refused before hex (-0x10), and case matters for Infinity. Trailing characters, NaN,
  // inf and a lone lead byte all fail.
  const char* texts[] = {"4 2", "0x",  "0xg", "0x1g",     "1X5",       "infinity", "Infinity1", "-Infinityx",
                         "1e",  "1e+", ".",   "-",        "+x",        "-inf",     "-0x10",     "NaN",
                         "Inf", "12px", "abc", "1.2.3",   "\xC3"};
  for (const char* t : texts) EXPECT_TRUE(std::isnan(Parse(t))) << "'" << t << "'";
  uint64_t bits;
  double nan = Parse("abc");
  std::memcpy(&bits, &nan, sizeof bits);
  // isnan would accept any NaN, so the bits are compared to pin the single pattern a failed parse
  // returns.
  EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
}

TEST(NumberGrammar, ConversionsByKind) {
  // out starts at 99, so a conversion that did nothing would show. null gives 0, undefined gives
  // NaN and true gives real 1. 2^53+1 lies exactly between 2^53 and 2^53+2, and rounding to even
  // picks 2^53.
  RValue out = RValue_Real(99);
  RValue null;
  null.v64 = 0;
  null.flags = 0;
  null.kind = VALUE_NULL;
  ASSERT_EQ(JS_ToNumber(&out, &null), JS_OK);
  EXPECT_EQ(out.val, 0);
  RValue undefined;
  RValue_SetUndefined(&undefined);
  JS_ToNumber(&out, &undefined);
  EXPECT_TRUE(std::isnan(out.val));
  RValue t = RValue_Bool(true);
  JS_ToNumber(&out, &t);
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, 1);
  RValue big = RValue_Int64((int64_t(1) << 53) + 1);
  JS_ToNumber(&out, &big);
  EXPECT_EQ(out.val, 9007199254740992.0);
  // Kinds with no number leave the result as it was.
  RValue ptr;
  ptr.v64 = 0;
  ptr.flags = 0;
  ptr.kind = VALUE_PTR;
  out = RValue_Real(5);
  // A kind with no number still reports JS_OK and leaves out at 5.
  EXPECT_EQ(JS_ToNumber(&out, &ptr), JS_OK);
  EXPECT_EQ(out.val, 5);
}

TEST(NumberGrammar, IntegerForms) {
  struct Case {
    double in;
    double int32, uint32, uint16, integer;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0, 0, 2147483648.0},
      {4294967295.0, -1, 4294967295.0, 65535, 4294967295.0},
      {-0.5, 0, 0, 0, -0.0},
      {1e20, 0, 0, 0, 1e20},
      {-1, -1, 4294967295.0, 65535, -1},
      {4294967301.0, 5, 5, 5, 4294967301.0},
      {65537.9, 65537, 65537, 1, 65537},
      {-2.7, -2, 4294967294.0, 65534, -2},
      {-INFINITY, 0, 0, 0, -INFINITY},
      {NAN, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RValue in = RValue_Real(c.in), out;
    ASSERT_EQ(JS_ToInt32(&out, &in), JS_OK);
    EXPECT_EQ(out.val, c.int32) << c.in;
    JS_ToUint32(&out, &in);
    EXPECT_EQ(out.val, c.uint32) << c.in;
    JS_ToUint16(&out, &in);
    EXPECT_EQ(out.val, c.uint16) << c.in;
    EXPECT_EQ(JS_ToInteger(&in), c.integer) << c.in;
  }
}

// The returned pointer ends the text, which is copied by length rather than read to a terminator.
// size is passed apart from the 256-byte array so tests can act out smaller buffers.
std::string Text(double v, int32_t digits = 0, int32_t size = 256) {
  char buffer[256];
  char* end = JS_NumberToText(buffer, v, digits, size);
  return end ? std::string(buffer, size_t(end - buffer)) : "<null>";
}

TEST(NumberText, ShortestDigitsLaidOut) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456789012345680000.0, "123456789012345680000"},
      {-1.5, "-1.5"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e21, "1e+21"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {123.45, "123.45"},
      {1e20, "100000000000000000000"},
      {1.5e21, "1500000000000000000000"},
      {1.2345e25, "1.2345e+25"},
      {NAN, "NaN"},
      {-INFINITY, "-Infinity"},
      {42, "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.v), c.text);
  // digits rounds to that many significant figures: 2/3 to three is 0.667. 1234.5 to two is 12,
  // with zeros filling up to the decimal point.
  EXPECT_EQ(Text(2.0 / 3, 3), "0.667");
  EXPECT_EQ(Text(1234.5, 2), "1200");
}

TEST(NumberText, SmallBuffersGiveNull) {
  EXPECT_EQ(Text(1.5, 0, 9), "<null>");
  EXPECT_EQ(Text(1.5, 5, 14), "<null>");
  char buffer[32];
  const char digits[] = "12345";
  // Fewer than k + 6 bytes: null even when the text itself would fit.
  EXPECT_EQ(JS_FormatDigits(buffer, digits, digits + 5, 5, false, 10), nullptr);
  // The fourth argument places the point so the value is 0.12345 times ten to that power. 5 gives
  // 12345, and -10 gives 1.2345e-11.
  char* end = JS_FormatDigits(buffer, digits, digits + 5, 5, false, 11);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(buffer, "12345");
  EXPECT_EQ(JS_FormatDigits(buffer, digits, digits + 5, -10, true, 11), nullptr) << "'-1.2345e-11' does not fit";
}

// The largest double lies between 2^1023 and 2^1024, so it needs 1024 binary digits, and
// JS_RADIX_BUFFER must hold them. The fraction routine writes only the digits after the point, so
// 0.5 in base 2 is "1". An 8-byte buffer caps the base-3 expansion of 0.1 at 7 digits plus the
// terminator.
TEST(NumberText, RadixDigitsAndCharacterTests) {
  char out[JS_RADIX_BUFFER];
  JS_NumberToRadixInteger(255, 16, out);
  EXPECT_STREQ(out, "ff");
  JS_NumberToRadixInteger(0, 2, out);
  EXPECT_STREQ(out, "0");
  JS_NumberToRadixInteger(1.7976931348623157e308, 2, out);
  EXPECT_EQ(std::strlen(out), 1024u);
  JS_NumberToRadixFraction(0.5, 2, out, sizeof out);
  EXPECT_STREQ(out, "1");
  JS_NumberToRadixFraction(0.1, 3, out, 8);
  EXPECT_EQ(std::strlen(out), 7u) << "bounded by the buffer";
  // 'Z' is worth 35, which is valid in radix 36 but not in radix 35, where digits stop at 34.
  // Radix 0 accepts nothing.
  EXPECT_EQ(JS_DigitValue('Z', 36), 35);
  EXPECT_EQ(JS_DigitValue('Z', 35), -1);
  EXPECT_EQ(JS_DigitValue('7', 0), -1);
  EXPECT_TRUE(JS_IsDigitInRadix('f', 16));
  EXPECT_FALSE(JS_IsDigitInRadix('g', 16));
  for (uint32_t c : {0x20u, 0x09u, 0x0Bu, 0xA0u, 0x2028u, 0x2029u, 0xFEFFu, 0x3000u, 0x1680u, 0xE000u, 0x0903u})
    EXPECT_TRUE(JS_IsWhiteSpace(c)) << std::hex << c;
  for (uint32_t c : {0x85u, 0x41u, 0x00u, 0x4E00u, 0xA1u}) EXPECT_FALSE(JS_IsWhiteSpace(c)) << std::hex << c;
}

}  // namespace
