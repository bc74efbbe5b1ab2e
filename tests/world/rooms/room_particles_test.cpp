// Particle systems in the running room: the step updates them after the end
// step, and the room draw puts each automatically drawn system among the
// instances and tiles by its depth (instances, then systems, then tiles at
// one depth). The draw events flush the batch and mark the device log, so
// the log shows what was drawn between two instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/particles.h"
#include "object/game_descriptor.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "world/rooms/layers.h"
#include "os/gpu_device.h"
#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"

namespace {

// One log holds the device's recorded calls and the marks pushed by the draw events, in the order
// they happened.
os::GpuCallLog g_log;

// Flushes the batch before marking, so queued draws land in the log before this instance's mark
// rather than after it.
template <int N>
void Mark(CInstance*, CInstance*) {
  static const char* const kLabels[] = {"back", "front", "hero", "gui"};
  GraphicsFlush();
  g_log.lines.push_back(std::string("mark ") + kLabels[N]);
}

const CompiledFunctionEntry kTable[] = {
    {"back_draw", reinterpret_cast<CompiledEntryPoint>(&Mark<0>)},
    {"front_draw", reinterpret_cast<CompiledEntryPoint>(&Mark<1>)},
    {"hero_draw", reinterpret_cast<CompiledEntryPoint>(&Mark<2>)},
    {"front_gui", reinterpret_cast<CompiledEntryPoint>(&Mark<3>)},
};

// The recording device is installed before boot, so the whole run is logged; views are turned off
// so the room draws once a frame.
class RoomParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.reset(os::CreateRecordingGpuSystem(&g_log));
    GR_D3D_UseSystem(system_.get());
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable, 4);
    h.Boot("", image);
    g_Frame.frameLimit = false;
    ASSERT_NE(Run_Room, nullptr);
    Run_Room->viewsEnabled = 0;
    ps = ParticleSystem_Create(-1, true);
    type = ParticleType_Create();
    // A life of 1000 steps keeps the particles alive across all the frames a test runs.
    ParticleType_Life(type, 1000, 1000);
  }
  void TearDown() override {
    // Resets new-format mode, which one test sets; the device is uninstalled only after the pass
    // ends.
    g_ObjectModes.newFormat = false;
    h.EndPass();
    GR_D3D_UseSystem(nullptr);
  }
  // The primitive count of a draw call's log line.
  static uint32_t Primitives(const std::string& line) {
    std::istringstream in(line);
    std::string op, kind;
    uint32_t a = 0, b = 0;
    in >> op >> kind >> a >> b;
    return op == "DrawPrimitiveUP" ? a : b;
  }
  // One frame's draws from the first mark to the last, as "mark <who>" and
  // the primitive count of each draw call.
  std::vector<std::string> Frame() {
    g_log.Clear();
    h.RunFrames(1);
    std::vector<std::string> out;
    for (const std::string& line : g_log.lines) {
      if (line.rfind("mark ", 0) == 0) {
        if (line == "mark gui") break;
        out.push_back(line.substr(5));
      } else if (!out.empty() && line.rfind("DrawPrimitive", 0) == 0) {
        out.push_back(std::to_string(Primitives(line)));
      }
    }
    return out;
  }

  RunnerHarness h;
  std::unique_ptr<os::IGpuSystem> system_;
  int32_t ps = -1, type = -1;
};

TEST_F(RoomParticlesTest, ASystemIsDrawnAtItsDepthAmongInstancesAndTiles) {
  // Depths: back 10, two gems 7 (one draw), tiles 5 (one draw),
  // hero 0, tiles -5, fronts -10. Three particles make six triangles.
  Particles_Create(ps, 100, 100, type, 3);
  ParticleSystem_AutomaticDraw(ps, false);
  const std::vector<std::string> without = Frame();
  ASSERT_GE(without.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(without.begin(), without.begin() + 4),
            (std::vector<std::string>{"back", "4", "4", "hero"}));
  ParticleSystem_AutomaticDraw(ps, true);
  ParticleSystem_Depth(ps, 6);
  const std::vector<std::string> at6 = Frame();
  ASSERT_GE(at6.size(), 5u) << ::testing::PrintToString(at6);
  // At depth 6 the system draws after the gems at 7 and before the tiles at 5.
  EXPECT_EQ(std::vector<std::string>(at6.begin(), at6.begin() + 5), (std::vector<std::string>{"back", "4", "6", "4", "hero"}))
      << "between the gems and the tiles: " << ::testing::PrintToString(at6);

  ParticleSystem_Depth(ps, 0);
  const std::vector<std::string> at0 = Frame();
  ASSERT_GE(at0.size(), 7u) << ::testing::PrintToString(at0);
  EXPECT_EQ(std::vector<std::string>(at0.begin(), at0.begin() + 7),
            (std::vector<std::string>{"back", "4", "4", "hero", "6", "4", "front"}))
      << "after the hero at its own depth, before the deeper tiles: " << ::testing::PrintToString(at0);
}

TEST_F(RoomParticlesTest, WithoutTilesTheSystemsMergeWithTheInstancesAlone) {
  // With no tiles, only instances and systems are merged.
  Run_Room->tiles.clear();
  Particles_Create(ps, 100, 100, type, 3);
  ParticleSystem_Depth(ps, 0);
  const int32_t deep = ParticleSystem_Create(-1, true);
  // A second system at -50, below every instance; its two particles draw as "4" after both fronts.
  ParticleSystem_Depth(deep, -50);
  Particles_Create(deep, 100, 100, type, 2);
  const std::vector<std::string> f = Frame();
  ASSERT_GE(f.size(), 7u) << ::testing::PrintToString(f);
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 7),
            (std::vector<std::string>{"back", "4", "hero", "6", "front", "front", "4"}))
      << "the system beneath every instance comes after them: " << ::testing::PrintToString(f);
}

// The new-format form on the room with layers: systems live in layer
// elements, and those made as not persistent end with the room.
TEST_F(RoomParticlesTest, NewFormatSystemsAreDrawnByTheirLayerElementAndEndWithTheRoom) {
  New_Room = 1;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 1);
  g_ObjectModes.newFormat = true;
  // Layer 12 in the new format: the system takes the layer's depth, -50, and is made not
  // persistent.
  const int32_t onDecor = ParticleSystem_Create(12, false);
  ASSERT_GE(onDecor, 0);
  EXPECT_EQ(ParticleSystem_GetLayer(onDecor), 12);
  EXPECT_FLOAT_EQ(ParticleSystem_GetDepth(onDecor), -50.0f);
  // No layer 99, so no system is made.
  EXPECT_EQ(ParticleSystem_Create(99, true), -1) << "no such layer: no system";
  Particles_Create(onDecor, 10, 10, type, 3);
  std::vector<std::string> f = Frame();
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f[0], "front");
  EXPECT_EQ(f[1], "hero");
  EXPECT_NE(std::find(f.begin() + 2, f.end(), "6"), f.end()) << ::testing::PrintToString(f);
  CLayer* decor = Layer_FindById(Run_Room, 12);
  ASSERT_NE(decor, nullptr);
  const int32_t before = decor->elementCount;

  // A new depth takes it off layer 12 onto a layer at depth 500.
  ParticleSystem_Depth(onDecor, 500);
  EXPECT_EQ(ParticleSystem_GetLayer(onDecor), -1);
  EXPECT_EQ(decor->elementCount, before - 1) << "moved to a layer at its new depth";
  ASSERT_NE(Layer_FindByDepth(Run_Room, 500, true), nullptr);
  f = Frame();
  // Drawn before the first mark, so Frame() drops it.
  EXPECT_EQ(std::find(f.begin(), f.end(), "6"), f.end()) << "drawn before the instances: " << ::testing::PrintToString(f);
  size_t firstMark = g_log.lines.size(), particles = g_log.lines.size();
  for (size_t i = 0; i < g_log.lines.size(); ++i) {
    const std::string& l = g_log.lines[i];
    if (l == "mark front" && firstMark == g_log.lines.size()) firstMark = i;
    // The first 6-primitive draw is the particle system; it must come before the first front mark.
    if (l.rfind("DrawPrimitive", 0) == 0 && Primitives(l) == 6 && particles == g_log.lines.size())
      particles = i;
  }
  EXPECT_LT(particles, firstMark);

  // Leaving the room ends the non-persistent system but not ps.
  New_Room = 0;
  h.RunFrames(1);
  EXPECT_FALSE(ParticleSystem_Exists(onDecor)) << "made as not persistent";
  EXPECT_TRUE(ParticleSystem_Exists(ps)) << "made by part_system_create, which is persistent";
}

TEST_F(RoomParticlesTest, TheStepUpdatesAutomaticSystemsAndRoomStartClearsTheEffects) {
  Particles_Create(ps, 0, 0, type, 1);
  h.RunFrames(2);
  int32_t n = 0;
  const Particle* p = ParticleSystem_Particles(ps, &n);
  ASSERT_EQ(n, 1);
  // Two frames make age 2; the step updates automatic systems.
  EXPECT_EQ(p[0].age, 2);
  ParticleSystem_AutomaticUpdate(ps, false);
  h.RunFrames(1);
  // With automatic updating off, another frame leaves the age at 2.
  EXPECT_EQ(ParticleSystem_Particles(ps, &n)[0].age, 2);

  // A star effect goes into the effects system above the room.
  Effect_Create(false, kEffectStar, 10, 10, 1, 0xFFFFFF);
  ASSERT_EQ(Particles_Count(Effect_AboveSystem()), 1);
  New_Room = 1;
  h.RunFrames(1);
  ASSERT_EQ(Run_RoomIndex, 1);
  // The room start clears the effects but keeps the game's own system.
  EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 0) << "a room start empties the effects";
  EXPECT_EQ(Particles_Count(ps), 1) << "the game's own systems live on in the classic mode";
}

}  // namespace
