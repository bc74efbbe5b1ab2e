// The operators: abstract equality, relational comparison, instanceof, new
// and the start of a for-in loop.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

// Drives the script runtime's operator entry points directly, without any script text: abstract
// equality and relational comparison through the Operators helpers, and the instanceof, new and
// for-in natives through OperatorBuiltins. OperatorBuiltins passes a native an argument array and
// no instances. Every helper runs its call under a JSNativeCatch and moves anything raised into
// the fixture's thrown value. TakeThrown formats that value and clears it, so a test reads it
// after each expected failure and before the next call, or one case's error would be checked
// against another's. s_valueOfCalls is reset by each test that counts conversions.
int s_valueOfCalls = 0;

// Native body that One() installs as valueOf: each call bumps the shared counter and answers 1.0,
// so a test can see how often a conversion reached the object.
void CountingValueOf(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ++s_valueOfCalls;
  JS_SetResultReal(result, 1.0);
}

// Turns the runtime's status and result into one small int, so a table test needs only one
// expected column per row.
class Operators : public ScriptTest {
 protected:
  // An object with neither valueOf nor toString: no primitive value.
  JsVal Bare() { return Call("Object.create", {NullV()}); }
  // An object whose valueOf answers 1 and counts its calls.
  JsVal One() {
    JsVal o = NewObject();
    // Native wraps the counting body in a function object with the fixture's default length 0;
    // stored under valueOf, it is what ToPrimitive finds on this object.
    JsVal f = Native(&CountingValueOf);
    Put(o, "valueOf", f);
    return o;
  }
  // The answer of x == y (-1 when it raised).
  int Eq(const JsVal& x, const JsVal& y) {
    // Seeded with -7, a value no successful comparison writes, so the check below can tell whether
    // a failed call touched the result.
    RValue r = RValue_Real(-7);
    JSNativeCatch guard;
    // The status carries failure separately from the exception: a failed conversion returns
    // something other than JS_OK and leaves the raised error with the guard.
    const int32_t status = JS_AbstractEquals(&r, &x.v, &y.v);
    // Moves the raised value into thrown so TakeThrown can format it after the guard is gone.
    if (guard.Caught()) guard.Take(&thrown.v);
    if (status != JS_OK) {
      EXPECT_EQ(r.val, -7) << "the result stays untouched when the comparison fails";
      return -1;
    }
    // On success the answer is stored as a real, 0 or 1, so the cast gives the table's expected
    // value directly.
    return int(r.val);
  }
  // x < y: 1, 0, 2 for undefined, -1 when it raised.
  int Less(const JsVal& x, const JsVal& y, bool leftFirst = true) {
    // Starts undefined; an undefined answer, as for the NaN and undefined rows, is reported as 2,
    // apart from 0 and 1.
    JsVal r;
    JSNativeCatch guard;
    // leftFirst chooses which operand is converted to a primitive first; with false the right
    // operand y is converted before x.
    const int32_t status = JS_AbstractRelationalCompare(&r.v, &x.v, &y.v, leftFirst);
    if (guard.Caught()) guard.Take(&thrown.v);
    if (status != JS_OK) return -1;
    if (r.kind() == VALUE_UNDEFINED) return 2;
    EXPECT_EQ(r.kind(), VALUE_REAL);
    // Any defined answer must be a real; num() reads it as 0 or 1.
    return int(r.num());
  }
};

// Builds a value of the int32 kind, so the tables can check that an int32 and a real holding the
// same number compare as numbers.
JsVal Int32(int32_t n) {
  JsVal v;
  v.v = RValue_Int32(n);
  return v;
}

TEST_F(Operators, AbstractEqualityTable) {
  JsVal o = NewObject(), o2 = NewObject();
  // A Number wrapper; against a primitive it converts through its valueOf to 4, so it equals both
  // 4 and "4".
  JsVal wrapped = New("Number", {JsVal(4.0)});
  struct Case {
    JsVal x, y;
    int equal;
  } cases[] = {
      {JsVal(1.0), JsVal("1"), 1},        {JsVal(0.0), Bool(false), 1},     {NullV(), Undef(), 1},
      {Undef(), NullV(), 1},              {JsVal(""), JsVal(0.0), 1},       {Int32(5), JsVal(5.0), 1},
      {JsVal(JS_NaN()), JsVal(JS_NaN()), 0}, {NullV(), JsVal(0.0), 0},      {Undef(), Bool(false), 0},
      {o, o2, 0},                         {o, o, 1},                        {JsVal(0.0), JsVal(-0.0), 1},
      {JsVal("a"), JsVal("a"), 1},        {JsVal("a"), JsVal("b"), 0},      {Bool(true), Bool(true), 1},
      {Bool(true), JsVal("1"), 1},        {wrapped, JsVal(4.0), 1},         {JsVal("4"), wrapped, 1},
      {o, JsVal("[object Object]"), 1},   {o, NullV(), 0},                  {Undef(), Undef(), 1},
  };
  // Each row is checked on its own and printed through both sides' ToString; a row whose
  // conversion raised would read -1 and fail here.
  for (const Case& c : cases) EXPECT_EQ(Eq(c.x, c.y), c.equal) << c.x.text() << " == " << c.y.text();
  // No row may raise: every conversion here succeeds, including the plain object, which converts
  // to "[object Object]".
  EXPECT_EQ(TakeThrown(), "");
}

TEST_F(Operators, EqualityConversionFailuresNameTheSide) {
  // Bare() comes from Object.create(null), so it has neither valueOf nor toString and ToPrimitive
  // cannot succeed; the message names the side that failed.
  EXPECT_EQ(Eq(Bare(), JsVal(1.0)), -1);
  EXPECT_EQ(TakeThrown(), "TypeError: Failed to convert left-hand-side of == to a primitive.");
  EXPECT_EQ(Eq(JsVal(1.0), Bare()), -1);
  EXPECT_EQ(TakeThrown(), "TypeError: Failed to convert right-hand-side of == to a primitive.");
  // A bool against an object turns the bool into a number first, then the
  // object into a primitive.
  EXPECT_EQ(Eq(Bool(true), Bare()), -1);
  // Even with the bool on the left, the failing conversion is the object on the right, so the
  // message names the right-hand side.
  EXPECT_EQ(TakeThrown(), "TypeError: Failed to convert right-hand-side of == to a primitive.");
  // Each comparison with One() must call valueOf exactly once, so the counter reads 1 after the
  // first and 2 after the second.
  s_valueOfCalls = 0;
  EXPECT_EQ(Eq(One(), JsVal(1.0)), 1);
  EXPECT_EQ(s_valueOfCalls, 1);
  // A string against an object converts the object, then compares "1" with 1 as numbers.
  EXPECT_EQ(Eq(JsVal("1"), One()), 1);
  EXPECT_EQ(s_valueOfCalls, 2);
}

TEST_F(Operators, RelationalComparisonTable) {
  std::string high = "\xF0\x90\x80\x80";  // U+10000
  std::string low = "\xEF\xBF\xBF";       // U+FFFF
  struct Case {
    JsVal x, y;
    int less;
  } cases[] = {
      {JsVal("a"), JsVal("b"), 1},   {JsVal("b"), JsVal("a"), 0},   {JsVal("a"), JsVal("ab"), 1},
      {JsVal("ab"), JsVal("a"), 0},  {JsVal("a"), JsVal("a"), 0},   {JsVal("10"), JsVal("9"), 1},
      {JsVal(10.0), JsVal("9"), 0},  {JsVal(1.0), JsVal(JS_NaN()), 2}, {JsVal(JS_NaN()), JsVal(1.0), 2},
      {JsVal(-0.0), JsVal(0.0), 0},  {JsVal(1.0), JsVal(INFINITY), 1}, {JsVal(INFINITY), JsVal(INFINITY), 0},
      {JsVal(-INFINITY), JsVal(1.0), 1}, {JsVal(1.0), JsVal(-INFINITY), 0}, {JsVal(INFINITY), JsVal(1.0), 0},
      {Int32(3), JsVal(3.5), 1},     {Bool(false), Bool(true), 1},  {NullV(), JsVal(1.0), 1},
      {Undef(), JsVal(1.0), 2},      {JsVal(low.c_str()), JsVal(high.c_str()), 1},
      {JsVal(high.c_str()), JsVal(low.c_str()), 0},
  };
  // Rows run with leftFirst true. "10" < "9" is 1 because two texts compare character by
  // character, while 10 < "9" is 0 because "9" becomes the number 9. The last two rows expect
  // U+FFFF to sort below U+10000.
  for (const Case& c : cases) EXPECT_EQ(Less(c.x, c.y), c.less) << c.x.text() << " < " << c.y.text();
}

TEST_F(Operators, RelationalComparisonConvertsInTheOrderAsked) {
  // Bare on the left fails while converting x, before y is looked at.
  EXPECT_EQ(Less(Bare(), JsVal(1.0)), -1);
  EXPECT_EQ(TakeThrown(), "TypeError: Comparison failed to convert left argument to primitive value.");
  // With leftFirst false the right operand is converted first, and its failure gives the same
  // message text as a failure of the left one.
  EXPECT_EQ(Less(JsVal(1.0), Bare(), false), -1);
  EXPECT_EQ(TakeThrown(), "TypeError: Comparison failed to convert left argument to primitive value.");
  s_valueOfCalls = 0;
  // One() on either side is converted exactly once, so the two comparisons leave the counter at 2.
  EXPECT_EQ(Less(One(), JsVal(2.0)), 1);
  EXPECT_EQ(Less(JsVal(0.0), One(), false), 1);
  EXPECT_EQ(s_valueOfCalls, 2);
  // Malformed texts that read as the same replacement character are ordered
  // by their bytes, not ended with an error.
  EXPECT_EQ(Less(JsVal("\x80z"), JsVal("\x81")), 1);
  // Nothing was captured by the fixture's ErrorCapture, so the malformed bytes were compared
  // without any error being reported.
  EXPECT_EQ(errors.Take(), "");
}

// Calls a JSNative directly, with both instance pointers null, the way the operator tests need it.
class OperatorBuiltins : public Operators {
 protected:
  // Lets a test write the arguments as a brace list; forwards to the vector overload that
  // ExpectThrows also uses.
  JsVal Run(JSNative fn, std::initializer_list<JsVal> args) { return Run(fn, std::vector<JsVal>(args)); }
  // What a thrown error leaves is in thrown (see TakeThrown).
  JsVal Run(JSNative fn, const std::vector<JsVal>& args) {
    std::vector<RValue> list;
    for (const JsVal& a : args) list.push_back(a.v);
    JsVal result;
    JSNativeCatch guard;
    // With no arguments the array pointer is null and the count 0; the new and for-in tests rely
    // on that to check a missing operand.
    fn(&result.v, nullptr, nullptr, int32_t(list.size()), list.empty() ? nullptr : list.data());
    if (guard.Caught()) guard.Take(&thrown.v);
    return result;
  }
  // Calls of a native and the error each must throw.
  struct ThrowCase {
    // An empty args vector calls the native with nothing at all.
    std::vector<JsVal> args;
    const char* error;
  };
  // Runs each case and compares its formatted error; TakeThrown clears thrown, so each case sees
  // only its own error, and a case that raised nothing compares against "".
  void ExpectThrows(JSNative fn, const std::vector<ThrowCase>& cases) {
    for (const ThrowCase& c : cases) {
      Run(fn, c.args);
      EXPECT_EQ(TakeThrown(), c.error);
    }
  }
  // JS_Unset gives the unset marker, which differs from undefined; the natives answer it with a
  // ReferenceError about a missing operand, where undefined gets a TypeError.
  static JsVal Unset() {
    JsVal v;
    v.v = JS_Unset();
    return v;
  }
};

TEST_F(OperatorBuiltins, InstanceOfAnswersAndErrors) {
  JsVal e = New("RangeError", {JsVal("m")});
  // The answer is a bool whose val is nonzero for true, so the lines below test truth through val.
  EXPECT_EQ(Run(&F_JS_InstanceOf, {Get("Error"), e}).kind(), VALUE_BOOL);
  EXPECT_NE(Run(&F_JS_InstanceOf, {Get("Error"), e}).v.val, 0.0);
  EXPECT_EQ(Run(&F_JS_InstanceOf, {Get("TypeError"), e}).v.val, 0.0);
  EXPECT_EQ(Run(&F_JS_InstanceOf, {Get("Error"), JsVal(5.0)}).v.val, 0.0);  // a primitive is no instance
  EXPECT_EQ(TakeThrown(), "");
  const JsVal unset = Unset();
  ExpectThrows(&F_JS_InstanceOf, {
      {{Get("Error")}, "ReferenceError: lhs of instanceof does not exist"},
      {{Get("Error"), unset}, "ReferenceError: lhs of instanceof does not exist"},
      {{unset, e}, "ReferenceError: rhs of instanceof does not exist"},
      {{Undef(), e}, "TypeError: Trying to look for instances of something which isn't an object"},
      {{NewObject(), e}, "TypeError: Trying to find instances of something which isn't a function (2)"},
  });
  // A function whose prototype property holds no object.
  JsVal f = Native(&F_JS_Empty);
  // The callee passes as a function, and the check fails only when its prototype property is read.
  Run(&F_JS_InstanceOf, {f, e});
  EXPECT_EQ(TakeThrown(), "TypeError: Left-hand side of instanceof is not an object");
}

TEST_F(OperatorBuiltins, NewConstructsOrNamesWhatIsWrong) {
  // F_JS_New takes the constructor first and passes the rest as its arguments; the result is a
  // complete TypeError carrying "bad" as its message.
  JsVal e = Run(&F_JS_New, {Get("TypeError"), JsVal("bad")});
  EXPECT_EQ(Get(e, "message").text(), "bad");
  EXPECT_NE(Run(&F_JS_InstanceOf, {Get("TypeError"), e}).v.val, 0.0);
  const JsVal unset = Unset();
  // Both an unset constructor and a call with no arguments give the same ReferenceError.
  ExpectThrows(&F_JS_New, {
      {{NewObject()}, "TypeError: Trying to construct something that isn't a function"},
      {{Get("Object.prototype.hasOwnProperty")}, "TypeError: Trying to construct something that does not have a constructor"},
      {{JsVal(5.0)}, "TypeError: Trying to construct something which isn't an object"},
      {{unset}, "ReferenceError: Trying to find a constructor which does not exist"},
      {{}, "ReferenceError: Trying to find a constructor which does not exist"},
  });
}

TEST_F(OperatorBuiltins, ForInStartsOverObjectsAndTextsButNotOverNothing) {
  // null, undefined and a missing argument each give undefined instead of an iterator, and none of
  // them raises.
  EXPECT_EQ(Run(&F_JS_ForInIterator, {NullV()}).kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Run(&F_JS_ForInIterator, {Undef()}).kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Run(&F_JS_ForInIterator, {}).kind(), VALUE_UNDEFINED);
  EXPECT_EQ(TakeThrown(), "");
  // A text walks its wrapper: its enumerable names and those of its
  // prototypes (here one added to String.prototype).
  Put(Get("String.prototype"), "extra", JsVal(1.0));
  // A text primitive is wrapped first, and the iterator walks the wrapper together with its
  // prototype chain.
  JsVal it = Run(&F_JS_ForInIterator, {JsVal("ab")});
  ASSERT_EQ(it.kind(), VALUE_ITERATOR);
  // The iterator value holds a raw PropertyIterator pointer, which the test frees itself at the
  // end.
  auto* walk = static_cast<PropertyIterator*>(it.v.ptr);
  EXPECT_TRUE(walk->walkPrototypes);
  EXPECT_EQ(walk->mode, 1u);
  std::set<std::string> names;
  RValue name;
  RValue_SetUndefined(&name);
  // Next writes each enumerable name into name until it returns false; each name is released
  // before the next call overwrites it.
  while (walk->Next(&name)) {
    names.insert(RValue_GetString(&name));
    RValue_Release(&name);
  }
  EXPECT_TRUE(names.count("extra")) << "inherited enumerable names are walked";
  // length belongs to the wrapper but is not enumerable, so it is not walked.
  EXPECT_FALSE(names.count("length"));
  delete walk;
  // Marking the value undefined after the delete keeps the JsVal destructor from releasing the
  // freed iterator a second time.
  it.v.kind = VALUE_UNDEFINED;
}

}  // namespace
