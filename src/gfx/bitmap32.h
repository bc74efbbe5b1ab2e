// The engine's working image: 32-bit pixels 0xAARRGGBB, rows top to bottom,
// with the operations sprites and backgrounds need. Operations on an invalid
// bitmap do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;
class TBitmap;

class CBitmap32 {
 public:
  CBitmap32() = default;
  CBitmap32(const CBitmap32&) = delete;
  CBitmap32& operator=(const CBitmap32&) = delete;
  virtual ~CBitmap32();

  static CBitmap32* FromCopy(const CBitmap32* other);
  static CBitmap32* FromPart(const CBitmap32* other, int32_t x, int32_t y, int32_t width, int32_t height);
  static CBitmap32* FromColour(int32_t width, int32_t height, uint32_t colour);
  // Device-order words as they come from the decoders.
  static CBitmap32* FromPixels(const uint32_t* pixels, int32_t width, int32_t height);
  // A decoder's memory-manager block, taken over rather than copied (null
  // when the size does not fit, the block then freed): its alpha kept, or
  // else made opaque and the background removed (smoothed too) when asked,
  // as the loaders of sprites and backgrounds finish their images.
  static CBitmap32* FromDecoded(uint32_t* pixels, int32_t width, int32_t height, bool keepAlpha,
                                bool removeBackground, bool smoothEdges);
  static CBitmap32* FromGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
  // From 24- or 32-bit bitmaps with alpha 255; background removal keys on
  // the bottom-left pixel, and smoothing happens only with it.
  static CBitmap32* FromBitmapOpaque(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
  // From 32-bit bitmaps, alpha kept.
  static CBitmap32* FromBitmapWithAlpha(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
  static CBitmap32* FromBitmap(IBitmap* bitmap, bool removeBackground, bool smoothEdges);
  static CBitmap32* FromBitmapChoose(IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha);
  // A new 32-bit bitmap of bytes red, green, blue, alpha; null when invalid.
  TBitmap* ToTBitmap() const;

  void Assign(const CBitmap32* other);
  void Resize(int32_t width, int32_t height);
  // A new memory-manager block {left, top, right, bottom} of the pixels with
  // alpha above 0; the caller frees it.
  int32_t* GetBoundingBox() const;
  void SetAlphaFrom(const CBitmap32* other);
  void RemoveBackground();
  void BleedColours();
  void SmoothEdges();
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  uint8_t valid = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t byteSize = 0;
  uint32_t* pixels = nullptr;

 private:
  void Allocate(int32_t w, int32_t h);
};

// Per channel, round-to-nearest of c1 x (1 - t) + c2 x t.
uint32_t Bitmap32_MergeColour(uint32_t colour1, uint32_t colour2, double t);
