// Small sprites with hand-drawn masks for the collision tests, served to
// the runner's world through the collision code's sprite lookup.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory.h"
#include "gfx/sprite.h"
#include "object/instance.h"
#include "world/collision/collision.h"
#include "world/world.h"

namespace motion_test {

// rows: height strings of width characters, '#' solid.
inline std::unique_ptr<CSprite> MakeSprite(int32_t w, int32_t h, int32_t xo, int32_t yo, bool precise,
                                           const std::vector<const char*>& rows = {}) {
  auto s = std::make_unique<CSprite>();
  s->frameCount = 1;
  s->width = w;
  s->height = h;
  s->xOrigin = xo;
  s->yOrigin = yo;
  s->precise = precise;
  s->bboxRight = w - 1;
  s->bboxBottom = h - 1;
  if (!rows.empty()) {
    s->masks = static_cast<SpriteMask*>(MemoryManager::Alloc(sizeof(SpriteMask), __FILE__, __LINE__, true));
    s->masks[0].size = uint32_t(w * h);
    s->masks[0].bytes = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(w * h), __FILE__, __LINE__, true));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s->masks[0].bytes[y * w + x] = rows[size_t(y)][x] == '#';
    s->maskCount = 1;
    s->masksUnpacked = 1;
  }
  return s;
}

inline std::vector<CSprite*>& Sprites() {
  static std::vector<CSprite*> table;
  return table;
}

inline CSprite* Lookup(int32_t index) {
  return index >= 0 && size_t(index) < Sprites().size() ? Sprites()[size_t(index)] : nullptr;
}

// Installs the runner's world with a table of test sprites:
// 0: 16x16 box mask, origin 0,0, not precise.
// 1: 4x4 precise, only the top-left pixel and the bottom-right pixel solid.
// 2: 8x8 precise, a full mask.
class SpriteWorld {
 public:
  SpriteWorld() {
    World_Init();
    owned.push_back(MakeSprite(16, 16, 0, 0, false));
    owned.push_back(MakeSprite(4, 4, 0, 0, true, {"#...", "....", "....", "...#"}));
    owned.push_back(MakeSprite(8, 8, 0, 0, true, {"########", "########", "########", "########", "########",
                                                   "########", "########", "########"}));
    Sprites().clear();
    for (auto& s : owned) Sprites().push_back(s.get());
    Collision_SetSpriteLookup(Lookup);
  }
  ~SpriteWorld() {
    Collision_Free();
    Collision_SetSpriteLookup(nullptr);
    Sprites().clear();
  }
  std::vector<std::unique_ptr<CSprite>> owned;
};

inline std::unique_ptr<CInstance> At(float x, float y, int32_t sprite, int32_t id = 100001) {
  auto i = std::make_unique<CInstance>(x, y, id, 0, false);
  i->sprite_index = sprite;
  i->bboxDirty = 1;
  return i;
}

}  // namespace motion_test
