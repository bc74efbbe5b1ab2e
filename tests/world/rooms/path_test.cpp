// Paths: the computed polyline, positions along it, the table, and path
// following with its end actions.
#include <gtest/gtest.h>

#include <cmath>

#include "world/motion_fixture.h"
#include "world/rooms/path.h"

using namespace motion_test;

namespace {

struct PathTable : ::testing::Test {
  void SetUp() override { Path_Init(); }
  void TearDown() override { Path_Free(); }
};

TEST(Path, ClosedStraightPathsReturnToTheFirstPoint) {
  CPath p;
  p.AddPoint(0, 0, 100);
  p.AddPoint(10, 0, 100);
  p.AddPoint(10, 10, 100);
  ASSERT_EQ(p.ComputedCount(), 4);
  EXPECT_EQ(p.Computed(3).x, 0.0f);
  EXPECT_EQ(p.Computed(3).y, 0.0f);
  EXPECT_FLOAT_EQ(p.GetLength(), 10 + 10 + float(std::sqrt(200.0)));
  p.SetClosed(false);
  EXPECT_EQ(p.ComputedCount(), 3);
  EXPECT_FLOAT_EQ(p.GetLength(), 20);
}

TEST(Path, SmoothPaths) {
  CPath two;
  two.SetKind(1);
  two.SetClosed(false);
  two.AddPoint(0, 0, 100);
  two.AddPoint(40, 0, 100);
  // No curve pieces: the straight segment.
  ASSERT_EQ(two.ComputedCount(), 2);
  EXPECT_FLOAT_EQ(two.GetLength(), 40);

  CPath corner;
  corner.SetKind(1);
  corner.SetClosed(false);
  corner.AddPoint(0, 0, 100);
  corner.AddPoint(100, 0, 100);
  corner.AddPoint(100, 100, 100);
  // The curve cuts the corner: shorter than the two legs, longer than the
  // chord, and its middle point lies inside the corner.
  EXPECT_LT(corner.GetLength(), 200.0f);
  EXPECT_GT(corner.GetLength(), float(std::sqrt(20000.0)));
  float x, y, s;
  corner.GetPosition(0.5f, &x, &y, &s);
  EXPECT_LT(x, 100.0f);
  EXPECT_GT(y, 0.0f);
  const int32_t fine = corner.ComputedCount();
  corner.SetPrecision(1);
  EXPECT_LT(corner.ComputedCount(), fine);
}

TEST(Path, PositionsInterpolatePointsAndSpeeds) {
  CPath p;
  p.SetClosed(false);
  EXPECT_EQ(p.SpeedPosition(0.5f), 100.0f);  // empty: the defaults
  p.AddPoint(0, 0, 100);
  p.AddPoint(20, 10, 50);
  float x, y, s;
  p.GetPosition(0.5f, &x, &y, &s);
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 5);
  EXPECT_FLOAT_EQ(s, 75);
  EXPECT_EQ(p.XPosition(-1), 0.0f);
  EXPECT_EQ(p.XPosition(2), 20.0f);
}

TEST(Path, SettersClampAndEditsIgnoreBadIndices) {
  CPath p;
  p.SetPrecision(12);
  EXPECT_EQ(p.GetPrecision(), 8);
  p.SetPrecision(-3);
  EXPECT_EQ(p.GetPrecision(), 0);
  p.SetKind(5);
  EXPECT_EQ(p.GetKind(), 0);
  p.AddPoint(1, 2, 100);
  p.InsertPoint(5, 9, 9, 100);
  p.ChangePoint(1, 9, 9, 100);
  p.DeletePoint(-1);
  EXPECT_EQ(p.GetNumberOfPoints(), 1);
  EXPECT_EQ(p.GetPoint(7).x, 0.0f);
  p.InsertPoint(0, 5, 5, 100);
  EXPECT_EQ(p.GetPoint(0).x, 5.0f);
}

TEST(Path, ReverseMirrorRotateAppend) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0, 0, 100);
  p.AddPoint(10, 0, 100);
  p.AddPoint(10, 20, 100);
  p.Reverse();
  EXPECT_EQ(p.GetPoint(0).y, 20.0f);
  EXPECT_EQ(p.GetPoint(2).x, 0.0f);
  p.MirrorX();  // about the centre x = 5
  EXPECT_EQ(p.GetPoint(2).x, 10.0f);
  p.Rotate(90);
  float cx, cy;
  p.GetCentre(&cx, &cy);
  EXPECT_NEAR(cx, 5, 1e-4);
  EXPECT_NEAR(cy, 10, 1e-4);
  p.Append(p);
  EXPECT_EQ(p.GetNumberOfPoints(), 6);
}

TEST_F(PathTable, AddDeleteDuplicateAssign) {
  const int32_t a = Path_Add();
  EXPECT_STREQ(Path_Name(a), "__newpath0");
  Path_Data(a)->AddPoint(3, 4, 100);
  const int32_t b = Path_Duplicate(a);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(Path_Data(b)->GetPoint(0).x, 3.0f);
  EXPECT_TRUE(Path_Delete(a));
  EXPECT_FALSE(Path_Delete(a));
  EXPECT_EQ(Path_Number(), 2);
  EXPECT_STREQ(Path_Name(a), "<undefined>");
  EXPECT_EQ(Path_Add(), 2);  // the emptied slot is not reused
  EXPECT_EQ(Path_Find("__newpath1"), 1);
  EXPECT_EQ(Path_Find("__newpath0"), -1);
  EXPECT_EQ(Path_Duplicate(a), -1);
  EXPECT_TRUE(Path_Assign(a, b));  // an empty target gets a new path
  EXPECT_EQ(Path_Data(a)->GetPoint(0).y, 4.0f);
  EXPECT_FALSE(Path_Assign(b, b));
  EXPECT_FALSE(Path_Assign(99, b));
  EXPECT_FALSE(Path_Assign(b, -5));
  EXPECT_EQ(Path_Data(1 << 30), nullptr);
}

class PathFollowing : public PathTable {
 protected:
  void SetUp() override {
    PathTable::SetUp();
    line = Path_Add();
    Path_Data(line)->SetClosed(false);
    Path_Data(line)->AddPoint(0, 0, 100);
    Path_Data(line)->AddPoint(100, 0, 100);
  }
  SpriteWorld world;
  int32_t line = -1;
  std::unique_ptr<CInstance> i = At(50, 50, -1);
};

TEST_F(PathFollowing, StartingBackwardsPutsTheInstanceAtTheEnd) {
  i->StartPath(line, -4, 1, 0, false, 0);
  EXPECT_EQ(i->x, 100.0f);
  EXPECT_EQ(i->y, 0.0f);
  EXPECT_EQ(i->path_position, 1.0f);
  i->AdvancePath();
  EXPECT_FLOAT_EQ(i->x, 96);
  // Missing paths, empty paths and negative scales are no path.
  i->StartPath(77, 4, 1, 0, false, 0);
  EXPECT_EQ(i->path_index, -1);
  i->StartPath(line, 4, -1, 0, false, 0);
  EXPECT_EQ(i->path_index, -1);
  EXPECT_FALSE(i->AdvancePath());
}

TEST_F(PathFollowing, RelativePathsAreScaledAndTurned) {
  i->StartPath(line, 10, 2, 90, true, 0);
  i->AdvancePath();
  // 10 pixels a step at scale 2 is 5 path pixels, turned up by 90 degrees.
  EXPECT_NEAR(i->x, 50, 1e-3);
  EXPECT_NEAR(i->y, 40, 1e-3);
  EXPECT_EQ(i->speed, 0.0f);
  EXPECT_NEAR(i->direction, 90, 1e-3);
}

TEST_F(PathFollowing, EndActions) {
  struct Case {
    int32_t action;
    float speed;
    bool ends;
    int32_t index;
    float position, pathSpeed, x;
  } cases[] = {
      {0, 30, true, -1, 1.0f, 30, 100},     // stop at the end
      {1, 30, true, 0, 0.2f, 30, 20},       // restart with the overshoot
      {2, 30, true, 0, 0.2f, 30, 120},      // continue from the end
      {3, 30, true, 0, 0.8f, -30, 80},      // reverse, mirroring the overshoot back
      {0, -30, true, -1, 0.0f, -30, 0},     // stop at the start running backwards
      {3, -30, true, 0, 0.2f, 30, 20},      // reverse at the start
      {9, 30, true, -1, 1.0f, 30, 100},     // an unknown action stops at the end
  };
  for (const Case& c : cases) {
    i = At(0, 0, -1);
    i->StartPath(line, c.speed, 1, 0, false, c.action);
    i->SetPathPosition(c.speed > 0 ? 0.9f : 0.1f);
    EXPECT_EQ(i->AdvancePath(), c.ends) << c.action << " " << c.speed;
    EXPECT_EQ(i->path_index, c.index) << c.action << " " << c.speed;
    EXPECT_NEAR(i->path_position, c.position, 1e-5) << c.action << " " << c.speed;
    EXPECT_EQ(i->path_speed, c.pathSpeed) << c.action << " " << c.speed;
    EXPECT_NEAR(i->x, c.x, 1e-3) << c.action << " " << c.speed;
  }
}

}  // namespace
