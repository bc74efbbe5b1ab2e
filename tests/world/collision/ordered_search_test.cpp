// The collision commands and the collision phase searched through the
// spatial index answer exactly what walking the room's lists answers: the
// same instance (the first in list order) and the same pairs in the same
// order. One crowded room is queried twice with the same moves, once through
// the index and once after the lists have been declared out of step with it
// (which makes every search walk).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/game_descriptor.h"
#include "support/runner_harness.h"
#include "world/collision/collision.h"
#include "world/collision/commands_collision.h"
#include "world/motion_fixture.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"

using namespace motion_test;

namespace {

// P: solid 16x16 boxes; C: children of P with the sparse precise 4x4 mask;
// Q: 8x8 precise. Depths differ so that the active list's order is not the
// order of creation.
enum Object { OBJ_P, OBJ_C, OBJ_Q };
constexpr int32_t kCount = 60;
constexpr int32_t kFirstId = 100001;

std::vector<std::pair<int32_t, int32_t>> g_hits;
void Hit(CInstance* self, CInstance* other) { g_hits.push_back({self->id, other->id}); }
const CompiledFunctionEntry kTable[] = {{"hit", reinterpret_cast<CompiledEntryPoint>(&Hit)}};

uint32_t Next(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return *seed >> 8;
}

std::vector<uint8_t> CrowdedRoom() {
  content::Game g;
  g.header.gameName = "Ordered";
  g.header.lastInstanceId = kFirstId + kCount + 10;
  content::Object p, c, q;
  p.name = "obj_p";
  p.sprite = 0;
  p.solid = true;
  p.events.push_back({4, OBJ_Q, {0}});
  c.name = "obj_c";
  c.sprite = 1;
  c.parent = OBJ_P;
  c.depth = -5;
  q.name = "obj_q";
  q.sprite = 2;
  q.depth = 5;
  q.events.push_back({4, OBJ_C, {0}});
  g.objects = {p, c, q};
  content::Room r;
  r.name = "rm_crowd";
  r.width = r.height = 96;
  uint32_t seed = 11;
  for (int32_t k = 0; k < kCount; ++k) {
    content::RoomInstance i;
    i.x = int32_t(Next(&seed) % 80);
    i.y = int32_t(Next(&seed) % 80);
    i.object = k % 3;
    i.id = kFirstId + k;
    // Scaled sparse masks: their boxes overlap where no pixel does.
    if (i.object == OBJ_C) i.xscale = i.yscale = 4;
    r.instances.push_back(i);
  }
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

class OrderedSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Options.spatialIndex = false;
    h.BindGame(kTable, 1);
    h.Boot("-headless", CrowdedRoom());
    g_Frame.frameLimit = false;
    ASSERT_TRUE(Run_Room);
    ASSERT_EQ(Run_Room->active.count, kCount);
    for (CInstance* i = Run_Room->active.head; i; i = i->next) start.push_back({i, {i->x, i->y}});
  }
  void TearDown() override {
    h.EndPass();
    g_hits.clear();
  }
  void Restore() {
    for (auto& [i, at] : start) {
      i->SetPosition(at.first, at.second);
      i->xprevious = at.first;
      i->yprevious = at.second;
    }
  }
  SpriteWorld sprites;
  RunnerHarness h;
  std::vector<std::pair<CInstance*, std::pair<float, float>>> start;
};

// Answers of one pass over the cases: for each, the id found (or -4) or the
// placement test's truth.
std::vector<int32_t> QueryAll() {
  const int32_t targets[] = {-3, OBJ_P, OBJ_C, OBJ_Q, kFirstId + 7, -1};
  std::vector<int32_t> out;
  auto id = [](const CInstance* i) { return i ? i->id : -4; };
  uint32_t seed = 5;
  for (int32_t n = 0; n < 240; ++n) {
    // Each case first moves one instance, so that the index is kept up to
    // date between searches too.
    CInstance* mover = InstanceById(kFirstId + int32_t(Next(&seed) % kCount));
    mover->SetPosition(float(Next(&seed) % 90) - 4.5f, float(Next(&seed) % 90) + 0.25f);
    CInstance* self = InstanceById(kFirstId + int32_t(Next(&seed) % kCount));
    const float x1 = float(int32_t(Next(&seed) % 100) - 5) + 0.5f, y1 = float(Next(&seed) % 100) - 0.75f;
    const float x2 = x1 + float(int32_t(Next(&seed) % 41) - 20), y2 = y1 + float(int32_t(Next(&seed) % 41) - 20);
    const int32_t target = targets[n % 6];
    const bool precise = (n / 6) % 2 == 1, notme = (n / 12) % 2 == 1;
    out.push_back(id(Command_CollisionPoint(self, x1, y1, target, precise, notme)));
    out.push_back(id(Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notme)));
    out.push_back(id(Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme)));
    out.push_back(id(Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notme)));
    out.push_back(id(Command_InstancePlace(self, x1, y1, target)));
    out.push_back(Command_PlaceMeeting(self, target, x2, y2));
    out.push_back(Command_PlaceFree(self, x1, y1) + 2 * Command_PlaceEmpty(self, x2, y2));
  }
  return out;
}

TEST_F(OrderedSearch, CommandsAnswerAsTheListWalkDoes) {
  ASSERT_TRUE(Collision_OrderedSearch());
  const std::vector<int32_t> indexed = QueryAll();
  Restore();
  Collision_ListsChanged();
  ASSERT_FALSE(Collision_OrderedSearch());
  const std::vector<int32_t> walked = QueryAll();
  ASSERT_EQ(indexed.size(), walked.size());
  int32_t found = 0;
  for (size_t k = 0; k < walked.size(); ++k) {
    EXPECT_EQ(indexed[k], walked[k]) << "case " << k / 7 << " query " << k % 7;
    found += walked[k] >= kFirstId;
  }
  // The cases must really find instances, often several candidates deep.
  EXPECT_GT(found, 300);
}

TEST_F(OrderedSearch, ShapesBeyondTheIntegersAreWalked) {
  CInstance* self = InstanceById(kFirstId);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A coordinate that is no number fails every box rejection: the first
  // instance of the list is the answer, with or without the index.
  CInstance* first = Command_CollisionRectangle(self, nan, 0, 10, 96, OBJ_P, false, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, Command_CollisionPoint(self, nan, nan, OBJ_P, false, false));
  Collision_ListsChanged();
  EXPECT_EQ(first, Command_CollisionRectangle(self, nan, 0, 10, 96, OBJ_P, false, false));
  // Beyond the integers nothing is met either way.
  EXPECT_EQ(Command_CollisionRectangle(self, 3e9f, 3e9f, 4e9f, 4e9f, -3, false, false), nullptr);
}

// Events move the solid pair back and forth, so the phase must look again
// after each pair it handles; the pairs and their order match the walk's.
TEST_F(OrderedSearch, CollisionPhaseHandlesTheSamePairsInOrder) {
  std::vector<std::vector<std::pair<int32_t, int32_t>>> runs;
  for (int32_t pass = 0; pass < 2; ++pass) {
    Restore();
    if (pass == 1) Collision_ListsChanged();
    ASSERT_EQ(Collision_OrderedSearch(), pass == 0);
    g_hits.clear();
    int32_t k = 0;
    for (auto& [i, at] : start) i->SetHSpeed(float(k++ % 5) - 2.0f);
    for (int32_t step = 0; step < 3; ++step) {
      for (auto& [i, at] : start) {
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->SetPosition(i->x + i->hspeed, i->y);
      }
      HandleCollision();
    }
    runs.push_back(g_hits);
  }
  EXPECT_GT(runs[0].size(), 20u);
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
