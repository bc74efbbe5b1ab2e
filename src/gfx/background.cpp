/*
 * Manages backgrounds. Each is either a region of a texture page, shared from the chunk image, or
 * its own 32-bit bitmap with a texture made over it and an owned page entry covering it. Most load
 * paths (chunk records, PNG/JPEG/GIF bytes, files, colours, gradients, downloads) run Clear and
 * then build a bitmap, a texture and a page entry. Drawing goes through the page entry when there
 * is one and through the texture id otherwise. A file-level table keeps backgrounds and their
 * names in parallel vectors by index, with deleted slots left null. Per-slot generations drop a
 * download that finishes after a newer load of its slot. Background_PrepareDownload decodes off
 * the step, and Background_FillFromDownload installs the result later.
 */
#include "gfx/background.h"

#include "core/console.h"
#include "core/memory.h"
#include "files/loadsave.h"
#include "gfx/bitmap32.h"
#include "gfx/image_decode.h"
#include "gfx/image_download.h"
#include "gfx/readback.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Indexed by background number. A null slot is a deleted or never-filled background, and the
// vector's size is the count, which Delete never shrinks.
std::vector<CBackground*> s_Backgrounds;
// Names for the same indices, made by CopyName and freed with MemoryManager::Free; null beside a
// deleted slot.
std::vector<char*> s_Names;
// One counter per slot. Each load from an address, and each file Replace, takes the next value,
// and a finished download is installed only while its value is still the latest.
SlotGenerations s_Generations;

constexpr float kDegToRadBg = 3.1415927f / 180.0f;

// Copies a NUL-terminated string, terminator included, into memory that must go back through
// MemoryManager::Free.
char* CopyName(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

CBackground::~CBackground() { Clear(); }

// Returns the background to its empty state. A page entry is deleted only when owned, since shared
// entries point into the chunk image.
void CBackground::Clear() {
  // The texture first: it may be drawn from the bitmap's own pixels.
  FreeTexture();
  delete bitmap;
  bitmap = nullptr;
  width = height = 0;
  transparent = smooth = preload = 0;
  if (ownsEntry && entry) {
    TexturePage_ForgetHandle(entry);
    delete entry;
  }
  entry = nullptr;
  ownsEntry = 0;
  tileWidth = tileHeight = borderX = borderY = columns = framesPerTile = tileCount = 0;
  frameTime = 0;
  frameTable = nullptr;
}

// A textureId of -1 means no texture; it stays -1 afterwards, so a second call frees nothing.
void CBackground::FreeTexture() {
  if (textureId >= 0) Texture_Free(textureId);
  textureId = -1;
}

// Reads a record of 32-bit words: words 1 to 3 are the flags. The tile fields in 6 to 12 and a
// 64-bit frame time (low word in 14, high in 15) are read only from new-format records whose word
// 5 is at least 2. The page entry stays shared (ownsEntry is 0 after Clear), and width and height
// come from its bound size.
bool CBackground::LoadFromChunk(const uint32_t* record, TexturePageEntry* pageEntry, bool newFormat) {
  Clear();
  entry = pageEntry;
  width = entry ? entry->boundW : 0;
  height = entry ? entry->boundH : 0;
  transparent = record[1] != 0;
  smooth = record[2] != 0;
  preload = record[3] != 0;
  if (newFormat && record[5] >= 2) {
    tileWidth = int32_t(record[6]);
    tileHeight = int32_t(record[7]);
    borderX = int32_t(record[8]);
    borderY = int32_t(record[9]);
    columns = int32_t(record[10]);
    framesPerTile = int32_t(record[11]);
    tileCount = int32_t(record[12]);
    frameTime = int64_t(uint64_t(record[14]) | uint64_t(record[15]) << 32);
    // Points just past the 16 words given; Background_LoadChecked repoints it into the image
    // because it passes a local copy.
    frameTable = record + 16;
  }
  return true;
}

// A page entry's handle takes precedence; the bare texture id is used only when there is no entry.
int32_t CBackground::GetTexture() const { return entry ? TexturePage_Handle(entry) : textureId; }

// Rebuilds the texture from the bitmap, replacing any earlier one; only a preload value of exactly
// 1 loads it at once.
void CBackground::CreateTexture() {
  FreeTexture();
  textureId = Texture_CreateFromBitmap32(bitmap);
  if (preload == 1) Texture_Preload(textureId);
}

// A shared chunk entry is left in place, so the background keeps drawing from its page. Otherwise
// any owned entry is replaced by a new owned one built from the bitmap's size (0 by 0 without a
// bitmap) and the texture id narrowed to 16 bits.
void CBackground::CreatePageEntry() {
  if (entry && !ownsEntry) return;
  if (ownsEntry && entry) {
    TexturePage_ForgetHandle(entry);
    delete entry;
  }
  const int16_t w = int16_t(bitmap ? bitmap->GetWidth() : 0), h = int16_t(bitmap ? bitmap->GetHeight() : 0);
  entry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(textureId)};
  ownsEntry = 1;
}

namespace {

// Whether a background of this size exceeds the largest texture (told on
// the console, the size cut to it).
bool PastMaximumTexture(int32_t* w, int32_t* h) {
  // With a limit of 4096, a 5000 by 300 image prints the message, is cut to 4096 by 300 and
  // returns true.
  const int32_t maxSize = int32_t(Texture_GetMaxSize());
  if (*w <= maxSize && *h <= maxSize) return false;
  err_csol->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", maxSize);
  *w = std::min(*w, maxSize);
  *h = std::min(*h, maxSize);
  return true;
}

}  // namespace

// Converts any bitmap to a CBitmap32 and hands it to TakeBitmap; keepAlpha picks the conversion
// that keeps the image's alpha. The caller keeps ownership of image.
void CBackground::CreateFromBitmap(IBitmap* image, bool isTransparent, bool isSmooth, bool isPreload, bool keepAlpha) {
  int32_t w = image->GetWidth(), h = image->GetHeight();
  // Too large: no conversion of pixels that would not be kept.
  if (PastMaximumTexture(&w, &h)) {
    // A solid 0xFFFF0000 bitmap at the cut size is used instead. TakeBitmap finds it within the
    // limit, so the message prints once.
    TakeBitmap(CBitmap32::FromColour(w, h, 0xFFFF0000u), isTransparent, isSmooth, isPreload);
    return;
  }
  TakeBitmap(keepAlpha ? CBitmap32::FromBitmapWithAlpha(image, isTransparent, isSmooth)
                       : CBitmap32::FromBitmap(image, isTransparent, isSmooth),
             isTransparent, isSmooth, isPreload);
}

// Takes ownership of image: it is deleted here when too large, otherwise kept as the bitmap until
// Clear. laidOut, when given, is the layout Background_PrepareDownload made ahead for the texture.
void CBackground::TakeBitmap(CBitmap32* image, bool isTransparent, bool isSmooth, bool isPreload,
                             TexturePixels* laidOut) {
  Clear();
  transparent = isTransparent;
  smooth = isSmooth;
  preload = isPreload;
  width = image->GetWidth();
  height = image->GetHeight();
  if (PastMaximumTexture(&width, &height)) {
    delete image;
    image = CBitmap32::FromColour(width, height, 0xFFFF0000u);
  }
  bitmap = image;
  // The bitmap is kept once: the texture uses its pixels.
  FreeTexture();
  textureId = Texture_CreateOverBitmap32(bitmap, laidOut);
  if (preload == 1) Texture_Preload(textureId);
  CreatePageEntry();
}

// Nothing changes when the loader or its first frame cannot be made.
void CBackground::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool isTransparent, bool isSmooth,
                                   bool isPreload, bool keepAlpha) {
  BitmapLoader* loader = BitmapLoader_Create(pixels, w, h);
  if (!loader) return;
  // The frame is a new bitmap of the caller's.
  if (IBitmap* frame = loader->GetFrame(0)) {
    CreateFromBitmap(frame, isTransparent, isSmooth, isPreload, keepAlpha);
    delete frame;
  }
  delete loader;
}

// Returns true once the PNG decodes, even if no bitmap results. The pixels belong to the PNG
// decoder and go back through PNG_FreeDecoded rather than MemoryManager::Free.
bool CBackground::LoadFromPNG(const uint8_t* data, uint32_t size, bool t, bool s, bool p, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeToRGBA(data, size, &w, &h);
  if (!pixels) return false;
  CreateFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, t, s, p, keepAlpha);
  PNG_FreeDecoded();
  return true;
}

// As LoadFromPNG, except the JPEG decoder's pixels are freed with MemoryManager::Free.
bool CBackground::LoadFromJPEG(const uint8_t* data, uint32_t size, bool t, bool s, bool p, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = JPEG_DecodeToRGBA(data, size, &w, &h);
  if (!pixels) return false;
  CreateFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, t, s, p, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

bool CBackground::LoadFromGIF(const uint8_t* data, uint32_t size, bool t, bool s, bool p, bool keepAlpha) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = GIF_DecodeToRGBA(data, size, &w, &h);
  if (!pixels) return false;
  CreateFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, t, s, p, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

// Flag bits: 1 transparent, 2 smooth, 4 preload, 8 keep alpha (so 9 is transparent with alpha
// kept). The format comes from the leading bytes, not the name. A recognised format that fails to
// decode falls through to the later checks, which cannot match it, and ends at the console line.
bool CBackground::LoadFromData(const char* name, const uint8_t* data, uint32_t size, uint32_t flags) {
  const bool t = flags & 1, s = flags & 2, p = flags & 4, keepAlpha = flags & 8;
  if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && LoadFromJPEG(data, size, t, s, p, keepAlpha))
    return true;
  if (data && size >= 4 && std::memcmp(data, "GIF8", 4) == 0 && LoadFromGIF(data, size, t, s, p, keepAlpha)) return true;
  if (data && size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0 &&
      LoadFromPNG(data, size, t, s, p, keepAlpha))
    return true;
  err_csol->Output("Failed to decode background data in %s\n", name ? name : "");
  return false;
}

// A save-area file takes precedence over the bundle's of the same name. The result is true
// whatever the read or decode gives; a decode failure shows only as LoadFromData's console line.
bool CBackground::LoadFromFile(const char* name, uint32_t flags) {
  int32_t size = 0;
  char* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
  FreeTexture();
  if (data) {
    LoadFromData(name, reinterpret_cast<const uint8_t*>(data), uint32_t(size), flags);
    LoadSave_FreeBlock(data);
  }
  return true;
}

// After Clear the entry is empty, so CreatePageEntry builds an owned entry here; the result is
// neither transparent nor smooth.
void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool isPreload) {
  Clear();
  preload = isPreload;
  width = w;
  height = h;
  bitmap = CBitmap32::FromColour(w, h, colour);
  CreateTexture();
  CreatePageEntry();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind, bool isPreload) {
  Clear();
  preload = isPreload;
  width = w;
  height = h;
  bitmap = CBitmap32::FromGradient(w, h, c1, c2, kind);
  CreateTexture();
  CreatePageEntry();
}

// Both backgrounds need bitmaps of their own. Chunk backgrounds drawing from a page have none
// until Background_Duplicate grabs one.
void CBackground::SetAlphaFromBackground(const CBackground* other) {
  if (!bitmap || !other || !other->bitmap) {
    err_csol->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->SetAlphaFrom(other->bitmap);
  CreateTexture();
  CreatePageEntry();
}

// The source must not be this background: Clear runs before its fields are read. A shared chunk
// entry is reused by pointer, while a bitmap is deep-copied and gets its own texture. A source
// with neither ends with texture id -1.
void CBackground::Assign(const CBackground* source) {
  Clear();
  width = source->width;
  height = source->height;
  transparent = source->transparent;
  smooth = source->smooth;
  preload = source->preload;
  const bool shared = source->entry && !source->ownsEntry;
  if (shared) entry = source->entry;
  if (source->bitmap) bitmap = CBitmap32::FromCopy(source->bitmap);
  textureId = bitmap ? Texture_CreateFromBitmap32(bitmap) : -1;
  if (preload == 1) Texture_Preload(textureId);
  if (!shared) CreatePageEntry();
}

// Turns a shared page region into a bitmap of its own. Returns false with nothing changed when a
// bitmap is already held, there is no entry, the page or source size is missing, or no pixels can
// be read.
bool CBackground::GrabFromPage() {
  if (bitmap || !entry) return false;
  NativeTexture* page = Texture_Get(entry->tpage);
  if (!page || entry->sourceW <= 0 || entry->sourceH <= 0) return false;
  uint32_t* pixels = Surface_GrabPixels(page, entry->sourceX, entry->sourceY, entry->sourceW, entry->sourceH);
  if (!pixels) return false;
  // A scaled entry whose target is smaller than its source would divide by
  // zero: such an entry is read at its source size.
  int32_t r = entry->targetW / entry->sourceW;
  if (r < 1) r = 1;
  // r is the whole ratio of target to source width. A target of 64 over a source of 32 gives r =
  // 2, so a 128 by 96 bound becomes a 64 by 48 bitmap and the target offset is halved too.
  const int32_t bw = entry->boundW / r, bh = entry->boundH / r;
  // Clear, not opaque black: a trimmed border reads as transparent.
  CBitmap32* full = CBitmap32::FromColour(bw > 0 ? bw : 1, bh > 0 ? bh : 1, 0);
  if (full->valid) std::fill(full->pixels, full->pixels + size_t(full->width) * size_t(full->height), 0u);
  const int32_t tx = entry->targetX / r, ty = entry->targetY / r;
  // Copies the source rectangle to its trimmed offset, skipping rows and columns that fall outside
  // the bitmap.
  for (int32_t row = 0; row < entry->sourceH; ++row) {
    if (ty + row < 0 || ty + row >= full->height) continue;
    for (int32_t col = 0; col < entry->sourceW; ++col) {
      if (tx + col < 0 || tx + col >= full->width) continue;
      full->pixels[size_t(ty + row) * size_t(full->width) + size_t(tx + col)] =
          pixels[size_t(row) * size_t(entry->sourceW) + size_t(col)];
    }
  }
  MemoryManager::Free(pixels);
  bitmap = full;
  const bool hadEntry = entry != nullptr;
  // Dropped without deleting, because the entry belongs to the chunk image.
  entry = nullptr;
  ownsEntry = 0;
  CreateTexture();
  CreatePageEntry();
  // The new entry's target size is multiplied back by r and copied into its bound, so a bitmap
  // read at the page's resolution still draws at the size the old entry had.
  if (hadEntry && r > 1) {
    entry->targetW = int16_t(entry->targetW * r);
    entry->targetH = int16_t(entry->targetH * r);
    entry->boundW = entry->targetW;
    entry->boundH = entry->targetH;
  }
  return true;
}

void CBackground::Draw(float x, float y) {
  if (entry) TexturePage_Draw(entry, x, y);
  else Texture_Draw(textureId, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  // Angles arrive in degrees and are turned to radians here, e.g. 90 to about 1.5708, before
  // either draw path.
  const float a = angle * kDegToRadBg;
  if (entry) TexturePage_DrawExt(entry, 0, 0, x, y, xscale, yscale, a, colour, alpha);
  else Texture_DrawExt(textureId, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
  // Also rejects NaN sizes, since !(w > 0) holds for NaN, and an empty background, whose size
  // would be divided by below.
  if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  // The scale is the wanted size over the background's own: a 64-wide background stretched to 128
  // draws at xscale 2.
  const float xs = w / float(width), ys = h / float(height);
  if (entry) TexturePage_DrawExt(entry, 0, 0, x, y, xs, ys, 0, colour, alpha);
  else Texture_DrawExt(textureId, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) {
  if (entry) TexturePage_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
  else Texture_DrawPart(textureId, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const float a = angle * kDegToRadBg;
  if (entry) TexturePage_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
  else Texture_DrawGeneral(textureId, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float regionLeft,
                            float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha) {
  if (entry)
    TexturePage_DrawTiled(entry, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                          regionHeight, colour, alpha);
  else
    Texture_DrawTiled(textureId, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                      regionHeight, colour, alpha);
}

// ---- the table ----

void Background_Init() { Background_Free(); }

// Chunk backgrounds with shared entries get a texture from a null bitmap here, but CreatePageEntry
// keeps their entry, which GetTexture and drawing prefer.
void Background_InitTextures() {
  for (CBackground* b : s_Backgrounds) {
    if (!b) continue;
    b->CreateTexture();
    b->CreatePageEntry();
  }
}

// Frees every name and background and empties both vectors; the generations are left as they were.
void Background_Free() {
  for (char* n : s_Names) MemoryManager::Free(n);
  for (CBackground* b : s_Backgrounds) delete b;
  s_Names.clear();
  s_Backgrounds.clear();
}

// Used by the chunk reader once every record was checked.
void Background_LoadChecked(uint8_t* image, const std::vector<uint32_t>& offsets, bool newFormat) {
  // offsets holds one byte offset per background, 0 meaning an empty slot; both vectors are
  // resized to that count with every slot null.
  s_Backgrounds.assign(offsets.size(), nullptr);
  s_Names.assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (!offsets[i]) continue;
    uint32_t words[16] = {};
    // Old-format records are 5 words; the rest of words stays zero, so their tile fields are never
    // read.
    const size_t count = newFormat ? 16 : 5;
    std::memcpy(words, image + offsets[i], count * 4);
    // Word 4 is the page entry's byte offset in the image, 0 for none. The entry is used in place,
    // so the image must outlive the backgrounds.
    TexturePageEntry* e = words[4] ? reinterpret_cast<TexturePageEntry*>(image + words[4]) : nullptr;
    CBackground* b = new CBackground;
    b->LoadFromChunk(words, e, newFormat);
    // The frame table stays in the image.
    if (b->frameTable) b->frameTable = reinterpret_cast<const uint32_t*>(image + offsets[i] + 64);
    s_Backgrounds[i] = b;
    // Word 0 is the name's byte offset; 0 gives an empty name.
    s_Names[i] = CopyName(words[0] ? reinterpret_cast<const char*>(image + words[0]) : "");
  }
}

int32_t Background_Count() { return int32_t(s_Backgrounds.size()); }

// True only for an in-range slot that still holds a background. Background_Data, below, returns
// null for an in-range deleted slot instead.
bool Background_Exists(int32_t index) {
  return index >= 0 && index < Background_Count() && s_Backgrounds[size_t(index)] != nullptr;
}

const char* Background_Name(int32_t index) {
  if (!Background_Exists(index) || !s_Names[size_t(index)]) return "<undefined>";
  return s_Names[size_t(index)];
}

// A linear search returning the lowest index with that name; deleted slots are skipped.
int32_t Background_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Background_Count(); ++i)
    if (Background_Exists(i) && s_Names[size_t(i)] && std::strcmp(s_Names[size_t(i)], name) == 0) return i;
  return -1;
}

CBackground* Background_Data(int32_t index) {
  return index >= 0 && index < Background_Count() ? s_Backgrounds[size_t(index)] : nullptr;
}

// Appends an empty background named after its index, e.g. "__newbackground7" for index 7; the new
// index is the old count.
int32_t Background_AddNew() {
  const int32_t index = Background_Count();
  char name[64];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  s_Backgrounds.push_back(new CBackground);
  s_Names.push_back(CopyName(name));
  return index;
}

namespace {

bool FileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

// Only these two prefixes, matched case-sensitively, send a name to the download hook.
bool IsAddress(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// Builds the same bit layout LoadFromData reads.
uint32_t LoadFlags(bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
  return (removeBackground ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u) | (keepAlpha ? 8u : 0u);
}

// Recreates an empty background in a deleted slot; index must already be range-checked.
CBackground* SlotFor(int32_t index) {
  if (!s_Backgrounds[size_t(index)]) s_Backgrounds[size_t(index)] = new CBackground;
  return s_Backgrounds[size_t(index)];
}

}  // namespace

// For an address, the slot is made and returned at once, still empty, and the hook fills it later
// with the generation handed back. A missing hook or file gives -1. Alpha is kept exactly when the
// background is not made transparent.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload) {
  if (!name) return -1;
  if (IsAddress(name)) {
    if (!g_ImageDownloadHooks.background) return -1;
    const int32_t index = Background_AddNew();
    g_ImageDownloadHooks.background(name, index, LoadFlags(removeBackground, smooth, preload, !removeBackground),
                                    s_Generations.Next(index));
    return index;
  }
  if (!FileExists(name)) return -1;
  const int32_t index = Background_AddNew();
  s_Backgrounds[size_t(index)]->LoadFromFile(name, LoadFlags(removeBackground, smooth, preload, !removeBackground));
  return index;
}

// An address only starts a download and returns false; the slot changes when
// Background_FillFromDownload accepts the result.
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
  if (index < 0 || index >= Background_Count() || !name) return false;
  if (IsAddress(name)) {
    if (!g_ImageDownloadHooks.background) return false;
    SlotFor(index);
    g_ImageDownloadHooks.background(name, index, LoadFlags(removeBackground, smooth, preload, !removeBackground),
                                    s_Generations.Next(index));
    return false;
  }
  if (!FileExists(name)) return false;
  // A download still on its way for the slot is older than this.
  s_Generations.Next(index);
  SlotFor(index)->LoadFromFile(name, LoadFlags(removeBackground, smooth, preload, !removeBackground));
  return true;
}

// Loads with flags 1 and 8 (transparent, alpha kept) plus 4 for preload, never smooth.
int32_t Background_AddAlpha(const char* name, bool preload) {
  if (!name || !FileExists(name)) return -1;
  const int32_t index = Background_AddNew();
  s_Backgrounds[size_t(index)]->LoadFromFile(name, LoadFlags(true, false, preload, true));
  return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (index < 0 || index >= Background_Count() || !name || !FileExists(name)) return false;
  SlotFor(index)->LoadFromFile(name, LoadFlags(true, false, preload, true));
  return true;
}

// Decodes one frame from downloaded bytes, off the step, reading the same flag bits as
// LoadFromData.
void Background_PrepareDownload(uint32_t flags, const uint8_t* data, uint32_t size, DownloadedImage* out) {
  const bool removeBackground = flags & 1, smooth = flags & 2, keepAlpha = flags & 8;
  Image_PrepareDownload(data, size, 1, removeBackground, smooth, keepAlpha, out);
  if (out->failure != DownloadedImage::kReady || out->frames.size() != 1) return;
  // One past the largest texture becomes the red square of the largest
  // size that TakeBitmap would make: made (and laid out) here, not on the step.
  const CBitmap32* f = out->frames[0];
  // With a limit of 4096, a 5000 by 300 frame keeps 5000 and 300 in width and height for the later
  // message, and a 4096 by 300 red bitmap replaces it.
  const int32_t limit = out->sides.limit;
  if (f->width <= limit && f->height <= limit) return;
  out->width = f->width;
  out->height = f->height;
  CBitmap32* red = CBitmap32::FromColour(std::min(f->width, limit), std::min(f->height, limit), 0xFFFF0000u);
  delete out->frames[0];
  out->frames[0] = red;
  out->pastLimit = true;
  out->laidOut.clear();
  // One layout slot, filled only when the native texture needs the red bitmap laid out.
  out->laidOut.resize(1);
  if (NativeTexture_NeedsLayout(red->pixels, red->width, red->height, out->sides))
    NativeTexture_LayOut(red->pixels, red->width, red->height, out->sides, &out->laidOut[0]);
}

// A deleted slot, or a download overtaken by a newer load, returns false with image untouched. On
// success the slot owns frame 0, which is removed from image so it is not freed twice.
bool Background_FillFromDownload(int32_t index, uint32_t flags, uint32_t generation, DownloadedImage* image,
                                 const char* url) {
  CBackground* b = Background_Data(index);
  if (!b || !s_Generations.IsLatest(index, generation)) return false;
  if (image->failure != DownloadedImage::kReady || image->frames.size() != 1) {
    Image_ReportDownloadFailure(*image, url, "Background_Add", "Failed to decode background data in");
    return false;
  }
  if (image->pastLimit) {
    // Said as a background too large for the device is said when loaded.
    int32_t w = int32_t(image->width), h = int32_t(image->height);
    PastMaximumTexture(&w, &h);
  }
  // The bitmap and padded copy the slot held before go back off the step.
  LateFrees late;
  b->TakeBitmap(image->frames[0], flags & 1, flags & 2, flags & 4, image->laidOut.empty() ? nullptr : &image->laidOut[0]);
  image->frames.clear();
  Image_ReleaseDownloadBytes(image);
  return true;
}

// Leaves the slot null rather than removing it, so later indices stay valid and the count does not
// shrink.
bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  delete s_Backgrounds[size_t(index)];
  s_Backgrounds[size_t(index)] = nullptr;
  MemoryManager::Free(s_Names[size_t(index)]);
  s_Names[size_t(index)] = nullptr;
  return true;
}

// The copy gets a new index. GrabFromPage then gives it a bitmap of its own when the source only
// drew from a shared page region, as SetAlphaFromBackground needs.
int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  const int32_t n = Background_AddNew();
  CBackground* b = s_Backgrounds[size_t(n)];
  b->Assign(s_Backgrounds[size_t(index)]);
  b->GrabFromPage();
  return n;
}

bool Background_Assign(int32_t destination, int32_t source) {
  // A deleted destination is recreated before copying.
  if (!Background_Exists(source) || destination < 0 || destination >= Background_Count()) return false;
  if (!s_Backgrounds[size_t(destination)]) s_Backgrounds[size_t(destination)] = new CBackground;
  // The same slot returns true without copying, since Assign clears the destination before reading
  // the source.
  if (destination == source) return true;
  s_Backgrounds[size_t(destination)]->Assign(s_Backgrounds[size_t(source)]);
  return true;
}
