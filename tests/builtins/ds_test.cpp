// The ds_* built-ins through the bridge: results, defaults and messages of
// every family, and the text forms round-tripping through the built-ins.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "builtins/builtins.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "support/temp_folder.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

// The message every family gives for an id that names no container of its kind.
constexpr const char* kNoDs = "Data structure with index does not exist.";

class DsBuiltins : public BuiltinsTest {
 protected:
  // All containers are freed first so ids start from 0. The search precision is fixed at 1e-8,
  // which the near-match lookups below rely on.
  void SetUp() override {
    BuiltinsTest::SetUp();
    DS_FreeAll();
    g_DsPrecision = 1e-8;
  }
  void TearDown() override {
    DS_FreeAll();
    // InitDsFastFunctions(true) puts back the grid accessors that ReleaseModeSwapsTheGridAccessors
    // switches.
    InitDsFastFunctions(true);
    BuiltinsTest::TearDown();
  }
  // True when the named built-in returns undefined for these arguments.
  bool Undefined(const char* name, std::initializer_list<RValue> args) {
    return RValue_Kind(&Call(name, args)) == VALUE_UNDEFINED;
  }
};

// Builds an undefined argument, used to store undefined in a container.
RValue Undef() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}

TEST_F(DsBuiltins, IdsAreReusedLowestFirstPerKind) {
  // A fresh table hands out map ids 0 to 5 in order. After 3 is destroyed the next create reuses
  // 3, and the one after takes 6.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Real("ds_map_create"), i);
  Call("ds_map_destroy", {Num(3)});
  EXPECT_EQ(Real("ds_map_create"), 3);
  EXPECT_EQ(Real("ds_map_create"), 6);
  EXPECT_EQ(Real("ds_list_create"), 0) << "each kind has its own ids";
  // ds_exists takes an id and a kind (1 for maps, 2 for lists, as the tests below use). List 0
  // exists, while kind 7, id -1 and kind 3, of which none has been made, answer 0.
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(2)}), 1);
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(7)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(-1), Num(1)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(0), Num(3)}), 0);
  // 2.9 addresses id 2, -0.5 id 0.
  EXPECT_EQ(Real("ds_map_size", {Num(2.9)}), 0);
  EXPECT_EQ(Real("ds_map_size", {Num(-0.5)}), 0);
  EXPECT_EQ(TakeError(), "");
  // 17 stacks grow the stack table's capacity to 32, while its count is 17.
  for (int i = 0; i < 17; ++i) Call("ds_stack_create");
  EXPECT_EQ(g_DsStacks.capacity, 32);
  EXPECT_EQ(g_DsStacks.count, 17);
}

// Every family's answer to an id that names nothing: the message, and the
// result its Part names (undefined unless a default is set first).
TEST_F(DsBuiltins, BadIdsReportTheMessageAndKeepTheirDefaults) {
  // Each case gives a built-in, its arguments, and the kind and real value expected of its result.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    int32_t kind;  // kind of the result
    double real;   // its value when a real
  };
  const Case cases[] = {
      {"ds_list_size", {Num(4)}, VALUE_UNDEFINED, 0},
      {"ds_list_destroy", {Num(40)}, VALUE_UNDEFINED, 0},
      {"ds_list_add", {Num(9), Num(1)}, VALUE_UNDEFINED, 0},
      {"ds_map_add", {Num(9), Num(1), Num(2)}, VALUE_REAL, 0},
      {"ds_map_replace", {Num(9), Num(1), Num(2)}, VALUE_REAL, 0},
      {"ds_map_add_list", {Num(9), Num(1), Num(0)}, VALUE_REAL, 0},
      {"ds_map_set_pre", {Num(9), Num(1), Num(7)}, VALUE_REAL, 7},
      {"ds_map_find_value", {Num(9), Num(1)}, VALUE_UNDEFINED, 0},
      {"ds_stack_pop", {Num(0)}, VALUE_UNDEFINED, 0},
      {"ds_queue_head", {Num(0)}, VALUE_UNDEFINED, 0},
      {"ds_priority_delete_min", {Num(0)}, VALUE_UNDEFINED, 0},
      {"ds_grid_width", {Num(0)}, VALUE_REAL, 0},
      {"ds_grid_height", {Num(0)}, VALUE_REAL, 0},
      {"ds_grid_get", {Num(0), Num(0), Num(0)}, VALUE_UNDEFINED, 0},
      {"ds_grid_copy", {Num(0), Num(1)}, VALUE_UNDEFINED, 0},
  };
  // SetUp freed every container, so 4, 9, 40 and 0 name nothing. Most calls answer undefined;
  // ds_map_add and its relatives answer real 0; ds_map_set_pre answers the value it was given, 7;
  // grid width and height answer 0.
  for (const Case& c : cases) {
    std::vector<RValue> args = c.args;
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id)) << c.name;
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    // Builtin_Call is used directly with pointers into the copied arguments, so an argument list
    // of any length goes through unchanged.
    Builtin_Call(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
    EXPECT_TRUE(errors.Reported(kNoDs)) << c.name;
    EXPECT_EQ(RValue_Kind(&result), uint32_t(c.kind)) << c.name;
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(result.val, c.real) << c.name;
    }
  }
}

TEST_F(DsBuiltins, DestroyingTwice) {
  Call("ds_list_create");
  Call("ds_map_create");
  Call("ds_stack_create");
  Call("ds_queue_create");
  Call("ds_grid_create", {Num(2), Num(2)});
  Call("ds_priority_create");
  // Destroying a list or map a second time is silent.
  for (const char* name : {"ds_list_destroy", "ds_map_destroy"}) {
    Call(name, {Num(0)});
    Call(name, {Num(0)});
    EXPECT_EQ(TakeError(), "") << name << " accepts an emptied id silently";
  }
  // Stacks, queues, grids and priority queues report on the second destroy.
  for (const char* name : {"ds_stack_destroy", "ds_queue_destroy", "ds_grid_destroy", "ds_priority_destroy"}) {
    Call(name, {Num(0)});
    EXPECT_EQ(TakeError(), "") << name;
    Call(name, {Num(0)});
    EXPECT_TRUE(errors.Reported(kNoDs)) << name;
  }
}

TEST_F(DsBuiltins, ListResults) {
  const double l = Real("ds_list_create");
  Call("ds_list_add", {Num(l)});
  EXPECT_TRUE(errors.Reported(kNoDs)) << "an add with no value reports even for a live list";
  Call("ds_list_add", {Num(l), Num(3), Str("b"), Num(1)});
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 3);
  // 1.000000001 is within 1e-8 of the stored 1, so it is found at index 2.
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Num(1.000000001)}), 2);
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Str("zz")}), -1);
  EXPECT_TRUE(Undefined("ds_list_find_value", {Num(l), Num(3)}));
  // set_post at index -1 returns undefined and stores nothing, and the size stays 3.
  EXPECT_TRUE(Undefined("ds_list_set_post", {Num(l), Num(-1), Num(5)}));
  EXPECT_EQ(Real("ds_list_set_pre", {Num(l), Num(-1), Num(5)}), 5) << "stored nowhere, returned all the same";
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 3);
  // Setting index 5 of a three-item list grows it to 6 and fills indices 3 and 4 with 0, as the
  // sorted order below shows.
  Call("ds_list_set_post", {Num(l), Num(5), Num(8)});
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 6);
  EXPECT_EQ(Real("ds_list_find_value", {Num(l), Num(5)}), 8);
  Call("ds_list_sort", {Num(l), Num(1)});
  // 3, "b", 1, 0, 0, 8 ascending: the reals, then the string.
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    const RValue& v = Call("ds_list_find_value", {Num(l), Num(i)});
    order.push_back(RValue_Kind(&v) == VALUE_STRING ? RValue_GetString(&v) : std::to_string(int(v.val)));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0", "0", "1", "3", "8", "b"}));
  Call("ds_list_insert", {Num(l), Num(6), Num(9)});
  EXPECT_EQ(Real("ds_list_find_value", {Num(l), Num(6)}), 9) << "inserting at the count appends";
  // Index 8 is past the count of 7, so the insert is ignored and the size stays 7.
  Call("ds_list_insert", {Num(l), Num(8), Num(9)});
  EXPECT_EQ(Real("ds_list_size", {Num(l)}), 7);
  // Deleting the first of seven items leaves the list non-empty.
  Call("ds_list_delete", {Num(l), Num(0)});
  EXPECT_EQ(Real("ds_list_empty", {Num(l)}), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, NestedContainersBelongToTheirHolder) {
  const double outer = Real("ds_map_create");
  const double inner = Real("ds_map_create");
  const double list = Real("ds_list_create");
  // Adding a map or list under a key returns 1 and marks the entry, so the holder owns it.
  EXPECT_EQ(Real("ds_map_add_map", {Num(outer), Str("m"), Num(inner)}), 1);
  EXPECT_EQ(Real("ds_map_add_list", {Num(outer), Str("l"), Num(list)}), 1);
  // 55 names no list, so the add returns 0 with a message.
  EXPECT_EQ(Real("ds_map_add_list", {Num(outer), Str("x"), Num(55)}), 0);
  EXPECT_TRUE(errors.Reported("Invalid list index for value"));
  // A map cannot replace one of its keys with itself.
  EXPECT_EQ(Real("ds_map_replace_map", {Num(outer), Str("m"), Num(outer)}), 0);
  EXPECT_TRUE(errors.Reported("Unable to use same map for replace"));
  // A script never sees the mark.
  const RValue& v = Call("ds_map_find_value", {Num(outer), Str("m")});
  EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(v.val, inner);
  // Copying keeps the marks but destroys nothing; clearing destroys.
  const double copy = Real("ds_map_create");
  // The copy holds the same ids. Deleting a key from it leaves the inner map alive, while clearing
  // the outer map destroys both the marked map and the marked list.
  Call("ds_map_copy", {Num(copy), Num(outer)});
  Call("ds_map_delete", {Num(copy), Str("m")});
  EXPECT_EQ(Real("ds_exists", {Num(inner), Num(1)}), 1);
  Call("ds_map_clear", {Num(outer)});
  EXPECT_EQ(Real("ds_exists", {Num(inner), Num(1)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(list), Num(2)}), 0);
  // A list marking an element as a map owns it too.
  const double l2 = Real("ds_list_create");
  const double m2 = Real("ds_map_create");
  Call("ds_list_add", {Num(l2), Num(m2)});
  // Marking returns the element's value, the map's id; index 4 is past the one-item list and gives
  // undefined.
  EXPECT_EQ(Real("ds_list_mark_as_map", {Num(l2), Num(0)}), m2);
  EXPECT_TRUE(Undefined("ds_list_mark_as_map", {Num(l2), Num(4)}));
  // Destroying the list destroys the map it marked.
  Call("ds_list_destroy", {Num(l2)});
  EXPECT_EQ(Real("ds_exists", {Num(m2), Num(1)}), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, MarksThatFormACycleEndWhenDestroyed) {
  // a holds itself and a list l, and l holds a marked as a map: a cycle through both kinds.
  const double a = Real("ds_map_create");
  const double l = Real("ds_list_create");
  Call("ds_map_add_map", {Num(a), Str("self"), Num(a)});
  Call("ds_map_add_list", {Num(a), Str("l"), Num(l)});
  Call("ds_list_add", {Num(l), Num(a)});
  Call("ds_list_mark_as_map", {Num(l), Num(0)});
  // Clearing a destroys l but leaves a alive and empty, so the mark back from l does not destroy
  // a.
  Call("ds_map_clear", {Num(a)});
  EXPECT_EQ(Real("ds_exists", {Num(a), Num(1)}), 1) << "clearing a map does not destroy the map itself";
  EXPECT_EQ(Real("ds_map_size", {Num(a)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(l), Num(2)}), 0);
  // a is marked as holding itself again; destroying it then ends without a message, and a is gone.
  Call("ds_map_add_map", {Num(a), Str("self"), Num(a)});
  Call("ds_map_destroy", {Num(a)});
  EXPECT_EQ(Real("ds_exists", {Num(a), Num(1)}), 0);
  EXPECT_EQ(TakeError(), "");
}

// A chain of maps each holding the next, far deeper than the native stack
// could follow by recursion: json_encode writes the levels up to its depth
// and null below with its console line, and destroying the outermost map
// frees the whole chain. (Lists stay few here: a list id below the table's
// count reads as destroyed, which another case relies on.)
TEST_F(DsBuiltins, DeepChainsAreWrittenAndDestroyedWithoutRecursion) {
  // 100000 levels of maps, each added under key "m" of the one before.
  constexpr int kDepth = 100000;
  // The built-ins by id, looked up once: the chain is long.
  int32_t create = -1, addMap = -1;
  ASSERT_TRUE(Function_FindId("ds_map_create", &create));
  ASSERT_TRUE(Function_FindId("ds_map_add_map", &addMap));
  // Calls a built-in by id, releases its arguments afterwards, and returns the real result, or -1
  // for any other kind.
  auto byId = [&](int32_t id, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    Builtin_Call(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
    for (RValue& a : args) RValue_Release(&a);
    return RValue_Kind(&result) == VALUE_REAL ? result.val : -1.0;
  };
  const double top = byId(create, {});
  // holder walks down the chain; after the loop it is the innermost map.
  double holder = top;
  for (int i = 0; i < kDepth; ++i) {
    const double inner = byId(create, {});
    byId(addMap, {Num(holder), Str("m"), Num(inner)});
    holder = inner;
  }
  // The last level holds a list, so that the writer meets both kinds.
  const double list = Real("ds_list_create");
  Call("ds_list_add", {Num(list), Num(1)});
  Call("ds_map_add_list", {Num(top), Str("l"), Num(list)});

  // The console line is gathered in a static string because the forwarding hook is a plain
  // function pointer, which only a lambda without captures converts to. The old hook is put back
  // right after the encode.
  static std::string s_console;
  s_console.clear();
  void (*const savedForward)(const char*) = g_pConsoleForward;
  g_pConsoleForward = [](const char* line) { s_console += line; };
  const std::string text = Text("json_encode", {Num(top)});
  g_pConsoleForward = savedForward;
  // The outer levels are written as nested objects, the list under "l" appears, and the levels
  // past the depth become null.
  EXPECT_NE(text.find(R"("m": { "m": { "m": { )"), std::string::npos);
  EXPECT_NE(text.find(R"("l": [ 1.000000 ])"), std::string::npos);
  EXPECT_NE(text.find("null"), std::string::npos);
  EXPECT_LT(text.size(), 4000u) << "the writer stops at its depth";
  EXPECT_EQ(s_console, "json_encode: nesting deeper than 256 levels is written as null\n");

  // A map holding itself writes the inner occurrence as null.
  const double self = Real("ds_map_create");
  Call("ds_map_add_map", {Num(self), Str("me"), Num(self)});
  // The self-held map writes its inner occurrence as null.
  EXPECT_EQ(Text("json_encode", {Num(self)}), R"({ "me": null })");

  // Destroying the top frees every level down to the innermost map, and the list too, but not the
  // unrelated self-held map.
  Call("ds_map_destroy", {Num(top)});
  EXPECT_EQ(Real("ds_exists", {Num(holder), Num(1)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(top), Num(1)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(list), Num(2)}), 0);
  EXPECT_EQ(Real("ds_exists", {Num(self), Num(1)}), 1);
  // Every id of the chain is free again, lowest first.
  EXPECT_EQ(Real("ds_map_create"), top);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, MapResults) {
  const double m = Real("ds_map_create", {Num(64)});
  // ds_map_add returns 1 for a new key and 0 for an existing one, leaving "one" in place.
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(1), Str("one")}), 1);
  EXPECT_EQ(Real("ds_map_add", {Num(m), Num(1), Str("uno")}), 0);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m), RValue_Int32(1)}), "one") << "int32 1 and real 1 are one key";
  // ds_map_replace returns 0 when it adds a key and 1 when it overwrites one.
  EXPECT_EQ(Real("ds_map_replace", {Num(m), Str("k"), Num(2)}), 0);
  EXPECT_EQ(Real("ds_map_replace", {Num(m), Str("k"), Num(3)}), 1);
  // set_post returns the old value, 3, for an existing key and the new value, 5, for a new one;
  // set_pre returns the new value, 6.
  EXPECT_EQ(Real("ds_map_set_post", {Num(m), Str("k"), Num(4)}), 3);
  EXPECT_EQ(Real("ds_map_set_post", {Num(m), Str("new"), Num(5)}), 5);
  EXPECT_EQ(Real("ds_map_set_pre", {Num(m), Str("k"), Num(6)}), 6);
  // Keys 1, "k" and "new" make three; after "k" is deleted, two remain for the walk.
  EXPECT_EQ(Real("ds_map_size", {Num(m)}), 3);
  EXPECT_EQ(Real("ds_map_exists", {Num(m), Str("k")}), 1);
  Call("ds_map_delete", {Num(m), Str("k")});
  EXPECT_EQ(Real("ds_map_exists", {Num(m), Str("k")}), 0);
  // Walking the keys visits each once and ends undefined.
  int visited = 0;
  RValue key;
  // Each result is copied out because the next Call overwrites it; the walk is capped at 10 steps
  // so a repeating key cannot loop without end.
  RValue_Copy(&key, &Call("ds_map_find_first", {Num(m)}));
  while (RValue_Kind(&key) != VALUE_UNDEFINED && visited < 10) {
    ++visited;
    RValue next;
    RValue_Copy(&next, &Call("ds_map_find_next", {Num(m), Share(&key)}));
    RValue_Release(&key);
    key = next;
  }
  RValue_Release(&key);
  EXPECT_EQ(visited, 2);
  const double empty = Real("ds_map_create");
  // An empty map answers undefined for first, last and next.
  EXPECT_TRUE(Undefined("ds_map_find_first", {Num(empty)}));
  EXPECT_TRUE(Undefined("ds_map_find_last", {Num(empty)}));
  EXPECT_TRUE(Undefined("ds_map_find_next", {Num(empty), Num(1)}));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, StackQueueAndPriorityResults) {
  const double s = Real("ds_stack_create");
  // A push with no value reports kNoDs even on a live stack.
  Call("ds_stack_push", {Num(s)});
  EXPECT_TRUE(errors.Reported(kNoDs));
  Call("ds_stack_push", {Num(s), Num(1), Num(2), Num(3)});
  EXPECT_EQ(Real("ds_stack_top", {Num(s)}), 3);
  // Pop returns 3, 2, 1, the reverse of the push order; after that, pop and top on the empty stack
  // are undefined.
  for (double want : {3, 2, 1}) EXPECT_EQ(Real("ds_stack_pop", {Num(s)}), want);
  EXPECT_TRUE(Undefined("ds_stack_pop", {Num(s)}));
  EXPECT_TRUE(Undefined("ds_stack_top", {Num(s)}));

  const double q = Real("ds_queue_create");
  Call("ds_queue_enqueue", {Num(q)});
  EXPECT_EQ(TakeError(), "") << "an enqueue with no value reports nothing";
  Call("ds_queue_enqueue", {Num(q), Num(1), Num(2), Num(3)});
  // The queue is first in, first out: head 1, tail 3, and a dequeue returns 1 and leaves two.
  EXPECT_EQ(Real("ds_queue_head", {Num(q)}), 1);
  EXPECT_EQ(Real("ds_queue_tail", {Num(q)}), 3);
  EXPECT_EQ(Real("ds_queue_dequeue", {Num(q)}), 1);
  EXPECT_EQ(Real("ds_queue_size", {Num(q)}), 2);

  const double p = Real("ds_priority_create");
  // Deleting the minimum of an empty priority queue returns 0, while finding it returns undefined.
  EXPECT_EQ(Real("ds_priority_delete_min", {Num(p)}), 0);
  EXPECT_TRUE(Undefined("ds_priority_find_min", {Num(p)}));
  Call("ds_priority_add", {Num(p), Str("a"), Num(5)});
  Call("ds_priority_add", {Num(p), Str("b"), Num(1)});
  Call("ds_priority_add", {Num(p), Str("c"), Num(1)});
  Call("ds_priority_add", {Num(p), Num(1), Num(9)});
  EXPECT_EQ(Text("ds_priority_find_min", {Num(p)}), "b") << "the first of equal priorities";
  // 1.0000000001 is within the precision of the key 1, whose priority is 9.
  EXPECT_EQ(Real("ds_priority_find_priority", {Num(p), Num(1.0000000001)}), 9);
  // b and c, both at priority 1, are removed in the order they were added.
  EXPECT_EQ(Text("ds_priority_delete_min", {Num(p)}), "b");
  EXPECT_EQ(Text("ds_priority_delete_min", {Num(p)}), "c");
  // Once a's priority becomes 20 it is the maximum. After a is deleted, the last value, 1, is the
  // maximum and the queue is empty.
  Call("ds_priority_change_priority", {Num(p), Str("a"), Num(20)});
  EXPECT_EQ(Text("ds_priority_find_max", {Num(p)}), "a");
  Call("ds_priority_delete_value", {Num(p), Str("a")});
  EXPECT_EQ(Real("ds_priority_delete_max", {Num(p)}), 1);
  EXPECT_EQ(Real("ds_priority_empty", {Num(p)}), 1);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, GridResultsAndTheBoundsLine) {
  const double g = Real("ds_grid_create", {Num(5), Num(5)});
  // Column 5 is outside a 5 x 5 grid, so the get is undefined.
  EXPECT_TRUE(Undefined("ds_grid_get", {Num(g), Num(5), Num(0)}));
  EXPECT_EQ(TakeError(), "") << "the bounds line goes to the console, not the dialog";
  Call("ds_grid_set", {Num(g), Num(1), Num(1), Num(3)});
  // set_post returns the old value, 3; set_pre returns the new one, 6.
  EXPECT_EQ(Real("ds_grid_set_post", {Num(g), Num(1), Num(1), Num(4)}), 3);
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(1), Num(1)}), 4);
  EXPECT_EQ(Real("ds_grid_set_pre", {Num(g), Num(1), Num(1), Num(6)}), 6);
  // Adding a string to a string concatenates "b" and "a"; multiplying a string cell leaves it as
  // it was.
  Call("ds_grid_set", {Num(g), Num(2), Num(2), Str("b")});
  Call("ds_grid_add", {Num(g), Num(2), Num(2), Str("a")});
  EXPECT_EQ(Text("ds_grid_get", {Num(g), Num(2), Num(2)}), "ba");
  Call("ds_grid_multiply", {Num(g), Num(2), Num(2), Num(3)});
  EXPECT_EQ(Text("ds_grid_get", {Num(g), Num(2), Num(2)}), "ba");
  // The region's corners come reversed, (4,4) then (3,3), and fill the four cells 3..4 by 3..4
  // with 2. The sum over 3..9 is clipped to the grid, 4 * 2 = 8, and the mean over those four
  // cells is 2.
  Call("ds_grid_set_region", {Num(g), Num(4), Num(4), Num(3), Num(3), Num(2)});
  EXPECT_EQ(Real("ds_grid_get_sum", {Num(g), Num(3), Num(3), Num(9), Num(9)}), 8);
  EXPECT_EQ(Real("ds_grid_get_mean", {Num(g), Num(3), Num(3), Num(4), Num(4)}), 2);
  // The cells holding 2 lie at x 3 and 4, and 3 is returned.
  EXPECT_EQ(Real("ds_grid_value_x", {Num(g), Num(0), Num(0), Num(4), Num(4), Num(2)}), 3);
  // A disk of radius 0 at (1,1) takes in cell (1,1), which holds 6; radius 0.5 round (1.5, 1.5)
  // takes in no cell holding 6.
  EXPECT_EQ(Real("ds_grid_value_disk_exists", {Num(g), Num(1), Num(1), Num(0), Num(6)}), 1);
  EXPECT_EQ(Real("ds_grid_value_disk_exists", {Num(g), Num(1.5), Num(1.5), Num(0.5), Num(6)}), 0);
  // Shrinking to 2 x 4 keeps the value at (1,1).
  Call("ds_grid_resize", {Num(g), Num(2), Num(4)});
  EXPECT_EQ(Real("ds_grid_width", {Num(g)}), 2);
  EXPECT_EQ(Real("ds_grid_height", {Num(g)}), 4);
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(1), Num(1)}), 6);
  // A side of 0 is refused with a message, and the width stays 2.
  Call("ds_grid_resize", {Num(g), Num(0), Num(10)});
  EXPECT_TRUE(errors.Reported("Can not resize a grid with a dimension of <=0"));
  EXPECT_EQ(Real("ds_grid_width", {Num(g)}), 2);
}

TEST_F(DsBuiltins, ReleaseModeSwapsTheGridAccessors) {
  const double g = Real("ds_grid_create", {Num(2), Num(2)});
  // With the fast accessors switched, set and get still agree and an out-of-range get is
  // undefined. After switching back, out-of-range stays undefined, and neither mode reports a
  // message.
  InitDsFastFunctions(false);
  Call("ds_grid_set", {Num(g), Num(1), Num(1), Num(7)});
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(1), Num(1)}), 7);
  EXPECT_TRUE(Undefined("ds_grid_get", {Num(g), Num(9), Num(9)}));
  InitDsFastFunctions(true);
  EXPECT_TRUE(Undefined("ds_grid_get", {Num(g), Num(5), Num(0)}));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsBuiltins, PrecisionGovernsSearches) {
  const double l = Real("ds_list_create");
  Call("ds_list_add", {Num(l), Num(1.4)});
  // At precision 1e-8 the value 1 does not match 1.4.
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Num(1)}), -1);
  // A negative precision is stored as its magnitude, 0.5, and the call itself returns undefined;
  // |1.4 - 1| = 0.4 then lies within it.
  EXPECT_TRUE(Undefined("ds_set_precision", {Num(-0.5)}));
  EXPECT_EQ(g_DsPrecision, 0.5);
  EXPECT_EQ(Real("ds_list_find_index", {Num(l), Num(1)}), 0);
}

// Writing and reading back every kind through the built-ins.
TEST_F(DsBuiltins, TextFormsRoundTripForEveryKind) {
  const double l = Real("ds_list_create"), l2 = Real("ds_list_create");
  // One value of each kind: real, string, undefined, int32 and int64 (2^40, past 32 bits). Reading
  // the text into a second list and writing it again gives the same text, and the int32 stays
  // int32.
  Call("ds_list_add", {Num(l), Num(1.5), Str("abc"), Undef(), RValue_Int32(-7), RValue_Int64(1ll << 40)});
  const std::string lt = Text("ds_list_write", {Num(l)});
  Call("ds_list_read", {Num(l2), Str(lt.c_str())});
  EXPECT_EQ(Text("ds_list_write", {Num(l2)}), lt);
  EXPECT_EQ(Call("ds_list_find_value", {Num(l2), Num(3)}).kind, uint32_t(VALUE_INT32));

  const double m = Real("ds_map_create"), m2 = Real("ds_map_create");
  Call("ds_map_add", {Num(m), Str("a"), Num(1)});
  // A map keyed by a string and by a real round-trips, and the real key 2 still finds "two".
  Call("ds_map_add", {Num(m), Num(2), Str("two")});
  const std::string mt = Text("ds_map_write", {Num(m)});
  Call("ds_map_read", {Num(m2), Str(mt.c_str())});
  EXPECT_EQ(Text("ds_map_write", {Num(m2)}), mt);
  EXPECT_EQ(Text("ds_map_find_value", {Num(m2), Num(2)}), "two");

  const double s = Real("ds_stack_create"), s2 = Real("ds_stack_create");
  Call("ds_stack_push", {Num(s), Num(1), Str("x")});
  // After the read, the copy's top is the last value pushed, "x".
  Call("ds_stack_read", {Num(s2), Str(Text("ds_stack_write", {Num(s)}).c_str())});
  EXPECT_EQ(Text("ds_stack_pop", {Num(s2)}), "x");

  const double q = Real("ds_queue_create"), q2 = Real("ds_queue_create");
  Call("ds_queue_enqueue", {Num(q), Num(1), Num(2), Num(3)});
  // One value is dequeued before writing, so the copy's head is 2, not 1.
  Call("ds_queue_dequeue", {Num(q)});
  const std::string qt = Text("ds_queue_write", {Num(q)});
  Call("ds_queue_read", {Num(q2), Str(qt.c_str())});
  EXPECT_EQ(Text("ds_queue_write", {Num(q2)}), qt) << "stale slots and indices travel too";
  EXPECT_EQ(Real("ds_queue_head", {Num(q2)}), 2);

  const double p = Real("ds_priority_create"), p2 = Real("ds_priority_create");
  Call("ds_priority_add", {Num(p), Str("lo"), Num(1)});
  Call("ds_priority_add", {Num(p), Str("hi"), Num(9)});
  // The read keeps priorities: "hi", at 9, is the copy's maximum.
  Call("ds_priority_read", {Num(p2), Str(Text("ds_priority_write", {Num(p)}).c_str())});
  EXPECT_EQ(Text("ds_priority_find_max", {Num(p2)}), "hi");

  // Reading a 2 x 3 grid into a 1 x 1 grid gives it the source's size and cells.
  const double g = Real("ds_grid_create", {Num(2), Num(3)}), g2 = Real("ds_grid_create", {Num(1), Num(1)});
  Call("ds_grid_set", {Num(g), Num(1), Num(2), Str("c")});
  Call("ds_grid_read", {Num(g2), Str(Text("ds_grid_write", {Num(g)}).c_str())});
  EXPECT_EQ(Real("ds_grid_height", {Num(g2)}), 3);
  EXPECT_EQ(Text("ds_grid_get", {Num(g2), Num(1), Num(2)}), "c");
  EXPECT_EQ(TakeError(), "");
}

}  // namespace

namespace {

TEST_F(DsBuiltins, SecureMapsLoadBackFromFilesAndBuffers) {
  // A fresh temporary folder serves as all three roots.
  const std::filesystem::path dir = std::filesystem::path(TestTemp_Path("ds_secure"));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  LoadSave_SetRoots(dir.string() + "/", dir.string() + "/", dir.string() + "/");

  const double m = Real("ds_map_create");
  Call("ds_map_add", {Num(m), Str("lives"), Num(3)});
  // Saving into "sub/secure.dat" returns 0, and loading it gives a new map with the same content.
  EXPECT_EQ(Real("ds_map_secure_save", {Num(m), Str("sub/secure.dat")}), 0);
  const double back = Real("ds_map_secure_load", {Str("sub/secure.dat")});
  ASSERT_GE(back, 0);
  EXPECT_NE(back, m);
  EXPECT_EQ(Real("ds_map_find_value", {Num(back), Str("lives")}), 3);
  // A missing file loads as -1.
  EXPECT_EQ(Real("ds_map_secure_load", {Str("missing.dat")}), -1);

  // A file from another machine (its prefix differs) is refused.
  std::ifstream in(dir / "sub/secure.dat", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must be long enough to hold more than its first characters before one of them is
  // changed.
  ASSERT_GT(text.size(), 80u);
  // The first character is swapped between 'a' and 'b', so it changes whatever it was.
  text[0] = text[0] == 'a' ? 'b' : 'a';
  std::ofstream(dir / "copied.dat", std::ios::binary) << text;
  EXPECT_EQ(Real("ds_map_secure_load", {Str("copied.dat")}), -1);

  const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
  EXPECT_EQ(Real("ds_map_secure_save_buffer", {Num(m), Num(buffer)}), 0);
  // Saving advances the buffer's position, so the seek back to the start lets the load read what
  // was just written.
  Buffer_Get(buffer)->Seek(eBuffer_SeekStart, 0);
  const double fromBuffer = Real("ds_map_secure_load_buffer", {Num(buffer)});
  ASSERT_GE(fromBuffer, 0);
  EXPECT_EQ(Real("ds_map_find_value", {Num(fromBuffer), Str("lives")}), 3);
  // Buffer 999 does not exist: loading from it returns -1 without a message, while saving to it
  // returns -1 and reports "Illegal Buffer Index".
  EXPECT_EQ(Real("ds_map_secure_load_buffer", {Num(999)}), -1);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("ds_map_secure_save_buffer", {Num(m), Num(999)}), -1);
  EXPECT_NE(TakeError().find("Illegal Buffer Index"), std::string::npos);
  Buffer_Free(buffer);
  std::filesystem::remove_all(dir);
}

}  // namespace
