/*
 * Tests the type-test, array, conversion and string-formatting built-ins. The ArrayBuiltins
 * fixture owns one RValue, array, which Create refills from array_create and TearDown releases.
 * Tests pass it to built-ins through Share, so stores made by a call land in the same array that
 * other variables hold, and Element or Array_ElementPtr then read cells directly. Reported errors
 * are drained with TakeError, and fatal ones carry "FATAL" in their text.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "builtins/builtins.h"
#include "core/size_limits.h"
#include "core/value_convert.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

class ArrayBuiltins : public BuiltinsTest {
 protected:
  // array starts undefined so that the first Release, in Create or TearDown, has nothing to free.
  void SetUp() override {
    BuiltinsTest::SetUp();
    RValue_SetUndefined(&array);
  }
  void TearDown() override {
    RValue_Release(&array);
    BuiltinsTest::TearDown();
  }
  // array := a new array made by array_create with these arguments.
  void Create(std::initializer_list<RValue> args) {
    // The previous array is released before the new one is taken, so calling Create several times
    // in one test does not keep the old one held.
    RValue_Release(&array);
    RValue_Copy(&array, &Call("array_create", args));
  }
  // -999 marks a missing cell or a cell that is not a real, so a test can tell either apart from a
  // stored 0.
  double Element(int32_t index) {
    const RValue* cell = Array_ElementPtr(&array, index);
    return cell && RValue_Kind(cell) == VALUE_REAL ? cell->val : -999;
  }
  RValue array;
};

TEST_F(ArrayBuiltins, KindTestsReadTheWholeKindWord) {
  // OR-ing KIND_MARK_DS_MAP into a real's kind word makes is_real answer 0. The cases show that
  // kind tests look at the whole kind word.
  RValue marked = RValue_Real(3);
  marked.kind |= KIND_MARK_DS_MAP;
  RValue undefined;
  RValue_SetUndefined(&undefined);
  struct Case {
    const char* name;
    RValue value;
    double expected;
  } cases[] = {{"is_real", Num(5), 1},         {"is_real", RValue_Bool(true), 0}, {"is_real", marked, 0},
               {"is_bool", RValue_Bool(true), 1}, {"is_int32", RValue_Int32(4), 1}, {"is_int64", RValue_Int64(4), 1},
               {"is_undefined", undefined, 1}, {"is_array", Num(0), 0},          {"is_ptr", Num(0), 0}};
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, {c.value}), c.expected) << c.name;
  // A numeric-looking string is still a string to is_real.
  EXPECT_EQ(Real("is_real", {Str("5")}), 0);
  EXPECT_EQ(Real("is_string", {Str("5")}), 1);
  Create({Num(2)});
  EXPECT_EQ(Real("is_array", {Share(&array)}), 1);
  EXPECT_EQ(Real("is_real", {Share(&array)}), 0);

  EXPECT_EQ(Text("typeof", {Num(1)}), "number");
  EXPECT_EQ(Text("typeof", {Str("")}), "string");
  EXPECT_EQ(Text("typeof", {Share(&array)}), "array");
  EXPECT_EQ(Text("typeof", {undefined}), "undefined");
  EXPECT_EQ(Text("typeof", {RValue_Bool(false)}), "bool");
  EXPECT_EQ(Text("typeof", {RValue_Int64(1)}), "int64");
}

// array_create(3) gives one row of three reals set to 0. A row index of -1 or 1 has length 0.
TEST_F(ArrayBuiltins, CreationAndLengths) {
  Create({Num(3)});
  EXPECT_EQ(Real("array_length_1d", {Share(&array)}), 3);
  EXPECT_EQ(Element(0), 0);
  EXPECT_EQ(Element(2), 0);
  EXPECT_EQ(Real("array_height_2d", {Share(&array)}), 1);
  EXPECT_EQ(Real("array_length_2d", {Share(&array), Num(0)}), 3);
  EXPECT_EQ(Real("array_length_2d", {Share(&array), Num(-1)}), 0);
  EXPECT_EQ(Real("array_length_2d", {Share(&array), Num(1)}), 0);
  // array_height_2d called with two arguments answers 0.
  EXPECT_EQ(Real("array_height_2d", {Share(&array), Num(1)}), 0) << "another argument count";

  // The second argument of array_create is the fill value for every element.
  Create({Num(3), Str("x")});
  EXPECT_EQ(Real("array_length_1d", {Share(&array)}), 3);
  const RValue* cell = Array_ElementPtr(&array, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_STREQ(RValue_GetString(cell), "x");
  // A zero or negative size still yields a value of array kind, holding no elements.
  for (double size : {0.0, -1.0}) {
    Create({Num(size)});
    EXPECT_EQ(RValue_Kind(&array), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(Real("array_length_1d", {Share(&array)}), 0);
  }
  // Beyond 32000 the legacy packing opens a second row and leaves row 0 empty.
  Create({Num(32001)});
  // An index splits into row index / 32000 and column index % 32000. The last of 32001 elements,
  // index 32000, lands at row 1, column 0, so row 1 has length 1 and row 0 none.
  EXPECT_EQ(Real("array_height_2d", {Share(&array)}), 2);
  EXPECT_EQ(Real("array_length_1d", {Share(&array)}), 0);
  EXPECT_EQ(Real("array_length_2d", {Share(&array), Num(1)}), 1);

  // A non-array argument gives 0 for both length and height.
  EXPECT_EQ(Real("array_length_1d", {Num(0)}), 0);
  EXPECT_EQ(Real("array_height_2d", {Num(0)}), 0);
}

TEST_F(ArrayBuiltins, StoresGoIntoTheSharedArrayInPlace) {
  Create({Num(2)});
  RValue other;
  // other and array now hold the same array, so a store made through one is visible through the
  // other.
  RValue_Copy(&other, &array);  // a second variable holding the same array
  Call("array_set", {Share(&array), Num(1), Num(42)});
  EXPECT_EQ(Array_ElementPtr(&other, 1)->val, 42);
  EXPECT_EQ(Real("array_get", {Share(&other), Num(1)}), 42);
  // The _pre forms return the stored value. Storing at index 4 of a 2-element array grows it to 5,
  // and index 3 is filled with a real 0.
  EXPECT_EQ(Real("array_set_pre", {Share(&array), Num(4), Num(7)}), 7);
  EXPECT_EQ(Real("array_length_1d", {Share(&other)}), 5) << "grown with reals 0";
  EXPECT_EQ(Element(3), 0);
  // The _post forms return the value the cell held before, which is 7, while storing 8.
  EXPECT_EQ(Real("array_set_post", {Share(&array), Num(4), Num(8)}), 7);
  EXPECT_EQ(Element(4), 8);
  // The 2D stores follow the same pre and post rule at row 1, column 2.
  EXPECT_EQ(Real("array_set_2D_pre", {Share(&array), Num(1), Num(2), Num(5)}), 5);
  EXPECT_EQ(Real("array_get_2D", {Share(&other), Num(1), Num(2)}), 5);
  EXPECT_EQ(Real("array_set_2D_post", {Share(&array), Num(1), Num(2), Num(6)}), 5);
  Call("array_set_2D", {Share(&array), Num(0), Num(0), Str("s")});
  EXPECT_STREQ(RValue_GetString(Array_ElementPtr(&other, 0)), "s");
  // A negative index stores nothing and reports nothing.
  Call("array_set", {Share(&array), Num(-1), Num(1)});
  // Length stays 5 after the negative-index store.
  EXPECT_EQ(Real("array_length_1d", {Share(&array)}), 5);
  EXPECT_EQ(TakeError(), "");
  RValue_Release(&other);
}

TEST_F(ArrayBuiltins, ReadsOutsideTheArray) {
  Create({Num(2)});
  // array_get_2D answers 0 for a row outside the array in either direction and reports nothing.
  EXPECT_EQ(Real("array_get_2D", {Share(&array), Num(5), Num(0)}), 0);
  EXPECT_EQ(Real("array_get_2D", {Share(&array), Num(-5), Num(0)}), 0);
  EXPECT_EQ(TakeError(), "") << "array_get_2D is silent";
  // A non-array first argument, or a wrong argument count, gives undefined instead of 0.
  EXPECT_EQ(Call("array_get_2D", {Num(1), Num(0), Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("array_get_2D", {Share(&array), Num(0)}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call("array_get", {Num(1), Num(0)}).kind, uint32_t(VALUE_UNDEFINED));

  // 5 * 32000 = 160000 splits into row 5, column 0, which is the pair the message names.
  Call("array_get", {Share(&array), Num(5 * 32000)});
  EXPECT_THAT(TakeError(), HasSubstr("array_get :: Index [5,0] out of range [1,-1]"));
  Call("array_get", {Share(&array), Num(7)});
  EXPECT_THAT(TakeError(), HasSubstr("array_get :: Index [0,7] out of range [1,2]"));
  // The most negative int32 index is also reported as out of range.
  Call("array_get", {Share(&array), Num(-2147483648.0)});
  EXPECT_THAT(TakeError(), HasSubstr("out of range"));
}

// Each case chooses whether argument 0 is the array or the number 3 and how many arguments to
// pass. The report must hold both the expected text and "FATAL". The _pre and _post variants are
// expected to report under the names array_set and array_set_2d.
TEST_F(ArrayBuiltins, StoreArgumentChecksAreFatal) {
  Create({Num(1)});
  struct Case {
    const char* name;
    bool array;
    int32_t argc;
    const char* message;
  } cases[] = {{"array_set", false, 3, "array_set :: argument 0 is not an array"},
               {"array_set", true, 2, "array_set :: takes 3 arguments"},
               {"array_set_pre", true, 4, "array_set :: takes 3 arguments"},
               {"array_set_post", false, 3, "trying to index a variable which is not an array"},
               {"array_set_2D", false, 4, "array_set_2d :: argument 0 is not an array"},
               {"array_set_2D", true, 3, "array_set_2d :: takes 4 arguments"},
               {"array_set_2D_post", true, 2, "array_set_2d :: takes 4 arguments"},
               {"array_equals", true, 1, "array_equals :: takes 2 arguments"},
               {"array_copy", true, 4, "array_copy :: takes 5 arguments"}};
  for (const Case& c : cases) {
    RValue first = c.array ? Share(&array) : Num(3);
    // argc picks the argument list. Extra arguments are 0, 1 and 2 in order, and 4 or more uses
    // the default branch.
    switch (c.argc) {
      case 1: Call(c.name, {first}); break;
      case 2: Call(c.name, {first, Num(0)}); break;
      case 3: Call(c.name, {first, Num(0), Num(1)}); break;
      default: Call(c.name, {first, Num(0), Num(1), Num(2)}); break;
    }
    std::string report = TakeError();
    EXPECT_THAT(report, HasSubstr(c.message)) << c.name;
    EXPECT_THAT(report, HasSubstr("FATAL")) << c.name;
  }
  // The message names the position that failed: 0 or 1 for array_equals, and 0 (destination) or 2
  // (source) for array_copy.
  Call("array_equals", {Num(1), Share(&array)});
  EXPECT_THAT(TakeError(), HasSubstr("array_equals :: argument 0 is not an array"));
  Call("array_equals", {Share(&array), Num(5)});
  EXPECT_THAT(TakeError(), HasSubstr("array_equals :: argument 1 is not an array"));
  Call("array_copy", {Num(1), Num(0), Share(&array), Num(0), Num(1)});
  EXPECT_THAT(TakeError(), HasSubstr("array_copy :: argument 0 is not an array"));
  Call("array_copy", {Share(&array), Num(0), Num(1), Num(0), Num(1)});
  EXPECT_THAT(TakeError(), HasSubstr("array_copy :: argument 2 is not an array"));
}

TEST_F(ArrayBuiltins, EqualityUsesTheEpsilon) {
  // 1 and 1 + 5e-11 are equal within the epsilon, and the answer has bool kind rather than real.
  Create({Num(3), Num(1)});
  RValue same;
  RValue_Copy(&same, &Call("array_create", {Num(3), Num(1 + 5e-11)}));
  const RValue& eq = Call("array_equals", {Share(&array), Share(&same)});
  EXPECT_EQ(eq.kind, uint32_t(VALUE_BOOL));
  EXPECT_EQ(eq.val, 1);
  Call("array_set", {Share(&same), Num(1), Num(1.1)});
  EXPECT_EQ(Call("array_equals", {Share(&array), Share(&same)}).val, 0);
  // Adding row 1 and then putting element 1 back to 1 makes row 0 match again, so the inequality
  // comes only from the row count.
  Call("array_set_2D", {Share(&same), Num(1), Num(0), Num(1)});
  Call("array_set", {Share(&same), Num(1), Num(1)});
  EXPECT_EQ(Call("array_equals", {Share(&array), Share(&same)}).val, 0) << "different row counts";
  RValue_Release(&same);
}

TEST_F(ArrayBuiltins, CopyMovesElementsAndSkipsMissingSources) {
  Create({Num(4)});
  for (int i = 0; i < 4; ++i) Call("array_set", {Share(&array), Num(i), Num(i + 1)});  // 1 2 3 4
  // Within one array to higher indices: every source read before it is overwritten.
  Call("array_copy", {Share(&array), Num(1), Share(&array), Num(0), Num(4)});
  // Arguments are destination, destination index, source, source index and count. The overlapping
  // copy of 1 2 3 4 to index 1 gives 1 1 2 3 4, as if each source cell were read before it was
  // overwritten.
  double expected[] = {1, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Element(i), expected[i]) << i;
  RValue dest;
  // dest starts as a single -1. The copy takes source indices 3 and 4 (values 3 and 4), the only
  // cells there, into dest indices 2 and 3. dest grows to 4, and index 1 becomes a grown 0 rather
  // than the -1 fill.
  RValue_Copy(&dest, &Call("array_create", {Num(1), Num(-1)}));
  Call("array_copy", {Share(&dest), Num(2), Share(&array), Num(3), Num(1000000)});
  EXPECT_EQ(Real("array_length_1d", {Share(&dest)}), 4);
  EXPECT_EQ(Array_ElementPtr(&dest, 2)->val, 3);
  EXPECT_EQ(Array_ElementPtr(&dest, 3)->val, 4);
  EXPECT_EQ(Array_ElementPtr(&dest, 1)->val, 0) << "grown, not copied";
  RValue_Release(&dest);
}

TEST_F(ArrayBuiltins, StringOfEveryKind) {
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {{Num(0.1 + 0.2), "0.30"},  {Num(-7), "-7"},          {Num(2.5), "2.50"},
               {Num(-0.001), "-0.00"},    {Num(-0.0), "0"},         {Num(1.0 / 3), "0.33"},
               {Num(1e20), "100000000000000000000.00"},              {Num(NAN), "NaN"},
               {RValue_Bool(true), "1"},  {RValue_Int32(-3), "-3"}, {RValue_Int64(1ll << 40), "1099511627776"}};
  // Reals with a fraction print with two decimals, and integral ones print none: -0.001 prints
  // "-0.00", while -0.0 prints "0". 1e20 prints every digit, not an exponent.
  for (const Case& c : cases) EXPECT_EQ(Text("string", {c.value}), c.text);
  Create({Num(3)});
  for (int i = 0; i < 3; ++i) Call("array_set", {Share(&array), Num(i), Num(i + 1)});
  // An array prints each row in its own braces, followed by the trailing ",  }" shown.
  EXPECT_EQ(Text("string", {Share(&array)}), "{ { 1,2,3 },  }");
  EXPECT_EQ(Text("string", {Str("as is")}), "as is");
  RValue undefined;
  RValue_SetUndefined(&undefined);
  EXPECT_EQ(Text("string", {undefined}), "undefined");
}

TEST_F(ArrayBuiltins, StringFormat) {
  // Arguments are value, width and decimals. A string passes through unchanged.
  EXPECT_EQ(Text("string_format", {Num(5), Num(0), Num(0)}), "5");
  EXPECT_EQ(Text("string_format", {Str("text"), Num(5), Num(2)}), "text");
  EXPECT_EQ(Text("string_format", {Num(3.14159), Num(3), Num(2)}), " 3.14");
  EXPECT_EQ(Text("string_format", {Num(1234.5678), Num(1), Num(1)}), "1234.6");
  EXPECT_EQ(Text("string_format", {Num(-2), Num(4), Num(1)}), " -2.0");
  // With a negative width the text is left-aligned: "-2.0" is followed by four spaces.
  EXPECT_EQ(Text("string_format", {Num(-2), Num(-9), Num(1)}), "-2.0    ") << "a negative width pads on the right";
  // Widths and precisions are held to what a text can take.
  EXPECT_EQ(Text("string_format", {Num(1), Num(2e9), Num(2e9)}).size(), size_t(kMaxFormatWidth) + 2)
      << "1, the point and the most decimals";
  // A huge negative width is held to exactly kMaxFormatWidth characters, with the number first and
  // spaces after it.
  const std::string padded = Text("string_format", {Num(1), Num(-2e9), Num(0)});
  EXPECT_EQ(padded.size(), size_t(kMaxFormatWidth)) << "the widest padding on the right";
  EXPECT_EQ(padded.front(), '1');
}

TEST_F(ArrayBuiltins, Conversions) {
  // real parses a leading number and ignores what follows: "12abc" gives 12, no number gives 0,
  // and a leading space with an exponent ("2.5e1") gives 25.
  EXPECT_EQ(Real("real", {Str("12abc")}), 12);
  EXPECT_EQ(Real("real", {Str("abc")}), 0);
  EXPECT_EQ(Real("real", {Str(" 2.5e1")}), 25);
  EXPECT_EQ(Real("real", {RValue_Int32(-4)}), -4);
  RValue undefined;
  RValue_SetUndefined(&undefined);
  EXPECT_EQ(Real("real", {undefined}), 0);
  Create({Num(2), Num(6)});
  EXPECT_EQ(Real("real", {Share(&array)}), 6) << "an array reads as its element 0";

  // bool of "0.6" is true while bool of 0.5 is false, so 0.5 itself does not count as true.
  const RValue& b = Call("bool", {Str("0.6")});
  EXPECT_EQ(b.kind, uint32_t(VALUE_BOOL));
  EXPECT_EQ(b.val, 1);
  EXPECT_EQ(Call("bool", {Num(0.5)}).val, 0);
  const RValue& i = Call("int64", {Str("42")});
  EXPECT_EQ(i.kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(i.v64, 42);
  // int64 truncates toward zero, so -2.9 gives -2.
  EXPECT_EQ(Call("int64", {Num(-2.9)}).v64, -2);
  // ptr reads a string as hexadecimal, so "ff" becomes address 255.
  const RValue& p = Call("ptr", {Str("ff")});
  EXPECT_EQ(p.kind, uint32_t(VALUE_PTR));
  EXPECT_EQ(reinterpret_cast<intptr_t>(p.ptr), 255);
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
