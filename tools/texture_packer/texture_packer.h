// Builds the image chunks of sprites: packs sprite frames (trimmed of their
// transparent border) onto texture pages, computes each sprite's bounding box
// and collision masks, and writes TXTR, TPAG and SPRT through a caller's
// chunk writer. Output depends only on the input: the same sprites give the
// same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace texture_packer {

// Pixels are 0xAARRGGBB words, rows top to bottom.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Reads a PNG file of the project into an image.
bool LoadPng(const std::string& path, Image* out, std::string* fault);
// A digest of an image's size and pixels, for telling images apart quickly
// (equal images give equal digests).
uint64_t DigestPixels(const Image& image);
// Encodes an image as a PNG (8-bit RGBA).
std::vector<uint8_t> EncodePng(const Image& image);

struct SpriteSettings {
  std::string name;
  std::vector<Image> frames;       // all of one size
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t bboxMode = 0;            // 0 automatic, 1 full image, 2 manual
  int32_t bbox[4] = {0, 0, 0, 0};  // manual box left, top, right, bottom
  bool precise = false;            // per-pixel collision wanted
  bool separateMasks = false;      // one mask per frame, else one for all
  int32_t maskKind = 0;            // 0 precise, 1 box, 2 ellipse, 3 diamond
  int32_t tolerance = 0;           // alpha x 16777216 must exceed it
  bool transparent = false, smooth = false, preload = false;
  float playbackSpeed = 30;        // stored in the new format only
  int32_t speedType = 0;           // 0 frames per second, 1 frames per game frame
};

struct PageEntry {
  int16_t sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;
  int16_t targetX = 0, targetY = 0, targetW = 0, targetH = 0;
  int16_t boundW = 0, boundH = 0;
  int16_t page = 0;
};

struct PackedSprite {
  const SpriteSettings* settings = nullptr;
  int32_t width = 0, height = 0;
  int32_t bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom
  std::vector<int32_t> entries;    // one page entry per frame
  std::vector<std::vector<uint8_t>> masks;  // packed: rows of (width + 7) / 8 bytes, bit 7 first
};

struct Packed {
  std::vector<Image> pages;
  std::vector<PageEntry> entries;
  std::vector<PackedSprite> sprites;
};

// pageSize: the side of every texture page (a power of two). False, with the
// fault, for frames of different sizes or a frame larger than a page.
bool PackSprites(const std::vector<SpriteSettings>& sprites, int32_t pageSize, Packed* out, std::string* fault);

// The caller's image writer: offsets are counted from the image's start.
class ChunkOut {
 public:
  virtual ~ChunkOut() = default;
  virtual size_t Here() const = 0;
  virtual void U32(uint32_t v) = 0;
  virtual void I16(int16_t v) = 0;
  virtual void Bytes(const void* data, size_t size) = 0;
  virtual void PatchU32(size_t at, uint32_t v) = 0;
  virtual void Align(size_t to) = 0;
  // A reference to a NUL-terminated copy of the text.
  virtual void String(const std::string& text) = 0;
};

// Where SPRT refers to page entries; filled in once TPAG is written.
struct EntryRefs {
  std::vector<std::pair<size_t, int32_t>> at;  // (where, entry index)
};

// Chunk bodies (the caller writes each chunk's tag and length around them).
// newFormat: the image's version major is 2 or more, whose records carry the
// playback speed in an extended head.
void Write_SPRT(const Packed& packed, ChunkOut& out, EntryRefs* refs, bool newFormat = false);
// One sprite record, padded to 4 bytes; the caller points its slot here.
void Write_SpriteRecord(const PackedSprite& sprite, ChunkOut& out, EntryRefs* refs, bool newFormat);
void Write_TPAG(const Packed& packed, ChunkOut& out, std::vector<uint32_t>* entryOffsets);
void Write_TXTR(const Packed& packed, ChunkOut& out);
void PatchEntryRefs(const EntryRefs& refs, const std::vector<uint32_t>& entryOffsets, ChunkOut& out);

}  // namespace texture_packer
