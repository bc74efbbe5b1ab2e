// The remote debugger link: a debugger program attaches over TCP to a
// server of the socket layer that only this machine can reach (unless asked
// otherwise), logs in with the greeting login, and then exchanges debugger
// packets with the game: status, pause and run, stepping, breakpoints,
// console text and the per-frame tags.
//
// Nothing of it exists until the command line asks for it; without its
// server every entry point does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class IBuffer;
class kwServer;
class kwSocket;
struct RValue;
struct VMExec;

// Request commands.
enum DebugCommand : int32_t {
  kDbgStatus = 1,
  kDbgGameStructure = 2,
  kDbgPause = 3,
  kDbgRun = 4,
  kDbgStep = 6,
  kDbgInstances = 7,
  kDbgObjects = 8,
  kDbgBreakpoints = 9,
  kDbgWatches = 10,
  kDbgVMState = 11,
  kDbgArrays = 12,
  kDbgDsContainers = 13,
  kDbgRestart = 14,
  kDbgClickedInstance = 15,
  kDbgBuffers = 16,
  kDbgEditDs = 17,
  kDbgSurfaces = 18,
  kDbgBatch = 19,
  kDbgQuit = 20,
  kDbgDebugInfo = 21,
  // The run's secret, which must come before any other request: the header
  // then the secret's characters. The reply's word after the command is 1.
  kDbgUnlock = 22,
};

struct DebugTag {
  uint32_t kind;
  std::string text;
};

struct DebugBreakpoint {
  uint64_t address;
  std::vector<uint8_t> condition;
};

struct DebugState {
  kwServer* server = nullptr;
  bool connected = false;
  bool quitRequested = false;
  bool paused = false;
  bool waitAtStart = false;
  bool breakpointsReceived = false;
  bool forwardOutput = false;
  std::string output;  // console text not yet sent
  bool outputMade = false;
  std::vector<DebugTag> tags;
  bool tagsWarned = false;
  float frameSum = 0;
  int32_t frameCount = 0;
  std::vector<float> frameSamples;
  uint64_t lastTick = 0;
  bool frameLimiterOn = true;
  int32_t clickedInstance = -1;
  bool pingOn = false;
  int32_t pingSocket = -1;
  std::string pingTarget;
  int32_t pingPort = 0;
  uint64_t lastPing = 0;
  std::string pendingMessage;  // the run-time error holding the game
  bool hasPendingMessage = false;
  int32_t stepMode = -1;
  int32_t stepStartLine = -1;
  const void* stepStartCode = nullptr;
  int32_t stepStartDepth = 0;
  std::vector<DebugBreakpoint> breakpoints;  // at most 256
  // Made when the server opens and printed on standard error: any process
  // of this machine can reach the port, only the user who started the game
  // can read the secret.
  std::string secret;
  bool unlocked = false;  // the logged-in client gave the secret
};
extern DebugState g_Debug;

// Whether watches and breakpoint conditions may call functions and store
// values ("-debugwatchcalls"); without it they only read.
extern bool g_DebugWatchesMayCall;

// What the debugger asks of the runner around it; unset, it does without.
struct DebuggerWorldHooks {
  bool (*newFormat)() = nullptr;
  double (*fpsReal)() = nullptr;  // the measured frame rate
  int32_t (*fps)() = nullptr;     // frames counted in the last second
  void (*restartGame)() = nullptr;
  void (*startFirstRoom)() = nullptr;
  void (*pickInstance)() = nullptr;  // the mouse pick while paused
  void (*bringToFront)() = nullptr;
  void (*profilerSetPaused)(bool paused) = nullptr;
  void (*profilerSetEnabled)(bool enabled) = nullptr;
  void (*profilerWrite)(IBuffer* reply) = nullptr;
  // The world's parts of the debugger's blocks; unset, they answer empty.
  // The sprite's width, height, x origin and y origin; false when none.
  bool (*spriteSize)(int32_t sprite, float out[4]) = nullptr;
  // The 18 physics words of an instance with a body; false (nothing
  // written) without one.
  bool (*physicsBlock)(IBuffer* b, CInstance* instance) = nullptr;
  // Visits the active instances of the current room in list order.
  void (*forEachRoomInstance)(void (*visit)(CInstance* instance, void* user), void* user) = nullptr;
  // Writes the 35 render-state words (ids 1 to 35), then u32 the draw
  // colour, alpha and 3D mode.
  void (*graphicsState)(IBuffer* reply) = nullptr;
  // The texture slot count, the application surface and the surface ids.
  bool (*surfaces)(int32_t* textureSlots, int32_t* appSurface, std::vector<int32_t>* ids) = nullptr;
  // The pixels of a surface (or a texture) as 32-bit words; false on any
  // failure (no device, no such surface or texture).
  bool (*grabPixels)(int32_t id, bool surface, int32_t* texture, int32_t* surfaceId, uint32_t* width,
                     uint32_t* height, std::vector<uint32_t>* pixels) = nullptr;
  // The game structure's OBJ_, CCOD and TMLN bodies; unset, a count of 0.
  void (*writeObjects)(IBuffer* b) = nullptr;
  void (*writeRoomCode)(IBuffer* b) = nullptr;
  void (*writeTimeLines)(IBuffer* b) = nullptr;
  int32_t (*platformCode)() = nullptr;
  // The data image's string table: its address and string count.
  uint64_t (*imageStringTable)() = nullptr;
  int32_t (*imageStringCount)() = nullptr;
  // The debug-information file's bytes, null without one.
  const std::vector<uint8_t>* (*debugInfo)() = nullptr;
  void (*processMessages)() = nullptr;
  bool (*quitSeen)() = nullptr;  // the window's loop has seen the quit message
  bool (*scriptObjectMode)() = nullptr;
  // Visits the properties of a script object that the debugger lists, each
  // as its name and its value (getters are not called).
  void (*forEachObjectProperty)(class KWObjectBase* object,
                                void (*visit)(const char* name, const RValue* value, void* user), void* user) = nullptr;
};
extern DebuggerWorldHooks g_DebuggerWorldHooks;

constexpr int32_t kDebugDefaultPort = 6502;
constexpr int32_t kDebugMaxTags = 4096;
constexpr int32_t kDebugOutputSize = 32768;
constexpr size_t kDebugMaxBreakpoints = 256;

// Makes the debugger's server on the port, reachable from this machine
// only; waitAtStart holds the first room until the debugger runs the game.
// False when the port cannot be opened.
bool Debug_StartServer(int32_t port, bool waitAtStart);
// Ends the debugger's server and forgets every debugger state.
void Debug_Shutdown();
void Debug_Init();
void Debug_Tick();
// The start-up hold of script-object games: services the debugger until it
// runs the game and has sent its breakpoints (or leaves). Nothing without a
// server or when the game is not to wait.
void Debug_StartUpWait();
bool Debug_IsConnected();
void Debug_SetConnected(bool on);
void Debug_SetPaused(bool paused);
void Debug_DestroyPingSocket();
void Debug_BufferOutput(const char* text);
void Debug_AddTag(uint32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One packet of a logged-in debugger client; the reply (when the command
// has one) is written into reply and sent on the client.
void ProcessDebugPacket(kwSocket* client, IBuffer* reply, const uint8_t* data, int32_t size);

// Holds the game inside running code (a breakpoint, a finished step, a
// run-time error) and serves the debugger until it runs the game again;
// true when it asked for a step.
bool Debug_PauseLoop();
void Debug_PickInstance();
// The service thread that serves the debugger while a modal dialog blocks
// the main thread; started only while a debugger is connected.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
// Around a modal dialog: the service thread runs while it is open, when a
// debugger is connected.
struct DebugModalScope {
  DebugModalScope() : started(Debug_IsConnected()) {
    if (started) Debug_StartServiceThread();
  }
  ~DebugModalScope() {
    if (started) Debug_StopServiceThread();
  }
  DebugModalScope(const DebugModalScope&) = delete;
  DebugModalScope& operator=(const DebugModalScope&) = delete;
  bool started;
};
// A run-time error while a debugger is connected: the debugger holds the
// game with the error's text; true when it took the error.
bool Debug_TakeError(const char* text);
// Evaluates a compiled condition; false when the evaluation failed.
bool Debug_EvaluateCondition(const void* condition, int32_t size, double* out);
// Whether address is the first word of an instruction of a loaded code
// record's bytecode: the only places a breakpoint may be written.
bool Debug_IsBreakableAddress(uint64_t address);

// The reading side of a request: typed little-endian reads over the
// packet's bytes that never pass its end (a read past it gives 0 and marks
// the request exhausted).
class DebugRequest {
 public:
  DebugRequest(const uint8_t* data, int32_t size) : data_(data), size_(size) {}
  uint32_t U32();
  int32_t S32() { return int32_t(U32()); }
  uint64_t U64();
  double F64();
  uint8_t U8();
  void Skip(int32_t n);
  bool Exhausted() const { return exhausted_; }
  int32_t Remaining() const { return size_ - at_; }

 private:
  bool Take(int32_t n);
  const uint8_t* data_;
  int32_t size_;
  int32_t at_ = 0;
  bool exhausted_ = false;
};
