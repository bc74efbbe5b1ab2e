// Function objects and calls: native functions, script functions run by the
// interpreter's runner, getters and setters of accessor properties, argument
// objects and `new`.
#include <cstring>

#include "core/memory.h"
#include "object/gc.h"
#include "object/builtin_variable.h"
#include "object/instance.h"
#include "script/js.h"

// Runs functions that carry script or code. While it is null, calling such a function does nothing
// and only returns the status.
JSScriptRunner g_JSScriptRunner = nullptr;
// Shared by JS_CallFunction and JS_Construct, so nesting of either counts toward
// JS_MAX_CALL_DEPTH.
int32_t g_JSCallDepth = 0;

namespace {

using CppGetter = BuiltinGetter;
using CppSetter = BuiltinSetter;

// Script and native functions start with the function root as prototype, are extensible, and have
// generic methods and a slot map ready for properties.
JSFunction* NewFunctionBase() {
  auto* f = new JSFunction();
  f->prototype = g_JSRoots.function;
  f->flags |= OBJECT_FLAG_EXTENSIBLE;
  f->className = "Function";
  JS_SetGenericMethods(f);
  f->CreateSlotMap();
  return f;
}

// length is defined as a plain own property holding the declared argument count.
void SetLength(KWObjectBase* f, int32_t length) {
  const RValue n = RValue_Real(double(length));
  JS_DefineValue(f, "length", &n, JS_ATTR_NONE);
}

// Guards the nesting of calls so runaway recursion ends in a RangeError
// instead of exhausting the native stack.
class CallDepth {
 public:
  // At the limit, the counter is left alone and ok_ is false, so the destructor undoes only an
  // increment it made. Copying is deleted so the count cannot be undone twice.
  CallDepth() : ok_(g_JSCallDepth < JS_MAX_CALL_DEPTH) {
    if (ok_) ++g_JSCallDepth;
  }
  ~CallDepth() {
    if (ok_) --g_JSCallDepth;
  }
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Gives JS_EXCEPTION only while an exception is pending and marked unwinding, which
// JS_UnwindToHandler sets when a JSNativeCatch is live. A reported exception is no longer pending,
// so the call then gives JS_OK.
int32_t Status() { return g_JSException.pending && g_JSException.unwinding ? JS_EXCEPTION : JS_OK; }

}  // namespace

JSFunction::JSFunction() : CScriptRef(0, int32_t(VALUE_UNSET)) {}

JSFunction* JS_NewFunctionObject(JSNative handler, int32_t length, bool constructor) {
  JSFunction* f = NewFunctionBase();
  f->nativeEntry = handler;
  if (constructor) f->construct = &JS_ConstructPlainObject;
  SetLength(f, length);
  return f;
}

// Unlike NewFunctionBase, no prototype or className is set. The function forwards to the built-in
// getter or setter and is constructible as a plain object.
JSFunction* JS_NewCppBuiltinFunction(void* accessor, int32_t length) {
  auto* f = new JSFunction();
  f->flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetGenericMethods(f);
  f->CreateSlotMap();
  f->builtinAccessor = accessor;
  f->construct = &JS_ConstructPlainObject;
  SetLength(f, length);
  return f;
}

// Slot 0 holds the getter and slot 1 the setter, with lengths 0 and 1. A null one leaves its slot
// as JS_NewAccessorPair made it.
KWObjectBase* JS_NewAccessorProperty(BuiltinGetter getter, BuiltinSetter setter) {
  KWObjectBase* pair = JS_NewAccessorPair();
  ContextGuard guard(pair);
  if (getter) {
    pair->slots[0].pObj = JS_NewCppBuiltinFunction(reinterpret_cast<void*>(getter), 0);
    pair->slots[0].kind = VALUE_ACCESSOR;
  }
  if (setter) {
    pair->slots[1].pObj = JS_NewCppBuiltinFunction(reinterpret_cast<void*>(setter), 1);
    pair->slots[1].kind = VALUE_ACCESSOR;
  }
  return pair;
}

// Both slots are filled whatever handlers are passed, each function with length 0.
KWObjectBase* JS_NewNativeAccessorPair(JSNative getter, JSNative setter) {
  KWObjectBase* pair = JS_NewAccessorPair();
  ContextGuard guard(pair);
  pair->slots[0].pObj = JS_NewFunctionObject(getter, 0, false);
  pair->slots[0].kind = VALUE_ACCESSOR;
  pair->slots[1].pObj = JS_NewFunctionObject(setter, 0, false);
  pair->slots[1].kind = VALUE_ACCESSOR;
  return pair;
}

// The object is guarded while the function is allocated. The method is defined with the given
// attributes and returned, so the caller can set more on it.
JSFunction* JS_AddMethod(KWObjectBase* object, const char* name, JSNative handler, int32_t length,
                         uint32_t attributes) {
  ContextGuard guard(object);
  JSFunction* f = JS_NewFunctionObject(handler, length, false);
  const RValue v = JS_ObjectValue(f);
  JS_DefineValue(object, name, &v, attributes);
  return f;
}

JSFunction* JS_NewScriptFunction(void* script, void* code, int32_t length, const RValue* scope) {
  JSFunction* f = NewFunctionBase();
  ContextGuard guard(f);
  f->script = script;
  f->code = code;
  // The scope is kept in bound1 only when it is an object.
  if (scope && JS_IsObject(scope)) f->bound1 = JS_ObjectValue(scope->pObj);
  f->construct = &JS_ConstructScriptFunction;
  SetLength(f, length);
  // Each script function gets a fresh prototype object whose hidden constructor points back at it.
  // JS_ConstructScriptFunction gives this prototype to the objects it builds.
  KWObjectBase* proto = JS_NewPlainObject();
  proto->className = "FunctionPrototype";
  const RValue self = JS_ObjectValue(f);
  JS_DefineValue(proto, "constructor", &self, JS_ATTR_HIDDEN);
  const RValue p = JS_ObjectValue(proto);
  JS_DefineValue(f, "prototype", &p, JS_ATTR_HIDDEN);
  return f;
}

void F_JS_FunctionPrototype(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_Release(result);
  RValue_SetUndefined(result);
}

void F_JS_Empty(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

namespace {

// A built-in run as a function, with this as self and other.
int32_t CallBuiltin(BuiltinHandler entry, KWObjectBase* self, RValue* result, int32_t argc, RValue* args) {
  ContextGuard keepThis(self);
  // The same object is passed as both self and other, and the guard holds it for the call.
  entry(result, JS_AsInstance(self), JS_AsInstance(self), argc, args);
  return Status();
}

int32_t CallCode(JSFunction* f, KWObjectBase* self, RValue* result, int32_t argc, RValue* args) {
  // The order decides the path: script or code goes to g_JSScriptRunner, then a native entry is
  // tried, then a built-in accessor. The accessor acts as the setter with args[0] when given an
  // argument, and as the getter into result otherwise.
  if (f->script || f->code) {
    if (g_JSScriptRunner) g_JSScriptRunner(f, result, self, argc, args);
    return Status();
  }
  if (f->nativeEntry) return CallBuiltin(f->nativeEntry, self, result, argc, args);
  if (f->builtinAccessor) {
    ContextGuard keepThis(self);
    if (argc >= 1)
      reinterpret_cast<CppSetter>(f->builtinAccessor)(JS_AsInstance(self), 0, &args[0]);
    else
      reinterpret_cast<CppGetter>(f->builtinAccessor)(JS_AsInstance(self), 0, result);
  }
  return Status();
}

}  // namespace

int32_t JS_CallFunction(const RValue* thisValue, RValue* result, KWObjectBase* function, int32_t argc, RValue* args) {
  JSFunction* f = JS_AsFunction(function);
  // A bare method value (a built-in read as a value) has only its built-in.
  const BuiltinHandler bare =
      !f && function && function->kind == OBJECT_KIND_FUNCTION ? static_cast<CScriptRef*>(function)->nativeEntry : nullptr;
  // A value with neither a JSFunction nor a bare built-in gives JS_CANNOT_CONVERT without
  // throwing.
  if (!f && !bare) return JS_CANNOT_CONVERT;
  CallDepth depth;
  // A call past JS_MAX_CALL_DEPTH throws a RangeError instead of running.
  if (!depth.ok()) {
    JS_ThrowRangeError("Maximum call stack size exceeded");
    return Status();
  }
  // A primitive this becomes null, and a this held in bound2 replaces whatever was passed. The
  // bare path returns before either the bound this or the bound arguments are read.
  KWObjectBase* self = JS_IsObject(thisValue) ? thisValue->pObj : nullptr;
  if (!f) return CallBuiltin(bare, self, result, argc, args);
  if (JS_IsObject(&f->bound2)) self = f->bound2.pObj;
  ContextGuard keepFunction(f);
  // A bound function's own arguments go before the call's.
  RValue boundList = JS_Unset();
  JS_GetOwnProperty(f, &boundList, "[[BoundArgs]]");
  KWObjectBase* store = JS_IsObject(&boundList) ? JS_ElementStore(boundList.pObj) : nullptr;
  if (!store || store->slotCount == 0) return CallCode(f, self, result, argc, args);
  // With bound arguments a and b and a call with c, the callee sees a, b, c. Entries are copied
  // bitwise, not with RValue_Copy, and the array is deleted without releasing them.
  const int32_t total = store->slotCount + argc;
  auto* joined = new RValue[size_t(total)];
  for (int32_t i = 0; i < store->slotCount; ++i) joined[i] = store->slots[i];
  for (int32_t i = 0; i < argc; ++i) joined[store->slotCount + i] = args[i];
  // The bound list is guarded so its element store stays alive during the call.
  ContextGuard keepList(boundList.pObj);
  const int32_t status = CallCode(f, self, result, total, joined);
  delete[] joined;
  return status;
}

int32_t JS_CallFunctionValue(const RValue* thisValue, RValue* result, const RValue* function, int32_t argc,
                             RValue* args) {
  // Only an object of function kind is passed on; anything else gives JS_CANNOT_CONVERT.
  if (!JS_IsObject(function) || function->pObj->kind != OBJECT_KIND_FUNCTION) return JS_CANNOT_CONVERT;
  return JS_CallFunction(thisValue, result, function->pObj, argc, args);
}

// A value that is no accessor pair leaves result untouched and gives JS_OK. A missing getter
// yields undefined.
int32_t JS_CallGetter(KWObjectBase* thisObject, RValue* result, const RValue* accessor) {
  if (!JS_IsAccessorPair(accessor)) return JS_OK;
  const RValue& g = accessor->pObj->slots[0];
  if (RValue_Kind(&g) == VALUE_UNSET || RValue_Kind(&g) == VALUE_UNDEFINED) {
    RValue_Release(result);
    RValue_SetUndefined(result);
    return JS_OK;
  }
  if (!g.pObj) return JS_OK;
  const RValue self = JS_ObjectValue(thisObject);
  JSFunction* f = JS_AsFunction(g.pObj);
  // A pure built-in getter is called directly, bypassing CallDepth and the bound-this handling of
  // JS_CallFunction.
  if (f && f->builtinAccessor && !f->nativeEntry && !f->script && !f->code) {
    ContextGuard keep(thisObject);
    reinterpret_cast<CppGetter>(f->builtinAccessor)(JS_AsInstance(thisObject), 0, result);
    return JS_OK;
  }
  return JS_CallFunction(&self, result, g.pObj, 0, nullptr);
}

int32_t JS_CallSetter(KWObjectBase* thisObject, const RValue* value, RValue* accessor) {
  if (!JS_IsAccessorPair(accessor)) return JS_OK;
  const RValue& s = accessor->pObj->slots[1];
  // With no setter, the assignment is dropped and JS_OK is returned.
  if (RValue_Kind(&s) == VALUE_UNSET || RValue_Kind(&s) == VALUE_UNDEFINED || !s.pObj) return JS_OK;
  JSFunction* f = JS_AsFunction(s.pObj);
  if (f && f->builtinAccessor && !f->nativeEntry && !f->script && !f->code) {
    ContextGuard keep(thisObject);
    reinterpret_cast<CppSetter>(f->builtinAccessor)(JS_AsInstance(thisObject), 0, value);
    return JS_OK;
  }
  // Other setters get a copy of the value as their only argument, and their return value is
  // released unused.
  RValue scratch;
  RValue_SetUndefined(&scratch);
  RValue arg;
  RValue_Copy(&arg, value);
  const RValue self = JS_ObjectValue(thisObject);
  int32_t status = JS_CallFunction(&self, &scratch, s.pObj, 1, &arg);
  RValue_Release(&arg);
  RValue_Release(&scratch);
  return status;
}

// The object goes into result before it is filled, and it stays guarded while properties are
// added.
void JS_CreateArgumentsObject(RValue* result, KWObjectBase* function, int32_t argc, RValue* args, bool strict) {
  KWObjectBase* o = JS_NewPlainObject();
  RValue_Release(result);
  *result = JS_ObjectValue(o);
  ContextGuard guard(o);
  o->className = "Arguments";
  o->internalMethods[0] = reinterpret_cast<InternalMethod>(&JS_Arguments_GetOwnProperty);
  const RValue count = RValue_Real(double(argc));
  JS_DefineValue(o, "length", &count, JS_ATTR_HIDDEN);
  // The store holds the larger of argc and the function's declared length. A function of length 3
  // called with one argument reports length 1 but gets three element slots.
  int32_t n = argc;
  if (function) {
    RValue declared = JS_Unset();
    JS_GetProperty(function, &declared, "length");
    if (JS_IsNumberKind(RValue_Kind(&declared)) && JS_NumberValue(&declared) > n)
      n = int32_t(JS_NumberValue(&declared));
  }
  KWObjectBase* store = AllocObject(0, int32_t(VALUE_UNDEFINED), false);
  store->className = "Elements";
  const RValue sv = JS_ObjectValue(store);
  JS_DefineValue(o, JS_ELEMENTS_NAME, &sv, JS_ATTR_NONE);
  JS_ElementStoreResize(store, uint32_t(n), false);
  // Each passed argument is copied into its slot with JS_ATTR_ALL flags. Slots past argc are left
  // as the resize made them.
  for (int32_t i = argc - 1; i >= 0; --i) {
    Object_CopyValue(&store->slots[i], &args[i]);
    store->slots[i].flags = JS_ATTR_ALL;
  }
  // Only non-strict calls with a known function get a hidden callee property.
  if (!strict && function) {
    RValue callee = JS_ObjectValue(function, JS_ATTR_HIDDEN);
    JS_DefineOwnPropertyNearest(o, "callee", &callee, false);
  }
}

// Returns 0 for a primitive or when the prototype is not found, 1 when it is found, and 2 when the
// function's prototype is not an object. The search starts at the value's own prototype, not at
// the value.
int32_t JS_HasInstance(KWObjectBase* function, const RValue* value) {
  if (!JS_IsObject(value)) return 0;
  RValue p = JS_Unset();
  JS_GetOwnProperty(function, &p, "prototype");
  if (!JS_IsObject(&p)) return 2;
  for (KWObjectBase* o = value->pObj->prototype; o; o = o->prototype)
    if (o == p.pObj) return 1;
  return 0;
}

void JS_ConstructPlainObject(RValue* result, KWObjectBase*, int32_t, RValue*) { JS_NewPlainObjectValue(result); }

// The new object takes the function's prototype, or none when that is not an object, and then the
// script runs with it as this. The script's return value goes to scratch and is dropped, so result
// stays the new object.
void JS_ConstructScriptFunction(RValue* result, KWObjectBase* function, int32_t argc, RValue* args) {
  JS_NewPlainObjectValue(result);
  KWObjectBase* made = result->pObj;
  ContextGuard guard(made);
  if (function->kind == OBJECT_KIND_FUNCTION) {
    RValue p = JS_Unset();
    JS_GetOwnProperty(function, &p, "prototype");
    made->prototype = JS_IsObject(&p) ? p.pObj : nullptr;
  }
  JSFunction* f = JS_AsFunction(function);
  if (f && (f->script || f->code)) {
    RValue scratch;
    RValue_SetUndefined(&scratch);
    JS_CallFunction(result, &scratch, function, argc, args);
    RValue_Release(&scratch);
  }
}

int32_t JS_Construct(RValue* result, const RValue* function, int32_t argc, RValue* args) {
  JSFunction* f = JS_IsObject(function) ? JS_AsFunction(function->pObj) : nullptr;
  // A function with neither construct hook gives JS_CANNOT_CONVERT. nativeConstruct wins when both
  // are set, and it is called with null self and other.
  if (!f || (!f->construct && !f->nativeConstruct)) return JS_CANNOT_CONVERT;
  CallDepth depth;
  if (!depth.ok()) {
    JS_ThrowRangeError("Maximum call stack size exceeded");
    return Status();
  }
  ContextGuard keep(f);
  if (f->nativeConstruct)
    f->nativeConstruct(result, nullptr, nullptr, argc, args);
  else
    f->construct(result, f, argc, args);
  return Status();
}
