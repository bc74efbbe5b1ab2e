/*
 * Writes the options chunk in one of two layouts, followed by the constants as name and value
 * string pairs.
 */
#include "image_builder/image_writer.h"

void Write_OPTN(const content::Game& game, ImageWriter& out) {
  const content::Options& o = game.options;
  // The newer layout marks itself with a word that has bit 31 set and then a 2, and it keeps all
  // flags as one 64-bit word.
  if (o.newerLayout) {
    out.U32(0x80000000u);
    out.U32(2);
    out.U64(o.flags);
    out.I32(o.scale);
    out.U32(o.windowColour);
    out.I32(o.colourDepthCode);
    out.I32(o.resolutionCode);
    out.I32(o.frequencyCode);
    out.I32(o.extraValue1);
    out.I32(o.extraValue2);
    out.U64(0);
    out.U32(o.imageOffset);
    out.I32(o.extraFlag ? 1 : 0);
  } else {
    // The older layout gives each flag bit its own 0 or 1 word, interleaved with the numeric
    // fields. The loop below covers bits 0x200 to 0x4000 as six consecutive words.
    auto flag = [&](uint64_t bit) { out.U32((o.flags & bit) ? 1 : 0); };
    flag(0x1);
    flag(0x2);
    flag(0x4);
    flag(0x8);
    flag(0x10);
    out.I32(o.scale);
    flag(0x20);
    flag(0x40);
    out.U32(o.windowColour);
    flag(0x80);
    out.I32(o.colourDepthCode);
    out.I32(o.resolutionCode);
    out.I32(o.frequencyCode);
    flag(0x100);
    out.I32(o.extraValue1);
    for (uint64_t bit = 0x200; bit <= 0x4000; bit <<= 1) flag(bit);
    out.I32(o.extraValue2);
    flag(0x8000);
    flag(0x10000);
    out.U64(0);
    out.U32(o.imageOffset);
    flag(0x20000);
    out.I32(o.extraFlag ? 1 : 0);
    flag(0x40000);
    out.U32(0);
    flag(0x100000);
    flag(0x200000);
    flag(0x400000);
    // Bit 0x800000 has a word only after format 4.
    if (game.header.formatVersion > 4) flag(0x800000);
  }
  out.U32(uint32_t(o.constants.size()));
  for (const auto& [name, value] : o.constants) {
    out.StringAlways(name);
    out.StringAlways(value);
  }
}
