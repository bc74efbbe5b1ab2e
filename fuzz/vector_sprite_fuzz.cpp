// Vector sprite data, as in the data image or a ".kws" file: any bytes are
// read or refused with a fault, never read past their end; the bitmap
// items' images decode or are refused; a sprite made from them answers its
// boxes and shape tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory.h"
#include "gfx/sprite.h"
#include "gfx/vector_sprite.h"
#include "quiet_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (Fuzz_QuietConsoles(), true);
  (void)quiet;
  VectorData d;
  std::string fault;
  if (!VectorData_Read(data, size, &d, &fault)) return 0;
  for (int32_t f = -1; f <= 1; ++f) (void)VectorData_FrameIndex(d, f);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  for (const VectorItem& item : d.items) {
    if (item.type == VectorItem::kBitmap && VectorBitmap_Decode(d, item, &pixels, &w, &h) &&
        pixels.size() != size_t(w) * size_t(h))
      __builtin_trap();
    for (const VectorSubshape& s : item.subshapes)
      for (const VectorFillStyle& fill : s.fills) {
        (void)VectorGradient_ColourAt(fill, 128);
        (void)VectorGradient_Pixels(fill, &pixels, &w, &h);
      }
  }
  // The sprite side: sizes, masks, boxes and the shape test.
  CSprite sprite;
  if (sprite.LoadVectorData(data, size, 0, 0, &fault)) {
    for (int32_t f = -1; f <= 2; ++f) MemoryManager::Free(sprite.GetFrameBBox(f));
    sprite.ComputeBoundingBox();
    for (const VectorItem& item : d.items) (void)sprite.CollisionShape(int32_t(item.id), 0, 0, 30, 2, 2, 1, 1);
  }
  return 0;
}
