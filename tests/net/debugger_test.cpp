// The debugger link over loopback: login, status, batches, pause and
// breakpoints, departure and quit.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "net/debugger.h"
#include "object/code_main.h"
#include "object/object_modes.h"
#include "object/vm.h"
#include "tests/net/debug_packets.h"
#include "tests/net/net_fixture.h"

namespace {

// A request whose body is words.
std::string Request(uint32_t command, std::initializer_list<uint32_t> body) { return ::Request(command, Words(body)); }

}  // namespace

class DebuggerTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    port = FreePort(SOCK_STREAM);
    ASSERT_TRUE(Debug_StartServer(port, false));
  }
  void TearDown() override {
    if (fd >= 0) ::close(fd);
    Debug_Shutdown();
    NetTest::TearDown();
  }
  // The greeting's login; then the run's secret unless told to stop there.
  void LogIn(bool giveSecret = true) {
    fd = ConnectPlain(port);
    ASSERT_GE(fd, 0);
    for (int32_t i = 0; i < 20 && console.text.find("Client(-1) Connected") == std::string::npos; ++i) Tick();
    ASSERT_EQ(ReadSome(fd, 18), std::string("MV:Kestra-Connect\0", 18));
    WriteAll(fd, DebuggerClient::LoginAnswer());
    for (int32_t i = 0; i < 200 && console.text.find("Client(-1) Connected") == std::string::npos; ++i) Tick();
    for (int32_t i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(ReadSome(fd, 12).size(), 12u);
    EXPECT_FALSE(Debug_IsConnected()) << "no debugger before the secret";
    if (!giveSecret) return;
    WriteAll(fd, ::Request(kDbgUnlock, g_Debug.secret));
    for (int32_t i = 0; i < 200 && !Debug_IsConnected(); ++i) Tick();
    ASSERT_TRUE(Debug_IsConnected());
    EXPECT_EQ(ReadSome(fd, 16), Words({kDebugMagic, 16, kDbgUnlock, 1}));
  }
  static void Tick() {
    Debug_Tick();
    ::poll(nullptr, 0, 1);
  }
  // Sends a request and reads the whole reply (its size word says how much).
  std::string Ask(const std::string& request) {
    WriteAll(fd, request);
    std::string head;
    for (int32_t i = 0; i < 200 && head.size() < 8; ++i) {
      Tick();
      head += ReadNow(8 - head.size());
    }
    if (head.size() < 8) return head;
    const uint32_t size = WordAt(head, 4);
    std::string rest;
    for (int32_t i = 0; i < 200 && head.size() + rest.size() < size; ++i) rest += ReadNow(size - head.size() - rest.size());
    return head + rest;
  }
  std::string ReadNow(size_t n) {
    char buf[65536];
    const ssize_t r = ::recv(fd, buf, std::min(n, sizeof buf), MSG_DONTWAIT);
    if (r <= 0) ::poll(nullptr, 0, 1);
    return r > 0 ? std::string(buf, size_t(r)) : "";
  }

  int32_t port = 0;
  int fd = -1;
};

TEST_F(DebuggerTest, AClientWithoutTheRunsSecretIsTurnedAwayUnanswered) {
  ASSERT_EQ(g_Debug.secret.size(), 32u);
  std::string wrong = g_Debug.secret;
  wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
  // The secret's request with its size word stating fewer bytes than came:
  // the bytes past it are no part of the request.
  std::string cut = ::Request(kDbgUnlock, g_Debug.secret);
  PutU32(reinterpret_cast<uint8_t*>(cut.data()) + 8, 16 + 31);
  struct Case {
    const char* intent;
    std::string request;
  };
  const Case cases[] = {
      {"a command before the secret", Request(kDbgStatus, {})},
      {"a wrong secret", ::Request(kDbgUnlock, wrong)},
      {"the secret and a byte more", ::Request(kDbgUnlock, g_Debug.secret + "0")},
      {"the secret cut by its size word", cut},
      {"no secret at all", ::Request(kDbgUnlock)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent);
    console.text.clear();
    LogIn(false);
    WriteAll(fd, c.request);
    for (int32_t i = 0; i < 200 && console.text.find("Disconnected") == std::string::npos; ++i) Tick();
    EXPECT_NE(console.text.find("Debugger request refused: the run's secret was not given"), std::string::npos);
    EXPECT_NE(console.text.find("Client(-1) Disconnected"), std::string::npos) << console.text;
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(ReadSome(fd, 4), "") << "nothing is answered";
    ::close(fd);
    fd = -1;
  }
  console.text.clear();
  LogIn();
  const std::string status = Ask(Request(kDbgStatus, {}));
  EXPECT_EQ(WordAt(status, 0), kDebugMagic) << "the secret opens the debugger";
}

// The debugger's port takes one client: one that logs in and then keeps
// quiet must not keep the real debugger out.
TEST_F(DebuggerTest, AClientThatLogsInButNeverGivesTheSecretIsDroppedAfterTheLoginTimeOut) {
  const int32_t saved = g_NetSettings.loginTimeout;
  g_NetSettings.loginTimeout = 40;
  console.text.clear();
  LogIn(false);
  for (int32_t i = 0; i < 2000 && console.text.find("ERROR: login timed out") == std::string::npos; ++i) Tick();
  g_NetSettings.loginTimeout = saved;
  EXPECT_NE(console.text.find("ERROR: login timed out"), std::string::npos) << console.text;
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_EQ(ReadSome(fd, 4), "") << "the silent client's connection is closed";
  ::close(fd);
  fd = -1;
  console.text.clear();
  LogIn();
  EXPECT_EQ(WordAt(Ask(Request(kDbgStatus, {})), 0), kDebugMagic) << "the slot is free for the real debugger";
  // A debugger that gave the secret stays however long it is quiet.
  g_NetSettings.loginTimeout = 1;
  for (int32_t i = 0; i < 30; ++i) Tick();
  g_NetSettings.loginTimeout = saved;
  EXPECT_TRUE(Debug_IsConnected());
  EXPECT_EQ(console.text.find("ERROR: login timed out"), std::string::npos);
}

TEST_F(DebuggerTest, ADebuggerLogsInReadsTheStatusAndLeaves) {
  LogIn();
  EXPECT_NE(console.text.find("Debugger connected\n"), std::string::npos);
  Debug_BufferOutput("hello\n");
  for (int32_t i = 0; i < 3; ++i) Tick();  // three frame samples

  const std::string status = Ask(Request(kDbgStatus, {0x1234, 2}));
  ASSERT_GE(status.size(), 44u);
  EXPECT_EQ(WordAt(status, 0), kDebugMagic);
  EXPECT_EQ(WordAt(status, 4), status.size());
  EXPECT_EQ(WordAt(status, 8), 1u);
  EXPECT_EQ(WordAt(status, 12), 0u) << "not paused";
  EXPECT_EQ(WordAt(status, 16), 0x1234u) << "the echo word";
  // frame rate (20), memory (24), u64 0 (28), then the console text.
  EXPECT_EQ(WordAt(status, 28), 0u);
  EXPECT_EQ(WordAt(status, 36), 7u);
  EXPECT_EQ(status.substr(40, 7), std::string("hello\n\0", 7));
  EXPECT_FALSE(g_Debug.frameLimiterOn) << "option bit 1 turns the frame limiter off";
  EXPECT_EQ(g_Debug.output, "") << "sent text is gone";

  // Pause, then leave: the game runs again and the server waits for the next.
  WriteAll(fd, Request(kDbgPause));
  for (int32_t i = 0; i < 50 && !g_Debug.paused; ++i) Tick();
  EXPECT_TRUE(g_Debug.paused);
  // Two breakpoints on a code record's instructions.
  const bool compiled = g_ObjectModes.compiledCode;
  g_ObjectModes.compiledCode = false;
  std::unique_ptr<CCode> code(new CCode(9001, 0));
  g_ObjectModes.compiledCode = compiled;
  code->bytecode = new VMBuffer();
  const uint32_t words[] = {0x84020003u, 0x84020004u, 0x9E050000u};  // push.i 3, push.i 4, popz
  code->bytecode->SetOwnedCode(words, 3);
  const uint64_t at = uint64_t(reinterpret_cast<uintptr_t>(code->bytecode->code));
  WriteAll(fd, Request(kDbgBreakpoints, {2, uint32_t(at), uint32_t(at >> 32), 1, uint32_t(at + 4),
                                         uint32_t((at + 4) >> 32), 1}));
  for (int32_t i = 0; i < 50 && g_Debug.breakpoints.size() < 2; ++i) Tick();
  EXPECT_EQ(g_Debug.breakpoints.size(), 2u);
  EXPECT_EQ(code->bytecode->code[1], VM_BREAK_WORD);
  ::close(fd);
  fd = -1;
  for (int32_t i = 0; i < 50 && Debug_IsConnected(); ++i) Tick();
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_FALSE(g_Debug.paused);
  EXPECT_TRUE(g_Debug.breakpoints.empty());
  EXPECT_EQ(code->bytecode->code[1], words[1]) << "the word is back once the breakpoints are gone";
  EXPECT_TRUE(g_Debug.frameLimiterOn);
  EXPECT_NE(g_Debug.server, nullptr);
}

TEST_F(DebuggerTest, BatchesAnswerEachSubCommandInTurn) {
  LogIn();
  g_Debug.clickedInstance = 100042;
  const std::string batch = Ask(Request(kDbgBatch, {3, kDbgClickedInstance, kDbgPause, kDbgClickedInstance}));
  EXPECT_EQ(WordAt(batch, 8), 19u);
  EXPECT_EQ(WordAt(batch, 12), 3u);
  EXPECT_EQ(WordAt(batch, 16), 15u);
  EXPECT_EQ(WordAt(batch, 20), 100042u);
  EXPECT_EQ(WordAt(batch, 24), 3u) << "an unhandled sub-command leaves its word only";
  EXPECT_EQ(WordAt(batch, 28), 15u);
  EXPECT_EQ(WordAt(batch, 32), 100042u);
  EXPECT_EQ(batch.size(), 36u);
  EXPECT_FALSE(g_Debug.paused);

  // A batch claiming more entries than its request holds answers what came.
  const std::string lying = Ask(Request(kDbgBatch, {0x7FFFFFFF, kDbgClickedInstance}));
  EXPECT_EQ(WordAt(lying, 12), 1u);
  EXPECT_EQ(lying.size(), 24u);

  // Command 15 alone is a packet of its own.
  const std::string clicked = Ask(Request(kDbgClickedInstance));
  EXPECT_EQ(clicked, Words({kDebugMagic, 16, 15, 100042}));
}

TEST_F(DebuggerTest, UnknownCommandsAreReportedWithoutReply) {
  LogIn();
  for (uint32_t command : {0u, 5u, 22u}) {
    WriteAll(fd, Request(command));
    const std::string line = "ProcessDebugPacket called with unknown command " + std::to_string(command) + "\n";
    for (int32_t i = 0; i < 50 && console.text.find(line) == std::string::npos; ++i) Tick();
    EXPECT_NE(console.text.find(line), std::string::npos);
  }
  EXPECT_EQ(ReadNow(100), "");
  // A packet whose header claims less than a command still counts as one.
  WriteAll(fd, Words({kDebugMagic, 44, 12}));
  for (int32_t i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(ReadNow(100), "");
}

TEST_F(DebuggerTest, QuitEndsTheServerOnceTheDebuggerHasLeft) {
  LogIn();
  WriteAll(fd, Request(kDbgQuit));
  for (int32_t i = 0; i < 50 && !g_Debug.quitRequested; ++i) Tick();
  EXPECT_NE(g_Debug.server, nullptr);
  ::close(fd);
  fd = -1;
  for (int32_t i = 0; i < 50 && g_Debug.server; ++i) Tick();
  EXPECT_EQ(g_Debug.server, nullptr);
  EXPECT_NE(console.text.find("Killing debug server\n"), std::string::npos);
}

namespace {
int s_firstRoomStarts = 0;
bool s_scriptObjects = false;
}  // namespace

// The start-up wait of script-object games serves the debugger until it has
// run the game and sent its breakpoints, or until it leaves; its release
// only ends the wait there, while a game held in the main loop gets its
// first room from the release.
TEST_F(DebuggerTest, TheStartUpWaitEndsWhenTheDebuggerRunsTheGameWithItsBreakpointsOrLeaves) {
  s_firstRoomStarts = 0;
  g_DebuggerWorldHooks.startFirstRoom = [] { ++s_firstRoomStarts; };
  g_DebuggerWorldHooks.scriptObjectMode = [] { return s_scriptObjects; };
  Debug_StartUpWait();  // not asked to wait: returns at once
  g_Debug.waitAtStart = true;
  g_Debug.paused = true;
  s_scriptObjects = true;
  LogIn();
  EXPECT_TRUE(g_Debug.waitAtStart);
  std::thread debugger([this] {
    WriteAll(fd, Request(kDbgRun));
    ::poll(nullptr, 0, 30);
    WriteAll(fd, Request(kDbgBreakpoints, {0}));
  });
  Debug_StartUpWait();
  debugger.join();
  EXPECT_FALSE(g_Debug.waitAtStart);
  EXPECT_FALSE(g_Debug.paused);
  EXPECT_TRUE(g_Debug.breakpointsReceived);
  EXPECT_EQ(s_firstRoomStarts, 0) << "the start-up goes on to the first room itself";

  // Held in the main loop (script objects off): the release starts the room.
  s_scriptObjects = false;
  g_Debug.waitAtStart = true;
  g_Debug.paused = true;
  WriteAll(fd, Request(kDbgRun));
  for (int32_t i = 0; i < 200 && g_Debug.waitAtStart; ++i) Tick();
  EXPECT_FALSE(g_Debug.waitAtStart);
  for (int32_t i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(s_firstRoomStarts, 1);

  // A debugger that leaves lets the start-up go on, breakpoints or not.
  s_scriptObjects = true;
  g_Debug.waitAtStart = true;
  g_Debug.paused = true;
  g_Debug.breakpointsReceived = false;
  std::thread leaver([this] {
    ::poll(nullptr, 0, 30);
    ::close(fd);
  });
  Debug_StartUpWait();
  leaver.join();
  fd = -1;
  EXPECT_FALSE(g_Debug.waitAtStart);
  EXPECT_FALSE(Debug_IsConnected());
  EXPECT_EQ(s_firstRoomStarts, 1);
  g_DebuggerWorldHooks = DebuggerWorldHooks{};
}

TEST_F(DebuggerTest, TextAndTagsKeepTheirLimits) {
  Debug_BufferOutput("first\n");
  Debug_BufferOutput(std::string(kDebugOutputSize, 'x').c_str());
  EXPECT_EQ(g_Debug.output, "first\n");
  for (int32_t i = 0; i < kDebugMaxTags + 3; ++i) Debug_AddTag(1, "tag %d", i);
  EXPECT_EQ(g_Debug.tags.size(), size_t(kDebugMaxTags));
  EXPECT_EQ(g_Debug.tags[7].text, "tag 7");
  size_t warnings = 0;
  for (size_t at = 0; (at = console.text.find("Tag name array exceeds", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_EQ(warnings, 1u);
}

TEST_F(DebuggerTest, TheServiceThreadServesTheDebuggerWhileADialogIsOpen) {
  {
    DebugModalScope noDebugger;
    EXPECT_FALSE(noDebugger.started) << "no thread without a connected debugger";
  }
  LogIn();
  g_Debug.clickedInstance = 100007;
  {
    // The main thread is held in the dialog: it serves nothing itself.
    DebugModalScope dialog;
    EXPECT_TRUE(dialog.started);
    WriteAll(fd, Request(kDbgClickedInstance));
    EXPECT_EQ(ReadSome(fd, 16), Words({kDebugMagic, 16, 15, 100007}));
  }
  // Closed: the thread is gone and the main thread serves again.
  const std::string clicked = Ask(Request(kDbgClickedInstance));
  EXPECT_EQ(clicked, Words({kDebugMagic, 16, 15, 100007}));
}
