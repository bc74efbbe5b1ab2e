// The script value: a 16-byte tagged value with its kinds, the shared string
// and copy-on-write array records, and the rules of who owns what.
#pragma once

#include <cstdint>

struct RefString;
struct RefArray;
class KWObjectBase;  // the object model's base of instances and script objects

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  // Not a kind: an argument slot that was never given.
  VALUE_UNSET = 0x00FFFFFF,
};

// The top byte of the kind word carries marks (a number that is a ds_map or
// ds_list id); readers compare only the low 24 bits.
constexpr uint32_t KIND_MASK = 0x00FFFFFF;
constexpr uint32_t KIND_MARK_DS_MAP = 0x80000000u;
constexpr uint32_t KIND_MARK_DS_LIST = 0x40000000u;

// Flags word: property attributes of the script-object runtime, and the mark
// of a ptr value that owns (and deletes) its object.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 4;
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

// The legacy one-integer array index: row i / 32000, column i % 32000, and
// this value for "the whole variable, no element".
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// Objects that a ptr value may own: releasing the owning value deletes them.
class KWOwnedObject {
 public:
  virtual ~KWOwnedObject() = default;
};

class IValueWriter;
class IValueReader;

struct RValue {
  union {
    double val;     // number, bool
    int32_t v32;    // int32, iterator
    int64_t v64;    // int64
    void* ptr;      // ptr: a full pointer
    RefString* pRefString;
    RefArray* pRefArray;
    KWObjectBase* pObj;
  };
  uint32_t flags;
  uint32_t kind;

  void Serialise(IValueWriter* buffer) const;
  // Reads into an uninitialised value; false (and a released, undefined
  // value) when the data is cut short or malformed.
  bool Deserialise(IValueReader* buffer);
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

inline uint32_t RValue_Kind(const RValue* v) { return v->kind & KIND_MASK; }

// Kinds 1 to 4 must be released before they are overwritten.
inline bool RValue_NeedsRelease(const RValue* v) { return ((v->kind - 1) & 0xFFFFFCu) == 0; }

inline void RValue_SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
inline void RValue_SetReal(RValue* v, double d) {
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline RValue RValue_Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue RValue_Int32(int32_t i) {
  RValue v;
  v.v64 = 0;
  v.v32 = i;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}
inline RValue RValue_Int64(int64_t i) {
  RValue v;
  v.v64 = i;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}
inline RValue RValue_Bool(bool b) {
  RValue v;
  v.val = b ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  return v;
}

// Reference-counted text. Records come from the heap, texts from the memory
// manager; a copy of a string value shares the record.
struct RefString {
  char* text;
  int32_t refCount;
  int32_t length;

  explicit RefString(const char* s);
  // An uninitialised text of length + 1 bytes, for the caller to fill.
  explicit RefString(int32_t len);
  // Takes over a memory-manager block holding len bytes and a zero byte
  // after them.
  RefString(char* ownedText, int32_t len);
  void Release();
};
int32_t RefString_ReleaseChecked(RefString* s);

struct ArrayRow {
  int32_t length;
  RValue* items;
};

// Two-level array shared by reference count and copied on write. The owner
// may write in place even while the array is shared.
struct RefArray {
  int32_t refCount;
  ArrayRow* rows;
  RValue* owner;
  int32_t renderMark;
  int32_t rowCount;
};

// The last failed array access, for the bytecode's index error texts.
struct ArrayIndexErrorRecord {
  uint8_t failed;
  int32_t row;
  int32_t column;
  int32_t rowCount;
  int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayIndexErrorRecord g_ArrayIndexError;

void RValue_Free(RValue* v);
void RValue_Copy(RValue* dest, const RValue* src);
// Release (when needed) and make undefined.
void RValue_Release(RValue* v);

char* KWStrDup(const char* s);
bool RValue_SetString(RValue* v, const char* text);
RValue* RValue_MakeString(RValue* v, const char* text);
void RValue_SetFromStringRecord(RValue* v, RefString* kept);
const char* RValue_GetString(const RValue* v);
const char* RValue_KindName(const RValue* v);

RefArray* NewRefArray(RValue* owner);
RefArray* Array_CopyOnWrite(RefArray* shared, RValue* newOwner);
RValue* Array_SlotForWrite(RValue* v, int32_t index);
void Array_SetElement(RValue* target, const RValue* value, int32_t index);
void Array_SetValue(RValue* arrayValue, const RValue* value, int32_t index);
bool Array_GetElement(RValue* out, RValue* arrayValue, int32_t index);
const RValue* Array_ElementPtr(const RValue* v, int32_t index);
RValue* Array_GetLegacyIndex(RValue* v, int32_t index);

struct DsGridCells {
  RValue* cells;
  int32_t width;
  int32_t height;
};
void DsGrid_SetCell(DsGridCells grid, int32_t x, int32_t y, const RValue* value);

// The least a byte buffer must offer for the value stream form: the typed
// writes s32, f64 and u64 and the buffer's string form.
class IValueWriter {
 public:
  virtual ~IValueWriter() = default;
  virtual void WriteS32(int32_t v) = 0;
  virtual void WriteF64(double v) = 0;
  virtual void WriteU64(uint64_t v) = 0;
  virtual void WriteString(const char* s) = 0;
};

class IValueReader {
 public:
  virtual ~IValueReader() = default;
  virtual bool ReadS32(int32_t* v) = 0;
  virtual bool ReadF64(double* v) = 0;
  virtual bool ReadU64(uint64_t* v) = 0;
  // The text, valid until the next read; null when the data ends.
  virtual const char* ReadString() = 0;
  // Bytes left to read: bounds the counts read from the data.
  virtual int64_t Remaining() const = 0;
};
