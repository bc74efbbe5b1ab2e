#include "buffers/crc32.h"

#include <array>
#include <cstring>

namespace {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// [0] is the byte table; [k][b] is the CRC of the byte b followed by k zero
// bytes, so eight bytes are folded in with eight look-ups that do not wait
// on one another (the same results as byte by byte). Made by the compiler,
// so no thread can see it half built.
constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (size_t k = 1; k < 8; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables g_crcTable = MakeTables();

}  // namespace

// The tables are built at compile time; kept for callers that prepare them.
void Crc32_BuildTable() {}

uint32_t Crc32_Update(const void* bytes, int32_t length, uint32_t crc) {
  if (length < 1 || !bytes) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  int32_t i = 0;
  for (; i + 8 <= length; i += 8, p += 8) {
    // The bytes in order whatever the machine's byte order.
    const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    const uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    crc = g_crcTable[7][lo & 0xFF] ^ g_crcTable[6][lo >> 8 & 0xFF] ^ g_crcTable[5][lo >> 16 & 0xFF] ^
          g_crcTable[4][lo >> 24] ^ g_crcTable[3][hi & 0xFF] ^ g_crcTable[2][hi >> 8 & 0xFF] ^
          g_crcTable[1][hi >> 16 & 0xFF] ^ g_crcTable[0][hi >> 24];
  }
  for (; i < length; i++, p++) crc = g_crcTable[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(const void* bytes, int32_t length) { return Crc32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t Crc32_String(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  size_t n = std::strlen(text);
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  return Crc32_Update(text, int32_t(n), 0xFFFFFFFFu);
}
