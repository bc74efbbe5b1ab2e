// Cost of the step per event: 10,000 instances of one object whose step
// event changes a variable, run through the whole step of a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "object/game_descriptor.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"


namespace {

// Instance count shared by the room built in StepImage and by the fill check and item counts in
// the benchmark.
constexpr int kInstances = 10000;

void StepEvent(CInstance* self, CInstance*) { self->image_angle += 1.0f; }

// BindGame is given a count of 1, matching this single entry.
const CompiledFunctionEntry kTable[] = {{"step", reinterpret_cast<CompiledEntryPoint>(&StepEvent)}};

std::vector<uint8_t> StepImage() {
  content::Game g;
  g.header.gameName = "StepBench";
  // Ids run from 100001 to 100000 + kInstances, so the last one given out is 110000.
  g.header.lastInstanceId = 100000 + kInstances;
  content::Object o;
  o.name = "obj_stepper";
  content::Event step;
  step.type = 3;
  step.subtype = 0;
  step.codeIds = {0};
  o.events.push_back(step);
  g.objects.push_back(o);
  content::Room r;
  r.name = "rm_bench";
  for (int i = 0; i < kInstances; ++i) {
    content::RoomInstance inst;
    // Instances fill rows of 640: instance 1281 sits at x 1, y 2.
    inst.x = i % 640;
    inst.y = i / 640;
    inst.object = 0;
    inst.id = 100001 + i;
    r.instances.push_back(inst);
  }
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  ImageBuilder_Build(g, &image, &fault);
  return image;
}

}  // namespace

static void BM_StepPerEvent(benchmark::State& state) {
  RunnerHarness h;
  h.BindGame(kTable, 1);
  h.Boot("-headless", StepImage());
  g_Frame.frameLimit = false;
  // Timing only means something when every placed instance is active.
  if (!Run_Room || Run_Room->active.count != kInstances) {
    state.SkipWithError("the room did not fill");
    return;
  }
  for (auto _ : state) DoAStep();
  state.SetItemsProcessed(state.iterations() * kInstances);
  // A rate of events per second, inverted, reports time per event: for example, 1 ms an iteration
  // over 10,000 events gives 100 ns.
  state.counters["ns_per_event"] =
      benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepPerEvent)->Unit(benchmark::kMicrosecond);
