#include "buffers/crc32.h"

#include <cstring>

namespace {

uint32_t g_crcTable[256];
bool g_crcTableBuilt = false;

}  // namespace

void Crc32_BuildTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_crcTable[i] = c;
  }
  g_crcTableBuilt = true;
}

uint32_t Crc32_Update(const void* bytes, int32_t length, uint32_t crc) {
  if (!g_crcTableBuilt) Crc32_BuildTable();
  if (length < 1 || !bytes) return crc;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < length; i++) crc = g_crcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(const void* bytes, int32_t length) { return Crc32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t Crc32_String(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  size_t n = std::strlen(text);
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  return Crc32_Update(text, int32_t(n), 0xFFFFFFFFu);
}
