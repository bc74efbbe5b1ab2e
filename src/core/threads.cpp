#include "core/threads.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
thread_local bool t_isMainThread = false;

void ThreadTrampoline(Thread* t) {
  TLS_SetMainThread(false);
  t->entry(t);
  t->running = 0;
}
}  // namespace

void Mutex::Init(const char*) {
  if (!section) section = new std::mutex();
}

Mutex::~Mutex() { delete section; }

bool Mutex::Lock() {
  section->lock();
  return true;
}

void Mutex::Unlock() { section->unlock(); }

void Thread_Construct(Thread* t) {
  *t = Thread{};
  t->termMutex = new Mutex("TermMutex");
}

bool Thread_Start(Thread* t, ThreadEntry entry, void* userData, void*) {
  t->entry = entry;
  t->userData = userData;
  t->running = 1;
  try {
    t->handle = new std::thread(ThreadTrampoline, t);
  } catch (const std::system_error& e) {
    t->lastError = static_cast<uint32_t>(e.code().value());
    t->running = 0;
    return false;
  }
  return true;
}

void Thread_Join(Thread* t) {
  auto* th = static_cast<std::thread*>(t->handle);
  if (th && th->joinable()) th->join();
}

void Thread_Destroy(Thread* t) {
  Thread_Join(t);
  delete static_cast<std::thread*>(t->handle);
  delete t->termMutex;
  t->handle = nullptr;
  t->termMutex = nullptr;
}

void Thread_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void TLS_SetMainThread(bool isMain) { t_isMainThread = isMain; }
bool TLS_IsMainThread() { return t_isMainThread; }
