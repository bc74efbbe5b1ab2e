// Whole frames of the runner with collisions, time lines and paths from an
// image: what the events see and where the instances end the step.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "object/game_descriptor.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "world/motion_fixture.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/collision/collision.h"
#include "world/runner/main_loop.h"
#include "world/runner/options.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"
#include "world/runner/runner_globals.h"
#include "world/collision/spatial_index.h"
#include "world/rooms/timeline.h"

using namespace motion_test;

namespace {

// Each code indexes kLabels and the compiled table, so the code id of an event picks which
// Record<N> runs and the label it logs.
enum Code { A_HITS_B, B_HITS_A, C_HITS_C, MOMENT0, MOMENT1, MOMENT2, MOMENT3, PATH_END, CODE_COUNT };
enum Object { OBJ_A, OBJ_B, OBJ_C, OBJ_RUNNER };
const char* const kLabels[CODE_COUNT] = {"a>b", "b>a", "c>c", "m0", "m1", "m2", "m3", "pathend"};

// One logged call: its label, the ids of self and other (-1 when null), and self's x at that
// moment.
struct Seen {
  std::string what;
  int32_t self, other;
  float x;
};
std::vector<Seen> g_seen;
// Set by a test: the next a>b event makes an obj_b where a stands.
bool g_spawnOnHit = false;
CInstance* g_spawned = nullptr;

// Handler for code N: logs the call. For a>b with g_spawnOnHit set, it clears the flag first, so
// that only one obj_b (object 1) is made at self's position.
template <int N>
void Record(CInstance* self, CInstance* other) {
  g_seen.push_back({kLabels[N], self ? self->id : -1, other ? other->id : -1, self ? self->x : 0});
  if (N == A_HITS_B && g_spawnOnHit) {
    g_spawnOnHit = false;
    g_spawned = Command_CreateInstance(1, self->x, self->y);
  }
}
// Expands to one entry per code, in code order, so entry N names kLabels[N] and points at
// Record<N>.
template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{kLabels[N], reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, CODE_COUNT>());

content::Event Ev(uint32_t type, uint32_t subtype, int32_t code) {
  content::Event e;
  e.type = type;
  e.subtype = subtype;
  e.codeIds = {code};
  return e;
}

// a at (0,0) and b at (20,0) each have an event on the other. Two obj_c 4 pixels apart meet their
// own kind. The runner far off has the path-end code. The image also holds a two-point path 10
// pixels long and a time line whose moments 0..3 run m0..m3.
std::vector<uint8_t> MotionImage(bool solid, bool tree) {
  content::Game g;
  g.header.gameName = "Motion";
  g.header.lastInstanceId = 100010;
  if (tree) g.options.flags |= 0x4000000;
  content::Object a, b, c, r;
  a.name = "obj_a";
  a.sprite = 2;
  a.solid = solid;
  a.events = {Ev(4, OBJ_B, A_HITS_B)};
  b.name = "obj_b";
  b.sprite = 2;
  b.events = {Ev(4, OBJ_A, B_HITS_A)};
  c.name = "obj_c";
  c.sprite = 2;
  c.events = {Ev(4, OBJ_C, C_HITS_C)};
  r.name = "obj_runner";
  r.events = {Ev(7, 8, PATH_END)};
  g.objects = {a, b, c, r};
  content::Path p;
  p.name = "pth_line";
  p.points = {{0, 0, 100}, {10, 0, 100}};
  g.paths.push_back(p);
  content::TimeLine t;
  t.name = "tl_count";
  for (int32_t k = 0; k < 4; ++k) {
    content::Moment m;
    m.step = k;
    m.codeIds = {MOMENT0 + k};
    t.moments.push_back(m);
  }
  g.timeLines.push_back(t);
  content::Room room;
  room.name = "rm_motion";
  auto add = [&](int32_t x, int32_t y, int32_t object, int32_t id) {
    content::RoomInstance i;
    i.x = x, i.y = y, i.object = object, i.id = id;
    room.instances.push_back(i);
  };
  add(0, 0, OBJ_A, 100001);
  add(20, 0, OBJ_B, 100002);
  add(100, 100, OBJ_C, 100003);
  add(104, 100, OBJ_C, 100004);
  add(300, 300, OBJ_RUNNER, 100005);
  g.rooms.push_back(room);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

class MotionFrames : public ::testing::Test {
 protected:
  // Binds the table before boot, then starts a and b towards each other at 8 per step, so one step
  // puts a at 8 and b at 12, overlapping.
  void Boot(bool solid, bool tree) {
    g_seen.clear();
    g_Options.spatialIndex = false;
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("-headless", MotionImage(solid, tree));
    g_Frame.frameLimit = false;
    ASSERT_TRUE(Run_Room);
    a = InstanceById(100001);
    b = InstanceById(100002);
    ASSERT_TRUE(a && b);
    a->SetHSpeed(8);
    b->SetHSpeed(-8);
  }
  int32_t Count(const std::string& what) {
    int32_t n = 0;
    for (const Seen& s : g_seen) n += s.what == what;
    return n;
  }
  void TearDown() override {
    h.EndPass();
    g_Options.spatialIndex = false;
  }
  SpriteWorld sprites;
  RunnerHarness h;
  CInstance* a = nullptr;
  CInstance* b = nullptr;
};

TEST_F(MotionFrames, SolidPairsGoBackBeforeTheirEventsBothWays) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "list");
    Boot(true, tree);
    EXPECT_EQ(g_Options.spatialIndex, tree);
    // After one frame a and b overlap. Since a is solid, both are put back to their previous
    // positions before the events run.
    h.RunFrames(1);
    ASSERT_EQ(Count("a>b"), 1);
    ASSERT_EQ(Count("b>a"), 1);
    for (const Seen& s : g_seen) {
      if (s.what == "a>b") {
        EXPECT_EQ(std::make_pair(s.self, s.other), std::make_pair(100001, 100002));
        EXPECT_EQ(s.x, 0.0f);  // the events see the previous positions
      }
      if (s.what == "b>a") {
        EXPECT_EQ(s.x, 20.0f);
      }
    }
    // Moving by their speeds again they still overlap: back once more.
    EXPECT_EQ(a->x, 0.0f);
    EXPECT_EQ(b->x, 20.0f);
    // Ends this boot so the next loop pass can boot again with the tree.
    h.EndPass();
  }
}

TEST_F(MotionFrames, NonSolidPairsStayWhereTheyMoved) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "list");
    Boot(false, tree);
    h.RunFrames(1);
    ASSERT_EQ(Count("a>b"), 1);
    for (const Seen& s : g_seen) {
      if (s.what == "a>b") {
        // Without a solid instance nobody is put back, so the event sees the moved x of 8.
        EXPECT_EQ(s.x, 8.0f);
      }
    }
    EXPECT_EQ(a->x, 8.0f);
    EXPECT_EQ(b->x, 12.0f);
    h.EndPass();
  }
}

TEST_F(MotionFrames, AnInstanceMadeByACollisionEventWaitsForTheNextStep) {
  for (bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "tree" : "list");
    Boot(false, tree);
    g_spawnOnHit = true;
    h.RunFrames(1);
    ASSERT_TRUE(g_spawned);
    EXPECT_EQ(Count("a>b"), 1);
    // Both stop, so the next frame finds a overlapping b and the obj_b made at a's position.
    a->SetHSpeed(0);
    b->SetHSpeed(0);
    g_seen.clear();
    h.RunFrames(1);
    int32_t withSpawned = 0;
    for (const Seen& s : g_seen) withSpawned += s.what == "a>b" && s.other == g_spawned->id;
    // The obj_b made during the first step meets a only in the second step: one event with b and
    // one with it.
    EXPECT_EQ(Count("a>b"), 2);
    EXPECT_EQ(withSpawned, 1);
    h.EndPass();
  }
}

TEST_F(MotionFrames, SelfPairsGetTheirEventsTwiceByListAndOnceByTree) {
  Boot(false, false);
  h.RunFrames(1);
  // The single overlapping obj_c pair yields four c>c calls by the list walk and two by the tree.
  EXPECT_EQ(Count("c>c"), 4);
  h.EndPass();
  Boot(false, true);
  // The room's instances are in the tree from its entry.
  ASSERT_TRUE(Collision_Tree());
  EXPECT_EQ(Collision_Tree()->Count(), Run_Room->active.count);
  h.RunFrames(1);
  EXPECT_EQ(Count("c>c"), 2);
  // Both still overlap: the pair is found again in the next step.
  g_seen.clear();
  h.RunFrames(1);
  EXPECT_EQ(Count("c>c"), 2);
}

TEST_F(MotionFrames, TimeLinesRunTheirMomentsAtFractionalSpeeds) {
  Boot(false, false);
  CInstance* r = InstanceById(100005);
  ASSERT_TRUE(r);
  r->timeline_index = 0;
  r->timeline_running = 1;
  r->timeline_speed = 0.5f;
  // At 0.5 per step, six frames move the position from 0 to 3. Moments 0, 1 and 2 run, and the
  // moment at 3 does not yet.
  h.RunFrames(6);
  EXPECT_EQ(Count("m0"), 1);
  EXPECT_EQ(Count("m1"), 1);
  EXPECT_EQ(Count("m2"), 1);
  EXPECT_EQ(Count("m3"), 0);
  EXPECT_EQ(r->timeline_position, 3.0f);
  // Backwards at -1.5 from 3: moments 3 then 2 in the first step.
  g_seen.clear();
  r->timeline_speed = -1.5f;
  h.RunFrames(1);
  std::vector<std::string> moments;
  for (const Seen& s : g_seen)
    if (s.what[0] == 'm') moments.push_back(s.what);
  EXPECT_EQ(moments, (std::vector<std::string>{"m3", "m2"}));
  // 3 - 1.5 = 1.5.
  EXPECT_EQ(r->timeline_position, 1.5f);
}

TEST_F(MotionFrames, AStoppedTimeLineRunsTheMomentsItsPositionWasMovedPast) {
  Boot(false, false);
  CInstance* r = InstanceById(100005);
  r->timeline_index = 0;
  r->timeline_running = 1;
  r->timeline_speed = 0;
  r->timeline_position = 2.5f;
  // The speed is 0, but the preset position 2.5 lies past moments 0..2, so the first frame runs
  // all three.
  h.RunFrames(1);
  EXPECT_EQ(Count("m0"), 1);
  EXPECT_EQ(Count("m1"), 1);
  EXPECT_EQ(Count("m2"), 1);
  h.RunFrames(1);
  // The position has not moved again, so no moment repeats.
  EXPECT_EQ(Count("m2"), 1);
  // Looping starts again from 0 once past the last moment.
  r->timeline_loop = 1;
  r->timeline_speed = 1;
  r->timeline_position = 3;
  h.RunFrames(1);
  // From 3 at speed 1 with looping on, m3 runs and the position wraps to 0.
  EXPECT_EQ(Count("m3"), 1);
  EXPECT_EQ(r->timeline_position, 0.0f);
}

TEST_F(MotionFrames, MissingTimeLinesAndPathsAreIgnored) {
  Boot(false, false);
  CInstance* r = InstanceById(100005);
  r->timeline_index = 99;
  r->timeline_running = 1;
  r->path_index = 42;
  r->path_speed = 3;
  h.RunFrames(2);
  EXPECT_EQ(Count("pathend"), 0);
  EXPECT_EQ(r->x, 300.0f);
  EXPECT_EQ(r->timeline_position, 0.0f);
  // A script moment naming no script does nothing.
  TimeLine_Data(0)->AddScriptMoment(5, 12345);
  r->timeline_index = 0;
  r->timeline_position = 3;
  r->timeline_speed = 3;
  h.RunFrames(1);
  EXPECT_EQ(Count("m3"), 1);
  // 3 + 3 = 6 passes the script moment at 5 with no effect, while m3 still runs once.
  EXPECT_EQ(r->timeline_position, 6.0f);
}

TEST_F(MotionFrames, PathsFromTheImageEndWithTheirEvent) {
  Boot(false, false);
  CInstance* r = InstanceById(100005);
  ASSERT_TRUE(r);
  // Path 0 at speed 4 starts from the runner's position at x 300; the path is 10 long.
  r->StartPath(0, 4, 1, 0, true, 0);
  ASSERT_EQ(r->path_index, 0);
  h.RunFrames(2);
  // Two frames of 4 pixels each give 308.
  EXPECT_EQ(r->x, 308.0f);
  EXPECT_EQ(Count("pathend"), 0);
  h.RunFrames(1);
  // The third frame stops at the path's end, 310, fires pathend and sets path_index to -1.
  EXPECT_EQ(r->x, 310.0f);
  EXPECT_EQ(Count("pathend"), 1);
  EXPECT_EQ(r->path_index, -1);
}

}  // namespace
