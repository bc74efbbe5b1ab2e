#include <atomic>
#include <cstring>

#include "buffers/crc32.h"
#include "core/ds_memory.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_slots.h"

uint32_t DsMap_HashKey(const RValue* key) {
  switch (RValue_Kind(key)) {
    case VALUE_UNSET:
    case VALUE_UNDEFINED:
      return 0;
    case VALUE_STRING:
      return Crc32_String(key->pRefString ? key->pRefString->text : nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_REAL:
      return Crc32(&key->v64, 8);
    case VALUE_INT32: {
      const double d = key->v32;
      return Crc32(&d, 8);
    }
    case VALUE_INT64: {
      const double d = double(key->v64);
      return Crc32(&d, 8);
    }
    case VALUE_BOOL: {
      const double d = key->val;
      return Crc32(&d, 8);
    }
    default: {
      // null and iterator keys: the conversion reports its type error.
      RValue copy;
      RValue_Copy(&copy, key);
      const double d = RValue_ToReal(&copy);
      RValue_Free(&copy);
      return Crc32(&d, 8);
    }
  }
}

CDS_Map::CDS_Map(int32_t n) {
  static std::atomic<uint64_t> s_nextSerial{1};
  serial = s_nextSerial++;
  // A table needs at least one bucket.
  bucketCount = n < 1 ? 1 : n;
  mask = uint32_t(bucketCount - 1);
  buckets = static_cast<Bucket*>(Ds_Alloc(sizeof(Bucket) * size_t(bucketCount), true));
}

CDS_Map::~CDS_Map() {
  Clear();
  Ds_Free(buckets);
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  for (Node* n = buckets[hash & mask].first; n; n = n->next) {
    if (n->hash == hash && Value_Compare(&n->pair->key, key, g_DsPrecision) == 0) return n;
  }
  return nullptr;
}

CDS_MapPair* CDS_Map::Find(const RValue* key) const {
  Node* n = FindNode(key, DsMap_HashKey(key));
  return n ? n->pair : nullptr;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
  auto* pair = static_cast<CDS_MapPair*>(Ds_Alloc(sizeof(CDS_MapPair), true));
  RValue_Copy(&pair->key, key);
  RValue_Copy(&pair->value, value);
  auto* node = static_cast<Node*>(Ds_Alloc(sizeof(Node), true));
  node->hash = hash;
  node->pair = pair;
  Bucket& b = buckets[hash & mask];
  node->prev = b.last;
  if (b.last) b.last->next = node;
  else b.first = node;
  b.last = node;
  ++count;
}

void CDS_Map::Unlink(Node* n) {
  Bucket& b = buckets[n->hash & mask];
  if (n->prev) n->prev->next = n->next;
  else b.first = n->next;
  if (n->next) n->next->prev = n->prev;
  else b.last = n->prev;
  --count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
  const uint32_t h = DsMap_HashKey(key);
  if (FindNode(key, h)) return false;
  Append(h, key, value);
  return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old) {
  const uint32_t h = DsMap_HashKey(key);
  Node* n = FindNode(key, h);
  if (!n) {
    Append(h, key, value);
    if (old) Ds_Store(old, value);
    return;
  }
  if (old) Ds_Store(old, &n->pair->value);
  Ds_Store(&n->pair->key, key);
  Ds_Store(&n->pair->value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t h = DsMap_HashKey(key);
  Node* n = FindNode(key, h);
  if (!n) {
    Append(h, key, value);
    return false;
  }
  Ds_Store(&n->pair->value, value);
  return true;
}

bool CDS_Map::AddText(const char* key, double real, const char* text) {
  RValue k, v;
  RValue_SetUndefined(&k);
  RValue_SetUndefined(&v);
  RValue_SetString(&k, key);
  if (text) RValue_SetString(&v, text);
  else RValue_SetReal(&v, real);
  const bool added = Add(&k, &v);
  RValue_Release(&k);
  RValue_Release(&v);
  return added;
}

bool CDS_Map::Delete(const RValue* key) {
  Node* n = FindNode(key, DsMap_HashKey(key));
  if (!n) return false;
  Unlink(n);
  RValue_Free(&n->pair->key);
  RValue_Free(&n->pair->value);
  Ds_Free(n->pair);
  Ds_Free(n);
  return true;
}

CDS_MapPair* CDS_Map::FindFirst() const {
  for (int32_t b = 0; b < bucketCount; ++b)
    if (buckets[b].first) return buckets[b].first->pair;
  return nullptr;
}

CDS_MapPair* CDS_Map::FindLast() const {
  for (int32_t b = bucketCount - 1; b >= 0; --b)
    if (buckets[b].last) return buckets[b].last->pair;
  return nullptr;
}

namespace {
bool KeyMatches(const CDS_MapPair* p, const RValue* key) {
  RValue bare = p->key;
  bare.kind &= KIND_MASK;
  return Value_Compare(&bare, key, g_DsPrecision) == 0;
}
}  // namespace

// Walking a map with FindNext from the pair of the key itself: the scan
// with the tolerance alone could meet another key within the precision
// first (1.0 and 1.000000001 are two keys) and walk in a circle.
CDS_MapPair* CDS_Map::FindNext(const RValue* key) const {
  const uint32_t h = DsMap_HashKey(key);
  if (Node* n = FindNode(key, h)) {
    if (n->next) return n->next->pair;
    for (uint32_t b = (h & mask) + 1; b < uint32_t(bucketCount); ++b)
      if (buckets[b].first) return buckets[b].first->pair;
    return nullptr;
  }
  bool found = false;
  for (int32_t b = 0; b < bucketCount; ++b) {
    for (Node* n = buckets[b].first; n; n = n->next) {
      if (found) return n->pair;
      if (KeyMatches(n->pair, key)) found = true;
    }
  }
  return nullptr;
}

CDS_MapPair* CDS_Map::FindPrevious(const RValue* key) const {
  const uint32_t h = DsMap_HashKey(key);
  if (Node* n = FindNode(key, h)) {
    if (n->prev) return n->prev->pair;
    for (int64_t b = int64_t(h & mask) - 1; b >= 0; --b)
      if (buckets[b].last) return buckets[b].last->pair;
    return nullptr;
  }
  CDS_MapPair* before = nullptr;
  for (int32_t b = 0; b < bucketCount; ++b) {
    for (Node* n = buckets[b].first; n; n = n->next) {
      if (KeyMatches(n->pair, key)) return before;
      before = n->pair;
    }
  }
  return nullptr;
}

void CDS_Map::ClearPlain() {
  for (int32_t b = bucketCount - 1; b >= 0; --b) {
    Node* n = buckets[b].first;
    buckets[b].first = buckets[b].last = nullptr;
    while (n) {
      Node* next = n->next;
      RValue_Free(&n->pair->key);
      RValue_Free(&n->pair->value);
      Ds_Free(n->pair);
      Ds_Free(n);
      n = next;
    }
  }
  count = 0;
}

void CDS_Map::Copy(const CDS_Map* source) {
  if (!source || source == this) return;  // a copy onto itself keeps the map
  ClearPlain();
  source->ForEach([this](const CDS_MapPair* p) { Append(DsMap_HashKey(&p->key), &p->key, &p->value); });
}

void CDS_Map::Clear() {
  DsMutexHold hold;
  if (clearing) return;
  clearing = true;
  // Nested containers go first; a container that (through marks) holds this
  // map finds it being cleared and leaves it alone.
  ForEach([](const CDS_MapPair* p) { Ds_DestroyMarked(&p->value); });
  ClearPlain();
  clearing = false;
}
