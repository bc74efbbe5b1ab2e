#include "os/signals.h"

#include <csignal>
#include <cstring>

namespace os {
namespace {

constexpr int kTerminateSignals[] = {SIGTERM, SIGINT};
volatile std::sig_atomic_t g_terminate = 0;

void OnTerminate(int) { g_terminate = 1; }

}  // namespace

void InstallTerminateHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminate;
  // Reset to the default: a run stuck in its shutdown still ends on a second
  // signal.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kTerminateSignals) sigaction(sig, &sa, nullptr);
}

bool TerminateRequested() { return g_terminate != 0; }

}  // namespace os
