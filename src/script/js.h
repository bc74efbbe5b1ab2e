// The script-object runtime: ECMAScript 5.1-style objects over the engine's
// KWObjectBase records, their property attributes and internal methods, the
// prototype chain, function objects and calls, exceptions and the standard
// library. Everything here runs on the main thread.
//
// Status codes: conversions and calls answer 0 done, 1 not possible (the
// caller raises a TypeError) or 2 an exception is pending (the caller stops
// and passes it on). [[DefineOwnProperty]] answers 1 done, 0 rejected and 2
// rejected with an error wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "core/builtin_table.h"
#include "core/script_object.h"
#include "core/value.h"
#include "object/builtin_variable.h"
#include "object/object_base.h"
#include "object/script_ref.h"

class CInstance;

// ---- attribute bits (the flags word of a property's value) ----
constexpr uint32_t JS_ATTR_NONE = 0;
constexpr uint32_t JS_ATTR_ENUMERABLE = RVALUE_FLAG_ENUMERABLE;
constexpr uint32_t JS_ATTR_CONFIGURABLE = RVALUE_FLAG_CONFIGURABLE;
constexpr uint32_t JS_ATTR_WRITABLE = RVALUE_FLAG_WRITABLE;
constexpr uint32_t JS_ATTR_HIDDEN = JS_ATTR_CONFIGURABLE | JS_ATTR_WRITABLE;  // 6
constexpr uint32_t JS_ATTR_ALL = 7;

// Hidden named properties: the element store of arrays and argument lists,
// and the primitive value of wrapper objects.
constexpr const char* JS_ELEMENTS_NAME = "[[Elements]]";
constexpr const char* JS_PRIMITIVE_NAME = "[[PrimitiveValue]]";

// Limits that keep bad scripts from exhausting the process: elements of one
// array, bytes of one string, nesting of calls (and of native recursion such
// as JSON or joining nested arrays).
constexpr uint32_t JS_MAX_ELEMENTS = 1u << 24;
constexpr int64_t JS_MAX_STRING_BYTES = int64_t(1) << 28;
constexpr int32_t JS_MAX_CALL_DEPTH = 1000;

// The native code of a function object: the built-in handler form; self and
// other carry the this object (see JS_SelfObject).
using JSNative = BuiltinHandler;
using JSGetOwnProperty = void (*)(KWObjectBase* object, RValue* out, const char* name);
using JSDelete = void (*)(KWObjectBase* object, RValue* result, const char* name, bool strict);
using JSDefineOwnProperty = int32_t (*)(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag);
// What `new` runs: result receives the made object.
using JSConstruct = void (*)(RValue* result, KWObjectBase* function, int32_t argc, RValue* args);
// Runs a script function's code (installed by the bytecode interpreter).
using JSScriptRunner = int32_t (*)(KWObjectBase* function, RValue* result, KWObjectBase* thisObject, int32_t argc,
                                   RValue* args);

// The object a native handler was called on.
inline KWObjectBase* JS_SelfObject(CInstance* self) { return reinterpret_cast<KWObjectBase*>(self); }
inline CInstance* JS_AsInstance(KWObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// A function object: script functions run their code through the installed
// script runner; native ones call their handler. bound1 holds the closure's
// scope, bound2 the bound this.
class JSFunction : public CScriptRef {
 public:
  JSFunction();
  JSConstruct construct = nullptr;
  // A constructor whose [[Construct]] has the native form.
  JSNative nativeConstruct = nullptr;
  void* script = nullptr;  // the game script of a script function
  void* code = nullptr;
  void* builtinAccessor = nullptr;  // a built-in variable's getter or setter
};
// The runtime's own function object, or null. The engine also makes bare
// method values of the function kind (a built-in read as a value), which
// have none of JSFunction's fields; JSFunction has no subclasses, so its
// exact type tells them apart at one comparison.
inline JSFunction* JS_AsFunction(KWObjectBase* o) {
  if (!o || o->kind != OBJECT_KIND_FUNCTION) return nullptr;
  auto* ref = static_cast<CScriptRef*>(o);
  return typeid(*ref) == typeid(JSFunction) ? static_cast<JSFunction*>(ref) : nullptr;
}

// ---- prototype roots (filled by JS_InitPrototypes) ----
struct JSRoots {
  KWObjectBase* object = nullptr;
  KWObjectBase* function = nullptr;
  KWObjectBase* array = nullptr;
  KWObjectBase* boolean = nullptr;
  KWObjectBase* date = nullptr;
  KWObjectBase* error = nullptr;
  KWObjectBase* evalError = nullptr;
  KWObjectBase* rangeError = nullptr;
  KWObjectBase* referenceError = nullptr;
  KWObjectBase* syntaxError = nullptr;
  KWObjectBase* typeError = nullptr;
  KWObjectBase* uriError = nullptr;
  KWObjectBase* number = nullptr;
  KWObjectBase* string = nullptr;
  KWObjectBase* regExp = nullptr;
  KWObjectBase* global = nullptr;  // the object the set-up filled
  KWObjectBase* engine = nullptr;  // "mv": the built-ins, constants and game-wide variables
  KWObjectBase* objectConstructor = nullptr;
};
extern JSRoots g_JSRoots;

// ---- value helpers ----
inline RValue JS_Unset() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  return v;
}
inline RValue JS_Null() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_NULL;
  return v;
}
inline RValue JS_ObjectValue(KWObjectBase* o, uint32_t flags = 0) {
  RValue v;
  v.pObj = o;
  v.flags = flags;
  v.kind = VALUE_OBJECT;
  return v;
}
inline bool JS_IsObject(const RValue* v) { return RValue_Kind(v) == VALUE_OBJECT && v->pObj; }
inline bool JS_IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; }
inline bool JS_IsUnsetOrUndefined(const RValue* v) {
  return RValue_Kind(v) == VALUE_UNSET || RValue_Kind(v) == VALUE_UNDEFINED;
}
// Asked on every member read and store: inline.
inline bool JS_IsAccessorPair(const RValue* v) {
  return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_ACCESSOR;
}
// The numeric value of a number or bool kind.
double JS_NumberValue(const RValue* v);
// A new text value (result released first).
void JS_SetText(RValue* result, const char* text);
inline void JS_SetResultReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}
// An object value, or null for no object.
void JS_SetResultObject(RValue* result, KWObjectBase* object);
// Argument n of a native call; undefined past the count.
const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t n);
// ToString of value into out: true when done; false when a conversion threw
// (the exception stays pending) or gave no text (a TypeError with the
// message is raised).
bool JS_ToStringOrThrow(RValue* out, const RValue* value, const char* message);

// ---- object model ----
// The plain object set-up: Object prototype, extensible, class "Object",
// generic internal methods.
KWObjectBase* JS_NewPlainObject();
void JS_NewPlainObjectValue(RValue* result);
void JS_SetGenericMethods(KWObjectBase* object);
// An accessor pair (kind 2) with both accessors unset.
KWObjectBase* JS_NewAccessorPair();

bool JS_IsReservedVariableName(const char* name);
bool JS_IsIndexName(const char* name);  // a non-empty run of decimal digits

class PropertyIterator {
 public:
  PropertyIterator(KWObjectBase* object, uint32_t mode);
  explicit PropertyIterator(KWObjectBase* object);
  ~PropertyIterator();
  PropertyIterator(const PropertyIterator&) = delete;
  PropertyIterator& operator=(const PropertyIterator&) = delete;
  // name becomes a new text value owned by the caller.
  bool NextOwn(RValue* name, RValue* value);
  bool Next(RValue* name);

  KWObjectBase* object = nullptr;
  int32_t phase = 2;
  int32_t index = 0;
  uint32_t mode = 1;
  bool walkPrototypes = false;
  bool includeInternal = false;
  KWObjectBase* origin = nullptr;
  PropertyIterator* inner = nullptr;
};

int32_t JS_ToPropertyDescriptor(RValue* desc, const RValue* value);
void JS_FromPropertyDescriptor(RValue* result, const RValue* desc);
bool JS_IsDataDescriptor(const RValue* desc);
bool JS_IsGenericDescriptor(const RValue* desc);

void JS_GetOwnPropertyNearest(KWObjectBase* object, RValue* out, const char* name);
int32_t JS_DefineOwnPropertyNearest(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag);
int32_t JS_DefineOwnPropertyByValue(KWObjectBase* object, const RValue* name, const RValue* desc, bool throwFlag);
void JS_DeletePropertyNearest(KWObjectBase* object, RValue* result, const char* name, bool strict);
void JS_GetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
void JS_DeleteProperty(KWObjectBase* object, RValue* result, const char* name, bool strict);
int32_t JS_DefineOwnProperty(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag);
void JS_Array_GetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
int32_t JS_Array_DefineOwnProperty(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag);
void JS_Arguments_GetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
void JS_Arguments_PutElement(KWObjectBase* object, const RValue* desc, const char* name);
// JS_GetProperty itself is declared in core/script_object.h.
// [[Get]] that calls getters; 2 when a getter threw. Unlike the plain reads,
// out holds a value of its own (a text or array with its own reference):
// the caller releases it.
int32_t JS_GetPropertyCall(KWObjectBase* object, RValue* out, const char* name);
// The plain read of name along a chain of ordinary objects into found (a
// view, unset when no object has it); false, with nothing read, when an
// object on the way looks up its own properties otherwise.
bool JS_FindOnGenericChain(KWObjectBase* object, const char* name, RValue* found);
// The same read with the name already resolved to its named-cell slot
// (Variable_FindInstanceName of it; negative for a name without one).
bool JS_FindOnGenericChainSlot(KWObjectBase* object, int32_t slot, RValue* found);
bool JS_CanPut(KWObjectBase* object, const char* name);
void JS_Put(KWObjectBase* object, const RValue* value, const char* name, bool throwFlag);
// The common case of JS_Put, a store over an existing writable own data
// property of an ordinary object, with the name resolved to its slot as
// for JS_FindOnGenericChainSlot: false, with nothing done, when the store
// is any other, which JS_Put then makes in full.
bool JS_PutOwnDataSlot(KWObjectBase* object, const RValue* value, int32_t slot);
bool JS_ObjectGetValue(const RValue* object, const RValue* key, RValue* out);
bool JS_SameValue(const RValue* a, const RValue* b);
// Convenience: define a data property with the given attributes (generic
// define, throw off); answers the define's result.
int32_t JS_DefineValue(KWObjectBase* object, const char* name, const RValue* value, uint32_t attributes);

// Element stores (arrays, argument lists).
KWObjectBase* JS_ElementStore(KWObjectBase* object);
uint32_t JS_ElementCount(KWObjectBase* object);
// Resizes the store (new cells holes or undefined); false when beyond the
// limit.
bool JS_ElementStoreResize(KWObjectBase* store, uint32_t length, bool holes);
// Stores value at index (growing the store); a RangeError and false when
// the index is beyond the limit.
bool JS_Array_WriteElement(KWObjectBase* store, uint32_t index, const RValue* value, uint32_t attributes);
void F_JS_Array_getLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_Array_setLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// ---- conversions ----
bool JS_ToBoolean(const RValue* value);
bool JS_IsPrimitive(const RValue* value);
bool JS_KindsDiffer(uint32_t a, uint32_t b);
bool JS_StrictEquals(const RValue* a, const RValue* b);
// Abstract (==) equality; 2 when a conversion threw.
int32_t JS_LooseEquals(const RValue* a, const RValue* b, bool* equal);
const char* JS_TypeOfText(const RValue* value);
void F_JS_TypeOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
int32_t F_JS_ToObject(RValue* result, const RValue* value);
int32_t JS_ToObjectOrFail(RValue* out, const RValue* value);
int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint);
// "@@This@@": the current self as an object value (null without one).
void F_JS_This(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
int32_t JS_Object_DefaultValue(KWObjectBase* object, RValue* result, int32_t hint);
int32_t JS_ToString(RValue* result, const RValue* value);
// ToString into a std-free owned text: the text of value, or null with the
// status in *status (1 raises nothing; callers throw).
uint32_t Double_ExponentBits(double value);
void JS_NewBooleanObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_Boolean(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A wrapper of the given prototype and class holding the primitive.
KWObjectBase* JS_NewWrapper(KWObjectBase* prototype, const char* className, const RValue* primitive);

// ---- functions and calls ----
JSFunction* JS_NewFunctionObject(JSNative handler, int32_t length, bool constructor);
JSFunction* JS_NewCppBuiltinFunction(void* accessor, int32_t length);
KWObjectBase* JS_NewNativeAccessorPair(JSNative getter, JSNative setter);
// An accessor pair over a built-in variable's getter and setter (either may
// be null): reads and writes reach the variable at array index 0.
KWObjectBase* JS_NewAccessorProperty(BuiltinGetter getter, BuiltinSetter setter);
// Puts a native function object on object under name with the attributes.
JSFunction* JS_AddMethod(KWObjectBase* object, const char* name, JSNative handler, int32_t length,
                         uint32_t attributes);
// A function object for a script (code may be null); length declared args.
JSFunction* JS_NewScriptFunction(void* script, void* code, int32_t length, const RValue* scope);
void F_JS_FunctionPrototype(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_Empty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
int32_t JS_CallFunction(const RValue* thisValue, RValue* result, KWObjectBase* function, int32_t argc, RValue* args);
int32_t JS_CallFunctionValue(const RValue* thisValue, RValue* result, const RValue* function, int32_t argc,
                             RValue* args);
int32_t JS_CallGetter(KWObjectBase* thisObject, RValue* result, const RValue* accessor);
int32_t JS_CallSetter(KWObjectBase* thisObject, const RValue* value, RValue* accessor);
void JS_CreateArgumentsObject(RValue* result, KWObjectBase* function, int32_t argc, RValue* args, bool strict);
int32_t JS_HasInstance(KWObjectBase* function, const RValue* value);
void JS_ConstructPlainObject(RValue* result, KWObjectBase* function, int32_t argc, RValue* args);
void JS_ConstructScriptFunction(RValue* result, KWObjectBase* function, int32_t argc, RValue* args);
// `new F(args)`: 1 when F is no constructor, 2 when it threw.
int32_t JS_Construct(RValue* result, const RValue* function, int32_t argc, RValue* args);
extern JSScriptRunner g_JSScriptRunner;
// Calls currently nested through JS_CallFunction.
extern int32_t g_JSCallDepth;

// ---- exceptions ----
struct PendingException {
  RValue value;
  bool pending;
  bool unwinding;
};
extern PendingException g_JSException;
// Native code that calls into scripts and wants to see their exceptions
// opens a catch scope: a throw with no script handler between stops there
// (pending and unwinding set) instead of ending the game.
class JSNativeCatch {
 public:
  JSNativeCatch();
  ~JSNativeCatch();
  JSNativeCatch(const JSNativeCatch&) = delete;
  JSNativeCatch& operator=(const JSNativeCatch&) = delete;
  bool Caught() const { return g_JSException.pending; }
  // Moves the exception value into out and clears the pending state.
  void Take(RValue* out);
};
// Hands a pending exception to the interpreter (installed by it): true when
// a script handler took it.
extern bool (*g_JSUnwindHook)();
void JS_Throw(const RValue* value);
void JS_UnwindToHandler();
void JS_ClearException();
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowError(const char* message);
void JS_NewErrorObject(const char* name, KWObjectBase* root, RValue* result, int32_t argc, RValue* args);
void F_JS_Error(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_EvalError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_RangeError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_ReferenceError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_SyntaxError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_TypeError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_URIError(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The library's answer for members that are not provided.
void F_JS_Unimplemented(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// ---- operators ----
// x == y: the answer goes into result's payload as the real 1 or 0 (the
// caller prepared its kind); 1 or 2 when a conversion failed (a TypeError is
// raised for 1) or threw.
int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);
// x < y: result becomes the real 1 or 0, or undefined when either side is
// NaN; the primitive conversions run x first when leftFirst.
int32_t JS_AbstractRelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
// "@@instanceof@@" (argument 0 the constructor, 1 the value), "@@new@@"
// (argument 0 the constructor) and "@@ForInIterator@@".
void F_JS_InstanceOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_New(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_ForInIterator(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// ---- set-up ----
// Builds every standard object on the global object; turns the runtime's
// hooks into the value core on.
void JS_InitPrototypes(KWObjectBase* global);
// Lends the value core the runtime's property reads, callable test and
// ToPrimitive.
void JS_InstallCoreHooks();
// Clears the roots (the objects themselves go with the collector's free-all).
void JS_ClearRoots();
void JS_InitFunction(KWObjectBase* global);
void JS_InitObject(KWObjectBase* global);
void JS_InitArray(KWObjectBase* global);
void JS_InitString(KWObjectBase* global);
void JS_InitMath(KWObjectBase* global);
void JS_InitBoolean(KWObjectBase* global);
void JS_InitError(KWObjectBase* global);
void JS_InitNumber(KWObjectBase* global);

// ---- JSON ----
void JS_InitJSON(KWObjectBase* global);
// Parses JSON text into a script value; false with a SyntaxError raised
// when the text is no JSON.
bool JS_JsonParse(const char* text, size_t length, RValue* result);
// The JSON text of a value (null for values JSON cannot hold).
void JS_JsonStringify(const RValue* value, RValue* result);

// json_encode's writer of a script object: a JSON object of its own
// enumerable properties, each read without calling getters and converted as
// json_encode converts values. A structure that holds itself writes the
// inner occurrence as null. The caller owns the result (json_object_put).
struct json_object* JS_ObjectToJson(const RValue* value);
// Lends the engine the services that stay live with script objects off
// (json_encode's object writer); called once at start-up.
void JS_Install();

// ---- Date ----
void JS_InitDate(KWObjectBase* global);
double DaysInYear(double y);
double DayFromYear(double y);
double TimeFromYear(double y);
double YearFromTime(double t);
double MonthFromTime(double t);
double DateFromTime(double t);
double MakeTime(double hour, double min, double sec, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
double TimeClip(double time);
void JS_NewDateObject(RValue* result, double time);
// The time of an ISO-style date text ("2000-01-01T00:00:00.000+01:00",
// read as far as it matches).
double JS_ParseDateText(const char* text);

// ---- RegExp ----
void JS_InitRegExp(KWObjectBase* global);
// `new RegExp(pattern, flags)`: result receives the object, or stays as it
// was with a TypeError or SyntaxError raised.
void JS_NewRegExp(RValue* result, const RValue* pattern, const RValue* flags);
// exec of a RegExp object on a text value: the match array or null.
void JS_RegExpExec(KWObjectBase* regexp, const RValue* subject, RValue* result);

// ---- strings ----
// A String object holding the text value.
void JS_NewStringObject(RValue* result, const RValue* text);
void JS_StringGetOwnProperty(KWObjectBase* object, RValue* out, const char* name);

// ---- runtime built-ins ----
// Registers the reserved-name built-ins ("@@This@@", "@@throw@@", ...) in
// their fixed order.
void JS_RegisterBuiltins();
// Connects the bytecode interpreter and the runtime: the script-object
// forms of its instructions, calls of script functions from native code,
// and the hand-over of thrown exceptions to the interpreter's try
// statements. Installed where an image turns script objects on.
void JS_InstallInterpreterHooks();
void JS_RemoveInterpreterHooks();
// One kind of game resource as the "resource" object sees it: how many
// indices there are and the name at an index (null where no resource is).
struct JSResourceKind {
  int32_t (*count)() = nullptr;
  const char* (*name)(int32_t index) = nullptr;
};
// The kinds in the order their names are entered (the world installs them).
struct JSResourceHooks {
  JSResourceKind objects, sprites, sounds, audio, backgrounds, paths, fonts, timeLines, scripts, rooms, shaders;
};
extern JSResourceHooks g_JSResourceHooks;
// The global object's "resource": each resource's name with its index; a
// later kind's name replaces an earlier kind's. Run once after the data
// image is loaded, in script-object mode.
void JS_CreateResourceObjects();
// The interpreter's try-hook handlers behind "@@try_hook@@" and
// "@@try_unhook@@"; until it installs them the two do nothing.
extern BuiltinHandler g_JSTryHook;
extern BuiltinHandler g_JSTryUnhook;

// ---- arrays ----
// A new Array of the given values (copies).
KWObjectBase* JS_NewArray(int32_t count, const RValue* values);
bool JS_IsArray(const KWObjectBase* object);
// "@@NewArray@@": an Array of the arguments.
void F_JS_NewArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
