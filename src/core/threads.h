// The lock and thread wrappers that the audio, network and debugger threads
// use, and the main-thread mark.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

// A lock over one critical section. The name is only for the reader of the
// code: it is not kept.
struct Mutex {
  Mutex() { Init(nullptr); }
  explicit Mutex(const char* name) { Init(name); }
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Init(const char* name);
  bool Lock();
  void Unlock();

  std::mutex* section = nullptr;
};

struct Thread;
typedef int32_t (*ThreadEntry)(Thread* thread);

// A worker thread. The entry receives its record, should return soon after
// quitRequested is raised, and running tells the owner whether it still runs.
struct Thread {
  void* handle;  // the std::thread, owned
  uint32_t lastError;
  volatile uint8_t quitRequested;
  volatile uint8_t running;
  void* userData;
  ThreadEntry entry;
  Mutex* termMutex;
};

void Thread_Construct(Thread* t);
bool Thread_Start(Thread* t, ThreadEntry entry, void* userData, void* ignored);
void Thread_Join(Thread* t);
// Joins a thread still owned and frees what Thread_Construct made.
void Thread_Destroy(Thread* t);
void Thread_Sleep(uint32_t ms);

// The runner's stop for its worker threads. Every wait a worker can sit in
// ends once the stop is asked: a condition wait through Workers_Wait, a
// poll or sleep in short slices that look at Workers_StopRequested between
// them. The runner asks it when a pass ends, before any subsystem joins its
// threads, so each join waits only for a thread already on its way out;
// it is cleared once every worker of the pass has been joined.
void Workers_RequestStop();
void Workers_ClearStop();
bool Workers_StopRequested();
std::stop_token Workers_StopToken();

// Waits under lock until done() or the runner's stop: done()'s last answer,
// so false means the stop ended the wait.
template <typename Done>
bool Workers_Wait(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, Done done) {
  return cv.wait(lock, Workers_StopToken(), std::move(done));
}
// The same, ending at `until` too: done()'s last answer, so false means the
// stop or the time ended the wait.
template <typename Clock, typename Duration, typename Done>
bool Workers_WaitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                       const std::chrono::time_point<Clock, Duration>& until, Done done) {
  return cv.wait_until(lock, Workers_StopToken(), until, std::move(done));
}

// Asks the stop unless it is asked already, and clears it again when it
// goes only if it asked it: for the owner of some workers that stops and
// joins them outside a pass's end (a test, a benchmark).
class WorkersStopScope {
 public:
  WorkersStopScope() : asked_(!Workers_StopRequested()) {
    if (asked_) Workers_RequestStop();
  }
  ~WorkersStopScope() {
    if (asked_) Workers_ClearStop();
  }
  WorkersStopScope(const WorkersStopScope&) = delete;
  WorkersStopScope& operator=(const WorkersStopScope&) = delete;

 private:
  bool asked_;
};

// The main thread marks itself at start-up; worker threads are never main.
void TLS_SetMainThread(bool isMain);
bool TLS_IsMainThread();
