// Reading vector sprite data, making their textures and drawing their
// frames and shapes.
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "core/console.h"
#include "core/memory.h"
#include "gfx/batcher.h"
#include "gfx/image_decode.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"

namespace {

constexpr float kUnit = 0.05f;  // vector units per room pixel
constexpr uint32_t kMaxVertices = 65536;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  const std::string& fault() const { return fault_; }
  bool Fail(const std::string& what) {
    if (ok_) fault_ = what + " at byte " + std::to_string(at_);
    ok_ = false;
    return false;
  }
  uint32_t U32() {
    if (!ok_ || size_ - at_ < 4 || at_ > size_) {
      Fail("cut short");
      return 0;
    }
    uint32_t v;
    std::memcpy(&v, data_ + at_, 4);
    at_ += 4;
    return v;
  }
  float F32() {
    const uint32_t v = U32();
    float f;
    std::memcpy(&f, &v, 4);
    return std::isfinite(f) ? f : 0.0f;
  }
  // A count of items of at least minBytes each that the rest can hold.
  uint32_t Count(uint32_t minBytes) {
    const uint32_t n = U32();
    if (ok_ && minBytes > 0 && uint64_t(n) * minBytes > size_ - at_) {
      Fail("count " + std::to_string(n) + " beyond the data");
      return 0;
    }
    return ok_ ? n : 0;
  }
  // Whether the rest of the data holds n more bytes (failing when not).
  bool Fits(uint64_t n) {
    if (ok_ && n > size_ - at_) Fail("array beyond the data");
    return ok_;
  }
  const uint8_t* Bytes(size_t n) {
    if (!ok_ || n > size_ - at_) {
      Fail("cut short");
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  // Bytes padded to a multiple of 4.
  const uint8_t* Padded(size_t n) {
    const uint8_t* p = Bytes(n);
    if (p) Bytes((4 - n % 4) % 4);
    return ok_ ? p : nullptr;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
  std::string fault_;
};

uint32_t DeviceColour(uint32_t rgba) {
  const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
  return a << 24 | r << 16 | g << 8 | b;
}

void Floats(Reader& r, uint32_t pairs, std::vector<float>* out) {
  if (!r.Fits(uint64_t(pairs) * 8)) return;
  out->resize(size_t(pairs) * 2);
  for (float& f : *out) f = r.F32();
}

// Index values: only the low 16 bits count; each must name a vertex.
void Indices(Reader& r, uint32_t count, uint32_t perItem, uint32_t vertices, std::vector<uint16_t>* out) {
  if (!r.Fits(uint64_t(count) * perItem * 4)) return;
  out->resize(size_t(count) * perItem);
  for (uint16_t& i : *out) {
    i = uint16_t(r.U32() & 0xFFFF);
    if (r.ok() && i >= vertices) r.Fail("vertex index " + std::to_string(i) + " of " + std::to_string(vertices));
  }
}

void ReadFill(Reader& r, uint32_t version, VectorFillStyle* f) {
  f->type = r.U32();
  switch (f->type) {
    case VectorFillStyle::kSolid:
      f->colour = DeviceColour(r.U32());
      break;
    case VectorFillStyle::kGradient: {
      f->gradientKind = r.U32();
      if (version >= 8) f->pageEntry = int32_t(r.U32());
      for (float& m : f->matrix) m = r.F32();
      for (int i = 0; i < 3; ++i) r.U32();
      const uint32_t n = r.Count(8);
      f->records.resize(n);
      for (VectorGradientRecord& g : f->records) {
        g.ratio = std::min<uint32_t>(r.U32(), 255);
        g.colour = DeviceColour(r.U32());
      }
      if (r.ok() && n == 0) r.Fail("gradient without records");
      break;
    }
    case VectorFillStyle::kBitmap:
      f->bitmapKind = r.U32();
      f->bitmapId = r.U32();
      for (float& m : f->matrix) m = r.F32();
      for (int i = 0; i < 3; ++i) r.U32();
      break;
    default:
      f->type = VectorFillStyle::kEmpty;
      break;
  }
}

void ReadGroup(Reader& r, uint32_t version, const VectorSubshape& owner, VectorTriangleGroup* g) {
  uint32_t head[12] = {};
  const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  for (int i = 0; i < words; ++i) head[i] = r.U32();
  if (!r.ok()) return;
  g->fillStyle = int32_t(head[1]);
  g->lineStyle = int32_t(head[2]);
  if (g->fillStyle >= int32_t(owner.fills.size()) || g->lineStyle >= int32_t(owner.lineColours.size()) ||
      g->fillStyle < -1 || g->lineStyle < -1) {
    r.Fail("style index outside the subshape");
    return;
  }
  // Each array is checked against what is left before it is made.
  const uint32_t fillVertices = head[3];
  Floats(r, fillVertices, &g->fillVertices);
  std::vector<uint16_t> pairs;
  Indices(r, head[4], 2, 0x10000, &pairs);
  Indices(r, head[5], 3, fillVertices, &g->fillTriangles);
  const uint32_t lineVertices = head[6];
  Floats(r, lineVertices, &g->lineVertices);
  Indices(r, head[7], 3, lineVertices, &g->lineTriangles);
  if (words >= 10) {
    Indices(r, head[8], 2, fillVertices, &g->fillFringeEdges);
    Floats(r, std::min(head[9], fillVertices), &g->fillFringeOffsets);
    if (head[9] > fillVertices) r.Fail("more fringe offsets than vertices");
  }
  if (words >= 12) {
    Indices(r, head[10], 2, lineVertices, &g->lineFringeEdges);
    Floats(r, std::min(head[11], lineVertices), &g->lineFringeOffsets);
    if (head[11] > lineVertices) r.Fail("more fringe offsets than vertices");
  }
}

// Sizes of arrays are checked before they are made: every element takes at
// least 4 bytes of the data.
void ReadShape(Reader& r, uint32_t version, VectorItem* item) {
  for (float& b : item->bounds) b = r.F32();
  const uint32_t subshapes = r.Count(12);
  item->subshapes.resize(subshapes);
  for (VectorSubshape& s : item->subshapes) {
    const uint32_t fills = r.Count(4), lines = r.Count(4), groups = r.Count(32);
    if (!r.ok()) return;
    s.fills.resize(fills);
    for (VectorFillStyle& f : s.fills) ReadFill(r, version, &f);
    s.lineColours.resize(lines);
    for (uint32_t& c : s.lineColours) c = DeviceColour(r.U32());
    s.groups.resize(groups);
    for (VectorTriangleGroup& g : s.groups) {
      ReadGroup(r, version, s, &g);
      if (!r.ok()) return;
    }
  }
}

void ReadBitmap(Reader& r, uint32_t version, VectorItem* item) {
  item->bitmapKind = r.U32();
  item->bitmapWidth = r.U32();
  item->bitmapHeight = r.U32();
  if (version >= 8) {
    item->pageEntry = int32_t(r.U32());
    return;
  }
  const uint32_t sizes[3] = {r.U32(), r.U32(), r.U32()};
  const uint64_t total = uint64_t(sizes[0]) + sizes[1] + sizes[2];
  if (!r.ok()) return;
  if (total > (1u << 30)) {
    r.Fail("bitmap blocks too large");
    return;
  }
  for (int b = 0; b < 3; ++b)
    if (const uint8_t* block = r.Bytes(sizes[b])) item->blocks[b].assign(block, block + sizes[b]);
  r.Bytes((4 - total % 4) % 4);
}

}  // namespace

bool VectorMask_Decode(const uint8_t* runs, size_t length, size_t pixels, std::vector<uint8_t>* out) {
  out->clear();
  out->reserve(pixels);
  for (size_t i = 0; i < length; ++i) {
    const size_t run = size_t(runs[i] & 127) + 1;
    if (out->size() + run > pixels) return false;
    out->insert(out->end(), run, uint8_t(runs[i] >> 7));
  }
  return out->size() == pixels;
}

bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* fault) {
  *out = VectorData{};
  Reader r(data, data ? size : 0);
  const uint32_t tables = r.U32();
  const uint32_t tableLength = tables & 0x7FFFFFFFu;
  out->version = (tables & 0x80000000u) ? r.U32() : 4;
  if (const uint8_t* t = r.ok() ? r.Padded(tableLength) : nullptr) out->jpegTables.assign(t, t + tableLength);
  const uint32_t items = r.Count(8);
  out->items.resize(items);
  for (size_t i = 0; i < out->items.size() && r.ok(); ++i) {
    VectorItem& item = out->items[i];
    item.type = r.U32();
    item.id = r.U32();
    if (item.type == VectorItem::kShape) ReadShape(r, out->version, &item);
    else if (item.type == VectorItem::kBitmap) ReadBitmap(r, out->version, &item);
    else item.type = VectorItem::kEmpty;
    // A bitmap fill names the first earlier item with its bitmap's id.
    for (VectorSubshape& s : item.subshapes)
      for (VectorFillStyle& f : s.fills)
        if (f.type == VectorFillStyle::kBitmap)
          for (size_t k = 0; k < i; ++k)
            if (out->items[k].id == f.bitmapId) {
              f.bitmapItem = int32_t(k);
              break;
            }
  }
  // The timeline.
  r.U32();
  out->frameCount = r.U32();
  for (float& b : out->bounds) b = r.F32() * kUnit;
  const uint32_t maskCount = r.Count(4);
  out->maskWidth = r.U32();
  out->maskHeight = r.U32();
  if (r.ok() && out->frameCount > 0 && uint64_t(out->frameCount) * 20 > size) r.Fail("frame count beyond the data");
  out->frames.resize(r.ok() ? out->frameCount : 0);
  for (VectorFrame& f : out->frames) {
    const uint32_t objects = r.Count(100);
    for (float& b : f.bounds) b = r.F32() * kUnit;
    f.objects.resize(objects);
    for (VectorDisplayObject& o : f.objects) {
      o.draws = r.U32() != 0;
      o.item = r.U32();
      o.depth = int32_t(r.U32());
      o.clipDepth = int32_t(r.U32());
      for (int32_t& m : o.colourMul) m = int32_t(r.U32());
      for (int32_t& a : o.colourAdd) a = int32_t(r.U32());
      for (float& b : o.bounds) b = r.F32() * kUnit;
      for (float& m : o.matrix) m = r.F32();
      for (int i = 0; i < 3; ++i) r.U32();
      if (r.ok() && o.draws && o.item >= out->items.size()) r.Fail("display object names no item");
    }
    if (!r.ok()) break;
  }
  if (r.ok() && maskCount > 0) {
    const uint64_t pixels = uint64_t(out->maskWidth) * out->maskHeight;
    if (pixels == 0 || pixels > (1u << 26)) r.Fail("mask size");
    out->masks.resize(r.ok() ? maskCount : 0);
    for (std::vector<uint8_t>& m : out->masks) {
      const uint32_t length = r.U32();
      const uint8_t* runs = r.ok() ? r.Padded(length) : nullptr;
      if (!runs && length > 0) break;
      if (!VectorMask_Decode(runs, length, size_t(pixels), &m)) r.Fail("mask runs do not cover the mask");
      if (!r.ok()) break;
    }
  }
  if (!r.ok()) {
    if (fault) *fault = r.fault();
    *out = VectorData{};
    return false;
  }
  return true;
}

uint32_t VectorGradient_ColourAt(const VectorFillStyle& fill, int32_t ratio) {
  const std::vector<VectorGradientRecord>& g = fill.records;
  if (g.empty()) return 0;
  ratio = std::clamp(ratio, 0, 255);
  if (uint32_t(ratio) < g[0].ratio) return g[0].colour;
  size_t k = 1;
  while (k < g.size() && g[k].ratio < uint32_t(ratio)) ++k;
  if (k >= g.size()) return g.back().colour;
  if (g[k].ratio == g[k - 1].ratio) return g[k - 1].colour;
  const int32_t t = int32_t((uint32_t(ratio) - g[k - 1].ratio) * 256 / (g[k].ratio - g[k - 1].ratio));
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = int32_t((g[k - 1].colour >> shift) & 0xFF), b = int32_t((g[k].colour >> shift) & 0xFF);
    const int32_t c = ((b * t) >> 8) + ((a * (256 - t)) >> 8);
    out |= uint32_t(std::clamp(c, 0, 255)) << shift;
  }
  return out;
}

namespace {

int32_t TruncateBound(float v) {
  if (!(v == v)) return 0;
  if (double(v) >= double(INT32_MAX)) return INT32_MAX;
  if (double(v) <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

void VectorBounds(const float bounds[4], int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = TruncateBound(bounds[0]);
  *right = TruncateBound(bounds[1]);
  *top = TruncateBound(bounds[2]);
  *bottom = TruncateBound(bounds[3]);
}

int32_t VectorData_FrameIndex(const VectorData& data, int32_t frame) {
  const int32_t n = int32_t(data.frames.size());
  if (n <= 0) return -1;
  const int32_t f = frame % n;
  return f < 0 ? f + n : f;
}


// ---- bitmaps and gradients ----

namespace {

// Pixels of a decoder that hands out memory-manager blocks (JPEG, GIF).
bool TakeBlock(uint8_t* block, int32_t w, int32_t h, std::vector<uint32_t>* out) {
  if (!block) return false;
  out->resize(size_t(w) * size_t(h));
  std::memcpy(out->data(), block, out->size() * 4);
  MemoryManager::Free(block);
  return true;
}

uint32_t RgbaToDevice(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Block 2 of kind 2: deflated alpha bytes, one per pixel in order; what the
// stream holds beyond the pixels is not read.
bool InflateAlpha(const std::vector<uint8_t>& block, std::vector<uint32_t>* pixels) {
  if (block.empty()) return true;
  std::vector<uint8_t> alpha(pixels->size());
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(block.data());
  z.avail_in = uInt(std::min<size_t>(block.size(), UINT32_MAX));
  z.next_out = alpha.data();
  z.avail_out = uInt(alpha.size());
  const int result = alpha.empty() ? Z_STREAM_END : inflate(&z, Z_FINISH);
  const size_t produced = alpha.size() - z.avail_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return false;
  for (size_t i = 0; i < produced; ++i) (*pixels)[i] = ((*pixels)[i] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24;
  return true;
}

}  // namespace

bool VectorBitmap_Decode(const VectorData& data, const VectorItem& item, std::vector<uint32_t>* pixels,
                         int32_t* width, int32_t* height) {
  pixels->clear();
  *width = *height = 0;
  if (item.type != VectorItem::kBitmap) return false;
  const std::vector<uint8_t>& b1 = item.blocks[0];
  int32_t w = 0, h = 0;
  switch (item.bitmapKind) {
    case 0:
    case 1:
    case 2: {
      // Kind 0 shares the data's JPEG tables: the tables first, then the
      // image, decoded as one stream (the tables' end marker and the
      // image's start marker between them are left out).
      std::vector<uint8_t> joined;
      if (item.bitmapKind == 0 && !data.jpegTables.empty()) {
        const std::vector<uint8_t>& t = data.jpegTables;
        const bool seam = t.size() >= 2 && t[t.size() - 2] == 0xFF && t.back() == 0xD9 && b1.size() >= 2 &&
                          b1[0] == 0xFF && b1[1] == 0xD8;
        joined.assign(t.begin(), t.end() - (seam ? 2 : 0));
        joined.insert(joined.end(), b1.begin() + (seam ? 2 : 0), b1.end());
      }
      const std::vector<uint8_t>& jpeg = joined.empty() ? b1 : joined;
      if (jpeg.empty() || jpeg.size() > UINT32_MAX) return false;
      uint8_t* block = JPEG_DecodeToRGBA(jpeg.data(), uint32_t(jpeg.size()), &w, &h);
      if (!TakeBlock(block, w, h, pixels)) return false;
      if (item.bitmapKind == 2 && !InflateAlpha(item.blocks[1], pixels)) {
        pixels->clear();
        return false;
      }
      break;
    }
    case 3: {
      if (b1.empty() || b1.size() > UINT32_MAX) return false;
      const uint8_t* p = PNG_DecodeToRGBA(b1.data(), uint32_t(b1.size()), &w, &h);
      if (!p) return false;
      pixels->resize(size_t(w) * size_t(h));
      std::memcpy(pixels->data(), p, pixels->size() * 4);
      PNG_FreeDecoded();
      break;
    }
    case 4:
      if (b1.empty() || b1.size() > UINT32_MAX) return false;
      {
        uint8_t* block = GIF_DecodeToRGBA(b1.data(), uint32_t(b1.size()), &w, &h);
        if (!TakeBlock(block, w, h, pixels)) return false;
      }
      break;
    case 5:
    case 8: {
      // Palette indices in rows padded to 4 bytes; 4-byte palette entries.
      w = int32_t(item.bitmapWidth);
      h = int32_t(item.bitmapHeight);
      if (item.bitmapWidth == 0 || item.bitmapHeight == 0 || item.bitmapWidth > uint32_t(kMaxImageSide) ||
          item.bitmapHeight > uint32_t(kMaxImageSide))
        return false;
      const size_t row = (size_t(w) + 3) & ~size_t(3);
      const std::vector<uint8_t>& palette = item.blocks[2];
      if (b1.size() < row * size_t(h)) return false;
      pixels->assign(size_t(w) * size_t(h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t index = b1[size_t(y) * row + size_t(x)];
          if (index * 4 + 4 <= palette.size())
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = RgbaToDevice(&palette[index * 4]);
        }
      break;
    }
    case 6:
    case 7:
    case 9: {
      w = int32_t(item.bitmapWidth);
      h = int32_t(item.bitmapHeight);
      if (item.bitmapWidth == 0 || item.bitmapHeight == 0 || item.bitmapWidth > uint32_t(kMaxImageSide) ||
          item.bitmapHeight > uint32_t(kMaxImageSide) || uint64_t(w) * uint64_t(h) > uint64_t(kMaxImagePixels))
        return false;
      pixels->assign(size_t(w) * size_t(h), 0);
      const size_t n = std::min(pixels->size(), b1.size() / 4);
      for (size_t i = 0; i < n; ++i) (*pixels)[i] = RgbaToDevice(&b1[i * 4]);
      break;
    }
    default:
      return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool VectorGradient_Pixels(const VectorFillStyle& fill, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height) {
  pixels->clear();
  if (fill.type != VectorFillStyle::kGradient) return false;
  if (fill.gradientKind == 0) {
    *width = 256;
    *height = 1;
    pixels->resize(256);
    for (int32_t i = 0; i < 256; ++i) (*pixels)[size_t(i)] = VectorGradient_ColourAt(fill, i);
    return true;
  }
  if (fill.gradientKind == 1) {
    *width = *height = 64;
    pixels->resize(64 * 64);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31))) / 31.0;
        (*pixels)[size_t(y) * 64 + size_t(x)] = VectorGradient_ColourAt(fill, int32_t(d * 255.0));
      }
    return true;
  }
  return false;
}

void VectorData_CreateTextures(VectorData* data) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  for (VectorItem& item : data->items) {
    for (VectorSubshape& sub : item.subshapes)
      for (VectorFillStyle& f : sub.fills)
        if (f.textureId < 0 && VectorGradient_Pixels(f, &pixels, &w, &h))
          f.textureId = Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(pixels.size() * 4));
    if (item.type == VectorItem::kBitmap && data->version < 8 && item.textureId < 0) {
      if (VectorBitmap_Decode(*data, item, &pixels, &w, &h))
        item.textureId = Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(pixels.size() * 4));
      for (std::vector<uint8_t>& b : item.blocks) std::vector<uint8_t>().swap(b);
    }
  }
}

void VectorData_FreeTextures(VectorData* data) {
  for (VectorItem& item : data->items) {
    for (VectorSubshape& sub : item.subshapes)
      for (VectorFillStyle& f : sub.fills) {
        if (f.textureId >= 0) Texture_Free(f.textureId);
        f.textureId = -1;
      }
    if (item.textureId >= 0) Texture_Free(item.textureId);
    item.textureId = -1;
  }
}

// ---- drawing ----

bool g_VectorSpriteAA = false;
float g_VectorSpriteAALevel = 1.0f;

namespace {

constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;
constexpr uint32_t kOpKeep = 1, kOpIncr = 7, kOpDecr = 8;

// Fixed scratch positions: transformed vertices and fringe points.
float s_Positions[kMaxVertices * 2];
float s_Outer[kMaxVertices * 2];

// How one group is painted: a texture (null for plain colour) with the
// affine map from data coordinates to texture coordinates, and the inner
// and outer vertex colours.
struct Paint {
  NativeTexture* texture = nullptr;
  float uv[16] = {};
  uint32_t inner = 0, outer = 0;
};

void Affine(float out[16], const float m[6]) {
  Matrix_Identity(out);
  out[0] = m[0];
  out[4] = m[1];
  out[12] = m[2];
  out[1] = m[3];
  out[5] = m[4];
  out[13] = m[5];
}

void ScaleTranslate(float out[16], float sx, float sy, float tx, float ty) {
  Matrix_Identity(out);
  out[0] = sx;
  out[5] = sy;
  out[12] = tx;
  out[13] = ty;
}

// a x b into a.
void Then(float a[16], const float b[16]) {
  float t[16];
  Matrix_Multiply(t, a, b);
  std::memcpy(a, t, sizeof t);
}

uint8_t Clamp255(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Solid colour c (device word) through a multiplier, the object's
// multiplier and an add term.
uint32_t SolidColour(uint32_t c, const int32_t mul[4], const int32_t objectMul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t cc = int32_t((c >> (8 * ch)) & 0xFF);
    // Colour terms come from the data and may hold any 32-bit value.
    const int64_t v = ((int64_t(objectMul[ch]) * ((int64_t(cc) * mul[ch]) >> 8)) >> 8) + add[ch];
    out |= uint32_t(Clamp255(v)) << (8 * ch);
  }
  return out;
}

uint32_t TexturedColour(const int32_t mul[4], const int32_t objectMul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int64_t v = ((int64_t(mul[ch]) * objectMul[ch]) >> 8) + add[ch];
    out |= uint32_t(Clamp255(v)) << (8 * ch);
  }
  return out;
}

// The page texture of entry e of the list and its texel size; null when the
// entry or its page does not exist.
NativeTexture* PageTexture(const VectorPages& pages, int32_t e, const TexturePageEntry** entry, float* tw, float* th) {
  if (e < 0 || e >= pages.count || !pages.entries || !pages.entries[e]) return nullptr;
  const TexturePageEntry* en = pages.entries[e];
  TextureSlot* slot = Texture_GetSlot(en->tpage);
  if (!slot || !slot->texture) return nullptr;
  *entry = en;
  *tw = slot->texelWidth;
  *th = slot->texelHeight;
  return slot->texture;
}

// A fill's texture from a page entry; a missing one skips the rest of the
// subshape.
bool FillPageTexture(const VectorPages& pages, int32_t entry, Paint* p, const TexturePageEntry** e, float* tw,
                     float* th, bool* skipRest) {
  p->texture = PageTexture(pages, entry, e, tw, th);
  if (!p->texture) *skipRest = true;
  return p->texture != nullptr;
}

// Where a fill takes its texture from. False when the group draws no fill;
// `skipRest` when a page texture is missing (the rest of the subshape is
// skipped).
bool FillPaint(const VectorData& data, const VectorFillStyle& f, const VectorPages& pages, Paint* p, bool* skipRest) {
  *skipRest = false;
  float m[16], step[16];
  if (f.type == VectorFillStyle::kGradient) {
    Affine(m, f.matrix);
    ScaleTranslate(step, 1.0f / 32768.0f, 1.0f / 32768.0f, 0.5f, 0.5f);
    Then(m, step);
    if (f.pageEntry >= 0) {
      const TexturePageEntry* e = nullptr;
      float tw = 0, th = 0;
      if (!FillPageTexture(pages, f.pageEntry, p, &e, &tw, &th, skipRest)) return false;
      ScaleTranslate(step, float(e->sourceW - 1) * tw, float(e->sourceH - 1) * th, float(e->sourceX) * tw,
                     float(e->sourceY) * th);
      Then(m, step);
    } else {
      p->texture = Texture_Get(f.textureId);
      if (!p->texture) return false;
    }
    g_RenderStates.SetSamplerState(0, kSS_AddressU, 1);
    g_RenderStates.SetSamplerState(0, kSS_AddressV, 1);
    std::memcpy(p->uv, m, sizeof m);
    return true;
  }
  if (f.type == VectorFillStyle::kBitmap) {
    if (f.bitmapItem < 0 || size_t(f.bitmapItem) >= data.items.size()) return false;
    const VectorItem& item = data.items[size_t(f.bitmapItem)];
    if (item.type != VectorItem::kBitmap) return false;
    Affine(m, f.matrix);
    if (item.pageEntry >= 0) {
      const TexturePageEntry* e = nullptr;
      float tw = 0, th = 0;
      if (!FillPageTexture(pages, item.pageEntry, p, &e, &tw, &th, skipRest)) return false;
      const float sw = float(std::max<int16_t>(e->sourceW, 1)), sh = float(std::max<int16_t>(e->sourceH, 1));
      const float bw = float(std::max<int16_t>(e->boundW, 1)), bh = float(std::max<int16_t>(e->boundH, 1));
      ScaleTranslate(step, 1, 1, float(e->sourceX) * bw / sw, float(e->sourceY) * bh / sh);
      Then(m, step);
      ScaleTranslate(step, sw / bw * tw, sh / bh * th, 0, 0);
      Then(m, step);
    } else {
      TextureSlot* slot = Texture_GetSlot(item.textureId);
      if (!slot || !slot->texture) return false;
      p->texture = slot->texture;
      ScaleTranslate(step, slot->texelWidth, slot->texelHeight, 0, 0);
      Then(m, step);
    }
    const uint32_t address = (f.bitmapKind == 1 || f.bitmapKind == 3) ? 1 : 0;
    g_RenderStates.SetSamplerState(0, kSS_AddressU, address);
    g_RenderStates.SetSamplerState(0, kSS_AddressV, address);
    std::memcpy(p->uv, m, sizeof m);
    return true;
  }
  return f.type == VectorFillStyle::kSolid;
}

// While a shader is set, solid fills and lines draw with the first page
// entry's page at the entry's top-left texel.
bool ShaderPaint(const VectorPages& pages, Paint* p) {
  if (!Shader_GetRequested() && !Shader_GetApplied()) return false;
  const TexturePageEntry* e = nullptr;
  float tw = 0, th = 0;
  p->texture = PageTexture(pages, 0, &e, &tw, &th);
  if (!p->texture) return false;
  std::memset(p->uv, 0, sizeof p->uv);
  p->uv[12] = float(e->sourceX) * tw;
  p->uv[13] = float(e->sourceY) * th;
  return true;
}

// Transforms the first n vertices, and their fringe points when asked.
void Place(const std::vector<float>& vertices, size_t n, const std::vector<float>* offsets, const float m[16],
           float fringeScale) {
  for (size_t k = 0; k < n; ++k) {
    const float x = vertices[2 * k], y = vertices[2 * k + 1];
    s_Positions[2 * k] = x * m[0] + y * m[4] + m[12];
    s_Positions[2 * k + 1] = x * m[1] + y * m[5] + m[13];
  }
  if (!offsets) return;
  const size_t outer = std::min(n, offsets->size() / 2);
  for (size_t k = 0; k < outer; ++k) {
    const float ox = (*offsets)[2 * k] * fringeScale, oy = (*offsets)[2 * k + 1] * fringeScale;
    s_Outer[2 * k] = s_Positions[2 * k] + ox * m[0] + oy * m[4];
    s_Outer[2 * k + 1] = s_Positions[2 * k + 1] + ox * m[1] + oy * m[5];
  }
}

struct Writer {
  const Paint& paint;
  const std::vector<float>& vertices;
  void* at;
  void Put(size_t k, bool outer) {
    const float* pos = outer ? &s_Outer[2 * k] : &s_Positions[2 * k];
    const uint32_t colour = outer ? paint.outer : paint.inner;
    if (paint.texture) {
      const float x = vertices[2 * k], y = vertices[2 * k + 1];
      const float* m = paint.uv;
      auto* v = static_cast<VertexPCT*>(at);
      *v = {pos[0], pos[1], g_DrawDepth, colour, x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
      at = v + 1;
    } else {
      auto* v = static_cast<VertexPC*>(at);
      *v = {pos[0], pos[1], g_DrawDepth, colour};
      at = v + 1;
    }
  }
};

// The fringe quads of the edges whose both ends have fringe points, then
// the triangles.
int32_t Emit(const std::vector<float>& vertices, size_t n, const std::vector<uint16_t>& triangles,
             const std::vector<uint16_t>* edges, size_t outerCount, const Paint& paint) {
  const int format = paint.texture ? 24 : 16;
  int32_t emitted = 0;
  if (edges) {
    auto usable = [&](size_t e) {
      const size_t a = (*edges)[e], b = (*edges)[e + 1];
      return a < outerCount && b < outerCount && a < n && b < n;
    };
    size_t total = 0;
    for (size_t e = 0; e + 1 < edges->size(); e += 2) total += usable(e) ? 1 : 0;
    const size_t chunk = size_t(std::max(1, GR_Batch_GetMaxVertices() / 6));
    size_t e = 0;
    for (size_t done = 0; done < total; done += chunk) {
      const size_t count = std::min(chunk, total - done);
      Writer w{paint, vertices, Graphics_AllocVerts(kPrimTriangleList, paint.texture, format, int(count * 6))};
      if (!w.at) return emitted;
      for (size_t i = 0; i < count; e += 2) {
        if (!usable(e)) continue;
        const size_t a = (*edges)[e], b = (*edges)[e + 1];
        w.Put(a, false), w.Put(b, false), w.Put(a, true);
        w.Put(a, true), w.Put(b, false), w.Put(b, true);
        ++i;
      }
      emitted += int32_t(count * 2);
    }
  }
  const size_t triangleCount = triangles.size() / 3;
  const size_t chunk = size_t(std::max(1, GR_Batch_GetMaxVertices() / 3));
  for (size_t done = 0; done < triangleCount; done += chunk) {
    const size_t count = std::min(chunk, triangleCount - done);
    Writer w{paint, vertices, Graphics_AllocVerts(kPrimTriangleList, paint.texture, format, int(count * 3))};
    if (!w.at) return emitted;
    for (size_t i = 0; i < count * 3; ++i) {
      const size_t k = triangles[done * 3 + i];
      // Line triangles may name vertices past the first 65536: those stand
      // at the last placed vertex.
      w.Put(k < n ? k : n - 1, false);
    }
    emitted += int32_t(count);
  }
  return emitted;
}

// Pixels per data unit of a shape transform on the screen, halved: the
// transform times world, view and projection applied to the origin and the
// unit axes, in viewport pixels.
float PixelSize(const float shape[16]) {
  float world[16], view[16], projection[16], m[16];
  Matrix_Get(kMatrixWorld, world);
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, projection);
  std::memcpy(m, shape, sizeof m);
  Then(m, world);
  Then(m, view);
  Then(m, projection);
  const float vw = float(g_ViewportW > 0 ? g_ViewportW : g_ScreenWidth);
  const float vh = float(g_ViewportH > 0 ? g_ViewportH : g_ScreenHeight);
  const float z = g_DrawDepth;
  auto screen = [&](float x, float y, float* sx, float* sy) {
    const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (cw == 0.0f) cw = 1.0f;
    *sx = cx / cw * vw * 0.5f;
    *sy = cy / cw * vh * 0.5f;
  };
  float ox, oy, ax, ay, bx, by;
  screen(0, 0, &ox, &oy);
  screen(1, 0, &ax, &ay);
  screen(0, 1, &bx, &by);
  const float la = std::hypot(ax - ox, ay - oy), lb = std::hypot(bx - ox, by - oy);
  const float s = std::max(la, lb) * 0.5f;
  return std::isfinite(s) ? s : 0.0f;
}

}  // namespace

int32_t VectorData_DrawShape(const VectorData& data, const VectorItem& item, const float transform[16], bool fringe,
                             const VectorColourTerms& terms, const VectorPages& pages) {
  if (item.type != VectorItem::kShape) return 0;
  float fringeScale = 0.0f;
  if (fringe) {
    const float s = PixelSize(transform);
    fringeScale = s > 0.0f ? g_VectorSpriteAALevel / s : g_VectorSpriteAALevel;
  }
  Paint shaderPaint;
  const bool shaderTextured = ShaderPaint(pages, &shaderPaint);
  int32_t emitted = 0;
  for (const VectorSubshape& sub : item.subshapes)
    for (const VectorTriangleGroup& g : sub.groups) {
      if (g.fillStyle >= 0 && !g.fillTriangles.empty() && size_t(g.fillStyle) < sub.fills.size()) {
        const size_t n = g.fillVertices.size() / 2;
        const bool withFringe = fringe && !g.fillFringeOffsets.empty();
        if (n > kMaxVertices) {
          err_csol->Output("SWF subshape has too many verts!!\n");
        } else if (withFringe && g.fillFringeOffsets.size() / 2 > kMaxVertices) {
          err_csol->Output("SWF subshape has too many aa verts!!\n");
        } else {
          const VectorFillStyle& f = sub.fills[size_t(g.fillStyle)];
          Paint paint;
          bool skipRest = false;
          const bool fills = FillPaint(data, f, pages, &paint, &skipRest);
          if (skipRest) break;
          if (fills) {
            if (f.type == VectorFillStyle::kSolid) {
              if (shaderTextured) {
                paint = shaderPaint;
              }
              paint.inner = SolidColour(f.colour, terms.inner, terms.objectMul, terms.objectAdd);
              paint.outer = SolidColour(f.colour, terms.fringe, terms.objectMul, terms.fringeAdd);
            } else {
              paint.inner = TexturedColour(terms.inner, terms.objectMul, terms.objectAdd);
              paint.outer = TexturedColour(terms.fringe, terms.objectMul, terms.fringeAdd);
            }
            Place(g.fillVertices, n, withFringe ? &g.fillFringeOffsets : nullptr, transform, fringeScale);
            emitted += Emit(g.fillVertices, n, g.fillTriangles, withFringe ? &g.fillFringeEdges : nullptr,
                            g.fillFringeOffsets.size() / 2, paint);
          }
        }
      }
      if (g.lineStyle >= 0 && !g.lineTriangles.empty() && size_t(g.lineStyle) < sub.lineColours.size()) {
        const size_t n = std::min<size_t>(g.lineVertices.size() / 2, kMaxVertices);
        const bool withFringe = fringe && !g.lineFringeOffsets.empty();
        Paint paint;
        if (shaderTextured) paint = shaderPaint;
        const uint32_t c = sub.lineColours[size_t(g.lineStyle)];
        paint.inner = SolidColour(c, terms.inner, terms.objectMul, terms.objectAdd);
        paint.outer = SolidColour(c, terms.fringe, terms.objectMul, terms.fringeAdd);
        if (n > 0) {
          Place(g.lineVertices, n, withFringe ? &g.lineFringeOffsets : nullptr, transform, fringeScale);
          emitted += Emit(g.lineVertices, n, g.lineTriangles, withFringe ? &g.lineFringeEdges : nullptr,
                          std::min<size_t>(g.lineFringeOffsets.size() / 2, kMaxVertices), paint);
        }
      }
    }
  return emitted;
}

void VectorClipStates::Save() {
  ref = g_RenderStates.GetRenderState(kRS_StencilRef);
  enable = g_RenderStates.GetRenderState(kRS_StencilEnable);
  func = g_RenderStates.GetRenderState(kRS_StencilFunc);
  pass = g_RenderStates.GetRenderState(kRS_StencilPass);
  colourWrite = g_RenderStates.GetRenderState(kRS_ColourWriteEnable);
  zWrite = g_RenderStates.GetRenderState(kRS_ZWriteEnable);
}

void VectorClipStates::Restore() const {
  g_RenderStates.SetRenderState(kRS_StencilRef, ref);
  g_RenderStates.SetRenderState(kRS_StencilEnable, enable);
  g_RenderStates.SetRenderState(kRS_StencilFunc, func);
  g_RenderStates.SetRenderState(kRS_StencilPass, pass);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, colourWrite);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, zWrite);
}

namespace {
// Clip shapes only count into the stencil: op adds one (opening) or takes
// one away (closing) wherever they cover.
void VectorClip_Count(uint32_t op) {
  g_RenderStates.SetRenderState(kRS_StencilEnable, 1);
  g_RenderStates.SetRenderState(kRS_StencilFunc, kCmpAlways);
  g_RenderStates.SetRenderState(kRS_StencilPass, op);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, 0);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, 0);
}
}  // namespace

void VectorClip_Open() { VectorClip_Count(kOpIncr); }

void VectorClip_Close() { VectorClip_Count(kOpDecr); }

void VectorClip_Mask(int32_t open, const VectorClipStates& saved) {
  g_RenderStates.SetRenderState(kRS_StencilRef, uint32_t(open));
  g_RenderStates.SetRenderState(kRS_StencilFunc, kCmpEqual);
  g_RenderStates.SetRenderState(kRS_StencilPass, kOpKeep);
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, saved.colourWrite);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, saved.zWrite);
  g_RenderStates.SetRenderState(kRS_StencilEnable, open > 0 ? 1 : 0);
}

void VectorData_SpriteTransform(float out[16], float xorigin, float yorigin, float x, float y, float xscale,
                                float yscale, float angle) {
  float t[16], s[16], rot[16], tmp[16];
  ScaleTranslate(t, 1, 1, -xorigin / kUnit, -yorigin / kUnit);
  ScaleTranslate(s, kUnit * xscale, kUnit * yscale, 0, 0);
  Matrix_Multiply(tmp, t, s);
  Matrix_BuildRotationZ(rot, angle);
  Matrix_Multiply(out, tmp, rot);
  out[12] += x;
  out[13] += y;
}

int32_t VectorData_DrawFrame(const VectorData& data, int32_t frame, float xorigin, float yorigin, float x, float y,
                             float xscale, float yscale, float angle, uint32_t colour, float alpha,
                             const VectorPages& pages) {
  const int32_t f = VectorData_FrameIndex(data, frame);
  if (f < 0 || data.items.empty()) return 0;
  const uint32_t savedU = g_RenderStates.GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = g_RenderStates.GetSamplerState(0, kSS_AddressV);
  VectorClipStates saved;
  saved.Save();
  float sprite[16];
  VectorData_SpriteTransform(sprite, xorigin, yorigin, x, y, xscale, yscale, angle);
  VectorColourTerms terms;
  const uint32_t inner = Colour_ToDeviceARGB(colour, alpha);
  for (int ch = 0; ch < 4; ++ch) terms.inner[ch] = int32_t((inner >> (8 * ch)) & 0xFF);
  terms.fringe[0] = int32_t((colour >> 16) & 0xFF);
  terms.fringe[1] = int32_t((colour >> 8) & 0xFF);
  terms.fringe[2] = int32_t(colour & 0xFF);
  terms.fringe[3] = 0;
  const std::vector<VectorDisplayObject>& objects = data.frames[size_t(f)].objects;
  auto draw = [&](const VectorDisplayObject& o, bool fringe) -> int32_t {
    if (!o.draws || o.item >= data.items.size()) return 0;
    float shape[16];
    Affine(shape, o.matrix);
    Then(shape, sprite);
    const int order[4] = {2, 1, 0, 3};  // blue, green, red, alpha of the red-first terms
    for (int ch = 0; ch < 4; ++ch) {
      terms.objectMul[ch] = o.colourMul[order[ch]];
      terms.objectAdd[ch] = o.colourAdd[order[ch]];
      terms.fringeAdd[ch] = o.colourAdd[order[ch]];
    }
    return VectorData_DrawShape(data, data.items[o.item], shape, fringe, terms, pages);
  };
  std::vector<const VectorDisplayObject*> clips;
  clips.reserve(objects.size());
  auto closeBelow = [&](int64_t depth) {
    bool closed = false;
    for (size_t i = clips.size(); i-- > 0;) {
      if (int64_t(clips[i]->clipDepth) >= depth) continue;
      VectorClip_Close();
      draw(*clips[i], false);
      clips.erase(clips.begin() + ptrdiff_t(i));
      closed = true;
    }
    if (closed) VectorClip_Mask(int32_t(clips.size()), saved);
  };
  int32_t emitted = 0;
  for (const VectorDisplayObject& o : objects) {
    closeBelow(o.depth);
    const bool clip = o.clipDepth > 0;
    if (clip) {
      clips.push_back(&o);
      VectorClip_Open();
    }
    if (clips.empty()) g_RenderStates.SetRenderState(kRS_StencilEnable, 0);
    emitted += draw(o, !clip && g_VectorSpriteAA);
    if (clip) VectorClip_Mask(int32_t(clips.size()), saved);
  }
  closeBelow(INT64_MAX);
  saved.Restore();
  g_RenderStates.SetSamplerState(0, kSS_AddressU, savedU);
  g_RenderStates.SetSamplerState(0, kSS_AddressV, savedV);
  return emitted;
}

void VectorData_DrawTiled(const VectorData& data, int32_t frame, float xorigin, float yorigin, float width,
                          float height, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha, const VectorPages& pages) {
  if (xscale == 0.0f || yscale == 0.0f) return;
  const float w = std::fabs(xscale) * width, h = std::fabs(yscale) * height;
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  float ox = xorigin * xscale, oy = yorigin * yscale;
  if (ox < 0) ox += w;
  if (oy < 0) oy += h;
  // Tile counts are bounded: a tiny tile over a huge region must not spin.
  constexpr double kMaxTiles = 1 << 20;
  float firstX = x, firstY = y;
  int64_t columns = 1, rows = 1;
  if (htiled) {
    float s = FloatWrap(x - regionLeft - ox, w);
    if (s > 0) s -= w;
    firstX = ox + regionLeft + s;
    const double n = std::ceil(double(regionWidth) / w) + 1;
    columns = int64_t(std::clamp(n, 0.0, kMaxTiles));
  }
  if (vtiled) {
    float s = FloatWrap(y - regionTop - oy, h);
    if (s > 0) s -= h;
    firstY = oy + regionTop + s;
    const double n = std::ceil(double(regionHeight) / h) + 1;
    rows = int64_t(std::clamp(n, 0.0, kMaxTiles));
  }
  if (double(columns) * double(rows) > kMaxTiles) return;
  for (int64_t row = 0; row < rows; ++row)
    for (int64_t column = 0; column < columns; ++column)
      VectorData_DrawFrame(data, frame, xorigin, yorigin, firstX + float(column) * w, firstY + float(row) * h, xscale,
                           yscale, 0, colour, alpha, pages);
}
