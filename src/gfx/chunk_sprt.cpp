// The SPRT chunk: u32 count, count record offsets (0: empty slot), then the
// records. Every offset is checked before anything is read through it, so a
// forged image cannot make the sprites point outside it.
#include "gfx/sprite.h"

#include "gfx/texture_page.h"
#include "gfx/vector_sprite.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Besides the checked offsets, this is also given the chunk's end.
void Sprite_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, bool newFormat, uint32_t end);

namespace {

// Holds the context and fault target for one load. Record walks a sprite record and hands vector
// sprites to Vector, and both use EntryOk for every page-entry word. It keeps a reference to the
// context, so it must not outlive the Sprite_Load call that made it.
class SprtCheck {
 public:
  SprtCheck(const SpriteChunkContext& ctx, std::string* fault) : ctx_(ctx), fault_(fault) {}

  // Sums in 64 bits, so a large length cannot wrap back inside the chunk.
  bool InChunk(uint64_t at, uint64_t bytes) const { return at >= ctx_.chunkBegin && at + bytes <= ctx_.chunkEnd; }
  // Reads without any bounds check: every caller proves the word lies inside the chunk with
  // InChunk first.
  uint32_t U32(uint64_t at) const {
    const uint8_t* p = ctx_.image + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Formats into a 256-byte buffer, so longer messages are cut short; the format index 2 counts
  // the implicit this.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (fault_) *fault_ = std::string("SPRT: ") + text;
    return false;
  }

  // The fixed part is 60 bytes, with the name at 0, width at 4, height at 8 and a frame word at
  // 56; what follows depends on that word.
  bool Record(uint32_t index, uint32_t at) {
    if (!InChunk(at, 60)) return Fail("sprite %u: record at %u lies outside the chunk", index, at);
    const uint32_t name = U32(at);
    if (name && (name >= ctx_.imageSize || !std::memchr(ctx_.image + name, 0, ctx_.imageSize - name)))
      return Fail("sprite %u: name at %u lies outside the image", index, name);
    const int32_t width = int32_t(U32(at + 4)), height = int32_t(U32(at + 8));
    int32_t frames = int32_t(U32(at + 56));
    uint64_t p = uint64_t(at) + 60;
    // A frame word of -1 marks an extended head of 8 bytes, or 16 in new format, with the sprite's
    // kind at its second word.
    if (frames == -1) {
      const uint64_t head = ctx_.newFormat ? 16 : 8;
      if (!InChunk(p, head)) return Fail("sprite %u: extended head runs past the chunk", index);
      const int32_t kind = int32_t(U32(p + 4));
      p += head;
      if (kind == kSpriteSkeleton) {
        if (!InChunk(p, SPRITE_SKELETON_HEAD)) return Fail("sprite %u: skeleton head runs past the chunk", index);
        // The three length words at 4, 8 and 12 are summed in 64 bits, and that many bytes must
        // follow the skeleton head.
        const uint64_t texts = uint64_t(U32(p + 4)) + U32(p + 8) + U32(p + 12);
        if (!InChunk(p + SPRITE_SKELETON_HEAD, texts))
          return Fail("sprite %u: skeleton texts and texture run past the chunk", index);
        return true;
      }
      if (kind == kSpriteVector) return Vector(index, p);
      // A kind other than skeleton, vector or bitmap is accepted with nothing further checked. A
      // bitmap goes on as a frame word of 0, so new-format data then reads its count word.
      if (kind != kSpriteBitmap) return true;
      frames = 0;
    }
    // In new format, a zero frame word means the real count is in the next word.
    if (ctx_.newFormat && frames == 0) {
      if (!InChunk(p, 4)) return Fail("sprite %u: frame count runs past the chunk", index);
      frames = int32_t(U32(p));
      p += 4;
    }
    // A negative count from either path is rejected before it is widened into a length.
    if (frames < 0) return Fail("sprite %u: frame count %d", index, frames);
    // The frame words plus the mask-count word after them must fit: 3 frames need 16 bytes from p.
    if (!InChunk(p, uint64_t(frames) * 4 + 4)) return Fail("sprite %u: %d frames run past the chunk", index, frames);
    for (int32_t f = 0; f < frames; ++f, p += 4) {
      const uint32_t e = U32(p);
      // A zero page entry is allowed and skipped.
      if (e && !EntryOk(e)) return Fail("sprite %u frame %d: page entry at %u is outside the page entries", index, f, e);
    }
    const int32_t masks = int32_t(U32(p));
    p += 4;
    if (masks < 0) return Fail("sprite %u: mask count %d", index, masks);
    if (masks > 0) {
      if (width <= 0 || height <= 0) return Fail("sprite %u: masks of size %d x %d", index, width, height);
      // One mask's bytes first: the product of all three could wrap.
      const uint64_t maskBytes = uint64_t(height) * ((uint64_t(width) + 7) / 8);
      // Dividing rather than multiplying bounds masks × maskBytes without overflow, and a single
      // mask larger than the chunk's end fails at once.
      if (maskBytes > ctx_.chunkEnd || uint64_t(masks) > ctx_.chunkEnd / maskBytes ||
          !InChunk(p, uint64_t(masks) * maskBytes))
        return Fail("sprite %u: %d masks run past the chunk", index, masks);
    }
    return true;
  }

  // Version word, page entries from version 8 on, then vector data that
  // must read whole before the chunk's end.
  bool Vector(uint32_t index, uint64_t p) {
    if (!InChunk(p, 4)) return Fail("sprite %u: vector version runs past the chunk", index);
    const uint32_t version = U32(p);
    p += 4;
    if (version >= 8) {
      if (!InChunk(p, 4)) return Fail("sprite %u: vector page-entry count runs past the chunk", index);
      // The count is signed: a negative value fails, and each of the n entries takes four bytes.
      const int32_t n = int32_t(U32(p));
      p += 4;
      if (n < 0 || !InChunk(p, uint64_t(n) * 4))
        return Fail("sprite %u: %d vector page entries run past the chunk", index, n);
      for (int32_t i = 0; i < n; ++i, p += 4) {
        const uint32_t e = U32(p);
        if (e && !EntryOk(e)) return Fail("sprite %u vector page entry %d: %u is outside the page entries", index, i, e);
      }
    }
    VectorData data;
    std::string why;
    // The reader is bounded by what remains of the chunk from p, and its own reason is added to
    // the fault text.
    if (!VectorData_Read(ctx_.image + p, ctx_.chunkEnd - p, &data, &why))
      return Fail("sprite %u: vector data: %s", index, why.c_str());
    return true;
  }

  // Uses the same rule as the background and font loaders: within the page-entry range when one is
  // known, else within the image.
  bool EntryOk(uint32_t e) const {
    const uint64_t end = uint64_t(e) + sizeof(TexturePageEntry);
    if (ctx_.entriesEnd > ctx_.entriesBegin) return e >= ctx_.entriesBegin && end <= ctx_.entriesEnd;
    return end <= ctx_.imageSize;
  }

 private:
  const SpriteChunkContext& ctx_;
  // May be null, in which case failures return false without any text.
  std::string* fault_;
};

}  // namespace

bool Sprite_Load(const SpriteChunkContext& ctx, std::string* fault) {
  // Runs before any check, so it happens even when the image is rejected.
  Sprite_Init();
  SprtCheck check(ctx, fault);
  if (!ctx.image || ctx.chunkEnd > ctx.imageSize || ctx.chunkBegin > ctx.chunkEnd)
    return check.Fail("chunk outside the image");
  if (!check.InChunk(ctx.chunkBegin, 4)) return check.Fail("no sprite count");
  const uint32_t count = check.U32(ctx.chunkBegin);
  if (!check.InChunk(uint64_t(ctx.chunkBegin) + 4, uint64_t(count) * 4))
    return check.Fail("%u sprite offsets run past the chunk", count);
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) {
    offsets[i] = check.U32(uint64_t(ctx.chunkBegin) + 4 + 4ull * i);
    // The first bad record stops the walk, and nothing is handed to Sprite_LoadChecked.
    if (offsets[i] && !check.Record(i, offsets[i])) return false;
  }
  Sprite_LoadChecked(ctx.image, offsets, ctx.newFormat, ctx.chunkEnd);
  return true;
}
