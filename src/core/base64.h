// Base64 of RFC 4648 with "=" fill and no line breaks.
#pragma once

#include <cstdint>

// out must hold 4 * ((count + 2) / 3) + 1 bytes; the text is NUL-terminated.
void Base64Encode(const uint8_t* bytes, int32_t count, char* out);
// Decodes until the first "=" or the first character outside the alphabet;
// writes at most size - 1 bytes and returns how many.
int32_t Base64Decode(const char* text, int32_t size, uint8_t* out, void* ignored);
