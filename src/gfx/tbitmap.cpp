/*
 * Holds an image as one block: a 12-byte header (size, zero, pixel offset), a 40-byte information
 * header, then pixel rows, laid out as a bitmap file without its leading "BM". Width, height and
 * format setters recompute the row stride, and Lock allocates the block from them on first use.
 * Attach, Assign and LoadFromStream instead take a finished block and read the fields back through
 * ParseHeader. BitmapLoader keeps one 32-bit block and hands out a fresh TBitmap copy per frame.
 */
#include "gfx/tbitmap.h"

#include "core/memory.h"
#include "gfx/image_decode.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kHeaderBytes = 52;  // the block's 12 bytes and the 40-byte information header

// Values are read and written little-endian.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Any unlisted bit depth becomes the 32-bit format.
int32_t FormatOfBits(int bits) {
  switch (bits) {
    case 1: return kBitmap1;
    case 4: return kBitmap4;
    case 8: return kBitmap8;
    case 15: return kBitmap15;
    case 16: return kBitmap16;
    case 24: return kBitmap24;
    default: return kBitmap32;
  }
}

int BitsOfFormat(int32_t format) {
  // Index 0 and anything out of range give 32 bits.
  static const int kBits[] = {32, 1, 4, 8, 15, 16, 24, 32};
  return format >= 1 && format <= 7 ? kBits[format] : 32;
}

// Row bytes without padding, e.g. a 24-bit width of 5 gives 15.
int64_t StrideOf(int32_t format, int64_t width) {
  switch (format) {
    case kBitmap1: return width / 8;
    case kBitmap4: return width / 2;
    case kBitmap8: return width;
    case kBitmap15:
    case kBitmap16: return width * 2;
    case kBitmap24: return width * 3;
    default: return width * 4;
  }
}

// Writes the block header with pixel offset 52 and the information header's size, width, height, a
// plane count of 1, the bit count and compression 0.
void WriteHeader(uint8_t* block, uint32_t size, int32_t width, int32_t height, int bits) {
  Put32(block, size);
  Put32(block + 4, 0);
  Put32(block + 8, kHeaderBytes);
  Put32(block + 12, 40);
  Put32(block + 16, uint32_t(width));
  Put32(block + 20, uint32_t(height));
  Put16(block + 24, 1);
  Put16(block + 26, uint16_t(bits));
  Put32(block + 28, 0);
}

}  // namespace

TBitmap* TBitmap_Create() { return new TBitmap; }

TBitmap::~TBitmap() { MemoryManager::Free(block); }

void TBitmap::Recompute() {
  const int64_t s = StrideOf(format, width);
  // A stride that is not positive or does not fit in int32 is stored as 0.
  stride = s > 0 && s < INT32_MAX ? int32_t(s) : 0;
  ++changeCount;
}

void TBitmap::SetWidth(int32_t w) {
  width = w;
  Recompute();
}
void TBitmap::SetHeight(int32_t h) {
  height = h;
  Recompute();
}
void TBitmap::SetFormat(int32_t f) {
  format = f;
  Recompute();
}

// The block is made on the first Lock from the current width, height and format. Later Locks
// return the same pixels even if those have changed since. The row pointer is null for a row
// outside 0..height-1.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* outStride) {
  if (!block) {
    // The pixel bytes may not exceed four times kMaxImagePixels.
    if (width <= 0 || height <= 0 || int64_t(stride) * height > int64_t(kMaxImagePixels) * 4) return nullptr;
    blockSize = int32_t(int64_t(stride) * height + kHeaderBytes);
    block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(blockSize), __FILE__, __LINE__, true));
    WriteHeader(block, uint32_t(blockSize), width, height, BitsOfFormat(format));
    pixels = block + kHeaderBytes;
  }
  if (rowPointer) *rowPointer = row >= 0 && row < height ? pixels + int64_t(stride) * row : nullptr;
  if (outStride) *outStride = stride;
  return pixels;
}

void TBitmap::Clear() {
  MemoryManager::Free(block);
  block = nullptr;
  pixels = nullptr;
  blockSize = 0;
  ++changeCount;
}

bool TBitmap::ParseHeader() {
  // Checks that the header holds at least 40 bytes, the width and height lie in 1..kMaxImageSide
  // and compression is 0. It also requires a pixel offset of at least 52 and rows that fit in the
  // block, using 64-bit sums that cannot wrap.
  if (!block || blockSize < int32_t(kHeaderBytes) || Get32(block + 12) < 40) return false;
  const int32_t w = int32_t(Get32(block + 16)), h = int32_t(Get32(block + 20));
  const int32_t f = FormatOfBits(Get16(block + 26));
  const uint32_t offset = Get32(block + 8);
  const int64_t s = StrideOf(f, w);
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || Get32(block + 28) != 0) return false;
  if (offset < kHeaderBytes || uint64_t(offset) + uint64_t(s) * uint64_t(h) > uint64_t(blockSize)) return false;
  width = w;
  height = h;
  format = f;
  stride = int32_t(s);
  pixels = block + offset;
  ++changeCount;
  return true;
}

// Takes ownership of newBlock and returns the height, or 0 with everything cleared.
int32_t TBitmap::Attach(uint8_t* newBlock, uint32_t size) {
  Clear();
  block = newBlock;
  blockSize = int32_t(size > uint32_t(INT32_MAX) ? INT32_MAX : size);
  if (!ParseHeader()) {
    Clear();
    width = height = 0;
    return 0;
  }
  // The format is forced to 32 bits and the fit is checked again with 4-byte pixels; a 24-bit
  // header of width 10 passes ParseHeader with 30-byte rows but must then fit 40-byte rows.
  format = kBitmap32;
  stride = width * 4;
  if (int64_t(Get32(block + 8)) + int64_t(stride) * height > blockSize) {
    Clear();
    width = height = 0;
    return 0;
  }
  return height;
}

// Width and height come from any IBitmap, but only a TBitmap source's block is copied; otherwise
// the block stays empty until Lock allocates it.
void TBitmap::Assign(IBitmap* other) {
  if (other == this) return;
  Clear();
  if (!other) return;
  width = other->GetWidth();
  height = other->GetHeight();
  TBitmap* t = dynamic_cast<TBitmap*>(other);
  if (t && t->block) {
    blockSize = t->blockSize;
    block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(blockSize), __FILE__, __LINE__, false));
    std::memcpy(block, t->block, size_t(blockSize));
    // Blocks here keep their pixel offset counted from the block's start.
    if (!ParseHeader()) Clear();
  }
  Recompute();
}

bool TBitmap::LoadFromStream(const uint8_t* data, size_t size) {
  Clear();
  // The data must start with "BM" and hold a full 52-byte header after those two bytes.
  if (!data || size < 2 + kHeaderBytes || data[0] != 'B' || data[1] != 'M' || size - 2 > size_t(INT32_MAX)) return false;
  blockSize = int32_t(size - 2);
  block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(blockSize), __FILE__, __LINE__, false));
  std::memcpy(block, data + 2, size_t(blockSize));
  // The file's pixel offset counts the "BM" too.
  const uint32_t fileOffset = Get32(block + 8);
  // An offset below 2 is rejected so the subtraction cannot wrap.
  if (fileOffset < 2) {
    Clear();
    return false;
  }
  Put32(block + 8, fileOffset - 2);
  if (!ParseHeader()) {
    Clear();
    return false;
  }
  // Rows of the file run bottom to top.
  std::vector<uint8_t> tmp(static_cast<size_t>(stride));
  // Swaps row y with row height-1-y; an odd height's middle row stays in place.
  for (int32_t y = 0; y < height / 2; ++y) {
    uint8_t* a = pixels + int64_t(stride) * y;
    uint8_t* b = pixels + int64_t(stride) * (height - 1 - y);
    std::memcpy(tmp.data(), a, size_t(stride));
    std::memcpy(a, b, size_t(stride));
    std::memcpy(b, tmp.data(), size_t(stride));
  }
  if (format == kBitmap8) {
    // 8-bit rows become 32-bit through the file's palette of 4-byte entries
    // (blue, green, red, unused) after the information header.
    const uint32_t headerSize = Get32(block + 12);
    // The palette sits after the 12-byte block header and the information header's stated size.
    const uint64_t paletteAt = 12ull + headerSize;
    const int32_t w = width, h = height;
    const uint32_t newSize = kHeaderBytes + uint32_t(w) * uint32_t(h) * 4;
    uint8_t* converted = static_cast<uint8_t*>(MemoryManager::Alloc(newSize, __FILE__, __LINE__, true));
    WriteHeader(converted, newSize, w, h, 32);
    uint32_t* out = reinterpret_cast<uint32_t*>(converted + kHeaderBytes);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t index = pixels[int64_t(stride) * y + x];
        const uint64_t e = paletteAt + 4ull * index;
        uint32_t colour = 0;
        // An entry past the block or reaching into the pixels gives black; alpha is always 255.
        if (e + 3 <= uint64_t(blockSize) && e + 3 <= uint64_t(pixels - block))
          colour = uint32_t(block[e + 2]) << 16 | uint32_t(block[e + 1]) << 8 | block[e];
        out[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | colour;
      }
    MemoryManager::Free(block);
    block = converted;
    blockSize = int32_t(newSize);
    pixels = block + kHeaderBytes;
    format = kBitmap32;
    stride = w * 4;
  }
  return true;
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(block); }

// Each call copies the block, and the caller owns the returned bitmap; an index outside
// 0..frameCount-1 gives null.
IBitmap* BitmapLoader::GetFrame(int32_t index) {
  if (index < 0 || index >= frameCount || !block) return nullptr;
  uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(blockSize, __FILE__, __LINE__, false));
  std::memcpy(copy, block, blockSize);
  TBitmap* t = new TBitmap;
  if (!t->Attach(copy, blockSize)) {
    delete t;
    return nullptr;
  }
  return t;
}

// Builds one 32-bit block whose rows are copied in the order given; it is null for a null source,
// a non-positive size or more than kMaxImagePixels pixels.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0 || int64_t(width) * height > kMaxImagePixels) return nullptr;
  BitmapLoader* l = new BitmapLoader;
  l->blockSize = kHeaderBytes + uint32_t(width) * uint32_t(height) * 4;
  l->block = static_cast<uint8_t*>(MemoryManager::Alloc(l->blockSize, __FILE__, __LINE__, false));
  WriteHeader(l->block, l->blockSize, width, height, 32);
  std::memcpy(l->block + kHeaderBytes, pixels, size_t(width) * size_t(height) * 4);
  return l;
}
