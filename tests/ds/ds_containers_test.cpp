// The containers on their own: growth and storage rules, ordering, the grid's
// regions and disks, and the exact bytes of the text forms.
#include "ds/ds_containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ds_memory.h"
#include "core/value_convert.h"

namespace {

RValue Num(double d) { return RValue_Real(d); }
struct Str {
  RValue v;
  explicit Str(const char* s) {
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
  }
  ~Str() { RValue_Release(&v); }
  const RValue* operator&() const { return &v; }
};

std::string Take(char* text) {
  std::string s = text ? text : "";
  Ds_Free(text);
  return s;
}

// Little-endian hex of a u32 and of a double, as the text forms spell them.
std::string U32(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%02X%02X%02X%02X", v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24);
  return b;
}
std::string F64(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return U32(uint32_t(bits)) + U32(uint32_t(bits >> 32));
}

class DsContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    DS_FreeAll();
    g_DsPrecision = 1e-8;
  }
  void TearDown() override { DS_FreeAll(); }
};

TEST_F(DsContainers, ListGrowthAndStorage) {
  CDS_List l;
  for (int i = 0; i < 17; ++i) {
    const RValue v = Num(i);
    l.Add(&v);
  }
  EXPECT_EQ(l.Capacity(), 32);
  for (int i = 17; i < 33; ++i) {
    const RValue v = Num(i);
    l.Add(&v);
  }
  EXPECT_EQ(l.Capacity(), 48);

  CDS_List fresh;
  const RValue seven = Num(7);
  fresh.Set(5, &seven, nullptr);
  EXPECT_EQ(fresh.Size(), 6);
  EXPECT_EQ(fresh.Capacity(), 22);
  EXPECT_EQ(fresh.GetItem(2)->kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(fresh.GetItem(2)->val, 0.0);

  CDS_List cleared;
  for (int i = 0; i < 10; ++i) cleared.Add(&seven);
  cleared.Clear();
  cleared.Set(5, &seven, nullptr);
  EXPECT_EQ(cleared.GetItem(2)->kind, uint32_t(VALUE_UNDEFINED));

  const RValue tiny = Num(0.000000001);
  EXPECT_EQ(fresh.Find(&tiny), 0);
}

// Inserts and deletes at either end and in between give the items a
// plain array would, whichever end the list moves; the slots past the count
// keep what they held (a later set past the end shows them).
TEST_F(DsContainers, ListInsertsAndDeletesAnywhereKeepOrderAndLeftOvers) {
  struct Step {
    bool insert;
    int32_t at;  // from the end when negative
  };
  const std::vector<std::vector<Step>> plays = {
      {{true, 0}, {true, 0}, {true, 0}, {true, -1}, {true, 2}, {false, 0}, {false, -1}, {false, 1}},
      {{true, 0}, {true, 1}, {true, 0}, {true, 0}, {true, 0}, {false, 0}, {false, 0}, {true, 0}, {false, 2}},
  };
  for (size_t k = 0; k < plays.size(); ++k) {
    CDS_List l;
    std::vector<double> want;
    // Enough items that the ends are far apart, before and after each play.
    for (int i = 0; i < 40; ++i) {
      const RValue v = Num(1000 + i);
      l.Add(&v);
      want.push_back(1000 + i);
    }
    double next = 0;
    for (int round = 0; round < 30; ++round) {
      for (const Step& step : plays[k]) {
        const int32_t size = int32_t(want.size());
        const int32_t at = step.at < 0 ? size + step.at + (step.insert ? 1 : 0) : step.at;
        if (step.insert) {
          const RValue v = Num(++next);
          l.Insert(at, &v);
          want.insert(want.begin() + at, next);
        } else {
          l.Delete(at);
          want.erase(want.begin() + at);
        }
      }
    }
    ASSERT_EQ(l.Size(), int32_t(want.size())) << "play " << k;
    for (int32_t i = 0; i < l.Size(); ++i) ASSERT_EQ(l.GetItem(i)->val, want[size_t(i)]) << "play " << k << " at " << i;
  }

  // After a clear the slots hold undefined up to the old count and the
  // real 0 past it: a later insert at the front must not move that border.
  CDS_List l;
  const RValue seven = Num(7);
  for (int i = 0; i < 10; ++i) l.Add(&seven);
  l.Clear();
  for (int i = 0; i < 4; ++i) l.Add(&seven);
  const RValue one = Num(1);
  l.Insert(0, &one);
  l.Insert(1, &one);
  l.Delete(0);
  l.Set(14, &seven, nullptr);
  // Items 1, 7, 7, 7, 7; then the slot the delete freed, four slots the
  // clear left, and slots never written.
  EXPECT_EQ(l.GetItem(0)->val, 1);
  EXPECT_EQ(l.GetItem(4)->val, 7);
  EXPECT_EQ(l.GetItem(5)->kind, uint32_t(VALUE_REAL)) << "the slot freed at the end by the delete";
  EXPECT_EQ(l.GetItem(6)->kind, uint32_t(VALUE_UNDEFINED)) << "left undefined by the clear";
  EXPECT_EQ(l.GetItem(9)->kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(l.GetItem(10)->kind, uint32_t(VALUE_REAL)) << "past the cleared items: never written";
  EXPECT_EQ(l.GetItem(13)->val, 0);

  // A value taken from the list itself is inserted as it was.
  CDS_List own;
  for (int i = 0; i < 20; ++i) {
    Str text(std::to_string(i).c_str());
    own.Add(&text);
  }
  own.Insert(5, own.GetItem(2));  // the items before 5 move
  EXPECT_STREQ(RValue_GetString(own.GetItem(5)), "2");
  EXPECT_STREQ(RValue_GetString(own.GetItem(4)), "4");
  own.Insert(18, own.GetItem(19));  // the items from 18 on move
  EXPECT_STREQ(RValue_GetString(own.GetItem(18)), "18");
  EXPECT_STREQ(RValue_GetString(own.GetItem(19)), "17");
}

TEST_F(DsContainers, ListSortIsStableAscendingAndReversesTiesDescending) {
  CDS_List l;
  const RValue two = Num(2), one = Num(1);
  Str a("a");
  l.Add(&two);
  l.Add(&a);
  l.Add(&one);
  l.Sort(true);
  EXPECT_EQ(l.GetItem(0)->val, 1);
  EXPECT_EQ(l.GetItem(1)->val, 2);
  EXPECT_EQ(RValue_Kind(l.GetItem(2)), uint32_t(VALUE_STRING));

  CDS_List ties;
  const RValue x = Num(5), y = Num(5.000000001);
  ties.Add(&x);
  ties.Add(&y);
  ties.Sort(false);
  EXPECT_EQ(ties.GetItem(0)->val, 5.000000001) << "equal within the precision: exchanged";
  ties.Sort(true);
  EXPECT_EQ(ties.GetItem(0)->val, 5.000000001) << "ascending keeps the order of equals";
}

// The order ds_list_sort defines: an insertion sort with Value_Compare and
// the precision, exchanging raw slots.
void ReferenceSort(std::vector<RValue>* items, bool ascending) {
  for (size_t i = 1; i < items->size(); ++i) {
    for (size_t j = i; j >= 1; --j) {
      const bool greater = Value_Compare(&(*items)[j - 1], &(*items)[j], g_DsPrecision) > 0;
      if (greater != ascending) break;
      std::swap((*items)[j - 1], (*items)[j]);
    }
  }
}

// The same slot: kind and bits (a string by its shared record, so two equal
// texts added apart are told apart).
bool SameSlot(const RValue& a, const RValue& b) {
  if (RValue_Kind(&a) != RValue_Kind(&b)) return false;
  if (RValue_Kind(&a) == VALUE_STRING) return a.pRefString == b.pRefString;
  return std::memcmp(&a.val, &b.val, sizeof a.val) == 0;
}

// Lists of every mix of kinds the comparison meets, some ordered
// consistently by it (sorted by keys) and some not (sorted by insertion),
// each sorted both ways, twice in a row, against the defined order.
TEST_F(DsContainers, ListSortGivesTheInsertionOrderForEveryMixOfItems) {
  enum Mix { kCloseRuns, kStringsAndReals, kChains, kBoolsAndReals, kBoolsAndStrings, kNonFinite, kUndefined };
  struct Case {
    const char* intent;
    Mix mix;
    double precision;
  };
  const Case cases[] = {
      {"runs of reals within the precision, far apart", kCloseRuns, 1e-8},
      {"texts and reals, equal texts added apart", kStringsAndReals, 1e-8},
      {"chains of reals each within the precision of the next", kChains, 1e-8},
      {"bools among reals", kBoolsAndReals, 1e-8},
      {"bools among texts (each calls the other greater)", kBoolsAndStrings, 1e-8},
      {"infinities and NaN among reals", kNonFinite, 1e-8},
      {"undefined among reals", kUndefined, 1e-8},
      {"a negative precision (equal reals answer greater)", kCloseRuns, -1},
      {"a precision of 0", kCloseRuns, 0},
  };
  const char* const texts[] = {"", "a", "b", "ab", "B"};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const Case& c : cases) {
    for (int32_t size : {2, 16, 17, 40, 300}) {
      SCOPED_TRACE(std::string(c.intent) + ", " + std::to_string(size) + " items");
      g_DsPrecision = c.precision;
      CDS_List l;
      for (int32_t i = 0; i < size; ++i) {
        RValue v = Num(double(next(10)) + double(next(4)) * 1e-9);
        const uint32_t pick = next(4);
        if (c.mix == kChains) v = Num(double(next(40)) * 6e-9);
        if (c.mix == kStringsAndReals && pick == 0) {
          Str t(texts[next(5)]);
          l.Add(&t);
          continue;
        }
        if ((c.mix == kBoolsAndReals || c.mix == kBoolsAndStrings) && pick == 0) {
          v.kind = VALUE_BOOL;
          v.val = double(next(2));
        }
        if (c.mix == kBoolsAndStrings && pick == 1) {
          Str t(texts[next(5)]);
          l.Add(&t);
          continue;
        }
        if (c.mix == kNonFinite && pick == 0) v = Num(next(3) == 0 ? std::nan("") : next(2) ? 1e308 * 10 : -1e308 * 10);
        if (c.mix == kUndefined && pick == 0) RValue_SetUndefined(&v);
        l.Add(&v);
      }
      for (bool ascending : {true, false, false, true}) {
        std::vector<RValue> expected;
        for (int32_t i = 0; i < l.Size(); ++i) expected.push_back(*l.GetItem(i));
        ReferenceSort(&expected, ascending);
        l.Sort(ascending);
        for (int32_t i = 0; i < l.Size(); ++i)
          ASSERT_TRUE(SameSlot(*l.GetItem(i), expected[size_t(i)])) << (ascending ? "ascending" : "descending")
                                                                    << ", item " << i;
      }
    }
  }
}

// A long list sorts in n log n: 200,000 items in reversed runs of four
// values within the precision of each other, ascending and descending.
TEST_F(DsContainers, ALongListSortsQuicklyAndStably) {
  constexpr int32_t kCount = 200000;
  CDS_List l;
  std::vector<std::pair<int32_t, double>> runs;  // (run, value) in item order
  for (int32_t i = 0; i < kCount; ++i) {
    const int32_t run = (kCount - i) / 4;
    const double value = run + (i % 4) * 1e-9;
    const RValue v = Num(value);
    l.Add(&v);
    runs.emplace_back(run, value);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  l.Sort(true);
  for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(l.GetItem(i)->val, runs[size_t(i)].second) << "item " << i;
  l.Sort(false);
  // Descending: the runs from the last, each run's items in the reverse of
  // their order before this sort.
  for (int32_t i = 0; i < kCount; ++i)
    ASSERT_EQ(l.GetItem(i)->val, runs[size_t(kCount - 1 - i)].second) << "item " << i;
}

TEST_F(DsContainers, MapKeysHashAndIterate) {
  CDS_Map m;
  const RValue one = Num(1), v = Num(10);
  const RValue oneInt = RValue_Int32(1);
  EXPECT_TRUE(m.Add(&one, &v));
  EXPECT_FALSE(m.Add(&oneInt, &v)) << "int32 1 and real 1 are the same key";
  const RValue close = Num(1.000000001);
  EXPECT_FALSE(m.Exists(&close)) << "a different double hashes elsewhere";
  const RValue zero = Num(0.0), negZero = Num(-0.0);
  EXPECT_NE(DsMap_HashKey(&zero), DsMap_HashKey(&negZero));
  Str empty("");
  EXPECT_EQ(DsMap_HashKey(&empty), 0xFFFFFFFFu);

  RValue old;
  RValue_SetUndefined(&old);
  const RValue two = Num(2), twenty = Num(20);
  m.Set(&two, &twenty, &old);
  EXPECT_EQ(old.val, 20) << "an absent key gives the new value";
  const RValue thirty = Num(30);
  m.Set(&two, &thirty, &old);
  EXPECT_EQ(old.val, 20);
  EXPECT_FALSE(m.Replace(&v, &v));
  EXPECT_EQ(m.Size(), 3);
  // Iteration: FindNext from the first visits each pair once, FindPrevious
  // walks back.
  std::vector<double> forward;
  for (CDS_MapPair* p = m.FindFirst(); p; p = m.FindNext(&p->key)) forward.push_back(p->key.val);
  EXPECT_EQ(forward.size(), 3u);
  EXPECT_EQ(m.FindLast()->key.val, forward.back());
  EXPECT_EQ(m.FindNext(&m.FindLast()->key), nullptr);
  EXPECT_EQ(m.FindPrevious(&m.FindFirst()->key), nullptr);
  EXPECT_TRUE(m.Delete(&one));
  EXPECT_FALSE(m.Delete(&one));
}

// Past the thresholds where a map gains its buckets and then its lookup
// table (and that table doubles), every key is still found, deleted keys
// are gone, and the walk visits the buckets in order, each in the order
// its keys were added.
TEST_F(DsContainers, MapsOfEverySizeFindTheirKeysAndWalkInBucketOrder) {
  for (const int32_t n : {5, 9, 300, 1500}) {
    CDS_Map m;
    auto key = [](int32_t i) { return "key" + std::to_string(i); };
    for (int32_t i = 0; i < n; ++i) {
      Str k(key(i).c_str());
      const RValue v = Num(i);
      ASSERT_TRUE(m.Add(&k.v, &v));
    }
    // Every third key out, then back in: it moves to its bucket's end.
    for (int32_t i = 0; i < n; i += 3) {
      Str k(key(i).c_str());
      ASSERT_TRUE(m.Delete(&k.v));
    }
    for (int32_t i = 0; i < n; i += 3) {
      Str k(key(i).c_str());
      EXPECT_FALSE(m.Exists(&k.v)) << n << " " << i;
    }
    for (int32_t i = 0; i < n; i += 3) {
      Str k(key(i).c_str());
      const RValue v = Num(-i);
      ASSERT_TRUE(m.Add(&k.v, &v));
    }
    ASSERT_EQ(m.Size(), n);
    for (int32_t i = 0; i < n; ++i) {
      Str k(key(i).c_str());
      const CDS_MapPair* p = m.Find(&k.v);
      ASSERT_NE(p, nullptr) << n << " " << i;
      EXPECT_EQ(p->value.val, i % 3 ? i : -i);
    }
    // The order a walk must give: bucket, then the order of adding.
    std::vector<std::pair<uint32_t, int32_t>> order;
    for (int32_t i = 0; i < n; ++i)
      if (i % 3) order.push_back({0, i});
    for (int32_t i = 0; i < n; i += 3) order.push_back({0, i});
    for (auto& [bucket, i] : order) {
      Str k(key(i).c_str());
      bucket = DsMap_HashKey(&k.v) & uint32_t(m.BucketCount() - 1);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t at = 0;
    for (CDS_MapPair* p = m.FindFirst(); p; p = m.FindNext(&p->key), ++at) {
      ASSERT_LT(at, order.size());
      EXPECT_EQ(RValue_GetString(&p->key), key(order[at].second)) << n << " at " << at;
    }
    EXPECT_EQ(at, order.size());
  }
}

// Maps whose lookup table is made or rebuilt after nodes were deleted and
// reused, and maps that gain many blocks of one node after a large table
// was made: every key present is found with its value, deleted ones are
// not, and the walk keeps bucket order, each bucket in the order its keys
// were added.
TEST_F(DsContainers, MapLookupKeepsFindsAndOrderAcrossReuseAndRegrowth) {
  struct Case {
    const char* what;
    int32_t buckets, first, deleteEvery, more;
    bool moreInBlocksOfOne, realKeys;
  };
  const Case cases[] = {
      {"reused nodes, then doublings past 4096 nodes", 256, 5000, 3, 6000, false, false},
      {"real keys, half the nodes reused", 64, 9000, 2, 3000, false, true},
      {"a single bucket", 1, 3000, 4, 2000, false, false},
      {"nodes reused before the table is made", 256, 200, 4, 300, false, false},
      {"blocks of one node after a large table", 256, 4096, 3, 2500, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDS_Map m(c.buckets);
    auto key = [&](int32_t i) {
      RValue k;
      RValue_SetUndefined(&k);
      if (c.realKeys) RValue_SetReal(&k, i * 0.5);
      else RValue_SetString(&k, ("k" + std::to_string(i)).c_str());
      return k;
    };
    std::vector<int32_t> order;  // present keys in the order of adding
    auto add = [&](int32_t i, bool blockOfOne) {
      RValue k = key(i);
      const RValue v = Num(i);
      if (blockOfOne) m.ReservePairs(1);
      ASSERT_TRUE(m.Add(&k, &v)) << i;
      RValue_Release(&k);
      order.push_back(i);
    };
    auto remove = [&](int32_t i) {
      RValue k = key(i);
      ASSERT_TRUE(m.Delete(&k)) << i;
      RValue_Release(&k);
      order.erase(std::find(order.begin(), order.end(), i));
    };
    const int32_t all = c.first + c.more;
    for (int32_t i = 0; i < c.first; ++i) add(i, false);
    for (int32_t i = 0; i < c.first; i += c.deleteEvery) remove(i);
    for (int32_t i = c.first; i < all; ++i) add(i, c.moreInBlocksOfOne);
    for (int32_t i = 0; i < c.first; i += c.deleteEvery) add(i, false);
    for (int32_t i = 1; i < all; i += 7) remove(i);
    ASSERT_EQ(m.Size(), int32_t(order.size()));

    for (int32_t i = 0; i < all; ++i) {
      RValue k = key(i);
      const CDS_MapPair* p = m.Find(&k);
      RValue_Release(&k);
      if (i % 7 == 1) {
        EXPECT_EQ(p, nullptr) << i;
      } else {
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->value.val, i);
      }
    }
    std::vector<std::pair<uint32_t, int32_t>> expected;
    for (const int32_t i : order) {
      RValue k = key(i);
      expected.push_back({DsMap_HashKey(&k) & uint32_t(c.buckets - 1), i});
      RValue_Release(&k);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t at = 0;
    for (CDS_MapPair* p = m.FindFirst(); p && at <= expected.size(); p = m.FindNext(&p->key), ++at)
      ASSERT_EQ(p->value.val, expected[at].second) << "at " << at;
    EXPECT_EQ(at, expected.size());
  }
}

// Keys within the precision of each other but with other bits are two keys;
// a walk from the first key with FindNext must still visit each once.
TEST_F(DsContainers, MapWalksEndWithKeysWithinThePrecision) {
  CDS_Map m(1);
  const RValue a = Num(1.000000001), b = Num(1.0), c = Num(7);
  m.Add(&a, &c);
  m.Add(&b, &c);
  int visited = 0;
  for (CDS_MapPair* p = m.FindFirst(); p && visited < 10; p = m.FindNext(&p->key)) ++visited;
  EXPECT_EQ(visited, 2);
  visited = 0;
  for (CDS_MapPair* p = m.FindLast(); p && visited < 10; p = m.FindPrevious(&p->key)) ++visited;
  EXPECT_EQ(visited, 2);
  // The colon form keeps the first of a repeated key.
  CDS_Map colon;
  EXPECT_TRUE(colon.ReadFromString("0:3FF0000000000000:4000000000000000,0:3FF0:40", false));
  EXPECT_EQ(colon.Size(), 1);
  EXPECT_EQ(colon.FindFirst()->value.val, 2.0);
}

TEST_F(DsContainers, QueueMovesToTheFrontOnlyPastHalf) {
  CDS_Queue q;
  for (int i = 0; i < 40; ++i) {
    const RValue v = Num(i);
    q.Enqueue(&v);
  }
  for (int i = 0; i < 20; ++i) q.Dequeue();
  EXPECT_EQ(q.FirstIndex(), 20) << "no move yet at 17 .. 20 of 40";
  EXPECT_EQ(q.Dequeue()->val, 20) << "the dequeued value survives the move";
  EXPECT_EQ(q.FirstIndex(), 0);
  EXPECT_EQ(q.EndIndex(), 19);
  EXPECT_EQ(q.Head()->val, 21);

  CDS_Queue full, copy;
  for (int i = 0; i < 16; ++i) {
    const RValue v = Num(i);
    full.Enqueue(&v);
  }
  copy.Copy(&full);
  EXPECT_EQ(copy.Tail()->val, 15);
}

TEST_F(DsContainers, GridRegionsDisksAndSorting) {
  CDS_Grid g(6, 6);
  const RValue one = Num(1);
  g.RegionOp(DS_GRID_SET, 5, 5, 2, 2, &one);
  RValue sum;
  RValue_SetUndefined(&sum);
  g.GetSum(&sum, 0, 0, 100, 100);
  EXPECT_EQ(sum.val, 16);
  g.Clear(&sum);  // all 16s
  const RValue zero = Num(0);
  g.Clear(&zero);
  g.DiskOp(DS_GRID_SET, 2, 2, 0, &one);
  g.GetSum(&sum, 0, 0, 5, 5);
  EXPECT_EQ(sum.val, 1);
  g.DiskOp(DS_GRID_SET, 2.5, 2.5, 0.5, &one);
  g.GetSum(&sum, 0, 0, 5, 5);
  EXPECT_EQ(sum.val, 1) << "no cell centre lies within 0.5 of (2.5, 2.5)";

  // Copying a region onto an overlapping one of the same grid reads every
  // source cell before it is overwritten.
  CDS_Grid row(5, 1), expect(5, 1);
  for (int x = 0; x < 5; ++x) {
    const RValue v = Num(x);
    row.CellOp(0, DS_GRID_SET, x, 0, &v);
  }
  row.GridRegionOp(DS_GRID_SET, &row, 0, 0, 3, 0, 1, 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(row.Cell(x, 0)->val, x == 0 ? 0 : x - 1) << x;

  CDS_Grid rows(2, 4);
  const double keys[] = {2, 1, 3, 1};
  for (int y = 0; y < 4; ++y) {
    const RValue k = Num(keys[y]), tag = Num(y);
    rows.CellOp(0, DS_GRID_SET, 0, y, &k);
    rows.CellOp(0, DS_GRID_SET, 1, y, &tag);
  }
  rows.Sort(0, 1);
  EXPECT_EQ(rows.Cell(1, 0)->val, 1);
  EXPECT_EQ(rows.Cell(1, 1)->val, 3) << "equal keys keep their order";
  EXPECT_EQ(rows.Cell(1, 3)->val, 2);
  rows.Sort(0, -1);
  EXPECT_EQ(rows.Cell(0, 0)->val, 3);
}

// The region folds read the cells in memory order but must answer as the
// column-by-column visit does: the floating sum's rounding and the first of
// the extremes under the tolerance depend on the order. A reference walks
// the columns here; the regions cross the folds' strips of columns, and a
// text cell among the reals sends the extremes the cell-by-cell way from
// its strip on.
TEST_F(DsContainers, GridRegionFoldsAnswerInTheColumnByColumnOrder) {
  CDS_Grid g(300, 200);
  auto bits = [](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  };
  // The cells of a region in one order or the other.
  auto walk = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool byColumns, auto f) {
    const int32_t ax = std::max(std::min(x0, x1), 0), bx = std::min(std::max(x0, x1), 299);
    const int32_t ay = std::max(std::min(y0, y1), 0), by = std::min(std::max(y0, y1), 199);
    if (byColumns) {
      for (int32_t x = ax; x <= bx; ++x)
        for (int32_t y = ay; y <= by; ++y) f(g.Cell(x, y));
    } else {
      for (int32_t y = ay; y <= by; ++y)
        for (int32_t x = ax; x <= bx; ++x) f(g.Cell(x, y));
    }
  };
  auto extreme = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool byColumns, int32_t sign) {
    const RValue* best = nullptr;
    walk(x0, y0, x1, y1, byColumns, [&](const RValue* c) {
      const int32_t cmp = best ? Value_Compare(best, c, g_DsPrecision) : 0;
      if (!best || (sign > 0 ? cmp < 0 : cmp > 0)) best = c;
    });
    return best;
  };
  const struct {
    int32_t x0, y0, x1, y1;
  } regions[] = {{0, 0, 299, 199}, {299, 199, 0, 0}, {-5, 3, 400, 180}, {17, 0, 17, 199},
                 {0, 42, 299, 42}, {80, 10, 250, 11}, {5, 5, 6, 6}};
  bool sumOrderShows = false, extremeOrderShows = false;
  // Magnitudes far apart, so that the order of the additions shows in the
  // bits (whole numbers too large to add exactly in any order); then
  // distinct reals within the tolerance of their neighbours, so that the
  // order decides which of near-equal extremes stays; then those with a
  // text among them; then small whole numbers, whose sums no order changes,
  // with the text.
  for (int pass = 0; pass < 4; ++pass) {
    for (int32_t y = 0; y < 200 && pass != 2; ++y) {
      for (int32_t x = 0; x < 300; ++x) {
        const int32_t k = (x * 7919 + y * 104729) % 13 - 6;
        const RValue v = Num(pass == 0   ? k * std::pow(10.0, double((x + 3 * y) % 19))
                             : pass == 1 ? k * 0.6e-8 + (x + 300 * y) * 1e-14
                                         : double(k * (x + 1)));
        g.CellOp(0, DS_GRID_SET, x, y, &v);
      }
    }
    if (pass >= 2) {
      const Str text("12");
      g.CellOp(0, DS_GRID_SET, 150, 100, &text);
    }
    for (const auto& r : regions) {
      double sum = 0, rowSum = 0, meanSum = 0;
      int64_t n = 0;
      walk(r.x0, r.y0, r.x1, r.y1, true, [&](const RValue* c) {
        sum += KWGetReal(c, 0);
        if (c->kind == VALUE_REAL) {
          meanSum += c->val;
          ++n;
        }
      });
      walk(r.x0, r.y0, r.x1, r.y1, false, [&](const RValue* c) { rowSum += KWGetReal(c, 0); });
      sumOrderShows = sumOrderShows || bits(rowSum) != bits(sum);
      RValue got;
      RValue_SetUndefined(&got);
      g.GetSum(&got, r.x0, r.y0, r.x1, r.y1);
      EXPECT_EQ(bits(got.val), bits(sum)) << pass << ": " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
      g.GetMean(&got, r.x0, r.y0, r.x1, r.y1);
      EXPECT_EQ(bits(got.val), bits(n ? meanSum / double(n) : 0.0)) << pass << ": " << r.x0 << "," << r.y0;
      for (const int32_t sign : {1, -1}) {
        const RValue* best = extreme(r.x0, r.y0, r.x1, r.y1, true, sign);
        extremeOrderShows = extremeOrderShows || bits(best->val) != bits(extreme(r.x0, r.y0, r.x1, r.y1, false, sign)->val);
        if (sign > 0) g.GetMax(&got, r.x0, r.y0, r.x1, r.y1);
        else g.GetMin(&got, r.x0, r.y0, r.x1, r.y1);
        ASSERT_EQ(got.kind, best->kind) << pass << ": " << sign << " " << r.x0 << "," << r.y0;
        if (best->kind == VALUE_REAL)
          EXPECT_EQ(bits(got.val), bits(best->val)) << pass << ": " << sign << " " << r.x0 << "," << r.y0;
        else
          EXPECT_STREQ(RValue_GetString(&got), RValue_GetString(best));
        RValue_Release(&got);
        RValue_SetUndefined(&got);
      }
    }
  }
  EXPECT_TRUE(sumOrderShows && extremeOrderShows) << "the answers must depend on the order for this test to tell";
}

// The sum and mean of a 2x2 grid answer as the column order adds (top
// left, bottom left, top right, bottom right), also for values where the row
// order would round differently: halves beside 2^51 and 2^52, whole numbers
// whose magnitudes together reach 2^53, and the limits around them.
TEST_F(DsContainers, GridSumsOfNearlyWholeValuesKeepTheColumnOrder) {
  auto bits = [](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  };
  constexpr double k51 = 2251799813685248.0, k52 = 4503599627370496.0, k53 = 9007199254740992.0;
  const struct {
    double topLeft, topRight, bottomLeft, bottomRight;
  } grids[] = {
      {-k51 - 0.5, -k51, 1, 0},  // the row order gives -4503599627370495
      {-k51 - 0.5, -k51 - 0.5, 1, 1},
      {-k52 + 0.5, -2, 1, 0},
      {-k51 - 1.5, -k51, 1, 0},
      {k51 + 0.5, k51, -1, 0},
      {-k52 + 1, -k52, 1, 0},
      {k53 - 1, 1, 1, -1},
      {k53 / 2, k53 / 2 - 1, 1, -1},
      {k53 / 2, k53 / 2, 1, -1},
      {-k53 + 2, -1, -1, 1},
      {1e300, -1e300, 1, 0},
      {0.5, 0.25, -0.5, 0.125},
      {3, -4, 5, -6},
  };
  bool orderShows = false;
  for (const auto& c : grids) {
    CDS_Grid g(2, 2);
    const double cells[2][2] = {{c.topLeft, c.topRight}, {c.bottomLeft, c.bottomRight}};
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) {
        const RValue v = Num(cells[y][x]);
        g.CellOp(0, DS_GRID_SET, x, y, &v);
      }
    const double byColumns = 0.0 + c.topLeft + c.bottomLeft + c.topRight + c.bottomRight;
    const double byRows = 0.0 + c.topLeft + c.topRight + c.bottomLeft + c.bottomRight;
    orderShows = orderShows || bits(byColumns) != bits(byRows);
    RValue got;
    RValue_SetUndefined(&got);
    g.GetSum(&got, 0, 0, 1, 1);
    EXPECT_EQ(bits(got.val), bits(byColumns)) << std::hexfloat << c.topLeft << " " << got.val << " " << byColumns;
    g.GetMean(&got, 0, 0, 1, 1);
    EXPECT_EQ(bits(got.val), bits(byColumns / 4)) << std::hexfloat << c.topLeft;
  }
  EXPECT_TRUE(orderShows) << "the order of the additions must show for this test to tell";
}

// Region writes and grid-to-grid writes change each cell on its own, in
// any order: the results cell by cell, overlapping copies within one grid
// in all four directions among them.
TEST_F(DsContainers, GridRegionWritesChangeEveryCellOfTheRegionOnce) {
  auto fill = [](CDS_Grid* g) {
    for (int32_t y = 0; y < g->Height(); ++y)
      for (int32_t x = 0; x < g->Width(); ++x) {
        const RValue v = Num(x * 100 + y);
        g->CellOp(0, DS_GRID_SET, x, y, &v);
      }
  };
  CDS_Grid g(40, 30);
  fill(&g);
  const RValue two = Num(2);
  g.RegionOp(DS_GRID_ADD, 35, 25, 3, 4, &two);
  g.RegionOp(DS_GRID_MULTIPLY, -1, 2, 50, 2, &two);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      double want = x * 100 + y;
      if (x >= 3 && x <= 35 && y >= 4 && y <= 25) want += 2;
      if (y == 2) want *= 2;
      EXPECT_EQ(g.Cell(x, y)->val, want) << x << "," << y;
    }
  for (const auto& shift : {std::pair{3, 2}, std::pair{-3, 2}, std::pair{3, -2}, std::pair{-3, -2}, std::pair{0, 5}}) {
    fill(&g);
    g.GridRegionOp(DS_GRID_ADD, &g, 5, 5, 20, 15, 5 + shift.first, 5 + shift.second);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const int32_t sx = x - shift.first, sy = y - shift.second;
        const bool written = sx >= 5 && sx <= 20 && sy >= 5 && sy <= 15;
        EXPECT_EQ(g.Cell(x, y)->val, x * 100 + y + (written ? sx * 100 + sy : 0))
            << x << "," << y << " shifted by " << shift.first << "," << shift.second;
      }
  }
}

// The first equal cell is the first of the column-by-column visit (lowest
// x, then lowest y), whatever order the search reads the cells in.
TEST_F(DsContainers, GridValueSearchFindsTheFirstCellColumnByColumn) {
  CDS_Grid g(37, 23);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) {
      const RValue v = Num((x * 31 + y * 17) % 11);
      g.CellOp(0, DS_GRID_SET, x, y, &v);
    }
  const struct {
    int32_t x0, y0, x1, y1;
  } regions[] = {{0, 0, 36, 22}, {36, 22, 0, 0}, {5, 3, 20, 19}, {-4, -4, 3, 40}, {10, 0, 10, 22}, {0, 7, 36, 7},
                 {40, 0, 50, 5}};
  for (const auto& r : regions) {
    for (int32_t wanted = 0; wanted <= 11; ++wanted) {
      int32_t fx = -1, fy = -1;
      for (int32_t x = std::max(std::min(r.x0, r.x1), 0); x <= std::min(std::max(r.x0, r.x1), 36) && fx < 0; ++x)
        for (int32_t y = std::max(std::min(r.y0, r.y1), 0); y <= std::min(std::max(r.y0, r.y1), 22); ++y)
          if (g.Cell(x, y)->val == wanted) {
            fx = x;
            fy = y;
            break;
          }
      const RValue value = Num(wanted);
      RValue got;
      RValue_SetUndefined(&got);
      g.ValueSearch(&got, 0, r.x0, r.y0, r.x1, r.y1, &value);
      EXPECT_EQ(got.val, fx >= 0 ? 1 : 0) << wanted << " in " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
      g.ValueSearch(&got, 1, r.x0, r.y0, r.x1, r.y1, &value);
      EXPECT_EQ(got.val, fx) << wanted << " in " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
      g.ValueSearch(&got, 2, r.x0, r.y0, r.x1, r.y1, &value);
      EXPECT_EQ(got.val, fy) << wanted << " in " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
    }
  }
  // Equal cells at (3, 0) and (1, 5): the column comes first.
  CDS_Grid two(6, 6);
  const RValue seven = Num(7);
  two.CellOp(0, DS_GRID_SET, 3, 0, &seven);
  two.CellOp(0, DS_GRID_SET, 1, 5, &seven);
  RValue got;
  RValue_SetUndefined(&got);
  two.ValueSearch(&got, 1, 0, 0, 5, 5, &seven);
  EXPECT_EQ(got.val, 1);
  two.ValueSearch(&got, 2, 0, 0, 5, 5, &seven);
  EXPECT_EQ(got.val, 5);
}

TEST_F(DsContainers, GridStringJoinKeepsLongTexts) {
  CDS_Grid g(1, 1);
  const std::string a(700, 'a'), b(700, 'b');
  Str sa(a.c_str()), sb(b.c_str());
  g.CellOp(0, DS_GRID_SET, 0, 0, &sa);
  g.CellOp(0, DS_GRID_ADD, 0, 0, &sb);
  EXPECT_EQ(std::string(RValue_GetString(g.Cell(0, 0))), a + b);
}

// The exact bytes of a list's text form.
TEST_F(DsContainers, ListTextFormGolden) {
  CDS_List l;
  const RValue x = Num(1.5);
  Str abc("abc");
  RValue undef;
  RValue_SetUndefined(&undef);
  l.Add(&x);
  l.Add(&abc);
  l.Add(&undef);
  const std::string want = U32(302) + U32(3) + U32(0) + F64(1.5) + U32(1) + U32(3) + "616263" + U32(5);
  EXPECT_EQ(Take(l.WriteToString()), want);

  // Tag 301 reads in the previous layout, 302 in the current one; the legacy
  // flag reads a double and a string after every kind word.
  CDS_List back;
  EXPECT_TRUE(back.ReadFromString(want.c_str(), false));
  EXPECT_EQ(Take(back.WriteToString()), want);
  const std::string legacy = U32(301) + U32(2) + U32(0) + F64(4) + U32(0) + U32(1) + F64(0) + U32(2) + "6869";
  EXPECT_TRUE(back.ReadFromString(legacy.c_str(), true));
  EXPECT_EQ(back.GetItem(0)->val, 4);
  EXPECT_STREQ(RValue_GetString(back.GetItem(1)), "hi");
  EXPECT_FALSE(back.ReadFromString((U32(402) + U32(0)).c_str(), false));
  EXPECT_EQ(back.Size(), 2) << "a wrong tag leaves the list";
}

TEST_F(DsContainers, APointerInATextIsReadAsANumberNeverAnAddress) {
  // A list text naming an address, in the current layout and (without a
  // payload) in the previous one.
  const std::string text = U32(302) + U32(1) + U32(VALUE_PTR) + U32(0xDEADBEE8u) + U32(0x7F);
  const std::string previous = U32(301) + U32(1) + U32(VALUE_PTR);
  for (const std::string& t : {text, previous}) {
    CDS_List l;
    ASSERT_TRUE(l.ReadFromString(t.c_str(), false)) << t;
    ASSERT_EQ(l.Size(), 1);
    EXPECT_EQ(RValue_Kind(l.GetItem(0)), VALUE_INT64) << t;
    EXPECT_EQ(l.GetItem(0)->v64, t == text ? int64_t(0x7FDEADBEE8) : 0) << t;
  }
}

TEST_F(DsContainers, GridAndMapTextForms) {
  CDS_Grid g(2, 3);
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 3; ++y) {
      const RValue v = Num(x * 10 + y);
      g.CellOp(0, DS_GRID_SET, x, y, &v);
    }
  std::string want = U32(602) + U32(2) + U32(3);
  for (double v : {0, 1, 2, 10, 11, 12}) want += U32(0) + F64(v);
  EXPECT_EQ(Take(g.WriteToString()), want) << "column by column";

  CDS_Map m;
  EXPECT_TRUE(m.ReadFromString("0:3FF0000000000000:4000000000000000,1:414243:40", false));
  EXPECT_EQ(m.Size(), 2);
  const RValue one = Num(1);
  EXPECT_EQ(m.Find(&one)->value.val, 2.0);
  Str abcKey("ABC");
  EXPECT_EQ(m.Find(&abcKey)->value.val, 2.0) << "missing low bytes are 0";
  const std::string text = Take(m.WriteToString());
  CDS_Map back;
  EXPECT_TRUE(back.ReadFromString(text.c_str(), false));
  EXPECT_EQ(Take(back.WriteToString()), text);
}

// Texts that claim more than they hold are refused before any allocation;
// a text cut short gives trailing zeros.
TEST_F(DsContainers, DamagedTextsAreRefusedOrPadded) {
  CDS_List l;
  const RValue keep = Num(9);
  l.Add(&keep);
  EXPECT_FALSE(l.ReadFromString((U32(302) + U32(0x7FFFFFFF)).c_str(), false));
  EXPECT_EQ(l.Size(), 1);
  CDS_Grid g(1, 1);
  EXPECT_FALSE(g.ReadFromString((U32(602) + U32(100000) + U32(100000)).c_str(), false));
  EXPECT_EQ(g.Width(), 1);
  // A grid of no cells but a vast width costs nothing to read or visit.
  EXPECT_TRUE(g.ReadFromString((U32(602) + U32(0x7FFFFFFF) + U32(0)).c_str(), false));
  const RValue one = Num(1);
  g.Clear(&one);
  g.RegionOp(DS_GRID_SET, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, &one);
  EXPECT_EQ(Take(g.WriteToString()), U32(602) + U32(0x7FFFFFFF) + U32(0));
  CDS_Queue q;
  EXPECT_FALSE(q.ReadFromString((U32(202) + U32(5) + U32(9) + U32(1) + U32(0) + F64(1)).c_str(), false));
  CDS_Map m;
  EXPECT_FALSE(m.ReadFromString((U32(402) + U32(1000000)).c_str(), false));
  // A marked kind word never travels as a mark.
  const std::string marked = U32(301) + U32(1) + U32(0x80000000u) + U32(0) + U32(0);
  EXPECT_TRUE(l.ReadFromString(marked.c_str(), false));
  EXPECT_FALSE(Ds_IsMarkedMap(l.GetItem(0)));
  // Deeply nested arrays stop at the depth bound instead of the stack.
  std::string deep = U32(302) + U32(1);
  for (int i = 0; i < 200; ++i) deep += U32(2) + U32(1) + U32(1);
  EXPECT_TRUE(l.ReadFromString(deep.c_str(), false));
  // Cut short: the missing records read as real zeros.
  EXPECT_TRUE(l.ReadFromString((U32(302) + U32(2) + U32(0) + F64(3) + U32(0)).c_str(), false));
  EXPECT_EQ(l.Size(), 2);
  EXPECT_EQ(l.GetItem(1)->val, 0);
}

}  // namespace
