// The textures of vector sprites: decoding their bitmaps (JPEG with shared
// tables and inflated alpha, PNG, GIF, palette and raw pixels), drawing their
// gradients into pixels, and making and freeing the textures of both.
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "core/memory.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"

// ---- bitmaps and gradients ----

namespace {

// Pixels of a decoder that hands out memory-manager blocks (JPEG, GIF).
bool TakeBlock(uint8_t* block, int32_t w, int32_t h, std::vector<uint32_t>* out) {
  // A null block means the decoder failed, so nothing is copied and the caller gets false.
  // Otherwise w*h four-byte pixels are copied, and the block goes back to the memory manager, so
  // the caller keeps only the vector.
  if (!block) return false;
  out->resize(size_t(w) * size_t(h));
  std::memcpy(out->data(), block, out->size() * 4);
  MemoryManager::Free(block);
  return true;
}

// Source bytes are R, G, B, A. The device word has alpha in the top byte, then red, green and
// blue, so the bytes {0x10, 0x20, 0x30, 0xFF} become 0xFF102030.
uint32_t RgbaToDevice(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Block 2 of kind 2: deflated alpha bytes, one per pixel in order; what the
// stream holds beyond the pixels is not read.
bool InflateAlpha(const std::vector<uint8_t>& block, std::vector<uint32_t>* pixels) {
  // An empty block keeps the alpha the JPEG decoder gave and still succeeds.
  if (block.empty()) return true;
  std::vector<uint8_t> alpha(pixels->size());
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(block.data());
  // zlib takes a 32-bit count, so a longer block is cut to that count.
  z.avail_in = uInt(std::min<size_t>(block.size(), UINT32_MAX));
  z.next_out = alpha.data();
  z.avail_out = uInt(alpha.size());
  // With no pixels there is nowhere to inflate into, so the stream is taken as finished without
  // reading it.
  const int result = alpha.empty() ? Z_STREAM_END : inflate(&z, Z_FINISH);
  const size_t produced = alpha.size() - z.avail_out;
  inflateEnd(&z);
  // Z_OK and Z_BUF_ERROR are accepted as well as Z_STREAM_END. A stream that runs short of the
  // pixels, or goes on past them, still applies whatever bytes came out, and later pixels keep
  // their decoded alpha.
  if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return false;
  for (size_t i = 0; i < produced; ++i) (*pixels)[i] = ((*pixels)[i] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24;
  return true;
}

}  // namespace

bool VectorBitmap_Decode(const VectorData& data, const VectorItem& item, std::vector<uint32_t>* pixels,
                         int32_t* width, int32_t* height) {
  // The outputs are cleared up front and the size is set only at the end, so every false return
  // leaves empty pixels and a 0x0 size.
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
        // Example: a 100-byte table block ending FF D9 and a 500-byte image starting FF D8 join
        // into 596 bytes. Without both markers, the two blocks are joined whole.
        joined.assign(t.begin(), t.end() - (seam ? 2 : 0));
        joined.insert(joined.end(), b1.begin() + (seam ? 2 : 0), b1.end());
      }
      // Kinds 1 and 2, and kind 0 with no shared tables, decode the item's own block as it is.
      const std::vector<uint8_t>& jpeg = joined.empty() ? b1 : joined;
      // The decoders take a 32-bit length, so a larger block is refused.
      if (jpeg.empty() || jpeg.size() > UINT32_MAX) return false;
      uint8_t* block = JPEG_DecodeToRGBA(jpeg.data(), uint32_t(jpeg.size()), &w, &h);
      if (!TakeBlock(block, w, h, pixels)) return false;
      // Kind 2 takes its alpha from the second block. If that stream is bad, the pixels already
      // decoded are dropped so the call fails with nothing left behind.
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
      // The copy must be taken before PNG_FreeDecoded, which releases the decoder's output without
      // being given the pointer.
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
      // Example: a width of 5 pads each row to 8 bytes, so a 5x3 image needs at least 24 bytes of
      // indices.
      const size_t row = (size_t(w) + 3) & ~size_t(3);
      const std::vector<uint8_t>& palette = item.blocks[2];
      if (b1.size() < row * size_t(h)) return false;
      pixels->assign(size_t(w) * size_t(h), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t index = b1[size_t(y) * row + size_t(x)];
          // An index beyond the palette leaves that pixel at 0 instead of reading past the
          // palette.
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
      // A block shorter than w*h*4 bytes fills what it can, and the remaining pixels stay 0. Extra
      // bytes are ignored.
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

// Kind 0 gives a 256x1 strip, one texel per ramp position. Kind 1 gives a 64x64 square whose ramp
// position grows with distance from texel (31,31). Other kinds, and fills that are not gradients,
// return false with pixels cleared and width and height untouched.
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
        // Distance is scaled so that 31 texels away is position 255: (62,31) gets 255, while the
        // corner (0,0) gets 360, so positions above 255 reach VectorGradient_ColourAt.
        const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31))) / 31.0;
        (*pixels)[size_t(y) * 64 + size_t(x)] = VectorGradient_ColourAt(fill, int32_t(d * 255.0));
      }
    return true;
  }
  return false;
}

// Only fills and bitmaps whose texture id is still negative get a texture, so a second call does
// not make duplicates.
void VectorData_CreateTextures(VectorData* data) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  for (VectorItem& item : data->items) {
    for (VectorSubshape& sub : item.subshapes)
      for (VectorFillStyle& f : sub.fills)
        if (f.textureId < 0 && VectorGradient_Pixels(f, &pixels, &w, &h))
          f.textureId = Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(pixels.size() * 4));
    // Bitmaps get textures here only when the data's version is below 8.
    if (item.type == VectorItem::kBitmap && data->version < 8 && item.textureId < 0) {
      if (VectorBitmap_Decode(*data, item, &pixels, &w, &h))
        item.textureId = Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(pixels.size() * 4));
      // The source blocks are released whether or not decoding worked. Swapping with an empty
      // vector gives back the storage, which clear alone would keep.
      for (std::vector<uint8_t>& b : item.blocks) std::vector<uint8_t>().swap(b);
    }
  }
}

// Each id goes back to -1 after freeing, so a second free does nothing and CreateTextures treats
// the id as missing again.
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
