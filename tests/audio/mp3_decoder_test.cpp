// The MP3 decoder over files of the tests' own making: the format and
// length it reads, seeking, and files that are cut short or are no MP3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mp3_decoder.h"
#include "tests/support/mp3_tone.h"

namespace {

// Every frame decoded from the start: the frames and the loudest sample.
struct Decoded {
  int64_t frames = 0;
  int32_t peak = 0;
};
Decoded DecodeAll(Mp3Decoder& d) {
  Decoded out;
  std::vector<int16_t> pcm(size_t(1000) * size_t(d.Channels()));
  std::string why;
  for (int32_t n; (n = d.Read(pcm.data(), 1000, &why)) > 0;) {
    out.frames += n;
    for (int32_t i = 0; i < n * d.Channels(); ++i) out.peak = std::max(out.peak, std::abs(int32_t(pcm[size_t(i)])));
  }
  return out;
}

TEST(Mp3Decoder, ReadsTheFormatAndEveryFrame) {
  struct Case {
    int rate, channels, gain;
    int64_t frames;  // 1152 samples an MPEG frame
    int32_t peakAtLeast, peakAtMost;
  } cases[] = {
      {48000, 1, 200, 42 * 1152, 4000, 8000},
      {32000, 2, 200, 28 * 1152, 4000, 8000},
      {48000, 2, 196, 42 * 1152, 2000, 4000},  // 4 gain steps: half as loud
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = mp3_tone::MakeToneMp3(1.0, c.rate, c.channels, 10, c.gain);
    Mp3Decoder d;
    std::string why;
    ASSERT_TRUE(d.Open(file.data(), file.size(), &why)) << why;
    EXPECT_EQ(d.Rate(), c.rate);
    EXPECT_EQ(d.Channels(), c.channels);
    EXPECT_EQ(d.Frames(), c.frames);
    const Decoded all = DecodeAll(d);
    EXPECT_EQ(all.frames, c.frames) << c.rate;
    EXPECT_GE(all.peak, c.peakAtLeast) << c.rate << " " << c.gain;
    EXPECT_LE(all.peak, c.peakAtMost) << c.rate << " " << c.gain;
    // Seeking to a frame: reading goes on from there to the end.
    ASSERT_TRUE(d.Seek(c.frames / 2));
    EXPECT_EQ(d.Tell(), c.frames / 2);
    EXPECT_EQ(DecodeAll(d).frames, c.frames - c.frames / 2);
    ASSERT_TRUE(d.Seek(c.frames * 2));
    EXPECT_EQ(d.Tell(), c.frames) << "a seek past the end stops at it";
  }
}

TEST(Mp3Decoder, ACutFileDecodesItsWholeFramesAndOtherBytesAreRefused) {
  std::vector<uint8_t> file = mp3_tone::MakeToneMp3(0.5);  // 21 frames of 384 bytes
  file.resize(10 * 384 + 100);
  Mp3Decoder d;
  std::string why;
  ASSERT_TRUE(d.Open(file.data(), file.size(), &why)) << why;
  const int64_t frames = DecodeAll(d).frames;
  EXPECT_GE(frames, 9 * 1152);
  EXPECT_LE(frames, 10 * 1152);

  // Bytes before the first frame are skipped.
  std::vector<uint8_t> padded(500, 0);
  const std::vector<uint8_t> tone = mp3_tone::MakeToneMp3(0.2);
  padded.insert(padded.end(), tone.begin(), tone.end());
  ASSERT_TRUE(d.Open(padded.data(), padded.size(), &why)) << why;
  EXPECT_EQ(DecodeAll(d).frames, 8 * 1152);

  const std::vector<std::vector<uint8_t>> refused = {{}, std::vector<uint8_t>(5000, 0x55), {'R', 'I', 'F', 'F', 0, 0}};
  for (const std::vector<uint8_t>& bytes : refused) {
    EXPECT_FALSE(d.Open(bytes.data(), bytes.size(), &why)) << bytes.size();
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(d.IsOpen());
    std::vector<int16_t> pcm(100);
    EXPECT_EQ(d.Read(pcm.data(), 50, &why), 0);
  }
}

// A file read through a stream that counts the bytes taken from it.
struct CountedFile {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  size_t read = 0;
};
FILE* OpenCounted(CountedFile* f) {
  cookie_io_functions_t io = {};
  io.read = [](void* c, char* out, size_t size) -> ssize_t {
    auto* f = static_cast<CountedFile*>(c);
    const size_t n = std::min(size, f->bytes.size() - f->at);
    std::copy_n(f->bytes.begin() + ptrdiff_t(f->at), n, out);
    f->at += n;
    f->read += n;
    return ssize_t(n);
  };
  io.seek = [](void* c, off64_t* offset, int whence) -> int {
    auto* f = static_cast<CountedFile*>(c);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off64_t(f->at) : off64_t(f->bytes.size());
    if (base + *offset < 0 || base + *offset > off64_t(f->bytes.size())) return -1;
    f->at = size_t(base + *offset);
    *offset = off64_t(f->at);
    return 0;
  };
  return fopencookie(f, "rb", io);
}

// An open file is read only as far as decoding goes; its length is
// counted (the whole file read) only when asked, and is the same as a
// decoder over the whole image gives.
TEST(Mp3Decoder, AFileIsReadOnlyAsFarAsDecodingNeeds) {
  CountedFile file;
  file.bytes = mp3_tone::MakeToneMp3(20.0);  // 320 kB
  Mp3Decoder whole;
  std::string why;
  ASSERT_TRUE(whole.Open(file.bytes.data(), file.bytes.size(), &why)) << why;
  Mp3Decoder d;
  ASSERT_TRUE(d.OpenFile(OpenCounted(&file), &why)) << why;
  EXPECT_EQ(d.Rate(), 48000);
  EXPECT_LE(file.read, file.bytes.size() / 4) << "the open reads the first frames (a window of 64 kB), not the file";
  std::vector<int16_t> pcm(4800);
  EXPECT_EQ(d.Read(pcm.data(), 4800, &why), 4800);
  EXPECT_LE(file.read, file.bytes.size() / 4);
  EXPECT_FALSE(d.KnowsFrames());
  EXPECT_EQ(d.Frames(), whole.Frames());
  EXPECT_EQ(d.Frames(), 833 * 1152);
  EXPECT_GE(file.read, file.bytes.size()) << "counting reads every frame";
  EXPECT_EQ(d.Tell(), 4800) << "and comes back to where the decoder was";
  EXPECT_EQ(DecodeAll(d).frames, 833 * 1152 - 4800);
  d.Close();
}

}  // namespace
