// JSON text of maps and lists, and the decoder's wrapping of other input.
#include "ds/ds_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/value_arith.h"
#include "ds/ds_containers.h"
#include "ds/ds_json_plain.h"

namespace {

// Keeps a string RValue for the length of one scope and releases it on destruction, so keys and
// texts made for a single call never outlive it.
struct Str {
  RValue v;
  explicit Str(const char* s) {
    // The member starts uninitialised, so it is first set undefined to give RValue_SetString a
    // known value to overwrite.
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
  }
  ~Str() { RValue_Release(&v); }
};

// Reserves a free map index and installs a fresh empty map there; the fixture's TearDown calls
// DS_FreeAll, so tests never destroy these maps themselves.
int32_t NewMap() {
  const int32_t id = DsMap_NewIndex();
  g_DsMaps.entries[id] = new CDS_Map();
  return id;
}
int32_t NewList() {
  const int32_t id = DsList_NewIndex();
  g_DsLists.entries[id] = new CDS_List();
  return id;
}
// A real holding the container id, with a mark bit ORed into its kind; the encoder and decoder
// tell a nested map or list from a plain number by that bit, as the checks in these tests show.
RValue Marked(int32_t id, uint32_t mark) {
  RValue v = RValue_Real(id);
  v.kind |= mark;
  return v;
}
// The key is built as a string RValue just for this Add call and released when the call returns.
void Put(int32_t map, const char* key, const RValue& value) {
  Str k(key);
  g_DsMaps.Get(map)->Add(&k.v, &value);
}
// The value under a string key, or null.
const RValue* At(int32_t map, const char* key) {
  Str k(key);
  CDS_MapPair* p = g_DsMaps.Get(map)->Find(&k.v);
  return p ? &p->value : nullptr;
}

// Every test ends with DS_FreeAll, so maps and lists made in one test are gone before the next one
// starts.
class JsonTest : public ::testing::Test {
 protected:
  void TearDown() override { DS_FreeAll(); }
};

TEST_F(JsonTest, EncodesScalarsNestingAndEscapes) {
  const int32_t empty = NewMap();
  // An empty map prints with a space between its braces.
  EXPECT_EQ(Json_Encode(empty), "{ }");

  const int32_t m = NewMap();
  Put(m, "a", RValue_Real(1));
  // Reals are written with six decimals, so 1 becomes 1.000000.
  EXPECT_EQ(Json_Encode(m), "{ \"a\": 1.000000 }");

  const int32_t l = NewList();
  RValue one = RValue_Real(1);
  g_DsLists.Get(l)->Add(&one);
  Str s("x\"/\\\n\x01\xC3\xA9");
  g_DsLists.Get(l)->Add(&s.v);
  const int32_t n = NewMap();
  Put(n, "k", Marked(l, KIND_MARK_DS_LIST));
  EXPECT_EQ(Json_Encode(n), "{ \"k\": [ 1.000000, \"x\\\"\\/\\\\\\n\\u0001\xC3\xA9\" ] }");

  const int32_t e = NewMap();
  Put(e, "empty", Marked(NewList(), KIND_MARK_DS_LIST));
  // An empty nested list prints as "[ ]", in the same spaced style as an empty map.
  EXPECT_EQ(Json_Encode(e), "{ \"empty\": [ ] }");
}

TEST_F(JsonTest, EncodesKindsAndBadIds) {
  // One stored value and the JSON text expected for it.
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {
      {RValue_Int64(0x1FFFFFFFFLL), "-1"},
      {RValue_Int32(-7), "-7"},
      {RValue_Bool(true), "true"},
      {RValue_Real(-0.25), "-0.250000"},
      {Marked(9999, KIND_MARK_DS_MAP), "null"},
      {Marked(-1, KIND_MARK_DS_LIST), "null"},
  };
  // Each case gets its own one-member map, and the expected text goes into the failure message so
  // a failure names its case.
  for (const Case& c : cases) {
    const int32_t m = NewMap();
    Put(m, "v", c.value);
    EXPECT_EQ(Json_Encode(m), std::string("{ \"v\": ") + c.text + " }") << c.text;
  }
  RValue undef;
  RValue_SetUndefined(&undef);
  const int32_t u = NewMap();
  Put(u, "u", undef);
  EXPECT_EQ(Json_Encode(u), "{ \"u\": null }");

  // An id that names no map gives an empty string rather than JSON.
  EXPECT_EQ(Json_Encode(-1), "");
  EXPECT_EQ(Json_Encode(123456), "");
  // A failed Json_MapToText must leave its output string as it was.
  std::string kept = "kept";
  EXPECT_FALSE(Json_MapToText(-3, &kept));
  EXPECT_EQ(kept, "kept");
}

// Keys 3.9 and 3.2 both become the member name 3, so two map entries produce a single JSON member.
TEST_F(JsonTest, RealKeysTruncateAndTheLaterOneWins) {
  const int32_t m = NewMap();
  RValue k1 = RValue_Real(3.9), k2 = RValue_Real(3.2), v1 = RValue_Real(1), v2 = RValue_Real(2);
  CDS_Map* map = g_DsMaps.Get(m);
  map->Add(&k1, &v1);
  map->Add(&k2, &v2);
  std::string text = Json_Encode(m);
  // One member named 3, holding whichever came later in the walk.
  const CDS_MapPair* last = nullptr;
  // The map's walk order, not the order of Add, decides which value is printed; for example, if
  // the pair walked last holds 1 (key 3.9), the text must be { "3": 1.000000 }.
  for (CDS_MapPair* p = map->FindFirst(); p; p = map->FindNext(&p->key)) last = p;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(text, last->value.val == 1 ? "{ \"3\": 1.000000 }" : "{ \"3\": 2.000000 }");
}

TEST_F(JsonTest, DecodesObjectsWithNullsBooleansAndNesting) {
  // Leading spaces and the trailing newline are accepted around the object.
  const int32_t m = Json_Decode("  {\"n\": null, \"t\": true, \"a\": [null, {}], \"s\": \"hi\", \"i\": 12} \n");
  ASSERT_GE(m, 0);
  // The text names five members, but only four are stored because a null member is left out of the
  // map.
  EXPECT_EQ(g_DsMaps.Get(m)->Size(), 4);
  EXPECT_EQ(At(m, "n"), nullptr);
  // true comes back as the real 1.
  EXPECT_EQ(At(m, "t")->val, 1.0);
  // Integers are stored as reals, so 12 is the real 12.0.
  EXPECT_EQ(RValue_Kind(At(m, "i")), VALUE_REAL);
  EXPECT_EQ(At(m, "i")->val, 12.0);
  EXPECT_STREQ(RValue_GetString(At(m, "s")), "hi");
  const RValue* a = At(m, "a");
  ASSERT_TRUE(Ds_IsMarkedList(a));
  CDS_List* l = g_DsLists.Get(static_cast<int32_t>(a->val));
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->Size(), 2);
  EXPECT_EQ(RValue_Kind(l->GetItem(0)), VALUE_REAL);
  // Inside a list, null is stored as the real 0 rather than left out.
  EXPECT_EQ(l->GetItem(0)->val, 0.0);
  ASSERT_TRUE(Ds_IsMarkedMap(l->GetItem(1)));
  const int32_t inner = static_cast<int32_t>(l->GetItem(1)->val);
  ASSERT_NE(g_DsMaps.Get(inner), nullptr);
  EXPECT_TRUE(g_DsMaps.Get(inner)->Empty());

  // Destroying the outer map takes the nested ones with it.
  const int32_t list = static_cast<int32_t>(a->val);
  DsMap_DestroyIndex(m);
  // Once the outer map is destroyed, its nested list's id names nothing.
  EXPECT_EQ(g_DsLists.Get(list), nullptr);
  EXPECT_EQ(g_DsMaps.Get(inner), nullptr);
}

// The maps of one document share their member names' texts; a script that
// grows one such key text must not change the others.
TEST_F(JsonTest, DecodedMapsShareNamesWithoutSharingChanges) {
  std::string text = "{ \"rows\": [";
  // Each row looks like { "k": 0, "v": [ 0 ] }, with ", " before every row after the first.
  for (int i = 0; i < 300; ++i) text += std::string(i ? ", " : "") + "{ \"k\": " + std::to_string(i) + ", \"v\": [ " + std::to_string(i) + " ] }";
  text += "], \"k\": \"top\" }";
  const int32_t m = Json_Decode(text.c_str());
  ASSERT_GE(m, 0);
  EXPECT_STREQ(RValue_GetString(At(m, "k")), "top");
  const CDS_List* rows = g_DsLists.Get(static_cast<int32_t>(At(m, "rows")->val));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->Size(), 300);
  for (int i = 0; i < 300; ++i) {
    const int32_t row = static_cast<int32_t>(rows->GetItem(i)->val);
    // Although the rows share their names' texts, each row keeps its own value under "k".
    ASSERT_EQ(At(row, "k")->val, i);
    const CDS_List* v = g_DsLists.Get(static_cast<int32_t>(At(row, "v")->val));
    ASSERT_EQ(v->Size(), 1);
    EXPECT_EQ(v->GetItem(0)->val, i);
  }
  const Str k("k");
  CDS_MapPair* first = g_DsMaps.Get(static_cast<int32_t>(rows->GetItem(0)->val))->Find(&k.v);
  ASSERT_NE(first, nullptr);
  // A key handed to a script is a copy: growing it leaves every map's key.
  RValue got;
  RValue_Copy(&got, &first->key);
  Str x("x");
  // Appending "x" to the copied key gives "kx"; the three checks that follow show that the
  // original key, another row's value and the top-level member are all unchanged.
  RValue_AddAssign(&got, &x.v);
  EXPECT_STREQ(RValue_GetString(&got), "kx");
  RValue_Release(&got);
  EXPECT_STREQ(RValue_GetString(&first->key), "k");
  EXPECT_EQ(At(static_cast<int32_t>(rows->GetItem(1)->val), "k")->val, 1);
  EXPECT_STREQ(RValue_GetString(At(m, "k")), "top");
}

// Two decoded values alike: kinds with marks, reals to the bit, texts, and
// nested maps (in iteration order) and lists alike in turn.
void ExpectSame(const RValue* a, const RValue* b, const std::string& where) {
  // The mark bits are part of kind, so a map id and a list id holding the same number still differ
  // here.
  ASSERT_EQ(a->kind, b->kind) << where;
  if (Ds_IsMarkedMap(a)) {
    const CDS_Map* x = g_DsMaps.Get(int32_t(a->val));
    const CDS_Map* y = g_DsMaps.Get(int32_t(b->val));
    ASSERT_TRUE(x && y) << where;
    ASSERT_EQ(x->Size(), y->Size()) << where;
    const CDS_MapPair* q = y->FindFirst();
    // q advances in step with p; the sizes were already checked equal, and the ASSERT inside the
    // loop still stops the walk if y runs out first.
    for (const CDS_MapPair* p = x->FindFirst(); p; p = x->FindNext(&p->key), q = y->FindNext(&q->key)) {
      ASSERT_NE(q, nullptr) << where;
      const std::string name = RValue_GetString(&p->key);
      ASSERT_EQ(name, RValue_GetString(&q->key)) << where;
      ExpectSame(&p->value, &q->value, where + "." + name);
    }
  } else if (Ds_IsMarkedList(a)) {
    const CDS_List* x = g_DsLists.Get(int32_t(a->val));
    const CDS_List* y = g_DsLists.Get(int32_t(b->val));
    ASSERT_TRUE(x && y) << where;
    ASSERT_EQ(x->Size(), y->Size()) << where;
    for (int32_t i = 0; i < x->Size(); ++i) ExpectSame(x->GetItem(i), y->GetItem(i), where + "[" + std::to_string(i) + "]");
  } else if (RValue_Kind(a) == VALUE_STRING) {
    EXPECT_STREQ(RValue_GetString(a), RValue_GetString(b)) << where;
  } else {
    // Other values are compared by their raw 64 bits, so a real 0 and a real -0 count as
    // different.
    EXPECT_EQ(a->v64, b->v64) << where;
  }
}

// json_decode reads plain JSON itself and leaves everything else to the
// JSON library; either way the maps and lists are the library's reading.
TEST_F(JsonTest, PlainDocumentsDecodeAsTheLibraryReadsThem) {
  struct Case {
    const char* text;
    bool plain;  // read without the library
  };
  const Case cases[] = {
      {R"({ "a": 1, "b": [ 1, 2.5, -0, -0.0, 1e5, 1.5E-3, 123456789012345678, -12 ], "c": { } })", true},
      {R"({"t": true, "f": false, "n": null, "l": [null, true, [], {"x": null}], "s": ""})", true},
      {R"({"e": "q\"b\\s\/n\nt\tu\u00e9\u20ac\b\f\r", "raw": "é€😀", "k\u00e9y": 2})", true},
      {"\t\r\n { \"deep\": [[[[[[[[{\"a\": [1]}]]]]]]]] } \n", true},
      {R"({"n": 1, "n": 2, "m": 3})", false},     // a repeated name: the library keeps the last
      {R"({"n": 1, "m": 2, "n": null})", false},  // ... even a null
      {R"({"a": [1, 2,], "b": 1})", false},       // a trailing comma
      {R"({"a": 01})", false},                    // a leading zero
      {R"({"a": NaN, "b": 1})", false},           // another literal
      {R"({"a": "\ud83d\ude00"})", false},        // escaped surrogates
      {R"({"a": 1e999})", false},                 // out of range
      {R"({"a": 12345678901234567890})", false},  // past 18 digits
      {"{\"a\": \"\xC3\x28\"}", false},           // not UTF-8
      {"{\"a\": /* note */ 1}", false},           // a comment
      {"{\"a\": \"x\"} {", false},                // more after the object
      {"{\"a\":\v1}", false},                     // white space JSON does not have
  };
  for (const Case& c : cases) {
    // First checks only whether the plain reader accepts the text by itself, then frees whatever
    // it made so both decodes below start from the same ids.
    const int32_t plainId = JsonPlain_Decode(c.text, std::strlen(c.text));
    EXPECT_EQ(plainId >= 0, c.plain) << c.text;
    DS_FreeAll();
    const int32_t fast = Json_Decode(c.text);
    // The flag is turned off for one decode and turned back on before any assertion, so an ASSERT
    // that returns early cannot leave later cases or tests running without the plain reader.
    g_JsonPlainEnabled = false;
    const int32_t library = Json_Decode(c.text);
    g_JsonPlainEnabled = true;
    // Both readings must succeed or fail together; when they succeed, each id is wrapped as a
    // marked map value so that ExpectSame walks the whole tree.
    ASSERT_EQ(fast >= 0, library >= 0) << c.text;
    if (fast >= 0) {
      RValue a = RValue_Real(fast), b = RValue_Real(library);
      a.kind |= KIND_MARK_DS_MAP;
      b.kind |= KIND_MARK_DS_MAP;
      ExpectSame(&a, &b, c.text);
    }
    DS_FreeAll();
  }
}

TEST_F(JsonTest, WrapsTextThatIsNotAnObject) {
  // Text that is not an object is wrapped in a new map under the name "default": an array becomes
  // a marked list there.
  const int32_t arr = Json_Decode("[1, \"b\"]");
  ASSERT_GE(arr, 0);
  const RValue* d = At(arr, "default");
  ASSERT_TRUE(d && Ds_IsMarkedList(d));
  CDS_List* l = g_DsLists.Get(static_cast<int32_t>(d->val));
  ASSERT_EQ(l->Size(), 2);
  EXPECT_EQ(l->GetItem(0)->val, 1.0);
  EXPECT_STREQ(RValue_GetString(l->GetItem(1)), "b");

  const int32_t word = Json_Decode("hello");
  ASSERT_GE(word, 0);
  // A bare word is stored as a string under "default".
  EXPECT_STREQ(RValue_GetString(At(word, "default")), "hello");

  // With no text, the number argument is wrapped as text with two decimals: 12 gives "12.00".
  const int32_t num = Json_Decode(nullptr, 12);
  ASSERT_GE(num, 0);
  EXPECT_STREQ(RValue_GetString(At(num, "default")), "12.00");

  // A lone quote in the text makes the decoder return -1 instead of wrapping it.
  EXPECT_EQ(Json_Decode("two \" words"), -1);
}

TEST_F(JsonTest, BadInputFailsCleanly) {
  // A hundred thousand opening brackets with nothing to close them.
  std::string deep(100000, '[');
  const char* bad[] = {"{\"a\": [1, 2", "{\"a\" 1}", "{\"a\": tru}", "{\"a\": \"\\u12\"}", "}{", deep.c_str()};
  for (const char* text : bad) {
    // The map count is recorded first so that a refusal can be shown to leave no map behind.
    const int32_t before = g_DsMaps.count;
    const int32_t id = Json_Decode(text);
    // Either refused, or wrapped as a text when the wrapped form parses.
    if (id >= 0) {
      ASSERT_NE(At(id, "default"), nullptr) << text;
      EXPECT_EQ(RValue_Kind(At(id, "default")), VALUE_STRING) << text;
    } else {
      EXPECT_EQ(g_DsMaps.count, before) << text;
    }
    // Json_MapFromText never wraps: every text in this list gives -1 there.
    EXPECT_EQ(Json_MapFromText(text, -1), -1) << text;
  }
  // An integer too long for 64 bits and an exponent out of range still decode through Json_Decode;
  // n comes back as a real greater than 1e18.
  const int32_t huge = Json_Decode("{\"n\": 123456789012345678901234567890, \"e\": 1e999}");
  ASSERT_GE(huge, 0);
  EXPECT_GT(At(huge, "n")->val, 1e18);
  EXPECT_EQ(Json_Encode(huge).substr(0, 8), "{ \"n\": 1");
}

TEST_F(JsonTest, MapFromTextMakesOrFillsAMapAndRoundTrips) {
  const int32_t m = NewMap();
  Put(m, "x", RValue_Real(2.5));
  Str s("t");
  Put(m, "s", s.v);
  const std::string text = Json_Encode(m);

  // With a target of -1, a new map is made from the encoded text, which gives a round trip of both
  // members.
  const int32_t copy = Json_MapFromText(text.c_str(), -1);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(At(copy, "x")->val, 2.5);
  EXPECT_STREQ(RValue_GetString(At(copy, "s")), "t");

  const int32_t target = NewMap();
  // With a target id the members are added to that map and the call still returns -1, so success
  // is checked through the target's contents.
  EXPECT_EQ(Json_MapFromText("{\"y\": 3}", target), -1);
  EXPECT_EQ(At(target, "y")->val, 3.0);
  // Array text and an id that names no map (4000) both give -1.
  EXPECT_EQ(Json_MapFromText("[1]", -1), -1);
  EXPECT_EQ(Json_MapFromText("{\"y\": 3}", 4000), -1);
}

}  // namespace
