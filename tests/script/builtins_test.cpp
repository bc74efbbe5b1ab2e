// The reserved-name runtime built-ins, reached through the registry.
#include <set>
#include <vector>

#include "object/function_registry.h"
#include "tests/script/script_fixture.h"

namespace {

class RuntimeBuiltins : public ScriptTest {
 protected:
  // The built-ins are registered once for the suite, and the registry is freed after its last
  // test.
  static void SetUpTestSuite() { JS_RegisterBuiltins(); }
  static void TearDownTestSuite() { Function_Free(); }
  // Run looks up a built-in's id by name and calls its handler with self as both instance
  // arguments. It then moves any caught throw into thrown. An unknown name fails the expectation
  // and leaves id at -1, so nothing is called.
  JsVal Run(const char* name, std::vector<RValue> args, KWObjectBase* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    JsVal result;
    JSNativeCatch guard;
    if (id >= 0)
      Function_Handler(id)(&result.v, JS_AsInstance(self), JS_AsInstance(self), int32_t(args.size()),
                           args.empty() ? nullptr : args.data());
    if (guard.Caught()) guard.Take(&thrown.v);
    return result;
  }
};

TEST_F(RuntimeBuiltins, RegisteredInTheirOrder) {
  int32_t first = -1, last = -1, mid = -1;
  ASSERT_TRUE(Function_FindId("$PRINT", &first));
  ASSERT_TRUE(Function_FindId("@@ForInIteratorDelete@@", &last));
  ASSERT_TRUE(Function_FindId("@@throw@@", &mid));
  // Ids follow registration order, so these gaps pin @@throw@@ at ten and @@ForInIteratorDelete@@
  // at twenty-five places after $PRINT.
  EXPECT_EQ(last - first, 25);
  EXPECT_EQ(mid - first, 10);
}

TEST_F(RuntimeBuiltins, LiteralsAndOperators) {
  JsVal name("a");
  // The arguments alternate name and value, so two pairs give two keys.
  JsVal o = Run("@@NewObject@@", {name.v, RValue_Real(1), JsVal("b").v, RValue_Real(2)});
  EXPECT_EQ(Get(o, "a").num(), 1.0);
  EXPECT_EQ(Get(Call("Object.keys", {o}), "length").num(), 2.0);
  JsVal getter = Native(&F_JS_FunctionPrototype), setter = Native(&F_JS_Empty);
  // The setter is passed first and the getter second, yet the pair stores the getter in slot 0 and
  // the setter in slot 1.
  JsVal pair = Run("@@NewProperty@@", {setter.v, getter.v});
  EXPECT_EQ(pair.obj()->slots[0].pObj, getter.obj());
  EXPECT_EQ(pair.obj()->slots[1].pObj, setter.obj());
  JsVal list = Run("@@NewArray@@", {RValue_Real(1), RValue_Real(2)});
  EXPECT_EQ(Call(list, "join").text(), "1,2");
  JsVal e = Run("@@new@@", {Get("TypeError").v, JsVal("m").v});
  EXPECT_EQ(Get(e, "message").text(), "m");
  // The constructor comes first, the value second.
  EXPECT_TRUE(Run("@@instanceof@@", {Get("Error").v, e.v}).v.val != 0);
  EXPECT_FALSE(Run("@@instanceof@@", {Get("RangeError").v, e.v}).v.val != 0);
  EXPECT_EQ(Run("@@typeof@@", {JS_Null()}).text(), "object");
  EXPECT_EQ(Run("@@This@@", {}, o.obj()).obj(), o.obj());
  EXPECT_EQ(Run("@@GlobalScope@@", {}).obj(), global);
  // This gives the engine's own array kind, not a script array object.
  JsVal engineArray = Run("@@NewMVLArray@@", {RValue_Real(4), RValue_Real(5)});
  EXPECT_EQ(engineArray.kind(), VALUE_ARRAY);
}

TEST_F(RuntimeBuiltins, ThrowAndFinishCatch) {
  Run("@@throw@@", {JsVal("boom").v});
  EXPECT_EQ(TakeThrown(), "boom");
  JSNativeCatch guard;
  JsVal value(3.0);
  // The guard keeps the throw held here; finish_catch is then expected to clear the pending flag.
  JS_Throw(&value.v);
  ASSERT_TRUE(g_JSException.pending);
  int32_t id;
  Function_FindId("@@finish_catch@@", &id);
  JsVal r;
  Function_Handler(id)(&r.v, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(g_JSException.pending);
}

TEST_F(RuntimeBuiltins, ForInWalksOwnAndInheritedNames) {
  JsVal proto = NewObject();
  Put(proto, "inherited", JsVal(1.0));
  Put(proto, "shadowed", JsVal(1.0));
  JsVal o = Call("Object.create", {proto});
  Put(o, "own", JsVal(1.0));
  Put(o, "shadowed", JsVal(2.0));
  JsVal it = Run("@@ForInIterator@@", {o.v});
  ASSERT_EQ(it.kind(), VALUE_ITERATOR);
  std::multiset<std::string> names;
  for (;;) {
    JsVal n = Run("@@ForInIteratorGetNext@@", {it.v});
    if (n.kind() != VALUE_STRING) break;
    names.insert(n.text());
  }
  // "shadowed" sits both on the object and on its prototype, yet the multiset must hold it once.
  EXPECT_EQ(names, (std::multiset<std::string>{"own", "shadowed", "inherited"}));
  RValue slot = it.v;
  int32_t id;
  Function_FindId("@@ForInIteratorDelete@@", &id);
  JsVal r;
  Function_Handler(id)(&r.v, nullptr, nullptr, 1, &slot);
  it.v.kind = VALUE_UNDEFINED;  // deleted with the loop
}

}  // namespace
