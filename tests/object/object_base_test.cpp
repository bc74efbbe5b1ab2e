/*
 * Tests KWObjectBase storage and lifetime: slot-map cells created on first use, the global object
 * table with reuse of freed indices, the pool that hands recycled objects back reset, slot copying
 * between instances, CInstance defaults taken from the fixture's object definitions,
 * function-reference objects, and the collector and context stack in legacy mode, plus the
 * PtrArray helper. Objects from AllocObject go back through Recycle, and tests that leave objects
 * in the pool empty it with ObjectPool_Clear.
 */
#include <gtest/gtest.h>

#include "object/code_main.h"
#include "object/gc.h"
#include "object/object_base.h"
#include "object/object_support.h"
#include "object/script_ref.h"
#include "tests/object/object_fixture.h"

namespace {

class ObjectBaseTest : public ObjectTest {};

TEST_F(ObjectBaseTest, SlotMapCellsTakeTheDefaultKind) {
  KWObjectBase* o = AllocObject(0, VALUE_UNSET, false);
  // With no fixed slots, SlotAt creates a map cell with the default kind; FindMapSlot only looks
  // one up and returns null for a key never used.
  RValue* a = o->SlotAt(5);
  EXPECT_EQ(a->kind, VALUE_UNSET);
  EXPECT_EQ(o->SlotAt(5), a) << "the same cell again";
  EXPECT_EQ(o->FindMapSlot(6), nullptr);
  // Filling 100 keys gives 100 entries, and key 5 still resolves to one cell through both lookups.
  for (int32_t k = 0; k < 100; ++k) o->SlotAt(k)->kind = VALUE_REAL;
  EXPECT_EQ(o->slotMap->Count(), 100);
  EXPECT_EQ(o->SlotAt(5), o->FindMapSlot(5));
  o->Recycle();
}

TEST_F(ObjectBaseTest, TableReusesTheLowestFreedSlot) {
  const int32_t before = g_ObjectTable.count;
  KWObjectBase* objects[10];
  for (KWObjectBase*& o : objects) o = AllocObject(2, VALUE_UNDEFINED, true);
  // Recycling frees the table index, marks the object with -1 and lowers the table count by one.
  int32_t freed = objects[5]->tableIndex;
  objects[5]->Recycle();
  EXPECT_EQ(objects[5]->tableIndex, -1);
  EXPECT_EQ(g_ObjectTable.count, before + 9);
  // The next allocation takes the pooled object back at the freed index, with generation 0 and its
  // three slots set to the new default kind.
  KWObjectBase* again = AllocObject(3, VALUE_REAL, true);
  EXPECT_EQ(again, objects[5]) << "the pool gives the recycled object back";
  EXPECT_EQ(again->tableIndex, freed);
  EXPECT_EQ(again->generation, 0);
  EXPECT_EQ(again->slotCount, 3);
  EXPECT_EQ(again->slots[2].kind, VALUE_REAL);
  for (KWObjectBase* o : objects) o->Recycle();
  EXPECT_EQ(g_ObjectTable.count, before);
  ObjectPool_Clear();
  EXPECT_EQ(g_ObjectPoolHead, nullptr);
}

TEST_F(ObjectBaseTest, APooledObjectComesBackAsANewOne) {
  // A frozen exotic object, collected, must not hand its state to the next.
  KWObjectBase* o = AllocObject(0, VALUE_UNSET, false);
  // Clears the extensible flag and fills every internal method, so the checks after reallocation
  // show both were reset.
  o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  for (InternalMethod& m : o->internalMethods) m = [] {};
  o->Recycle();
  KWObjectBase* again = AllocObject(0, VALUE_UNSET, false);
  ASSERT_EQ(again, o) << "the pool hands the same object out again";
  EXPECT_TRUE(again->IsExtensible());
  for (InternalMethod m : again->internalMethods) EXPECT_EQ(m, nullptr);
  again->Recycle();
  ObjectPool_Clear();
}

TEST_F(ObjectBaseTest, CopiedSlotsShareStrings) {
  CInstance* a = Spawn(O_OTHER);
  CInstance* b = Spawn(O_OTHER);
  Val text("shared");
  // After the copy three references exist: the Val's, a's slot and b's slot. The second copy
  // releases the old slot before taking the new one, so the count stays at 3.
  a->AddRValue("name", text.p(), 0);
  b->CopyMapSlotsFrom(a);
  RValue* copy = b->FindMapSlot(kSlotName);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pRefString, text.v.pRefString);
  EXPECT_EQ(text.v.pRefString->refCount, 3);
  b->CopyMapSlotsFrom(a);  // the old copy is released, not leaked
  EXPECT_EQ(text.v.pRefString->refCount, 3);
}

TEST_F(ObjectBaseTest, InstanceDefaultsFollowTheDefinition) {
  // xstart and yprevious come from the spawn position, while depth 10, visible and the sprite come
  // from the O_PARENT definition; alarms start at -1 and image_blend at 0xFFFFFF.
  CInstance* p = Spawn(O_PARENT, 3, 4);
  EXPECT_EQ(p->kind, OBJECT_KIND_INSTANCE);
  EXPECT_GE(p->tableIndex, 0);
  EXPECT_EQ(p->xstart, 3);
  EXPECT_EQ(p->yprevious, 4);
  EXPECT_EQ(p->depth, 10);
  EXPECT_EQ(p->visible, 1);
  EXPECT_EQ(p->solid, 0);
  EXPECT_EQ(p->sprite_index, kSpriteBlock);
  EXPECT_EQ(p->gravity_direction, 270);
  EXPECT_EQ(p->alarm[11], -1);
  EXPECT_EQ(p->image_blend, 0xFFFFFFu);
  CInstance* c = Spawn(O_CHILD);
  // O_CHILD's own definition gives solid 1 and sprite -1, not its parent's sprite.
  EXPECT_EQ(c->solid, 1);
  EXPECT_EQ(c->sprite_index, -1);

  // Built directly with object -1 and false as the last argument, the instance stores object 0,
  // has no object and is not found by its id.
  CInstance loose(0, 0, 100500, -1, false);
  EXPECT_EQ(loose.object_index, 0) << "-1 is stored as 0";
  EXPECT_EQ(loose.object, nullptr);
  EXPECT_EQ(InstanceById(-5), nullptr);
  EXPECT_EQ(InstanceById(100500), nullptr);
}

TEST_F(ObjectBaseTest, CopyFromTakesTheIdAndTheVariables) {
  CInstance* a = Spawn(O_PARENT, 7, 8);
  Val v(42);
  a->AddRValue("hp", v.p(), 0);
  a->alarm[3] = 9;
  CInstance* b = Spawn(O_OTHER);
  // CopyFrom takes the id, position, alarms, object index and map slots of a.
  b->CopyFrom(a, false);
  EXPECT_EQ(b->id, a->id);
  EXPECT_EQ(b->x, 7);
  EXPECT_EQ(b->alarm[3], 9);
  EXPECT_EQ(b->object_index, O_PARENT);
  ASSERT_NE(b->FindMapSlot(kSlotHp), nullptr);
  EXPECT_EQ(b->FindMapSlot(kSlotHp)->val, 42);
  b->id = 100999;  // the copy built-in restores the new instance's own id
}

TEST_F(ObjectBaseTest, FunctionObjectsAreRegisteredAndUnset) {
  // Saved so the test can show that recycling a function object adds nothing to the pool.
  KWObjectBase* const poolHead = g_ObjectPoolHead;  // what earlier tests left pooled
  Val out;
  MakeScriptRefValue(out.p());
  ASSERT_EQ(out.kind(), VALUE_OBJECT);
  auto* ref = static_cast<CScriptRef*>(out.v.pObj);
  EXPECT_EQ(ref->kind, OBJECT_KIND_FUNCTION);
  EXPECT_GE(ref->tableIndex, 0);
  EXPECT_EQ(ref->bound1.kind, VALUE_UNSET);
  EXPECT_EQ(ref->bound2.kind, VALUE_UNSET);
  ref->Recycle();  // a function object is deleted, never pooled
  EXPECT_EQ(g_ObjectPoolHead, poolHead);
}

TEST_F(ObjectBaseTest, CollectorIsOffInTheLegacyMode) {
  KWObjectBase* o = AllocObject(0, VALUE_UNSET, false);
  // In legacy mode GC_Collect returns false for null and for an object, and sweeps nothing.
  EXPECT_FALSE(GC_Collect(nullptr));
  EXPECT_FALSE(GC_Collect(o));
  EXPECT_GE(o->tableIndex, 0) << "nothing was swept";
  // Pushing to the context stack also adds nothing in this mode.
  ContextStack_Push(o);
  EXPECT_EQ(ContextStack_Count(), 0);
  o->Recycle();
  ObjectPool_Clear();
}

TEST_F(ObjectBaseTest, PointerArrays) {
  PtrArray a;
  // Starts with capacity 1: AddUnique skips the pointer already held, the second pointer grows
  // capacity to 2, and Get returns null for indices outside 0..count-1.
  PtrArray_Init(&a, 1);
  int x = 0, y = 0;
  PtrArray_Add(&a, &x);
  PtrArray_AddUnique(&a, &x);
  EXPECT_EQ(a.count, 1);
  PtrArray_AddUnique(&a, &y);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.capacity, 2);
  EXPECT_EQ(PtrArray_Get(&a, 1), &y);
  EXPECT_EQ(PtrArray_Get(&a, 2), nullptr);
  EXPECT_EQ(PtrArray_Get(&a, -1), nullptr);
  PtrArray_Free(&a);
}

}  // namespace
