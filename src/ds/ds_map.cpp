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

namespace {
// Pairs a map holds in its single chain before it makes its bucket array
// (most maps decoded from JSON stay this small).
constexpr int32_t kSmallMap = 8;
// Nodes of a map's first block, and of its largest.
constexpr int32_t kFirstChunkNodes = 4;
constexpr int32_t kMaxChunkNodes = 4096;
}  // namespace

CDS_Map::CDS_Map(int32_t n) {
  static std::atomic<uint64_t> s_nextSerial{1};
  serial = s_nextSerial++;
  // A table needs at least one bucket.
  bucketCount = n < 1 ? 1 : n;
  mask = uint32_t(bucketCount - 1);
}

CDS_Map::~CDS_Map() {
  Clear();
  Ds_Free(buckets);
  Ds_Free(lookup);
}

namespace {
// A key held by the map shares its string record with the key it was added
// under (and often with the one it is looked up by): the same record needs
// no comparison of the texts.
inline bool KeysEqual(const RValue* held, const RValue* key) {
  if (RValue_Kind(held) == VALUE_STRING && RValue_Kind(key) == VALUE_STRING && held->pRefString == key->pRefString &&
      held->pRefString)
    return true;
  return Value_Compare(held, key, g_DsPrecision) == 0;
}
}  // namespace

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  // Every chain keeps the nodes of one hash in insertion order, so the first
  // match is the one the bucket chain would give.
  if (lookup) {
    for (Node* n = lookup[hash & lookupMask]; n; n = n->hnext)
      if (n->hash == hash && KeysEqual(&n->pair.key, key)) return n;
    return nullptr;
  }
  for (Node* n = buckets ? buckets[hash & mask].first : smallFirst; n; n = n->next) {
    if (n->hash == hash && KeysEqual(&n->pair.key, key)) return n;
  }
  return nullptr;
}

CDS_MapPair* CDS_Map::Find(const RValue* key) const {
  Node* n = FindNode(key, DsMap_HashKey(key));
  return n ? &n->pair : nullptr;
}

CDS_Map::Node* CDS_Map::FirstNode() const {
  if (!buckets) return smallFirst;
  for (int32_t b = 0; b < bucketCount; ++b)
    if (buckets[b].first) return buckets[b].first;
  return nullptr;
}

CDS_Map::Node* CDS_Map::LastNode() const {
  if (!buckets) return smallLast;
  for (int32_t b = bucketCount - 1; b >= 0; --b)
    if (buckets[b].last) return buckets[b].last;
  return nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* n) const {
  if (n->next || !buckets) return n->next;
  for (uint32_t b = (n->hash & mask) + 1; b < uint32_t(bucketCount); ++b)
    if (buckets[b].first) return buckets[b].first;
  return nullptr;
}

CDS_Map::Node* CDS_Map::PreviousNode(const Node* n) const {
  if (n->prev || !buckets) return n->prev;
  for (int64_t b = int64_t(n->hash & mask) - 1; b >= 0; --b)
    if (buckets[b].last) return buckets[b].last;
  return nullptr;
}

void CDS_Map::MakeBuckets() {
  buckets = static_cast<Bucket*>(Ds_Alloc(sizeof(Bucket) * size_t(bucketCount), true));
  Node* n = smallFirst;
  smallFirst = smallLast = nullptr;
  while (n) {
    Node* next = n->next;
    Bucket& b = buckets[n->hash & mask];
    n->next = nullptr;
    n->prev = b.last;
    if (b.last) b.last->next = n;
    else b.first = n;
    b.last = n;
    n = next;
  }
}

void CDS_Map::LookupAdd(Node* n) {
  n->hnext = nullptr;
  Node** at = &lookup[n->hash & lookupMask];
  while (*at) at = &(*at)->hnext;
  *at = n;
}

void CDS_Map::LookupRemove(const Node* n) {
  for (Node** at = &lookup[n->hash & lookupMask]; *at; at = &(*at)->hnext) {
    if (*at == n) {
      *at = n->hnext;
      return;
    }
  }
}

void CDS_Map::BuildLookup(uint32_t size) {
  Node** old = lookup;
  const uint32_t oldSize = lookup ? lookupMask + 1 : 0;
  lookup = static_cast<Node**>(Ds_Alloc(sizeof(Node*) * size, true));
  lookupMask = size - 1;
  if (!reusedNodes) {
    // Storage order is the order of adding while no node was reused: built
    // newest first, each chain ends up oldest first, reading the nodes
    // where they lie rather than chain by chain.
    for (Chunk* c = chunks; c; c = c->next) {
      Node* nodes = c->Nodes();
      for (int32_t i = c->used - 1; i >= 0; --i) {
        Node* n = &nodes[i];
        if (!n->live) continue;
        Node*& head = lookup[n->hash & lookupMask];
        n->hnext = head;
        head = n;
      }
    }
  } else if (old && size == oldSize * 2) {
    // Each chain splits in two, its nodes keeping their order in both, so
    // nodes of one hash stay in insertion order without a walk over the
    // buckets (which would visit the nodes all over memory).
    for (uint32_t i = 0; i < oldSize; ++i) {
      Node** low = &lookup[i];
      Node** high = &lookup[i + oldSize];
      for (Node* n = old[i]; n; n = n->hnext) {
        Node*** tail = (n->hash & oldSize) ? &high : &low;
        **tail = n;
        *tail = &n->hnext;
      }
      *low = nullptr;
      *high = nullptr;
    }
  } else {
    for (Node* n = FirstNode(); n; n = NextNode(n)) LookupAdd(n);
  }
  Ds_Free(old);
}

CDS_Map::Node* CDS_Map::NewNode() {
  if (Node* n = freeNodes) {
    freeNodes = n->next;
    reusedNodes = true;
    return n;
  }
  if (!chunks || chunks->used == chunks->size) {
    int32_t size = nodeCapacity < kFirstChunkNodes ? kFirstChunkNodes : nodeCapacity;
    if (reserveHint > 0) size = reserveHint;
    reserveHint = 0;
    if (size > kMaxChunkNodes) size = kMaxChunkNodes;
    const size_t alignRoom = size < kAlignedChunkNodes ? 0 : kNodeAlign - 1;
    auto* c = static_cast<Chunk*>(Ds_Alloc(sizeof(Chunk) + alignRoom + sizeof(Node) * size_t(size), false));
    c->next = chunks;
    c->used = 0;
    c->size = size;
    chunks = c;
    nodeCapacity += size;
  }
  return &chunks->Nodes()[chunks->used++];
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
  Node* node = NewNode();
  node->prev = node->next = node->hnext = nullptr;
  node->hash = hash;
  node->live = 1;
  RValue_Copy(&node->pair.key, key);
  RValue_Copy(&node->pair.value, value);
  if (!buckets && count >= kSmallMap) MakeBuckets();
  if (buckets) {
    Bucket& b = buckets[hash & mask];
    node->prev = b.last;
    if (b.last) b.last->next = node;
    else b.first = node;
    b.last = node;
  } else {
    // The one chain stays in bucket order: the node goes after the last one
    // of its bucket or of a lower one.
    Node* after = smallLast;
    while (after && (after->hash & mask) > (hash & mask)) after = after->prev;
    node->prev = after;
    node->next = after ? after->next : smallFirst;
    if (node->next) node->next->prev = node;
    else smallLast = node;
    if (after) after->next = node;
    else smallFirst = node;
  }
  ++count;
  if (lookup) {
    LookupAdd(node);
    if (uint32_t(count) > lookupMask + 1) BuildLookup((lookupMask + 1) * 2);
  } else if (buckets && count > bucketCount) {
    uint32_t size = 16;
    while (size < uint32_t(count) * 2) size *= 2;
    BuildLookup(size);
  }
}

void CDS_Map::Unlink(Node* n) {
  if (lookup) LookupRemove(n);
  Node*& first = buckets ? buckets[n->hash & mask].first : smallFirst;
  Node*& last = buckets ? buckets[n->hash & mask].last : smallLast;
  if (n->prev) n->prev->next = n->next;
  else first = n->next;
  if (n->next) n->next->prev = n->prev;
  else last = n->prev;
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
  if (old) Ds_Store(old, &n->pair.value);
  Ds_Store(&n->pair.key, key);
  Ds_Store(&n->pair.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
  const uint32_t h = DsMap_HashKey(key);
  Node* n = FindNode(key, h);
  if (!n) {
    Append(h, key, value);
    return false;
  }
  Ds_Store(&n->pair.value, value);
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
  RValue_Free(&n->pair.key);
  RValue_Free(&n->pair.value);
  n->live = 0;
  n->next = freeNodes;
  freeNodes = n;
  return true;
}

CDS_MapPair* CDS_Map::FindFirst() const {
  Node* n = FirstNode();
  return n ? &n->pair : nullptr;
}

CDS_MapPair* CDS_Map::FindLast() const {
  Node* n = LastNode();
  return n ? &n->pair : nullptr;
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
  if (Node* n = FindNode(key, DsMap_HashKey(key))) {
    Node* next = NextNode(n);
    return next ? &next->pair : nullptr;
  }
  bool found = false;
  for (Node* n = FirstNode(); n; n = NextNode(n)) {
    if (found) return &n->pair;
    if (KeyMatches(&n->pair, key)) found = true;
  }
  return nullptr;
}

CDS_MapPair* CDS_Map::FindPrevious(const RValue* key) const {
  if (Node* n = FindNode(key, DsMap_HashKey(key))) {
    Node* before = PreviousNode(n);
    return before ? &before->pair : nullptr;
  }
  CDS_MapPair* before = nullptr;
  for (Node* n = FirstNode(); n; n = NextNode(n)) {
    if (KeyMatches(&n->pair, key)) return before;
    before = &n->pair;
  }
  return nullptr;
}

void CDS_Map::ClearPlain() {
  ForEachStored([](Node* n) {
    RValue_Free(&n->pair.key);
    RValue_Free(&n->pair.value);
  });
  while (Chunk* c = chunks) {
    chunks = c->next;
    Ds_Free(c);
  }
  freeNodes = nullptr;
  reusedNodes = false;
  nodeCapacity = 0;
  if (buckets) std::memset(buckets, 0, sizeof(Bucket) * size_t(bucketCount));
  smallFirst = smallLast = nullptr;
  Ds_Free(lookup);
  lookup = nullptr;
  lookupMask = 0;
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
  // A container that (through marks) holds this map finds it being cleared
  // and leaves it alone.
  {
    DsNestedDestroy nested;
    // The marked containers are destroyed only when the hold ends, so the
    // order they are met in changes nothing: storage order is the quick one.
    ForEachStored([](const Node* n) { Ds_DestroyMarked(&n->pair.value); });
    ClearPlain();
  }
  clearing = false;
}
