// The hexadecimal text forms of the six containers: a little-endian byte
// stream that starts with a tag (kind and layout version), then the
// container's fields and its values as value records.
#include <cstring>
#include <string>

#include "buffers/stream.h"
#include "core/console.h"
#include "core/ds_memory.h"
#include "core/memory.h"
#include "ds/ds_containers.h"
#include "ds/ds_slots.h"

namespace {

constexpr uint32_t kTagStack = 102, kTagQueue = 202, kTagList = 302, kTagMap = 402, kTagPriority = 502,
                   kTagGrid = 602;
// Arrays nested deeper than this are not read (the stack stays bounded).
constexpr int32_t kMaxArrayDepth = 64;

uint64_t Remaining(const CStream* s) { return s->GetPosition() < s->GetSize() ? s->GetSize() - s->GetPosition() : 0; }

// Every value record takes at least its 4-byte kind word, so a count above
// this cannot be real: the text is refused before anything is allocated.
bool CountFits(const CStream* s, uint64_t count, uint64_t recordsPerItem = 1) {
  if (count * recordsPerItem <= Remaining(s) / 4) return true;
  err_csol->Output("Data structure text claims %llu values but holds only %llu bytes\n",
                   static_cast<unsigned long long>(count), static_cast<unsigned long long>(Remaining(s)));
  return false;
}

void WriteValueAt(CStream* s, const RValue* v, int32_t depth) {
  s->WriteInt32(v->kind);
  switch (v->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      s->WriteDouble(v->val);
      break;
    case VALUE_STRING:
      s->WriteString(v->pRefString ? v->pRefString->text : nullptr);
      break;
    case VALUE_ARRAY: {
      const RefArray* a = v->pRefArray;
      if (!a || depth >= kMaxArrayDepth) {
        s->WriteInt32(0);
        break;
      }
      s->WriteInt32(uint32_t(a->rowCount));
      for (int32_t r = 0; r < a->rowCount; ++r) {
        s->WriteInt32(uint32_t(a->rows[r].length));
        for (int32_t c = 0; c < a->rows[r].length; ++c) WriteValueAt(s, &a->rows[r].items[c], depth + 1);
      }
      break;
    }
    case VALUE_PTR:
      s->WriteInt64(uint64_t(reinterpret_cast<intptr_t>(v->ptr)));
      break;
    case VALUE_UNDEFINED:
      break;
    case VALUE_INT32:
      s->WriteInt32(uint32_t(v->v32));
      break;
    case VALUE_INT64:
      s->WriteInt64(uint64_t(v->v64));
      break;
    default:
      err_csol->Output("Attempting to WriteValue for unsupported type %d\n", int32_t(v->kind));
      break;
  }
}

void ReadString(RValue* v, CStream* s) {
  char* text = s->ReadString();
  RValue_SetUndefined(v);
  RValue_SetString(v, text ? text : "");
  Ds_Free(text);
}

void ReadValueAt(RValue* v, CStream* s, int32_t layout, int32_t depth);

void ReadArray(RValue* v, CStream* s, int32_t layout, int32_t depth) {
  const uint32_t rows = s->ReadInt32();
  v->kind = VALUE_ARRAY;
  v->flags = 0;
  v->pRefArray = nullptr;
  if (depth >= kMaxArrayDepth || !CountFits(s, rows)) {
    RValue_SetUndefined(v);
    return;
  }
  RefArray* a = NewRefArray(v);
  v->pRefArray = a;
  if (rows == 0) return;
  a->rows = static_cast<ArrayRow*>(MemoryManager::Alloc(sizeof(ArrayRow) * rows, __FILE__, __LINE__, true));
  a->rowCount = int32_t(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t length = s->ReadInt32();
    if (!CountFits(s, length)) return;  // the rows read so far stay
    if (length == 0) continue;
    ArrayRow& row = a->rows[r];
    row.items = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * length, __FILE__, __LINE__, true));
    row.length = int32_t(length);
    for (uint32_t c = 0; c < length; ++c) ReadValueAt(&row.items[c], s, layout, depth + 1);
  }
}

void ReadValueAt(RValue* v, CStream* s, int32_t layout, int32_t depth) {
  RValue_Release(v);
  const uint32_t kind = s->ReadInt32();
  v->kind = kind;
  v->flags = 0;
  v->v64 = 0;
  if (layout == DS_LAYOUT_LEGACY) {
    const double d = s->ReadDouble();
    RValue_SetUndefined(v);
    if (kind == VALUE_REAL) {
      RValue_SetReal(v, d);
      s->ReadInt32();  // the unused text: always written empty
    } else {
      ReadString(v, s);
    }
    return;
  }
  if (layout == DS_LAYOUT_PREVIOUS) {
    switch (kind) {
      case VALUE_REAL: v->val = s->ReadDouble(); return;
      case VALUE_STRING: ReadString(v, s); return;
      case VALUE_ARRAY: ReadArray(v, s, layout, depth); return;
      default:
        // Other kinds carried no payload in that version. Only kinds that are
        // sound with a zero payload are kept; never a mark, which would hand
        // the list an unrelated container to destroy.
        switch (kind & KIND_MASK) {
          case VALUE_PTR:
            // A pointer from a text is a number, never an address to follow.
            v->kind = VALUE_INT64;
            v->v64 = 0;
            return;
          case VALUE_REAL:
          case VALUE_INT32:
          case VALUE_INT64:
          case VALUE_BOOL:
            v->kind = kind & KIND_MASK;
            return;
          default:
            RValue_SetUndefined(v);
            return;
        }
    }
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      v->val = s->ReadDouble();
      break;
    case VALUE_STRING:
      ReadString(v, s);
      break;
    case VALUE_ARRAY:
      ReadArray(v, s, layout, depth);
      break;
    case VALUE_PTR:
      // The text is outside input: the address it names is kept as a number,
      // so that nothing ever follows it.
      v->kind = VALUE_INT64;
      v->v64 = int64_t(s->ReadInt64());
      break;
    case VALUE_UNDEFINED:
      break;
    case VALUE_INT32:
      v->v32 = int32_t(s->ReadInt32());
      break;
    case VALUE_INT64:
      v->v64 = int64_t(s->ReadInt64());
      break;
    default:
      err_csol->Output("Attempting to ReadValue for unsupported type %d\n", int32_t(kind));
      RValue_SetUndefined(v);
      break;
  }
}

char* Finish(CStream* s) { return s->ToHexString(); }

// The stream of a text and its layout; false for a tag of another kind.
bool Open(CStream* s, const char* text, uint32_t tag, bool legacy, int32_t* layout) {
  s->FromHexString(text);
  const uint32_t got = s->ReadInt32();
  if (got != tag && got != tag - 1) return false;
  *layout = legacy ? DS_LAYOUT_LEGACY : got == tag - 1 ? DS_LAYOUT_PREVIOUS : DS_LAYOUT_CURRENT;
  return true;
}

RValue* NewSlots(uint32_t n) {
  return n ? static_cast<RValue*>(Ds_Alloc(sizeof(RValue) * n, true)) : nullptr;
}

}  // namespace

void Ds_WriteValue(CStream* stream, const RValue* value) { WriteValueAt(stream, value, 0); }
void Ds_ReadValue(RValue* value, CStream* stream, int32_t layout) { ReadValueAt(value, stream, layout, 0); }

// ---- stack

char* CDS_Stack::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagStack);
  s.WriteInt32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) Ds_WriteValue(&s, &items[i]);
  return Finish(&s);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  CStream s;
  int32_t layout;
  if (!Open(&s, text, kTagStack, legacy, &layout)) return false;
  const uint32_t n = s.ReadInt32();
  if (!CountFits(&s, n)) return false;
  Clear();
  items = NewSlots(n);
  capacity = count = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) Ds_ReadValue(&items[i], &s, layout);
  return true;
}

// ---- queue

char* CDS_Queue::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagQueue);
  s.WriteInt32(uint32_t(end));
  s.WriteInt32(uint32_t(first));
  s.WriteInt32(uint32_t(capacity));
  for (int32_t i = 0; i < capacity; ++i) Ds_WriteValue(&s, &items[i]);
  return Finish(&s);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  CStream s;
  int32_t layout;
  if (!Open(&s, text, kTagQueue, legacy, &layout)) return false;
  const int32_t e = int32_t(s.ReadInt32()), f = int32_t(s.ReadInt32()), c = int32_t(s.ReadInt32());
  // Indices that do not lie inside the slots would read outside them later.
  if (c < 0 || f < 0 || f > e || e > c) {
    err_csol->Output("Queue text with end %d, first %d and capacity %d refused\n", e, f, c);
    return false;
  }
  if (!CountFits(&s, uint32_t(c))) return false;
  Clear();
  Ds_Free(items);
  items = NewSlots(uint32_t(c));
  allocated = capacity = c;
  end = e;
  first = f;
  for (int32_t i = 0; i < c; ++i) Ds_ReadValue(&items[i], &s, layout);
  return true;
}

// ---- list

char* CDS_List::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagList);
  s.WriteInt32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) Ds_WriteValue(&s, &items[i]);
  return Finish(&s);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  CStream s;
  int32_t layout;
  if (!Open(&s, text, kTagList, legacy, &layout)) return false;
  const uint32_t n = s.ReadInt32();
  if (!CountFits(&s, n)) return false;
  Clear();
  FreeSlots();
  items = NewSlots(n);
  capacity = count = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) Ds_ReadValue(&items[i], &s, layout);
  return true;
}

// ---- priority queue

char* CDS_Priority::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagPriority);
  s.WriteInt32(uint32_t(count));
  for (int32_t i = 0; i < count; ++i) Ds_WriteValue(&s, &priorities[i]);
  for (int32_t i = 0; i < count; ++i) Ds_WriteValue(&s, &values[i]);
  return Finish(&s);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  CStream s;
  int32_t layout;
  if (!Open(&s, text, kTagPriority, legacy, &layout)) return false;
  const uint32_t n = s.ReadInt32();
  if (!CountFits(&s, n, 2)) return false;
  Clear();
  priorities = NewSlots(n);
  values = NewSlots(n);
  count = valueCapacity = priorityCapacity = int32_t(n);
  for (uint32_t i = 0; i < n; ++i) Ds_ReadValue(&priorities[i], &s, layout);
  for (uint32_t i = 0; i < n; ++i) Ds_ReadValue(&values[i], &s, layout);
  return true;
}

// ---- grid

char* CDS_Grid::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagGrid);
  s.WriteInt32(uint32_t(width));
  s.WriteInt32(uint32_t(height));
  for (int32_t x = 0; x < width && cells; ++x)
    for (int32_t y = 0; y < height; ++y) Ds_WriteValue(&s, Cell(x, y));
  return Finish(&s);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  CStream s;
  int32_t layout;
  if (!Open(&s, text, kTagGrid, legacy, &layout)) return false;
  const int32_t w = int32_t(s.ReadInt32()), h = int32_t(s.ReadInt32());
  if (w < 0 || h < 0) {
    err_csol->Output("Grid text of size %d x %d refused\n", w, h);
    return false;
  }
  if (!CountFits(&s, uint64_t(w) * uint64_t(h))) return false;
  SetSize(w, h);
  for (int32_t x = 0; x < width && cells; ++x)
    for (int32_t y = 0; y < height; ++y) Ds_ReadValue(Cell(x, y), &s, layout);
  return true;
}

// ---- map

char* CDS_Map::WriteToString() const {
  CStream s;
  s.WriteInt32(kTagMap);
  s.WriteInt32(uint32_t(count));
  ForEach([&s](const CDS_MapPair* p) {
    Ds_WriteValue(&s, &p->key);
    Ds_WriteValue(&s, &p->value);
  });
  return Finish(&s);
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // not a digit: counts as 0
}

bool EndOfField(char c) { return c == 0 || c == ':' || c == ','; }

// A string field: one byte per digit pair (a lone last digit is dropped).
void ParseStringField(const char** p, RValue* out) {
  const char* start = *p;
  const char* q = start;
  while (!EndOfField(*q)) ++q;
  const size_t pairs = size_t(q - start) / 2;
  std::string bytes(pairs, '\0');
  for (size_t i = 0; i < pairs; ++i) bytes[i] = char(HexValue(start[2 * i]) << 4 | HexValue(start[2 * i + 1]));
  RValue_SetUndefined(out);
  RValue_SetString(out, bytes.c_str());
  *p = q;
}

// A real field: the double's bytes from the most significant down; digits
// past the 16th are skipped, missing low bytes are 0.
void ParseRealField(const char** p, RValue* out) {
  const char* q = *p;
  uint64_t bits = 0;
  int32_t digits = 0;
  for (; !EndOfField(*q); ++q) {
    if (digits < 16) {
      bits |= uint64_t(HexValue(*q)) << (60 - 4 * digits);
      ++digits;
    }
  }
  double d;
  std::memcpy(&d, &bits, 8);
  RValue_SetReal(out, d);
  *p = q;
}

}  // namespace

bool CDS_Map::ReadColonForm(const char* text) {
  const char* p = text;
  while (true) {
    const int32_t type = *p - '0';
    if (*p) ++p;
    if (*p == ':') ++p;
    RValue key, value;
    if (type & 1) ParseStringField(&p, &key);
    else ParseRealField(&p, &key);
    if (*p == ':') ++p;
    if (type & 2) ParseStringField(&p, &value);
    else ParseRealField(&p, &value);
    // A repeated key keeps its first value, as in the stream form: two
    // pairs of one key would send a FindNext walk in a circle.
    Add(&key, &value);
    RValue_Release(&key);
    RValue_Release(&value);
    if (p[0] == 0 || p[1] == 0) break;
    ++p;  // the ","
  }
  return true;
}

bool CDS_Map::ReadFromString(const char* text, bool) {
  Clear();
  if (!text || !text[0] || !text[1]) return false;
  if (text[1] == ':') return ReadColonForm(text);
  CStream s;
  s.FromHexString(text);
  const uint32_t tag = s.ReadInt32();
  if (tag != kTagMap && tag != kTagMap - 1) return false;
  const int32_t n = int32_t(s.ReadInt32());
  if (n < 1) return true;
  if (!CountFits(&s, uint32_t(n), 2)) return false;
  RValue key, value;
  RValue_SetUndefined(&key);
  RValue_SetUndefined(&value);
  for (int32_t i = 0; i < n; ++i) {
    Ds_ReadValue(&key, &s, DS_LAYOUT_CURRENT);
    Ds_ReadValue(&value, &s, DS_LAYOUT_CURRENT);
    Add(&key, &value);
  }
  RValue_Release(&key);
  RValue_Release(&value);
  return true;
}
