#include "audio/audio_group_file.h"

#include <cstring>

namespace {

// Reads a little-endian 32-bit value from four bytes.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// Checks the AUDO tag at byte 8, then its size, the sound count and the offset table, and stores
// for each nonzero offset a pointer to the bytes after that sound's 4-byte length, all within data
// and uncopied. Offsets count from the start of the file. Sums are taken in 64 bits, so large
// offsets or counts cannot wrap past the checks.
bool AudioGroupFile_Read(const uint8_t* data, size_t size, std::vector<AudioDataEntry>* entries,
                         std::string* why) {
  entries->clear();
  // The first four bytes and the FORM size are not looked at.
  if (!data || size < 16 || std::memcmp(data + 8, "AUDO", 4) != 0) {
    *why = "the first chunk is not AUDO";
    return false;
  }
  const uint64_t chunkSize = U32(data + 12);
  if (chunkSize == 0) {
    *why = "the AUDO chunk is empty";
    return false;
  }
  const uint64_t end = 16 + chunkSize;
  if (end > size || chunkSize < 4) {
    *why = "the file is cut short";
    return false;
  }
  const uint64_t count = U32(data + 16);
  // Three sounds need 20 + 3 × 4 = 32 bytes inside the chunk's end.
  if (20 + count * 4 > end) {
    *why = "the sound table runs past the chunk";
    return false;
  }
  std::vector<AudioDataEntry> out(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = U32(data + 20 + 4 * i);
    if (at == 0) continue;  // no sound at this index
    if (at < 16 || at + 4 > end) {
      *why = "a sound lies outside the chunk";
      return false;
    }
    const uint64_t length = U32(data + at);
    if (at + 4 + length > end) {
      *why = "a sound runs past the chunk";
      return false;
    }
    out[size_t(i)] = {data + at + 4, uint32_t(length)};
  }
  *entries = std::move(out);
  return true;
}
