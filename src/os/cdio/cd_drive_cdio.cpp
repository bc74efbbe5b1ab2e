// The system's CD drive through libcdio: its table of contents and the
// drive's audio commands (play between two positions, pause, resume, stop,
// the sub-channel for where it is).
#include <cdio/cdio.h>
// After cdio.h, which declares what it uses.
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/sector.h>
#include <cdio/track.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "os/cd_drive.h"

namespace os {
namespace {

// A search for a drive that found none is not repeated for this long: the CD
// calls open the device again on nearly every call.
constexpr std::chrono::seconds kProbeInterval{2};

class CdioDrive final : public ICdDrive {
 public:
  ~CdioDrive() override { Close(); }

  bool Open() override {
    if (cdio_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (probed_ && now - lastProbe_ < kProbeInterval) return false;
    probed_ = true;
    lastProbe_ = now;
    // libcdio reports failures on standard error by itself: the callers
    // report what matters.
    cdio_loglevel_default = CDIO_LOG_ASSERT;
    char* device = cdio_get_default_device(nullptr);
    if (!device) return false;
    cdio_ = cdio_open(device, DRIVER_DEVICE);
    name_ = device;
    std::free(device);
    return cdio_ != nullptr;
  }

  void Close() override {
    if (cdio_) cdio_destroy(cdio_);
    cdio_ = nullptr;
  }

  bool ReadToc(std::vector<int32_t>* starts) override {
    starts->clear();
    if (!Ready()) return false;
    // A new disc: the library keeps the old contents until opened again.
    if (cdio_get_media_changed(cdio_) == 1) {
      Close();
      probed_ = false;
      if (!Open()) return false;
    }
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
    for (track_t t = first; t < first + count; ++t) starts->push_back(int32_t(cdio_get_track_lsn(cdio_, t)));
    starts->push_back(int32_t(cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK)));
    for (int32_t s : *starts) {
      if (s == CDIO_INVALID_LSN) {
        starts->clear();
        return false;
      }
    }
    return true;
  }

  bool Play(int32_t from, int32_t to) override {
    if (!Ready()) return false;
    msf_t start, end;
    cdio_lsn_to_msf(from, &start);
    cdio_lsn_to_msf(to, &end);
    return cdio_audio_play_msf(cdio_, &start, &end) == DRIVER_OP_SUCCESS;
  }
  bool Pause() override { return Ready() && cdio_audio_pause(cdio_) == DRIVER_OP_SUCCESS; }
  bool Resume() override { return Ready() && cdio_audio_resume(cdio_) == DRIVER_OP_SUCCESS; }
  bool Stop() override { return Ready() && cdio_audio_stop(cdio_) == DRIVER_OP_SUCCESS; }

  CdMode Status(int32_t* sector) override {
    *sector = 0;
    if (!Ready()) return CdMode::kNoDisc;
    cdio_subchannel_t sub{};
    if (cdio_audio_read_subchannel(cdio_, &sub) != DRIVER_OP_SUCCESS) return CdMode::kNoDisc;
    *sector = int32_t(cdio_msf_to_lsn(&sub.abs_addr));
    switch (sub.audio_status) {
      case CDIO_MMC_READ_SUB_ST_PLAY: return CdMode::kPlaying;
      case CDIO_MMC_READ_SUB_ST_PAUSED: return CdMode::kPaused;
      default: return CdMode::kStopped;
    }
  }

  bool Eject() override {
    if (!Ready()) return false;
    // On success the library frees the handle; the next open finds the drive again.
    const bool ok = cdio_eject_media(&cdio_) == DRIVER_OP_SUCCESS;
    if (!cdio_) probed_ = false;
    return ok;
  }

  bool CloseTray() override {
    if (name_.empty()) return false;
    driver_id_t driver = DRIVER_DEVICE;
    return cdio_close_tray(name_.c_str(), &driver) == DRIVER_OP_SUCCESS;
  }

 private:
  // A handle the library let go of (an eject) is opened again on next use.
  bool Ready() { return cdio_ || Open(); }

  CdIo_t* cdio_ = nullptr;
  std::string name_;
  bool probed_ = false;
  std::chrono::steady_clock::time_point lastProbe_{};
};

}  // namespace

ICdDrive* CreateSystemCdDrive() { return new CdioDrive; }

}  // namespace os
