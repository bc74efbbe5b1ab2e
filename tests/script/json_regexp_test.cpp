// JSON parse/stringify and regular expressions with the String pattern
// members.
#include <cmath>
#include <fstream>
#include <string>

#include "core/console.h"
#include "ds/ds_json_plain.h"
#include "support/temp_folder.h"
#include "tests/script/script_fixture.h"

namespace {

class JsonTest : public ScriptTest {};

TEST_F(JsonTest, ParseBuildsObjectsAndArrays) {
  JsVal v = Call("JSON.parse", {JsVal("{\"a\":[1,2.5,\"x\",true,null]}")});
  JsVal a = Get(v, "a");
  ASSERT_TRUE(a.obj() && JS_IsArray(a.obj()));
  EXPECT_EQ(Get(a, "length").num(), 5.0);
  // The parsed true comes back as the number 1 and the null element as undefined, so joining with
  // "|" gives "1|2.5|x|1|": the fifth element adds only an empty text after the last separator.
  EXPECT_EQ(Call(a, "join", {JsVal("|")}).text(), "1|2.5|x|1|");
  EXPECT_EQ(Get(a, "4").kind(), VALUE_UNDEFINED);
  // A top-level null is also read as undefined, like the null element of the array above.
  EXPECT_EQ(Call("JSON.parse", {JsVal("null")}).kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("JSON.parse", {JsVal("true")}).num(), 1.0);
  EXPECT_EQ(Call("JSON.parse", {JsVal(" [1] \n")}).obj() != nullptr, true);  // trailing white space is fine
}

TEST_F(JsonTest, ParseErrors) {
  // An unclosed array gets the generic message. Text after a complete value gets its own message
  // naming the byte offset: in "[1] x" the bytes '[', '1', ']' and ' ' come first, so the 'x' is
  // at 4.
  Call("JSON.parse", {JsVal("[1,2")});
  EXPECT_EQ(TakeThrown(), "SyntaxError: JSON.parse - error parsing input data");
  Call("JSON.parse", {JsVal("[1] x")});
  EXPECT_EQ(TakeThrown(), "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input");
  // Nesting deeper than the reader takes is an error, not a crash.
  std::string deep(100000, '[');
  // A hundred thousand open brackets go past the reader's depth limit and give the same generic
  // message as a truncated text.
  Call("JSON.parse", {JsVal(deep.c_str())});
  EXPECT_EQ(TakeThrown(), "SyntaxError: JSON.parse - error parsing input data");
}

// Plain objects and arrays are read without the JSON library's document;
// every text must give what the library's reading gives (written back as
// text, with the keys in their order), or the same error.
TEST_F(JsonTest, PlainReadingMatchesTheLibrary) {
  // The seven texts up to the padded one are well-formed JSON. The short ones after it are bad
  // JSON of various kinds. For each text the plain reader must give whatever the library gives, a
  // value or an error message.
  const char* texts[] = {
      "{\"a\":[1,2.5,\"x\",true,false,null],\"b\":{},\"c\":[]}",
      "{\"z\":1,\"a\":2,\"m\":{\"y\":null,\"x\":[[],[{}]]}}",  // member order, a null member
      "[3000000000,-3000000000,2147483647,-2147483648,-0,123456789012345678]",  // json-c's 32-bit integers
      "[1e2,-0.0,0.5e-3,1E+2,123456789012345678901]",  // reals; 21 digits are the library's
      "{\"k\":1,\"k\":2,\"j\":3}",  // a repeated name: the library keeps the last
      "[\"\\u00e9\\n\\\"\\/\", \"\xC3\xA9\", \"\\ud83d\\ude00\"]",  // escapes, UTF-8, a surrogate pair
      " \t\r\n{ \"s\" : [ 1 , 2 ] } \n",
      "[1,]", "{\"a\":1,}", "[1] x", "{\"a\" 1}", "[01]", "[1.]", "[tru]", "[\"\x01\"]", "[\"\\x\"]", "{1:2}",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",  // deeper than the plain reader goes
  };
  // Each text is read twice through the global g_JsonPlainEnabled switch: first with the plain
  // reader off, to capture the library's value and thrown text, then with it on. The switch is
  // left on after the loop.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    g_JsonPlainEnabled = false;
    const JsVal library = Call("JSON.parse", {JsVal(text)});
    const std::string libraryThrown = TakeThrown();
    g_JsonPlainEnabled = true;
    const JsVal plain = Call("JSON.parse", {JsVal(text)});
    EXPECT_EQ(TakeThrown(), libraryThrown);
    EXPECT_EQ(plain.kind(), library.kind());
    // Only successful reads are compared, and they are compared as stringified text because the
    // two results are separate objects.
    if (libraryThrown.empty()) {
      EXPECT_EQ(Call("JSON.stringify", {plain}).text(), Call("JSON.stringify", {library}).text());
    }
  }
  // The plain reader is still enabled here. 3000000000 is clamped to 2147483647, the 32-bit
  // maximum, and -0 reads as positive zero.
  JsVal ints = Call("JSON.parse", {JsVal("[3000000000,-0]")});
  EXPECT_EQ(Get(ints, "0").num(), 2147483647.0);
  EXPECT_FALSE(std::signbit(Get(ints, "1").num()));
  // A null member stays an own property even though its value reads back as undefined.
  JsVal nulls = Call("JSON.parse", {JsVal("{\"n\":null}")});
  EXPECT_TRUE(Call(nulls, "hasOwnProperty", {JsVal("n")}).num() != 0.0);
}

TEST_F(JsonTest, StringifyRoundTrips) {
  // The object holds a string, a three-element array and a reference to itself.
  JsVal o = NewObject();
  Put(o, "name", JsVal("grub"));
  Put(o, "list", Array({JsVal(1.0), JsVal("two"), Bool(true)}));
  Put(o, "self", o);  // a cycle is written as null instead of running away
  // Whatever layout the second argument gives the text, the parse below must still find the same
  // members.
  JsVal text = Call("JSON.stringify", {o, JsVal(5.0)});
  JsVal back = Call("JSON.parse", {text});
  EXPECT_EQ(Get(back, "name").text(), "grub");
  // Bool(true) was written and read back as 1, so the list joins as "1,two,1".
  EXPECT_EQ(Call(Get(back, "list"), "join").text(), "1,two,1");
  // The cycle was written as null, and parse turns null into undefined, as in the first test.
  EXPECT_EQ(Get(back, "self").kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("JSON.stringify", {Undef()}).text(), "null");
  // The quote inside the string is escaped with a backslash in the output.
  EXPECT_EQ(Call("JSON.stringify", {JsVal("q\"")}).text(), "\"q\\\"\"");
}

// The fixture adds three builders. Re makes a RegExp with or without flags, Str makes a String
// object, and Joined joins an array with "|".
class RegExpTest : public ScriptTest {
 protected:
  // A null flags pointer uses the one-argument constructor, so the flags argument is absent rather
  // than an empty text.
  JsVal Re(const char* pattern, const char* flags = nullptr) {
    return flags ? New("RegExp", {JsVal(pattern), JsVal(flags)}) : New("RegExp", {JsVal(pattern)});
  }
  JsVal Str(const char* s) { return New("String", {JsVal(s)}); }
  // A value holding no object, such as a failed match, prints as "null" so that expectations can
  // compare it as text.
  std::string Joined(const JsVal& a) { return a.obj() ? Call(a, "join", {JsVal("|")}).text() : "null"; }
};

TEST_F(RegExpTest, Construction) {
  // Repeated flags, unknown letters and both together all get the same SyntaxError message.
  for (const char* bad : {"gg", "x", "gix"}) {
    Re("a", bad);
    EXPECT_EQ(TakeThrown(), "SyntaxError: malformed flags in RegExp") << bad;
  }
  // Whatever order the flags were given in, toString writes them as g, i, m.
  EXPECT_EQ(Call(Re("a", "mig"), "toString").text(), "/a/gim");
  Re("(a");
  // An rfind at position 0 checks only the start of the message. The rest of the pattern
  // compiler's text is not fixed by this test.
  EXPECT_EQ(TakeThrown().rfind("SyntaxError: missing )", 0), 0u);
  // Building from an existing RegExp copies its pattern and flags and starts lastIndex at zero.
  JsVal copy = New("RegExp", {Re("b+", "g")});
  EXPECT_EQ(Call(copy, "toString").text(), "/b+/g");
  EXPECT_EQ(Get(copy, "lastIndex").num(), 0.0);
  // Passing flags together with a RegExp source is a TypeError.
  New("RegExp", {copy, JsVal("i")});
  EXPECT_EQ(TakeThrown(), "TypeError: flags is not undefined at RegExp construction");
  // A RegExp built with no arguments matches the empty text at index 0.
  EXPECT_EQ(Get(Call(New("RegExp"), "exec", {JsVal("zz")}), "index").num(), 0.0);
  // Calling exec on a plain object instead of a RegExp throws a TypeError with no message.
  Call(Get("RegExp.prototype.exec"), "call", {NewObject(), JsVal("a")});
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
}

TEST_F(RegExpTest, ExecReportsGroupsAndByteOffsets) {
  JsVal re = Re("b");
  JsVal m = Call(re, "exec", {JsVal("ab")});
  EXPECT_EQ(Joined(m), "b");
  EXPECT_EQ(Get(m, "index").num(), 1.0);
  EXPECT_EQ(Get(m, "input").text(), "ab");
  EXPECT_EQ(Get(re, "lastIndex").num(), 2.0);  // also without g
  // The two leading bytes make one character, yet index is 2, so index counts bytes, not
  // characters.
  EXPECT_EQ(Get(Call(re, "exec", {JsVal("\xC3\xA9" "b")}), "index").num(), 2.0);
  // A group that took no part after the last group that did comes out as undefined.
  JsVal optionalLast = Call(Re("(a)(x)?b"), "exec", {JsVal("ab")});
  EXPECT_EQ(Get(optionalLast, "2").kind(), VALUE_UNDEFINED);
  // A group that took no part before one that did comes out as the empty text, so the join is
  // "ab||a".
  JsVal optionalFirst = Call(Re("(x)?(a)b"), "exec", {JsVal("ab")});
  EXPECT_EQ(Joined(optionalFirst), "ab||a");
  EXPECT_EQ(Get(optionalFirst, "1").kind(), VALUE_STRING);
  // With g, each exec starts at lastIndex. The first call finds index 0 and leaves lastIndex at 2;
  // the second finds index 2 and leaves it at 4.
  JsVal g = Re("(a)b", "g");
  EXPECT_EQ(Get(Call(g, "exec", {JsVal("abab")}), "index").num(), 0.0);
  EXPECT_EQ(Get(Call(g, "exec", {JsVal("abab")}), "index").num(), 2.0);
  EXPECT_EQ(Get(g, "lastIndex").num(), 4.0);
  // A lastIndex past the end of the subject gives null and resets lastIndex to 0.
  Put(g, "lastIndex", JsVal(5.0));
  EXPECT_EQ(Call(g, "exec", {JsVal("ab")}).kind(), VALUE_NULL);
  EXPECT_EQ(Get(g, "lastIndex").num(), 0.0);
  // Both test calls on "ab" succeed, and lastIndex is still 0 afterwards, so test does not move
  // lastIndex forward the way exec does.
  JsVal t = Re("a", "g");
  EXPECT_TRUE(Call(t, "test", {JsVal("ab")}).v.val != 0);
  EXPECT_TRUE(Call(t, "test", {JsVal("ab")}).v.val != 0);
  EXPECT_EQ(Get(t, "lastIndex").num(), 0.0);
  // \G anchors at the start offset: a later offset can still match.
  JsVal anchored = Re("\\Gb", "g");
  EXPECT_EQ(Get(Call(anchored, "exec", {JsVal("ab")}), "index").num(), 1.0);
}

TEST_F(RegExpTest, CatastrophicPatternsEndWithinTheLimits) {
  // The error console says why the match gave up.
  const std::string log = TestTemp_Path("regexp_limit_log.txt");
  // A leftover log is removed so that the search at the end sees only this run's output.
  std::remove(log.c_str());
  // Pointing the console's error file at the log captures the message written when a match hits
  // its limit.
  g_ConsoleSettings.errorFile = log;
  // Forty a's and then "!" make (a+)+$ try a huge number of ways to split the run before the $
  // fails.
  std::string subject(40, 'a');
  subject += "!";
  // The match that was stopped at its limit comes back as null.
  JsVal m = Call(Re("(a+)+$"), "exec", {JsVal(subject.c_str())});
  EXPECT_EQ(m.kind(), VALUE_NULL);
  // Thirty thousand a's with no c to end the match make a long repeated alternation that ends as
  // false.
  std::string deep(30000, 'a');
  JsVal r = Call(Re("(a|b)*c"), "test", {JsVal(deep.c_str())});
  EXPECT_FALSE(r.v.val != 0);
  // split with a pattern that hits the limit keeps the whole subject as its one element.
  JsVal parts = Call(Str(subject.c_str()), "split", {Re("(a+)+$")});
  EXPECT_EQ(Get(parts, "length").num(), 1.0);
  // The error file setting is cleared before the log is read and removed, so later tests do not
  // write to it.
  g_ConsoleSettings.errorFile.clear();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("RegExp: the match was stopped at its limit"), std::string::npos) << text;
  std::remove(log.c_str());
}

TEST_F(RegExpTest, Replace) {
  JsVal s = Str("a-b-c");
  // A string pattern replaces only the first occurrence; a RegExp with g replaces each one.
  EXPECT_EQ(Call(s, "replace", {JsVal("-"), JsVal("+")}).text(), "a+b-c");
  EXPECT_EQ(Call(s, "replace", {Re("-", "g"), JsVal("+")}).text(), "a+b+c");
  EXPECT_EQ(Call(Str("abc"), "replace", {Re("x", "g"), JsVal("+")}).text(), "abc");
  // With a string pattern there is no group, so $1 stays literal while $`, $&, $' and $$ expand.
  // The RegExp version below gives "b" for $1.
  EXPECT_EQ(Call(Str("abc"), "replace", {JsVal("b"), JsVal("[$`|$&|$'|$$|$1]")}).text(), "a[a|b|c|$|$1]c");
  EXPECT_EQ(Call(Str("abc"), "replace", {Re("(b)"), JsVal("[$`|$&|$'|$$|$1]")}).text(), "a[a|b|c|$|b]c");
  // With eleven groups, $10 is read as group ten, "j". "$10,$1x" therefore becomes "j,ax".
  EXPECT_EQ(Call(Str("abcdefghijk"), "replace", {Re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), JsVal("$10,$1x")}).text(),
            "j,ax");
  EXPECT_EQ(Call(Str("aaa"), "replace", {Re("a*", "g"), JsVal("-")}).text(), "--");
  // A search string is found by its own bytes and only inside the text: an
  // overlong zero is not the terminator, and other bytes that read as the
  // same characters are no occurrence.
  EXPECT_EQ(Call(Str("abc"), "replace", {JsVal("\xC0\x80"), JsVal("+")}).text(), "abc");
  // The text starts with the needle's first two bytes but has "a" where the needle has "b", so
  // nothing is replaced.
  EXPECT_EQ(Call(Str("\xC0\x80" "a"), "replace", {JsVal("\xC0\x80" "b"), JsVal("+")}).text(), "\xC0\x80" "a");
  // The whole needle stands after the "x" and is replaced as one piece.
  EXPECT_EQ(Call(Str("x\xC0\x80" "a"), "replace", {JsVal("\xC0\x80" "a"), JsVal("+")}).text(), "x+");
  // A three-byte needle does not match the two-byte sequence in the text, because bytes are
  // compared, not decoded characters.
  EXPECT_EQ(Call(Str("\xC0\x80" "z"), "replace", {JsVal("\xE0\x80\x80"), JsVal("+")}).text(), "\xC0\x80" "z");
  EXPECT_EQ(Call(Str("ab"), "replace", {JsVal("\xC1\xA1"), JsVal("+")}).text(), "ab");
  // Of 150 x's, a global replace changes only the first 100 to y and leaves the last 50 as they
  // are.
  std::string many(150, 'x');
  std::string expected = std::string(100, 'y') + std::string(50, 'x');
  EXPECT_EQ(Call(Str(many.c_str()), "replace", {Re("x", "g"), JsVal("y")}).text(), expected);
}

// Every string member walks a text to the end of its bytes, finds a needle
// by its own bytes where they stand whole at the text's characters, and
// writes a unit back as the bytes it came from: an overlong zero is a
// character (one unit of value 0), not the end, and a stray byte is a
// character of its own (U+FFFD) that hides nothing after it.
TEST_F(RegExpTest, EveryStringMemberKeepsAndFindsTheTextsOwnBytes) {
  // nul is the two-byte overlong zero that the comment above describes.
  const std::string nul = "\xC0\x80";
  // length counts units as the String sees them, not bytes. index and lastIndex are -1 when the
  // needle is absent.
  struct Case {
    std::string text;
    double length;
    const char* needle;      // for indexOf, lastIndexOf, replace and split
    double index, lastIndex;  // of the needle
    double sliceFrom;         // slice(sliceFrom) gives sliced
    std::string sliced;
    double codeAt1;  // charCodeAt(1)
    std::string upper, replaced, split;  // replace(needle, "+"); split(needle) joined with "|"
  };
  // For example, "a" + nul + "z" is four bytes, but length is 3 and charCodeAt(1) is 0, because
  // the two bytes are one unit of value 0. The stray \x80 is one unit too, so "a" after it is at
  // index 1.
  const Case cases[] = {
      {"abc", 3, "\xC0\x80", -1, -1, 1, "bc", 'b', "ABC", "abc", "abc"},
      {"abc", 3, "c", 2, 2, 3, "", 'b', "ABC", "ab+", "ab|"},
      {"a" + nul + "z", 3, "\xC0\x80", 1, 1, 1, nul + "z", 0, "A" + nul + "Z", "a+z", "a|z"},
      {"a" + nul + "z", 3, "z", 2, 2, 2, "z", 0, "A" + nul + "Z", "a" + nul + "+", "a" + nul + "|"},
      {nul + "abc", 4, "b", 2, 2, 1, "abc", 'a', nul + "ABC", nul + "a+c", nul + "a|c"},
      {nul + "abc", 4, "\xC0\x80", 0, 0, 0, nul + "abc", 'a', nul + "ABC", "+abc", "|abc"},
      {nul + "abc", 4, "\xE0\x80\x80", -1, -1, 3, "c", 'a', nul + "ABC", nul + "abc", nul + "abc"},
      {"\x80" "a", 2, "a", 1, 1, 1, "a", 'a', "\x80" "A", "\x80+", "\x80|"},
      {"\x80" "a", 2, "\x80", 0, 0, 0, "\x80" "a", 'a', "\x80" "A", "+a", "|a"},
      {"\x80" "a", 2, "!", -1, -1, 1, "a", 'a', "\x80" "A", "\x80" "a", "\x80" "a"},
      {"\x80" "a", 2, "\x81", -1, -1, 1, "a", 'a', "\x80" "A", "\x80" "a", "\x80" "a"},
      {"\xC1\xA1" "b", 2, "a", -1, -1, 1, "b", 'b', "\xC1\xA1" "B", "\xC1\xA1" "b", "\xC1\xA1" "b"},
  };
  for (const Case& c : cases) {
    // PrintToString shows the raw bytes, so a failure names the case even when the text is not
    // valid UTF-8.
    SCOPED_TRACE(testing::PrintToString(c.text) + " with " + testing::PrintToString(std::string(c.needle)));
    const char* t = c.text.c_str();
    EXPECT_EQ(Get(Str(t), "length").num(), c.length);
    EXPECT_EQ(Call(Str(t), "indexOf", {JsVal(c.needle)}).num(), c.index);
    EXPECT_EQ(Call(Str(t), "lastIndexOf", {JsVal(c.needle)}).num(), c.lastIndex);
    EXPECT_EQ(Call(Str(t), "slice", {JsVal(c.sliceFrom)}).text(), c.sliced);
    EXPECT_EQ(Call(Str(t), "slice", {JsVal(0.0)}).text(), c.text);
    EXPECT_EQ(Call(Str(t), "substring", {JsVal(0.0), JsVal(c.length)}).text(), c.text);
    EXPECT_EQ(Call(Str(t), "charCodeAt", {JsVal(1.0)}).num(), c.codeAt1);
    EXPECT_EQ(Call(Str(t), "toUpperCase").text(), c.upper);
    EXPECT_EQ(Call(Str(t), "toLowerCase").text(), c.text);
    EXPECT_EQ(Call(Str(t), "trim").text(), c.text);
    EXPECT_EQ(Call(Str(t), "replace", {JsVal(c.needle), JsVal("+")}).text(), c.replaced);
    EXPECT_EQ(Joined(Call(Str(t), "split", {JsVal(c.needle)})), c.split);
    // Every character read one at a time gives the text back.
    std::string joined;
    // Reading each unit with charAt and joining the results must rebuild the exact bytes, stray
    // and overlong ones included.
    for (double i = 0; i < c.length; ++i) joined += Call(Str(t), "charAt", {JsVal(i)}).text();
    EXPECT_EQ(joined, c.text);
  }
  // A pattern of the needle's bytes finds what the search string finds.
  EXPECT_EQ(Call(Str("\x80" "a"), "replace", {Re("a"), JsVal("+")}).text(), "\x80+");
  // The RegExp made of the overlong zero's bytes replaces the same unit that the string needle
  // replaced in the table.
  EXPECT_EQ(Call(Str(("a" + nul + "z").c_str()), "replace", {Re("\xC0\x80"), JsVal("+")}).text(), "a+z");
  // The cases of malformed forms: an overlong letter or space is neither.
  EXPECT_EQ(Call(Str("\xC1\x81" "B"), "toLowerCase").text(), "\xC1\x81" "b");
  EXPECT_EQ(Call(Str(" \xC0\xA0x "), "trim").text(), "\xC0\xA0x");
  // Reading index 1 as a property gives the overlong zero's own two bytes.
  EXPECT_EQ(Get(Str(("a" + nul + "z").c_str()), "1").text(), nul);
  // Half of a four-byte character at either edge of a range is its
  // surrogate's three-byte form; whole characters keep their bytes.
  const char* mixed = "\xF0\x9F\x98\x80\x80\xC0\x80";
  EXPECT_EQ(Get(Str(mixed), "length").num(), 4.0);
  // slice(1) starts in the middle of the pair, so the low half comes out in its three-byte form,
  // followed by the rest unchanged.
  EXPECT_EQ(Call(Str(mixed), "slice", {JsVal(1.0)}).text(), "\xED\xB8\x80\x80\xC0\x80");
  EXPECT_EQ(Call(Str(mixed), "slice", {JsVal(0.0), JsVal(1.0)}).text(), "\xED\xA0\xBD");
  EXPECT_EQ(Call(Str(mixed), "indexOf", {JsVal("\xC0\x80")}).num(), 3.0);
}

// The string members read a long text once whatever the needle: a quarter
// megabyte of one letter with a needle of ten thousand bytes that fails at
// its last byte, and one that stands at every start.
TEST_F(RegExpTest, StringMembersSearchALongTextWithALongNeedleInOnePass) {
  // 1 << 18 is 262144 bytes. The needle that stands everywhere last starts at 262144 - 10000 =
  // 252144.
  const std::string text(1 << 18, 'a');
  const std::string almost = std::string(9999, 'a') + "b";
  const std::string every(10000, 'a');
  const double last = double(text.size() - every.size());
  const JsVal s = Str(text.c_str());
  for (const std::string* needle : {&almost, &every}) {
    const bool found = needle == &every;
    SCOPED_TRACE(found ? "standing everywhere" : "failing at its last byte");
    EXPECT_EQ(Call(s, "indexOf", {JsVal(needle->c_str())}).num(), found ? 0 : -1);
    EXPECT_EQ(Call(s, "lastIndexOf", {JsVal(needle->c_str())}).num(), found ? last : -1);
    // With a start of 5, the needle of a's starts at every position up to 5, so the answer is 5.
    EXPECT_EQ(Call(s, "lastIndexOf", {JsVal(needle->c_str()), JsVal(5.0)}).num(), found ? 5 : -1);
    // 262144 / 10000 gives 26 separators and a 2144-byte tail, so there are 27 elements. With a
    // limit of 2 there are two.
    EXPECT_EQ(Get(Call(s, "split", {JsVal(needle->c_str())}), "length").num(), found ? 27 : 1);
    EXPECT_EQ(Get(Call(s, "split", {JsVal(needle->c_str()), JsVal(2.0)}), "length").num(), found ? 2 : 1);
  }
}

// A native replace callback. The four arguments are the match, the one group, the offset and the
// subject; it checks that self is the global object, that the group is "1" at offset 1, and
// returns 7 as the replacement.
void Seven(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  EXPECT_EQ(argc, 4);
  EXPECT_EQ(JS_SelfObject(self), g_JSRoots.global);
  EXPECT_STREQ(RValue_GetString(&args[1]), "1");
  EXPECT_EQ(JS_NumberValue(&args[2]), 1.0);
  RValue_SetReal(result, 7);
}

TEST_F(RegExpTest, ReplaceWithAFunction) {
  EXPECT_EQ(Call(Str("x1y"), "replace", {Re("(\\d)"), Native(&Seven)}).text(), "x7y");
}

TEST_F(RegExpTest, SearchMatchSplit) {
  // search reports a byte offset: the "a" after the two-byte sequence is at 2.
  EXPECT_EQ(Call(Str("\xC3\xA9" "a"), "search", {Re("a")}).num(), 2.0);
  EXPECT_EQ(Call(Str("abc"), "search", {Re("x")}).num(), -1.0);
  EXPECT_EQ(Joined(Call(Str("a1b22"), "match", {Re("\\d+", "g")})), "1|22");
  // A global match that finds nothing gives null, not an empty array.
  EXPECT_EQ(Call(Str("a1b22"), "match", {Re("x", "g")}).kind(), VALUE_NULL);
  struct Case {
    const char* subject;
    JsVal sep;
    JsVal limit;
    // withLimit tells passing a limit, even an undefined one, apart from leaving the argument out.
    bool withLimit;
    const char* joined;
    double length;
  } cases[] = {
      {"a,b,,c", JsVal(","), Undef(), false, "a|b||c", 4}, {"a,b,,c", JsVal(","), JsVal(2.0), true, "a|b", 2},
      {"a,b,,c", Undef(), JsVal(0.0), true, "a,b,,c", 1}, {"ab", JsVal(""), Undef(), false, "a|b", 2},
      {"", JsVal(""), Undef(), false, "", 0},             {"", JsVal(","), Undef(), false, "", 1},
  };
  for (const Case& c : cases) {
    JsVal parts = c.withLimit ? Call(Str(c.subject), "split", {c.sep, c.limit}) : Call(Str(c.subject), "split", {c.sep});
    EXPECT_EQ(Joined(parts), c.joined) << c.subject;
    EXPECT_EQ(Get(parts, "length").num(), c.length) << c.subject;
  }
  // Groups captured by the separator are spliced into the result between the pieces.
  EXPECT_EQ(Joined(Call(Str("a1b2c"), "split", {Re("(\\d)")})), "a|1|b|2|c");
  // A match's groups come out up to the count the match reports: one that
  // took no part before a group that did is the empty text, one after the
  // last group that took part adds nothing (never undefined). Elements
  // listed with "~" for an undefined one.
  struct GroupCase {
    const char* subject;
    const char* pattern;
    const char* elements;
  } groupCases[] = {
      {"zy", "(x)?(y)", "z||y|"},        {"zy", "(y)(x)?", "z|y|"},
      {"ab", "(a)(x)?", "|a|b"},         {"abc", "(\\w)(\\w)?", "|a|b||c|"},
      {"12 ", "(\\d+)\\s*(\\w+)?", "|12|"}, {"a1b", "(\\d)(x)?(y)?", "a|1|b"},
  };
  for (const GroupCase& c : groupCases) {
    JsVal parts = Call(Str(c.subject), "split", {Re(c.pattern, "g")});
    std::string elements;
    // Elements are read by index rather than joined so that an undefined one can be shown as "~".
    const int32_t n = int32_t(Get(parts, "length").num());
    for (int32_t i = 0; i < n; ++i) {
      JsVal e = Get(parts, std::to_string(i).c_str());
      elements += (i ? "|" : "") + (e.kind() == VALUE_UNDEFINED ? std::string("~") : e.text());
    }
    EXPECT_EQ(elements, c.elements) << c.subject << " split by /" << c.pattern << "/g";
  }
  // With no separator, split returns the whole text as one element.
  EXPECT_EQ(Joined(Call(Str("a,b,,c"), "split")), "a,b,,c");
}

}  // namespace

namespace {

class Strings : public ScriptTest {
 protected:
  JsVal Str(const char* s) { return New("String", {JsVal(s)}); }
};

TEST_F(Strings, UnitsAndCharacters) {
  // A high and a low surrogate code given together become one four-byte character.
  EXPECT_EQ(Call("String.fromCharCode", {JsVal(65.0), JsVal(double(0xD83D)), JsVal(double(0xDE00))}).text(),
            "A\xF0\x9F\x98\x80");
  // A lone high surrogate is written in its three-byte form; when an ordinary code follows it, the
  // high one is dropped and only "A" is left.
  EXPECT_EQ(Call("String.fromCharCode", {JsVal(double(0xD83D))}).text(), "\xED\xA0\xBD");
  EXPECT_EQ(Call("String.fromCharCode", {JsVal(double(0xD83D)), JsVal(65.0)}).text(), "A");
  // Codes are taken modulo 65536, so 65537 becomes 1.
  EXPECT_EQ(Call("String.fromCharCode", {JsVal(65537.0)}).text(), "\x01");
  JsVal abc = Str("abc");
  // Out of range, charAt gives the empty text and charCodeAt gives 0.
  EXPECT_EQ(Call(abc, "charAt", {JsVal(3.0)}).text(), "");
  EXPECT_EQ(Call(abc, "charAt", {JsVal(-1.0)}).text(), "");
  EXPECT_EQ(Call(abc, "charCodeAt", {JsVal(5.0)}).num(), 0.0);
  JsVal smile = Str("\xF0\x9F\x98\x80");
  // The four-byte character counts as two units, and its second unit is the low surrogate.
  EXPECT_EQ(Get(smile, "length").num(), 2.0);
  EXPECT_EQ(Call(smile, "charCodeAt", {JsVal(1.0)}).num(), double(0xDE00));
  EXPECT_EQ(Call(smile, "slice", {JsVal(0.0), JsVal(1.0)}).text(), "\xED\xA0\xBD");
  // A negative start for lastIndexOf leaves only position 0 to search, and "a" is reported as not
  // found there.
  EXPECT_EQ(Call(abc, "lastIndexOf", {JsVal("a"), JsVal(-5.0)}).num(), -1.0);
  EXPECT_EQ(Call(abc, "lastIndexOf", {JsVal("c")}).num(), 2.0);
  // A start past the end is clamped to the length, so the empty text is found at 3.
  EXPECT_EQ(Call(abc, "indexOf", {JsVal(""), JsVal(10.0)}).num(), 3.0);
  EXPECT_EQ(Call(abc, "indexOf", {JsVal("c"), JsVal(3.0)}).num(), -1.0);
  // localeCompare gives 1 or -1 by order, and a prefix sorts before the longer text.
  EXPECT_EQ(Call(Str("b"), "localeCompare", {JsVal("a")}).num(), 1.0);
  EXPECT_EQ(Call(Str("a"), "localeCompare", {JsVal("ab")}).num(), -1.0);
  EXPECT_EQ(Call(abc, "slice", {JsVal(-2.0)}).text(), "bc");
  // concat turns each argument into text: 1 becomes "1" and true becomes "true".
  EXPECT_EQ(Call(abc, "concat", {JsVal(1.0), Bool(true)}).text(), "abc1true");
}

TEST_F(Strings, CaseTrimAndIndices) {
  // The leading \v stays, while the trailing space and two-byte sequence are removed.
  EXPECT_EQ(Call(Str("\v x \xC2\xA0"), "trim").text(), "\v x");
  // toUpperCase changes the ASCII letters and leaves the two-byte sequence as it is.
  EXPECT_EQ(Call(Str("Stra\xC3\x9F" "e"), "toUpperCase").text(), "STRA\xC3\x9F" "E");
  EXPECT_EQ(Call(Str("\xC3\x80" "B"), "toLowerCase").text(), "\xC3\xA0" "b");
  JsVal ab = Str("ab");
  EXPECT_EQ(Get(ab, "0").text(), "a");
  EXPECT_EQ(Get(ab, "1").text(), "b");
  // "01" is not a canonical index, so the lookup finds no property at all.
  EXPECT_EQ(Get(ab, "01").kind(), VALUE_UNSET);
  // Object.keys lists the two index properties of the String.
  EXPECT_EQ(Get(Call("Object.keys", {ab}), "length").num(), 2.0);
  // Calling toString with String.prototype itself as the receiver throws a TypeError.
  Call(Get("String.prototype"), "toString");
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  EXPECT_EQ(Call(ab, "valueOf").text(), "ab");
}

}  // namespace

namespace {

class Numbers : public ScriptTest {
 protected:
  // Fmt wraps the number in a Number object, calls the member with the given arguments and returns
  // the text.
  std::string Fmt(double x, const char* member, std::initializer_list<JsVal> args) {
    return Call(New("Number", {JsVal(x)}), member, args).text();
  }
};

TEST_F(Numbers, FormattedTexts) {
  struct Case {
    double x;
    const char* member;
    JsVal arg;
    // given tells passing an argument, even undefined, apart from passing none. toString with an
    // undefined radix still gives base ten.
    bool given;
    const char* text;
  } cases[] = {
      {255, "toString", JsVal(16.0), true, "ff"},        {-255.5, "toString", JsVal(2.0), true, "-11111111.1"},
      {0.5, "toString", JsVal(2.0), true, "0.1"},        {10, "toString", Undef(), true, "10"},
      {1.005, "toFixed", JsVal(2.0), true, "1.00"},      {2.5, "toFixed", Undef(), false, "3"},
      {0.125, "toFixed", JsVal(2.0), true, "0.13"},      {1e21, "toFixed", JsVal(2.0), true, "1e+21"},
      {-1e21, "toFixed", JsVal(2.0), true, "-1000000000000000000000.00"},
      {0, "toFixed", JsVal(20.0), true, "0.00000000000000000000"},
      {0.1, "toFixed", JsVal(20.0), true, "0.10000000000000001000"},
      {123.456, "toExponential", Undef(), false, "1.23456e+002"},
      {123.456, "toExponential", JsVal(0.0), true, "1e+002"}, {0, "toExponential", JsVal(2.0), true, "0.00e+000"},
      {1e-7, "toExponential", JsVal(0.0), true, "1e-007"},  {15, "toExponential", JsVal(5.0), true, "1.50000e+001"},
      {123.456, "toPrecision", JsVal(4.0), true, "123.5"},  {100, "toPrecision", JsVal(5.0), true, "100.00"},
      {-100, "toPrecision", JsVal(5.0), true, "-100.0"},    {1.5, "toPrecision", JsVal(5.0), true, "1.5"},
      {123456, "toPrecision", JsVal(2.0), true, "1.2e+005"}, {0.000012345, "toPrecision", JsVal(2.0), true, "1.2e-005"},
      {9.99, "toPrecision", JsVal(1.0), true, "1e+001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.given ? Fmt(c.x, c.member, {c.arg}) : Fmt(c.x, c.member, {}), c.text) << c.x << " " << c.member;
  // 21 fraction digits are out of range and throw a RangeError.
  Fmt(1, "toFixed", {JsVal(21.0)});
  EXPECT_EQ(TakeThrown(), "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
  Fmt(1, "toPrecision", {JsVal(0.0)});
  EXPECT_EQ(TakeThrown(), "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
  Fmt(1, "toString", {JsVal(37.0)});
  EXPECT_EQ(TakeThrown(), "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
  // With two arguments the radix is not used, so 10 stays "10" rather than "1010".
  EXPECT_EQ(Fmt(10, "toString", {JsVal(2.0), JsVal(5.0)}), "10");  // two arguments: no radix
  EXPECT_TRUE(std::isnan(Call("Number", {JsVal("abc")}).num()));
  // The text "0x10" is read as hexadecimal, giving 16.
  EXPECT_EQ(Call(New("Number", {JsVal("0x10")}), "valueOf").num(), 16.0);
  // 5e-324 is the smallest positive denormal double.
  EXPECT_EQ(Get("Number.MIN_VALUE").num(), 5e-324);
}

}  // namespace
