/*
 * Runs the script's +, -, * and / on values. The compound forms change the left operand in place
 * and choose the rule by its kind: real and bool do double arithmetic on the right operand
 * converted to a real, int32 and int64 wrap on overflow, and a string only takes another string,
 * which it appends. The two-operand forms copy the left operand into a private work value, run the
 * compound form on it, then copy the work value into the result and release it. The int and double
 * helpers build a real value from the number and take the same path. After a reported error the
 * left operand keeps its old value.
 */
#include "core/value_arith.h"

#include <climits>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/string_builder.h"
#include "core/value_convert.h"

// ReportDivision chooses between these two texts.
const char* const kDivideByZeroText = "DoDiv :: Divide by zero";
const char* const kDivideOverflowText = "DoDiv :: Divide overflow";

namespace {

// The converters may create element 0 of an array operand; that is the only
// change they make to the right operand.
RValue* Mutable(const RValue* v) { return const_cast<RValue*>(v); }

// A real right operand is read directly. Any other kind goes through RValue_ToReal, which follows
// element 0 of arrays and parses strings with atof.
double RealOf(const RValue* rhs) { return RValue_Kind(rhs) == VALUE_REAL ? rhs->val : RValue_ToReal(Mutable(rhs)); }

// Any of these kinds on the right of a string gives the number-specific error text in place of the
// general type error.
bool IsNumberKind(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64; }

// Called only with a nonzero result, since zero means the division succeeded. Any code other than
// divide-by-zero is reported as overflow.
void ReportDivision(IntDivResult r) { KWError("%s", r == kIntDivByZero ? kDivideByZeroText : kDivideOverflowText); }

// Appends in place when the left text is this value's alone: its block
// keeps room to grow (the memory manager's ReAlloc), so a text built up one
// piece at a time is copied a logarithmic number of times rather than once
// per piece. A text's length always counts the bytes before its first zero
// byte (every text is made from a C string or from such lengths).
bool AppendInPlace(RValue* lhs, const RValue* rhs) {
  RefString* r = lhs->pRefString;
  // The text can be grown in place only when no other value shares the record. Appending a string
  // to itself is refused, because ReAlloc may move the block that b points into. A length that
  // does not end at a zero byte is also refused.
  if (!r || r->refCount != 1 || !r->text || r == rhs->pRefString || r->text[r->length] != '\0') return false;
  const char* b = RValue_GetString(rhs);
  if (!b) return false;
  const size_t la = size_t(r->length), lb = std::strlen(b);
  // The new length must fit the int32 length field. Otherwise ConcatInto falls back to building a
  // new joined text.
  if (la + lb >= size_t(INT32_MAX)) return false;
  // An empty right text needs no reallocation; only the flags and kind are reset.
  if (lb) {
    char* grown = static_cast<char*>(MemoryManager::ReAlloc(r->text, la + lb + 1, __FILE__, __LINE__));
    if (!grown) return false;
    // lb + 1 bytes are copied so that the right text's terminating zero comes along.
    std::memcpy(grown + la, b, lb + 1);
    r->text = grown;
    r->length = int32_t(la + lb);
  }
  // As a newly set text: no flags, no marks.
  lhs->flags = 0;
  // Writing the whole kind word also clears any ds_map or ds_list mark in the top byte.
  lhs->kind = VALUE_STRING;
  return true;
}

// This is the slow path for a shared record or a self-append. Both texts are joined into a new
// block, that block is set into lhs, and it is then freed here.
void ConcatInto(RValue* lhs, const RValue* rhs) {
  if (AppendInPlace(lhs, rhs)) return;
  const char* a = RValue_GetString(lhs);
  const char* b = RValue_GetString(rhs);
  char* joined = StrConcat(a, b);
  RValue_SetString(lhs, joined);
  MemoryManager::Free(joined);
}

// Unlike RValue_SetReal, these leave the flags word untouched. Only the payload and kind change,
// and the whole kind word is overwritten.
void SetInt64(RValue* v, int64_t i) {
  v->v64 = i;
  v->kind = VALUE_INT64;
}

void SetNumber(RValue* v, double d) {
  v->val = d;
  v->kind = VALUE_REAL;
}

typedef RValue* (*CompoundOp)(RValue*, const RValue*);

// The two-operand forms: the compound rule applied to a private copy.
RValue* Apply(CompoundOp op, RValue* result, const RValue* lhs, const RValue* rhs) {
  RValue work;
  RValue_Copy(&work, lhs);
  op(&work, rhs);
  RValue_Copy(result, &work);
  RValue_Release(&work);
  return result;
}

// This does not go through Apply, so the value's kind is kept. An int32 5 plus d = 2.7 adds
// TruncToInt32(2.7), which is 2, giving int32 7. A string reports an error and still leaves its
// copy in result. Arrays, undefined and other kinds come back as an unchanged copy.
RValue* AddNumber(RValue* result, const RValue* value, int32_t n, double d, bool isInt) {
  RValue_Copy(result, value);
  switch (RValue_Kind(result)) {
    case VALUE_INT32:
      result->v32 = WrapAdd32(result->v32, isInt ? n : TruncToInt32(d));
      break;
    case VALUE_INT64:
      result->v64 = WrapAdd64(result->v64, isInt ? int64_t(n) : TruncToInt64(d));
      break;
    case VALUE_REAL:
    case VALUE_BOOL:
      result->val += isInt ? double(n) : d;
      break;
    case VALUE_STRING:
      KWError("unable to add a number to string");
      break;
    default:
      break;
  }
  return result;
}

}  // namespace

// Both operands are rendered to new texts for the message, and the texts are freed after KWError.
void RValue_OperatorTypeError(const char* op, const RValue* lhs, const RValue* rhs) {
  char* left = RValue_ToNewText(lhs);
  char* right = RValue_ToNewText(rhs);
  KWError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left, int(RValue_Kind(lhs)), right,
          int(RValue_Kind(rhs)));
  MemoryManager::Free(left);
  MemoryManager::Free(right);
}

// A bool stays a bool: true += 1 gives a bool holding 2.0. Integer kinds keep their width, so an
// int32 plus a real 2.9 adds only 2.
RValue* RValue_AddAssign(RValue* lhs, const RValue* rhs) {
  switch (RValue_Kind(lhs)) {
    case VALUE_REAL:
    case VALUE_BOOL: lhs->val += RealOf(rhs); break;
    case VALUE_INT32: lhs->v32 = WrapAdd32(lhs->v32, RValue_ToInt32(Mutable(rhs))); break;
    case VALUE_INT64: lhs->v64 = WrapAdd64(lhs->v64, RValue_ToInt64(Mutable(rhs))); break;
    case VALUE_STRING:
      if (RValue_Kind(rhs) == VALUE_STRING) {
        ConcatInto(lhs, rhs);
      } else if (IsNumberKind(RValue_Kind(rhs))) {
        KWError("unable to add a number to string");
      } else {
        RValue_OperatorTypeError("+=", lhs, rhs);
      }
      break;
    default: RValue_OperatorTypeError("+=", lhs, rhs); break;
  }
  return lhs;
}

// There is no string case, so a string on the left is always a type error.
RValue* RValue_SubtractAssign(RValue* lhs, const RValue* rhs) {
  switch (RValue_Kind(lhs)) {
    case VALUE_REAL:
    case VALUE_BOOL: lhs->val -= RealOf(rhs); break;
    case VALUE_INT32: lhs->v32 = WrapSub32(lhs->v32, RValue_ToInt32(Mutable(rhs))); break;
    case VALUE_INT64: lhs->v64 = WrapSub64(lhs->v64, RValue_ToInt64(Mutable(rhs))); break;
    default: RValue_OperatorTypeError("-=", lhs, rhs); break;
  }
  return lhs;
}

// Unlike addition, multiplication can widen an int32. An int32 times an int64 becomes an int64. An
// int32 times any non-integer, such as 3 * 0.5, becomes a real 1.5.
RValue* RValue_MultiplyAssign(RValue* lhs, const RValue* rhs) {
  const uint32_t kr = RValue_Kind(rhs);
  switch (RValue_Kind(lhs)) {
    case VALUE_REAL:
    case VALUE_BOOL: lhs->val *= RealOf(rhs); break;
    case VALUE_INT32:
      if (kr == VALUE_INT32) {
        lhs->v32 = WrapMul32(lhs->v32, rhs->v32);
      } else if (kr == VALUE_INT64) {
        SetInt64(lhs, WrapMul64(lhs->v32, rhs->v64));
      } else {
        SetNumber(lhs, double(lhs->v32) * RValue_ToReal(Mutable(rhs)));
      }
      break;
    case VALUE_INT64:
      if (kr == VALUE_INT32 || kr == VALUE_INT64) {
        lhs->v64 = WrapMul64(lhs->v64, kr == VALUE_INT32 ? int64_t(rhs->v32) : rhs->v64);
      } else {
        SetNumber(lhs, double(lhs->v64) * RValue_ToReal(Mutable(rhs)));
      }
      break;
    default: RValue_OperatorTypeError("*=", lhs, rhs); break;
  }
  return lhs;
}

// Real and bool division follows IEEE rules, so dividing by zero gives infinity or NaN and reports
// nothing. The integer paths report a zero divisor or the single overflowing quotient through
// ReportDivision, and then leave lhs unchanged.
RValue* RValue_DivideAssign(RValue* lhs, const RValue* rhs) {
  const uint32_t kr = RValue_Kind(rhs);
  switch (RValue_Kind(lhs)) {
    case VALUE_REAL:
    case VALUE_BOOL: lhs->val /= RealOf(rhs); break;
    case VALUE_INT32:
      if (kr == VALUE_INT32) {
        int32_t q;
        if (IntDivResult r = Int32_Div(lhs->v32, rhs->v32, &q)) {
          ReportDivision(r);
        } else {
          lhs->v32 = q;
        }
      } else if (kr == VALUE_INT64) {
        int64_t q;
        if (IntDivResult r = Int64_Div(lhs->v32, rhs->v64, &q)) {
          ReportDivision(r);
        } else {
          SetInt64(lhs, q);
        }
      } else {
        // A non-integer divisor turns an int32 into a real: 7 / 2.0 gives 3.5.
        SetNumber(lhs, double(lhs->v32) / RValue_ToReal(Mutable(rhs)));
      }
      break;
    case VALUE_INT64:
      if (kr == VALUE_INT32 || kr == VALUE_INT64) {
        int64_t q;
        if (IntDivResult r = Int64_Div(lhs->v64, kr == VALUE_INT32 ? int64_t(rhs->v32) : rhs->v64, &q)) {
          ReportDivision(r);
        } else {
          lhs->v64 = q;
        }
      } else {
        SetNumber(lhs, double(lhs->v64) / RValue_ToReal(Mutable(rhs)));
      }
      break;
    default: RValue_OperatorTypeError("/=", lhs, rhs); break;
  }
  return lhs;
}

RValue* RValue_Add(RValue* result, const RValue* lhs, const RValue* rhs) { return Apply(RValue_AddAssign, result, lhs, rhs); }
RValue* RValue_Subtract(RValue* result, const RValue* lhs, const RValue* rhs) { return Apply(RValue_SubtractAssign, result, lhs, rhs); }
RValue* RValue_Multiply(RValue* result, const RValue* lhs, const RValue* rhs) { return Apply(RValue_MultiplyAssign, result, lhs, rhs); }
RValue* RValue_Divide(RValue* result, const RValue* lhs, const RValue* rhs) { return Apply(RValue_DivideAssign, result, lhs, rhs); }

// These two keep the value's own kind. The forms below build a real right operand, so under the
// multiply rule an int32 4 times 3 becomes a real 12.
RValue* RValue_AddInt(RValue* result, const RValue* value, int32_t n) { return AddNumber(result, value, n, 0.0, true); }
RValue* RValue_AddDouble(RValue* result, const RValue* value, double d) { return AddNumber(result, value, 0, d, false); }

RValue* RValue_SubtractInt(RValue* result, const RValue* value, int32_t n) {
  RValue rhs = RValue_Real(n);
  return Apply(RValue_SubtractAssign, result, value, &rhs);
}
RValue* RValue_SubtractDouble(RValue* result, const RValue* value, double d) {
  RValue rhs = RValue_Real(d);
  return Apply(RValue_SubtractAssign, result, value, &rhs);
}
// Because n arrives as a real, an int32 or int64 value gives a real result here.
RValue* RValue_MultiplyInt(RValue* result, const RValue* value, int32_t n) {
  RValue rhs = RValue_Real(n);
  return Apply(RValue_MultiplyAssign, result, value, &rhs);
}
RValue* RValue_MultiplyDouble(RValue* result, const RValue* value, double d) {
  RValue rhs = RValue_Real(d);
  return Apply(RValue_MultiplyAssign, result, value, &rhs);
}
RValue* RValue_DivideDouble(RValue* result, const RValue* value, double d) {
  RValue rhs = RValue_Real(d);
  return Apply(RValue_DivideAssign, result, value, &rhs);
}

// The left operand is a real built from n, so the result is always real-valued. For example,
// IntPlus(1, "2") parses "2" with atof and gives 3.0.
RValue* RValue_IntPlus(RValue* result, int32_t n, const RValue* value) {
  RValue lhs = RValue_Real(n);
  return Apply(RValue_AddAssign, result, &lhs, value);
}
RValue* RValue_DoublePlus(RValue* result, double d, const RValue* value) {
  RValue lhs = RValue_Real(d);
  return Apply(RValue_AddAssign, result, &lhs, value);
}
RValue* RValue_IntMinus(RValue* result, int32_t n, const RValue* value) {
  RValue lhs = RValue_Real(n);
  return Apply(RValue_SubtractAssign, result, &lhs, value);
}
RValue* RValue_DoubleMinus(RValue* result, double d, const RValue* value) {
  RValue lhs = RValue_Real(d);
  return Apply(RValue_SubtractAssign, result, &lhs, value);
}
RValue* RValue_IntTimes(RValue* result, int32_t n, const RValue* value) {
  RValue lhs = RValue_Real(n);
  return Apply(RValue_MultiplyAssign, result, &lhs, value);
}
