// Hand-made vector data and a SPRT chunk holding them as a kind-1 record.
#pragma once

#include "gfx/sprite.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A vector block of one right triangle 200 units (10 pixels) on a side in
// solid red, placed by frame f 40 units (2 pixels) further right.
inline std::vector<uint8_t> VectorTriangle(int frames) {
  std::vector<uint8_t> out;
  auto U = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto F = [&U](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U(v);
  };
  U(0);  // no JPEG tables, version 4
  U(1);
  U(1), U(5), F(0), F(200), F(0), F(200);
  U(1), U(1), U(0), U(1);
  U(1), U(0xFF0000FFu);
  for (uint32_t h : {0u, 0u, 0xFFFFFFFFu, 3u, 0u, 1u, 0u, 0u}) U(h);
  for (float f : {0.0f, 0.0f, 200.0f, 0.0f, 0.0f, 200.0f}) F(f);
  U(0), U(1), U(2);
  U(0), U(uint32_t(frames)), F(0), F(200), F(0), F(200), U(0), U(0), U(0);
  for (int f = 0; f < frames; ++f) {
    U(1), F(0), F(10), F(0), F(10);
    U(1), U(0), U(1), U(0);
    for (int i = 0; i < 4; ++i) U(256);
    for (int i = 0; i < 4; ++i) U(0);
    for (int i = 0; i < 4; ++i) F(0);
    for (float m : {1.0f, 0.0f, float(40 * f), 0.0f, 1.0f, 0.0f}) F(m);
    U(0), U(0), U(0);
  }
  return out;
}

// An image "SPRT" chunk of one kind-1 record (old head form, origin
// (xorigin, yorigin), not precise) with the given vector version word and
// page-entry offsets (written from version 8 on), then the data.
struct VectorSprtImage {
  std::vector<uint8_t> bytes;
  uint32_t chunkBegin = 0, record = 0, dataBegin = 0;

  VectorSprtImage(const std::vector<uint8_t>& data, int32_t xorigin, int32_t yorigin, uint32_t version = 4,
                  const std::vector<uint32_t>& entries = {}) {
    Put(0x54525053u);  // "SPRT"
    Put(0);
    chunkBegin = uint32_t(bytes.size());
    Put(1);
    Put(chunkBegin + 8);
    record = uint32_t(bytes.size());
    const uint32_t head[14] = {0, 10, 10, 0, 9, 9, 0, 1, 0, 0, 0, 0, uint32_t(xorigin), uint32_t(yorigin)};
    for (uint32_t w : head) Put(w);
    Put(0xFFFFFFFFu);  // extended head
    Put(0);
    Put(kSpriteVector);
    Put(version);
    if (version >= 8) {
      Put(uint32_t(entries.size()));
      for (uint32_t e : entries) Put(e);
    }
    dataBegin = uint32_t(bytes.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    const uint32_t length = uint32_t(bytes.size()) - chunkBegin;
    for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = uint8_t(length >> (8 * i));
  }
  void Put(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  // The chunk as the loader sees it, its body ending `cut` bytes early.
  bool Load(std::string* fault, uint32_t cut = 0) {
    SpriteChunkContext ctx;
    ctx.image = bytes.data();
    ctx.imageSize = uint32_t(bytes.size());
    ctx.chunkBegin = chunkBegin;
    ctx.chunkEnd = uint32_t(bytes.size()) - cut;
    return Sprite_Load(ctx, fault);
  }
};
