// The art's source readers (palette, art table, pixel rows) on arbitrary
// text: each either reads it or names the file and line of the fault.
#include "art/art_source.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string fault;
  art::Palette palette;
  const bool paletteRead = art::ReadPalette(text, "palette", &palette, &fault);
  art::Tables tables;
  art::ReadTables(text, "table", &tables, &fault);
  // Pixel rows against the text's own palette when it is one, else a fixed one.
  if (!paletteRead) art::ReadPalette("k 000000 ink\nw ffffff white\n", "palette", &palette, &fault);
  art::PixelFrames frames;
  if (art::ReadPixelRows(text, "rows", palette, &frames, &fault)) {
    for (const auto& f : frames.frames)
      if (f.size() != size_t(frames.width) * size_t(frames.height)) __builtin_trap();
  }
  return 0;
}
