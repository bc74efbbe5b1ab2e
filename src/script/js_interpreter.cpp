// The runtime's side of the bytecode interpreter: the script-object forms of
// the operators, member and element access of the object scopes, delete,
// calls of function values, and the exception hand-over between throws and
// the interpreter's try statements.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/number_text.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/gc.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

// The NaN the script operators give for a failed number (all bits but the
// sign set).
double OperatorNaN() {
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

void SetReal(RValue* out, double d) {
  RValue_Release(out);
  *out = RValue_Real(d);
}

void SetBool(RValue* out, bool b) {
  RValue_Release(out);
  *out = RValue_Bool(b);
}

// ToNumber into d: 0 done; 1 (a TypeError with message raised) or 2 (an
// exception pending) otherwise.
int32_t Number(const RValue* v, double* d, const char* message) {
  // n starts undefined so the release below is sound even when the conversion writes nothing, and
  // when n is not a real, d gets the operator NaN, so a caller that reads d after a failure sees
  // NaN, never stale bits; the status returned is 0 (JS_OK) on success.
  RValue n;
  RValue_SetUndefined(&n);
  const int32_t status = JS_ToNumber(&n, v);
  *d = RValue_Kind(&n) == VALUE_REAL ? n.val : OperatorNaN();
  RValue_Release(&n);
  // Only the cannot-convert status raises the TypeError here; any other failing status is handed
  // back unchanged, with its exception already pending.
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError(message);
  return status;
}

// Wraps modulo 2^32 the way the script ToInt32 does: 4294967297.7 truncates to 4294967297, fmod
// leaves 1, giving 1; -1 gives m = -1, u = 4294967295, and the casts give -1 again. NaN and both
// infinities give 0.
int32_t ToInt32Of(double d) {
  if (!std::isfinite(d)) return 0;
  const double m = std::fmod(std::trunc(d), 4294967296.0);
  const double u = m < 0 ? m + 4294967296.0 : m;
  return int32_t(uint32_t(u));
}

// NaN becomes 0 and every other value loses its fraction toward zero; infinities pass through, and
// ToInt32Of then maps them to 0.
double IntegerOf(double d) { return std::isnan(d) ? 0.0 : std::trunc(d); }

// VALUE_UNSET is the mark of a lookup that found nothing, kept apart from undefined; each operator
// below turns it into a ReferenceError instead of computing with it.
bool Unset(const RValue* v) { return RValue_Kind(v) == VALUE_UNSET; }

// Both sides set, or the ReferenceError of the side that is not.
bool BothSet(const RValue* left, const RValue* right, const char* leftMessage, const char* rightMessage) {
  // The left side is checked first, so when both are unset only the left message is raised.
  if (Unset(left)) {
    JS_ThrowReferenceError(leftMessage);
    return false;
  }
  if (Unset(right)) {
    JS_ThrowReferenceError(rightMessage);
    return false;
  }
  return true;
}

// The script addition (mode 1): joins texts when either primitive is one.
bool Add(const RValue* left, const RValue* right, RValue* out) {
  if (!BothSet(left, right, "could not find variable before '+' operator", "could not find variable after '+' operator"))
    return false;
  RValue lp, rp;
  RValue_SetUndefined(&lp);
  RValue_SetUndefined(&rp);
  bool ok = false;
  // Both sides become primitives before the text test, so an object whose primitive is a text
  // still joins; the right side is converted only when the left one succeeded, so at most one
  // error is raised.
  int32_t status = F_JS_ToPrimitive(&lp, left, 0);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
  if (status == JS_OK) {
    status = F_JS_ToPrimitive(&rp, right, 0);
    if (status == JS_CANNOT_CONVERT)
      JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
  }
  if (status == JS_OK) {
    if (RValue_Kind(&lp) == VALUE_STRING || RValue_Kind(&rp) == VALUE_STRING) {
      RValue ls, rs;
      RValue_SetUndefined(&ls);
      RValue_SetUndefined(&rs);
      // If either primitive fails to become text, ok stays false and out is left as it was.
      if (JS_ToString(&ls, &lp) == JS_OK && JS_ToString(&rs, &rp) == JS_OK) {
        // By the texts' stored lengths, as the interpreter's own joining
        // of two texts counts them.
        const RefString* ra = ls.pRefString;
        const RefString* rb = rs.pRefString;
        // A missing RefString or a null text counts as empty with length zero, so the copies below
        // never read through a null pointer.
        const char* a = ra && ra->text ? ra->text : "";
        const char* b = rb && rb->text ? rb->text : "";
        const size_t la = ra && ra->text ? size_t(ra->length) : 0, lb = rb && rb->text ? size_t(rb->length) : 0;
        // The sum is checked in 64 bits before it becomes the int32 size, so two long texts raise
        // a RangeError rather than wrapping to a negative length.
        if (int64_t(la + lb) > JS_MAX_STRING_BYTES) {
          JS_ThrowRangeError("Invalid string length");
        } else {
          // For "ab" and "cde", la is 2 and lb is 3: the copies land at offsets 0 and 2 and the
          // terminating zero goes at index 5.
          auto* r = new RefString(int32_t(la + lb));
          std::memcpy(r->text, a, la);
          std::memcpy(r->text + la, b, lb);
          r->text[la + lb] = 0;
          // out is released only once the joined text exists, so a failed join or a RangeError
          // leaves out untouched.
          RValue_Release(out);
          out->pRefString = r;
          out->flags = 0;
          out->kind = VALUE_STRING;
          ok = true;
        }
      }
      RValue_Release(&ls);
      RValue_Release(&rs);
    } else {
      // Neither primitive is a text, so both are added as numbers, left converted before right.
      double a = 0, b = 0;
      if (Number(&lp, &a, "Could not convert left-hand-side of add operator to a number") == JS_OK &&
          Number(&rp, &b, "Could not convert right-hand-side of add operator to a number") == JS_OK) {
        SetReal(out, a + b);
        ok = true;
      }
    }
  }
  // Both primitives are released on every path, success or failure, since each may hold a counted
  // text or object.
  RValue_Release(&lp);
  RValue_Release(&rp);
  return ok;
}

// The two sides as numbers (left first), or the errors of the operator.
struct NumericMessages {
  const char* leftUnset;
  const char* rightUnset;
  const char* leftType;
  const char* rightType;
};

// Short-circuits in order: the unset check, then the left conversion, then the right; the first
// failure stops the rest and its error stands.
bool Numbers(const RValue* left, const RValue* right, const NumericMessages& m, double* a, double* b) {
  return BothSet(left, right, m.leftUnset, m.rightUnset) && Number(left, a, m.leftType) == JS_OK &&
         Number(right, b, m.rightType) == JS_OK;
}

// Script % on top of fmod: a NaN operand, an infinite dividend or a zero divisor give NaN; an
// infinite divisor or a zero dividend return the dividend unchanged, keeping -0; 7 % -3 gives
// fmod's 1, which takes the dividend's sign.
double ScriptRemainder(double n, double d) {
  if (std::isnan(n) || std::isnan(d) || std::isinf(n) || d == 0.0) return OperatorNaN();
  if (std::isinf(d) || n == 0.0) return n;
  return std::fmod(n, d);
}

bool Binary(int32_t slot, uint32_t word, const RValue* left, const RValue* right, RValue* out) {
  // Bits 8 to 11 of word; in Binary only slot 12 reads them, where mode 1 takes the text-joining
  // Add and any other mode adds as numbers.
  const int32_t mode = int32_t((word >> 8) & 0xF);
  double a = 0, b = 0;
  switch (slot) {
    case 12:  // add
      if (mode == 1) return Add(left, right, out);
      if (!Numbers(left, right,
                   {"could not find variable before '+'", "could not find variable after '+'",
                    "Could not convert left-hand-side of add operator to a number # 2",
                    "Could not convert right-hand-side of add operator to a number # 2"},
                   &a, &b))
        return false;
      SetReal(out, a + b);
      return true;
    case 13:
      if (!Numbers(left, right,
                   {"could not find variable before '-'", "could not find variable after '-'",
                    "Could not convert left-hand-side of subtraction operator to a number",
                    "Could not convert right-hand-side of subtraction operator to a number"},
                   &a, &b))
        return false;
      SetReal(out, a - b);
      return true;
    case 8:
      if (!Numbers(left, right,
                   {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                    "Could not convert left-hand-side of '*' operator to a number",
                    "Could not convert right-hand-side of '*' operator to a number"},
                   &a, &b))
        return false;
      SetReal(out, a * b);
      return true;
    case 9:
      if (!Numbers(left, right,
                   {"could not find lhs variable on div", "could not find lhs variable on div",
                    "Could not convert left-hand-side of '/' operator to a number",
                    "Could not convert right-hand-side of '/' operator to a number"},
                   &a, &b))
        return false;
      SetReal(out, a / b);
      return true;
    case 11:
      if (!Numbers(left, right,
                   {"could not find lhs variable on mod", "could not find lhs variable on mod",
                    "Could not convert left-hand-side of '%' operator to a number",
                    "Could not convert right-hand-side of '%' operator to a number"},
                   &a, &b))
        return false;
      SetReal(out, ScriptRemainder(a, b));
      return true;
    // The four integer operators share one path and differ only in their messages and the final
    // bit operation; the message tables are static and built once.
    case 14: case 15: case 16: case 19: {
      static const NumericMessages kAnd = {"could not find variable before '&'", "could not find variable after '&'",
                                           "Could not convert left-hand-side of '&' operator to a number",
                                           "Could not convert right-hand-side of '&' operator to a number"};
      static const NumericMessages kOr = {"could not find variable before '|'", "could not find variable after '|'",
                                          "DoOr - could not convert lhs expr to a number",
                                          "DoOr - could not convert rhs expr to a number"};
      static const NumericMessages kXor = {"could not find variable before '^'", "could not find variable after '^'",
                                           "DoXor - could not convert lhs expr to a number",
                                           "DoXor - could not convert rhs expr to a number"};
      static const NumericMessages kShl = {"could not find variable before '<<'", "could not find variable after '<<'",
                                           "Could not convert left-hand-side of '<<' operator to a number",
                                           "Could not convert right-hand-side of '<<' operator to a number"};
      const NumericMessages& m = slot == 14 ? kAnd : slot == 15 ? kOr : slot == 16 ? kXor : kShl;
      if (!Numbers(left, right, m, &a, &b)) return false;
      // Both sides go through ToInt32Of first: 5.7 & 3 is 5 & 3, giving 1.
      const int32_t x = ToInt32Of(a), y = ToInt32Of(b);
      int32_t r = 0;
      switch (slot) {
        case 14: r = x & y; break;
        case 15: r = x | y; break;
        case 16: r = x ^ y; break;
        // The count keeps its low five bits and the shift is done unsigned, so moving a bit into
        // the sign is defined: 1 << 33 shifts by 1 and gives 2, and 1 << 31 gives INT32_MIN.
        default: r = int32_t(uint32_t(x) << (uint32_t(y) & 31)); break;
      }
      SetReal(out, double(r));
      return true;
    }
    case 20: {
      if (!Numbers(left, right,
                   {"could not find variable before '>>'", "could not find variable after '>>'",
                    "Could not convert left-hand-side of '>>' operator to a number",
                    "Could not convert right-hand-side of '>>' operator to a number"},
                   &a, &b))
        return false;
      // The count is masked to five bits here too; bit 0x8000 of word picks the unsigned form,
      // where -1 shifted by 0 reads as 4294967295, while the signed form keeps it -1.
      const uint32_t count = uint32_t(ToInt32Of(IntegerOf(b))) & 31;
      if (word & 0x8000u) {
        const uint32_t x = uint32_t(ToInt32Of(IntegerOf(a)));
        SetReal(out, double(x >> count));
      } else {
        SetReal(out, double(ToInt32Of(a) >> count));
      }
      return true;
    }
    // Any slot not handled above throws rather than leaving out unset.
    default: JS_ThrowTypeError("NoMessage"); return false;
  }
}

bool Unary(int32_t slot, uint32_t word, const RValue* x, RValue* out) {
  // Both the negation and the not forms branch on the same mode bits of word.
  const int32_t mode = int32_t((word >> 8) & 0xF);
  if (slot == 17) {  // neg
    if (Unset(x)) {
      JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
      return false;
    }
    double n = 0;
    if (Number(x, &n, "Unary - could not convert expr to a number") != JS_OK) return false;
    // With mode 1 the number is negated, a NaN coming back as the operator NaN; with any other
    // mode the converted number is returned as it is.
    SetReal(out, mode == 1 ? (std::isnan(n) ? OperatorNaN() : -n) : n);
    return true;
  }
  // not
  if (mode == 1) {
    if (Unset(x)) {
      JS_ThrowReferenceError("could not find lhs variable in logical not");
      return false;
    }
    SetBool(out, !JS_ToBoolean(x));
    return true;
  }
  if (Unset(x)) {
    JS_ThrowReferenceError("could not find lhs variable in binary not");
    return false;
  }
  double n = 0;
  if (Number(x, &n, "Unary ~ could not convert expr to a number") != JS_OK) return false;
  SetReal(out, double(~ToInt32Of(n)));
  return true;
}

bool Compare(int32_t kind, const RValue* left, const RValue* right, RValue* out) {
  // Kinds 7 and 10 compare left against right, and 8 and 9 compare with the sides swapped; 7 and 8
  // return the less-than answer and 9 and 10 its negation, so 7 is <, 8 is >, 9 is <= and 10 is
  // >=, and an undefined answer (a NaN side) gives false for all four.
  if (kind >= 7 && kind <= 10) {
    if (Unset(left) || Unset(right)) {
      JS_ThrowReferenceError("could not find lhs variable on assignment");
      return false;
    }
    RValue r;
    RValue_SetUndefined(&r);
    const int32_t status = (kind == 7 || kind == 10) ? JS_AbstractRelationalCompare(&r, left, right, true)
                                                     : JS_AbstractRelationalCompare(&r, right, left, false);
    if (status != JS_OK) {
      RValue_Release(&r);
      return false;
    }
    const bool undefined = RValue_Kind(&r) == VALUE_UNDEFINED;
    const bool less = !undefined && r.val != 0.0;
    SetBool(out, undefined ? false : (kind == 7 || kind == 8) ? less : !less);
    return true;
  }
  // The key is read as text and looked up on the right object; any answer other than unset, a
  // property holding undefined included, counts as present.
  if (kind == 11) {
    if (!BothSet(left, right, "could not find variable before 'in'", "could not find variable after 'in'")) return false;
    if (!JS_IsObject(right)) {
      JS_ThrowTypeError("right-hand side of in operator must be an object");
      return false;
    }
    RValue key;
    RValue_SetUndefined(&key);
    const int32_t status = JS_ToString(&key, left);
    if (status != JS_OK) {
      if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
      RValue_Release(&key);
      return false;
    }
    RValue found = JS_Unset();
    JS_GetProperty(right->pObj, &found, RValue_GetString(&key));
    RValue_Release(&key);
    SetBool(out, RValue_Kind(&found) != VALUE_UNSET);
    return true;
  }
  if (kind == 12 || kind == 13) {
    if (!BothSet(left, right, "could not find variable before comparison", "could not find variable after comparison"))
      return false;
    // The equality writes only the payload: the kind is prepared here.
    RValue r = RValue_Real(0.0);
    if (JS_AbstractEquals(&r, left, right) != JS_OK) return false;
    const bool equal = r.val != 0.0;
    SetBool(out, kind == 12 ? equal : !equal);
    return true;
  }
  // Every remaining kind lands here: 14 gives strict equality and any other kind its negation.
  if (!BothSet(left, right, "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"))
    return false;
  const bool same = JS_StrictEquals(left, right);
  SetBool(out, kind == 14 ? same : !same);
  return true;
}

bool Convert(uint32_t word, const RValue* x, RValue* out) {
  if (Unset(x)) {
    JS_ThrowReferenceError("could not find lhs variable on conv");
    return false;
  }
  // Bit 0x100 of word picks ToBoolean; otherwise the value is converted to a number.
  if (word & 0x100u) {
    SetBool(out, JS_ToBoolean(x));
    return true;
  }
  double n = 0;
  if (Number(x, &n, "DoConv - could not convert expr to a number") != JS_OK) return false;
  SetReal(out, n);
  return true;
}

// The object a member access reads: object and pointer values as they
// are, other primitives as their wrappers; errors for unset and undefined.
bool ObjectFor(const RValue* value, const VMAccessText& message, RValue* holder, KWObjectBase** object) {
  // An object or pointer value with a non-null pObj is used directly and holder stays undefined;
  // the caller releases holder in every case.
  const uint32_t kind = RValue_Kind(value);
  if ((kind == VALUE_OBJECT || kind == VALUE_PTR) && value->pObj) {
    *object = value->pObj;
    return true;
  }
  if (kind == VALUE_UNSET) {
    JS_ThrowReferenceError(message.Text());
    return false;
  }
  // The short circuit keeps F_JS_ToObject from running for undefined and null, which take the
  // caller's message; any other conversion failure takes the generic one.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || F_JS_ToObject(holder, value) != JS_OK ||
      !JS_IsObject(holder)) {
    JS_ThrowTypeError(kind == VALUE_UNDEFINED || kind == VALUE_NULL ? message.Text() : "unable to convert to object");
    return false;
  }
  *object = holder->pObj;
  return true;
}

// What a member read gives for the data property found: its own copy,
// undefined when there was none.
RValue DataRead(const RValue& found) {
  RValue got;
  RValue_SetUndefined(&got);
  const uint32_t kind = RValue_Kind(&found);
  // Counted kinds are copied through RValue_Copy and then take the property's flags, so the
  // attribute bits ride along with the copy.
  if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) {
    RValue_Copy(&got, &found);
    got.flags = found.flags;
  } else if (kind != VALUE_UNSET) {
    got = found;  // nothing counted or owned: the copy is the bits
  }
  return got;
}

bool GetMember(const RValue* value, const char* name, const VMAccessText& message, RValue* out) {
  // A text's length is its wrapper's own, unwritable property: counted
  // straight from the text rather than through a wrapper that holds one
  // property per character.
  if (RValue_Kind(value) == VALUE_STRING && std::strcmp(name, "length") == 0) {
    const int32_t units = JS_Utf16Length(RValue_GetString(value));
    // out is released before the length replaces it, so a previous text or object in out is not
    // leaked.
    RValue_Release(out);
    RValue_SetReal(out, units);
    return true;
  }
  RValue holder;
  RValue_SetUndefined(&holder);
  KWObjectBase* object = nullptr;
  if (!ObjectFor(value, message, &holder, &object)) return false;
  // A data property of an ordinary object is read without running
  // anything that could collect: the object needs no guard.
  RValue found;
  // The fast path: a data property found on the chain is copied out, and the wrapper in holder is
  // released because nothing reads it again.
  if (JS_FindOnGenericChain(object, name, &found) && !JS_IsAccessorPair(&found)) {
    RValue_Release(&holder);
    RValue_Release(out);
    *out = DataRead(found);
    return true;
  }
  // Past the fast path an accessor may run script, so the object, possibly a wrapper held only by
  // holder, is kept on the context stack for the whole call.
  ContextGuard keep(object);
  RValue got = JS_Unset();
  const int32_t status = JS_GetPropertyCall(object, &got, name);
  RValue_Release(&holder);
  if (status != JS_OK) {
    RValue_Release(&got);
    return false;
  }
  RValue_Release(out);
  // An unset answer after the full lookup means no such property, which a member read gives as
  // undefined.
  if (RValue_Kind(&got) == VALUE_UNSET) RValue_SetUndefined(out);
  else *out = got;
  return true;
}

bool SetMember(const RValue* value, const char* name, const VMAccessText& message, const RValue* v) {
  const uint32_t kind = RValue_Kind(value);
  // No wrapper is made for a write: a member assignment on a text, number or other primitive
  // raises the TypeError instead.
  if ((kind != VALUE_OBJECT && kind != VALUE_PTR) || !value->pObj) {
    JS_ThrowTypeError(message.Text());
    return false;
  }
  // A bitwise copy of v with its flags replaced by JS_ATTR_ALL, so the flags v carried are never
  // stored.
  RValue stored = *v;
  stored.flags = JS_ATTR_ALL;
  JS_Put(value->pObj, &stored, name, false);
  // JS_Put reports failure only through the unwinding flag, so success is read from that flag.
  return !g_JSException.unwinding;
}

// The plain cases of GetMember and SetMember on an object, with the name
// resolved to its slot by the interpreter.
bool GetMemberSlot(KWObjectBase* object, int32_t slot, RValue* out) {
  RValue found;
  // false here only tells the interpreter to take the named path; nothing is thrown for a miss or
  // an accessor.
  if (!JS_FindOnGenericChainSlot(object, slot, &found) || JS_IsAccessorPair(&found)) return false;
  *out = DataRead(found);
  return true;
}

bool SetMemberSlot(KWObjectBase* object, int32_t slot, const RValue* v) {
  RValue stored = *v;
  stored.flags = JS_ATTR_ALL;
  return JS_PutOwnDataSlot(object, &stored, slot);
}

// The text of an element key ("3" for the number 3).
bool KeyText(const RValue* key, RValue* text) {
  // A status other than cannot-convert that is not JS_OK leaves its own pending exception and no
  // TypeError is added.
  const int32_t status = JS_ToString(text, key);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("could not convert array-style access key to a string");
  return status == JS_OK;
}

bool GetIndexed(const RValue* container, const RValue* key, const VMAccessText& message, RValue* out) {
  if (RValue_Kind(container) == VALUE_ARRAY) {
    RValue_Release(out);
    RValue_SetUndefined(out);
    // The key becomes an int32 with 0 as the fallback; an element the array cannot give, or an
    // unset one, reads as undefined, never an error.
    const int32_t i = KWGetInt32(key, 0);
    if (!Array_GetElement(out, const_cast<RValue*>(container), i) || RValue_Kind(out) == VALUE_UNSET)
      RValue_SetUndefined(out);
    return true;
  }
  RValue text;
  RValue_SetUndefined(&text);
  if (!KeyText(key, &text)) return false;
  const bool ok = GetMember(container, RValue_GetString(&text), message, out);
  RValue_Release(&text);
  return ok;
}

bool SetIndexed(const RValue* container, const RValue* key, const VMAccessText& message, const RValue* v) {
  if (RValue_Kind(container) == VALUE_ARRAY) {
    // Arrays are written through the element setter with the const cast away; this path reports no
    // failure and always returns true.
    Array_SetElement(const_cast<RValue*>(container), v, KWGetInt32(key, 0));
    return true;
  }
  // Unlike reads, element writes on primitives never wrap them: anything that is not an object
  // raises the TypeError.
  if (!JS_IsObject(container)) {
    JS_ThrowTypeError(message.Text());
    return false;
  }
  RValue text;
  RValue_SetUndefined(&text);
  if (!KeyText(key, &text)) return false;
  const bool ok = SetMember(container, RValue_GetString(&text), message, v);
  RValue_Release(&text);
  return ok;
}

bool DeleteMember(const RValue* value, const RValue* key, RValue* out) {
  RValue holder;
  RValue_SetUndefined(&holder);
  KWObjectBase* object = nullptr;
  if (!ObjectFor(value, VMAccessText("Cannot find variable to delete"), &holder, &object)) return false;
  RValue text;
  RValue_SetUndefined(&text);
  bool ok = KeyText(key, &text);
  if (ok) {
    RValue answer;
    RValue_SetUndefined(&answer);
    JS_DeletePropertyNearest(object, &answer, RValue_GetString(&text), false);
    ok = !g_JSException.unwinding;
    // The delete reads as true unless the deleter answered with a bool, whose value is then used;
    // a failed delete with an exception returns false before out is touched.
    if (ok) SetBool(out, RValue_Kind(&answer) == VALUE_BOOL ? answer.val != 0.0 : true);
    RValue_Release(&answer);
  }
  RValue_Release(&text);
  RValue_Release(&holder);
  return ok;
}

bool ResolveAccessor(KWObjectBase* self, RValue* value) {
  // A plain value is left as it is; an accessor pair is moved aside and replaced by what its
  // getter returns with self as the receiver.
  if (!JS_IsAccessorPair(value)) return true;
  RValue pair = *value;
  RValue_SetUndefined(value);
  const int32_t status = JS_CallGetter(self, value, &pair);
  // The pair is released only after the getter has run, so it stays alive for the whole call.
  RValue_Release(&pair);
  return status == JS_OK;
}

bool ToObject(const RValue* value, RValue* out) { return F_JS_ToObject(out, value) == JS_OK && JS_IsObject(out); }

CCode* FunctionCode(KWObjectBase* function, bool* ownFunction) {
  // ownFunction, when asked for, tells whether the object is a script function at all; a function
  // without code and without a script gives nullptr too.
  JSFunction* f = JS_AsFunction(function);
  if (ownFunction) *ownFunction = f != nullptr;
  if (!f) return nullptr;
  if (f->code) return static_cast<CCode*>(f->code);
  return f->script ? static_cast<CScript*>(f->script)->GetCode() : nullptr;
}

// A function's "length" is given when it is made and can be neither
// changed nor deleted, so its own cell is read straight when it holds a
// number; the slot of the name is looked up again only when the name
// tables change, not on every call.
double DeclaredLength(KWObjectBase* function) {
  // The cached slot is shared by every function and refreshed only when the instance names version
  // moves, so a name table change is seen on the next call.
  static uint32_t s_version = 0;
  static int32_t s_slot = -1;
  const uint32_t version = Variable_InstanceNamesVersion();
  if (s_slot < 0 || s_version != version) {
    s_slot = Variable_FindInstanceName("length");
    s_version = version;
  }
  // The global object never takes the own-cell path; a cell that holds anything but a real falls
  // back to the full lookup, and a missing or non-number length gives 0.
  const bool ownNames = function->slotMap && function != g_GlobalObject;
  if (const RValue* cell = ownNames && s_slot >= 0 ? function->FindMapSlot(s_slot) : nullptr)
    if (cell->kind == VALUE_REAL) return cell->val;
  RValue length;
  RValue_SetUndefined(&length);
  JS_GetProperty(function, &length, "length");
  const double declared = RValue_Kind(&length) == VALUE_REAL ? length.val : 0.0;
  RValue_Release(&length);
  return declared;
}

void MakeArguments(RValue* out, KWObjectBase* function, int32_t argc, RValue* args) {
  JS_CreateArgumentsObject(out, function, argc, args, false);
}

void TakeCaught(RValue* out) {
  RValue_Release(out);
  // The caught value is copied out and the unwinding flag cleared, so the interpreter's catch
  // block then runs as ordinary code.
  RValue_Copy(out, &g_JSException.value);
  g_JSException.unwinding = false;
}

bool UnwindToInterpreter() {
  // The flag is raised only when the VM found a handler; on false it is left as it was.
  if (!VM_UnwindToHandler()) return false;
  g_JSException.unwinding = true;
  return true;
}

void TryHook(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The arguments are the catch and finally offsets, each -1 when not given; argc itself is passed
  // through to the VM.
  const int32_t catchOffset = argc > 0 ? KWGetInt32(args, 0) : -1;
  const int32_t finallyOffset = argc > 1 ? KWGetInt32(args, 1) : -1;
  VM_TryHook(catchOffset, finallyOffset, argc);
}

void TryUnhook(RValue*, CInstance*, CInstance*, int32_t, RValue*) { VM_TryUnhook(); }

// A script function called from native code: a run of its own, with this
// as self and a locals object whose scope link is the function's scope.
int32_t RunScriptFunction(KWObjectBase* function, RValue* result, KWObjectBase* thisObject, int32_t argc,
                          RValue* args) {
  CCode* code = FunctionCode(function, nullptr);
  // A function without bytecode returns JS_OK at once, with result left untouched.
  if (!code || !code->bytecode) return JS_OK;
  JSFunction* f = JS_AsFunction(function);
  // Three bits taken from the top of argsCount: 4 skips the locals object, 1 builds an arguments
  // object, and 2 keeps the locals object from being recycled after the run; argsCount 0x6000
  // gives 3, so locals are made, arguments built and locals kept.
  const int32_t flags = (code->bytecode->argsCount >> 13) & 7;
  KWObjectBase* locals = nullptr;
  if (!(flags & 4)) {
    // The code's own locals count wins when it is positive; otherwise the bytecode's count is
    // used.
    locals = NewLocalsObject(code->localsCount > 0 ? code->localsCount : code->bytecode->localsCount);
    // The scope link is set only when bound1 holds an object; otherwise it is left as the new
    // object has it.
    if (JS_IsObject(&f->bound1)) locals->scopeNext = f->bound1.pObj;
  }
  ContextGuard keepLocals(locals);
  RValue arguments;
  RValue_SetUndefined(&arguments);
  if (flags & 1) JS_CreateArgumentsObject(&arguments, function, argc, args, false);
  CInstance* self = JS_AsInstance(thisObject);
  // The instance made from thisObject serves as both instance arguments, and the arguments pointer
  // is null unless bit 1 built one.
  VM_Execute(code, self, self, result, locals, argc, args, JS_IsObject(&arguments) ? arguments.pObj : nullptr);
  RValue_Release(&arguments);
  if (locals && !(flags & 2)) locals->Recycle();
  // The run's outcome is read from the shared unwinding flag, not from VM_Execute.
  return g_JSException.unwinding ? JS_EXCEPTION : JS_OK;
}

}  // namespace

void JS_InstallInterpreterHooks() {
  // Every entry of the shared hook table and the unwind globals is filled, and g_VMUnwinding
  // points at the exception flag, so the VM and these hooks read and write one flag.
  VMScriptObjectHooks& h = g_VMScriptObjects;
  h.binary = Binary;
  h.unary = Unary;
  h.compare = Compare;
  h.convert = Convert;
  h.maxTextBytes = JS_MAX_STRING_BYTES;
  h.getMember = GetMember;
  h.setMember = SetMember;
  h.getIndexed = GetIndexed;
  h.setIndexed = SetIndexed;
  h.deleteMember = DeleteMember;
  h.resolveAccessor = ResolveAccessor;
  h.toObject = ToObject;
  h.functionCode = FunctionCode;
  h.declaredLength = DeclaredLength;
  h.callFunction = JS_CallFunction;
  h.makeArguments = MakeArguments;
  h.takeCaught = TakeCaught;
  h.throwReferenceError = JS_ThrowReferenceError;
  h.throwTypeError = JS_ThrowTypeError;
  h.selfBuiltin = F_JS_This;
  h.getMemberSlot = GetMemberSlot;
  h.setMemberSlot = SetMemberSlot;
  g_VMUnwinding = &g_JSException.unwinding;
  g_JSUnwindHook = UnwindToInterpreter;
  g_JSTryHook = TryHook;
  g_JSTryUnhook = TryUnhook;
  g_JSScriptRunner = RunScriptFunction;
}

void JS_RemoveInterpreterHooks() {
  static const bool kNeverUnwinding = false;
  // The table goes back to its default, and the unwinding pointer moves to a static false that
  // lives for the whole program, so the VM can still read it and never sees an unwind.
  g_VMScriptObjects = VMScriptObjectHooks{};
  g_VMUnwinding = &kNeverUnwinding;
  g_JSUnwindHook = nullptr;
  g_JSTryHook = nullptr;
  g_JSTryUnhook = nullptr;
  g_JSScriptRunner = nullptr;
}
