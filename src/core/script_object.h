// The few services of the script-object runtime that the value core calls.
// Until the runtime installs its hooks (it does so when an image turns
// script-object mode on) objects have no properties here, nothing is
// callable, and only primitive values convert.
#pragma once

#include <cstdint>

struct RValue;
class KWObjectBase;

// Process-wide script-object mode; set from the data image header.
extern bool g_ScriptObjectMode;

// Conversion status: 0 done, 1 cannot convert, 2 an exception was raised.
enum JSStatus : int32_t { JS_OK = 0, JS_CANNOT_CONVERT = 1, JS_EXCEPTION = 2 };

// ECMAScript ToNumber of a primitive value into a real; objects cannot be
// converted while the mode is off, and kinds with no number (arrays,
// pointers, vectors) leave out as it was and answer JS_OK.
int32_t JS_ToNumber(RValue* out, const RValue* in);
bool JS_IsCallable(const RValue* value);
bool JS_IsFunctionObject(const KWObjectBase* object);
// The property of an object; the unset marker when there is none.
void JS_GetProperty(KWObjectBase* object, RValue* out, const char* name);

// What the runtime library lends the value core once it is set up.
struct ScriptObjectHooks {
  bool (*isFunctionObject)(const KWObjectBase* object);
  void (*getProperty)(KWObjectBase* object, RValue* out, const char* name);
  // ToPrimitive of an object value with a hint kind (1 string, 0 number).
  int32_t (*toPrimitive)(RValue* out, const RValue* in, int32_t hint);
};
extern ScriptObjectHooks g_ScriptObjectHooks;

// The number a text stands for by the script grammar (surrounding white
// space, decimal with e or d exponents, 0x with 32-bit wrap, "Infinity");
// NaN for anything else. Defined with the number texts (core/number_text).
double JS_StringToNumber(const char* text);
