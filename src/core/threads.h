// The lock and thread wrappers that the audio, network and debugger threads
// use, and the main-thread mark.
#pragma once

#include <cstdint>
#include <mutex>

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

// The main thread marks itself at start-up; worker threads are never main.
void TLS_SetMainThread(bool isMain);
bool TLS_IsMainThread();
