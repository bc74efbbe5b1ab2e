#include <gmock/gmock.h>

#include <clocale>
#include <cstring>
#include <string>

#include "builtins/builtins.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

using StringBuiltins = BuiltinsTest;

// Two-byte and three-byte characters.
const char* const kE = "\xC3\xA9";         // U+00E9
const char* const kEuro = "\xE2\x82\xAC";  // U+20AC

std::string S(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

TEST_F(StringBuiltins, MeasuringCountsCharactersNotBytes) {
  std::string mixed = S({"a", kE, kEuro});
  EXPECT_EQ(Real("string_length", {Str(mixed.c_str())}), 3);
  EXPECT_EQ(Real("string_byte_length", {Str(mixed.c_str())}), 6);
  EXPECT_EQ(Real("string_length", {Str("")}), 0);
  EXPECT_EQ(Real("string_length", {Num(12.5)}), 5) << "a number is measured by its text '12.50'";
}

TEST_F(StringBuiltins, PositionsAreClamped) {
  struct Case {
    const char* name;
    const char* str;
    double index;
    double count;
    std::string expected;
  } cases[] = {
      {"string_copy", "hello", 2, 3, "ell"},     {"string_copy", "hello", 0, 2, "he"},
      {"string_copy", "hello", 4, 10, "lo"},     {"string_copy", "abc", 5, 2, ""},
      {"string_copy", "abc", 2, -1, ""},         {"string_copy", "abc", -7, 1, "a"},
      {"string_delete", "abcdef", 2, 3, "aef"},  {"string_delete", "abc", 0, 1, "abc"},
      {"string_delete", "abc", 4, 1, "abc"},     {"string_delete", "abc", 2, 10, "a"},
      {"string_delete", "abc", 2, 0, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.name, {Str(c.str), Num(c.index), Num(c.count)}), c.expected)
        << c.name << "('" << c.str << "', " << c.index << ", " << c.count << ")";
  }
  std::string wide = S({kE, "b", kEuro, "d"});
  EXPECT_EQ(Text("string_copy", {Str(wide.c_str()), Num(2), Num(2)}), S({"b", kEuro}));
  EXPECT_EQ(Text("string_delete", {Str(wide.c_str()), Num(1), Num(3)}), "d");
  EXPECT_EQ(Text("string_char_at", {Str(wide.c_str()), Num(3)}), kEuro);

  EXPECT_EQ(Text("string_char_at", {Str("abc"), Num(0)}), "a");
  EXPECT_EQ(Text("string_char_at", {Str("abc"), Num(-5)}), "a");
  EXPECT_EQ(Text("string_char_at", {Str("abc"), Num(4)}), "");
  EXPECT_EQ(Real("string_ord_at", {Str("abc"), Num(4)}), -1);
  EXPECT_EQ(Real("string_ord_at", {Str(wide.c_str()), Num(3)}), 0x20AC);

  EXPECT_EQ(Text("string_insert", {Str("XY"), Str("abc"), Num(2)}), "aXYbc");
  EXPECT_EQ(Text("string_insert", {Str("X"), Str("abc"), Num(0)}), "Xabc");
  EXPECT_EQ(Text("string_insert", {Str("X"), Str("abc"), Num(99)}), "abcX");
  EXPECT_EQ(Text("string_insert", {Str("X"), Str(wide.c_str()), Num(2)}), S({kE, "X", "b", kEuro, "d"}));
}

TEST_F(StringBuiltins, BytesAreSignedAndClamped) {
  EXPECT_EQ(Real("string_byte_at", {Str("abc"), Num(0)}), 97);
  EXPECT_EQ(Real("string_byte_at", {Str("abc"), Num(99)}), 99);
  EXPECT_EQ(Real("string_byte_at", {Str(kE), Num(1)}), -61);
  EXPECT_EQ(Real("string_byte_at", {Str(""), Num(1)}), 0);

  EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(2), Num(0x158)}), "aXc") << "low 8 bits";
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(4), Num(65)}), "abc");
  std::string report = TakeError();
  EXPECT_THAT(report, HasSubstr("string_set_byte_at : index beyond end of string"));
  EXPECT_THAT(report, ::testing::Not(HasSubstr("FATAL")));
  EXPECT_EQ(Text("string_set_byte_at", {Str("abc"), Num(0), Num(65)}), "abc");
  TakeError();
}

TEST_F(StringBuiltins, Searching) {
  EXPECT_EQ(Real("string_pos", {Str(""), Str("abc")}), 0);
  EXPECT_EQ(Real("string_pos", {Str("b"), Str("")}), 0);
  EXPECT_EQ(Real("string_pos", {Str("c"), Str("abc")}), 3);
  EXPECT_EQ(Real("string_pos", {Str("d"), Str("abc")}), 0);
  EXPECT_EQ(Real("string_pos", {Str(kEuro), Str(S({kE, kE, kEuro}).c_str())}), 3);
  EXPECT_EQ(Real("string_count", {Str("aa"), Str("aaaa")}), 3);
  EXPECT_EQ(Real("string_count", {Str("aa"), Str("aaa")}), 2);
  EXPECT_EQ(Real("string_count", {Str(""), Str("abc")}), 3);
  EXPECT_EQ(Real("string_count", {Str("x"), Str("")}), 0);
  EXPECT_EQ(Real("string_count", {Str(kE), Str(S({kE, "a", kE}).c_str())}), 2);
}

TEST_F(StringBuiltins, Replacing) {
  EXPECT_EQ(Text("string_replace_all", {Str("aaaa"), Str("aa"), Str("b")}), "bb");
  EXPECT_EQ(Text("string_replace_all", {Str("abab"), Str("b"), Str("bb")}), "abbabb") << "replaced text not searched again";
  EXPECT_EQ(Text("string_replace", {Str("abcabc"), Str("b"), Str("")}), "acabc");
  EXPECT_EQ(Text("string_replace", {Str("abc"), Str(""), Str("x")}), "abc");
  EXPECT_EQ(Text("string_replace", {Str(""), Str("a"), Str("x")}), "");
  EXPECT_EQ(Text("string_replace", {Str("abc"), Str("z"), Str("x")}), "abc");
  EXPECT_EQ(Text("string_replace_all", {Str(S({kE, "-", kE}).c_str()), Str(kE), Str(kEuro)}), S({kEuro, "-", kEuro}));
}

TEST_F(StringBuiltins, CaseRepeatAndFilters) {
  EXPECT_EQ(Text("string_upper", {Str("abC1")}), "ABC1");
  EXPECT_EQ(Text("string_lower", {Str(S({"AbC", kE}).c_str())}), S({"abc", kE}));
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << "the locale goes back to C";
  EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(3)}), "ababab");
  EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(0)}), "");
  EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(-2)}), "");
  EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(2e9)}), "");
  EXPECT_THAT(TakeError(), HasSubstr("string_repeat"));
  std::string mixed = S({"a1", kE, "B2 c"});
  EXPECT_EQ(Text("string_letters", {Str(mixed.c_str())}), "aBc");
  EXPECT_EQ(Text("string_digits", {Str(mixed.c_str())}), "12");
  EXPECT_EQ(Text("string_lettersdigits", {Str(mixed.c_str())}), "a1B2c");
}

TEST_F(StringBuiltins, HashToNewline) {
  EXPECT_EQ(Text("string_hash_to_newline", {Str("a#b")}), "a\r\nb");
  EXPECT_EQ(Text("string_hash_to_newline", {Str("a\\#b")}), "a\\#b");
  EXPECT_EQ(Text("string_hash_to_newline", {Str("a\\x#b##")}), "a\\x\r\nb\r\n\r\n");
  EXPECT_EQ(Text("string_hash_to_newline", {Num(3)}), "3");
  RValue undefined;
  RValue_SetUndefined(&undefined);
  EXPECT_EQ(Text("string_hash_to_newline", {undefined}), "undefined");
}

TEST_F(StringBuiltins, CharacterCodes) {
  EXPECT_EQ(Text("chr", {Num(65)}), "A");
  EXPECT_EQ(Text("chr", {Num(233)}), kE);
  EXPECT_EQ(Text("chr", {Num(0x20AC)}), kEuro);
  EXPECT_EQ(Text("chr", {Num(0)}), "");
  EXPECT_EQ(Text("chr", {Num(-191)}), "A") << "a negative code keeps its low 7 bits";
  EXPECT_EQ(Text("chr", {Num(0x1F600)}), "\xEF\x98\x80") << "codes above U+FFFF lose their upper bits";
  EXPECT_EQ(Real("ord", {Str(kE)}), 233);
  EXPECT_EQ(Real("ord", {Str("")}), 0);
  EXPECT_EQ(Real("ord", {Str("\xC3")}), 0xFFFD) << "a cut sequence never reads past the end";
  EXPECT_EQ(Text("ansi_char", {Num(233)}), "\xE9");
  EXPECT_EQ(Text("ansi_char", {Num(0x141)}), "A");
}

TEST_F(StringBuiltins, FindLastOfScansBackByCharacter) {
  std::string path = S({"dir/", kE, "\\file", kEuro});
  const char* last = Utf8FindLastOf(path.c_str(), '/', '\\');
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(last), S({"\\file", kEuro}));
  EXPECT_EQ(Utf8FindLastOf(path.c_str(), 0x20AC, 0x20AC), path.c_str() + path.size() - 3);
  EXPECT_EQ(Utf8FindLastOf("abc", 'x', 'y'), nullptr);
  EXPECT_EQ(Utf8FindLastOf("", 'x', 'y'), nullptr);
}

}  // namespace
