/*
 * Holds the game's sprites: each CSprite keeps its frames either as page entries in the data image
 * or as its own frame bitmaps with textures and page entries it made. Skeleton and vector sprites
 * go to hooks and vector data. A module table keeps the sprites, their names and a map from name
 * to index, with slot positions in step. Sprite_LoadChecked fills the table from chunk offsets
 * through LoadFromChunk. Sprite_InitTextures must create textures before page entries, because the
 * entries record the texture ids.
 */
#include "gfx/sprite.h"

#include "core/memory.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// s_Sprites and s_Names are always the same length and are indexed alike. A slot may be null after
// a delete or a zero offset. Names are MemoryManager copies, and s_NameMap keys on copies of their
// text.
std::vector<CSprite*> s_Sprites;
std::vector<char*> s_Names;
std::unordered_map<std::string, int32_t> s_NameMap;

// Reads little-endian regardless of host order: bytes 01 00 00 00 give 1.
int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The terminator is copied too. The caller frees the copy with MemoryManager::Free.
char* CopyName(const char* name) {
  const size_t n = std::strlen(name);
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, name, n + 1);
  return copy;
}

}  // namespace

// Optional callbacks for skeleton data. Without loadFromChunk, a skeleton sprite loads with no
// frames.
SpriteSkeletonHooks g_SpriteSkeletonHooks;
CInstance* g_SpriteDrawInstance = nullptr;

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Skeleton, vector and page entries go first. Owned entries are unregistered and freed one by one;
// image entries are not, since only their array belongs to the sprite.
void CSprite::Clear() {
  if (skeleton && g_SpriteSkeletonHooks.free) g_SpriteSkeletonHooks.free(skeleton);
  skeleton = nullptr;
  FreeVector();
  if (ownsPageEntries && pageEntries) {
    for (int32_t i = 0; i < ownedPageEntryCount; ++i) {
      TexturePage_ForgetHandle(pageEntries[i]);
      MemoryManager::Free(pageEntries[i]);
    }
    ownsPageEntries = 0;
    ownedPageEntryCount = 0;
    MemoryManager::Free(pageEntries);
  } else if (pageEntries) {
    MemoryManager::Free(pageEntries);  // the array is ours; the entries live in the data image
  }
  pageEntries = nullptr;
  // The textures first: they may be drawn from the frames' own pixels.
  for (int32_t i = 0; i < textureCount; ++i)
    if (textures[i] >= 0) {
      Texture_Free(textures[i]);
      textures[i] = -1;
    }
  MemoryManager::Free(textures);
  textures = nullptr;
  textureCount = 0;
  for (int32_t i = 0; i < frameBitmapCount; ++i) delete frameBitmaps[i];
  MemoryManager::Free(frameBitmaps);
  frameBitmaps = nullptr;
  frameBitmapCount = 0;
  frameCount = 0;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  // Defaults: a 1×1 transparent, preloaded, precise sprite with an automatic box.
  width = height = 1;
  transparent = 1;
  smooth = 0;
  preload = 1;
  bboxMode = kBBoxAutomatic;
  precise = 1;
  xOrigin = yOrigin = 0;
  FreeMasks();
  name = nullptr;
  index = 0;
  kind = kSpriteBitmap;
}

// The radius is the distance from the origin to the farthest corner, rounded up. A 32×32 sprite
// with origin 16,16 has corners 22.63 away, giving 23.
void CSprite::ComputeBoundingRadius() {
  const float ox = float(xOrigin), oy = float(yOrigin), w = float(width), h = float(height);
  const float d[4] = {std::sqrt(ox * ox + oy * oy), std::sqrt((w - ox) * (w - ox) + oy * oy),
                      std::sqrt(ox * ox + (h - oy) * (h - oy)), std::sqrt((w - ox) * (w - ox) + (h - oy) * (h - oy))};
  // Forged sizes can put a corner beyond any int: the radius saturates.
  double r = 0;
  for (float v : d) r = std::max(r, double(std::ceil(v)));
  boundingRadius = r < double(INT32_MAX) ? int32_t(r) : INT32_MAX;
}

// Layout: the word at 0 is the name offset, read by Sprite_LoadChecked. Width, height and the box
// follow, stored as left, right, bottom, top. Then come the flags, origin and frame count at 56.
bool CSprite::LoadFromChunk(uint8_t* image, uint32_t offset, bool newFormat, uint32_t end) {
  Clear();
  const uint8_t* p = image + offset;
  width = ReadI32(p + 4);
  height = ReadI32(p + 8);
  bboxLeft = ReadI32(p + 12);
  bboxRight = ReadI32(p + 16);
  bboxBottom = ReadI32(p + 20);
  bboxTop = ReadI32(p + 24);
  transparent = ReadI32(p + 28) != 0;
  smooth = ReadI32(p + 32) != 0;
  preload = ReadI32(p + 36) != 0;
  bboxMode = ReadI32(p + 40);
  precise = ReadI32(p + 44) != 0;
  xOrigin = ReadI32(p + 48);
  yOrigin = ReadI32(p + 52);
  frameCount = ReadI32(p + 56);
  uint32_t at = 60;
  // A frame count of -1 marks the extended header. The kind is at 64, and the new format adds a
  // raw float speed and a speed type, so the frame list starts later.
  if (frameCount == -1) {
    kind = ReadI32(p + 64);
    at = 68;
    if (newFormat) {
      std::memcpy(&playbackSpeed, p + 68, 4);
      speedType = ReadI32(p + 72);
      at = 76;
    }
    frameCount = 0;
  }
  if (kind == kSpriteSkeleton && g_SpriteSkeletonHooks.loadFromChunk) {
    frameCount = 0;
    skeleton = g_SpriteSkeletonHooks.loadFromChunk(p + at);
    if (skeleton) frameCount = SPRITE_SKELETON_FRAMES;
    ComputeBoundingRadius();
    return true;
  }
  if (kind == kSpriteVector) {
    // Version word, then (version 8 and later) the fills' page entries; the
    // vector data run to the end of the chunk at most.
    frameCount = 0;
    const uint32_t version = uint32_t(ReadI32(p + at));
    at += 4;
    if (version >= 8) {
      const int32_t n = ReadI32(p + at);
      at += 4;
      if (n > 0) {
        vectorPageEntries = static_cast<TexturePageEntry**>(
            MemoryManager::Alloc(sizeof(TexturePageEntry*) * size_t(n), __FILE__, __LINE__, true));
        vectorPageEntryCount = n;
        for (int32_t i = 0; i < n; ++i, at += 4) {
          const uint32_t e = uint32_t(ReadI32(p + at));
          // A zero offset leaves a null entry. Any other offset points into the image.
          vectorPageEntries[i] = e ? reinterpret_cast<TexturePageEntry*>(image + e) : nullptr;
        }
      }
    }
    vectorFromImage = 1;
    // The sum is 64-bit so offset plus header cannot wrap. A start past end loads no vector data,
    // and the fault text is dropped.
    const uint64_t from = uint64_t(offset) + at;
    std::string fault;
    if (from <= end) LoadVectorData(image + from, end - from, xOrigin, yOrigin, &fault);
    return true;
  }
  if (kind != kSpriteBitmap) {
    frameCount = 0;
    return true;
  }
  // In the new format a zero header count means the real count follows as its own word.
  if (newFormat && frameCount == 0) {
    frameCount = ReadI32(p + at);
    at += 4;
  }
  if (frameCount > 0) {
    // The array belongs to the sprite, but the entries stay in the image, so ownsPageEntries stays
    // 0.
    pageEntries = static_cast<TexturePageEntry**>(
        MemoryManager::Alloc(sizeof(TexturePageEntry*) * size_t(frameCount), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < frameCount; ++i, at += 4) {
      const uint32_t e = uint32_t(ReadI32(p + at));
      pageEntries[i] = e ? reinterpret_cast<TexturePageEntry*>(image + e) : nullptr;
    }
  }
  // Masks stay in the image as a pointer. oneMaskPerFrame holds when the counts agree, for example
  // 3 masks for 3 frames.
  storedMaskCount = ReadI32(p + at);
  at += 4;
  if (storedMaskCount > 0) {
    storedMasks = p + at;
    oneMaskPerFrame = storedMaskCount == frameCount;
  } else {
    storedMasks = nullptr;
  }
  ComputeBoundingRadius();
  return true;
}

void CSprite::ComputeBoundingBox() {
  ComputeBoundingRadius();
  if (bboxMode == kBBoxManual) return;
  // A full or opaque sprite covers its whole area: 32×16 gives 0,0,31,15.
  if (bboxMode == kBBoxFull || !transparent) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    return;
  }
  if (frameCount <= 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  if (kind == kSpriteVector) {
    if (vector) VectorBounds(vector->bounds, &bboxLeft, &bboxTop, &bboxRight, &bboxBottom);
    return;
  }
  if (kind != kSpriteBitmap) return;
  // Sprites of the data image have no bitmaps to measure: the box the image
  // gives is kept.
  if (frameBitmapCount == 0) return;
  int32_t box[4];
  Sprite_FramesBox(frameBitmaps, frameBitmapCount, width, height, box);
  bboxLeft = box[0];
  bboxTop = box[1];
  bboxRight = box[2];
  bboxBottom = box[3];
}

// The box starts inverted and shrinks toward each frame's box. With no usable frame a 32×32 sprite
// gets 31,31,0,0. An empty frame box (left past right) is skipped. Each box array from
// GetBoundingBox is freed here.
void Sprite_FramesBox(CBitmap32* const* frames, int32_t count, int32_t width, int32_t height, int32_t out[4]) {
  int32_t l = width - 1, t = height - 1, r = 0, b = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!frames[i] || !frames[i]->valid) continue;
    int32_t* box = frames[i]->GetBoundingBox();
    if (box[0] <= box[2] && box[1] <= box[3]) {
      l = std::min(l, box[0]);
      t = std::min(t, box[1]);
      r = std::max(r, box[2]);
      b = std::max(b, box[3]);
    }
    MemoryManager::Free(box);
  }
  out[0] = l;
  out[1] = t;
  out[2] = r;
  out[3] = b;
}

void CSprite::SetBBox(const int32_t box[4]) {
  if (bboxMode != kBBoxManual) return;
  bboxLeft = box[0];
  bboxTop = box[1];
  bboxRight = box[2];
  bboxBottom = box[3];
}

void CSprite::SetBBoxMode(int32_t mode) {
  // The unsigned cast turns negatives away, so only modes 0 to 2 are taken. Setting the same mode
  // again skips the recompute.
  if (uint32_t(mode) > 2 || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

// Wraps in both directions: with 4 frames, frame -1 gives 3 and frame 9 gives 1.
int32_t CSprite::FrameIndex(int32_t frame) const {
  if (frameCount <= 0) return -1;
  int32_t i = frame % frameCount;
  return i < 0 ? i + frameCount : i;
}

int32_t CSprite::GetTexture(int32_t frame) {
  if (kind == kSpriteVector || frameCount < 1) return -1;
  const int32_t i = FrameIndex(frame);
  // Image sprites get their texture through the page registry. Made sprites use their own texture
  // ids.
  if (pageEntries && !ownsPageEntries) return TexturePage_Handle(pageEntries[i]);
  return textures && i < textureCount ? textures[i] : -1;
}

// The array stays allocated and each id becomes -1, so CreateTextures or Clear can run afterwards.
void CSprite::FreeTextures() {
  for (int32_t i = 0; i < textureCount; ++i)
    if (textures[i] >= 0) {
      Texture_Free(textures[i]);
      textures[i] = -1;
    }
}

// Image sprites make no textures. The array has at least one slot even with no frames, so textures
// is non-null after the call.
void CSprite::CreateTextures(bool shareFrames, std::vector<TexturePixels>* laidOut) {
  FreeTextures();
  if (pageEntries && !ownsPageEntries) return;
  MemoryManager::Free(textures);
  textureCount = frameBitmapCount;
  textures = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * size_t(std::max(textureCount, 1)), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < frameBitmapCount; ++i) {
    TexturePixels* layout = laidOut && size_t(i) < laidOut->size() ? &(*laidOut)[size_t(i)] : nullptr;
    textures[i] = shareFrames ? Texture_CreateOverBitmap32(frameBitmaps[i], layout)
                              : Texture_CreateFromBitmap32(frameBitmaps[i]);
    if (preload) Texture_Preload(textures[i]);
  }
}

// Owned entries are rebuilt from scratch, one per frame bitmap. Sizes are cut to int16, and tpage
// takes the low 16 bits of the frame's texture id, or -1 without one. Both are why this must
// follow CreateTextures.
void CSprite::CreatePageEntries() {
  if (pageEntries && !ownsPageEntries) return;
  if (ownsPageEntries && pageEntries) {
    for (int32_t i = 0; i < ownedPageEntryCount; ++i) {
      TexturePage_ForgetHandle(pageEntries[i]);
      MemoryManager::Free(pageEntries[i]);
    }
    MemoryManager::Free(pageEntries);
    pageEntries = nullptr;
  }
  if (frameBitmapCount <= 0) return;
  pageEntries = static_cast<TexturePageEntry**>(
      MemoryManager::Alloc(sizeof(TexturePageEntry*) * size_t(frameBitmapCount), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < frameBitmapCount; ++i) {
    TexturePageEntry* e = static_cast<TexturePageEntry*>(MemoryManager::Alloc(sizeof(TexturePageEntry), __FILE__, __LINE__, true));
    const int16_t w = int16_t(frameBitmaps[i]->GetWidth()), h = int16_t(frameBitmaps[i]->GetHeight());
    e->sourceW = e->targetW = e->boundW = w;
    e->sourceH = e->targetH = e->boundH = h;
    e->tpage = int16_t(textures && i < textureCount ? textures[i] & 0xFFFF : -1);
    pageEntries[i] = e;
  }
  ownsPageEntries = 1;
  ownedPageEntryCount = frameBitmapCount;
}

// Always returns a fresh four-int array that the caller frees with MemoryManager::Free. A page
// entry's right and bottom are target plus source size, while the bitmap fallback hands over the
// bitmap's own array.
int32_t* CSprite::GetFrameBBox(int32_t frame) {
  int32_t* box = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t) * 4, __FILE__, __LINE__, true));
  if (frame < 0 || frame >= frameCount) return box;
  if (kind == kSpriteVector) {
    if (vector && size_t(frame) < vector->frames.size())
      VectorBounds(vector->frames[size_t(frame)].bounds, &box[0], &box[1], &box[2], &box[3]);
    return box;
  }
  if (pageEntries && pageEntries[frame]) {
    const TexturePageEntry* e = pageEntries[frame];
    box[0] = e->targetX;
    box[1] = e->targetY;
    box[2] = e->targetX + e->sourceW;
    box[3] = e->targetY + e->sourceH;
    return box;
  }
  if (frame < frameBitmapCount && frameBitmaps[frame]) {
    MemoryManager::Free(box);
    return frameBitmaps[frame]->GetBoundingBox();
  }
  return box;
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) {
  if (frame < 0 || frame >= frameCount || frame >= frameBitmapCount || kind != kSpriteBitmap || !frameBitmaps[frame])
    return nullptr;
  return frameBitmaps[frame]->ToTBitmap();
}

// Wraps a into [0, b): a = -1, b = 4 gives q = -0.25, floor -1, so 0.75 × 4 = 3. For b of zero or
// less, a comes back unchanged.
float FloatWrap(float a, float b) {
  if (b <= 0.0f) return a;
  const float q = a / b;
  return (q - std::floor(q)) * b;
}

// Names and the name map are left alone; Sprite_Init and Sprite_Free clear them.
void Sprite_DeleteAll() {
  for (CSprite* s : s_Sprites) delete s;
  s_Sprites.clear();
}

void Sprite_Init() {
  Sprite_DeleteAll();
  for (char* n : s_Names) MemoryManager::Free(n);
  s_Names.clear();
  s_NameMap.clear();
}

void Sprite_Free() {
  for (char*& n : s_Names) {
    MemoryManager::Free(n);
    n = nullptr;
  }
  s_Names.clear();
  s_NameMap.clear();
  // Textures are released before the sprites are deleted; Clear then finds every id already -1.
  for (CSprite* s : s_Sprites)
    if (s) s->FreeTextures();
  Sprite_DeleteAll();
}

void Sprite_InitTextures() {
  for (CSprite* s : s_Sprites)
    if (s) {
      s->CreateTextures();
      s->CreatePageEntries();
    }
}

void Sprite_Shutdown() {}

int32_t Sprite_Count() { return int32_t(s_Sprites.size()); }

// A deleted or empty slot counts as missing, and Sprite_Data returns null for it as well.
bool Sprite_Exists(int32_t index) { return index >= 0 && index < Sprite_Count() && s_Sprites[size_t(index)]; }

CSprite* Sprite_Data(int32_t index) { return index >= 0 && index < Sprite_Count() ? s_Sprites[size_t(index)] : nullptr; }

const char* Sprite_Name(int32_t index) {
  return Sprite_Exists(index) && s_Names[size_t(index)] ? s_Names[size_t(index)] : "<undefined>";
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  // Deleted sprites are absent, since Sprite_Delete erases their entry.
  auto it = s_NameMap.find(name);
  return it == s_NameMap.end() ? -1 : it->second;
}

int32_t Sprite_Append(CSprite* sprite) {
  const int32_t index = Sprite_Count();
  // Both vectors grow together, and the null placeholders let Sprite_SetSlot fill the new slot
  // like any other.
  s_Sprites.push_back(nullptr);
  s_Names.push_back(nullptr);
  Sprite_SetSlot(index, sprite);
  return index;
}

// Any previous sprite in the slot is deleted unless it is the same one. The sprite must be
// non-null. A slot keeps its existing name; otherwise it gets "__newsprite" and its index, for
// example "__newsprite7".
void Sprite_SetSlot(int32_t index, CSprite* sprite) {
  if (index < 0 || index >= Sprite_Count()) return;
  const size_t i = size_t(index);
  if (s_Sprites[i] != sprite) delete s_Sprites[i];
  s_Sprites[i] = sprite;
  if (!s_Names[i]) {
    const std::string n = "__newsprite" + std::to_string(index);
    s_Names[i] = CopyName(n.c_str());
    s_NameMap[n] = index;
  }
  sprite->index = index;
  sprite->name = s_Names[i];
}

// The slot stays, as null, so other sprites keep their indexes. The map entry is erased only when
// it points here, since a duplicate name may map to another index.
bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  const size_t i = size_t(index);
  delete s_Sprites[i];
  s_Sprites[i] = nullptr;
  if (char* n = s_Names[i]) {
    auto it = s_NameMap.find(n);
    if (it != s_NameMap.end() && it->second == index) s_NameMap.erase(it);
    MemoryManager::Free(n);
    s_Names[i] = nullptr;
  }
  return true;
}

// The table side of the chunk reader; the checks are in chunk_sprt.cpp.
void Sprite_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, bool newFormat, uint32_t end) {
  // Frees every earlier sprite and name before the new table is built.
  Sprite_Init();
  s_Sprites.assign(offsets.size(), nullptr);
  s_Names.assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    // A zero offset leaves an empty slot at that index.
    if (!offsets[i]) continue;
    CSprite* s = new CSprite;
    s->LoadFromChunk(image, offsets[i], newFormat, end);
    // The name offset is the chunk's first word; zero gives an empty name.
    const uint32_t nameOffset = uint32_t(ReadI32(image + offsets[i]));
    char* n = CopyName(nameOffset ? reinterpret_cast<const char*>(image + nameOffset) : "");
    // With duplicate names, the later index overwrites the map entry, so Sprite_Find returns the
    // last one.
    s_NameMap[n] = int32_t(i);
    s_Sprites[i] = s;
    s_Names[i] = n;
    s->index = int32_t(i);
    s->name = n;
  }
}
