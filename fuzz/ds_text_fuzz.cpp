// The text-form readers of the six data structures. The first byte picks
// the kind (low 3 bits), the legacy flag (bit 3) and whether the rest is the
// text itself (bit 4, for the map's colon form) or the bytes of the stream
// to spell as hex. What was read is written, read again and cleared; a list
// is sorted first (bit 5 set: descending) and, when short, its order checked
// against the insertion order the sort is defined by. A
// finding is a crash, a sanitizer report, a hang or runaway memory.
// Kinds 6 and 7 instead play the rest as operations on a list or a map and
// compare it with a plain model of the same container (its items and
// left-over slots, or its pairs in iteration order) every kCheckEvery
// operations and at the end: a difference aborts. (Each comparison walks
// the whole container, so comparing after every operation would leave the
// text readers a sliver of the fuzzing time.) A map's adds may ask for storage of one pair at a time, so that
// its blocks (and the numbers its lookup table gives their nodes) multiply.
#include "core/ds_memory.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "quiet_console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

namespace {

template <typename T>
void RoundTrip(T* c, const char* text, bool legacy) {
  c->ReadFromString(text, legacy);
  char* written = c->WriteToString();
  c->ReadFromString(written, false);
  Ds_Free(written);
}

// A list as one array of slots, every slot past the count kept where it
// is: the layout the list's operations are defined by. NaN stands for
// undefined.
struct ListModel {
  std::vector<double> slots;
  int32_t count = 0;
  void GrowFor(int32_t wanted) {
    const int32_t capacity = int32_t(slots.size());
    if (wanted < capacity) return;
    slots.resize(size_t(wanted + std::max(capacity / 8, 16)), 0.0);
  }
  void Insert(int32_t at, double v) {
    if (at < 0 || at > count) return;
    GrowFor(count);
    slots.erase(slots.begin() + count);
    slots.insert(slots.begin() + at, v);
    ++count;
  }
  void Delete(int32_t at) {
    if (at < 0 || at >= count) return;
    slots.erase(slots.begin() + at);
    slots.insert(slots.begin() + (count - 1), 0.0);
    --count;
  }
  void Set(int32_t at, double v) {
    if (at < 0) return;
    if (at >= count) count = at + 1;
    GrowFor(count);
    slots[size_t(at)] = v;
  }
  void Clear() {
    for (int32_t i = 0; i < count; ++i) slots[size_t(i)] = std::nan("");
    count = 0;
  }
};

double SlotValue(const RValue* v) { return RValue_Kind(v) == VALUE_UNDEFINED ? std::nan("") : v->val; }
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// What a script can see of the list: the items, and what the slots past
// the count read as once a later set reaches over them (slots the list
// never had read as the real 0).
void CompareList(const CDS_List& l, const ListModel& m) {
  if (l.Size() != m.count) std::abort();
  const int32_t end = std::max(l.Capacity(), int32_t(m.slots.size()));
  for (int32_t i = 0; i < end; ++i) {
    const RValue* slot = l.Slot(i);
    const double got = slot ? SlotValue(slot) : 0.0;
    const double want = i < int32_t(m.slots.size()) ? m.slots[size_t(i)] : 0.0;
    if (!Same(got, want)) std::abort();
  }
}

// Operations played per input, and how often the whole container is
// compared with its model. Each operation's own answers (a map's add and
// delete results, its finds, a copy of a list) are checked when it runs.
constexpr size_t kMaxPlayed = 2048;
constexpr size_t kCheckEvery = 64;

// True when operation number i / 2 of an input of size bytes (two bytes an
// operation) is followed by a whole comparison: every kCheckEvery-th and
// the last.
bool CheckAfter(size_t i, size_t size) { return (i / 2) % kCheckEvery == kCheckEvery - 1 || i + 3 >= size; }

void PlayList(const uint8_t* data, size_t size) {
  size = std::min(size, kMaxPlayed);
  CDS_List l;
  ListModel m;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i] & 7, arg = data[i + 1];
    const RValue v = RValue_Real(double(i));
    // Positions near either end, where the fast paths are.
    const int32_t at = (arg & 128) ? m.count - (arg & 127) : arg & 127;
    switch (op) {
      case 0:
      case 1:
        l.Insert(at, &v);
        m.Insert(at, double(i));
        break;
      case 2:
      case 3:
        l.Delete(at);
        m.Delete(at);
        break;
      case 4: {
        // Up to a few slots past the end, over left-over slots.
        const int32_t index = m.count + (arg & 15) - 8;
        l.Set(index, &v, nullptr);
        m.Set(index, double(i));
        break;
      }
      case 5:
        l.Add(&v);
        m.Set(m.count, double(i));
        break;
      case 6: {
        CDS_List copy;
        copy.Copy(&l);
        CompareList(copy, m);
        break;
      }
      default:
        l.Clear();
        m.Clear();
        break;
    }
    if (CheckAfter(i, size)) CompareList(l, m);
  }
}

// Pairs in iteration order: by bucket (hash AND the default mask), then by
// when they were added.
struct MapModel {
  struct Pair {
    std::string key;
    double value;
    uint32_t bucket;
    uint64_t added;
  };
  std::vector<Pair> pairs;
  uint64_t next = 0;
};

void CompareMap(const CDS_Map& m, MapModel* model) {
  std::stable_sort(model->pairs.begin(), model->pairs.end(), [](const MapModel::Pair& a, const MapModel::Pair& b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.added < b.added;
  });
  if (m.Size() != int32_t(model->pairs.size())) std::abort();
  size_t i = 0;
  for (CDS_MapPair* p = m.FindFirst(); p; p = m.FindNext(&p->key), ++i) {
    if (i >= model->pairs.size() || model->pairs[i].key != RValue_GetString(&p->key) ||
        p->value.val != model->pairs[i].value)
      std::abort();
  }
  if (i != model->pairs.size()) std::abort();
}

void PlayMap(const uint8_t* data, size_t size) {
  size = std::min(size, kMaxPlayed);
  CDS_Map m;
  MapModel model;
  // The value held under each key number, -1 while the key is absent.
  std::vector<double> valueOf(size_t(1) << 12, -1.0);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i] & 3;
    // Keys from a range small enough to meet again, large enough to make
    // the map build its buckets and lookup table.
    const int32_t number = data[i + 1] | (data[i] & 0xF0) << 4;
    const std::string name = "k" + std::to_string(number);
    RValue key;
    RValue_SetUndefined(&key);
    RValue_SetString(&key, name.c_str());
    const RValue v = RValue_Real(double(i));
    double& held = valueOf[size_t(number)];
    if (op == 0 || op == 1) {
      if (data[i] & 4) m.ReservePairs(1);
      const bool added = m.Add(&key, &v);
      if (added != (held < 0)) std::abort();
      if (added) {
        model.pairs.push_back({name, double(i), DsMap_HashKey(&key) & 255u, model.next++});
        held = double(i);
      }
    } else if (op == 2) {
      const bool deleted = m.Delete(&key);
      if (deleted != (held >= 0)) std::abort();
      if (deleted) {
        model.pairs.erase(std::find_if(model.pairs.begin(), model.pairs.end(),
                                       [&](const MapModel::Pair& p) { return p.key == name; }));
        held = -1.0;
      }
    } else {
      const CDS_MapPair* p = m.Find(&key);
      if ((p != nullptr) != (held >= 0) || (p && p->value.val != held)) std::abort();
    }
    RValue_Release(&key);
    if (CheckAfter(i, size)) CompareMap(m, &model);
  }
}

// Sorts the list, and for a list short enough checks the order against the
// defined one: an insertion sort with Value_Compare and the precision over
// the same slots. A difference aborts.
void SortAsDefined(CDS_List* l, bool ascending) {
  constexpr int32_t kCheckedMost = 512;
  std::vector<RValue> expected;
  if (l->Size() <= kCheckedMost)
    for (int32_t i = 0; i < l->Size(); ++i) expected.push_back(*l->GetItem(i));
  l->Sort(ascending);
  if (l->Size() > kCheckedMost) return;
  for (size_t i = 1; i < expected.size(); ++i) {
    for (size_t j = i; j >= 1; --j) {
      const bool greater = Value_Compare(&expected[j - 1], &expected[j], g_DsPrecision) > 0;
      if (greater != ascending) break;
      std::swap(expected[j - 1], expected[j]);
    }
  }
  for (int32_t i = 0; i < l->Size(); ++i)
    if (std::memcmp(l->GetItem(i), &expected[size_t(i)], sizeof(RValue)) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t mode = data[0];
  const bool legacy = (mode & 8) != 0;
  std::string text;
  if (mode & 16) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 1; i < size; ++i) {
      text += kDigits[data[i] >> 4];
      text += kDigits[data[i] & 15];
    }
  }
  if ((mode & 7) == 6) {
    PlayList(data + 1, size - 1);
    return 0;
  }
  if ((mode & 7) == 7) {
    PlayMap(data + 1, size - 1);
    return 0;
  }
  switch (mode & 7) {
    case 0: {
      CDS_Stack s;
      RoundTrip(&s, text.c_str(), legacy);
      break;
    }
    case 1: {
      CDS_Queue q;
      RoundTrip(&q, text.c_str(), legacy);
      while (q.Dequeue()) {
      }
      break;
    }
    case 2: {
      CDS_List l;
      RoundTrip(&l, text.c_str(), legacy);
      SortAsDefined(&l, (mode & 32) == 0);
      l.Clear();
      break;
    }
    case 3: {
      CDS_Map m;
      RoundTrip(&m, text.c_str(), legacy);
      for (CDS_MapPair* p = m.FindFirst(); p; p = m.FindNext(&p->key)) {
      }
      break;
    }
    case 4: {
      CDS_Priority p;
      RoundTrip(&p, text.c_str(), legacy);
      RValue out;
      RValue_SetUndefined(&out);
      while (!p.Empty()) p.DeleteMin(&out);
      RValue_Release(&out);
      break;
    }
    default: {
      CDS_Grid g(0, 0);
      RoundTrip(&g, text.c_str(), legacy);
      g.Sort(0, 1);
      break;
    }
  }
  return 0;
}
