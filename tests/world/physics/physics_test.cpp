// The room's physics world in a small room: a ball that falls onto a static
// ground, both given bodies by their objects' physics settings, with the
// ball's collision event counting its calls and reading the contact points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/error.h"
#include "core/value.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/physics/physics_internal.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

enum Object { OBJ_BALL, OBJ_GROUND, OBJ_LOOSE };
constexpr int32_t kBall = 100001, kGround = 100002, kLoose = 100003;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int g_events = 0;
int g_points = -1;
double g_pointY = 0;
bool g_pointPastEnd = false;

void BallHitsGround(CInstance* self, CInstance*) {
  ++g_events;
  double v = 0;
  g_BuiltinVariableHooks.physicsProperty(self, PHY_COLLISION_POINTS, 0, false, &v);
  g_points = int(v);
  g_BuiltinVariableHooks.physicsProperty(self, PHY_COLLISION_Y, 0, false, &g_pointY);
  g_pointPastEnd = g_BuiltinVariableHooks.physicsProperty(self, PHY_COLLISION_Y, g_points, false, &v);
}
const CompiledFunctionEntry kTable[] = {{"ball_hits_ground", reinterpret_cast<CompiledEntryPoint>(&BallHitsGround)}};

std::vector<uint8_t> Room(bool physics) {
  content::Game g;
  g.header.gameName = "Physics";
  g.header.lastInstanceId = 100010;
  content::Object ball, ground, loose;
  ball.name = "obj_ball";
  ball.sprite = 0;
  ball.usesPhysics = true;
  ball.collisionShape = 0;  // a circle of radius 8 centred 8, 8 from the origin
  ball.points = {{8, 8}, {8, 8}};
  ball.density = 1;
  ball.restitution = 0;
  ball.linearDamping = 0;
  ball.angularDamping = 0;
  ball.events.push_back({4, OBJ_GROUND, {0}});
  ground.name = "obj_ground";
  ground.sprite = 0;
  ground.usesPhysics = true;
  ground.collisionShape = 1;  // a 200 x 20 box, clockwise on the screen
  ground.points = {{0, 0}, {200, 0}, {200, 20}, {0, 20}};
  ground.density = 0;
  loose.name = "obj_loose";  // no physics settings, no collision events
  loose.sprite = 0;
  g.objects = {ball, ground, loose};
  content::Room r;
  r.name = "rm_physics";
  r.speed = 30;
  r.physics = physics;
  r.pixelsToMetres = 0.1f;
  r.gravityX = 0;
  r.gravityY = 10;
  auto add = [&](int32_t x, int32_t y, int32_t object, int32_t id) {
    content::RoomInstance i;
    i.x = x, i.y = y, i.object = object, i.id = id;
    r.instances.push_back(i);
  };
  add(92, 100, OBJ_BALL, kBall);
  add(0, 200, OBJ_GROUND, kGround);
  add(300, 50, OBJ_LOOSE, kLoose);
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

class Physics : public ::testing::Test {
 protected:
  void Boot(bool physics) {
    g_events = 0;
    g_points = -1;
    h.BindGame(kTable, 1);
    h.Boot("", Room(physics));
    g_Frame.frameLimit = false;
    ASSERT_TRUE(Run_Room);
    ball = InstanceById(kBall);
    ground = InstanceById(kGround);
    loose = InstanceById(kLoose);
    ASSERT_TRUE(ball && ground && loose);
  }
  void SetUp() override { Boot(true); }
  void TearDown() override {
    RValue_Release(&result);
    h.EndPass();
  }

  // Calls the built-in as compiled code does, with `self` as the caller.
  double Call(const char* name, std::initializer_list<double> list, CInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name << " is not registered";
    std::vector<RValue> values;
    for (double d : list) values.push_back(RValue_Real(d));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue_Release(&result);
    RValue_SetReal(&result, 777);
    if (id >= 0) Builtin_Call(self ? self : ball, self ? self : ball, &result, int32_t(values.size()), id, pointers.data());
    return RValue_Kind(&result) == VALUE_REAL ? result.val : -12345;
  }
  // The error text a call reports ("" for none).
  std::string ErrorOf(const char* name, std::initializer_list<double> list, CInstance* self = nullptr) {
    ErrorState_Reset();
    ShowErrorMessage("", false);
    Call(name, list, self);
    return ErrorState_LastError();
  }
  double Var(CInstance* i, int32_t property, int32_t index = 0) {
    double v = -12345;
    g_BuiltinVariableHooks.physicsProperty(i, property, index, false, &v);
    return v;
  }
  b2Body* Body(CInstance* i) { return i->physicsObject ? i->physicsObject->body : nullptr; }

  RunnerHarness h;
  RValue result = RValue_Real(0);
  CInstance* ball = nullptr;
  CInstance* ground = nullptr;
  CInstance* loose = nullptr;
};

TEST_F(Physics, ObjectsWithPhysicsGetBodiesOfTheirShape) {
  ASSERT_TRUE(Body(ball) && Body(ground));
  EXPECT_EQ(loose->physicsObject, nullptr);
  EXPECT_EQ(Body(ball)->GetType(), b2_dynamicBody);
  EXPECT_EQ(Body(ground)->GetType(), b2_staticBody);
  // The circle's body sits at its centre: the instance's origin plus 8, 8.
  EXPECT_FLOAT_EQ(Body(ball)->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(Body(ball)->GetPosition().y, 10.8f);
  EXPECT_FLOAT_EQ(Body(ball)->GetFixtureList()->GetShape()->m_radius, 0.8f);
  EXPECT_EQ(Var(ball, PHY_DYNAMIC), 1);
  EXPECT_EQ(Var(ground, PHY_DYNAMIC), 0);
}

// One game step covers 1 / room speed seconds in sub-steps of 1 / update
// speed; the fall within one step shows how it was cut.
TEST_F(Physics, SubStepsCoverOneStepOfTheRoom) {
  struct Case {
    int32_t roomSpeed, updateSpeed;
    std::vector<double> steps;  // seconds
  } cases[] = {
      {30, 30, {1.0 / 30}},
      {30, 60, {1.0 / 60, 1.0 / 60}},
      {60, 30, {1.0 / 60}},
      {60, 90, {1.0 / 90, 1.0 / 180}},
  };
  for (const Case& c : cases) {
    CPhysicsWorld* w = Run_Room->physics;
    w->updateSpeed = c.updateSpeed;
    Body(ball)->SetTransform(b2Vec2(10, 0), 0);
    Body(ball)->SetLinearVelocity(b2Vec2(0, 0));
    w->Step(Run_Room, c.roomSpeed, false);
    double v = 0, y = 0;  // the library's integration: velocity first, then position
    for (double dt : c.steps) {
      v += 10 * dt;
      y += v * dt;
    }
    EXPECT_NEAR(Body(ball)->GetLinearVelocity().y, v, 1e-5) << c.roomSpeed << "/" << c.updateSpeed;
    EXPECT_NEAR(Body(ball)->GetPosition().y, y, 1e-6) << c.roomSpeed << "/" << c.updateSpeed;
  }
  // A speed of 0 or less does nothing at all.
  Body(ball)->SetLinearVelocity(b2Vec2(0, 0));
  Run_Room->physics->Step(Run_Room, 0, false);
  EXPECT_EQ(Body(ball)->GetLinearVelocity().y, 0.0f);
}

TEST_F(Physics, BodiesWriteTheirPositionAndAngleBack) {
  Body(ball)->SetTransform(b2Vec2(20, 5), 0.5f);
  Body(ball)->SetLinearVelocity(b2Vec2(0, 0));
  Body(ball)->SetAngularVelocity(0);
  Run_Room->physics->SetGravity(0, 0);
  Run_Room->physics->Step(Run_Room, 30, false);
  // x = body x / scale + the offset (-8, -8) turned by the body's angle.
  const float a = 0.5f;
  EXPECT_NEAR(ball->x, 200 + (-8 * std::cos(a) + 8 * std::sin(a)), 1e-3);
  EXPECT_NEAR(ball->y, 50 + (-8 * std::sin(a) - 8 * std::cos(a)), 1e-3);
  EXPECT_NEAR(ball->image_angle, -0.5 * 180 / M_PI, 1e-3);
  EXPECT_NEAR(Var(ball, PHY_POSITION_X), 200, 1e-3);
  EXPECT_NEAR(Var(ball, PHY_ROTATION), 0.5 * 180 / M_PI, 1e-3);
  EXPECT_NEAR(Var(ball, PHY_POSITION_XPREVIOUS), 200, 1e-3);
}

TEST_F(Physics, APausedWorldHoldsStill) {
  Call("physics_pause_enable", {1});
  const float y = ball->y;
  h.RunFrames(5);
  EXPECT_EQ(ball->y, y);
  EXPECT_EQ(g_events, 0);
  Call("physics_pause_enable", {0});
  h.RunFrames(1);
  EXPECT_GT(ball->y, y);
}

TEST_F(Physics, ATouchingPairGetsOneCollisionEventPerStep) {
  // A resting body falls asleep and its contact is no longer solved: keep it
  // awake. Run until the ball rests on the ground (its bottom at y 200).
  Body(ball)->SetSleepingAllowed(false);
  for (int n = 0; n < 200 && g_events == 0; ++n) h.RunFrames(1);
  ASSERT_GT(g_events, 0);
  h.RunFrames(30);
  ASSERT_NEAR(ball->y + 16, 200, 0.5);
  // The world was made with the steps per second of the game.
  const int32_t sps = Run_Room->physics->updateSpeed;
  for (int32_t perStep : {1, 4}) {
    Call("physics_world_update_speed", {double(sps * perStep)});
    g_events = 0;
    h.RunFrames(10);
    EXPECT_EQ(g_events, 10) << perStep;
    // Every sub-step adds its manifold: a circle touches in one point each.
    EXPECT_EQ(g_points, perStep) << perStep;
    EXPECT_NEAR(g_pointY, 200, 0.5);
    EXPECT_FALSE(g_pointPastEnd);
  }
  // Outside the event there is no contact to read.
  double v = 0;
  EXPECT_FALSE(g_BuiltinVariableHooks.physicsProperty(ball, PHY_COLLISION_X, 0, false, &v));
  EXPECT_EQ(Var(ball, PHY_COLLISION_POINTS), 0);
}

TEST_F(Physics, FixturesAndBindingRules) {
  const double f1 = Call("physics_fixture_create", {});
  const double f2 = Call("physics_fixture_create", {});
  EXPECT_EQ(f2, f1 + 1);
  Call("physics_fixture_set_box_shape", {f1, 8, 8});
  Call("physics_fixture_set_circle_shape", {f2, 4});
  Call("physics_fixture_set_density", {f2, 1});
  // Density 0 binds as a static body; a dense second fixture leaves it static.
  EXPECT_EQ(Call("physics_fixture_bind", {f1, -1}, loose), 0);
  EXPECT_EQ(Call("physics_fixture_bind", {f2, -1}, loose), 1);
  ASSERT_TRUE(Body(loose));
  EXPECT_EQ(Body(loose)->GetType(), b2_staticBody);
  EXPECT_FLOAT_EQ(Call("physics_get_density", {1}, loose), 1);
  EXPECT_EQ(Call("physics_get_density", {7}, loose), 0);
  // A velocity turns the static body kinematic.
  double five = 5;
  g_BuiltinVariableHooks.physicsProperty(loose, PHY_LINEAR_VELOCITY_X, 0, true, &five);
  EXPECT_EQ(Body(loose)->GetType(), b2_kinematicBody);

  // A polygon takes eight points; the ninth, or a point on a circle, is refused.
  const double poly = Call("physics_fixture_create", {});
  Call("physics_fixture_set_polygon_shape", {poly});
  const double square[][2] = {{0, 0}, {10, 0}, {20, 5}, {25, 15}, {20, 25}, {10, 30}, {0, 30}, {-5, 15}};
  for (const auto& p : square) EXPECT_EQ(ErrorOf("physics_fixture_add_point", {poly, p[0], p[1]}), "");
  const char* refused = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
  EXPECT_NE(ErrorOf("physics_fixture_add_point", {poly, -4, 10}).find(refused), std::string::npos);
  EXPECT_NE(ErrorOf("physics_fixture_add_point", {f2, 1, 1}).find(refused), std::string::npos);

  EXPECT_NE(ErrorOf("physics_fixture_set_density", {9999, 1}).find("The physics fixture does not exist"),
            std::string::npos);
  Call("physics_fixture_delete", {f1});
  EXPECT_NE(ErrorOf("physics_fixture_bind", {f1, -1}).find("The physics fixture does not exist"), std::string::npos);
}

TEST_F(Physics, RemovedFixturesAndOverlaps) {
  const double f = Call("physics_fixture_create", {});
  Call("physics_fixture_set_box_shape", {f, 10, 10});
  EXPECT_EQ(Call("physics_fixture_bind", {f, -1}, loose), 0);
  // The ball's circle placed on the loose box overlaps it; far away it does not.
  EXPECT_EQ(Call("physics_test_overlap", {300, 50, 0, OBJ_LOOSE}), 1);
  EXPECT_EQ(Call("physics_test_overlap", {600, 400, 0, OBJ_LOOSE}), 0);
  EXPECT_EQ(Call("physics_remove_fixture", {kLoose, 0}), 1);
  EXPECT_EQ(Call("physics_remove_fixture", {kLoose, 0}), 0);
  EXPECT_EQ(Call("physics_test_overlap", {300, 50, 0, OBJ_LOOSE}), 0);
}

// An object with no collision event and no partner collides with nothing.
TEST_F(Physics, ObjectsWithoutCollisionPartnersMeetNothing) {
  const double f = Call("physics_fixture_create", {});
  Call("physics_fixture_set_circle_shape", {f, 8});
  Call("physics_fixture_set_density", {f, 1});
  loose->x = 92;
  loose->y = 150;
  Call("physics_fixture_bind", {f, -1}, loose);
  ASSERT_TRUE(Body(loose));
  EXPECT_EQ(Physics_Category(Body(loose)->GetFixtureList()), 0u);
  h.RunFrames(60);
  EXPECT_GT(loose->y, 300);  // fell through the ground
  EXPECT_NE(Physics_Category(Body(ball)->GetFixtureList()), 0u);
  EXPECT_EQ(Physics_Mask(Body(ball)->GetFixtureList()), Physics_Category(Body(ground)->GetFixtureList()));
}

TEST_F(Physics, ErrorTextsAndUnusableValues) {
  const std::string noWorld = "The current room does not have a physics world representation";
  EXPECT_NE(ErrorOf("physics_apply_force", {0, 0, 1, 1}, loose).find(
                "The instance does not have an associated physics representation"),
            std::string::npos);
  EXPECT_EQ(Call("physics_get_friction", {0}, loose), -1);
  // Values the library would assert on are refused before they reach it.
  const double f = Call("physics_fixture_create", {});
  for (auto c : std::vector<std::pair<const char*, std::vector<double>>>{
           {"physics_fixture_set_circle_shape", {f, 0}},
           {"physics_fixture_set_circle_shape", {f, kNaN}},
           {"physics_fixture_set_box_shape", {f, -3, 4}},
           {"physics_fixture_set_edge_shape", {f, 1, 1, 1, 1}},
           {"physics_fixture_set_density", {f, -1}},
           {"physics_world_gravity", {1e30, 0}},
           {"physics_apply_force", {0, 0, 1e30, 0}},
       }) {
    ErrorState_Reset();
    ShowErrorMessage("", false);
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.first, &id));
    std::vector<RValue> values;
    for (double d : c.second) values.push_back(RValue_Real(d));
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    Builtin_Call(ball, ball, &result, int32_t(values.size()), id, pointers.data());
    EXPECT_NE(std::string(ErrorState_LastError()), "") << c.first;
  }
  EXPECT_FALSE(PhysicsFixture_Find(int32_t(f))->HasShape());
  // A polygon whose points enclose no area is refused at binding.
  const double flat = Call("physics_fixture_create", {});
  Call("physics_fixture_set_polygon_shape", {flat});
  for (double x : {0.0, 10.0, 20.0}) Call("physics_fixture_add_point", {flat, x, 0});
  EXPECT_EQ(Call("physics_fixture_bind", {flat, -1}, loose), -1);
  EXPECT_EQ(loose->physicsObject, nullptr);
  double nan = kNaN;
  ErrorState_Reset();
  EXPECT_FALSE(g_BuiltinVariableHooks.physicsProperty(ball, PHY_POSITION_X, 0, true, &nan));
  EXPECT_TRUE(std::isfinite(Body(ball)->GetPosition().x));
  (void)noWorld;
}

class PhysicsWithoutWorld : public Physics {
 protected:
  void SetUp() override { Boot(false); }
};

TEST_F(PhysicsWithoutWorld, BuiltinsNameTheMissingWorld) {
  const std::string noWorld = "The current room does not have a physics world representation";
  EXPECT_EQ(ball->physicsObject, nullptr);
  EXPECT_NE(ErrorOf("physics_world_gravity", {0, 10}).find(noWorld), std::string::npos);
  EXPECT_NE(ErrorOf("physics_pause_enable", {1}).find("physics_pause_enable() " + noWorld), std::string::npos);
  const double f = Call("physics_fixture_create", {});
  EXPECT_NE(ErrorOf("physics_fixture_set_circle_shape", {f, 4}).find(noWorld), std::string::npos);
  EXPECT_NE(ErrorOf("physics_fixture_bind", {f, -1}).find("Cannot bind a fixture if no physics world exists"),
            std::string::npos);
  // A world made by the built-in: objects bound afterwards get bodies.
  Call("physics_world_create", {0.05});
  ASSERT_TRUE(Run_Room->physics);
  EXPECT_FLOAT_EQ(Run_Room->physics->scale, 0.05f);
  Call("physics_fixture_set_circle_shape", {f, 4});
  EXPECT_EQ(Call("physics_fixture_bind", {f, -1}), 0);
  EXPECT_FLOAT_EQ(Body(ball)->GetFixtureList()->GetShape()->m_radius, 0.2f);
  // A second call only sets the scale: the body keeps its metres.
  const b2Vec2 at = Body(ball)->GetPosition();
  Call("physics_world_create", {0.5});
  EXPECT_EQ(Body(ball)->GetPosition(), at);
}

}  // namespace

namespace {

class PhysicsJoints : public Physics {
 protected:
  void SetUp() override {
    Physics::SetUp();
    const double f = Call("physics_fixture_create", {});
    Call("physics_fixture_set_box_shape", {f, 8, 8});
    Call("physics_fixture_set_density", {f, 1});
    Call("physics_fixture_bind", {f, -1}, loose);
    ASSERT_TRUE(Body(loose));
  }
};

TEST_F(PhysicsJoints, IdsValuesAndDeletion) {
  // ball centre (100, 108), loose at (300, 50)
  const double d = Call("physics_joint_distance_create", {kBall, kLoose, 100, 108, 300, 50, 0});
  const double r = Call("physics_joint_revolute_create", {kBall, kGround, 100, 108, -45, 45, 1, 0, 0, 0, 0});
  EXPECT_GE(d, 1);
  EXPECT_EQ(r, d + 1);
  EXPECT_NEAR(Call("physics_joint_get_value", {d, 0}), 100, 1e-3);
  EXPECT_NEAR(Call("physics_joint_get_value", {d, 3}), 50, 1e-3);
  EXPECT_EQ(Call("physics_joint_get_value", {d, 8}), 0);  // no angle on a distance joint
  Call("physics_joint_set_value", {d, 15, 5});            // metres in, pixels out
  EXPECT_NEAR(Call("physics_joint_get_value", {d, 15}), 50, 1e-3);
  Call("physics_joint_set_value", {d, 16, 9});  // not writable
  EXPECT_EQ(Call("physics_joint_get_value", {d, 16}), 0);
  auto* rev = static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(int32_t(r))->joint);
  EXPECT_NEAR(rev->GetLowerLimit(), -M_PI / 4, 1e-6);
  EXPECT_NEAR(rev->GetUpperLimit(), M_PI / 4, 1e-6);
  EXPECT_TRUE(rev->IsLimitEnabled());

  // A gear needs two revolute or prismatic joints.
  EXPECT_EQ(Call("physics_joint_gear_create", {kBall, kLoose, r, d, 1}), -1);
  // Lower above upper would trip the library: refused.
  EXPECT_EQ(Call("physics_joint_revolute_create", {kBall, kGround, 100, 108, 45, -45, 1, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Call("physics_joint_distance_create", {kBall, kBall, 0, 0, 1, 1, 0}), -1);

  Call("physics_joint_delete", {d});
  EXPECT_NE(ErrorOf("physics_joint_get_value", {d, 0}).find("A joint does not exist"), std::string::npos);
  // Destroying an instance takes the joints on its body with it.
  const double again = Call("physics_joint_distance_create", {kBall, kLoose, 100, 108, 300, 50, 0});
  EXPECT_EQ(again, r + 1);  // ids are never given twice
  Physics_DestroyBody(loose);
  EXPECT_NE(ErrorOf("physics_joint_get_value", {again, 0}).find("A joint does not exist"), std::string::npos);
  EXPECT_NE(ErrorOf("physics_joint_distance_create", {kBall, kLoose, 0, 0, 1, 1, 0})
                .find("physics_joint_distance_create: An instance does not have an associated physics representation"),
            std::string::npos);
  EXPECT_NE(ErrorOf("physics_joint_weld_create", {kBall, 100099, 0, 0, 0, 0, 0, 0}).find("Unable to find instance: 100099"),
            std::string::npos);
}

TEST_F(PhysicsJoints, EveryKindHoldsThroughSteps) {
  const double made[] = {
      Call("physics_joint_rope_create", {kBall, kLoose, 100, 108, 300, 50, 250, 0}),
      Call("physics_joint_prismatic_create", {kBall, kLoose, 100, 108, 1, 0, -10, 10, 1, 5, 1, 1, 0}),
      Call("physics_joint_pulley_create", {kBall, kLoose, 100, 0, 300, 0, 0, 0, 0, 0, 1, 0}),
      Call("physics_joint_wheel_create", {kBall, kLoose, 100, 108, 0, 1, 1, 5, 1, 4, 0.5, 0}),
      Call("physics_joint_weld_create", {kBall, kLoose, 200, 80, 0, 2, 0.3, 0}),
      Call("physics_joint_friction_create", {kBall, kLoose, 200, 80, 1, 1, 0}),
  };
  for (double id : made) EXPECT_GE(id, 1);
  EXPECT_NEAR(Call("physics_joint_get_value", {made[3], 18}), 4, 1e-6);
  EXPECT_NEAR(Call("physics_joint_get_value", {made[4], 17}), 0.3, 1e-6);
  Call("physics_joint_enable_motor", {made[1], 0});
  h.RunFrames(10);
  EXPECT_TRUE(std::isfinite(ball->x) && std::isfinite(loose->y));
  // Values that would trip the library are refused.
  EXPECT_EQ(Call("physics_joint_prismatic_create", {kBall, kLoose, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0}), -1);
  EXPECT_EQ(Call("physics_joint_pulley_create", {kBall, kLoose, 100, 0, 300, 0, 0, 0, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Call("physics_joint_friction_create", {kBall, kLoose, 200, 80, -1, 1, 0}), -1);
  EXPECT_EQ(Call("physics_joint_rope_create", {kBall, kLoose, 100, 108, 300, 50, kNaN, 0}), -1);
}


// ---- particles ----

class PhysicsParticles : public Physics {
 protected:
  int32_t Buffer() {
    const double id = Call("buffer_create", {64, 1, 1});  // a growing buffer
    EXPECT_GE(id, 0);
    return int32_t(id);
  }
  PhysicsParticleSystem& System() {
    EXPECT_TRUE(Run_Room->physics->particles);
    return *Run_Room->physics->particles;
  }
};

TEST_F(PhysicsParticles, WithoutAWorldEachReportsItsName) {
  h.EndPass();
  Boot(false);
  const struct {
    const char* builtin;
    std::initializer_list<double> args;
    const char* text;
    double result;
  } cases[] = {
      {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create()", -1},
      {"physics_particle_count", {}, "physics_particle_count()", -1},
      {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw()", 0},
      {"physics_particle_get_data", {0, 1}, "physics_particle_data()", -1},
      {"physics_particle_group_end", {}, "physics_particle_group_end()", -1},
      {"physics_particle_get_radius", {}, "physics_particle_radius()", -1},
      {"physics_particle_set_gravity_scale", {1}, "physics_particle_set_gravity_scale()", -1},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.builtin, c.args);
    EXPECT_NE(error.find(std::string(c.text) + " The current room does not have a physics world representation"),
              std::string::npos)
        << c.builtin;
    EXPECT_EQ(result.val, c.result) << c.builtin;
  }
}

TEST_F(PhysicsParticles, DataGoesToTheBufferAndItsPositionStays) {
  EXPECT_EQ(Call("physics_particle_create", {0, 100, 50, 10, 0, 0x0000FF, 0.5, 7}), 0);
  EXPECT_EQ(Call("physics_particle_create", {0, 120, 50, 0, 0, 0x00FF00, 1, 0}), 1);
  EXPECT_EQ(Call("physics_particle_count", {}), 2);
  // Buffers marked with 0xCD show how far each call wrote.
  auto marked = [&]() {
    IBuffer* b = Buffer_Get(Buffer());
    std::memset(b->data, 0xCD, 64);
    return b;
  };
  auto id = [](IBuffer* b) {
    for (int32_t i = 0; i < 1000; ++i)
      if (Buffer_Get(i) == b) return double(i);
    return -1.0;
  };
  IBuffer* b = marked();
  Call("physics_particle_get_data", {id(b), 2 | 8});
  EXPECT_EQ(b->cursor, 0);
  EXPECT_NE(b->data[23], 0xCD);  // two f32 and a u32 per particle
  EXPECT_EQ(b->data[24], 0xCD);
  float x = 0;
  uint32_t colour = 0;
  std::memcpy(&x, b->data, 4);
  std::memcpy(&colour, b->data + 8, 4);
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_EQ(colour, 0x7FFF0000u);  // alpha 127, red 255
  // One particle: its category alone; the index of the count writes nothing.
  IBuffer* one = marked();
  Call("physics_particle_get_data_particle", {0, id(one), 16});
  int32_t category = 0;
  std::memcpy(&category, one->data, 4);
  EXPECT_EQ(category, 7);
  EXPECT_EQ(one->data[4], 0xCD);
  IBuffer* none = marked();
  Call("physics_particle_get_data_particle", {2, id(none), 31});
  EXPECT_EQ(none->data[0], 0xCD);
  EXPECT_NE(ErrorOf("physics_particle_get_data", {999, 1}).find("Illegal Buffer Index"), std::string::npos);
  for (IBuffer* made : {b, one, none}) Call("buffer_delete", {id(made)});
}

TEST_F(PhysicsParticles, GroupsKeepTheirShapeAndReuseEntries) {
  Call("physics_particle_set_radius", {4});
  Call("physics_particle_group_begin", {0, 0, 100, 50, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 3});
  Call("physics_particle_group_circle", {16});
  const double first = Call("physics_particle_group_end", {});
  const double second = Call("physics_particle_group_end", {});  // the same circle again
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  const double n = Call("physics_particle_group_count", {0});
  EXPECT_GT(n, 1);
  EXPECT_EQ(Call("physics_particle_group_count", {1}), n);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {0}), 100, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {1}), 100, 1e-3);
  EXPECT_EQ(Call("physics_particle_group_count", {9}), 0);
  EXPECT_EQ(Call("physics_particle_group_get_mass", {-1}), 0);
  // Deleting group 0 frees its entry for the next group at once; its
  // particles go at the next step.
  Call("physics_particle_group_delete", {0});
  EXPECT_EQ(Call("physics_particle_group_count", {0}), 0);
  EXPECT_EQ(Call("physics_particle_count", {}), 2 * n);
  h.RunFrames(1);
  EXPECT_EQ(Call("physics_particle_count", {}), n);
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  // Joining moves b's particles into a and empties b.
  Call("physics_particle_group_join", {0, 1});
  EXPECT_EQ(Call("physics_particle_group_count", {0}), 2 * n);
  EXPECT_EQ(Call("physics_particle_group_count", {1}), 0);
}

TEST_F(PhysicsParticles, ABoxOfNoSizeIsOnePixelEachWay) {
  Call("physics_particle_set_radius", {0.1});
  Call("physics_particle_group_begin", {0, 0, 50, 50, 0, 0, 0, 0, 0, 1, 1, 0});
  Call("physics_particle_group_box", {0, 0});
  const double zero = Call("physics_particle_group_count", {Call("physics_particle_group_end", {})});
  Call("physics_particle_group_box", {1, 1});
  const double one = Call("physics_particle_group_count", {Call("physics_particle_group_end", {})});
  EXPECT_GT(zero, 1);
  EXPECT_EQ(zero, one);
  // A polygon of fewer than three points makes nothing.
  Call("physics_particle_group_polygon", {});
  Call("physics_particle_group_add_point", {0, 0});
  Call("physics_particle_group_add_point", {10, 0});
  EXPECT_EQ(Call("physics_particle_group_end", {}), -1);
}

TEST_F(PhysicsParticles, ParticlesFallAndStopOnTheGround) {
  Call("physics_particle_create", {0, 100, 150, 0, 0, 0, 1, 0});
  Call("physics_particle_create", {4, 150, 150, 0, 0, 0, 1, 0});  // a wall particle stays
  h.RunFrames(60);
  const PhysicsParticle& p = System().particles[0];
  EXPECT_GT(p.position.y / 0.1f, 190.0f);
  EXPECT_LE(p.position.y / 0.1f, 200.0f);  // the ground's top face
  EXPECT_FLOAT_EQ(System().particles[1].position.y / 0.1f, 150.0f);
  // Deleting a region marks what lies inside it; the next step removes it,
  // so indices hold until then.
  Call("physics_particle_delete_region_circle", {150, 150, 5});
  EXPECT_EQ(Call("physics_particle_count", {}), 2);
  EXPECT_NE(System().particles[1].flags & PHYSICS_PARTICLE_ZOMBIE, 0u);
  Call("physics_particle_delete", {5});  // no such particle: nothing happens
  h.RunFrames(1);
  EXPECT_EQ(Call("physics_particle_count", {}), 1);
  EXPECT_EQ(System().particles[0].flags, 0u);
}

// ---- the particle solver, through the built-ins a game calls ----

struct Extent {
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

class ParticleSolver : public PhysicsParticles {
 protected:
  // The group's particle positions as the game reads them (pixels).
  std::vector<b2Vec2> Positions(double group) {
    const int32_t buffer = Buffer();
    Call("physics_particle_group_get_data", {group, double(buffer), 2});
    IBuffer* b = Buffer_Get(buffer);
    std::vector<b2Vec2> out(size_t(Call("physics_particle_group_count", {group})));
    if (b && size_t(b->size) >= out.size() * 8) std::memcpy(out.data(), b->data, out.size() * 8);
    Call("buffer_delete", {double(buffer)});
    return out;
  }
  // Over the particles above the ground (0 to 200 across): those that ran
  // off its ends are falling past it.
  Extent Span(double group) {
    Extent e;
    for (const b2Vec2& p : Positions(group)) {
      if (p.x < 0 || p.x > 200) continue;
      e.left = std::min(e.left, p.x), e.right = std::max(e.right, p.x);
      e.top = std::min(e.top, p.y), e.bottom = std::max(e.bottom, p.y);
    }
    return e;
  }
};

// A column 12 pixels wide and 48 tall or a heap 48 wide and 16 high stands
// on the ground, or a 12-pixel block is dropped onto it from 34 pixels
// above, for two seconds. Its extent afterwards tells the flags apart.
TEST_F(ParticleSolver, EachFlagShowsInHowAGroupSettles) {
  Call("physics_particle_set_radius", {2});
  enum Shape { kColumn, kHeap, kDropped };
  struct Case {
    uint32_t flags;
    Shape shape;
    float minWidth, maxWidth;    // afterwards, as parts of the width before
    float minHeight, maxHeight;  // the same for the height
    const char* intent;
  };
  const Case cases[] = {
      {0, kColumn, 4.0f, 100, 0, 0.5f, "a column of water spreads over the ground"},
      {0, kHeap, 1.3f, 100, 0, 0.3f, "a heap of water flattens"},
      {64, kHeap, 0.9f, 1.3f, 0.4f, 1.05f, "a heap of powder keeps its slope"},
      {16, kDropped, 0.85f, 1.2f, 0.85f, 1.2f, "an elastic block springs back after landing"},
      {8, kDropped, 0.85f, 1.2f, 0.85f, 1.2f, "a block of springs keeps its spacing after landing"},
  };
  for (const Case& c : cases) {
    if (c.shape == kHeap) {
      Call("physics_particle_group_begin", {double(c.flags), 0, 40, 199.5, 0, 0, 0, 0, 0, 1, 1, 0});
      Call("physics_particle_group_polygon", {});
      for (const auto& p : {std::pair{-24.0, 0.5}, std::pair{24.0, 0.5}, std::pair{0.0, -16.5}})
        Call("physics_particle_group_add_point", {p.first, p.second});
    } else {
      Call("physics_particle_group_begin",
           {double(c.flags), 0, 40, c.shape == kDropped ? 160.0 : 200.0 - 24 - 3, 0, 0, 0, 0, 0, 1, 1, 0});
      Call("physics_particle_group_box", {6, c.shape == kDropped ? 6.0 : 24.0});
    }
    const double group = Call("physics_particle_group_end", {});
    ASSERT_GE(group, 0) << c.intent;
    const Extent before = Span(group);
    h.RunFrames(60);
    const Extent after = Span(group);
    EXPECT_LE(after.bottom, 200.0f) << c.intent << ": nothing sinks into the ground";
    EXPECT_GT(after.bottom, 190.0f) << c.intent << ": everything reached the ground";
    EXPECT_GE(after.Width(), c.minWidth * before.Width()) << c.intent;
    EXPECT_LE(after.Width(), c.maxWidth * before.Width()) << c.intent;
    EXPECT_GE(after.Height(), c.minHeight * before.Height()) << c.intent;
    EXPECT_LE(after.Height(), c.maxHeight * before.Height()) << c.intent;
    Call("physics_particle_group_delete", {group});
  }
}

// Pairs of particles side by side in the air, 3.6 pixels apart (radius 2:
// they just touch), each pair of one kind and without gravity; the second
// sits below the first and they slide past each other at 10 pixels a second.
TEST_F(ParticleSolver, PairsDrawTogetherShareTheirMotionOrBlendTheirColours) {
  Call("physics_particle_set_radius", {2});
  Call("physics_particle_set_gravity_scale", {0});
  const int32_t buffer = Buffer();
  struct Case {
    uint32_t flags;
    double slide;          // each one's speed across, pixels a second
    float minGap, maxGap;  // the pair's distance after a second, pixels
    bool blended;
    const char* intent;
  };
  const Case cases[] = {
      {0, 0, 3.55f, 3.65f, false, "water that barely touches neither pulls nor pushes"},
      {0, 5, 6, 20, false, "sliding water parts (slowed by the damping)"},
      {32, 5, 3.5f, 5, false, "viscous particles take on each other's motion and stay together"},
      {128, 0, 2.5f, 3.45f, false, "tensile particles close up towards the spacing of a group"},
      {256, 0, 3.55f, 3.65f, true, "colour mixing particles trade colour"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call("physics_particle_create", {double(c.flags), 60, 100, c.slide, 0, 0x0000FF, 1, 0}), 0);
    ASSERT_EQ(Call("physics_particle_create", {double(c.flags), 60, 103.6, -c.slide, 0, 0xFF0000, 1, 0}), 1);
    h.RunFrames(30);
    // Position (two f32) and colour (u32 0xAARRGGBB) of each, as a game reads them.
    Call("physics_particle_get_data", {double(buffer), 2 | 8});
    float at[2][3];
    std::memcpy(at, Buffer_Get(buffer)->data, sizeof at);
    uint32_t colour[2];
    std::memcpy(&colour[0], &at[0][2], 4);
    std::memcpy(&colour[1], &at[1][2], 4);
    const float gap = std::hypot(at[1][0] - at[0][0], at[1][1] - at[0][1]);
    EXPECT_GE(gap, c.minGap) << c.intent;
    EXPECT_LE(gap, c.maxGap) << c.intent;
    // The first began red (0x0000FF in the script's BGR) and the second blue.
    const bool blended = (colour[0] & 0xFFu) != 0 && (colour[1] & 0xFF0000u) != 0;
    EXPECT_EQ(blended, c.blended) << c.intent << std::hex << ": " << colour[0] << " " << colour[1];
    Call("physics_particle_delete", {1});
    Call("physics_particle_delete", {0});
    h.RunFrames(1);
  }
  Call("buffer_delete", {double(buffer)});
}

// Groups that meet each other, a barrier, a container and bodies, each scene
// once with the flag that matters and once without: the ball is put out of
// the way and the particles' radius is 2 pixels (a group's grid has a
// spacing of 3). The value measured afterwards tells the flags apart.
class ParticleScenes : public ParticleSolver {
 protected:
  void SetUp() override {
    ParticleSolver::SetUp();
    ball->physicsObject->body->SetEnabled(false);
    Call("physics_particle_set_radius", {2});
  }
  b2World* World() { return Run_Room->physics->World(); }
  // A box body centred at (x, y) pixels with the half extents, static when
  // its density is 0.
  b2Body* Box(float x, float y, float halfWidth, float halfHeight, float density) {
    b2BodyDef d;
    d.type = density > 0 ? b2_dynamicBody : b2_staticBody;
    d.position.Set(x * 0.1f, y * 0.1f);
    b2Body* b = World()->CreateBody(&d);
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth * 0.1f, halfHeight * 0.1f);
    b2FixtureDef f;
    f.shape = &shape;
    f.density = density;
    f.friction = 0.2f;
    f.userData.pointer = Physics_PackBits(~0u, ~0u);  // it meets every fixture
    b->CreateFixture(&f);
    return b;
  }
  double Group(uint32_t flags, uint32_t groupFlags, double x, double y, double halfWidth, double halfHeight,
               double xSpeed = 0, double spin = 0) {
    Call("physics_particle_group_begin",
         {double(flags), double(groupFlags), x, y, 0, xSpeed, 0, spin, 0, 1, 1, 0});
    Call("physics_particle_group_box", {halfWidth, halfHeight});
    return Call("physics_particle_group_end", {});
  }
  float Closest(double a, double b) {
    float closest = 1e9f;
    for (const b2Vec2& p : Positions(a))
      for (const b2Vec2& q : Positions(b)) closest = std::min(closest, (p - q).Length());
    return closest;
  }
};

enum Scene { kTumble, kApart, kBarrier, kPool, kFloat, kStream, kSolid, kReactive };

TEST_F(ParticleScenes, FlagsAndBodiesShowInWhatAGroupDoes) {
  constexpr uint32_t kWall = PHYSICS_PARTICLE_WALL, kSpring = PHYSICS_PARTICLE_SPRING;
  const struct Case {
    Scene scene;
    uint32_t flags, groupFlags;
    float min, max;
    const char* intent;
  } cases[] = {
      {kTumble, 0, PHYSICS_PARTICLE_GROUP_RIGID, 0, 0.01f, "a rigid block keeps its exact spacing while it tumbles"},
      {kTumble, 0, 0, 0.3f, 1e9f, "a block of water thrown the same way loses its spacing"},
      {kApart, PHYSICS_PARTICLE_REPULSIVE, 0, 4.2f, 1e9f, "repulsive groups move apart until they no longer touch"},
      {kApart, 0, 0, 2.5f, 3.5f, "groups of water side by side stay as they are"},
      {kBarrier, PHYSICS_PARTICLE_BARRIER, 0, 0, 0, "a barrier line holds back water thrown at it"},
      {kBarrier, 0, 0, 0.2f, 1, "water passes between the particles of a line of walls"},
      {kPool, PHYSICS_PARTICLE_STATIC_PRESSURE, 0, 0.85f, 1.15f, "a static-pressure pool keeps its depth"},
      {kPool, 0, 0, 0.2f, 0.6f, "a pool of water settles denser"},
      {kFloat, 0, 0, 165, 188, "a light box dropped into a pool slows and floats"},
      {kFloat, PHYSICS_PARTICLE_STATIC_PRESSURE, 0, 130, 160, "a light box floats higher on a deeper pool"},
      {kStream, 0, 0, 1.5f, 1e9f, "a stream of particles moves a resting box"},
      {kSolid, 0, PHYSICS_PARTICLE_GROUP_SOLID, 0, 0, "a solid group is not entered by another group"},
      {kSolid, 0, 0, 0.1f, 1, "water thrown at a block of walls goes into it"},
      {kReactive, kSpring | PHYSICS_PARTICLE_REACTIVE, 0, 0, 4, "reactive groups that touch bind together"},
      {kReactive, kSpring, 0, 10, 1e9f, "spring groups that touch part again"},
  };
  for (const Case& c : cases) {
    Call("physics_particle_set_gravity_scale", {1});
    std::vector<b2Body*> bodies;
    float value = -1;
    switch (c.scene) {
      case kTumble: {
        // Thrown up and spinning, it turns over and lands on the ground.
        const double g = Group(c.flags, c.groupFlags, 60, 150, 8, 4, 30, 180);
        const std::vector<b2Vec2> before = Positions(g);
        h.RunFrames(45);
        const std::vector<b2Vec2> after = Positions(g);
        ASSERT_EQ(after.size(), before.size()) << c.intent;
        value = 0;
        for (size_t i = 0; i < before.size(); ++i)
          for (size_t j = i + 1; j < before.size(); ++j)
            value = std::max(value, std::fabs((after[i] - after[j]).Length() - (before[i] - before[j]).Length()));
        if (c.groupFlags & PHYSICS_PARTICLE_GROUP_RIGID) {
          EXPECT_GT(std::fabs(Call("physics_particle_group_get_angle", {g})), 20) << c.intent << ": it turned";
          EXPECT_GT(Span(g).bottom, 190) << c.intent << ": it reached the ground";
          EXPECT_LE(Span(g).bottom, 200) << c.intent;
        }
        break;
      }
      case kApart: {
        Call("physics_particle_set_gravity_scale", {0});
        const double a = Group(c.flags, c.groupFlags, 60, 100, 4.5, 4.5);
        const double b = Group(c.flags, c.groupFlags, 69, 100, 4.5, 4.5);
        h.RunFrames(30);
        value = Closest(a, b);
        break;
      }
      case kBarrier: {
        // Walls 3.8 pixels apart (they touch) across the path of the water.
        Call("physics_particle_set_gravity_scale", {0});
        for (double y = 70; y <= 130; y += 3.8)
          Call("physics_particle_create", {double(kWall | c.flags), 100, y, 0, 0, 0, 1, 0});
        const double water = Group(0, 0, 80, 100, 6, 15, 90);
        h.RunFrames(45);
        const std::vector<b2Vec2> at = Positions(water);
        value = float(std::count_if(at.begin(), at.end(), [](b2Vec2 p) { return p.x > 100; })) / float(at.size());
        break;
      }
      case kPool:
      case kFloat: {
        bodies.push_back(Box(56, 150, 4, 50, 0));
        bodies.push_back(Box(144, 150, 4, 50, 0));
        const double depth = c.scene == kPool ? 28 : 30;
        const double pool = Group(c.flags, c.groupFlags, 100, 199 - depth, 38, depth);
        const auto level = [&]() {
          float sum = 0;
          const std::vector<b2Vec2> at = Positions(pool);
          for (const b2Vec2& p : at) sum += 200 - p.y;
          return sum / float(at.size());
        };
        const float before = level();
        b2Body* box = c.scene == kFloat ? Box(100, 140, 10, 4, 0.5f) : nullptr;
        // The pool sways as it settles, and the box with it: the pool's level
        // and the box's height are taken as their means over the second half
        // of three seconds.
        h.RunFrames(45);
        float levels = 0, heights = 0, highest = 1e9f, lowest = -1e9f;
        for (int k = 0; k < 10; ++k) {
          h.RunFrames(5);
          levels += level() / before;
          if (!box) continue;
          const float y = box->GetPosition().y / 0.1f;
          heights += y, highest = std::min(highest, y), lowest = std::max(lowest, y);
        }
        if (box) {
          bodies.push_back(box);
          value = heights / 10;
          // Resting on the ground its centre would be at 196.
          EXPECT_LT(lowest, 192) << c.intent << ": it rides the pool";
          EXPECT_GT(highest, 120) << c.intent << ": it rides the pool";
        } else {
          value = levels / 10;
        }
        break;
      }
      case kStream: {
        Call("physics_particle_set_gravity_scale", {0});
        b2Body* box = Box(130, 194, 6, 6, 1);
        bodies.push_back(box);
        h.RunFrames(10);  // it settles on the ground
        const float x = box->GetPosition().x / 0.1f;
        Group(0, 0, 100, 193, 9, 5, 150);
        h.RunFrames(30);
        value = box->GetPosition().x / 0.1f - x;
        break;
      }
      case kSolid: {
        // Water thrown at a block of walls.
        Call("physics_particle_set_gravity_scale", {0});
        const double target = Group(kWall, c.groupFlags, 120, 100, 9, 9);
        const double thrown = Group(0, 0, 95, 100, 3, 9, 120);
        // The most of the thrown particles inside the resting block's
        // extent at any time.
        value = 0;
        for (int k = 0; k < 30; ++k) {
          h.RunFrames(1);
          const Extent e = Span(target);
          const std::vector<b2Vec2> at = Positions(thrown);
          const auto inside = [&](b2Vec2 p) {
            return p.x > e.left + 1 && p.x < e.right - 1 && p.y > e.top + 1 && p.y < e.bottom - 1;
          };
          value = std::max(value, float(std::count_if(at.begin(), at.end(), inside)) / float(at.size()));
        }
        break;
      }
      case kReactive: {
        Call("physics_particle_set_gravity_scale", {0});
        const double a = Group(c.flags, c.groupFlags, 60, 100, 3, 3, -30);
        const double b = Group(c.flags, c.groupFlags, 69, 100, 3, 3, 30);
        h.RunFrames(30);
        value = Closest(a, b);
        break;
      }
    }
    EXPECT_GE(value, c.min) << c.intent;
    EXPECT_LE(value, c.max) << c.intent;
    // Every particle goes at the next step; the bodies at once.
    Call("physics_particle_delete_region_box", {0, 0, 1e6, 1e6});
    h.RunFrames(1);
    EXPECT_EQ(Call("physics_particle_count", {}), 0) << c.intent;
    for (b2Body* b : bodies) World()->DestroyBody(b);
  }
}

// Crowds that once made a step's work grow with the square of the count:
// the pairs measured and the contacts made stay within a bound per
// particle, and springs come from the same grid.
TEST_F(ParticleScenes, CrowdsCostBoundedWork) {
  Call("physics_particle_set_gravity_scale", {0});
  enum Crowd { kOnePoint, kHugeRadius, kSpringBlock };
  const struct Case {
    Crowd crowd;
    int32_t particles;
    const char* intent;
  } cases[] = {
      {kOnePoint, 10000, "ten thousand particles at one point"},
      {kHugeRadius, 2500, "spaced particles given a radius that takes them all in"},
      {kSpringBlock, 0, "a spring group of many thousands"},
  };
  PhysicsParticleSystem& s = System();
  for (const Case& c : cases) {
    Call("physics_particle_set_radius", {2});
    switch (c.crowd) {
      case kOnePoint:
        for (int32_t i = 0; i < c.particles; ++i) Call("physics_particle_create", {0, 100, 100, 0, 0, 0, 1, 0});
        break;
      case kHugeRadius:
        for (int32_t i = 0; i < c.particles; ++i)
          Call("physics_particle_create", {0, 20 + (i % 50) * 3.0, 20 + (i / 50) * 3.0, 0, 0, 0, 1, 0});
        Call("physics_particle_set_radius", {1e5});
        break;
      case kSpringBlock: {
        Call("physics_particle_set_radius", {0.5});
        const double g = Group(PHYSICS_PARTICLE_SPRING, 0, 100, 100, 45, 45);
        const double n = Call("physics_particle_group_count", {g});
        EXPECT_GT(n, 10000) << c.intent;
        // Each particle inside the grid holds eight springs, four of them
        // counted from it.
        EXPECT_GT(double(s.springs.size()), 3.5 * n) << c.intent;
        EXPECT_LE(double(s.springs.size()), n * PHYSICS_PARTICLE_MAX_SPRINGS / 2) << c.intent;
        break;
      }
    }
    const int64_t n = s.Count();
    h.RunFrames(1);
    EXPECT_LE(s.stats.pairsTried, n * 5 * PHYSICS_PARTICLE_CELL_SCAN) << c.intent;
    EXPECT_LE(s.stats.contacts, n * PHYSICS_PARTICLE_MAX_CONTACTS / 2) << c.intent;
    EXPECT_GT(s.stats.contacts, 0) << c.intent;
    EXPECT_LE(s.springs.size(), size_t(n * PHYSICS_PARTICLE_MAX_SPRINGS / 2)) << c.intent;
    for (const PhysicsParticle& p : s.particles)
      ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y)) << c.intent;
    Call("physics_particle_delete_region_box", {0, 0, 1e7, 1e7});
    h.RunFrames(1);
    EXPECT_EQ(s.Count(), 0) << c.intent;
    EXPECT_EQ(s.stats.compacted, n) << c.intent;
  }
}

// Deleting by index marks the particle; every index keeps naming the same
// particle until the next step removes the marked ones all at once.
TEST_F(ParticleScenes, DeletionsByIndexWaitForTheStep) {
  Call("physics_particle_set_gravity_scale", {0});
  for (int32_t i = 0; i < 3000; ++i)
    Call("physics_particle_create", {0, 10 + (i % 60) * 3.0, 10 + (i / 60) * 3.0, 0, 0, 0, 1, double(i)});
  for (int32_t i = 0; i < 3000; i += 2) Call("physics_particle_delete", {double(i)});
  EXPECT_EQ(Call("physics_particle_count", {}), 3000);
  h.RunFrames(1);
  EXPECT_EQ(System().stats.compacted, 1500);
  ASSERT_EQ(Call("physics_particle_count", {}), 1500);
  for (int32_t i = 0; i < 1500; ++i) ASSERT_EQ(System().particles[size_t(i)].category, 2 * i + 1);
}

// The script's maximum count refuses further particles quietly; past the
// ceiling, whatever the maximum, creation fails with an error.
TEST_F(ParticleScenes, TheCountHasAMaximumAndACeiling) {
  EXPECT_EQ(Call("physics_particle_get_max_count", {}), 0);
  EXPECT_EQ(Call("physics_particle_set_max_count", {3}), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0}), i);
  EXPECT_EQ(ErrorOf("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0}), "");
  EXPECT_EQ(result.val, -1);
  EXPECT_EQ(Call("physics_particle_get_max_count", {}), 3);
  Call("physics_particle_set_max_count", {0});
  // A group larger than the ceiling keeps the particles that fitted.
  Call("physics_particle_set_radius", {0.1});
  Call("physics_particle_group_begin", {0, 0, 100, 100, 0, 0, 0, 0, 0, 1, 1, 0});
  Call("physics_particle_group_box", {60, 60});
  EXPECT_NE(ErrorOf("physics_particle_group_end", {}).find("most particles"), std::string::npos);
  EXPECT_EQ(result.val, 0);
  EXPECT_EQ(Call("physics_particle_count", {}), PHYSICS_PARTICLE_CEILING);
  EXPECT_NE(ErrorOf("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0}).find("physics_particle_create() "),
            std::string::npos);
  EXPECT_EQ(result.val, -1);
  EXPECT_EQ(Call("physics_particle_count", {}), PHYSICS_PARTICLE_CEILING);
}

}  // namespace
