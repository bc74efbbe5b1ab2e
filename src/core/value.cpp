/*
 * Implements the engine's tagged values: releasing and copying them, reference-counted strings,
 * two-level arrays, and their stream form. A string value holds a RefString record and an array
 * value holds a RefArray record, both counted by reference: RValue_Copy adds a reference and
 * RValue_Free drops one. Each array also keeps an owner, the address of one RValue that holds it.
 * A write through a value that is neither the owner nor the only holder copies the array first
 * (Array_CopyOnWrite). Bad array indexes are written to the shared g_ArrayIndexError. Serialise
 * and Deserialise must read and write the same fields for each kind.
 */
#include "core/value.h"

#include <cstring>
#include <new>

#include "core/error.h"
#include "core/memory.h"
#include "core/script_object.h"

// Set by RecordIndexError on each rejected index; nothing in this file clears failed again.
ArrayIndexErrorRecord g_ArrayIndexError = {0, 0, 0, 0, -1};

namespace {

// Deeper nesting in a stream is taken as corrupt data rather than recursed.
constexpr int kMaxStreamDepth = 256;

// Releases every cell, then each row's items, the row table and the record itself. It never looks
// at refCount, so callers call it only once the last reference is gone.
void FreeArrayRecord(RefArray* a) {
  for (int32_t r = 0; r < a->rowCount; ++r) {
    ArrayRow& row = a->rows[r];
    for (int32_t c = 0; c < row.length; ++c) {
      if (RValue_NeedsRelease(&row.items[c])) RValue_Free(&row.items[c]);
      RValue_SetUndefined(&row.items[c]);
    }
    MemoryManager::Free(row.items);
    row.items = nullptr;
  }
  MemoryManager::Free(a->rows);
  MemoryManager::Free(a);
}

// Moves a value into uninitialised storage; an array the source owned is
// owned by the destination afterwards.
void MoveValue(RValue* dest, RValue* src) {
  *dest = *src;
  // owner is the address of an RValue, so moving the value must move the ownership too. Otherwise
  // owner would point at src, which is reset just below, and later writes through dest would copy
  // the array needlessly.
  if (RValue_Kind(src) == VALUE_ARRAY && src->pRefArray && src->pRefArray->owner == src)
    src->pRefArray->owner = dest;
  RValue_SetUndefined(src);
}

// Resizes the row table and records the new count; every caller here asks for more rows than the
// array has.
void GrowRows(RefArray* a, int32_t rowCount) {
  void* rows = a->rows;
  MemoryManager::SetLength(&rows, sizeof(ArrayRow) * size_t(rowCount), __FILE__, __LINE__);
  a->rows = static_cast<ArrayRow*>(rows);
  a->rowCount = rowCount;
}

void GrowRow(ArrayRow* row, int32_t length) {
  void* items = row->items;
  MemoryManager::SetLength(&items, sizeof(RValue) * size_t(length), __FILE__, __LINE__);
  row->items = static_cast<RValue*>(items);
  row->length = length;
}

// C++ division truncates toward zero, so a negative index gives a negative row or column, which
// callers reject before touching a cell.
void SplitIndex(int32_t index, int32_t* row, int32_t* column) {
  *row = index / ARRAY_ROW_STRIDE;
  *column = index % ARRAY_ROW_STRIDE;
}

// rowLength is -1 when there is no array or the row does not exist.
void RecordIndexError(const RefArray* a, int32_t row, int32_t column) {
  g_ArrayIndexError.failed = 1;
  g_ArrayIndexError.row = row;
  g_ArrayIndexError.column = column;
  g_ArrayIndexError.rowCount = a ? a->rowCount : 0;
  g_ArrayIndexError.rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

// Stores taken (moved, not copied) at a legacy index of the array held by
// arrayValue, growing it; taken is released when nothing is stored.
void SetValueTaking(RValue* arrayValue, RValue* taken, int32_t index) {
  RefArray* a = RValue_Kind(arrayValue) == VALUE_ARRAY ? arrayValue->pRefArray : nullptr;
  int32_t row, column;
  SplitIndex(index, &row, &column);
  // taken is released so that a rejected store does not leak the reference it carries.
  if (!a || row < 0 || column < 0) {
    RecordIndexError(a, row, column);
    RValue_Release(taken);
    return;
  }
  // Labels the growth allocations below for the memory manager.
  MemoryTag_Push("Array Set Value");
  if (row >= a->rowCount) GrowRows(a, row + 1);
  if (column >= a->rows[row].length) GrowRow(&a->rows[row], column + 1);
  MemoryTag_Pop();
  RValue* cell = &a->rows[row].items[column];
  // The cell's old value is released before the move; taken already holds its own reference.
  if (RValue_NeedsRelease(cell)) RValue_Free(cell);
  MoveValue(cell, taken);
}

// Declared ahead because arrays and values call each other recursively.
bool DeserialiseValue(RValue* v, IValueReader* in, int depth);

bool DeserialiseArray(RValue* v, IValueReader* in, int depth) {
  // The record is attached to v before any read, so the caller's RValue_Release of v frees
  // whatever was read if a later read fails.
  RefArray* a = NewRefArray(v);
  v->pRefArray = a;
  int32_t rowCount;
  // Every row and every cell takes at least four bytes of the stream.
  if (!in->ReadS32(&rowCount) || rowCount < 0 || rowCount > in->Remaining() / 4) return false;
  if (rowCount > 0) GrowRows(a, rowCount);
  for (int32_t r = 0; r < rowCount; ++r) {
    int32_t length;
    if (!in->ReadS32(&length) || length < 0 || length > in->Remaining() / 4) return false;
    if (length > 0) GrowRow(&a->rows[r], length);
    for (int32_t c = 0; c < length; ++c) {
      if (!DeserialiseValue(&a->rows[r].items[c], in, depth + 1)) return false;
    }
  }
  return true;
}

bool DeserialiseValue(RValue* v, IValueReader* in, int depth) {
  RValue_SetUndefined(v);
  int32_t kindWord;
  // Each nested array adds one level, so a stream nested deeper than kMaxStreamDepth fails here.
  if (depth > kMaxStreamDepth || !in->ReadS32(&kindWord)) return false;
  bool ok = true;
  uint32_t kind = uint32_t(kindWord);
  // The payload is chosen by the bare kind; the full word, marks included, is stored at the end.
  switch (kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      ok = in->ReadF64(&v->val);
      break;
    case VALUE_STRING:
      if (const char* s = in->ReadString()) {
        RValue_SetString(v, s);
      } else {
        ok = false;
      }
      break;
    case VALUE_ARRAY:
      v->kind = VALUE_ARRAY;
      v->pRefArray = nullptr;
      ok = DeserialiseArray(v, in, depth);
      break;
    case VALUE_PTR: {
      // An address from another run means nothing here: never a live pointer.
      uint64_t ignored;
      ok = in->ReadU64(&ignored);
      v->ptr = nullptr;
      break;
    }
    case VALUE_INT32:
      ok = in->ReadS32(&v->v32);
      break;
    case VALUE_INT64: {
      uint64_t u;
      ok = in->ReadU64(&u);
      v->v64 = int64_t(u);
      break;
    }
    // Kinds whose payload Serialise does not write read nothing here, which keeps the two sides in
    // step.
    default:
      break;
  }
  // This overwrites the plain kind that RValue_SetString or the array case set, so the loaded
  // value keeps its marks.
  v->kind = kind;
  v->flags = 0;
  // On failure any string or partial array is freed and v is left undefined.
  if (!ok) RValue_Release(v);
  return ok;
}

}  // namespace

// ---- strings

RefString::RefString(const char* s)
    : text(KWStrDup(s)), refCount(1), length(s ? int32_t(std::strlen(s)) : 0) {}

// Makes an empty text with room for len bytes plus the terminator; a negative len is treated as 0,
// giving a one-byte buffer.
RefString::RefString(int32_t len) : text(nullptr), refCount(1), length(len < 0 ? 0 : len) {
  text = static_cast<char*>(Code_Alloc(size_t(length) + 1));
  text[0] = '\0';
}

// Takes over ownedText, which Release frees through MemoryManager::Free.
RefString::RefString(char* ownedText, int32_t len) : text(ownedText), refCount(1), length(len < 0 ? 0 : len) {}

// The last release frees the text and deletes the record, so records must come from new, as
// RValue_SetString and RValue_MakeString make them.
void RefString::Release() {
  if (--refCount > 0) return;
  MemoryManager::Free(text);
  text = nullptr;
  length = 0;
  delete this;
}

// Accepts null and always returns 0.
int32_t RefString_ReleaseChecked(RefString* s) {
  if (s) s->Release();
  return 0;
}

// Copies the text with its terminator; null gives null.
char* KWStrDup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  MemoryTag_Push("string copy");
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, true));
  MemoryTag_Pop();
  std::memcpy(copy, s, n);
  return copy;
}

// Releases v's old value first. On allocation failure it returns false and leaves a string value
// with a null record.
bool RValue_SetString(RValue* v, const char* text) {
  if (RValue_NeedsRelease(v)) RValue_Free(v);
  RValue_SetUndefined(v);
  v->kind = VALUE_STRING;
  v->pRefString = new (std::nothrow) RefString(text);
  return v->pRefString != nullptr;
}

// Unlike RValue_SetString it releases nothing, so v must be uninitialised or hold nothing that
// needs releasing.
RValue* RValue_MakeString(RValue* v, const char* text) {
  v->kind = VALUE_STRING;
  v->pRefString = new (std::nothrow) RefString(text);
  return v->pRefString ? v : nullptr;
}

// Shares an existing record by adding a reference. A null record gives a string value that
// RValue_GetString reads as null.
void RValue_SetFromStringRecord(RValue* v, RefString* kept) {
  RValue_Release(v);
  v->kind = VALUE_STRING;
  v->pRefString = kept;
  if (kept) ++kept->refCount;
}

const char* RValue_GetString(const RValue* v) {
  if (RValue_Kind(v) != VALUE_STRING || !v->pRefString) return nullptr;
  return v->pRefString->text;
}

// Object values are split by JS_IsFunctionObject into "method" and "object".
const char* RValue_KindName(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return JS_IsFunctionObject(v->pObj) ? "method" : "object";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

// ---- release and copy

void RValue_Free(RValue* v) {
  // Drops one reference but leaves the kind as it is; RValue_Release also resets v to undefined.
  // When v was an array's owner, the array loses its owner, so the next copy can claim it.
  switch (RValue_Kind(v)) {
    case VALUE_STRING:
      if (v->pRefString) v->pRefString->Release();
      v->pRefString = nullptr;
      break;
    case VALUE_ARRAY: {
      RefArray* a = v->pRefArray;
      if (!a) break;
      --a->refCount;
      if (a->owner == v) a->owner = nullptr;
      if (a->refCount > 0) break;
      FreeArrayRecord(a);
      v->pRefArray = nullptr;
      break;
    }
    case VALUE_PTR:
      // The pointed-to object is deleted only when the value is marked as owning it.
      if ((v->flags & RVALUE_FLAG_OWNED) && v->ptr) {
        delete static_cast<KWOwnedObject*>(v->ptr);
        v->ptr = nullptr;
      }
      break;
    default:
      break;
  }
}

void RValue_Release(RValue* v) {
  if (RValue_NeedsRelease(v)) RValue_Free(v);
  RValue_SetUndefined(v);
}

// dest is treated as uninitialised: whatever it held is overwritten without being released.
void RValue_Copy(RValue* dest, const RValue* src) {
  dest->kind = src->kind;
  dest->flags = src->flags;
  switch (RValue_Kind(src)) {
    case VALUE_STRING:
      dest->pRefString = src->pRefString;
      if (dest->pRefString) ++dest->pRefString->refCount;
      break;
    case VALUE_ARRAY:
      dest->pRefArray = src->pRefArray;
      if (RefArray* a = dest->pRefArray) {
        ++a->refCount;
        // The first copy of an ownerless array becomes its owner.
        if (!a->owner) a->owner = dest;
      }
      break;
    case VALUE_PTR:
      // One owner only: a copy of an owning pointer does not own the object,
      // so releasing both never deletes it twice.
      dest->ptr = src->ptr;
      dest->flags &= ~RVALUE_FLAG_OWNED;
      break;
    default:
      // Every other kind copies the 64-bit payload word as it is.
      dest->v64 = src->v64;
      break;
  }
}

// ---- arrays

RefArray* NewRefArray(RValue* owner) {
  auto* a = static_cast<RefArray*>(MemoryManager::Alloc(sizeof(RefArray), __FILE__, __LINE__, true));
  a->refCount = 1;
  a->owner = owner;
  return a;
}

// Cells are copied with RValue_Copy, so nested strings and arrays are shared between the copy and
// the original, not duplicated.
RefArray* Array_CopyOnWrite(RefArray* shared, RValue* newOwner) {
  if (!shared) return nullptr;
  RefArray* copy = NewRefArray(newOwner);
  if (shared->rowCount > 0) GrowRows(copy, shared->rowCount);
  for (int32_t r = 0; r < shared->rowCount; ++r) {
    const ArrayRow& from = shared->rows[r];
    if (from.length <= 0) continue;
    GrowRow(&copy->rows[r], from.length);
    for (int32_t c = 0; c < from.length; ++c) RValue_Copy(&copy->rows[r].items[c], &from.items[c]);
  }
  // The writer gives up its reference to the shared array.
  if (--shared->refCount <= 0) FreeArrayRecord(shared);
  return copy;
}

// Writing through the owner changes the array in place even while copies hold it; only a non-owner
// with other holders gets its own copy.
RValue* Array_SlotForWrite(RValue* v, int32_t index) {
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (RValue_Kind(v) != VALUE_ARRAY || !v->pRefArray) {
    if (RValue_NeedsRelease(v)) RValue_Free(v);
    v->kind = VALUE_ARRAY;
    v->flags = 0;
    v->pRefArray = NewRefArray(v);
  } else if (v->pRefArray->owner != v && v->pRefArray->refCount != 1) {
    v->pRefArray = Array_CopyOnWrite(v->pRefArray, v);
  }
  RefArray* a = v->pRefArray;
  if (row >= a->rowCount) GrowRows(a, row + 1);
  // A negative row or column returns null after v has already been made an array.
  if (row < 0 || column < 0) return nullptr;
  if (column >= a->rows[row].length) GrowRow(&a->rows[row], column + 1);
  return &a->rows[row].items[column];
}

void Array_SetElement(RValue* target, const RValue* value, int32_t index) {
  // A whole-value assignment first makes an ownerless source array its own owner, so the copy
  // below does not claim it, and later writes through target copy the array first.
  if (index == ARRAY_INDEX_NONE && RValue_Kind(value) == VALUE_ARRAY && value->pRefArray &&
      !value->pRefArray->owner)
    value->pRefArray->owner = const_cast<RValue*>(value);
  // Copied first: value may be target itself or one of its cells.
  RValue taken;
  RValue_Copy(&taken, value);
  if (index == ARRAY_INDEX_NONE) {
    RValue_Release(target);
    MoveValue(target, &taken);
    return;
  }
  // A target that is not an array becomes an empty one.
  if (RValue_Kind(target) != VALUE_ARRAY) {
    if (RValue_NeedsRelease(target)) RValue_Free(target);
    target->kind = VALUE_ARRAY;
    target->flags = 0;
    target->pRefArray = nullptr;
  }
  RefArray*& a = target->pRefArray;
  if (!a) {
    a = NewRefArray(target);
  } else if (a->owner != target && a->refCount != 1) {
    a = Array_CopyOnWrite(a, target);
  }
  // By here target owns an array of its own, which SetValueTaking can grow in place.
  if (!a->owner) a->owner = target;
  SetValueTaking(target, &taken, index);
}

// There is no copy-on-write step here: the value is stored into whatever array arrayValue holds,
// even a shared one.
void Array_SetValue(RValue* arrayValue, const RValue* value, int32_t index) {
  RValue taken;
  RValue_Copy(&taken, value);
  SetValueTaking(arrayValue, &taken, index);
}

bool Array_GetElement(RValue* out, RValue* arrayValue, int32_t index) {
  RValue got;
  // A non-array read with an index reports an error but still yields the value itself.
  if (RValue_Kind(arrayValue) != VALUE_ARRAY) {
    if (index != ARRAY_INDEX_NONE) KWError("trying to index a variable which is not an array");
    RValue_Copy(&got, arrayValue);
  } else if (index == ARRAY_INDEX_NONE) {
    if (arrayValue->pRefArray && !arrayValue->pRefArray->owner) arrayValue->pRefArray->owner = arrayValue;
    RValue_Copy(&got, arrayValue);
  } else {
    const RefArray* a = arrayValue->pRefArray;
    int32_t row, column;
    SplitIndex(index, &row, &column);
    // An out-of-range read records the index, sets out to the number 0 and returns false.
    if (!a || row < 0 || row >= a->rowCount || column < 0 || column >= a->rows[row].length) {
      RecordIndexError(a, row, column);
      RValue_Release(out);
      out->val = 0.0;
      out->kind = VALUE_REAL;
      return false;
    }
    RValue_Copy(&got, &a->rows[row].items[column]);
  }
  // out is released only after the copy, so out may be arrayValue itself or one of its cells.
  RValue_Release(out);
  MoveValue(out, &got);
  return true;
}

// Returns a borrowed cell pointer. A bad index gives null without recording anything; only a value
// whose full kind is VALUE_UNSET raises an error.
const RValue* Array_ElementPtr(const RValue* v, int32_t index) {
  if (v->kind == VALUE_UNSET) {
    KWError("ARRAY argument is unset");
    return nullptr;
  }
  if (RValue_Kind(v) != VALUE_ARRAY || !v->pRefArray) return nullptr;
  const RefArray* a = v->pRefArray;
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (row < 0 || row >= a->rowCount || column < 0 || column >= a->rows[row].length) return nullptr;
  return &a->rows[row].items[column];
}

// A non-array value gets an error and is returned as it is; a bad index gets an error and null.
RValue* Array_GetLegacyIndex(RValue* v, int32_t index) {
  if (RValue_Kind(v) != VALUE_ARRAY || !v->pRefArray) {
    KWError("trying to index variable that is not an array");
    return v;
  }
  RefArray* a = v->pRefArray;
  if (!a->owner) a->owner = v;
  int32_t row, column;
  SplitIndex(index, &row, &column);
  if (row < 0 || row >= a->rowCount) {
    KWError("first index out of bounds request %d maximum size is %d", row, a->rowCount);
    return nullptr;
  }
  if (column < 0 || column >= a->rows[row].length) {
    KWError("second index out of bounds request %d,%d maximum size is %d", row, column, a->rowCount);
    return nullptr;
  }
  return &a->rows[row].items[column];
}

void DsGrid_SetCell(DsGridCells grid, int32_t x, int32_t y, const RValue* value) {
  if (!grid.cells || x < 0 || y < 0 || x >= grid.width || y >= grid.height) return;
  RValue taken;
  RValue_Copy(&taken, value);
  // Cells are stored row by row; y is widened to 64 bits so y * width cannot overflow 32 bits.
  RValue* cell = &grid.cells[x + int64_t(y) * grid.width];
  if (RValue_NeedsRelease(cell)) RValue_Free(cell);
  MoveValue(cell, &taken);
}

// ---- stream form
// The payload follows the kind without its marks, so a number marked as a
// ds_map or ds_list id keeps its value through a save and load.

void RValue::Serialise(IValueWriter* out) const {
  // The kind word is written whole, marks included; the payload is chosen by the bare kind.
  out->WriteS32(int32_t(kind));
  switch (kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
      out->WriteF64(val);
      break;
    case VALUE_STRING: {
      const char* s = RValue_GetString(this);
      out->WriteString(s ? s : "");
      break;
    }
    case VALUE_ARRAY: {
      const RefArray* a = pRefArray;
      int32_t rowCount = a ? a->rowCount : 0;
      out->WriteS32(rowCount);
      for (int32_t r = 0; r < rowCount; ++r) {
        out->WriteS32(a->rows[r].length);
        for (int32_t c = 0; c < a->rows[r].length; ++c) a->rows[r].items[c].Serialise(out);
      }
      break;
    }
    case VALUE_PTR:
      // The raw address is written, but loading reads it and discards it.
      out->WriteU64(uint64_t(reinterpret_cast<intptr_t>(ptr)));
      break;
    case VALUE_INT32:
      out->WriteS32(v32);
      break;
    case VALUE_INT64:
      out->WriteU64(uint64_t(v64));
      break;
    default:
      break;
  }
}

// Reading starts at depth 0; the depth limit counts from here.
bool RValue::Deserialise(IValueReader* in) { return DeserialiseValue(this, in, 0); }
