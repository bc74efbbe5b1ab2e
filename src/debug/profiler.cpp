/*
 * Keeps a call tree of timed sections as a flat vector of nodes linked by first-child and
 * next-sibling indices, with node 0 as the root. BeginFrame arms g_Profiling and empties the stack
 * of open sections. Push finds or adds the child of the current node for a kind/id key and opens a
 * section on it; Pop closes the section and adds one call and its elapsed microseconds to that
 * node. EndFrame totals the frame and, when recording, appends a record of every node;
 * WriteToBuffer hands totals and records to the debugger and resets, while Dump writes a text
 * summary. Time spent inside Push collects in overhead and is subtracted from every later reading.
 */
#include "debug/profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "buffers/buffer.h"
#include "core/console.h"
#include "core/timer.h"
#include "files/loadsave.h"
#include "object/function_registry.h"
#include "os/system.h"

bool g_Profiling = false;
Profiler* g_pProfiler = nullptr;

namespace {

constexpr const char* kTagNames[kTagCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// Packs the kind into the top 4 bits, so kinds stay below 16; kind 6 with id 21 gives 0x60000015.
constexpr uint32_t Key(uint32_t kind, uint32_t id) { return kind << 28 | (id & 0x0FFFFFFFu); }
constexpr uint32_t KindOf(uint32_t key) { return key >> 28; }
constexpr uint32_t IdOf(uint32_t key) { return key & 0x0FFFFFFFu; }
// The decimal form written out: kind 6 with id 21 becomes 600021.
uint32_t Wire(uint32_t key) { return KindOf(key) * 100000u + IdOf(key); }

void W32(IBuffer* b, uint32_t v) { Buffer_WriteU32(b, v); }
void WS32(IBuffer* b, int32_t v) { Buffer_WriteS32(b, v); }
void WF32(IBuffer* b, float v) { b->Write(eBuffer_F32, BufferArg::Real(v)); }

}  // namespace

const char* Profiler_TagName(uint32_t tag) { return tag < kTagCount ? kTagNames[tag] : nullptr; }

Profiler::Profiler(const char* dumpFile, int32_t dumpSeconds, bool newFormat) {
  dumpToFile = dumpFile && *dumpFile;
  enabled = dumpToFile;
  // Per-frame records are kept only for the debugger, when there is no dump file and newFormat is
  // not set.
  recordFrames = !dumpToFile && !newFormat;
  active = true;
  dumpInterval = dumpSeconds;
  stack_.reserve(10);
  nodes.reserve(128);
  // Node 0 is the root with key 0: it is never pushed, so it collects no calls or time, and only
  // parents the top-level sections.
  nodes.push_back(ProfileNode{});
  g_Profiling = false;
  if (recordFrames) frames.reserve(32768);
  if (dumpToFile) {
    // A bare name lives in the save area; a path (the player's, on the
    // command line) is used as it is.
    const bool hasFolder = std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\');
    dumpName = hasFolder ? LoadSave_MappedPath::RunnerOwn(dumpFile) : LoadSave_SaveFileName(dumpFile);
  }
}

Profiler::~Profiler() { Shutdown(); }

// Subtracting the accumulated overhead keeps the time spent inside Push out of every section that
// encloses it.
uint64_t Profiler::Now() const { return uint64_t(clock ? clock() : Timer_GetMicroseconds()) - overhead; }

void Profiler::Push(uint32_t kind, uint32_t id) {
  const uint64_t t0 = uint64_t(clock ? clock() : Timer_GetMicroseconds());
  const uint32_t key = Key(kind, id);
  int32_t found = -1, last = -1;
  // Linear search of the current node's children for the key; on a miss the new node is linked as
  // the last child, so children keep the order they were first opened in.
  for (int32_t n = nodes[size_t(current)].firstChild; n >= 0; n = nodes[size_t(n)].nextSibling) {
    if (nodes[size_t(n)].key == key) {
      found = n;
      break;
    }
    last = n;
  }
  if (found < 0) {
    ProfileNode node;
    node.key = key;
    // Nodes are addressed by index, not by reference, because this push_back may move the vector.
    nodes.push_back(node);
    found = int32_t(nodes.size() - 1);
    if (last < 0) nodes[size_t(current)].firstChild = found;
    else nodes[size_t(last)].nextSibling = found;
  }
  current = found;
  stack_.push_back(Section{kind, id, found, 0});
  const uint64_t t1 = uint64_t(clock ? clock() : Timer_GetMicroseconds());
  // The cost of this Push, lookup included, joins overhead; the start is taken on the
  // overhead-adjusted scale, so Pop's Now() minus start leaves it out.
  overhead += t1 - t0;
  stack_.back().start = t1 - overhead;
}

void Profiler::Pop() {
  // An unmatched Pop does nothing.
  if (stack_.empty()) return;
  const uint64_t t = Now();
  const Section s = stack_.back();
  stack_.pop_back();
  const uint64_t d = t - s.start;
  ProfileNode& node = nodes[size_t(s.node)];
  node.calls += 1;
  node.time += d;
  // The 32-bit per-frame time is cleared by EndFrame only while frames are recorded.
  node.frameTime += uint32_t(d);
  // The parent is the node of the section still on the stack, or the root when none is open.
  current = stack_.empty() ? 0 : stack_.back().node;
}

void Profiler::BeginFrame() {
  if (!enabled || paused) {
    g_Profiling = false;
    // Zeroing frameStart keeps the gap across unprofiled frames out of totalFrameToFrame on the
    // next profiled frame.
    frameStart = 0;
    return;
  }
  g_Profiling = true;
  inFrame = true;
  publishedOverhead = overhead;
  // Overhead restarts every frame; the previous frame's total stays readable in publishedOverhead.
  overhead = 0;
  stack_.clear();
  current = 0;
  const uint64_t now = Now();
  if (frameStart) totalFrameToFrame += now - frameStart;
  frameStart = now;
}

void Profiler::BeginStep() {
  stepStart = Now();
  // Zeroed so that a frame whose step never ends records a step time of 0.
  lastStep = 0;
  Push(kProfileTag, kTagDoAStep);
}

void Profiler::EndStep() {
  Pop();
  const uint64_t d = Now() - stepStart;
  totalStep += d;
  lastStep = d;
}

void Profiler::EndFrame() {
  inFrame = false;
  // inFrame is cleared even for an unprofiled frame, so WriteToBuffer is not blocked by it.
  if (!g_Profiling) return;
  frameCount += 1;
  const uint64_t d = Now() - frameStart;
  totalFrame += d;
  if (recordFrames) {
    // Record layout: frame time, last step time, node count, then three words per node: wire key,
    // frame time, and next sibling in the high 16 bits with first child in the low 16 (-1 becomes
    // 0xFFFF; sibling 3 with no child gives 0x0003FFFF).
    frames.push_back(uint32_t(d));
    frames.push_back(uint32_t(lastStep));
    frames.push_back(uint32_t(nodes.size()));
    if (nodes.size() > 1) {
      for (ProfileNode& n : nodes) {
        frames.push_back(Wire(n.key));
        frames.push_back(n.frameTime);
        n.frameTime = 0;
        frames.push_back((uint32_t(n.nextSibling) & 0xFFFFu) << 16 | (uint32_t(n.firstChild) & 0xFFFFu));
      }
    }
  }
  if (dumpToFile && dumpInterval > 0) {
    const uint64_t now = uint64_t(clock ? clock() : Timer_GetMicroseconds());
    if (lastDump == 0) lastDump = now;
    // The first checked frame only sets lastDump; a dump follows once more than dumpInterval
    // seconds have passed since then.
    if (now - lastDump > uint64_t(dumpInterval) * 1000000u) {
      Dump();
      lastDump = now;
    }
  }
}

void Profiler::SetEnabled(bool on) {
  enabled = on;
  if (!on) g_Profiling = false;
}

void Profiler::SetPaused(bool on) {
  paused = on;
  if (on) g_Profiling = false;
}

void Profiler::Reset() {
  frameCount = 0;
  totalFrame = totalFrameToFrame = totalStep = lastStep = 0;
  stack_.clear();
  nodes.clear();
  nodes.push_back(ProfileNode{});
  current = 0;
  frames.clear();
}

void Profiler::WriteToBuffer(IBuffer* b) {
  // While a frame is open or none has ended, the reply is a lone 0.
  if (inFrame || frameCount == 0) {
    WS32(b, 0);
    return;
  }
  WS32(b, frameCount);
  // Microsecond totals are sent as milliseconds in 32-bit floats.
  WF32(b, float(double(totalFrame) / 1000.0));
  WF32(b, float(double(totalStep) / 1000.0));
  WF32(b, float(double(totalFrameToFrame) / 1000.0));
  WS32(b, int32_t(nodes.size()));
  if (nodes.size() > 1) {
    for (const ProfileNode& n : nodes) {
      W32(b, Wire(n.key));
      W32(b, uint32_t(n.calls));
      W32(b, uint32_t(n.time));
      WS32(b, n.firstChild);
      WS32(b, n.nextSibling);
    }
  }
  if (recordFrames) {
    W32(b, 1);
    if (!frames.empty()) b->WriteRaw(frames.data(), 4, int32_t(frames.size()));
  } else {
    W32(b, 0);
  }
  // Resetting after each reply makes every reply cover only the frames since the previous one.
  Reset();
}

void Profiler::Dump() {
  tagIConsole* console = err_csol ? static_cast<tagIConsole*>(err_csol) : dbg_csol;
  if (console) console->Output("Dumping profile data to %s\n", dumpName.c_str());
  struct Record {
    uint32_t key;
    uint64_t calls, time;
  };
  std::vector<Record> records;
  // Merges nodes with the same key reached through different tree paths (root skipped), summing
  // their calls and time.
  for (size_t i = 1; i < nodes.size(); ++i) {
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.key == nodes[i].key; });
    if (it == records.end()) records.push_back(Record{nodes[i].key, nodes[i].calls, nodes[i].time});
    else it->calls += nodes[i].calls, it->time += nodes[i].time;
  }
  // Stable, so entries of equal time keep their first-seen order.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.time > b.time; });
  // Written whole, as every file of the save area is.
  std::string out;
  // Each formatted line is cut to 1022 characters before it is appended.
  auto line = [&out](const char* format, auto... args) {
    char text[1023];
    std::snprintf(text, sizeof text, format, args...);
    out += text;
    out += '\n';
  };
  line("%s (%s)\n", gameName.c_str(), os::kPlatformName);
  const float frames = float(frameCount);
  line("%-30s %d", "Frame Count:", frameCount);
  line("%-30s %d", "Frame total ms:", int32_t(totalFrame / 1000));
  line("%-30s %.2f", "Average frame time(ms):", double(float(totalFrame) * 0.001f / frames));
  line("%-30s %.2f", "Average step time(ms):", double(float(totalStep) * 0.001f / frames));
  line("%s", "");
  line("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const Record& r : records) {
    char name[512];
    const uint32_t kind = KindOf(r.key), id = IdOf(r.key);
    const char* known = nullptr;
    // Tags print bracketed, code entries through codeName, built-ins through the function
    // registry; any other key prints as "<?>".
    if (kind == kProfileTag && id < kTagCount) {
      std::snprintf(name, sizeof name, "[%s]", kTagNames[id]);
      known = name;
    } else if (kind == kProfileCode && codeName) {
      known = codeName(int32_t(id));
    } else if (kind == kProfileBuiltin && int32_t(id) < Function_Count()) {
      const BuiltinFunction* fn = Function_Record(int32_t(id));
      known = fn ? fn->name : nullptr;
    }
    // A node with 5000 microseconds over 10 frames and 20 calls shows 0.500 ms per frame, 0.250 ms
    // per call and 2.000 calls per frame.
    line("%-50s %-12.3f %-12.3f %.3f", known ? known : "<?>", double(float(r.time) / frames * 0.001f),
         double(float(r.time) / float(r.calls) * 0.001f), double(float(r.calls) / frames));
  }
  if (!LoadSave_WritePath(dumpName, out.data(), int32_t(out.size())) && console)
    console->Output("...FAILED to open file\n");
}

void Profiler::DumpAtExit() {
  if (active && dumpToFile && !dumpName.empty()) Dump();
}

void Profiler::Shutdown() {
  // Shutdown runs once; clearing active also makes DumpAtExit skip.
  if (!active) return;
  active = false;
  enabled = false;
  g_Profiling = false;
  stack_.clear();
  nodes.clear();
  frames.clear();
  dumpName = {};
}

void Profiler_SetPaused(bool paused) {
  if (g_pProfiler) g_pProfiler->SetPaused(paused);
}

void Profiler_SetEnabled(bool enabled) {
  if (g_pProfiler) g_pProfiler->SetEnabled(enabled);
}

void Profiler_WriteToBuffer(IBuffer* b) {
  if (g_pProfiler) g_pProfiler->WriteToBuffer(b);
  else b->Write(eBuffer_S32, BufferArg::Integer(0));
}

void Profiler_Push(uint32_t kind, uint32_t id) {
  // g_Profiling is tested first, so unprofiled frames skip the call entirely.
  if (g_Profiling && g_pProfiler) g_pProfiler->Push(kind, id);
}

void ProfilerPopIfEnabled() {
  if (g_Profiling && g_pProfiler) g_pProfiler->Pop();
}
