// The world's small parts read as tables: event names, motion, the depth
// order of a room list, the room table's lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assets/image_records.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "support/runner_harness.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/step.h"
#include "world/rooms/event_names.h"

namespace {

TEST(EventNames, ReadAsTheErrorReportShowsThem) {
  struct Case {
    int32_t type, subtype;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {2, 3, "Alarm Event for alarm 3"},
      {3, 0, " Step Event0"},
      {3, 2, " Step Event2"},
      {4, 999, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 100, "Keyboard Event for Keypad-4 Key"},
      {5, 37, "Keyboard Event for <Left> Key"},
      {9, 113, "Key Press Event for F2 Key"},
      {10, 200, "Key Release Event for <unknown> Key"},
      {6, 4, "Mouse Event for Left Pressed"},
      {6, 21, "Mouse Event for Joystick 1 Button 1"},
      {6, 20, "Mouse Event for <unknown>"},
      {6, 43, "Mouse Event for Joystick 2 Button 8"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {7, 7, "Other Event: Animation End"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 47, "Other Event: Outside View 7"},
      {7, 59, "Other Event: <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 64, "Async Event: <unknown>"},
      {8, 64, "Draw Event"},
      {12, 0, "<Unknown Event>"},
      {14, 0, "PreCreate Event"},
  };
  for (const Case& c : cases) EXPECT_STREQ(EventName_Get(c.type, c.subtype), c.name) << c.type << "," << c.subtype;
}

TEST(EventNames, FormattedNamesShareTheirBuffer) {
  const char* first = KeyName_Get(65);
  const char* second = KeyName_Get(66);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "B-key");
}

class Motion : public ::testing::Test {
 protected:
  CInstance i{0, 0, 100001, 0, false};
};

TEST_F(Motion, FrictionStopsAtZeroAndGravityAddsMotion) {
  i.SetSpeed(0.3f);
  i.friction = 0.5f;
  i.ApplyFrictionGravity();
  EXPECT_EQ(i.speed, 0.0f);
  EXPECT_EQ(i.hspeed, 0.0f);

  i.SetSpeed(-2);
  i.friction = 0.5f;
  i.ApplyFrictionGravity();
  EXPECT_FLOAT_EQ(i.speed, -1.5f);

  CInstance g(0, 0, 100002, 0, false);
  g.gravity = 1;
  g.gravity_direction = 270;
  g.ApplyFrictionGravity();
  g.ApplyFrictionGravity();
  // Motion added along a direction is not snapped: cos 270 in single
  // precision leaves a trace of horizontal speed.
  EXPECT_NEAR(g.hspeed, 0.0f, 1e-6f);
  EXPECT_EQ(g.vspeed, 2.0f);
  EXPECT_EQ(g.direction, 270.0f);
  EXPECT_EQ(g.speed, 2.0f);
}

TEST_F(Motion, AddMotionCombinesVectors) {
  i.AddMotion(0, 3);
  i.AddMotion(90, 4);
  EXPECT_FLOAT_EQ(i.hspeed, 3.0f);
  EXPECT_FLOAT_EQ(i.vspeed, -4.0f);
  EXPECT_EQ(i.speed, 5.0f);
  EXPECT_NEAR(i.direction, 53.13f, 0.01f);
}

TEST(RoomList, InsertByDepthKeepsEqualDepthsInArrivalOrder) {
  InstanceList list{nullptr, nullptr, 0};
  CInstance a(0, 0, 1, 0, false), b(0, 0, 2, 0, false), c(0, 0, 3, 0, false), d(0, 0, 4, 0, false);
  a.depth = 5;
  b.depth = 5;
  c.depth = -1;
  d.depth = 10;
  for (CInstance* x : {&a, &b, &c, &d}) InstanceList_InsertByDepth(&list, x);
  std::string order;
  for (CInstance* x = list.head; x; x = x->next) order += std::to_string(x->id);
  EXPECT_EQ(order, "3124");
  EXPECT_EQ(list.tail, &d);
  EXPECT_EQ(list.count, 4);
  for (CInstance* x : {&a, &b, &c, &d}) InstanceList_Remove(&list, x);
}

TEST(ObjectDefinition, EventTablesGrowToTheSubtypeAndRefuseForgedOnes) {
  // Without compiled code and without a CODE chunk no event binds, which
  // keeps this test free of a code table.
  const ObjectModelModes saved = g_ObjectModes;
  g_ObjectModes.compiledCode = false;
  g_ObjectModes.hasCodeChunk = false;
  ObjectRecord r;
  r.present = true;
  r.events.resize(13);
  r.events[7] = {{2, {0}}, {25, {1}}};
  r.events[3] = {{0xFFFFFFF0u, {2}}};
  r.events[4] = {{300, {3}}};
  CObjectDef d(0);
  d.LoadFromRecord(r, 16);
  EXPECT_EQ(d.events[7].size(), 26u);
  EXPECT_EQ(d.events[7][24], nullptr);
  EXPECT_FALSE(d.events[7][25]->Present());
  EXPECT_TRUE(d.events[3].empty());
  EXPECT_TRUE(d.events[4].empty());   // no object 300 in a table of none
  EXPECT_EQ(d.GetEvent(7, 25), nullptr);
  g_ObjectModes = saved;
}

TEST(ObjectDefinition, OldFormatVersionsTakeThePhysicsDefaults) {
  ObjectRecord r;
  r.present = true;
  r.friction = 0.9f;
  r.awake = false;
  r.kinematic = true;
  r.usesPhysics = true;
  CObjectDef d(0);
  d.LoadFromRecord(r, 8);
  EXPECT_FLOAT_EQ(d.friction, 0.2f);
  EXPECT_TRUE(d.awake);
  EXPECT_FALSE(d.kinematic);
  EXPECT_TRUE(d.usesPhysics);
  d.LoadFromRecord(r, 5);
  EXPECT_FALSE(d.usesPhysics);
  d.LoadFromRecord(r, 16);
  EXPECT_FLOAT_EQ(d.friction, 0.9f);
  EXPECT_EQ(d.flags, OBJECT_FLAG_SPATIAL_INDEX);
}

// The sprites fixture: spr_coin (3 frames, 6 x 6, origin 3, 3, full box,
// 15 frames per game frame) and spr_block (4 x 4, box 1..2, origin 0, 0);
// obj_coin shows the coin, obj_hero is masked by the block.
class SpriteGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/sprites.dat");
    ASSERT_FALSE(image_.empty());
    h.Boot("", image_);
    coin_ = Object_Find("obj_coin");
    hero_ = Object_Find("obj_hero");
    ASSERT_GE(coin_, 0);
    ASSERT_GE(hero_, 0);
  }
  RunnerHarness h;
  std::vector<uint8_t> image_;
  int32_t coin_ = -1, hero_ = -1;
};

TEST_F(SpriteGeometry, TheBoxFollowsSpriteOriginScaleAndMask) {
  struct Case {
    bool hero;
    float x, y, xscale, yscale, angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      {false, 10, 20, 1, 1, 0, 7, 17, 12, 22},
      {false, 10, 20, -1, 1, 0, 7, 17, 12, 22},   // mirrored about the origin
      {false, 10, 20, 2, 1, 0, 4, 17, 15, 22},
      {false, 10, 20, 1, 1, 90, 7, 17, 12, 22},   // a square turned a quarter
      {true, 10, 20, 1, 1, 0, 11, 21, 12, 22},    // the mask sprite's box
  };
  for (const Case& c : cases) {
    CInstance i(c.x, c.y, 100001, c.hero ? hero_ : coin_, false);
    i.SetImageXScale(c.xscale);
    i.SetImageYScale(c.yscale);
    i.SetImageAngle(c.angle);
    i.Compute_BoundingBox();
    EXPECT_EQ(i.bbox_left, c.left) << c.xscale << " " << c.angle;
    EXPECT_EQ(i.bbox_top, c.top);
    EXPECT_EQ(i.bbox_right, c.right) << c.xscale << " " << c.angle;
    EXPECT_EQ(i.bbox_bottom, c.bottom);
  }
  CInstance bare(3.7f, -2.2f, 100002, 0, false);
  bare.SetSpriteIndex(-1);
  bare.SetMaskIndex(-1);
  bare.Compute_BoundingBox();
  EXPECT_EQ(bare.bbox_left, 3);
  EXPECT_EQ(bare.bbox_right, 3);
  EXPECT_EQ(bare.bbox_top, -2);
  EXPECT_EQ(bare.preciseBox, 0);
}

TEST_F(SpriteGeometry, AnimationWrapsAroundTheFrames) {
  // The image is new-format: the coin's speed counts frames per game frame.
  CInstance i(0, 0, 100001, coin_, false);
  i.image_speed = 0.1f;
  UpdateInstanceAnimation(&i);
  EXPECT_FLOAT_EQ(i.image_index, 1.5f);
  i.image_speed = 0;
  i.image_index = -0.5f;
  UpdateInstanceAnimation(&i);
  EXPECT_FLOAT_EQ(i.image_index, 2.5f);
  i.image_index = 3.25f;
  UpdateInstanceAnimation(&i);
  EXPECT_FLOAT_EQ(i.image_index, 0.25f);
}

}  // namespace

namespace {

// A room's gravity is kept in whole numbers; a damaged image's value beyond
// what 32 bits hold (or not a number) converts as the x86 conversion does.
TEST(RoomDefinition, GravityIsTruncatedAndOutOfRangeValuesGiveTheLowestInteger) {
  struct Case {
    float given;
    int32_t kept;
  } cases[] = {{9.8f, 9}, {-9.8f, -9}, {1e20f, INT32_MIN}, {-1e20f, INT32_MIN}, {std::nanf(""), INT32_MIN}};
  for (const Case& c : cases) {
    RoomRecord r;
    r.present = true;
    r.gravityX = c.given;
    r.gravityY = c.given;
    CRoom room;
    room.LoadFromRecord(r, 16);
    EXPECT_EQ(room.gravityX, c.kept) << c.given;
    EXPECT_EQ(room.gravityY, c.kept) << c.given;
  }
}

}  // namespace
