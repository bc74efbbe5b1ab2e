/*
 * Splits an image into its FORM chunk list, builds the context a reader needs, and carries out the
 * ChunkReader checks that every chunk reader relies on. Form_Parse runs first, and
 * ImageContext_For uses its result to find the string area. A ChunkReader per chunk then keeps its
 * first fault, after which every read answers 0 or null and Fits, Record and String refuse.
 * Strings are checked in place by Image_StringAt and returned as pointers into the image.
 */
#include "assets/data_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Little-endian whatever the host byte order.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Tags are printable ASCII; anything else is shown as '?' in messages.
void CopyTag(char* out, const uint8_t* in) {
  for (int i = 0; i < 4; ++i) out[i] = (in[i] >= 32 && in[i] < 127) ? char(in[i]) : '?';
  out[4] = 0;
}

}  // namespace

FormLayout Form_Parse(const uint8_t* image, size_t size) {
  FormLayout form;
  char text[96];
  if (!image || size < 8) {
    form.fault = "image too short for a FORM header";
    return form;
  }
  if (std::memcmp(image, "FORM", 4) != 0 && std::memcmp(image, "MROF", 4) != 0) {
    form.fault = "no FORM tag";
    return form;
  }
  // ChunkSpan keeps offsets as uint32_t, so a larger image could not be addressed.
  if (size > 0xFFFFFFFFu) {
    form.fault = "image larger than 4 GB";
    return form;
  }
  const uint32_t length = ReadU32(image + 4);
  // For example, a 1000-byte image needs the length word 992.
  if (uint64_t(length) != size - 8) {
    std::snprintf(text, sizeof text, "FORM length word %u does not match the image size %zu", length, size);
    form.fault = text;
    return form;
  }
  // Even a zero-length chunk advances at by 8, so the loop always ends.
  for (uint64_t at = 8; at < size;) {
    if (at + 8 > size) {
      std::snprintf(text, sizeof text, "chunk header at %llu runs past the end", (unsigned long long)at);
      form.fault = text;
      return form;
    }
    ChunkSpan c;
    CopyTag(c.tag, image + at);
    const uint64_t len = ReadU32(image + at + 4);
    // at is below 4 GB and len fits 32 bits, so this sum cannot overflow 64 bits.
    if (at + 8 + len > size) {
      std::snprintf(text, sizeof text, "chunk %s length %llu runs past the end", c.tag, (unsigned long long)len);
      form.fault = text;
      return form;
    }
    // These casts lose no bits: size fits 32 bits and end is at most size.
    c.header = uint32_t(at);
    c.begin = uint32_t(at + 8);
    c.end = uint32_t(at + 8 + len);
    form.chunks.push_back(c);
    at += 8 + len;
  }
  form.valid = true;
  return form;
}

const ChunkSpan* Form_Find(const FormLayout& form, const char* tag) {
  for (const ChunkSpan& c : form.chunks) {
    if (std::memcmp(c.tag, tag, 4) == 0) return &c;
  }
  return nullptr;
}

ImageContext ImageContext_For(const uint8_t* image, size_t size, const FormLayout& form) {
  ImageContext ctx;
  ctx.image = image;
  // A size over 4 GB becomes 0, which makes every string lookup fail, since the area then ends
  // past the size or before its start.
  ctx.size = uint32_t(size > 0xFFFFFFFFu ? 0 : size);
  ctx.stringsBegin = 8;
  ctx.stringsEnd = ctx.size;
  if (const ChunkSpan* strg = Form_Find(form, "STRG")) {
    ctx.stringsBegin = strg->begin;
    ctx.stringsEnd = strg->end;
  }
  return ctx;
}

const char* Image_StringAt(const uint8_t* image, uint32_t size, uint32_t areaBegin, uint32_t areaEnd,
                           uint32_t offset) {
  if (areaEnd > size || areaBegin > areaEnd) return nullptr;
  // The 4-byte length word before the text must also lie inside the area.
  if (offset < uint64_t(areaBegin) + 4 || offset >= areaEnd) return nullptr;
  const uint64_t length = ReadU32(image + offset - 4);
  // For example, with the area ending at 100 and offset 90, length 9 puts the NUL at 99 and is
  // accepted, while length 10 is refused.
  if (offset + length >= areaEnd) return nullptr;          // no room for the NUL
  if (image[offset + length] != 0) return nullptr;
  // A NUL inside the counted text would make the C string shorter than its length word, so such a
  // string is refused.
  if (std::memchr(image + offset, 0, length) != nullptr) return nullptr;
  return reinterpret_cast<const char*>(image + offset);
}

ChunkReader::ChunkReader(const ImageContext& ctx, const ChunkSpan& chunk) : ctx_(ctx), chunk_(chunk) {}

void ChunkReader::Fail(const char* format, ...) {
  if (!fault_.empty()) return;   // the first fault is the one worth reporting
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fault_ = text;
}

bool ChunkReader::Fits(uint64_t at, uint64_t count, uint64_t size, const char* what) {
  if (!Ok()) return false;
  // Divided rather than multiplied: a forged count times a record size may
  // not fit 64 bits.
  if (at < chunk_.begin || at > chunk_.end || (size != 0 && count > (chunk_.end - at) / size)) {
    Fail("%s at %llu (%llu x %llu bytes) lies outside the chunk", what, (unsigned long long)at,
         (unsigned long long)count, (unsigned long long)size);
    return false;
  }
  return true;
}

uint32_t ChunkReader::U32(uint64_t at, const char* what) {
  // After any fault, Fits refuses, so every read answers 0.
  if (!Fits(at, 1, 4, what)) return 0;
  return ReadU32(ctx_.image + at);
}

uint64_t ChunkReader::U64(uint64_t at, const char* what) {
  if (!Fits(at, 1, 8, what)) return 0;
  // The low word comes first.
  return uint64_t(ReadU32(ctx_.image + at)) | uint64_t(ReadU32(ctx_.image + at + 4)) << 32;
}

float ChunkReader::F32(uint64_t at, const char* what) {
  const uint32_t bits = U32(at, what);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t ChunkReader::U16(uint64_t at, const char* what) {
  if (!Fits(at, 1, 2, what)) return 0;
  // The bytes are promoted to int before the shift, so the high byte is not lost.
  return uint16_t(ctx_.image[at] | ctx_.image[at + 1] << 8);
}

int16_t ChunkReader::I16(uint64_t at, const char* what) { return int16_t(U16(at, what)); }

uint8_t ChunkReader::U8(uint64_t at, const char* what) {
  if (!Fits(at, 1, 1, what)) return 0;
  return ctx_.image[at];
}

bool ChunkReader::Record(uint32_t offset, uint64_t size, const char* what) {
  if (!Ok()) return false;
  // Offset 0 is reported as a null offset rather than out of bounds; readers that allow empty
  // slots test for 0 before calling.
  if (offset == 0) {
    Fail("%s: null offset", what);
    return false;
  }
  if (!Fits(offset, 1, size, what)) return false;
  // The total runs across every Record call on this reader; in a 100-byte chunk, two 36-byte
  // records pass and a third fails at 108.
  recordBytes_ += size;
  if (recordBytes_ > chunk_.Length()) {
    Fail("%s at %u: records overlap (more record bytes than the chunk holds)", what, offset);
    return false;
  }
  return true;
}

const char* ChunkReader::String(uint32_t offset, const char* what) {
  // Offset 0 answers null without a fault, meaning the image stored no text.
  if (!Ok() || offset == 0) return nullptr;
  const char* s = Image_StringAt(ctx_.image, ctx_.size, ctx_.stringsBegin, ctx_.stringsEnd, offset);
  // The text is checked against the context's string area, not against this chunk.
  if (!s) Fail("%s: bad string reference %u", what, offset);
  return s;
}
