// Object statics and prototype members, Math and the global functions.
#include <cmath>

#include "tests/script/script_fixture.h"

namespace {

class Library : public ScriptTest {};

TEST_F(Library, SetUpLinksConstructorsAndPrototypes) {
  EXPECT_EQ(Get("global").obj(), global);
  EXPECT_EQ(global->prototype, nullptr);
  EXPECT_EQ(Get("Function.prototype.constructor").obj(), Get("Function").obj());
  EXPECT_EQ(Get("Object.prototype.constructor").obj(), Get("Object").obj());
  EXPECT_EQ(g_JSRoots.function->prototype, g_JSRoots.object);
  EXPECT_EQ(Get("Object.length").num(), 1.0);
  EXPECT_EQ(Get("Array.length").num(), 0.0);
  EXPECT_STREQ(g_JSRoots.array->className, "[[Array]]");
  for (const char* kind : {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"}) {
    JsVal proto = Get((std::string(kind) + ".prototype").c_str());
    EXPECT_EQ(Get(proto, "name").text(), kind);
    RValue own = JS_Unset();
    JS_GetOwnProperty(proto.obj(), &own, "toString");
    EXPECT_TRUE(JS_IsCallable(&own)) << kind;
  }
  Call("encodeURI", {JsVal("a b")});
  EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function");
}

TEST_F(Library, ObjectStatics) {
  JsVal o = NewObject();
  Put(o, "a", JsVal(1.0));
  Put(o, "b", JsVal(2.0));
  JsVal fields = NewObject();
  Put(fields, "value", JsVal(3.0));
  Call("Object.defineProperty", {o, JsVal("hidden"), fields});
  EXPECT_EQ(Get(Call("Object.keys", {o}), "length").num(), 2.0);
  EXPECT_EQ(Get(Call("Object.getOwnPropertyNames", {o}), "length").num(), 3.0);
  EXPECT_EQ(Call(o, "propertyIsEnumerable", {JsVal("a")}).num(), 1.0);
  EXPECT_EQ(Call(o, "propertyIsEnumerable", {JsVal("hidden")}).num(), 0.0);
  EXPECT_TRUE(Call(o, "hasOwnProperty", {JsVal("hidden")}).v.val != 0);
  EXPECT_FALSE(Call(o, "hasOwnProperty", {JsVal("toString")}).v.val != 0);
  JsVal d = Call("Object.getOwnPropertyDescriptor", {o, JsVal("hidden")});
  EXPECT_EQ(Get(d, "value").num(), 3.0);
  EXPECT_FALSE(Get(d, "writable").v.val != 0);

  JsVal made = Call("Object.create", {NullV()});
  EXPECT_EQ(made.obj()->prototype, nullptr);
  JsVal props = NewObject();
  Put(props, "x", fields);
  JsVal child = Call("Object.create", {o, props});
  EXPECT_EQ(child.obj()->prototype, o.obj());
  EXPECT_EQ(Get(child, "x").num(), 3.0);
  EXPECT_EQ(Get(o, "x").kind(), VALUE_UNSET);
  Call("Object.create", {o, Undef()});
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  Call("Object.defineProperty", {JsVal(1.0), JsVal("a"), fields});
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  EXPECT_EQ(Call("Object.getPrototypeOf", {child}).obj(), o.obj());
}

TEST_F(Library, FreezeAndSeal) {
  JsVal o = NewObject();
  Put(o, "a", JsVal(1.0));
  EXPECT_FALSE(Call("Object.isFrozen", {o}).v.val != 0);
  Call("Object.freeze", {o});
  EXPECT_TRUE(Call("Object.isFrozen", {o}).v.val != 0);
  EXPECT_TRUE(Call("Object.isSealed", {o}).v.val != 0);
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
    switch (c.args.size()) {
      case 0: r = Call((std::string("Math.") + c.fn).c_str()); break;
      case 1: r = Call((std::string("Math.") + c.fn).c_str(), {JsVal(*c.args.begin())}); break;
      default: r = Call((std::string("Math.") + c.fn).c_str(), {JsVal(c.args.begin()[0]), JsVal(c.args.begin()[1])});
    }
    EXPECT_EQ(r.num(), c.expected) << c.fn;
  }
  EXPECT_TRUE(std::isnan(Call("Math.pow", {JsVal(-8.0), JsVal(1.0 / 3)}).num()));
  EXPECT_TRUE(std::isnan(Call("Math.abs").num()));
  EXPECT_EQ(Call("Math.max", {JsVal(1.0), JsVal("7")}).num(), 7.0);
  double r = Call("Math.random").num();
  EXPECT_TRUE(r >= 0 && r < 1);
  EXPECT_NEAR(Get("Math.PI").num(), M_PI, 0);
}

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
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r.num())) << c.fn << "(" << c.text.text() << ") = " << r.num();
    else
      EXPECT_EQ(r.num(), c.expected) << c.fn << "(" << c.text.text() << ")";
  }
  EXPECT_TRUE(Call("isNaN", {JsVal("abc")}).v.val != 0);
  EXPECT_TRUE(Call("isNaN").v.val != 0);
  EXPECT_TRUE(Call("isFinite", {JsVal("12")}).v.val != 0);
  EXPECT_FALSE(Call("isFinite", {JsVal(INFINITY)}).v.val != 0);
  EXPECT_EQ(Call(New("Number", {JsVal(255.0)}), "toString", {JsVal(16.0)}).text(), "ff");
  EXPECT_EQ(Call(New("Number", {JsVal(-0.5)}), "toString", {JsVal(2.0)}).text(), "-0.1");
  EXPECT_EQ(Call(New("String", {JsVal("a\xF0\x9F\x98\x80z")}), "charCodeAt", {JsVal(1.0)}).num(), 0xD83D);
  EXPECT_EQ(Call(New("String", {JsVal("a\xF0\x9F\x98\x80z")}), "substring", {JsVal(1.0), JsVal(3.0)}).text(),
            "\xF0\x9F\x98\x80");
}

}  // namespace
