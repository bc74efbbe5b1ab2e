// Sprites made while the game runs: image files of the save area or the
// program folder cut into a strip of frames, grabs of the screen or a
// surface, copies and merges. A run-time sprite owns its frame bitmaps,
// textures and page entries, so it draws and collides through the same paths
// as a sprite of the data image.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory.h"
#include "core/size_limits.h"
#include "core/threads.h"
#include "files/loadsave.h"
#include "gfx/bitmap32.h"
#include "gfx/gfx_error.h"
#include "gfx/image_decode.h"
#include "gfx/image_download.h"
#include "gfx/readback.h"
#include "gfx/sprite.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

bool IsAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The whole file, from the save area or else the program folder; null when
// neither has it.
char* ReadImageFile(const char* name, int32_t* size) {
  char* data = nullptr;
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, size, kMaxImageFileBytes);
  } else if (LoadSave_BundleFileExists(name)) {
    data = LoadSave_ReadBundleFile(name, size, kMaxImageFileBytes);
  }
  if (!data && *size < 0)
    Gfx_ReportError(false, "Sprite_Add: %.256s is larger than the largest image file (%d bytes)", name,
                    kMaxImageFileBytes);
  return data;
}

// Decoded pixels (taken) finished as the loader finishes an image and cut
// into `count` frames side by side (at least 1; columns left over are
// dropped); one frame is the whole image, not a copy. False, nothing kept,
// when a frame would be empty. Safe on any thread.
bool CutFrames(uint32_t* pixels, int32_t w, int32_t h, int32_t count, bool removeBackground, bool smooth,
               bool keepAlpha, std::vector<CBitmap32*>* frames) {
  count = count > 0 ? count : 1;
  const int32_t frameWidth = w / count;
  if (frameWidth <= 0 || h <= 0) {
    MemoryManager::Free(pixels);
    return false;
  }
  CBitmap32* whole = CBitmap32::FromDecoded(pixels, w, h, keepAlpha, removeBackground, smooth);
  if (!whole) return false;
  if (count == 1) {
    frames->push_back(whole);
    return true;
  }
  for (int32_t i = 0; i < count; ++i) frames->push_back(CBitmap32::FromPart(whole, frameWidth * i, 0, frameWidth, h));
  delete whole;
  return true;
}

// A new sprite from the named file, or null (with a console line when the
// file is there but holds no image we can read).
CSprite* LoadSprite(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    int32_t xorigin, int32_t yorigin) {
  const size_t length = std::strlen(name);
  if (length >= 5 && std::strcmp(name + length - 5, ".json") == 0 && g_SpriteSkeletonHooks.loadFromFile) {
    if (CSkeletonSprite* skeleton = g_SpriteSkeletonHooks.loadFromFile(name)) {
      CSprite* sprite = new CSprite;
      sprite->kind = kSpriteSkeleton;
      sprite->skeleton = skeleton;
      sprite->frameCount = SPRITE_SKELETON_FRAMES;
      return sprite;
    }
  }
  // The extension (from the last point, case as given) ".kws" names a
  // vector sprite file.
  const char* dot = std::strrchr(name, '.');
  if (dot && std::strcmp(dot, ".kws") == 0) {
    CSprite* sprite = new CSprite;
    std::string fault;
    if (sprite->LoadVectorFile(name, xorigin, yorigin, &fault)) return sprite;
    if (fault != "file not found") err_csol->Output("Failed to read vector sprite %s: %s\n", name, fault.c_str());
    delete sprite;
    return nullptr;
  }
  int32_t size = 0;
  char* data = ReadImageFile(name, &size);
  if (!data) return nullptr;
  CSprite* sprite = new CSprite;
  const bool ok = sprite->LoadFromData(reinterpret_cast<const uint8_t*>(data), uint32_t(size > 0 ? size : 0), frames,
                                       precise, removeBackground, smooth, xorigin, yorigin, !removeBackground);
  LoadSave_FreeBlock(data);
  if (ok) return sprite;
  err_csol->Output("Failed to decode data in Sprite_Add %s\n", name);
  delete sprite;
  return nullptr;
}

// A new frame-bitmap array of n entries holding the first `keep` of the old
// one; the old array is freed.
CBitmap32** GrowFrames(CBitmap32** old, int32_t keep, int32_t n) {
  auto** frames = static_cast<CBitmap32**>(
      MemoryManager::Alloc(sizeof(CBitmap32*) * size_t(n > 0 ? n : 1), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < keep && i < n; ++i) frames[i] = old[i];
  MemoryManager::Free(old);
  return frames;
}

// The frame made from a grabbed bitmap: its own alpha kept, or opaque with
// the background colour removed and the edges smoothed as asked.
CBitmap32* FrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  return keepAlpha ? CBitmap32::FromBitmapWithAlpha(bitmap, removeBackground, smooth)
                   : CBitmap32::FromBitmap(bitmap, removeBackground, smooth);
}

}  // namespace

void CSprite::Assign(const CSprite* source) {
  if (!source || source == this || source->kind != kSpriteBitmap) return;
  const char* keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  width = source->width;
  height = source->height;
  bboxLeft = source->bboxLeft;
  bboxTop = source->bboxTop;
  bboxRight = source->bboxRight;
  bboxBottom = source->bboxBottom;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  bboxMode = source->bboxMode;
  precise = source->precise;
  xOrigin = source->xOrigin;
  yOrigin = source->yOrigin;
  frameCount = source->frameCount;
  boundingRadius = source->boundingRadius;
  const bool dataEntries = source->HasDataPageEntries();
  if (dataEntries && frameCount > 0) {
    // The entries stay the data image's; the array pointing at them is ours.
    pageEntries = static_cast<TexturePageEntry**>(
        MemoryManager::Alloc(sizeof(TexturePageEntry*) * size_t(frameCount), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < frameCount; ++i) pageEntries[i] = source->pageEntries[i];
    ownsPageEntries = 0;
  }
  if (source->frameBitmapCount > 0) {
    frameBitmaps = GrowFrames(nullptr, 0, source->frameBitmapCount);
    for (int32_t i = 0; i < source->frameBitmapCount; ++i)
      frameBitmaps[i] = source->frameBitmaps[i] ? CBitmap32::FromCopy(source->frameBitmaps[i]) : new CBitmap32;
    frameBitmapCount = source->frameBitmapCount;
  }
  CreateTextures();
  if (!dataEntries) CreatePageEntries();
  ComputeMasks();
}

bool CSprite::GrabFramesFromPages() {
  if (kind != kSpriteBitmap || !pageEntries || frameCount <= 0) return false;
  for (int32_t i = 0; i < frameBitmapCount; ++i) delete frameBitmaps[i];
  frameBitmapCount = 0;
  frameBitmaps = GrowFrames(frameBitmaps, 0, frameCount);
  for (int32_t i = 0; i < frameCount; ++i) {
    const TexturePageEntry* e = pageEntries[i];
    NativeTexture* page = e ? Texture_Get(e->tpage) : nullptr;
    uint32_t* pixels = page && e->sourceW > 0 && e->sourceH > 0
                           ? Surface_GrabPixels(page, e->sourceX, e->sourceY, e->sourceW, e->sourceH)
                           : nullptr;
    if (!pixels) {
      // A frame that cannot be read leaves the sprite as it was.
      for (int32_t k = 0; k < frameBitmapCount; ++k) delete frameBitmaps[k];
      MemoryManager::Free(frameBitmaps);
      frameBitmaps = nullptr;
      frameBitmapCount = 0;
      return false;
    }
    // An entry stored smaller than its target is scaled by a whole ratio;
    // one stored larger is read at its own size.
    int32_t ratio = e->targetW / e->sourceW;
    if (ratio < 1) ratio = 1;
    const int32_t bw = e->boundW / ratio, bh = e->boundH / ratio;
    // Clear, not opaque black: the trimmed border reads as transparent.
    CBitmap32* frame = CBitmap32::FromColour(bw > 0 ? bw : 1, bh > 0 ? bh : 1, 0);
    if (frame->valid) std::fill(frame->pixels, frame->pixels + size_t(frame->width) * size_t(frame->height), 0u);
    const int32_t tx = e->targetX / ratio, ty = e->targetY / ratio;
    for (int32_t row = 0; row < e->sourceH; ++row) {
      if (ty + row < 0 || ty + row >= frame->height) continue;
      for (int32_t col = 0; col < e->sourceW; ++col) {
        if (tx + col < 0 || tx + col >= frame->width) continue;
        frame->pixels[size_t(ty + row) * size_t(frame->width) + size_t(tx + col)] =
            pixels[size_t(row) * size_t(e->sourceW) + size_t(col)];
      }
    }
    MemoryManager::Free(pixels);
    frameBitmaps[i] = frame;
    frameBitmapCount = i + 1;
  }
  return true;
}

void CSprite::CreateFromBitmap(IBitmap* bitmap, bool isPrecise, bool removeBackground, bool isSmooth, bool isPreload,
                               int32_t xorigin, int32_t yorigin, bool keepAlpha) {
  const char* keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  if (!bitmap) return;
  frameBitmaps = GrowFrames(nullptr, 0, 1);
  frameBitmaps[0] = FrameFromBitmap(bitmap, removeBackground, isSmooth, keepAlpha);
  frameBitmapCount = frameCount = 1;
  width = frameBitmaps[0]->GetWidth();
  height = frameBitmaps[0]->GetHeight();
  transparent = removeBackground;
  smooth = isSmooth;
  preload = isPreload;
  bboxMode = kBBoxAutomatic;
  precise = isPrecise;
  xOrigin = xorigin;
  yOrigin = yorigin;
  CreateTextures();
  CreatePageEntries();
  ComputeBoundingBox();
  ComputeMasks();
}

namespace {

// A data sprite's page entries given up for frame bitmaps of its own; false
// when its frames cannot be read back.
bool OwnFrames(CSprite* sprite) {
  if (!sprite->HasDataPageEntries()) return true;
  if (sprite->frameBitmapCount < sprite->frameCount && !sprite->GrabFramesFromPages()) return false;
  MemoryManager::Free(sprite->pageEntries);
  sprite->pageEntries = nullptr;
  return true;
}

// Textures, page entries, box and masks made again for changed frames.
void Rebuild(CSprite* sprite) {
  sprite->CreateTextures();
  sprite->CreatePageEntries();
  sprite->ComputeBoundingBox();
  sprite->ComputeMasks();
}

}  // namespace

bool CSprite::AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool isSmooth, bool keepAlpha) {
  if (!bitmap || kind != kSpriteBitmap) return false;
  if (frameCount <= 0) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
  // Every frame needs a bitmap once the textures are made again: the frames
  // of a data sprite are read back from its pages first.
  if (!OwnFrames(this)) return false;
  CBitmap32* frame = FrameFromBitmap(bitmap, removeBackground, isSmooth, keepAlpha);
  frame->Resize(width, height);
  frameBitmaps = GrowFrames(frameBitmaps, frameBitmapCount, frameBitmapCount + 1);
  frameBitmaps[frameBitmapCount++] = frame;
  frameCount = frameBitmapCount;
  Rebuild(this);
  return true;
}

void CSprite::Merge(const CSprite* source) {
  if (!source) return;
  if (frameCount <= 0) {
    width = source->width;
    height = source->height;
  }
  // Frames without bitmaps of their own are those of the data image.
  if (frameCount > 0 && frameBitmapCount < frameCount) {
    Gfx_ReportError(false, "sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->frameCount > 0 && source->frameBitmapCount < source->frameCount) {
    Gfx_ReportError(false, "sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  const int32_t added = source->frameBitmapCount;
  if (added <= 0) return;
  std::vector<CBitmap32*> copies;
  for (int32_t i = 0; i < added; ++i) {
    CBitmap32* copy = CBitmap32::FromCopy(source->frameBitmaps[i]);
    copy->Resize(width, height);
    copies.push_back(copy);
  }
  frameBitmaps = GrowFrames(frameBitmaps, frameBitmapCount, frameBitmapCount + added);
  for (CBitmap32* copy : copies) frameBitmaps[frameBitmapCount++] = copy;
  frameCount = frameBitmapCount;
  Rebuild(this);
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  if (!source || source->frameCount <= 0) return;
  if (HasDataPageEntries()) {
    Gfx_ReportError(false, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (source->HasDataPageEntries()) {
    Gfx_ReportError(false, "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  if (source->frameBitmapCount <= 0) return;
  for (int32_t i = 0; i < frameBitmapCount; ++i) {
    const int32_t from = i % source->frameCount;
    if (frameBitmaps[i] && from < source->frameBitmapCount) frameBitmaps[i]->SetAlphaFrom(source->frameBitmaps[from]);
  }
  CreateTextures();
  CreatePageEntries();
}

bool CSprite::LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool isPrecise,
                           bool removeBackground, bool isSmooth, int32_t xorigin, int32_t yorigin, bool keepAlpha) {
  Clear();
  if (!data || size == 0) return false;
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_DecodeOwned(data, size, kMaxImagePixels, false, &w, &h);
  if (!pixels) return false;
  std::vector<CBitmap32*> cut;
  if (!CutFrames(pixels, w, h, frames, removeBackground, isSmooth, keepAlpha, &cut)) {
    err_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  TakeFrames(&cut, isPrecise, removeBackground, isSmooth, xorigin, yorigin);
  return true;
}

void CSprite::TakeFrames(std::vector<CBitmap32*>* frames, bool isPrecise, bool removeBackground, bool isSmooth,
                         int32_t xorigin, int32_t yorigin, SpriteFrameMeasure* measured,
                         std::vector<TexturePixels>* laidOut) {
  Clear();
  const int32_t count = int32_t(frames->size());
  transparent = removeBackground;
  smooth = isSmooth;
  frameBitmaps = static_cast<CBitmap32**>(
      MemoryManager::Alloc(sizeof(CBitmap32*) * size_t(count > 0 ? count : 1), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) frameBitmaps[i] = (*frames)[size_t(i)];
  frames->clear();
  frameBitmapCount = frameCount = count;
  width = count > 0 ? frameBitmaps[0]->GetWidth() : 0;
  height = count > 0 ? frameBitmaps[0]->GetHeight() : 0;
  xOrigin = xorigin;
  yOrigin = yorigin;
  bboxMode = kBBoxAutomatic;
  preload = 1;
  precise = isPrecise;
  // The frames are kept once: their textures use their pixels (or, where
  // the device needs other sides, the layouts made with the frames).
  CreateTextures(true, laidOut);
  CreatePageEntries();
  if (measured && measured->boxed && transparent) {
    ComputeBoundingRadius();
    bboxLeft = measured->box[0];
    bboxTop = measured->box[1];
    bboxRight = measured->box[2];
    bboxBottom = measured->box[3];
  } else {
    ComputeBoundingBox();
  }
  if (measured && precise && transparent && int32_t(measured->masks.size()) == count && count > 0) AdoptMasks(measured);
  else ComputeMasks();
}

ImageDownloadHooks g_ImageDownloadHooks;

namespace {

SlotGenerations s_Generations;

SpriteDownloadRequest DownloadRequest(int32_t index, int32_t frames, bool precise, bool removeBackground, bool smooth,
                                      bool preload, int32_t xorigin, int32_t yorigin) {
  SpriteDownloadRequest r;
  r.index = index;
  r.frames = frames;
  r.xOrigin = xorigin;
  r.yOrigin = yorigin;
  r.flags = (precise ? kSpriteDownloadPrecise : 0u) | (removeBackground ? kSpriteDownloadRemoveBackground : 0u) |
            (smooth ? kSpriteDownloadSmooth : 0u) | (preload ? kSpriteDownloadPreload : 0u);
  return r;
}

}  // namespace

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin) {
  if (!name) return -1;
  if (IsAddress(name)) {
    if (!g_ImageDownloadHooks.sprite) return -1;
    const int32_t index = Sprite_Append(new CSprite);
    SpriteDownloadRequest r = DownloadRequest(index, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
    r.generation = s_Generations.Next(index);
    g_ImageDownloadHooks.sprite(name, r);
    return index;
  }
  CSprite* sprite = LoadSprite(name, frames, precise, removeBackground, smooth, xorigin, yorigin);
  return sprite ? Sprite_Append(sprite) : -1;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin) {
  if (index < 0 || index >= Sprite_Count() || !name) return false;
  if (IsAddress(name)) {
    // The slot changes only when the image arrives: until then it draws
    // as it did (an empty slot becomes an empty sprite).
    if (!g_ImageDownloadHooks.sprite) return false;
    if (!Sprite_Data(index)) Sprite_SetSlot(index, new CSprite);
    SpriteDownloadRequest r = DownloadRequest(index, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
    r.generation = s_Generations.Next(index);
    g_ImageDownloadHooks.sprite(name, r);
    return false;
  }
  CSprite* sprite = LoadSprite(name, frames, precise, removeBackground, smooth, xorigin, yorigin);
  if (!sprite) return false;
  // A download still on its way for the slot is older than this.
  s_Generations.Next(index);
  Sprite_SetSlot(index, sprite);
  return true;
}

namespace {

// The bytes of prepared images no slot has taken yet, shared by every
// download's worker.
struct DownloadBytes {
  std::mutex lock;
  std::condition_variable_any freed;
  int64_t limit = kMaxDownloadedImageBytes;
  int64_t held = 0;
  int32_t waiting = 0;
};
DownloadBytes& Downloads() {
  static DownloadBytes* d = new DownloadBytes;  // workers may outlive statics
  return *d;
}

// Waits until the image's bytes fit beside those held; false, nothing
// held, when the runner stops first (the images ahead of it may never be
// taken then).
bool HoldDownloadBytes(DownloadedImage* image, int64_t bytes) {
  DownloadBytes& d = Downloads();
  std::unique_lock<std::mutex> hold(d.lock);
  ++d.waiting;
  const bool fits = Workers_Wait(d.freed, hold, [&] { return d.held == 0 || d.held + bytes <= d.limit; });
  --d.waiting;
  if (!fits) return false;
  d.held += bytes;
  image->heldBytes += bytes;
  return true;
}

// Gives back part of what the image holds (a strip cut into its frames).
void GiveBackDownloadBytes(DownloadedImage* image, int64_t bytes) {
  if (bytes <= 0) return;
  DownloadBytes& d = Downloads();
  std::lock_guard<std::mutex> hold(d.lock);
  d.held -= bytes;
  image->heldBytes -= bytes;
  d.freed.notify_all();
}

}  // namespace

void Image_ReleaseDownloadBytes(DownloadedImage* image) {
  if (image->heldBytes == 0) return;
  DownloadBytes& d = Downloads();
  std::lock_guard<std::mutex> hold(d.lock);
  d.held -= image->heldBytes;
  image->heldBytes = 0;
  d.freed.notify_all();
}

void Image_SetDownloadBytesLimit(int64_t bytes) {
  DownloadBytes& d = Downloads();
  std::lock_guard<std::mutex> hold(d.lock);
  d.limit = bytes;
  d.freed.notify_all();
}

int64_t Image_DownloadBytesHeld() {
  DownloadBytes& d = Downloads();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.held;
}

int32_t Image_DownloadsWaiting() {
  DownloadBytes& d = Downloads();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.waiting;
}

int64_t Image_DownloadBytes(int64_t w, int64_t h, int32_t frames, const TextureSides& sides) {
  frames = frames > 0 ? frames : 1;
  const int64_t frameWidth = w / frames;
  if (w <= 0 || h <= 0 || frameWidth <= 0 || frameWidth > kMaxImageSide || h > kMaxImageSide) return w * h * 4;
  const int64_t padded = int64_t(NativeTexture_RoundSideBy(int32_t(frameWidth), sides)) *
                         NativeTexture_RoundSideBy(int32_t(h), sides) * 4;
  const bool pads = padded != frameWidth * h * 4;
  return w * h * 4 + (pads ? padded * frames : 0);
}

DownloadedImage::~DownloadedImage() {
  for (CBitmap32* b : frames) delete b;
  Image_ReleaseDownloadBytes(this);
}

void Image_ReportDownloadFailure(const DownloadedImage& image, const char* url, const char* caller,
                                 const char* undecodable) {
  if (!url) url = "";
  if (image.failure == DownloadedImage::kTooLarge) {
    err_csol->Output("%s: the image at %s is %lld x %lld pixels, more than an image from an address may have (%lld)\n",
                     caller, url, static_cast<long long>(image.width), static_cast<long long>(image.height),
                     static_cast<long long>(kMaxAddressImagePixels));
    return;
  }
  err_csol->Output("%s %s\n", undecodable, url);
}

void Image_PrepareDownload(const uint8_t* data, uint32_t size, int32_t frames, bool removeBackground, bool smooth,
                           bool keepAlpha, DownloadedImage* out) {
  out->failure = DownloadedImage::kUndecodable;
  if (!data || size == 0) return;
  // The header first: a server that names a vast image gets no decoder
  // memory at all.
  // (Sides of up to 32 bits each: their product is not formed.)
  if (Image_ReadSize(data, size, &out->width, &out->height) &&
      (out->width <= 0 || out->height <= 0 || out->width > kMaxAddressImagePixels / out->height)) {
    if (out->width > 0 && out->height > 0) out->failure = DownloadedImage::kTooLarge;
    return;
  }
  // What the image will hold, before any of it is made: past the shared
  // limit this worker waits for the images ahead of it to be taken.
  // A strip of several frames is held whole beside its frames while it is
  // cut: counted too, until the cut is done.
  const auto strip = [frames](int64_t w, int64_t h) -> int64_t { return frames > 1 ? w * h * 4 : 0; };
  const bool sized = out->width > 0 && out->height > 0;
  if (sized && !HoldDownloadBytes(out, Image_DownloadBytes(out->width, out->height, frames, out->sides) +
                                           strip(out->width, out->height)))
    return;
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_DecodeOwned(data, size, kMaxAddressImagePixels, true, &w, &h);
  if (!pixels) {
    // Nothing was made: nothing stays held for it until a step.
    Image_ReleaseDownloadBytes(out);
    return;
  }
  // A header that said other sides than the image has: held as it is.
  if (!sized || w != out->width || h != out->height) {
    Image_ReleaseDownloadBytes(out);
    if (!HoldDownloadBytes(out, Image_DownloadBytes(w, h, frames, out->sides) + strip(w, h))) {
      MemoryManager::Free(pixels);
      return;
    }
  }
  const bool cut = CutFrames(pixels, w, h, frames, removeBackground, smooth, keepAlpha, &out->frames);
  GiveBackDownloadBytes(out, strip(w, h));
  if (!cut) {
    Image_ReleaseDownloadBytes(out);
    return;
  }
  out->failure = DownloadedImage::kReady;
  // A frame whose sides the device rounds gets its padded copy here, so the
  // step makes its texture without touching a pixel.
  out->laidOut.clear();
  out->laidOut.resize(out->frames.size());
  for (size_t i = 0; i < out->frames.size(); ++i) {
    const CBitmap32* f = out->frames[i];
    if (NativeTexture_NeedsLayout(f->pixels, f->width, f->height, out->sides))
      NativeTexture_LayOut(f->pixels, f->width, f->height, out->sides, &out->laidOut[i]);
  }
}

void Sprite_PrepareDownload(const SpriteDownloadRequest& r, const uint8_t* data, uint32_t size, DownloadedImage* out) {
  const bool removeBackground = r.flags & kSpriteDownloadRemoveBackground;
  Image_PrepareDownload(data, size, r.frames, removeBackground, r.flags & kSpriteDownloadSmooth, !removeBackground, out);
  // The box and masks too, so the step only hands the frames over.
  if (out->failure == DownloadedImage::kReady)
    CSprite::MeasureFrames(out->frames, r.flags & kSpriteDownloadPrecise, removeBackground, &out->measure);
}

bool Sprite_FillFromDownload(const SpriteDownloadRequest& r, DownloadedImage* image, const char* url) {
  // An older request that landed late, or a slot emptied meanwhile: the
  // slot stays as it is.
  if (!Sprite_Data(r.index) || !s_Generations.IsLatest(r.index, r.generation)) return false;
  if (image->failure != DownloadedImage::kReady) {
    Image_ReportDownloadFailure(*image, url, "Sprite_Add", "Failed to decode data in Sprite_Add");
    return false;
  }
  // The image the slot held before (frames, padded copies, masks: up to
  // hundreds of megabytes) is given back off the step.
  LateFrees late;
  CSprite* sprite = new CSprite;
  sprite->TakeFrames(&image->frames, r.flags & kSpriteDownloadPrecise, r.flags & kSpriteDownloadRemoveBackground,
                     r.flags & kSpriteDownloadSmooth, r.xOrigin, r.yOrigin, &image->measure, &image->laidOut);
  Sprite_SetSlot(r.index, sprite);
  // The slot holds them now, not the downloads.
  Image_ReleaseDownloadBytes(image);
  return true;
}

int32_t Sprite_AddNew() { return Sprite_Append(new CSprite); }

int32_t Sprite_Duplicate(int32_t index) {
  const CSprite* source = Sprite_Data(index);
  if (!source) return -1;
  CSprite* copy = new CSprite;
  const int32_t n = Sprite_Append(copy);
  copy->Assign(source);
  if (copy->frameBitmapCount == 0 && copy->HasDataPageEntries() && copy->GrabFramesFromPages()) {
    // The copy draws its own textures from now on, each entry scaled back by
    // the whole ratio its data entry was stored at.
    std::vector<TexturePageEntry> old;
    for (int32_t i = 0; i < copy->frameCount; ++i)
      old.push_back(copy->pageEntries[i] ? *copy->pageEntries[i] : TexturePageEntry{});
    MemoryManager::Free(copy->pageEntries);
    copy->pageEntries = nullptr;
    copy->CreateTextures();
    copy->CreatePageEntries();
    for (int32_t i = 0; i < copy->ownedPageEntryCount && size_t(i) < old.size(); ++i) {
      int32_t ratio = old[size_t(i)].sourceW > 0 ? old[size_t(i)].targetW / old[size_t(i)].sourceW : 1;
      if (ratio < 1) ratio = 1;
      TexturePageEntry* e = copy->pageEntries[i];
      e->targetW = int16_t(e->targetW * ratio);
      e->targetH = int16_t(e->targetH * ratio);
      e->boundW = e->targetW;
      e->boundH = e->targetH;
    }
    // The data image's stored masks are not copied: the copy's are made from
    // the frames read back, so it collides as the original does.
    copy->ComputeMasks();
  }
  return n;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Sprite_Count() || !Sprite_Exists(source)) return false;
  if (destination == source) return true;
  CSprite* target = Sprite_Data(destination);
  if (!target) {
    target = new CSprite;
    Sprite_SetSlot(destination, target);
  }
  target->Assign(Sprite_Data(source));
  Sprite_SetSlot(destination, target);
  return true;
}
