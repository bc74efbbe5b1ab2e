// Collision queries, placement tests, movement commands and motion planners
// in a small room: a solid wall, a mover and a child of the wall's object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/game_descriptor.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "world/motion_fixture.h"
#include "support/runner_harness.h"
#include "world/collision/collision.h"
#include "world/collision/commands_collision.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"
#include "world/runner/runner_globals.h"
#include "world/collision/spatial_index.h"

using namespace motion_test;

namespace {

enum Object { OBJ_WALL, OBJ_MOVER, OBJ_CHILD };
constexpr int32_t kWall = 100001, kMover = 100002, kChild = 100003;

// Builds the image for the test room: a solid wall at (100,0), the mover at (0,4) and a non-solid
// child of the wall's object at (200,200). The expected coordinates in the tests follow from these
// positions and the mask sizes noted on the sprites.
std::vector<uint8_t> Room(bool tree) {
  content::Game g;
  g.header.gameName = "Commands";
  g.header.lastInstanceId = 100010;
  // With the parameter true, a flag bit goes into the options. The first test expects
  // g_Options.spatialIndex to equal the parameter after boot, so each test runs once with the list
  // walk and once with the tree.
  if (tree) g.options.flags |= 0x4000000;
  content::Object wall, mover, child;
  wall.name = "obj_wall";
  wall.sprite = 0;  // 16x16 box mask
  wall.solid = true;
  mover.name = "obj_mover";
  mover.sprite = 2;  // 8x8
  child.name = "obj_child";
  child.sprite = 0;
  child.parent = OBJ_WALL;
  g.objects = {wall, mover, child};
  content::Room r;
  r.name = "rm_commands";
  r.width = 320;
  r.height = 240;
  auto add = [&](int32_t x, int32_t y, int32_t object, int32_t id) {
    content::RoomInstance i;
    i.x = x, i.y = y, i.object = object, i.id = id;
    r.instances.push_back(i);
  };
  add(100, 0, OBJ_WALL, kWall);
  add(0, 4, OBJ_MOVER, kMover);
  add(200, 200, OBJ_CHILD, kChild);
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  // EXPECT rather than ASSERT, because the function must return a value; a failed build is
  // reported here and then trips the assertions in SetUp.
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

// Parameterised on bool. The suite is instantiated with Bool() at the end, giving a list run and a
// tree run of every test.
class Commands : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Cleared before boot so that only the image's flag decides the option, and cleared again in
    // TearDown so a tree run does not carry over into the next test.
    g_Options.spatialIndex = false;
    h.Boot("-headless", Room(GetParam()));
    g_Frame.frameLimit = false;
    ASSERT_TRUE(Run_Room);
    wall = InstanceById(kWall);
    m = InstanceById(kMover);
    child = InstanceById(kChild);
    ASSERT_TRUE(wall && m && child);
    // An empty path for the planners to write into; path holds its index.
    path = Path_Add();
  }
  void TearDown() override {
    h.EndPass();
    g_Options.spatialIndex = false;
  }
  // Sets the previous position to the new one, so commands that look at motion see none left over
  // from earlier placements.
  void Put(float x, float y) {
    m->SetPosition(x, y);
    m->xprevious = x;
    m->yprevious = y;
  }
  SpriteWorld sprites;
  RunnerHarness h;
  CInstance* wall = nullptr;
  CInstance* m = nullptr;
  CInstance* child = nullptr;
  int32_t path = -1;
};

TEST_P(Commands, QueriesFindTheFirstInstanceOfTheTarget) {
  EXPECT_EQ(g_Options.spatialIndex, GetParam());
  EXPECT_EQ(Command_CollisionPoint(m, 105, 5, -3, true, false), wall);
  EXPECT_EQ(Command_CollisionPoint(m, 205, 205, OBJ_WALL, true, false), child);  // descendants count
  EXPECT_EQ(Command_CollisionPoint(m, 205, 205, OBJ_MOVER, true, false), nullptr);
  // The rectangle 90..101 reaches the wall's left edge. The wall's instance id finds it, while the
  // child's id does not, since the child stands at (200,200).
  EXPECT_EQ(Command_CollisionRectangle(m, 90, 10, 101, 50, -3, false, false), wall);
  EXPECT_EQ(Command_CollisionRectangle(m, 90, 10, 101, 50, kWall, false, false), wall);
  EXPECT_EQ(Command_CollisionRectangle(m, 90, 10, 101, 50, kChild, false, false), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(m, 0, 0, 4, 4, -3, false, true), nullptr);  // notme
  // Without notme, the mover itself at (0,4) lies inside the 0..4 square.
  EXPECT_EQ(Command_CollisionRectangle(m, 0, 0, 4, 4, -3, false, false), m);
  // The line y = 30 - 0.2x passes y 10 at x 100, inside the wall.
  EXPECT_EQ(Command_CollisionLine(m, 0, 30, 300, -30, -3, false, false), wall);
  EXPECT_EQ(Command_CollisionLine(m, 300, 240, 150, 190, OBJ_WALL, false, false), child);
  // y 100 lies below the wall and the mover and above the child, so nothing is met.
  EXPECT_EQ(Command_CollisionLine(m, 0, 100, 300, 100, -3, false, false), nullptr);
  // The ellipse's bounding rectangle starts at (114,14), but the curve leaves that corner, so no
  // hit is expected. The one spanning 90..130 covers the wall's side.
  EXPECT_EQ(Command_CollisionEllipse(m, 114, 14, 150, 50, -3, false, false), nullptr);
  EXPECT_EQ(Command_CollisionEllipse(m, 90, 10, 130, 50, -3, false, false), wall);
  // None of these values finds anything, even with a rectangle over the whole room.
  for (int32_t bad : {-1, -2, -4, 99999, 123456})
    EXPECT_EQ(Command_CollisionRectangle(m, 0, 0, 320, 240, bad, false, false), nullptr) << bad;
}

TEST_P(Commands, PlacementTestsPutSelfBack) {
  EXPECT_TRUE(Command_PlaceFree(m, 50, 50));
  // At x 95 the 8-wide mover reaches into the wall from x 100.
  EXPECT_FALSE(Command_PlaceFree(m, 95, 4));
  // Place empty counts any instance, so the non-solid child blocks it, while place free does not.
  EXPECT_FALSE(Command_PlaceEmpty(m, 195, 195));
  EXPECT_TRUE(Command_PlaceFree(m, 195, 195));  // the child is not solid
  EXPECT_EQ(Command_InstancePlace(m, 95, 4, -3), wall);
  EXPECT_EQ(Command_InstancePlace(m, 95, 4, OBJ_WALL), wall);
  EXPECT_EQ(Command_InstancePlace(m, 95, 4, -1), nullptr);
  EXPECT_EQ(Command_InstancePlace(m, 0, 4, kMover), nullptr);  // self never meets itself
  EXPECT_TRUE(Command_PlaceMeeting(m, kChild, 195, 195));
  // Every placement test moves the mover to the asked spot and back, so it still stands at (0,4).
  EXPECT_EQ(m->x, 0.0f);
  EXPECT_EQ(m->y, 4.0f);
}

TEST_P(Commands, MoveContactAndOutside) {
  // Direction 0 with a limit of 10 in free space moves the full 10 pixels.
  Command_MoveContact(m, 0, 10, false);
  EXPECT_EQ(m->x, 10.0f);
  Command_MoveContact(m, 0, 0, false);  // up to 1000 pixels
  // It stops at 92, where the 8-wide mover ends just before the wall at 100.
  EXPECT_EQ(m->x, 92.0f);
  Put(95, 4);
  Command_MoveContact(m, 0, -1, false);  // blocked: no move at all
  EXPECT_EQ(m->x, 95.0f);
  // From 95, moving left by at most 20 stops at the first free spot, 92, and reports success.
  EXPECT_TRUE(Command_MoveOutside(m, 180, 20, false));
  EXPECT_EQ(m->x, 92.0f);
  Put(101, 4);
  // From 101 a limit of 2 only reaches 99, which still overlaps. The result is false, but the move
  // is kept.
  EXPECT_FALSE(Command_MoveOutside(m, 180, 2, false));
  EXPECT_EQ(m->x, 99.0f);
}

TEST_P(Commands, BounceIntoACorner) {
  // The sides are free, only the diagonal meets the wall's corner.
  Put(90, 20);
  m->SetHSpeed(4);
  m->SetVSpeed(-8);
  Command_MoveBounce(m, false, false);
  EXPECT_EQ(m->hspeed, -4.0f);
  EXPECT_EQ(m->vspeed, 8.0f);
  // Straight into the wall: only hspeed turns.
  Put(90, 4);
  m->SetHSpeed(4);
  m->SetVSpeed(0);
  Command_MoveBounce(m, false, false);
  EXPECT_EQ(m->hspeed, -4.0f);
  // The advanced bounce off a vertical wall comes back the other way.
  Put(88, 4);
  m->SetDirection(0);
  m->SetSpeed(6);
  Command_MoveBounce(m, true, false);
  EXPECT_GT(m->direction, 90.0f);
  EXPECT_LT(m->direction, 270.0f);
  // Nothing near: nothing changes.
  Put(50, 100);
  m->SetDirection(30);
  Command_MoveBounce(m, true, false);
  EXPECT_FLOAT_EQ(m->direction, 30.0f);
}

TEST_P(Commands, SnapTowardsWrapAndDirection) {
  Put(13, 26);
  // Snapping to 8 horizontally rounds 13 to 16; a vertical size of 0 leaves y at 26.
  Command_MoveSnap(m, 8, 0);
  EXPECT_EQ(m->x, 16.0f);
  EXPECT_EQ(m->y, 26.0f);
  // The target lies straight down, and y grows downward, so vspeed is +3 and direction is 270.
  Command_MoveTowardsPoint(m, 16, 126, 3);
  EXPECT_EQ(m->vspeed, 3.0f);
  EXPECT_EQ(m->direction, 270.0f);
  Put(-2, 50);
  m->SetHSpeed(-1);
  Command_MoveWrap(m, true, false);
  // Leaving the left edge at -2 while moving left gives 320 - 2 + 8 = 326: the room's width plus
  // the 8-wide sprite's width.
  EXPECT_EQ(m->x, 320.0f - 2 + 8);
  struct Case {
    float x1, y1, x2, y2, degrees;
  } cases[] = {{0, 0, 0, 0, 0}, {0, 0, 1, -1, 45}, {0, 0, 0, 5, 270}, {0, 0, -3, 0, 180}, {0, 0, 1, 1, 315}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Command_PointDirection(c.x1, c.y1, c.x2, c.y2), c.degrees) << c.x2 << "," << c.y2;
}

TEST_P(Commands, LinearPlanners) {
  Put(90, 4);
  // The goal is one step away but blocked: reached, and no move.
  EXPECT_TRUE(Command_MpLinearStep(m, 95, 4, 10, -3, false));
  EXPECT_EQ(m->x, 90.0f);
  Put(0, 50);
  // In free space, one step of 10 towards (30,50) lands on 10; the goal is not reached yet, so the
  // result is false.
  EXPECT_FALSE(Command_MpLinearStep(m, 30, 50, 10, -3, false));
  EXPECT_EQ(m->x, 10.0f);
  // The straight walk from (10,50) in steps of 10 records 10, 20, 30 and then the goal 35: four
  // points.
  ASSERT_TRUE(Command_MpLinearPath(m, path, 35, 50, 10, -3, false));
  CPath* p = Path_Data(path);
  ASSERT_EQ(p->GetNumberOfPoints(), 4);
  EXPECT_EQ(p->GetPoint(2).x, 30.0f);
  EXPECT_EQ(p->GetPoint(3).x, 35.0f);
  EXPECT_EQ(m->x, 10.0f);  // the planner only looks
  Put(0, 4);
  // From (0,4) the straight line to 150 runs through the wall, so it fails.
  EXPECT_FALSE(Command_MpLinearPath(m, path, 150, 4, 10, -3, false));
  EXPECT_FALSE(Command_MpLinearPath(m, 99, 50, 4, 10, -3, false));
  EXPECT_FALSE(Command_MpLinearPath(m, path, 50, 4, 0, -3, false));
  // None of the failed calls moved the mover.
  EXPECT_EQ(m->x, 0.0f);
}

TEST_P(Commands, PotentialPlannersGoRoundTheWall) {
  Put(60, 4);
  // With the wall between start and goal, the potential planner still succeeds, and its path ends
  // exactly at the goal.
  ASSERT_TRUE(Command_MpPotentialPath(m, path, 150, 4, 4, 4, -3, false));
  CPath* p = Path_Data(path);
  ASSERT_GT(p->GetNumberOfPoints(), 2);
  EXPECT_EQ(p->GetPoint(p->GetNumberOfPoints() - 1).x, 150.0f);
  // Every point of the path is free for the mover.
  for (int32_t k = 0; k < p->GetNumberOfPoints(); ++k)
    EXPECT_TRUE(Command_PlaceFree(m, p->GetPoint(k).x, p->GetPoint(k).y)) << k;
  EXPECT_EQ(m->x, 60.0f);
  EXPECT_FALSE(Command_MpPotentialPath(m, path, 150, 4, 4, 0.5f, -3, false));
  // Boxed in with a small factor: the search gives up.
  EXPECT_FALSE(Command_MpPotentialPath(m, path, 150, 4, 4, 1, -3, false));
  Command_MpPotentialSettings(0, -5, 0, false);  // stored as at least 1
  Put(0, 100);
  m->SetDirection(0);
  // In free space, one step of 4 from x 0 lands on 4; the goal at 50 is not reached.
  EXPECT_FALSE(Command_MpPotentialStep(m, 50, 100, 4, -3, false));
  EXPECT_EQ(m->x, 4.0f);
  // The settings outlive the test, so they are set again here before it ends.
  Command_MpPotentialSettings(30, 10, 3, true);
}

TEST_P(Commands, ManyDestructionsRebuildTheTreeWithTheSameAnswers) {
  std::vector<CInstance*> made;
  // 300 movers on a 20-wide grid with 15-pixel spacing: instance k stands at (k%20*15, k/20*15).
  for (int32_t k = 0; k < 300; ++k) made.push_back(Command_CreateInstance(OBJ_MOVER, float(k % 20) * 15, float(k / 20) * 15));
  for (int32_t k = 0; k < 260; ++k) Command_DestroyInstance(made[size_t(k)]);
  // Removes the instances marked by the destroy calls; the collision pass that follows runs with
  // the remaining instances.
  Run_Room->RemoveMarkedInstances();
  HandleCollision();
  if (GetParam()) {
    ASSERT_TRUE(Collision_Tree());
    // 40 survivors plus the room's three instances: the tree must hold exactly the active list.
    EXPECT_EQ(Collision_Tree()->Count(), Run_Room->active.count);
  }
  // The survivors are found where they stand, the destroyed nowhere.
  for (int32_t k = 255; k < 300; ++k) {
    // One pixel inside each instance's corner. k 255..259 are destroyed instances and must not be
    // found.
    const float x = float(k % 20) * 15 + 1, y = float(k / 20) * 15 + 1;
    CInstance* found = Command_CollisionRectangle(nullptr, x, y, x, y, OBJ_MOVER, false, false);
    EXPECT_EQ(found, k >= 260 ? made[size_t(k)] : nullptr) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(ListAndTree, Commands, ::testing::Bool());

}  // namespace
