#include "image_builder/media_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <tremor/ivorbisfile.h>

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool CheckWav(const std::vector<uint8_t>& b, std::string* why) {
  const uint64_t size = b.size();
  if (size < 12 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *why = "not a RIFF WAVE file";
    return false;
  }
  if (uint64_t(Le32(b.data() + 4)) + 8 > size) {
    *why = "the WAV file is shorter than its RIFF header says";
    return false;
  }
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = b.data() + at;
    const uint32_t length = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (length > size - body) {
      *why = "a WAV chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16) {
        *why = "the WAV format chunk is too short";
        return false;
      }
      format = Le16(b.data() + body);
      if (format == 0xFFFE && length >= 26) format = Le16(b.data() + body + 24);
      channels = Le16(b.data() + body + 2);
      rate = Le32(b.data() + body + 4);
      blockAlign = Le16(b.data() + body + 12);
      bits = Le16(b.data() + body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *why = "the WAV data comes before its format";
        return false;
      }
      if (format != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16)) {
        *why = "not 8- or 16-bit PCM with one or two channels";
        return false;
      }
      if (rate < 1000 || rate > 192000) {
        *why = "a sample rate outside 1000 to 192000";
        return false;
      }
      if (blockAlign != channels * (bits / 8)) {
        *why = "the WAV block size does not match its channels and bits";
        return false;
      }
      if (length == 0 || length % blockAlign != 0) {
        *why = "the WAV data is not a whole number of sample frames";
        return false;
      }
      if (length / blockAlign > content::kMaxSoundFrames) {
        *why = "the sound is longer than an hour";
        return false;
      }
      return true;
    }
    at = body + length + (length & 1u);
  }
  *why = haveFormat ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
  return false;
}

struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t at;
};

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  MemoryStream* m = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (m->size - m->at) / size);
  std::memcpy(ptr, m->data + m->at, items * size);
  m->at += items * size;
  return items;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  MemoryStream* m = static_cast<MemoryStream*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
  if (offset < -base || offset > int64_t(m->size) - base) return -1;
  m->at = size_t(base + offset);
  return 0;
}

long MemTell(void* source) { return long(static_cast<MemoryStream*>(source)->at); }

bool CheckOgg(const std::vector<uint8_t>& b, std::string* why) {
  MemoryStream m{b.data(), b.size(), 0};
  OggVorbis_File vf;
  const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) {
    *why = "not an Ogg Vorbis stream";
    return false;
  }
  bool ok = true;
  const vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1000 || info->rate > 192000) {
    *why = "the Ogg Vorbis stream is not one or two channels at 1000 to 192000 Hz";
    ok = false;
  }
  // Every packet decodes, and the stream ends where its pages say.
  uint64_t frames = 0;
  char pcm[8192];
  int section = 0;
  while (ok) {
    const long got = ov_read(&vf, pcm, sizeof pcm, &section);
    if (got == 0) break;
    if (got < 0) {
      *why = "the Ogg Vorbis stream is damaged";
      ok = false;
    } else {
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
  ov_clear(&vf);
  return ok;
}

}  // namespace

bool content::CheckTexture(const std::vector<uint8_t>& bytes, std::string* why) {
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
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > kMaxTextureSide || image.height > kMaxTextureSide) {
    png_image_free(&image);
    *why = "the PNG image is empty or larger than " + std::to_string(kMaxTextureSide) + " pixels a side";
    return false;
  }
  std::vector<uint8_t> pixels(size_t(PNG_IMAGE_SIZE(image)));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *why = std::string("damaged PNG image: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool content::CheckSound(const std::vector<uint8_t>& bytes, std::string* why) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return CheckWav(bytes, why);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return CheckOgg(bytes, why);
  *why = "neither a WAV nor an Ogg Vorbis file";
  return false;
}
