// A name that a thread of its own keeps replacing, as fast as it can, by a
// plain file, a symbolic link to a file elsewhere and a named pipe, in turn,
// each put in place by one rename so that the name is never missing. A
// reader that looks at the name and then opens it again by name follows the
// link (or waits on the pipe) sooner or later; one that judges what it
// opened does neither.
#pragma once

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class SwappedName {
 public:
  // path: the name to swap; plain: the plain file's text; elsewhere: the
  // file the link points to.
  SwappedName(std::string path, std::string plain, std::string elsewhere)
      : path_(std::move(path)), plain_(std::move(plain)), elsewhere_(std::move(elsewhere)) {
    PutPlain(path_);
    thread_ = std::thread([this] { Run(); });
  }
  ~SwappedName() {
    stop_ = true;
    thread_.join();
    std::remove((path_ + ".next").c_str());
  }
  SwappedName(const SwappedName&) = delete;
  SwappedName& operator=(const SwappedName&) = delete;
  // How many times the name has been replaced so far.
  long Swaps() const { return swaps_.load(); }

 private:
  void PutPlain(const std::string& at) const { std::ofstream(at, std::ios::binary) << plain_; }
  void Run() {
    const std::string next = path_ + ".next";
    for (int turn = 0; !stop_; turn = (turn + 1) % 3) {
      std::remove(next.c_str());
      bool made = true;
      if (turn == 0) PutPlain(next);
      else if (turn == 1) made = symlink(elsewhere_.c_str(), next.c_str()) == 0;
      else made = mkfifo(next.c_str(), 0644) == 0;
      if (made && std::rename(next.c_str(), path_.c_str()) == 0) swaps_++;
    }
    // The name ends as a plain file, so that nothing is left to wait on.
    PutPlain(next);
    std::rename(next.c_str(), path_.c_str());
  }

  const std::string path_, plain_, elsewhere_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};
