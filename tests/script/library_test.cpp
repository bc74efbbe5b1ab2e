// Object statics and prototype members, Math and the global functions.
#include <cmath>

#include "object/builtin_variable.h"
#include "object/constants.h"
#include "object/instance.h"
#include "object/function_registry.h"
#include "tests/script/script_fixture.h"

namespace {

// Tests for the script runtime's standard library and its engine object. The Library tests cover
// the links that ScriptTest's set-up makes between constructors and prototypes, the Object
// statics, freeze and seal, Math, the parse functions, and Number and String methods. The
// EngineObject fixture registers built-in functions, constants and built-in variables before the
// base set-up runs. Its tests check what the engine object "mv" and new instances then expose.
// Results are read through the fixture's Get, Put, Call and New helpers, and script exceptions are
// read as "Type: message" text through TakeThrown.
class Library : public ScriptTest {};

// The global object has no prototype, g_JSRoots.function's prototype is g_JSRoots.object, and
// Object.length is 1 while Array.length is 0.
TEST_F(Library, SetUpLinksConstructorsAndPrototypes) {
  EXPECT_EQ(Get("global").obj(), global);
  EXPECT_EQ(global->prototype, nullptr);
  EXPECT_EQ(Get("Function.prototype.constructor").obj(), Get("Function").obj());
  EXPECT_EQ(Get("Object.prototype.constructor").obj(), Get("Object").obj());
  EXPECT_EQ(g_JSRoots.function->prototype, g_JSRoots.object);
  EXPECT_EQ(Get("Object.length").num(), 1.0);
  EXPECT_EQ(Get("Array.length").num(), 0.0);
  EXPECT_STREQ(g_JSRoots.array->className, "[[Array]]");
  // Each of the seven error prototypes must carry its own name and its own callable toString.
  // JS_GetOwnProperty is used because Get would also find an inherited toString.
  for (const char* kind : {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"}) {
    JsVal proto = Get((std::string(kind) + ".prototype").c_str());
    EXPECT_EQ(Get(proto, "name").text(), kind);
    RValue own = JS_Unset();
    JS_GetOwnProperty(proto.obj(), &own, "toString");
    EXPECT_TRUE(JS_IsCallable(&own)) << kind;
  }
  // encodeURI exists as a global, but calling it throws a ReferenceError instead of returning.
  Call("encodeURI", {JsVal("a b")});
  EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function");
}

TEST_F(Library, ObjectStatics) {
  JsVal o = NewObject();
  Put(o, "a", JsVal(1.0));
  Put(o, "b", JsVal(2.0));
  JsVal fields = NewObject();
  Put(fields, "value", JsVal(3.0));
  // A descriptor with only a value gives a non-enumerable, non-writable property. Object.keys
  // therefore counts 2 names while getOwnPropertyNames counts 3.
  Call("Object.defineProperty", {o, JsVal("hidden"), fields});
  EXPECT_EQ(Get(Call("Object.keys", {o}), "length").num(), 2.0);
  EXPECT_EQ(Get(Call("Object.getOwnPropertyNames", {o}), "length").num(), 3.0);
  // propertyIsEnumerable's result is read as a number, 1 for true and 0 for false.
  EXPECT_EQ(Call(o, "propertyIsEnumerable", {JsVal("a")}).num(), 1.0);
  EXPECT_EQ(Call(o, "propertyIsEnumerable", {JsVal("hidden")}).num(), 0.0);
  EXPECT_TRUE(Call(o, "hasOwnProperty", {JsVal("hidden")}).v.val != 0);
  // hasOwnProperty is false for toString, which o only inherits.
  EXPECT_FALSE(Call(o, "hasOwnProperty", {JsVal("toString")}).v.val != 0);
  JsVal d = Call("Object.getOwnPropertyDescriptor", {o, JsVal("hidden")});
  EXPECT_EQ(Get(d, "value").num(), 3.0);
  EXPECT_FALSE(Get(d, "writable").v.val != 0);

  JsVal made = Call("Object.create", {NullV()});
  EXPECT_EQ(made.obj()->prototype, nullptr);
  JsVal props = NewObject();
  Put(props, "x", fields);
  // The second argument maps names to descriptors, so child gets x = 3 from the fields object and
  // o itself gains no x.
  JsVal child = Call("Object.create", {o, props});
  EXPECT_EQ(child.obj()->prototype, o.obj());
  EXPECT_EQ(Get(child, "x").num(), 3.0);
  EXPECT_EQ(Get(o, "x").kind(), VALUE_UNSET);
  Call("Object.create", {o, Undef()});
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  // defineProperty on a number, not an object, throws a TypeError.
  Call("Object.defineProperty", {JsVal(1.0), JsVal("a"), fields});
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  EXPECT_EQ(Call("Object.getPrototypeOf", {child}).obj(), o.obj());
}

// A frozen object also reports sealed. A sealed object is neither frozen nor extensible, but its
// existing values can still be written.
TEST_F(Library, FreezeAndSeal) {
  JsVal o = NewObject();
  Put(o, "a", JsVal(1.0));
  EXPECT_FALSE(Call("Object.isFrozen", {o}).v.val != 0);
  Call("Object.freeze", {o});
  EXPECT_TRUE(Call("Object.isFrozen", {o}).v.val != 0);
  EXPECT_TRUE(Call("Object.isSealed", {o}).v.val != 0);
  // Put throws on a frozen property, and the value stays 1.
  Put(o, "a", JsVal(2.0));
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  EXPECT_EQ(Get(o, "a").num(), 1.0);
  JsVal s = NewObject();
  Put(s, "a", JsVal(1.0));
  Call("Object.seal", {s});
  Put(s, "a", JsVal(2.0));  // sealed stays writable
  EXPECT_EQ(Get(s, "a").num(), 2.0);
  EXPECT_FALSE(Call("Object.isFrozen", {s}).v.val != 0);
  EXPECT_FALSE(Call("Object.isExtensible", {s}).v.val != 0);
}

// Each case calls Math.<fn> with the listed arguments and compares the number it returns.
TEST_F(Library, MathFunctions) {
  const double nan = JS_NaN();
  struct Case {
    const char* fn;
    std::initializer_list<double> args;
    double expected;
  } cases[] = {
      {"abs", {-3}, 3},         {"abs", {nan}, 0},          {"sqrt", {INFINITY}, 0},   {"exp", {INFINITY}, 1},
      {"max", {}, -INFINITY},   {"min", {}, INFINITY},      {"max", {-5, nan}, 0},     {"round", {2.5}, 2},
      {"round", {3.5}, 4},      {"round", {-2.5}, -2},      {"round", {1e10}, -2147483648.0},
      {"pow", {2, 10}, 1024},   {"pow", {0, -1}, INFINITY}, {"pow", {5, nan}, 1},      {"floor", {-1.5}, -2},
  };
  for (const Case& c : cases) {
    std::vector<JsVal> holders;
    JsVal r;
    // The argument count picks the call. The default branch passes only the first two values,
    // which covers every two-argument case in the table.
    switch (c.args.size()) {
      case 0: r = Call((std::string("Math.") + c.fn).c_str()); break;
      case 1: r = Call((std::string("Math.") + c.fn).c_str(), {JsVal(*c.args.begin())}); break;
      default: r = Call((std::string("Math.") + c.fn).c_str(), {JsVal(c.args.begin()[0]), JsVal(c.args.begin()[1])});
    }
    EXPECT_EQ(r.num(), c.expected) << c.fn;
  }
  // A negative base with a fractional exponent (-8 to the power 1/3) gives NaN.
  EXPECT_TRUE(std::isnan(Call("Math.pow", {JsVal(-8.0), JsVal(1.0 / 3)}).num()));
  // With no argument abs sees undefined, which converts to NaN.
  EXPECT_TRUE(std::isnan(Call("Math.abs").num()));
  // max converts the string "7" to the number 7 before comparing.
  EXPECT_EQ(Call("Math.max", {JsVal(1.0), JsVal("7")}).num(), 7.0);
  double r = Call("Math.random").num();
  EXPECT_TRUE(r >= 0 && r < 1);
  // A tolerance of 0 makes this an exact match with M_PI.
  EXPECT_NEAR(Get("Math.PI").num(), M_PI, 0);
}

// For example, "  -0x1A" skips the spaces, takes the sign and reads the hex prefix to give -26.
// "12px" stops at 'p' and gives 12, "z" in radix 36 gives 35, and radix 1 gives NaN.
TEST_F(Library, ParseAndNumberTests) {
  struct Case {
    const char* fn;
    JsVal text;
    JsVal radix;
    double expected;  // NaN for NaN
  } cases[] = {
      {"parseInt", JsVal("  -0x1A"), Undef(), -26}, {"parseInt", JsVal("12px"), Undef(), 12},
      {"parseInt", JsVal("z"), JsVal(36.0), 35},    {"parseInt", JsVal("10"), JsVal(1.0), JS_NaN()},
      {"parseInt", JsVal("4294967297"), Undef(), 1}, {"parseInt", JsVal(""), Undef(), JS_NaN()},
      {"parseInt", JsVal("\v1"), Undef(), JS_NaN()}, {"parseFloat", JsVal("3.5e2abc"), Undef(), 350},
      {"parseFloat", JsVal(".5"), Undef(), 0.5},    {"parseFloat", JsVal("Infinity"), Undef(), JS_NaN()},
      {"parseFloat", JsVal("1e999"), Undef(), JS_NaN()},
  };
  for (const Case& c : cases) {
    JsVal r = Call(c.fn, {c.text, c.radix});
    // NaN never equals itself, so NaN expectations are checked with isnan instead of EXPECT_EQ.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r.num())) << c.fn << "(" << c.text.text() << ") = " << r.num();
    else
      EXPECT_EQ(r.num(), c.expected) << c.fn << "(" << c.text.text() << ")";
  }
  EXPECT_TRUE(Call("isNaN", {JsVal("abc")}).v.val != 0);
  // With no argument, isNaN tests undefined, which converts to NaN, so the result is true.
  EXPECT_TRUE(Call("isNaN").v.val != 0);
  EXPECT_TRUE(Call("isFinite", {JsVal("12")}).v.val != 0);
  EXPECT_FALSE(Call("isFinite", {JsVal(INFINITY)}).v.val != 0);
  // 255 in base 16 is "ff", and -0.5 in base 2 is "-0.1": one binary digit after the point, with
  // the sign kept.
  EXPECT_EQ(Call(New("Number", {JsVal(255.0)}), "toString", {JsVal(16.0)}).text(), "ff");
  EXPECT_EQ(Call(New("Number", {JsVal(-0.5)}), "toString", {JsVal(2.0)}).text(), "-0.1");
  // The text is 'a', then one character written as four UTF-8 bytes, then 'z'. charCodeAt(1)
  // returns a UTF-16 high surrogate, so indexes count UTF-16 units. substring(1, 3) spans both
  // surrogates and returns the same four bytes.
  EXPECT_EQ(Call(New("String", {JsVal("a\xF0\x9F\x98\x80z")}), "charCodeAt", {JsVal(1.0)}).num(), 0xD83D);
  EXPECT_EQ(Call(New("String", {JsVal("a\xF0\x9F\x98\x80z")}), "substring", {JsVal(1.0), JsVal(3.0)}).text(),
            "\xF0\x9F\x98\x80");
}

}  // namespace

namespace {

// s_score is the storage behind both the "score" and "x" built-in variables. It is shared by every
// test in this namespace.
double s_score = 0;
bool ReadScore(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(out, s_score);
  return true;
}
bool WriteScore(CInstance*, int32_t, const RValue* in) {
  s_score = JS_NumberValue(in);
  return true;
}
// F_Twice returns double its first argument, or 0 when it is called with no arguments.
void F_Twice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  JS_SetResultReal(result, argc > 0 ? 2 * JS_NumberValue(&args[0]) : 0);
}

// The set-up over a registry with a few built-ins, constants and variables.
class EngineObject : public ScriptTest {
 protected:
  // Every registration is made before ScriptTest::SetUp runs. The constant named global, and "x",
  // are kept off the engine object, as the tests below check.
  void SetUp() override {
    static const BuiltinSpec kTable[] = {{"twice", F_Twice, 1, 0}, {"twice_again", F_Twice, 3, 0}};
    Function_RegisterTable(kTable);
    Constant_AddReal("c_red", 255);
    Constant_AddReal("global", 7);
    Constant_AddReal("c_red", 254);  // a later entry of the same name wins
    BuiltinVariable_Register("score", &ReadScore, &WriteScore, 0);
    BuiltinVariable_Register("x", &ReadScore, &WriteScore, 0);  // an instance variable: not on the engine object
    Constant_AddReal("twice_again", 3);  // constants come after the built-ins and replace them
    ScriptTest::SetUp();
  }
  // The registries are emptied after the base teardown, so the next test registers its names from
  // scratch.
  void TearDown() override {
    ScriptTest::TearDown();
    Function_Free();
    Constants_Free();
    BuiltinVariable_Free();
  }
  // OwnFlags looks at own properties only, fails the test if the name is absent, and keeps just
  // the attribute bits.
  uint32_t OwnFlags(KWObjectBase* o, const char* name) {
    RValue own = JS_Unset();
    JS_GetOwnProperty(o, &own, name);
    EXPECT_NE(RValue_Kind(&own), VALUE_UNSET) << name;
    return own.flags & JS_ATTR_ALL;
  }
};

TEST_F(EngineObject, ListsBuiltinsConstantsAndGameWideVariables) {
  JsVal mv = Get("mv");
  ASSERT_NE(mv.obj(), nullptr);
  EXPECT_EQ(mv.obj(), g_JSRoots.engine);
  EXPECT_EQ(mv.obj()->prototype, nullptr);
  EXPECT_EQ(OwnFlags(global, "mv"), JS_ATTR_ENUMERABLE);
  EXPECT_EQ(OwnFlags(global, "global"), JS_ATTR_ENUMERABLE);
  EXPECT_EQ(Call(mv, "twice", {JsVal(4.0)}).num(), 8.0);
  // twice_again reads 3 because the constant with that name replaced the built-in function.
  EXPECT_EQ(Get(mv, "twice_again").num(), 3.0);
  EXPECT_EQ(OwnFlags(mv.obj(), "twice"), JS_ATTR_ENUMERABLE);
  // c_red reads 254 because the second registration of that name wins.
  EXPECT_EQ(Get(mv, "c_red").num(), 254.0);
  RValue absent = JS_Unset();
  JS_GetOwnProperty(mv.obj(), &absent, "global");
  EXPECT_EQ(RValue_Kind(&absent), VALUE_UNSET) << "the constant named global is left out";
  JS_GetOwnProperty(mv.obj(), &absent, "x");
  EXPECT_EQ(RValue_Kind(&absent), VALUE_UNSET) << "instance variables are not the engine's";
  // Reads and writes of score go through ReadScore and WriteScore, so they see and change s_score
  // directly.
  s_score = 41;
  EXPECT_EQ(Get(mv, "score").num(), 41.0);
  Put(mv, "score", JsVal(5.0));
  EXPECT_EQ(s_score, 5.0);
  EXPECT_EQ(OwnFlags(mv.obj(), "score"), JS_ATTR_ENUMERABLE);
  // A global name the global object lacks is looked up on the engine object.
  EXPECT_EQ(global->scopeNext, mv.obj());
  // The engine object ends the scope chain, since its scopeNext is null.
  EXPECT_EQ(mv.obj()->scopeNext, nullptr);
  EXPECT_EQ(g_JSRoots.objectConstructor, Get("Object").obj());
}

TEST_F(EngineObject, ConstructorLinksAndLengthsFollowTheTable) {
  struct Link {
    const char* prototype;
    uint32_t flags;
  } links[] = {{"Function.prototype", JS_ATTR_NONE}, {"Object.prototype", JS_ATTR_HIDDEN},
               {"Array.prototype", JS_ATTR_NONE},    {"Boolean.prototype", JS_ATTR_NONE},
               {"Error.prototype", JS_ATTR_NONE},    {"TypeError.prototype", JS_ATTR_NONE},
               {"Date.prototype", JS_ATTR_NONE}};
  // Object.prototype's constructor is the only one in this table that is JS_ATTR_HIDDEN. The
  // others are JS_ATTR_NONE.
  for (const Link& l : links) EXPECT_EQ(OwnFlags(Get(l.prototype).obj(), "constructor"), l.flags) << l.prototype;
  EXPECT_EQ(OwnFlags(Get("Array").obj(), "isArray"), JS_ATTR_NONE);
  EXPECT_FALSE(JS_IsArray(Get("Array.prototype").obj()));
  EXPECT_EQ(Get("Date.length").num(), 7.0);
  // Boolean.prototype.valueOf returns a bool whose value is false.
  EXPECT_EQ(Call(Get("Boolean.prototype"), "valueOf").kind(), VALUE_BOOL);
  EXPECT_EQ(Call(Get("Boolean.prototype"), "valueOf").v.val, 0.0);
  for (const char* kind : {"Error", "RangeError", "URIError"}) {
    KWObjectBase* proto = Get((std::string(kind) + ".prototype").c_str()).obj();
    // name, message and toString are hidden own members on each error prototype checked.
    for (const char* member : {"name", "message", "toString"})
      EXPECT_EQ(OwnFlags(proto, member), JS_ATTR_HIDDEN) << kind << "." << member;
  }
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"}) {
    Call(name, {JsVal("x")});
    EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function") << name;
  }
  // A Date made from 0 throws on getTime, yet toISOString formats it as the epoch.
  JsVal d = New("Date", {JsVal(0.0)});
  Call(d, "getTime");
  EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function");
  EXPECT_EQ(Call(d, "toISOString").text(), "1970-01-01T00:00:00.000Z");
}

TEST_F(EngineObject, NewInstancesCarryAccessorsForTheirOwnBuiltinVariables) {
  auto* instance = new CInstance(0, 0, 100001, -1, false);
  KWObjectBase* o = instance;
  ASSERT_TRUE(o->HasProperty("x"));
  const RValue* x = o->FindSlotByName("x");
  ASSERT_NE(x, nullptr);
  // x must be an enumerable accessor pair whose getter reads s_score, so setting s_score to 17
  // makes the getter return 17.
  ASSERT_TRUE(JS_IsAccessorPair(x));
  EXPECT_EQ(x->flags & JS_ATTR_ALL, JS_ATTR_ENUMERABLE);
  s_score = 17;
  RValue value;
  RValue_SetUndefined(&value);
  RValue pair = *x;
  EXPECT_EQ(JS_CallGetter(o, &value, &pair), JS_OK);
  EXPECT_EQ(JS_NumberValue(&value), 17.0);
  EXPECT_FALSE(o->HasProperty("score")) << "game-wide variables live on the engine object";
  delete instance;
  // With script objects off an instance gets none.
  g_ScriptObjectMode = false;
  auto* plain = new CInstance(0, 0, 100002, -1, false);
  EXPECT_FALSE(static_cast<KWObjectBase*>(plain)->HasProperty("x"));
  delete plain;
  // g_ScriptObjectMode is a global flag, so it is set back to true for the tests that follow.
  g_ScriptObjectMode = true;
}

}  // namespace
