// A CD drive the tests control: a disc of given track lengths (or none, or
// no drive at all) that records what it is told and plays by a clock the
// test moves on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/cd_drive.h"

struct FakeCdState {
  bool exists = true;          // false: Open fails, as on a machine without a drive
  std::vector<int32_t> toc;    // each track's first sector, then the lead-out; empty: no disc
  os::CdMode mode = os::CdMode::kStopped;
  int32_t sector = 0;
  int32_t playEnd = 0;
  bool open = false;
  std::vector<std::string> calls;  // "play 150 900", "pause", "eject"...
};

class FakeCdDrive final : public os::ICdDrive {
 public:
  explicit FakeCdDrive(std::shared_ptr<FakeCdState> state) : s_(std::move(state)) {}
  bool Open() override {
    s_->calls.push_back("open");
    s_->open = s_->exists;
    return s_->exists;
  }
  void Close() override {
    s_->calls.push_back("close");
    s_->open = false;
  }
  bool ReadToc(std::vector<int32_t>* starts) override {
    *starts = s_->open ? s_->toc : std::vector<int32_t>{};
    return !starts->empty();
  }
  bool Play(int32_t from, int32_t to) override {
    s_->calls.push_back("play " + std::to_string(from) + " " + std::to_string(to));
    s_->mode = os::CdMode::kPlaying;
    s_->sector = from;
    s_->playEnd = to;
    return s_->open && !s_->toc.empty();
  }
  bool Pause() override { return Set("pause", os::CdMode::kPaused); }
  bool Resume() override { return Set("resume", os::CdMode::kPlaying); }
  bool Stop() override { return Set("stop", os::CdMode::kStopped); }
  os::CdMode Status(int32_t* sector) override {
    *sector = s_->sector;
    if (!s_->open) return os::CdMode::kNoDisc;
    return s_->toc.empty() && s_->mode != os::CdMode::kOpen ? os::CdMode::kNoDisc : s_->mode;
  }
  bool Eject() override { return Set("eject", os::CdMode::kOpen); }
  bool CloseTray() override { return Set("close tray", os::CdMode::kStopped); }

 private:
  bool Set(const char* call, os::CdMode mode) {
    s_->calls.push_back(call);
    if (!s_->open) return false;
    s_->mode = mode;
    return true;
  }
  std::shared_ptr<FakeCdState> s_;
};
