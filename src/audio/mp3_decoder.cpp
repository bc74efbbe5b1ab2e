#include "audio/mp3_decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

mpg123_ssize_t ReadImage(void* handle, void* out, size_t bytes) {
  Mp3Image* image = static_cast<Mp3Image*>(handle);
  const size_t n = std::min(bytes, image->size - image->at);
  std::copy(image->data + image->at, image->data + image->at + n, static_cast<uint8_t*>(out));
  image->at += n;
  return mpg123_ssize_t(n);
}

off_t SeekImage(void* handle, off_t offset, int whence) {
  Mp3Image* image = static_cast<Mp3Image*>(handle);
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(image->at) : off_t(image->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  // Offsets come from the stream's own tables: keep them inside the image.
  if ((offset > 0 && base > off_t(image->size) - offset) || base + offset < 0) return -1;
  image->at = size_t(base + offset);
  return off_t(image->at);
}

mpg123_ssize_t ReadFile(void* handle, void* out, size_t bytes) {
  Mp3File* f = static_cast<Mp3File*>(handle);
  uint8_t* to = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < bytes && f->at < f->size) {
    if (f->at < f->windowStart || f->at >= f->windowStart + int64_t(f->windowUsed)) {
      if (fseeko(f->file, off_t(f->at), SEEK_SET) != 0) return done ? mpg123_ssize_t(done) : -1;
      f->windowStart = f->at;
      f->windowUsed = std::fread(f->window, 1, sizeof f->window, f->file);
      if (f->windowUsed == 0) break;
    }
    const size_t from = size_t(f->at - f->windowStart);
    const size_t n = std::min(bytes - done, f->windowUsed - from);
    std::copy(f->window + from, f->window + from + n, to + done);
    done += n;
    f->at += int64_t(n);
  }
  return mpg123_ssize_t(done);
}

off_t SeekFile(void* handle, off_t offset, int whence) {
  Mp3File* f = static_cast<Mp3File*>(handle);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if ((offset > 0 && base > f->size - offset) || base + offset < 0) return -1;
  f->at = base + offset;
  return off_t(f->at);
}

// The library's own set-up, once for the process (a no-op in newer versions,
// needed by older ones).
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// Only 16-bit output, mono or stereo, at the rates given.
void AllowOnly(mpg123_handle* h, long rate, int channels) {
  mpg123_format_none(h);
  if (rate > 0) {
    mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
    return;
  }
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

}  // namespace

bool Mp3Decoder::Open(const uint8_t* data, size_t size, std::string* why) {
  Close();
  image_ = {data, data ? size : 0, 0};
  return Start(why);
}

bool Mp3Decoder::OpenFile(FILE* file, std::string* why) {
  Close();
  file_ = new Mp3File;
  file_->file = file;
  if (fseeko(file, 0, SEEK_END) == 0) file_->size = ftello(file);
  if (file_->size < 0 || fseeko(file, 0, SEEK_SET) != 0) file_->size = 0;
  return Start(why);
}

// Opens the library's handle over the image or the file and reads the first
// frame's format. The length is left to be counted when asked: counting
// means reading every frame header of the file.
bool Mp3Decoder::Start(std::string* why) {
  InitLibrary();
  int error = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h) {
    *why = mpg123_plain_strerror(error);
    Close();
    return false;
  }
  mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  AllowOnly(h, 0, 0);
  handle_ = h;
  long rate = 0;
  int channels = 0, encoding = 0;
  const bool opened = file_ ? mpg123_replace_reader_handle(h, ReadFile, SeekFile, nullptr) == MPG123_OK &&
                                  mpg123_open_handle(h, file_) == MPG123_OK
                            : mpg123_replace_reader_handle(h, ReadImage, SeekImage, nullptr) == MPG123_OK &&
                                  mpg123_open_handle(h, &image_) == MPG123_OK;
  if (!opened || mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK) {
    *why = mpg123_strerror(h);
    Close();
    return false;
  }
  if (rate <= 0 || (channels != 1 && channels != 2)) {
    *why = "no usable audio format";
    Close();
    return false;
  }
  // The first frame's format holds for the whole stream.
  AllowOnly(h, rate, channels);
  rate_ = int32_t(rate);
  channels_ = channels;
  frames_ = -1;
  mpg123_seek(h, 0, SEEK_SET);
  ended_ = false;
  return true;
}

void Mp3Decoder::KnowFrames(int64_t frames) {
  if (handle_ && frames_ < 0 && frames >= 0) frames_ = frames;
}

namespace {
thread_local int64_t t_counts = 0;
std::atomic<int64_t> s_counts{0};
}  // namespace

int64_t Mp3Decoder::CountsOnThisThread() { return t_counts; }
int64_t Mp3Decoder::CountsOnAllThreads() { return s_counts.load(); }

int64_t Mp3Decoder::Frames() {
  if (!handle_) return 0;
  if (frames_ >= 0) return frames_;
  ++t_counts;
  ++s_counts;
  // Every frame counted: without the scan a stream without a length header
  // would only be estimated. The scan comes back to where the decoder was.
  mpg123_scan(handle_);
  const off_t length = mpg123_length(handle_);
  frames_ = length > 0 ? int64_t(length) : 0;
  return frames_;
}

void Mp3Decoder::Close() {
  if (handle_) {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }
  handle_ = nullptr;
  if (file_) {
    std::fclose(file_->file);
    delete file_;
  }
  file_ = nullptr;
  image_ = {};
  rate_ = channels_ = 0;
  frames_ = -1;
  ended_ = false;
}

int32_t Mp3Decoder::Read(int16_t* out, int32_t frames, std::string* why) {
  if (!handle_ || ended_ || frames <= 0) return 0;
  const size_t frameBytes = size_t(channels_) * 2;
  const size_t wanted = size_t(frames) * frameBytes;
  size_t filled = 0;
  while (filled < wanted) {
    size_t done = 0;
    const int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + filled, wanted - filled, &done);
    filled += done;
    if (result == MPG123_OK) continue;
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle_, &rate, &channels, &encoding);
      if (rate == rate_ && channels == channels_ && encoding == MPG123_ENC_SIGNED_16) continue;
      ended_ = true;
      break;
    }
    if (result == MPG123_DONE) break;
    // A frame the decoder cannot use ends the stream; what came before plays.
    ended_ = true;
    if (filled == 0) {
      *why = mpg123_strerror(handle_);
      return -1;
    }
    break;
  }
  return int32_t(filled / frameBytes);
}

bool Mp3Decoder::Seek(int64_t frame) {
  if (!handle_) return false;
  ended_ = false;
  frame = std::max<int64_t>(frame, 0);
  if (frames_ >= 0) frame = std::min(frame, frames_);
  if (frames_ >= 0 || frame == 0) return mpg123_seek(handle_, off_t(frame), SEEK_SET) >= 0;
  // Without the length the seek is tried as it stands (reading frame
  // headers up to it); only one that does not land counts the stream, to
  // stop at its end.
  if (mpg123_seek(handle_, off_t(frame), SEEK_SET) == off_t(frame)) return true;
  return mpg123_seek(handle_, off_t(std::min(frame, Frames())), SEEK_SET) >= 0;
}

int64_t Mp3Decoder::Tell() const {
  if (!handle_) return 0;
  const off_t at = mpg123_tell(handle_);
  return at > 0 ? int64_t(at) : 0;
}
