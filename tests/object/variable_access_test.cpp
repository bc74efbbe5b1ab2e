/*
 * Drives the variable access layer. It covers direct reads and writes on a given object; access by
 * target number (all, an object index with its descendants, or an instance id); the silent slot
 * forms; target names for messages; and the interpreter's global operations. Slot reads an
 * instance's map slot straight, so each write is checked without passing back through the code
 * under test. Failures show in return values, in g_VariableAccessFailed, and in the error text
 * that TakeError returns and clears.
 */
#include <gmock/gmock.h>

#include "object/function_registry.h"
#include "object/script_ref.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/world_iface.h"
#include "tests/object/object_fixture.h"

using ::testing::HasSubstr;

namespace {

class VariableAccessTest : public ObjectTest {};

// Returns the real in the slot, or -999 when the slot is missing or holds another kind, so a write
// that never happened shows as that number.
double Slot(CInstance* i, int32_t slot) {
  RValue* v = i->FindMapSlot(slot);
  return v && RValue_Kind(v) == VALUE_REAL ? v->val : -999.0;
}

TEST_F(VariableAccessTest, DirectReadsAndWritesOnSelfOtherAndGlobal) {
  // Placed at (4, 5) so the built-in x read below has a known value.
  CInstance* self = Spawn(O_PARENT, 4, 5);
  CInstance* other = Spawn(O_OTHER);
  Val seven(7), three(3);
  // Compiled code resolves self, other and global itself and calls the
  // direct operations with the object.
  EXPECT_TRUE(Variable_SetDirect(self, g_Bound.hp, ARRAY_INDEX_NONE, seven.p()));
  EXPECT_TRUE(Variable_SetDirect(other, g_Bound.hp, ARRAY_INDEX_NONE, three.p()));
  // The global object is written through the 100000-based id of global slot total.
  EXPECT_TRUE(Variable_SetDirect(g_GlobalObject, 100000 + kGlobalTotal, ARRAY_INDEX_NONE, seven.p()));
  EXPECT_EQ(Slot(self, kSlotHp), 7);
  EXPECT_EQ(Slot(other, kSlotHp), 3);

  Val out;
  EXPECT_TRUE(Variable_GetDirect(self, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 4);
  EXPECT_TRUE(Variable_GetDirect(g_GlobalObject, 100000 + kGlobalTotal, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 7);

  // Element writes make the slot an array; reading an element of a real is
  // an error.
  Val nine(9);
  EXPECT_TRUE(Variable_SetDirect(self, g_Bound.name, 3, nine.p()));
  EXPECT_TRUE(Variable_GetDirect(self, g_Bound.name, 3, out.p()));
  EXPECT_EQ(out.real(), 9);
  // Only the reported error matters here; the return value is not checked.
  Variable_GetDirect(self, g_Bound.hp, 2, out.p());
  EXPECT_THAT(TakeError(), HasSubstr("trying to index a variable which is not an array"));
}

TEST_F(VariableAccessTest, BuiltinVariablesOnTheGlobalObjectDoNotReadInstanceFields) {
  Val out(5);
  // The built-in x is an instance field, which the global object lacks: the read fails and leaves
  // the output at 5.
  EXPECT_FALSE(Variable_GetDirect(g_GlobalObject, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 5);
}

TEST_F(VariableAccessTest, ReadsByTarget) {
  CInstance* a = Spawn(O_PARENT, 1);
  CInstance* b = Spawn(O_CHILD, 2);
  Spawn(O_OTHER, 3);
  Val out;
  struct Case {
    int32_t target;
    bool ok;
    double x;
  } cases[] = {
      {-3, true, 1},         // all: the first active instance
      {O_PARENT, true, 1},   // object with its descendants
      {O_CHILD, true, 2},
      {O_OTHER, true, 3},
      {b->id, true, 2},      // instance id
      {-1, false, 0},        // self and other: compiled code passes the object itself
      {-2, false, 0},
      {-4, false, 0},        // noone
      {-5, false, 0},        // global is compiled code's own business
      {-7, false, 0},
      {O_EMPTY, false, 0},
      {99999, false, 0},
      {100999, false, 0},
  };
  for (const Case& c : cases) {
    // Before each case out is reset to -1, so a failed read must leave it at -1 and set the
    // failure flag to 1.
    RValue_Release(out.p());
    RValue_SetReal(out.p(), -1);
    EXPECT_EQ(Variable_GetOn(c.target, g_Bound.x, ARRAY_INDEX_NONE, out.p()), c.ok) << c.target;
    EXPECT_EQ(g_VariableAccessFailed, c.ok ? 0 : 1) << c.target;
    EXPECT_EQ(out.real(), c.ok ? c.x : -1) << c.target;
  }
  // A marked instance is invisible; the next live one answers.
  a->marked = 1;
  EXPECT_TRUE(Variable_GetOn(-3, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 2);
  // By id a marked instance is unreachable too, and the failed read reports nothing.
  EXPECT_FALSE(Variable_GetOn(a->id, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_TRUE(TakeError().empty()) << "reads never report";
}

TEST_F(VariableAccessTest, DeactivatedInstancesAreReachedOnlyById) {
  CInstance* a = Spawn(O_OTHER, 6);
  // A deactivated instance is skipped by object-index lookups but still found by its id, for both
  // reads and writes.
  a->deactivated = 1;
  Val out(-1), ten(10);
  EXPECT_FALSE(Variable_GetOn(O_OTHER, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(g_VariableAccessFailed, 1);
  EXPECT_EQ(out.real(), -1);
  EXPECT_TRUE(Variable_GetOn(a->id, g_Bound.x, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 6);
  EXPECT_TRUE(Variable_SetOn(a->id, g_Bound.x, ARRAY_INDEX_NONE, ten.p()));
  EXPECT_EQ(a->x, 10);

  // The write by object index finds no active instance and reports it, naming object 2 and its
  // name.
  Variable_SetOn(O_OTHER, g_Bound.x, ARRAY_INDEX_NONE, ten.p());
  EXPECT_THAT(TakeError(), HasSubstr("Unable to find any instance for object index '2' name 'o_other'"));
}

TEST_F(VariableAccessTest, WritesByTargetAndTheirErrors) {
  CInstance* a = Spawn(O_PARENT);
  CInstance* b = Spawn(O_CHILD);
  CInstance* c = Spawn(O_OTHER);
  Val five(5), six(6), seven(7);
  // All (-3) writes every active instance, whatever its object.
  EXPECT_TRUE(Variable_SetOn(-3, g_Bound.hp, ARRAY_INDEX_NONE, five.p()));
  EXPECT_EQ(Slot(a, kSlotHp), 5);
  EXPECT_EQ(Slot(b, kSlotHp), 5);
  EXPECT_EQ(Slot(c, kSlotHp), 5);
  EXPECT_TRUE(Variable_SetOn(O_PARENT, g_Bound.hp, ARRAY_INDEX_NONE, six.p()));
  EXPECT_EQ(Slot(a, kSlotHp), 6);
  EXPECT_EQ(Slot(b, kSlotHp), 6) << "descendants are written too";
  EXPECT_EQ(Slot(c, kSlotHp), 5);
  EXPECT_TRUE(Variable_SetOn(c->id, g_Bound.hp, ARRAY_INDEX_NONE, seven.p()));
  EXPECT_EQ(Slot(c, kSlotHp), 7);
  EXPECT_TRUE(TakeError().empty());

  EXPECT_FALSE(Variable_SetOn(-4, g_Bound.hp, ARRAY_INDEX_NONE, seven.p()));
  EXPECT_TRUE(TakeError().empty()) << "noone writes nothing, silently";

  struct Case {
    int32_t target;
    const char* text;
  } errors[] = {
      {100777, "Unable to find any instance for object index '100777'"},
      {O_EMPTY, "Unable to find any instance for object index '3' name 'o_empty'"},
      {500, "Unable to find any instance for object index '500' name '(null)'"},
  };
  // Each unreached target reports the same message. A known object index adds its name, while 500,
  // which names no object, prints (null).
  for (const Case& e : errors) {
    Variable_SetOn(e.target, g_Bound.hp, ARRAY_INDEX_NONE, seven.p());
    EXPECT_THAT(TakeError(), HasSubstr(e.text));
  }
  // A marked instance is not found by id for writes either.
  c->marked = 1;
  Variable_SetOn(c->id, g_Bound.hp, ARRAY_INDEX_NONE, seven.p());
  EXPECT_THAT(TakeError(), HasSubstr("Unable to find any instance for object index '100003'"));

  // With every instance out of the room, a write to all reaches nothing, and the report carries
  // the fatal-error heading.
  for (CInstance* i : spawned) SimpleWorld()->RemoveFromRoom(i);
  Variable_SetOn(-3, g_Bound.hp, ARRAY_INDEX_NONE, seven.p());
  std::string text = TakeError();
  EXPECT_THAT(text, HasSubstr("Unable to find any instance for object index '-3'"));
  EXPECT_THAT(text, HasSubstr("FATAL ERROR in"));
  // The instances go back into the room afterwards.
  for (CInstance* i : spawned) SimpleWorld()->AddToRoom(i);
}

TEST_F(VariableAccessTest, ObjectWritesReachAnInstanceChangedThisStep) {
  CInstance* o = Spawn(O_OTHER);
  // ChangeObject switches the object index to o_child and keeps o_other in changedFrom. A write to
  // o_parent then reaches the instance, because o_child descends from o_parent.
  o->ChangeObject(O_CHILD);
  EXPECT_EQ(o->object_index, O_CHILD);
  EXPECT_EQ(o->changedFrom, SimpleWorld()->ObjectByIndex(O_OTHER));
  Val four(4);
  EXPECT_TRUE(Variable_SetOn(O_PARENT, g_Bound.hp, ARRAY_INDEX_NONE, four.p()));
  EXPECT_EQ(Slot(o, kSlotHp), 4);
  Val out;
  EXPECT_TRUE(Variable_GetOn(O_PARENT, g_Bound.hp, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 4);
  // The slot forms match the exact object only.
  EXPECT_FALSE(Variable_GetSlotOn(O_PARENT, kSlotHp, ARRAY_INDEX_NONE, out.p()));
  EXPECT_TRUE(Variable_GetSlotOn(O_CHILD, kSlotHp, ARRAY_INDEX_NONE, out.p()));
}

TEST_F(VariableAccessTest, SlotAccessByTargetIsSilent) {
  CInstance* a = Spawn(O_PARENT);
  Val two(2), out;
  // The slot forms return true even with nothing to write to (an object without instances, an
  // unknown id) and report no error; only noone returns false.
  EXPECT_TRUE(Variable_SetSlotOn(O_EMPTY, kSlotHp, ARRAY_INDEX_NONE, two.p()));
  EXPECT_TRUE(Variable_SetSlotOn(100999, kSlotHp, ARRAY_INDEX_NONE, two.p()));
  EXPECT_FALSE(Variable_SetSlotOn(-4, kSlotHp, ARRAY_INDEX_NONE, two.p()));
  EXPECT_TRUE(TakeError().empty());
  EXPECT_TRUE(Variable_SetSlotOn(a->id, kSlotHp, ARRAY_INDEX_NONE, two.p()));
  // All (-3) reads the first active instance, which is a, and finds the 2 just written.
  EXPECT_TRUE(Variable_GetSlotOn(-3, kSlotHp, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 2);
}

TEST_F(VariableAccessTest, TargetObjectNames) {
  CInstance* a = Spawn(O_CHILD);
  // All names the first active instance's object, and an id names its instance's object; noone and
  // unknown ids give the placeholder.
  EXPECT_STREQ(Target_ObjectName(-3), "o_child");
  EXPECT_STREQ(Target_ObjectName(O_OTHER), "o_other");
  EXPECT_STREQ(Target_ObjectName(a->id), "o_child");
  EXPECT_STREQ(Target_ObjectName(-4), "<unknown_object>");
  EXPECT_STREQ(Target_ObjectName(100999), "<unknown_object>");
}

TEST_F(VariableAccessTest, GlobalsThroughTheInterpreterOperations) {
  const int32_t id = 100000 + kGlobalTotal;
  Val one(1), two(2), out;
  VM_SetGlobal(id, ARRAY_INDEX_NONE, one.p());
  RValue* cell = g_GlobalObject->FindMapSlot(kGlobalTotal);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->flags, 7u) << "a new global is enumerable, configurable and writable";
  // The flags are changed by hand, so a later overwrite can be seen replacing only the value.
  cell->flags = 4;
  VM_SetGlobal(id, ARRAY_INDEX_NONE, two.p());
  EXPECT_EQ(cell->flags, 4u) << "overwriting keeps the flags";
  EXPECT_TRUE(VM_GetGlobal(id, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 2);
}

TEST_F(VariableAccessTest, AnUnsetGlobalNamedLikeABuiltinReadsAsAFunctionObject) {
  // Registers global slot 1 under a built-in's name without setting it.
  Variable_Register("test_add", -5, 1);
  Val out;
  // Reading that unset global gives a function object wrapping the built-in's native handler, not
  // an error.
  EXPECT_TRUE(VM_GetGlobal(100001, ARRAY_INDEX_NONE, out.p()));
  ASSERT_EQ(out.kind(), VALUE_OBJECT);
  auto* ref = static_cast<CScriptRef*>(out.v.pObj);
  EXPECT_EQ(ref->kind, OBJECT_KIND_FUNCTION);
  EXPECT_EQ(ref->nativeEntry, Function_Handler(g_Bound.fnAdd));
  // The reference is recycled and the holder cleared, so Val's release at scope exit has nothing
  // left to free.
  ref->Recycle();
  RValue_SetUndefined(out.p());

  Val one(1);
  VM_SetGlobal(100001, ARRAY_INDEX_NONE, one.p());
  EXPECT_TRUE(VM_GetGlobal(100001, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 1) << "a set global is read as it is";
}

}  // namespace
