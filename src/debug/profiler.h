// The profiler: instrumented places open and close sections (a built-in, a
// piece of game code, or one of the engine's own phases); the profiler keeps
// a call tree with the calls and microseconds of every path, brackets each
// frame and step, and hands its results to a dump file or to the remote
// debugger with a per-frame record of every node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/mapped_path.h"

class IBuffer;

enum ProfileKind : uint32_t { kProfileBuiltin = 0, kProfileCode = 1, kProfileTag = 6 };

// The engine's own sections (kind 6).
enum ProfileTag : uint32_t {
  kTagHandleCollision = 0,
  kTagRoomSpeedSync = 20,
  kTagDoAStep = 21,
  kTagTickDebugger = 24,
  kTagCount = 27,
};
const char* Profiler_TagName(uint32_t tag);

struct ProfileNode {
  uint32_t key = 0;  // kind in the top 4 bits, id in the low 28
  uint64_t calls = 0;
  uint64_t time = 0;
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  uint32_t frameTime = 0;
};

// Whether the current frame is profiled; every instrumented place tests it
// before Push and before Pop.
extern bool g_Profiling;

class Profiler {
 public:
  // dumpFile null or empty: results only for the debugger.
  Profiler(const char* dumpFile, int32_t dumpSeconds, bool newFormat);
  ~Profiler();
  Profiler(const Profiler&) = delete;
  Profiler& operator=(const Profiler&) = delete;

  void Push(uint32_t kind, uint32_t id);
  void Pop();
  void BeginFrame();
  void EndFrame();
  void BeginStep();
  void EndStep();
  void SetEnabled(bool on);
  void SetPaused(bool on);
  void WriteToBuffer(IBuffer* b);
  void Reset();
  void Dump();
  void DumpAtExit();
  void Shutdown();

  // Names for the dump: the game file, and a code entry by index (null when
  // unknown).
  std::string gameName;
  const char* (*codeName)(int32_t index) = nullptr;
  // The clock (microseconds); tests move it.
  int64_t (*clock)() = nullptr;

  bool active = false;
  bool enabled = false;
  bool paused = false;
  bool inFrame = false;
  bool recordFrames = false;
  bool dumpToFile = false;
  LoadSave_MappedPath dumpName;
  uint64_t lastDump = 0;
  int32_t dumpInterval = 0;
  int32_t frameCount = 0;
  uint64_t overhead = 0;
  uint64_t publishedOverhead = 0;  // the last frame's, for the frame timer
  uint64_t frameStart = 0, totalFrame = 0, totalFrameToFrame = 0;
  uint64_t stepStart = 0, totalStep = 0, lastStep = 0;
  int32_t current = 0;
  std::vector<ProfileNode> nodes;
  std::vector<uint32_t> frames;  // the per-frame records

 private:
  struct Section {
    uint32_t kind, id;
    int32_t node;
    uint64_t start;
  };
  uint64_t Now() const;
  std::vector<Section> stack_;
};

// The engine's one profiler, or null before the game first runs.
extern Profiler* g_pProfiler;

// The debugger's view: pause, enable, and the profile written into a reply.
void Profiler_SetPaused(bool paused);
void Profiler_SetEnabled(bool enabled);
void Profiler_WriteToBuffer(IBuffer* b);
// Opens a section when profiling is on (the callers' one test, as a call).
void Profiler_Push(uint32_t kind, uint32_t id);
// Closes the current section when profiling is on.
void ProfilerPopIfEnabled();
