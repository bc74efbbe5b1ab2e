// The abstract conversions: to boolean, primitive, object and string, the
// type names, and the equality forms.
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/error.h"
#include "core/number_text.h"
#include "core/value_convert.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

// Implements the abstract conversions and comparisons over RValue kinds, where REAL, INT32 and
// INT64 form one number group in every switch. JS_ToString of an object goes through
// F_JS_ToPrimitive with a string hint, which calls JS_Object_DefaultValue to run toString and
// valueOf in hint order, so string and primitive conversion can run script code and return
// JS_EXCEPTION. F_JS_ToObject wraps numbers and booleans through JS_NewWrapper with the prototypes
// in g_JSRoots and passes strings to JS_NewStringObject. Results come back as status codes, JS_OK,
// JS_CANNOT_CONVERT or JS_EXCEPTION.
bool JS_ToBoolean(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      const double d = JS_NumberValue(v);
      // Zero, negative zero and NaN are false; every other number is true.
      return !(d == 0.0 || std::isnan(d));
    }
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      // Only a non-empty string is true.
      return s && *s;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return false;
    case VALUE_OBJECT: return true;
    case VALUE_BOOL: return v->val != 0.0;
    default: KWError("unhandled type (%d) for JS_ToBoolean", int(RValue_Kind(v))); return false;
  }
}

bool JS_IsPrimitive(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL: return true;
    default: return false;
  }
}

uint32_t Double_ExponentBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // Keeps the IEEE 754 exponent field of the high word, so 1.0 gives 0x3ff00000.
  uint32_t e = uint32_t(bits >> 32) & 0x7ff00000u;
  // Sets the low bit only for infinities and NaNs, whose exponent field is all ones, so finite
  // values always give an even result.
  if (e == 0x7ff00000u) e |= 1u;
  return e;
}

const char* JS_TypeOfText(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return "number";
    case VALUE_STRING: return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return "undefined";
    // Only objects of OBJECT_KIND_FUNCTION report "function"; a null object pointer reports
    // "object".
    case VALUE_OBJECT: return (v->pObj && v->pObj->kind == OBJECT_KIND_FUNCTION) ? "function" : "object";
    case VALUE_NULL: return "object";
    case VALUE_BOOL: return "boolean";
    default: return "[[unknown]]";
  }
}

void F_JS_TypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A call with no argument reports "undefined".
  RValue none = JS_Unset();
  JS_SetText(result, JS_TypeOfText(argc > 0 ? &args[0] : &none));
}

bool JS_KindsDiffer(uint32_t a, uint32_t b) {
  a &= KIND_MASK;
  b &= KIND_MASK;
  if (a == b) return false;
  // BOOL and the number kinds count as one group, so INT32 5 and REAL 5.0 do not differ in kind.
  auto numeric = [](uint32_t k) { return JS_IsNumberKind(k) || k == VALUE_BOOL; };
  return !(numeric(a) && numeric(b));
}

bool JS_StrictEquals(const RValue* a, const RValue* b) {
  if (JS_KindsDiffer(a->kind, b->kind)) return false;
  switch (RValue_Kind(a)) {
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    // Mixed numeric kinds are compared as doubles.
    case VALUE_BOOL: return JS_NumberValue(a) == JS_NumberValue(b);
    case VALUE_STRING: return std::strcmp(RValue_GetString(a), RValue_GetString(b)) == 0;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
  }
}

int32_t JS_LooseEquals(const RValue* a, const RValue* b, bool* equal) {
  RValue answer = RValue_Real(0);
  const int32_t status = JS_AbstractEquals(&answer, a, b);
  *equal = status == JS_OK && answer.val != 0.0;
  return status;
}

KWObjectBase* JS_NewWrapper(KWObjectBase* prototype, const char* className, const RValue* primitive) {
  KWObjectBase* o = JS_NewPlainObject();
  o->prototype = prototype;
  o->className = className;
  // The wrapped primitive is held under JS_PRIMITIVE_NAME with no attributes.
  JS_DefineValue(o, JS_PRIMITIVE_NAME, primitive, JS_ATTR_NONE);
  return o;
}

void JS_NewBooleanObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Called with no arguments, the wrapper holds false.
  const RValue b = RValue_Bool(argc >= 1 && JS_ToBoolean(&args[0]));
  RValue_Release(result);
  *result = JS_ObjectValue(JS_NewWrapper(g_JSRoots.boolean, "Boolean", &b));
}

void F_JS_Boolean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_Release(result);
  *result = RValue_Bool(argc >= 1 && JS_ToBoolean(&args[0]));
}

int32_t F_JS_ToObject(RValue* result, const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      // Every number kind is wrapped as REAL, so INT32 7 becomes a Number holding 7.0.
      const RValue n = RValue_Real(JS_NumberValue(v));
      RValue_Release(result);
      *result = JS_ObjectValue(JS_NewWrapper(g_JSRoots.number, "Number", &n));
      return JS_OK;
    }
    case VALUE_STRING: {
      RValue text;
      RValue_Copy(&text, v);
      JS_NewStringObject(result, &text);
      RValue_Release(&text);
      return JS_OK;
    }
    // The value itself serves as a one-element argument array.
    case VALUE_BOOL: JS_NewBooleanObject(result, nullptr, nullptr, 1, const_cast<RValue*>(v)); return JS_OK;
    case VALUE_OBJECT:
      RValue_Release(result);
      *result = JS_ObjectValue(v->pObj);
      return JS_OK;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
    // Undefined, null and unset cannot become objects, and result is left untouched.
    case VALUE_UNSET: return JS_CANNOT_CONVERT;
    default: KWError("unhandled type (%d) for F_JS_ToObject", int(RValue_Kind(v))); return JS_CANNOT_CONVERT;
  }
}

int32_t JS_ToObjectOrFail(RValue* out, const RValue* v) {
  // Only values that are already objects pass; primitives are not wrapped here.
  if (JS_IsObject(v)) {
    RValue_Release(out);
    *out = JS_ObjectValue(v->pObj);
    return JS_OK;
  }
  return JS_CANNOT_CONVERT;
}

int32_t F_JS_ToPrimitive(RValue* result, const RValue* v, int32_t hint) {
  if (JS_IsPrimitive(v)) {
    RValue_Release(result);
    RValue_Copy(result, v);
    // The copy drops the source's flags.
    result->flags = 0;
    return JS_OK;
  }
  if (RValue_Kind(v) == VALUE_OBJECT && v->pObj) return JS_Object_DefaultValue(v->pObj, result, hint);
  // An unset value converts to undefined rather than failing.
  if (RValue_Kind(v) == VALUE_UNSET) {
    RValue_Release(result);
    RValue_SetUndefined(result);
    return JS_OK;
  }
  KWError("unhandled type for F_JS_ToPrimitive (%d)", int(RValue_Kind(v)));
  return JS_CANNOT_CONVERT;
}

int32_t JS_Object_DefaultValue(KWObjectBase* o, RValue* result, int32_t hint) {
  bool stringFirst;
  if (hint == VALUE_STRING) {
    stringFirst = true;
  } else if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) {
    stringFirst = false;
  } else {
    // With no usable hint, only objects of class "Date" try toString first.
    stringFirst = o->className && std::strcmp(o->className, "Date") == 0;
  }
  const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  const RValue self = JS_ObjectValue(o);
  for (const char* name : order) {
    RValue f = JS_Unset();
    if (JS_GetPropertyCall(o, &f, name) == JS_EXCEPTION) return JS_EXCEPTION;
    // A missing or non-callable method is skipped and the other one is tried.
    if (!JS_IsCallable(&f)) {
      if (RValue_Kind(&f) != VALUE_UNSET) RValue_Release(&f);
      continue;
    }
    RValue r;
    RValue_SetUndefined(&r);
    ContextGuard keep(f.pObj);
    // The method runs with the object as this and no arguments; an exception stops the conversion
    // at once.
    if (JS_CallFunction(&self, &r, f.pObj, 0, nullptr) == JS_EXCEPTION) {
      RValue_Release(&r);
      return JS_EXCEPTION;
    }
    if (JS_IsPrimitive(&r)) {
      RValue_Release(result);
      *result = r;
      return JS_OK;
    }
    // A method that returns an object counts as a failure, and the next method in order is tried.
    RValue_Release(&r);
  }
  // Neither method gave a primitive.
  return JS_CANNOT_CONVERT;
}

int32_t JS_ToString(RValue* result, const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
      const double d = JS_NumberValue(v);
      char buffer[256];
      if (std::isnan(d)) {
        JS_SetText(result, "NaN");
      } else if (std::isinf(d)) {
        JS_SetText(result, d > 0 ? "Infinity" : "-Infinity");
      } else if (d == 0.0) {
        JS_SetText(result, "0");
      } else {
        // A failed number-to-text conversion falls back to "NaN".
        JS_SetText(result, JS_NumberToText(buffer, d, 0, sizeof buffer) ? buffer : "NaN");
      }
      return JS_OK;
    }
    case VALUE_STRING:
      // Converting a string onto itself leaves it as it is.
      if (result != v) {
        RValue_Release(result);
        RValue_Copy(result, v);
        result->flags = 0;
      }
      return JS_OK;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: JS_SetText(result, "undefined"); return JS_OK;
    case VALUE_NULL: JS_SetText(result, "null"); return JS_OK;
    case VALUE_BOOL: JS_SetText(result, v->val != 0.0 ? "true" : "false"); return JS_OK;
    case VALUE_OBJECT: {
      RValue prim;
      RValue_SetUndefined(&prim);
      int32_t status = F_JS_ToPrimitive(&prim, v, VALUE_STRING);
      // The primitive is converted in turn, so an object whose toString yields 42 gives "42"; an
      // exception status passes straight through.
      if (status == JS_OK) status = JS_ToString(result, &prim);
      RValue_Release(&prim);
      return status;
    }
    default: JS_SetText(result, "[[unknown]]"); return JS_OK;
  }
}
