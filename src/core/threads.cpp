/*
 * Wraps std::thread and std::mutex behind the engine's Thread and Mutex records and keeps a single
 * process-wide stop request for workers. Thread_Start runs the entry on a new thread through a
 * trampoline, which marks that thread as not the main one and clears running when the entry
 * returns. Thread_Destroy joins before it frees the handle and the term mutex. Workers_RequestStop
 * sets both the flag and the stop source; Workers_ClearStop replaces the source only after a
 * request was made.
 */
#include "core/threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// False on every thread until TLS_SetMainThread(true) runs on it.
thread_local bool t_isMainThread = false;

// The workers' stop. Never destroyed: a detached thread may look at it late
// in the process's exit.
struct WorkersStop {
  std::mutex lock;
  std::stop_source source;
  std::atomic<bool> asked{false};
};
WorkersStop& Stop() {
  static WorkersStop* s = new WorkersStop;
  return *s;
}

void ThreadTrampoline(Thread* t) {
  TLS_SetMainThread(false);
  t->entry(t);
  // running is cleared only after the entry has returned.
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
    // No thread exists on this path: the error code is kept and running is reset.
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
  // The join comes first because deleting a still-joinable std::thread ends the process.
  Thread_Join(t);
  delete static_cast<std::thread*>(t->handle);
  delete t->termMutex;
  t->handle = nullptr;
  t->termMutex = nullptr;
}

void Thread_Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Workers_RequestStop() {
  WorkersStop& s = Stop();
  std::lock_guard<std::mutex> hold(s.lock);
  // The flag and the source change under one lock, so Workers_ClearStop cannot run between the two
  // writes.
  s.asked.store(true);
  s.source.request_stop();
}

void Workers_ClearStop() {
  WorkersStop& s = Stop();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.asked.load()) return;
  // Waits begun from now on take the new token; the old one stays stopped.
  s.source = std::stop_source();
  s.asked.store(false);
}

// A relaxed read for polling; waits that must wake on a stop use the token instead.
bool Workers_StopRequested() { return Stop().asked.load(std::memory_order_relaxed); }

std::stop_token Workers_StopToken() {
  WorkersStop& s = Stop();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.source.get_token();
}

void TLS_SetMainThread(bool isMain) { t_isMainThread = isMain; }
bool TLS_IsMainThread() { return t_isMainThread; }
