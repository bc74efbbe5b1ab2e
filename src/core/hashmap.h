// The engine's two hash-map families: CHashMap (open addressing with Robin
// Hood probing) and Hash (chained buckets with an iterator). Keys are int32
// or NUL-terminated texts (not copied: the caller keeps them alive).
//
// Every key is stored and compared, so two keys with the same hash are two
// entries; hash 0 marks an empty entry, so a key that would hash to 0 is
// given hash 1 instead of being unstorable.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t HashMap_HashKey(int32_t key) { return (uint32_t(key) + 1u) & 0x7FFFFFFFu; }
// MurmurHash3 (x86, 32-bit) of the text's strlen bytes with seed 0.
inline uint32_t MurmurHash3_String(const char* text) {
  const auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
  const auto* p = reinterpret_cast<const uint8_t*>(text ? text : "");
  const size_t length = std::strlen(reinterpret_cast<const char*>(p));
  constexpr uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
  uint32_t h = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t k = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
    k = rotl(k * c1, 15) * c2;
    h = rotl(h ^ k, 13) * 5 + 0xe6546b64u;
  }
  uint32_t k = 0;
  switch (length & 3) {
    case 3: k ^= uint32_t(p[i + 2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(p[i + 1]) << 8; [[fallthrough]];
    case 1:
      k ^= p[i];
      h ^= rotl(k * c1, 15) * c2;
  }
  h ^= uint32_t(length);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
inline uint32_t HashMap_HashKey(const char* key) { return MurmurHash3_String(key) & 0x7FFFFFFFu; }
inline bool HashMap_KeyEqual(int32_t a, int32_t b) { return a == b; }
inline bool HashMap_KeyEqual(const char* a, const char* b) {
  return a == b || (a && b && std::strcmp(a, b) == 0);
}

template <typename K, typename V>
class CHashMap {
 public:
  struct Entry {
    K key;
    V value;
    uint32_t hash;  // 0: empty
  };

  explicit CHashMap(int32_t initialCapacity = 16) { Init(initialCapacity); }
  ~CHashMap() { delete[] entries; }
  CHashMap(const CHashMap&) = delete;
  CHashMap& operator=(const CHashMap&) = delete;

  static uint32_t HashKey(const K& key) {
    uint32_t h = HashMap_HashKey(key);
    return h ? h : 1u;
  }

  int32_t FindIndex(const K& key) const {
    const uint32_t h = HashKey(key);
    uint32_t i = h & mask;
    for (uint32_t distance = 0; entries[i].hash; ++distance) {
      const Entry& e = entries[i];
      if (e.hash == h && HashMap_KeyEqual(e.key, key)) return int32_t(i);
      // That entry sits nearer its home than the key would: the key is absent.
      if (distance > ((uint32_t(capacity) - (e.hash & mask) + i) & mask)) break;
      i = (i + 1) & mask;
    }
    return -1;
  }

  V* Find(const K& key) {
    int32_t i = FindIndex(key);
    return i < 0 ? nullptr : &entries[i].value;
  }

  // Adds the key or replaces its value.
  void Insert(const K& key, const V& value) {
    if (V* existing = Find(key)) {
      *existing = value;
      return;
    }
    if (count + 1 > growThreshold) Rehash(capacity * 2);
    Place(Entry{key, value, HashKey(key)});
    ++count;
  }

  bool Delete(const K& key) {
    int32_t found = FindIndex(key);
    if (found < 0) return false;
    // Backward shift: later entries of the run move one step nearer home.
    uint32_t i = uint32_t(found);
    for (;;) {
      uint32_t next = (i + 1) & mask;
      const Entry& n = entries[next];
      if (!n.hash || ((next - (n.hash & mask)) & mask) == 0) break;
      entries[i] = n;
      i = next;
    }
    entries[i] = Entry{};
    --count;
    return true;
  }

  // The n-th used entry in entry order, null for n outside 0 .. count - 1.
  V* GetNth(int32_t n, K* keyOut) {
    if (n < 0 || n >= count) return nullptr;
    for (int32_t i = 0; i < capacity; ++i) {
      if (entries[i].hash && n-- == 0) {
        if (keyOut) *keyOut = entries[i].key;
        return &entries[i].value;
      }
    }
    return nullptr;
  }

  // Entry-order walk: the next used entry from *cursor on (start at 0),
  // leaving the cursor after it; null at the end.
  V* Next(int32_t* cursor, K* keyOut) {
    for (int32_t i = *cursor < 0 ? 0 : *cursor; i < capacity; ++i) {
      if (entries[i].hash) {
        *cursor = i + 1;
        if (keyOut) *keyOut = entries[i].key;
        return &entries[i].value;
      }
    }
    *cursor = capacity;
    return nullptr;
  }

  int32_t Count() const { return count; }
  int32_t Capacity() const { return capacity; }

 private:
  void Init(int32_t cap) {
    capacity = 8;
    while (capacity < cap) capacity *= 2;
    mask = uint32_t(capacity - 1);
    count = 0;
    growThreshold = int32_t(float(capacity) * 0.6f);
    entries = new Entry[size_t(capacity)]();
  }

  void Place(Entry carried) {
    uint32_t i = carried.hash & mask;
    for (uint32_t distance = 0;; ++distance) {
      Entry& e = entries[i];
      if (!e.hash) {
        e = carried;
        return;
      }
      uint32_t theirs = (i - (e.hash & mask)) & mask;
      if (theirs < distance) {
        Entry swapped = e;
        e = carried;
        carried = swapped;
        distance = theirs;
      }
      i = (i + 1) & mask;
    }
  }

  void Rehash(int32_t newCapacity) {
    Entry* old = entries;
    int32_t oldCapacity = capacity;
    int32_t oldCount = count;
    Init(newCapacity);
    for (int32_t i = 0; i < oldCapacity; ++i)
      if (old[i].hash) Place(old[i]);
    count = oldCount;
    delete[] old;
  }

  int32_t capacity = 0;
  int32_t count = 0;
  uint32_t mask = 0;
  int32_t growThreshold = 0;
  Entry* entries = nullptr;
};

template <typename K, typename V>
class Hash {
 public:
  struct Node {
    Node* previous;
    Node* next;
    K key;
    V value;
  };
  struct Bucket {
    Node* first;
    Node* last;
  };
  struct Iterator {
    int32_t bucket;
    Node* node;
    Hash* map;
  };

  // bucketCount is rounded up to a power of two. The buckets double when
  // the count passes twice their number, so a chain stays a few nodes long
  // however many keys there are (the order of the nodes is not part of what
  // the map answers: it is no iteration order anyone relies on).
  explicit Hash(int32_t bucketCount = 64) {
    int32_t n = 1;
    while (n < bucketCount) n *= 2;
    mask = n - 1;
    buckets = new Bucket[size_t(n)]();
  }
  ~Hash() {
    Clear();
    delete[] buckets;
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  V* Find(const K& key) {
    Node* n = FindNode(key);
    return n ? &n->value : nullptr;
  }

  // Adds the key or replaces its value.
  void Insert(const K& key, const V& value) {
    if (Node* n = FindNode(key)) {
      n->value = value;
      return;
    }
    Append(new Node{nullptr, nullptr, key, value});
    ++count;
    if (count / 2 > mask && mask < (1 << 28)) Grow();
  }

  bool Delete(const K& key) {
    Node* n = FindNode(key);
    if (!n) return false;
    Bucket& b = buckets[HashMap_HashKey(key) & uint32_t(mask)];
    if (n->previous) n->previous->next = n->next;
    else b.first = n->next;
    if (n->next) n->next->previous = n->previous;
    else b.last = n->previous;
    delete n;
    --count;
    return true;
  }

  void Clear() {
    for (int32_t i = 0; i <= mask; ++i) {
      for (Node* n = buckets[i].first; n;) {
        Node* next = n->next;
        delete n;
        n = next;
      }
      buckets[i] = Bucket{};
    }
    count = 0;
  }

  // The first value (null when the map is empty); the iterator then walks on.
  V* IteratorBegin(Iterator* it) {
    it->map = this;
    it->bucket = 0;
    it->node = nullptr;
    return MoveToBucket(it, 0);
  }

  static V* IteratorNext(Iterator* it) {
    if (!it->node) return nullptr;
    if (it->node->next) {
      it->node = it->node->next;
      return &it->node->value;
    }
    return it->map->MoveToBucket(it, it->bucket + 1);
  }

  int32_t Count() const { return count; }
  int32_t BucketCount() const { return mask + 1; }

 private:
  Node* FindNode(const K& key) {
    for (Node* n = buckets[HashMap_HashKey(key) & uint32_t(mask)].first; n; n = n->next)
      if (HashMap_KeyEqual(n->key, key)) return n;
    return nullptr;
  }

  // Links the node at the end of its key's bucket.
  void Append(Node* n) {
    Bucket& b = buckets[HashMap_HashKey(n->key) & uint32_t(mask)];
    n->previous = b.last;
    n->next = nullptr;
    if (b.last) b.last->next = n;
    else b.first = n;
    b.last = n;
  }

  // Twice the buckets, every node moved to its bucket among them in the
  // order it had.
  void Grow() {
    Bucket* old = buckets;
    const int32_t oldMask = mask;
    mask = mask * 2 + 1;
    buckets = new Bucket[size_t(mask) + 1]();
    for (int32_t i = 0; i <= oldMask; ++i) {
      for (Node* n = old[i].first; n;) {
        Node* next = n->next;
        Append(n);
        n = next;
      }
    }
    delete[] old;
  }

  V* MoveToBucket(Iterator* it, int32_t from) {
    for (int32_t b = from; b <= mask; ++b) {
      if (buckets[b].first) {
        it->bucket = b;
        it->node = buckets[b].first;
        return &it->node->value;
      }
    }
    it->bucket = -1;
    it->node = nullptr;
    return nullptr;
  }

  Bucket* buckets = nullptr;
  int32_t mask = 0;
  int32_t count = 0;
};
