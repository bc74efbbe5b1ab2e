// The runtime's services to the rest of the engine: json_encode's writer of
// script objects and the "resource" object.
#include <json-c/json.h>

#include <string>

#include "ds/ds_containers.h"
#include "ds/ds_json.h"
#include "object/gc.h"
#include "object/object_base.h"
#include "object/variable_access.h"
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

// ---- dispose calls and the object value maker ----

namespace {

int s_disposed = 0;
std::string s_disposedTag;

void CountDispose(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  ++s_disposed;
  // The object is still whole while its dispose method runs.
  RValue tag = JS_Unset();
  JS_GetProperty(JS_SelfObject(self), &tag, "tag");
  if (RValue_Kind(&tag) == VALUE_STRING) s_disposedTag += RValue_GetString(&tag);
}

class Dispose : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    g_GlobalObject = global;  // the collector's root
    s_disposed = 0;
    s_disposedTag.clear();
  }
  void TearDown() override {
    g_GlobalObject = nullptr;
    ScriptTest::TearDown();
  }
  // A plain object with a tag, not reachable from the global object.
  KWObjectBase* Loose(const char* tag) {
    KWObjectBase* o = JS_NewPlainObject();
    RValue t;
    RValue_SetUndefined(&t);
    RValue_SetString(&t, tag);
    JS_DefineValue(o, "tag", &t, JS_ATTR_ALL);
    RValue_Release(&t);
    return o;
  }
};

TEST_F(Dispose, GarbageCallsItsDisposeMethodOnceBeforeItIsRecycled) {
  // The dispose function is made first, so its table slot comes before the
  // object's: it is garbage of the same sweep and must still be there.
  JSFunction* f = JS_NewFunctionObject(&CountDispose, 0, false);
  KWObjectBase* own = Loose("own");
  const RValue fv = JS_ObjectValue(f);
  JS_DefineValue(own, "dispose", &fv, JS_ATTR_ALL);
  // One inherits its dispose method from a prototype the game keeps.
  KWObjectBase* proto = Loose("proto");
  JS_DefineValue(proto, "dispose", &fv, JS_ATTR_ALL);
  const RValue kept = JS_ObjectValue(proto);
  JS_DefineValue(global, "keptPrototype", &kept, JS_ATTR_ALL);
  KWObjectBase* child = Loose("child");
  child->prototype = proto;
  // A reachable object is left alone; one without a dispose method goes quietly.
  KWObjectBase* live = Loose("live");
  JS_DefineValue(live, "dispose", &fv, JS_ATTR_ALL);
  const RValue liveValue = JS_ObjectValue(live);
  JS_DefineValue(global, "live", &liveValue, JS_ATTR_ALL);
  KWObjectBase* quiet = Loose("quiet");
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_EQ(s_disposed, 2);
  EXPECT_NE(s_disposedTag.find("own"), std::string::npos);
  EXPECT_NE(s_disposedTag.find("child"), std::string::npos);
  EXPECT_EQ(s_disposedTag.find("live"), std::string::npos);
  EXPECT_EQ(own->tableIndex, -1);
  EXPECT_EQ(child->tableIndex, -1);
  EXPECT_EQ(quiet->tableIndex, -1);
  EXPECT_GE(live->tableIndex, 0);
  EXPECT_GE(proto->tableIndex, 0);
  // Nothing is disposed twice: the next collection finds nothing new.
  GC_Collect(nullptr);
  EXPECT_EQ(s_disposed, 2);
}

TEST_F(Dispose, FreeingEverythingCallsNoDisposeMethod) {
  JSFunction* f = JS_NewFunctionObject(&CountDispose, 0, false);
  const RValue fv = JS_ObjectValue(f);
  JS_DefineValue(Loose("a"), "dispose", &fv, JS_ATTR_ALL);
  // A construction cut short by the end of the game leaves its object on the
  // context stack; the shutdown's reset forgets it with the freed objects.
  const int32_t before = ContextStack_Count();
  ContextStack_Push(Loose("half-made"));
  ASSERT_EQ(ContextStack_Count(), before + 1);
  g_GlobalObject = nullptr;
  GC_FreeAllObjects();
  EXPECT_EQ(s_disposed, 0);
  GC_ResetGenerations();
  EXPECT_EQ(ContextStack_Count(), 0);
  EXPECT_EQ(ContextStack_Top(), nullptr);
  JS_ClearRoots();
  // The fixture's own teardown finds nothing left to free.
  global = AllocObject(0, int32_t(VALUE_UNSET), false);
  global->CreateSlotMap();
  JS_InitPrototypes(global);
}

TEST_F(Dispose, MakeObjectValueTakesTheGlobalSlotCountAndKeepsTheFlags) {
  KWObjectBase* sized = AllocObject(7, int32_t(VALUE_UNSET), false);  // a game with seven globals
  g_GlobalObject = sized;
  RValue v;
  v.v64 = 0;
  v.flags = 5;
  v.kind = VALUE_UNDEFINED;
  MakeObjectValue(&v);
  g_GlobalObject = global;
  ASSERT_EQ(RValue_Kind(&v), VALUE_OBJECT);
  EXPECT_EQ(v.flags, 5u);
  ASSERT_NE(v.pObj, nullptr);
  EXPECT_EQ(v.pObj->kind, OBJECT_KIND_PLAIN);
  EXPECT_EQ(v.pObj->slotCount, 7);
  EXPECT_GE(v.pObj->tableIndex, 0);
  EXPECT_EQ(v.pObj->prototype, nullptr);
}

}  // namespace
