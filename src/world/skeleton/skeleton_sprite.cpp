// Skeleton sprites: their atlas and skeleton data read from the data image or
// from files, the textures of the atlas pages, the lists scripts ask for, and
// the drawing of posed skeletons.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "world/skeleton/skeleton.h"

namespace {

// Texture freeing is allowed only while a skeleton sprite is being freed:
// the atlases that instances make for attachments share sprite textures.
bool s_FreeTextures = false;

// Looks in the save area before the bundle, so a save file of the same name wins over the bundled
// one. Returns null when neither has it; the caller frees the block with LoadSave_FreeBlock.
char* ReadFile(const std::string& name, int32_t* size) {
  if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
  if (LoadSave_BundleFileExists(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), size);
  return nullptr;
}

// Decodes PNG bytes to RGBA and makes a texture from them, returning its id. Returns -1 when
// decoding fails or gives an empty image; width and height are written only on success.
int32_t TextureFromPng(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeToRGBA(data, size, &w, &h);
  int32_t texture = -1;
  if (pixels && w > 0 && h > 0) {
    // Four bytes per pixel: a 64×32 image passes 8192.
    texture = Texture_CreateFromPixels(w, h, pixels, uint32_t(w) * uint32_t(h) * 4);
    *width = w;
    *height = h;
  }
  // Released on both paths, including after a failed decode.
  PNG_FreeDecoded();
  return texture;
}

// A float from a script or a pose as an int, saturated (0 for NaN).
int32_t ToInt32(double v) {
  // NaN is the only value not equal to itself.
  if (!(v == v)) return 0;
  // Clamping before the cast keeps out-of-range values defined: 3e10 gives 2147483647, and -1.7
  // truncates to -1.
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Maps a 0-to-1 channel to 0-255 by truncation: 0.5 gives 127, 1.2 gives 255, and negatives and
// NaN give 0.
uint8_t Byte(float v) {
  const float f = v * 255.0f;
  return !(f > 0) ? 0 : f >= 255.0f ? 255 : uint8_t(f);
}

// Each byte is shifted by the low byte of a key that advances once per byte from a fixed seed,
// adding when forward and subtracting otherwise. The key sequence depends only on the position,
// never on the data, so unscrambling a scrambled buffer of the same length restores every byte.
void ScrambleStep(uint8_t* bytes, size_t length, bool forward) {
  uint32_t key = SKELETON_SCRAMBLE_SEED;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = forward ? uint8_t(bytes[i] + (key & 0xFF)) : uint8_t(bytes[i] - (key & 0xFF));
    // Unsigned arithmetic, so the product wraps modulo 2^32.
    key = key * (key + 1);
  }
}

}  // namespace

void Skeleton_Scramble(uint8_t* bytes, size_t length) { ScrambleStep(bytes, length, true); }
void Skeleton_Unscramble(uint8_t* bytes, size_t length) { ScrambleStep(bytes, length, false); }

// ---- loading ----

void CSkeletonSprite::LoadPageTextures() {
  // Each atlas page gets a texture. When a data-image load has set texture_, it comes from the
  // embedded PNG; otherwise it comes from a file named after the page, found as ReadFile finds it.
  for (SkAtlasPage& page : atlas_->pages) {
    if (texture_) {
      int32_t w = 0, h = 0;
      // Every page decodes the same embedded PNG into a texture of its own. Its size comes from
      // textureWidth_ and textureHeight_, not from the decoded image.
      page.texture = TextureFromPng(texture_, textureSize_, &w, &h);
      if (page.texture >= 0) page.width = textureWidth_, page.height = textureHeight_;
      continue;
    }
    int32_t size = 0;
    char* bytes = ReadFile(page.name, &size);
    if (!bytes) continue;  // a page found nowhere has no texture
    int32_t w = 0, h = 0;
    page.texture = TextureFromPng(reinterpret_cast<const uint8_t*>(bytes), uint32_t(size), &w, &h);
    if (page.texture >= 0) page.width = w, page.height = h;
    // Freed whether or not decoding succeeded.
    LoadSave_FreeBlock(bytes);
  }
}

bool CSkeletonSprite::Build(const char* atlasText, size_t atlasLength, const char* jsonText, size_t jsonLength,
                            bool report) {
  // Drops any earlier atlas, data and page textures first, so a failed build leaves the sprite
  // empty rather than holding the old skeleton.
  Free();
  std::string error;
  atlas_ = SkAtlas_Read(atlasText, atlasLength, &error);
  if (!atlas_) {
    // An atlas error is printed whether or not report is set.
    err_csol->Output("Spine Error:%s\n", error.c_str());
    return false;
  }
  LoadPageTextures();
  if (report) {
    if (!atlas_->regions.empty()) {
      const SkAtlasRegion& r = atlas_->regions[0];
      err_csol->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SkAtlasPage& p = atlas_->pages[0];
    err_csol->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
  }
  // The skeleton data is read against the atlas already loaded with its page textures.
  data_ = SkSkeletonData_Read(jsonText, jsonLength, *atlas_, &error);
  if (!data_) {
    if (report) err_csol->Output("Error: %s\n", error.c_str());
    else err_csol->Output("Spine Error:%s\n", error.c_str());
    // Also frees the atlas and its page textures, so nothing half-built remains.
    Free();
    return false;
  }
  // With no default skin, an empty name is printed.
  if (report) err_csol->Output("Default skin name: %s\n", data_->defaultSkin ? data_->defaultSkin->name.c_str() : "");
  return true;
}

bool CSkeletonSprite::Load(const char* name, const char* folder) {
  // A null folder or name counts as empty: folder "gfx/" and name "hero" give the base "gfx/hero".
  const std::string base = std::string(folder ? folder : "") + (name ? name : "");
  int32_t atlasSize = 0, jsonSize = 0;
  char* atlas = ReadFile(base + ".atlas", &atlasSize);
  char* json = ReadFile(base + ".json", &jsonSize);
  bool ok = false;
  // Both files must exist. Each block that was read is freed after Build, however Build went.
  if (atlas && json) ok = Build(atlas, size_t(atlasSize), json, size_t(jsonSize), true);
  if (atlas) LoadSave_FreeBlock(atlas);
  if (json) LoadSave_FreeBlock(json);
  return ok;
}

bool CSkeletonSprite::LoadFromChunk(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas,
                                    uint32_t atlasLength, const uint8_t* texture, uint32_t textureSize,
                                    int32_t textureWidth, int32_t textureHeight) {
  // Unscrambled into copies: the data image keeps its bytes as stored, so a
  // second reading of the same image finds them as the first did.
  std::vector<uint8_t> jsonText(json, json + jsonLength), atlasText(atlas, atlas + atlasLength);
  Skeleton_Unscramble(jsonText.data(), jsonText.size());
  Skeleton_Unscramble(atlasText.data(), atlasText.size());
  // texture_ is set only while Build runs, so LoadPageTextures takes the embedded PNG. Clearing it
  // afterwards keeps a later file load from using a pointer into the data image.
  texture_ = texture;
  textureSize_ = textureSize;
  textureWidth_ = textureWidth;
  textureHeight_ = textureHeight;
  const bool ok = Build(reinterpret_cast<const char*>(atlasText.data()), atlasText.size(),
                        reinterpret_cast<const char*>(jsonText.data()), jsonText.size(), false);
  texture_ = nullptr;
  textureSize_ = 0;
  return ok;
}

bool CSkeletonSprite::LoadFromFile(const char* path) {
  std::string p = path ? path : "";
  // For "sprites/hero.json" the extension goes, leaving "sprites/hero". That gives folder
  // "sprites/" and name "hero", so Load reads "sprites/hero.atlas" and "sprites/hero.json". A
  // backslash separates too.
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p.erase(dot);
  // Without a separator the whole path is the name, in the current folder.
  const size_t sep = p.find_last_of("\\/");
  const std::string folder = sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
  const std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
  // Pages are then read from files, not from an embedded texture.
  texture_ = nullptr;
  return Load(name.c_str(), folder.c_str());
}

void CSkeletonSprite::Free() {
  // The data goes before the atlas it was read against.
  data_.reset();
  if (atlas_) {
    // The flag is raised only around this loop; see its declaration.
    s_FreeTextures = true;
    for (SkAtlasPage& page : atlas_->pages)
      if (s_FreeTextures && page.texture >= 0 && Texture_Exists(page.texture)) Texture_Free(page.texture);
    s_FreeTextures = false;
  }
  atlas_.reset();
}

// ---- queries ----

float CSkeletonSprite::GetAnimationDuration(const char* name) const {
  // A null name or no loaded data counts as not found: a warning, then 0.
  const SkAnimation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    err_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonSprite::GetAnimationFrames(const char* name) const {
  const SkAnimation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    err_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  // Seconds times the frame rate, rounded half up: 1.25 s at 30 fps gives 37.5 + 0.5 = 38.
  return ToInt32(a->duration * Skeleton_FrameRate() + 0.5f);
}

namespace {
// Wraps the text in a script value and appends it to the list, then frees the local value.
void AddString(CDS_List* list, const std::string& text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text.c_str());
  list->Add(&v);
  RValue_Free(&v);
}
}  // namespace

void CSkeletonSprite::ListAnimations(int32_t list) const {
  // A list id that names no list, or a sprite with nothing loaded, adds nothing.
  CDS_List* l = g_DsLists.Get(list);
  if (!data_ || !l) return;
  for (const SkAnimation& a : data_->animations) AddString(l, a.name);
}

void CSkeletonSprite::ListSkins(int32_t list) const {
  CDS_List* l = g_DsLists.Get(list);
  if (!data_ || !l) return;
  for (const auto& s : data_->skins) AddString(l, s->name);
}

void CSkeletonSprite::ListSlots(int32_t list) const {
  CDS_List* l = g_DsLists.Get(list);
  if (!data_ || !l) return;
  for (const SkSlotData& s : data_->slots) {
    // One new map per slot, holding its name, its bone's name (looked up by the slot's bone index)
    // and its setup attachment, or "(none)" when it has none. The map's index goes into the list
    // as a real number.
    const DsMapEntry entries[] = {{"name", 0, s.name.c_str()},
                                  {"bone", 0, data_->bones[size_t(s.bone)].name.c_str()},
                                  {"attachment", 0, s.attachment.empty() ? "(none)" : s.attachment.c_str()}};
    const RValue index = RValue_Real(DsMap_Create(3, entries));
    l->Add(&index);
  }
}

// ---- drawing ----

void CSkeletonSprite::DrawSlots(const SkSkeleton* skeleton, uint32_t colour, float alpha) {
  // Only vertices come out of here: where the device keeps no trace of them
  // they are not worked out (the pose before it still happened).
  if (!skeleton || GR_DrawsNothing()) return;
  // colour keeps red in its low byte, then green, then blue.
  const float cr = float(colour & 0xFF) / 255.0f, cg = float((colour >> 8) & 0xFF) / 255.0f,
              cb = float((colour >> 16) & 0xFF) / 255.0f;
  std::vector<float> world;
  for (const SkSlot* slot : skeleton->drawOrder) {
    const SkAttachment* a = slot->attachment;
    // Bounding boxes are never drawn, and an attachment whose texture is gone is skipped.
    if (!a || a->type == SK_ATTACHMENT_BOUNDING_BOX || !Texture_Exists(a->texture)) continue;
    // The vertex colour is ARGB, each channel the product of slot, skeleton and draw tint. For
    // example, colour 0x0000FF with every slot and skeleton channel at 1 and alpha 0.5 gives
    // 0x7FFF0000.
    const uint32_t word = uint32_t(Byte(slot->a * skeleton->a * alpha)) << 24 |
                          uint32_t(Byte(slot->r * skeleton->r * cr)) << 16 |
                          uint32_t(Byte(slot->g * skeleton->g * cg)) << 8 | uint32_t(Byte(slot->b * skeleton->b * cb));
    // One buffer is reused for every slot, resized to this attachment's vertex count.
    world.resize(a->WorldVertexCount());
    a->ComputeWorldVertices(*slot->bone, world.data());
    NativeTexture* texture = Texture_Get(a->texture);
    if (a->type == SK_ATTACHMENT_REGION) {
      auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
      // A failed allocation skips only this slot.
      if (!v) continue;
      // Corners 1 to 4 are bottom-left, top-left, top-right, bottom-right.
      const int order[6] = {1, 2, 3, 3, 0, 1};
      // Two triangles, from corners 1,2,3 and 3,0,1, sharing the diagonal between 1 and 3.
      for (int k = 0; k < 6; ++k) {
        const int c = order[k];
        v[k] = {world[size_t(c * 2)], world[size_t(c * 2 + 1)], g_DrawDepth, word, a->uvs[c * 2], a->uvs[c * 2 + 1]};
      }
      continue;
    }
    // A mesh without triangles draws nothing.
    if (a->triangles.empty()) continue;
    auto* v = static_cast<VertexPCT*>(
        Graphics_AllocVerts(kPrimTriangleList, texture, 24, int(a->triangles.size())));
    if (!v) continue;
    // No index buffer: each triangle index becomes its own vertex, so a corner shared by two
    // triangles is written twice.
    for (size_t k = 0; k < a->triangles.size(); ++k) {
      const size_t i = a->triangles[k];
      v[k] = {world[i * 2], world[i * 2 + 1], g_DrawDepth, word, a->meshUvs[i * 2], a->meshUvs[i * 2 + 1]};
    }
  }
}

void CSkeletonSprite::DrawBounds(const SkBounds& bounds) {
  // With no polygons, not even the box is drawn.
  if (bounds.polygons.empty()) return;
  // First the axis-aligned box around all the polygons.
  GR_Draw_Line(bounds.minX, bounds.minY, bounds.minX, bounds.maxY);
  GR_Draw_Line(bounds.minX, bounds.maxY, bounds.maxX, bounds.maxY);
  GR_Draw_Line(bounds.maxX, bounds.maxY, bounds.maxX, bounds.minY);
  GR_Draw_Line(bounds.maxX, bounds.minY, bounds.minX, bounds.minY);
  for (const auto& poly : bounds.polygons) {
    const size_t n = poly.size() / 2;
    // j trails i, so the first edge closes the polygon: with 3 points the edges run 2→0, 0→1, 1→2.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      GR_Draw_Line(poly[j * 2], poly[j * 2 + 1], poly[i * 2], poly[i * 2 + 1]);
  }
}

void CSkeletonSprite::DrawSkeleton(const char* animation, const char* skin, int32_t frame, float x, float y,
                                   float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                   CInstance* instance) {
  if (!IsLoaded()) return;
  SkRuntime_SetYDown(true);
  // Uses the instance's own skeleton instance when it has one, so its animation state carries
  // over. Otherwise a temporary one is built from this sprite and dropped on return.
  CSkeletonInstance* own = instance ? Skeleton_ForInstance(instance) : nullptr;
  std::unique_ptr<CSkeletonInstance> temporary;
  CSkeletonInstance* sk = own;
  if (!sk) {
    temporary = std::make_unique<CSkeletonInstance>(this);
    sk = temporary.get();
  }
  if (!sk->Skeleton()) return;
  if (animation && *animation) {
    // Setting only on change keeps a running animation from restarting on every draw.
    if (sk->GetAnimationName(0) != animation) sk->SetAnimation(animation);
  } else {
    sk->SetAnimation(nullptr);  // the first animation, restarted
  }
  if (skin && *skin) {
    if (sk->GetSkinName() != skin) sk->SetSkin(skin);
  } else {
    sk->SetSkin(nullptr);
  }
  sk->Pose(frame, x, y, xscale, yscale, angle, nullptr);
  DrawSlots(sk->Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) {
  if (!IsLoaded()) return;
  SkRuntime_SetYDown(true);
  // A fresh instance on every call, so nothing carries over between draws.
  CSkeletonInstance sk(this);
  if (!sk.Skeleton()) return;
  sk.SetAnimation(animation && *animation ? animation : nullptr);
  sk.SetSkin(skin && *skin ? skin : nullptr);
  sk.Skeleton()->SetSlotsToSetupPose();
  // Skeleton data without animations has no duration to measure time by:
  // the setup pose is drawn.
  int32_t frame = 0;
  // Time becomes a frame by its share of the duration. Duration 2 s, 60 frames and time 0.5 give
  // 0.25 × 60 + 0.5 = 15.5, so frame 15.
  const SkTrackEntry* t = sk.State()->Track(0);
  if (t && t->animation && t->animation->duration > 0)
    frame = ToInt32(time / t->animation->duration * float(sk.GetFrameCount(0)) + 0.5f);
  sk.Pose(frame, x, y, xscale, yscale, angle, nullptr);
  DrawSlots(sk.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawInstance(const CSkeletonInstance* source, const char* animation, const char* skin,
                                   float frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha) {
  if (!source || !source->Skeleton()) return;
  SkRuntime_SetYDown(true);
  // Works on a copy, so the source's pose and state stay as they were.
  CSkeletonInstance sk(*source);
  if (!sk.Skeleton()) return;
  sk.SetAnimation(animation && *animation ? animation : nullptr);
  sk.SetSkin(skin && *skin ? skin : nullptr);
  // A fractional frame is truncated toward zero: 2.9 draws frame 2.
  sk.Pose(ToInt32(frame), x, y, xscale, yscale, angle, nullptr);
  // Each slot shows what the source shows in it.
  for (const SkSlot& s : source->Skeleton()->slots)
    if (s.attachment) sk.SetAttachment(s.data->name.c_str(), s.attachment->name.c_str(), false);
  DrawSlots(sk.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle) {
  if (!IsLoaded()) return;
  SkRuntime_SetYDown(true);
  // Only the collision polygons are drawn, and no skin is set.
  CSkeletonInstance sk(this);
  if (!sk.Skeleton()) return;
  sk.SetAnimation(animation && *animation ? animation : nullptr);
  sk.Pose(frame, x, y, xscale, yscale, angle, nullptr);
  DrawBounds(sk.Bounds());
}

void CSkeletonSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) {
  // The instance being drawn, when there is one.
  CInstance* drawn = g_SpriteDrawInstance;
  CSkeletonInstance* sk = drawn ? Skeleton_ForInstance(drawn) : nullptr;
  if (sk && sk->Skeleton()) {
    SkRuntime_SetYDown(true);
    sk->Pose(frame, x, y, xscale, yscale, angle, drawn);
    // The pose ran the instance's events, which may have let go of it.
    sk = Skeleton_ForInstance(drawn);
    // Either lookup failing ends the draw with nothing shown.
    if (!sk || !sk->Skeleton()) return;
    DrawSlots(sk->Skeleton(), colour, alpha);
    // The instance's drawBounds flag adds its collision outline over the slots.
    if (sk->drawBounds) DrawBounds(sk->Bounds());
    return;
  }
  // Without a posed instance, a fresh instance draws the first animation with no skin name.
  DrawSkeleton(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}
