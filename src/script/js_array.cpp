// Arrays: the layout (an element store and a length accessor), the Array
// constructor and the members of the Array prototype.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "object/gc.h"
#include "script/js.h"

namespace {

// The decimal text of an index, used as the property name of that element; 16 bytes hold the ten
// digits of any uint32_t plus the terminator.
struct IndexName {
  char text[16];
  explicit IndexName(uint32_t i) { std::snprintf(text, sizeof text, "%u", i); }
};

// ---- generic reading (any array-like this) ----

bool GenericLength(KWObjectBase* o, uint32_t* length) {
  // Reads "length" through getters and converts it with JS_ToUint32. It answers false when the
  // getter threw or the conversion failed, and the caller then stops with the error left as it is.
  RValue v = JS_Unset();
  if (JS_GetPropertyCall(o, &v, "length") == JS_EXCEPTION) return false;
  RValue n = RValue_Real(0);
  const int32_t status = JS_ToUint32(&n, &v);
  RValue_Release(&v);
  if (status != JS_OK) return false;
  *length = uint32_t(n.val);
  return true;
}

// Uses the plain read, which gives a view, so nothing is released. Unset means no object on the
// chain has the element, which is how holes are told apart from stored undefined values.
bool Present(KWObjectBase* o, uint32_t k) {
  RValue v = JS_Unset();
  JS_GetProperty(o, &v, IndexName(k).text);
  return RValue_Kind(&v) != VALUE_UNSET;
}

// Element k with a reference of its own (undefined for a hole).
bool ReadElement(KWObjectBase* o, uint32_t k, RValue* out) {
  RValue v = JS_Unset();
  if (JS_GetPropertyCall(o, &v, IndexName(k).text) == JS_EXCEPTION) return false;
  RValue_Release(out);
  if (RValue_Kind(&v) == VALUE_UNSET)
    RValue_SetUndefined(out);
  else
    *out = v;
  out->flags = 0;
  return true;
}

// Uses a non-throwing put, so a refused store is skipped silently.
void PutElement(KWObjectBase* o, uint32_t k, const RValue* v) { JS_Put(o, v, IndexName(k).text, false); }

void DeleteElement(KWObjectBase* o, uint32_t k) {
  RValue r;
  RValue_SetUndefined(&r);
  // Strict delete, with its result discarded.
  JS_DeletePropertyNearest(o, &r, IndexName(k).text, true);
}

// Stores through JS_Put so that a real array reaches its length setter and trims or grows its
// store.
void PutLength(KWObjectBase* o, double length) {
  const RValue v = RValue_Real(length);
  JS_Put(o, &v, "length", false);
}

// Goes by class name alone, so the Array prototype (class "[[Array]]") does not count as an array.
bool IsArrayObject(const KWObjectBase* o) { return o && o->className && std::strcmp(o->className, "Array") == 0; }

// The element store of this for the store-reading members; null for any
// other this (treated as an empty array).
KWObjectBase* StoreOf(CInstance* self) {
  KWObjectBase* o = JS_SelfObject(self);
  return IsArrayObject(o) ? JS_ElementStore(o) : nullptr;
}

// ---- constructor and members ----

void F_JS_Array(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A single numeric argument is a length. It must be a whole number in [0, 4294967295]: for
  // example, 2.5 raises a RangeError, while 3 gives an array of three holes. A length past
  // JS_MAX_ELEMENTS is refused before anything is allocated.
  if (argc == 1) {
    const uint32_t k = RValue_Kind(&args[0]);
    if (JS_IsNumberKind(k)) {
      const double n = JS_NumberValue(&args[0]);
      if (!(n >= 0 && n <= 4294967295.0 && n == double(uint64_t(n)))) {
        JS_ThrowRangeError("NoMessage");
        return;
      }
      if (n > JS_MAX_ELEMENTS) {
        JS_ThrowRangeError("Unable to resize array");
        return;
      }
      KWObjectBase* a = JS_NewArray(0, nullptr);
      JS_ElementStoreResize(JS_ElementStore(a), uint32_t(n), true);
      JS_SetResultObject(result, a);
      return;
    }
  }
  // Any other argument list becomes the elements, including a single non-number argument.
  KWObjectBase* a = JS_NewArray(argc, args);
  // The elements get the writable and configurable bits, without enumerable, in place of the full
  // attributes that JS_NewArray gives them.
  if (KWObjectBase* store = JS_ElementStore(a))
    for (int32_t i = 0; i < store->slotCount; ++i) store->slots[i].flags = JS_ATTR_HIDDEN;
  JS_SetResultObject(result, a);
}

void F_JS_Array_isArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const RValue* v = JS_Arg(argc, args, 0);
  RValue_Release(result);
  *result = RValue_Bool(JS_IsObject(v) && IsArrayObject(v->pObj));
}

// The arrays being joined, innermost last.
std::vector<KWObjectBase*> s_joining;
// Pops on every return path of Join, including the error returns.
struct JoinGuard {
  explicit JoinGuard(KWObjectBase* o) { s_joining.push_back(o); }
  ~JoinGuard() { s_joining.pop_back(); }
  JoinGuard(const JoinGuard&) = delete;
  JoinGuard& operator=(const JoinGuard&) = delete;
};

// join with a separator text; false when an error was raised.
bool Join(KWObjectBase* o, const char* sep, RValue* result) {
  uint32_t len;
  if (!GenericLength(o, &len)) return false;
  // Joining an array that holds itself would never end: the nested
  // occurrence reads as empty.
  if (std::find(s_joining.begin(), s_joining.end(), o) != s_joining.end()) {
    JS_SetText(result, "");
    return true;
  }
  // The native recursion through nested arrays shares the call-depth limit.
  if (s_joining.size() >= size_t(JS_MAX_CALL_DEPTH)) {
    JS_ThrowRangeError("Maximum call stack size exceeded");
    return false;
  }
  std::string text;
  bool previousHole = false;
  JoinGuard joining(o);
  for (uint32_t k = 0; k < len; ++k) {
    // The separator goes before element k only when element k-1 was present. For example, [1,,3]
    // with "," gives "1" at k 0; at k 1 it adds "," and finds a hole; at k 2 it adds no separator
    // and then "3", giving "1,3".
    if (k > 0 && !previousHole) text += sep;
    previousHole = !Present(o, k);
    RValue v;
    RValue_SetUndefined(&v);
    if (!ReadElement(o, k, &v)) {
      return false;
    }
    const uint32_t kind = RValue_Kind(&v);
    // Holes, undefined and null add no text.
    if (!previousHole && kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
      RValue s;
      RValue_SetUndefined(&s);
      const int32_t status = JS_ToString(&s, &v);
      if (status != JS_OK) {
        RValue_Release(&s);
        RValue_Release(&v);
          // JS_CANNOT_CONVERT turns into a TypeError; an exception that was thrown stays pending
          // untouched.
          if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Array.join : toString on element caused exception");
        return false;
      }
      text += RValue_GetString(&s);
      RValue_Release(&s);
    }
    RValue_Release(&v);
    // Checked after each element, so the text stops growing soon after it passes the byte limit.
    if (int64_t(text.size()) > JS_MAX_STRING_BYTES) {
      JS_ThrowRangeError("Invalid string length");
      return false;
    }
  }
  JS_SetText(result, text.c_str());
  return true;
}

// The separator is converted once, before any element is read; without an argument it is ",".
void F_JS_Array_join(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o) return;
  RValue sep;
  RValue_SetUndefined(&sep);
  if (argc >= 1) {
    const int32_t status = JS_ToString(&sep, &args[0]);
    if (status != JS_OK) {
      RValue_Release(&sep);
      if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
  } else {
    RValue_SetString(&sep, ",");
  }
  Join(o, RValue_GetString(&sep), result);
  RValue_Release(&sep);
}

void F_JS_Array_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  if (o) Join(o, ",", result);
}

// The result array is made and set first, so every early return still answers an array. Index -1
// stands for this, followed by the arguments. Elements of arrays are copied from their stores with
// holes skipped, so the indices close up; every other item is converted to text. For example,
// [1,,2].concat(3) stores 1 at 0, 2 at 1 and "3" at 2.
void F_JS_Array_concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* a = JS_NewArray(0, nullptr);
  JS_SetResultObject(result, a);
  ContextGuard guard(a);
  KWObjectBase* out = JS_ElementStore(a);
  uint32_t n = 0;
  for (int32_t i = -1; i < argc; ++i) {
    const RValue item = i < 0 ? JS_ObjectValue(JS_SelfObject(self)) : args[i];
    if (i < 0 && !item.pObj) continue;
    if (JS_IsObject(&item) && IsArrayObject(item.pObj)) {
      KWObjectBase* store = JS_ElementStore(item.pObj);
      for (int32_t k = 0; store && k < store->slotCount; ++k) {
        if (RValue_Kind(&store->slots[k]) == VALUE_UNSET) continue;
        if (!JS_Array_WriteElement(out, n++, &store->slots[k], JS_ATTR_HIDDEN)) return;
      }
      continue;
    }
    RValue s;
    RValue_SetUndefined(&s);
    const int32_t status = JS_ToString(&s, &item);
    if (status != JS_OK) {
      RValue_Release(&s);
      if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return;
    }
    const bool ok = JS_Array_WriteElement(out, n++, &s, JS_ATTR_HIDDEN);
    RValue_Release(&s);
    if (!ok) return;
  }
}

// The result starts as undefined, which is what an empty or failed pop answers. The last element
// is read, then deleted, and then the length drops by one.
void F_JS_Array_pop(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue_Release(result);
  RValue_SetUndefined(result);
  uint32_t len;
  if (!o || !GenericLength(o, &len) || len == 0) return;
  if (!ReadElement(o, len - 1, result)) return;
  DeleteElement(o, len - 1);
  PutLength(o, double(len - 1));
}

void F_JS_Array_push(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o) return;
  // The fast path for a real array and one argument writes straight at the store's end and answers
  // the new count.
  if (IsArrayObject(o) && argc == 1) {
    KWObjectBase* store = JS_ElementStore(o);
    if (!store || !JS_Array_WriteElement(store, uint32_t(store->slotCount), &args[0], JS_ATTR_HIDDEN)) return;
    JS_SetResultReal(result, double(store->slotCount));
    return;
  }
  uint32_t len;
  if (!GenericLength(o, &len)) return;
  double n = len;
  // The generic path counts in double so the check can stop before index 4294967295. A pending
  // exception ends the loop before the length is written.
  for (int32_t i = 0; i < argc; ++i, n += 1) {
    if (n >= 4294967295.0) {
      JS_ThrowRangeError("Unable to resize array");
      return;
    }
    PutElement(o, uint32_t(n), &args[i]);
    if (g_JSException.pending) return;
  }
  PutLength(o, n);
  JS_SetResultReal(result, n);
}

void F_JS_Array_reverse(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  uint32_t len;
  if (!o || !GenericLength(o, &len)) return;
  // Index lower pairs with len-1-lower; for an odd length the middle element stays put. Presence
  // is tested before reading so that a hole moves as a hole: when only one side is present, it is
  // copied across and its old index deleted.
  for (uint32_t lower = 0; lower < len / 2; ++lower) {
    const uint32_t upper = len - 1 - lower;
    RValue lo, up;
    RValue_SetUndefined(&lo);
    RValue_SetUndefined(&up);
    const bool hasLo = Present(o, lower), hasUp = Present(o, upper);
    ReadElement(o, lower, &lo);
    ReadElement(o, upper, &up);
    if (hasLo && hasUp) {
      PutElement(o, lower, &up);
      PutElement(o, upper, &lo);
    } else if (hasUp) {
      PutElement(o, lower, &up);
      DeleteElement(o, upper);
    } else if (hasLo) {
      PutElement(o, upper, &lo);
      DeleteElement(o, lower);
    }
    RValue_Release(&lo);
    RValue_Release(&up);
  }
  JS_SetResultObject(result, o);
}

void F_JS_Array_shift(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue_Release(result);
  RValue_SetUndefined(result);
  uint32_t len;
  if (!o || !GenericLength(o, &len)) return;
  // An empty array-like still gets length 0 written.
  if (len == 0) {
    PutLength(o, 0);
    return;
  }
  if (!ReadElement(o, 0, result)) return;
  // Moves each element down one place; a hole at k deletes k-1, and the last index is deleted
  // after the loop.
  for (uint32_t k = 1; k < len; ++k) {
    if (Present(o, k)) {
      RValue v;
      RValue_SetUndefined(&v);
      ReadElement(o, k, &v);
      PutElement(o, k - 1, &v);
      RValue_Release(&v);
    } else {
      DeleteElement(o, k - 1);
    }
  }
  DeleteElement(o, len - 1);
  PutLength(o, double(len - 1));
}

void F_JS_Array_unshift(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  uint32_t len;
  if (!o || !GenericLength(o, &len)) return;
  // Checks the new length against JS_MAX_ELEMENTS before anything moves.
  if (double(len) + argc > JS_MAX_ELEMENTS) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  // Moves from the top down so that no element is overwritten before it is read. With len 2 and
  // one argument, index 1 goes to 2, then 0 goes to 1, and the argument lands at 0.
  for (uint32_t k = len; k > 0; --k) {
    if (Present(o, k - 1)) {
      RValue v;
      RValue_SetUndefined(&v);
      ReadElement(o, k - 1, &v);
      PutElement(o, k - 1 + uint32_t(argc), &v);
      RValue_Release(&v);
    } else {
      DeleteElement(o, k - 1 + uint32_t(argc));
    }
  }
  for (int32_t i = 0; i < argc; ++i) PutElement(o, uint32_t(i), &args[i]);
  PutLength(o, double(len) + argc);
  JS_SetResultReal(result, double(len) + argc);
}

// A relative position argument clamped to [0, len].
uint32_t RelativeIndex(const RValue* v, uint32_t len, uint32_t fallback, bool given) {
  if (!given || RValue_Kind(v) == VALUE_UNDEFINED) return fallback;
  const double rel = JS_ToInteger(v);
  if (rel < 0) return rel + len < 0 ? 0 : uint32_t(rel + len);
  return rel > len ? len : uint32_t(rel);
}

// Each present element is defined at n, its offset from the start. A hole skips its n, so the new
// array keeps the hole at the same relative place: [a,b,c,d].slice(1,-1) reads indices 1 and 2
// into 0 and 1.
void F_JS_Array_slice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  KWObjectBase* a = JS_NewArray(0, nullptr);
  JS_SetResultObject(result, a);
  ContextGuard guard(a);
  uint32_t len;
  if (!o || !GenericLength(o, &len)) return;
  uint32_t k = RelativeIndex(JS_Arg(argc, args, 0), len, 0, argc >= 1);
  const uint32_t final = RelativeIndex(JS_Arg(argc, args, 1), len, len, argc >= 2);
  for (uint32_t n = 0; k < final; ++k, ++n) {
    if (!Present(o, k)) continue;
    RValue v;
    RValue_SetUndefined(&v);
    if (!ReadElement(o, k, &v)) return;
    v.flags = JS_ATTR_ALL;
    JS_DefineOwnPropertyNearest(a, IndexName(n).text, &v, false);
    RValue_Release(&v);
  }
}

void F_JS_Array_splice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  KWObjectBase* removed = JS_NewArray(0, nullptr);
  JS_SetResultObject(result, removed);
  ContextGuard guard(removed);
  uint32_t len;
  if (!o || !GenericLength(o, &len)) return;
  const uint32_t start = RelativeIndex(JS_Arg(argc, args, 0), len, 0, argc >= 1);
  // With only a start given, everything from start to the end is deleted. Otherwise the count is
  // clamped to [0, len-start].
  double dc = argc >= 2 ? JS_ToInteger(&args[1]) : double(len - start);
  if (dc < 0) dc = 0;
  if (dc > len - start) dc = len - start;
  const uint32_t deleteCount = uint32_t(dc);
  const uint32_t itemCount = argc > 2 ? uint32_t(argc - 2) : 0;
  if (double(len) - deleteCount + itemCount > JS_MAX_ELEMENTS) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  // The removed elements are copied into the answer at their offsets before the array is changed.
  for (uint32_t k = 0; k < deleteCount; ++k) {
    if (!Present(o, start + k)) continue;
    RValue v;
    RValue_SetUndefined(&v);
    ReadElement(o, start + k, &v);
    v.flags = JS_ATTR_ALL;
    JS_DefineOwnPropertyNearest(removed, IndexName(k).text, &v, false);
    RValue_Release(&v);
  }
  auto move = [&](uint32_t from, uint32_t to) {
    if (Present(o, from)) {
      RValue v;
      RValue_SetUndefined(&v);
      ReadElement(o, from, &v);
      PutElement(o, to, &v);
      RValue_Release(&v);
    } else {
      DeleteElement(o, to);
    }
  };
  // Shrinking moves the tail left in ascending order and then deletes the freed top indices;
  // growing moves it right in descending order. With len 5, start 1, delete 2 and one item,
  // indices 3 and 4 move to 2 and 3, index 4 is deleted, and the item goes to 1.
  if (itemCount < deleteCount) {
    for (uint32_t k = start; k < len - deleteCount; ++k) move(k + deleteCount, k + itemCount);
    for (uint32_t k = len; k > len - deleteCount + itemCount; --k) DeleteElement(o, k - 1);
  } else if (itemCount > deleteCount) {
    for (uint32_t k = len - deleteCount; k > start; --k) move(k + deleteCount - 1, k + itemCount - 1);
  }
  for (uint32_t i = 0; i < itemCount; ++i) PutElement(o, start + i, &args[2 + i]);
  PutLength(o, double(len) - deleteCount + itemCount);
}

// ---- search ----

void IndexOf(RValue* result, CInstance* self, int32_t argc, RValue* args, bool last) {
  JS_SetResultReal(result, -1);
  KWObjectBase* o = JS_SelfObject(self);
  uint32_t len;
  if (!o || !GenericLength(o, &len) || len == 0) return;
  const RValue* target = JS_Arg(argc, args, 0);
  // A negative from counts back from len. indexOf clamps it up to 0 (len 4, from -10 gives 0), and
  // lastIndexOf clamps it down to len-1. A from past the end for indexOf, or still negative for
  // lastIndexOf, runs no iteration.
  double from = last ? double(len) - 1 : 0;
  if (argc >= 2) {
    from = JS_ToInteger(&args[1]);
    if (from < 0) from += len;
    if (!last && from < 0) from = 0;
    if (last && from >= len) from = double(len) - 1;
  }
  // Holes are skipped, and matching uses strict equality.
  for (double k = from; last ? k >= 0 : k < len; k += last ? -1 : 1) {
    const uint32_t i = uint32_t(k);
    if (!Present(o, i)) continue;
    RValue v;
    RValue_SetUndefined(&v);
    ReadElement(o, i, &v);
    const bool same = JS_StrictEquals(&v, target);
    RValue_Release(&v);
    if (same) {
      JS_SetResultReal(result, k);
      return;
    }
  }
}

void F_JS_Array_indexOf(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  IndexOf(r, self, argc, args, false);
}
void F_JS_Array_lastIndexOf(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  IndexOf(r, self, argc, args, true);
}

// ---- sort ----

struct SortContext {
  // The comparison function value, borrowed from the arguments.
  const RValue* compare;  // null for the default order
  int32_t failure;        // 0, -4 (exception) or -5 (cannot compare)
};

// Holes sort last and undefined just before them; everything else is compared as text byte by
// byte, so 10 comes before 9 because "10" < "9". A failed conversion records -4 or -5 and answers
// 0.
int32_t DefaultCompare(const RValue* x, const RValue* y, SortContext* c) {
  const uint32_t kx = RValue_Kind(x), ky = RValue_Kind(y);
  if (kx == VALUE_UNSET) return ky == VALUE_UNSET ? 0 : 1;
  if (ky == VALUE_UNSET) return -1;
  if (kx == VALUE_UNDEFINED) return ky == VALUE_UNDEFINED ? 0 : 1;
  if (ky == VALUE_UNDEFINED) return -1;
  RValue a, b;
  RValue_SetUndefined(&a);
  RValue_SetUndefined(&b);
  int32_t s1 = JS_ToString(&a, x);
  int32_t s2 = s1 == JS_OK ? JS_ToString(&b, y) : s1;
  int32_t answer = 0;
  if (s1 != JS_OK || s2 != JS_OK) {
    c->failure = (s1 == JS_EXCEPTION || s2 == JS_EXCEPTION) ? -4 : -5;
  } else {
    const int cmp = std::strcmp(RValue_GetString(&a), RValue_GetString(&b));
    answer = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
  }
  RValue_Release(&a);
  RValue_Release(&b);
  return answer;
}

// The comparison function never sees holes or undefined, because those go to the default order. It
// is called with this unset and with copies of both values, and only the sign of its numeric
// result counts.
int32_t Compare(const RValue* x, const RValue* y, SortContext* c) {
  if (!c->compare) return DefaultCompare(x, y, c);
  const uint32_t kx = RValue_Kind(x), ky = RValue_Kind(y);
  if (kx == VALUE_UNSET || ky == VALUE_UNSET || kx == VALUE_UNDEFINED || ky == VALUE_UNDEFINED)
    return DefaultCompare(x, y, c);
  RValue pair[2];
  RValue_Copy(&pair[0], x);
  RValue_Copy(&pair[1], y);
  RValue r;
  RValue_SetUndefined(&r);
  const RValue none = JS_Unset();
  const int32_t status = JS_CallFunctionValue(&none, &r, c->compare, 2, pair);
  RValue_Release(&pair[0]);
  RValue_Release(&pair[1]);
  int32_t answer = 0;
  if (status == JS_EXCEPTION) {
    c->failure = -4;
  } else {
    RValue n = RValue_Real(0);
    if (JS_ToNumber(&n, &r) != JS_OK) c->failure = -5;
    answer = n.val < 0 ? -1 : (n.val > 0 ? 1 : 0);
  }
  RValue_Release(&r);
  return answer;
}

// Quicksort with the median of three as pivot; recursion only into the
// smaller part, so the depth stays logarithmic.
void QuickSort(RValue* v, int32_t lo, int32_t hi, SortContext* c) {
  while (lo < hi && c->failure == 0) {
    // Ranges of fewer than eight elements are finished by insertion sort.
    if (hi - lo < 8) {
      for (int32_t i = lo + 1; i <= hi && c->failure == 0; ++i)
        for (int32_t j = i; j > lo && Compare(&v[j - 1], &v[j], c) > 0 && c->failure == 0; --j) std::swap(v[j - 1], v[j]);
      return;
    }
    // The median of lo, mid and hi is parked at hi as the pivot; a Lomuto pass then gathers the
    // smaller values below store.
    const int32_t mid = lo + (hi - lo) / 2;
    if (Compare(&v[mid], &v[lo], c) < 0) std::swap(v[mid], v[lo]);
    if (Compare(&v[hi], &v[lo], c) < 0) std::swap(v[hi], v[lo]);
    if (Compare(&v[hi], &v[mid], c) < 0) std::swap(v[hi], v[mid]);
    std::swap(v[mid], v[hi]);
    int32_t store = lo;
    for (int32_t i = lo; i < hi && c->failure == 0; ++i)
      if (Compare(&v[i], &v[hi], c) < 0) std::swap(v[i], v[store++]);
    std::swap(v[store], v[hi]);
    if (store - lo < hi - store) {
      QuickSort(v, lo, store - 1, c);
      lo = store + 1;
    } else {
      QuickSort(v, store + 1, hi, c);
      hi = store - 1;
    }
  }
}

// The comparison function must be callable. Only a real array is sorted, in place on its store; a
// recorded failure stops the sort and leaves the store partly ordered.
void F_JS_Array_sort(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SortContext c{nullptr, 0};
  if (argc >= 1) {
    if (!JS_IsCallable(&args[0])) {
      JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
      return;
    }
    c.compare = &args[0];
  }
  KWObjectBase* store = StoreOf(self);
  if (store && store->slotCount > 1) {
    ContextGuard guard(store);
    QuickSort(store->slots, 0, store->slotCount - 1, &c);
  }
  // -4 means a comparison threw and the exception is already pending; -5 raises a TypeError.
  if (c.failure == -4) return;
  if (c.failure == -5) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  JS_SetResultObject(result, JS_SelfObject(self));
}

// ---- callback members ----

enum class Walk { Every, Some, ForEach, Map, Filter };

// Walks the store directly. len is fixed at the start, and the loop also checks the current slot
// count, so elements appended by the callback are not visited and a store shrunk by the callback
// ends the walk. Every and Some set their final answer after the loop.
void CallbackWalk(RValue* result, CInstance* self, int32_t argc, RValue* args, Walk walk, const char* name) {
  RValue_Release(result);
  if (walk == Walk::Every || walk == Walk::Some)
    *result = RValue_Bool(walk == Walk::Some);
  else
    RValue_SetUndefined(result);
  std::string notCallable = std::string("Could not call comparison function from Array.prototype.") + name;
  std::string failed = std::string("Type error occurred in function called by Array.prototype.") + name;
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError(notCallable.c_str());
    return;
  }
  KWObjectBase* made = nullptr;
  if (walk == Walk::Map || walk == Walk::Filter) {
    made = JS_NewArray(0, nullptr);
    JS_SetResultObject(result, made);
  }
  ContextGuard keepMade(made);
  // A thisArg that is not an object is passed as unset.
  const RValue thisArg = (argc >= 2 && JS_IsObject(&args[1])) ? args[1] : JS_Unset();
  KWObjectBase* store = StoreOf(self);
  const int32_t len = store ? store->slotCount : 0;
  ContextGuard keepStore(store);
  for (int32_t k = 0; k < len && store && k < store->slotCount; ++k) {
    if (RValue_Kind(&store->slots[k]) == VALUE_UNSET) {
      // map keeps a hole at the same index by growing its result over it.
      if (walk == Walk::Map) JS_ElementStoreResize(JS_ElementStore(made), uint32_t(k + 1), true);
      continue;
    }
    // The callback gets the value with cleared flags, its index and the array itself.
    RValue call[3];
    RValue_Copy(&call[0], &store->slots[k]);
    call[0].flags = 0;
    call[1] = RValue_Real(k);
    call[2] = JS_ObjectValue(JS_SelfObject(self));
    RValue r;
    RValue_SetUndefined(&r);
    const int32_t status = JS_CallFunctionValue(&thisArg, &r, &args[0], 3, call);
    if (status != JS_OK) {
      RValue_Release(&call[0]);
      RValue_Release(&r);
      if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError(failed.c_str());
      return;
    }
    bool stop = false;
    switch (walk) {
      case Walk::Every:
        if (!JS_ToBoolean(&r)) {
          *result = RValue_Bool(false);
          stop = true;
        }
        break;
      case Walk::Some:
        if (JS_ToBoolean(&r)) {
          *result = RValue_Bool(true);
          stop = true;
        } else {
          *result = RValue_Bool(false);
        }
        break;
      case Walk::ForEach: break;
      // map writes each result at the same index as its source element.
      case Walk::Map: JS_Array_WriteElement(JS_ElementStore(made), uint32_t(k), &r, JS_ATTR_HIDDEN); break;
      case Walk::Filter:
        if (JS_ToBoolean(&r)) {
          KWObjectBase* out = JS_ElementStore(made);
          // filter appends the original element value, not the callback's result.
          JS_Array_WriteElement(out, uint32_t(out->slotCount), &call[0], JS_ATTR_HIDDEN);
        }
        break;
    }
    RValue_Release(&call[0]);
    RValue_Release(&r);
    if (stop) return;
  }
  if (walk == Walk::Every) *result = RValue_Bool(true);
  if (walk == Walk::Some) *result = RValue_Bool(false);
}

#define JS_WALK(fn, kind, text)                                                     \
  void fn(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {     \
    CallbackWalk(r, self, argc, args, Walk::kind, text);                            \
  }
JS_WALK(F_JS_Array_every, Every, "every")
JS_WALK(F_JS_Array_some, Some, "some")
JS_WALK(F_JS_Array_forEach, ForEach, "forEach")
JS_WALK(F_JS_Array_map, Map, "map")
JS_WALK(F_JS_Array_filter, Filter, "filter")
#undef JS_WALK

void Reduce(RValue* result, CInstance* self, int32_t argc, RValue* args, bool right) {
  const char* name = right ? "reduceRight" : "reduce";
  RValue_Release(result);
  RValue_SetUndefined(result);
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + name).c_str());
    return;
  }
  KWObjectBase* store = StoreOf(self);
  const int32_t len = store ? store->slotCount : 0;
  ContextGuard keepStore(store);
  RValue acc;
  int32_t k;
  if (argc >= 2) {
    RValue_Copy(&acc, &args[1]);
    k = right ? len - 1 : 0;
  } else {
    if (len == 0) {
      RValue_SetUndefined(&acc);
    } else {
      RValue_Copy(&acc, &store->slots[right ? len - 1 : 0]);
    }
    k = right ? len - 2 : 1;
  }
  acc.flags = 0;
  const RValue none = JS_Unset();
  for (; right ? k >= 0 : k < len; k += right ? -1 : 1) {
    if (!store || k >= store->slotCount || RValue_Kind(&store->slots[k]) == VALUE_UNSET) continue;
    RValue call[4];
    // call[0] shares acc's reference, so releasing acc after the call also covers call[0]. The
    // callback's result then becomes the new accumulator.
    call[0] = acc;
    RValue_Copy(&call[1], &store->slots[k]);
    call[1].flags = 0;
    call[2] = RValue_Real(k);
    call[3] = JS_ObjectValue(JS_SelfObject(self));
    RValue r;
    RValue_SetUndefined(&r);
    const int32_t status = JS_CallFunctionValue(&none, &r, &args[0], 4, call);
    RValue_Release(&call[1]);
    RValue_Release(&acc);
    acc = r;
    if (status != JS_OK) {
      RValue_Release(&acc);
      if (status == JS_CANNOT_CONVERT)
        JS_ThrowTypeError((std::string("Type error occurred in function called by Array.prototype.") + name).c_str());
      return;
    }
  }
  *result = acc;
}

void F_JS_Array_reduce(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(r, self, argc, args, false);
}
void F_JS_Array_reduceRight(RValue* r, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(r, self, argc, args, true);
}

}  // namespace

// A plain object given the Array prototype and class, with the array forms of [[GetOwnProperty]]
// and [[DefineOwnProperty]]. length is an accessor pair over the store, and the elements live in a
// separate store object under a hidden name. Copied initial values get all three attribute bits.
KWObjectBase* JS_NewArray(int32_t count, const RValue* values) {
  KWObjectBase* a = JS_NewPlainObject();
  ContextGuard guard(a);
  a->prototype = g_JSRoots.array;
  a->className = "Array";
  a->internalMethods[0] = reinterpret_cast<InternalMethod>(&JS_Array_GetOwnProperty);
  a->internalMethods[2] = reinterpret_cast<InternalMethod>(&JS_Array_DefineOwnProperty);
  const RValue length =
      JS_ObjectValue(JS_NewNativeAccessorPair(&F_JS_Array_getLength, &F_JS_Array_setLength), JS_ATTR_HIDDEN);
  JS_DefineOwnProperty(a, "length", &length, false);
  KWObjectBase* store = AllocObject(0, int32_t(VALUE_UNDEFINED), false);
  store->className = "Elements";
  const RValue sv = JS_ObjectValue(store);
  JS_DefineValue(a, JS_ELEMENTS_NAME, &sv, JS_ATTR_NONE);
  if (count > 0) {
    JS_ElementStoreResize(store, uint32_t(count), true);
    for (int32_t i = 0; i < count; ++i) {
      Object_CopyValue(&store->slots[i], &values[i]);
      store->slots[i].flags = JS_ATTR_ALL;
    }
  }
  return a;
}

bool JS_IsArray(const KWObjectBase* o) { return IsArrayObject(o); }

void F_JS_NewArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  JS_SetResultObject(result, JS_NewArray(argc, args));
}

// The prototype's class "[[Array]]" keeps it from passing IsArrayObject. Members are added
// writable and configurable but not enumerable.
void JS_InitArray(KWObjectBase* global) {
  KWObjectBase* a = JS_NewPlainObject();
  a->className = "[[Array]]";
  g_JSRoots.array = a;
  const struct {
    const char* name;
    JSNative h;
    int32_t length;
  } members[] = {{"toString", &F_JS_Array_toString, 0},   {"toLocaleString", &F_JS_Array_toString, 0},
                 {"concat", &F_JS_Array_concat, 1},       {"join", &F_JS_Array_join, 0},
                 {"pop", &F_JS_Array_pop, 0},             {"push", &F_JS_Array_push, 1},
                 {"reverse", &F_JS_Array_reverse, 0},     {"shift", &F_JS_Array_shift, 0},
                 {"slice", &F_JS_Array_slice, 2},         {"sort", &F_JS_Array_sort, 1},
                 {"splice", &F_JS_Array_splice, 2},       {"unshift", &F_JS_Array_unshift, 1},
                 {"indexOf", &F_JS_Array_indexOf, 1},     {"lastIndexOf", &F_JS_Array_lastIndexOf, 1},
                 {"every", &F_JS_Array_every, 1},         {"some", &F_JS_Array_some, 1},
                 {"forEach", &F_JS_Array_forEach, 1},     {"map", &F_JS_Array_map, 1},
                 {"filter", &F_JS_Array_filter, 1},       {"reduce", &F_JS_Array_reduce, 1},
                 {"reduceRight", &F_JS_Array_reduceRight, 1}};
  for (const auto& m : members) JS_AddMethod(a, m.name, m.h, m.length, JS_ATTR_HIDDEN);
  JSFunction* r = JS_NewFunctionObject(&F_JS_Array, 0, false);
  ContextGuard guard(r);
  // `new Array(...)` runs the same handler as a plain call, so both build the same array.
  r->nativeConstruct = &F_JS_Array;
  JS_AddMethod(r, "isArray", &F_JS_Array_isArray, 0, JS_ATTR_NONE);
  const RValue rv = JS_ObjectValue(r);
  JS_DefineValue(a, "constructor", &rv, JS_ATTR_NONE);
  const RValue av = JS_ObjectValue(a);
  JS_DefineValue(r, "prototype", &av, JS_ATTR_NONE);
  JS_DefineValue(global, "Array", &rv, JS_ATTR_NONE);
}
