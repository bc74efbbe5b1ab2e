/*
 * Reads the options chunk in one of two layouts, chosen by the sign of its first word. The newer
 * layout has a negative marker, a layout version that must be 2, a 64-bit flag word and fixed
 * fields. The older layout stores one word per option in a fixed order and folds each flag into
 * its bit of the newer flag word. Both layouts end in the same list of name/value constant pairs,
 * read by ReadConstants.
 */
#include "assets/image_records.h"

namespace {

bool ReadConstants(ChunkReader& r, uint64_t at, OptionsRecord* o) {
  const uint32_t n = r.U32(at, "option constant count");
  // Each constant is two 32-bit string offsets, 8 bytes in all.
  if (!r.Fits(at + 4, n, 8, "option constants")) return false;
  o->constants.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t p = at + 4 + 8ull * i;
    o->constants[i].name = r.String(r.U32(p, "constant name"), "constant name");
    o->constants[i].value = r.String(r.U32(p + 4, "constant value"), "constant value");
    // Both texts must be present, and a missing name or value fails the chunk.
    if (r.Ok() && (!o->constants[i].name || !o->constants[i].value)) r.Fail("option constant %u has no text", i);
  }
  return r.Ok();
}

}  // namespace

bool Optn_Read(ChunkReader& r, OptionsRecord* out) {
  OptionsRecord o;
  const uint64_t b = r.Span().begin;
  const int32_t first = r.I32(b, "options marker");
  if (first < 0) {
    o.newerLayout = true;
    o.layoutVersion = r.U32(b + 4, "options version");
    if (!r.Ok() || o.layoutVersion != 2) {
      // For an unsupported version, only the layout flag and version are written to out, its other
      // fields keep their values, and false is returned.
      out->newerLayout = true;
      out->layoutVersion = o.layoutVersion;
      return false;
    }
    o.flags = r.U64(b + 8, "option flags");
    o.scale = r.I32(b + 16, "scale");
    o.windowColour = r.U32(b + 20, "window colour");
    o.colourDepthCode = r.I32(b + 24, "colour depth");
    o.resolutionCode = r.I32(b + 28, "resolution");
    o.frequencyCode = r.I32(b + 32, "frequency");
    o.extraValue1 = r.I32(b + 36, "extra value 1");
    o.extraValue2 = r.I32(b + 40, "extra value 2");
    // Bytes 44-51 are skipped, so the image offset comes from byte 52.
    o.imageOffset = r.U32(b + 52, "image offset");
    o.extraFlag = r.I32(b + 56, "extra flag") != 0;
    // The constants start at byte 60, right after the extra flag.
    if (!ReadConstants(r, b + 60, &o)) return false;
  } else {
    // One word per option, in a fixed order; each flag lands on its bit of
    // the newer layout so that one applier serves both.
    uint64_t at = b;
    auto next = [&](const char* what) {
      const uint32_t w = r.U32(at, what);
      at += 4;
      return w;
    };
    auto flag = [&](uint64_t bit, const char* what) {
      if (next(what) != 0) o.flags |= bit;
    };
    flag(kOptStartFullScreen, "full screen");
    flag(0x2, "flag 0x2");
    flag(kOptNewerAudio, "newer audio");
    flag(0x8, "flag 0x8");
    flag(kOptShowCursor, "show cursor");
    o.scale = int32_t(next("scale"));
    flag(0x20, "flag 0x20");
    flag(0x40, "flag 0x40");
    o.windowColour = next("window colour");
    flag(kOptChangeDisplay, "change display mode");
    o.colourDepthCode = int32_t(next("colour depth"));
    o.resolutionCode = int32_t(next("resolution"));
    o.frequencyCode = int32_t(next("frequency"));
    flag(0x100, "flag 0x100");
    o.extraValue1 = int32_t(next("extra value 1"));
    // Six words map in turn to bits 0x200, 0x400, 0x800, 0x1000, 0x2000 and 0x4000.
    for (uint64_t bit = 0x200; bit <= 0x4000; bit <<= 1) flag(bit, "key flag");
    o.extraValue2 = int32_t(next("extra value 2"));
    flag(kOptPauseInactive, "pause while inactive");
    flag(0x10000, "flag 0x10000");
    // Two words are skipped here and one more before flag 0x100000, and their values are not kept.
    at += 8;
    o.imageOffset = next("image offset");
    flag(0x20000, "flag 0x20000");
    o.extraFlag = next("extra flag") != 0;
    flag(0x40000, "flag 0x40000");
    at += 4;
    flag(0x100000, "flag 0x100000");
    flag(kOptErrorsFatal, "errors fatal");
    flag(0x400000, "flag 0x400000");
    // This last flag word exists only above format version 4, so in older images the constants
    // start one word earlier.
    if (r.Context().formatVersion > 4) flag(kOpt800000, "flag 0x800000");
    if (!ReadConstants(r, at, &o)) return false;
  }
  if (!r.Ok()) return false;
  *out = std::move(o);
  return true;
}
