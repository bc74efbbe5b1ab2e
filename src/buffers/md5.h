// MD5 (RFC 1321) with the classic three-call interface.
#pragma once

#include <cstdint>

struct MD5Context {
  uint32_t bits[2];  // message length in bits, low word first
  uint32_t state[4];
  uint8_t input[64];
  uint8_t digest[16];
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* bytes, uint32_t length);
// Leaves the 16-byte digest in ctx->digest.
void MD5Final(MD5Context* ctx);
