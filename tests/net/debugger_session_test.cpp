// A debugger session against running bytecode: a scripted debugger client
// on its own thread speaks the packet format over loopback while the test's
// main loop runs the game's code each frame. It logs in, reads the game's
// structure, sets a breakpoint, waits for the hit, reads the locals and the
// call stack, evaluates watches, steps over a line, and runs the game on.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/error.h"
#include "core/timer.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "buffers/buffer.h"
#include "net/debugger.h"
#include "net/debugger_internal.h"
#include "object/function_registry.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/vm.h"
#include "object/vm_assembler.h"
#include "tests/net/debug_packets.h"
#include "tests/net/net_fixture.h"

namespace {

std::string U64(uint64_t v) { return Words({uint32_t(v), uint32_t(v >> 32)}); }

// A counted text as the debugger sends it: the length with the terminator.
std::string Counted(const std::string& text) { return Words({uint32_t(text.size() + 1)}) + text + std::string(1, '\0'); }

// Reads a reply's fields in order.
struct Reader : PacketReader {
  using PacketReader::PacketReader;
  // A value: its kind word, and the payload a number or a text carries.
  struct Value {
    uint32_t kind = 0;
    double number = 0;
    std::string text;
  };
  Value Val() {
    Value v;
    v.kind = U32();
    switch (v.kind & 0x0FFFFFFF) {
      case 0: case 13: v.number = F64(); break;
      case 1: v.text = Text(); break;
      case 2: case 3: case 6: case 10: U64(); break;
      case 7: v.number = int32_t(U32()); break;
      default: break;
    }
    return v;
  }
};

// The scripted debugger, which also waits for the game to be held.
class Client : public DebuggerClient {
 public:
  using DebuggerClient::DebuggerClient;
  // Command 11 until the game is held; the reply, or "" when it never is.
  std::string WaitForHold(int32_t flags) {
    for (int32_t i = 0; i < 500; ++i) {
      std::string r = Ask(Request(kDbgVMState, Words({uint32_t(flags)})));
      if (r.size() >= 16 && GetU32(reinterpret_cast<const uint8_t*>(r.data()) + 12) == 1) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
  }
};

// What the client saw, checked on the main thread.
struct Seen {
  bool loggedIn = false;
  std::string structure;
  uint64_t heldCode = 0;
  uint32_t heldAt = 0, heldSelf = 0;
  std::vector<std::pair<int32_t, double>> locals;
  uint32_t callRecords = 99;
  std::vector<Reader::Value> watches;
  uint32_t steppedAt = 0;
  double steppedLocal1 = 0;
  std::atomic<bool> done{false};
};

constexpr int32_t kFlagsLocalsAndStack = 16 | 64;

}  // namespace

class DebuggerSessionTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(Debug_StartServer(port, false));
    g_DebuggerWorldHooks.newFormat = [] { return true; };
    BuiltinVariables_Init();  // the watch binds x by its name
    std::vector<std::string> strings;
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(VM_Assemble(kSource, VM_EngineNames(&strings), &words, &error)) << error;
    // A code record of the game (in the code list, where breakpoints may go).
    const bool compiled = g_ObjectModes.compiledCode;
    g_ObjectModes.compiledCode = false;
    code = new CCode(9000, 0);
    g_ObjectModes.compiledCode = compiled;
    code->name = "gml_debug_target";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    code->localsCount = 2;
    // Each instruction's offset; line 1 is the first two, line 2 the next
    // four, line 3 the rest.
    for (int32_t at = 0; at < code->bytecode->length; at += VM_InstructionLength(code->bytecode->code[at / 4]))
      offsets.push_back(at);
    ASSERT_EQ(offsets.size(), 8u);
    const int32_t table[] = {0, 0, offsets[2], 7, offsets[6], 18};
    code->lineTable = new VMBuffer();
    code->lineTable->SetOwnedCode(reinterpret_cast<const uint32_t*>(table), 6);
    code->sourceText = "a = 3;\nb = a + 4;\nreturn b;\n";
    self = new CInstance(5, 7, 100001, 0, false);
  }
  void TearDown() override {
    if (clientThread.joinable()) clientThread.join();
    if (fd >= 0) ::close(fd);
    Debug_Shutdown();
    g_DebuggerWorldHooks = DebuggerWorldHooks{};
    BuiltinVariable_Free();
    delete self;
    delete code;
    NetTest::TearDown();
  }
  uint64_t At(size_t instruction) const {
    return uint64_t(reinterpret_cast<uintptr_t>(code->bytecode->code)) + uint64_t(offsets[instruction]);
  }
  // The game: the code runs once a frame, the debugger is served at the
  // end of each, until the client is done (or ten seconds pass).
  void RunGame() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen.done && std::chrono::steady_clock::now() < end) {
      if (!g_Debug.paused) {
        RValue r;
        RValue_SetUndefined(&r);
        VM_Execute(code, self, self, &r, nullptr, 0, nullptr, nullptr);
        results.push_back((r.kind & KIND_MASK) == VALUE_REAL ? r.val : -1);
        RValue_Release(&r);
      }
      Debug_Tick();
      ::poll(nullptr, 0, 1);
    }
  }

  static constexpr const char* kSource =
      "push.i 3\npop.v.i local.#100000\n"
      "push.v local.#100000\npush.i 4\nadd.i.v\npop.v.v local.#100001\n"
      "push.v local.#100001\nret.v\n";
  int32_t port = 0;
  int fd = -1;
  CCode* code = nullptr;
  CInstance* self = nullptr;
  std::vector<int32_t> offsets;
  std::vector<double> results;
  Seen seen;
  std::thread clientThread;
};

TEST_F(DebuggerSessionTest, BreakpointHitStepWatchAndRun) {
  fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  const uint64_t line2 = At(2), codeStart = At(0);
  const int32_t line3Offset = offsets[6];
  // Watches: a local of the held call; self.x bound by name; a call of a
  // function that does not exist (an error); a string constant.
  std::vector<std::string> unused;
  std::vector<uint32_t> readLocal, readX, badCall, text;
  std::string error;
  ASSERT_TRUE(VM_Assemble("push.v local.#100000\nret.v", VM_EngineNames(&unused), &readLocal, &error)) << error;
  ASSERT_TRUE(VM_Assemble("push.v self.#0\nret.v", VM_EngineNames(&unused), &readX, &error)) << error;
  ASSERT_TRUE(VM_Assemble("call.i #0 0\nret.v", VM_EngineNames(&unused), &badCall, &error)) << error;
  ASSERT_TRUE(VM_Assemble("push.s \"x\"\nret.v", VM_EngineNames(&unused), &text, &error)) << error;
  auto bytes = [](const std::vector<uint32_t>& w) {
    std::string s;
    for (uint32_t v : w) s += Words({v});
    return Words({uint32_t(s.size())}) + s;
  };
  std::string watches = Words({4});
  watches += Words({1}) + Counted("a") + bytes(readLocal) + Words({0, 0, 0, 0});
  watches += Words({2}) + Counted("x") + bytes(readX) + Words({1}) + Counted("x") + Words({1, 1, 0}) + Words({0, 0, 0});
  watches += Words({3}) + Counted("bad") + bytes(badCall) + Words({0, 1}) + Counted("no_such_function_here") +
             Words({1, 0}) + Words({0, 0});
  watches += Words({4}) + Counted("s") + bytes(text) + Words({0, 0, 1}) + Counted("held") + Words({1, 4});

  clientThread = std::thread([this, line2, watches, line3Offset] {
    Client c(fd);
    seen.loggedIn = c.LogIn();
    if (!seen.loggedIn) return void(seen.done = true);
    seen.structure = c.Ask(Request(kDbgGameStructure));
    c.Send(Request(kDbgBreakpoints, Words({1}) + U64(line2) + Words({1, 0})));
    Reader held(c.WaitForHold(kFlagsLocalsAndStack));
    held.U32(), held.U32(), held.U32();  // magic, size, command
    held.U32(), held.U32(), held.U64();  // paused, memory, 0
    seen.heldCode = held.U64();
    seen.heldAt = held.U32();
    seen.heldSelf = held.U32();
    held.U32();  // other
    const uint32_t n = held.U32();
    for (uint32_t i = 0; i < n && held.Ok(); ++i) {
      const int32_t id = int32_t(held.U32());
      seen.locals.emplace_back(id, held.Val().number);
    }
    held.U32();  // no instance block
    const uint32_t argc = held.U32();
    for (uint32_t i = 0; i < argc; ++i) held.Val();
    seen.callRecords = held.U32();
    Reader w(c.Ask(Request(kDbgWatches, watches)));
    w.U32(), w.U32(), w.U32();
    const uint32_t count = w.U32();
    for (uint32_t i = 0; i < count && w.Ok(); ++i) {
      w.U32();
      seen.watches.push_back(w.Val());
    }
    // Step over line 2: the game holds again at the first word of line 3.
    c.Send(Request(kDbgStep, Words({1})));
    Reader stepped(c.WaitForHold(kFlagsLocalsAndStack));
    stepped.U32(), stepped.U32(), stepped.U32(), stepped.U32(), stepped.U32(), stepped.U64(), stepped.U64();
    seen.steppedAt = stepped.U32();
    stepped.U32(), stepped.U32();
    const uint32_t m = stepped.U32();
    for (uint32_t i = 0; i < m && stepped.Ok(); ++i) {
      const int32_t id = int32_t(stepped.U32());
      const double v = stepped.Val().number;
      if (id == 200001) seen.steppedLocal1 = v;
    }
    (void)line3Offset;
    // The breakpoint goes, the game runs on.
    c.Send(Request(kDbgBreakpoints, Words({1}) + U64(line2) + Words({0, 0})));
    c.Send(Request(kDbgRun));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen.done = true;
  });
  RunGame();
  clientThread.join();

  ASSERT_TRUE(seen.loggedIn);
  // The structure names the code record and carries its bytecode.
  Reader s(seen.structure);
  EXPECT_EQ(s.U32(), kDebugMagic);
  EXPECT_EQ(s.U32(), seen.structure.size());
  EXPECT_EQ(s.U32(), 2u);
  EXPECT_EQ(s.U32(), 0x5645525Fu);
  EXPECT_NE(seen.structure.find(std::string("gml_debug_target\0", 17)), std::string::npos);
  const std::string codeBytes(reinterpret_cast<const char*>(code->bytecode->code), size_t(code->bytecode->length));
  EXPECT_NE(seen.structure.find(codeBytes), std::string::npos) << "the bytecode is sent without break words";

  // Held at the breakpoint, in the code's own words, with local 0 set.
  EXPECT_EQ(seen.heldCode, codeStart);
  EXPECT_EQ(seen.heldAt, uint32_t(offsets[2]));
  EXPECT_EQ(seen.heldSelf, 100001u);
  ASSERT_EQ(seen.locals.size(), 2u);
  EXPECT_EQ(seen.locals[0].first, 200000);
  EXPECT_DOUBLE_EQ(seen.locals[0].second, 3);
  EXPECT_EQ(seen.locals[1].first, 200001) << "unset locals are written too";
  EXPECT_EQ(seen.callRecords, 0u) << "one call, no caller";

  ASSERT_EQ(seen.watches.size(), 4u);
  EXPECT_DOUBLE_EQ(seen.watches[0].number, 3) << "the held call's local";
  EXPECT_DOUBLE_EQ(seen.watches[1].number, 5) << "self.x, bound by its name";
  EXPECT_EQ(seen.watches[2].kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(seen.watches[2].text, "Watches only read values (-debugwatchcalls allows calls)");
  EXPECT_EQ(seen.watches[3].text, "held") << "the watch's own string constant";

  EXPECT_EQ(seen.steppedAt, uint32_t(line3Offset));
  EXPECT_DOUBLE_EQ(seen.steppedLocal1, 7) << "line 2 ran before the step's hold";
  // The game ran on to its result, and the break word is gone.
  ASSERT_FALSE(results.empty());
  EXPECT_DOUBLE_EQ(results.back(), 7);
  EXPECT_EQ(Breakpoint_Find(reinterpret_cast<uint32_t*>(uintptr_t(line2))), nullptr);
  EXPECT_EQ(console.text.find("ERROR"), std::string::npos) << console.text;
}

namespace {

int32_t g_probeCalls = 0;
void F_WatchProbe(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  ++g_probeCalls;
  RValue_SetReal(result, 42);
}

}  // namespace

TEST_F(DebuggerSessionTest, WatchesOnlyReadUnlessTheUserAllowsCalls) {
  // The registry is left as it was found (empty between the tests here).
  const bool registryWasEmpty = Function_Count() == 0;
  int32_t probeId = -1;
  if (!Function_FindId("watch_probe", &probeId)) Function_Add("watch_probe", F_WatchProbe, 0, false);
  struct Case {
    const char* intent;
    const char* source;
    bool calls;  // the function fix-up names watch_probe
    bool mayCall;
    const char* text;  // the answer's text, or "" for the number 42
    int32_t probeCalls;
  };
  const Case cases[] = {
      {"a call, not allowed", "call.i #0 0\nret.v", true, false,
       "Watches only read values (-debugwatchcalls allows calls)", 0},
      {"a call, allowed", "call.i #0 0\nret.v", true, true, "", 1},
      {"a store, not allowed", "push.i 42\npop.v.i self.#0\npush.d 42\nconv.d.v\nret.v", false, false,
       "Watches only read values (-debugwatchcalls allows calls)", 0},
      {"a read", "push.d 42\nconv.d.v\nret.v", false, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent);
    std::vector<std::string> unused;
    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(VM_Assemble(c.source, VM_EngineNames(&unused), &words, &error)) << error;
    std::string code;
    for (uint32_t v : words) code += Words({v});
    std::string request = Words({1, 7}) + Counted("w") + Words({uint32_t(code.size())}) + code + Words({0});
    request += c.calls ? Words({1}) + Counted("watch_probe") + Words({1, 0}) : Words({0});
    request += Words({0, 0});
    g_probeCalls = 0;
    g_DebugWatchesMayCall = c.mayCall;
    Buffer_Standard reply(64, eBuffer_Grow, 1);
    DebugRequest r(reinterpret_cast<const uint8_t*>(request.data()), int32_t(request.size()));
    Debug_EvaluateWatches(&reply, r);
    g_DebugWatchesMayCall = false;
    Reader answer(std::string(reinterpret_cast<const char*>(reply.data), size_t(reply.cursor)));
    EXPECT_EQ(answer.U32(), 1u);
    EXPECT_EQ(answer.U32(), 7u);
    const Reader::Value v = answer.Val();
    if (*c.text) {
      EXPECT_EQ(v.text, c.text);
    } else {
      EXPECT_DOUBLE_EQ(v.number, 42);
    }
    EXPECT_EQ(g_probeCalls, c.probeCalls);
  }
  if (registryWasEmpty) Function_Free();
}

TEST_F(DebuggerSessionTest, ConditionalBreakpointsBreakAboveOneHalf) {
  fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  std::vector<std::string> unused;
  std::string error;
  auto condition = [&](const char* number) {
    std::vector<uint32_t> w;
    EXPECT_TRUE(VM_Assemble(std::string("push.d ") + number + "\nconv.d.v\nret.v", VM_EngineNames(&unused), &w, &error));
    std::string s;
    for (uint32_t v : w) s += Words({v});
    return Counted("c") + Words({uint32_t(s.size())}) + s + Words({0, 0, 0, 0});
  };
  const std::string low = condition("0.5"), high = condition("0.51");
  const uint64_t first = At(2), second = At(6);
  clientThread = std::thread([this, low, high, first, second] {
    Client c(fd);
    if (!c.LogIn()) return void(seen.done = true);
    // 0.5 on line 2 does not hold the game; 0.51 on line 3 does.
    c.Send(Request(kDbgBreakpoints, Words({2}) + U64(first) + Words({1, uint32_t(low.size())}) + low + U64(second) +
                                        Words({1, uint32_t(high.size())}) + high));
    Reader held(c.WaitForHold(0));
    held.U32(), held.U32(), held.U32(), held.U32(), held.U32(), held.U64(), held.U64();
    seen.heldAt = held.U32();
    c.Send(Request(kDbgBreakpoints, Words({2}) + U64(first) + Words({0, 0}) + U64(second) + Words({0, 0})));
    c.Send(Request(kDbgRun));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen.done = true;
  });
  RunGame();
  clientThread.join();
  EXPECT_EQ(seen.heldAt, uint32_t(offsets[6]));
  ASSERT_FALSE(results.empty());
  EXPECT_DOUBLE_EQ(results.back(), 7);
}

TEST_F(DebuggerSessionTest, BreakpointsOnlyGoOnInstructionsOfTheGamesCode) {
  fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  for (int32_t i = 0; i < 50 && console.text.find("Connected") == std::string::npos; ++i) Debug_Tick();
  Client c(fd);
  std::thread login([&] { seen.loggedIn = c.LogIn(); });
  for (int32_t i = 0; i < 500 && !Debug_IsConnected(); ++i) {
    Debug_Tick();
    ::poll(nullptr, 0, 1);
  }
  login.join();
  ASSERT_TRUE(seen.loggedIn);
  int32_t local = 0;
  const uint64_t outside[] = {
      0x1000,                                                    // nowhere
      uint64_t(reinterpret_cast<uintptr_t>(&local)),             // the stack
      At(1) + 4,                                                 // the operand of pop.v.i
      At(7) + 4,                                                 // past the end
      At(2) + 2,                                                 // not a word
  };
  std::string body = Words({uint32_t(std::size(outside) + 1)});
  for (uint64_t a : outside) body += U64(a) + Words({1, 0});
  body += U64(At(3)) + Words({1, 0});
  c.Send(Request(kDbgBreakpoints, body));
  for (int32_t i = 0; i < 200 && g_Debug.breakpoints.empty(); ++i) {
    Debug_Tick();
    ::poll(nullptr, 0, 1);
  }
  ASSERT_EQ(g_Debug.breakpoints.size(), 1u) << console.text;
  EXPECT_EQ(g_Debug.breakpoints[0].address, At(3));
  EXPECT_EQ(local, 0);
  EXPECT_EQ(code->bytecode->code[offsets[3] / 4], VM_BREAK_WORD) << "armed between services";
  // The debugger leaves: the breakpoint goes and the word is restored.
  ::close(fd);
  fd = -1;
  for (int32_t i = 0; i < 200 && Debug_IsConnected(); ++i) {
    Debug_Tick();
    ::poll(nullptr, 0, 1);
  }
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_NE(code->bytecode->code[offsets[3] / 4], VM_BREAK_WORD);
  EXPECT_TRUE(g_Debug.breakpoints.empty());
}

TEST_F(DebuggerSessionTest, ARunTimeErrorHoldsTheGameUntilTheDebuggerRunsIt) {
  fd = ConnectPlain(port);
  ASSERT_GE(fd, 0);
  std::string message;
  clientThread = std::thread([this, &message] {
    Client c(fd);
    seen.loggedIn = c.LogIn();
    if (!seen.loggedIn) return;
    Reader held(c.WaitForHold(0));
    held.U32(), held.U32(), held.U32(), held.U32(), held.U32(), held.U64();
    seen.heldCode = held.U64();  // no interpreter call: all bits set
    held.U32();                  // globals
    held.Text();                 // console text
    for (int32_t i = 0; i < 6 + 3; ++i) held.U32();
    message = held.Text();
    c.Send(Request(kDbgRun));
  });
  for (int32_t i = 0; i < 2000 && !Debug_IsConnected(); ++i) {
    Debug_Tick();
    ::poll(nullptr, 0, 1);
  }
  ASSERT_TRUE(Debug_IsConnected());
  // The error form goes to the debugger instead of a dialog; the game goes
  // on (no abort) once the debugger runs it.
  EXPECT_FALSE(ShowErrorForm("boom in the step", true));
  clientThread.join();
  EXPECT_FALSE(g_Debug.paused);
  EXPECT_EQ(seen.heldCode, ~uint64_t(0));
  EXPECT_NE(message.find("boom in the step"), std::string::npos) << message;
  EXPECT_FALSE(g_Debug.hasPendingMessage);
}
