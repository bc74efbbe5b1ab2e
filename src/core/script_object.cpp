#include "core/script_object.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/value.h"

bool g_ScriptObjectMode = false;

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double JS_StringToNumber(const char* text) {
  if (!text) return 0.0;
  const char* b = text;
  while (IsSpace(*b)) ++b;
  const char* e = b + std::strlen(b);
  while (e > b && IsSpace(e[-1])) --e;
  if (b == e) return 0.0;
  if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
    double v = 0.0;
    for (const char* p = b + 2; p < e; ++p) {
      int d = std::isxdigit(static_cast<unsigned char>(*p)) ? (IsDigit(*p) ? *p - '0' : (*p | 0x20) - 'a' + 10) : -1;
      if (d < 0) return NAN;
      v = v * 16.0 + d;
    }
    return v;
  }
  const char* p = b;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (e - p == 8 && std::strncmp(p, "Infinity", 8) == 0) return negative ? -INFINITY : INFINITY;
  // StrDecimalLiteral: digits [. digits] or . digits, then an optional exponent.
  int digits = 0;
  while (p < e && IsDigit(*p)) ++p, ++digits;
  if (p < e && *p == '.') {
    ++p;
    while (p < e && IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return NAN;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    if (p == e || !IsDigit(*p)) return NAN;
    while (p < e && IsDigit(*p)) ++p;
  }
  if (p != e) return NAN;
  return std::strtod(b, nullptr);
}

int32_t JS_ToNumber(RValue* out, const RValue* in) {
  double d;
  switch (RValue_Kind(in)) {
    case VALUE_REAL:
    case VALUE_BOOL: d = in->val; break;
    case VALUE_INT32: d = in->v32; break;
    case VALUE_INT64: d = double(in->v64); break;
    case VALUE_STRING: d = JS_StringToNumber(RValue_GetString(in)); break;
    case VALUE_NULL: d = 0.0; break;
    case VALUE_UNDEFINED: d = NAN; break;
    default: return JS_CANNOT_CONVERT;
  }
  RValue_SetReal(out, d);
  return JS_OK;
}

bool JS_IsCallable(const RValue*) { return false; }
bool JS_IsFunctionObject(const KWObjectBase*) { return false; }

void JS_GetProperty(KWObjectBase*, RValue* out, const char*) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}
