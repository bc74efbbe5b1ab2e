// The standard objects' set-up and the members of Function, Object, Boolean,
// the Error kinds, Math and the global functions.
#include <cerrno>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <initializer_list>

#include "core/number_text.h"
#include "core/value_convert.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/gc.h"
#include "script/js.h"

namespace {

using Handler = JSNative;

// Releases whatever result already held before storing the boolean, so a handler can overwrite a
// result that was set earlier without leaking it.
void SetResultBool(RValue* result, bool b) {
  RValue_Release(result);
  *result = RValue_Bool(b);
}

// The current global scope object: the this of calls without one.
KWObjectBase* GlobalScope() { return g_JSRoots.global; }

// Builds a native constructor and links it to proto in both directions: f.prototype is proto (with
// protoFlags) and proto.constructor is f (with constructorLinkFlags). The constructor is stored
// under name on global only when global is non-null. f is held by a ContextGuard while the defines
// run.
KWObjectBase* Constructor(KWObjectBase* global, const char* name, Handler code, int32_t length, KWObjectBase* proto,
                          uint32_t protoFlags, uint32_t constructorLinkFlags) {
  JSFunction* f = JS_NewFunctionObject(code, length, false);
  ContextGuard guard(f);
  const RValue p = JS_ObjectValue(proto);
  JS_DefineValue(f, "prototype", &p, protoFlags);
  const RValue c = JS_ObjectValue(f);
  JS_DefineValue(proto, "constructor", &c, constructorLinkFlags);
  if (global) JS_DefineValue(global, name, &c, JS_ATTR_NONE);
  return f;
}

// Returns a plain object whose prototype and className are replaced by the given ones; a null
// prototype is allowed and ends the chain.
KWObjectBase* NewStandardObject(KWObjectBase* prototype, const char* className) {
  KWObjectBase* o = JS_NewPlainObject();
  o->prototype = prototype;
  o->className = className;
  return o;
}

// ---- Function ----

void F_JS_Function(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Resolves the this value for apply, call and bind. An object passes through unchanged and a
// primitive is boxed by F_JS_ToObject. Anything else, or a boxing that fails or yields a
// non-object, falls back to the global scope object.
KWObjectBase* ThisFor(const RValue* thisArg) {
  if (JS_IsObject(thisArg)) return thisArg->pObj;
  if (JS_IsPrimitive(thisArg)) {
    RValue wrapped;
    RValue_SetUndefined(&wrapped);
    if (F_JS_ToObject(&wrapped, thisArg) == JS_OK && JS_IsObject(&wrapped)) return wrapped.pObj;
  }
  return GlobalScope();
}

void F_JS_Function_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  JSFunction* f = JS_AsFunction(o);
  // The className must be exactly "Function". The prototype built by JS_InitFunction carries
  // "[[Function]]", so calling this on the prototype itself raises a TypeError.
  if (!f || !o->className || std::strcmp(o->className, "Function") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  char text[1024];
  // A function with script or code shows its [[Name]] property when that is a string, and
  // "anonymous" otherwise. A purely native function shows its entry address in place of a name.
  if (f->script || f->code) {
    RValue name = JS_Unset();
    JS_GetOwnProperty(f, &name, "[[Name]]");
    std::snprintf(text, sizeof text, "function %s() {}",
                  RValue_Kind(&name) == VALUE_STRING ? RValue_GetString(&name) : "anonymous");
  } else {
    std::snprintf(text, sizeof text, "function %p() {}", reinterpret_cast<void*>(f->nativeEntry));
  }
  JS_SetText(result, text);
}

void F_JS_Function_apply(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* f = JS_SelfObject(self);
  // Only objects of function kind can be applied; anything else raises a TypeError before the
  // arguments are read.
  if (!f || f->kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    return;
  }
  const RValue thisValue = JS_ObjectValue(ThisFor(JS_Arg(argc, args, 0)));
  const RValue* list = JS_Arg(argc, args, 1);
  // A missing, null or undefined argument list calls the function with no arguments.
  if (RValue_Kind(list) == VALUE_NULL || RValue_Kind(list) == VALUE_UNDEFINED) {
    JS_CallFunction(&thisValue, result, f, 0, nullptr);
    return;
  }
  if (!JS_IsObject(list)) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  RValue length = JS_Unset();
  // The length is read through any getter. An exception from that getter returns at once and
  // leaves the exception pending.
  if (JS_GetPropertyCall(list->pObj, &length, "length") == JS_EXCEPTION) return;
  // Only a real number counts as a length; any other kind reads as 0, and NaN or a negative value
  // becomes 0 through the !(n > 0) test. For example, a length of 2.7 passes the range check and
  // truncates to 2, so only properties "0" and "1" are read.
  double n = RValue_Kind(&length) == VALUE_REAL ? length.val : 0.0;
  if (RValue_Kind(&length) != VALUE_UNSET) RValue_Release(&length);
  if (!(n > 0)) n = 0;
  if (n > JS_MAX_ELEMENTS) {
    JS_ThrowRangeError("Too many arguments in Function.prototype.apply");
    return;
  }
  const int32_t count = int32_t(n);
  // The buffer has at least one cell. Each filled cell holds whatever JS_GetPropertyCall left
  // there, unset for a missing index, and every filled cell is released after the call returns.
  auto* cells = new RValue[size_t(count > 0 ? count : 1)];
  for (int32_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    RValue v = JS_Unset();
    JS_GetPropertyCall(list->pObj, &v, name);
    cells[i] = v;
  }
  JS_CallFunction(&thisValue, result, f, count, cells);
  for (int32_t i = 0; i < count; ++i) RValue_Release(&cells[i]);
  delete[] cells;
}

void F_JS_Function_call(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* f = JS_SelfObject(self);
  if (!f || f->kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    return;
  }
  const RValue thisValue = JS_ObjectValue(ThisFor(JS_Arg(argc, args, 0)));
  // The arguments after the first are passed in place as a pointer into args; they are not copied.
  JS_CallFunction(&thisValue, result, f, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void F_JS_ThrowerAccessor(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("NoMessage"); }

void F_JS_Function_bind(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  JSFunction* target = JS_AsFunction(JS_SelfObject(self));
  if (!target) {
    JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
    return;
  }
  // The bound function reuses the target's native entry, script, code and construct hooks. It
  // copies bound1 and the target's map slots, so properties such as length come across before
  // being adjusted below.
  JSFunction* f = JS_NewFunctionObject(target->nativeEntry, 0, false);
  ContextGuard guard(f);
  f->script = target->script;
  f->code = target->code;
  f->builtinAccessor = target->builtinAccessor;
  f->construct = target->construct;
  f->nativeConstruct = target->nativeConstruct;
  RValue_Copy(&f->bound1, &target->bound1);
  f->CopyMapSlotsFrom(target);
  // Both "caller" and "arguments" become accessor pairs whose getter and setter each raise a
  // TypeError.
  for (const char* name : {"caller", "arguments"}) {
    const RValue pair = JS_ObjectValue(JS_NewNativeAccessorPair(&F_JS_ThrowerAccessor, &F_JS_ThrowerAccessor));
    JS_DefineValue(f, name, &pair, JS_ATTR_NONE);
  }
  const int32_t bound = argc > 1 ? argc - 1 : 0;
  // The copied length drops by the number of bound arguments and never goes below 0. Example: a
  // target of length 3 bound with bind(obj, a, b) has argc 3, so bound is 2 and the new length is
  // 1. The cell's flags are saved across the free and set so its attributes survive.
  if (RValue* cell = f->FindSlotByName("length"); cell && RValue_Kind(cell) != VALUE_UNSET) {
    const double n = double(int32_t(JS_NumberValue(cell))) - bound;
    const uint32_t attributes = cell->flags;
    RValue_Free(cell);
    RValue_SetReal(cell, n > 0 ? n : 0.0);
    cell->flags = attributes;
  }
  // bound2 holds the resolved this value, applying the same fallbacks as apply and call.
  f->bound2 = JS_ObjectValue(ThisFor(JS_Arg(argc, args, 0)));
  // The bound arguments, put before the call's own by JS_CallFunction.
  KWObjectBase* list = JS_NewArray(bound, argc > 1 ? args + 1 : nullptr);
  const RValue lv = JS_ObjectValue(list);
  JS_DefineValue(f, "[[BoundArgs]]", &lv, JS_ATTR_NONE);
  JS_SetResultObject(result, f);
}

// ---- Object ----

bool RequireObject(int32_t argc, RValue* args) {
  // Shared guard for the Object statics: the first argument must be present and be an object,
  // otherwise a TypeError is raised and the caller returns.
  if (argc < 1 || !JS_IsObject(&args[0])) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  return true;
}

void F_JS_Object(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* v = JS_Arg(argc, args, 0);
  // Calling Object as a plain function with no argument, undefined or null gives a fresh object;
  // any other value is boxed or passed through by F_JS_ToObject.
  if (argc < 1 || RValue_Kind(v) == VALUE_UNDEFINED || RValue_Kind(v) == VALUE_NULL) {
    JS_NewPlainObjectValue(result);
    return;
  }
  if (F_JS_ToObject(result, v) != JS_OK) JS_ThrowTypeError("NoMessage");
}

void F_JS_Object_construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* v = JS_Arg(argc, args, 0);
  const uint32_t k = RValue_Kind(v);
  // The new Object path: numbers, strings and booleans are boxed, an object is returned as itself,
  // and every other case yields a fresh plain object.
  if (argc >= 1 && (JS_IsNumberKind(k) || k == VALUE_STRING || k == VALUE_BOOL)) {
    if (F_JS_ToObject(result, v) != JS_OK) JS_ThrowTypeError("Could not convert argument to new Object");
    return;
  }
  if (argc >= 1 && JS_IsObject(v)) {
    JS_SetResultObject(result, v->pObj);
    return;
  }
  JS_NewPlainObjectValue(result);
}

void F_JS_Object_getPrototypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  // The prototype may be null, in which case JS_SetResultObject is given null.
  JS_SetResultObject(result, args[0].pObj->prototype);
}

void F_JS_Object_getOwnPropertyDescriptor(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  RValue name;
  RValue_SetUndefined(&name);
  const int32_t status = JS_ToString(&name, JS_Arg(argc, args, 1));
  // A JS_CANNOT_CONVERT status raises a TypeError here. Any other failing status returns without
  // raising anything new, leaving the exception raised during conversion pending.
  if (status != JS_OK) {
    RValue_Release(&name);
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Could not convert property name to a string");
    return;
  }
  RValue desc = JS_Unset();
  JS_GetOwnPropertyNearest(args[0].pObj, &desc, RValue_GetString(&name));
  RValue_Release(&name);
  JS_FromPropertyDescriptor(result, &desc);
}

// Fills a new array with the names that PropertyIterator yields in the given mode;
// getOwnPropertyNames uses mode 0 and keys uses mode 1. The array is put into result before
// filling and held by a guard. Each name goes to the next index with JS_ATTR_ALL, and the first
// failed write stops the loop, keeping the names already written.
void NamesOf(RValue* result, KWObjectBase* o, uint32_t mode) {
  KWObjectBase* list = JS_NewArray(0, nullptr);
  JS_SetResultObject(result, list);
  ContextGuard guard(list);
  KWObjectBase* store = JS_ElementStore(list);
  PropertyIterator it(o, mode);
  RValue name;
  RValue_SetUndefined(&name);
  uint32_t n = 0;
  while (it.Next(&name)) {
    if (!JS_Array_WriteElement(store, n++, &name, JS_ATTR_ALL)) break;
    RValue_Release(&name);
  }
  RValue_Release(&name);
}

void F_JS_Object_getOwnPropertyNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  NamesOf(result, args[0].pObj, 0);
}

void F_JS_Object_keys(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  NamesOf(result, args[0].pObj, 1);
}

// Pairs a property name with its converted descriptor between the two passes of DefineProperties;
// clear releases both fields of every record.
struct DescriptorRecord {
  RValue name;
  RValue desc;
};

// Defines every own enumerable property of props on o; false when an error
// was raised.
bool DefineProperties(KWObjectBase* o, const RValue* props) {
  // Works in two passes. The first collects a descriptor for each enumerable own property of
  // props, and the second defines them on o. As a result, a value that fails to convert raises
  // before o changes at all. A define refused midway leaves the earlier definitions in place.
  RValue source;
  RValue_SetUndefined(&source);
  if (JS_ToObjectOrFail(&source, props) != JS_OK) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  // The record buffer starts at 8 entries and doubles as needed (8, 16, 32, ...). It is raw malloc
  // memory, so records are filled field by field and never constructed.
  int32_t count = 0, capacity = 8;
  auto* list = static_cast<DescriptorRecord*>(std::malloc(sizeof(DescriptorRecord) * size_t(capacity)));
  auto clear = [&]() {
    for (int32_t i = 0; i < count; ++i) {
      RValue_Release(&list[i].name);
      RValue_Release(&list[i].desc);
    }
    std::free(list);
  };
  PropertyIterator it(source.pObj, 1);
  RValue name;
  RValue_SetUndefined(&name);
  while (it.Next(&name)) {
    RValue value = JS_Unset();
    if (JS_GetPropertyCall(source.pObj, &value, RValue_GetString(&name)) == JS_EXCEPTION) {
      RValue_Release(&name);
      clear();
      return false;
    }
    // A property whose getter left nothing is skipped, and its name is released.
    if (RValue_Kind(&value) == VALUE_UNSET) {
      RValue_Release(&name);
      continue;
    }
    if (count == capacity) {
      capacity *= 2;
      list = static_cast<DescriptorRecord*>(std::realloc(list, sizeof(DescriptorRecord) * size_t(capacity)));
    }
    DescriptorRecord& r = list[count++];
    // The name's reference moves into the record. Resetting name to undefined keeps the next Next
    // call and the final clear from releasing it twice.
    r.name = name;
    RValue_SetUndefined(&name);
    RValue_SetUndefined(&r.desc);
    const int32_t converted = JS_ToPropertyDescriptor(&r.desc, &value);
    RValue_Release(&value);
    if (converted != 0) {
      clear();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (JS_DefineOwnPropertyByValue(o, &list[i].name, &list[i].desc, true) == 2) {
      clear();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  clear();
  return true;
}

void F_JS_Object_create(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The prototype argument must be an object or null; null makes an object with no prototype. The
  // new object is put in result before the properties are defined, so if DefineProperties fails,
  // result still holds it and an exception is pending.
  if (argc < 1 || !(JS_IsObject(&args[0]) || RValue_Kind(&args[0]) == VALUE_NULL)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  KWObjectBase* o = JS_NewPlainObject();
  o->prototype = JS_IsObject(&args[0]) ? args[0].pObj : nullptr;
  JS_SetResultObject(result, o);
  ContextGuard guard(o);
  if (argc >= 2) DefineProperties(o, &args[1]);
}

void F_JS_Object_defineProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  RValue desc;
  RValue_SetUndefined(&desc);
  if (JS_ToPropertyDescriptor(&desc, JS_Arg(argc, args, 2)) != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The key is the raw second argument; JS_DefineOwnPropertyByValue handles its conversion. An
  // exception that is pending after the define returns before the refusal check. A return of 2 is
  // treated as a refusal and raised as a TypeError.
  const int32_t r = JS_DefineOwnPropertyByValue(args[0].pObj, JS_Arg(argc, args, 1), &desc, true);
  RValue_Release(&desc);
  if (g_JSException.pending) return;
  if (r == 2) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_SetResultObject(result, args[0].pObj);
}

void F_JS_Object_defineProperties(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  if (DefineProperties(args[0].pObj, JS_Arg(argc, args, 1))) JS_SetResultObject(result, args[0].pObj);
}

// Shared by seal and freeze. Mode 0 covers non-enumerable properties too. For an accessor pair,
// WRITABLE is removed from the bits to drop, so freezing an accessor only clears CONFIGURABLE. A
// refused redefinition raises and returns after earlier properties have already changed, and the
// object is left extensible.
void Restrict(RValue* result, int32_t argc, RValue* args, uint32_t cleared) {
  if (!RequireObject(argc, args)) return;
  KWObjectBase* o = args[0].pObj;
  PropertyIterator it(o, 0);
  RValue name;
  RValue_SetUndefined(&name);
  while (it.Next(&name)) {
    RValue desc = JS_Unset();
    JS_GetOwnPropertyNearest(o, &desc, RValue_GetString(&name));
    if (RValue_Kind(&desc) != VALUE_UNSET) {
      uint32_t drop = cleared;
      if (JS_IsAccessorPair(&desc)) drop &= ~JS_ATTR_WRITABLE;
      desc.flags &= ~drop;
      if (JS_DefineOwnProperty(o, RValue_GetString(&name), &desc, true) == 2) {
        RValue_Release(&name);
        JS_ThrowTypeError("NoMessage");
        return;
      }
    }
    RValue_Release(&name);
  }
  // Elements of an array freeze with it: they lose their attributes too.
  if (KWObjectBase* store = JS_ElementStore(o))
    for (int32_t i = 0; i < store->slotCount; ++i) store->slots[i].flags &= ~cleared;
  // Extensibility is cleared only after every property and element has been restricted.
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  JS_SetResultObject(result, o);
}

void F_JS_Object_seal(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Restrict(r, argc, args, JS_ATTR_CONFIGURABLE);
}
void F_JS_Object_freeze(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Restrict(r, argc, args, JS_ATTR_CONFIGURABLE | JS_ATTR_WRITABLE);
}

void F_JS_Object_preventExtensions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  // Only the extensible flag changes; the attributes of existing properties stay as they are.
  args[0].pObj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  JS_SetResultObject(result, args[0].pObj);
}

// Walks names in mode 1, the same mode Object.keys uses, so only those names are checked. Any
// configurable property gives false; when frozen is set, so does any writable data property.
// Otherwise the result is whether the object is non-extensible. For example, an empty object after
// preventExtensions counts as both sealed and frozen.
void TestRestricted(RValue* result, int32_t argc, RValue* args, bool frozen) {
  if (!RequireObject(argc, args)) return;
  KWObjectBase* o = args[0].pObj;
  PropertyIterator it(o, 1);
  RValue name;
  RValue_SetUndefined(&name);
  while (it.Next(&name)) {
    RValue desc = JS_Unset();
    JS_GetOwnPropertyNearest(o, &desc, RValue_GetString(&name));
    RValue_Release(&name);
    const bool writableData = JS_IsDataDescriptor(&desc) && (desc.flags & JS_ATTR_WRITABLE);
    if ((desc.flags & JS_ATTR_CONFIGURABLE) || (frozen && writableData)) {
      SetResultBool(result, false);
      return;
    }
  }
  SetResultBool(result, !o->IsExtensible());
}

void F_JS_Object_isSealed(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TestRestricted(r, argc, args, false);
}
void F_JS_Object_isFrozen(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TestRestricted(r, argc, args, true);
}

void F_JS_Object_isExtensible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!RequireObject(argc, args)) return;
  SetResultBool(result, args[0].pObj->IsExtensible());
}

void F_JS_Object_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  char text[256];
  // With a null this, the "Object" fallback is not printed; the else branch prints "[object
  // Undefined]" instead.
  const char* cls = o && o->className ? o->className : "Object";
  // The prototypes' own classes read as the class they stand for.
  if (cls[0] == '[' && cls[1] == '[') {
    // The brackets are stripped by length: "[[Function]]" has 12 characters, so 8 characters are
    // printed starting at cls + 2, giving "[object Function]".
    std::snprintf(text, sizeof text, "[object %.*s]", int(std::strlen(cls)) - 4, cls + 2);
  } else {
    std::snprintf(text, sizeof text, "[object %s]", o ? cls : "Undefined");
  }
  JS_SetText(result, text);
}

void F_JS_Object_toLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue f = JS_Unset();
  // toString is looked up through the prototype chain and called with this as receiver. A null
  // this or a missing or non-callable toString raises a TypeError.
  if (o) JS_GetProperty(o, &f, "toString");
  if (!JS_IsCallable(&f)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const RValue thisValue = JS_ObjectValue(o);
  JS_CallFunction(&thisValue, result, f.pObj, 0, nullptr);
}

void F_JS_Object_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_SetResultObject(result, o);
}

void F_JS_Object_hasOwnProperty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue name;
  RValue_SetUndefined(&name);
  bool found = false;
  // A null this or a name that fails to convert counts as not found. name starts undefined, so
  // releasing it is valid on every path.
  if (o && JS_ToString(&name, JS_Arg(argc, args, 0)) == JS_OK) {
    RValue desc = JS_Unset();
    JS_GetOwnPropertyNearest(o, &desc, RValue_GetString(&name));
    found = RValue_Kind(&desc) != VALUE_UNSET;
  }
  RValue_Release(&name);
  SetResultBool(result, found);
}

void F_JS_Object_isPrototypeOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  const RValue* v = JS_Arg(argc, args, 0);
  bool found = false;
  if (JS_IsObject(v))
    for (KWObjectBase* p = v->pObj->prototype; p && !found; p = p->prototype) found = p == o;
  SetResultBool(result, found);
}

void F_JS_Object_propertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue name;
  RValue_SetUndefined(&name);
  bool yes = false;
  if (o && JS_ToString(&name, JS_Arg(argc, args, 0)) == JS_OK) {
    RValue desc = JS_Unset();
    JS_GetOwnPropertyNearest(o, &desc, RValue_GetString(&name));
    yes = !JS_IsUnsetOrUndefined(&desc) && (desc.flags & JS_ATTR_ENUMERABLE);
  }
  RValue_Release(&name);
  // The answer is the number 1 or 0, unlike the booleans returned by hasOwnProperty and the other
  // tests above.
  JS_SetResultReal(result, yes ? 1.0 : 0.0);
}

// ---- Boolean and Error members ----

// The own primitive of this for Boolean.prototype members: false with a
// TypeError raised when this is no Boolean; *present false without one.
bool ThisBoolean(CInstance* self, const char* message, bool* present, bool* value) {
  KWObjectBase* o = JS_SelfObject(self);
  // Boolean.prototype itself has className "Boolean" and an own primitive false, both set by
  // JS_InitBoolean. So Boolean.prototype.toString() gives "false" rather than raising.
  if (!o || !o->className || std::strcmp(o->className, "Boolean") != 0) {
    JS_ThrowTypeError(message);
    return false;
  }
  RValue p = JS_Unset();
  JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  *present = RValue_Kind(&p) != VALUE_UNSET;
  *value = *present && JS_NumberValue(&p) != 0.0;
  return true;
}

void F_JS_Boolean_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  bool present, b;
  if (ThisBoolean(self, "Boolean.toString : object is not a Boolean", &present, &b))
    JS_SetText(result, !present ? "unknown-bool" : (b ? "true" : "false"));
}

void F_JS_Boolean_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  bool present, b;
  if (ThisBoolean(self, "Boolean.valueOf : object is not a Boolean", &present, &b) && present)
    SetResultBool(result, b);
}

void F_JS_Error_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  // The className must be exactly "Error". The prototypes that JS_InitError builds carry
  // "[[Error]]", so calling this directly on them raises a TypeError.
  if (!o || !o->className || std::strcmp(o->className, "Error") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string parts[2];
  const char* names[2] = {"name", "message"};
  for (int32_t i = 0; i < 2; ++i) {
    RValue v = JS_Unset();
    // Both name and message are read through any getters, in that order. An exception from either
    // returns with it pending.
    if (JS_GetPropertyCall(o, &v, names[i]) == JS_EXCEPTION) return;
    RValue text;
    RValue_SetUndefined(&text);
    const int32_t status = JS_ToString(&text, &v);
    if (RValue_Kind(&v) != VALUE_UNSET) RValue_Release(&v);
    if (status != JS_OK) {
      RValue_Release(&text);
      if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
      return;
    }
    parts[i] = RValue_GetString(&text);
    RValue_Release(&text);
  }
  const std::string text =
      parts[0].empty() ? parts[1] : (parts[1].empty() ? parts[0] : parts[0] + ": " + parts[1]);
  JS_SetText(result, text.c_str());
}

// ---- Math and the global functions ----

// A number argument for Math: NaN and the infinities read as 0. False with a
// TypeError raised when the argument has no number.
bool MathArg(const RValue* v, double* out) {
  RValue n = RValue_Real(0);
  const int32_t status = JS_ToNumber(&n, v);
  if (status == JS_CANNOT_CONVERT) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  // An exception raised during conversion returns false without a second throw, leaving the first
  // pending.
  if (status == JS_EXCEPTION) return false;
  *out = std::isfinite(n.val) ? n.val : 0.0;
  return true;
}

template <double (*F)(double)>
void MathOne(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A missing argument gives NaN without calling F. An explicit NaN instead becomes 0 through
  // MathArg, so Math.cos() is NaN while Math.cos(NaN) is 1.
  if (argc < 1) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  double x;
  if (MathArg(&args[0], &x)) JS_SetResultReal(result, F(x));
}

double Fabs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Round(double x) {
  // Half to even, as the processor rounds; out of range gives INT32_MIN.
  const double r = std::nearbyint(x);
  // The range test also rejects NaN. MathArg only passes finite values, so only large magnitudes
  // reach it: Math.round(3e9) gives -2147483648, while Math.round(2.5) gives 2.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return -2147483648.0;
  return r;
}

void F_JS_Math_atan2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  double y, x;
  // y is converted before x, and a failure in either leaves result untouched.
  if (MathArg(&args[0], &y) && MathArg(&args[1], &x)) JS_SetResultReal(result, std::atan2(y, x));
}

void F_JS_Math_pow(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  double x, y;
  // The exponent is converted before the base, and either failing returns with result untouched.
  if (!MathArg(&args[1], &y) || !MathArg(&args[0], &x)) return;
  // A zero exponent gives 1 whatever the base is.
  if (y == 0.0) {
    JS_SetResultReal(result, 1.0);
    return;
  }
  // A negative base needs an exponent that is an exact int32. For example, (-8)^3 is -512, but
  // (-8)^0.5 and (-2)^3e9 both give NaN.
  if (x < 0 && !(y >= -2147483648.0 && y <= 2147483647.0 && double(int32_t(y)) == y)) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  JS_SetResultReal(result, std::pow(x, y));
}

template <bool Max>
void MathExtreme(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The starting values are the results for no arguments: Math.max() is -Infinity and Math.min()
  // is Infinity. A conversion failure returns in the middle of the loop and leaves result
  // untouched.
  double m = Max ? -INFINITY : INFINITY;
  for (int32_t i = 0; i < argc; ++i) {
    double v;
    if (!MathArg(&args[i], &v)) return;
    if (Max ? v > m : v < m) m = v;
  }
  JS_SetResultReal(result, m);
}

void F_JS_Math_random(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // A private generator: scripts must not disturb the game's random sequence.
  static uint64_t state = 0x9E3779B97F4A7C15ull;
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  // The shift by 11 keeps the top 53 bits. Dividing by 2^53 then gives a value from 0 up to, but
  // not including, 1.
  JS_SetResultReal(result, double(state >> 11) / 9007199254740992.0);
}

void F_JS_isNaN(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  // Only JS_EXCEPTION stops here; any other status tests n as JS_ToNumber left it.
  if (JS_ToNumber(&n, JS_Arg(argc, args, 0)) == JS_EXCEPTION) return;
  SetResultBool(result, std::isnan(n.val));
}

void F_JS_isFinite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  if (JS_ToNumber(&n, JS_Arg(argc, args, 0)) == JS_EXCEPTION) return;
  SetResultBool(result, (Double_ExponentBits(n.val) & 1u) == 0);
}

const char* SkipParseSpace(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\f' || *s == '\r') ++s;
  return s;
}

void F_JS_parseFloat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  RValue text;
  RValue_SetUndefined(&text);
  if (!JS_ToStringOrThrow(&text, &args[0], "parseFloat expects a string as the first argument")) {
    RValue_Release(&text);
    return;
  }
  const char* s = SkipParseSpace(RValue_GetString(&text));
  // The decimal grammar only: no hexadecimal, infinity or NaN forms.
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  // digits marks the first byte after the sign, so the check below can tell whether anything
  // numeric followed.
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  double value = JS_NaN();
  // At least one digit or point is needed, and a lone point is rejected. So "." and "-." give NaN,
  // while ".5" and "+.5" are accepted.
  if (p > digits && !(p == digits + 1 && *digits == '.')) {
    // An exponent counts only when a digit follows it. "3.5e" and "3.5e+" both parse as 3.5.
    if (*p == 'e' || *p == 'E') {
      const char* e = p + 1;
      if (*e == '+' || *e == '-') ++e;
      if (*e >= '0' && *e <= '9') {
        while (*e >= '0' && *e <= '9') ++e;
        p = e;
      }
    }
    std::string_view accepted(s, size_t(p - s));
    char buffer[512];
    std::string owned;
    const char* start = buffer;
    // strtod gets exactly the accepted prefix, so it cannot read past the grammar. For example,
    // "0x10" is accepted only as "0" and yields 0 rather than 16. Text of 512 bytes or more is
    // copied into a std::string.
    if (accepted.size() < sizeof buffer) {
      std::memcpy(buffer, accepted.data(), accepted.size());
      buffer[accepted.size()] = 0;
    } else {
      owned.assign(accepted);
      start = owned.c_str();
    }
    errno = 0;
    const double d = std::strtod(start, nullptr);
    // Overflow such as "1e999" gives NaN; underflow such as "1e-999" keeps the value strtod
    // returned.
    value = (errno == ERANGE && std::isinf(d)) ? JS_NaN() : d;
  }
  RValue_Release(&text);
  JS_SetResultReal(result, value);
}

void F_JS_parseInt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  RValue text;
  RValue_SetUndefined(&text);
  if (!JS_ToStringOrThrow(&text, &args[0], "parseInt expects a string as the first argument")) {
    RValue_Release(&text);
    return;
  }
  const char* s = SkipParseSpace(RValue_GetString(&text));
  int32_t sign = 1;
  // The sign is taken before the radix and the 0x prefix are considered, so "-0x10" reads as -16.
  if (*s == '-') {
    sign = -1;
    ++s;
  } else if (*s == '+') {
    ++s;
  }
  RValue r = RValue_Real(0);
  JS_ToInt32(&r, JS_Arg(argc, args, 1));
  int32_t radix = int32_t(r.val);
  bool prefix = false;
  // Radix 0 means base 10 with the 0x prefix allowed, and radix 16 also allows the prefix. Any
  // other radix outside 2..36 gives NaN. So parseInt("0x1A") is 26, but parseInt("0x1A", 10) is 0
  // because the 'x' ends the digits.
  if (radix == 0) {
    radix = 10;
    prefix = true;
  } else if (radix == 16) {
    prefix = true;
  } else if (radix < 2 || radix > 36) {
    RValue_Release(&text);
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  if (prefix && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    radix = 16;
  }
  // The first byte after the sign and prefix must be a digit in the radix, so empty text or "z" in
  // base 10 gives NaN.
  if (JS_DigitValue(uint8_t(*s), radix) < 0) {
    RValue_Release(&text);
    JS_SetResultReal(result, JS_NaN());
    return;
  }
  uint32_t value = 0;
  for (int32_t d; *s && (d = JS_DigitValue(uint8_t(*s), radix)) >= 0; ++s) value = value * uint32_t(radix) + uint32_t(d);
  RValue_Release(&text);
  // The sign is applied with unsigned arithmetic. For "-12", the value 12 multiplied by 0xFFFFFFFF
  // gives 2^32 - 12, which reads back as the int32 -12.
  JS_SetResultReal(result, double(int32_t(value * uint32_t(sign))));
}

}  // namespace

// ---- set-up ----

void JS_InitFunction(KWObjectBase* global) {
  // The Function prototype is itself a function with no prototype until JS_InitObject sets it to
  // the Object prototype. Calling the Function constructor and constructing with it both use
  // F_JS_Function.
  JSFunction* p = JS_NewFunctionObject(&F_JS_FunctionPrototype, 0, false);
  p->prototype = nullptr;
  p->className = "[[Function]]";
  g_JSRoots.function = p;
  JS_AddMethod(p, "toString", &F_JS_Function_toString, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "apply", &F_JS_Function_apply, 1, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "call", &F_JS_Function_call, 1, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "bind", &F_JS_Function_bind, 1, JS_ATTR_HIDDEN);
  KWObjectBase* f = Constructor(global, "Function", &F_JS_Function, 0, p, JS_ATTR_HIDDEN, JS_ATTR_NONE);
  JS_AsFunction(f)->nativeConstruct = &F_JS_Function;
}

// JS_InitPrototypes calls this after JS_InitFunction and before JS_InitObject. At that point,
// g_JSRoots.object has not yet been set by JS_InitObject.
void JS_InitGlobal(KWObjectBase* global) {
  RValue v;
  RValue_SetUndefined(&v);
  JS_DefineValue(global, "undefined", &v, JS_ATTR_NONE);
  v = RValue_Real(JS_NaN());
  JS_DefineValue(global, "NaN", &v, JS_ATTR_NONE);
  v = RValue_Real(INFINITY);
  JS_DefineValue(global, "Infinity", &v, JS_ATTR_NONE);
  JS_AddMethod(global, "isNaN", &F_JS_isNaN, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(global, "isFinite", &F_JS_isFinite, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(global, "parseInt", &F_JS_parseInt, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(global, "parseFloat", &F_JS_parseFloat, 0, JS_ATTR_HIDDEN);
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
    JS_AddMethod(global, name, &F_JS_Unimplemented, 0, JS_ATTR_HIDDEN);
  global->prototype = g_JSRoots.object;
  global->className = "Object";
  global->flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetGenericMethods(global);
  // The engine object: every built-in function, constant and game-wide
  // built-in variable under its name.
  KWObjectBase* engine = NewStandardObject(g_JSRoots.object, "Object");
  g_JSRoots.engine = engine;
  ContextGuard guard(engine);
  for (int32_t id = 0; id < Function_Count(); ++id) {
    const BuiltinFunction* record = Function_Record(id);
    // Records that are null or have an empty name are skipped.
    if (!record || !record->name[0]) continue;
    // Stored over any earlier entry of the same name: the later one wins.
    engine->AddObject(record->name, JS_NewFunctionObject(record->handler, record->argc, false), JS_ATTR_ENUMERABLE);
  }
  for (int32_t i = 0; i < Constant_Count(); ++i) {
    const char* name = Constant_Name(i);
    // A constant named "global" is left off the engine object; the "global" name is defined on the
    // global object below.
    if (!name || std::strcmp(name, "global") == 0) continue;
    engine->AddRValue(name, Constant_Value(i), JS_ATTR_ENUMERABLE);
  }
  for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
    const BuiltinVariable& var = g_BuiltinVariables[id];
    // Only reserved variable names become accessors, each wrapping that variable's getter and
    // setter.
    if (!var.name || !JS_IsReservedVariableName(var.name)) continue;
    engine->AddObject(var.name, JS_NewAccessorProperty(var.getter, var.setter), JS_ATTR_ENUMERABLE);
  }
  const RValue ev = JS_ObjectValue(engine);
  // Scripts reach the engine object as "mv" and the global object through its own "global"
  // property.
  JS_DefineValue(global, "mv", &ev, JS_ATTR_ENUMERABLE);
  const RValue self = JS_ObjectValue(global);
  JS_DefineValue(global, "global", &self, JS_ATTR_ENUMERABLE);
  // A global name the global object does not hold is looked up here next.
  global->scopeNext = engine;
  // The engine object ends the scope chain: global first, then engine, then nothing.
  engine->scopeNext = nullptr;
}

void JS_InitObject(KWObjectBase* global) {
  // The Object prototype has no prototype and ends every chain. The Function prototype, made
  // earlier, is reparented to it here when present.
  KWObjectBase* o = NewStandardObject(nullptr, "[[Object]]");
  g_JSRoots.object = o;
  if (g_JSRoots.function) g_JSRoots.function->prototype = o;
  KWObjectBase* c = Constructor(global, "Object", &F_JS_Object, 1, o, JS_ATTR_HIDDEN, JS_ATTR_HIDDEN);
  // Calling Object uses F_JS_Object, while new Object uses F_JS_Object_construct, which differ in
  // how primitives and missing arguments are handled.
  JS_AsFunction(c)->nativeConstruct = &F_JS_Object_construct;
  g_JSRoots.objectConstructor = c;
  const struct {
    const char* name;
    Handler h;
  } members[] = {{"toString", &F_JS_Object_toString},
                 {"toLocaleString", &F_JS_Object_toLocaleString},
                 {"valueOf", &F_JS_Object_valueOf},
                 {"hasOwnProperty", &F_JS_Object_hasOwnProperty},
                 {"isPrototypeOf", &F_JS_Object_isPrototypeOf},
                 {"propertyIsEnumerable", &F_JS_Object_propertyIsEnumerable}};
  // The prototype methods are hidden and declare length 0; the statics below declare their own
  // lengths.
  for (const auto& m : members) JS_AddMethod(o, m.name, m.h, 0, JS_ATTR_HIDDEN);
  const struct {
    const char* name;
    Handler h;
    int32_t length;
  } statics[] = {{"getPrototypeOf", &F_JS_Object_getPrototypeOf, 1},
                 {"getOwnPropertyDescriptor", &F_JS_Object_getOwnPropertyDescriptor, 2},
                 {"getOwnPropertyNames", &F_JS_Object_getOwnPropertyNames, 1},
                 {"create", &F_JS_Object_create, 2},
                 {"defineProperty", &F_JS_Object_defineProperty, 3},
                 {"defineProperties", &F_JS_Object_defineProperties, 2},
                 {"seal", &F_JS_Object_seal, 1},
                 {"freeze", &F_JS_Object_freeze, 1},
                 {"preventExtensions", &F_JS_Object_preventExtensions, 1},
                 {"isSealed", &F_JS_Object_isSealed, 1},
                 {"isFrozen", &F_JS_Object_isFrozen, 1},
                 {"isExtensible", &F_JS_Object_isExtensible, 1},
                 {"keys", &F_JS_Object_keys, 1}};
  for (const auto& m : statics) JS_AddMethod(c, m.name, m.h, m.length, JS_ATTR_HIDDEN);
}

void JS_InitMath(KWObjectBase* global) {
  // The Math object is not kept in g_JSRoots; scripts reach it only through the global "Math"
  // property.
  KWObjectBase* m = NewStandardObject(g_JSRoots.object, "Math");
  ContextGuard guard(m);
  const struct {
    const char* name;
    double value;
  } constants[] = {{"E", M_E},         {"LN10", M_LN10},   {"LN2", M_LN2},     {"LOG2E", M_LOG2E},
                   {"LOG10E", M_LOG10E}, {"PI", M_PI}, {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}};
  for (const auto& c : constants) {
    const RValue v = RValue_Real(c.value);
    JS_DefineValue(m, c.name, &v, JS_ATTR_NONE);
  }
  const struct {
    const char* name;
    Handler h;
  } functions[] = {{"abs", &MathOne<Fabs>},   {"acos", &MathOne<Acos>},   {"asin", &MathOne<Asin>},
                   {"atan", &MathOne<Atan>},  {"atan2", &F_JS_Math_atan2}, {"ceil", &MathOne<Ceil>},
                   {"cos", &MathOne<Cos>},    {"exp", &MathOne<Exp>},     {"floor", &MathOne<Floor>},
                   {"log", &MathOne<Log>},    {"max", &MathExtreme<true>}, {"min", &MathExtreme<false>},
                   {"pow", &F_JS_Math_pow},   {"random", &F_JS_Math_random}, {"round", &MathOne<Round>},
                   {"sin", &MathOne<Sin>},    {"sqrt", &MathOne<Sqrt>},   {"tan", &MathOne<Tan>}};
  // Every Math function is added with length 0, regardless of how many arguments it reads.
  for (const auto& f : functions) JS_AddMethod(m, f.name, f.h, 0, JS_ATTR_NONE);
  const RValue v = JS_ObjectValue(m);
  JS_DefineValue(global, "Math", &v, JS_ATTR_NONE);
}

void JS_InitBoolean(KWObjectBase* global) {
  // The Boolean prototype holds its own primitive false, so its members treat it as a Boolean of
  // value false.
  KWObjectBase* b = NewStandardObject(g_JSRoots.object, "Boolean");
  g_JSRoots.boolean = b;
  const RValue f = RValue_Bool(false);
  JS_DefineValue(b, JS_PRIMITIVE_NAME, &f, JS_ATTR_NONE);
  JS_AddMethod(b, "toString", &F_JS_Boolean_toString, 0, JS_ATTR_NONE);
  JS_AddMethod(b, "valueOf", &F_JS_Boolean_valueOf, 0, JS_ATTR_NONE);
  KWObjectBase* k = Constructor(global, "Boolean", &F_JS_Boolean, 0, b, JS_ATTR_HIDDEN, JS_ATTR_NONE);
  // Calling Boolean uses F_JS_Boolean, while new Boolean uses JS_NewBooleanObject.
  JS_AsFunction(k)->nativeConstruct = &JS_NewBooleanObject;
}

void JS_InitError(KWObjectBase* global) {
  const struct {
    const char* name;
    Handler code;
    KWObjectBase** root;
  } kinds[] = {{"Error", &F_JS_Error, &g_JSRoots.error},
               {"EvalError", &F_JS_EvalError, &g_JSRoots.evalError},
               {"RangeError", &F_JS_RangeError, &g_JSRoots.rangeError},
               {"ReferenceError", &F_JS_ReferenceError, &g_JSRoots.referenceError},
               {"SyntaxError", &F_JS_SyntaxError, &g_JSRoots.syntaxError},
               {"TypeError", &F_JS_TypeError, &g_JSRoots.typeError},
               {"URIError", &F_JS_URIError, &g_JSRoots.uriError}};
  for (const auto& k : kinds) {
    // The Error prototype inherits from the Object prototype, and every other kind inherits from
    // Error's. So Error must come first in the table, because g_JSRoots.error is read when the
    // later kinds are built.
    KWObjectBase* parent = k.root == &g_JSRoots.error ? g_JSRoots.object : g_JSRoots.error;
    KWObjectBase* p = NewStandardObject(parent, "[[Error]]");
    *k.root = p;
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, k.name);
    // Each prototype gets its own name and an empty message, both hidden, which is what
    // F_JS_Error_toString reads when an instance has none of its own.
    JS_DefineValue(p, "name", &text, JS_ATTR_HIDDEN);
    RValue_Release(&text);
    RValue_SetString(&text, "");
    JS_DefineValue(p, "message", &text, JS_ATTR_HIDDEN);
    RValue_Release(&text);
    JS_AddMethod(p, "toString", &F_JS_Error_toString, 0, JS_ATTR_HIDDEN);
    KWObjectBase* x = Constructor(global, k.name, k.code, 0, p, JS_ATTR_HIDDEN, JS_ATTR_NONE);
    // Each error kind uses the same handler whether it is called or constructed.
    JS_AsFunction(x)->nativeConstruct = k.code;
  }
}

void JS_InitPrototypes(KWObjectBase* global) {
  g_ScriptObjectMode = true;
  JS_InstallCoreHooks();
  // Every root is reset before anything is built, so roots from an earlier set-up are not carried
  // over.
  g_JSRoots = JSRoots{};
  g_JSRoots.global = global;
  ContextGuard guard(global);
  // The order matters: Function comes first, and Object follows Global and reparents the Function
  // prototype. Boolean and Error read g_JSRoots.object, so they must come after Object.
  JS_InitFunction(global);
  JS_InitGlobal(global);
  JS_InitObject(global);
  global->prototype = nullptr;  // made before the Object prototype existed
  JS_InitArray(global);
  JS_InitString(global);
  JS_InitMath(global);
  JS_InitBoolean(global);
  JS_InitError(global);
  JS_InitNumber(global);
  JS_InitDate(global);
  JS_InitRegExp(global);
  JS_InitJSON(global);
}

void JS_ClearRoots() {
  // Drops every root and any pending exception; the objects themselves are not freed here.
  g_JSRoots = JSRoots{};
  JS_ClearException();
}
