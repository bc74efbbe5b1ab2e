// A skeleton sprite made in the test from skeleton JSON and atlas text, as a
// data image carries them (scrambled), and appended to the game's sprites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/sprite.h"
#include "world/skeleton/skeleton.h"

// The new sprite's index; the page image is optional (none: no texture).
inline int32_t SkeletonSprite_Append(const char* json, const char* atlas, const std::vector<uint8_t>& png,
                                     int32_t pageWidth, int32_t pageHeight) {
  std::vector<uint8_t> j(json, json + std::strlen(json));
  std::vector<uint8_t> a(atlas, atlas + std::strlen(atlas));
  Skeleton_Scramble(j.data(), j.size());
  Skeleton_Scramble(a.data(), a.size());
  auto* sprite = new CSprite;
  sprite->kind = kSpriteSkeleton;
  sprite->skeleton = new CSkeletonSprite;
  EXPECT_TRUE(sprite->skeleton->LoadFromChunk(j.data(), uint32_t(j.size()), a.data(), uint32_t(a.size()),
                                              png.empty() ? nullptr : png.data(), uint32_t(png.size()), pageWidth,
                                              pageHeight));
  sprite->frameCount = SPRITE_SKELETON_FRAMES;
  return Sprite_Append(sprite);
}
