// Ogg Vorbis encoding for the build's sound tools (never linked into the
// runner, which only decodes).
#pragma once

#include <cstdint>
#include <vector>

// The whole file for the channels' samples (-1..1, all of one length) at
// the rate and variable-bitrate quality (-0.1 .. 1). A fixed stream serial
// makes the same samples give the same bytes. False when the encoder refuses
// the settings.
bool OggVorbis_Encode(const std::vector<std::vector<float>>& channels, long rate, float quality, int serial,
                      std::vector<uint8_t>* out);
