// Small images encoded in memory with the codec libraries, for the decoder
// tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace samples {

// libpng write callback. It appends each block to the vector that png_set_write_fn set as the io
// pointer.
inline void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Output goes to memory, so flushing has nothing to do.
inline void PngFlush(png_structp) {}

// A palette image one row high: entry i is colours[i]; alphas (when given) become tRNS.
inline std::vector<uint8_t> PalettePng(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& colours,
                                       const std::vector<uint8_t>& alphas) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  // 8-bit palette image one row high, with width equal to the number of indices.
  png_set_IHDR(png, info, uint32_t(indices.size()), 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Colours are read as 0xRRGGBB; the top byte is ignored.
  for (uint32_t c : colours) palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  png_set_PLTE(png, info, palette.data(), int(palette.size()));
  // tRNS gives alpha per palette entry, from entry 0; entries beyond it stay opaque.
  if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  png_write_info(png, info);
  // Copied because png_write_row takes a non-const row pointer.
  std::vector<uint8_t> row = indices;
  png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Encodes a w x h grey image at quality 100 with every sample equal to value. jpeg_mem_dest
// allocates the output buffer, so it is copied out and freed after destroy.
inline std::vector<uint8_t> GreyJpeg(int w, int h, uint8_t value) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w), value);
  // Writes the same row for every scanline until next_scanline reaches the height.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// giflib write callback. Returning n reports every byte as written.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// One row of 8-colour indices; transparent >= 0 adds a graphics control block.
inline std::vector<uint8_t> RowGif(const std::vector<uint8_t>& indices, int transparent) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  GifColorType colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = {uint8_t(i * 30), uint8_t(i * 20), uint8_t(i * 10)};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  const int w = int(indices.size());
  EGifPutScreenDesc(gif, w, 1, 8, 0, map);
  if (transparent >= 0) {
    // Graphics control block: packed byte 1 sets the transparent-colour flag, then a zero delay
    // and the transparent index.
    const uint8_t gce[4] = {1, 0, 0, uint8_t(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  // Frame at (0, 0), not interlaced, with no local colour map, so it uses the screen map.
  EGifPutImageDesc(gif, 0, 0, w, 1, false, nullptr);
  std::vector<GifPixelType> row(indices.begin(), indices.end());
  EGifPutLine(gif, row.data(), w);
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// A screen of w x h with one frame row of indices at (left, top).
inline std::vector<uint8_t> FrameGif(int w, int h, int left, int top, const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  GifColorType colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = {uint8_t(i * 30), uint8_t(i * 20), uint8_t(i * 10)};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  EGifPutImageDesc(gif, left, top, int(indices.size()), 1, false, nullptr);
  std::vector<GifPixelType> row(indices.begin(), indices.end());
  EGifPutLine(gif, row.data(), int(row.size()));
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// A DDS file header for w x h with the given four-character code, then the blocks.
inline std::vector<uint8_t> Dds(int w, int h, const char* fourCC, const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> f(128, 0);
  auto Put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  std::memcpy(&f[0], "DDS ", 4);
  Put(4, 124);
  Put(12, uint32_t(h));
  Put(16, uint32_t(w));
  Put(76, 32);
  Put(80, 4);
  std::memcpy(&f[84], fourCC, 4);
  f.insert(f.end(), blocks.begin(), blocks.end());
  return f;
}

}  // namespace samples
