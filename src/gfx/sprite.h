// Sprites: animated images with an origin, a bounding box and optional
// per-pixel collision masks; the sprite table; drawing; collision tests.
// Sprites read from the data image never own pixels: their frames are page
// entries on the texture pages and their stored masks stay in the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBitmap32;
class CInstance;
class CSkeletonSprite;
class IBitmap;
class TBitmap;
struct TexturePageEntry;
struct TexturePixels;
struct VectorData;

struct SpriteMask {
  uint32_t size;   // width x height
  uint8_t* bytes;  // 1 solid, 0 empty, row-major
};

// A sprite's frame data worked out from its frames' pixels ahead of time
// (on a download's worker): the automatic box of transparent frames and the
// precise masks (width x height memory-manager blocks, owned here until a
// sprite takes them).
struct SpriteFrameMeasure {
  SpriteFrameMeasure() = default;
  SpriteFrameMeasure(const SpriteFrameMeasure&) = delete;
  SpriteFrameMeasure& operator=(const SpriteFrameMeasure&) = delete;
  ~SpriteFrameMeasure();
  bool boxed = false;
  int32_t box[4] = {0, 0, 0, 0};
  std::vector<uint8_t*> masks;
};

enum SpriteKind : int32_t { kSpriteBitmap = 0, kSpriteVector = 1, kSpriteSkeleton = 2 };
enum BBoxMode : int32_t { kBBoxAutomatic = 0, kBBoxFull = 1, kBBoxManual = 2 };
enum MaskKind : int32_t { kMaskPrecise = 0, kMaskBox = 1, kMaskEllipse = 2, kMaskDiamond = 3 };

// The union of the frames' boxes of non-clear pixels (each width x height
// at most), {left, top, right, bottom}; nothing non-clear gives the inverted
// box {width - 1, height - 1, 0, 0}.
void Sprite_FramesBox(CBitmap32* const* frames, int32_t count, int32_t width, int32_t height, int32_t out[4]);
// A frame's precise mask into width x height bytes (1 where alpha is not 0).
void Sprite_FrameMask(const CBitmap32* frame, int32_t width, int32_t height, uint8_t* bytes);

class CSprite {
 public:
  CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;
  virtual ~CSprite();

  void Clear();
  // One SPRT record at image + offset; the record was checked by Sprite_Load.
  // `end` is where the record's chunk ends: a vector body is read up to it.
  bool LoadFromChunk(uint8_t* image, uint32_t offset, bool newFormat, uint32_t end);
  // Vector data (vector shapes of sprite_vector.cpp): false, with the fault,
  // for data the reader refuses; the sprite then keeps no vector data.
  bool LoadVectorData(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, std::string* fault);
  void FreeVector();
  // Whether (px, py) lies in a fill triangle of the shape item with that id,
  // the shape scaled, turned (degrees) and placed at (x, y).
  bool CollisionShape(int32_t shape, float x, float y, float angle, float xscale, float yscale, float px,
                      float py) const;
  // A ".kws" file from the save area, else the program folder, read as
  // vector data with the origin; false (the sprite unchanged) when it is
  // missing or refused.
  bool LoadVectorFile(const char* name, int32_t xorigin, int32_t yorigin, std::string* fault);
  void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                       float alpha);
  // The index of the first item with that id, or -1.
  int32_t FindVectorItem(int32_t id) const;
  // draw_shape: id -1 begins a shape sequence (the stencil, colour-write and
  // z-write states are saved), -2 ends it (open clips closed, the states
  // restored); any other id draws that shape scaled, turned (degrees) and
  // placed, as a clip for later shapes up to its clip depth when that is
  // above 0. Open clips live across calls, at most SPRITE_SHAPE_CLIP_LIMIT.
  void DrawShape(int32_t shape, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour1, uint32_t colour2, float alpha);
  // draw_shape_string: looks each character up in the shape-character set;
  // draws nothing. The number of characters found in the set.
  int32_t ShapeStringIndex(int32_t shape, const char* text) const;
  void ComputeBoundingBox();
  void SetBBox(const int32_t box[4]);
  void SetBBoxMode(int32_t mode);
  // A texture value: a page-entry handle, an own texture id, or -1.
  int32_t GetTexture(int32_t frame);
  // Own textures for the frame bitmaps: copies, or (shareFrames) over the
  // bitmaps' own pixels where the device allows, else over the layout made
  // for frame i beforehand in (*laidOut)[i] when there is one.
  void CreateTextures(bool shareFrames = false, std::vector<TexturePixels>* laidOut = nullptr);
  void FreeTextures();
  void CreatePageEntries();
  // A new memory-manager int[4] the caller frees.
  int32_t* GetFrameBBox(int32_t frame);
  // A new copy of an own frame bitmap for saving; null otherwise.
  TBitmap* GetFrameBitmap(int32_t frame);
  int32_t FrameIndex(int32_t frame) const;
  // A run-time sprite from a JPEG, GIF or PNG file's bytes: a strip of
  // `frames` frames side by side (at least 1; columns left over are
  // dropped). False, with the sprite left empty, when nothing decodes.
  bool LoadFromData(const uint8_t* data, uint32_t size, int32_t frames, bool precise, bool removeBackground,
                    bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
  // The frames (cut and finished, all of one size) become the sprite's own,
  // with their textures (over the frames' own pixels where the device
  // allows), page entries, bounding box and masks; the vector is left empty.
  // With `measured` (made by MeasureFrames for the same frames and flags)
  // the box and masks are taken from it instead of from the pixels, and
  // with `laidOut` the textures of frames the device cannot use as they
  // are take the layouts made for them beforehand.
  void TakeFrames(std::vector<CBitmap32*>* frames, bool precise, bool removeBackground, bool smooth, int32_t xorigin,
                  int32_t yorigin, SpriteFrameMeasure* measured = nullptr,
                  std::vector<TexturePixels>* laidOut = nullptr);
  // What TakeFrames works out from the frames' pixels (the automatic box of
  // transparent frames, the precise masks), on any thread beforehand.
  static void MeasureFrames(const std::vector<CBitmap32*>& frames, bool precise, bool removeBackground,
                            SpriteFrameMeasure* out);
  // Frames read from the data image live on its texture pages: such a sprite
  // has page entries it does not own and no frame bitmaps of its own.
  bool HasDataPageEntries() const { return pageEntries && !ownsPageEntries; }
  // Run-time copies and grabs (sprite_runtime.cpp). Each keeps the sprite's
  // name and index. Assign copies a bitmap sprite (sharing the page entries
  // of a data sprite); GrabFramesFromPages reads a data sprite's frames back
  // from its pages into frame bitmaps (false when a page cannot be read).
  void Assign(const CSprite* source);
  bool GrabFramesFromPages();
  // One frame made from the bitmap, with the given flags and origin.
  void CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                        int32_t xorigin, int32_t yorigin, bool keepAlpha);
  // A frame appended, stretched to the sprite's size (a sprite without
  // frames takes the bitmap's); false when a data sprite's frames could not
  // be read back first.
  bool AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  // Appends the source's frames stretched to this sprite's size; both must
  // own their frame bitmaps (a non-fatal report otherwise).
  void Merge(const CSprite* source);
  // Each frame's alpha lowered to the grey level of the source's frame
  // (i modulo its frame count); both must own their frame bitmaps.
  void SetAlphaFromSprite(const CSprite* source);

  // Drawing (degrees, script colours, alpha 0..1, room coordinates).
  void Draw(int32_t frame, float x, float y);
  void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                 float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                 float alpha);

  // Collision masks. Positions are integers (rounded by the caller), boxes
  // inclusive {left, top, right, bottom} in room pixels, angles in degrees.
  void UnpackMasks(int32_t frame = 0, int32_t unused = 0);
  void FreeMasks();
  void ComputeMasks();
  // The measured masks become the sprite's (one a frame, of its size).
  void AdoptMasks(SpriteFrameMeasure* measured);
  void BuildMask(const SpriteMask* previous, SpriteMask* target, const CBitmap32* bitmap, int32_t bboxMode,
                 int32_t kind, int32_t tolerance);
  void SetCollisionMask(bool separate, int32_t bboxMode, const int32_t box[4], int32_t kind, int32_t tolerance);
  void SetPrecise(bool flag);
  bool PreciseCollision(int32_t frame1, const int32_t box1[4], int32_t x1, int32_t y1, float xscale1, float yscale1,
                        float angle1, CSprite* sprite2, int32_t frame2, const int32_t box2[4], int32_t x2, int32_t y2,
                        float xscale2, float yscale2, float angle2);
  bool PreciseCollisionPoint(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xscale, float yscale,
                             float angle, int32_t px, int32_t py);
  bool PreciseCollisionRectangle(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xscale, float yscale,
                                 float angle, const int32_t rect[4]);
  bool PreciseCollisionEllipse(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xscale, float yscale,
                               float angle, const int32_t rect[4]);
  bool PreciseCollisionLine(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float xscale, float yscale,
                            float angle, int32_t lx1, int32_t ly1, int32_t lx2, int32_t ly2);

  int32_t bboxMode = kBBoxAutomatic;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t boundingRadius = 0;
  uint8_t precise = 1;
  uint8_t masksUnpacked = 0;
  uint8_t transparent = 1;
  uint8_t smooth = 0;
  uint8_t preload = 1;
  uint8_t oneMaskPerFrame = 1;
  uint8_t ownsPageEntries = 0;
  int32_t ownedPageEntryCount = 0;
  int32_t maskCount = 0;
  SpriteMask* masks = nullptr;
  int32_t frameBitmapCount = 0;
  CBitmap32** frameBitmaps = nullptr;
  int32_t textureCount = 0;
  int32_t* textures = nullptr;
  TexturePageEntry** pageEntries = nullptr;
  const char* name = nullptr;
  int32_t index = 0;
  int32_t storedMaskCount = 0;
  const uint8_t* storedMasks = nullptr;
  float playbackSpeed = 30.0f;
  int32_t speedType = 0;
  int32_t kind = kSpriteBitmap;
  CSkeletonSprite* skeleton = nullptr;  // a skeleton sprite's data, owned
  VectorData* vector = nullptr;         // a vector sprite's data, owned
  uint8_t vectorFromImage = 0;          // the vector data came from a SPRT record
  // A vector record's page entries (bitmap and gradient fills), in the image.
  int32_t vectorPageEntryCount = 0;
  TexturePageEntry** vectorPageEntries = nullptr;

 private:
  void ComputeBoundingRadius();
  bool MaskByte(int32_t maskIndex, int32_t fx, int32_t fy) const;
};

// Clips draw_shape keeps open across calls at most; a clip beyond them is
// not drawn (and masks nothing).
constexpr int32_t SPRITE_SHAPE_CLIP_LIMIT = 256;
// How many draw_shape clips are open.
int32_t Sprite_OpenShapeClips();

// A skeleton sprite reports this many frames: its image index runs over the
// frames of the skeleton's animation instead.
constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7fffffff;
// Bytes of a skeleton record's body before its texts: an unread word, the
// JSON and atlas lengths and the texture's size, width and height.
constexpr uint32_t SPRITE_SKELETON_HEAD = 24;

// The skeleton side of sprites, filled in by the world's skeleton code.
struct SpriteSkeletonHooks {
  // A record's checked body (its head, then the texts and the texture);
  // null when it does not load.
  CSkeletonSprite* (*loadFromChunk)(const uint8_t* body) = nullptr;
  // A ".json" file; null when it does not load.
  CSkeletonSprite* (*loadFromFile)(const char* path) = nullptr;
  void (*free)(CSkeletonSprite* skeleton) = nullptr;
  void (*draw)(CSkeletonSprite* skeleton, int32_t frame, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha) = nullptr;
};
extern SpriteSkeletonHooks g_SpriteSkeletonHooks;
// The instance whose own sprite is being drawn (its skeleton poses), or null.
extern CInstance* g_SpriteDrawInstance;

// Checked reading of the SPRT chunk. The image stays alive and writable for
// as long as the sprites exist (page entries are fixed up in place).
struct SpriteChunkContext {
  uint8_t* image = nullptr;
  uint32_t imageSize = 0;
  uint32_t chunkBegin = 0, chunkEnd = 0;   // the chunk's body
  uint32_t entriesBegin = 0, entriesEnd = 0;  // where page entries may lie (the TPAG body); 0, 0: anywhere
  bool newFormat = false;
};
// False, with the fault, for a record that would lead outside the image;
// the table is then left empty.
bool Sprite_Load(const SpriteChunkContext& ctx, std::string* fault);
void Sprite_Init();
void Sprite_Free();
void Sprite_DeleteAll();
void Sprite_InitTextures();
int32_t Sprite_Count();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_Name(int32_t index);
int32_t Sprite_Find(const char* name);
float FloatWrap(float a, float b);
void Sprite_Shutdown();

// Run-time sprites (sprite_runtime.cpp). Files are looked for in the save
// area, then the program folder. An http:// or https:// address is
// downloaded: Sprite_Add answers the new, empty slot at once and
// Sprite_Replace false, and the slot fills when the image-loaded event
// comes. A new sprite is named "__newsprite<index>"; -1 or false on failure,
// and a slot made for a failed load is given up.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin);
// Empties the slot; the table does not shrink. False for an empty slot.
bool Sprite_Delete(int32_t index);

// The table side of the run-time sprites: a new slot holding `sprite` with
// its "__newsprite" name; the slot of a sprite put in place; the last slot
// given up.
int32_t Sprite_Append(CSprite* sprite);
void Sprite_SetSlot(int32_t index, CSprite* sprite);
// A new empty sprite's index.
int32_t Sprite_AddNew();
// A copy of the sprite in a new slot (its frames read back from the pages
// when it is a data sprite); -1 for an empty slot.
int32_t Sprite_Duplicate(int32_t index);
// Copies the source into the destination slot (filling an empty one); false
// for an index outside the table or an empty source.
bool Sprite_Assign(int32_t destination, int32_t source);
