/*
 * Turns script values into C numbers, texts and orderings for builtins and compiled code. The
 * KWGet* getters read argument n, convert it by kind, and report any refused kind together with
 * the current builtin's name. The RValue_To* converters first follow element 0 through nested
 * arrays and may create that element. Rendering appends into a growable buffer and uses a global
 * counter to stop an array from being printed inside itself. Value_Compare orders two values,
 * returning -1, 0 or 1.
 */
#include "core/value_convert.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/script_object.h"

double g_CompareEpsilon = 1e-10;
// The builtin name that RefuseArgument puts in its message. A null name is printed as an empty
// string.
const char* g_CurrentBuiltinName = "";

namespace {

// ---- argument getters

void RefuseArgument(const RValue* args, int32_t n, const char* expecting) {
  // Arguments are numbered from 1 in the message, so n = 0 is printed as argument 1.
  KWError("%s argument %d incorrect type (%s) expecting a %s", g_CurrentBuiltinName ? g_CurrentBuiltinName : "",
          n + 1, RValue_KindName(&args[n]), expecting);
}

// ToNumber of a string or object argument; NaN when it cannot convert.
double ScriptNumber(const RValue* v) {
  // The result starts as NaN, and NaN is also returned when JS_ToNumber fails. The callers map NaN
  // to 0.
  RValue number;
  RValue_SetReal(&number, NAN);
  if (JS_ToNumber(&number, v) != JS_OK) return NAN;
  return number.val;
}

bool IsFiniteNumber(double d) { return std::isfinite(d); }

// Infinities and NaN become 0. The unsigned form truncates through int64 and keeps the low 32
// bits, so -1.0 gives 4294967295.
int32_t Int32OfNumber(double d) { return IsFiniteNumber(d) ? TruncToInt32(d) : 0; }
int64_t Int64OfNumber(double d) { return IsFiniteNumber(d) ? TruncToInt64(d) : 0; }
uint32_t Uint32OfNumber(double d) { return IsFiniteNumber(d) ? uint32_t(uint64_t(TruncToInt64(d))) : 0; }

// Texts rendered by KWGetString, kept until their slot comes round again.
constexpr int kRenderedSlots = 64;
// A ring of 64 slots. Each new text frees the one stored 64 renders earlier, so a pointer returned
// by KWGetString stays valid through the next 63 rendered texts.
char* g_renderedTexts[kRenderedSlots];
int g_nextRendered = 0;

const char* KeepRendered(char* text) {
  MemoryManager::Free(g_renderedTexts[g_nextRendered]);
  g_renderedTexts[g_nextRendered] = text;
  g_nextRendered = (g_nextRendered + 1) % kRenderedSlots;
  return text;
}

// ---- converters

// A self-containing array would lead the element-0 walk round forever.
constexpr int kMaxElementWalk = 32;

// Array_SlotForWrite can create element 0, which is why the converters take non-const values.
// After 32 levels the array value itself is returned, and the converters then report it as an
// incorrect type.
RValue* ElementZero(RValue* v) {
  for (int i = 0; i < kMaxElementWalk && RValue_Kind(v) == VALUE_ARRAY; ++i) v = Array_SlotForWrite(v, 0);
  return v;
}

// strtoll stops at the first character that cannot be part of the number, so "12abc" gives 12. A
// null text gives 0.
int64_t ParseInteger(const char* text, int base) {
  if (!text) return 0;
  return std::strtoll(text, nullptr, base);
}

// ---- text rendering

uint32_t g_renderCounter = 0;
// renderTop holds the counter value of the outermost RValue_ToText call that is still running.
// Arrays are stamped with it to detect that they were already printed during this render.
int32_t g_renderDepth = 0;
int32_t g_renderTop = 0;

// A double with no fractional part is printed as an integer, so 3.0 prints "3". Any other value is
// printed with two decimals, so 2.5 prints "2.50". The 400-byte buffer holds %.2f of the largest
// finite double.
void RenderNumber(char** cursor, char** start, int32_t* capacity, double d) {
  char text[400];
  if (std::isnan(d)) {
    Text_AppendGrow(cursor, start, capacity, "NaN");
    return;
  }
  int64_t whole = TruncToInt64(d);
  if (double(whole) == d) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(whole));
  } else {
    std::snprintf(text, sizeof text, "%.2f", d);
  }
  Text_AppendGrow(cursor, start, capacity, text);
}

}  // namespace

// A real must exceed 0.5, so 0.3 is false, while a bool only has to be nonzero. Strings and
// objects are refused.
bool KWGetBool(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL: return v->val > 0.5;
    case VALUE_BOOL: return v->val != 0.0;  // NaN counts as true
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    default: RefuseArgument(args, n, "Number (KWGB)"); return false;
  }
}

int32_t KWGetInt32(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return Int32OfNumber(v->val);
    case VALUE_STRING:
    case VALUE_OBJECT: return Int32OfNumber(ScriptNumber(v));
    case VALUE_INT32: return v->v32;
    // An int64 keeps only its low 32 bits.
    case VALUE_INT64: return int32_t(v->v64);
    default: RefuseArgument(args, n, "Number (KWGI32)"); return 0;
  }
}

uint32_t KWGetUint32(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return Uint32OfNumber(v->val);
    case VALUE_STRING:
    case VALUE_OBJECT: return Uint32OfNumber(ScriptNumber(v));
    case VALUE_INT32: return uint32_t(v->v32);
    case VALUE_INT64: return uint32_t(uint64_t(v->v64));
    default: RefuseArgument(args, n, "Number (KWGU32)"); return 0;
  }
}

int64_t KWGetInt64(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return Int64OfNumber(v->val);
    case VALUE_STRING:
    case VALUE_OBJECT: return Int64OfNumber(ScriptNumber(v));
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    default: RefuseArgument(args, n, "Number"); return 0;
  }
}

// A non-finite input, such as an infinity or NaN from a string, becomes 0.0.
double KWGetReal(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return IsFiniteNumber(v->val) ? v->val : 0.0;
    case VALUE_STRING:
    case VALUE_OBJECT: {
      double d = ScriptNumber(v);
      return IsFiniteNumber(d) ? d : 0.0;
    }
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return double(v->v64);
    default: RefuseArgument(args, n, "Number (KWGR)"); return 0.0;
  }
}

// Unlike the integer getters, this refuses strings and objects.
float KWGetFloat(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return IsFiniteNumber(v->val) ? DoubleToFloat(v->val) : 0.0f;
    case VALUE_INT32: return float(v->v32);
    case VALUE_INT64: return float(v->v64);
    default: RefuseArgument(args, n, "Number (KWGF)"); return 0.0f;
  }
}

// Refusal returns -1 instead of 0. A pointer keeps only the low 32 bits of its address.
int32_t KWGetPtrOrInt(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_REAL: return TruncToInt32(v->val);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64:
    case VALUE_PTR: return int32_t(v->v64);
    default: RefuseArgument(args, n, "Number or Pointer"); return -1;
  }
}

// A string argument returns its record's text directly. Numbers and objects are rendered into a
// new text held in the ring.
const char* KWGetString(const RValue* args, int32_t n) {
  const RValue* v = &args[n];
  switch (RValue_Kind(v)) {
    case VALUE_STRING: return RValue_GetString(v);
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_OBJECT: return KeepRendered(RValue_ToNewText(v));
    default: RefuseArgument(args, n, "String (KWGS)"); return nullptr;
  }
}

double RValue_ToReal(RValue* v) {
  v = ElementZero(v);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      return s ? std::atof(s) : 0.0;
    }
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return double(v->v64);
    case VALUE_UNDEFINED: return 0.0;
    default:
      // The full kind word is compared, so an unset slot is only recognised when no mark bits are
      // set.
      if (v->kind == VALUE_UNSET) {
        KWError("REAL argument is unset");
      } else {
        KWError("REAL argument incorrect type %d", int(RValue_Kind(v)));
      }
      return 0.0;
  }
}

int32_t RValue_ToInt32(RValue* v) {
  v = ElementZero(v);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncToInt32(v->val);
    case VALUE_STRING: {
      // The C library's 32-bit strtol saturates at the int32 limits.
      int64_t n = ParseInteger(RValue_GetString(v), 10);
      // For example, "5000000000" parses to 5000000000 and is clamped to INT32_MAX.
      return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
    }
    case VALUE_INT32: return v->v32;
    case VALUE_INT64:
    case VALUE_PTR: return int32_t(v->v64);
    case VALUE_UNDEFINED: return 0;
    default:
      if (v->kind == VALUE_UNSET) {
        KWError("I32 argument is unset");
      } else {
        KWError("I32 argument incorrect type %d", int(RValue_Kind(v)));
      }
      return 0;
  }
}

int64_t RValue_ToInt64(RValue* v) {
  v = ElementZero(v);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return TruncToInt64(v->val);
    case VALUE_STRING: return ParseInteger(RValue_GetString(v), 10);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    case VALUE_PTR: return int64_t(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED: return 0;
    default:
      if (v->kind == VALUE_UNSET) {
        KWError("I64 argument is unset");
      } else {
        KWError("I64 argument incorrect type %d", int(RValue_Kind(v)));
      }
      return 0;
  }
}

intptr_t RValue_ToPtr(RValue* v) {
  v = ElementZero(v);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return intptr_t(TruncToInt64(v->val));
    // The string is parsed as hexadecimal: "ff" gives 255, and strtoll also accepts a leading
    // "0x".
    case VALUE_STRING: return intptr_t(ParseInteger(RValue_GetString(v), 16));
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return intptr_t(v->v64);
    case VALUE_PTR:
    case VALUE_OBJECT: return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_UNDEFINED: return 0;
    default:
      if (v->kind == VALUE_UNSET) {
        KWError("PTR argument is unset");
      } else {
        KWError("PTR argument incorrect type %d", int(RValue_Kind(v)));
      }
      return 0;
  }
}

// A string is parsed with atof and then tested against 0.5, so "0.7" is true and "abc" is false.
bool RValue_ToBool(RValue* v) {
  v = ElementZero(v);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val > 0.5;
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      return (s ? std::atof(s) : 0.0) > 0.5;
    }
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_PTR: return v->ptr != nullptr;
    case VALUE_UNDEFINED: return false;
    default:
      if (v->kind == VALUE_UNSET) {
        KWError("bool argument is unset");
      } else {
        KWError("bool argument incorrect type %d", int(RValue_Kind(v)));
      }
      return false;
  }
}

// The first call allocates 64 bytes. A null text only makes sure the buffer exists.
void Text_AppendGrow(char** cursor, char** start, int32_t* capacity, const char* text) {
  if (!*start) {
    *capacity = 64;
    *start = static_cast<char*>(MemoryManager::Alloc(size_t(*capacity), __FILE__, __LINE__, true));
    *cursor = *start;
  }
  if (!text) return;
  int64_t used = *cursor - *start;
  int64_t length = int64_t(std::strlen(text));
  // The buffer doubles, or grows to exactly the needed size if doubling is not enough. With
  // capacity 64, 60 bytes used and 10 to append, 71 are needed, so it grows to 128. The cursor is
  // rebuilt from the offset because ReAlloc may move the block.
  if (used + length + 1 > *capacity) {
    int64_t grown = int64_t(*capacity) * 2;
    if (grown <= used + length + 1) grown = used + length + 1;
    *start = static_cast<char*>(MemoryManager::ReAlloc(*start, size_t(grown), __FILE__, __LINE__));
    *capacity = int32_t(grown);
    *cursor = *start + used;
  }
  std::memcpy(*cursor, text, size_t(length) + 1);
  *cursor += length;
}

void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v) {
  // The counter wraps back to 1 so that it always fits the int32 renderMark.
  if (++g_renderCounter > INT32_MAX) g_renderCounter = 1;
  if (g_renderDepth == 0) g_renderTop = int32_t(g_renderCounter);
  ++g_renderDepth;
  // The buffer is created even when nothing is appended, so an object that renders as nothing
  // still gives an empty text and not null.
  Text_AppendGrow(cursor, start, capacity, nullptr);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
      RenderNumber(cursor, start, capacity, v->val);
      break;
    case VALUE_BOOL:
      Text_AppendGrow(cursor, start, capacity, v->val == 0.0 ? "0" : "1");
      break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_PTR: {
      char text[32];
      if (RValue_Kind(v) == VALUE_INT32) {
        std::snprintf(text, sizeof text, "%d", v->v32);
      } else if (RValue_Kind(v) == VALUE_INT64) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v->v64));
      } else {
        std::snprintf(text, sizeof text, "%p", v->ptr);
      }
      Text_AppendGrow(cursor, start, capacity, text);
      break;
    }
    case VALUE_STRING:
      Text_AppendGrow(cursor, start, capacity, RValue_GetString(v));
      break;
    case VALUE_UNDEFINED:
      Text_AppendGrow(cursor, start, capacity, "undefined");
      break;
    case VALUE_OBJECT:
      if (!v->pObj) {
        Text_AppendGrow(cursor, start, capacity, "null");
      } else {
        RValue toString;
        JS_GetProperty(v->pObj, &toString, "toString");
        // Only the script-object runtime makes an object's text; with it off
        // nothing is callable and an object renders as nothing.
        RValue_Release(&toString);
      }
      break;
    case VALUE_ARRAY: {
      Text_AppendGrow(cursor, start, capacity, "{ ");
      RefArray* a = v->pRefArray;
      // An array already stamped during this outermost render prints only its braces. This covers
      // both an array that contains itself and the same array appearing twice. A one-row array
      // holding 1 and 2 prints "{ { 1,2 },  }".
      if (a && a->renderMark != g_renderTop) {
        a->renderMark = g_renderTop;
        for (int32_t r = 0; r < a->rowCount; ++r) {
          Text_AppendGrow(cursor, start, capacity, "{ ");
          for (int32_t c = 0; c < a->rows[r].length; ++c) {
            if (c > 0) Text_AppendGrow(cursor, start, capacity, ",");
            RValue_ToText(cursor, start, capacity, &a->rows[r].items[c]);
          }
          Text_AppendGrow(cursor, start, capacity, " }, ");
        }
      }
      Text_AppendGrow(cursor, start, capacity, " }");
      break;
    }
    default:
      if (v->kind == VALUE_UNSET) KWError("STRING argument is unset");
      break;
  }
  --g_renderDepth;
}

// The caller owns the returned buffer. The callers in these files free it with
// MemoryManager::Free.
char* RValue_ToNewText(const RValue* v) {
  char* start = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  RValue_ToText(&cursor, &start, &capacity, v);
  return start;
}

namespace {
int32_t Sign64(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }


// Both operands are compared as floats, so large integers lose precision. An int32 16777217 and a
// real 16777216.0 become the same float and compare as 0.
int32_t CompareFloats(float a, float b, double epsilon) {
  float d = a - b;
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

bool IsRealLike(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon) {
  const uint32_t ka = RValue_Kind(a), kb = RValue_Kind(b);
  // Only a real on the left with an int32 on the right, or the reverse, takes the float path. A
  // bool paired with an int32 falls through to the truncating integer path below.
  if (IsRealLike(ka) && IsRealLike(kb)) return Value_CompareReals(a->val, b->val, epsilon);
  if (ka == VALUE_REAL && kb == VALUE_INT32) return CompareFloats(DoubleToFloat(a->val), float(b->v32), epsilon);
  if (ka == VALUE_INT32 && kb == VALUE_REAL) return CompareFloats(float(a->v32), DoubleToFloat(b->val), epsilon);
  // Integer pairs compare by sign of the exact difference; the numbers are
  // truncated toward zero first.
  if (IsRealLike(ka) && (kb == VALUE_INT64 || kb == VALUE_INT32)) {
    int64_t bi = kb == VALUE_INT32 ? b->v32 : b->v64;
    // The real is truncated to the other operand's width. A real 2.9 against an int64 2 truncates
    // to 2 and compares as 0.
    int64_t ai = kb == VALUE_INT32 ? TruncToInt32(a->val) : TruncToInt64(a->val);
    return Sign64(ai, bi);
  }
  if ((ka == VALUE_INT64 || ka == VALUE_INT32) && IsRealLike(kb)) {
    int64_t ai = ka == VALUE_INT32 ? a->v32 : a->v64;
    int64_t bi = ka == VALUE_INT32 ? TruncToInt32(b->val) : TruncToInt64(b->val);
    return Sign64(ai, bi);
  }
  if ((ka == VALUE_INT32 || ka == VALUE_INT64) && (kb == VALUE_INT32 || kb == VALUE_INT64)) {
    return Sign64(ka == VALUE_INT32 ? a->v32 : a->v64, kb == VALUE_INT32 ? b->v32 : b->v64);
  }
  if (ka == VALUE_STRING && kb == VALUE_STRING) {
    // If either string record is null the result is 1. If exactly one text is null, the strings
    // count as equal only when the other text is empty.
    if (!a->pRefString || !b->pRefString) return 1;
    const char* ta = a->pRefString->text;
    const char* tb = b->pRefString->text;
    if (ta && tb) {
      int c = std::strcmp(ta, tb);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const char* other = ta ? ta : tb;
    return (!other || !*other) ? 0 : 1;
  }
  // Arrays compare equal only when they share the same record.
  if (ka == VALUE_ARRAY && kb == VALUE_ARRAY) return (a->pRefArray && a->pRefArray == b->pRefArray) ? 0 : 1;
  if (ka == VALUE_PTR && kb == VALUE_PTR) {
    auto pa = reinterpret_cast<uintptr_t>(a->ptr), pb = reinterpret_cast<uintptr_t>(b->ptr);
    return pa == pb ? 0 : (pa < pb ? 1 : -1);
  }
  if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
  // Any other pairing of kinds is unordered. The result is -1 when the left operand is a real and
  // 1 otherwise, so swapping the operands need not flip the sign.
  return ka == VALUE_REAL ? -1 : 1;
}
