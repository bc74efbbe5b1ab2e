// The runtime's services to the rest of the engine: json_encode's writer of
// script objects and the "resource" object.
#include <json-c/json.h>

#include <string>

#include "ds/ds_containers.h"
#include "ds/ds_json.h"
#include "object/gc.h"
#include "object/object_base.h"
#include "tests/script/script_fixture.h"

namespace {

class ObjectJson : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    JS_Install();
  }
  void TearDown() override {
    g_JsonFromScriptObject = nullptr;
    ScriptTest::TearDown();
  }
  // The JSON text of a value as json-c prints it plainly.
  static std::string Text(const JsVal& v) {
    json_object* j = Json_FromValue(&v.v);
    std::string out = j ? json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN) : "<none>";
    if (j) json_object_put(j);
    return out;
  }
};

TEST_F(ObjectJson, WritesOwnEnumerablePropertiesThroughTheValueConverter) {
  JsVal o = NewObject();
  Put(o, "n", JsVal(2.5));
  Put(o, "s", JsVal("t"));
  JsVal inner = NewObject();
  Put(inner, "b", Bool(true));
  Put(o, "inner", inner);
  JsVal hidden(1.0);
  JS_DefineValue(o.obj(), "hidden", &hidden.v, JS_ATTR_HIDDEN);  // not enumerable
  JsVal proto = NewObject();
  Put(proto, "inherited", JsVal(1.0));
  o.obj()->prototype = proto.obj();
  JsVal undef;
  JS_DefineValue(o.obj(), "u", &undef.v, JS_ATTR_ALL);
  json_object* j = JS_ObjectToJson(&o.v);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(json_object_object_length(j), 4);
  json_object* m = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(j, "n", &m));
  EXPECT_EQ(json_object_get_double(m), 2.5);
  ASSERT_TRUE(json_object_object_get_ex(j, "s", &m));
  EXPECT_STREQ(json_object_get_string(m), "t");
  ASSERT_TRUE(json_object_object_get_ex(j, "inner", &m));
  EXPECT_STREQ(json_object_to_json_string_ext(m, JSON_C_TO_STRING_PLAIN), "{\"b\":true}");
  ASSERT_TRUE(json_object_object_get_ex(j, "u", &m));
  EXPECT_EQ(m, nullptr) << "undefined is the explicit null";
  EXPECT_FALSE(json_object_object_get_ex(j, "hidden", nullptr));
  EXPECT_FALSE(json_object_object_get_ex(j, "inherited", nullptr));
  json_object_put(j);
  JsVal five(5.0);
  EXPECT_EQ(JS_ObjectToJson(&five.v), nullptr);
}

TEST_F(ObjectJson, ArraysListTheirElementsByIndexAndCyclesEndInNull) {
  JsVal list = Array({JsVal(1.0), JsVal("x")});
  EXPECT_EQ(Text(list), "{\"0\":1.0,\"1\":\"x\"}");
  JsVal a = NewObject(), b = NewObject();
  Put(a, "b", b);
  Put(b, "a", a);
  Put(a, "self", a);
  const std::string text = Text(a);
  EXPECT_NE(text.find("\"self\":null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"b\":{\"a\":null}"), std::string::npos) << text;
  // A chain deeper than the writer goes ends in null rather than in a
  // stack overflow.
  JsVal top = NewObject();
  JsVal at = top;
  for (int i = 0; i < 5000; ++i) {
    JsVal next = NewObject();
    Put(at, "next", next);
    at = next;
  }
  EXPECT_NE(Text(top).find("null"), std::string::npos);
}

TEST_F(ObjectJson, JsonEncodeOfAMapHoldingAnObject) {
  JsVal o = NewObject();
  Put(o, "k", JsVal(3.0));
  const int32_t map = DsMap_NewIndex();
  {
    DsMutexHold hold;
    g_DsMaps.entries[map] = new CDS_Map();
    JsVal key("obj");
    g_DsMaps.Get(map)->Add(&key.v, &o.v);
  }
  const std::string text = Json_Encode(map);
  EXPECT_NE(text.find("\"obj\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"k\""), std::string::npos) << text;
  DsMap_DestroyIndex(map);
}

TEST_F(ObjectJson, StaysLiveWithScriptObjectsOff) {
  // An object the runtime never set up (no internal methods) with the value
  // core's hooks gone: its own cells are written as they are.
  const ScriptObjectHooks saved = g_ScriptObjectHooks;
  g_ScriptObjectHooks = ScriptObjectHooks{nullptr, nullptr, nullptr};
  KWObjectBase* bare = AllocObject(0, int32_t(VALUE_UNSET), false);
  bare->AddReal("score", 10, JS_ATTR_ENUMERABLE);
  bare->AddString("name", "hero", JS_ATTR_ENUMERABLE);
  bare->AddReal("secret", 1, JS_ATTR_NONE);
  const std::string text = Text(Obj(bare));
  g_ScriptObjectHooks = saved;
  EXPECT_NE(text.find("\"score\":10"), std::string::npos) << text;
  EXPECT_NE(text.find("\"name\":\"hero\""), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// ---- the "resource" object ----

const char* const kSprites[] = {"spr_a", nullptr, "shared"};
const char* const kRooms[] = {"rm_start", "shared"};

class ResourceObject : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_JSResourceHooks = JSResourceHooks{};
    g_JSResourceHooks.sprites = {[] { return 3; }, [](int32_t i) { return kSprites[i]; }};
    g_JSResourceHooks.rooms = {[] { return 2; }, [](int32_t i) { return kRooms[i]; }};
    g_JSResourceHooks.scripts = {[] { return 0; }, [](int32_t) -> const char* { return "never"; }};
  }
  void TearDown() override {
    g_JSResourceHooks = JSResourceHooks{};
    ScriptTest::TearDown();
  }
};

TEST_F(ResourceObject, NamesEveryResourceWithItsIndex) {
  JS_CreateResourceObjects();
  JsVal r = Get("resource");
  ASSERT_NE(r.obj(), nullptr);
  EXPECT_EQ(Get(r, "spr_a").num(), 0.0);
  EXPECT_EQ(Get(r, "rm_start").num(), 0.0);
  EXPECT_EQ(Get(r, "shared").num(), 1.0) << "the later kind (rooms) wins over sprites";
  EXPECT_EQ(Get(r, "never").kind(), VALUE_UNSET);
  EXPECT_EQ(Get(Call("Object.keys", {r}), "length").num(), 3.0);
  RValue own = JS_Unset();
  JS_GetOwnProperty(global, &own, "resource");
  EXPECT_EQ(own.flags & JS_ATTR_ALL, JS_ATTR_ENUMERABLE);
  JS_GetOwnProperty(r.obj(), &own, "spr_a");
  EXPECT_EQ(own.flags & JS_ATTR_ALL, JS_ATTR_ENUMERABLE);
}

TEST_F(ResourceObject, NothingWithoutTheRuntimeSetUp) {
  KWObjectBase* saved = g_JSRoots.global;
  g_JSRoots.global = nullptr;
  JS_CreateResourceObjects();  // no global object: nothing to fill, no crash
  g_JSRoots.global = saved;
  EXPECT_EQ(Get("resource").kind(), VALUE_UNSET);
}

}  // namespace
