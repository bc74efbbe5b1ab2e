// The profiler's call tree, frame records, debugger stream and dump, on a
// clock the tests move by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <vector>

#include "buffers/buffer.h"
#include "core/value.h"
#include "debug/profiler.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "object/vm.h"
#include "object/vm_assembler.h"
#include "support/temp_folder.h"

namespace {

// The profiler reads this through p.clock. It keeps running across tests, so only the differences
// between readings matter.
int64_t s_now = 1000;
int64_t Clock() { return s_now; }

// memcpy reads a 4-byte word at any offset without needing alignment.
uint32_t U32At(const IBuffer& b, int32_t at) {
  uint32_t v;
  std::memcpy(&v, b.data + at, 4);
  return v;
}

float F32At(const IBuffer& b, int32_t at) {
  float v;
  std::memcpy(&v, b.data + at, 4);
  return v;
}

// One frame: a step in which code 5 calls built-in 9 twice (two paths to
// built-in 9: directly and through code 7).
void Frame(Profiler& p) {
  // Traced: built-in 9 runs 100 under code 5 and 50 under code 7. Code 5 totals 10+100+50 = 160,
  // the step 165 and the frame 1165. The 500 after EndFrame makes the gap from one frame to the
  // next 1665.
  p.BeginFrame();
  p.BeginStep();
  p.Push(kProfileCode, 5);
  s_now += 10;
  p.Push(kProfileBuiltin, 9);
  s_now += 100;
  p.Pop();
  p.Push(kProfileCode, 7);
  p.Push(kProfileBuiltin, 9);
  s_now += 50;
  p.Pop();
  p.Pop();
  p.Pop();
  s_now += 5;
  p.EndStep();
  s_now += 1000;
  p.EndFrame();
  s_now += 500;
}

}  // namespace

TEST(Profiler, KeepsOneNodePerPathAndRecordsEveryFrame) {
  Profiler p(nullptr, 0, false);
  p.clock = Clock;
  EXPECT_FALSE(p.enabled) << "without a dump file only the debugger turns it on";
  // This BeginFrame comes before SetEnabled, so it leaves g_Profiling false and records nothing.
  p.BeginFrame();
  EXPECT_FALSE(g_Profiling);
  p.SetEnabled(true);
  Frame(p);
  Frame(p);
  // root, DoAStep, code 5, builtin 9, code 7, builtin 9 (under 7)
  ASSERT_EQ(p.nodes.size(), 6u);
  // Node 3 is built-in 9 directly under code 5: 100 a frame over two frames, 200 in all. Node 5,
  // the one under code 7, gets 2 x 50.
  EXPECT_EQ(p.nodes[3].calls, 2u);
  EXPECT_EQ(p.nodes[3].time, 200u);
  EXPECT_EQ(p.nodes[5].time, 100u);
  EXPECT_EQ(p.nodes[2].time, 2u * 160u);
  EXPECT_EQ(p.frameCount, 2);
  EXPECT_EQ(p.totalStep, 2u * 165u);
  EXPECT_EQ(p.totalFrame, 2u * 1165u);
  EXPECT_EQ(p.totalFrameToFrame, 1665u);
  // Each record: frame time, step time, node count, then three words a node.
  ASSERT_EQ(p.frames.size(), 2u * (3 + 3 * 6));
  EXPECT_EQ(p.frames[0], 1165u);
  EXPECT_EQ(p.frames[1], 165u);
  EXPECT_EQ(p.frames[2], 6u);
  // This index is the first word of node 3's triple in the first record.
  EXPECT_EQ(p.frames[3 + 3 * 3], 9u) << "builtin 9 is kind 0";
  EXPECT_EQ(p.frames[3 + 3 * 2], 100005u) << "code 5 is kind 1";
  EXPECT_EQ(p.frames[3 + 3 * 3 + 1], 100u) << "this frame's time";
}

TEST(Profiler, WritesItsProfileForTheDebuggerAndStartsAgain) {
  Profiler p(nullptr, 0, false);
  p.clock = Clock;
  p.SetEnabled(true);
  Buffer_Standard b(1024, eBuffer_Grow, 1);
  // With no frame recorded, only a zero count is written.
  p.WriteToBuffer(&b);
  EXPECT_EQ(b.cursor, 4) << "no frame yet: a single 0";
  EXPECT_EQ(U32At(b, 0), 0u);
  Frame(p);
  p.BeginFrame();
  b.Seek(eBuffer_SeekStart, 0);
  p.WriteToBuffer(&b);
  EXPECT_EQ(b.cursor, 4) << "inside a frame: a single 0, profile kept";
  EXPECT_EQ(p.frameCount, 1);
  p.EndFrame();
  b.Seek(eBuffer_SeekStart, 0);
  p.WriteToBuffer(&b);
  // The header carries the frame count, the average step in milliseconds at byte 8 and the node
  // count at byte 16. It is followed by 20 bytes per node, then a word and the frame records.
  EXPECT_EQ(U32At(b, 0), 2u);
  EXPECT_FLOAT_EQ(F32At(b, 8), 0.165f);
  EXPECT_EQ(U32At(b, 16), 6u);
  const int32_t records = 20 + 6 * 20;
  EXPECT_EQ(U32At(b, records), 1u);
  EXPECT_EQ(b.cursor, records + 4 + 4 * 2 * (3 + 3 * 6)) << "two frame records follow";
  // Writing a full profile resets it, leaving only the root node, no frames and a zero count.
  EXPECT_EQ(p.nodes.size(), 1u);
  EXPECT_EQ(p.frameCount, 0);
  EXPECT_TRUE(p.frames.empty());
}

TEST(Profiler, DumpsOneLinePerSectionWithTheSumsOfEveryPath) {
  const std::string path = TestTemp_Path("profile_dump.txt");
  // Given a dump path, the profiler starts enabled but keeps no per-frame records.
  Profiler p(path.c_str(), 0, false);
  p.clock = Clock;
  p.gameName = "grubble";
  EXPECT_TRUE(p.enabled);
  EXPECT_FALSE(p.recordFrames);
  Frame(p);
  Frame(p);
  p.DumpAtExit();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string dump = text.str();
  EXPECT_EQ(dump.rfind("grubble (Linux)\n\n", 0), 0u) << dump;
  char line[256];
  std::snprintf(line, sizeof line, "%-30s %d\n", "Frame Count:", 2);
  EXPECT_NE(dump.find(line), std::string::npos) << dump;
  std::snprintf(line, sizeof line, "%-30s %.2f\n", "Average step time(ms):", 0.165f);
  EXPECT_NE(dump.find(line), std::string::npos) << dump;
  // Built-in 9 is registered nowhere here: "<?>", with both paths summed
  // (300 us over 2 frames and 4 calls).
  std::snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f\n", "<?>", 0.15, 0.075, 2.0);
  EXPECT_NE(dump.find(line), std::string::npos) << dump;
  EXPECT_NE(dump.find("[DoAStep]"), std::string::npos);
  EXPECT_LT(dump.find("[DoAStep]"), dump.find("<?>")) << "largest time first";
  std::remove(path.c_str());
}

namespace {

// Moves the clock exactly 40, so the node for this call must show a time of 40. The result it sets
// is dropped by popz.v.
void F_ProfiledBuiltin(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  s_now += 40;
  RValue_SetReal(result, 2);
}

// The children of a node, as (kind, id) keys in link order.
std::vector<uint32_t> Children(const Profiler& p, int32_t node) {
  std::vector<uint32_t> keys;
  for (int32_t c = p.nodes[size_t(node)].firstChild; c >= 0; c = p.nodes[size_t(c)].nextSibling)
    keys.push_back(p.nodes[size_t(c)].key);
  return keys;
}

}  // namespace

TEST(Profiler, TheInterpretersCodeRunsAndBuiltinCallsAreNodes) {
  Function_Add("profiled_builtin", F_ProfiledBuiltin, 0, false);
  int32_t builtin = -1;
  ASSERT_TRUE(Function_FindId("profiled_builtin", &builtin));
  std::vector<std::string> strings;
  std::vector<uint32_t> words;
  std::string error;
  ASSERT_TRUE(VM_Assemble("call.i profiled_builtin 0\npopz.v\npush.i 1\nconv.i.v\nret.v", VM_EngineNames(&strings),
                          &words, &error))
      << error;
  // compiledCode is cleared only while the CCode is built, so the code runs in the interpreter,
  // then restored for other tests.
  const bool compiled = g_ObjectModes.compiledCode;
  g_ObjectModes.compiledCode = false;
  CCode code(12, 0);
  g_ObjectModes.compiledCode = compiled;
  code.bytecode = new VMBuffer();
  code.bytecode->SetOwnedCode(words.data(), int32_t(words.size()));

  Profiler p(nullptr, 0, false);
  p.clock = Clock;
  g_pProfiler = &p;
  // These hooks are how the interpreter reaches the profiler. They are cleared after the loop so
  // later tests run unprofiled.
  g_VMProfile = VMProfileHooks{&g_Profiling, Profiler_Push, ProfilerPopIfEnabled};
  p.SetEnabled(true);
  // The first run is outside any frame and must leave no nodes. Only the second run inside
  // BeginFrame/BeginStep builds the tree.
  for (bool profiled : {false, true}) {
    if (profiled) {
      p.BeginFrame();
      p.BeginStep();
    }
    RValue r;
    RValue_SetUndefined(&r);
    Code_Execute(nullptr, nullptr, &code, &r, nullptr);
    EXPECT_DOUBLE_EQ(r.val, 1);
    if (profiled) {
      p.EndStep();
      p.EndFrame();
    }
  }
  g_VMProfile = VMProfileHooks{};
  g_pProfiler = nullptr;

  // root -> [DoAStep] -> code 12 -> built-in, each called once (the run
  // outside a profiled frame left nothing).
  const std::vector<uint32_t> step = Children(p, 0);
  ASSERT_EQ(step.size(), 1u);
  const int32_t stepNode = p.nodes[0].firstChild;
  // A key puts the kind in the top four bits and the id below them.
  ASSERT_EQ(Children(p, stepNode), (std::vector<uint32_t>{(kProfileCode << 28) | 12u}));
  const int32_t codeNode = p.nodes[size_t(stepNode)].firstChild;
  ASSERT_EQ(Children(p, codeNode), (std::vector<uint32_t>{(kProfileBuiltin << 28) | uint32_t(builtin)}));
  const ProfileNode& call = p.nodes[size_t(p.nodes[size_t(codeNode)].firstChild)];
  EXPECT_EQ(call.calls, 1u);
  EXPECT_EQ(call.time, 40u);
  EXPECT_EQ(p.nodes[size_t(codeNode)].calls, 1u);
}
