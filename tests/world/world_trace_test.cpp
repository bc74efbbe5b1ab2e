// Event traces of the world fixture: every event and creation code of the
// image is a recording function, so each test reads what ran, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "files/zip_maker.h"
#include "async/async_queue.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "image_builder/image_writer.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/object_support.h"
#include "object/scripts.h"
#include "support/builtin_call.h"
#include "support/runner_harness.h"
#include "support/scoped_env.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/instance_iterator.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"
#include "world/runner/runner_globals.h"
#include "world/runner/winmain.h"

namespace {

enum Code {
  A_CREATE, A_PRE_CREATE, A_DESTROY, A_CLEAN_UP, A_BEGIN_STEP, A_STEP, A_END_STEP, A_ALARM0, A_GAME_START,
  A_ROOM_START, A_ROOM_END, A_GAME_END, A_USER0, CHILD_CREATE, KEEPER_CREATE, KEEPER_ROOM_START,
  KEEPER_ROOM_END, SPAWN_CREATE, SPAWN_BEGIN_STEP, SPAWN_STEP, ROOM0_CODE, I1_CODE, I1_PRE_CODE, I2_CODE,
  ROOM1_CODE, ROOM2_CODE, I4_CODE, EDGE_OUTSIDE, EDGE_BOUNDARY, EDGE_ANIMATION_END, EDGE_COLLISION, KEEPER_ASYNC, CODE_COUNT
};
enum Object { OBJ_A, OBJ_CHILD, OBJ_KEEPER, OBJ_SPAWN, OBJ_EDGE };

const char* const kLabels[CODE_COUNT] = {
    "create", "precreate", "destroy", "cleanup", "bstep", "step", "estep", "alarm0", "gamestart", "roomstart",
    "roomend", "gameend", "user0", "child.create", "keeper.create", "keeper.roomstart", "keeper.roomend",
    "spawn.create", "spawn.bstep", "spawn.step", "room0.code", "i1.code", "i1.precode", "i2.code", "room1.code",
    "room2.code", "i4.code", "edge.outside", "edge.boundary", "edge.animend", "edge.collision", "keeper.async"};

std::vector<std::string> g_trace;
// What a code does after recording itself; set by a test.
void (*g_actions[CODE_COUNT])(CInstance* self) = {};

template <int N>
void Record(CInstance* self, CInstance*) {
  g_trace.push_back(std::string(kLabels[N]) + ":" + std::to_string(self ? self->id : -1));
  if (g_actions[N]) g_actions[N](self);
}

template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{kLabels[N], reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, CODE_COUNT>());

using Trace = std::vector<std::string>;

// The start of the game in rm_first: instances in record order (pre-create
// event, pre-create code, create event, creation code), game start to the
// room list in depth order, the room's code, then room start.
const Trace kFirstRoomStart = {
    "precreate:100001", "i1.precode:100001", "create:100001", "i1.code:100001",
    "precreate:100002", "child.create:100002", "i2.code:100002",
    "keeper.create:100003",
    "gamestart:100001", "gamestart:100002",
    "room0.code:0",
    "keeper.roomstart:100003", "roomstart:100001", "roomstart:100002"};

class WorldTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    for (auto& a : g_actions) a = nullptr;
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image_.empty());
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    g_Frame.frameLimit = false;
  }
  void TearDown() override {
    for (auto& a : g_actions) a = nullptr;
  }
  // The trace so far, and a fresh one from here.
  Trace Take() { return std::exchange(g_trace, {}); }

  RunnerHarness h;
  std::vector<uint8_t> image_;
};

TEST_F(WorldTrace, TheFirstRoomStartsInItsFixedOrder) {
  EXPECT_EQ(Take(), kFirstRoomStart);
  EXPECT_EQ(Run_RoomIndex, 0);
  // The room list is in depth order: the keeper (depth -10) leads.
  ASSERT_NE(Run_Room, nullptr);
  EXPECT_EQ(Run_Room->active.head->id, 100003);
  EXPECT_EQ(Run_Room->active.count, 3);
}

TEST_F(WorldTrace, AStepRunsItsPhasesInOrderThroughTheParentChain) {
  Take();
  InstanceById(100001)->alarm[0] = 1;
  ASSERT_EQ(h.RunFrames(1), 1);
  // obj_child has no step events of its own: it runs its parent's.
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "bstep:100002", "alarm0:100001", "step:100001", "step:100002",
                           "estep:100001", "estep:100002"}));
  EXPECT_EQ(g_StepCounter, 1);
}

// A result posted during the step reaches the objects with the event after
// the step and before the end step, its map visible as async_load only
// while the event runs.
TEST_F(WorldTrace, AsynchronousEventsArriveBetweenStepAndEndStep) {
  static std::string seen;
  seen.clear();
  g_actions[A_STEP] = [](CInstance* self) {
    if (self->id != 100001) return;
    const DsMapEntry e{"n", 7, nullptr};
    Async_PostMapEvent(DsMap_Create(1, &e), 62);
  };
  g_actions[KEEPER_ASYNC] = [](CInstance*) {
    CDS_Map* m = DsMap_Get(g_RunnerVars.asyncLoad);
    RValue key;
    RValue_SetUndefined(&key);
    RValue_SetString(&key, "n");
    const CDS_MapPair* p = m ? m->Find(&key) : nullptr;
    seen = p ? std::to_string(int(p->value.val)) : "no map";
    RValue_Release(&key);
  };
  Take();
  h.RunFrames(1);
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "bstep:100002", "step:100001", "step:100002", "keeper.async:100003",
                           "estep:100001", "estep:100002"}));
  EXPECT_EQ(seen, "7");
  EXPECT_EQ(g_RunnerVars.asyncLoad, -1);
  EXPECT_EQ(g_AsyncRequestList, nullptr);
  // Posted in the end step: delivered in the next step's asynchronous phase.
  g_actions[A_STEP] = nullptr;
  g_actions[A_END_STEP] = [](CInstance* self) {
    if (self->id == 100002) Async_PostMapEvent(DsMap_Create(0, nullptr), 62);
  };
  h.RunFrames(1);
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "bstep:100002", "step:100001", "step:100002", "estep:100001",
                           "estep:100002"}));
  g_actions[A_END_STEP] = nullptr;
  h.RunFrames(1);
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "bstep:100002", "step:100001", "step:100002", "keeper.async:100003",
                           "estep:100001", "estep:100002"}));
}

TEST_F(WorldTrace, AlarmsCountDownAndFireOnce) {
  InstanceById(100001)->alarm[0] = 2;
  InstanceById(100002)->alarm[0] = 0;  // counts to -1 without firing
  std::vector<int> firedAt;
  for (int frame = 1; frame <= 4; ++frame) {
    Take();
    h.RunFrames(1);
    for (const std::string& e : g_trace) {
      if (e.rfind("alarm0:", 0) == 0) firedAt.push_back(frame);
    }
  }
  EXPECT_EQ(firedAt, std::vector<int>{2});
  EXPECT_EQ(InstanceById(100001)->alarm[0], -1);
  EXPECT_EQ(InstanceById(100002)->alarm[0], -1);
}

TEST_F(WorldTrace, AnInstanceCreatedInAPhaseSkipsThatPhase) {
  g_actions[A_BEGIN_STEP] = [](CInstance* self) {
    if (self->id == 100001) Command_CreateInstance(OBJ_SPAWN, 5, 5);
  };
  Take();
  h.RunFrames(1);
  // New ids continue from the header's last instance id.
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "spawn.create:100011", "bstep:100002", "step:100001", "step:100002",
                           "spawn.step:100011", "estep:100001", "estep:100002"}));
  g_actions[A_BEGIN_STEP] = nullptr;
  h.RunFrames(1);
  EXPECT_EQ(Take(), (Trace{"bstep:100001", "bstep:100002", "spawn.bstep:100011", "step:100001", "step:100002",
                           "spawn.step:100011", "estep:100001", "estep:100002"}));
}

TEST_F(WorldTrace, ARoomChangeInBeginStepEndsTheStepAndCarriesThePersistentInstance) {
  InstanceById(100003)->x = 77;
  g_actions[A_BEGIN_STEP] = [](CInstance*) { Command_RoomGoto(1); };
  Take();
  const int64_t steps = g_StepCounter;
  h.RunFrames(1);
  // The second begin step is dropped while the change is pending; no other
  // phase runs. Room end reaches everyone; the keeper (placed again in
  // rm_second with its id) gets its carried state and no second create.
  EXPECT_EQ(Take(), (Trace{"bstep:100001",
                           "keeper.roomend:100003", "roomend:100001", "roomend:100002",
                           "precreate:100004", "create:100004", "i4.code:100004",
                           "room1.code:0",
                           "keeper.roomstart:100003", "roomstart:100004"}));
  EXPECT_EQ(g_StepCounter, steps);
  EXPECT_EQ(Run_RoomIndex, 1);
  EXPECT_EQ(New_Room, kNewRoomNone);
  ASSERT_NE(InstanceById(100003), nullptr);
  EXPECT_EQ(InstanceById(100003)->x, 77);
  EXPECT_EQ(InstanceById(100001), nullptr);
  EXPECT_EQ(Command_InstanceNumber(OBJ_KEEPER), 1);
  EXPECT_EQ(Room_CarriedCount(), 0);
}

// Every object list holds live instances of the current room only, each
// once, in the order they joined; the counts by object agree with the room.
void ExpectObjectListsMatchTheRoom() {
  std::vector<int32_t> perObject(5, 0);
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (!i->marked && !i->deactivated && i->object_index >= 0 && i->object_index < 5) ++perObject[size_t(i->object_index)];
  for (int32_t o = OBJ_A; o <= OBJ_EDGE; ++o) {
    SCOPED_TRACE("object " + std::to_string(o));
    const CObjectDef* d = Object_ByIndex(o);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(int32_t(d->instances.size()), perObject[size_t(o)]);
    for (const std::vector<CInstance*>* list : {&d->instances, &d->instancesWithChildren}) {
      for (size_t n = 0; n < list->size(); ++n) {
        CInstance* i = (*list)[n];
        ASSERT_EQ(InstanceById(i->id), i) << "a listed instance is live in the room";
        if (n > 0) {
          EXPECT_LT((*list)[n - 1]->objectListStamp, i->objectListStamp) << "in joining order, once";
        }
      }
    }
  }
  EXPECT_EQ(Object_ByIndex(OBJ_A)->instancesWithChildren.size(),
            size_t(perObject[size_t(OBJ_A)] + perObject[size_t(OBJ_CHILD)]));
}

// A room of many instances, at shuffled depths, of a parent, its child and
// two other objects ends with its events in the order of the room's list:
// one destroyed in its room end event gets no more, one changing object
// there keeps its place. The next room's object lists hold only what is in
// it; a persistent room's crowd leaves the lists while away and is listed
// again, in its order, on return.
TEST_F(WorldTrace, ACrowdedRoomEndsInItsEventOrderAndLeavesTheObjectLists) {
  constexpr int kSpawned = 900;
  const Object kinds[] = {OBJ_A, OBJ_CHILD, OBJ_SPAWN, OBJ_EDGE};
  for (int k = 0; k < kSpawned; ++k)
    ASSERT_NE(Command_CreateInstanceDepth(kinds[k % 4], float(k % 60), float(k / 60), (k * 7) % 11 - 5), nullptr);
  h.RunFrames(1);
  ExpectObjectListsMatchTheRoom();
  Take();
  // The room end events, as the room's list orders them.
  Trace expected;
  int32_t changing = -1, destroyed = -1;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) {
    if (i->object_index == OBJ_KEEPER) expected.push_back("keeper.roomend:" + std::to_string(i->id));
    if (i->object_index != OBJ_A && i->object_index != OBJ_CHILD) continue;
    expected.push_back("roomend:" + std::to_string(i->id));
    if (i->id > 100003 && changing < 0) {
      changing = i->id;
    } else if (i->id > 100003 && destroyed < 0) {
      destroyed = i->id;
      expected.push_back("destroy:" + std::to_string(i->id));
      expected.push_back("cleanup:" + std::to_string(i->id));
    }
  }
  static int32_t s_changing, s_destroyed;
  s_changing = changing;
  s_destroyed = destroyed;
  g_actions[A_ROOM_END] = [](CInstance* self) {
    if (self->id == s_changing) Command_ChangeInstance(self, OBJ_SPAWN, false);
    if (self->id == s_destroyed) Command_DestroyInstance(self);
  };
  New_Room = 1;
  h.RunFrames(1);
  g_actions[A_ROOM_END] = nullptr;
  const Trace trace = Take();
  ASSERT_GE(trace.size(), expected.size());
  EXPECT_EQ(Trace(trace.begin(), trace.begin() + std::ptrdiff_t(expected.size())), expected);
  EXPECT_EQ(Trace(trace.begin() + std::ptrdiff_t(expected.size()), trace.end()),
            (Trace{"precreate:100004", "create:100004", "i4.code:100004", "room1.code:0", "keeper.roomstart:100003",
                   "roomstart:100004"}));
  ASSERT_EQ(Run_RoomIndex, 1);
  EXPECT_EQ(Run_Room->active.count, 2);
  ExpectObjectListsMatchTheRoom();

  // The persistent room, crowded, left and entered again.
  New_Room = 2;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 2);
  std::vector<int32_t> crowd;
  for (int k = 0; k < kSpawned; ++k)
    crowd.push_back(Command_CreateInstanceDepth(kinds[k % 4], float(k % 60), float(k / 60), (k * 5) % 7)->id);
  h.RunFrames(1);
  ExpectObjectListsMatchTheRoom();
  New_Room = 0;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 0);
  ExpectObjectListsMatchTheRoom();
  for (int32_t id : crowd) EXPECT_EQ(InstanceById(id), nullptr);
  New_Room = 2;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 2);
  ExpectObjectListsMatchTheRoom();
  EXPECT_EQ(Command_InstanceNumber(OBJ_SPAWN), kSpawned / 4);
  for (int32_t id : crowd) EXPECT_NE(InstanceById(id), nullptr);
}

TEST_F(WorldTrace, APersistentRoomIsFoundAgainAsItWasLeft) {
  New_Room = 2;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 2);
  InstanceById(100005)->x = 99;
  Take();
  New_Room = 0;
  h.RunFrames(1);
  EXPECT_EQ(InstanceById(100005), nullptr);   // out of the id map while away
  Take();
  New_Room = 2;
  h.RunFrames(1);
  // No creation events, no room code: only room start.
  EXPECT_EQ(Take(), (Trace{"keeper.roomend:100003", "roomend:100001", "roomend:100002", "keeper.roomstart:100003",
                           "roomstart:100005"}));
  ASSERT_NE(InstanceById(100005), nullptr);
  EXPECT_EQ(InstanceById(100005)->x, 99);
}

TEST_F(WorldTrace, RestartEndsTheGameAndStartsItAgainInTheSameProcess) {
  Take();
  New_Room = kNewRoomRestart;
  h.RunFrames(1);
  EXPECT_TRUE(g_RunFlag);
  Trace expected = {"keeper.roomend:100003", "roomend:100001", "roomend:100002", "gameend:100001",
                    "gameend:100002"};
  expected.insert(expected.end(), kFirstRoomStart.begin(), kFirstRoomStart.end());
  EXPECT_EQ(Take(), expected);
  EXPECT_EQ(Run_Room->active.count, 3);
  EXPECT_EQ(InstanceIdMap_Count(), 3);
}

TEST_F(WorldTrace, DestroyRunsDestroyThenCleanUpOnce) {
  Take();
  CInstance* a = InstanceById(100001);
  Command_DestroyInstance(a);
  Command_DestroyInstance(a);
  EXPECT_EQ(Take(), (Trace{"destroy:100001", "cleanup:100001"}));
  EXPECT_EQ(Command_InstanceNumber(OBJ_A), 1);   // the child still counts
  EXPECT_EQ(Command_InstanceNumber(100001), 0);
  h.RunFrames(1);
  EXPECT_EQ(InstanceById(100001), nullptr);
  EXPECT_EQ(Run_Room->active.count, 2);
  for (const std::string& e : Take()) EXPECT_EQ(e.find(":100001"), std::string::npos) << e;
}

TEST_F(WorldTrace, APendingRoomChangeLetsOnlyPersistentInstancesHaveTheirEvents) {
  Take();
  New_Room = 1;
  CInstance* a = InstanceById(100001);
  CInstance* c = InstanceById(100002);
  a->persistent = 1;
  Instance_PerformEvent(a, a, ev_step, ev_step_normal);   // dropped: not a kept type
  Instance_PerformEvent(c, c, ev_alarm, 0);               // dropped: not persistent
  Command_DestroyInstance(a);
  // Clean-up is not among the filtered types: it always runs.
  Command_DestroyInstance(c);
  EXPECT_EQ(Take(), (Trace{"destroy:100001", "cleanup:100001", "cleanup:100002"}));
  New_Room = kNewRoomNone;
}

TEST_F(WorldTrace, EventValuesAreRestoredAndNestingIsLimited) {
  static int depth;
  static int32_t innerType, outerTypeAfter;
  depth = 0;
  const int32_t objectBefore = g_RunnerVars.eventObject;
  g_actions[A_USER0] = [](CInstance* self) {
    if (++depth < 3) {
      Instance_PerformEvent(self, self, ev_step, ev_step_normal);
      Instance_PerformEvent(self, self, ev_other, 10);
      outerTypeAfter = g_RunnerVars.eventType;
    }
  };
  g_actions[A_STEP] = [](CInstance*) { innerType = g_RunnerVars.eventType; };
  Instance_PerformEvent(InstanceById(100002), InstanceById(100002), ev_other, 10);
  EXPECT_EQ(innerType, ev_step);
  EXPECT_EQ(outerTypeAfter, ev_other);
  EXPECT_EQ(g_RunnerVars.eventObject, objectBefore);
  EXPECT_EQ(Event_NestingDepth(), 0);

  // Endless recursion stops at the 32nd run with a fatal error.
  static int runs;
  runs = 0;
  g_actions[A_USER0] = [](CInstance* self) {
    ++runs;
    Instance_PerformEvent(self, self, ev_other, 10);
  };
  g_actions[A_STEP] = nullptr;
  Take();
  PerformEvent(InstanceById(100001), InstanceById(100001), OBJ_A, ev_other, 10);
  EXPECT_EQ(runs, EVENT_NESTING_LIMIT);
  EXPECT_EQ(Event_NestingDepth(), 0);
  EXPECT_EQ(New_Room, kNewRoomAbort);
}

TEST_F(WorldTrace, AHeadlessRunEndsRightAfterTheFirstRoomCreationCode) {
  h.EndPass();
  static size_t exitAt;
  exitAt = 0;
  g_HeadlessExit = [] { exitAt = g_trace.size(); };
  g_trace.clear();
  h.Boot("-headless", image_);
  ASSERT_GT(exitAt, 0u);
  EXPECT_EQ(g_trace[exitAt - 1], "room0.code:0");
}

TEST_F(WorldTrace, TheRoomAndObjectTablesAnswerTheirLookups) {
  EXPECT_EQ(Room_Number(), 3);
  EXPECT_STREQ(Room_Name(1), "rm_second");
  EXPECT_STREQ(Room_Name(7), "<undefined>");
  EXPECT_EQ(Room_Find("rm_kept"), 2);
  EXPECT_EQ(Room_Find("RM_KEPT"), -1);
  EXPECT_EQ(Room_First(), 0);
  EXPECT_EQ(Room_Last(), 2);
  EXPECT_EQ(Room_Previous(0), -1);
  EXPECT_EQ(Room_Next(2), -1);
  EXPECT_EQ(Room_Next(0), 1);
  EXPECT_EQ(Room_Add(), 3);
  EXPECT_STREQ(Room_Name(3), "__newroom3");
  EXPECT_EQ(Room_Duplicate(9), -1);
  EXPECT_EQ(Room_Duplicate(0), 4);
  EXPECT_EQ(Room_Data(4)->instanceRecords.size(), 3u);
  // A placed instance added to a definition is made by the next entry, with
  // an id after the header's last one.
  EXPECT_EQ(Room_Data(1)->AddInstanceRecord(5.9f, 6, OBJ_SPAWN), 100011);
  EXPECT_EQ(Room_Data(1)->AddTileRecord(0, 0, 0, 16, 16, 0, 0, 10, 1, 1, 0xFFFFFFFF), 10000001);
  Take();
  New_Room = 1;
  h.RunFrames(1);
  ASSERT_NE(InstanceById(100011), nullptr);
  EXPECT_EQ(InstanceById(100011)->x, 5.0f);
  EXPECT_EQ(Run_Room->tiles.size(), 1u);
  const Trace t = Take();
  EXPECT_NE(std::find(t.begin(), t.end(), "spawn.create:100011"), t.end());

  EXPECT_EQ(Object_Find("obj_child"), 1);
  EXPECT_TRUE(Object_ByIndex(1)->IsChildOf(0));
  EXPECT_FALSE(Object_ByIndex(0)->IsChildOf(0));
  EXPECT_TRUE(Object_ByIndex(1)->HasEvent(3, 0));
  EXPECT_STREQ(Object_Name(42), "<undefined>");
  EXPECT_EQ(Object_Add(), 5);
  EXPECT_STREQ(Object_Name(5), "__newobject5");
}

TEST_F(WorldTrace, ThePerEventListsFollowTheParentChain) {
  EXPECT_EQ(ObjectLists_Get(ev_step, ev_step_normal), (std::vector<int32_t>{OBJ_A, OBJ_CHILD, OBJ_SPAWN}));
  EXPECT_EQ(ObjectLists_Get(ev_alarm, 0), (std::vector<int32_t>{OBJ_A, OBJ_CHILD}));
  EXPECT_TRUE(ObjectLists_Get(ev_draw, 0).empty());
  // A collision event with obj_a is found against obj_a's child too: a pair
  // for each.
  ASSERT_EQ(ObjectLists_CollisionPairs().size(), 2u);
  EXPECT_EQ(ObjectLists_CollisionPairs()[0].a, OBJ_EDGE);
  EXPECT_EQ(ObjectLists_CollisionPairs()[0].b, OBJ_A);
  EXPECT_EQ(ObjectLists_CollisionPairs()[1].b, OBJ_CHILD);
  EXPECT_TRUE(Object_ByIndex(OBJ_CHILD)->flags & OBJECT_FLAG_COLLISION_PAIR);
  EXPECT_FALSE(Object_ByIndex(OBJ_KEEPER)->flags & OBJECT_FLAG_COLLISION_PAIR);
  int32_t owner = -1;
  EXPECT_NE(Object_FindEventOwner(OBJ_EDGE, ev_collision, OBJ_CHILD, &owner), nullptr);
  EXPECT_EQ(owner, OBJ_EDGE);
  EXPECT_NE(Object_FindEventOwner(OBJ_CHILD, ev_step, ev_step_normal, &owner), nullptr);
  EXPECT_EQ(owner, OBJ_A);
}

TEST_F(WorldTrace, LeavingTheRoomFiresOutsideOnceAndTheBoundaryEveryStep) {
  CInstance* e = Command_CreateInstance(OBJ_EDGE, 630, 10);
  ASSERT_NE(e, nullptr);
  e->SetHSpeed(20);
  std::vector<Trace> frames;
  for (int f = 0; f < 3; ++f) {
    Take();
    h.RunFrames(1);
    Trace edge;
    for (const std::string& t : g_trace) {
      if (t.rfind("edge.", 0) == 0) edge.push_back(t);
    }
    frames.push_back(edge);
  }
  // Without a sprite the animation ends every step; the move to 650 leaves
  // the 640-wide room.
  EXPECT_EQ(frames[0], (Trace{"edge.animend:100011", "edge.outside:100011", "edge.boundary:100011"}));
  EXPECT_EQ(frames[1], (Trace{"edge.animend:100011", "edge.boundary:100011"}));
  EXPECT_EQ(frames[2], (Trace{"edge.animend:100011", "edge.boundary:100011"}));
  EXPECT_EQ(e->x, 690.0f);
}

TEST_F(WorldTrace, CommandsFindChangeAndRefuse) {
  Take();
  CInstance* a = InstanceById(100001);   // at (10, 10)
  CInstance* c = InstanceById(100002);   // at (20, 10)
  EXPECT_EQ(Command_InstanceNearest(19, 10, OBJ_A), c);
  EXPECT_EQ(Command_InstanceNearest(15, 10, OBJ_A), a);   // a tie: the first in the walk
  EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), InstanceById(100003));
  EXPECT_EQ(Command_InstanceNearest(0, 0, 100001), nullptr);
  EXPECT_EQ(Command_InstanceNumber(-3), 3);

  // Changing into its own object does nothing, not even the events.
  Command_ChangeInstance(a, OBJ_A, true);
  EXPECT_TRUE(Take().empty());
  Command_ChangeInstance(a, OBJ_SPAWN, true);
  EXPECT_EQ(Take(), (Trace{"destroy:100001", "cleanup:100001", "spawn.create:100001"}));
  // Counted under its new object before the lists catch up, but not under a
  // parent of it.
  EXPECT_EQ(Command_InstanceNumber(OBJ_SPAWN), 1);
  h.RunFrames(1);
  EXPECT_EQ(Command_InstanceNumber(OBJ_SPAWN), 1);
  EXPECT_EQ(Command_InstanceNumber(OBJ_A), 1);
  EXPECT_EQ(Object_ByIndex(OBJ_SPAWN)->instances.size(), 1u);

  // Two changes before the lists catch up leave it listed once, under the
  // last object only.
  Command_ChangeInstance(c, OBJ_KEEPER, false);
  Command_ChangeInstance(c, OBJ_EDGE, false);
  h.RunFrames(1);
  EXPECT_EQ(Object_ByIndex(OBJ_EDGE)->instances.size(), 1u);
  EXPECT_TRUE(Object_ByIndex(OBJ_KEEPER)->instances.size() == 1u);   // the placed keeper only
  EXPECT_EQ(Object_ByIndex(OBJ_A)->instancesWithChildren.size(), 0u);

  Take();
  EXPECT_EQ(Command_CreateInstance(99, 0, 0), nullptr);
  EXPECT_TRUE(Take().empty());
  Command_RoomGoto(42);
  EXPECT_EQ(New_Room, kNewRoomAbort);
}

TEST_F(WorldTrace, ShowMessageUsesTheGamesCaption) {
  h.dialogs.shown.clear();
  Object_ShowMessage("Hello");
  ASSERT_EQ(h.dialogs.shown.size(), 1u);
  EXPECT_EQ(h.dialogs.shown[0].kind, "message");
  EXPECT_EQ(h.dialogs.shown[0].text, "Hello");
  EXPECT_EQ(h.dialogs.shown[0].title, g_Window.caption);
}

TEST_F(WorldTrace, NextAfterTheLastRoomIsRefused) {
  New_Room = 2;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 2);
  Command_RoomNext();
  EXPECT_EQ(New_Room, kNewRoomAbort);
}

std::string Walk(int32_t target, bool includeDeactivated, CInstance* self = nullptr) {
  InstanceIterator it;
  std::string ids;
  it.Init(target, self, nullptr, includeDeactivated);
  for (CInstance* i; (i = it.Current()) != nullptr; it.Advance()) ids += std::to_string(i->id % 100) + " ";
  return ids;
}

TEST_F(WorldTrace, TheIteratorWalksATargetsInstancesAndItsPendingOnes) {
  EXPECT_EQ(Walk(-3, false), "3 1 2 ");
  EXPECT_EQ(Walk(OBJ_A, false), "1 2 ");
  EXPECT_EQ(Walk(100002, false), "2 ");
  EXPECT_EQ(Walk(-1, false, InstanceById(100003)), "3 ");
  EXPECT_EQ(Walk(OBJ_SPAWN, false), "");
  EXPECT_EQ(Walk(77, false), "");
  // An instance changing into obj_spawn is found under it until the lists
  // catch up (and still under its old object too).
  Command_ChangeInstance(InstanceById(100001), OBJ_SPAWN, false);
  EXPECT_EQ(Walk(OBJ_SPAWN, false), "1 ");
  EXPECT_EQ(Walk(OBJ_A, false), "1 2 ");
  h.RunFrames(1);
  EXPECT_EQ(Walk(OBJ_A, false), "2 ");
  // A deactivated child is walked only when asked for.
  InstanceById(100002)->deactivated = 1;
  Run_Room->activationsPending = true;
  h.RunFrames(1);
  EXPECT_EQ(Walk(OBJ_A, false), "");
  EXPECT_EQ(Walk(OBJ_A, true), "2 ");
  EXPECT_EQ(Run_Room->deactivated.count, 1);
}

TEST(WorldImage, AnOrderNamingAMissingRoomEndsTheGame) {
  content::Game g;
  g.header.gameName = "Lost";
  g.header.roomOrderGiven = true;
  g.header.roomOrder = {0x7FFFFFF0};
  content::Room r;
  r.name = "rm_only";
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  ASSERT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  RunnerHarness h;
  h.Boot("", image);
  EXPECT_EQ(Run_Room, nullptr);
  EXPECT_EQ(h.RunFrames(5), 1);
  EXPECT_FALSE(g_RunFlag);
}

}  // namespace

namespace {

TEST_F(WorldTrace, TheImagesScriptsFormTheScriptTable) {
  ASSERT_EQ(Script_Number(), 3);
  EXPECT_EQ(Script_Find("scr_probe"), 0);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_EQ(Script_Find("scr_other"), 2);
  EXPECT_STREQ(Script_GetName(2), "scr_other");
}

}  // namespace

// An event with no statements compiles to a function that returns at once;
// it still stands for the child's event, so the parent's does not run.
void EmptyEvent(CInstance*, CInstance*) {}

TEST(WorldImage, AnEmptyChildEventOverridesItsParentsEvent) {
  std::vector<CompiledFunctionEntry> table = kTable;
  table[CHILD_CREATE].fn = reinterpret_cast<CompiledEntryPoint>(&EmptyEvent);
  g_trace.clear();
  RunnerHarness h;
  h.BindGame(table.data(), int32_t(table.size()));
  h.Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat"));
  // The start of the first room as usual, without the child's create and
  // without its parent's in its place ("create:100002").
  Trace expected = kFirstRoomStart;
  expected.erase(std::find(expected.begin(), expected.end(), "child.create:100002"));
  EXPECT_EQ(std::exchange(g_trace, {}), expected);
  h.EndPass();
}

// The file built-ins of a running game write under $XDG_DATA_HOME, in the
// game's own folder of the runner's folder there, and nowhere above it. The start-up removes what saves
// killed mid-write left in the runner's folder there, and keeps a live
// writer's and the game's own files, whatever their names.
TEST(FilesOfARunningGame, LandUnderTheDataHomeInTheGamesFolder) {
  char tmpl[] = "/tmp/ggdatahomeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ScopedEnv env({{"XDG_DATA_HOME", home.c_str()}});
  Runner_SetSavePrePend("");
  // The runner's folder lies beside the game's folder; a killed writer left
  // its unlocked claim and temporary there, a live one holds its claim.
  const std::string writing = home + "/kiwo-runner/.World.runner-writing/";
  const std::string killed = writing + "0dead-1";
  const std::string live = writing + "11fe-1";
  const std::string own = home + "/kiwo-runner/World/saves/.slot.sav.part0dead-1";
  ASSERT_EQ(std::system(("mkdir -p " + home + "/kiwo-runner/World/saves " + writing).c_str()), 0);
  std::ofstream(killed) << "cut";
  std::ofstream(writing + "0dead.lock") << "";
  std::ofstream(live) << "writing";
  std::ofstream(writing + "11fe.lock") << "";
  std::ofstream(own) << "the game's";
  const int claim = open((writing + "11fe.lock").c_str(), O_RDONLY);
  ASSERT_EQ(flock(claim, LOCK_EX), 0);
  {
    RunnerHarness h;
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat"));
    BuiltinCaller c;
    const double id = c.Call("file_text_open_write", {std::string("notes/a.txt")});
    ASSERT_GE(id, 1);
    c.Call("file_text_write_string", {id, std::string("hi")});
    c.Call("file_text_close", {id});
    EXPECT_EQ(c.Call("file_exists", {std::string("notes/a.txt")}), 1);
    c.Call("ini_open", {std::string("options.ini")});
    c.Call("ini_write_real", {std::string("S"), std::string("k"), 1.0});
    c.Call("ini_close");
    EXPECT_EQ(c.Call("file_text_open_write", {std::string("../../escape.txt")}), -1);
    EXPECT_EQ(c.Call("file_text_open_write", {home + "/escape.txt"}), -1);
    h.EndPass();
  }
  std::ifstream note(home + "/kiwo-runner/World/notes/a.txt");
  std::string text;
  std::getline(note, text);
  EXPECT_EQ(text, "hi");
  EXPECT_TRUE(std::ifstream(home + "/kiwo-runner/World/options.ini").good());
  EXPECT_FALSE(std::ifstream(home + "/escape.txt").good());
  EXPECT_FALSE(std::ifstream(killed).good());
  EXPECT_FALSE(std::ifstream(writing + "0dead.lock").good());
  EXPECT_TRUE(std::ifstream(live).good());
  EXPECT_TRUE(std::ifstream(own).good());
  close(claim);
  Runner_SetSavePrePend("");
  std::system(("rm -rf " + home).c_str());
}

// A game launched by kwg_player_run gets a folder of its launcher's save
// area as its own only when that folder is reached as the area's files are:
// a link planted there (by the user or another process) makes no save area
// of the place it leads to.
TEST(FilesOfARunningGame, ALaunchedGamesFolderIsNoLinkOutOfTheSaveArea) {
  char tmpl[] = "/tmp/ggdatahomeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ScopedEnv env({{"XDG_DATA_HOME", home.c_str()}});
  Runner_SetSavePrePend("");
  const std::string area = home + "/kiwo-runner/World/";
  ASSERT_EQ(std::system(("mkdir -p " + area + "real " + home + "/outside/inner").c_str()), 0);
  ASSERT_EQ(symlink((home + "/outside").c_str(), (area + "lnk").c_str()), 0);
  {
    RunnerHarness h;
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat"));
    BuiltinCaller c;
    struct Case {
      std::string folder;
      bool kept;
    } cases[] = {{"real", true}, {"made/below", true}, {"lnk", false}, {"lnk/inner", false}, {"lnk/new", false}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.folder);
      c.Call("kwg_player_run", {std::string("next.dat"), k.folder});
      EXPECT_EQ(g_Runner.hasNextSaveFolder, k.kept);
      if (k.kept) {
        EXPECT_EQ(g_Runner.nextSaveFolder, area + k.folder + "/");
      } else {
        EXPECT_EQ(g_Runner.nextSaveFolder, "");
      }
      g_Runner.hasNextGame = g_Runner.hasNextExit = g_Runner.hasNextSaveFolder = false;
      g_Runner.nextSaveFolder.clear();
    }
    h.EndPass();
  }
  EXPECT_FALSE(std::ifstream(home + "/outside/new").good());
  Runner_SetSavePrePend("");
  std::system(("rm -rf " + home).c_str());
}

// The launched game's folder is opened, every time the launched game opens
// its area, from the runner's folder of the data folder with no link on the
// way: a link swapped in after kwg_player_run looked at the folder and
// before the next game opens its area leads none of its files out.
TEST(FilesOfARunningGame, ALinkSwappedInAfterTheLaunchLeadsNoFileOfTheLaunchedGameOut) {
  char tmpl[] = "/tmp/ggdatahomeXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ScopedEnv env({{"XDG_DATA_HOME", home.c_str()}});
  Runner_SetSavePrePend("");
  const std::string area = home + "/kiwo-runner/World/";
  ASSERT_EQ(std::system(("mkdir -p " + area + " " + home + "/outside").c_str()), 0);
  {
    RunnerHarness h;
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat"));
    BuiltinCaller c;
    // A game the launcher downloaded into its area.
    std::filesystem::copy_file(GG_FIXTURE_DIR "/world.dat", area + "next.dat");
    c.Call("kwg_player_run", {std::string("next.dat"), std::string("slot")});
    ASSERT_TRUE(g_Runner.hasNextSaveFolder);
    ASSERT_EQ(g_Runner.nextSaveFolder, area + "slot/");
    // Swapped in by another process: the checked folder moved away and a
    // link to a place outside put under its name.
    ASSERT_EQ(rename((area + "slot").c_str(), (area + "slot.moved").c_str()), 0);
    ASSERT_EQ(symlink((home + "/outside").c_str(), (area + "slot").c_str()), 0);
    h.EndPass();
    ASSERT_TRUE(Runner_BeginPass());
    ASSERT_EQ(g_Runner.gameFileName, area + "next.dat");
    ASSERT_TRUE(g_RunFlag) << "the launched game runs";
    ASSERT_EQ(GetSavePrePend(), area + "slot/");
    const double text = c.Call("file_text_open_write", {std::string("x.txt")});
    c.Call("file_text_write_string", {text, std::string("x")});
    c.Call("file_text_close", {text});
    EXPECT_EQ(c.Call("file_exists", {std::string("x.txt")}), 0);
    const double buffer = c.Call("buffer_create", {4.0, 1.0, 1.0});
    c.Call("buffer_save", {buffer, std::string("y.bin")});
    c.Call("buffer_delete", {buffer});
    c.Call("directory_create", {std::string("made")});
    c.Call("ini_open", {std::string("options.ini")});
    c.Call("ini_write_real", {std::string("S"), std::string("k"), 1.0});
    c.Call("ini_close");
    h.EndPass();
  }
  int outside = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home + "/outside")) {
    ADD_FAILURE() << e.path();
    ++outside;
  }
  EXPECT_EQ(outside, 0);
  std::vector<std::string> top;
  for (const auto& e : std::filesystem::directory_iterator(home)) top.push_back(e.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"kiwo-runner", "outside"})) << "no runner's folder beside the place";
  EXPECT_TRUE(std::filesystem::is_empty(area + "slot.moved")) << "nor in the folder moved away";
  Runner_SetSavePrePend("");
  std::system(("rm -rf " + home).c_str());
}

// The world's unzip command: every entry's "folder/entry" name goes into the
// caller's array (cut to its stride), entries with bytes into the folder.
TEST(FilesOfARunningGame, TheUnzipCommandListsItsEntries) {
  char tmpl[] = "/tmp/ggunzipXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::string(tmpl) + "/";
  LoadSave_SetRoots(dir, dir, dir);
  const std::string zip = ZipMaker{{{"a.txt", "A", false}, {"d/", "", false}, {"d/b.txt", "BB", true}}}.Build();
  std::ofstream(dir + "p.zip", std::ios::binary) << zip;
  std::vector<char> names(3 * 256, '#');
  EXPECT_EQ(Command_Unzip((dir + "p.zip").c_str(), (dir + "out").c_str(), 2, 256, names.data()), 3);
  EXPECT_EQ(std::string(names.data()), dir + "out/a.txt");
  EXPECT_EQ(std::string(names.data() + 256), dir + "out/d/");
  EXPECT_EQ(names[512], '#');
  // A relative folder is unpacked from the current one: the test's own.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string was = cwd;
  std::free(cwd);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  char cut[2 * 4];
  EXPECT_EQ(Command_Unzip((dir + "p.zip").c_str(), "x", 2, 4, cut), 3);
  EXPECT_EQ(chdir(was.c_str()), 0);
  EXPECT_STREQ(cut, "x/a");
  EXPECT_STREQ(cut + 4, "x/d");
  std::string text;
  std::getline(std::ifstream(dir + "out/d/b.txt"), text);
  EXPECT_EQ(text, "BB");
  EXPECT_EQ(Command_Unzip((dir + "none.zip").c_str(), "x", 0, 0, nullptr), 0);
  LoadSave_SetRoots("", "", "");
  std::system(("rm -rf " + dir).c_str());
}

