// Device-independent bitmaps in the layout of a BMP file without its "BM"
// (a header block then pixel rows, top row first once loaded), and the
// loader that hands out the frames of a decoded image.
#pragma once

#include <cstddef>
#include <cstdint>

// Formats by bits a pixel: 1 (1), 2 (4), 3 (8), 4 (15), 5 (16), 6 (24), 7 (32 and any other).
enum : int32_t { kBitmap1 = 1, kBitmap4, kBitmap8, kBitmap15, kBitmap16, kBitmap24, kBitmap32 };

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // A whole BMP file; false (bitmap cleared) for anything else.
  virtual bool LoadFromStream(const uint8_t* data, size_t size) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() = 0;
  virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
  virtual void Unlock(uint8_t* lockResult) = 0;
  virtual void Assign(IBitmap* other) = 0;
  virtual void Clear() = 0;
  virtual uint32_t GetTag() = 0;
  // Takes a 32-bit block; returns the height, or 0 for a block too small for its header.
  virtual int32_t Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap final : public IBitmap {
 public:
  ~TBitmap() override;
  bool LoadFromStream(const uint8_t* data, size_t size) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() override { return width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() override { return height; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() override { return format; }
  uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
  void Unlock(uint8_t*) override {}
  void Assign(IBitmap* other) override;
  void Clear() override;
  uint32_t GetTag() override { return tag; }
  int32_t Attach(uint8_t* block, uint32_t size) override;

  uint8_t* block = nullptr;   // memory-manager block
  uint32_t tag = 0;
  uint8_t* pixels = nullptr;
  int32_t blockSize = 0;
  int32_t format = kBitmap32;
  int32_t width = 0, height = 0;
  int32_t stride = 0;
  int32_t reserved = -1;
  int32_t changeCount = -1;

 private:
  void Recompute();
  // Checks the header of the held block and points at its pixels.
  bool ParseHeader();
};

TBitmap* TBitmap_Create();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsAnimated() = 0;
  virtual int32_t GetFrameCount() = 0;
  // A new bitmap the caller deletes, or null.
  virtual IBitmap* GetFrame(int32_t index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  ~BitmapLoader() override;
  bool IsAnimated() override { return false; }
  int32_t GetFrameCount() override { return frameCount; }
  IBitmap* GetFrame(int32_t index) override;

  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  int32_t frameCount = 1;
};

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);
