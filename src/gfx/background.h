// Backgrounds: single images used as the room's background layers, tile
// images and anything drawn with draw_background. Backgrounds of the data
// image are rectangles on a texture page; those made while the game runs own
// a bitmap, a texture made from it and a page entry of their own.
#pragma once

#include <cstdint>
#include <string>

class CBitmap32;
class IBitmap;
struct TexturePageEntry;
struct TexturePixels;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // One BGND record (words as stored); entry null when the record has none.
  bool LoadFromChunk(const uint32_t* record, TexturePageEntry* entry, bool newFormat);
  void Clear();
  void FreeTexture();
  void CreateTexture();
  void CreatePageEntry();
  void Assign(const CBackground* other);
  bool GrabFromPage();
  void CreateFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // A finished bitmap becomes the background's own, with its texture and
  // page entry (one past the largest texture becomes a red square of the
  // largest size, as from CreateFromBitmap). With `laidOut` made from the
  // bitmap beforehand, a texture the device cannot make over the bitmap's
  // own pixels takes it instead of a copy.
  void TakeBitmap(CBitmap32* bitmap, bool transparent, bool smooth, bool preload, TexturePixels* laidOut = nullptr);
  void CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool transparent, bool smooth,
                        bool preload, bool keepAlpha);
  bool LoadFromPNG(const uint8_t* data, uint32_t size, bool transparent, bool smooth, bool preload, bool keepAlpha);
  bool LoadFromJPEG(const uint8_t* data, uint32_t size, bool transparent, bool smooth, bool preload, bool keepAlpha);
  bool LoadFromGIF(const uint8_t* data, uint32_t size, bool transparent, bool smooth, bool preload, bool keepAlpha);
  // flags: bit 0 remove the background colour, bit 1 smooth, bit 2 preload,
  // bit 3 keep alpha. Tries JPEG, GIF and PNG by signature.
  bool LoadFromData(const char* name, const uint8_t* data, uint32_t size, uint32_t flags);
  // A file of the save area, else of the program folder; decoded as above.
  // Always true: a missing or undecodable file leaves the background empty.
  bool LoadFromFile(const char* name, uint32_t flags);
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  void SetAlphaFromBackground(const CBackground* other);

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  bool GetTransparent() const { return transparent != 0; }
  bool GetSmooth() const { return smooth != 0; }
  bool GetPreload() const { return preload != 0; }
  // The page entry's handle when there is an entry, else the texture id.
  int32_t GetTexture() const;

  // Angles in degrees, colours script colours, alpha 0..1.
  void Draw(float x, float y);
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
  void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float regionLeft,
                 float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha);

  int32_t width = 0, height = 0;
  uint8_t transparent = 0, smooth = 0, preload = 0;
  int32_t textureId = -1;
  CBitmap32* bitmap = nullptr;
  TexturePageEntry* entry = nullptr;
  uint8_t ownsEntry = 0;
  // Tile-set fields of new-format data.
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0, tileCount = 0;
  int64_t frameTime = 0;
  const uint32_t* frameTable = nullptr;
};

// Checked reading of the BGND chunk (as for sprites: every offset is tested
// before it is read through). The image stays alive while backgrounds exist.
struct BackgroundChunkContext {
  uint8_t* image = nullptr;
  uint32_t imageSize = 0;
  uint32_t chunkBegin = 0, chunkEnd = 0;
  uint32_t entriesBegin = 0, entriesEnd = 0;  // the TPAG body; 0, 0: anywhere in the image
  bool newFormat = false;
};
bool Background_Load(const BackgroundChunkContext& ctx, std::string* fault);
void Background_Init();
void Background_InitTextures();
void Background_Free();
int32_t Background_Count();
bool Background_Exists(int32_t index);
const char* Background_Name(int32_t index);
int32_t Background_Find(const char* name);
CBackground* Background_Data(int32_t index);
int32_t Background_AddNew();
// Image files of the save area or the program folder. An http:// or https://
// address is downloaded (through g_ImageDownloadHooks): Background_Add
// answers the new, empty slot at once and Background_Replace false, and the
// slot fills when the image-loaded event comes.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
