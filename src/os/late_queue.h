// A queue whose items are handed to one thread of their own to finish
// (free, close) off the caller's thread: the work in proportion to an
// item's size is then nobody's step. The thread starts when first needed
// and is never stopped; a queue made with new and never destroyed is safe
// to hand items to late in the process's exit. It waits only for work, and
// nobody waits for it but Finish.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace os {

template <typename T>
class LateQueue {
 public:
  explicit LateQueue(void (*finish)(T)) : finish_(finish) {}

  void Add(T item) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!started_) {
      try {
        std::thread([this] { Run(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        // No thread to be had: finished here, as without the queue.
        ++handed_;
        ++finished_;
        finish_(item);
        return;
      }
    }
    items_.push_back(item);
    ++handed_;
    wake_.notify_one();
  }

  // Waits until every item handed so far is finished; the count handed.
  int64_t Finish() {
    std::unique_lock<std::mutex> hold(lock_);
    const int64_t upTo = handed_;
    done_.wait(hold, [&] { return finished_ >= upTo; });
    return handed_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return !items_.empty(); });
      std::vector<T> batch;
      batch.swap(items_);
      hold.unlock();
      for (T item : batch) finish_(item);
      hold.lock();
      finished_ += int64_t(batch.size());
      done_.notify_all();
    }
  }

  void (*const finish_)(T);
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<T> items_;
  int64_t handed_ = 0, finished_ = 0;
  bool started_ = false;
};

}  // namespace os
