/*
 * Tests the core support routines: numeric conversion and checked integer division, UTF-8 walking,
 * decoding, comparing and searching, and Base64. It also covers legacy hash newlines, line
 * splitting and CSV, StringBuilder and string helpers, the CHashMap and Hash maps, threads with a
 * mutex, the timer on a virtual clock, and the pointer array. Most tests run a table of cases.
 * Both map types are also driven by ChurnAgainstReference, which replays a seeded run of inserts
 * and deletes against std::map. Tests that change globals (console format, the main-thread flag,
 * the time source) set them back before returning. Text handed out by these routines is released
 * with MemoryManager::Free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/console.h"
#include "core/hashmap.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/ptr_array.h"
#include "core/string_builder.h"
#include "core/text_lines.h"
#include "core/threads.h"
#include "core/timer.h"
#include "core/utf8.h"
#include "core/value.h"
#include "os/time.h"

// Both truncations cut toward zero while the value fits. Out of range, NaN and infinity all give
// the type's minimum: 2147483648.0 gives INT32_MIN, and 9.3e18, above INT64_MAX, gives INT64_MIN.
TEST(Numeric, ConversionsFollowTheMachineRules) {
  struct Case { double d; int32_t i32; int64_t i64; } cases[] = {
      {-3.7, -3, -3}, {2147483647.9, INT32_MAX, 2147483647}, {2147483648.0, INT32_MIN, 2147483648ll},
      {-2147483648.9, INT32_MIN, -2147483648ll}, {-2147483649.0, INT32_MIN, -2147483649ll}, {NAN, INT32_MIN, INT64_MIN},
      {INFINITY, INT32_MIN, INT64_MIN}, {9.3e18, INT32_MIN, INT64_MIN}, {-9223372036854775808.0, INT32_MIN, INT64_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TruncToInt32(c.d), c.i32) << c.d;
    EXPECT_EQ(TruncToInt64(c.d), c.i64) << c.d;
  }
  // Ties go to the even neighbour (0.5 to 0, 2.5 to 2, -2.5 to -2, -0.5 to -0), and other values
  // go to the nearest.
  struct Round { double in, out; } rounds[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0.0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.5, -2}};
  for (const Round& r : rounds) EXPECT_EQ(RoundHalfEven(r.in), r.out) << r.in;
  EXPECT_EQ(DoubleToFloat(1e39), INFINITY);
  EXPECT_EQ(DoubleToFloat(-1e39), -INFINITY);
  EXPECT_EQ(DoubleToFloat(3.4028235e38), 3.4028235e38f);
  int32_t q = 0;
  // INT32_MIN / -1 is reported as overflow rather than computed. The matching remainder is simply
  // 0. A remainder takes the dividend's sign (-7 mod 2 is -1). WrapMul32 keeps the low 32 bits:
  // INT32_MAX times 2 is 4294967294, which reads as -2.
  EXPECT_EQ(Int32_Div(INT32_MIN, -1, &q), kIntDivOverflow);
  EXPECT_EQ(Int32_Div(1, 0, &q), kIntDivByZero);
  EXPECT_EQ(Int32_Mod(INT32_MIN, -1, &q), kIntDivOk);
  EXPECT_EQ(q, 0);
  EXPECT_EQ(Int32_Mod(-7, 2, &q), kIntDivOk);
  EXPECT_EQ(q, -1);
  int64_t q64 = 0;
  EXPECT_EQ(Int64_Mod(5, 0, &q64), kIntDivByZero);
  EXPECT_EQ(Int64_Div(INT64_MIN, -1, &q64), kIntDivOverflow);
  EXPECT_EQ(WrapMul32(INT32_MAX, 2), -2);
}

// Utf8Decode returns one 16-bit code and moves the pointer past its bytes. Utf8Encode writes one
// to three bytes, 0x7FF being the largest two-byte code.
TEST(Utf8, DecodesEncodesAndCounts) {
  const char text[] = "a\xC3\xA9\xE2\x82\xAC";  // a, e acute, euro
  const char* p = text;
  EXPECT_EQ(Utf8Decode(&p), 'a');
  EXPECT_EQ(Utf8Decode(&p), 0xE9);
  EXPECT_EQ(Utf8Decode(&p), 0x20AC);
  EXPECT_EQ(*p, '\0');
  EXPECT_EQ(Utf8Length("\xC3\xA9\xE2\x82\xAC"), 2);
  char out[8] = {};
  char* w = out;
  for (uint16_t c : {uint16_t('z'), uint16_t(0x7FF), uint16_t(0xFFFF)}) Utf8Encode(&w, c);
  EXPECT_STREQ(out, "z\xDF\xBF\xEF\xBF\xBF");
  // A four-byte form reads as three bytes, as the engine always has.
  const char four[] = "\xF0\x9F\x98\x80";
  p = four;
  Utf8Decode(&p);
  EXPECT_EQ(p, four + 3);
}

// Each text ends in the middle of a character. Decoding must give the replacement code and stop on
// the terminator instead of passing it.
TEST(Utf8, MalformedTextNeverReadsPastTheTerminator) {
  const char* cut[] = {"\xC3", "\xE2\x82", "\xE2", "ab\xF0"};
  for (const char* s : cut) {
    const char* p = s;
    uint16_t last = 0;
    while (*p) last = Utf8Decode(&p);
    EXPECT_EQ(last, UTF8_REPLACEMENT) << s;
    EXPECT_EQ(*p, '\0');
    EXPECT_LE(p, s + std::strlen(s));
  }
  // A three-byte lead with only one continuation still counts as one character.
  EXPECT_EQ(Utf8Length("\xE2\x82"), 1);
  EXPECT_EQ(Utf8CompareNoCase("ab\xC3", "AB\xC3"), 0);
  const char* hay = "x\xE2";
  // A cut lead byte is found where it stands whole as its own character.
  EXPECT_EQ(Utf8FindString(hay, "\xE2"), hay + 1);
}

// The one walk over a text's characters: a lead takes only the
// continuation bytes that follow it, a stray continuation byte stands
// alone, and only the terminator ends the text.
TEST(Utf8, EveryCharacterEndsWhereItsOwnBytesDo) {
  // The whole walk uses Utf8CharBytes and the sixteen walk Utf8CharBytes16. In this table they
  // part only at the first four-byte lead with three continuations, where the 16-bit walk takes
  // three bytes and leaves the fourth alone. The two counting routines must agree with these
  // walks.
  struct Case {
    const char* text;
    std::vector<int32_t> whole, sixteen;  // character sizes of each walk
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC", {1, 2, 3}, {1, 2, 3}},
      {"\x80" "a", {1, 1}, {1, 1}},
      {"\xBF\xA0" "ab", {1, 1, 1, 1}, {1, 1, 1, 1}},
      {"\xC3" "a", {1, 1}, {1, 1}},
      {"\xE2\x82" "a", {2, 1}, {2, 1}},
      {"\xE2" "a\x82", {1, 1, 1}, {1, 1, 1}},
      {"\xC0\x80" "z", {2, 1}, {2, 1}},
      {"\xE0\x80\x80" "z", {3, 1}, {3, 1}},
      {"\xF0\x9F\x98\x80" "z", {4, 1}, {3, 1, 1}},
      {"\xF0\x80\x80\x80" "z", {3, 1, 1}, {3, 1, 1}},
      {"\xF8\x80\x80\x80", {3, 1}, {3, 1}},
      {"\xC3\xA9\xA9", {2, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    std::vector<int32_t> whole, sixteen;
    // Each step advances by the size just pushed, so a size of 0 on a non-empty text would never
    // end. The walks also show every size here is positive.
    for (const char* p = c.text; *p; p += whole.back()) whole.push_back(Utf8CharBytes(p));
    for (const char* p = c.text; *p; p += sixteen.back()) sixteen.push_back(Utf8CharBytes16(p));
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(sixteen, c.sixteen);
    EXPECT_EQ(Utf8CharLength(c.text), int32_t(c.whole.size()));
    EXPECT_EQ(Utf8Length(c.text), int32_t(c.sixteen.size()));
  }
  EXPECT_EQ(Utf8CharBytes(""), 0);
  // A stray or cut-short character reads as U+FFFD, never as a neighbour.
  const char stray[] = "\x80" "a";
  const char* p = stray;
  EXPECT_EQ(Utf8Decode(&p), UTF8_REPLACEMENT);
  EXPECT_EQ(Utf8Decode(&p), 'a');
  // Only the terminator reads as 0, in both readings.
  for (const char* zero : {"\xC0\x80" "z", "\xE0\x80\x80" "z", "\xF0\x80\x80" "z"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(zero)));
    p = zero;
    EXPECT_EQ(Utf8Decode(&p), UTF8_REPLACEMENT);
    EXPECT_EQ(Utf8Decode(&p), 'z');
    p = zero;
    // Utf8DecodeChar returns a 32-bit code and takes the whole form in one step, leaving p on 'z'.
    EXPECT_EQ(Utf8DecodeChar(&p), uint32_t(UTF8_REPLACEMENT));
    EXPECT_EQ(*p, 'z');
  }
}

// CompareN stops after n bytes or at a shared terminator. In hay, the e acute spans bytes 3 and 4
// and a space follows, so "au" starts at byte 6. An empty needle matches at the start.
TEST(Utf8, ComparesAndSearches) {
  EXPECT_EQ(Utf8CompareNoCase("Hello", "hELLO"), 0);
  EXPECT_LT(Utf8CompareNoCase("abc", "abd"), 0);
  EXPECT_EQ(Utf8CompareN("abcdef", "abcxyz", 3), 0);
  EXPECT_NE(Utf8CompareN("abcdef", "abcxyz", 4), 0);
  EXPECT_EQ(Utf8CompareN("ab", "ab", 10), 0);
  const char* hay = "caf\xC3\xA9 au lait";
  EXPECT_EQ(Utf8FindString(hay, "au"), hay + 6);
  EXPECT_EQ(Utf8FindString(hay, "\xC3\xA9"), hay + 3);
  EXPECT_EQ(Utf8FindString(hay, "the"), nullptr);
  EXPECT_EQ(Utf8FindString(hay, ""), hay);
  // Bytes, not readings: overlong and stray forms are no look-alikes.
  EXPECT_NE(Utf8CompareNoCase("\xC1\x81", "a"), 0);
  EXPECT_NE(Utf8CompareN("\xC1\xA1" "b", "ab", 2), 0);
  EXPECT_EQ(Utf8FindString("\xC1\xA1", "a"), nullptr);
  // A needle made of one byte from inside a whole character never matches partway into that
  // character. A stray byte is its own character, so the search goes on past it.
  EXPECT_EQ(Utf8FindString("\xC3\xA9", "\xA9"), nullptr);
  EXPECT_EQ(Utf8FindString("\xC3\xA9", "\xC3"), nullptr);
  const char* stray = "\x80" "a";
  EXPECT_EQ(Utf8FindString(stray, "a"), stray + 1);
  const uint16_t wide[] = {'H', 0x141, 'i', 0};
  // WideToNarrow and GetEnvironmentVariableUTF8 return blocks the caller frees. An unset variable
  // gives null.
  char* narrow = WideToNarrow(wide);
  EXPECT_STREQ(narrow, "HAi");
  MemoryManager::Free(narrow);
  setenv("GG_TEST_VARIABLE", "value", 1);
  char* env = GetEnvironmentVariableUTF8("GG_TEST_VARIABLE");
  EXPECT_STREQ(env, "value");
  MemoryManager::Free(env);
  EXPECT_EQ(GetEnvironmentVariableUTF8("GG_TEST_VARIABLE_NOT_SET"), nullptr);
}

// The matches of a needle are every character start where its bytes stand
// whole, in order, overlapping ones included: the same as trying each
// character start in turn, over texts of stray, cut, overlong, surrogate and
// five- and six-byte forms.
TEST(Utf8, MatchesAreEveryCharacterStartWhereTheNeedleStandsWhole) {
  // Texts of up to 11 bytes are drawn from this byte set. Half the needles are cut out of the
  // text, where substr may shorten them at the end, and the rest are random. Every character start
  // is tried by brute force with Utf8StandsAt. Utf8Matches must list the same starts in the same
  // order, and Utf8FindString must return the first.
  const unsigned char bytes[] = {'a', 'b', '/', 0x80, 0x8F, 0x90, 0xA0, 0xBF, 0xC0, 0xC3, 0xE0, 0xED, 0xF0, 0xF4, 0xF8, 0xFE, 0xFF};
  uint32_t seed = 84;
  // This is a linear congruential step. The shift drops the low bits, whose periods are short.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 20000; ++round) {
    std::string text, needle;
    for (uint32_t i = 0, n = next() % 12; i < n; ++i) text += char(bytes[next() % sizeof bytes]);
    if (!text.empty() && next() % 2) needle = text.substr(next() % text.size(), 1 + next() % 4);
    else for (uint32_t i = 0, n = 1 + next() % 4; i < n; ++i) needle += char(bytes[next() % sizeof bytes]);
    std::vector<const char*> tried, found;
    for (const char* at = text.c_str(); *at; at += Utf8CharBytes(at))
      if (Utf8StandsAt(at, needle.c_str(), needle.size())) tried.push_back(at);
    Utf8Matches matches(text.c_str(), needle.c_str());
    while (const char* at = matches.Next()) found.push_back(at);
    ASSERT_EQ(found, tried) << testing::PrintToString(needle) << " in " << testing::PrintToString(text);
    EXPECT_EQ(Utf8FindString(text.c_str(), needle.c_str()), tried.empty() ? nullptr : tried.front());
  }
  // An empty needle matches once, at the start, and then the matches run out.
  Utf8Matches empty("ab", "");
  EXPECT_NE(empty.Next(), nullptr);
  EXPECT_EQ(empty.Next(), nullptr);
}

// A search reads a long text once whatever the needle: a needle that
// matches all but its last byte at every start, and one that matches
// everywhere, over a megabyte.
TEST(Utf8, SearchingALongTextWithALongNeedleReadsTheTextOnce) {
  const std::string text(1 << 20, 'a');
  const std::string almost = std::string(9999, 'a') + "b";
  const std::string every(10000, 'a');
  EXPECT_EQ(Utf8FindString(text.c_str(), almost.c_str()), nullptr);
  Utf8Matches matches(text.c_str(), every.c_str());
  size_t n = 0;
  while (matches.Next()) ++n;
  // With 2^20 'a's and a 10000-byte needle, every start up to 1048576 - 10000 matches, giving
  // 1038577.
  EXPECT_EQ(n, text.size() - every.size() + 1);
  // Three-byte characters and a needle that stands at every byte but a
  // character start.
  std::string threes;
  for (int i = 0; i < 300000; ++i) threes += "\xE0\x80\x80";
  // The needle begins one byte into a three-byte character. Its bytes line up everywhere except at
  // a character start, so nothing is found.
  const std::string inside = threes.substr(1, 9999);
  EXPECT_EQ(Utf8FindString(threes.c_str(), inside.c_str()), nullptr);
}

// Encoding pads with '=' to a multiple of four. Decoding returns the byte count and stops at the
// first character outside the alphabet.
TEST(Base64, EncodesWithFillAndDecodesUpToTheFirstStranger) {
  struct Case { const char* plain; const char* coded; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    char out[32];
    Base64Encode(reinterpret_cast<const uint8_t*>(c.plain), int32_t(std::strlen(c.plain)), out);
    EXPECT_STREQ(out, c.coded);
    uint8_t back[32] = {};
    EXPECT_EQ(Base64Decode(c.coded, 32, back, nullptr), int32_t(std::strlen(c.plain)));
    EXPECT_STREQ(reinterpret_cast<char*>(back), c.plain);
  }
  uint8_t back[32] = {};
  EXPECT_EQ(Base64Decode("Zm9v\nYmFy", 32, back, nullptr), 3);  // a line break ends the data
  EXPECT_EQ(Base64Decode("Zm9vYmFy", 4, back, nullptr), 3);     // at most size - 1 bytes
  EXPECT_EQ(Base64Decode("Zm9v", 0, back, nullptr), 0);
}

// '#' becomes '\r' and a backslash before '#' keeps a literal '#'; the result is the new length.
// For example, "\\##" becomes "#\r", length 2. In the new format the text is left alone and its
// length returned, and null gives 0.
TEST(TextLines, HashNewlinesInLegacyTexts) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"a#b", "a\rb"}, {"a\\#b", "a#b"}, {"##", "\r\r"}, {"plain", "plain"}, {"\\##", "#\r"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(ConvertHashNewlines(buffer.data()), int32_t(std::strlen(c.out)));
    EXPECT_STREQ(buffer.c_str(), c.out);
  }
  g_ConsoleSettings.newFormat = true;
  std::string kept = "a#b";
  EXPECT_EQ(ConvertHashNewlines(kept.data()), 3);
  EXPECT_EQ(kept, "a#b");
  g_ConsoleSettings.newFormat = false;
  EXPECT_EQ(ConvertHashNewlines(nullptr), 0);
}

// A final line without a break still counts, and a trailing break adds no line. Both "\r\n" and
// "\r" each end one line. Empty lines appear as null entries in the split table. SplitLines writes
// terminators into its buffer, so each case splits a writable copy, and the table is freed through
// MemoryManager.
TEST(TextLines, CountAndSplitKeepTheLastUnterminatedLine) {
  struct Case { const char* text; std::vector<const char*> lines; } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"a\r\rb", {"a", nullptr, "b"}},
      {"a\n\nb\n", {"a", nullptr, "b"}},
      {"single", {"single"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountLines(c.text), int32_t(c.lines.size())) << c.text;
    std::string buffer = c.text;
    char** lines = SplitLines(buffer.data(), CountLines(c.text));
    ASSERT_NE(lines, nullptr);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (c.lines[i]) {
        EXPECT_STREQ(lines[i], c.lines[i]) << c.text << " line " << i;
      } else {
        EXPECT_EQ(lines[i], nullptr) << c.text << " line " << i;
      }
    }
    MemoryManager::Free(lines);
  }
  EXPECT_EQ(CountLines(""), 0);
  EXPECT_EQ(CountLines(nullptr), 0);
  std::string buffer = "a\nb\nc";
  // A zero line count gives no table at all.
  char** two = SplitLines(buffer.data(), 2);  // a short table takes the first lines only
  EXPECT_STREQ(two[1], "b");
  MemoryManager::Free(two);
  EXPECT_EQ(SplitLines(buffer.data(), 0), nullptr);
}

// A doubled quote inside quotes is one quote. A quote not followed by a comma stays in the field.
// An open quote runs to the end, a trailing '\r' is dropped, and an empty line is one empty field.
// The captureless lambda converts to the callback pointer, and the vector travels as user data.
TEST(TextLines, CsvFieldsHonourQuotes) {
  struct Case { const char* line; std::vector<std::string> fields; } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
      {"\"a\"b\",c", {"a\"b", "c"}},
      {",", {"", ""}},
      {"", {""}},
      {"\"open", {"open"}},
      {"last\r", {"last"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    int32_t n = Csv_SplitLine(c.line, [](void* user, int32_t, const char* text) {
      static_cast<std::vector<std::string>*>(user)->push_back(text);
    }, &got);
    EXPECT_EQ(n, int32_t(c.fields.size())) << c.line;
    EXPECT_EQ(got, c.fields) << c.line;
    EXPECT_EQ(CountCsvFields(c.line), n) << c.line;
  }
}

// Append(nullptr) adds nothing, and a real is written with two decimals. AppendFormat returns the
// full length afterwards: 8 + 5002 + 1 = 5011. Reserve leaves room for the text and a terminator,
// and the caller must raise length itself. Free clears both data and length.
TEST(StringBuilderTest, AppendsGrowAndFormat) {
  StringBuilder sb;
  EXPECT_STREQ(sb.Text(), "");
  sb.Append("x");
  sb.Append(nullptr);
  sb.AppendInt(-42);
  RValue v = RValue_Real(1.5);
  sb.AppendValue(&v);
  EXPECT_STREQ(sb.Text(), "x-421.50");
  std::string longText(5000, 'q');
  EXPECT_EQ(StringBuilder_AppendFormat(&sb, "[%s]%d", longText.c_str(), 7), 8 + 5002 + 1);
  EXPECT_EQ(std::string(sb.Text()), "x-421.50[" + longText + "]7");
  char* at = sb.Reserve(3);
  std::memcpy(at, "abc", 4);
  sb.length += 3;
  EXPECT_EQ(std::strlen(sb.Text()), size_t(sb.length));
  sb.Free();
  EXPECT_EQ(sb.data, nullptr);
  EXPECT_EQ(sb.length, 0);

  StringBuilder tiny;  // the smallest first request still has room for the terminator
  tiny.Append("a");
  EXPECT_STREQ(tiny.Text(), "a");
  tiny.Free();
}

// A null side of StrConcat counts as empty, and both null gives null. StrNLen stops at its bound,
// so four unterminated bytes give 4.
TEST(StringRoutines, ConcatAndBoundedLength) {
  char* both = StrConcat("ab", "cd");
  EXPECT_STREQ(both, "abcd");
  char* left = StrConcat("ab", nullptr);
  EXPECT_STREQ(left, "ab");
  EXPECT_EQ(StrConcat(nullptr, nullptr), nullptr);
  MemoryManager::Free(both);
  MemoryManager::Free(left);
  char bytes[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(StrNLen(bytes, 4), 4);
  EXPECT_EQ(StrNLen("ab", 10), 2);
}

TEST(CHashMapTest, StoresEveryKeyIncludingOnesThatShareAHash) {
  CHashMap<int32_t, int32_t> map(8);
  // -1 hashes to 0 (the empty mark) and 5 | 0x80000000 shares its hash with 5.
  const int32_t keys[] = {-1, 5, int32_t(5u | 0x80000000u), 0, 7, INT32_MAX, INT32_MIN};
  for (int32_t k : keys) map.Insert(k, k / 2 + 1);
  EXPECT_EQ(map.Count(), 7);
  for (int32_t k : keys) {
    ASSERT_NE(map.Find(k), nullptr) << k;
    EXPECT_EQ(*map.Find(k), k / 2 + 1) << k;
  }
  EXPECT_EQ(map.Find(6), nullptr);
  // Inserting an existing key replaces its value and leaves the count unchanged.
  map.Insert(5, 99);
  EXPECT_EQ(*map.Find(5), 99);
  EXPECT_EQ(map.Count(), 7);
  // Delete reports whether the key was there. A key sharing a hash with 5 is still found
  // afterwards.
  EXPECT_TRUE(map.Delete(-1));
  EXPECT_FALSE(map.Delete(-1));
  EXPECT_EQ(map.Find(-1), nullptr);
  EXPECT_EQ(*map.Find(int32_t(5u | 0x80000000u)), int32_t(5u | 0x80000000u) / 2 + 1);
}

// Random inserts and deletes of keys in [base, base + range) (an insert
// where the step's bits under insertMask are set), each delete's answer
// checked against a reference map; then every key of the reference is found
// with its value.
template <typename Map>
void ChurnAgainstReference(Map& map, std::map<int32_t, int32_t>& reference, uint32_t seed, int count, int32_t base,
                           int32_t range, uint32_t insertMask) {
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // seed >> 8 is below 2^24, so the int32 is non-negative and the remainder falls in [0, range).
    const int32_t key = int32_t(seed >> 8) % range + base;
    if (seed & insertMask) {
      map.Insert(key, i);
      reference[key] = i;
    } else {
      // erase returns how many keys it removed, so the map's Delete must say true exactly when the
      // reference held the key.
      ASSERT_EQ(map.Delete(key), reference.erase(key) == 1) << key;
    }
  }
  EXPECT_EQ(map.Count(), int32_t(reference.size()));
  for (const auto& [key, value] : reference) ASSERT_EQ(*map.Find(key), value) << key;
}

TEST(CHashMapTest, MatchesAReferenceMapThroughGrowthAndDeletion) {
  CHashMap<int32_t, int32_t> map;
  std::map<int32_t, int32_t> reference;
  // Keys fall in [-1500, 1500), and mask 0x10000 makes about half the steps inserts.
  // HasFatalFailure is checked because an ASSERT in the helper only returns from the helper.
  ChurnAgainstReference(map, reference, 12345, 20000, -1500, 3000, 0x10000);
  if (HasFatalFailure()) return;
  std::map<int32_t, int32_t> walked;
  // GetNth numbers the live entries from 0 to Count - 1, each appearing once, and any index
  // outside that range gives null.
  for (int32_t n = 0; n < map.Count(); ++n) {
    int32_t key = 0;
    int32_t* value = map.GetNth(n, &key);
    ASSERT_NE(value, nullptr);
    walked[key] = *value;
  }
  EXPECT_EQ(walked, reference);
  EXPECT_EQ(map.GetNth(map.Count(), nullptr), nullptr);
  EXPECT_EQ(map.GetNth(-1, nullptr), nullptr);
}

TEST(CHashMapTest, TextKeysHashWithMurmur3AndBit31Cleared) {
  // Published MurmurHash3 x86 32-bit values with seed 0.
  const std::pair<const char*, uint32_t> vectors[] = {
      {"", 0u}, {"hello", 0x248bfa47u}, {"The quick brown fox jumps over the lazy dog", 0x2e4ff723u}};
  for (const auto& [text, hash] : vectors) {
    EXPECT_EQ(MurmurHash3_String(text), hash) << text;
    EXPECT_EQ(HashMap_HashKey(text), hash & 0x7FFFFFFFu) << text;
  }
  // A null text hashes to 0.
  EXPECT_EQ(MurmurHash3_String(nullptr), 0u);
  // A text key's home entry is its hash masked by the table: "hello" lands
  // on entry 0x47 & 127 of a fresh 128-entry map.
  CHashMap<const char*, int32_t> map(128);
  map.Insert("hello", 1);
  EXPECT_EQ(map.FindIndex("hello"), int32_t(0x248bfa47u & 127u));
}

// Text keys compare by content, so a different pointer to "gamma" finds it. The iterator visits
// each remaining node once, so the sum leaves out beta's 1. After the last node the bucket is -1,
// and an empty map begins with null.
TEST(HashTest, TextKeysAndIterationOverEveryNode) {
  Hash<const char*, int> map(4);
  const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  for (int i = 0; i < 6; ++i) map.Insert(names[i], i);
  std::string copy = "gamma";  // a different pointer to the same text
  EXPECT_EQ(*map.Find(copy.c_str()), 2);
  EXPECT_TRUE(map.Delete("beta"));
  EXPECT_EQ(map.Find("beta"), nullptr);
  Hash<const char*, int>::Iterator it;
  int seen = 0, sum = 0;
  for (int* v = map.IteratorBegin(&it); v; v = Hash<const char*, int>::IteratorNext(&it)) {
    ++seen;
    sum += *v;
  }
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(sum, 0 + 2 + 3 + 4 + 5);
  EXPECT_EQ(it.bucket, -1);
  Hash<int32_t, int> empty;
  Hash<int32_t, int>::Iterator none;
  EXPECT_EQ(empty.IteratorBegin(&none), nullptr);
}

// The id map of the instances: keys added and deleted in any order are
// found while its buckets grow (a room of 100,000 instances looks each up
// in a chain of a few nodes, not of hundreds).
TEST(HashTest, MatchesAReferenceMapWhileItsBucketsGrow) {
  Hash<int32_t, int32_t> map(512);
  std::map<int32_t, int32_t> reference;
  // Mask 0x30000 inserts when either bit is set, about three steps in four, so the 40000-key range
  // fills and the buckets must grow.
  ChurnAgainstReference(map, reference, 777, 60000, 100000, 40000, 0x30000);
  if (HasFatalFailure()) return;
  for (int32_t key = 100000; key < 140000; key += 7)
    if (!reference.count(key)) {
      ASSERT_EQ(map.Find(key), nullptr) << key;
    }
  // At least one bucket per two entries keeps the average chain at two nodes or fewer.
  EXPECT_GE(map.BucketCount(), map.Count() / 2);
  Hash<int32_t, int32_t>::Iterator it;
  int32_t walked = 0;
  for (int32_t* v = map.IteratorBegin(&it); v; v = Hash<int32_t, int32_t>::IteratorNext(&it)) ++walked;
  EXPECT_EQ(walked, map.Count());
}

// The worker counts under the mutex until quitRequested is set. The main thread waits until it has
// seen three increments. userData carries the shared struct, and the captureless lambda converts
// to the thread function.
TEST(Threads, AWorkerRunsSeesItsDataAndStopsWhenAsked) {
  struct Shared {
    Mutex lock{"TestMutex"};
    int counter = 0;
  } shared;
  Thread t;
  Thread_Construct(&t);
  ASSERT_TRUE(Thread_Start(&t, [](Thread* self) -> int32_t {
    auto* s = static_cast<Shared*>(self->userData);
    while (!self->quitRequested) {
      s->lock.Lock();
      ++s->counter;
      s->lock.Unlock();
      Thread_Sleep(1);
    }
    return TLS_IsMainThread() ? 1 : 0;
  }, &shared, nullptr));
  // The main-thread flag is held per thread, as the check after Join shows. It is cleared at the
  // end for later tests.
  TLS_SetMainThread(true);
  while (true) {
    shared.lock.Lock();
    int seen = shared.counter;
    shared.lock.Unlock();
    if (seen >= 3) break;
    Thread_Sleep(1);
  }
  // The worker sees the request on its next pass; Join waits for it and running drops to 0.
  t.quitRequested = 1;
  Thread_Join(&t);
  EXPECT_EQ(t.running, 0);
  EXPECT_TRUE(TLS_IsMainThread());
  Thread_Destroy(&t);
  TLS_SetMainThread(false);
}

// Four workers each run 50 rounds of 256 blocks of 8 to 263 bytes, mixing pool classes and the
// heap. Each checks the last byte at 7 + i, so an overlap with another block or thread would show.
TEST(Threads, TheAllocatorServesSeveralThreadsAtOnce) {
  std::atomic<int> failures{0};
  auto work = [](Thread* self) -> int32_t {
    auto* bad = static_cast<std::atomic<int>*>(self->userData);
    void* blocks[256];
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 256; ++i) {
        blocks[i] = MemoryManager::Alloc(size_t(8 + i), __FILE__, __LINE__, false);
        std::memset(blocks[i], i, size_t(8 + i));
      }
      for (int i = 0; i < 256; ++i) {
        if (static_cast<uint8_t*>(blocks[i])[7 + i] != uint8_t(i)) ++*bad;
        MemoryManager::Free(blocks[i]);
      }
    }
    return 0;
  };
  Thread threads[4];
  for (Thread& t : threads) {
    Thread_Construct(&t);
    ASSERT_TRUE(Thread_Start(&t, work, &failures, nullptr));
  }
  for (Thread& t : threads) Thread_Destroy(&t);
  EXPECT_EQ(failures.load(), 0);
}

// The virtual clock counts sleeps instead of waiting. The margin is in milliseconds: 5000 µs lies
// within 10 ms and is all polled, while 25000 µs sleeps 15000 and polls the last 10000. A
// 10,000,000 request stops at three seconds, overshooting by less than two poll steps.
TEST(TimerTest, SleepsOnlyBeyondTheMarginAndCapsAtThreeSeconds) {
  os::VirtualTimeSource clock;
  os::SetTimeSource(&clock);
  InitTimer();
  g_SleepMargin = 10;
  Timer_SleepMicroseconds(5000);
  EXPECT_EQ(clock.TotalSlept(), 0);  // all of it polled
  int64_t start = Timer_GetMicroseconds();
  Timer_SleepMicroseconds(25000);
  EXPECT_EQ(clock.TotalSlept(), 15000);
  EXPECT_GE(Timer_GetMicroseconds() - start, 25000);
  start = Timer_GetMicroseconds();
  Timer_Sleep(10'000'000);
  EXPECT_LT(Timer_GetMicroseconds() - start, 3'000'000 + 2 * os::VirtualTimeSource::kPollStep);
  EXPECT_GE(Timer_GetMicroseconds() - start, 3'000'000);
  os::SetTimeSource(nullptr);
}

// Add fills the first null slot before growing, and it grows by the step of 2 (length 2 becomes
// 4); used counts filled slots. GetAt out of range gives null. SetLength cuts or pads with nulls,
// and length 0 frees the items.
TEST(PtrArray, AddReusesEmptySlotsAndGrowsByItsStep) {
  int a = 1, b = 2, c = 3;
  cARRAY_CLASS<int> array(2);
  EXPECT_EQ(array.Add(&a), 0);
  EXPECT_EQ(array.Add(&b), 1);
  EXPECT_EQ(array.length, 2);
  EXPECT_EQ(array.Add(&c), 2);
  EXPECT_EQ(array.length, 4);
  array.SetAt(1, nullptr);
  EXPECT_EQ(array.Add(&c), 1);  // the hole is filled first
  EXPECT_EQ(array.used, 3);
  EXPECT_EQ(array.GetAt(2), &c);
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_EQ(array.GetAt(99), nullptr);
  array.SetAt(99, &a);  // outside: ignored
  array.SetLength(1);
  EXPECT_EQ(array.used, 1);
  array.SetLength(3);
  EXPECT_EQ(array.GetAt(2), nullptr);
  array.SetLength(0);
  EXPECT_EQ(array.items, nullptr);
  EXPECT_EQ(array.used, 0);
}

// The first line's two fields set the width, and every line, empty ones included, adds to the
// height (4 here). Fields past the width ("extra") are dropped, and empty or missing fields leave
// no cell. Empty text, or Begin returning false, makes the parse fail.
TEST(TextLines, CsvTextFillsAGridSizedByItsFirstLine) {
  struct Grid final : CsvGridSink {
    bool Begin(int32_t w, int32_t h) override {
      width = w;
      height = h;
      return accept;
    }
    void Cell(int32_t x, int32_t y, const char* text) override { cells[{x, y}] = text; }
    bool accept = true;
    int32_t width = 0, height = 0;
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
  } grid;
  std::string text = "name,score\r\n\"Smith, J\",10,extra\n\nlast";
  ASSERT_TRUE(Csv_ParseGrid(text.data(), &grid));
  EXPECT_EQ(grid.width, 2);
  EXPECT_EQ(grid.height, 4);
  std::map<std::pair<int32_t, int32_t>, std::string> want = {
      {{0, 0}, "name"}, {{1, 0}, "score"}, {{0, 1}, "Smith, J"}, {{1, 1}, "10"}, {{0, 3}, "last"}};
  EXPECT_EQ(grid.cells, want);
  std::string empty;
  EXPECT_FALSE(Csv_ParseGrid(empty.data(), &grid));
  grid.accept = false;
  std::string refused = "a,b";
  EXPECT_FALSE(Csv_ParseGrid(refused.data(), &grid));
}
