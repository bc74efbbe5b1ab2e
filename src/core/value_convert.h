// Reading values as the types built-ins and compiled code expect, rendering
// them as text, and comparing two values with the epsilon.
#pragma once

#include <cstdint>

#include "core/value.h"

// Comparison epsilon, set by math_set_epsilon.
extern double g_CompareEpsilon;
// Name of the built-in being run, for the getters' messages; set by the
// built-in bridge.
extern const char* g_CurrentBuiltinName;

// Argument getters: n is the 0-based argument index. Refused kinds are
// reported through KWError and give the stated default.
bool KWGetBool(const RValue* args, int32_t n);
int32_t KWGetInt32(const RValue* args, int32_t n);
uint32_t KWGetUint32(const RValue* args, int32_t n);
int64_t KWGetInt64(const RValue* args, int32_t n);
double KWGetReal(const RValue* args, int32_t n);
float KWGetFloat(const RValue* args, int32_t n);
int32_t KWGetPtrOrInt(const RValue* args, int32_t n);
// A string's own text, or a rendered text that stays valid until 64 more
// texts have been rendered by this getter (the getter keeps and frees them).
const char* KWGetString(const RValue* args, int32_t n);

// Converters for compiled code. An array converts as its element 0, which
// is created (as the real 0) when missing.
double RValue_ToReal(RValue* v);
int32_t RValue_ToInt32(RValue* v);
int64_t RValue_ToInt64(RValue* v);
intptr_t RValue_ToPtr(RValue* v);
bool RValue_ToBool(RValue* v);

// Appends the text of v to a growable text {cursor at the terminator, start,
// capacity}; a null start begins a new text from the memory manager.
void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v);
void Text_AppendGrow(char** cursor, char** start, int32_t* capacity, const char* text);
// The whole text of v as a new block from the memory manager.
char* RValue_ToNewText(const RValue* v);

// -1, 0 or 1.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon);
// Value_Compare of two reals (or bools): equal within epsilon.
inline int32_t Value_CompareReals(double a, double b, double epsilon) {
  const double d = a - b;
  if (d <= epsilon && d >= -epsilon) return 0;
  return d < 0 ? -1 : 1;
}
