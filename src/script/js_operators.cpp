// The operators beyond plain arithmetic: abstract equality (==), the
// relational comparison behind <, >, <= and >=, instanceof, new and the
// start of a for-in loop.
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

// Operand classes that abstract equality reasons about; every value kind not listed in KindOf
// falls into kOther.
enum class OperandKind { kNumber, kText, kBool, kObject, kUndefined, kNull, kOther };

// Folds the three numeric storage kinds into kNumber, so an int32 5 and a real 5.0 take the
// same-kind path of Equals and compare as numbers.
OperandKind KindOf(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return OperandKind::kNumber;
    case VALUE_STRING: return OperandKind::kText;
    case VALUE_BOOL: return OperandKind::kBool;
    case VALUE_OBJECT: return OperandKind::kObject;
    case VALUE_UNDEFINED: return OperandKind::kUndefined;
    case VALUE_NULL: return OperandKind::kNull;
    default: return OperandKind::kOther;
  }
}

// Equality of two operands already known to share a kind. Two undefined or two null values are
// equal. A missing string reads as empty text, so it equals "". Objects are equal only when they
// are the same object. Two kOther values are never equal, even the same value.
bool SameKindEquals(const RValue* x, const RValue* y, OperandKind kind) {
  switch (kind) {
    case OperandKind::kUndefined:
    case OperandKind::kNull: return true;
    case OperandKind::kNumber: return JS_NumberValue(x) == JS_NumberValue(y);  // NaN is unequal, +0 == -0
    case OperandKind::kBool: return x->val == y->val;
    case OperandKind::kText: {
      const char* a = RValue_GetString(x);
      const char* b = RValue_GetString(y);
      return std::strcmp(a ? a : "", b ? b : "") == 0;
    }
    case OperandKind::kObject: return x->pObj == y->pObj;
    default: return false;
  }
}

const char* const kLeftNumber = "Failed to convert left-hand-side of == to a number.";
const char* const kRightNumber = "Failed to convert right-hand-side of == to a number.";
const char* const kLeftPrimitive = "Failed to convert left-hand-side of == to a primitive.";
const char* const kRightPrimitive = "Failed to convert right-hand-side of == to a primitive.";

// One side converted, then the comparison again; the converted value is
// released afterwards.
int32_t EqualsAfterConverting(bool* equal, const RValue* x, const RValue* y, bool left, bool toNumber,
                              const char* message);

// The steps of abstract equality in a fixed order, where each converting step converts one side
// and recurses. Example: true == "1" turns the bool into 1, then 1 == "1" turns the text into 1,
// and the same-kind compare answers true. Returns JS_OK with *equal set, or the failing conversion
// status.
int32_t Equals(bool* equal, const RValue* x, const RValue* y) {
  const OperandKind kx = KindOf(x), ky = KindOf(y);
  if (kx == ky) {
    *equal = SameKindEquals(x, y, kx);
    return JS_OK;
  }
  const bool nullishX = kx == OperandKind::kUndefined || kx == OperandKind::kNull;
  const bool nullishY = ky == OperandKind::kUndefined || ky == OperandKind::kNull;
  // Undefined and null equal each other but nothing else, since no conversion step below takes
  // them and the final fallback is false.
  if (nullishX && nullishY) {
    *equal = true;
    return JS_OK;
  }
  if (kx == OperandKind::kNumber && ky == OperandKind::kText)
    return EqualsAfterConverting(equal, x, y, false, true, kRightNumber);
  if (kx == OperandKind::kText && ky == OperandKind::kNumber)
    return EqualsAfterConverting(equal, x, y, true, true, kLeftNumber);
  // A bool on either side always becomes a number first, before any text or object rule is tried.
  if (kx == OperandKind::kBool) return EqualsAfterConverting(equal, x, y, true, true, kLeftNumber);
  if (ky == OperandKind::kBool) return EqualsAfterConverting(equal, x, y, false, true, kRightNumber);
  const bool textOrNumberX = kx == OperandKind::kText || kx == OperandKind::kNumber;
  const bool textOrNumberY = ky == OperandKind::kText || ky == OperandKind::kNumber;
  // Objects meet only texts and numbers through conversion. An object against undefined or null
  // falls through to unequal.
  if (textOrNumberX && ky == OperandKind::kObject)
    return EqualsAfterConverting(equal, x, y, false, false, kRightPrimitive);
  if (kx == OperandKind::kObject && textOrNumberY)
    return EqualsAfterConverting(equal, x, y, true, false, kLeftPrimitive);
  *equal = false;
  return JS_OK;
}

// The converted value lives only for the recursive comparison and is released on every path. Only
// JS_CANNOT_CONVERT raises a TypeError with the given message; other failing statuses pass back
// unchanged. Objects go through ToPrimitive with the VALUE_REAL hint.
int32_t EqualsAfterConverting(bool* equal, const RValue* x, const RValue* y, bool left, bool toNumber,
                              const char* message) {
  RValue converted;
  RValue_SetUndefined(&converted);
  const RValue* side = left ? x : y;
  const int32_t status = toNumber ? JS_ToNumber(&converted, side) : F_JS_ToPrimitive(&converted, side, VALUE_REAL);
  if (status != JS_OK) {
    RValue_Release(&converted);
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError(message);
    return status;
  }
  const int32_t answer = left ? Equals(equal, &converted, y) : Equals(equal, x, &converted);
  RValue_Release(&converted);
  return answer;
}

// px < py for two texts, by Unicode code points.
bool TextLess(const char* px, const char* py) {
  // Prefix cases are settled by bytes before any decoding: "ab" against "abc" gives true, while
  // "abc" against "ab" and two equal texts give false.
  const size_t nx = std::strlen(px), ny = std::strlen(py);
  if (std::strncmp(px, py, ny) == 0) return false;  // py is a prefix of px (or equal)
  if (std::strncmp(py, px, nx) == 0) return true;   // px is a prefix of py
  Utf8Reader rx(px), ry(py);
  // The first differing code point decides. When either reader runs out first, the loop ends and
  // the byte comparison below answers.
  for (uint32_t cx, cy; rx.Next(&cx) && ry.Next(&cy);)
    if (cx != cy) return cx < cy;
  // Malformed sequences read as the same replacement character although
  // their bytes differ: the bytes decide.
  return std::strcmp(px, py) < 0;
}

}  // namespace

// Writes 1.0 for equal or 0.0 for unequal into result's val only when the comparison succeeded; on
// a failing status, result is left as it was and the status is returned.
int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y) {
  bool equal = false;
  const int32_t status = Equals(&equal, x, y);
  if (status == JS_OK) result->val = equal ? 1.0 : 0.0;
  return status;
}

// Computes x < y. Result starts as real 0.0. leftFirst only picks which operand is converted to a
// primitive first; px always holds x's primitive and py holds y's. Both are released on every
// path.
int32_t JS_AbstractRelationalCompare(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
  RValue_Release(result);
  RValue_SetReal(result, 0.0);
  RValue px, py;
  RValue_SetUndefined(&px);
  RValue_SetUndefined(&py);
  int32_t status = F_JS_ToPrimitive(leftFirst ? &px : &py, leftFirst ? x : y, VALUE_REAL);
  if (status == JS_OK) status = F_JS_ToPrimitive(leftFirst ? &py : &px, leftFirst ? y : x, VALUE_REAL);
  if (status != JS_OK) {
    RValue_Release(&px);
    RValue_Release(&py);
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    return status;
  }
  // Two texts compare by code point; any other pair goes through numbers.
  if (RValue_Kind(&px) == VALUE_STRING && RValue_Kind(&py) == VALUE_STRING) {
    const char* a = RValue_GetString(&px);
    const char* b = RValue_GetString(&py);
    result->val = TextLess(a ? a : "", b ? b : "") ? 1.0 : 0.0;
  } else {
    RValue nx = RValue_Real(0), ny = RValue_Real(0);
    status = JS_ToNumber(&nx, &px);
    if (status == JS_OK) status = JS_ToNumber(&ny, &py);
    if (status == JS_OK) {
      const double a = JS_NumberValue(&nx), b = JS_NumberValue(&ny);
      // A NaN on either side makes the result undefined instead of 0.0.
      if (std::isnan(a) || std::isnan(b)) {
        RValue_SetUndefined(result);
      } else {
        // True only when a lies below b. a = -INFINITY, b = 3 gives 1.0; a = 3, b = -INFINITY
        // gives 0.0; equal values give 0.0.
        result->val = (a != b && a != INFINITY && (b == INFINITY || (b != -INFINITY && (a == -INFINITY || a < b))))
                          ? 1.0
                          : 0.0;
      }
    }
  }
  RValue_Release(&px);
  RValue_Release(&py);
  return status;
}

// args[0] is the function on the right of instanceof and args[1] the value on its left. A null
// object pointer in args[0] yields false with no error. JS_HasInstance's 1 means true, 2 raises a
// TypeError, and any other value gives false.
void F_JS_InstanceOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2 || RValue_Kind(&args[1]) == VALUE_UNSET) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (RValue_Kind(&args[0]) == VALUE_UNSET) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  // Result is reset only once both operands were seen present, so a ReferenceError leaves result
  // untouched.
  RValue_Release(result);
  *result = RValue_Bool(false);
  if (RValue_Kind(&args[0]) != VALUE_OBJECT) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  KWObjectBase* f = args[0].pObj;
  if (!f) return;
  if (f->kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  const int32_t answer = JS_HasInstance(f, &args[1]);
  if (answer == 2) {
    JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    return;
  }
  *result = RValue_Bool(answer == 1);
}

// args[0] is the constructor, and the remaining argc - 1 values go to JS_Construct as its
// arguments. A function needs construct or nativeConstruct. A present non-object operand raises a
// TypeError; a missing or unset one raises a ReferenceError.
void F_JS_New(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc >= 1 && JS_IsObject(&args[0])) {
    KWObjectBase* f = args[0].pObj;
    JSFunction* function = JS_AsFunction(f);
    if (!function) {
      JS_ThrowTypeError("Trying to construct something that isn't a function");
      return;
    }
    if (!function->construct && !function->nativeConstruct) {
      JS_ThrowTypeError("Trying to construct something that does not have a constructor");
      return;
    }
    JS_Construct(result, &args[0], argc - 1, args + 1);
    return;
  }
  if (argc >= 1 && RValue_Kind(&args[0]) != VALUE_UNSET)
    JS_ThrowTypeError("Trying to construct something which isn't an object");
  else
    JS_ThrowReferenceError("Trying to find a constructor which does not exist");
}

// The result is undefined, with no error, for undefined, null or unset input. Otherwise the value
// is turned into an object, and a PropertyIterator over it is stored in result as a
// VALUE_ITERATOR.
void F_JS_ForInIterator(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_Release(result);
  RValue_SetUndefined(result);
  const RValue* v = JS_Arg(argc, args, 0);
  const uint32_t kind = RValue_Kind(v);
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) return;
  RValue object;
  RValue_SetUndefined(&object);
  if (F_JS_ToObject(&object, v) != JS_OK || !JS_IsObject(&object)) {
    RValue_Release(&object);
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  auto* it = new PropertyIterator(object.pObj, 1);
  // Inherited properties are walked too, not only the object's own.
  it->walkPrototypes = true;
  result->ptr = it;
  result->flags = 0;
  result->kind = VALUE_ITERATOR;
}
