/*
 * Implements the ScriptTest fixture. SetUp builds a fresh global object with its prototypes and
 * turns on script-object mode; TearDown clears the exception and thrown, frees the objects and
 * turns the mode off. Each of Get, Put, Call and New makes one runtime call under a JSNativeCatch
 * and moves anything raised into thrown. Paths start at the global object and are split at dots,
 * so "Object.create" resolves Object and then its create member. TakeThrown formats thrown as name
 * and message and clears it.
 */
#include "tests/script/script_fixture.h"

#include <cstring>
#include <vector>

#include "object/gc.h"
#include "object/object_base.h"

std::string JsVal::text() const {
  RValue t;
  RValue_SetUndefined(&t);
  // A value that cannot be converted shows as "<no text>" instead of failing the test.
  std::string out = JS_ToString(&t, &v) == JS_OK ? RValue_GetString(&t) : "<no text>";
  RValue_Release(&t);
  return out;
}

JsVal Obj(KWObjectBase* o) {
  JsVal v;
  v.v = JS_ObjectValue(o);
  return v;
}
JsVal Bool(bool b) {
  JsVal v;
  v.v = RValue_Bool(b);
  return v;
}
JsVal Undef() { return JsVal(); }
JsVal NullV() {
  JsVal v;
  v.v = JS_Null();
  return v;
}

void ScriptTest::SetUp() {
  g_ScriptObjectMode = true;
  // The global is allocated directly and given a slot map before JS_InitPrototypes fills in the
  // built-ins, so each test starts from its own global.
  global = AllocObject(0, int32_t(VALUE_UNSET), false);
  global->CreateSlotMap();
  JS_InitPrototypes(global);
}

void ScriptTest::TearDown() {
  JS_ClearException();
  // thrown is reset before GC_FreeAllObjects, so it no longer holds an object that is about to be
  // freed.
  thrown = JsVal();
  GC_FreeAllObjects();
  JS_ClearRoots();
  g_ScriptObjectMode = false;
}

JsVal ScriptTest::Get(const JsVal& from, const char* name) {
  JsVal out;
  // A base that is not an object, such as the result of a broken path, gives undefined instead of
  // a property lookup.
  if (!from.obj()) return out;
  RValue v = JS_Unset();
  JSNativeCatch guard;
  JS_GetPropertyCall(from.obj(), &v, name);
  RValue_Release(&out.v);
  // out is replaced by whatever the lookup wrote, even when a getter raised, so a failing getter
  // still gives a defined result to check.
  out.v = v;
  if (guard.Caught()) guard.Take(&thrown.v);
  return out;
}

JsVal ScriptTest::Get(const char* path) {
  JsVal at = Obj(global);
  std::string rest = path;
  size_t dot;
  // Every segment but the last walks one object deeper: "Math.PI" takes Math from the global, then
  // PI from Math.
  while ((dot = rest.find('.')) != std::string::npos) {
    at = Get(at, rest.substr(0, dot).c_str());
    rest = rest.substr(dot + 1);
  }
  return Get(at, rest.c_str());
}

void ScriptTest::Put(const JsVal& on, const char* name, const JsVal& value) {
  JSNativeCatch guard;
  JS_Put(on.obj(), &value.v, name, true);
  if (guard.Caught()) guard.Take(&thrown.v);
}

JsVal ScriptTest::Call(const JsVal& receiver, const char* name, std::initializer_list<JsVal> args) {
  JsVal f = Get(receiver, name);
  std::vector<RValue> list;
  for (const JsVal& a : args) list.push_back(a.v);
  JsVal result;
  JSNativeCatch guard;
  const int32_t status =
      JS_CallFunctionValue(&receiver.v, &result.v, &f.v, int32_t(list.size()), list.empty() ? nullptr : list.data());
  // JS_CANNOT_CONVERT means the value was not callable, which is a test failure; an error raised
  // by the callee is only recorded.
  if (status == JS_CANNOT_CONVERT) ADD_FAILURE() << name << " is not callable";
  if (guard.Caught()) guard.Take(&thrown.v);
  return result;
}

JsVal ScriptTest::Call(const char* path, std::initializer_list<JsVal> args) {
  std::string p = path;
  size_t dot = p.rfind('.');
  // Without a dot the member is called on the global; otherwise the part before the last dot is
  // resolved and used as this, so "Object.create" calls create on Object.
  JsVal receiver = dot == std::string::npos ? Obj(global) : Get(p.substr(0, dot).c_str());
  return Call(receiver, dot == std::string::npos ? path : path + dot + 1, args);
}

JsVal ScriptTest::New(const char* path, std::initializer_list<JsVal> args) {
  JsVal f = Get(path);
  std::vector<RValue> list;
  for (const JsVal& a : args) list.push_back(a.v);
  JsVal result;
  JSNativeCatch guard;
  if (JS_Construct(&result.v, &f.v, int32_t(list.size()), list.empty() ? nullptr : list.data()) == JS_CANNOT_CONVERT)
    ADD_FAILURE() << path << " is not a constructor";
  if (guard.Caught()) guard.Take(&thrown.v);
  return result;
}

JsVal ScriptTest::Native(JSNative fn, int32_t length) { return Obj(JS_NewFunctionObject(fn, length, false)); }

std::string ScriptTest::TakeThrown() {
  std::string name;
  // An error object shows as name and message, any other thrown value by its ToString, and nothing
  // thrown as "".
  if (thrown.obj()) {
    name = Get(thrown, "name").text() + ": " + Get(thrown, "message").text();
  } else if (thrown.kind() != VALUE_UNDEFINED) {
    name = thrown.text();
  }
  // Cleared even when nothing was thrown, so a second call returns "".
  thrown = JsVal();
  return name;
}

JsVal ScriptTest::NewObject() { return Obj(JS_NewPlainObject()); }

JsVal ScriptTest::Array(std::initializer_list<JsVal> items) {
  std::vector<RValue> list;
  for (const JsVal& a : items) list.push_back(a.v);
  return Obj(JS_NewArray(int32_t(list.size()), list.empty() ? nullptr : list.data()));
}
