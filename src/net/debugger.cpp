// The remote debugger link: its server and client life cycle, the packet
// dispatch, the request-reply commands built so far, and the per-frame
// service.
#include "net/debugger.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/socket.h>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/error.h"
#include "core/threads.h"
#include "core/timer.h"
#include "net/debugger_internal.h"
#include "net/net_internal.h"
#include "net/network.h"
#include "object/code_main.h"
#include "object/scripts.h"
#include "object/vm.h"

DebugState g_Debug;
DebuggerWorldHooks g_DebuggerWorldHooks;

namespace {

// Guards the console text not yet sent (g_Debug.output).
std::mutex g_outputMutex;

// Prefers the network console, then the release console, then Network_Console().
tagIConsole* Release() {
  if (g_pNetworkConsole) return g_pNetworkConsole;
  if (rel_csol) return rel_csol;
  return Network_Console();
}

// False when no hook is set. The choice decides between per-frame samples or an average in the
// status reply, and whether breakpoints carry conditions and tags are sent.
bool NewFormat() { return g_DebuggerWorldHooks.newFormat && g_DebuggerWorldHooks.newFormat(); }

void W16(IBuffer* b, uint16_t v) { b->Write(eBuffer_U16, BufferArg::Integer(v)); }
void WF32(IBuffer* b, float v) { b->Write(eBuffer_F32, BufferArg::Real(v)); }

// ---- Replies ----

// A counted text: its length with the terminator, then the bytes and the
// terminator.
void WText(IBuffer* b, const char* text, size_t length) {
  // The length counts the terminator, so "ab" is sent as 3 followed by 'a', 'b', 0.
  W32(b, uint32_t(length + 1));
  if (length) b->WriteRaw(text, 1, int32_t(length));
  const uint8_t zero = 0;
  b->WriteRaw(&zero, 1, 1);
}

// Patches a u32 written earlier at offset.
void Patch(IBuffer* b, int32_t offset, uint32_t value) {
  // The cursor goes back to the end afterwards, so later writes continue after everything already
  // written.
  const int32_t end = b->cursor;
  b->Seek(eBuffer_SeekStart, offset);
  W32(b, value);
  b->Seek(eBuffer_SeekStart, end);
}

// Reply order: paused flag, echoed word, frame-rate data, memory in use, a zero 64-bit word, tags
// (new format only), console output, then the profile. Options bit 0 turns the profiler on, and
// bit 1 turns the frame limiter off. Samples, averages and tags are cleared once sent, so each
// reply covers only the time since the previous one.
void SendStatus(IBuffer* b, DebugRequest& r) {
  const uint32_t echo = r.U32();
  const int32_t options = r.S32();
  W32(b, g_Debug.paused ? 1 : 0);
  W32(b, echo);
  if (NewFormat()) {
    W32(b, uint32_t(g_Debug.frameSamples.size()));
    for (float f : g_Debug.frameSamples) WF32(b, f);
    WS32(b, g_DebuggerWorldHooks.fps ? g_DebuggerWorldHooks.fps() : 0);
    g_Debug.frameSamples.clear();
  } else {
    // The average is truncated: a sum of 119 over 2 frames sends 59.
    WS32(b, g_Debug.frameCount > 0 ? int32_t(g_Debug.frameSum / float(g_Debug.frameCount)) : 0);
    g_Debug.frameSum = 0;
    g_Debug.frameCount = 0;
  }
  W32(b, Debug_MemoryInUse());
  W64(b, 0);
  if (NewFormat()) {
    W16(b, uint16_t(g_Debug.tags.size()));
    for (const DebugTag& t : g_Debug.tags) {
      W16(b, uint16_t(t.kind));
      WText(b, t.text.data(), t.text.size());
    }
    g_Debug.tags.clear();
    g_Debug.tagsWarned = false;
  }
  Debug_WriteOutputText(b);
  if (g_DebuggerWorldHooks.profilerSetEnabled) g_DebuggerWorldHooks.profilerSetEnabled((options & 1) != 0);
  g_Debug.frameLimiterOn = (options & 2) == 0;
  // The profile closes the status; without a profiler it is the empty one.
  if (g_DebuggerWorldHooks.profilerWrite) g_DebuggerWorldHooks.profilerWrite(b);
  else WS32(b, 0);
}

// Buffer pages of up to 1024 bytes; entries stop where the request ends.
void ReadBuffers(IBuffer* b, DebugRequest& r) {
  // n is written first and patched to the real count if the request runs out. A page past the end
  // is clamped to the last page: with size 2500, page 9 gives offset 2048 and length 452.
  const int32_t n = r.S32();
  const int32_t countAt = b->cursor;
  W32(b, uint32_t(n));
  int32_t written = 0;
  for (; written < n; ++written) {
    const int32_t index = r.S32();
    const uint32_t page = r.U32();
    // Checked after both reads, because a short read of either one marks the request exhausted and
    // returns 0.
    if (r.Exhausted()) break;
    W32(b, uint32_t(index));
    IBuffer* source = Buffer_Get(index);
    if (!source) {
      // A size of 0xFFFFFFFF marks a missing buffer, and no further fields follow for that entry.
      W32(b, 0xFFFFFFFFu);
      continue;
    }
    W32(b, uint32_t(source->size));
    W32(b, uint32_t(source->type));
    W32(b, uint32_t(source->alignment));
    W32(b, uint32_t(source->cursor));
    int64_t offset = int64_t(page) * 1024;
    if (offset >= source->size) offset = source->size > 0 ? int64_t(source->size - 1) / 1024 * 1024 : 0;
    int64_t length = source->size - offset;
    if (length > 1024) length = 1024;
    if (length < 0) length = 0;
    W32(b, uint32_t(offset));
    W32(b, uint32_t(length));
    if (length > 0) b->WriteRaw(source->data + offset, 1, int32_t(length));
  }
  if (written != n) Patch(b, countAt, uint32_t(written));
}

// One request-reply command; false for one not handled here.
bool ReadCommand(int32_t command, IBuffer* b, DebugRequest& r) {
  switch (command) {
    case kDbgStatus:
      SendStatus(b, r);
      return true;
    case kDbgClickedInstance:
      W32(b, uint32_t(g_Debug.clickedInstance));
      return true;
    case kDbgBuffers:
      ReadBuffers(b, r);
      return true;
    default:
      // Commands not handled here go to the block handler. An unknown one adds nothing to the
      // reply.
      if (Debug_ReadBlockCommand(command, b, r)) return true;
      Network_Console()->Output("Debug_ReadCommand: unknown command %d\n", command);
      return false;
  }
}

void HandleRequest(int32_t command, kwSocket* client, IBuffer* b, const uint8_t* data, int32_t size) {
  // Header: magic, a size word that is patched at offset 4 once the reply is complete, then the
  // command. The request's own 16-byte header is skipped.
  W32(b, kDebugMagic);
  W32(b, 0);
  W32(b, uint32_t(command));
  DebugRequest r(data, size);
  r.Skip(16);
  if (command == kDbgBatch) {
    const int32_t n = r.S32();
    const int32_t countAt = b->cursor;
    W32(b, uint32_t(n));
    int32_t done = 0;
    // A batch ends where its request ends, whatever count it claims.
    for (; done < n && r.Remaining() >= 4; ++done) {
      const int32_t sub = r.S32();
      W32(b, uint32_t(sub));
      ReadCommand(sub, b, r);
    }
    // A negative claimed count is patched to 0.
    if (done != n) Patch(b, countAt, uint32_t(done < 0 ? 0 : done));
  } else {
    ReadCommand(command, b, r);
  }
  const int32_t total = b->cursor;
  Patch(b, 4, uint32_t(total));
  Socket_Send(client, b->data, total);
}

// ---- Breakpoints and stepping ----

void RemoveBreakpoint(uint32_t* address) {
  // The word goes back first, whether the table is armed or not.
  if (const Breakpoint* entry = Breakpoint_Find(address)) *address = entry->savedWord;
  // Only the first list entry with this address is removed.
  Breakpoint_Remove(address);
  std::vector<DebugBreakpoint>& list = g_Debug.breakpoints;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->address == uint64_t(reinterpret_cast<uintptr_t>(address))) {
      list.erase(it);
      return;
    }
  }
}

// The breakpoint table and g_Debug.breakpoints are cleared together, so neither keeps an entry the
// other has dropped.
void ClearBreakpoints() {
  Breakpoints_Disarm();
  Breakpoint_ClearAll();
  g_Debug.breakpoints.clear();
}

// Each entry is a 64-bit address, a 32-bit set flag, and in the new format a length-prefixed
// condition. breakpointsReceived is set even for an empty or cut list, which releases
// Debug_StartUpWait.
void SetBreakpoints(const uint8_t* data, int32_t size) {
  DebugRequest r(data, size);
  r.Skip(16);
  const uint32_t n = r.U32();
  g_Debug.breakpoints.reserve(kDebugMaxBreakpoints);
  g_Debug.breakpointsReceived = true;
  for (uint32_t i = 0; i < n && !r.Exhausted(); ++i) {
    const uint64_t address = r.U64();
    const uint32_t set = r.U32();
    std::vector<uint8_t> condition;
    if (NewFormat()) {
      const uint32_t length = r.U32();
      if (length > uint32_t(r.Remaining())) break;  // a condition longer than what came
      condition.resize(length);
      for (uint8_t& c : condition) c = r.U8();
    }
    if (r.Exhausted()) break;
    // A break word is written only over an instruction of the game's own
    // bytecode: any other address from the wire is refused.
    if (!Debug_IsBreakableAddress(address)) {
      Network_Console()->Output("Debugger breakpoint refused: 0x%llx is no instruction\n",
                                static_cast<unsigned long long>(address));
      continue;
    }
    auto* word = reinterpret_cast<uint32_t*>(uintptr_t(address));
    if (set == 0) {
      RemoveBreakpoint(word);
      continue;
    }
    // A second set on an address already in the table is ignored, and the first condition stays.
    if (Breakpoint_Find(word)) continue;
    g_Debug.breakpoints.push_back(DebugBreakpoint{address, std::move(condition)});
    const DebugBreakpoint& kept = g_Debug.breakpoints.back();
    // The condition passed is the data of the list entry's own vector, or null when there is none.
    Breakpoint_Add(word, int32_t(kept.condition.size()), kept.condition.empty() ? nullptr : kept.condition.data());
    if (!Breakpoint_Find(word)) g_Debug.breakpoints.pop_back();  // the table is full
  }
}

// Records the current line, source and call depth as the step's starting point. With no running
// exec they are -1, null and 0. The debugger is unpaused and the step mode goes to both g_Debug
// and g_VMStep.
void Step(uint32_t mode) {
  const VMExec* s = g_VMCurrent;
  g_VMStep.startLine = -1;
  g_VMStep.startSource = nullptr;
  g_VMStep.startDepth = 0;
  if (s) {
    g_VMStep.startLine = Code_GetLineNumber(LineTable_Find(s->lineTable, s->pc), s->sourceText, nullptr);
    g_VMStep.startSource = s->sourceText;
    g_VMStep.startDepth = VM_CallDepth(s);
  }
  g_Debug.stepStartLine = g_VMStep.startLine;
  g_Debug.stepStartCode = g_VMStep.startSource;
  g_Debug.stepStartDepth = g_VMStep.startDepth;
  g_Debug.paused = false;
  g_Debug.stepMode = int32_t(mode);
  g_VMStep.mode = int32_t(mode);
}

// Logged in is not yet connected: the game holds for a debugger only once
// it has given the run's secret.
void OnConnected(kwSocket*) { g_Debug.unlocked = false; }

// 32 hex digits from the system's random source; empty when it gives none.
std::string MakeSecret() {
  // 16 random bytes become 32 lowercase hex digits. Each snprintf of size 3 writes two digits plus
  // a terminator, and the last terminator lands in text[32].
  uint8_t bytes[16];
  if (FILE* f = std::fopen("/dev/urandom", "rb")) {
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    if (got == sizeof bytes) {
      char text[33];
      for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
      return std::string(text, 32);
    }
  }
  return {};
}

// Compares every byte whatever the first difference, so the time taken
// tells nothing of the secret.
bool SameSecret(const uint8_t* given, int32_t size, const std::string& secret) {
  // An empty secret never matches, and the lengths must be equal before any byte is compared.
  if (secret.empty() || size != int32_t(secret.size())) return false;
  uint8_t diff = 0;
  for (int32_t i = 0; i < size; ++i) diff |= uint8_t(given[i] ^ uint8_t(secret[size_t(i)]));
  return diff == 0;
}

// A packet of a client that has not given the secret: the secret unlocks
// the debugger; anything else ends the connection unanswered.
void UnlockOrRefuse(kwSocket* client, const uint8_t* data, int32_t size) {
  // The declared size clamps the packet the same way ProcessDebugPacket does, so the secret is the
  // bytes from 16 up to the declared end.
  if (size >= 12) {
    const uint32_t declared = GetU32(data + 8);
    if (declared < uint32_t(size)) size = int32_t(declared);
  }
  if (size >= 16 && GetU32(data + 12) == uint32_t(kDbgUnlock) && SameSecret(data + 16, size - 16, g_Debug.secret)) {
    g_Debug.unlocked = true;
    client->admitted = true;
    // The acknowledgement is a bare 16-byte header: magic, size 16, kDbgUnlock, and 1.
    uint8_t packet[16];
    PutU32(packet, kDebugMagic);
    PutU32(packet + 4, 16);
    PutU32(packet + 8, kDbgUnlock);
    PutU32(packet + 12, 1);
    Socket_Send(client, packet, 16);
    // Unlocking stops the ping and marks the debugger connected.
    Debug_DestroyPingSocket();
    Debug_SetConnected(true);
    return;
  }
  Release()->Output("Debugger request refused: the run's secret was not given\n");
  // The poll then sees the connection end and drops the client.
  shutdown(client->os, SHUT_RDWR);
}

// A client that never unlocked leaves no state to undo. Otherwise breakpoints, sent addresses and
// the pause are dropped.
void OnDisconnected(kwSocket*) {
  if (!g_Debug.unlocked) return;
  g_Debug.unlocked = false;
  ClearBreakpoints();
  Debug_ForgetSentAddresses();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}

}  // namespace

// ---- Requests ----

bool DebugRequest::Take(int32_t n) {
  // Once a read falls short, the request stays exhausted and at_ sits at the end, so every later
  // read returns 0.
  if (exhausted_ || n > size_ - at_) {
    exhausted_ = true;
    at_ = size_;
    return false;
  }
  return true;
}

uint32_t DebugRequest::U32() {
  if (!Take(4)) return 0;
  const uint32_t v = GetU32(data_ + at_);
  at_ += 4;
  return v;
}

uint64_t DebugRequest::U64() {
  // Low word first. If either half is short, that half is 0 and the request is marked exhausted.
  const uint64_t low = U32();
  const uint64_t high = U32();
  return low | high << 32;
}

double DebugRequest::F64() {
  const uint64_t bits = U64();
  double d;
  // Reinterprets the 64 bits as a double without any conversion.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

uint8_t DebugRequest::U8() {
  if (!Take(1)) return 0;
  return data_[at_++];
}

void DebugRequest::Skip(int32_t n) {
  if (Take(n)) at_ += n;
}

void Debug_Init() {}

// ---- The server's life ----

bool g_DebugWatchesMayCall = false;

// Calling it again while a server exists returns true without changes. Startup fails before any
// socket opens if no secret can be made. The secret is printed to stderr so the user can give it
// to the debugger, which must send it before any request is served.
bool Debug_StartServer(int32_t port, bool waitAtStart) {
  if (g_Debug.server) return true;
  const std::string secret = MakeSecret();
  if (secret.empty()) {
    Release()->Output("The debugger's secret cannot be made: no random source\n");
    return false;
  }
  auto* server = new kwServer(false);
  if (Server_Open(server, kSocketStream, port, 1, true) < 0) {
    delete server;
    return false;
  }
  g_Debug.server = server;
  g_Debug.waitAtStart = waitAtStart;
  g_DebuggerNetHooks.connected = OnConnected;
  g_DebuggerNetHooks.disconnected = OnDisconnected;
  g_DebuggerNetHooks.packet = [](kwSocket* client, const uint8_t* data, int32_t size) {
    // Until a client sends the secret, all of its packets go to UnlockOrRefuse.
    if (g_Debug.unlocked) ProcessDebugPacket(client, client->replyBuffer, data, size);
    else UnlockOrRefuse(client, data, size);
  };
  g_Debug.secret = secret;
  std::fprintf(stderr, "Debugger secret: %s\n", secret.c_str());
  // The interpreter's way into the debugger.
  g_VMDebug.connected = Debug_IsConnected;
  g_VMDebug.pauseLoop = [](VMExec*) { Debug_PauseLoop(); };
  g_VMDebug.tick = Debug_Tick;
  g_VMDebug.evaluate = Debug_EvaluateCondition;
  g_VMDebug.paused = [] {
    if (g_DebuggerWorldHooks.profilerSetPaused) g_DebuggerWorldHooks.profilerSetPaused(true);
  };
  g_VMDebug.microseconds = Timer_GetMicroseconds;
  g_ErrorHooks.debuggerTakeError = Debug_TakeError;
  g_ScriptStartUpWait = Debug_StartUpWait;
  // With waitAtStart the game starts paused. Debug_Tick starts the first room once the debugger
  // unpauses it.
  if (waitAtStart) {
    g_Debug.paused = true;
    Release()->Output("...Waiting for debugger to connect...\n");
  }
  return true;
}

namespace {

void DestroyServer() {
  // g_Debug.server is cleared before teardown, so a later call finds nothing and returns.
  kwServer* server = g_Debug.server;
  g_Debug.server = nullptr;
  if (!server) return;
  // Debugger clients belong to no table entry: they go with their server.
  if (server->clients) {
    // Each client slot is nulled before its socket is deleted. The listening socket is left for
    // Net_DeleteServer.
    for (kwSocket*& c : server->clients->slots) {
      if (c && c != server->listening) {
        kwSocket* client = c;
        c = nullptr;
        Net_DeleteSocket(client);
      }
    }
  }
  Net_DeleteServer(server);
}

}  // namespace

void Debug_Shutdown() {
  // The service thread stops first, before the server it services is destroyed.
  Debug_StopServiceThread();
  DestroyServer();
  ClearBreakpoints();
  Debug_ForgetSentAddresses();
  Debug_FreeEvaluationState();
  g_VMDebug = VMDebugHooks{};
  g_VMStep = VMStepRequest{};
  // Hooks are cleared only if they still point here, so one installed by other code stays in
  // place.
  if (g_ErrorHooks.debuggerTakeError == Debug_TakeError) g_ErrorHooks.debuggerTakeError = nullptr;
  if (g_ScriptStartUpWait == Debug_StartUpWait) g_ScriptStartUpWait = nullptr;
  g_DebuggerNetHooks = DebuggerNetHooks{};
  // g_Debug is reset under the output lock, since Debug_BufferOutput and Debug_TakeOutput use
  // g_Debug.output under that same lock.
  std::lock_guard<std::mutex> lock(g_outputMutex);
  g_Debug = DebugState{};
}

bool Debug_IsConnected() { return g_Debug.connected; }

void Debug_SetConnected(bool on) {
  g_Debug.connected = on;
  if (on) {
    Release()->Output("Debugger connected\n");
    return;
  }
  Release()->Output("Debugger disconnected\n");
  // Leaving restores the frame limiter and turns the profiler off, undoing any status options the
  // debugger set.
  g_Debug.frameLimiterOn = true;
  if (g_DebuggerWorldHooks.profilerSetEnabled) g_DebuggerWorldHooks.profilerSetEnabled(false);
}

void Debug_SetPaused(bool paused) {
  if (g_DebuggerWorldHooks.profilerSetPaused) g_DebuggerWorldHooks.profilerSetPaused(paused);
  g_Debug.paused = paused;
  // Any pause or resume discards the step's starting point.
  g_Debug.stepStartLine = -1;
  g_Debug.stepStartCode = nullptr;
  g_VMStep.startLine = -1;
  g_VMStep.startSource = nullptr;
  if (!paused && g_DebuggerWorldHooks.bringToFront) g_DebuggerWorldHooks.bringToFront();
}

void Debug_DestroyPingSocket() {
  if (g_Debug.pingSocket >= 0) {
    Release()->Output("DebuggerDestroyIPSocket %d\n", g_Debug.pingSocket);
    Network_Destroy(g_Debug.pingSocket);
    g_Debug.pingSocket = -1;
  }
  g_Debug.pingOn = false;
}

void Debug_BufferOutput(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_outputMutex);
  // outputMade lets Debug_TakeOutput tell "nothing buffered yet" apart from empty text.
  if (!g_Debug.outputMade) {
    g_Debug.output.reserve(kDebugOutputSize);
    g_Debug.outputMade = true;
  }
  const size_t n = std::strlen(text);
  // Text that would bring the total to kDebugOutputSize - 1 or more is dropped whole, not cut.
  if (g_Debug.output.size() + n < size_t(kDebugOutputSize - 1)) g_Debug.output += text;
}

bool Debug_TakeOutput(std::string* text) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (!g_Debug.outputMade) return false;
  *text = g_Debug.output;
  g_Debug.output.clear();
  return true;
}

void Debug_AddTag(uint32_t kind, const char* format, ...) {
  // At most kDebugMaxTags per status interval. The warning is shown once, until SendStatus clears
  // the tags.
  if (g_Debug.tags.size() >= size_t(kDebugMaxTags)) {
    if (!g_Debug.tagsWarned) {
      Release()->Output("Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                        kDebugMaxTags);
      g_Debug.tagsWarned = true;
    }
    return;
  }
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 511 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_Debug.tags.push_back(DebugTag{kind, text});
}

// ---- Packets and the frame's tick ----

void ProcessDebugPacket(kwSocket* client, IBuffer* reply, const uint8_t* data, int32_t size) {
  // The header's own size word bounds the packet: bytes beyond it are not
  // part of the request.
  if (size >= 12) {
    // Only a smaller declared size takes effect; a larger one leaves size as received.
    const uint32_t declared = GetU32(data + 8);
    if (declared < uint32_t(size)) size = int32_t(declared);
  }
  // A packet under 16 bytes has command 0.
  const int32_t command = size >= 16 ? int32_t(GetU32(data + 12)) : 0;
  switch (command) {
    case kDbgStatus:
    case kDbgInstances:
    case kDbgObjects:
    case kDbgWatches:
    case kDbgVMState:
    case kDbgArrays:
    case kDbgDsContainers:
    case kDbgBuffers:
    case kDbgEditDs:
    case kDbgSurfaces:
    case kDbgBatch:
      // Request-reply commands are answered only when the client has a reply buffer.
      if (reply) HandleRequest(command, client, reply, data, size);
      return;
    case kDbgPause:
      Debug_SetPaused(true);
      return;
    case kDbgRun:
      Debug_SetPaused(false);
      return;
    case kDbgStep:
      // A step packet without a mode word steps with mode 0.
      Step(size >= 20 ? GetU32(data + 16) : 0);
      return;
    case kDbgBreakpoints:
      SetBreakpoints(data, size);
      return;
    case kDbgGameStructure:
      if (reply) Debug_SendGameStructure(client, reply);
      return;
    case kDbgDebugInfo:
      if (reply) Debug_SendKWDebug(client, reply);
      return;
    case kDbgRestart:
      if (g_DebuggerWorldHooks.restartGame) g_DebuggerWorldHooks.restartGame();
      return;
    case kDbgClickedInstance: {
      // The clicked instance goes back at once as a bare 16-byte header with the value in its last
      // word. As a request-reply command it is written into a full reply instead.
      uint8_t packet[16];
      PutU32(packet, kDebugMagic);
      PutU32(packet + 4, 16);
      PutU32(packet + 8, kDbgClickedInstance);
      PutU32(packet + 12, uint32_t(g_Debug.clickedInstance));
      Socket_Send(client, packet, 16);
      return;
    }
    case kDbgQuit:
      // The server is destroyed in Debug_Tick once the debugger is no longer connected.
      g_Debug.quitRequested = true;
      Release()->Output("Got Debugger quit command\n");
      return;
    default:
      Release()->Output("ProcessDebugPacket called with unknown command %d\n", command);
      return;
  }
}

void Debug_Tick() {
  if (!g_Debug.server) return;
  // Breakpoints are disarmed only while requests run and armed again before the game continues.
  g_Debug.lastTick = uint64_t(Timer_GetMicroseconds());
  // Requests see the code as it is: the break words are out while they run.
  Breakpoints_Disarm();
  Server_Service(g_Debug.server);
  Breakpoints_Arm();
  // A wait at start ends on the first tick after the debugger unpauses.
  if (g_Debug.waitAtStart && !g_Debug.paused) {
    g_Debug.waitAtStart = false;
    // With script objects the hold is in the start-up itself, which goes on
    // to the first room once the wait is over.
    const bool scriptObjects = g_DebuggerWorldHooks.scriptObjectMode && g_DebuggerWorldHooks.scriptObjectMode();
    if (!scriptObjects && g_DebuggerWorldHooks.startFirstRoom) g_DebuggerWorldHooks.startFirstRoom();
    g_Debug.paused = false;
  }
  // Pings go out at most every 500000 microseconds (half a second). The id is checked against the
  // socket table first.
  if (g_Debug.pingOn && uint64_t(Timer_GetMicroseconds()) - g_Debug.lastPing > 500000) {
    g_Debug.lastPing = uint64_t(Timer_GetMicroseconds());
    Release()->Output("PingIP %s Port:%d\n", g_Debug.pingTarget.c_str(), g_Debug.pingPort);
    const int32_t id = g_Debug.pingSocket;
    if (id >= 0 && id < kMaxSockets && g_SocketTable[id].used && g_SocketTable[id].socket) {
      const int32_t r =
          Socket_SendDatagram(g_SocketTable[id].socket, g_Debug.pingTarget.c_str(), g_Debug.pingPort, "MVS:Ping", 8, true);
      Network_Console()->Output("---sent= %d\n", r);
    }
  }
  bool sample = true;
  // pickInstance may unpause. The frame is sampled only if the game is no longer paused
  // afterwards.
  if (g_Debug.paused) {
    if (g_DebuggerWorldHooks.pickInstance) g_DebuggerWorldHooks.pickInstance();
    sample = !g_Debug.paused;
  }
  if (sample) {
    const double fpsReal = g_DebuggerWorldHooks.fpsReal ? g_DebuggerWorldHooks.fpsReal() : 0;
    if (NewFormat()) {
      // At most 128 samples are kept between status requests; later ones are dropped.
      if (g_Debug.frameSamples.size() < 128) g_Debug.frameSamples.push_back(float(fpsReal));
    } else {
      g_Debug.frameSum += float(fpsReal);
      g_Debug.frameCount += 1;
    }
  }
  if (!g_Debug.connected && g_Debug.quitRequested) {
    Release()->Output("Killing debug server\n");
    g_Debug.quitRequested = false;
    DestroyServer();
  }
}

void Debug_StartUpWait() {
  // A no-op unless a server exists and a wait at start was asked for.
  if (!g_Debug.server || !g_Debug.waitAtStart) return;
  // Held until the debugger runs the game and has sent its breakpoints; a
  // debugger that leaves lets the game go (its departure resumes it).
  while (g_Debug.server && (g_Debug.waitAtStart || (g_Debug.connected && !g_Debug.breakpointsReceived)) &&
         !Network_ShouldStop()) {
    // Ticks every millisecond, so requests are served while the game holds. The loop also ends
    // when the network layer asks to stop.
    Debug_Tick();
    Thread_Sleep(1);
  }
}

void Debug_PickInstance() {
  if (g_DebuggerWorldHooks.pickInstance) g_DebuggerWorldHooks.pickInstance();
}

bool Debug_PauseLoop() {
  // Runs at least once. It returns true as soon as a step mode of 0 or more is set. It returns
  // false when unpaused, when the server is gone, or when quit is seen.
  g_VMStep.breakRequested = false;
  g_Debug.paused = true;
  do {
    Debug_PickInstance();
    g_Debug.lastTick = uint64_t(Timer_GetMicroseconds());
    if (g_DebuggerWorldHooks.processMessages) g_DebuggerWorldHooks.processMessages();
    if (g_Debug.server) Server_Service(g_Debug.server);
    if (g_VMStep.mode >= 0) return true;
  } while (g_Debug.paused && g_Debug.server && !(g_DebuggerWorldHooks.quitSeen && g_DebuggerWorldHooks.quitSeen()));
  return false;
}

bool Debug_TakeError(const char* text) {
  if (!Debug_IsConnected()) return false;
  // The message stays available while the debugger holds the game paused and is cleared once the
  // pause ends. True tells the caller the connected debugger took the error.
  g_Debug.pendingMessage = text ? text : "";
  g_Debug.hasPendingMessage = true;
  Debug_PauseLoop();
  g_Debug.pendingMessage.clear();
  g_Debug.hasPendingMessage = false;
  return true;
}

namespace {

Thread* s_serviceThread = nullptr;

// ---- The service thread ----

bool StopAsked(Thread* t) {
  // quitRequested is read under the same mutex that Debug_StopServiceThread writes it under.
  t->termMutex->Lock();
  const bool stop = t->quitRequested != 0;
  t->termMutex->Unlock();
  return stop;
}

// Services the server once at once, then every 16 ms until a stop is asked.
int32_t Debug_ServiceThread(Thread* t) {
  if (g_Debug.server) Server_Service(g_Debug.server);
  while (!StopAsked(t)) {
    Thread_Sleep(16);
    if (g_Debug.server) Server_Service(g_Debug.server);
  }
  return 0;
}

}  // namespace

void Debug_StartServiceThread() {
  // The profiler is paused even when the thread already runs. A thread that fails to start is
  // freed, and the pointer goes back to null.
  if (g_DebuggerWorldHooks.profilerSetPaused) g_DebuggerWorldHooks.profilerSetPaused(true);
  if (s_serviceThread) return;
  g_VMStep.breakRequested = false;
  s_serviceThread = new Thread;
  Thread_Construct(s_serviceThread);
  if (!Thread_Start(s_serviceThread, Debug_ServiceThread, nullptr, nullptr)) {
    Thread_Destroy(s_serviceThread);
    delete s_serviceThread;
    s_serviceThread = nullptr;
  }
}

void Debug_StopServiceThread() {
  // The profiler is unpaused even when no thread exists.
  if (g_DebuggerWorldHooks.profilerSetPaused) g_DebuggerWorldHooks.profilerSetPaused(false);
  if (!s_serviceThread) return;
  s_serviceThread->termMutex->Lock();
  s_serviceThread->quitRequested = 1;
  s_serviceThread->termMutex->Unlock();
  Thread_Destroy(s_serviceThread);
  delete s_serviceThread;
  s_serviceThread = nullptr;
}

bool Debug_IsBreakableAddress(uint64_t address) {
  // An address must be nonzero, 4-aligned, inside some code record's bytecode, and have an
  // instruction index entry of 0 or more. The index is built the first time it is needed. For
  // example, code at 0x1000 and address 0x1008 checks word 2.
  if (address == 0 || address % 4 != 0) return false;
  for (const CCode* c = Code_Records(); c; c = c->next) {
    VMBuffer* b = c->bytecode;
    if (!b || !b->code || b->length <= 0) continue;
    const uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(b->code));
    if (address < start || address >= start + uint64_t(b->length)) continue;
    if (!b->index) b->BuildInstructionIndex();
    return b->index && b->index[(address - start) / 4] >= 0;
  }
  return false;
}
