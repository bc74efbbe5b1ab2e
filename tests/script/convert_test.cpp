// The conversions and the equality forms.
#include <cmath>

#include "tests/script/script_fixture.h"

namespace {

class Convert : public ScriptTest {};

TEST_F(Convert, ToStringOfPrimitives) {
  struct Case {
    JsVal value;
    const char* text;
  } cases[] = {
      {JsVal(-0.0), "0"},         {JsVal(1e21), "1e+21"},       {JsVal(123.45), "123.45"},
      {JsVal(0.000001), "0.000001"}, {JsVal(1.5e-7), "1.5e-7"}, {JsVal(JS_NaN()), "NaN"},
      {JsVal(-INFINITY), "-Infinity"}, {Bool(true), "true"},    {NullV(), "null"},
      {Undef(), "undefined"},     {JsVal("text"), "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.text(), c.text);
  JsVal i32;
  // A value of the int32 kind formats just like the equal real.
  i32.v = RValue_Int32(5);
  EXPECT_EQ(i32.text(), "5");
}

TEST_F(Convert, TypeOf) {
  JsVal fn = Get("Object");
  JsVal unset;
  // The unset value also reports its type as "undefined".
  unset.v = JS_Unset();
  struct Case {
    JsVal value;
    const char* type;
  } cases[] = {{JsVal(1.0), "number"}, {JsVal("s"), "string"}, {Undef(), "undefined"}, {unset, "undefined"},
               {NullV(), "object"},    {NewObject(), "object"}, {fn, "function"},        {Bool(false), "boolean"}};
  for (const Case& c : cases) EXPECT_STREQ(JS_TypeOfText(&c.value.v), c.type);
}

TEST_F(Convert, StrictAndLooseEquality) {
  JsVal o = NewObject(), o2 = NewObject();
  struct Case {
    JsVal a, b;
    bool strict, loose;
  } cases[] = {
      {Bool(true), JsVal(1.0), true, true},       // booleans count as numbers
      {Bool(false), JsVal(0.0), true, true},      {JsVal("1"), JsVal(1.0), false, true},
      {JsVal(JS_NaN()), JsVal(JS_NaN()), false, false}, {JsVal(0.0), JsVal(-0.0), true, true},
      {NullV(), Undef(), false, true},            {NullV(), JsVal(0.0), false, false},
      {o, o, true, true},                         {o, o2, false, false},
      {JsVal("a"), JsVal("a"), true, true},       {JsVal(""), JsVal(0.0), false, true},
  };
  // JS_LooseEquals returns a status and writes its answer through the out parameter, so both are
  // checked.
  for (const Case& c : cases) {
    EXPECT_EQ(JS_StrictEquals(&c.a.v, &c.b.v), c.strict) << c.a.text() << " === " << c.b.text();
    bool loose = false;
    EXPECT_EQ(JS_LooseEquals(&c.a.v, &c.b.v, &loose), JS_OK);
    EXPECT_EQ(loose, c.loose) << c.a.text() << " == " << c.b.text();
  }
}

TEST_F(Convert, ToBooleanAndToNumber) {
  // NaN and the empty string are false, while the non-empty text "false" is true, and so is any
  // object.
  EXPECT_FALSE(JS_ToBoolean(JsVal(JS_NaN()).cp()));
  EXPECT_FALSE(JS_ToBoolean(JsVal("").cp()));
  EXPECT_TRUE(JS_ToBoolean(JsVal("false").cp()));
  EXPECT_TRUE(JS_ToBoolean(NewObject().cp()));
  // A Boolean wrapper made from the text "false" holds true.
  JsVal wrapper = New("Boolean", {JsVal("false")});
  EXPECT_EQ(Call(wrapper, "valueOf").kind(), VALUE_BOOL);
  EXPECT_TRUE(Call(wrapper, "valueOf").v.val != 0);
  // Boolean.prototype's own valueOf gives false.
  EXPECT_FALSE(Call(Get("Boolean.prototype"), "valueOf").v.val != 0);
  // An object converts to a number through valueOf.
  JsVal n = New("Number", {JsVal(7.0)});
  RValue out = RValue_Real(0);
  // The Number wrapper converts through its valueOf, which gives 7.
  EXPECT_EQ(JS_ToNumber(&out, &n.v), JS_OK);
  EXPECT_EQ(out.val, 7.0);
}

// g_order counts the calls, and each callback records the step it ran at; comparing the two shows
// which method was tried first.
int32_t g_order;
int32_t g_valueOfAt, g_toStringAt;
void ValueOfObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  g_valueOfAt = ++g_order;
  *result = JS_ObjectValue(JS_SelfObject(self));
}
void ToStringObject(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  g_toStringAt = ++g_order;
  *result = JS_ObjectValue(JS_SelfObject(self));
}
void ToStringText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(result, "made"); }

TEST_F(Convert, DefaultValueOrderAndFailure) {
  JsVal o = NewObject();
  Put(o, "valueOf", Native(&ValueOfObject));
  Put(o, "toString", Native(&ToStringObject));
  g_order = 0;
  JsVal prim;
  // Plain objects try valueOf first; both answering objects gives code 1.
  EXPECT_EQ(JS_Object_DefaultValue(o.obj(), &prim.v, -1), JS_CANNOT_CONVERT);
  EXPECT_LT(g_valueOfAt, g_toStringAt);
  // ToString on the same object fails with the same code, since neither method gives a primitive.
  EXPECT_EQ(JS_ToString(&prim.v, &o.v), JS_CANNOT_CONVERT);
  // A Date-class object with no hint tries toString first.
  o.obj()->className = "Date";
  g_order = 0;
  JS_Object_DefaultValue(o.obj(), &prim.v, -1);
  EXPECT_LT(g_toStringAt, g_valueOfAt);
  Put(o, "toString", Native(&ToStringText));
  // Once toString returns text, the Date-class object converts to "made" without needing valueOf.
  EXPECT_EQ(o.text(), "made");
}

TEST_F(Convert, ToObject) {
  JsVal out;
  // Undefined cannot become an object, and the output stays undefined.
  EXPECT_EQ(F_JS_ToObject(&out.v, Undef().cp()), JS_CANNOT_CONVERT);
  EXPECT_EQ(out.kind(), VALUE_UNDEFINED);
  JsVal o = NewObject();
  ASSERT_EQ(F_JS_ToObject(&out.v, &o.v), JS_OK);
  // An object converts to itself: the same pointer, not a copy.
  EXPECT_EQ(out.obj(), o.obj());
  // Converting the string wraps it in a String-class object. Its length is counted in UTF-16
  // units, so the 6 bytes of "héllo" give 5.
  ASSERT_EQ(F_JS_ToObject(&out.v, JsVal("h\xC3\xA9llo").cp()), JS_OK);
  EXPECT_STREQ(out.obj()->className, "String");
  EXPECT_EQ(Get(out, "length").num(), 5.0);  // UTF-16 units, not bytes
  EXPECT_EQ(out.text(), "h\xC3\xA9llo");
}

}  // namespace
