/*
 * Decodes PNG files into 32-bit BGRA images, packs sprite frames onto square texture pages and
 * writes the sprite, page-entry and texture sections of a chunk. PackSprites trims each frame to
 * its visible pixels, places the pieces on shelves across pages, and works out each sprite's
 * bounding box and collision masks. Write_SPRT writes zero words where page entries are referenced
 * and records their places in EntryRefs. Write_TPAG then reports each entry's offset, and
 * PatchEntryRefs, run after both, fills the zeros in. Decoded files and encoded pages are cached
 * across calls under one mutex.
 */
#include "texture_packer/texture_packer.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace texture_packer {

namespace {

// Only the header is read before the size check, so an out-of-range image is rejected before any
// pixel buffer exists. Rows are read tightly packed (stride 0) into width * height words.
bool ReadPngFile(const std::string& path, Image* out, std::string* fault) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *fault = path + ": " + image.message;
    return false;
  }
  // Blue, green, red, alpha bytes are the little-endian words 0xAARRGGBB.
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    *fault = path + ": image size out of range";
    return false;
  }
  out->width = int32_t(image.width);
  out->height = int32_t(image.height);
  out->pixels.assign(size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    *fault = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Returns an empty vector on failure, and EncodePng then caches nothing.
std::vector<uint8_t> WritePng(const Image& img) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(img.width);
  image.height = uint32_t(img.height);
  image.format = PNG_FORMAT_BGRA;
  image.flags = PNG_IMAGE_FLAG_FAST;
  // One pass into a buffer of the largest size the encoding can take
  // (asking for the exact size first would encode the page twice).
  // The buffer is left uninitialised: only the bytes written are touched.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  if (!png_image_write_to_memory(&image, buffer.get(), &size, 0, img.pixels.data(), 0, nullptr)) return {};
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

// A build reads the same source files and packs the same pages again and
// again when one process builds many images (the tests do): both are kept,
// keyed by what they were made from, so each is decoded or encoded once.
std::mutex s_CacheLock;

// By path: the file's size and time when it was read, and its image.
struct ReadFile {
  // Compared with a fresh stat, so a file rewritten in place is decoded again; modified is in
  // nanoseconds.
  off_t size = 0;
  int64_t modified = 0;
  Image image;
};
std::unordered_map<std::string, ReadFile> s_Files;

// The full image is kept beside the digest, so a match is decided by the pixels, not by the digest
// alone.
struct Encoded {
  uint64_t hash = 0;
  Image image;
  std::vector<uint8_t> png;
};
std::vector<Encoded> s_Pages;

// Folds v into h and scrambles the result, so the order of calls changes the hash.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

// Pixel pairs are read as 64-bit words through memcpy, four words per round, one word per lane.
// Size and count go in first, so 2x8 and 8x2 images with the same pixels differ. With 10 pixels
// there are 5 words: one round covers pixels 0..7, and pixels 8 and 9 are mixed singly.
uint64_t DigestPixels(const Image& img) {
  // Four lanes over 64-bit words keep the pass fast; lanes join at the end.
  uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  const size_t words = img.pixels.size() / 2;
  const uint32_t* p = img.pixels.data();
  size_t i = 0;
  for (; i + 4 <= words; i += 4)
    for (size_t k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, p + (i + k) * 2, 8);
      lane[k] = (lane[k] ^ w) * 0x9FB21C651E98DF25ull;
      lane[k] ^= lane[k] >> 29;
    }
  uint64_t h = Mix(uint64_t(uint32_t(img.width)) << 32 | uint32_t(img.height), img.pixels.size());
  for (uint64_t l : lane) h = Mix(h, l);
  for (size_t j = i * 2; j < img.pixels.size(); ++j) h = Mix(h, p[j]);
  return h;
}

// If stat fails, the file is decoded uncached and ReadPngFile reports the error. Decoding runs
// unlocked, so two threads may decode one file, and the later entry replaces the earlier one.
bool LoadPng(const std::string& path, Image* out, std::string* fault) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ReadPngFile(path, out, fault);
  const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard<std::mutex> lock(s_CacheLock);
    const auto known = s_Files.find(path);
    if (known != s_Files.end() && known->second.size == st.st_size && known->second.modified == modified) {
      *out = known->second.image;
      return true;
    }
  }
  if (!ReadPngFile(path, out, fault)) return false;
  std::lock_guard<std::mutex> lock(s_CacheLock);
  s_Files[path] = ReadFile{st.st_size, modified, *out};
  return true;
}

// A linear search where the digest and size filter fast and equal pixels confirm, so a digest
// collision never returns another page's PNG. Encoding runs unlocked.
std::vector<uint8_t> EncodePng(const Image& img) {
  const uint64_t hash = DigestPixels(img);
  {
    std::lock_guard<std::mutex> lock(s_CacheLock);
    for (const Encoded& e : s_Pages)
      if (e.hash == hash && e.image.width == img.width && e.image.height == img.height && e.image.pixels == img.pixels)
        return e.png;
  }
  std::vector<uint8_t> png = WritePng(img);
  if (png.empty()) return png;
  std::lock_guard<std::mutex> lock(s_CacheLock);
  s_Pages.push_back({hash, img, png});
  return png;
}

namespace {

struct Rect {
  int32_t left, top, right, bottom;  // inclusive; left > right when empty
};

// A pixel counts when its word, masked to the alpha byte, exceeds tolerance, so tolerance 0 counts
// any non-zero alpha. With no counting pixel, left stays greater than right.
Rect AlphaBox(const Image& image, uint32_t tolerance) {
  Rect r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if ((image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & 0xFF000000u) > tolerance) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x);
        r.bottom = std::max(r.bottom, y);
      }
  return r;
}

// The mask rules of the runner's mask building, so that a sprite collides
// the same from the image as when its mask is rebuilt at run time.
std::vector<uint8_t> BuildMask(const Image& frame, const int32_t box[4], int32_t kind, uint32_t tolerance) {
  // Kind 0 takes the frame's pixels whose masked alpha exceeds tolerance and ignores the box.
  // Kinds 1, 2 and 3 fill, within the inclusive box clipped to the frame, the whole box, its inner
  // ellipse or its inner diamond. Box 0,0,9,9 gives centre 4,4 and radii 4.5.
  const int32_t w = frame.width, h = frame.height;
  std::vector<uint8_t> bytes(size_t(w) * size_t(h), 0);
  if (kind == 0) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (frame.pixels[i] & 0xFF000000u) > tolerance;
    return bytes;
  }
  const int32_t cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  const double rx = double(cx) - box[0] + 0.5, ry = double(cy) - box[1] + 0.5;
  for (int32_t y = std::max(box[1], 0); y <= std::min(box[3], h - 1); ++y)
    for (int32_t x = std::max(box[0], 0); x <= std::min(box[2], w - 1); ++x) {
      bool on = true;
      if (kind == 2) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        on = rx > 0 && ry > 0 && u * u + v * v < 1.0;
      } else if (kind == 3) {
        on = rx > 0 && ry > 0 && std::fabs(float(x - cx) / float(rx)) + std::fabs(float(y - cy) / float(ry)) < 1.0f;
      }
      bytes[size_t(y) * size_t(w) + size_t(x)] = on;
    }
  return bytes;
}

// Rows are padded to whole bytes, with the leftmost pixel in the top bit: w = 10 takes 2 bytes per
// row, and x = 9 sets 0x40 of the second byte.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& mask, int32_t w, int32_t h) {
  const size_t rowBytes = (size_t(w) + 7) / 8;
  std::vector<uint8_t> bits(rowBytes * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (mask[size_t(y) * size_t(w) + size_t(x)]) bits[size_t(y) * rowBytes + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  return bits;
}

// entry indexes out->entries, and frame points into the caller's sprites, so a piece lives only
// within PackSprites.
struct Piece {
  int32_t entry;
  const Image* frame;
  Rect trim;
  int32_t w, h;
};

}  // namespace

// Each frame gets one PageEntry, sprite by sprite, and its PackedSprite keeps the indices.
// settings points into sprites, which must outlive out for the writers. On a fault, out stays
// partly filled.
bool PackSprites(const std::vector<SpriteSettings>& sprites, int32_t pageSize, Packed* out, std::string* fault) {
  *out = Packed();
  if (pageSize < 1 || pageSize > 16384) {
    *fault = "page size out of range";
    return false;
  }
  std::vector<Piece> pieces;
  for (const SpriteSettings& s : sprites) {
    PackedSprite p;
    p.settings = &s;
    if (!s.frames.empty()) {
      p.width = s.frames[0].width;
      p.height = s.frames[0].height;
    }
    for (const Image& f : s.frames) {
      if (f.width != p.width || f.height != p.height || f.width <= 0 || f.height <= 0 ||
          f.pixels.size() != size_t(f.width) * size_t(f.height)) {
        *fault = "sprite " + s.name + ": frames differ in size";
        return false;
      }
      // Checked because page entries keep sizes and positions in 16-bit fields.
      if (f.width > 32767 || f.height > 32767) {
        *fault = "sprite " + s.name + ": frame too large";
        return false;
      }
      Rect trim = AlphaBox(f, 0);
      // A wholly transparent frame still needs a stored texel.
      if (trim.left > trim.right) trim = {0, 0, 0, 0};
      // Only the trimmed area is stored; targetX/Y place it in the frame and boundW/H give the
      // full frame size.
      const int32_t w = trim.right - trim.left + 1, h = trim.bottom - trim.top + 1;
      if (w > pageSize || h > pageSize) {
        *fault = "sprite " + s.name + ": a frame is larger than a texture page";
        return false;
      }
      PageEntry e;
      e.targetX = int16_t(trim.left);
      e.targetY = int16_t(trim.top);
      e.targetW = e.sourceW = int16_t(w);
      e.targetH = e.sourceH = int16_t(h);
      e.boundW = int16_t(f.width);
      e.boundH = int16_t(f.height);
      p.entries.push_back(int32_t(out->entries.size()));
      pieces.push_back({int32_t(out->entries.size()), &f, trim, w, h});
      out->entries.push_back(e);
    }

    // Bounding box.
    const uint32_t tolerance = uint32_t(s.tolerance);
    // Mode 2 clamps the given box into the frame, and mode 1 and opaque sprites take the whole
    // frame. Otherwise the box is the union of all frames' alpha boxes, or 0,0,0,0 if every frame
    // is empty.
    if (s.bboxMode == 2) {
      for (int k = 0; k < 4; ++k) p.bbox[k] = std::clamp(s.bbox[k], 0, (k % 2 == 0 ? p.width : p.height) - 1);
    } else if (s.bboxMode == 1 || !s.transparent) {
      p.bbox[0] = p.bbox[1] = 0;
      p.bbox[2] = p.width - 1;
      p.bbox[3] = p.height - 1;
    } else {
      Rect all = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (const Image& f : s.frames) {
        Rect r = AlphaBox(f, tolerance);
        if (r.left > r.right) continue;
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
      }
      if (all.left > all.right) all = {0, 0, 0, 0};
      p.bbox[0] = all.left;
      p.bbox[1] = all.top;
      p.bbox[2] = all.right;
      p.bbox[3] = all.bottom;
    }

    // Masks: a sprite that is not precise gets its box as its mask.
    if (!s.frames.empty()) {
      // separateMasks keeps one mask per frame; otherwise the frames are ORed into one.
      const int32_t kind = s.precise ? s.maskKind : 1;
      if (s.separateMasks) {
        for (const Image& f : s.frames) p.masks.push_back(PackBits(BuildMask(f, p.bbox, kind, tolerance), p.width, p.height));
      } else {
        std::vector<uint8_t> merged(size_t(p.width) * size_t(p.height), 0);
        for (const Image& f : s.frames) {
          std::vector<uint8_t> m = BuildMask(f, p.bbox, kind, tolerance);
          for (size_t i = 0; i < m.size(); ++i) merged[i] |= m[i];
        }
        p.masks.push_back(PackBits(merged, p.width, p.height));
      }
    }
    out->sprites.push_back(std::move(p));
  }

  // Shelf packing, tallest first, one transparent texel between images so
  // that filtering never reads a neighbour.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    // Stable, so equal sizes keep input order; among equal heights, wider pieces come first.
    return a.h != b.h ? a.h > b.h : a.w > b.w;
  });
  constexpr int32_t kGap = 1;
  int32_t shelfX = 0, shelfY = 0, shelfH = 0;
  // Page 64 with pieces 30x20, 30x20 and 10x10 places them at (0,0), (31,0) and, since 62 + 10 >
  // 64, at (0,21). Every piece fits an empty page, since larger frames were rejected.
  for (const Piece& piece : pieces) {
    if (out->pages.empty() || shelfX + piece.w > pageSize) {
      shelfY += shelfH + (shelfH ? kGap : 0);
      shelfX = 0;
      shelfH = 0;
    }
    if (out->pages.empty() || shelfY + piece.h > pageSize) {
      Image page;
      page.width = page.height = pageSize;
      page.pixels.assign(size_t(pageSize) * size_t(pageSize), 0);
      out->pages.push_back(std::move(page));
      shelfX = shelfY = shelfH = 0;
    }
    Image& page = out->pages.back();
    for (int32_t y = 0; y < piece.h; ++y)
      std::memcpy(&page.pixels[size_t(shelfY + y) * size_t(pageSize) + size_t(shelfX)],
                  &piece.frame->pixels[size_t(piece.trim.top + y) * size_t(piece.frame->width) + size_t(piece.trim.left)],
                  size_t(piece.w) * 4);
    PageEntry& e = out->entries[size_t(piece.entry)];
    e.sourceX = int16_t(shelfX);
    e.sourceY = int16_t(shelfY);
    e.page = int16_t(out->pages.size() - 1);
    shelfX += piece.w + kGap;
    shelfH = std::max(shelfH, piece.h);
  }
  return true;
}

// The bounding box is written as left, right, bottom, top. Each page entry becomes a zero word
// whose position goes to refs, and the record is padded to 4 bytes.
void Write_SpriteRecord(const PackedSprite& p, ChunkOut& out, EntryRefs* refs, bool newFormat) {
  const SpriteSettings& s = *p.settings;
  out.String(s.name);
  const int32_t head[] = {p.width, p.height, p.bbox[0], p.bbox[2], p.bbox[3], p.bbox[1], s.transparent,
                          s.smooth, s.preload, s.bboxMode, s.precise, s.xOrigin, s.yOrigin};
  for (int32_t v : head) out.U32(uint32_t(v));
  if (newFormat) {
    // The extended head: marker, an unread word, kind 0 (bitmap), speed and
    // its type; the frame count follows it.
    uint32_t speedBits;
    // The speed's bit pattern is written as a 32-bit word.
    std::memcpy(&speedBits, &s.playbackSpeed, 4);
    const uint32_t extended[] = {0xFFFFFFFFu, 0, 0, speedBits, uint32_t(s.speedType)};
    for (uint32_t v : extended) out.U32(v);
  }
  out.U32(uint32_t(p.entries.size()));
  for (int32_t e : p.entries) {
    refs->at.push_back({out.Here(), e});
    out.U32(0);
  }
  out.U32(uint32_t(p.masks.size()));
  for (const std::vector<uint8_t>& m : p.masks) out.Bytes(m.data(), m.size());
  out.Align(4);
}

// Each record's start, as given by Here(), is patched into the table before the record is written.
void Write_SPRT(const Packed& packed, ChunkOut& out, EntryRefs* refs, bool newFormat) {
  out.U32(uint32_t(packed.sprites.size()));
  const size_t table = out.Here();
  for (size_t i = 0; i < packed.sprites.size(); ++i) out.U32(0);
  for (size_t i = 0; i < packed.sprites.size(); ++i) {
    out.PatchU32(table + 4 * i, uint32_t(out.Here()));
    Write_SpriteRecord(packed.sprites[i], out, refs, newFormat);
  }
}

// Each entry is eleven 16-bit fields (22 bytes); entryOffsets is rebuilt by entry index for
// PatchEntryRefs.
void Write_TPAG(const Packed& packed, ChunkOut& out, std::vector<uint32_t>* entryOffsets) {
  out.U32(uint32_t(packed.entries.size()));
  const size_t table = out.Here();
  for (size_t i = 0; i < packed.entries.size(); ++i) out.U32(0);
  entryOffsets->clear();
  for (size_t i = 0; i < packed.entries.size(); ++i) {
    const PageEntry& e = packed.entries[i];
    entryOffsets->push_back(uint32_t(out.Here()));
    out.PatchU32(table + 4 * i, uint32_t(out.Here()));
    const int16_t fields[] = {e.sourceX, e.sourceY, e.sourceW, e.sourceH, e.targetX, e.targetY,
                              e.targetW, e.targetH, e.boundW,  e.boundH,  e.page};
    for (int16_t f : fields) out.I16(f);
  }
  out.Align(4);
}

// All page headers (flags and data offset) come before any PNG; each PNG starts on a 128-byte
// boundary, and its offset is patched into its header.
void Write_TXTR(const Packed& packed, ChunkOut& out) {
  out.U32(uint32_t(packed.pages.size()));
  const size_t table = out.Here();
  for (size_t i = 0; i < packed.pages.size(); ++i) out.U32(0);
  std::vector<size_t> dataWords;
  for (size_t i = 0; i < packed.pages.size(); ++i) {
    out.PatchU32(table + 4 * i, uint32_t(out.Here()));
    out.U32(0);  // flags
    dataWords.push_back(out.Here());
    out.U32(0);
  }
  for (size_t i = 0; i < packed.pages.size(); ++i) {
    out.Align(128);
    out.PatchU32(dataWords[i], uint32_t(out.Here()));
    const std::vector<uint8_t> png = EncodePng(packed.pages[i]);
    out.Bytes(png.data(), png.size());
  }
}

// A reference whose index is out of range keeps its zero.
void PatchEntryRefs(const EntryRefs& refs, const std::vector<uint32_t>& entryOffsets, ChunkOut& out) {
  for (const auto& r : refs.at)
    if (r.second >= 0 && size_t(r.second) < entryOffsets.size()) out.PatchU32(r.first, entryOffsets[size_t(r.second)]);
}

}  // namespace texture_packer
