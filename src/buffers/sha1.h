// SHA-1 (FIPS 180-1) with the published reference interface.
#pragma once

#include <cstdint>

struct SHA1Context {
  uint32_t digest[5];
  uint32_t lengthLow;   // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1Reset(SHA1Context* ctx);
// Input after SHA1Result, or a message longer than 2^64 bits, marks the
// context corrupted.
void SHA1Input(SHA1Context* ctx, const void* bytes, uint32_t length);
// 1 with the digest left in ctx->digest (five words, most significant
// first), or 0 for a corrupted context.
int32_t SHA1Result(SHA1Context* ctx);
