// Writes a data image from a content model. Each chunk has its own writer
// (write_<tag>.cpp) listed once, in image order, in image_writer.cpp; a new
// chunk is one more writer and one more line there.
#pragma once

#include "image_builder/content_model.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ImageWriter {
 public:
  size_t Here() const { return bytes_.size(); }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(uint32_t(v)); }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void F32(float v);
  void U64(uint64_t v);
  void Bytes(const void* data, size_t size);
  void Align(size_t to);

  uint32_t ReadU32(size_t at) const;
  // The bytes written so far (files other than the image, which Finish
  // completes).
  const std::vector<uint8_t>& Data() const { return bytes_; }
  void PatchU32(size_t at, uint32_t v);
  // Reserves n offset words and answers where the first lies.
  size_t OffsetTable(size_t n);
  // Makes slot i of a table point here.
  void PointHere(size_t table, size_t i) { PatchU32(table + 4 * i, uint32_t(Here())); }

  // A string reference: 0 for the empty text, else the text's offset once
  // STRG is laid out. Each text is stored once.
  void String(const std::string& text);
  // The same, storing even the empty text.
  void StringAlways(const std::string& text);
  // The text's index in the string table (bytecode pushes texts by index).
  uint32_t StringIndex(const std::string& text) { return Intern(text); }

  void BeginChunk(const char* tag);
  void EndChunk();

  // STRG: every text met so far, each with its length word and NUL.
  void WriteStringTable();

  // Where each code entry's bytecode was put (CODE), for the reference
  // chains that VARI and FUNC thread through it.
  std::vector<uint32_t> codeStarts;

  // A page entry is laid out (TPAG) after the chunks that name it: the
  // reference is written as 0 and patched in Finish. -1 names none.
  void PageEntryRef(int32_t index);
  // Where TPAG put each entry.
  std::vector<uint32_t> pageEntryStarts;

  // The sprites packed before the first chunk: SPRT writes their records,
  // TPAG their page entries (and then the entry offsets into SPRT), TXTR
  // their pages, each after the hand-given ones.
  struct PackedSprites {
    std::vector<texture_packer::SpriteSettings> settings;   // the packed records point here
    std::vector<int32_t> slots;                              // per SPRT slot: packed sprite, -1 empty
    texture_packer::Packed packed;
    std::vector<std::vector<uint8_t>> pagePngs;              // the packed pages encoded
    texture_packer::EntryRefs entryRefs;
  } sprites;

  // Completes the FORM and the string references; false (with the fault) when
  // a text was first named after STRG.
  bool Finish(std::vector<uint8_t>* image, std::string* fault);

 private:
  uint32_t Intern(const std::string& text);
  std::vector<uint8_t> bytes_;
  size_t chunkStart_ = 0;
  std::vector<std::string> texts_;
  std::unordered_map<std::string, uint32_t> textIds_;
  std::vector<std::pair<size_t, uint32_t>> stringRefs_;   // (where, text id)
  std::vector<uint32_t> textOffsets_;                     // filled by STRG
  bool stringsWritten_ = false;
  bool lateText_ = false;
  std::vector<std::pair<size_t, int32_t>> pageEntryRefs_;   // (where, entry index)
};

// The texture packer writes its records through this.
class ImageChunkOut final : public texture_packer::ChunkOut {
 public:
  explicit ImageChunkOut(ImageWriter& out) : out_(out) {}
  size_t Here() const override { return out_.Here(); }
  void U32(uint32_t v) override { out_.U32(v); }
  void I16(int16_t v) override { out_.I16(v); }
  void Bytes(const void* data, size_t size) override { out_.Bytes(data, size); }
  void PatchU32(size_t at, uint32_t v) override { out_.PatchU32(at, v); }
  void Align(size_t to) override { out_.Align(to); }
  void String(const std::string& text) override { out_.StringAlways(text); }

 private:
  ImageWriter& out_;
};

// Packs the frames of the sprites present onto pages of the content's page
// size. False, with the fault, for sprites the packer refuses.
bool ImageBuilder_PackSprites(const content::Game& game, ImageWriter::PackedSprites* out, std::string* fault);

struct ChunkWriter {
  const char* tag;
  // Null writes the chunk empty (the runner skips empty chunks); later work
  // fills these in.
  void (*write)(const content::Game& game, ImageWriter& out);
};
const std::vector<ChunkWriter>& ImageBuilder_ChunkWriters();

// The whole image. Output depends only on the content: the same content gives
// the same bytes.
bool ImageBuilder_Build(const content::Game& game, std::vector<uint8_t>* image, std::string* fault);

// The group file "audiogroup<group>.dat" of a group above 0; false, with
// the fault, for a group the content does not have.
bool ImageBuilder_BuildAudioGroupFile(const content::Game& game, int32_t group, std::vector<uint8_t>* file,
                                      std::string* fault);
// The group whose AUDO holds a sound's file: its own, or 0 when the content
// has no audio groups. Then the AUDO body of one group's sounds.
int32_t ImageBuilder_SoundFileGroup(const content::Game& game, const content::Sound& s);
void ImageBuilder_WriteAudioEntries(const content::Game& game, int32_t group, ImageWriter& out);

// The writers, one per chunk.
void Write_GEN8(const content::Game& game, ImageWriter& out);
void Write_OPTN(const content::Game& game, ImageWriter& out);
void Write_LANG(const content::Game& game, ImageWriter& out);
void Write_SOND(const content::Game& game, ImageWriter& out);
void Write_AUDO(const content::Game& game, ImageWriter& out);
void Write_AGRP(const content::Game& game, ImageWriter& out);
void Write_SPRT(const content::Game& game, ImageWriter& out);
void Write_PATH(const content::Game& game, ImageWriter& out);
void Write_SCPT(const content::Game& game, ImageWriter& out);
void Write_GLOB(const content::Game& game, ImageWriter& out);
void Write_TMLN(const content::Game& game, ImageWriter& out);
void Write_OBJT(const content::Game& game, ImageWriter& out);
void Write_ROOM(const content::Game& game, ImageWriter& out);
void Write_TPAG(const content::Game& game, ImageWriter& out);
void Write_CODE(const content::Game& game, ImageWriter& out);
void Write_VARI(const content::Game& game, ImageWriter& out);
void Write_FUNC(const content::Game& game, ImageWriter& out);
void Write_STRG(const content::Game& game, ImageWriter& out);
void Write_TXTR(const content::Game& game, ImageWriter& out);
void Write_BGND(const content::Game& game, ImageWriter& out);
void Write_SHDR(const content::Game& game, ImageWriter& out);
void Write_FONT(const content::Game& game, ImageWriter& out);
