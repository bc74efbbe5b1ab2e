// MPEG audio (MP3, and the older layers a ".mp3" may hold) decoded by
// libmpg123 from a file image in memory or from an open file read as it
// plays, to interleaved 16-bit samples at the stream's own rate and channel
// count. The media player's music streams use it; any bytes may be handed
// to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct mpg123_handle_struct;

// The decoder's reader over the image.
struct Mp3Image {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
};

// The decoder's reader over a file: a window of the file read ahead, so
// the frame-by-frame skips of a length count stay inside it rather than
// each costing a read.
struct Mp3File {
  FILE* file = nullptr;
  int64_t size = 0;
  int64_t at = 0;           // where the decoder reads next
  int64_t windowStart = 0;  // the file offset of window[0]
  size_t windowUsed = 0;
  uint8_t window[64 * 1024];
};

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;
  ~Mp3Decoder() { Close(); }

  // Opens the image (which must outlive the decoder) and reads its first
  // frame's format; false with the reason when it holds no MPEG audio.
  bool Open(const uint8_t* data, size_t size, std::string* why);
  // Opens a file read from where it stands, only as far as decoding needs
  // (the decoder owns and closes it, also when the open fails).
  bool OpenFile(FILE* file, std::string* why);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  int32_t Rate() const { return rate_; }
  int32_t Channels() const { return channels_; }
  // The stream's length in frames: every frame header is looked at once,
  // when the length is first asked (a seek past the start asks it too).
  int64_t Frames();
  bool KnowsFrames() const { return frames_ >= 0; }
  // The length as counted before (by an earlier decoder of the same file).
  void KnowFrames(int64_t frames);
  // How many lengths the calling thread, and all threads, have counted
  // (Frames reading the whole stream): who pays for a count, and how often.
  static int64_t CountsOnThisThread();
  static int64_t CountsOnAllThreads();
  // Decodes up to frames frames into out (frames x channels samples): the
  // frames decoded, 0 at the end of the stream, -1 after a decoding error
  // (its text in *why). A change of rate or channels within the stream ends
  // it there.
  int32_t Read(int16_t* out, int32_t frames, std::string* why);
  // Moves to a frame (clamped to the stream's length); false when the
  // decoder cannot.
  bool Seek(int64_t frame);
  // The frame the next Read starts at.
  int64_t Tell() const;

 private:
  bool Start(std::string* why);

  mpg123_handle_struct* handle_ = nullptr;
  Mp3Image image_;
  Mp3File* file_ = nullptr;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  int64_t frames_ = -1;  // not yet counted
  bool ended_ = false;  // a format change or an error ended the stream
};
