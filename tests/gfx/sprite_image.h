// A small data image holding SPRT, TPAG and TXTR made by the texture packer,
// and the loading of it through the runner's readers.
#pragma once

#include "gfx/sprite.h"
#include "gfx/texture_pages.h"
#include "texture_packer/texture_packer.h"

#include <cstring>
#include <string>
#include <vector>

// A little-endian byte sink for the packer's chunk writers. Every write appends to bytes, and
// PatchU32 overwrites words already written. String only reserves a word and queues its text, and
// Finish places those texts after everything else.
class ImageBytes final : public texture_packer::ChunkOut {
 public:
  size_t Here() const override { return bytes.size(); }
  // The lowest byte goes first, so 0x11223344 is stored as 44 33 22 11.
  void U32(uint32_t v) override {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void I16(int16_t v) override {
    // The value goes through uint16_t so a negative value keeps its two's-complement bits; -2 is
    // stored as FE FF.
    bytes.push_back(uint8_t(uint16_t(v)));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  void Bytes(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  // The word at at..at+3 must already have been written, because operator[] does not grow the
  // vector.
  void PatchU32(size_t at, uint32_t v) override {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  void Align(size_t to) override {
    while (bytes.size() % to) bytes.push_back(0);
  }
  void String(const std::string& text) override {
    // Only a zero word is written now, and its offset is kept with the text. Finish later points
    // that word at the text's bytes.
    strings.push_back({bytes.size(), text});
    U32(0);
  }
  // Chunk bodies as (begin, end).
  struct Span {
    uint32_t begin = 0, end = 0;
  };
  // Writes the tag and a zero length word, and returns a span whose begin is the offset just past
  // that length word. The same span must then be passed to End.
  Span Begin(const char* tag) {
    Bytes(tag, 4);
    U32(0);
    return {uint32_t(bytes.size()), 0};
  }
  void End(Span* s) {
    s->end = uint32_t(bytes.size());
    // The length word lies 4 bytes before begin. With begin 12 and end 40, the value 28 goes to
    // offset 8.
    PatchU32(s->begin - 4, s->end - s->begin);
  }
  // The texts after the chunks, each after its length word.
  void Finish() {
    // Each text gets a length word; its placeholder then gets the offset just after that word,
    // where the text starts; then the text is written with its NUL. Calling Finish again would
    // append every text a second time.
    for (const auto& s : strings) {
      U32(uint32_t(s.second.size()));
      PatchU32(s.first, uint32_t(bytes.size()));
      Bytes(s.second.c_str(), s.second.size() + 1);
    }
    // Offset 4 is the FORM length word written by BuildSpriteImage; the 8 header bytes are not
    // counted.
    PatchU32(4, uint32_t(bytes.size() - 8));
  }

  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, std::string>> strings;
};

// The built image together with the body spans of its three chunks, which LoadSpriteImage reads as
// offsets into out.bytes.
struct SpriteImage {
  ImageBytes out;
  ImageBytes::Span sprt, tpag, txtr;
  texture_packer::Packed packed;
};

// Packs the sprites and lays out FORM { SPRT, TPAG, TXTR } in image order.
inline bool BuildSpriteImage(const std::vector<texture_packer::SpriteSettings>& sprites, int32_t pageSize,
                             SpriteImage* image) {
  std::string fault;
  // A packing failure returns false, and its fault text is dropped.
  if (!texture_packer::PackSprites(sprites, pageSize, &image->packed, &fault)) return false;
  ImageBytes& out = image->out;
  out.Bytes("FORM", 4);
  out.U32(0);
  texture_packer::EntryRefs refs;
  image->sprt = out.Begin("SPRT");
  // Page entry offsets are not known while SPRT is written, so their places are collected in refs
  // and filled at the PatchEntryRefs call once TPAG has been laid out.
  texture_packer::Write_SPRT(image->packed, out, &refs);
  out.End(&image->sprt);
  std::vector<uint32_t> entryOffsets;
  image->tpag = out.Begin("TPAG");
  texture_packer::Write_TPAG(image->packed, out, &entryOffsets);
  out.End(&image->tpag);
  image->txtr = out.Begin("TXTR");
  texture_packer::Write_TXTR(image->packed, out);
  out.End(&image->txtr);
  texture_packer::PatchEntryRefs(refs, entryOffsets, out);
  // Finish runs last so the texts follow all three chunks and the FORM length covers them.
  out.Finish();
  return true;
}

// Reads the sprites, and when withTextures also the pages (needs a device).
inline bool LoadSpriteImage(SpriteImage* image, bool withTextures, std::string* fault) {
  SpriteChunkContext s;
  // The reader gets a pointer into out.bytes and the spans recorded by BuildSpriteImage, so the
  // image must have been built first.
  s.image = image->out.bytes.data();
  s.imageSize = uint32_t(image->out.bytes.size());
  s.chunkBegin = image->sprt.begin;
  s.chunkEnd = image->sprt.end;
  s.entriesBegin = image->tpag.begin;
  s.entriesEnd = image->tpag.end;
  if (!Sprite_Load(s, fault)) return false;
  // Without textures only the sprite records are read, so no device is needed.
  if (!withTextures) return true;
  TexturePagesContext t;
  t.image = s.image;
  t.imageSize = s.imageSize;
  t.txtrBegin = image->txtr.begin;
  t.txtrEnd = image->txtr.end;
  t.tpagBegin = image->tpag.begin;
  t.tpagEnd = image->tpag.end;
  std::vector<int32_t> ids;
  return TexturePages_Load(t, &ids, fault);
}

inline texture_packer::Image SolidImage(int32_t w, int32_t h, uint32_t colour) {
  texture_packer::Image img;
  img.width = w;
  img.height = h;
  // Each dimension is widened before multiplying, so w * h is computed in size_t.
  img.pixels.assign(size_t(w) * size_t(h), colour);
  return img;
}
