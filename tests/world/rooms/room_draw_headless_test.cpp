// The null device skips the engine's own drawing (tiles, backgrounds,
// sprites of instances without a draw event) for speed. A room must play the
// same with and without those skips: the same events raised in the same
// order, and the same state after every step. The room has backgrounds,
// tiles, a gem drawn by its sprite that emits particles, a painter with its
// own draw event, and a dancer with a skeleton sprite (whose pose, done by
// the room's drawing of it, raises its animation events).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "builtins/particles.h"
#include "gfx/device.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/random.h"
#include "os/gpu_device.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "support/skeleton_sprite.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/skeleton/skeleton.h"

namespace {

constexpr int32_t kGem = 100001, kDancer = 100002, kPainter = 100003;

const char kContent[] = R"(header
  name "HeadlessRoom"
  file_name "headless_room"
  format 16
  version 1 0 0 0
  size 320 200
  info_flags 0x10
  last_instance_id 100030
  last_tile_id 10000010
texture page0.png
page_entry 0 0 32 32 0 0 32 32 32 32 0
page_entry 32 0 32 32 0 0 32 32 32 32 0
background_image bg_sky 0
background_image bg_tiles 1
page_size 64
sprite spr_gem
  frame ../sprites/coin0.png
object obj_gem
  sprite spr_gem
  depth 7
  event 3 0 0
object obj_dancer
  depth 2
  event 3 0 1
  event 7 58 2
  event 7 59 3
object obj_painter
  depth -10
  event 8 0 4
room rm_headless
  size 320 240
  colour 0x202020 1
  background 0 bg_sky 0 0 1 1 0 0 0 0
  background 1 bg_tiles 100 100 0 0 0 0 0 1
  view 0 0 0 160 120 0 0 160 120 obj_dancer
  tile 40 40 bg_tiles 0 0 16 16 5 10000001
  tile 200 160 bg_tiles 0 16 16 16 -5 10000002
  instance 150 120 obj_gem 100001
  instance 100 100 obj_dancer 100002
  instance 60 60 obj_painter 100003
)";

const char kAtlas[] = "page dancer.png 64 32\nregion body 0 0 32 32\n";
const char kSkeleton[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {"body": {"body": {}}}}],
  "events": [{"name": "beat"}],
  "animations": [{"name": "dance", "bones": {"root": {"rotate": [{"time": 0}, {"time": 1, "angle": 90}]}},
                  "events": [{"time": 0.25, "name": "beat"}, {"time": 0.75, "name": "beat"}]}]
})";

std::vector<std::string> g_events;
int32_t g_ps = -1, g_type = -1;

void Note(const char* what, CInstance* self) { g_events.push_back(std::string(what) + " " + std::to_string(self->id)); }
void GemStep(CInstance* self, CInstance*) {
  Note("step", self);
  Particles_Create(g_ps, self->x, self->y, g_type, 2);
}
void DancerStep(CInstance* self, CInstance*) {
  Note("step", self);
  self->x += 3;
}
void DancerUpdate(CInstance* self, CInstance*) { Note("animation update", self); }
void DancerEvent(CInstance* self, CInstance*) { Note("animation event", self); }
void PainterDraw(CInstance* self, CInstance*) { Note("draw", self); }
const CompiledFunctionEntry kTable[] = {
    {"gem_step", reinterpret_cast<CompiledEntryPoint>(&GemStep)},
    {"dancer_step", reinterpret_cast<CompiledEntryPoint>(&DancerStep)},
    {"dancer_update", reinterpret_cast<CompiledEntryPoint>(&DancerUpdate)},
    {"dancer_event", reinterpret_cast<CompiledEntryPoint>(&DancerEvent)},
    {"painter_draw", reinterpret_cast<CompiledEntryPoint>(&PainterDraw)},
};

std::vector<uint8_t> Image() {
  content::Game g;
  std::string fault;
  EXPECT_TRUE(Content_ReadText(kContent, GG_TEST_DATA_DIR "/room_draw", &g, &fault)) << fault;
  return ContentImage_Build(g);
}

// What one step left behind, as text, so that a difference reads plainly.
std::string State() {
  char buf[256];
  std::string s;
  std::snprintf(buf, sizeof buf, "random %u:", g_RandomState.index);
  s += buf;
  for (uint32_t word : g_RandomState.state) s += " " + std::to_string(word);
  for (int32_t id : {kGem, kDancer, kPainter}) {
    const CInstance* i = InstanceById(id);
    if (!i) continue;
    std::snprintf(buf, sizeof buf, " | %d at %.3f,%.3f image %.3f", id, i->x, i->y, i->image_index);
    s += buf;
  }
  if (CSkeletonInstance* sk = Skeleton_ForInstance(InstanceById(kDancer))) {
    std::snprintf(buf, sizeof buf, " | pose %d time %.4f", sk->lastFrame, sk->GetFrame(0));
    s += buf;
  }
  int32_t count = 0;
  const Particle* p = ParticleSystem_Particles(g_ps, &count);
  s += " | " + std::to_string(count) + " particles";
  for (int32_t k = 0; p && k < count; ++k) {
    std::snprintf(buf, sizeof buf, " %.3f,%.3f", p[k].x, p[k].y);
    s += buf;
  }
  return s;
}

struct Played {
  std::vector<std::string> events;
  std::vector<std::string> states;
  bool drewNothing = false;
};

// Plays the room for some steps on the given device system (null: the null
// device the harness gets without a display).
Played Play(os::IGpuSystem* system) {
  Played run;
  g_events.clear();
  GR_D3D_UseSystem(system);
  {
    RunnerHarness h;
    h.BindGame(kTable, 5);
    h.Boot("", Image());
    g_Frame.frameLimit = false;
    run.drewNothing = GR_DrawsNothing();
    Random_Seed(20261214);
    CInstance* dancer = InstanceById(kDancer);
    EXPECT_TRUE(dancer);
    if (dancer) dancer->SetSpriteIndex(SkeletonSprite_Append(kSkeleton, kAtlas, {}, 64, 32));
    g_ps = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(g_ps, 0);
    g_type = ParticleType_Create();
    ParticleType_Life(g_type, 5, 12);
    ParticleType_Speed(g_type, 1, 3, 0, 0.5f);
    ParticleType_Direction(g_type, 0, 360, 0, 10);
    for (int step = 0; step < 40; ++step) {
      h.RunFrames(1);
      run.states.push_back(State());
    }
    h.EndPass();
  }
  GR_D3D_UseSystem(nullptr);
  run.events = g_events;
  return run;
}

}  // namespace

TEST(RoomDrawHeadless, TheRoomPlaysTheSameWithAndWithoutTheNullDevicesSkips) {
  // A null device that records its calls draws everything; without a log it
  // skips what nobody would see.
  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> recording(os::CreateRecordingGpuSystem(&log));
  const Played drawn = Play(recording.get());
  const Played skipped = Play(nullptr);
  ASSERT_FALSE(drawn.drewNothing);
  ASSERT_TRUE(skipped.drewNothing);
  ASSERT_FALSE(log.lines.empty());

  // The room is doing something worth comparing.
  int updates = 0, beats = 0;
  for (const std::string& e : drawn.events) {
    updates += e == "animation update " + std::to_string(kDancer);
    beats += e == "animation event " + std::to_string(kDancer);
  }
  EXPECT_EQ(updates, 40);
  EXPECT_GE(beats, 2);

  EXPECT_EQ(skipped.events, drawn.events);
  ASSERT_EQ(skipped.states.size(), drawn.states.size());
  for (size_t step = 0; step < drawn.states.size(); ++step)
    ASSERT_EQ(skipped.states[step], drawn.states[step]) << "after step " << step + 1;
}
