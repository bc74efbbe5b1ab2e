// The String and Number constructors and prototypes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/number_text.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

RValue* Arg(int32_t argc, RValue* args, int32_t n) {
  static RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  return n < argc ? &args[n] : &undefinedValue;
}

void SetResultReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}

// The primitive a wrapper of the class holds; false with a TypeError raised
// when this is no such wrapper.
bool ThisPrimitive(CInstance* self, const char* className, RValue* out) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o || !o->className || std::strcmp(o->className, className) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  JS_GetOwnProperty(o, out, JS_PRIMITIVE_NAME);
  return RValue_Kind(out) != VALUE_UNSET;
}

// ---- String ----

// The text of this as a new value: a String wrapper's primitive, or this
// converted; false when an error was raised.
bool ThisText(CInstance* self, RValue* out) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  RValue p = JS_Unset();
  if (o->className && std::strcmp(o->className, "String") == 0) JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  const RValue v = RValue_Kind(&p) == VALUE_STRING ? p : JS_ObjectValue(o);
  const int32_t status = JS_ToString(out, &v);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
  return status == JS_OK;
}

void F_JS_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    JS_SetText(result, "");
    return;
  }
  RValue text;
  RValue_SetUndefined(&text);
  if (JS_ToString(&text, &args[0]) == JS_OK) {
    RValue_Release(result);
    *result = text;
  } else {
    RValue_Release(&text);
  }
}

void F_JS_NewString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  F_JS_String(&text, self, other, argc, args);
  if (RValue_Kind(&text) != VALUE_STRING) {
    RValue_Release(&text);
    return;
  }
  F_JS_ToObject(result, &text);
  RValue_Release(&text);
}

void F_JS_String_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  RValue p = JS_Unset();
  if (!ThisPrimitive(self, "String", &p)) return;
  RValue_Release(result);
  RValue_Copy(result, &p);
  result->flags = 0;
}

void F_JS_String_charAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  if (!ThisText(self, &text)) return;
  C_UTF16String s(RValue_GetString(&text));
  const double pos = JS_ToInteger(Arg(argc, args, 0));
  if (pos < 0 || pos >= s.length)
    JS_SetText(result, "");
  else
    s.SubstringToUtf8(result, int32_t(pos), 1);
  RValue_Release(&text);
}

void F_JS_String_charCodeAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  if (!ThisText(self, &text)) return;
  C_UTF16String s(RValue_GetString(&text));
  const double pos = JS_ToInteger(Arg(argc, args, 0));
  SetResultReal(result, (pos < 0 || pos >= s.length) ? JS_NaN() : double(s.units[int32_t(pos)]));
  RValue_Release(&text);
}

void F_JS_String_indexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text, search;
  RValue_SetUndefined(&text);
  RValue_SetUndefined(&search);
  if (!ThisText(self, &text)) return;
  if (JS_ToString(&search, Arg(argc, args, 0)) == JS_OK) {
    C_UTF16String s(RValue_GetString(&text)), t(RValue_GetString(&search));
    double from = JS_ToInteger(Arg(argc, args, 1));
    if (from < 0) from = 0;
    if (from > s.length) from = s.length;
    SetResultReal(result, s.IndexOf(t, int32_t(from)));
  }
  RValue_Release(&text);
  RValue_Release(&search);
}

void F_JS_String_substring(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  if (!ThisText(self, &text)) return;
  C_UTF16String s(RValue_GetString(&text));
  auto clamp = [&](double d) { return d < 0 ? 0 : (d > s.length ? s.length : int32_t(d)); };
  int32_t a = clamp(JS_ToInteger(Arg(argc, args, 0)));
  int32_t b = (argc < 2 || RValue_Kind(&args[1]) == VALUE_UNDEFINED) ? s.length : clamp(JS_ToInteger(&args[1]));
  if (a > b) std::swap(a, b);
  s.SubstringToUtf8(result, a, b - a);
  RValue_Release(&text);
}

void F_JS_String_fromCharCode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string out;
  for (int32_t i = 0; i < argc; ++i) {
    RValue n = RValue_Real(0);
    JS_ToUint32(&n, &args[i]);
    const uint32_t u = uint32_t(n.val) & 0xFFFF;
    char buffer[8];
    char* p = buffer;
    JS_AppendUtf8(&p, u);
    out.append(buffer, size_t(p - buffer));
  }
  JS_SetText(result, out.c_str());
}

// ---- Number ----

void F_JS_Number(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  if (argc >= 1 && JS_ToNumber(&n, &args[0]) != JS_OK) {
    if (!g_JSException.pending) JS_ThrowTypeError("NoMessage");
    return;
  }
  SetResultReal(result, n.val);
}

void F_JS_NewNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  F_JS_Number(&n, self, other, argc, args);
  if (g_JSException.pending) return;
  F_JS_ToObject(result, &n);
}

void F_JS_Number_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  RValue p = JS_Unset();
  if (ThisPrimitive(self, "Number", &p)) SetResultReal(result, JS_NumberValue(&p));
}

void F_JS_Number_toString(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue p = JS_Unset();
  if (!ThisPrimitive(self, "Number", &p)) return;
  double radix = 10;
  if (argc >= 1 && RValue_Kind(&args[0]) != VALUE_UNDEFINED) radix = JS_ToInteger(&args[0]);
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const double x = JS_NumberValue(&p);
  if (radix == 10 || !std::isfinite(x)) {
    JS_ToString(result, &p);
    return;
  }
  char integer[JS_RADIX_BUFFER];
  char fraction[JS_RADIX_BUFFER];
  const double whole = std::floor(std::fabs(x));
  JS_NumberToRadixInteger(whole, int32_t(radix), integer);
  JS_NumberToRadixFraction(std::fabs(x) - whole, int32_t(radix), fraction, 52);
  std::string text = x < 0 ? "-" : "";
  text += integer;
  if (fraction[0]) {
    text += ".";
    text += fraction;
  }
  JS_SetText(result, text.c_str());
}

}  // namespace

void JS_InitString(KWObjectBase* global) {
  KWObjectBase* p = JS_NewPlainObject();
  p->className = "String";
  g_JSRoots.string = p;
  RValue empty;
  RValue_SetUndefined(&empty);
  RValue_SetString(&empty, "");
  JS_DefineValue(p, JS_PRIMITIVE_NAME, &empty, JS_ATTR_NONE);
  RValue_Release(&empty);
  const struct {
    const char* name;
    JSNative h;
    int32_t length;
  } members[] = {{"toString", &F_JS_String_toString, 0}, {"valueOf", &F_JS_String_toString, 0},
                 {"charAt", &F_JS_String_charAt, 1},     {"charCodeAt", &F_JS_String_charCodeAt, 1},
                 {"indexOf", &F_JS_String_indexOf, 1},   {"substring", &F_JS_String_substring, 2}};
  for (const auto& m : members) JS_AddMethod(p, m.name, m.h, m.length, JS_ATTR_HIDDEN);
  JSFunction* c = JS_NewFunctionObject(&F_JS_String, 1, false);
  ContextGuard guard(c);
  c->nativeConstruct = &F_JS_NewString;
  JS_AddMethod(c, "fromCharCode", &F_JS_String_fromCharCode, 1, JS_ATTR_HIDDEN);
  const RValue cv = JS_ObjectValue(c);
  JS_DefineValue(p, "constructor", &cv, JS_ATTR_HIDDEN);
  const RValue pv = JS_ObjectValue(p);
  JS_DefineValue(c, "prototype", &pv, JS_ATTR_NONE);
  JS_DefineValue(global, "String", &cv, JS_ATTR_NONE);
}

void JS_InitNumber(KWObjectBase* global) {
  KWObjectBase* p = JS_NewPlainObject();
  p->className = "Number";
  g_JSRoots.number = p;
  const RValue zero = RValue_Real(0);
  JS_DefineValue(p, JS_PRIMITIVE_NAME, &zero, JS_ATTR_NONE);
  JS_AddMethod(p, "toString", &F_JS_Number_toString, 1, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "valueOf", &F_JS_Number_valueOf, 0, JS_ATTR_HIDDEN);
  JSFunction* c = JS_NewFunctionObject(&F_JS_Number, 1, false);
  ContextGuard guard(c);
  c->nativeConstruct = &F_JS_NewNumber;
  const struct {
    const char* name;
    double value;
  } constants[] = {{"MAX_VALUE", 1.7976931348623157e308},
                   {"MIN_VALUE", 5e-324},
                   {"NaN", JS_NaN()},
                   {"NEGATIVE_INFINITY", -INFINITY},
                   {"POSITIVE_INFINITY", INFINITY}};
  for (const auto& k : constants) {
    const RValue v = RValue_Real(k.value);
    JS_DefineValue(c, k.name, &v, JS_ATTR_NONE);
  }
  const RValue cv = JS_ObjectValue(c);
  JS_DefineValue(p, "constructor", &cv, JS_ATTR_HIDDEN);
  const RValue pv = JS_ObjectValue(p);
  JS_DefineValue(c, "prototype", &pv, JS_ATTR_NONE);
  JS_DefineValue(global, "Number", &cv, JS_ATTR_NONE);
}
