/*
 * Encodes bytes three at a time into four alphabet characters with "=" padding, and decodes by
 * shifting 6-bit values into an accumulator and emitting a byte whenever 8 bits are gathered.
 */
#include "ds/ds_base64.h"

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

void DsBase64_Encode(const uint8_t* bytes, int32_t count, char* out) {
  int32_t o = 0;
  int32_t i = 0;
  for (; i + 2 < count; i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "="; the single byte 0x4D
  // encodes as "TQ==".
  int32_t rest = count - i;
  if (rest > 0) {
    uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  out[o] = '\0';
}

int32_t DsBase64_Decode(const char* text, int32_t outSize, uint8_t* out, bool terminate) {
  if (!text || !out || outSize < 1) return 0;
  // One byte stays reserved for the terminator even when terminate is false.
  const int32_t limit = outSize - 1;
  int32_t n = 0;
  uint32_t acc = 0;
  int bits = 0;
  for (const char* p = text; *p && n < limit; p++) {
    int s = SextetOf(*p);
    // Decoding stops at "=" or any byte outside the alphabet.
    if (s < 0) break;
    acc = (acc << 6) | uint32_t(s);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits left over at the end are dropped: "TQ" carries 12 bits and yields the one byte 0x4D.
      out[n++] = uint8_t(acc >> bits);
    }
  }
  if (terminate) out[n] = 0;
  return n;
}
