// libFuzzer target over the image decoders' glue and the other readers of
// image bytes. The first byte picks the reader; the rest is its input.
#include "core/memory.h"
#include "gfx/image_decode.h"
#include "gfx/image_download.h"
#include "gfx/sprite.h"
#include "gfx/texture_native.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  const uint8_t mode = data[0] % 7;
  // An exact-size copy, so any read past the input is seen.
  std::vector<uint8_t> in(data + 1, data + size);
  const uint32_t n = uint32_t(in.size());
  int32_t w = 0, h = 0;
  switch (mode) {
    case 0:
      if (PNG_DecodeToRGBA(in.data(), n, &w, &h)) PNG_FreeDecoded();
      PNG_ReadSize(in.data(), n, &w, &h, true);
      break;
    case 1:
      MemoryManager::Free(JPEG_DecodeToRGBA(in.data(), n, &w, &h));
      break;
    case 2:
      MemoryManager::Free(GIF_DecodeToRGBA(in.data(), n, &w, &h));
      break;
    case 3: {
      // "RAW " blocks: converted in place; with no device no texture is made.
      TextureImageInfo info;
      NativeTexture_Free(NativeTexture_CreateFromData(in.data(), n, &info, 6));
      break;
    }
    case 4: {
      // A SPRT body at offset 8 of a small image.
      std::vector<uint8_t> image(8, 0);
      image.insert(image.end(), in.begin(), in.end());
      SpriteChunkContext ctx;
      ctx.image = image.data();
      ctx.imageSize = uint32_t(image.size());
      ctx.chunkBegin = 8;
      ctx.chunkEnd = ctx.imageSize;
      std::string fault;
      if (Sprite_Load(ctx, &fault))
        for (int32_t i = 0; i < Sprite_Count(); ++i)
          if (CSprite* s = Sprite_Data(i)) {
            const int32_t box[4] = {-2, -2, 40, 40};
            s->PreciseCollisionPoint(i, box, 0, 0, 1, 1, 0, 1, 1);
          }
      Sprite_Init();
      break;
    }
    case 5:
      MemoryManager::Free(DDS_DecodeToRGBA(in.data(), n, &w, &h));
      break;
    case 6: {
      // An answer from an address, as a download's worker takes it: the
      // header's size against the address budget, then decoded and cut
      // into frames (their count and the flags from the first bytes).
      int64_t hw = 0, hh = 0;
      Image_ReadSize(in.data(), n, &hw, &hh);
      SpriteDownloadRequest r;
      r.frames = n > 0 ? 1 + in[0] % 4 : 1;
      r.flags = n > 1 ? in[1] & 15u : 0u;
      DownloadedImage image;
      Sprite_PrepareDownload(r, in.data(), n, &image);
      break;
    }
  }
  return 0;
}
