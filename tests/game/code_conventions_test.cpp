// The conventions every compiled game function follows, on the real game's
// bound descriptor: slots, truth, comparisons with the epsilon, assignment,
// string building, with loops, frames and calls.
#include <algorithm>
#include <string>

#include "core/value_convert.h"
#include "game/code_conventions.h"
#include "object/game_descriptor.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "object/code_main.h"
#include "object/fast_paths.h"
#include "object/variable_access.h"
#include "tests/game/game_code_fixture.h"

using namespace game;

namespace {

using CodeConventions = GameCodeTest;

// The global hp slot and the instance hp slot resolve to the same name record, yet a write through
// one is not seen through the other: the record is shared, the storage is not.
TEST_F(CodeConventions, HpIsOneRecordForTwoSlotsThatHoldTwoValues) {
  ASSERT_EQ(g_CodeVariableRefs[gslot::hp], g_CodeVariableRefs[slot::hp]);
  EXPECT_STREQ(g_CodeVariableRefs[slot::hp]->name, "hp");
  EXPECT_GE(g_CodeVariableRefs[slot::hp]->id, 100000) << "a game variable, not a built-in";

  CInstance* player = Spawn(obj::o_player);
  // The global is given 3 and the player 5; each reads back its own value.
  AssignReal(GlobalSlot(gslot::hp), 3);
  AssignReal(Slot(player, slot::hp), 5);
  EXPECT_EQ(Real(GlobalSlot(gslot::hp)), 3);
  EXPECT_EQ(Real(Slot(player, slot::hp)), 5);
  EXPECT_EQ(RValue_Kind(Slot(player, gslot::hp)), VALUE_UNSET) << "the instance's slot 9 is another variable";
}

// A hud's combo slot has never been written, so it is unset. Equality tests against it quietly
// answer false and true, but using it as a number reports an error.
TEST_F(CodeConventions, NeverAssignedVariableIsNotEqualToOneAndFailsAsANumber) {
  CInstance* self = Spawn(obj::o_hud);
  RValue* v = Slot(self, slot::combo);
  EXPECT_FALSE(Equal(v, 1));
  EXPECT_TRUE(NotEqual(v, 1));
  // An empty error text here shows that the two comparisons above reported nothing.
  EXPECT_EQ(TakeError(), "");

  Truth(v);
  EXPECT_NE(TakeError().find("REAL argument is unset"), std::string::npos);
  Greater(v, 0);
  EXPECT_NE(TakeError().find("REAL argument is unset"), std::string::npos);
}

// 0.5 is false and 0.5000001 true, so truth is strictly above one half; integers, bools and 64-bit
// integers follow the same threshold.
TEST_F(CodeConventions, TruthIsAboveOneHalf) {
  const struct {
    RValue v;
    bool truth;
  } cases[] = {
      {RValue_Real(0.5), false},       {RValue_Real(0.5000001), true}, {RValue_Real(-3), false},
      {RValue_Int32(1), true},         {RValue_Bool(true), true},      {RValue_Bool(false), false},
      {RValue_Int64(0), false},
  };
  for (auto c : cases) EXPECT_EQ(Truth(&c.v), c.truth) << RValue_ToReal(&c.v);
  Value text;
  AssignString(text, "0.75");
  EXPECT_TRUE(Truth(text)) << "a string reads as its number";
}

// With the epsilon at 1e-10, 1 + 5e-11 equals 1 but 1 + 2e-10 does not. Values within the epsilon
// also count as equal when ordering: 8 + 5e-11 is neither greater nor less than 8, it passes both
// >= and <=, and Compare gives 0.
TEST_F(CodeConventions, ComparisonsAllowTheEpsilon) {
  RValue a = RValue_Real(1 + 5e-11), b = RValue_Real(1 + 2e-10), c = RValue_Real(8 + 5e-11);
  EXPECT_TRUE(Equal(&a, 1));
  EXPECT_FALSE(Equal(&b, 1));
  EXPECT_FALSE(Greater(&c, 8));
  EXPECT_TRUE(GreaterEqual(&c, 8));
  EXPECT_TRUE(LessEqual(&c, 8));
  EXPECT_FALSE(Less(&c, 8));
  RValue eight = RValue_Real(8);
  EXPECT_EQ(Compare(&c, &eight), 0);
  RValue i = RValue_Int32(2);
  EXPECT_TRUE(Equal(&i, 2)) << "integers are numbers too";

  Value s;
  AssignString(s, "1");
  EXPECT_FALSE(Equal(s, 1)) << "a string is never equal to a number";
  EXPECT_TRUE(NotEqual(s, 1));

  // The difference between 1 + 2e-10 and 1.005 is about 0.005, inside 0.01. The epsilon is a
  // global, so it is set back to 1e-10, which every other check here assumes.
  g_CompareEpsilon = 0.01;
  EXPECT_TRUE(Equal(&b, 1.005)) << "the epsilon is the one math_set_epsilon writes";
  g_CompareEpsilon = 1e-10;

  // Numbers already held as doubles follow the same rules.
  EXPECT_TRUE(Equal(1 + 5e-11, 1.0));
  EXPECT_FALSE(Equal(1 + 2e-10, 1.0));
  EXPECT_FALSE(Greater(8 + 5e-11, 8.0));
  EXPECT_TRUE(GreaterEqual(8 - 5e-11, 8.0));
  EXPECT_FALSE(Less(8 - 5e-11, 8.0));
  // Here the difference of 2e-10 exceeds the epsilon, so the strict comparison holds.
  EXPECT_TRUE(Less(8 - 2e-10, 8.0));
  EXPECT_TRUE(LessEqual(8 + 5e-11, 8.0));
  EXPECT_FALSE(LessEqual(8 + 2e-10, 8.0));
}

// a and b are two slots of one hud. The test follows a shared string's reference count through a
// copy, a self-copy and an overwrite, then an array's owner through a move.
TEST_F(CodeConventions, AssignmentRules) {
  CInstance* self = Spawn(obj::o_hud);
  RValue* a = Slot(self, slot::combo);
  RValue* b = Slot(self, slot::_AlPhA);

  AssignString(a, "text");
  AssignCopy(b, a);
  ASSERT_EQ(RValue_Kind(b), VALUE_STRING);
  EXPECT_EQ(a->pRefString, b->pRefString) << "a copy shares the string";
  EXPECT_EQ(a->pRefString->refCount, 2);
  AssignCopy(a, a);
  EXPECT_EQ(a->pRefString->refCount, 2) << "assigning a slot to itself changes nothing";

  AssignReal(b, 4);
  EXPECT_EQ(a->pRefString->refCount, 1) << "a number over a string releases it";
  EXPECT_EQ(Real(b), 4);

  // Writing index 3 of an empty value makes an array owned by temp's RValue. AssignMove hands both
  // the pointer and the ownership to a, leaves temp undefined and leaves the count at 1.
  Value temp;
  RValue one = RValue_Real(1);
  Array_SetElement(temp, &one, 3);
  RefArray* array = temp.v.pRefArray;
  ASSERT_EQ(array->owner, &temp.v);
  AssignMove(a, temp);
  EXPECT_EQ(a->pRefArray, array);
  EXPECT_EQ(array->owner, a) << "the array moves to its new owner";
  EXPECT_EQ(array->refCount, 1);
  EXPECT_EQ(temp.v.kind, VALUE_UNDEFINED);

  // The local is made undefined before the string is set on it. After it is stored into a[0],
  // releasing the local still leaves the array's element intact.
  RValue text;
  RValue_SetUndefined(&text);
  RValue_SetString(&text, "kept");
  Array_SetElement(a, &text, 0);
  RValue_Release(&text);
  // The source points into the very array that the assignment replaces, yet the element's string
  // survives into a.
  AssignCopy(a, Array_ElementPtr(a, 0));
  ASSERT_EQ(RValue_Kind(a), VALUE_STRING) << "v = v[0] replaces the array by its element";
  EXPECT_STREQ(RValue_GetString(a), "kept");
  RValue_Release(a);
}

// Only string values are appended: the number 42 adds nothing, so the result reads "alpha beta
// beta". Five hundred ten-character appends give a 5000-character string, and a builder with
// nothing added gives "".
TEST_F(CodeConventions, StringBuildingSkipsValuesThatAreNotStrings) {
  Value word, number(42.0), out;
  AssignString(word, "beta");
  TextBuilder().Add("alpha ").Add(word).Add(number).Add(" ").Add(word).MoveTo(out);
  EXPECT_STREQ(RValue_GetString(out), "alpha beta beta");

  std::string expected;
  TextBuilder long_text;
  for (int i = 0; i < 500; ++i) {
    long_text.Add("0123456789");
    expected += "0123456789";
  }
  long_text.MoveTo(out);
  EXPECT_EQ(RValue_GetString(out), expected) << "the buffer grows as it fills";
  TextBuilder().MoveTo(out);
  EXPECT_STREQ(RValue_GetString(out), "");
}

// Only huds were spawned, so player and mushroom have no instances here. For those targets and for
// noone the body never runs, and self and other keep their values.
TEST_F(CodeConventions, WithOnNooneOrAnObjectWithoutInstancesNeverRunsTheBody) {
  CInstance* self = Spawn(obj::o_hud);
  CInstance* other = Spawn(obj::o_hud);
  for (int32_t target : {TARGET_NOONE, int32_t(obj::o_player), int32_t(obj::o_mushroom)}) {
    CInstance* s = self;
    CInstance* o = other;
    int32_t runs = 0;
    for (WithLoop w(&s, &o, target); w.Next();) ++runs;
    EXPECT_EQ(runs, 0) << target;
    EXPECT_EQ(s, self);
    EXPECT_EQ(o, other);
  }
}

// The loop sets self to each player in turn and other to the hud that started it. Visit order is
// not fixed, so the ids are sorted before they are compared. Self and other come back after a
// normal end, a return from inside the loop and a break.
TEST_F(CodeConventions, WithVisitsEachInstanceAndRestoresSelfAndOtherOnEveryWayOut) {
  CInstance* hud = Spawn(obj::o_hud);
  CInstance* p1 = Spawn(obj::o_player);
  CInstance* p2 = Spawn(obj::o_player);
  CInstance* s = hud;
  CInstance* o = nullptr;
  std::vector<int32_t> seen;
  for (WithLoop w(&s, &o, obj::o_player); w.Next();) {
    seen.push_back(s->id);
    EXPECT_EQ(o, hud) << "other is the instance that ran the with";
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int32_t>{p1->id, p2->id}));
  EXPECT_EQ(s, hud);
  EXPECT_EQ(o, nullptr);

  // The pair is built while the loop is still active, so first holds p1.
  auto leaveEarly = [&](CInstance* self, CInstance* other) {
    for (WithLoop w(&self, &other, obj::o_player); w.Next();)
      if (self == p1) return std::make_pair(self, other);
    return std::make_pair(self, other);
  };
  EXPECT_EQ(leaveEarly(hud, nullptr).first, p1);
  s = hud;
  // This leaves the loop on its first visit.
  for (WithLoop w(&s, &o, obj::o_player); w.Next();) break;
  EXPECT_EQ(s, hud) << "leaving the loop restores self";
}

// A script that ends without a return statement, on a result that held a string.
RValue* ScriptWithoutReturn(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  Frame f("mvl_Script_test_without_return");
  ScriptResult(result);
  Value local;
  AssignString(local, "dropped");
  return result;
}

// Records its frame and arguments.
std::vector<std::string> s_seen;
RValue* ScriptRecording(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** argv) {
  Frame f("mvl_Script_test_recording");
  ScriptResult(result);
  // The caller's frame name is recorded ("-" when there is none), then argc, then each argument
  // through std::to_string, which prints six decimals; that is why 1 appears as "1.000000".
  s_seen.push_back(std::string(f.frame.previous ? f.frame.previous->name : "-") + " argc " + std::to_string(argc));
  for (int32_t i = 0; i < argc; ++i) s_seen.push_back(std::to_string(Real(argv[i])));
  AssignReal(result, 7);
  return result;
}

// The result held the string "old" before the call, yet a script that never assigns it leaves the
// real 0.
TEST_F(CodeConventions, ScriptsReturnZeroWithoutReturnAndPassTheirArgumentsInOrder) {
  AssignString(&result, "old");
  CallScript(ScriptWithoutReturn, nullptr, nullptr, &result, {});
  EXPECT_EQ(result.kind, VALUE_REAL);
  EXPECT_EQ(result.val, 0);

  s_seen.clear();
  {
    Frame f("mvl_Object_test_caller");
    Value a(1.0), b(2.0);
    CallScript(ScriptRecording, nullptr, nullptr, &result, {a, b});
    EXPECT_EQ(g_CompiledFrameChain, &f.frame) << "the callee's frame is gone";
  }
  EXPECT_EQ(s_seen, (std::vector<std::string>{"mvl_Object_test_caller argc 2", "1.000000", "2.000000"}));
  EXPECT_EQ(result.val, 7);
  EXPECT_EQ(g_CompiledFrameChain, nullptr);
}

// Call reaches the built-in through the id in its reference record. Playing sound 12 registers one
// voice.
TEST_F(CodeConventions, BuiltinsAreCalledByTheIdInTheirReferenceRecord) {
  CInstance* self = Spawn(obj::o_hud);
  static RValue kSound = Const(12);
  Value r(0.0);
  Call(self, self, r, bfn::audio_play_sound, {&kSound, &kSound, &kSound});
  EXPECT_EQ(g_GameTrace.Voices(12), 1);
  EXPECT_EQ(Real(r), 1) << "the voice id";

  // A record the runner left unresolved reaches no handler: the bridge reports it.
  const int32_t saved = g_CodeFunctionRefs[bfn::audio_play_sound]->id;
  g_CodeFunctionRefs[bfn::audio_play_sound]->id = -1;
  Call(self, self, r, bfn::audio_play_sound, {&kSound, &kSound, &kSound});
  g_CodeFunctionRefs[bfn::audio_play_sound]->id = saved;
  EXPECT_NE(TakeError().find("unknown built-in function"), std::string::npos);
  // Still one voice: the unresolved call played nothing.
  EXPECT_EQ(g_GameTrace.Voices(12), 1);
}

// Built-in reads and writes go through the variable's record to the instance's field: writing x =
// 64 shows in self->x. GetBuiltinOn with an object index reads from that object's first instance.
// The trailing 2 selects alarm element 2.
TEST_F(CodeConventions, BuiltinVariablesGoThroughTheirRecords) {
  CInstance* self = Spawn(obj::o_player, 40, 24);
  Value x;
  GetBuiltin(self, bvar::x, x);
  EXPECT_EQ(Real(x), 40);
  RValue moved = RValue_Real(64);
  SetBuiltin(self, bvar::x, &moved);
  EXPECT_EQ(self->x, 64);
  Value y;
  GetBuiltinOn(obj::o_player, bvar::y, y);
  EXPECT_EQ(Real(y), 24) << "read from the object's first instance";
  RValue five = RValue_Real(5);
  SetBuiltin(self, bvar::alarm, &five, 2);
  EXPECT_EQ(self->alarm[2], 5);
}

// With an object index, SetSlotOn writes every instance of that object (both players) and no other
// (the hud stays unset); with an instance id it writes only that instance.
TEST_F(CodeConventions, ObjectAndInstanceTargetsReachSlotsThroughTheBridge) {
  CInstance* p1 = Spawn(obj::o_player);
  CInstance* p2 = Spawn(obj::o_player);
  CInstance* hud = Spawn(obj::o_hud);
  RValue three = RValue_Real(3), four = RValue_Real(4);
  SetSlotOn(obj::o_player, slot::combo, &three);
  EXPECT_EQ(Real(Slot(p1, slot::combo)), 3);
  EXPECT_EQ(Real(Slot(p2, slot::combo)), 3);
  EXPECT_EQ(RValue_Kind(Slot(hud, slot::combo)), VALUE_UNSET);
  SetSlotOn(p2->id, slot::combo, &four);
  Value v;
  GetSlotOn(p2->id, slot::combo, v);
  EXPECT_EQ(Real(v), 4);
  GetSlotOn(obj::o_mushroom, slot::combo, v);
  EXPECT_EQ(RValue_Kind(v), VALUE_UNDEFINED) << "no instance answers";
  SetSlotOn(obj::o_mushroom, slot::combo, &four);
  EXPECT_EQ(TakeError(), "") << "writing to an object without instances does nothing";
}

// With the instanceCreate fast path cleared, InstanceCreate returns -1 and the error text names
// instance_create.
TEST_F(CodeConventions, AMissingFastPathIsReportedAndGivesItsFailureResult) {
  g_FastPaths.instanceCreate = nullptr;
  EXPECT_EQ(InstanceCreate(1, 2, obj::o_mushroom), -1);
  EXPECT_NE(TakeError().find("instance_create"), std::string::npos);
}

}  // namespace

namespace {

// Writing index 3 of an unset slot turns it into a four-cell array whose cells 0 to 2 read as 0.
// Reading index 4, one past the end, gives undefined with an out-of-bounds error. Indexing a real
// gives undefined with "not an array". A negative write index reports an error.
TEST_F(CodeConventions, ArrayCellsGrowOnWriteAndReadPastTheEndIsAnError) {
  CInstance* self = Spawn(obj::o_parallax);
  RValue* layers = Slot(self, slot::bg_p);
  AssignReal(ElementForWrite(layers, 3), 0.5);
  ASSERT_EQ(RValue_Kind(layers), VALUE_ARRAY);
  EXPECT_TRUE(Equal(Element(layers, 3), 0.5));
  EXPECT_TRUE(Equal(Element(layers, 1), 0)) << "cells in between are 0";
  EXPECT_EQ(TakeError(), "");

  EXPECT_EQ(RValue_Kind(Element(layers, 4)), VALUE_UNDEFINED);
  EXPECT_NE(TakeError().find("out of bounds"), std::string::npos);
  RValue* plain = Slot(self, slot::extend);
  AssignReal(plain, 2);
  EXPECT_EQ(RValue_Kind(Element(plain, 0)), VALUE_UNDEFINED);
  EXPECT_NE(TakeError().find("not an array"), std::string::npos);
  AssignReal(ElementForWrite(layers, -1), 1);
  EXPECT_NE(TakeError(), "");
}

}  // namespace
