/*
 * Decodes PNG, JPEG, GIF and DDS data held in memory into images of 4 bytes a pixel, writes PNG
 * files, reads image sizes from headers, and keeps a table of built-in images. Every decoder
 * checks dimensions through SizeAcceptable, which reads a per-thread pixel budget and quiet flag;
 * Image_DecodeOwned sets these for one decode and then restores them. PNG_DecodeToRGBA keeps its
 * result in one shared record, so its pixels live only until the next PNG_DecodeToRGBA,
 * PNG_ReadSize or PNG_FreeDecoded, while the other decoders hand their buffer to the caller.
 * Errors inside libpng and libjpeg leave by longjmp to a setjmp in the function that began the
 * work, which releases what was made.
 */
#include "gfx/image_decode.h"

#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "files/loadsave.h"
#include "gfx/texture_native.h"
#include "os/paths.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// Divisor applied by PNG_ReadSize when asked for texture-scaled sizes.
int g_TextureGlobalScale = 1;

void Texture_SetGlobalScale(int32_t scale) {
  // Powers of two have one bit set, so scale & (scale - 1) is zero: 8 & 7 = 0 passes, 6 & 5 = 4
  // fails. Zero and negatives fail the first test, and a rejected value leaves the scale
  // unchanged.
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    KWError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  g_TextureGlobalScale = scale;
}

// State of one PNG decode. error becomes 1 on failure. pixels holds all rows in one block, rows
// points into it, and both stay with the record until freed.
struct PNGDecodeRecord {
  uint8_t error = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t cursor = 0;  // bytes consumed, the signature included
  int32_t width = 0;
  int32_t height = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  uint8_t* pixels = nullptr;
  uint8_t** rows = nullptr;
};

// ---- PNG ----

namespace {

// The single record kept alive by PNG_DecodeToRGBA; it is shared by all threads, unlike the budget
// below.
PNGDecodeRecord* s_Png = nullptr;

// What the decoders of this thread accept: the pixel budget of the image
// being decoded (the general limit unless a caller asks for less), and
// whether failures stay off the console (a worker leaves the telling to the
// main thread).
thread_local int64_t t_PixelBudget = kMaxImagePixels;
thread_local bool t_Quiet = false;

// Width times height is taken in 64 bits and compared with this thread's budget. For example, 1200
// x 900 = 1,080,000 fails a budget of 1,000,000 even if each side is within kMaxImageSide.
bool SizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= t_PixelBudget;
}

void ReportPngError(const char* text) {
  if (!t_Quiet) err_csol->Output("%s", text);
}

// Feeds libpng from the record's buffer. The cursor only grows by counts already checked against
// size, so size - cursor never wraps. png_error does not return; it jumps to ReadPNGCore's setjmp.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  PNGDecodeRecord* r = static_cast<PNGDecodeRecord*>(png_get_io_ptr(png));
  if (count > r->size - r->cursor) png_error(png, "read past the end of the data");
  std::memcpy(out, r->data + r->cursor, count);
  r->cursor += uint32_t(count);
}

void PngSilentWarning(png_structp, png_const_charp) {}
// Failures are reported by the engine's own message; libpng's text is dropped.
void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Frees only the libpng objects, passing the info pointers only when they were made, and nulls
// them so a second call does nothing. The pixel and row buffers are left for the caller.
void PngDestroy(PNGDecodeRecord* r) {
  if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->endInfo ? &r->endInfo : nullptr);
  r->png = nullptr;
  r->info = r->endInfo = nullptr;
}

// The libpng read up to the header (readPixels false) or of the whole image.
bool ReadPNGCore(PNGDecodeRecord* r, bool readPixels) {
  // Fewer than 8 bytes or a wrong signature fails before any libpng object exists.
  if (r->size < 8 || png_sig_cmp(r->data, 0, 8) != 0) {
    ReportPngError("Not a PNG\n");
    r->error = 1;
    ReportPngError("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // Each object is made only if the one before it was, so a missing endInfo covers every creation
  // failure. setjmp returns non-zero later when PngQuietError jumps out of any libpng call below,
  // png_read_image included, and the branch then releases everything, including a half-filled
  // pixel block.
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngSilentWarning);
  if (r->png) r->info = png_create_info_struct(r->png);
  if (r->info) r->endInfo = png_create_info_struct(r->png);
  if (!r->endInfo || setjmp(png_jmpbuf(r->png))) {
    PngDestroy(r);
    MemoryManager::Free(r->pixels);
    MemoryManager::Free(r->rows);
    r->pixels = nullptr;
    r->rows = nullptr;
    r->error = 1;
    ReportPngError("ReadPNG :: a PNG error occured\n");
    return false;
  }
  // png_read_info rejects wider or taller images itself, before any size is trusted.
  png_set_user_limits(r->png, kMaxImageSide, kMaxImageSide);
  // The signature was checked above; png_set_sig_bytes tells libpng to skip those 8 bytes, so the
  // cursor starts past them.
  r->cursor = 8;
  png_set_read_fn(r->png, r, PngReadFromMemory);
  png_set_sig_bytes(r->png, 8);
  png_read_info(r->png, r->info);

  const int colourType = png_get_color_type(r->png, r->info);
  const int bitDepth = png_get_bit_depth(r->png, r->info);
  // Wider or narrower channels become 8 bits so every image ends as 4 bytes a pixel.
  if (bitDepth == 16) png_set_strip_16(r->png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
  bool paletteAlpha = false;
  // A palette counts as having alpha only if some tRNS entry is below 255. A tRNS chunk of
  // all-opaque entries is treated as no alpha.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_bytep trans = nullptr;
    int transCount = 0;
    if (png_get_tRNS(r->png, r->info, &trans, &transCount, nullptr) && trans)
      for (int i = 0; i < transCount; ++i)
        if (trans[i] != 255) paletteAlpha = true;
  }
  const bool hasTrns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
  // Images without an alpha channel get one. For RGB and grey, a tRNS colour becomes real
  // transparency; otherwise a filler of 255 goes after each pixel. Grey-alpha and RGBA already
  // carry alpha, and a palette with alpha is expanded below.
  if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_GRAY ||
      (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
    if (hasTrns && colourType != PNG_COLOR_TYPE_PALETTE) png_set_tRNS_to_alpha(r->png);
    else png_set_add_alpha(r->png, 255, PNG_FILLER_AFTER);
  }
  r->width = int32_t(png_get_image_width(r->png, r->info));
  r->height = int32_t(png_get_image_height(r->png, r->info));
  // Checked after the header so the pixel budget applies. Failure jumps to the cleanup branch.
  if (!SizeAcceptable(r->width, r->height)) png_error(r->png, "image too large");
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
  if (colourType == PNG_COLOR_TYPE_PALETTE && paletteAlpha) png_set_tRNS_to_alpha(r->png);
  // Output bytes come out as B, G, R, A for every pixel.
  png_set_bgr(r->png);
  // Lets png_read_image perform all interlace passes itself.
  png_set_interlace_handling(r->png);
  // Refreshes the info so row bytes reflect the transforms set above.
  png_read_update_info(r->png, r->info);
  // A header-only read returns with the libpng objects still alive; the caller releases them.
  if (!readPixels) return true;

  const size_t rowBytes = png_get_rowbytes(r->png, r->info);
  // The transforms should give exactly 4 bytes a pixel, so width 100 needs 400 bytes. Any other
  // layout is treated as a decode error.
  if (rowBytes != size_t(r->width) * 4) png_error(r->png, "unexpected row layout");
  r->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(rowBytes * size_t(r->height), __FILE__, __LINE__, false));
  r->rows = static_cast<uint8_t**>(MemoryManager::Alloc(sizeof(uint8_t*) * size_t(r->height), __FILE__, __LINE__, false));
  for (int32_t y = 0; y < r->height; ++y) r->rows[y] = r->pixels + rowBytes * size_t(y);
  png_read_image(r->png, r->rows);
  return true;
}

// Null data gets size 0, so ReadPNGCore fails on its length test without reading the pointer.
PNGDecodeRecord* NewRecord(const uint8_t* data, uint32_t size) {
  PNGDecodeRecord* r = new PNGDecodeRecord;
  r->data = data;
  r->size = data ? size : 0;
  return r;
}

}  // namespace

bool ReadPNG(PNGDecodeRecord* r) { return ReadPNGCore(r, true); }
bool ReadPNGHeader(PNGDecodeRecord* r) { return ReadPNGCore(r, false); }

namespace {

// A PNG decoded through a record of its own (not the shared one): the
// pixels are the caller's.
uint8_t* PngDecodeOwned(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  // A stack record keeps this decode apart from s_Png, so worker threads do not disturb it. On
  // failure ReadPNGCore has already freed everything. On success only the libpng objects and row
  // table go, and the pixel block passes to the caller.
  PNGDecodeRecord r;
  r.data = data;
  r.size = data ? size : 0;
  if (!ReadPNG(&r)) return nullptr;
  PngDestroy(&r);
  MemoryManager::Free(r.rows);
  *width = r.width;
  *height = r.height;
  return r.pixels;
}

// PNG stores its IHDR width and height most significant byte first.
uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A JPEG starts with its start-of-image marker followed by another marker byte. "GIF8" matches
// both GIF87a and GIF89a.
bool IsJpeg(const uint8_t* data, uint32_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }
bool IsGif(const uint8_t* data, uint32_t size) { return size >= 4 && std::memcmp(data, "GIF8", 4) == 0; }

bool JpegReadSize(const uint8_t* data, uint32_t size, int64_t* width, int64_t* height);

}  // namespace

// On success the record stays in s_Png and the returned pixels belong to it. On failure
// ReadPNGCore has already released the libpng objects and buffers, so only the record itself is
// deleted, and the sizes are set to -1.
uint8_t* PNG_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  // A record still held belongs to an earlier image: it is released rather
  // than handed out again for different data.
  PNG_FreeDecoded();
  PNGDecodeRecord* r = NewRecord(data, size);
  if (!ReadPNG(r)) {
    delete r;
    *width = *height = -1;
    return nullptr;
  }
  s_Png = r;
  *width = r->width;
  *height = r->height;
  return r->pixels;
}

// Does nothing when no record is held.
void PNG_FreeDecoded() {
  if (!s_Png) return;
  PngDestroy(s_Png);
  MemoryManager::Free(s_Png->pixels);
  MemoryManager::Free(s_Png->rows);
  delete s_Png;
  s_Png = nullptr;
}

// Reads only the header. It also releases any pixels still held from an earlier PNG_DecodeToRGBA.
bool PNG_ReadSize(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool applyTextureScale) {
  PNG_FreeDecoded();
  PNGDecodeRecord* r = NewRecord(data, size);
  if (!ReadPNGHeader(r)) {
    delete r;
    *width = *height = -1;
    return false;
  }
  s_Png = r;
  // Integer division truncates: 256 x 130 at scale 4 gives 64 x 32.
  int scale = applyTextureScale && g_TextureGlobalScale > 0 ? g_TextureGlobalScale : 1;
  *width = r->width / scale;
  *height = r->height / scale;
  // The header record is not kept, so nothing stays held after a size query.
  PNG_FreeDecoded();
  return true;
}

// ---- JPEG ----

namespace {

// mgr must stay the first member; JpegErrorExit casts the library's error pointer back to the
// whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// Jumps to the setjmp of the function running the decode; libjpeg's default handler would end the
// process instead.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegSilentMessage(j_common_ptr) {}
void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}
// The whole image is in memory from the start: asking for more means the
// data are truncated, which is a failure and not a cue to pad the stream.
boolean JpegFillInput(j_decompress_ptr info) {
  ERREXIT(info, JERR_INPUT_EOF);
  return TRUE;
}
void JpegSkipInput(j_decompress_ptr info, long count) {
  // libjpeg may pass zero or negative counts, which are ignored. A skip past the buffer's end is
  // reported as truncated data.
  if (count <= 0) return;
  if (size_t(count) > info->src->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
  info->src->next_input_byte += count;
  info->src->bytes_in_buffer -= size_t(count);
}

// Errors leave through err's jump; the library's messages are dropped.
void JpegQuietErrors(jpeg_decompress_struct* info, JpegError* err) {
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // errors through it.
  std::memset(info, 0, sizeof(*info));
  info->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.output_message = JpegSilentMessage;
}

// Points the decompressor at the bytes and reads up to the image's header;
// false when none reads. Errors leave through the caller's jump.
bool JpegReadHeader(jpeg_decompress_struct* info, const uint8_t* data, uint32_t size) {
  // Taken from the decompressor's permanent pool, so jpeg_destroy_decompress releases it with
  // everything else.
  jpeg_source_mgr* src = static_cast<jpeg_source_mgr*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  src->next_input_byte = data;
  src->bytes_in_buffer = size;
  src->init_source = JpegInitSource;
  src->fill_input_buffer = JpegFillInput;
  src->skip_input_data = JpegSkipInput;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = JpegTermSource;
  info->src = src;
  int header;
  // Reads again while the result is tables-only. Only JPEG_HEADER_OK counts as having read an
  // image header.
  do header = jpeg_read_header(info, TRUE);
  while (header == JPEG_HEADER_TABLES_ONLY);
  return header == JPEG_HEADER_OK;
}

// Gives the image's own dimensions from the header, with no pixel budget applied. Any libjpeg
// error returns false after destroying the decompressor.
bool JpegReadSize(const uint8_t* data, uint32_t size, int64_t* width, int64_t* height) {
  jpeg_decompress_struct info;
  JpegError err;
  JpegQuietErrors(&info, &err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  const bool read = JpegReadHeader(&info, data, size);
  if (read) {
    *width = info.image_width;
    *height = info.image_height;
  }
  jpeg_destroy_decompress(&info);
  return read;
}

}  // namespace

// Returns a caller-owned block of 32-bit 0xAARRGGBB values, or null on any failure, leaving the
// sizes untouched in that case.
uint8_t* JPEG_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!data || size == 0) return nullptr;
  jpeg_decompress_struct info;
  JpegError err;
  JpegQuietErrors(&info, &err);
  // volatile: they change between setjmp and a possible longjmp.
  uint8_t* volatile out = nullptr;
  uint8_t* volatile row = nullptr;
  // The cleanup after a jump needs the buffers' latest addresses, which is why they are volatile.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(row);
    MemoryManager::Free(out);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  if (!JpegReadHeader(&info, data, size)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Progressive images keep every coefficient of the image: refuse sizes
  // before the library allocates for them.
  if (!SizeAcceptable(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  jpeg_start_decompress(&info);
  const int32_t w = int32_t(info.output_width), h = int32_t(info.output_height);
  const int comps = info.output_components;
  // Checked again on the output dimensions, which are the ones the buffers are sized from.
  if (!SizeAcceptable(w, h)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // row holds one decoded scanline of comps bytes a pixel; out holds the whole image at 4 bytes a
  // pixel.
  row = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(w) * size_t(comps), __FILE__, __LINE__, false));
  out = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, true));
  while (info.output_scanline < info.output_height) {
    const uint32_t y = info.output_scanline;
    JSAMPROW rowPtr = row;
    // Each call must return exactly one line. A short read is treated as truncated data and jumps
    // to the cleanup.
    if (jpeg_read_scanlines(&info, &rowPtr, 1) != 1) ERREXIT(&info, JERR_INPUT_EOF);
    uint32_t* dst = reinterpret_cast<uint32_t*>(out) + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + size_t(x) * size_t(comps);
      // One component is grey copied into R, G and B, so 0x40 becomes 0xFF404040. Three components
      // are R, G, B with opaque alpha. With four components, the fourth byte is used as alpha.
      if (comps == 1) dst[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[0]) << 8 | p[0];
      else if (comps == 3) dst[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      else if (comps == 4) dst[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  MemoryManager::Free(row);
  *width = w;
  *height = h;
  return out;
}

// ---- GIF ----

namespace {

struct GifSource {
  const uint8_t* data;
  uint32_t size;
  uint32_t cursor;
};

// Short reads tell giflib the data ran out; it then fails the slurp.
int GifReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  GifSource* s = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  uint32_t n = uint32_t(count);
  if (n > s->size - s->cursor) n = s->size - s->cursor;
  std::memcpy(out, s->data + s->cursor, n);
  s->cursor += n;
  return int(n);
}

}  // namespace

namespace {

// Reads the whole file, keeping the first image's indices and the
// transparent index of the graphics control blocks before it. Frames are
// read row by row into a buffer sized from a checked descriptor, so a
// forged frame size costs nothing; later frames are walked without storing.
bool GifReadFirstImage(GifFileType* gif, std::vector<uint8_t>* raster, GifImageDesc* desc, int* transparent,
                       std::vector<GifColorType>* colours) {
  bool haveImage = false;
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) return false;
      const GifImageDesc& d = gif->Image;
      if (!haveImage) {
        if (!SizeAcceptable(d.Width, d.Height)) return false;
        *desc = d;
        // The frame's colour table is copied into colours and the pointer cleared, so desc never
        // refers to memory giflib frees on close.
        desc->ColorMap = nullptr;
        if (d.ColorMap && d.ColorMap->Colors)
          colours->assign(d.ColorMap->Colors, d.ColorMap->Colors + d.ColorMap->ColorCount);
        raster->assign(size_t(d.Width) * size_t(d.Height), 0);
        // Interlaced GIFs store rows in four passes. With height 10 these are rows 0 and 8, then
        // 4, then 2 and 6, then 1, 3, 5, 7 and 9, so every row is read once.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass)
          for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1)
            if (DGifGetLine(gif, raster->data() + size_t(y) * size_t(d.Width), d.Width) != GIF_OK) return false;
        haveImage = true;
      } else {
        int codeSize = 0;
        GifByteType* block = nullptr;
        // Later frames are skipped one compressed block at a time until giflib reports no more
        // blocks.
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
        while (block)
          if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
      }
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
      // A graphics control block is 4 bytes long; bit 0 of its flags marks the fourth byte as the
      // transparent index. Only blocks before the first image count, and the last of them wins.
      if (!haveImage && code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 && (ext[1] & 1)) *transparent = ext[4];
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  // A stream that ends before any image fails.
  return haveImage;
}

}  // namespace

uint8_t* GIF_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!data || size == 0) return nullptr;
  GifSource source = {data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifReadFromMemory, &error);
  if (!gif) return nullptr;
  std::vector<uint8_t> raster;
  GifImageDesc d = {};
  int transparent = -1;
  std::vector<GifColorType> colours;
  // The logical screen is checked first, since the output is sized from it; the frame's own size
  // is checked inside GifReadFirstImage.
  if (!SizeAcceptable(gif->SWidth, gif->SHeight) || !GifReadFirstImage(gif, &raster, &d, &transparent, &colours)) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  // A frame may sit anywhere on the screen and may bring its own colours;
  // pixels it does not cover stay transparent.
  if (colours.empty() && gif->SColorMap && gif->SColorMap->Colors)
    colours.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
  const int32_t w = gif->SWidth, h = gif->SHeight;
  if (colours.empty()) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  uint32_t* out = static_cast<uint32_t*>(MemoryManager::Alloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, true));
  // The frame is placed at its Left and Top on a screen-sized image and clipped. On a 100-wide
  // screen, a frame at Left 90 with width 20 keeps columns 90 to 99 only. Indices beyond the
  // colour table are skipped.
  for (int32_t fy = 0; fy < d.Height; ++fy) {
    const int32_t y = d.Top + fy;
    if (y < 0 || y >= h) continue;
    for (int32_t fx = 0; fx < d.Width; ++fx) {
      const int32_t x = d.Left + fx;
      if (x < 0 || x >= w) continue;
      const int index = raster[size_t(fy) * size_t(d.Width) + size_t(fx)];
      if (size_t(index) >= colours.size()) continue;
      const GifColorType& c = colours[size_t(index)];
      // The transparent index keeps its colour but gets alpha 0.
      const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
      out[size_t(y) * size_t(w) + size_t(x)] = alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
  }
  DGifCloseFile(gif, &error);
  *width = w;
  *height = h;
  return reinterpret_cast<uint8_t*>(out);
}

// ---- Writing PNG files ----

namespace {

// Appends libpng's output to the vector passed as the io pointer, so the whole file is built in
// memory first.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t count) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
void PngNoFlush(png_structp) {}

}  // namespace

// pixels must be R, G, B, A bytes, rows width x 4 apart, with no B/G/R swap as in reading. The
// encoded bytes reach disk only through LoadSave_WritePath after encoding succeeds.
bool PNG_WriteFile(const LoadSave_MappedPath& path, const uint8_t* pixels, int32_t width, int32_t height) {
  if (path.empty() || !pixels || width <= 0 || height <= 0) return false;
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngSilentWarning);
  if (!png) {
    err_csol->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    err_csol->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height), nullptr);
  for (int32_t y = 0; y < height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
  // stage is volatile so that, after a jump, the message printed names the last step reached.
  const char* volatile stage = "[write_png_file] Error during init_io\n";
  volatile bool written = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, PngWriteToVector, PngNoFlush);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes";
    png_write_image(png, rows.data());
    stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    written = true;
  } else {
    err_csol->Output("%s", stage);
  }
  // Runs on both paths, so the libpng objects are released whether or not the encode finished.
  png_destroy_write_struct(&png, &info);
  if (!written) return false;
  return LoadSave_WritePath(path, bytes.data(), int32_t(bytes.size()));
}

// Maps a save-file name through LoadSave_SaveFileName; a name that maps to nothing fails without
// encoding.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!name) return false;
  const LoadSave_MappedPath path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  return PNG_WriteFile(path, pixels, width, height);
}

// ---- Any of the three, off the main thread ----

bool Image_ReadSize(const uint8_t* data, uint32_t size, int64_t* width, int64_t* height) {
  // Reads dimensions without decoding, without the pixel budget and without touching s_Png. The
  // GIF case uses the logical screen size in bytes 6 to 9, least significant byte first: 0x20 0x01
  // gives 288.
  if (!data) return false;
  if (IsJpeg(data, size)) return JpegReadSize(data, size, width, height);
  if (IsGif(data, size)) {
    if (size < 10) return false;
    *width = int64_t(data[6]) | int64_t(data[7]) << 8;
    *height = int64_t(data[8]) | int64_t(data[9]) << 8;
    return true;
  }
  // Anything else must be a PNG with IHDR as its first chunk. That chunk's type is at bytes 12 to
  // 15, width at 16 and height at 20, most significant byte first.
  if (size < 24 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  *width = BigEndian32(data + 16);
  *height = BigEndian32(data + 20);
  return true;
}

// Decodes JPEG, GIF or PNG into a caller-owned buffer, using PngDecodeOwned so the shared PNG
// record is left alone.
uint32_t* Image_DecodeOwned(const uint8_t* data, uint32_t size, int64_t maxPixels, bool quiet, int32_t* width,
                            int32_t* height) {
  *width = *height = -1;
  if (!data || size == 0) return nullptr;
  const int64_t budget = t_PixelBudget;
  const bool wasQuiet = t_Quiet;
  // For this call the budget is the smaller of the caller's and the general limit; with maxPixels
  // 1,000,000, a 1200 x 900 image fails. Both settings are restored afterwards.
  t_PixelBudget = std::min(maxPixels, kMaxImagePixels);
  t_Quiet = quiet;
  uint8_t* p = nullptr;
  // JPEG and GIF are tried only when their signatures match. PNG is tried last for anything still
  // undecoded and fails fast on a wrong signature.
  if (IsJpeg(data, size)) p = JPEG_DecodeToRGBA(data, size, width, height);
  if (!p && IsGif(data, size)) p = GIF_DecodeToRGBA(data, size, width, height);
  if (!p) p = PngDecodeOwned(data, size, width, height);
  t_PixelBudget = budget;
  t_Quiet = wasQuiet;
  if (!p) *width = *height = -1;
  return reinterpret_cast<uint32_t*>(p);
}

// ---- The built-in images ----

namespace {

// A copy of the table given to BuiltinImages_Set. It holds a little-endian count, then count pairs
// of size and offset, each 4 bytes, with offsets from the table's start.
std::vector<uint8_t> s_BuiltinTable;
uint64_t s_BuiltinSizes = 0;

}  // namespace

bool BuiltinImages_Set(const uint8_t* table, uint32_t tableSize) {
  // Cleared first, so a rejected table leaves no images loaded.
  s_BuiltinTable.clear();
  s_BuiltinSizes = 0;
  if (!table || tableSize < 4) return false;
  auto U32 = [&](uint64_t at) {
    return uint32_t(table[at]) | uint32_t(table[at + 1]) << 8 | uint32_t(table[at + 2]) << 16 | uint32_t(table[at + 3]) << 24;
  };
  const uint32_t count = U32(0);
  // Checked in 64 bits. A 20-byte table has room for (20 - 4) / 8 = 2 entries, so any larger count
  // fails.
  if (uint64_t(count) * 8 > tableSize - 4) return false;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = U32(4 + 8ull * i), offset = U32(8 + 8ull * i);
    // Each entry's bytes must lie inside the table; the sum in 64 bits cannot overflow.
    if (uint64_t(offset) + size > tableSize) return false;
    sum += size;
  }
  s_BuiltinTable.assign(table, table + tableSize);
  s_BuiltinSizes = sum;
  return true;
}

// Decodes entry index from the stored copy. The image info filled by the call is discarded, and an
// index at or past the count gives null.
NativeTexture* BuiltinImages_Load(int32_t index) {
  if (s_BuiltinTable.size() < 4 || index < 0) return nullptr;
  uint8_t* t = s_BuiltinTable.data();
  auto U32 = [&](uint64_t at) {
    return uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at + 2]) << 16 | uint32_t(t[at + 3]) << 24;
  };
  if (uint32_t(index) >= U32(0)) return nullptr;
  const uint32_t size = U32(4 + 8ull * uint32_t(index)), offset = U32(8 + 8ull * uint32_t(index));
  TextureImageInfo info;
  return NativeTexture_CreateFromData(t + offset, size, &info, 0);
}

// True when address lies between the copy's start and that start plus the sum of all entry sizes.
bool BuiltinImages_Contains(const void* address) {
  if (s_BuiltinTable.empty()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(address);
  const uint8_t* start = s_BuiltinTable.data();
  return p >= start && uint64_t(p - start) < s_BuiltinSizes;
}

// ---- DDS (DXT1, DXT3, DXT5) ----

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Widens 5- and 6-bit fields to 0 to 255: 31 becomes 255, and 16 becomes 16 x 255 / 31 = 131.
void Expand565(uint16_t c, int rgb[3]) {
  rgb[0] = ((c >> 11) & 31) * 255 / 31;
  rgb[1] = ((c >> 5) & 63) * 255 / 63;
  rgb[2] = (c & 31) * 255 / 31;
}

// One 4x4 colour block; alpha comes separately for DXT3 and DXT5.
void DecodeColourBlock(const uint8_t* b, bool threeColourMode, uint32_t out[16]) {
  const uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
  int p[4][3];
  Expand565(c0, p[0]);
  Expand565(c1, p[1]);
  uint32_t alpha[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (int k = 0; k < 3; ++k) {
    if (!threeColourMode || c0 > c1) {
      p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
      p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
    } else {
      p[2][k] = (p[0][k] + p[1][k]) / 2;
      p[3][k] = 0;
      alpha[3] = 0;
    }
  }
  const uint32_t bits = Le32(b + 4);
  for (int i = 0; i < 16; ++i) {
    const int idx = (bits >> (2 * i)) & 3;
    out[i] = alpha[idx] << 24 | uint32_t(p[idx][0]) << 16 | uint32_t(p[idx][1]) << 8 | uint32_t(p[idx][2]);
  }
}

// When the first alpha is larger, six values are interpolated between the two: with 255 and 0 the
// next is 6 x 255 / 7 = 218. Otherwise four are interpolated and the last two are fixed at 0 and
// 255. Each pixel takes 3 bits of a 48-bit field.
void DecodeDxt5Alpha(const uint8_t* b, uint8_t out[16]) {
  int a[8];
  a[0] = b[0];
  a[1] = b[1];
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = uint8_t(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

// Needs the 128-byte header: the magic, a header size of 124, height at offset 12, width at 16,
// and the format code and bit count at 84 and 88. The returned buffer is caller-owned 0xAARRGGBB
// values.
uint8_t* DDS_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!data || size < 128 || std::memcmp(data, "DDS ", 4) != 0 || Le32(data + 4) != 124) return nullptr;
  const int64_t h = Le32(data + 12), w = Le32(data + 16);
  if (!SizeAcceptable(w, h)) return nullptr;
  const uint32_t fourCC = Le32(data + 84), bitCount = Le32(data + 88);
  const uint8_t* body = data + 128;
  const uint64_t avail = size - 128;
  // Blocks cover 4 x 4 pixels and round up, so a width of 10 needs 3 blocks.
  const int64_t bw = (w + 3) / 4, bh = (h + 3) / 4;
  int blockBytes = 0;
  if (fourCC == 0x31545844u) blockBytes = 8;                          // "DXT1"
  else if (fourCC == 0x33545844u || fourCC == 0x35545844u) blockBytes = 16;  // "DXT3", "DXT5"
  else if (fourCC != 0 || bitCount != 32) return nullptr;
  // A 10 x 6 DXT1 image needs 3 x 2 blocks of 8 bytes, which is 48 bytes. Uncompressed data needs
  // 4 bytes a pixel, and only a format code of 0 with 32 bits is accepted.
  const uint64_t need = blockBytes ? uint64_t(bw * bh) * uint64_t(blockBytes) : uint64_t(w * h) * 4;
  if (need > avail) return nullptr;
  uint32_t* out = static_cast<uint32_t*>(MemoryManager::Alloc(size_t(w * h) * 4, __FILE__, __LINE__, true));
  if (!blockBytes) {
    // Uncompressed: the masks say where each channel lies.
    const uint32_t masks[4] = {Le32(data + 92), Le32(data + 96), Le32(data + 100), Le32(data + 104)};
    // Shifts a channel down to its lowest mask bit and scales it to 0 to 255. With mask 0xF000, a
    // field of 8 gives 8 x 255 / 15 = 136. A zero mask, such as no alpha mask, gives 255.
    auto Channel = [](uint32_t v, uint32_t mask) -> uint32_t {
      if (!mask) return 0xFF;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const uint32_t max = mask >> shift;
      return max ? ((v & mask) >> shift) * 255 / max : 0;
    };
    for (int64_t i = 0; i < w * h; ++i) {
      const uint32_t v = Le32(body + i * 4);
      out[i] = Channel(v, masks[3]) << 24 | Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
    }
  } else {
    for (int64_t by = 0; by < bh; ++by)
      for (int64_t bx = 0; bx < bw; ++bx) {
        const uint8_t* b = body + (by * bw + bx) * blockBytes;
        uint32_t px[16];
        uint8_t alpha[16];
        bool ownAlpha = false;
        if (fourCC == 0x31545844u) {
          DecodeColourBlock(b, true, px);
        } else {
          // DXT3 and DXT5 keep 8 alpha bytes before the colour block, which always uses
          // four-colour mode.
          DecodeColourBlock(b + 8, false, px);
          ownAlpha = true;
          // DXT3 stores 4 bits of alpha a pixel, low nibble first; times 17 maps 15 to 255.
          if (fourCC == 0x33545844u)
            for (int i = 0; i < 16; ++i) alpha[i] = uint8_t(((b[i / 2] >> (4 * (i & 1))) & 15) * 17);
          else
            DecodeDxt5Alpha(b, alpha);
        }
        for (int i = 0; i < 16; ++i) {
          const int64_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
          // Edge blocks overhang the image when a side is not a multiple of 4; those pixels are
          // dropped.
          if (x >= w || y >= h) continue;
          // For DXT3 and DXT5, the separate alpha replaces the colour block's alpha.
          out[y * w + x] = ownAlpha ? (px[i] & 0x00FFFFFFu) | uint32_t(alpha[i]) << 24 : px[i];
        }
      }
  }
  *width = int32_t(w);
  *height = int32_t(h);
  return reinterpret_cast<uint8_t*>(out);
}
