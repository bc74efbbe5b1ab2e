// The record of one sound of the audio system, shared by the voices and the
// Ogg Vorbis stream player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "files/mapped_path.h"

struct AudioSoundAsset {
  std::string name;
  std::string fileName;  // the SOND file name, e.g. "mus_cave1.ogg"
  float gain = 1;
  float pitch = 1;
  const uint8_t* data = nullptr;  // the AUDO entry's file image
  uint32_t dataLength = 0;
  int32_t audioIndex = -1;
  uint32_t buffer = 0;  // the decoded sample buffer of the sound library; 0 when none
  std::vector<uint8_t> samples;  // the samples that buffer plays (kept while it lives)
  float gainStep = 0;
  int32_t gainStepsLeft = 0;
  bool streamed = false;
  bool ogg = false;
  bool decodeAtLoad = false;
  const uint8_t* compressedData = nullptr;
  uint32_t compressedLength = 0;
  LoadSave_MappedPath path;  // the streamed file, once found
  double length = -1;  // seconds; -1 until known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float startOffset = 0;
  int32_t group = 0;
  // Sounds made at run time.
  int32_t bufferIndex = -1;  // a buffer sound's source buffer
  bool playQueue = false;
  int32_t queueType = 0;      // buffer_u8 (1) or buffer_s16 (4)
  int32_t queueChannels = 0;  // audio_mono, audio_stereo or audio_3d
  int32_t queueFormat = 0;
  bool destroyed = false;  // a stream that no longer resolves
  // File images the sound was given at run time, newest last; kept while the
  // sound lives, as a stream may still be reading an older one.
  std::vector<std::vector<uint8_t>> replacedData;
};
