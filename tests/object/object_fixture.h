// A small world and compiled game for the object-model tests: four object
// definitions (o_child descends from o_parent), one sprite, named instance
// and global slots, test built-ins, and a compiled-function table of C++
// functions bound through a test descriptor.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"
#include "object/instance.h"

enum TestObject { O_PARENT = 0, O_CHILD = 1, O_OTHER = 2, O_EMPTY = 3 };
constexpr int32_t kSpriteBlock = 0;  // 3 frames, 32 x 16, origin (8, 4)
constexpr int32_t kSlotHp = 0;
constexpr int32_t kSlotName = 1;
constexpr int32_t kGlobalTotal = 0;

// Ids the test descriptor's references resolve to.
struct BoundIds {
  int32_t x, y, hp, argumentCount, argument0, argument1, argument3, name;
  int32_t fnAdd, fnCallstack, fnLast, fnShowDebug, fnMissing, fnScriptHelper;
};
extern BoundIds g_Bound;

// Code ids of the compiled-function table.
enum TestCode {
  CODE_SCRIPT_SUM = 0,      // scr_sum(a, b): returns a + b, records arguments
  CODE_SCRIPT_OUTER = 1,    // scr_outer(a, b): calls scr_inner(10) between two reads
  CODE_SCRIPT_INNER = 2,    // scr_inner(a)
  CODE_SCRIPT_STACK = 3,    // scr_stack(): debug_get_callstack at its line 6
  CODE_SCRIPT_HIDE = 4,     // named "show_debug_message": hides that built-in
  CODE_EVENT_STEP = 5,      // o_parent step: calls scr_stack at line 2
  CODE_EVENT_WITH_ALL = 6,  // with (all) records ids into visited
  CODE_EVENT_UNWRITTEN = 7, // entry without a function
  CODE_COUNT = 8
};

struct FixtureTrace {
  std::vector<int32_t> visited;
  std::vector<int32_t> innerCounts;  // argument_count seen by scr_inner
  std::vector<double> outerSeen;     // argument0 seen by scr_outer before/after the call
  RValue callstack;
  int32_t showDebugCalls = 0;
  int32_t lastArgc = -1;
};
extern FixtureTrace g_Trace;

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An instance of the object in the room, with the next id from 100001.
  CInstance* Spawn(int32_t objectIndex, float x = 0, float y = 0);
  // The text of the last reported error ("" for none); clears it.
  std::string TakeError();
  int32_t nextId = 100001;
  std::vector<CInstance*> spawned;
};

// A value holder that releases on scope exit.
struct Val {
  RValue v;
  Val() { RValue_SetUndefined(&v); }
  explicit Val(double d) { RValue_SetReal(&v, d); }
  explicit Val(const char* s) {
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
  }
  ~Val() { RValue_Release(&v); }
  Val(const Val&) = delete;
  Val& operator=(const Val&) = delete;
  RValue* p() { return &v; }
  double real() const { return v.val; }
  uint32_t kind() const { return RValue_Kind(&v); }
  std::string str() const { return RValue_GetString(&v) ? RValue_GetString(&v) : "<not a string>"; }
};
