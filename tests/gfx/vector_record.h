// Hand-made vector data and a SPRT chunk holding them as a kind-1 record.
#pragma once

#include "gfx/sprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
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

// Vector data built from a few rectangles and bitmaps, for the drawing,
// decoding and file tests. Sizes are in vector units (20 to a pixel).
namespace vector_test {

struct Fill {
  uint32_t type = 1;                  // 1 solid, 2 gradient, 3 bitmap
  uint32_t rgba = 0xFF0000FFu;        // solid: red, green, blue, alpha bytes from the low end
  uint32_t kind = 0;                  // gradient kind or bitmap fill kind
  std::vector<std::pair<uint32_t, uint32_t>> records;  // gradient (ratio, rgba)
  float matrix[6] = {1, 0, 0, 0, 1, 0};
  uint32_t bitmapId = 0;
  int32_t pageEntry = -1;             // gradients of version 8 and later
};

struct Item {
  uint32_t type = 1;  // 1 shape, 2 bitmap
  uint32_t id = 0;
  // A shape: the rectangle, its fill and the fringe (outward corner offsets
  // of `fringe`, none when 0).
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Fill fill;
  float fringe = 0;
  // A bitmap: kind, size and blocks (before version 8) or page entry.
  uint32_t bitmapKind = 9, width = 0, height = 0;
  std::vector<uint8_t> blocks[3];
  int32_t pageEntry = -1;
};

struct Object {
  uint32_t item = 0;
  int32_t depth = 1, clipDepth = 0;
  float tx = 0, ty = 0;  // vector units
  int32_t mul[4] = {256, 256, 256, 256};
  int32_t add[4] = {0, 0, 0, 0};
  uint32_t draws = 1;
};

class Builder {
 public:
  std::vector<uint8_t> out;
  void U(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void F(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U(v);
  }
  void Bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
  void Pad() {
    while (out.size() % 4) out.push_back(0);
  }
};

inline void WriteShape(Builder& b, uint32_t version, const Item& it) {
  b.F(it.x0), b.F(it.x1), b.F(it.y0), b.F(it.y1);
  b.U(1);               // one subshape
  b.U(1), b.U(0), b.U(1);
  const Fill& f = it.fill;
  b.U(f.type);
  if (f.type == 1) {
    b.U(f.rgba);
  } else if (f.type == 2) {
    b.U(f.kind);
    if (version >= 8) b.U(uint32_t(f.pageEntry));
    for (float m : f.matrix) b.F(m);
    b.U(0), b.U(0), b.U(0);
    b.U(uint32_t(f.records.size()));
    for (const auto& r : f.records) b.U(r.first), b.U(r.second);
  } else if (f.type == 3) {
    b.U(f.kind);
    b.U(f.bitmapId);
    for (float m : f.matrix) b.F(m);
    b.U(0), b.U(0), b.U(0);
  }
  const bool fringe = it.fringe != 0 && version >= 5;
  uint32_t head[12] = {0, 0, 0xFFFFFFFFu, 4, 0, 2, 0, 0, fringe ? 4u : 0u, fringe ? 4u : 0u, 0, 0};
  const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  for (int i = 0; i < words; ++i) b.U(head[i]);
  for (float v : {it.x0, it.y0, it.x1, it.y0, it.x1, it.y1, it.x0, it.y1}) b.F(v);
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) b.U(i);
  if (fringe) {
    for (uint32_t i : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u}) b.U(i);
    const float d = it.fringe;
    for (float v : {-d, -d, d, -d, d, d, -d, d}) b.F(v);
  }
}

inline void WriteBitmap(Builder& b, uint32_t version, const Item& it) {
  b.U(it.bitmapKind), b.U(it.width), b.U(it.height);
  if (version >= 8) {
    b.U(uint32_t(it.pageEntry));
    return;
  }
  for (const auto& block : it.blocks) b.U(uint32_t(block.size()));
  for (const auto& block : it.blocks) b.Bytes(block);
  b.Pad();
}

// Frames of display objects; the timeline's bounds are (0, 0) to (w, h)
// units, each frame's bounds the union of its objects' rectangles.
inline std::vector<uint8_t> Build(uint32_t version, const std::vector<Item>& items,
                                  const std::vector<std::vector<Object>>& frames, float w, float h,
                                  const std::vector<uint8_t>& jpegTables = {}) {
  Builder b;
  b.U(0x80000000u | uint32_t(jpegTables.size()));
  b.U(version);
  b.Bytes(jpegTables);
  b.Pad();
  b.U(uint32_t(items.size()));
  for (const Item& it : items) {
    b.U(it.type), b.U(it.id);
    if (it.type == 1) WriteShape(b, version, it);
    else if (it.type == 2) WriteBitmap(b, version, it);
  }
  b.U(0), b.U(uint32_t(frames.size()));
  b.F(0), b.F(w), b.F(0), b.F(h);
  b.U(0), b.U(0), b.U(0);
  for (const std::vector<Object>& frame : frames) {
    float box[4] = {1e9f, -1e9f, 1e9f, -1e9f};
    for (const Object& o : frame) {
      const Item& it = items[o.item];
      box[0] = std::min(box[0], it.x0 + o.tx), box[1] = std::max(box[1], it.x1 + o.tx);
      box[2] = std::min(box[2], it.y0 + o.ty), box[3] = std::max(box[3], it.y1 + o.ty);
    }
    b.U(uint32_t(frame.size()));
    for (float v : box) b.F(frame.empty() ? 0 : v);
    for (const Object& o : frame) {
      b.U(o.draws), b.U(o.item), b.U(uint32_t(o.depth)), b.U(uint32_t(o.clipDepth));
      for (int32_t m : o.mul) b.U(uint32_t(m));
      for (int32_t a : o.add) b.U(uint32_t(a));
      const Item& it = items[o.item];
      b.F(it.x0 + o.tx), b.F(it.x1 + o.tx), b.F(it.y0 + o.ty), b.F(it.y1 + o.ty);
      for (float m : {1.0f, 0.0f, o.tx, 0.0f, 1.0f, o.ty}) b.F(m);
      b.U(0), b.U(0), b.U(0);
    }
  }
  return b.out;
}

// A solid rectangle item in pixels.
inline Item Rect(uint32_t id, float x0, float y0, float x1, float y1, uint32_t rgba, float fringe = 0) {
  Item it;
  it.id = id;
  it.x0 = x0 * 20, it.y0 = y0 * 20, it.x1 = x1 * 20, it.y1 = y1 * 20;
  it.fill.rgba = rgba;
  it.fringe = fringe;
  return it;
}

}  // namespace vector_test
