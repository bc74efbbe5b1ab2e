// Vector sprite data: pre-triangulated shapes placed by an animation
// timeline. The reader checks every count and index against the data it is
// given; anything that would lead past the end, or an index outside its
// array, refuses the whole block with a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// The display object's frame index for any frame number (negative wraps).
int32_t VectorData_FrameIndex(const VectorData& data, int32_t frame);
// Draws a frame's solid and gradient-free fills and lines as triangles in
// the batcher: transform as a sprite (origin, position, scales, angle in
// degrees), the colour (script colour) and alpha multiplying every vertex
// colour and the objects' colour transforms applied. Clip objects are not
// drawn. The number of triangles emitted.
int32_t VectorData_DrawFrame(const VectorData& data, int32_t frame, float xorigin, float yorigin, float x, float y,
                             float xscale, float yscale, float angle, uint32_t colour, float alpha);
