// Arrays: layout, the constructor and the prototype members.
#include <cmath>

#include "tests/script/script_fixture.h"

namespace {

class Arrays : public ScriptTest {
 protected:
  // Builds a script array of real numbers through JS_NewArray, and Join calls its join member with
  // the default separator.
  JsVal Nums(std::initializer_list<double> values) {
    std::vector<RValue> list;
    for (double d : values) list.push_back(RValue_Real(d));
    return Obj(JS_NewArray(int32_t(list.size()), list.data()));
  }
  std::string Join(const JsVal& a) { return Call(a, "join").text(); }
};

// Native callbacks for the callback members: Twice and IsOdd read the first argument, while Sum
// and Descending combine the first two.
void Twice(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, JS_NumberValue(&args[0]) * 2);
}
void IsOdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  *result = RValue_Bool(std::fmod(JS_NumberValue(&args[0]), 2) != 0);
}
void Sum(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, JS_NumberValue(&args[0]) + JS_NumberValue(&args[1]));
}
void Descending(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Returns second minus first, so a positive result puts the larger number first and sort runs
  // from high to low.
  RValue_SetReal(result, JS_NumberValue(&args[1]) - JS_NumberValue(&args[0]));
}

TEST_F(Arrays, ElementsAndLength) {
  JsVal a = Nums({1, 2, 3});
  EXPECT_EQ(Get(a, "length").num(), 3.0);
  // Deleting inside keeps the length; outside answers false.
  JsVal r;
  // Deleting index 1 reports true in r and leaves a hole there.
  JS_DeletePropertyNearest(a.obj(), &r.v, "1", false);
  EXPECT_TRUE(r.v.val != 0);
  EXPECT_EQ(Get(a, "length").num(), 3.0);
  EXPECT_EQ(Get(a, "1").kind(), VALUE_UNDEFINED);
  JS_DeletePropertyNearest(a.obj(), &r.v, "5", false);
  EXPECT_FALSE(r.v.val != 0);
  // An index past the end reads undefined even when the prototype has it.
  Put(Get("Array.prototype"), "7", JsVal(9.0));
  EXPECT_EQ(Get(a, "7").kind(), VALUE_UNDEFINED);
  // Writing past the end grows the array; length writes shrink and grow it.
  Put(a, "5", JsVal("x"));
  EXPECT_EQ(Get(a, "length").num(), 6.0);
  Put(a, "length", JsVal(2.0));
  // After the cut to length 2, only index 0 holds a value, since index 1 was deleted, so the join
  // gives "1,".
  EXPECT_EQ(Join(a), "1,");
  Put(a, "length", JsVal(4.0));
  EXPECT_EQ(Get(a, "3").kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Get(a, "length").num(), 4.0);
  // A length of 1e12 throws, and so does a write at index 4294967294; in both cases the length
  // stays 4.
  Put(a, "length", JsVal(1e12));
  EXPECT_EQ(TakeThrown(), "RangeError: Unable to resize array");
  Put(a, "4294967294", JsVal(1.0));
  EXPECT_EQ(TakeThrown(), "RangeError: Unable to resize array");
  EXPECT_EQ(Get(a, "length").num(), 4.0);
}

TEST_F(Arrays, Constructor) {
  // One number argument makes that many holes rather than one element.
  JsVal holes = New("Array", {JsVal(3.0)});
  EXPECT_EQ(Get(holes, "length").num(), 3.0);
  EXPECT_EQ(Join(holes), "");
  EXPECT_EQ(Join(Call("Array", {JsVal(1.0), JsVal("b")})), "1,b");
  // A single length argument that is negative or not a whole number throws a RangeError.
  New("Array", {JsVal(-1.0)});
  EXPECT_EQ(TakeThrown(), "RangeError: NoMessage");
  New("Array", {JsVal(1.5)});
  EXPECT_EQ(TakeThrown(), "RangeError: NoMessage");
  // A single string argument becomes the one element, not a length.
  EXPECT_EQ(Join(New("Array", {JsVal("7")})), "7");
  EXPECT_TRUE(Call("Array.isArray", {holes}).v.val != 0);
  // The prototype object is not counted as an array.
  EXPECT_FALSE(Call("Array.isArray", {Get("Array.prototype")}).v.val != 0);
}

TEST_F(Arrays, MutatingMembers) {
  JsVal a = Nums({1, 2, 3});
  EXPECT_EQ(Call(a, "push", {JsVal(4.0)}).num(), 4.0);
  EXPECT_EQ(Call(a, "push", {JsVal(5.0), JsVal(6.0)}).num(), 6.0);
  EXPECT_EQ(Call(a, "pop").num(), 6.0);
  EXPECT_EQ(Call(a, "shift").num(), 1.0);
  EXPECT_EQ(Join(a), "2,3,4,5");
  EXPECT_EQ(Call(a, "unshift", {JsVal(0.0), JsVal(1.0)}).num(), 6.0);
  EXPECT_EQ(Join(a), "0,1,2,3,4,5");
  // splice(1, 2, ...) removes "1,2" at index 1 and inserts three items, so 0,1,2,3,4,5 becomes
  // 0,a,b,c,3,4,5.
  JsVal removed = Call(a, "splice", {JsVal(1.0), JsVal(2.0), JsVal("a"), JsVal("b"), JsVal("c")});
  EXPECT_EQ(Join(removed), "1,2");
  EXPECT_EQ(Join(a), "0,a,b,c,3,4,5");
  // A start of -3 counts from the end: the length is 7, so it starts at 4 and removes 3 and 4.
  Call(a, "splice", {JsVal(-3.0), JsVal(2.0)});
  EXPECT_EQ(Join(a), "0,a,b,c,5");
  Call(a, "reverse");
  EXPECT_EQ(Join(a), "5,c,b,a,0");
  EXPECT_EQ(Call(a, "join", {JsVal("-")}).text(), "5-c-b-a-0");
  // Popping an empty array gives undefined.
  EXPECT_EQ(Call(Nums({}), "pop").kind(), VALUE_UNDEFINED);
}

TEST_F(Arrays, CopyingAndSearching) {
  JsVal a = Nums({1, 2, 3, 2});
  // An end of -1 on four elements means 3, so elements 1 and 2 are copied.
  EXPECT_EQ(Join(Call(a, "slice", {JsVal(1.0), JsVal(-1.0)})), "2,3");
  EXPECT_EQ(Join(Call(a, "slice")), "1,2,3,2");
  EXPECT_EQ(Join(Call(a, "concat", {Nums({9}), JsVal(8.0)})), "1,2,3,2,9,8");
  EXPECT_EQ(Call(a, "indexOf", {JsVal(2.0)}).num(), 1.0);
  EXPECT_EQ(Call(a, "lastIndexOf", {JsVal(2.0)}).num(), 3.0);
  EXPECT_EQ(Call(a, "indexOf", {JsVal("2")}).num(), -1.0);  // strict comparison
  // A start index of 2 skips the first match at 1 and finds the one at 3.
  EXPECT_EQ(Call(a, "indexOf", {JsVal(2.0), JsVal(2.0)}).num(), 3.0);
  // An array that holds itself joins without running away.
  JsVal self = Nums({1});
  Call(self, "push", {self});
  // The nested self-reference joins as an empty string, so the output is "1,".
  EXPECT_EQ(Join(self), "1,");
}

TEST_F(Arrays, SortOrders) {
  JsVal a = Nums({10, 9, 1, 100, 25});
  Call(a, "sort");
  EXPECT_EQ(Join(a), "1,10,100,25,9");  // text order by default
  Call(a, "sort", {Native(&Descending)});
  EXPECT_EQ(Join(a), "100,25,10,9,1");
  JsVal withUndefined = Array({JsVal("b"), Undef(), JsVal("a")});
  Call(withUndefined, "sort");
  // Undefined sorts after every string and joins as empty, which leaves the trailing comma.
  EXPECT_EQ(Join(withUndefined), "a,b,");
  // A comparator that cannot be called throws a TypeError.
  Call(a, "sort", {JsVal(3.0)});
  EXPECT_EQ(TakeThrown(), "TypeError: Could not call comparison function from Array.prototype.sort");
  // A long sorted run keeps the native stack shallow.
  std::vector<RValue> many;
  for (int i = 0; i < 20000; ++i) many.push_back(RValue_Real(i));
  JsVal big = Obj(JS_NewArray(int32_t(many.size()), many.data()));
  // Sorting 0..19999 with Descending reverses it, so index 0 becomes 19999 and index 19999 becomes
  // 0.
  Call(big, "sort", {Native(&Descending)});
  EXPECT_EQ(Get(big, "0").num(), 19999.0);
  EXPECT_EQ(Get(big, "19999").num(), 0.0);
}

TEST_F(Arrays, CallbackMembers) {
  JsVal a = Nums({1, 2, 3});
  EXPECT_EQ(Join(Call(a, "map", {Native(&Twice)})), "2,4,6");
  EXPECT_EQ(Join(Call(a, "filter", {Native(&IsOdd)})), "1,3");
  EXPECT_FALSE(Call(a, "every", {Native(&IsOdd)}).v.val != 0);
  EXPECT_TRUE(Call(a, "some", {Native(&IsOdd)}).v.val != 0);
  // With no start value, reduce begins from the first element: 1+2+3 = 6. reduceRight starts from
  // 10: 10+3+2+1 = 16.
  EXPECT_EQ(Call(a, "reduce", {Native(&Sum)}).num(), 6.0);
  EXPECT_EQ(Call(a, "reduceRight", {Native(&Sum), JsVal(10.0)}).num(), 16.0);
  // forEach gives undefined, whatever the callback returns.
  EXPECT_EQ(Call(a, "forEach", {Native(&Sum)}).kind(), VALUE_UNDEFINED);
  Call(a, "map", {JsVal(1.0)});
  EXPECT_EQ(TakeThrown(), "TypeError: Could not call comparison function from Array.prototype.map");
  JsVal holes = New("Array", {JsVal(2.0)});
  Put(holes, "0", JsVal(1.0));
  // Mapping over an array with a hole at index 1 still gives a result of length 2.
  JsVal mapped = Call(holes, "map", {Native(&Twice)});
  EXPECT_EQ(Get(mapped, "length").num(), 2.0);
}

}  // namespace
