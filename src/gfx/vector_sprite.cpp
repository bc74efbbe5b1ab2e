// Reading vector sprite data: the items (shapes and bitmaps) with their fill
// styles and triangle groups, the timeline of frames, the collision masks,
// and the small queries on the read data (gradient colours, bounds, frames).
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A cursor over a byte buffer whose failure sticks. After the first failure every read returns 0
// or null, and only the first fault message, with its byte offset, is kept.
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
    // Compares size_ - at_ rather than adding to at_, so no sum can wrap. Words are read in host
    // byte order through memcpy.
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
    // NaN and infinities read as 0, so later arithmetic and bounds stay finite.
    return std::isfinite(f) ? f : 0.0f;
  }
  // A count of items of at least minBytes each that the rest can hold.
  uint32_t Count(uint32_t minBytes) {
    const uint32_t n = U32();
    // With 4000 bytes left, a count of 1000 items of at least 8 bytes fails before any vector of
    // 1000 is made. A minBytes of 0 skips the check.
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
    // (4 - n % 4) % 4 skips the padding: n = 5 skips 3 bytes, n = 8 skips none.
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

// Moves the file's byte order into the device's ARGB word: 0x80112233 (A 80, B 11, G 22, R 33)
// becomes 0x80332211.
uint32_t DeviceColour(uint32_t rgba) {
  const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
  return a << 24 | r << 16 | g << 8 | b;
}

void Floats(Reader& r, uint32_t pairs, std::vector<float>* out) {
  // Each pair is two floats, or 8 bytes, and the whole array is checked to fit before the resize.
  if (!r.Fits(uint64_t(pairs) * 8)) return;
  out->resize(size_t(pairs) * 2);
  for (float& f : *out) f = r.F32();
}

// Index values: only the low 16 bits count; each must name a vertex.
void Indices(Reader& r, uint32_t count, uint32_t perItem, uint32_t vertices, std::vector<uint16_t>* out) {
  // count × perItem words are checked to fit before the resize.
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
      // From version 8 on, a page entry word comes before the matrix.
      if (version >= 8) f->pageEntry = int32_t(r.U32());
      for (float& m : f->matrix) m = r.F32();
      for (int i = 0; i < 3; ++i) r.U32();
      // Each record is two words, ratio and colour, hence Count(8).
      const uint32_t n = r.Count(8);
      f->records.resize(n);
      for (VectorGradientRecord& g : f->records) {
        // Ratios above 255 are clamped so VectorGradient_ColourAt works in 0..255.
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
      // Unknown kinds become empty, and nothing beyond the type word is read for them.
      f->type = VectorFillStyle::kEmpty;
      break;
  }
}

void ReadGroup(Reader& r, uint32_t version, const VectorSubshape& owner, VectorTriangleGroup* g) {
  uint32_t head[12] = {};
  // The header length depends on the version: 8 words before version 5, 10 from 5 with fill
  // fringes, and 12 from 6 with line fringes too. Missing words stay 0.
  const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
  for (int i = 0; i < words; ++i) head[i] = r.U32();
  if (!r.ok()) return;
  g->fillStyle = int32_t(head[1]);
  g->lineStyle = int32_t(head[2]);
  // -1 means no style; any other value must index this subshape's fills or line colours, which are
  // read before its groups.
  if (g->fillStyle >= int32_t(owner.fills.size()) || g->lineStyle >= int32_t(owner.lineColours.size()) ||
      g->fillStyle < -1 || g->lineStyle < -1) {
    r.Fail("style index outside the subshape");
    return;
  }
  // Each array is checked against what is left before it is made.
  const uint32_t fillVertices = head[3];
  Floats(r, fillVertices, &g->fillVertices);
  std::vector<uint16_t> pairs;
  // Pair indices are read to advance the cursor but are not kept; the 0x10000 limit accepts any
  // 16-bit value.
  Indices(r, head[4], 2, 0x10000, &pairs);
  Indices(r, head[5], 3, fillVertices, &g->fillTriangles);
  const uint32_t lineVertices = head[6];
  Floats(r, lineVertices, &g->lineVertices);
  Indices(r, head[7], 3, lineVertices, &g->lineTriangles);
  if (words >= 10) {
    Indices(r, head[8], 2, fillVertices, &g->fillFringeEdges);
    // At most one offset pair per fill vertex is read, and the group then fails if more were
    // declared, so the resize stays bounded by the vertex count.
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
  // A subshape takes at least 12 bytes, its three counts.
  const uint32_t subshapes = r.Count(12);
  item->subshapes.resize(subshapes);
  for (VectorSubshape& s : item->subshapes) {
    // A group takes at least 32 bytes, its shortest header of 8 words.
    const uint32_t fills = r.Count(4), lines = r.Count(4), groups = r.Count(32);
    // All three counts are checked before any array is sized.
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
  // Versions before 8 embed three byte blocks instead of a page entry. Their sizes are summed in
  // 64 bits so that large values cannot wrap.
  const uint32_t sizes[3] = {r.U32(), r.U32(), r.U32()};
  const uint64_t total = uint64_t(sizes[0]) + sizes[1] + sizes[2];
  if (!r.ok()) return;
  // A total over 1 << 30 bytes is refused before anything is copied.
  if (total > (1u << 30)) {
    r.Fail("bitmap blocks too large");
    return;
  }
  for (int b = 0; b < 3; ++b)
    if (const uint8_t* block = r.Bytes(sizes[b])) item->blocks[b].assign(block, block + sizes[b]);
  // Padding follows the three blocks together, not each one: a total of 7 skips 1 byte.
  r.Bytes((4 - total % 4) % 4);
}

}  // namespace

// Each byte holds a run: its low 7 bits plus 1 give the length and its top bit the value. So 0x83
// writes four 1s and 0x02 three 0s. The decode fails if a run would overflow pixels or the runs
// end short of it.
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
  // A null pointer is read as empty data, so the first read fails.
  Reader r(data, data ? size : 0);
  const uint32_t tables = r.U32();
  // The top bit of the first word says a version word follows (otherwise the version is 4), and
  // the low 31 bits give the length of jpegTables.
  const uint32_t tableLength = tables & 0x7FFFFFFFu;
  out->version = (tables & 0x80000000u) ? r.U32() : 4;
  if (const uint8_t* t = r.ok() ? r.Padded(tableLength) : nullptr) out->jpegTables.assign(t, t + tableLength);
  // Each item holds at least its type and id words.
  const uint32_t items = r.Count(8);
  out->items.resize(items);
  // The loop stops at the first failure, and later items keep their defaults.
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
              // Only earlier items are searched, so the bitmap must come before the shape that
              // uses it. With no match, bitmapItem is left unchanged.
              f.bitmapItem = int32_t(k);
              break;
            }
  }
  // The timeline.
  r.U32();
  out->frameCount = r.U32();
  // These bounds are scaled by VECTOR_UNIT as they are read; the item bounds read in ReadShape are
  // not.
  for (float& b : out->bounds) b = r.F32() * VECTOR_UNIT;
  const uint32_t maskCount = r.Count(4);
  out->maskWidth = r.U32();
  out->maskHeight = r.U32();
  // Each frame takes at least 20 bytes (its object count and four bounds), so a frame count beyond
  // size / 20 is refused before the frames are sized.
  if (r.ok() && out->frameCount > 0 && uint64_t(out->frameCount) * 20 > size) r.Fail("frame count beyond the data");
  out->frames.resize(r.ok() ? out->frameCount : 0);
  for (VectorFrame& f : out->frames) {
    // Each display object is taken to need at least 100 bytes.
    const uint32_t objects = r.Count(100);
    for (float& b : f.bounds) b = r.F32() * VECTOR_UNIT;
    f.objects.resize(objects);
    for (VectorDisplayObject& o : f.objects) {
      o.draws = r.U32() != 0;
      o.item = r.U32();
      o.depth = int32_t(r.U32());
      o.clipDepth = int32_t(r.U32());
      for (int32_t& m : o.colourMul) m = int32_t(r.U32());
      for (int32_t& a : o.colourAdd) a = int32_t(r.U32());
      for (float& b : o.bounds) b = r.F32() * VECTOR_UNIT;
      for (float& m : o.matrix) m = r.F32();
      for (int i = 0; i < 3; ++i) r.U32();
      // Only objects that draw must name an existing item.
      if (r.ok() && o.draws && o.item >= out->items.size()) r.Fail("display object names no item");
    }
    if (!r.ok()) break;
  }
  if (r.ok() && maskCount > 0) {
    // Width × height is computed in 64 bits, and 0 or more than 1 << 26 pixels fails before any
    // mask is sized.
    const uint64_t pixels = uint64_t(out->maskWidth) * out->maskHeight;
    if (pixels == 0 || pixels > (1u << 26)) r.Fail("mask size");
    out->masks.resize(r.ok() ? maskCount : 0);
    for (std::vector<uint8_t>& m : out->masks) {
      const uint32_t length = r.U32();
      const uint8_t* runs = r.ok() ? r.Padded(length) : nullptr;
      // A failed read with a nonzero length stops here. With length 0, the decode below finds no
      // pixels covered and fails.
      if (!runs && length > 0) break;
      if (!VectorMask_Decode(runs, length, size_t(pixels), &m)) r.Fail("mask runs do not cover the mask");
      if (!r.ok()) break;
    }
  }
  // On any fault the output is reset, so the caller never sees half-read data.
  if (!r.ok()) {
    if (fault) *fault = r.fault();
    *out = VectorData{};
    return false;
  }
  return true;
}

// Blends the two records that bracket ratio, byte by byte in 8.8 fixed point, and needs the
// records in ascending ratio order. Records at 0 (byte 0x00) and 255 (0xFF) at ratio 128 give t =
// 128 × 256 / 255 = 128, so the byte is 255 × 128 >> 8 = 127. Ratios before the first record or
// past the last take that end record's colour.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& fill, int32_t ratio) {
  const std::vector<VectorGradientRecord>& g = fill.records;
  if (g.empty()) return 0;
  ratio = std::clamp(ratio, 0, 255);
  if (uint32_t(ratio) < g[0].ratio) return g[0].colour;
  size_t k = 1;
  while (k < g.size() && g[k].ratio < uint32_t(ratio)) ++k;
  if (k >= g.size()) return g.back().colour;
  // Equal neighbouring ratios would divide by zero, so the earlier colour is used.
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

// NaN gives 0, and values beyond the int32 range clamp to its limits before the cast.
int32_t TruncateBound(float v) {
  if (!(v == v)) return 0;
  if (double(v) >= double(INT32_MAX)) return INT32_MAX;
  if (double(v) <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

// bounds are ordered left, right, top, bottom.
void VectorBounds(const float bounds[4], int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  *left = TruncateBound(bounds[0]);
  *right = TruncateBound(bounds[1]);
  *top = TruncateBound(bounds[2]);
  *bottom = TruncateBound(bounds[3]);
}

int32_t VectorData_FrameIndex(const VectorData& data, int32_t frame) {
  const int32_t n = int32_t(data.frames.size());
  if (n <= 0) return -1;
  // Wraps in both directions: with 5 frames, 7 gives 2 and -1 gives 4. An empty timeline gives -1.
  const int32_t f = frame % n;
  return f < 0 ? f + n : f;
}
