// Instance collision tests: the box first, then the mask where precise
// testing is asked for and the mask is precise.
#include <gtest/gtest.h>

#include "world/motion_fixture.h"
#include "world/collision/spatial_index.h"

using namespace motion_test;

namespace {

class InstanceCollision : public ::testing::Test {
 protected:
  SpriteWorld world;
};

TEST_F(InstanceCollision, PointOnTheBoxEdges) {
  auto i = At(10, 20, 0);  // box 10..25 x 20..35
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {
      {10, 20, true}, {25, 35, true}, {25.9f, 35.9f, true}, {26, 20, false}, {10, 36, false}, {9.9f, 20, false},
  };
  for (const Case& c : cases) EXPECT_EQ(i->CollisionPoint(c.x, c.y, true), c.hit) << c.x << "," << c.y;
  EXPECT_EQ(i->bbox_left, 10);
  EXPECT_EQ(i->bbox_right, 25);
}

TEST_F(InstanceCollision, MarkedInstancesNeverCollide) {
  auto i = At(0, 0, 0);
  auto j = At(4, 4, 0, 100002);
  EXPECT_TRUE(i->Collision_Instance(j.get(), true));
  i->marked = 1;
  EXPECT_FALSE(i->CollisionPoint(1, 1, false));
  EXPECT_FALSE(i->CollisionRectangle(0, 0, 4, 4, false));
  EXPECT_FALSE(i->CollisionEllipse(0, 0, 8, 8, false));
  EXPECT_FALSE(i->CollisionLine(0, 0, 8, 8, false));
  EXPECT_FALSE(i->Collision_Instance(j.get(), false));
  EXPECT_FALSE(j->Collision_Instance(i.get(), false));
}

TEST_F(InstanceCollision, WithoutAMaskSpriteOnlyTheShapeTestsPassOnTheOnePixelBox) {
  auto i = At(5.7f, 6.2f, -1);
  EXPECT_FALSE(i->CollisionPoint(5, 6, false));
  EXPECT_TRUE(i->CollisionRectangle(0, 0, 10, 10, true));
  EXPECT_FALSE(i->CollisionRectangle(6, 0, 10, 10, true));
  EXPECT_EQ(i->preciseBox, 0);
  auto j = At(5, 6, -1, 100002);
  EXPECT_FALSE(i->Collision_Instance(j.get(), false));
}

TEST_F(InstanceCollision, PreciseMasksDecideOnlyWhenAskedFor) {
  auto i = At(0, 0, 1);  // solid pixels (0,0) and (3,3)
  EXPECT_TRUE(i->CollisionPoint(1, 1, false));
  EXPECT_FALSE(i->CollisionPoint(1, 1, true));
  EXPECT_TRUE(i->CollisionPoint(3, 3, true));
  EXPECT_EQ(i->preciseBox, 1);
  EXPECT_FALSE(i->CollisionRectangle(1, 1, 2, 2, true));
  EXPECT_TRUE(i->CollisionRectangle(1, 1, 2, 2, false));
  EXPECT_TRUE(i->CollisionRectangle(2, 2, 3, 3, true));
  // The anti-diagonal misses both solid pixels; the diagonal crosses them.
  EXPECT_FALSE(i->CollisionLine(3, 0, 0, 3, true));
  EXPECT_TRUE(i->CollisionLine(0, 0, 3, 3, true));
}

TEST_F(InstanceCollision, LinesAreTheSameBothWays) {
  auto i = At(0, 0, 0);
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {-10, -10, 30, 30, true},  // through the middle
      {-10, 20, 0, 30, false},   // passes below-left of the box
      {-10, 8, -1, 8, false},    // ends before the box
      {20, -5, 40, 40, false},   // right of the box
      {8, -10, 8, 30, true},     // vertical through it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.x1 << "," << c.y1;
    EXPECT_EQ(i->CollisionLine(c.x2, c.y2, c.x1, c.y1, false), c.hit) << c.x2 << "," << c.y2;
  }
}

TEST_F(InstanceCollision, EllipsesTouchTheBoxOnlyInsideTheCurve) {
  auto i = At(0, 0, 0);  // box 0..15
  // The rectangle's corner region reaches the box, the ellipse does not.
  EXPECT_TRUE(i->CollisionRectangle(14, 14, 40, 40, false));
  EXPECT_FALSE(i->CollisionEllipse(14, 14, 40, 40, false));
  EXPECT_TRUE(i->CollisionEllipse(10, 10, 40, 40, false));
  // The centre's column crosses the box.
  EXPECT_TRUE(i->CollisionEllipse(0, 12, 10, 40, false));
  // A zero-width ellipse is the rectangle test.
  EXPECT_TRUE(i->CollisionEllipse(5, -5, 5, 5, false));
  EXPECT_FALSE(i->CollisionEllipse(5, -5, 5, -1, false));
}

TEST_F(InstanceCollision, InstancePairs) {
  auto a = At(0, 0, 1);
  auto b = At(3, 3, 1, 100002);  // box 3..6: its top-left solid pixel meets a's bottom-right one
  auto c = At(2, 2, 1, 100003);  // boxes overlap, the solid pixels do not
  auto d = At(2, 2, 0, 100004);  // a box mask: precise tests need a precise mask on one side
  EXPECT_FALSE(a->Collision_Instance(a.get(), true));
  EXPECT_TRUE(a->Collision_Instance(b.get(), true));
  EXPECT_TRUE(b->Collision_Instance(a.get(), true));
  EXPECT_TRUE(a->Collision_Instance(c.get(), false));
  EXPECT_FALSE(a->Collision_Instance(c.get(), true));
  auto e = At(10, 10, 0, 100005);
  EXPECT_TRUE(d->Collision_Instance(e.get(), true));
  auto far = At(40, 40, 1, 100006);
  EXPECT_FALSE(a->Collision_Instance(far.get(), false));
}

TEST_F(InstanceCollision, ScaledAndMirroredBoxesStayOrdered) {
  auto i = At(20, 20, 0);
  i->SetImageXScale(-1);
  EXPECT_TRUE(i->CollisionPoint(5, 25, false));
  EXPECT_FALSE(i->CollisionPoint(21, 25, false));
  EXPECT_LE(i->bbox_left, i->bbox_right);
}

// ---- the tree ----

bool Collect(CInstance* i, void* ctx) {
  static_cast<std::vector<CInstance*>*>(ctx)->push_back(i);
  return true;
}

TEST(SpatialIndex, AnswersLikeABruteForceScanThroughInsertsAndRemovals) {
  RTree tree;
  std::vector<std::unique_ptr<CInstance>> owned;
  std::vector<RTreeRect> rects;
  uint32_t seed = 12345;
  auto next = [&seed](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 16) % uint32_t(n));
  };
  for (int32_t k = 0; k < 400; ++k) {
    owned.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100001 + k, 0, false));
    const int32_t x = next(1000), y = next(1000);
    rects.push_back({x, y, x + next(40), y + next(40)});
    tree.Insert(rects.back(), owned.back().get());
  }
  // Remove every third entry, some under a wrong rectangle (a box changed
  // without a tree update): the fallback over the whole root finds them.
  std::vector<bool> present(owned.size(), true);
  for (size_t k = 0; k < owned.size(); k += 3) {
    const RTreeRect where = k % 2 ? rects[k] : RTreeRect{-5000, -5000, -4990, -4990};
    EXPECT_TRUE(tree.Remove(where, owned[k].get())) << k;
    present[k] = false;
  }
  EXPECT_FALSE(tree.Remove(rects[0], owned[0].get()));
  EXPECT_EQ(tree.Count(), int32_t(std::count(present.begin(), present.end(), true)));
  for (int32_t q = 0; q < 50; ++q) {
    const int32_t x = next(1000), y = next(1000);
    const RTreeRect query{x, y, x + next(100), y + next(100)};
    std::vector<CInstance*> found;
    tree.Search(query, Collect, &found);
    std::vector<CInstance*> expected;
    for (size_t k = 0; k < owned.size(); ++k) {
      const RTreeRect& r = rects[k];
      if (present[k] && query.minX <= r.maxX && r.minX <= query.maxX && query.minY <= r.maxY && r.minY <= query.maxY)
        expected.push_back(owned[k].get());
    }
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << q;
  }
}

TEST(SpatialIndex, ACallbackAnsweringFalseStopsTheSearch) {
  RTree tree;
  CInstance a(0, 0, 100001, 0, false), b(0, 0, 100002, 0, false);
  tree.Insert({0, 0, 10, 10}, &a);
  tree.Insert({5, 5, 15, 15}, &b);
  int32_t calls = 0;
  tree.Search({0, 0, 20, 20}, [](CInstance*, void* c) { return ++*static_cast<int32_t*>(c) < 1; }, &calls);
  EXPECT_EQ(calls, 1);
  // Bounds are inclusive.
  std::vector<CInstance*> found;
  tree.Search({15, 15, 30, 30}, Collect, &found);
  EXPECT_EQ(found, std::vector<CInstance*>{&b});
}

}  // namespace
