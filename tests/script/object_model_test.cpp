// Properties, attributes, descriptors, the prototype chain and the property
// iterator.
#include <set>

#include "object/variable_names.h"

#include "tests/script/script_fixture.h"

namespace {

class ObjectModel : public ScriptTest {
 protected:
  int32_t Define(const JsVal& o, const char* name, const JsVal& value, uint32_t attrs, bool throwFlag = false) {
    RValue d = value.v;
    d.flags = attrs;
    return JS_DefineOwnPropertyNearest(o.obj(), name, &d, throwFlag);
  }
  std::set<std::string> Names(const JsVal& o, uint32_t mode, bool walk) {
    PropertyIterator it(o.obj(), mode);
    it.walkPrototypes = walk;
    std::set<std::string> names;
    RValue n;
    RValue_SetUndefined(&n);
    while (it.Next(&n)) {
      names.insert(RValue_GetString(&n));
      RValue_Release(&n);
    }
    return names;
  }
};

TEST_F(ObjectModel, DefineFollowsTheAttributeRules) {
  JsVal o = NewObject();
  EXPECT_EQ(Define(o, "fixed", JsVal(1.0), JS_ATTR_ENUMERABLE), 1);
  // Same value and flags: accepted without change.
  EXPECT_EQ(Define(o, "fixed", JsVal(1.0), JS_ATTR_ENUMERABLE), 1);
  // Not configurable, not writable: another value, or gaining attributes, is rejected.
  EXPECT_EQ(Define(o, "fixed", JsVal(2.0), JS_ATTR_ENUMERABLE), 0);
  EXPECT_EQ(Define(o, "fixed", JsVal(2.0), JS_ATTR_ENUMERABLE, true), 2);
  EXPECT_EQ(Define(o, "fixed", JsVal(1.0), JS_ATTR_ALL), 0);
  EXPECT_EQ(Get(o, "fixed").num(), 1.0);
  // A configurable property may change value and attributes.
  EXPECT_EQ(Define(o, "free", JsVal(1.0), JS_ATTR_CONFIGURABLE), 1);
  EXPECT_EQ(Define(o, "free", JsVal("x"), JS_ATTR_ALL), 1);
  EXPECT_EQ(Get(o, "free").text(), "x");
  // A property holding undefined counts as absent while the object is extensible.
  EXPECT_EQ(Define(o, "hole", Undef(), JS_ATTR_NONE), 1);
  EXPECT_EQ(Define(o, "hole", JsVal(3.0), JS_ATTR_NONE), 1);
  EXPECT_EQ(Get(o, "hole").num(), 3.0);
  // A non-extensible object takes no new properties.
  o.obj()->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  EXPECT_EQ(Define(o, "late", JsVal(1.0), JS_ATTR_ALL), 0);
  EXPECT_EQ(Get(o, "late").kind(), VALUE_UNSET);
}

TEST_F(ObjectModel, PutAndCanPutAlongThePrototypeChain) {
  JsVal proto = NewObject();
  JsVal o = NewObject();
  o.obj()->prototype = proto.obj();
  Define(proto, "shared", JsVal(1.0), JS_ATTR_ALL);
  Define(proto, "locked", JsVal(1.0), JS_ATTR_ENUMERABLE);
  EXPECT_EQ(Get(o, "shared").num(), 1.0);
  Put(o, "shared", JsVal(5.0));  // shadows on o, the prototype keeps its value
  EXPECT_EQ(Get(o, "shared").num(), 5.0);
  EXPECT_EQ(Get(proto, "shared").num(), 1.0);
  EXPECT_FALSE(JS_CanPut(o.obj(), "locked"));
  Put(o, "locked", JsVal(5.0));  // strict put on a read-only inherited property
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  EXPECT_EQ(Get(o, "locked").num(), 1.0);
}

TEST_F(ObjectModel, PutOverAnOwnPropertyKeepsItsAttributesAndRespectsThem) {
  struct Case {
    const char* name;
    JsVal initial;
    uint32_t attrs;
    JsVal put;
    const char* after;   // the property's text after the put
    const char* thrown;  // "" when the put is allowed
  };
  const Case cases[] = {
      {"number", JsVal(1.0), JS_ATTR_WRITABLE, JsVal(2.0), "2", ""},
      {"text", JsVal("old"), JS_ATTR_WRITABLE | JS_ATTR_ENUMERABLE, JsVal("new"), "new", ""},
      {"same", JsVal("same"), JS_ATTR_ALL, JsVal("same"), "same", ""},
      {"readOnly", JsVal(1.0), JS_ATTR_ENUMERABLE, JsVal(2.0), "1", "TypeError: NoMessage"},
      // a property holding undefined is taken as absent: written even when read-only
      {"hole", Undef(), JS_ATTR_NONE, JsVal(3.0), "3", ""},
  };
  for (const Case& c : cases) {
    JsVal o = NewObject();
    Define(o, c.name, c.initial, c.attrs);
    Put(o, c.name, c.put);
    EXPECT_EQ(TakeThrown(), c.thrown) << c.name;
    EXPECT_EQ(Get(o, c.name).text(), c.after) << c.name;
    RValue own = JS_Unset();
    JS_GetOwnProperty(o.obj(), &own, c.name);
    EXPECT_EQ(own.flags, c.attrs) << c.name;
  }
}

int32_t g_setterCalls;
double g_setterValue;
void Getter(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 42); }
void Setter(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ++g_setterCalls;
  g_setterValue = argc > 0 ? JS_NumberValue(&args[0]) : -1;
}

TEST_F(ObjectModel, AccessorPropertiesCallTheirFunctions) {
  JsVal proto = NewObject();
  JsVal o = NewObject();
  o.obj()->prototype = proto.obj();
  JsVal pair = Obj(JS_NewNativeAccessorPair(&Getter, &Setter));
  Define(proto, "both", pair, JS_ATTR_HIDDEN);
  g_setterCalls = 0;
  EXPECT_EQ(Get(o, "both").num(), 42.0);
  Put(o, "both", JsVal(7.0));  // the inherited setter runs with o as this
  EXPECT_EQ(g_setterCalls, 1);
  EXPECT_EQ(g_setterValue, 7.0);
  // A getter-only accessor refuses writes; a missing getter reads undefined.
  JsVal onlyGet = Obj(JS_NewAccessorPair());
  onlyGet.obj()->slots[0] = JS_ObjectValue(JS_NewFunctionObject(&Getter, 0, false));
  onlyGet.obj()->slots[0].kind = VALUE_ACCESSOR;
  Define(o, "ro", onlyGet, JS_ATTR_HIDDEN);
  EXPECT_FALSE(JS_CanPut(o.obj(), "ro"));
  Define(o, "none", Obj(JS_NewAccessorPair()), JS_ATTR_HIDDEN);
  EXPECT_EQ(Get(o, "none").kind(), VALUE_UNDEFINED);
  // Another accessor replaces a configurable one and is refused on a fixed one.
  EXPECT_EQ(Define(o, "none", pair, JS_ATTR_HIDDEN), 1);
  EXPECT_EQ(Get(o, "none").num(), 42.0);
  Define(o, "fixed", onlyGet, JS_ATTR_NONE);
  EXPECT_EQ(Define(o, "fixed", pair, JS_ATTR_NONE), 0);
}

TEST_F(ObjectModel, DeleteRespectsConfigurable) {
  JsVal o = NewObject();
  Define(o, "c", JsVal(1.0), JS_ATTR_CONFIGURABLE);
  Define(o, "n", JsVal(1.0), JS_ATTR_NONE);
  JsVal r;
  JS_DeletePropertyNearest(o.obj(), &r.v, "c", false);
  EXPECT_TRUE(r.v.val != 0);
  EXPECT_EQ(Get(o, "c").kind(), VALUE_UNSET);
  JS_DeletePropertyNearest(o.obj(), &r.v, "n", false);
  EXPECT_FALSE(r.v.val != 0);
  EXPECT_TRUE(thrown.kind() == VALUE_UNDEFINED);
  {
    JSNativeCatch guard;
    JS_DeletePropertyNearest(o.obj(), &r.v, "n", true);
    ASSERT_TRUE(guard.Caught());
    guard.Take(&thrown.v);
  }
  EXPECT_EQ(TakeThrown(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
  // A name nothing ever used deletes fine and is not registered.
  JS_DeletePropertyNearest(o.obj(), &r.v, "never_seen_name_xyz", false);
  EXPECT_TRUE(r.v.val != 0);
  EXPECT_LT(Variable_FindInstanceName("never_seen_name_xyz"), 0);
}

TEST_F(ObjectModel, DescriptorsConvertBothWays) {
  JsVal fields = NewObject();
  Put(fields, "value", JsVal(3.0));
  Put(fields, "writable", Bool(true));
  JsVal desc;
  ASSERT_EQ(JS_ToPropertyDescriptor(&desc.v, &fields.v), 0);
  EXPECT_EQ(desc.num(), 3.0);
  EXPECT_EQ(desc.v.flags, JS_ATTR_WRITABLE);  // enumerable and configurable absent: cleared
  JsVal back;
  JS_FromPropertyDescriptor(&back.v, &desc.v);
  EXPECT_EQ(Get(back, "value").num(), 3.0);
  EXPECT_TRUE(JS_ToBoolean(Get(back, "writable").cp()));
  EXPECT_FALSE(JS_ToBoolean(Get(back, "enumerable").cp()));
  // get together with value is refused; get: undefined is an accessor without a getter.
  JsVal both = NewObject();
  Put(both, "value", JsVal(1.0));
  Put(both, "get", Native(&Getter));
  EXPECT_EQ(JS_ToPropertyDescriptor(&desc.v, &both.v), 1);
  JsVal noGetter = NewObject();
  Put(noGetter, "get", Undef());
  ASSERT_EQ(JS_ToPropertyDescriptor(&desc.v, &noGetter.v), 0);
  EXPECT_TRUE(JS_IsAccessorPair(&desc.v));
  EXPECT_FALSE(JS_IsDataDescriptor(&desc.v));
  JsVal notObject(5.0);
  EXPECT_EQ(JS_ToPropertyDescriptor(&desc.v, &notObject.v), 1);
}

TEST_F(ObjectModel, IteratorListsOwnAndInheritedNames) {
  JsVal proto = NewObject();
  JsVal o = NewObject();
  o.obj()->prototype = proto.obj();
  Define(proto, "inherited", JsVal(1.0), JS_ATTR_ALL);
  Define(proto, "shadowed", JsVal(1.0), JS_ATTR_ALL);
  Define(o, "shadowed", JsVal(2.0), JS_ATTR_ALL);
  Define(o, "own", JsVal(1.0), JS_ATTR_ALL);
  Define(o, "hidden", JsVal(1.0), JS_ATTR_HIDDEN);
  Define(o, "[[Internal]]", JsVal(1.0), JS_ATTR_ALL);
  EXPECT_EQ(Names(o, 1, false), (std::set<std::string>{"shadowed", "own"}));
  EXPECT_EQ(Names(o, 0, false), (std::set<std::string>{"shadowed", "own", "hidden"}));
  EXPECT_EQ(Names(o, 1, true), (std::set<std::string>{"shadowed", "own", "inherited"}));
  JsVal list = Array({JsVal(1.0), JsVal(2.0)});
  EXPECT_EQ(Names(list, 0, false), (std::set<std::string>{"0", "1", "length"}));
}

TEST_F(ObjectModel, SameValueAndReservedNames) {
  JsVal nan(JS_NaN()), zero(0.0), negZero(-0.0), one(1.0);
  RValue i1 = RValue_Int32(1);
  EXPECT_FALSE(JS_SameValue(&nan.v, &nan.v));
  EXPECT_TRUE(JS_SameValue(&zero.v, &negZero.v));
  EXPECT_FALSE(JS_SameValue(&one.v, &i1));  // different kinds
  EXPECT_TRUE(JS_IsReservedVariableName("argument7"));
  EXPECT_FALSE(JS_IsReservedVariableName("Argument7"));
}

}  // namespace
