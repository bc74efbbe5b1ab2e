// The data image's texture pages (TXTR) and page entries (TPAG): one texture
// per page, then every entry's page number rewritten in place into that
// page's texture id. Offsets count from the image's first byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TexturePagesContext {
  uint8_t* image = nullptr;
  uint32_t imageSize = 0;
  uint32_t txtrBegin = 0, txtrEnd = 0;   // TXTR body
  uint32_t tpagBegin = 0, tpagEnd = 0;   // TPAG body (empty: no entries)
  bool newFormat = false;                // three-word TXTR entries
};

// False, with the fault, when a table or record lies outside its chunk; no
// texture is made then. The ids of the made pages go to pageIds.
bool TexturePages_Load(const TexturePagesContext& ctx, std::vector<int32_t>* pageIds, std::string* fault);
