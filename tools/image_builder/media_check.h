// Checks of the media files the builder packs: each is decoded whole before
// it goes into an image, so a damaged file stops the build with its reason
// instead of reaching a player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// Largest side of a texture page the builder packs.
constexpr uint32_t kMaxTextureSide = 16384;
// Longest sound the builder packs, in sample frames (an hour at 48 kHz).
constexpr uint64_t kMaxSoundFrames = uint64_t(3600) * 48000;

// A PNG texture page: decoded to its last row; false with the reason.
bool CheckTexture(const std::vector<uint8_t>& bytes, std::string* why);
// A PCM WAV or an Ogg Vorbis file, by its signature: the WAV's chunks and
// format are read and its samples measured; the Ogg stream is decoded to its
// end. False with the reason.
bool CheckSound(const std::vector<uint8_t>& bytes, std::string* why);

}  // namespace content
