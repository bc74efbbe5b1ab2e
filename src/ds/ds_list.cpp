#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ds_memory.h"
#include "core/size_limits.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_slots.h"

namespace {

// Grows an item array of `have` slots to `want` slots; new slots read as the
// real 0.
RValue* GrowSlots(RValue* items, int32_t have, int32_t want) {
  if (want <= have) return items;
  return static_cast<RValue*>(Ds_ReAlloc(items, sizeof(RValue) * size_t(have), sizeof(RValue) * size_t(want)));
}

void ReleaseSlots(RValue* items, int32_t n) {
  for (int32_t i = 0; i < n; ++i) RValue_Release(&items[i]);
}

}  // namespace

// ---- list

CDS_List::~CDS_List() {
  Clear();
  FreeSlots();
}

void CDS_List::FreeSlots() {
  // Slots past the count may still hold copies (Copy copies the whole
  // array, left-over slots included): release them with the array.
  ReleaseSlots(items, capacity);
  Ds_Free(items ? items - front : nullptr);
  items = nullptr;
  count = capacity = front = zeroFrom = 0;
}

void CDS_List::GrowTo(int32_t slots) {
  if (slots <= capacity) return;
  RValue* block = items ? items - front : nullptr;
  block = GrowSlots(block, front + capacity, front + slots);
  items = block + front;
  capacity = slots;
}

// Every growth adds an eighth of the capacity (at least 16 slots), so a
// list filled one element at a time is copied a logarithmic number of times.
// The built-ins let no list past kMaxListLength values: growth stops at that
// many slots and the one spare slot past them an insert moves items into.
void CDS_List::GrowFor(int32_t wanted) {
  if (wanted < capacity) return;
  int32_t grow = capacity / 8;
  if (grow < 16) grow = 16;
  int64_t slots = int64_t(wanted) + grow;
  if (wanted <= kMaxListLength && slots > int64_t(kMaxListLength) + 1) slots = int64_t(kMaxListLength) + 1;
  GrowTo(int32_t(slots));
}

// The room before the first item is half the count (at least 16 slots), so
// a list filled at the front is moved a logarithmic number of times.
void CDS_List::MakeFrontRoom() {
  const int32_t room = count / 2 < 16 ? 16 : count / 2;
  auto* block = static_cast<RValue*>(Ds_Alloc(sizeof(RValue) * (size_t(room) + size_t(capacity)), true));
  if (capacity) std::memcpy(block + room, items, sizeof(RValue) * size_t(capacity));
  Ds_Free(items ? items - front : nullptr);
  items = block + room;
  front = room;
}

void CDS_List::Add(const RValue* value) {
  GrowFor(count);
  Ds_Store(&items[count], value);
  ++count;
}

void CDS_List::Insert(int32_t position, const RValue* value) {
  if (position < 0 || position > count) return;
  // The value may lie in this list's own storage, which moves below: the
  // copy is made from its bits taken now (what it references stays alive).
  const RValue taken = *value;
  // Shifting the items before the position down one slot gives the same
  // list as shifting the later ones up, as long as every slot past the count
  // holds the real 0: the capacity then differs, which nothing can see.
  if (position < count / 2 && TailIsZero()) {
    if (front == 0) MakeFrontRoom();
    --items;
    --front;
    ++capacity;
    std::memmove(&items[0], &items[1], sizeof(RValue) * size_t(position));
    RValue_Copy(&items[position], &taken);
    ++count;
    return;
  }
  GrowFor(count);
  // The slot past the items may hold a left-over value: release it before
  // the items move over it.
  RValue_Free(&items[count]);
  std::memmove(&items[position + 1], &items[position], sizeof(RValue) * size_t(count - position));
  RValue_Copy(&items[position], &taken);
  ++count;
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* old) {
  if (index < 0) return;
  if (index >= count) count = index + 1;
  GrowFor(count);
  if (old) Ds_Store(old, &items[index]);
  Ds_Store(&items[index], value);
}

void CDS_List::Replace(int32_t index, const RValue* value) {
  if (index < 0 || index >= count) return;
  Ds_Store(&items[index], value);
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= count) return;
  RValue_Free(&items[index]);
  if (index < count / 2 && TailIsZero()) {
    // The earlier items move up and the first slot joins the room before
    // the items; the slot freed at the end reads as the real 0 either way.
    std::memmove(&items[1], &items[0], sizeof(RValue) * size_t(index));
    RValue_SetReal(&items[0], 0.0);
    ++items;
    ++front;
    --capacity;
    --count;
    return;
  }
  std::memmove(&items[index], &items[index + 1], sizeof(RValue) * size_t(count - index - 1));
  RValue_SetReal(&items[count - 1], 0.0);
  --count;
}

int32_t CDS_List::Find(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (Value_Compare(&items[i], value, g_DsPrecision) == 0) return i;
  return -1;
}

namespace {

// Lists up to this long are sorted by insertion, which needs no keys.
constexpr int32_t kInsertionSortMost = 16;

// Sort keys of a list whose items Value_Compare orders consistently: every
// item a finite real or bool, or a string with its text (never bools and
// strings together: those two kinds each call the other greater). Reals
// come before strings. Reals within the precision of each other compare
// equal, which is an order only when the reals fall into runs of close
// values that are each no wider than the precision and lie further apart
// than it: each real's key is then its run's number, and Value_Compare on
// any two items agrees with the keys.
struct SortKey {
  int64_t run;       // the run of a real; -1 for a string
  const char* text;  // a string's text
  int32_t item;      // the item's position before the sort
};

bool KeyLess(const SortKey& a, const SortKey& b) {
  if (a.run >= 0 || b.run >= 0) return b.run < 0 ? true : a.run >= 0 && a.run < b.run;
  return std::strcmp(a.text, b.text) < 0;
}

// The keys in item order, or false when some pair of items is not ordered
// consistently by Value_Compare with this precision.
bool MakeSortKeys(const RValue* items, int32_t count, double precision, std::vector<SortKey>* keys) {
  if (!(precision >= 0.0)) return false;  // then even equal reals answer "greater"
  std::vector<double> reals;
  bool anyBool = false, anyString = false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t kind = RValue_Kind(&items[i]);
    if (kind == VALUE_REAL || kind == VALUE_BOOL) {
      // Infinities of one sign and NaN answer "greater" both ways.
      if (!std::isfinite(items[i].val)) return false;
      anyBool = anyBool || kind == VALUE_BOOL;
      reals.push_back(items[i].val);
    } else if (kind == VALUE_STRING && items[i].pRefString && items[i].pRefString->text) {
      anyString = true;
    } else {
      return false;
    }
  }
  if (anyBool && anyString) return false;
  std::sort(reals.begin(), reals.end());
  // Runs of the sorted reals: each value within the precision of the one
  // before joins its run, and must then be within it of the run's first
  // value too.
  std::vector<int64_t> runOf(reals.size());
  int64_t run = 0;
  size_t first = 0;
  for (size_t k = 1; k < reals.size(); ++k) {
    const RValue a = RValue_Real(reals[k - 1]), b = RValue_Real(reals[k]);
    if (Value_Compare(&a, &b, precision) != 0) {
      ++run;
      first = k;
    } else {
      const RValue start = RValue_Real(reals[first]);
      if (Value_Compare(&start, &b, precision) != 0) return false;
    }
    runOf[k] = run;
  }
  keys->resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    SortKey& key = (*keys)[size_t(i)];
    key.item = i;
    const uint32_t kind = RValue_Kind(&items[i]);
    if (kind == VALUE_STRING) {
      key.run = -1;
      key.text = items[i].pRefString->text;
    } else {
      const size_t at = size_t(std::lower_bound(reals.begin(), reals.end(), items[i].val) - reals.begin());
      key.run = runOf[at];
      key.text = nullptr;
    }
  }
  return true;
}

}  // namespace

// The order is the one an insertion sort gives (moving each item left while
// the item before it is greater, ascending; while it is not greater,
// descending): stable ascending, and in descending order items that compare
// equal end in the reverse of their order before. Where Value_Compare
// orders the items consistently, a stable merge sort of their keys gives
// that order in n log n comparisons; otherwise the insertion sort runs as
// it stands, since no other sort then gives its exact answer.
void CDS_List::Sort(bool ascending) {
  std::vector<SortKey> keys;
  if (count > kInsertionSortMost && MakeSortKeys(items, count, g_DsPrecision, &keys)) {
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    if (!ascending) std::reverse(keys.begin(), keys.end());
    // Raw moves, as the insertion sort's exchanges are.
    std::vector<RValue> sorted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) sorted[size_t(i)] = items[keys[size_t(i)].item];
    std::memcpy(static_cast<void*>(items), sorted.data(), sizeof(RValue) * size_t(count));
    return;
  }
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t j = i; j >= 1; --j) {
      const bool greater = Value_Compare(&items[j - 1], &items[j], g_DsPrecision) > 0;
      if (greater != ascending) break;
      const RValue t = items[j - 1];
      items[j - 1] = items[j];
      items[j] = t;
    }
  }
}

void CDS_List::Shuffle(DsRandomInt random) {
  if (count <= 0 || !random) return;
  for (int64_t k = 0; k < int64_t(count) * 8; ++k) {
    const int32_t i = int32_t(random(count));
    const int32_t j = int32_t(random(count));
    const RValue t = items[i];
    items[i] = items[j];
    items[j] = t;
  }
}

void CDS_List::Copy(const CDS_List* source) {
  if (source == this) return;  // a copy onto itself keeps the list
  if (!source) {
    Clear();
    return;
  }
  ReleaseSlots(items, capacity);
  // Slots past the source's capacity are left undefined.
  zeroFrom = capacity > source->capacity ? capacity : source->zeroFrom;
  GrowTo(source->capacity);
  for (int32_t i = 0; i < source->capacity; ++i) RValue_Copy(&items[i], &source->items[i]);
  count = source->count;
}

void CDS_List::Clear() {
  DsMutexHold hold;
  if (clearing) return;
  clearing = true;
  {
    DsNestedDestroy nested;
    for (int32_t i = 0; i < count; ++i) {
      Ds_DestroyMarked(&items[i]);
      items[i].kind &= 0xFFFFu;
      RValue_Release(&items[i]);
    }
    // The items' slots now hold undefined.
    if (count > zeroFrom) zeroFrom = count;
    count = 0;
  }
  clearing = false;
}

// ---- stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
  if (count >= capacity) {
    items = GrowSlots(items, capacity, count + 16);
    capacity = count + 16;
  }
  Ds_Store(&items[count], value);
  ++count;
}

RValue* CDS_Stack::Pop() {
  if (count == 0) return nullptr;
  --count;
  return &items[count];
}

void CDS_Stack::Clear() {
  ReleaseSlots(items, capacity);
  Ds_Free(items);
  items = nullptr;
  count = capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  items = GrowSlots(nullptr, 0, source->capacity);
  capacity = source->capacity;
  for (int32_t i = 0; i < capacity; ++i) RValue_Copy(&items[i], &source->items[i]);
  count = source->count;
}

// ---- queue

CDS_Queue::~CDS_Queue() {
  Clear();
  Ds_Free(items);
}

void CDS_Queue::Enqueue(const RValue* value) {
  if (end >= capacity) {
    items = GrowSlots(items, allocated, end + 16);
    if (end + 16 > allocated) allocated = end + 16;
    capacity = end + 16;
  }
  Ds_Store(&items[end], value);
  ++end;
}

RValue* CDS_Queue::Dequeue() {
  if (first == end) return nullptr;
  const int32_t answer = first;
  ++first;
  if (first > 16 && first > end / 2) {
    // To the front; only slots below the answered one are written.
    const int32_t n = end - first;
    for (int32_t i = 0; i < n; ++i) Ds_Store(&items[i], &items[first + i]);
    end = n;
    first = 0;
  }
  return &items[answer];
}

void CDS_Queue::Clear() {
  ReleaseSlots(items, allocated);
  first = end = 0;
  capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  ReleaseSlots(items, allocated);
  items = GrowSlots(items, allocated, source->capacity);
  if (source->capacity > allocated) allocated = source->capacity;
  capacity = source->capacity;
  for (int32_t i = 0; i < capacity; ++i) RValue_Copy(&items[i], &source->items[i]);
  end = source->end;
  first = source->first;
}

// ---- priority queue

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
  if (count >= valueCapacity) {
    values = GrowSlots(values, valueCapacity, count + 16);
    priorities = GrowSlots(priorities, priorityCapacity, count + 16);
    valueCapacity = priorityCapacity = count + 16;
  }
  Ds_Store(&values[count], value);
  Ds_Store(&priorities[count], priority);
  ++count;
}

int32_t CDS_Priority::FindValue(const RValue* value) const {
  for (int32_t i = 0; i < count; ++i)
    if (Value_Compare(&values[i], value, g_DsPrecision) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
  const int32_t i = FindValue(value);
  if (i >= 0) Ds_Store(&priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
  const int32_t i = FindValue(value);
  return i < 0 ? nullptr : &priorities[i];
}

int32_t CDS_Priority::Extreme(int32_t sign) const {
  if (count == 0) return -1;
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    const int32_t c = Value_Compare(&priorities[i], &priorities[best], g_DsPrecision);
    if (sign < 0 ? c < 0 : c > 0) best = i;
  }
  return best;
}

RValue* CDS_Priority::FindMin() const {
  const int32_t i = Extreme(-1);
  return i < 0 ? nullptr : &values[i];
}

RValue* CDS_Priority::FindMax() const {
  const int32_t i = Extreme(1);
  return i < 0 ? nullptr : &values[i];
}

void CDS_Priority::DeleteExtreme(RValue* result, int32_t sign) {
  RValue_Release(result);
  RValue_SetReal(result, 0.0);
  const int32_t best = Extreme(sign);
  if (best < 0) return;
  Ds_Store(result, &values[best]);
  RValue_Free(&values[best]);
  RValue_Free(&priorities[best]);
  --count;
  // The last pair moves into the freed slot (moved, not copied).
  values[best] = values[count];
  priorities[best] = priorities[count];
  if (best != count) {
    RValue_SetUndefined(&values[count]);
    RValue_SetUndefined(&priorities[count]);
  } else {
    RValue_SetUndefined(&values[best]);
    RValue_SetUndefined(&priorities[best]);
  }
}

void CDS_Priority::DeleteValue(const RValue* value) {
  const int32_t i = FindValue(value);
  if (i < 0) return;
  const int32_t last = count - 1;
  if (i != last) {
    Ds_Store(&values[i], &values[last]);
    Ds_Store(&priorities[i], &priorities[last]);
  }
  // The last slot leaves the queue: its value is released with it.
  RValue_Release(&values[last]);
  RValue_Release(&priorities[last]);
  --count;
}

void CDS_Priority::Clear() {
  ReleaseSlots(values, valueCapacity);
  ReleaseSlots(priorities, priorityCapacity);
  Ds_Free(values);
  Ds_Free(priorities);
  values = priorities = nullptr;
  count = valueCapacity = priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  values = GrowSlots(nullptr, 0, source->valueCapacity);
  priorities = GrowSlots(nullptr, 0, source->priorityCapacity);
  valueCapacity = source->valueCapacity;
  priorityCapacity = source->priorityCapacity;
  for (int32_t i = 0; i < valueCapacity; ++i) RValue_Copy(&values[i], &source->values[i]);
  for (int32_t i = 0; i < priorityCapacity; ++i) RValue_Copy(&priorities[i], &source->priorities[i]);
  count = source->count;
}
