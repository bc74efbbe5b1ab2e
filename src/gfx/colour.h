// Colour words between the two byte orders the engine uses: the script's
// 0xAABBGGRR and the device's 0xAARRGGBB differ only in red and blue.
#pragma once

#include <cstdint>

inline constexpr uint32_t Colour_SwapRedBlue(uint32_t c) {
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}
