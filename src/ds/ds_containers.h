// The six script data structures (maps, lists, grids, stacks, queues and
// priority queues), their text forms, and the id tables the ds_* built-ins
// reach them through.
//
// Every container stores copies of script values (RValue_Copy after
// releasing the slot) and compares them with Value_Compare and the one
// engine-wide tolerance g_DsPrecision. That comparison is not a strict weak
// order, so nothing here sorts items with std::sort: lists sort by the keys
// of their items where the comparison orders them consistently and by
// insertion otherwise, grid rows by a stable merge of row numbers.
#pragma once

#include <cstdint>

#include "core/value.h"

// Tolerance of every comparison inside the containers (ds_set_precision).
extern double g_DsPrecision;

// A number marked as a ds_map / ds_list id inside a map or list: a mark
// counts only when the low 16 bits of the kind word are 0; the map mark wins.
inline bool Ds_IsMarkedMap(const RValue* v) { return (v->kind & 0xFFFFu) == 0 && (v->kind & KIND_MARK_DS_MAP); }
inline bool Ds_IsMarkedList(const RValue* v) {
  return (v->kind & 0xFFFFu) == 0 && !(v->kind & KIND_MARK_DS_MAP) && (v->kind & KIND_MARK_DS_LIST);
}
// Destroys the map or list a marked value names (unmarked values, ids that
// name nothing and containers being cleared right now are passed over).
void Ds_DestroyMarked(const RValue* v);
// Held by a container while it destroys the containers its marks name: the
// marks met meanwhile (at any depth) are destroyed one after another when the
// outermost hold ends, never by recursion. Takes the data-structure lock.
struct DsNestedDestroy {
  DsNestedDestroy();
  ~DsNestedDestroy();
  DsNestedDestroy(const DsNestedDestroy&) = delete;
  DsNestedDestroy& operator=(const DsNestedDestroy&) = delete;
};

// Key hash of the maps: CRC-32 of the string's bytes, of the 8 payload bytes
// of references, or of the number as a double.
uint32_t DsMap_HashKey(const RValue* key);

// Random draws of the shuffles: an integer in 0 .. n - 1.
using DsRandomInt = uint32_t (*)(int32_t n);

struct CDS_MapPair {
  RValue key;
  RValue value;
};

class CDS_Map {
 public:
  explicit CDS_Map(int32_t buckets = 256);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  CDS_MapPair* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  int32_t BucketCount() const { return bucketCount; }

  // False (and no change) when the key is present.
  bool Add(const RValue* key, const RValue* value);
  // Adds or overwrites; old (when given) receives the previous value, or the
  // new one for a key that was absent.
  void Set(const RValue* key, const RValue* value, RValue* old);
  // True when a present value was replaced, false when the pair was added.
  bool Replace(const RValue* key, const RValue* value);
  // A string key, and the string of text when it is given, else the real.
  bool AddText(const char* key, double real, const char* text);
  // Releases key and value plainly: a marked value's container stays.
  bool Delete(const RValue* key);

  // Iteration: buckets ascending, each bucket in insertion order.
  CDS_MapPair* FindFirst() const;
  CDS_MapPair* FindLast() const;
  CDS_MapPair* FindNext(const RValue* key) const;
  CDS_MapPair* FindPrevious(const RValue* key) const;
  // Calls f for every pair in iteration order.
  template <typename F>
  void ForEach(F f) const {
    for (Node* n = FirstNode(); n; n = NextNode(n)) f(&n->pair);
  }

  // This map becomes a copy of source (marks copied, nothing destroyed).
  void Copy(const CDS_Map* source);
  // Destroys the containers named by marked values, then empties the map.
  void Clear();

  // Storage for n more pairs taken at once (when the next pair needs new
  // storage): a map whose size is known ahead wastes no room.
  void ReservePairs(int32_t n) { reserveHint = n; }

  // The hexadecimal text form; a new text (Ds_Free), null when empty.
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

  // A number no other map of the run has had: a holder of a map's index can
  // tell its own map from one made later at the same index, which may also
  // sit at the same address.
  uint64_t Serial() const { return serial; }
  // True while Clear destroys what the map holds.
  bool Clearing() const { return clearing; }

 private:
  // The iteration order is that of the buckets (hash AND mask): a small map
  // keeps its nodes in one chain in that order and has no bucket array; a
  // larger one has the buckets, and past as many pairs as buckets a lookup
  // table that doubles with the map, so finding a key costs the same
  // whatever the bucket count.
  //
  // The lookup table is made of groups of 16 entries, each group one cache
  // line, and each entry 32 bits: the node's number in the low bits and
  // above them the top bits of the key's hash with the highest bit always
  // set (a free entry is 0). A key's entry lies in its home group or, when
  // that was full, in the first group after it with room; a group counts
  // the entries that passed it, and a find goes on past a group only while
  // that count is not 0. A find then compares the entries of one group at
  // once, reads the nodes of its own hash only, and past the cache costs
  // the miss for the group and the one for its node, with no branch on a
  // chain's length that would keep the next find from starting. A group's
  // entries are packed at its front in the order they came (a removal
  // moves the later ones down), and an entry goes after any of the same
  // hash bits on its path: nodes of one hash are met in the order they were
  // added, so the first that matches is the one the bucket chain would
  // give.
  //
  // The nodes, each with its pair, come from blocks the map owns (each as
  // large as all before it, up to kMaxChunkNodes): a map costs one
  // allocation per doubling rather than two per pair, and its nodes lie
  // together in memory, those of larger blocks each on one cache line. A
  // node's number is its block's place in creation order times
  // kChunkNumbers plus its place in the block. A deleted node waits in
  // freeNodes for the next pair. All a large map needs for its table lies
  // in a Lookup of its own: the many small maps of a JSON document stay as
  // small as they were.
  struct Node {
    Node* prev;
    Node* next;
    uint32_t number;
    uint32_t hash;
    uint32_t live;
    uint32_t unused;  // the node stays one cache line
    CDS_MapPair pair;
  };
  static_assert(sizeof(Node) == 64, "a map node fills one cache line (the blocks align them to one)");
  struct Chunk {
    Chunk* next;  // the next older block
    int32_t used;
    int32_t size;
    Node* Nodes() {
      const uintptr_t first = reinterpret_cast<uintptr_t>(this + 1);
      if (size < kAlignedChunkNodes) return reinterpret_cast<Node*>(first);
      return reinterpret_cast<Node*>((first + kNodeAlign - 1) & ~uintptr_t(kNodeAlign - 1));
    }
  };
  // Blocks of this many nodes or more align them to cache lines; the room
  // that takes would weigh on the many small maps a JSON document makes,
  // which stay in the cache anyway.
  static constexpr int32_t kAlignedChunkNodes = 64;
  static constexpr uintptr_t kNodeAlign = 64;
  static constexpr uint32_t kChunkShift = 12;
  static constexpr uint32_t kChunkNumbers = 1u << kChunkShift;
  struct Bucket {
    Node* first;
    Node* last;
  };
  Node* FindNode(const RValue* key, uint32_t hash) const;
  Node* FindInLookup(const RValue* key, uint32_t hash) const;
  void Append(uint32_t hash, const RValue* key, const RValue* value);
  void Unlink(Node* n);
  Node* NewNode();
  // Every live node, newest block first (not the iteration order).
  template <typename F>
  void ForEachStored(F f) const {
    for (Chunk* c = chunks; c; c = c->next) {
      Node* nodes = c->Nodes();
      for (int32_t i = 0; i < c->used; ++i)
        if (nodes[i].live) f(&nodes[i]);
    }
  }
  // Frees every node and pair, releasing keys and values plainly.
  void ClearPlain();
  bool ReadColonForm(const char* text);
  Node* FirstNode() const;
  Node* LastNode() const;
  Node* NextNode(const Node* n) const;
  Node* PreviousNode(const Node* n) const;
  void MakeBuckets();
  struct Lookup;  // ds_map.cpp
  // A new lookup table of groups groups (a power of two, at least 2), its
  // numbers wide enough for the blocks there are and as many again.
  void BuildLookup(uint32_t groups);
  void LookupAdd(const Node* n);
  void LookupRemove(const Node* n);
  void FreeLookup();

  Bucket* buckets = nullptr;  // null while the map is small
  Node* smallFirst = nullptr;
  Node* smallLast = nullptr;
  Lookup* lookup = nullptr;  // null while the map has no lookup table
  Chunk* chunks = nullptr;   // the newest first
  Node* freeNodes = nullptr;  // chained through next
  int32_t nodeCapacity = 0;
  int32_t chunkCount = 0;
  int32_t reserveHint = 0;
  // A node was reused since the map was last emptied: storage order is
  // then no longer the order of adding.
  bool reusedNodes = false;
  bool clearing = false;
  int32_t bucketCount = 0;
  uint32_t mask = 0;
  int32_t count = 0;
  uint64_t serial = 0;
};

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  int32_t Capacity() const { return capacity; }
  RValue* GetItem(int32_t index) const { return index < 0 || index >= count ? nullptr : &items[index]; }
  // The raw slot, also past the count (for tests of the storage rules).
  const RValue* Slot(int32_t index) const { return index < 0 || index >= capacity ? nullptr : &items[index]; }

  void Add(const RValue* value);
  // Room for at least slots items (the room past the count reads as the
  // real 0, as grown room does).
  void Reserve(int32_t slots) { GrowTo(slots); }
  // Near the front the items before the position move down into spare room
  // kept before the first item, so inserting at either end costs the same
  // whatever the count (see `front`).
  void Insert(int32_t position, const RValue* value);
  void Set(int32_t index, const RValue* value, RValue* old);
  void Replace(int32_t index, const RValue* value);
  void Delete(int32_t index);
  int32_t Find(const RValue* value) const;
  void Sort(bool ascending);
  void Shuffle(DsRandomInt random);
  void Copy(const CDS_List* source);
  void Clear();

  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  // True while Clear destroys what the list holds.
  bool Clearing() const { return clearing; }

 private:
  void GrowTo(int32_t slots);
  // Room for the slot at index wanted.
  void GrowFor(int32_t wanted);
  // The slots past the count may hold values other than the real 0 (left
  // undefined by Clear, or copied): they keep their positions, so the items
  // may only shift towards the front while this is false.
  bool TailIsZero() const { return zeroFrom <= count; }
  // Moves the items into a new block with spare room before the first.
  void MakeFrontRoom();
  // Frees the item array with every slot, and the spare room before it.
  void FreeSlots();

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* items = nullptr;
  // Spare slots before items[0] in the same block (holding nothing): an
  // insert near the front takes one, a delete near the front gives one back.
  int32_t front = 0;
  // Every slot from this index to the capacity is known to hold the real 0.
  int32_t zeroFrom = 0;
  bool clearing = false;
};

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  RValue* Pop();
  RValue* Top() const { return count ? &items[count - 1] : nullptr; }
  // The element i below the top (0 the top); null outside the stack.
  RValue* FromTop(int32_t i) const { return i < 0 || i >= count ? nullptr : &items[count - 1 - i]; }
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Copy(const CDS_Stack* source);

  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t count = 0;
  int32_t capacity = 0;
  RValue* items = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  RValue* Dequeue();
  RValue* Head() const { return first == end ? nullptr : &items[first]; }
  RValue* Tail() const { return first == end ? nullptr : &items[end - 1]; }
  // The element i behind the head (0 the head); null outside the queue.
  RValue* FromHead(int32_t i) const { return i < 0 || i >= end - first ? nullptr : &items[first + i]; }
  int32_t Size() const { return end - first; }
  bool Empty() const { return first == end; }
  int32_t FirstIndex() const { return first; }
  int32_t EndIndex() const { return end; }
  int32_t Capacity() const { return capacity; }
  void Clear();
  void Copy(const CDS_Queue* source);

  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t end = 0;
  int32_t first = 0;
  int32_t capacity = 0;
  int32_t allocated = 0;  // slots of the block (kept by Clear for reuse)
  RValue* items = nullptr;
};

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  RValue* FindPriority(const RValue* value) const;
  RValue* FindMin() const;
  RValue* FindMax() const;
  void DeleteMin(RValue* result) { DeleteExtreme(result, -1); }
  void DeleteMax(RValue* result) { DeleteExtreme(result, 1); }
  void DeleteValue(const RValue* value);
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  // Entry i's value and priority in storage order; null outside.
  RValue* ValueAt(int32_t i) const { return i < 0 || i >= count ? nullptr : &values[i]; }
  RValue* PriorityAt(int32_t i) const { return i < 0 || i >= count ? nullptr : &priorities[i]; }
  void Clear();
  void Copy(const CDS_Priority* source);

  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  int32_t FindValue(const RValue* value) const;
  int32_t Extreme(int32_t sign) const;
  void DeleteExtreme(RValue* result, int32_t sign);

  int32_t count = 0;
  int32_t valueCapacity = 0;
  RValue* values = nullptr;
  int32_t priorityCapacity = 0;
  RValue* priorities = nullptr;
};

// Cell operation codes of the grid's writing operations.
enum DsGridOp : int32_t { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
  ~CDS_Grid() { SetSize(0, 0); }
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  RValue* Cell(int32_t x, int32_t y) const { return &cells[int64_t(y) * width + x]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }

  // Every cell the real 0; a negative size counts as 0.
  void SetSize(int32_t w, int32_t h);
  void Destroy() { SetSize(0, 0); }
  void Resize(int32_t w, int32_t h);
  void Copy(const CDS_Grid* source);
  void Clear(const RValue* value);

  // A single cell; outside the grid the bounds line goes to the release
  // console (gridIndex names the grid there).
  void CellOp(int32_t gridIndex, int32_t mode, int32_t x, int32_t y, const RValue* value);
  void RegionOp(int32_t mode, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void DiskOp(int32_t mode, double xm, double ym, double r, const RValue* value);
  void GridRegionOp(int32_t mode, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t xpos, int32_t ypos);

  void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskSum(RValue* result, double xm, double ym, double r) const;
  void GetDiskMean(RValue* result, double xm, double ym, double r) const;
  void GetDiskMax(RValue* result, double xm, double ym, double r) const;
  void GetDiskMin(RValue* result, double xm, double ym, double r) const;
  // which: 0 exists (1 or 0), 1 the x, 2 the y of the first equal cell (-1).
  void ValueSearch(RValue* result, int32_t which, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const RValue* value) const;
  void ValueDiskSearch(RValue* result, int32_t which, double xm, double ym, double r, const RValue* value) const;

  // Rows by the column; order +1 ascending, -1 descending; equal keys keep
  // their order.
  void Sort(int32_t column, int32_t order);
  void Shuffle(DsRandomInt random);

  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);

 private:
  struct Box {
    int32_t x0, x1, y0, y1;
  };
  Box Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Box DiskBox(double xm, double ym, double r) const;
  template <typename F>
  void VisitRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) const;
  template <typename F>
  void VisitRegionByRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) const;
  template <typename Read, typename Fold>
  int32_t FoldByColumns(const Box& b, Read read, Fold fold) const;
  template <typename Read, typename Fold, typename F>
  void FoldRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Read read, Fold fold, F visit) const;
  template <typename Read>
  bool ExactSumByRows(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Read read, double* sum) const;
  template <typename F>
  void VisitDisk(double xm, double ym, double r, F f) const;
  template <typename V>
  void Extreme(RValue* result, int32_t sign, const char* warning, V visit) const;

  RValue* cells = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Applies a cell operation (set, add, multiply) to one cell.
void DsGrid_ApplyOp(int32_t mode, RValue* cell, const RValue* value);

// ---- the id tables

enum DsKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// One kind's ids: count is one more than the highest id ever handed out and
// never falls; an empty entry is a free id; the lowest free id is reused.
template <typename T>
struct DsTable {
  int32_t capacity = 0;
  T** entries = nullptr;
  int32_t count = 0;
  // No id below this one is free: the search for the lowest free id starts
  // here rather than at 0 (Release lowers it).
  int32_t firstFree = 0;

  // The lowest free id (the entry stays empty for the caller to fill).
  int32_t NewIndex();
  // Empties a live entry (the caller deletes its container).
  void Release(int32_t id) {
    entries[id] = nullptr;
    if (id < firstFree) firstFree = id;
  }
  // The container of a live id, else null.
  T* Get(int32_t id) const { return id >= 0 && id < count ? entries[id] : nullptr; }
  bool InRange(int32_t id) const { return id >= 0 && id < count; }
};
extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_Priority> g_DsPriorities;
extern DsTable<CDS_Grid> g_DsGrids;

// The recursive lock over the map table and every map.
void DsMutex_Lock();
void DsMutex_Unlock();
struct DsMutexHold {
  DsMutexHold() { DsMutex_Lock(); }
  ~DsMutexHold() { DsMutex_Unlock(); }
  DsMutexHold(const DsMutexHold&) = delete;
  DsMutexHold& operator=(const DsMutexHold&) = delete;
};

int32_t DsMap_NewIndex();
int32_t DsList_NewIndex();
int32_t DsStack_Create();
int32_t DsGrid_Create(int32_t width, int32_t height);
// Whether id is live in the table of a kind code (1 to 6).
bool Ds_Exists(int32_t kind, int32_t id);

// Frees a map or list with its nested containers and empties its entry;
// false for an id outside the table (an empty entry is accepted).
bool DsMap_DestroyIndex(int32_t id);
bool DsList_DestroyIndex(int32_t id);

// Result maps of other subsystems.
struct DsMapEntry {
  const char* key;
  double real;
  const char* text;  // the value when not null, else the real
  // When set, the value instead: this text record, shared (not copied).
  RefString* record = nullptr;
};
int32_t DsMap_Create(int32_t count, const DsMapEntry* entries);
bool DsMap_AddReal(int32_t index, const char* key, double value);
CDS_Map* DsMap_Get(int32_t index);

// Every container of every kind destroyed and the tables dropped (ids are
// handed out again from 0 and no id lies inside a table until then); then
// every listener added with DS_AddFreeAllListener runs, so that a module
// holding the index of a map it made forgets it before the index names a
// game's container.
void DS_FreeAll();
// Adds a listener once (adding it again changes nothing); false when the
// fixed list is full.
bool DS_AddFreeAllListener(void (*listener)());

// ---- the value stream of the text forms

class CStream;
// One value record in the current layout.
void Ds_WriteValue(CStream* stream, const RValue* value);
// Layouts: 0 current, 1 legacy (a double and a string after every kind),
// 2 the previous version.
enum DsValueLayout : int32_t { DS_LAYOUT_CURRENT = 0, DS_LAYOUT_LEGACY = 1, DS_LAYOUT_PREVIOUS = 2 };
void Ds_ReadValue(RValue* value, CStream* stream, int32_t layout);
