// Vector sprite data: any bytes are read or refused with a fault, never
// read past their end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gfx/vector_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VectorData d;
  std::string fault;
  if (VectorData_Read(data, size, &d, &fault)) {
    for (int32_t f = -1; f <= 1; ++f) (void)VectorData_FrameIndex(d, f);
    for (const VectorItem& item : d.items)
      for (const VectorSubshape& s : item.subshapes)
        for (const VectorFillStyle& fill : s.fills) (void)VectorGradient_ColourAt(fill, 128);
  }
  return 0;
}
