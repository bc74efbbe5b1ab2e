// The data image as the chunk readers see it: the FORM container, its chunk
// list, and a bounds-checked cursor over one chunk. Every reader works
// through ChunkReader, so an image from a file can never make a reader step
// outside the image, however its offsets and counts are forged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ChunkSpan {
  char tag[5] = {0, 0, 0, 0, 0};
  uint32_t header = 0;   // offset of the tag in the image
  uint32_t begin = 0;    // first data byte
  uint32_t end = 0;      // one past the last data byte
  uint32_t Length() const { return end - begin; }
};

// The FORM container: "FORM" (or "MROF"), the length of the rest, then the
// chunks back to back. Valid only when the length word is size - 8 and every
// chunk ends inside the image.
struct FormLayout {
  bool valid = false;
  std::string fault;                 // why it is not valid
  std::vector<ChunkSpan> chunks;
};
FormLayout Form_Parse(const uint8_t* image, size_t size);
const ChunkSpan* Form_Find(const FormLayout& form, const char* tag);

// What a reader needs to know of the image beyond its own chunk.
struct ImageContext {
  const uint8_t* image = nullptr;
  uint32_t size = 0;
  uint32_t stringsBegin = 0, stringsEnd = 0;   // where string texts may lie
  int32_t formatVersion = 16;                  // byte 1 of GEN8 word 0
  bool bytecodeVersion = true;                 // format version above 14
  bool newFormat = false;                      // game version major 2 or more
};
// Strings may lie anywhere in the image until STRG is known.
ImageContext ImageContext_For(const uint8_t* image, size_t size, const FormLayout& form);

class ChunkReader {
 public:
  ChunkReader(const ImageContext& ctx, const ChunkSpan& chunk);

  bool Ok() const { return fault_.empty(); }
  const std::string& Fault() const { return fault_; }
  const char* Tag() const { return chunk_.tag; }
  const ChunkSpan& Span() const { return chunk_; }
  const ImageContext& Context() const { return ctx_; }

  // Little-endian reads at an absolute image offset; outside the chunk they
  // record a fault and answer 0.
  uint32_t U32(uint64_t at, const char* what);
  int32_t I32(uint64_t at, const char* what) { return int32_t(U32(at, what)); }
  float F32(uint64_t at, const char* what);
  uint64_t U64(uint64_t at, const char* what);
  int16_t I16(uint64_t at, const char* what);
  uint16_t U16(uint64_t at, const char* what);
  uint8_t U8(uint64_t at, const char* what);

  // True when [at, at + count * size) lies inside the chunk. Checked before a
  // table is walked, so a forged count cannot start a long loop.
  bool Fits(uint64_t at, uint64_t count, uint64_t size, const char* what);
  // A record offset read from the image: non-zero, inside the chunk, with
  // size bytes after it.
  bool Record(uint32_t offset, uint64_t size, const char* what);
  // A string reference: null for 0; otherwise the text must lie in the string
  // area, preceded by its length word and followed by its NUL.
  const char* String(uint32_t offset, const char* what);

  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  const ImageContext& ctx_;
  ChunkSpan chunk_;
  std::string fault_;
  // Bytes of records read so far. Records of a sound image never overlap, so
  // more record bytes than the chunk holds means offsets that share records,
  // which could otherwise multiply the work without bound.
  uint64_t recordBytes_ = 0;
};

// Checks a string reference against an image and a string area; exported for
// the readers of the debug-information file, which has no chunk context.
const char* Image_StringAt(const uint8_t* image, uint32_t size, uint32_t areaBegin, uint32_t areaEnd,
                           uint32_t offset);
