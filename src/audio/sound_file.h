// Measuring sound files: the format and length of a RIFF WAV or Ogg Vorbis
// file image, read with every offset checked against the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "files/mapped_path.h"

struct SoundFileInfo {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;   // WAV only
  int64_t frames = 0;          // sample frames
  uint32_t dataOffset = 0;     // WAV only: where the samples start
  double Seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : -1.0; }
};

// False, with the reason, for an image that is not a usable PCM WAV file.
bool SoundFile_ReadWav(const uint8_t* data, uint32_t size, SoundFileInfo* out, std::string* why);
// Ogg Vorbis from memory or from a file; false with the reason.
bool SoundFile_ProbeOgg(const uint8_t* data, uint32_t size, SoundFileInfo* out, std::string* why);
bool SoundFile_ProbeOggFile(const LoadSave_MappedPath& path, SoundFileInfo* out, std::string* why);

// An Ogg Vorbis file image read in place; the stream must outlive the
// decoder opened on it.
struct OggMemoryStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
};
struct OggVorbis_File;
// Opens the decoder on the stream (ov_open_callbacks); 0 on success.
int SoundFile_OpenOggMemory(OggMemoryStream* stream, OggVorbis_File* vf);
