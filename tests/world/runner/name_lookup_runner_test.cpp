// Host names whose name server never answers: the system's resolver holds a
// lookup for minutes (set so here), and the game ending must not wait for
// it. The test runs a copy of this program in namespaces of its own, where
// the only name server is a socket of the test's that takes every question
// and answers none.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/threads.h"
#include "net/http_client.h"
#include "net/name_lookup.h"
#include "os/signals.h"
#include "support/builtin_call.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"
#include "net/network.h"

extern char** environ;

namespace {

const char* const kChildSwitch = "GG_SILENT_NAME_SERVER";
const char* const kSilentName = "silent-name.example";

const char* const kContent = R"(header
  name "Lookups"
  format 16
room rm_lookups
  size 64 64
)";

// The child's side, before it runs this program again: only system calls,
// on what the parent made ready. Exit 77 when the system allows no such
// namespaces.
struct Namespaces {
  std::string resolvConf, uidMap, gidMap;
};

[[noreturn]] void EnterSilentNamespacesAndRun(const Namespaces& n, char* const argv[], char* const envp[]) {
  const auto put = [](const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
  };
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) _exit(77);
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", n.uidMap) || !put("/proc/self/gid_map", n.gidMap)) _exit(77);
  }
  // The loopback device up, and on it the name server's port taken by a
  // socket that stays open in the next program and never reads: questions
  // are neither answered nor refused.
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq up{};
  std::strcpy(up.ifr_name, "lo");
  if (control < 0 || ioctl(control, SIOCGIFFLAGS, &up) != 0) _exit(77);
  up.ifr_flags |= IFF_UP;
  if (ioctl(control, SIOCSIFFLAGS, &up) != 0) _exit(77);
  close(control);
  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(53);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (silent < 0 || bind(silent, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) _exit(77);
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(n.resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    _exit(77);
  execve("/proc/self/exe", argv, envp);
  _exit(78);
}

bool InChild() { return std::getenv(kChildSwitch) != nullptr; }

// Looks the silent name up directly: the resolver really waits (the stop
// ends the wait, not an answer).
void ExpectTheResolverWaits() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const int r = Net_LookUpName(kSilentName, nullptr, hints, &list, [start] {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(400);
  });
  ASSERT_EQ(r, kNameLookupEnded) << "the name server answered: " << gai_strerror(r);
}

template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The pass is made to end while requests sit in name lookups that never
// answer, and while further requests wait for a lookup's place: three
// passes, so that the lookups left behind fill the helpers' places. Each
// pass ends in bounded time, and the helpers never pass their cap.
void PassesEndWhileLookupsHang(RunnerHarness& h) {
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    h.Boot("-headless", ContentImage_FromText(kContent));
    g_Frame.frameLimit = false;
    BuiltinCaller b;
    const int32_t before = Net_NameLookupsRunning();
    // Each request to a host of its own, so every thread starts.
    for (int i = 0; i < 40; ++i)
      b.Call("http_get", {"http://h" + std::to_string(pass) + "-" + std::to_string(i) + "." + kSilentName + "/"});
    EXPECT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
    const int32_t expected = std::min(before + kMaxHttpThreads, kMaxNameLookups);
    EXPECT_TRUE(WaitUntil([&] { return Net_NameLookupsRunning() >= expected; }))
        << Net_NameLookupsRunning() << " lookups running, " << expected << " expected";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(Net_NameLookupsRunning(), kMaxNameLookups);
    const auto start = std::chrono::steady_clock::now();
    {
      Watchdog dog(std::chrono::seconds(60), "the pass ended");
      h.EndPass();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3)) << "the pass took " << Seconds(took) << " s to end";
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
    EXPECT_GE(Net_NameLookupsRunning(), expected) << "the lookups left behind still wait for the name server";
  }
}

// The game ends at every moment of a request's lookup (the helper starting,
// the wait begun, well into it).
void APassEndsAtAnyMomentOfALookup(RunnerHarness& h) {
  for (const int delayMs : {0, 1, 2, 5, 10, 20, 50, 100}) {
    SCOPED_TRACE("ended after " + std::to_string(delayMs) + " ms");
    h.Boot("-headless", ContentImage_FromText(kContent));
    g_Frame.frameLimit = false;
    BuiltinCaller b;
    b.Call("http_get", {"http://moment" + std::to_string(delayMs) + "." + kSilentName + "/"});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto start = std::chrono::steady_clock::now();
    {
      Watchdog dog(std::chrono::seconds(60), "the pass ended");
      h.EndPass();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3)) << "the pass took " << Seconds(took) << " s to end";
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
  }
}

// With every helper's place taken by lookups left behind, an address in
// numbers is still answered at once: it needs no helper.
void NumbersNeedNoPlace() {
  ASSERT_EQ(Net_NameLookupsRunning(), kMaxNameLookups);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Net_LookUpName("127.0.0.1", "80", hints, &list, [] { return false; }), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  freeaddrinfo(list);
}

std::atomic<bool> s_quitting{false};
bool Quitting() { return s_quitting; }

// The game's own sockets look names up on the main thread: the runner's
// end (a quit, or a terminate signal) ends each wait (the connect, the
// resolve, a datagram's send), whether it waits for the name server or for
// a helper's place.
void TheGamesLookupsEndWithTheRunner(RunnerHarness& h, bool bySignal) {
  SCOPED_TRACE(bySignal ? "a terminate signal" : "a quit");
  h.Boot("-headless", ContentImage_FromText(kContent));
  g_Frame.frameLimit = false;
  BuiltinCaller b;
  const double socket = b.Call("network_create_socket", {0.0});
  const double datagrams = b.Call("network_create_socket", {1.0});
  const double buffer = b.Call("buffer_create", {16.0, 0.0, 1.0});
  ASSERT_GE(socket, 0);
  // The last pass's quit message, still in the harness's queue, is not the
  // end this waits for.
  g_QuitRequested = false;
  ASSERT_FALSE(Network_ShouldStop());
  bool (*const runnersHook)() = g_pNetworkShouldStop;
  s_quitting = false;
  // As the runner's own start does: the signal is recorded, not fatal.
  if (bySignal) os::InstallTerminateHandlers();
  else g_pNetworkShouldStop = Quitting;
  std::thread end([bySignal] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (bySignal) kill(getpid(), SIGTERM);
    else s_quitting = true;
  });
  const auto start = std::chrono::steady_clock::now();
  double connected = 0, sent = 0;
  std::string resolved;
  {
    Watchdog dog(std::chrono::seconds(60), "the game's lookups ended");
    connected = b.Call("network_connect", {socket, kSilentName, 80.0});
    resolved = b.Text("network_resolve", {kSilentName});
    sent = b.Call("network_send_udp", {datagrams, kSilentName, 9.0, buffer, 4.0});
  }
  const auto took = std::chrono::steady_clock::now() - start;
  end.join();
  g_pNetworkShouldStop = runnersHook;
  EXPECT_LT(took, std::chrono::seconds(3)) << "the lookups took " << Seconds(took) << " s to end";
  EXPECT_GE(took, std::chrono::milliseconds(250)) << "the lookups ended before the runner did";
  EXPECT_LT(connected, 0);
  EXPECT_EQ(resolved, "");
  EXPECT_LT(sent, 0);
  b.Call("buffer_delete", {buffer});
  h.EndPass();
}

// Run only in the child (see below).
TEST(NameLookupRunner, InTheSilentNamespaces) {
  if (!InChild()) GTEST_SKIP() << "runs in the child of AResolverThatNeverAnswersHoldsNoEnd";
  ExpectTheResolverWaits();
  RunnerHarness h;
  APassEndsAtAnyMomentOfALookup(h);
  TheGamesLookupsEndWithTheRunner(h, false);
  PassesEndWhileLookupsHang(h);
  NumbersNeedNoPlace();
  // Last: the signal stays recorded for the rest of the process.
  TheGamesLookupsEndWithTheRunner(h, true);
  std::fflush(stdout);
}

TEST(NameLookupRunner, AResolverThatNeverAnswersHoldsNoEnd) {
  if (InChild()) GTEST_SKIP();
  // Minutes for one question: five tries of thirty seconds.
  const std::string folder = TestTemp_Path("silent_name_server");
  std::filesystem::create_directories(folder);
  Namespaces n;
  n.resolvConf = folder + "/resolv.conf";
  std::ofstream(n.resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
  n.uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
  n.gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
  std::vector<std::string> args = {"name_lookup_child", "--gtest_filter=NameLookupRunner.InTheSilentNamespaces"};
  std::vector<std::string> env = {std::string(kChildSwitch) + "=1"};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) EnterSilentNamespacesAndRun(n, argv.data(), envp.data());
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(120));
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the child still runs";
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no namespaces of our own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed (its output is above)";
}

}  // namespace
