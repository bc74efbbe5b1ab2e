/*
 * Decodes each sound or texture file in full and applies limits stricter than the decoders.
 * CheckSound picks by signature: WAV goes straight to CheckWav, and Ogg goes through Remembered to
 * CheckOgg. CheckTexture sends PNG data through Remembered to CheckPng. Remembered keeps each
 * verdict in one map behind a mutex, keyed by the check, the byte count and a 64-bit digest.
 */
#include "image_builder/media_check.h"

#include "audio/sound_file.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <png.h>
#include <tremor/ivorbisfile.h>

namespace {

// Little-endian reads, and the caller must keep all bytes read in bounds.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The runner's own reader finds the format and the samples; the builder
// asks more of a file it packs: a RIFF length that fits, a block size that
// matches, whole frames, a bounded length.
bool CheckWav(const std::vector<uint8_t>& b, std::string* why) {
  SoundFileInfo info;
  if (!SoundFile_ReadWav(b.data(), uint32_t(b.size()), &info, why)) return false;
  // The RIFF length at offset 4 counts the bytes after its 8-byte header, and widening to 64 bits
  // stops the sum from wrapping.
  if (uint64_t(Le32(b.data() + 4)) + 8 > b.size()) {
    *why = "the WAV file is shorter than its RIFF header says";
    return false;
  }
  if (info.sampleRate < 1000 || info.sampleRate > 192000) {
    *why = "a sample rate outside 1000 to 192000";
    return false;
  }
  // The format chunk's block size, and the data chunk's length word just
  // before its samples.
  const uint32_t frameBytes = uint32_t(info.channels) * uint32_t(info.bitsPerSample / 8);
  // frameBytes is one frame across all channels, 2 * 2 = 4 for 16-bit stereo. The data chunk's
  // length word sits just before its samples.
  const uint32_t length = Le32(b.data() + info.dataOffset - 4);
  // Each step skips an 8-byte header, the body and a pad byte when the length is odd. A fmt
  // chunk's block size lies 20 bytes from its start, and at + 24 <= size keeps that read inside.
  for (uint64_t at = 12; at + 24 <= b.size(); at += 8 + uint64_t(Le32(b.data() + at + 4)) + (Le32(b.data() + at + 4) & 1u)) {
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && Le16(b.data() + at + 20) != frameBytes) {
      *why = "the WAV block size does not match its channels and bits";
      return false;
    }
  }
  // With 4-byte frames, a 1000-byte length passes and 1002 fails.
  if (length == 0 || length % frameBytes != 0) {
    *why = "the WAV data is not a whole number of sample frames";
    return false;
  }
  if (uint64_t(info.frames) > content::kMaxSoundFrames) {
    *why = "the sound is longer than an hour";
    return false;
  }
  return true;
}

bool CheckOgg(const std::vector<uint8_t>& b, std::string* why) {
  OggMemoryStream m{b.data(), b.size(), 0};
  OggVorbis_File vf;
  if (SoundFile_OpenOggMemory(&m, &vf) != 0) {
    *why = "not an Ogg Vorbis stream";
    return false;
  }
  bool ok = true;
  const vorbis_info* info = ov_info(&vf, -1);
  // A failure here sets ok false, so the decode loop never runs.
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1000 || info->rate > 192000) {
    *why = "the Ogg Vorbis stream is not one or two channels at 1000 to 192000 Hz";
    ok = false;
  }
  // Every packet decodes, and the stream ends where its pages say.
  uint64_t frames = 0;
  char pcm[8192];
  int section = 0;
  while (ok) {
    // A return of 0 marks the end of the stream, and a negative value marks damage.
    const long got = ov_read(&vf, pcm, sizeof pcm, &section);
    if (got == 0) break;
    if (got < 0) {
      *why = "the Ogg Vorbis stream is damaged";
      ok = false;
    } else {
      // Output is 16-bit, 2 bytes per channel per frame, so 8192 bytes of stereo is 2048 frames.
      frames += uint64_t(got) / (2u * uint32_t(info->channels));
      if (frames > content::kMaxSoundFrames) {
        *why = "the sound is longer than an hour";
        ok = false;
      }
    }
  }
  if (ok && frames == 0) {
    *why = "the Ogg Vorbis stream holds no samples";
    ok = false;
  }
  // Reached on every path after a successful open.
  ov_clear(&vf);
  return ok;
}

// A process that builds many images (the tests do) checks the same files
// again and again; a verdict is kept by the bytes' size and digest.
using Check = bool (*)(const std::vector<uint8_t>&, std::string*);

bool Remembered(Check check, const std::vector<uint8_t>& bytes, std::string* why) {
  static std::mutex lock;
  static std::map<std::pair<Check, std::pair<size_t, uint64_t>>, std::pair<bool, std::string>> verdicts;
  uint64_t h = 1469598103934665603ull;
  // Each byte is xored in and the result multiplied by a fixed multiplier, giving the 64-bit
  // digest.
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  const auto key = std::make_pair(check, std::make_pair(bytes.size(), h));
  {
    std::lock_guard<std::mutex> hold(lock);
    const auto known = verdicts.find(key);
    if (known != verdicts.end()) {
      // why is written only for a failure.
      if (!known->second.first) *why = known->second.second;
      return known->second.first;
    }
  }
  // The check runs without the lock, so two threads may check the same bytes at once and both
  // store the same verdict.
  std::string reason;
  const bool ok = check(bytes, &reason);
  if (!ok) *why = reason;
  std::lock_guard<std::mutex> hold(lock);
  verdicts[key] = {ok, reason};
  return ok;
}

bool CheckPng(const std::vector<uint8_t>& bytes, std::string* why) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    *why = "not a PNG image";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *why = std::string("damaged PNG image: ") + image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, so the buffer holds four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > content::kMaxTextureSide || image.height > content::kMaxTextureSide) {
    png_image_free(&image);
    *why = "the PNG image is empty or larger than " + std::to_string(content::kMaxTextureSide) + " pixels a side";
    return false;
  }
  std::vector<uint8_t> pixels(size_t(PNG_IMAGE_SIZE(image)));
  // Decoding every row finds damage past the header, and the pixels are then dropped.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *why = std::string("damaged PNG image: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

bool content::CheckTexture(const std::vector<uint8_t>& bytes, std::string* why) {
  return Remembered(CheckPng, bytes, why);
}

bool content::CheckSound(const std::vector<uint8_t>& bytes, std::string* why) {
  // WAV verdicts are not cached.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return CheckWav(bytes, why);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return Remembered(CheckOgg, bytes, why);
  *why = "neither a WAV nor an Ogg Vorbis file";
  return false;
}
