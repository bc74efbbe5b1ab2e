/*
 * Measures WAV and Ogg Vorbis sound data without decoding its samples. A WAV image is walked chunk
 * by chunk in place. Ogg data goes to Tremor, either through the in-memory callbacks here over an
 * OggMemoryStream or through a stdio file. Probe then reads the rate, channels and total length
 * and releases the decoder.
 */
#include "audio/sound_file.h"

#include "files/loadsave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <tremor/ivorbisfile.h>

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Copies whole items only: with size 4, ten bytes left and count 5 it copies 8 bytes and returns
// 2; a return of 0 tells Tremor the data has ended.
size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  OggMemoryStream* m = static_cast<OggMemoryStream*>(source);
  if (size == 0) return 0;
  const size_t items = std::min(count, (m->size - m->at) / size);
  if (items == 0) return 0;   // an empty stream may have no memory at all
  std::memcpy(ptr, m->data + m->at, items * size);
  m->at += items * size;
  return items;
}

// Only targets inside 0..size are taken: with size 100 and at 40, SEEK_CUR by -50 fails because
// -50 < -40, and the position stays where it was.
int MemSeek(void* source, ogg_int64_t offset, int whence) {
  OggMemoryStream* m = static_cast<OggMemoryStream*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
  if (offset < -base || offset > int64_t(m->size) - base) return -1;
  m->at = size_t(base + offset);
  return 0;
}

long MemTell(void* source) { return long(static_cast<OggMemoryStream*>(source)->at); }

// Clears the decoder on both paths, so afterwards the OggVorbis_File holds nothing, and a file
// opened with ov_open is closed with it.
bool Probe(OggVorbis_File* vf, SoundFileInfo* out, std::string* why) {
  const vorbis_info* info = ov_info(vf, -1);
  const ogg_int64_t frames = ov_pcm_total(vf, -1);
  if (!info || info->rate <= 0 || info->channels <= 0 || frames < 0) {
    *why = "the Ogg Vorbis stream gives no length";
    ov_clear(vf);
    return false;
  }
  *out = SoundFileInfo{};
  out->sampleRate = int32_t(info->rate);
  out->channels = info->channels;
  out->frames = frames;
  ov_clear(vf);
  return true;
}

}  // namespace

bool SoundFile_ReadWav(const uint8_t* data, uint32_t size, SoundFileInfo* out, std::string* why) {
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    *why = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  uint64_t at = 12;
  // Each chunk is an 8-byte header (a four-letter id, then a little-endian length) followed by its
  // body; a later fmt chunk replaces an earlier one.
  while (at + 8 <= size) {
    const uint8_t* chunk = data + at;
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
      format = Le16(data + body);
      // The extensible header names its sample format in its sub-format.
      if (format == 0xFFFE && length >= 26) format = Le16(data + body + 24);
      channels = Le16(data + body + 2);
      rate = Le32(data + body + 4);
      bits = Le16(data + body + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *why = "the WAV data comes before its format";
        return false;
      }
      if (format != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0 || rate > 384000) {
        *why = "only 8- or 16-bit PCM WAV with one or two channels is played";
        return false;
      }
      *out = SoundFileInfo{};
      out->sampleRate = int32_t(rate);
      out->channels = channels;
      out->bitsPerSample = bits;
      // With 16-bit stereo and a 40000-byte data chunk, a frame is 2 * 2 bytes, which gives 10000
      // frames; a trailing partial frame is dropped.
      out->frames = int64_t(length / (uint32_t(channels) * (bits / 8u)));
      out->dataOffset = uint32_t(body);
      return true;
    }
    // An odd-length body carries one pad byte, so a 7-byte chunk at offset 12 moves the walk to 12
    // + 8 + 7 + 1 = 28.
    at = body + length + (length & 1u);
  }
  *why = "the WAV file has no data chunk";
  return false;
}

int SoundFile_OpenOggMemory(OggMemoryStream* stream, OggVorbis_File* vf) {
  // There is no close callback because the memory belongs to the caller, so clearing the decoder
  // leaves it alone.
  const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
  return ov_open_callbacks(stream, vf, nullptr, 0, callbacks);
}

bool SoundFile_ProbeOgg(const uint8_t* data, uint32_t size, SoundFileInfo* out, std::string* why) {
  // A null image counts as empty, so MemRead returns before it touches any memory.
  OggMemoryStream m{data, data ? size : 0, 0};
  OggVorbis_File vf;
  if (SoundFile_OpenOggMemory(&m, &vf) != 0) {
    *why = "not an Ogg Vorbis stream";
    return false;
  }
  return Probe(&vf, out, why);
}

bool SoundFile_ProbeOggFile(const LoadSave_MappedPath& path, SoundFileInfo* out, std::string* why) {
  FILE* f = LoadSave_OpenForReading(path);
  if (!f) {
    *why = "cannot open the file";
    return false;
  }
  OggVorbis_File vf;
  if (ov_open(f, &vf, nullptr, 0) != 0) {  // takes the file on success
    std::fclose(f);
    *why = "not an Ogg Vorbis stream";
    return false;
  }
  return Probe(&vf, out, why);
}
