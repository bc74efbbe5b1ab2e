// Exceptions: the one pending exception, throwing from native code, the
// search for a handler, and the error objects with their constructors.
#include <cstring>

#include "core/error.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/gc.h"
#include "script/js.h"

// The single exception state: its value, a pending flag set once thrown, and an unwinding flag set
// while it travels back to a JSNativeCatch.
PendingException g_JSException = {{{0}, 0, VALUE_UNDEFINED}, false, false};
// When set and it returns true, JS_UnwindToHandler stops at once and leaves the exception as it
// is.
bool (*g_JSUnwindHook)() = nullptr;

namespace {
// The number of live JSNativeCatch objects. Above zero, exceptions are carried back to native code
// instead of being reported.
int32_t s_nativeCatchDepth = 0;

void SetPendingValue(const RValue* value) {
  RValue_Release(&g_JSException.value);
  RValue_Copy(&g_JSException.value, value);
  // The stored copy's flags are cleared, so no flag bits of the thrown value come along.
  g_JSException.value.flags = 0;
}
}  // namespace

JSNativeCatch::JSNativeCatch() { ++s_nativeCatchDepth; }

JSNativeCatch::~JSNativeCatch() { --s_nativeCatchDepth; }

// The caller takes ownership of the value. The global is left undefined with both flags cleared,
// ready for the next throw.
void JSNativeCatch::Take(RValue* out) {
  RValue_Release(out);
  *out = g_JSException.value;
  RValue_SetUndefined(&g_JSException.value);
  g_JSException.pending = false;
  g_JSException.unwinding = false;
}

void JS_ClearException() {
  RValue_Release(&g_JSException.value);
  g_JSException.pending = false;
  g_JSException.unwinding = false;
}

// The value replaces any earlier pending one, which is released first.
void JS_Throw(const RValue* value) {
  SetPendingValue(value);
  g_JSException.pending = true;
  JS_UnwindToHandler();
}

// Three outcomes, tried in order: the hook, a live JSNativeCatch that marks the exception as
// unwinding, or a report through KWError that ends with no exception pending.
void JS_UnwindToHandler() {
  if (g_JSUnwindHook && g_JSUnwindHook()) return;
  if (s_nativeCatchDepth > 0) {
    g_JSException.unwinding = true;
    return;
  }
  g_JSException.unwinding = false;
  RValue text;
  RValue_SetUndefined(&text);
  // The thrown value's text; an object whose conversion throws again is named
  // by its type alone rather than recursing.
  RValue held = g_JSException.value;
  // The value is moved out of the global before any property read or conversion, so a throw during
  // them starts from an empty state.
  RValue_SetUndefined(&g_JSException.value);
  g_JSException.pending = false;
  if (JS_IsObject(&held)) {
    RValue message = JS_Unset();
    JS_GetProperty(held.pObj, &message, "message");
    RValue name = JS_Unset();
    JS_GetProperty(held.pObj, &name, "name");
    // An object whose name is TypeError and whose message is x gives "TypeError: x", and an empty
    // message gives just "TypeError". The buffer holds both strings, the two separator characters
    // and the terminator.
    if (RValue_Kind(&name) == VALUE_STRING && RValue_Kind(&message) == VALUE_STRING) {
      const char* n = RValue_GetString(&name);
      const char* m = RValue_GetString(&message);
      char* joined = static_cast<char*>(std::malloc(std::strlen(n) + std::strlen(m) + 3));
      std::strcpy(joined, n);
      if (*m) {
        std::strcat(joined, ": ");
        std::strcat(joined, m);
      }
      JS_SetText(&text, joined);
      std::free(joined);
    } else {
      JS_SetText(&text, "[object]");
    }
  } else {
    JS_ToString(&text, &held);
  }
  const char* stack = "NO CALLSTACK";
  RValue callstack = JS_Unset();
  // The stack text comes from the callstack property that JS_NewErrorObject sets. Primitives, and
  // objects without a string there, print NO CALLSTACK.
  if (JS_IsObject(&held)) JS_GetOwnProperty(held.pObj, &callstack, "callstack");
  if (RValue_Kind(&callstack) == VALUE_STRING) stack = RValue_GetString(&callstack);
  KWError("Unable to find a handler for exception %s\n%s\n", RValue_GetString(&text), stack);
  RValue_Release(&text);
  RValue_Release(&held);
}

// An absent or undefined first argument gives the message "", and any other is converted to text.
// Every error gets className Error, so only its prototype root and name tell the kinds apart.
void JS_NewErrorObject(const char* name, KWObjectBase* root, RValue* result, int32_t argc, RValue* args) {
  RValue message;
  RValue_SetUndefined(&message);
  if (argc >= 1 && RValue_Kind(&args[0]) != VALUE_UNDEFINED) {
    JS_ToString(&message, &args[0]);
  } else {
    RValue_SetString(&message, "");
  }
  KWObjectBase* o = JS_NewPlainObject();
  ContextGuard guard(o);
  o->prototype = root;
  o->className = "Error";
  JS_DefineValue(o, "message", &message, JS_ATTR_NONE);
  RValue_Release(&message);
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, name);
  JS_DefineValue(o, "name", &v, JS_ATTR_NONE);
  RValue_Release(&v);
  // The callstack is the current script frame's name, or "" when there is no frame.
  const char* frame = ScriptFrame_CurrentName();
  RValue_SetString(&v, frame ? frame : "");
  JS_DefineValue(o, "callstack", &v, JS_ATTR_NONE);
  RValue_Release(&v);
  RValue_Release(result);
  *result = JS_ObjectValue(o);
}

namespace {
// The new error stays under a ContextGuard while JS_Throw stores and unwinds it. The message
// string is released only afterwards.
void ThrowNew(const char* name, KWObjectBase* root, const char* message) {
  RValue m;
  RValue_SetUndefined(&m);
  RValue_SetString(&m, message ? message : "");
  RValue error;
  RValue_SetUndefined(&error);
  JS_NewErrorObject(name, root, &error, 1, &m);
  ContextGuard keep(error.pObj);
  JS_Throw(&error);
  RValue_Release(&m);
}
}  // namespace

void JS_ThrowTypeError(const char* m) { ThrowNew("TypeError", g_JSRoots.typeError, m); }
void JS_ThrowSyntaxError(const char* m) { ThrowNew("SyntaxError", g_JSRoots.syntaxError, m); }
void JS_ThrowRangeError(const char* m) { ThrowNew("RangeError", g_JSRoots.rangeError, m); }
void JS_ThrowReferenceError(const char* m) { ThrowNew("ReferenceError", g_JSRoots.referenceError, m); }
void JS_ThrowError(const char* m) { ThrowNew("Error", g_JSRoots.error, m); }

// Each constructor builds its error with the matching name and that kind's prototype root from
// g_JSRoots.
#define JS_ERROR_CONSTRUCTOR(fn, text, root)                                                \
  void fn(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {             \
    JS_NewErrorObject(text, g_JSRoots.root, result, argc, args);                             \
  }
JS_ERROR_CONSTRUCTOR(F_JS_Error, "Error", error)
JS_ERROR_CONSTRUCTOR(F_JS_EvalError, "EvalError", evalError)
JS_ERROR_CONSTRUCTOR(F_JS_RangeError, "RangeError", rangeError)
JS_ERROR_CONSTRUCTOR(F_JS_ReferenceError, "ReferenceError", referenceError)
JS_ERROR_CONSTRUCTOR(F_JS_SyntaxError, "SyntaxError", syntaxError)
JS_ERROR_CONSTRUCTOR(F_JS_TypeError, "TypeError", typeError)
JS_ERROR_CONSTRUCTOR(F_JS_URIError, "URIError", uriError)
#undef JS_ERROR_CONSTRUCTOR

void F_JS_Unimplemented(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}
