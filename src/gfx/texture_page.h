// Texture page entries (where an image lies on its page and how it sits in
// its frame) and the textured-quad drawers over them and over texture ids.
// Angles are radians, colours script colours 0xBBGGRR, alpha 0..1; a drawer
// returns false when its texture is missing or not in use.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct TexturePageEntry {
  int16_t sourceX, sourceY, sourceW, sourceH;
  int16_t targetX, targetY, targetW, targetH;
  int16_t boundW, boundH;
  int16_t tpage;  // the page number in the chunk; the texture id once pages load
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22, "entries are stored packed in the data image");

// Texture values of 16385 and above stand for page entries. Here they are
// handles into a table, not addresses: a handle never becomes a pointer
// unless the table gave it out.
constexpr int32_t kTexturePageHandleBase = 16385;
int32_t TexturePage_Handle(TexturePageEntry* entry);
TexturePageEntry* TexturePage_FromValue(int32_t value);
// The native texture a texture value draws with: none for -1, a texture-table
// slot's texture, or a page entry's page; none for anything else.
struct NativeTexture;
NativeTexture* TexturePage_NativeOfValue(int32_t value);
void TexturePage_ForgetHandle(TexturePageEntry* entry);
void TexturePage_ClearHandles();

extern bool g_CornerIdSwitch;   // shader_enable_corner_id

bool Texture_Draw(int32_t id, float x, float y);
bool TexturePage_Draw(TexturePageEntry* entry, float x, float y);
bool TexturePage_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha);
bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
bool TexturePage_DrawExt(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha);
bool TexturePage_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TexturePage_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             float alpha);
bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, uint8_t htiled,
                       uint8_t vtiled, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                       uint32_t colour, float alpha);
bool TexturePage_DrawTiled(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, uint8_t htiled, uint8_t vtiled, float regionLeft, float regionTop,
                           float regionWidth, float regionHeight, uint32_t colour, float alpha);
struct NativeTexture;
// Corners top-left, top-right, bottom-right, bottom-left; (u1, v1) and
// (u2, v2) the top-left and bottom-right texture coordinates.
void Texture_WriteQuad(NativeTexture* texture, const float corners[8], float u1, float v1, float u2, float v2,
                       const uint32_t colours[4]);

void Texture_FlushAll(bool all);

// The embedded-image table: named page entries of the data image.
struct EmbeddedImage {
  const char* name;
  TexturePageEntry* entry;
};
// body: the chunk's bytes; image and imageSize: the whole data image, which
// the offsets count from. False (table unchanged) for a version other than 1
// or offsets outside the image.
bool EMBI_Load(const uint8_t* body, uint32_t bodySize, uint8_t* image, uint32_t imageSize);
const EmbeddedImage* EMBI_Find(const char* name, bool substring);
void EMBI_Clear();
