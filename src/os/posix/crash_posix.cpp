/*
 * Routes fatal signals to one installed callback, passing the signal number and faulting address,
 * then ends the process with status 1. The handlers run on a separate 64 KiB stack, so a stack
 * overflow can still reach the callback.
 */
#include "os/crash.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
void (*g_handler)(uint32_t, void*) = nullptr;
char* g_altStack = nullptr;

void OnSignal(int sig, siginfo_t* info, void*) {
  if (g_handler) g_handler(uint32_t(sig), info ? info->si_addr : nullptr);
  // _exit skips atexit handlers and stream flushes inside the crashed process.
  _exit(1);
}

}  // namespace

void InstallCrashHandlers(void (*handler)(uint32_t, void*)) {
  g_handler = handler;
  // Allocated once and kept across later installs.
  if (!g_altStack) {
    const size_t size = 64 * 1024;
    g_altStack = static_cast<char*>(std::malloc(size));
    if (g_altStack) {
      stack_t ss{};
      ss.ss_sp = g_altStack;
      ss.ss_size = size;
      sigaltstack(&ss, nullptr);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnSignal;
  // SA_RESETHAND restores the default action after the first delivery, so a fault inside the
  // handler ends the process.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

void RemoveCrashHandlers() {
  for (int sig : kSignals) signal(sig, SIG_DFL);
  g_handler = nullptr;
}

void CrashWrite(const char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0) {
    // A short write continues where it stopped; a failed one gives up.
    ssize_t w = write(STDOUT_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

}  // namespace os
