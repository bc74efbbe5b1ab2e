// Kind tests, the array built-ins and the conversions between kinds. The
// array built-ins write into the array the argument refers to, in place:
// every variable sharing it sees the change.
#include <cstdio>
#include <cstring>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/size_limits.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

namespace {

// The kind tests and the length built-ins look at the whole kind word, so a
// number marked as a ds_map or ds_list id is no plain number.
bool IsWholeKind(const RValue* v, uint32_t kind) { return v->kind == kind; }
bool IsArrayMasked(const RValue* v) { return RValue_Kind(v) == VALUE_ARRAY; }

void KindTest(RValue* result, const RValue* args, uint32_t kind) {
  RValue_SetReal(result, IsWholeKind(&args[0], kind) ? 1.0 : 0.0);
}

// Row and column of a legacy index, and the index of a (row, column) pair,
// in wrap-around arithmetic as the 32-bit engine computed it.
int32_t CombineIndex(int32_t row, int32_t column) { return WrapAdd32(WrapMul32(row, ARRAY_ROW_STRIDE), column); }

// A bridge argument is a bitwise copy: never let the array runtime adopt it
// as an owner or copy on write through it.
const RefArray* ArrayOf(const RValue* v) { return IsWholeKind(v, VALUE_ARRAY) ? v->pRefArray : nullptr; }

bool InArray(const RefArray* a, int32_t index) {
  if (!a || index < 0) return false;
  int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
  return row < a->rowCount && column < a->rows[row].length;
}

// Element index of an array value, read only; the real 0 when outside.
void CopyElementOrZero(RValue* out, const RValue* arrayValue, int32_t index) {
  const RValue* cell = Array_ElementPtr(arrayValue, index);
  if (cell) {
    RValue_Copy(out, cell);
  } else {
    RValue_SetReal(out, 0.0);
  }
}

// The value a conversion reads: an array stands for its element 0 (the real
// 0 when it has none), followed through nested arrays a bounded number of
// times.
const RValue* ConversionSource(const RValue* v, RValue* zero) {
  for (int i = 0; i < 32 && RValue_Kind(v) == VALUE_ARRAY; ++i) {
    const RValue* cell = Array_ElementPtr(v, 0);
    if (!cell) {
      RValue_SetReal(zero, 0.0);
      return zero;
    }
    v = cell;
  }
  return v;
}

}  // namespace

char* Value_ToNewText(const RValue* value) { return RValue_ToNewText(value); }

// ---- kind tests

void F_IsReal(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_REAL); }
void F_IsString(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_STRING); }
void F_IsArray(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_ARRAY); }
void F_IsPtr(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_PTR); }
void F_IsVec3(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_VEC3); }
void F_IsUndefined(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_UNDEFINED); }
void F_IsInt32(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_INT32); }
void F_IsVec4(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_VEC4); }
void F_IsMatrix(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_VEC44); }
void F_IsInt64(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_INT64); }
void F_IsBool(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { KindTest(r, a, VALUE_BOOL); }

void F_Typeof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, RValue_KindName(&args[0]));
}

// ---- arrays

void F_ArrayLength1D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RefArray* a = ArrayOf(&args[0]);
  RValue_SetReal(result, (a && a->rowCount > 0) ? double(a->rows[0].length) : 0.0);
}

void F_ArrayLength2D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  const RefArray* a = ArrayOf(&args[0]);
  int32_t row = KWGetInt32(args, 1);
  if (a && row >= 0 && row < a->rowCount) RValue_SetReal(result, double(a->rows[row].length));
}

void F_ArrayHeight2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, 0.0);
  if (argc != 1) return;
  const RefArray* a = ArrayOf(&args[0]);
  if (a) RValue_SetReal(result, double(a->rowCount));
}

void F_ArrayGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RefArray* a = ArrayOf(&args[0]);
  if (!a && !IsWholeKind(&args[0], VALUE_ARRAY)) return;
  int32_t index = KWGetInt32(args, 1);
  if (!InArray(a, index)) {
    int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    int32_t rowCount = a ? a->rowCount : 0;
    int32_t rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
    KWError("array_get :: Index [%d,%d] out of range [%d,%d]", row, column, rowCount, rowLength);
    return;
  }
  RValue_Copy(result, Array_ElementPtr(&args[0], index));
}

namespace {

// array_set and its variants: the first argument must be an array, then the
// count must be right. Reports fatally and answers false otherwise.
bool CheckStore(const RValue* args, int32_t argc, int32_t wanted, const char* name) {
  if (!IsArrayMasked(&args[0])) {
    KWError("%s :: argument 0 is not an array", name);
    return false;
  }
  if (argc != wanted) {
    KWError("%s :: takes %d arguments", name, wanted);
    return false;
  }
  return true;
}

// A negative index, or the no-element index, stores nothing: the array
// runtime records the failed access.
void StoreAt(RValue* arrayArg, const RValue* value, int32_t index) { Array_SetValue(arrayArg, value, index); }

}  // namespace

void F_ArraySet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!CheckStore(args, argc, 3, "array_set")) return;
  StoreAt(&args[0], &args[2], KWGetInt32(args, 1));
}

void F_ArraySetPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!CheckStore(args, argc, 3, "array_set")) return;
  StoreAt(&args[0], &args[2], KWGetInt32(args, 1));
  RValue_Copy(result, &args[2]);
}

void F_ArraySetPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!IsArrayMasked(&args[0])) {
    KWError("trying to index a variable which is not an array");
    return;
  }
  int32_t index = KWGetInt32(args, 1);
  CopyElementOrZero(result, &args[0], index);
  if (!CheckStore(args, argc, 3, "array_set")) return;
  StoreAt(&args[0], &args[2], index);
}

void F_ArrayGet2D(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 3 || !ArrayOf(&args[0])) return;
  int32_t row = KWGetInt32(args, 1);
  int32_t column = KWGetInt32(args, 2);
  CopyElementOrZero(result, &args[0], CombineIndex(row, column));
}

void F_ArraySet2D(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!CheckStore(args, argc, 4, "array_set_2d")) return;
  StoreAt(&args[0], &args[3], CombineIndex(KWGetInt32(args, 1), KWGetInt32(args, 2)));
}

void F_ArraySet2DPre(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!CheckStore(args, argc, 4, "array_set_2d")) return;
  StoreAt(&args[0], &args[3], CombineIndex(KWGetInt32(args, 1), KWGetInt32(args, 2)));
  RValue_Copy(result, &args[3]);
}

void F_ArraySet2DPost(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!CheckStore(args, argc, 4, "array_set_2d")) return;
  int32_t index = CombineIndex(KWGetInt32(args, 1), KWGetInt32(args, 2));
  CopyElementOrZero(result, &args[0], index);
  StoreAt(&args[0], &args[3], index);
}

void F_ArrayEquals(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 2) {
    KWError("array_equals :: takes 2 arguments");
    return;
  }
  if (!IsArrayMasked(&args[0])) {
    KWError("array_equals :: argument 0 is not an array");
    return;
  }
  if (!IsArrayMasked(&args[1])) {
    KWError("array_equals :: argument 1 is not an array");
    return;
  }
  const RefArray* a = args[0].pRefArray;
  const RefArray* b = args[1].pRefArray;
  int32_t rowsA = a ? a->rowCount : 0, rowsB = b ? b->rowCount : 0;
  bool equal = rowsA == rowsB;
  for (int32_t r = 0; equal && r < rowsA; ++r) {
    const ArrayRow& ra = a->rows[r];
    const ArrayRow& rb = b->rows[r];
    equal = ra.length == rb.length;
    for (int32_t c = 0; equal && c < ra.length; ++c) {
      equal = Value_Compare(&ra.items[c], &rb.items[c], g_CompareEpsilon) == 0;
    }
  }
  *result = RValue_Bool(equal);
}

void F_ArrayCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  int32_t size = argc >= 1 ? KWGetInt32(args, 0) : 0;
  if (size > kMaxScriptArrayLength) {
    KWError("array_create :: size %d is larger than the largest array (%d values)", size, kMaxScriptArrayLength);
    return;
  }
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  if (size <= 0) return;
  if (argc < 2) {
    RValue zero = RValue_Real(0.0);
    Array_SetValue(result, &zero, size - 1);
    return;
  }
  for (int32_t i = size - 1; i >= 0; --i) Array_SetValue(result, &args[1], i);
}

void F_ArrayCopy(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 5) {
    KWError("array_copy :: takes 5 arguments");
    return;
  }
  if (!IsArrayMasked(&args[0])) {
    KWError("array_copy :: argument 0 is not an array");
    return;
  }
  if (!IsArrayMasked(&args[2])) {
    KWError("array_copy :: argument 2 is not an array");
    return;
  }
  int32_t destIndex = KWGetInt32(args, 1);
  int32_t srcIndex = KWGetInt32(args, 3);
  int32_t length = KWGetInt32(args, 4);
  const RefArray* src = args[2].pRefArray;
  if (!src || src->rowCount == 0 || length <= 0) return;
  // Source elements past the last row are all skipped: start where the
  // source can still have one.
  int64_t lastSource = int64_t(src->rowCount - 1) * ARRAY_ROW_STRIDE + (ARRAY_ROW_STRIDE - 1);
  int64_t first = int64_t(length) - 1;
  if (first > lastSource - srcIndex) first = lastSource - srcIndex;
  // From the last element down, so a copy within one array moving elements
  // to higher indices reads each source before it is overwritten.
  for (int64_t k = first; k >= 0; --k) {
    int64_t from = srcIndex + k, to = destIndex + k;
    if (from > INT32_MAX || to > INT32_MAX) continue;
    const RValue* cell = Array_ElementPtr(&args[2], int32_t(from));
    if (cell) Array_SetValue(&args[0], cell, int32_t(to));
  }
}

// ---- conversions

void F_Real(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (IsWholeKind(&args[0], VALUE_REAL)) {
    RValue_SetReal(result, args[0].val);
    return;
  }
  RValue zero, source;
  source = *ConversionSource(&args[0], &zero);
  RValue_SetReal(result, RValue_ToReal(&source));
}

void F_Bool(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue zero, source;
  source = *ConversionSource(&args[0], &zero);
  *result = RValue_Bool(RValue_ToBool(&source));
}

void F_Int64(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue zero, source;
  source = *ConversionSource(&args[0], &zero);
  *result = RValue_Int64(RValue_ToInt64(&source));
}

void F_Ptr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue zero, source;
  source = *ConversionSource(&args[0], &zero);
  intptr_t p = RValue_ToPtr(&source);
  result->v64 = 0;
  result->ptr = reinterpret_cast<void*>(p);
  result->flags = 0;
  result->kind = VALUE_PTR;
}

void F_String(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnOwnedText(result, Value_ToNewText(&args[0]));
}

void F_StringFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (args[0].kind == VALUE_STRING) {
    RValue_Copy(result, &args[0]);
    return;
  }
  double value = KWGetReal(args, 0);
  int32_t total = KWGetInt32(args, 1);
  int32_t decimals = KWGetInt32(args, 2);
  // Widths and precisions beyond any printable number are held to a size
  // the text can take.
  constexpr int32_t kLimit = kMaxFormatWidth;
  int64_t width = int64_t(total) + decimals;
  if (width > kLimit) width = kLimit;
  if (width < -kLimit) width = -kLimit;
  if (decimals > kLimit) decimals = kLimit;
  if (decimals < -kLimit) decimals = -kLimit;
  // A negative precision counts as none given (six decimals).
  int needed = std::snprintf(nullptr, 0, "%*.*f", int(width), int(decimals), value);
  if (needed < 0) {
    Builtin_ReturnText(result, "");
    return;
  }
  char* text = static_cast<char*>(MemoryManager::Alloc(size_t(needed) + 1, __FILE__, __LINE__, false));
  std::snprintf(text, size_t(needed) + 1, "%*.*f", int(width), int(decimals), value);
  Builtin_ReturnOwnedText(result, text);
}

void Math_RegisterArrayFunctions() {
  static const BuiltinSpec kArray[] = {
      {"is_real", F_IsReal, 1, 1},
      {"is_string", F_IsString, 1, 1},
      {"is_array", F_IsArray, 1, 1},
      {"is_ptr", F_IsPtr, 1, 1},
      {"is_vec3", F_IsVec3, 1, 1},
      {"is_undefined", F_IsUndefined, 1, 1},
      {"is_int32", F_IsInt32, 1, 1},
      {"is_vec4", F_IsVec4, 1, 1},
      {"is_matrix", F_IsMatrix, 1, 1},
      {"is_int64", F_IsInt64, 1, 1},
      {"is_bool", F_IsBool, 1, 1},
      {"typeof", F_Typeof, 1, 1},

      {"array_length_1d", F_ArrayLength1D, 1, 1},
      {"array_length_2d", F_ArrayLength2D, 2, 1},
      {"array_height_2d", F_ArrayHeight2D, 1, 1},
      {"array_get", F_ArrayGet, 2, 1},
      {"array_set", F_ArraySet, 3, 1},
      {"array_set_pre", F_ArraySetPre, 3, 1},
      {"array_set_post", F_ArraySetPost, 3, 1},
      {"array_get_2D", F_ArrayGet2D, 3, 1},
      {"array_set_2D", F_ArraySet2D, 4, 1},
      {"array_set_2D_pre", F_ArraySet2DPre, 4, 1},
      {"array_set_2D_post", F_ArraySet2DPost, 4, 1},
      {"array_equals", F_ArrayEquals, 2, 1},
      {"array_create", F_ArrayCreate, -1, 1},
      {"array_copy", F_ArrayCopy, 5, 1},

      {"real", F_Real, 1, 1},
      {"bool", F_Bool, 1, 1},
      {"int64", F_Int64, 1, 1},
      {"ptr", F_Ptr, 1, 1},
      {"string", F_String, 1, 1},
      {"string_format", F_StringFormat, 3, 1},
  };
  Function_RegisterTable(kArray);
}
