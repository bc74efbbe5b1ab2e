// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the
// buffer and text built-ins.
#pragma once

#include <cstdint>

// out must hold 4 * ((count + 2) / 3) + 1 bytes; the text is zero-terminated.
void DsBase64_Encode(const uint8_t* bytes, int32_t count, char* out);
// Decodes up to the first "=" or the first byte outside the alphabet,
// writing at most outSize - 1 bytes, and a zero byte after them when
// terminate is set. Returns the byte count.
int32_t DsBase64_Decode(const char* text, int32_t outSize, uint8_t* out, bool terminate);
