#include <atomic>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// Blocks sized by ReservePairs past this many blocks are sized as usual
// instead: node numbers must not run out however often it is called.
constexpr int32_t kMaxHintedChunks = 1024;
// Entries of a lookup group (one cache line of them).
constexpr uint32_t kGroupEntries = 16;
// A group's info word: the entries in use, then the entries past it.
constexpr uint32_t kUsedMask = 31;
constexpr uint32_t kPassedOne = 32;
}  // namespace

struct CDS_Map::Lookup {
  struct ChunkRef {
    Node* nodes;
    Chunk* chunk;
  };
  void* block;        // info, then the groups from a cache line boundary on
  uint32_t* groups;   // groupMask + 1 groups of kGroupEntries entries
  // Per group: the entries in use (under kUsedMask) and kPassedOne times
  // the entries whose home lies before it and that lie past it.
  uint32_t* info;
  uint32_t groupMask;
  uint32_t shift;     // a home is the top bits of the hash times a constant
  uint32_t refMask;   // the bits of an entry that hold the node's number
  int32_t refChunks;  // blocks the numbers have room for
  // An entry was removed since the table was made: groups on a path may
  // have room before the last entry of a hash.
  bool holes;
  ChunkRef* chunkRefs;  // every block in creation order
  int32_t chunkRoom;

  uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> shift; }
  uint32_t* Group(uint32_t g) const { return groups + g * kGroupEntries; }
  uint32_t Tag(uint32_t hash) const { return (hash | 0x80000000u) & ~refMask; }
  uint32_t Entry(const Node* n) const { return Tag(n->hash) | n->number; }
  Node* NodeAt(uint32_t entry) const {
    const uint32_t number = entry & refMask;
    return chunkRefs[number >> kChunkShift].nodes + (number & (kChunkNumbers - 1));
  }
  void AddChunk(int32_t index, Chunk* c) {
    if (index == chunkRoom) {
      const int32_t room = chunkRoom < 8 ? 8 : chunkRoom * 2;
      chunkRefs = static_cast<ChunkRef*>(
          Ds_ReAlloc(chunkRefs, sizeof(ChunkRef) * size_t(chunkRoom), sizeof(ChunkRef) * size_t(room)));
      chunkRoom = room;
    }
    chunkRefs[index] = {c->Nodes(), c};
  }
};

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
}

namespace {
// A key held by the map shares its string record with the key it was added
// under (and often with the one it is looked up by): the same record needs
// no comparison of the texts.
inline bool SameStringRecord(const RValue* held, const RValue* key) {
  return RValue_Kind(held) == VALUE_STRING && RValue_Kind(key) == VALUE_STRING && held->pRefString == key->pRefString &&
         held->pRefString;
}
inline bool KeysEqual(const RValue* held, const RValue* key) {
  return SameStringRecord(held, key) || Value_Compare(held, key, g_DsPrecision) == 0;
}

// Bit k set for each of a lookup group's 16 entries k whose bits under
// tagMask equal tag (a tag has its top bit set, which no free entry has).
inline uint32_t GroupMatches(const uint32_t* group, uint32_t tag, uint32_t tagMask) {
#ifdef __SSE2__
  const __m128i t = _mm_set1_epi32(int32_t(tag));
  const __m128i m = _mm_set1_epi32(int32_t(tagMask));
  const __m128i* v = reinterpret_cast<const __m128i*>(group);
  const __m128i q0 = _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(v), m), t);
  const __m128i q1 = _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(v + 1), m), t);
  const __m128i q2 = _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(v + 2), m), t);
  const __m128i q3 = _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(v + 3), m), t);
  return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3))));
#else
  uint32_t bits = 0;
  for (uint32_t k = 0; k < 16; ++k)
    if ((group[k] & tagMask) == tag) bits |= 1u << k;
  return bits;
#endif
}

}  // namespace

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
  if (const Lookup* l = lookup) {
    // The usual cases without a call or a loop: the key's node is the first
    // of its hash bits in its home group and holds the same string record,
    // or nothing of those bits is there and no entry lies past the group.
    const uint32_t home = l->Home(hash);
    const uint32_t* group = l->Group(home);
    const uint32_t m = GroupMatches(group, l->Tag(hash), ~l->refMask);
    if (m) {
      Node* n = l->NodeAt(group[__builtin_ctz(m)]);
      if (n->hash == hash && SameStringRecord(&n->pair.key, key)) return n;
    } else if (l->info[home] < kPassedOne) {
      return nullptr;
    }
    return FindInLookup(key, hash);
  }
  for (Node* n = buckets ? buckets[hash & mask].first : smallFirst; n; n = n->next) {
    if (n->hash == hash && KeysEqual(&n->pair.key, key)) return n;
  }
  return nullptr;
}

CDS_Map::Node* CDS_Map::FindInLookup(const RValue* key, uint32_t hash) const {
  const Lookup* l = lookup;
  const uint32_t tagMask = ~l->refMask;
  const uint32_t tag = l->Tag(hash);
  // Every group may count entries past it (after many removals): the walk
  // ends after one round.
  uint32_t g = l->Home(hash);
  for (uint32_t k = 0; k <= l->groupMask; ++k, g = (g + 1) & l->groupMask) {
    const uint32_t* group = l->Group(g);
    for (uint32_t m = GroupMatches(group, tag, tagMask); m; m &= m - 1) {
      Node* n = l->NodeAt(group[__builtin_ctz(m)]);
      if (n->hash == hash && KeysEqual(&n->pair.key, key)) return n;
    }
    if (l->info[g] < kPassedOne) break;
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

void CDS_Map::LookupAdd(const Node* n) {
  Lookup* l = lookup;
  const uint32_t home = l->Home(n->hash);
  uint32_t g = home;
  if (l->holes) {
    // A removal may have left room before an entry of the same hash bits:
    // the new one goes no earlier than the last group holding one.
    uint32_t at = home;
    for (uint32_t k = 0; k <= l->groupMask; ++k, at = (at + 1) & l->groupMask) {
      if (GroupMatches(l->Group(at), l->Tag(n->hash), ~l->refMask)) g = at;
      if (l->info[at] < kPassedOne) break;
    }
  }
  while ((l->info[g] & kUsedMask) == kGroupEntries) g = (g + 1) & l->groupMask;
  l->Group(g)[l->info[g] & kUsedMask] = l->Entry(n);
  ++l->info[g];
  for (uint32_t at = home; at != g; at = (at + 1) & l->groupMask) l->info[at] += kPassedOne;
}

void CDS_Map::LookupRemove(const Node* n) {
  Lookup* l = lookup;
  const uint32_t entry = l->Entry(n);
  const uint32_t home = l->Home(n->hash);
  uint32_t g = home;
  for (uint32_t round = 0; round <= l->groupMask; ++round, g = (g + 1) & l->groupMask) {
    uint32_t* group = l->Group(g);
    // A node's entry is the only one with its number.
    const uint32_t m = GroupMatches(group, entry, ~0u);
    if (!m) continue;
    const uint32_t k = uint32_t(__builtin_ctz(m));
    // The later entries move down: the group stays packed and in order.
    std::memmove(group + k, group + k + 1, sizeof(uint32_t) * (kGroupEntries - 1 - k));
    group[kGroupEntries - 1] = 0;
    --l->info[g];
    for (uint32_t at = home; at != g; at = (at + 1) & l->groupMask) l->info[at] -= kPassedOne;
    l->holes = true;
    return;
  }
}

void CDS_Map::BuildLookup(uint32_t groups) {
  Lookup* old = lookup;
  auto* l = static_cast<Lookup*>(Ds_Alloc(sizeof(Lookup), true));
  if (old) {
    l->chunkRefs = old->chunkRefs;
    l->chunkRoom = old->chunkRoom;
  } else {
    // The blocks oldest first, from the list that holds them newest first.
    l->chunkRoom = chunkCount < 8 ? 8 : chunkCount * 2;
    l->chunkRefs = static_cast<Lookup::ChunkRef*>(Ds_Alloc(sizeof(Lookup::ChunkRef) * size_t(l->chunkRoom), false));
    int32_t i = chunkCount;
    for (Chunk* c = chunks; c; c = c->next) l->chunkRefs[--i] = {c->Nodes(), c};
  }
  // The number of the last node of block refChunks - 1 must fit the bits
  // below the hash's; 31 bits number 2^19 blocks, room for 2^31 nodes.
  uint32_t refBits = kChunkShift + 1;
  while (refBits < 31 && (int64_t(1) << (refBits - kChunkShift)) < int64_t(chunkCount) * 2) ++refBits;
  l->refMask = (1u << refBits) - 1;
  l->refChunks = int32_t(1u << (refBits - kChunkShift));
  const size_t groupBytes = sizeof(uint32_t) * kGroupEntries;
  l->block = Ds_Alloc(sizeof(uint32_t) * groups + groupBytes - 1 + groupBytes * groups, true);
  l->info = static_cast<uint32_t*>(l->block);
  const uintptr_t first = reinterpret_cast<uintptr_t>(l->info + groups);
  l->groups = reinterpret_cast<uint32_t*>((first + groupBytes - 1) & ~uintptr_t(groupBytes - 1));
  l->groupMask = groups - 1;
  l->shift = 32 - uint32_t(__builtin_ctz(groups));
  lookup = l;
  bool built = false;
  if (!reusedNodes) {
    // Creation order is the order of adding while no node was reused, and
    // reads the nodes where they lie.
    for (int32_t i = 0; i < chunkCount; ++i) {
      const Lookup::ChunkRef& r = l->chunkRefs[i];
      for (int32_t k = 0; k < r.chunk->used; ++k)
        if (r.nodes[k].live) LookupAdd(&r.nodes[k]);
    }
    built = true;
  } else if (old) {
    // From a group no entry passed on, the old groups hold the entries of
    // each hash in the order they were added.
    const uint32_t oldGroups = old->groupMask + 1;
    uint32_t start = 0;
    while (start < oldGroups && old->info[(start + oldGroups - 1) & old->groupMask] >= kPassedOne) ++start;
    if (start < oldGroups) {
      for (uint32_t k = 0; k < oldGroups; ++k) {
        const uint32_t* group = old->Group((start + k) & old->groupMask);
        for (uint32_t i = 0; i < kGroupEntries && group[i]; ++i) LookupAdd(old->NodeAt(group[i]));
      }
      built = true;
    }
  }
  if (!built) {
    for (Node* n = FirstNode(); n; n = NextNode(n)) LookupAdd(n);
  }
  if (old) {
    Ds_Free(old->block);
    Ds_Free(old);
  }
}

void CDS_Map::FreeLookup() {
  if (!lookup) return;
  Ds_Free(lookup->block);
  Ds_Free(lookup->chunkRefs);
  Ds_Free(lookup);
  lookup = nullptr;
}

CDS_Map::Node* CDS_Map::NewNode() {
  if (Node* n = freeNodes) {
    freeNodes = n->next;
    reusedNodes = true;
    return n;
  }
  static_assert(kMaxChunkNodes <= int32_t(kChunkNumbers), "a block's nodes fit the numbers it is given");
  if (!chunks || chunks->used == chunks->size) {
    int32_t size = nodeCapacity < kFirstChunkNodes ? kFirstChunkNodes : nodeCapacity;
    if (reserveHint > 0 && chunkCount < kMaxHintedChunks) size = reserveHint;
    reserveHint = 0;
    if (size > kMaxChunkNodes) size = kMaxChunkNodes;
    const size_t alignRoom = size < kAlignedChunkNodes ? 0 : kNodeAlign - 1;
    auto* c = static_cast<Chunk*>(Ds_Alloc(sizeof(Chunk) + alignRoom + sizeof(Node) * size_t(size), false));
    c->next = chunks;
    c->used = 0;
    c->size = size;
    chunks = c;
    nodeCapacity += size;
    if (lookup) lookup->AddChunk(chunkCount, c);
    ++chunkCount;
    // The table's entries have no room for this block's numbers: the same
    // table again with wider numbers.
    if (lookup && chunkCount > lookup->refChunks) BuildLookup(lookup->groupMask + 1);
  }
  Chunk* c = chunks;
  Node* n = &c->Nodes()[c->used];
  n->number = uint32_t(chunkCount - 1) << kChunkShift | uint32_t(c->used);
  ++c->used;
  return n;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
  Node* node = NewNode();
  node->prev = node->next = nullptr;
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
    // At most four entries in five in use: few groups fill.
    const uint32_t groups = lookup->groupMask + 1;
    if (uint64_t(count) * 5 > uint64_t(groups) * kGroupEntries * 4) BuildLookup(groups * 2);
  } else if (buckets && count > bucketCount) {
    uint32_t groups = 2;
    while (groups * kGroupEntries < uint32_t(count) * 2) groups *= 2;
    BuildLookup(groups);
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
  chunkCount = 0;
  if (buckets) std::memset(buckets, 0, sizeof(Bucket) * size_t(bucketCount));
  smallFirst = smallLast = nullptr;
  FreeLookup();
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
