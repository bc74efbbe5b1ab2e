// The CD drive: a disc's table of contents and the drive's own audio
// playback (the drive plays to its output; no samples pass through the
// program). Positions are sectors counted from the first track's pregap end
// (75 a second), the way the disc's contents address them.
#pragma once

#include <cstdint>
#include <vector>

namespace os {

enum class CdMode { kNoDisc, kOpen, kStopped, kPlaying, kPaused };

class ICdDrive {
 public:
  virtual ~ICdDrive() = default;
  // Opens the system's drive; false when there is none.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Each track's first sector in order, and the lead-out's after them;
  // false (and no entries) without a readable disc.
  virtual bool ReadToc(std::vector<int32_t>* starts) = 0;
  // Plays the sectors [from, to); false when the drive refuses.
  virtual bool Play(int32_t from, int32_t to) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Stop() = 0;
  // What the drive does, and the sector it plays or paused at.
  virtual CdMode Status(int32_t* sector) = 0;
  virtual bool Eject() = 0;
  virtual bool CloseTray() = 0;
};

// The system's first CD drive through its CD-ROM interface.
ICdDrive* CreateSystemCdDrive();

}  // namespace os
