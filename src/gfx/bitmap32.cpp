/*
 * Builds and edits CBitmap32 images, each held as one memory-manager block of width × height
 * words. Images can be made from copies, rectangles, flat colours, gradients, decoder output and
 * locked IBitmaps, and turned back into a new TBitmap. Allocate frees and empties the bitmap
 * before sizing it, so a size that Fits rejects leaves an object with valid == 0. Every From
 * function except FromDecoded therefore returns an object even on bad input, while FromDecoded
 * returns null. Loaders that make pixels opaque end in Finish: RemoveBackground keys out the
 * bottom-left colour and gives cleared pixels a neighbour's colour, and SmoothEdges may then fade
 * the alpha around those holes.
 */
#include "gfx/bitmap32.h"

#include "core/memory.h"
#include "gfx/image_decode.h"
#include "gfx/tbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The area is tested in 64 bits, so a pair like 70000 × 70000 is refused rather than wrapping.
bool Fits(int64_t w, int64_t h) { return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels; }

}  // namespace

CBitmap32::~CBitmap32() { MemoryManager::Free(pixels); }

void CBitmap32::Allocate(int32_t w, int32_t h) {
  // Every field is reset before the size check, so a refused size leaves an empty, invalid bitmap
  // with no block.
  MemoryManager::Free(pixels);
  pixels = nullptr;
  valid = 0;
  width = height = byteSize = 0;
  if (!Fits(w, h)) return;
  width = w;
  height = h;
  byteSize = w * h * 4;
  pixels = static_cast<uint32_t*>(MemoryManager::Alloc(size_t(byteSize), __FILE__, __LINE__, true));
  valid = 1;
}

CBitmap32* CBitmap32::FromCopy(const CBitmap32* other) {
  CBitmap32* b = new CBitmap32;
  b->Assign(other);
  return b;
}

CBitmap32* CBitmap32::FromPart(const CBitmap32* other, int32_t x, int32_t y, int32_t w, int32_t h) {
  CBitmap32* b = new CBitmap32;
  // The bounds checks widen to 64 bits so x + w cannot wrap. Any rejected rectangle yields an
  // empty invalid bitmap, not null.
  if (!other || !other->valid || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > other->width ||
      int64_t(y) + h > other->height)
    return b;
  b->Allocate(w, h);
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(b->pixels + size_t(r) * size_t(w), other->pixels + size_t(y + r) * size_t(other->width) + size_t(x),
                size_t(w) * 4);
  return b;
}

CBitmap32* CBitmap32::FromColour(int32_t w, int32_t h, uint32_t colour) {
  CBitmap32* b = new CBitmap32;
  b->Allocate(std::max(w, 1), std::max(h, 1));
  // The colour's low byte becomes red, so 0x0000FF gives the word 0xFFFF0000, and alpha is forced
  // to 255.
  const uint32_t word = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int32_t i = 0; b->valid && i < b->width * b->height; ++i) b->pixels[i] = word;
  return b;
}

CBitmap32* CBitmap32::FromPixels(const uint32_t* src, int32_t w, int32_t h) {
  CBitmap32* b = new CBitmap32;
  if (!src) return b;
  b->Allocate(w, h);
  // src must hold width × height words, because byteSize bytes are copied.
  if (b->valid) std::memcpy(b->pixels, src, size_t(b->byteSize));
  return b;
}

uint32_t Bitmap32_MergeColour(uint32_t c1, uint32_t c2, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Only the three low bytes are blended, so the result's alpha byte is 0. For example, 0x00 and
    // 0xFF at t = 0.5 give 127.5, which rounds to 128.
    double v = double((c1 >> shift) & 0xFF) * (1.0 - t) + double((c2 >> shift) & 0xFF) * t;
    out |= uint32_t(std::clamp(std::lround(v), 0l, 255l)) << shift;
  }
  return out;
}

CBitmap32* CBitmap32::FromGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  CBitmap32* b = new CBitmap32;
  b->Allocate(w, h);
  if (!b->valid) return b;
  auto Word = [](uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  auto Put = [&](int32_t x, int32_t y, double t) { b->pixels[size_t(y) * size_t(w) + size_t(x)] = Word(Bitmap32_MergeColour(colour1, colour2, t)); };
  const double half = std::min(w, h) * 0.5;
  // Every pixel starts opaque black, so an unknown kind is left as an all-black image.
  for (int32_t i = 0; i < w * h; ++i) b->pixels[i] = 0xFF000000u;
  // Kind 3 paints the whole image with colour1, then draws shrinking ellipses inset by i on each
  // side. Each inner ellipse overwrites the outer one with a larger t, so the centre tends toward
  // colour2. With w = h = 4, half is 2, and the ring at i = 1 uses t = 0.5.
  if (kind == 3) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Put(x, y, 0.0);
    for (int32_t i = 0; i < half; ++i) {
      const double t = i / half, a = (w - 2.0 * i) / 2.0, bb = (h - 2.0 * i) / 2.0;
      for (int32_t y = i; y <= h - 1 - i; ++y)
        for (int32_t x = i; x <= w - 1 - i; ++x) {
          const double dx = x - w / 2, dy = y - h / 2;
          if (dx * dx / (a * a) + dy * dy / (bb * bb) <= 1.0) Put(x, y, t);
        }
    }
    return b;
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      switch (kind) {
        case 0: Put(x, y, double(x) / w); break;
        case 1: Put(x, y, double(y) / h); break;
        // t is the distance to the nearest edge over half the shorter side. With w = 10 and h = 6,
        // pixel (1, 4) gets min(1, 8, 4, 1) / 3 = 1/3.
        case 2: Put(x, y, std::min({x, w - 1 - x, y, h - 1 - y}) / half); break;
        case 4: Put(x, y, std::min(x, w - 1 - x) / (w * 0.5)); break;
        case 5: Put(x, y, std::min(y, h - 1 - y) / (h * 0.5)); break;
        default: break;
      }
    }
  return b;
}

void CBitmap32::Assign(const CBitmap32* other) {
  if (!other || other == this) return;
  // An invalid source makes this bitmap invalid too, rather than leaving it unchanged.
  if (!other->valid) {
    Allocate(0, 0);
    return;
  }
  Allocate(other->width, other->height);
  if (valid) std::memcpy(pixels, other->pixels, size_t(byteSize));
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!valid || (w == width && h == height) || !Fits(w, h)) return;
  uint32_t* old = pixels;
  const int32_t ow = width, oh = height;
  // pixels is cleared first so that Allocate's free does not release the old block while it is
  // still being sampled.
  pixels = nullptr;
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels[size_t(y) * size_t(w) + size_t(x)] = old[size_t(int64_t(y) * oh / h) * size_t(ow) + size_t(int64_t(x) * ow / w)];
  MemoryManager::Free(old);
}

int32_t* CBitmap32::GetBoundingBox() const {
  int32_t* box = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * 4, __FILE__, __LINE__, true));
  // If no pixel has alpha, the box stays {width-1, height-1, 0, 0}, with left past right.
  if (!valid || width <= 0 || height <= 0) return box;
  box[0] = width - 1;
  box[1] = height - 1;
  box[2] = 0;
  box[3] = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (Pixel(x, y) >> 24) {
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
  return box;
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
  if (!valid || !other || !other->valid) return;
  const int32_t w = std::min(width, other->width), h = std::min(height, other->height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
      const uint32_t o = other->Pixel(x, y);
      // The mask's grey level caps the alpha. For example, 0xFF306090 averages (48 + 96 + 144) / 3
      // = 96, so alpha becomes min(own alpha, 96).
      const uint32_t grey = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      p = (p & 0x00FFFFFFu) | std::min(p >> 24, grey) << 24;
    }
}

void CBitmap32::RemoveBackground() {
  if (!valid) return;
  // Only RGB is compared, and matching pixels keep their colour but get alpha 0.
  const uint32_t key = Pixel(0, height - 1) & 0x00FFFFFFu;
  for (int32_t i = 0; i < width * height; ++i)
    if ((pixels[i] & 0x00FFFFFFu) == key) pixels[i] &= 0x00FFFFFFu;
  BleedColours();
}

void CBitmap32::BleedColours() {
  if (!valid) return;
  const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
      // A pixel takes the colour of the first visible neighbour in the order left, right, up,
      // down. Its alpha stays 0, so one pass spreads colour by a single pixel.
      if (p >> 24) continue;
      for (int k = 0; k < 4; ++k) {
        const int32_t nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const uint32_t n = Pixel(nx, ny);
        if (n >> 24) {
          p = n & 0x00FFFFFFu;
          break;
        }
      }
    }
}

void CBitmap32::SmoothEdges() {
  if (!valid) return;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Each fully transparent pixel lowers by 0x20 the alpha of every pixel in its 3 × 3 block
      // that is at 0x20 or above. Because this happens in place during the scan, a pixel whose
      // alpha reaches 0 then acts as transparent when the scan arrives at it.
      if (Pixel(x, y) >> 24) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
          uint32_t& n = pixels[size_t(ny) * size_t(width) + size_t(nx)];
          if ((n >> 24) >= 0x20) n -= 0x20000000u;
        }
    }
}

namespace {

void Finish(CBitmap32* b, bool removeBackground, bool smoothEdges) {
  // Smoothing happens only after background removal; asked for alone it does nothing.
  if (!removeBackground) return;
  b->RemoveBackground();
  if (smoothEdges) b->SmoothEdges();
}

}  // namespace

CBitmap32* CBitmap32::FromDecoded(uint32_t* src, int32_t w, int32_t h, bool keepAlpha, bool removeBackground,
                                  bool smoothEdges) {
  if (!src || !Fits(w, h)) {
    // On refusal the decoder's block is freed here, since ownership passed to this call.
    MemoryManager::Free(src);
    return nullptr;
  }
  CBitmap32* b = new CBitmap32;
  b->width = w;
  b->height = h;
  b->byteSize = w * h * 4;
  b->pixels = src;
  b->valid = 1;
  // With keepAlpha the block is used as it stands, and the removal and smoothing flags are
  // ignored.
  if (keepAlpha) return b;
  for (int32_t i = 0; i < w * h; ++i) src[i] |= 0xFF000000u;
  Finish(b, removeBackground, smoothEdges);
  return b;
}

CBitmap32* CBitmap32::FromBitmapOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges) {
  CBitmap32* b = new CBitmap32;
  if (!bitmap || (bitmap->GetFormat() != kBitmap24 && bitmap->GetFormat() != kBitmap32)) return b;
  const int32_t bytes = bitmap->GetFormat() == kBitmap24 ? 3 : 4;
  int32_t stride = 0;
  uint8_t* px = bitmap->Lock(0, nullptr, &stride);
  if (!px) return b;
  b->Allocate(bitmap->GetWidth(), bitmap->GetHeight());
  for (int32_t y = 0; b->valid && y < b->height; ++y) {
    const uint8_t* row = px + int64_t(stride) * y;
    for (int32_t x = 0; x < b->width; ++x) {
      const uint8_t* p = row + int64_t(x) * bytes;
      // The source bytes are read as blue, green, red, and any fourth byte is ignored.
      b->pixels[size_t(y) * size_t(b->width) + size_t(x)] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  // The lock is released whether or not the allocation succeeded.
  bitmap->Unlock(px);
  Finish(b, removeBackground, smoothEdges);
  return b;
}

CBitmap32* CBitmap32::FromBitmapWithAlpha(IBitmap* bitmap, bool removeBackground, bool smoothEdges) {
  CBitmap32* b = new CBitmap32;
  if (!bitmap || bitmap->GetFormat() != kBitmap32) return b;
  int32_t stride = 0;
  uint8_t* px = bitmap->Lock(0, nullptr, &stride);
  if (!px) return b;
  b->Allocate(bitmap->GetWidth(), bitmap->GetHeight());
  for (int32_t y = 0; b->valid && y < b->height; ++y)
    std::memcpy(b->pixels + size_t(y) * size_t(b->width), px + int64_t(stride) * y, size_t(b->width) * 4);
  bitmap->Unlock(px);
  Finish(b, removeBackground, smoothEdges);
  return b;
}

CBitmap32* CBitmap32::FromBitmap(IBitmap* bitmap, bool removeBackground, bool smoothEdges) {
  // FromBitmap always takes the opaque path and drops any alpha.
  return FromBitmapOpaque(bitmap, removeBackground, smoothEdges);
}

CBitmap32* CBitmap32::FromBitmapChoose(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha) {
  return keepAlpha ? FromBitmapWithAlpha(bitmap, removeBackground, smoothEdges)
                   : FromBitmap(bitmap, removeBackground, smoothEdges);
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!valid) return nullptr;
  TBitmap* t = TBitmap_Create();
  t->SetFormat(kBitmap32);
  t->SetWidth(width);
  t->SetHeight(height);
  int32_t stride = 0;
  uint8_t* px = t->Lock(0, nullptr, &stride);
  if (!px) {
    // The TBitmap is deleted when it cannot be locked, so no half-built object escapes.
    delete t;
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = Pixel(x, y);
      uint8_t* d = px + int64_t(stride) * y + int64_t(x) * 4;
      d[0] = uint8_t(p >> 16);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p);
      d[3] = uint8_t(p >> 24);
    }
  return t;
}
