// The audio group file "audiogroup%d.dat": a FORM whose first chunk is the
// AUDO chunk of the group's sounds, laid out as the data image's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_system.h"

// Reads the entries of the file's AUDO chunk (pointing into data). False,
// with the reason, for a file that is not a group file or is cut short.
bool AudioGroupFile_Read(const uint8_t* data, size_t size, std::vector<AudioDataEntry>* entries,
                         std::string* why);
