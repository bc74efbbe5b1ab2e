// Vector sprite data: pre-triangulated shapes placed by an animation
// timeline. The reader checks every count and index against the data it is
// given; anything that would lead past the end, or an index outside its
// array, refuses the whole block with a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The room pixels in one unit of the data's coordinates.
constexpr float VECTOR_UNIT = 0.05f;

struct VectorGradientRecord {
  uint32_t ratio;   // 0..255
  uint32_t colour;  // device colour 0xAARRGGBB
};

struct VectorFillStyle {
  enum Type : uint32_t { kEmpty = 0, kSolid = 1, kGradient = 2, kBitmap = 3 };
  uint32_t type = kEmpty;
  uint32_t colour = 0;          // solid
  uint32_t gradientKind = 0;    // 0 linear, 1 radial
  int32_t pageEntry = -1;       // gradient, version 8 and later
  int32_t textureId = -1;       // a gradient's own texture (VectorData_CreateTextures)
  float matrix[6] = {};         // m00, m10, m30, m01, m11, m31
  std::vector<VectorGradientRecord> records;
  uint32_t bitmapKind = 0;
  uint32_t bitmapId = 0;
  int32_t bitmapItem = -1;      // the first earlier item with the bitmap's id
};

struct VectorTriangleGroup {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillVertices;       // x, y pairs
  std::vector<uint16_t> fillTriangles;   // three indices each
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringeEdges;  // pairs
  std::vector<float> fillFringeOffsets;
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeOffsets;
};

struct VectorSubshape {
  std::vector<VectorFillStyle> fills;
  std::vector<uint32_t> lineColours;  // device colours
  std::vector<VectorTriangleGroup> groups;
};

struct VectorItem {
  enum Type : uint32_t { kEmpty = 0, kShape = 1, kBitmap = 2 };
  uint32_t type = kEmpty;
  uint32_t id = 0;
  float bounds[4] = {};  // min x, max x, min y, max y
  std::vector<VectorSubshape> subshapes;
  uint32_t bitmapKind = 0, bitmapWidth = 0, bitmapHeight = 0;
  int32_t pageEntry = -1;
  // Before version 8 a bitmap item carries its image: three blocks whose
  // meaning the kind gives. They are dropped once decoded.
  std::vector<uint8_t> blocks[3];
  int32_t textureId = -1;  // the decoded bitmap's texture
};

struct VectorDisplayObject {
  bool draws = false;
  uint32_t item = 0;
  int32_t depth = 0, clipDepth = 0;
  int32_t colourMul[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 is 1.0
  int32_t colourAdd[4] = {};
  float bounds[4] = {};
  float matrix[6] = {};
};

struct VectorFrame {
  float bounds[4] = {};
  std::vector<VectorDisplayObject> objects;
};

struct VectorData {
  uint32_t version = 4;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItem> items;
  uint32_t frameCount = 0;
  float bounds[4] = {};  // min x, max x, min y, max y (room units)
  uint32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // decoded, width x height bytes each
  std::vector<VectorFrame> frames;
};

// False, with the fault, for data that are cut, hold impossible counts or
// indices outside their arrays.
bool VectorData_Read(const uint8_t* data, size_t size, VectorData* out, std::string* fault);
// The colour of a gradient at a ratio (clamped to 0..255), per channel.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& fill, int32_t ratio);
// Run-length coded mask: each byte a run of (byte & 127) + 1 pixels of
// value byte >> 7. False unless the runs cover exactly the mask's bytes.
bool VectorMask_Decode(const uint8_t* runs, size_t length, size_t pixels, std::vector<uint8_t>* out);
// The pixels (0xAARRGGBB words, rows top to bottom) of a bitmap item of
// version below 8, by its kind: JPEG (with the shared tables for kind 0),
// JPEG with a deflated alpha plane, PNG, GIF, palette images and raw RGBA.
// False for kinds above 9, sizes the blocks do not hold and images that do
// not decode.
bool VectorBitmap_Decode(const VectorData& data, const VectorItem& item, std::vector<uint32_t>* pixels,
                         int32_t* width, int32_t* height);
// The colours of a gradient's texture: 256 x 1 for linear, 64 x 64 for
// radial gradients; false for other kinds.
bool VectorGradient_Pixels(const VectorFillStyle& fill, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height);
// Makes the gradient textures and the textures of decoded bitmap items;
// frees them again.
void VectorData_CreateTextures(VectorData* data);
void VectorData_FreeTextures(VectorData* data);

// The anti-alias switch and level of draw_enable_swf_aa and
// draw_set_swf_aa_level.
extern bool g_VectorSpriteAA;
extern float g_VectorSpriteAALevel;

struct TexturePageEntry;
// Where the fills of version 8 and later find their images: the sprite's
// page-entry list.
struct VectorPages {
  TexturePageEntry* const* entries = nullptr;
  int32_t count = 0;
};

// Colour terms of a drawing, per channel in the device word's byte order
// (blue, green, red, alpha).
struct VectorColourTerms {
  int32_t inner[4] = {255, 255, 255, 255};
  int32_t fringe[4] = {255, 255, 255, 0};
  int32_t objectMul[4] = {256, 256, 256, 256};
  int32_t objectAdd[4] = {};
  int32_t fringeAdd[4] = {};
};

// A bounds record (minimum x, maximum x, minimum y, maximum y) as an integer
// box, each value truncated (saturating: forged bounds may hold anything).
void VectorBounds(const float bounds[4], int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// The display object's frame index for any frame number (negative wraps).
int32_t VectorData_FrameIndex(const VectorData& data, int32_t frame);
// The sprite transform (row-vector form): origin off, units to pixels with
// the scales, turned about z by the angle in degrees, placed at (x, y).
void VectorData_SpriteTransform(float out[16], float xorigin, float yorigin, float x, float y, float xscale,
                                float yscale, float angle);
// Draws a frame through the batcher: fills (solid, gradient, bitmap), lines,
// the anti-aliasing fringe when the switch is on, and clip objects masking
// the objects up to their clip depth through the stencil buffer. The colour
// (script colour) and alpha multiply every vertex colour; the objects'
// colour transforms apply. Sampler addressing of stage 0 and the stencil,
// colour-write and z-write states are restored afterwards. The number of
// triangles emitted.
int32_t VectorData_DrawFrame(const VectorData& data, int32_t frame, float xorigin, float yorigin, float x, float y,
                             float xscale, float yscale, float angle, uint32_t colour, float alpha,
                             const VectorPages& pages = {});
// One shape item under a full transform: the fringe (when wanted) first,
// then the fill and line triangles. The number of triangles emitted.
int32_t VectorData_DrawShape(const VectorData& data, const VectorItem& item, const float transform[16], bool fringe,
                             const VectorColourTerms& terms, const VectorPages& pages);
// The tiled drawing of a frame: tiles of |scale| x sprite size from (x, y)
// over the region, in the directions asked.
void VectorData_DrawTiled(const VectorData& data, int32_t frame, float xorigin, float yorigin, float width,
                          float height, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha, const VectorPages& pages = {});

// Stencil steps of clip masks. A clip opens with stencil on, function
// ALWAYS, pass INCR and colour and z writes off; it closes by being drawn
// again with pass DECR; afterwards the stencil tests EQUAL against the
// number of clips still open (off with none), colour and z writes back.
struct VectorClipStates {
  uint32_t ref = 0, enable = 0, func = 8, pass = 1, colourWrite = 15, zWrite = 1;
  void Save();
  void Restore() const;
};
void VectorClip_Open();
void VectorClip_Close();
void VectorClip_Mask(int32_t open, const VectorClipStates& saved);
