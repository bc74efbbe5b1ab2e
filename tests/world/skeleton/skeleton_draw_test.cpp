// A skeleton sprite drawn by the room through the real OpenGL path: one
// green region hanging to the right of its root bone, which a negative x
// scale flips to the left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "object/instance.h"
#include "support/temp_folder.h"
#include "support/window_draw.h"
#include "world/rooms/room.h"
#include "world/skeleton/skeleton.h"
#include "files/mapped_path.h"

namespace {

// The atlas has one 4 x 4 page, and its only region, body, covers the whole page, so the drawn
// square is entirely green.
const char kAtlas[] = "page green.png 4 4\nregion body 0 0 4 4\n";
// The body attachment sits 10 units along x from the root bone and is stretched to 20 x 20, which
// puts its whole square to one side of the instance's origin.
const char kSkeleton[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {"body": {"body": {"x": 10, "width": 20, "height": 20}}}}],
  "animations": [{"name": "still", "bones": {"root": {"rotate": [{"time": 0}, {"time": 1}]}}}]
})";

// One sprite-less object is placed by WindowDraw_PlaceOne; the test later reads that instance back
// by id 100001 and gives it the skeleton sprite.
std::vector<uint8_t> Image() {
  content::Game g;
  g.header.gameName = "SkeletonDraw";
  g.header.lastInstanceId = 100010;
  content::Object hero;
  hero.name = "obj_hero";
  hero.sprite = -1;
  g.objects = {hero};
  content::Room r = WindowDraw_Room("rm_draw");
  WindowDraw_PlaceOne(&r);
  g.rooms.push_back(r);
  return ContentImage_Build(g);
}

// A 4 x 4 opaque green PNG.
std::vector<uint8_t> GreenPng() {
  std::vector<uint8_t> rgba(4 * 4 * 4);
  // Each pixel is four bytes in R, G, B, A order: red 0, green 255, blue 0 and alpha 255.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0, rgba[i + 1] = 255, rgba[i + 2] = 0, rgba[i + 3] = 255;
  // The PNG goes through a file and is read back, because LoadFromChunk takes the image's bytes
  // rather than a path.
  const std::string path = TestTemp_Path("skeleton_green.png");
  EXPECT_TRUE(PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), rgba.data(), 4, 4));
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

class SkeletonDraw : public WindowDrawTest {};

TEST_F(SkeletonDraw, TheRoomDrawsTheRegionAndFlipsIt) {
  ASSERT_NO_FATAL_FAILURE(Boot(Image()));
  CInstance* hero = InstanceById(100001);
  ASSERT_TRUE(hero);
  std::vector<uint8_t> json(kSkeleton, kSkeleton + std::strlen(kSkeleton));
  std::vector<uint8_t> atlas(kAtlas, kAtlas + std::strlen(kAtlas));
  // Both texts are scrambled first, because LoadFromChunk unscrambles what it is given.
  Skeleton_Scramble(json.data(), json.size());
  Skeleton_Scramble(atlas.data(), atlas.size());
  const std::vector<uint8_t> png = GreenPng();
  ASSERT_FALSE(png.empty());
  auto* sprite = new CSprite;
  sprite->kind = kSpriteSkeleton;
  sprite->skeleton = new CSkeletonSprite;
  ASSERT_TRUE(sprite->skeleton->LoadFromChunk(json.data(), uint32_t(json.size()), atlas.data(), uint32_t(atlas.size()),
                                              png.data(), uint32_t(png.size()), 4, 4));
  // A non-negative texture on the first page shows that the PNG bytes became a texture.
  ASSERT_GE(sprite->skeleton->Atlas()->pages[0].texture, 0);
  sprite->frameCount = SPRITE_SKELETON_FRAMES;
  hero->SetSpriteIndex(Sprite_Append(sprite));

  ASSERT_NO_FATAL_FAILURE(SizeWindow());
  int w = 0, hh = 0;
  std::vector<uint32_t> shown = Shown(&w, &hh);
  ASSERT_FALSE(shown.empty());
  // Unscaled, the pixel on the right of the origin is green, while the pixels on the left of it
  // and below it stay black.
  EXPECT_EQ(At(shown, w, hh, 110, 60), 0x00FF00u);
  EXPECT_EQ(At(shown, w, hh, 90, 60), 0u);
  EXPECT_EQ(At(shown, w, hh, 110, 80), 0u);
  // A negative x scale mirrors the attachment about the root, so green and black swap sides.
  hero->image_xscale = -1;
  shown = Shown(&w, &hh);
  EXPECT_EQ(At(shown, w, hh, 90, 60), 0x00FF00u);
  EXPECT_EQ(At(shown, w, hh, 110, 60), 0u);
  h->EndPass();
}

}  // namespace
