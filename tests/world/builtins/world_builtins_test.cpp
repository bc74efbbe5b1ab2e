// The instance, room and game, event, alarm and game-speed built-ins, called
// through the built-in bridge as compiled code calls them, in the world
// fixture whose every event records itself.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtins.h"
#include "core/console.h"
#include "core/value.h"
#include "object/game_descriptor.h"
#include "object/code_main.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "gfx/sprite.h"
#include "gfx/vertex_buffer.h"
#include "world/motion_fixture.h"
#include "support/runner_harness.h"
#include "world/collision/collision.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

namespace {

// Indexes into kLabels and g_actions: each value N becomes the compiled entry Record<N>,
// registered under kLabels[N]. The order here must match kLabels entry for entry, and CODE_COUNT
// sizes both arrays.
enum Code {
  A_CREATE, A_PRE_CREATE, A_DESTROY, A_CLEAN_UP, A_BEGIN_STEP, A_STEP, A_END_STEP, A_ALARM0, A_GAME_START,
  A_ROOM_START, A_ROOM_END, A_GAME_END, A_USER0, CHILD_CREATE, KEEPER_CREATE, KEEPER_ROOM_START,
  KEEPER_ROOM_END, SPAWN_CREATE, SPAWN_BEGIN_STEP, SPAWN_STEP, ROOM0_CODE, I1_CODE, I1_PRE_CODE, I2_CODE,
  ROOM1_CODE, ROOM2_CODE, I4_CODE, EDGE_OUTSIDE, EDGE_BOUNDARY, EDGE_ANIMATION_END, EDGE_COLLISION, CODE_COUNT
};
// Object indexes as the tests expect them in the fixture image. OBJ_CHILD counts as an obj_a
// descendant, and 99 is used throughout as an index that names no object.
enum Object { OBJ_A, OBJ_CHILD, OBJ_KEEPER, OBJ_SPAWN, OBJ_EDGE };
// The id the search built-ins return when nothing is found, compared against their real results.
constexpr double kNoone = -4;

// Each string serves twice: as the name the compiled code table registers, and as the prefix of
// every trace entry. Its position is its Code value.
const char* const kLabels[CODE_COUNT] = {
    "create", "precreate", "destroy", "cleanup", "bstep", "step", "estep", "alarm0", "gamestart", "roomstart",
    "roomend", "gameend", "user0", "child.create", "keeper.create", "keeper.roomstart", "keeper.roomend",
    "spawn.create", "spawn.bstep", "spawn.step", "room0.code", "i1.code", "i1.precode", "i2.code", "room1.code",
    "room2.code", "i4.code", "edge.outside", "edge.boundary", "edge.animend", "edge.collision"};

using Trace = std::vector<std::string>;
// Every Record call appends here. SetUp clears it and Take drains it, so each comparison sees only
// the events since the last Take.
Trace g_trace;
// Optional hook per code, run after the trace entry is written. Tests install captureless lambdas
// here to call built-ins from inside an event; SetUp and TearDown reset every slot to null.
void (*g_actions[CODE_COUNT])(CInstance* self) = {};

// One compiled entry per code. It records "label:id", using -1 when the event runs without an
// instance, then runs the hook; the second instance parameter is ignored.
template <int N>
void Record(CInstance* self, CInstance*) {
  g_trace.push_back(std::string(kLabels[N]) + ":" + std::to_string(self ? self->id : -1));
  // The hook runs after the push, so events it triggers land after this entry, e.g. child.create
  // before the create that event_inherited runs.
  if (g_actions[N]) g_actions[N](self);
}

// Expands the integer sequence into one table entry per code, pairing kLabels[N] with Record<N>
// cast to the entry point type the bridge expects.
template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{kLabels[N], reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
// Built once at static initialisation and bound in SetUp through BindGame, so its data() stays
// valid for the whole run.
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, CODE_COUNT>());

// An argument: a number, or an array of numbers.
struct Arg {
  // Implicit, so a braced argument list can mix numbers and nested lists in one Call.
  Arg(double d) : real(d) {}
  // Lets ints and the Object enum values pass straight through; they reach the built-in as reals.
  Arg(int i) : real(i) {}
  // Brace initialisation prefers this constructor, so Arg{3.0} is a one-element array, not a
  // number. The special-region test relies on this for its keep and force lists.
  Arg(std::initializer_list<double> list) : isArray(true), items(list) {}
  // Read only when isArray is false.
  double real = 0;
  bool isArray = false;
  // Array elements in list order, written at indexes 0, 1, and so on.
  std::vector<double> items;
};

// Calls a built-in by name through the bridge; the result stays in `g_last`.
RValue g_last;
// Looks the name up and builds one RValue per argument. It calls the built-in through Builtin_Call
// with self as both instances, then releases the arguments. It returns the real result, or -12345
// when the result is anything but a real.
double Call(const char* name, CInstance* self, std::initializer_list<Arg> list) {
  int32_t id = -1;
  // A name the registry lacks fails the test but does not stop it; the guard below skips the call
  // while id is negative.
  EXPECT_TRUE(Function_FindId(name, &id)) << name;
  // Sized up front so the pointers taken into it stay valid; growing the vector while pushing
  // would move the values they point at.
  std::vector<RValue> args(list.size());
  std::vector<RValue*> pointers;
  size_t n = 0;
  for (const Arg& a : list) {
    RValue* v = &args[n++];
    // Starts each slot at a known kind before it is filled, so the release loop below can treat
    // every slot alike.
    RValue_SetUndefined(v);
    if (a.isArray) {
      v->kind = VALUE_ARRAY;
      v->flags = 0;
      // The new array belongs to v and is freed with it by the release loop after the call.
      v->pRefArray = NewRefArray(v);
      for (size_t k = 0; k < a.items.size(); ++k) {
        RValue cell;
        RValue_SetReal(&cell, a.items[k]);
        // Each number goes in at its position in the list, so {1, 2} fills indexes 0 and 1.
        Array_SetElement(v, &cell, int32_t(k));
      }
    } else {
      RValue_SetReal(v, a.real);
    }
    pointers.push_back(v);
  }
  // Self and other are the same instance, or both null in the overload without a caller.
  if (id >= 0) Builtin_Call(self, self, &g_last, int32_t(args.size()), id, pointers.data());
  // Releases each argument, the arrays built above included, once the built-in has returned.
  for (RValue& v : args) RValue_Release(&v);
  // -12345 is a sentinel no test expects, so a non-real result fails any numeric comparison.
  return RValue_Kind(&g_last) == VALUE_REAL ? g_last.val : -12345;
}
// The form without a caller: self is null, as for code run outside any instance.
double Call(const char* name, std::initializer_list<Arg> list = {}) { return Call(name, nullptr, list); }

// Before each test, boots the fixture game image with every event code hooked to Record. It then
// clears the trace, so each test starts from an empty one.
class WorldBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears globals an earlier failed test may have left behind.
    g_trace.clear();
    for (auto& a : g_actions) a = nullptr;
    RValue_SetUndefined(&g_last);
    // An empty read fails the test before the boot is tried.
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image_.empty());
    // The table is bound before the boot so that the image's code entries resolve to the Record
    // functions.
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    g_Frame.frameLimit = false;
    // The tests read Run_Room and the room's instances, so the boot must have entered a room.
    ASSERT_NE(Run_Room, nullptr);
    // Drops the events the boot itself ran, so each test sees only its own.
    g_trace.clear();
  }
  void TearDown() override {
    for (auto& a : g_actions) a = nullptr;
    // Releases whatever the last call left in g_last, then resets it to undefined.
    RValue_Release(&g_last);
    RValue_SetUndefined(&g_last);
  }
  // Returns the trace so far and leaves it empty.
  Trace Take() { return std::exchange(g_trace, {}); }
  // Text of the most recent dialog, or empty when none was shown; the error tests search it with
  // find.
  std::string LastDialog() const { return h.dialogs.shown.empty() ? "" : h.dialogs.shown.back().text; }

  RunnerHarness h;
  std::vector<uint8_t> image_;
};

// Short form used throughout. The room's own instances are 100001 (obj_a), 100002 (its child) and
// 100003 (the keeper).
CInstance* I(int32_t id) { return InstanceById(id); }

TEST_F(WorldBuiltins, TheFamiliesRegisterTheirNamesWithTheirArgumentCounts) {
  const std::pair<const char*, int32_t> cases[] = {
      {"instance_find", 2}, {"instance_create", 3}, {"instance_create_depth", 4}, {"instance_create_layer", 4},
      {"instance_destroy", -1}, {"instance_deactivate_region_special", 8}, {"instance_activate_all", 0},
      {"position_change", 4}, {"room_goto", 1}, {"room_goto_next", 0}, {"game_load_buffer", 1},
      {"transition_define", 2}, {"sleep", 1}, {"event_inherited", 0}, {"event_perform_object", 3},
      {"alarm_set", 2}, {"game_get_speed", 2}, {"show_debug_message", 1}};
  for (const auto& [name, argc] : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(name, &id)) << name;
    // A negative argc marks a variable count; instance_destroy is called below with zero, one and
    // two arguments.
    EXPECT_EQ(Function_Record(id)->argc, argc) << name;
  }
  // The compiled fast path for creation must point at the same creator the built-in uses.
  EXPECT_EQ(g_FastPaths.instanceCreate, &Instance_Create);
}

TEST_F(WorldBuiltins, CreationRunsPreCreateAndCreateAndReturnsTheNewId) {
  const double id = Call("instance_create", {12, 34, OBJ_SPAWN});
  // An id above 100010 shows the new instance is numbered after the room's own.
  ASSERT_GT(id, 100010);
  EXPECT_EQ(Take(), (Trace{"spawn.create:" + std::to_string(int(id))}));
  CInstance* i = I(int32_t(id));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->x, 12);
  EXPECT_EQ(i->y, 34);

  // Argument order is x, y, depth, object.
  const double deep = Call("instance_create_depth", {0, 0, 77, OBJ_A});
  ASSERT_NE(I(int32_t(deep)), nullptr);
  EXPECT_EQ(I(int32_t(deep))->depth, 77);
  EXPECT_EQ(Take(), (Trace{"precreate:" + std::to_string(int(deep)), "create:" + std::to_string(int(deep))}));

  // The fast path shares the creator.
  const int32_t fast = g_FastPaths.instanceCreate(1, 2, OBJ_KEEPER);
  // The fast path returns the new id as an integer, not through an RValue.
  ASSERT_NE(I(fast), nullptr);
  EXPECT_EQ(I(fast)->object_index, OBJ_KEEPER);
}

TEST_F(WorldBuiltins, CreatingAnUnknownObjectReportsAndRunsNothing) {
  for (const char* name : {"instance_create", "instance_create_depth"}) {
    h.dialogs.shown.clear();
    // The depth form takes one more argument before the object, so the unknown object 99 moves to
    // fourth place.
    const double id = std::string(name) == "instance_create" ? Call(name, {0, 0, 99}) : Call(name, {0, 0, 5, 99});
    // Both forms give -1, not noone, when creation fails.
    EXPECT_EQ(id, -1) << name;
    EXPECT_NE(LastDialog().find("Creating instance for non-existing object: 99"), std::string::npos) << name;
  }
  // Neither failed creation runs any event.
  EXPECT_TRUE(Take().empty());
  // The layer form needs a layer; an unknown layer id gives noone.
  EXPECT_EQ(Call("instance_create_layer", {0, 0, 12345, OBJ_SPAWN}), kNoone);
}

TEST_F(WorldBuiltins, ANewInstanceCountsInsideItsOwnCreateEvent) {
  // Static so the captureless lambda can write them; -1 tells a hook that never ran apart from a
  // real count.
  static int32_t counted, existed;
  counted = existed = -1;
  // Runs inside the create event, before instance_create has returned.
  g_actions[SPAWN_CREATE] = [](CInstance* self) {
    counted = int32_t(Call("instance_number", self, {OBJ_SPAWN}));
    existed = int32_t(Call("instance_exists", self, {OBJ_SPAWN}));
  };
  Call("instance_create", {0, 0, OBJ_SPAWN});
  // The new instance is already counted and findable while its own create runs.
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(existed, 1);
}

TEST_F(WorldBuiltins, FindingAndCountingCoverDescendantsAndSkipDestroyedInstances) {
  EXPECT_EQ(Call("instance_number", {OBJ_A}), 2);  // obj_a and its child
  // With -3 the count is 3, the room's three instances; later tests see this drop as instances
  // deactivate.
  EXPECT_EQ(Call("instance_number", {-3}), 3);
  // With -1 the count is 1 when instance 100001 is the caller, and 0 on the next line with no
  // caller.
  EXPECT_EQ(Call("instance_number", I(100001), {-1}), 1);
  EXPECT_EQ(Call("instance_number", {-1}), 0);  // no caller
  EXPECT_EQ(Call("instance_find", {OBJ_A, 0}), 100001);
  EXPECT_EQ(Call("instance_find", {OBJ_A, 1}), 100002);
  // Index 2 is past the two obj_a instances, and -1 is below range; both give noone.
  EXPECT_EQ(Call("instance_find", {OBJ_A, 2}), kNoone);
  EXPECT_EQ(Call("instance_find", {OBJ_A, -1}), kNoone);
  EXPECT_EQ(Call("instance_exists", {100003}), 1);
  EXPECT_EQ(Call("instance_exists", {OBJ_SPAWN}), 0);

  // Destroy only marks the instance, which stays reachable by id; the searches below must skip it.
  Call("instance_destroy", {100001});
  EXPECT_EQ(Call("instance_find", {OBJ_A, 0}), 100002);
  EXPECT_EQ(Call("instance_number", {OBJ_A}), 1);
  EXPECT_EQ(Call("instance_exists", {100001}), 0);
  // The direct entry points give the same answers with null self and other.
  EXPECT_TRUE(Instance_Exists(nullptr, nullptr, OBJ_A));
  EXPECT_EQ(Instance_Number(nullptr, nullptr, OBJ_CHILD), 1);

  // instance_id_get walks the room list in depth order: the keeper leads.
  EXPECT_EQ(Call("instance_id_get", {0}), 100003);
  EXPECT_EQ(Call("instance_id_get", {-1}), kNoone);
  EXPECT_EQ(Call("instance_id_get", {3}), kNoone);
}

TEST_F(WorldBuiltins, NearestAndFurthestSearchTheRoomOrAnObjectButNotAnId) {
  // obj_a at (10,10), obj_child at (20,10), obj_keeper at (30,10).
  EXPECT_EQ(Call("instance_nearest", {0, 10, OBJ_A}), 100001);
  // From (0,10) the child at x = 20 is furthest; the keeper is not an obj_a and is not considered.
  EXPECT_EQ(Call("instance_furthest", {0, 10, OBJ_A}), 100002);
  EXPECT_EQ(Call("instance_nearest", {29, 10, -3}), 100003);
  // From (29,10) the distances are 1, 9 and 19, so the keeper is nearest and obj_a furthest.
  EXPECT_EQ(Call("instance_furthest", {29, 10, -3}), 100001);
  // A plain instance id is refused as the target even though 100001 exists.
  EXPECT_EQ(Call("instance_nearest", {0, 10, 100001}), kNoone);
  EXPECT_EQ(Call("instance_nearest", I(100001), {0, 10, -1}), kNoone);
  EXPECT_EQ(Call("instance_nearest", {0, 10, OBJ_SPAWN}), kNoone);
}

TEST_F(WorldBuiltins, DestroyRunsTheDestroyEventOnceOrOnlyTheCleanUp) {
  // With no argument, the caller is destroyed.
  Call("instance_destroy", I(100001), {});  // no argument: the caller
  // Destroying the already marked instance runs nothing more, so the pair appears once.
  Call("instance_destroy", {100001});
  EXPECT_EQ(Take(), (Trace{"destroy:100001", "cleanup:100001"}));
  EXPECT_EQ(I(100001)->marked, 1);

  // A second argument of 0 skips the destroy event, leaving only the clean-up.
  Call("instance_destroy", {100002, 0});
  EXPECT_EQ(Take(), (Trace{"cleanup:100002"}));
  // Both obj_a instances are now marked, so neither counts.
  EXPECT_EQ(Call("instance_number", {OBJ_A}), 0);

  // The core reads pointers to its arguments.
  const double id = Call("instance_create", {0, 0, OBJ_A});
  Take();
  RValue target, flag;
  RValue_SetReal(&target, id);
  RValue_SetReal(&flag, 0);
  RValue* args[] = {&target, &flag};
  // Called directly with argc and a pointer array, the same shape the bridge passes.
  Instance_Destroy(nullptr, nullptr, 2, args);
  EXPECT_EQ(Take(), (Trace{"cleanup:" + std::to_string(int(id))}));
}

TEST_F(WorldBuiltins, ChangeCopyAndSpriteActOnTheCaller) {
  // Second argument 1 runs events; the instance keeps id 100003 under its new object.
  Call("instance_change", I(100003), {OBJ_SPAWN, 1});
  EXPECT_EQ(Take(), (Trace{"spawn.create:100003"}));  // the keeper has no destroy or clean-up event
  EXPECT_EQ(I(100003)->object_index, OBJ_SPAWN);

  // An unknown object is reported and leaves the instance as it was.
  Call("instance_change", I(100003), {99, 1});
  EXPECT_NE(LastDialog().find("Asking to change into non-existing object: 99"), std::string::npos);
  EXPECT_EQ(I(100003)->object_index, OBJ_SPAWN);

  // Sets an alarm to check that the copy carries state beyond position.
  I(100001)->alarm[4] = 9;
  // Argument 0 copies without running events, so the trace stays empty.
  const double copy = Call("instance_copy", I(100001), {0});
  CInstance* c = I(int32_t(copy));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, I(100001));
  EXPECT_EQ(c->object_index, OBJ_A);
  EXPECT_EQ(c->x, 10);
  EXPECT_EQ(c->alarm[4], 9);
  EXPECT_TRUE(Take().empty());
  Call("instance_copy", I(100001), {1});
  EXPECT_EQ(Take().size(), 2u);  // pre-create and create

  // An unknown sprite is reported and leaves sprite_index at -1.
  Call("instance_sprite", I(100001), {4321});
  EXPECT_NE(LastDialog().find("Setting instance to non-existing sprite: 4321"), std::string::npos);
  EXPECT_EQ(I(100001)->sprite_index, -1);
}

TEST_F(WorldBuiltins, DeactivatedInstancesLeaveSearchesAtOnceAndComeBack) {
  // Argument 1 keeps the caller active, so only 100002 and 100003 go.
  Call("instance_deactivate_all", I(100001), {1});
  EXPECT_EQ(I(100001)->deactivated, 0);
  // The change is visible to searches at once, before any step runs.
  EXPECT_EQ(Call("instance_exists", {OBJ_KEEPER}), 0);
  EXPECT_EQ(Call("instance_number", {-3}), 1);
  Call("instance_activate_object", {OBJ_KEEPER});
  EXPECT_EQ(Call("instance_exists", {OBJ_KEEPER}), 1);
  // Activating by object brings back only the keeper; the child stays off.
  EXPECT_EQ(I(100002)->deactivated, 1);
  Call("instance_activate_all");
  EXPECT_EQ(Call("instance_number", {-3}), 3);

  // A step moves them between the room's lists; searches agree throughout.
  Call("instance_deactivate_object", {OBJ_CHILD});
  h.RunFrames(1);
  // After one frame the child sits in the room's deactivated list.
  EXPECT_EQ(Run_Room->deactivated.count, 1);
  EXPECT_EQ(Call("instance_number", {OBJ_A}), 1);
  // Activation takes an instance id as well as an object.
  Call("instance_activate_object", {100002});
  h.RunFrames(1);
  EXPECT_EQ(Run_Room->deactivated.count, 0);
  EXPECT_EQ(Call("instance_number", {OBJ_A}), 2);
}

TEST_F(WorldBuiltins, RegionsDeactivateWhatTouchesThemAndActivateByPosition) {
  // Instances without a sprite have the one-pixel box at their position;
  // a region whose right edge is x = 10 touches obj_a at (10, 10).
  Call("instance_deactivate_region", {0, 0, 10, 20, 1, 0});
  EXPECT_EQ(I(100001)->deactivated, 1);
  // The child at x = 20 lies outside the region, so it stays active.
  EXPECT_EQ(I(100002)->deactivated, 0);
  // Outside the region instead, keeping the caller.
  Call("instance_deactivate_region", I(100003), {0, 0, 10, 20, 0, 1});
  // Deactivating outside the region takes the child and spares the keeper as the caller.
  EXPECT_EQ(I(100002)->deactivated, 1);
  EXPECT_EQ(I(100003)->deactivated, 0);

  Call("instance_activate_region", {15, 5, 10, 10, 1});  // holds (20, 10) only
  EXPECT_EQ(I(100002)->deactivated, 0);
  EXPECT_EQ(I(100001)->deactivated, 1);
  // Argument 0 activates outside the region, which is where obj_a at x = 10 lies.
  Call("instance_activate_region", {15, 5, 10, 10, 0});
  EXPECT_EQ(I(100001)->deactivated, 0);
}

TEST_F(WorldBuiltins, TheSpecialRegionForcesAndKeepsByObjectOrId) {
  // The region holds every instance; keep obj_a with its child, force the keeper by id.
  Call("instance_deactivate_region_special", {0, 0, 100, 100, 1, 0, Arg{double(OBJ_A)}, Arg{100003.0}});
  EXPECT_EQ(I(100001)->deactivated, 0);
  EXPECT_EQ(I(100002)->deactivated, 0);
  EXPECT_EQ(I(100003)->deactivated, 1);
  // Restores all three instances before the second case.
  Call("instance_activate_all");
  // A non-array list is an empty one: the region alone decides.
  Call("instance_deactivate_region_special", {0, 0, 100, 100, 1, 0, 0, 0});
  // With plain 0s, every instance in the region is deactivated: all three.
  EXPECT_EQ(Call("instance_number", {-3}), 0);
}

// One 16 x 16 box sprite (index 0) for the point tests: instances without a
// sprite or mask have nothing to hit.
std::unique_ptr<CSprite> g_box;
// Only index 0 resolves; any other index finds no sprite.
CSprite* BoxLookup(int32_t index) { return index == 0 ? g_box.get() : nullptr; }

TEST_F(WorldBuiltins, PositionDestroyAndChangeActOnInstancesAtThePoint) {
  g_box = motion_test::MakeSprite(16, 16, 0, 0, false);
  // Collision reads sprites through this lookup until the end of the test, where it is reset.
  Collision_SetSpriteLookup(BoxLookup);
  Call("instance_sprite", I(100001), {0});
  Call("instance_sprite", I(100002), {0});
  // Index 0 must be accepted as a sprite before the point tests below.
  ASSERT_EQ(I(100002)->sprite_index, 0);
  // obj_a's box is 10..25, its child's 20..35.
  EXPECT_EQ(Call("instance_position", {12, 12, -3}), 100001);
  EXPECT_EQ(Call("instance_position", {22, 12, OBJ_CHILD}), 100002);
  // (5,5) lies left of and above both boxes.
  EXPECT_EQ(Call("instance_position", {5, 5, -3}), kNoone);

  // Only the child's box, 20..35, holds (30,12). With argument 0 no events run.
  Call("position_change", {30, 12, OBJ_SPAWN, 0});
  EXPECT_EQ(I(100002)->object_index, OBJ_SPAWN);
  EXPECT_EQ(I(100001)->object_index, OBJ_A);
  EXPECT_TRUE(Take().empty());
  // An unknown object is reported before anything changes, though both boxes hold (20,10).
  Call("position_change", {20, 10, 99, 0});
  EXPECT_NE(LastDialog().find("Asking to change into non-existing object: 99"), std::string::npos);
  EXPECT_EQ(I(100001)->object_index, OBJ_A);

  // obj_a's box is the only one holding (12,12), so obj_a runs its destroy and clean-up.
  Call("position_destroy", {12, 12});
  EXPECT_EQ(Take(), (Trace{"destroy:100001", "cleanup:100001"}));
  // The marked instance is no longer hit, so nothing runs.
  Call("position_destroy", {12, 12});
  EXPECT_TRUE(Take().empty());

  // Undoes the sprites and the lookup so the shared lookup does not outlive g_box.
  for (int32_t id : {100001, 100002}) I(id)->sprite_index = -1;
  Collision_SetSpriteLookup(nullptr);
  g_box.reset();
}

TEST_F(WorldBuiltins, RoomBuiltinsSetTheNewRoomCode) {
  // The game has rooms 0 to 2; the room after the last and any room out of range give -1.
  EXPECT_EQ(Call("room_next", {0}), 1);
  EXPECT_EQ(Call("room_next", {2}), -1);
  EXPECT_EQ(Call("room_next", {-5}), -1);
  EXPECT_EQ(Call("room_previous", {0}), -1);
  EXPECT_EQ(Call("room_previous", {2}), 1);
  EXPECT_EQ(Call("transition_exists", {0}), -1);

  // room_goto only sets New_Room; the switch happens in a later frame, as the steps below show.
  Call("room_goto", {0});  // the current room: a restart
  EXPECT_EQ(New_Room, 0);
  Call("room_goto_next");
  EXPECT_EQ(New_Room, 1);
  // game_end and game_restart set their own New_Room codes and return undefined.
  Call("game_end");
  EXPECT_EQ(New_Room, kNewRoomEndGame);
  Call("game_restart");
  EXPECT_EQ(New_Room, kNewRoomRestart);
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_UNDEFINED);

  // Clears the pending request made above before stepping.
  New_Room = kNewRoomNone;
  h.RunFrames(0);
  Call("room_goto_next");
  // One frame performs the switch queued by room_goto_next.
  h.RunFrames(1);
  EXPECT_EQ(Run_RoomIndex, 1);
  // The direct entry point queues the room after the current one: 2 from room 1.
  Room_GotoNext();
  EXPECT_EQ(New_Room, 2);
}

TEST_F(WorldBuiltins, RoomsOutsideTheGameAreFatal) {
  // A room outside the game aborts instead of switching, with a dialog.
  Call("room_goto", {99});
  EXPECT_EQ(New_Room, kNewRoomAbort);
  EXPECT_NE(LastDialog().find("Unexisting room number: 99"), std::string::npos);
}

TEST_F(WorldBuiltins, GoingBeforeTheFirstRoomIsFatal) {
  // From room 0 there is no previous room.
  Call("room_goto_previous");
  EXPECT_EQ(New_Room, kNewRoomAbort);
  EXPECT_NE(LastDialog().find("Moving to previous room before the first room."), std::string::npos);
}

TEST_F(WorldBuiltins, UserAndObjectEventsRunOnTheCaller) {
  Call("event_user", I(100001), {0});
  Call("event_user", I(100002), {0});  // the child finds its parent's
  Call("event_user", I(100003), {0});  // the keeper has none
  // Nobody has user event 3, so this call adds nothing to the trace.
  Call("event_user", I(100001), {3});
  EXPECT_EQ(Take(), (Trace{"user0:100001", "user0:100002"}));
  // Type 7 with number 10 reaches the same user0 code as event_user(0).
  Call("event_perform", I(100001), {7, 10});
  // Runs obj_a's event on the keeper, so the trace shows the keeper's id.
  Call("event_perform_object", I(100003), {OBJ_A, 7, 10});
  EXPECT_EQ(Take(), (Trace{"user0:100001", "user0:100003"}));
}

TEST_F(WorldBuiltins, InheritedEventsClimbOneParentAtATime) {
  // The child's create calls up to its parent's create.
  g_actions[CHILD_CREATE] = [](CInstance* self) { Call("event_inherited", self, {}); };
  Call("instance_create", {0, 0, OBJ_CHILD});
  Trace t = Take();
  // The first entry is not checked; the child's create must come before the obj_a create it calls.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].substr(0, 13), "child.create:");
  EXPECT_EQ(t[2].substr(0, 7), "create:");

  // The action library's inherited action goes the same way.
  g_actions[CHILD_CREATE] = [](CInstance* self) { Call("action_inherited", self, {}); };
  Call("instance_create", {0, 0, OBJ_CHILD});
  EXPECT_EQ(Take().size(), 3u);

  // obj_a has no parent: nothing more runs.
  g_actions[A_USER0] = [](CInstance* self) { Call("event_inherited", self, {}); };
  Call("event_user", I(100001), {0});
  EXPECT_EQ(Take(), (Trace{"user0:100001"}));
}

TEST_F(WorldBuiltins, AlarmsAcceptOnlyTheirTwelveIndexes) {
  CInstance* i = I(100001);
  Call("alarm_set", i, {3, 7});
  EXPECT_EQ(i->alarm[3], 7);
  EXPECT_EQ(Call("alarm_get", i, {3}), 7);
  // Index 12 lies past the last valid index, 11, and reads back as -1, as does -1.
  Call("alarm_set", i, {12, 5});
  EXPECT_EQ(Call("alarm_get", i, {12}), -1);
  EXPECT_EQ(Call("alarm_get", i, {-1}), -1);
  EXPECT_EQ(Call("alarm_get", {0}), -1);  // no caller
}

TEST_F(WorldBuiltins, TheGameSpeedIsSetInEitherUnitAndNeverBackwards) {
  Call("game_set_speed", {60, 0});
  // Unit 1 is microseconds per frame: 60 frames a second is 1000000 / 60, and 20000 below gives
  // 50.
  EXPECT_NEAR(Call("game_get_speed", {1, 0}), 1000000.0 / 60, 1e-6);
  EXPECT_EQ(Call("game_get_speed", {0, 0}), 60);
  Call("game_set_speed", {20000, 1});
  EXPECT_EQ(Call("game_get_speed", {0, 0}), 50);
  h.dialogs.shown.clear();
  // A negative speed is refused with a message, and the speed stays 50.
  Call("game_set_speed", {-1, 0});
  // A bare message: no frame naming the event and object.
  EXPECT_NE(LastDialog().find("game_set_speed() - game time can't run backwards"), std::string::npos);
  EXPECT_EQ(LastDialog().find("object"), std::string::npos);
  EXPECT_EQ(Call("game_get_speed", {0, 0}), 50);
  Call("game_set_speed", {30, 7});  // an unknown unit changes nothing
  EXPECT_EQ(Call("game_get_speed", {0, 0}), 50);
  // Zero is accepted and reads back as 0.
  Call("game_set_speed", {0, 0});
  EXPECT_EQ(Call("game_get_speed", {0, 0}), 0);
}

TEST_F(WorldBuiltins, VariablesByNameReadAndWriteBuiltInsAndSkipInstanceOnesGlobally) {
  // An instance variable's name means nothing globally, but exists.
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("variable_global_get", &id));
  RValue name;
  RValue_SetUndefined(&name);
  // Built by hand because Call only makes numbers and arrays.
  RValue_SetString(&name, "x");
  RValue* args[] = {&name};
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_UNDEFINED);
  ASSERT_TRUE(Function_FindId("variable_global_exists", &id));
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_BOOL);
  EXPECT_EQ(g_last.val, 1);

  // A game-wide built-in reads through the variable table.
  RValue_Release(&name);
  RValue_SetString(&name, "room");
  ASSERT_TRUE(Function_FindId("variable_global_get", &id));
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_REAL);
  // The current room index is 0 right after the boot.
  EXPECT_EQ(g_last.val, 0);

  // An unknown name does not exist.
  RValue_Release(&name);
  RValue_SetString(&name, "no_such_variable_anywhere");
  ASSERT_TRUE(Function_FindId("variable_global_exists", &id));
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  EXPECT_EQ(g_last.val, 0);
  RValue_Release(&name);
}

// Calls a variable built-in with (number, name[, number]) arguments.
void CallNamed(const char* builtin, double target, const char* name, const double* value = nullptr) {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId(builtin, &id));
  RValue a[3];
  RValue_SetReal(&a[0], target);
  RValue_SetUndefined(&a[1]);
  RValue_SetString(&a[1], name);
  RValue_SetReal(&a[2], value ? *value : 0);
  RValue* args[] = {&a[0], &a[1], &a[2]};
  Builtin_Call(nullptr, nullptr, &g_last, value ? 3 : 2, id, args);
  // a[1] is the only slot holding a string, so it is the only one released.
  RValue_Release(&a[1]);
}

TEST_F(WorldBuiltins, InstanceVariablesByNameTakeIdsOnly) {
  CallNamed("variable_instance_get", 100001, "x");
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_REAL);
  EXPECT_EQ(g_last.val, 10);
  const double moved = 55;
  CallNamed("variable_instance_set", 100001, "x", &moved);
  EXPECT_EQ(I(100001)->x, 55);

  // With no caller, -1 gives undefined.
  CallNamed("variable_instance_get", -1, "x");
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_UNDEFINED);
  // get refuses an object index, unlike exists below.
  CallNamed("variable_instance_get", OBJ_A, "x");
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_UNDEFINED);

  // exists enumerates the target: an object with a live instance has x.
  CallNamed("variable_instance_exists", OBJ_A, "x");
  EXPECT_EQ(RValue_Kind(&g_last), VALUE_BOOL);
  EXPECT_EQ(g_last.val, 1);
  // obj_spawn has no live instance, so the result is false.
  CallNamed("variable_instance_exists", OBJ_SPAWN, "x");
  EXPECT_EQ(g_last.val, 0);

  // Instances of a compiled game keep their variables in a slot array.
  Call("variable_instance_get_names", {100001});
  ASSERT_EQ(RValue_Kind(&g_last), VALUE_ARRAY);
  const RefArray* a = g_last.pRefArray;
  // Either no rows or an empty first row counts as an empty name list.
  EXPECT_TRUE(a->rowCount == 0 || a->rows[0].length == 0);
}

// Each piece the console forward receives, in order.
std::vector<std::string> g_printed;

TEST_F(WorldBuiltins, LongDebugMessagesArePrintedInPiecesWithOneLineEnd) {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("show_debug_message", &id));
  g_printed.clear();
  // A captureless lambda converts to the plain function pointer the forward hook takes.
  g_pConsoleForward = [](const char* text) { g_printed.push_back(text); };
  // 2500 characters come out as 1023 + 1023 + 454, with the line end only on the last piece.
  const std::string text(2500, 'm');
  RValue arg;
  RValue_SetUndefined(&arg);
  RValue_SetString(&arg, text.c_str());
  RValue* args[] = {&arg};
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  // A real argument prints as its number.
  RValue number = RValue_Real(7);
  args[0] = &number;
  Builtin_Call(nullptr, nullptr, &g_last, 1, id, args);
  // Unhooked before the asserts, so a failure does not leave the forward writing into g_printed.
  g_pConsoleForward = nullptr;
  RValue_Release(&arg);
  ASSERT_EQ(g_printed.size(), 4u);
  EXPECT_EQ(g_printed[0], std::string(1023, 'm'));
  EXPECT_EQ(g_printed[1], std::string(1023, 'm'));
  EXPECT_EQ(g_printed[2], std::string(454, 'm') + "\n");
  EXPECT_EQ(g_printed[3], "7\n");
}

// mvl_release_mode puts the unchecked handlers behind the vertex writers and
// the grid cells, and a call with 0 puts the checked ones back; a vertex
// written in the format's order gives the same bytes either way.
TEST_F(WorldBuiltins, ReleaseModeSwapsTheVertexAndGridHandlersBothWays) {
  // Reads the handler currently installed for a name, or null when the name is unknown.
  auto handler = [](const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    return id >= 0 ? Function_Handler(id) : nullptr;
  };
  const char* const names[] = {"vertex_position", "vertex_colour", "vertex_float4", "vertex_ubyte4",
                               "vertex_submit", "vertex_freeze", "ds_grid_set", "ds_grid_get"};
  // Handlers before release mode, compared against after each switch.
  std::vector<BuiltinHandler> checked;
  for (const char* name : names) checked.push_back(handler(name));

  Call("vertex_format_begin");
  Call("vertex_format_add_position");
  Call("vertex_format_add_colour");
  // The format holds a position followed by a colour.
  const double format = Call("vertex_format_end");
  // Builds a buffer of three vertices, copies out the written bytes, and deletes the buffer, so
  // each run starts fresh.
  auto written = [&] {
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    for (int i = 0; i < 3; ++i) {
      Call("vertex_position", {vb, 1.5 * i, -2.0});
      Call("vertex_colour", {vb, 0x123456, 0.5});
    }
    Call("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_get_number", {vb}), 3);
    const VertexBuffer* b = VertexBuffer_Get(int32_t(vb));
    std::vector<uint8_t> bytes;
    if (b) bytes.assign(b->data.begin(), b->data.begin() + b->writeOffset);
    Call("vertex_delete_buffer", {vb});
    return bytes;
  };
  const std::vector<uint8_t> checkedBytes = written();
  // Three vertices at 12 bytes each.
  ASSERT_EQ(checkedBytes.size(), 3u * 12u);

  Call("mvl_release_mode", {1});
  for (size_t n = 0; n < checked.size(); ++n) EXPECT_NE(handler(names[n]), checked[n]) << names[n];
  // vertex_color must share vertex_colour's handler in release mode too.
  EXPECT_EQ(handler("vertex_color"), handler("vertex_colour"));
  EXPECT_EQ(written(), checkedBytes);

  // Argument 0 restores every checked handler.
  Call("mvl_release_mode", {0});
  for (size_t n = 0; n < checked.size(); ++n) EXPECT_EQ(handler(names[n]), checked[n]) << names[n];
  // Frees the format made above.
  Call("vertex_format_delete", {format});
}

}  // namespace
