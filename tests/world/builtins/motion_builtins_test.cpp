// The motion, planning and collision built-ins called through the built-in
// bridge, in a small room: a solid wall, a mover, a child of the wall's
// object and an instance without sprite or mask.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "world/motion_fixture.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/collision/motion_grid.h"

using namespace motion_test;

namespace {

// Object indices follow the order of g.objects in Room(); the ids are those passed to add() below.
enum Object { OBJ_WALL, OBJ_MOVER, OBJ_CHILD, OBJ_BARE };
constexpr int32_t kWall = 100001, kMover = 100002, kChild = 100003, kBare = 100004;
// The value collision searches return when nothing matches.
constexpr double kNoone = -4;

// Builds the game image in memory: four objects and one 640 by 480 room. The wall at (100, 0)
// covers x 100 to 115 and y 0 to 15, the 8 by 8 mover at (0, 4) covers x 0 to 7 and y 4 to 11, and
// the child covers 200 to 215 on both axes. A failed build is reported through the test.
std::vector<uint8_t> Room() {
  content::Game g;
  g.header.gameName = "MotionBuiltins";
  g.header.lastInstanceId = 100010;
  content::Object wall, mover, child, bare;
  wall.name = "obj_wall";
  wall.sprite = 0;  // 16x16 box mask
  wall.solid = true;
  mover.name = "obj_mover";
  mover.sprite = 2;  // 8x8 precise, full
  child.name = "obj_child";
  child.sprite = 0;
  // The child is not solid, so solid-only searches skip it, while searches by OBJ_WALL find it
  // through this parent.
  child.parent = OBJ_WALL;
  bare.name = "obj_bare";
  bare.sprite = -1;
  g.objects = {wall, mover, child, bare};
  content::Room r;
  r.name = "rm_motion";
  r.width = 640;
  r.height = 480;
  auto add = [&](int32_t x, int32_t y, int32_t object, int32_t id) {
    content::RoomInstance i;
    i.x = x, i.y = y, i.object = object, i.id = id;
    r.instances.push_back(i);
  };
  add(100, 0, OBJ_WALL, kWall);
  add(0, 4, OBJ_MOVER, kMover);
  add(200, 200, OBJ_CHILD, kChild);
  add(50, 150, OBJ_BARE, kBare);
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

class MotionBuiltins : public ::testing::Test {
 protected:
  // The spatial index is switched off before boot, the harness boots headless with the built
  // image, and the frame limit is lifted; each test gets a fresh path from Path_Add.
  void SetUp() override {
    g_Options.spatialIndex = false;
    h.Boot("-headless", Room());
    g_Frame.frameLimit = false;
    ASSERT_TRUE(Run_Room);
    wall = InstanceById(kWall);
    m = InstanceById(kMover);
    child = InstanceById(kChild);
    bare = InstanceById(kBare);
    ASSERT_TRUE(wall && m && child && bare);
    path = Path_Add();
  }
  void TearDown() override {
    RValue_Release(&result);
    h.EndPass();
  }

  // Calls the built-in as compiled code does, with the mover as self.
  const RValue& Call(const char* name, std::initializer_list<double> list, CInstance* other = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name << " is not registered";
    std::vector<RValue> values;
    for (double d : list) values.push_back(RValue_Real(d));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue_Release(&result);
    RValue_SetReal(&result, 777);  // the bridge must clear whatever was there
    if (id >= 0) Builtin_Call(m, other, &result, int32_t(values.size()), id, pointers.data());
    return result;
  }
  // Fails the test when the result is not a real and returns -12345 then.
  double Real(const char* name, std::initializer_list<double> list, CInstance* other = nullptr) {
    const RValue& r = Call(name, list, other);
    EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_REAL)) << name;
    return RValue_Kind(&r) == VALUE_REAL ? r.val : -12345;
  }
  void Put(float x, float y) { m->SetPosition(x, y); }

  // Declared before h, so it is constructed before the harness and destroyed after it.
  SpriteWorld sprites;
  RunnerHarness h;
  RValue result = RValue_Real(0);
  CInstance* wall = nullptr;
  CInstance* m = nullptr;
  CInstance* child = nullptr;
  CInstance* bare = nullptr;
  int32_t path = -1;
};

// Pins registered argument counts, checks that move_bounce and move_bounce_solid are two ids
// sharing one handler, and that ids rise from move_random through mp_linear_step to place_free.
TEST_F(MotionBuiltins, RegisteredWithTheirArgumentCounts) {
  const struct {
    const char* name;
    int32_t argc;
  } cases[] = {{"move_random", 2},         {"place_snapped", 2},       {"move_contact", 1},
               {"move_contact_solid", 2},  {"move_outside_all", 2},    {"move_bounce_all", 1},
               {"move_wrap", 3},           {"distance_to_object", 1},  {"path_start", 4},
               {"path_end", 0},            {"collision_point", 5},     {"collision_rectangle", 7},
               {"collision_circle", 6},    {"place_meeting", 3},       {"position_meeting", 3},
               {"rectangle_in_triangle", 10}, {"mp_linear_step", 4},   {"mp_potential_path", 6},
               {"mp_grid_create", 6},      {"mp_grid_path", 7},        {"mp_grid_add_instances", 3}};
  for (const auto& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id)) << c.name;
    EXPECT_EQ(Function_Record(id)->argc, c.argc) << c.name;
  }
  // One handler under two names, as two records.
  int32_t bounce = -1, bounceSolid = -1;
  ASSERT_TRUE(Function_FindId("move_bounce", &bounce));
  ASSERT_TRUE(Function_FindId("move_bounce_solid", &bounceSolid));
  EXPECT_NE(bounce, bounceSolid);
  EXPECT_EQ(Function_Handler(bounce), Function_Handler(bounceSolid));
  // The family comes first among the game built-ins: motion, planning, collision.
  int32_t motion = -1, planning = -1, collision = -1;
  ASSERT_TRUE(Function_FindId("move_random", &motion));
  ASSERT_TRUE(Function_FindId("mp_linear_step", &planning));
  ASSERT_TRUE(Function_FindId("place_free", &collision));
  EXPECT_LT(motion, planning);
  EXPECT_LT(planning, collision);
}

TEST_F(MotionBuiltins, SnapWrapAndMotion) {
  EXPECT_EQ(Real("place_snapped", {0, 0}), 1);
  Put(32.0005f, 48);
  EXPECT_EQ(Real("place_snapped", {16, 16}), 1);  // below the tolerance
  Put(33, 48);
  EXPECT_EQ(Real("place_snapped", {16, 16}), 0);
  // A grid size of 0 skips that axis: x 33 is off the 16 grid, but only y 48 is checked.
  EXPECT_EQ(Real("place_snapped", {0, 16}), 1);
  // move_snap returns undefined; it rounds x 33 to 32 on the 8 grid and leaves y alone.
  EXPECT_EQ(RValue_Kind(&Call("move_snap", {8, 0})), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(m->x, 32.0f);

  const struct {
    float x, expected;
  } wraps[] = {{-1, 639}, {641, 1}, {320, 320}, {0, 0}, {640, 640}};
  for (const auto& w : wraps) {
    Put(w.x, 48);
    Call("move_wrap", {1, 0, 0});
    EXPECT_EQ(m->x, w.expected) << w.x;
  }
  Put(-5, -5);
  Call("move_wrap", {0, 1, 2});  // only y, with a margin
  EXPECT_EQ(m->x, -5.0f);
  // y -5 lies beyond the margin of 2 and becomes -5 + 480 + 4, the room height plus twice the
  // margin.
  EXPECT_EQ(m->y, 480.0f - 5 + 4);

  // Direction 90 points up, so speed 3 gives vspeed -3.
  Call("motion_set", {90, 3});
  EXPECT_FLOAT_EQ(m->vspeed, -3.0f);
  EXPECT_NEAR(m->hspeed, 0.0f, 1e-5);
  // Adding 4 to the right gives hspeed 4 and a speed of 5 from the 3 and 4 components.
  Call("motion_add", {0, 4});
  EXPECT_FLOAT_EQ(m->hspeed, 4.0f);
  EXPECT_FLOAT_EQ(m->speed, 5.0f);
  Put(16, 26);
  Call("move_towards_point", {16, 126, -2});  // away from the point
  EXPECT_FLOAT_EQ(m->vspeed, -2.0f);
}

TEST_F(MotionBuiltins, ContactAndOutside) {
  // Moving right, the 8-wide mover stops at 92, where its right edge meets the wall's left edge at
  // 100.
  Call("move_contact_solid", {0, 0});  // up to 1000 pixels
  EXPECT_EQ(m->x, 92.0f);
  Put(0, 4);
  Call("move_contact", {0});  // free: moves to contact
  EXPECT_EQ(m->x, 92.0f);
  Put(101, 4);
  Call("move_contact", {180});  // inside the wall: moves out of it
  EXPECT_EQ(m->x, 92.0f);
  Put(101, 4);
  // At most 2 pixels to the left, so 101 goes to 99, still inside the wall.
  Call("move_outside_solid", {180, 2});
  EXPECT_EQ(m->x, 99.0f);
  // The box 195 to 202 overlaps the child's box from 200.
  Put(195, 195);
  Call("move_outside_solid", {180, 20});  // the child is not solid
  EXPECT_EQ(m->x, 195.0f);
  Call("move_outside_all", {180, 20});
  // 192 + 8 reaches the child's left edge at 200.
  EXPECT_EQ(m->x, 192.0f);
  // With hspeed 6 from 88, the next position 94 would overlap the wall, so move_bounce reverses
  // hspeed.
  Put(88, 4);
  Call("motion_set", {0, 6});
  Call("move_bounce", {0});
  EXPECT_EQ(m->hspeed, -6.0f);
}

// With snap 32, each of fifty random moves must land on multiples of 32, keep the 8 by 8 box in
// the room and stay off the wall's box.
TEST_F(MotionBuiltins, MoveRandomKeepsTheBoxInsideAndSnapsDown) {
  for (int n = 0; n < 50; ++n) {
    Call("move_random", {32, 32});
    EXPECT_EQ(std::fmod(m->x, 32.0f), 0.0f);
    EXPECT_EQ(std::fmod(m->y, 32.0f), 0.0f);
    EXPECT_GE(m->x, 0.0f);
    EXPECT_LE(m->x + 8, 640.0f);
    EXPECT_LE(m->y + 8, 480.0f);
    EXPECT_TRUE(m->x + 8 <= 100 || m->x >= 116 || m->y >= 16) << "on the wall at " << m->x << "," << m->y;
  }
  // A wall that fills the room: every try fails and the mover stays.
  wall->SetPosition(0, 0);
  wall->SetImageXScale(50);
  wall->SetImageYScale(40);
  Put(3, 7);
  Call("move_random", {0, 0});
  EXPECT_EQ(m->x, 3.0f);
  EXPECT_EQ(m->y, 7.0f);
}

TEST_F(MotionBuiltins, DistancesFromTheBoundingBox) {
  Put(0, 50);  // box 0..7 x 50..57
  EXPECT_EQ(Real("distance_to_point", {4, 53}), 0);
  // From x 10 to the box's right edge 7 is 3; (-3, 61) is 3 and 4 away, giving 5.
  EXPECT_EQ(Real("distance_to_point", {10, 50}), 3);
  EXPECT_EQ(Real("distance_to_point", {-3, 61}), 5);
  // -1 gives 1000000, as do a missing id and a deactivated instance below.
  EXPECT_EQ(Real("distance_to_object", {-1}), 1000000);
  Put(0, 4);
  // From box 0..7 x 4..11 to the wall the gap is 100 - 7 = 93 horizontally and none vertically.
  EXPECT_EQ(Real("distance_to_object", {kWall}), 93);
  EXPECT_EQ(Real("distance_to_object", {OBJ_WALL}), 93);  // nearer than the child
  // The child starts at 200 on both axes: 200 - 7 = 193 and 200 - 11 = 189.
  EXPECT_NEAR(Real("distance_to_object", {OBJ_CHILD}), std::sqrt(193.0 * 193 + 189.0 * 189), 1e-3);
  // -2 measures to the other instance passed in, here the wall.
  EXPECT_EQ(Real("distance_to_object", {-2}, wall), 93);
  EXPECT_EQ(Real("distance_to_object", {123456}), 1000000);
  child->deactivated = 1;
  EXPECT_EQ(Real("distance_to_object", {OBJ_CHILD}), 1000000);
  child->deactivated = 0;
}

TEST_F(MotionBuiltins, PathStartAndEnd) {
  Path_Data(path)->AddPoint(0, 4, 100);
  Path_Data(path)->AddPoint(50, 4, 100);
  Call("path_end", {});  // no path: nothing changes
  EXPECT_EQ(m->path_index, -1);
  // path_start returns undefined and sets the mover's path index and a speed of 3.
  EXPECT_EQ(RValue_Kind(&Call("path_start", {double(path), 3, 0, 1})), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(m->path_index, path);
  EXPECT_EQ(m->path_speed, 3.0f);
  Call("path_end", {});
  EXPECT_EQ(m->path_index, -1);
  // A missing path leaves the mover off any path.
  Call("path_start", {9999, 3, 0, 1});
  EXPECT_EQ(m->path_index, -1);
}

// collision_point takes x, y, an object and two flags, the last being not-me; the other shapes
// take their geometry and then the same three. -3 searches all instances.
TEST_F(MotionBuiltins, CollisionSearchesReturnIdsOrNoone) {
  EXPECT_EQ(Real("collision_point", {105, 5, -3, 1, 0}), kWall);
  // Searching by OBJ_WALL also finds the child.
  EXPECT_EQ(Real("collision_point", {205, 205, OBJ_WALL, 1, 0}), kChild);
  EXPECT_EQ(Real("collision_point", {300, 300, -3, 1, 0}), kNoone);
  EXPECT_EQ(Real("collision_rectangle", {90, 10, 101, 50, -3, 0, 0}), kWall);
  EXPECT_EQ(Real("collision_rectangle", {0, 0, 4, 4, OBJ_MOVER, 1, 1}), kNoone);  // never the caller
  EXPECT_EQ(Real("collision_rectangle", {0, 0, 4, 4, OBJ_MOVER, 1, 0}), kMover);
  // The line y = 30 - 0.2x runs from y 10 to 7 over x 100 to 115, inside the wall.
  EXPECT_EQ(Real("collision_line", {0, 30, 300, -30, -3, 0, 0}), kWall);
  EXPECT_EQ(Real("collision_ellipse", {90, 10, 130, 50, -3, 0, 0}), kWall);
  // The circle's top point (110, 15) lies on the wall's bottom row.
  EXPECT_EQ(Real("collision_circle", {110, 20, 5, -3, 0, 0}), kWall);
  // This circle spans 125 to 135 by 35 to 45, clear of the wall.
  EXPECT_EQ(Real("collision_circle", {130, 40, 5, -3, 0, 0}), kNoone);
  // With the wall as other, each of -1, -2 and -4 yields noone for a line across the room.
  for (double special : {-1.0, -2.0, -4.0})
    EXPECT_EQ(Real("collision_line", {0, 0, 640, 480, special, 0, 0}, wall), kNoone) << special;
  // No sprite and no mask: no point meets it, its one-pixel box meets a rectangle.
  EXPECT_EQ(Real("collision_point", {50, 150, kBare, 0, 0}), kNoone);
  EXPECT_EQ(Real("collision_rectangle", {45, 145, 55, 155, -3, 0, 0}), kBare);
  // Deactivated instances are never found.
  wall->deactivated = 1;
  EXPECT_EQ(Real("collision_point", {105, 5, -3, 1, 0}), kNoone);
  wall->deactivated = 0;
}

TEST_F(MotionBuiltins, PlacementTests) {
  // With the mover solid, place_free must still ignore the caller itself.
  m->solid = true;
  EXPECT_EQ(Real("place_free", {0, 4}), 1);  // the caller itself does not count
  // At 95 the box 95..102 overlaps the wall from 100.
  EXPECT_EQ(Real("place_free", {95, 4}), 0);
  EXPECT_EQ(Real("place_free", {195, 195}), 1);  // the child is not solid
  // place_empty counts any instance, so the child blocks.
  EXPECT_EQ(Real("place_empty", {195, 195}), 0);
  EXPECT_EQ(Real("place_empty", {50, 50}), 1);
  EXPECT_EQ(Real("place_meeting", {95, 4, OBJ_WALL}), 1);
  // -1 is the caller, which does not meet itself.
  EXPECT_EQ(Real("place_meeting", {95, 4, -1}), 0);
  // -2 is the other instance: the wall meets, the child does not, and -4 meets nothing.
  EXPECT_EQ(Real("place_meeting", {95, 4, -2}, wall), 1);
  EXPECT_EQ(Real("place_meeting", {95, 4, -2}, child), 0);
  EXPECT_EQ(Real("place_meeting", {95, 4, -4}, wall), 0);
  // The placement tests leave the mover where it was.
  EXPECT_EQ(m->x, 0.0f);
  EXPECT_EQ(m->y, 4.0f);

  const RValue& meet = Call("position_meeting", {105, 5, -3});
  // position_meeting returns a bool kind, so it is read through Call.
  EXPECT_EQ(RValue_Kind(&meet), uint32_t(VALUE_BOOL));
  EXPECT_EQ(meet.val, 1.0);
  EXPECT_EQ(Call("position_meeting", {105, 5, -2}, child).val, 0.0);
  // The mover's own box contains (2, 6).
  EXPECT_EQ(Call("position_meeting", {2, 6, -1}).val, 1.0);
  EXPECT_EQ(Real("position_empty", {105, 5}), 0);
  EXPECT_EQ(Real("position_empty", {50, 150}), 1);  // only the instance without a sprite
}

// Called with no self. For rectangle_in_*, 0 is no overlap, 1 the first shape wholly inside the
// second and 2 a partial overlap; a rectangle around the whole second shape gives 2 for a
// rectangle or circle but 0 for the triangle.
TEST_F(MotionBuiltins, PointAndRectangleGeometry) {
  const struct {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},  // corners not reordered
      {"point_in_triangle", {1, 1, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // on the second-to-third edge
      {"point_in_triangle", {20, 1, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},  // a flat triangle holds nothing
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
      {"rectangle_in_rectangle", {10, 10, 0, 0, 0, 0, 20, 20}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},  // one shared edge
      {"rectangle_in_rectangle", {0, 0, 30, 30, 5, 5, 20, 20}, 2},
      {"rectangle_in_rectangle", {0, 0, 9, 9, 10, 10, 20, 20}, 0},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {-100, -100, 100, 100, 0, 0, 10, 0, 0, 10}, 0},  // triangle inside
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {-100, -100, 100, 100, 0, 0, 5}, 2},  // contains the circle
      {"rectangle_in_circle", {4, -1, 10, 1, 0, 0, 5}, 2},
      {"rectangle_in_circle", {6, 6, 10, 10, 0, 0, 5}, 0},
  };
  for (const auto& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id)) << c.name;
    std::vector<RValue> values;
    for (double d : c.args) values.push_back(RValue_Real(d));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_Call(nullptr, nullptr, &result, int32_t(values.size()), id, pointers.data());
    ASSERT_EQ(RValue_Kind(&result), uint32_t(VALUE_REAL)) << c.name;
    // The case number is the element's offset in the array.
    EXPECT_EQ(result.val, c.expected) << c.name << " case " << (&c - cases);
  }
}

TEST_F(MotionBuiltins, PlanningStepsAndPaths) {
  Put(90, 4);
  // The goal at 95 is within one step of 10, but the box there would overlap the wall from 100, so
  // 1 comes back and the mover stays at 90.
  EXPECT_EQ(Real("mp_linear_step", {95, 4, 10, 0}), 1);  // goal within the step but occupied
  EXPECT_EQ(m->x, 90.0f);
  Put(0, 50);
  // A step of 10 toward 30 moves to 10 and returns 0.
  EXPECT_EQ(Real("mp_linear_step", {30, 50, 10, 0}), 0);
  EXPECT_EQ(m->x, 10.0f);
  // A step of 30 reaches 30 with the wall out of the way.
  EXPECT_EQ(Real("mp_linear_step_object", {30, 50, 30, OBJ_WALL}), 1);
  EXPECT_EQ(m->x, 30.0f);
  Put(0, 50);
  // From 0 to 35 in steps of 10 the path gets points at 0, 10, 20, 30 and 35.
  EXPECT_EQ(Real("mp_linear_path", {double(path), 35, 50, 10, 0}), 1);
  EXPECT_EQ(Path_Data(path)->GetNumberOfPoints(), 5);
  EXPECT_EQ(m->x, 0.0f);  // put back
  EXPECT_EQ(Real("mp_potential_path", {double(path), 35, 50, 10, 0.5, 0}), 0);  // factor below 1
  EXPECT_EQ(Real("mp_potential_path_object", {double(path), 35, 50, 10, 2, OBJ_WALL}), 1);
  Put(0, 50);
  // The goal at 300 is not reached in one step, but the mover moves right.
  EXPECT_EQ(Real("mp_potential_step", {300, 50, 10, 0}), 0);
  EXPECT_GT(m->x, 0.0f);
  // Its effect is not checked.
  Call("mp_potential_settings", {30, 10, 3, 1});
}

TEST_F(MotionBuiltins, PlanningPathOfAMissingPathIsReportedAndUndefined) {
  const struct {
    const char* name;
    std::initializer_list<double> args;
  } cases[] = {{"mp_linear_path", {9999, 35, 50, 10, 0}},
               {"mp_linear_path_object", {9999, 35, 50, 10, OBJ_WALL}},
               {"mp_potential_path", {-1, 35, 50, 10, 2, 0}},
               {"mp_potential_path_object", {-1, 35, 50, 10, 2, OBJ_WALL}},
               {"mp_grid_path", {0, 9999, 0, 0, 10, 10, 0}}};
  for (const auto& c : cases) {
    // The marker means an older message cannot satisfy the search.
    ShowErrorMessage("marker", false);
    EXPECT_EQ(RValue_Kind(&Call(c.name, c.args)), uint32_t(VALUE_UNDEFINED)) << c.name;
    EXPECT_NE(std::string(ErrorState_LastError()).find("Trying to assign to a non-existing path."),
              std::string::npos)
        << c.name;
  }
  // None of these calls moves the mover.
  EXPECT_EQ(m->x, 0.0f);
}

// Text arguments: converted where the number is read as a double or an
// integer, refused (fatally, naming the built-in) where it is read as a float.
TEST_F(MotionBuiltins, ArgumentKindsFollowTheirGetters) {
  // Like Call but with texts; each value is set undefined before its string is stored, and the
  // copies are released after the call.
  auto callWithTexts = [&](const char* name, std::vector<const char*> texts) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> values(texts.size());
    std::vector<RValue*> pointers;
    for (size_t n = 0; n < texts.size(); ++n) {
      RValue_SetUndefined(&values[n]);
      RValue_SetString(&values[n], texts[n]);
      pointers.push_back(&values[n]);
    }
    Builtin_Call(m, nullptr, &result, int32_t(values.size()), id, pointers.data());
    for (RValue& v : values) RValue_Release(&v);
    return RValue_Kind(&result) == VALUE_REAL ? result.val : -12345;
  };
  Put(32, 48);
  EXPECT_EQ(callWithTexts("place_snapped", {"16", "16"}), 1);
  // The box 32..39 x 48..55 is 2 from x 30, and y 50 lies within it.
  EXPECT_EQ(callWithTexts("distance_to_point", {"30", "50"}), 2);
  // "77" is read as grid 77, which does not exist, so -1.
  EXPECT_EQ(callWithTexts("mp_grid_get_cell", {"77", "0", "0"}), -1);

  g_ErrorState.exitGamePending = true;  // the fatal report returns instead of ending the process
  callWithTexts("collision_point", {"1", "1", "-3", "0", "0"});
  // The message is copied before ErrorState_Reset.
  const std::string error = ErrorState_LastError();
  ErrorState_Reset();
  EXPECT_NE(error.find("collision_point argument 1 incorrect type (string) expecting a Number (KWGF)"),
            std::string::npos)
      << error;
}

TEST_F(MotionBuiltins, GridsThroughTheBuiltins) {
  // A grid at (0, 0) of 8 by 6 cells of 16 pixels covers 128 by 96.
  const double g = Real("mp_grid_create", {0, 0, 8, 6, 16, 16});
  ASSERT_GE(g, 0);
  // Corners in either order block the same cells.
  Call("mp_grid_add_rectangle", {g, 40, 40, 20, 20});
  std::vector<double> first;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 6; ++j) first.push_back(Real("mp_grid_get_cell", {g, double(i), double(j)}));
  Call("mp_grid_clear_all", {g});
  Call("mp_grid_add_rectangle", {g, 20, 20, 40, 40});
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(Real("mp_grid_get_cell", {g, double(i), double(j)}), first[size_t(i * 6 + j)]) << i << "," << j;
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 1, 1}), -1);
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 3, 3}), 0);
  // Outside the 8 columns gives -1, the same as a blocked cell or a missing grid.
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 8, 0}), -1);  // outside
  EXPECT_EQ(Real("mp_grid_get_cell", {g + 50, 0, 0}), -1);  // no such grid
  Call("mp_grid_clear_cell", {g, 1, 1});
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 1, 1}), 0);
  Call("mp_grid_add_cell", {g, 3, 3});
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 3, 3}), -1);
  // 127 by 95 reaches every cell.
  Call("mp_grid_clear_rectangle", {g, 0, 0, 127, 95});
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 3, 3}), 0);

  // The mover at (0, 4) covers cell (0, 0) only.
  Call("mp_grid_add_instances", {g, OBJ_MOVER, 0});
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 0, 0}), -1);
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 0, 1}), 0);
  Call("mp_grid_clear_all", {g});

  // A wall down column 2 with a gap in the last row.
  for (int j = 0; j < 5; ++j) Call("mp_grid_add_cell", {g, 2, double(j)});
  // Start (8, 8) and goal (56, 8) are the centres of cells (0, 0) and (3, 0).
  EXPECT_EQ(Real("mp_grid_path", {g, double(path), 8, 8, 56, 8, 0}), 1);
  CPath* p = Path_Data(path);
  ASSERT_GE(p->GetNumberOfPoints(), 2);
  EXPECT_EQ(p->GetPoint(0).x, 8.0f);
  EXPECT_EQ(p->GetPoint(p->GetNumberOfPoints() - 1).x, 56.0f);
  bool throughGap = false;
  for (int32_t n = 0; n < p->GetNumberOfPoints(); ++n)
    throughGap |= p->GetPoint(n).x == 40.0f && p->GetPoint(n).y == 88.0f;
  EXPECT_TRUE(throughGap);
  // The search leaves no marks: every cell still reads 0 or -1.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 6; ++j) {
      const double v = Real("mp_grid_get_cell", {g, double(i), double(j)});
      EXPECT_TRUE(v == 0 || v == -1) << i << "," << j << " holds " << v;
    }
  // (40, 8) is the centre of blocked cell (2, 0).
  EXPECT_EQ(Real("mp_grid_path", {g, double(path), 8, 8, 40, 8, 0}), 0);  // goal blocked
  EXPECT_EQ(Real("mp_grid_path", {g + 50, double(path), 8, 8, 56, 8, 0}), 0);  // no such grid
  Call("mp_grid_destroy", {g});
  // Once destroyed, the grid's cells read -1 like a missing grid.
  EXPECT_EQ(Real("mp_grid_get_cell", {g, 3, 3}), -1);
  Call("mp_grid_draw", {g});  // destroyed: nothing to draw
}

}  // namespace
