// The engine's CRC-32: the reflected polynomial 0xEDB88320 started at all
// ones and never inverted at the end, so every result is the complement of
// zlib's crc32 of the same bytes. Map key hashes and datagram checksums
// depend on this exact variant.
#pragma once

#include <cstdint>

void Crc32_BuildTable();
uint32_t Crc32_Update(const void* bytes, int32_t length, uint32_t crc);
uint32_t Crc32(const void* bytes, int32_t length);
// 0xFFFFFFFF for a null or empty text.
uint32_t Crc32_String(const char* text);
