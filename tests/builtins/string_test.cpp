#include <gmock/gmock.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/utf8.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

// A call of a string built-in by name with text arguments ('#' and a number
// for a number) and the text or ('#' and a number) the number it answers.
struct StringCase {
  const char* name;
  std::vector<std::string> args;
  std::string text;
};

class StringBuiltins : public BuiltinsTest {
 protected:
  void ExpectAnswers(const std::vector<StringCase>& cases) {
    for (const StringCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + "(" + testing::PrintToString(c.args) + ")");
      std::vector<RValue> args;
      for (const std::string& a : c.args)
        args.push_back(a.size() > 1 && a[0] == '#' ? Num(std::stod(a.substr(1))) : Str(a.c_str()));
      const RValue* r = nullptr;
      switch (args.size()) {
        case 1: r = &Call(c.name, {args[0]}); break;
        case 2: r = &Call(c.name, {args[0], args[1]}); break;
        default: r = &Call(c.name, {args[0], args[1], args[2]}); break;
      }
      if (c.text.size() > 1 && c.text[0] == '#') {
        ASSERT_EQ(RValue_Kind(r), uint32_t(VALUE_REAL));
        EXPECT_EQ(r->val, std::stod(c.text.substr(1)));
      } else {
        ASSERT_EQ(RValue_Kind(r), uint32_t(VALUE_STRING));
        EXPECT_EQ(std::string(RValue_GetString(r)), c.text);
      }
    }
  }
};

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

// Every built-in that walks characters reads a four-byte character whole,
// so the positions after one are those of the characters a reader sees;
// malformed four-byte forms still read as the engine's 16-bit routines read
// them (a lead byte with its continuation cut short, a lead of 0xF8).
// An overlong zero (C0 80, as Java writes NUL; E0 80 80 in three bytes)
// reads as code 0 but is a character of the text, not its end: a search
// finds it only where it stands, and never matches the terminator.
TEST_F(StringBuiltins, AnOverlongZeroMatchesOnlyWhereItStands) {
  const std::string nul = "\xC0\x80", nul3 = "\xE0\x80\x80";
  ExpectAnswers({
      // Not in the text: no match at its end.
      {"string_pos", {nul, "abc"}, "#0"},
      {"string_pos", {nul3, "abc"}, "#0"},
      {"string_pos", {"c" + nul, "abc"}, "#0"},
      {"string_pos", {nul + "b", nul + "a"}, "#0"},
      {"string_count", {nul, "abc"}, "#0"},
      {"string_count", {"c" + nul, "abcabc"}, "#0"},
      {"string_replace", {"abc", nul, "<>"}, "abc"},
      {"string_replace_all", {"abc", nul, "<>"}, "abc"},
      {"string_replace", {nul + "a", nul + "b", "<>"}, nul + "a"},
      {"string_replace_all", {nul + "a", nul + "b", "<>"}, nul + "a"},
      {"string_replace_all", {"ab", "b" + nul, "<>"}, "ab"},
      // In the text: found where it stands, and only there.
      {"string_pos", {nul, "ab" + nul + "c"}, "#3"},
      {"string_pos", {"b" + nul, "ab" + nul}, "#2"},
      {"string_pos", {nul + "c", "a" + nul + "b" + nul + "c"}, "#4"},
      {"string_count", {nul, nul + "x" + nul}, "#2"},
      {"string_count", {nul + nul, nul + nul + nul}, "#2"},
      {"string_replace", {"x" + nul + nul + "y", nul + "y", "-"}, "x" + nul + "-"},
      {"string_replace_all", {"a" + nul + "b" + nul, nul, "<>"}, "a<>b<>"},
      {"string_replace_all", {nul + "a" + nul + "b", nul + "b", "<>"}, nul + "a<>"},
  });
}

TEST_F(StringBuiltins, FourByteCharactersAreOneCharacterEach) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string text = S({"a", kE, kEuro, smile, "x", smile, "!"});
  ExpectAnswers({
      {"string_length", {text}, "#7"},
      {"string_byte_length", {text}, "#16"},
      {"string_ord_at", {smile + "x!", "#1"}, "#128512"},
      {"string_ord_at", {smile + "x!", "#2"}, "#120"},
      {"string_ord_at", {text, "#2"}, "#233"},
      {"string_ord_at", {text, "#3"}, "#8364"},
      {"string_ord_at", {text, "#6"}, "#128512"},
      {"string_ord_at", {text, "#7"}, "#33"},
      {"string_ord_at", {text, "#8"}, "#-1"},
      {"ord", {smile + "x"}, "#128512"},
      {"string_char_at", {text, "#4"}, smile},
      {"string_char_at", {text, "#5"}, "x"},
      {"string_char_at", {text, "#8"}, ""},
      {"string_copy", {text, "#3", "#3"}, S({kEuro, smile, "x"})},
      {"string_copy", {text, "#6", "#9"}, smile + "!"},
      {"string_delete", {text, "#4", "#2"}, S({"a", kE, kEuro, smile, "!"})},
      {"string_delete", {text, "#7", "#1"}, S({"a", kE, kEuro, smile, "x", smile})},
      {"string_insert", {"-", text, "#5"}, S({"a", kE, kEuro, smile, "-x", smile, "!"})},
      {"string_insert", {"-", text, "#8"}, text + "-"},
      {"string_pos", {"x", text}, "#5"},
      {"string_pos", {smile + "!", text}, "#6"},
      {"string_pos", {"!", text}, "#7"},
      {"string_count", {smile, text}, "#2"},
      {"string_count", {"!", text}, "#1"},
      {"string_replace", {text, smile, "E"}, S({"a", kE, kEuro, "Ex", smile, "!"})},
      {"string_replace_all", {text, smile, ""}, S({"a", kE, kEuro, "x!"})},
      {"string_upper", {smile + "x" + kEuro}, smile + "X" + kEuro},
      {"string_lower", {smile + "X"}, smile + "x"},
      {"string_letters", {text}, "ax"},
      {"string_digits", {smile + "1" + smile + "2"}, "12"},
      {"string_lettersdigits", {smile + "a" + smile + "1"}, "a1"},
      // Malformed forms: a four-byte lead takes two continuation bytes as
      // the 16-bit reading does, and a stray byte after them is a character
      // of its own that hides nothing.
      {"string_length", {"\xF0\x9F\x98x"}, "#2"},
      {"string_length", {"\xF8\x80\x80\x80xy"}, "#4"},
      {"string_ord_at", {"\xF0\x9F\x98x", "#2"}, "#120"},
      {"string_length", {"\xF0\x9F\x98"}, "#1"},
      {"ord", {"\xF0\x9F"}, "#65533"},
  });
}

// Only a valid four-byte form (U+10000 to U+10FFFF) reads as one character.
// Overlong forms, surrogates, forms past U+10FFFF and cut ones read as the
// engine's 16-bit routines read them (Utf8Decode), through every built-in
// that walks characters: the expected reading is built here from that.
TEST_F(StringBuiltins, OnlyValidFourByteFormsReadWhole) {
  struct Form {
    const char* what;
    std::string bytes;
    uint32_t whole;  // the character a valid form reads as; 0 for the others
  };
  const Form forms[] = {
      {"lowest", "\xF0\x90\x80\x80", 0x10000},
      {"highest", "\xF4\x8F\xBF\xBF", 0x10FFFF},
      {"F1 lead", "\xF1\x80\x80\x80", 0x40000},
      {"F3 lead", "\xF3\xBF\xBF\xBF", 0xFFFFF},
      {"overlong zero", "\xF0\x80\x80\x80", 0},
      {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", 0},
      {"overlong surrogate", "\xF0\x8D\xA0\x80", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", 0},
      {"U+110000", "\xF4\x90\x80\x80", 0},
      {"F5 lead", "\xF5\x80\x80\x80", 0},
      {"F7 lead", "\xF7\xBF\xBF\xBF", 0},
      {"cut after three", "\xF0\x9F\x98", 0},
      {"cut after two", "\xF0\x9F", 0},
      {"cut after one", "\xF0", 0},
  };
  struct Char {
    std::string bytes;
    double code;
  };
  for (const Form& f : forms) {
    for (const std::string& text : {"a" + f.bytes + "z" + kEuro + "z1", "a" + f.bytes}) {
      SCOPED_TRACE(std::string(f.what) + " in " + testing::PrintToString(text));
      std::vector<Char> chars;
      for (const char* p = text.c_str(); *p;) {
        const char* from = p;
        double code;
        if (f.whole && p == text.c_str() + 1) {
          p += 4;
          code = f.whole;
        } else {
          code = Utf8Decode(&p);
        }
        chars.push_back({std::string(from, size_t(p - from)), code});
      }
      const double n = double(chars.size());
      auto join = [&](size_t from, size_t to, size_t skip = SIZE_MAX) {
        std::string out;
        for (size_t i = from; i < to && i < chars.size(); ++i)
          if (i != skip) out += chars[i].bytes;
        return out;
      };
      // Each call takes its arguments over, so each gets its own text.
      auto t = [&] { return Str(text.c_str()); };
      EXPECT_EQ(Real("string_length", {t()}), n);
      for (size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(Real("string_ord_at", {t(), Num(double(i + 1))}), chars[i].code) << i + 1;
        EXPECT_EQ(Text("string_char_at", {t(), Num(double(i + 1))}), chars[i].bytes) << i + 1;
      }
      EXPECT_EQ(Real("ord", {Str(text.c_str() + 1)}), chars[1].code);
      EXPECT_EQ(Text("string_copy", {t(), Num(2), Num(n)}), join(1, chars.size()));
      EXPECT_EQ(Text("string_copy", {t(), Num(3), Num(2)}), join(2, 4));
      EXPECT_EQ(Text("string_delete", {t(), Num(2), Num(1)}), join(0, chars.size(), 1));
      EXPECT_EQ(Text("string_insert", {Str("-"), t(), Num(3)}), join(0, 2) + "-" + join(2, chars.size()));
      double pos = 0, count = 0;
      std::string replaced, letters, digits;
      for (size_t i = 0; i < chars.size(); ++i) {
        const double c = chars[i].code;
        if (c == 'z') {
          if (pos == 0) pos = double(i + 1);
          ++count;
        }
        replaced += c == 'z' ? "Q" : chars[i].bytes;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters += char(c);
        if (c >= '0' && c <= '9') digits += char(c);
      }
      EXPECT_EQ(Real("string_pos", {Str("z"), t()}), pos);
      EXPECT_EQ(Real("string_count", {Str("z"), t()}), count);
      EXPECT_EQ(Text("string_replace_all", {t(), Str("z"), Str("Q")}), replaced);
      EXPECT_EQ(Text("string_letters", {t()}), letters);
      EXPECT_EQ(Text("string_digits", {t()}), digits);
    }
  }
  // The case built-ins change letters only; every other character keeps its
  // own bytes, so a form that reads as 0 no longer cuts the text there, and
  // the stray byte after a three-byte reading hides no letter.
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const Case cases[] = {
      {"string_upper", "\xF0\x80\x80\x80yz", "\xF0\x80\x80\x80YZ"},
      {"string_lower", "\xF0\x80\x80\x80YZ", "\xF0\x80\x80\x80yz"},
      {"string_upper", "\xF4\x90\x80\x80" "ab", "\xF4\x90\x80\x80" "AB"},
      {"string_upper", "\xF0\x9F\x98", "\xF0\x9F\x98"},
      {"string_upper", "\xC0\x80x", "\xC0\x80X"},
      {"string_upper", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.name, {Str(c.text.c_str())}), c.expected) << c.name << " " << testing::PrintToString(c.text);
}

// A search finds the needle's own bytes where they stand whole at the
// text's characters: never other bytes that read as the same characters
// (overlong forms, a stray byte read with its neighbour), never inside a
// character, never a needle that ends inside one. A stray continuation byte
// is a character of its own and hides nothing after it.
TEST_F(StringBuiltins, SearchesFindTheNeedlesOwnBytesAtCharacterStarts) {
  struct Case {
    const char* what;
    std::string needle, text;
    double pos, count;
    std::string replaced, replacedAll;  // with "<>"
  };
  const std::string nul = "\xC0\x80";
  const Case cases[] = {
      {"overlong zero, other length", nul, "x\xE0\x80\x80y", 0, 0, "x\xE0\x80\x80y", "x\xE0\x80\x80y"},
      {"overlong zero where it stands", nul, "x" + nul + "y" + nul, 2, 2, "x<>y" + nul, "x<>y<>"},
      {"overlong a is no a", "a", "\xC1\xA1", 0, 0, "\xC1\xA1", "\xC1\xA1"},
      {"a is no overlong a", "\xC1\xA1", "a", 0, 0, "a", "a"},
      {"overlong slash is no slash", "/", "x\xC0\xAF", 0, 0, "x\xC0\xAF", "x\xC0\xAF"},
      {"overlong dots are no dots", "..", "\xC0\xAE\xC0\xAE/", 0, 0, "\xC0\xAE\xC0\xAE/", "\xC0\xAE\xC0\xAE/"},
      {"stray byte hides no a", "a", "\x80" "a", 2, 1, "\x80<>", "\x80<>"},
      {"stray byte hides no tag", "script", "<\x80script>", 3, 1, "<\x80<>>", "<\x80<>>"},
      {"cut lead hides no dot", "..", "\xC3../x", 2, 1, "\xC3<>/x", "\xC3<>/x"},
      {"three-byte lead hides no dot", "..", "\xE2\x82../", 2, 1, "\xE2\x82<>/", "\xE2\x82<>/"},
      {"stray byte is not the look-alike it read as", "!", "\x80" "a", 0, 0, "\x80" "a", "\x80" "a"},
      {"stray bytes by themselves", "\x80", "\x80\x80", 1, 2, "<>\x80", "<><>"},
      {"two stray bytes read the same, differ in bytes", "\x81", "\x80\x80", 0, 0, "\x80\x80", "\x80\x80"},
      {"continuation inside a character", "\xA9", "\xC3\xA9", 0, 0, "\xC3\xA9", "\xC3\xA9"},
      {"needle ends inside a character", "\xC3", "\xC3\xA9", 0, 0, "\xC3\xA9", "\xC3\xA9"},
      {"lone lead before ASCII", "\xC3", "\xC3" "a", 1, 1, "<>a", "<>a"},
      {"cut three-byte form inside a whole one", "\xE2\x82", "\xE2\x82\xAC", 0, 0, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"cut three-byte form at the end", "\xE2\x82", "x\xE2\x82", 2, 1, "x<>", "x<>"},
      {"surrogate is no half of a four-byte form", "\xED\xA0\xBD", "\xF0\x9F\x98\x80", 0, 0, "\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80"},
      {"tail of a four-byte form", "\x98\x80", "\xF0\x9F\x98\x80", 0, 0, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"four-byte form", "\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80" "b", 2, 1, "a<>b", "a<>b"},
      {"overlong four-byte zero", "\xF0\x80\x80\x80", "a\xF0\x80\x80\x80", 2, 1, "a<>", "a<>"},
      {"stray byte after a three-byte reading", "\x80", "\xF0\x80\x80\x80", 2, 1, "\xF0\x80\x80<>", "\xF0\x80\x80<>"},
      {"overlapping", "aa", "aaaa", 1, 3, "<>aa", "<><>"},
      {"overlapping overlong zeros", nul + nul, nul + nul + nul, 1, 2, "<>" + nul, "<>" + nul},
      {"empty needle", "", "ab", 0, 2, "ab", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectAnswers({
        {"string_pos", {c.needle, c.text}, "#" + std::to_string(c.pos)},
        {"string_count", {c.needle, c.text}, "#" + std::to_string(c.count)},
        {"string_replace", {c.text, c.needle, "<>"}, c.replaced},
        {"string_replace_all", {c.text, c.needle, "<>"}, c.replacedAll},
    });
  }
}

// The built-ins that rewrite a text by its characters' classes act on plain
// forms only: an overlong form that spells a letter or a digit is neither,
// and keeps its bytes through a case change.
TEST_F(StringBuiltins, RewritesTakeNoOverlongFormForTheCharacterItSpells) {
  ExpectAnswers({
      {"string_digits", {"1\xC0\xB1" "2"}, "12"},
      {"string_letters", {"a\xC1\xA1" "b"}, "ab"},
      {"string_lettersdigits", {"\xC1\x81\xC0\xB1x"}, "x"},
      {"string_upper", {"<\xC1\xB3" "cript>"}, "<\xC1\xB3" "CRIPT>"},
      {"string_lower", {"<\xC1\x93" "CRIPT>"}, "<\xC1\x93" "cript>"},
      {"string_length", {"\x80" "a\xC3" "b"}, "#4"},
      {"string_char_at", {"\x80" "a", "#2"}, "a"},
      {"string_ord_at", {"\x80" "a", "#1"}, "#65533"},
      {"string_copy", {"\xC3" "ab", "#2", "#1"}, "a"},
  });
}

// The searches read a long text once whatever the needle: a megabyte of
// one letter with a needle of ten thousand bytes that fails at its last
// byte, and one that stands at every start.
TEST_F(StringBuiltins, SearchesOfALongTextWithALongNeedleEnd) {
  const std::string text(1 << 20, 'a');
  const std::string almost = std::string(9999, 'a') + "b";
  const std::string every(10000, 'a');
  const double starts = double(text.size() - every.size() + 1);
  EXPECT_EQ(Real("string_pos", {Str(almost.c_str()), Str(text.c_str())}), 0);
  EXPECT_EQ(Real("string_count", {Str(almost.c_str()), Str(text.c_str())}), 0);
  EXPECT_EQ(Real("string_count", {Str(every.c_str()), Str(text.c_str())}), starts);
  EXPECT_EQ(Text("string_replace_all", {Str(text.c_str()), Str(almost.c_str()), Str("-")}), text);
  const std::string replaced = Text("string_replace_all", {Str(text.c_str()), Str(every.c_str()), Str("-")});
  EXPECT_EQ(replaced, std::string(104, '-') + std::string(text.size() - 104 * every.size(), 'a'));
}

TEST_F(StringBuiltins, FindLastOfScansBackByCharacter) {
  std::string path = S({"dir/", kE, "\\file", kEuro});
  const char* last = Utf8FindLastOf(path.c_str(), '/', '\\');
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(last), S({"\\file", kEuro}));
  EXPECT_EQ(Utf8FindLastOf(path.c_str(), 0x20AC, 0x20AC), path.c_str() + path.size() - 3);
  EXPECT_EQ(Utf8FindLastOf("abc", 'x', 'y'), nullptr);
  // An overlong slash splits no path; a stray byte hides no separator.
  const char* overlong = "a/b\xC0\xAF" "c";
  EXPECT_EQ(Utf8FindLastOf(overlong, '/', '\\'), overlong + 1);
  const char* stray = "a\x80/b";
  EXPECT_EQ(Utf8FindLastOf(stray, '/', '\\'), stray + 2);
  EXPECT_EQ(Utf8FindLastOf("", 'x', 'y'), nullptr);
}

}  // namespace
