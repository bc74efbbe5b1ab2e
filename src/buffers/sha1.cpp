/*
 * Computes SHA-1 over a stream, with calls in the order Reset, any number of Inputs, then Result.
 * SHA1Reset clears the context and sets the initial digest words. SHA1Input packs bytes into the
 * 64-byte block, counts the message length in bits and processes each full block. SHA1Result pads
 * and processes the last block once, leaving the five result words in digest. Input after the
 * result, or a bit count that overflows 64 bits, sets corrupted, and SHA1Result then returns 0.
 */
#include "buffers/sha1.h"

#include <cstring>

namespace {

// Called only with 1, 5 and 30, so no shift by 32 occurs.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void ProcessBlock(SHA1Context* ctx) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++) {
    // The block's bytes are read as big-endian words, then expanded to 80 words.
    w[t] = uint32_t(ctx->block[t * 4]) << 24 | uint32_t(ctx->block[t * 4 + 1]) << 16 |
           uint32_t(ctx->block[t * 4 + 2]) << 8 | uint32_t(ctx->block[t * 4 + 3]);
  }
  for (int t = 16; t < 80; t++) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->digest[0], b = ctx->digest[1], c = ctx->digest[2], d = ctx->digest[3], e = ctx->digest[4];
  for (int t = 0; t < 80; t++) {
    uint32_t f, k;
    // Four rounds of 20 steps, each round with its own mixing function and constant.
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx->digest[0] += a;
  ctx->digest[1] += b;
  ctx->digest[2] += c;
  ctx->digest[3] += d;
  ctx->digest[4] += e;
  // Resetting the index readies the block for more input; PadMessage relies on this to start a
  // second block at 0.
  ctx->blockIndex = 0;
}

void PadMessage(SHA1Context* ctx) {
  ctx->block[ctx->blockIndex++] = 0x80;
  // If the marker leaves no room for the 8-byte length, this block is zero-filled and processed,
  // and the length goes in a fresh block: 60 buffered bytes put the marker at 60.
  if (ctx->blockIndex > 56) {
    while (ctx->blockIndex < 64) ctx->block[ctx->blockIndex++] = 0;
    ProcessBlock(ctx);
  }
  while (ctx->blockIndex < 56) ctx->block[ctx->blockIndex++] = 0;
  for (int i = 0; i < 4; i++) {
    // The bit length is stored big-endian, high word in bytes 56..59 and low word in 60..63.
    ctx->block[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
    ctx->block[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
  }
  ProcessBlock(ctx);
}

}  // namespace

void SHA1Reset(SHA1Context* ctx) {
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->digest[0] = 0x67452301;
  ctx->digest[1] = 0xEFCDAB89;
  ctx->digest[2] = 0x98BADCFE;
  ctx->digest[3] = 0x10325476;
  ctx->digest[4] = 0xC3D2E1F0;
}

void SHA1Input(SHA1Context* ctx, const void* bytes, uint32_t length) {
  if (length == 0 || !bytes) return;
  // Input after the result marks the context corrupted.
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = 1;
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    uint32_t take = 64 - uint32_t(ctx->blockIndex);
    if (take > length) take = length;
    std::memcpy(ctx->block + ctx->blockIndex, p, take);
    ctx->blockIndex += int32_t(take);
    p += take;
    length -= take;
    uint64_t bits = (uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow);
    uint64_t added = bits + uint64_t(take) * 8;
    // A bit count passing 2^64 marks the context corrupted.
    if (added < bits) {
      ctx->corrupted = 1;
      return;
    }
    ctx->lengthLow = uint32_t(added);
    ctx->lengthHigh = uint32_t(added >> 32);
    if (ctx->blockIndex == 64) ProcessBlock(ctx);
  }
}

int32_t SHA1Result(SHA1Context* ctx) {
  if (ctx->corrupted) return 0;
  // Padding happens once, and a second call returns 1 with the same digest; the block and length
  // are cleared after use.
  if (!ctx->computed) {
    PadMessage(ctx);
    std::memset(ctx->block, 0, sizeof(ctx->block));
    ctx->lengthLow = 0;
    ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return 1;
}
