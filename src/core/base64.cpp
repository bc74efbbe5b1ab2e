/*
 * Converts bytes to and from standard Base64 text. Encoding packs each 3 bytes into a 24-bit word
 * and writes four 6-bit indices into kAlphabet, padding a 1- or 2-byte tail with '='. Decoding
 * maps each character back through SextetOf into a bit accumulator and writes a byte whenever 8
 * bits are ready.
 */
#include "core/base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

void Base64Encode(const uint8_t* bytes, int32_t count, char* out) {
  int32_t i = 0;
  for (; count - i >= 3; i += 3) {
    // Example: the bytes 0x4D, 0x61, 0x6E give w = 0x4D616E, whose sextets 19, 22, 5 and 46 encode
    // as "TWFu".
    uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    *out++ = kAlphabet[w >> 18];
    *out++ = kAlphabet[(w >> 12) & 63];
    *out++ = kAlphabet[(w >> 6) & 63];
    *out++ = kAlphabet[w & 63];
  }
  if (count - i == 1) {
    uint32_t w = uint32_t(bytes[i]) << 16;
    *out++ = kAlphabet[w >> 18];
    *out++ = kAlphabet[(w >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (count - i == 2) {
    uint32_t w = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    *out++ = kAlphabet[w >> 18];
    *out++ = kAlphabet[(w >> 12) & 63];
    *out++ = kAlphabet[(w >> 6) & 63];
    *out++ = '=';
  }
  *out = '\0';
}

int32_t Base64Decode(const char* text, int32_t size, uint8_t* out, void*) {
  if (!text || !out || size <= 1) return 0;
  int32_t written = 0;
  uint32_t bits = 0;
  int nbits = 0;
  // The loop stops at the NUL, at size - 1 bytes, or below at the first character SextetOf
  // rejects, which includes '='.
  for (const char* p = text; *p && written < size - 1; ++p) {
    int s = SextetOf(*p);
    if (s < 0) break;
    bits = (bits << 6) | uint32_t(s);
    nbits += 6;
    if (nbits >= 8) {
      nbits -= 8;
      // Writes the top 8 of the held bits and keeps the rest, fewer than 8, for the next sextet;
      // bits still held at the end are dropped.
      out[written++] = uint8_t(bits >> nbits);
      bits &= (1u << nbits) - 1;
    }
  }
  return written;
}
