// The vertex batcher: drawers ask for room for vertices of one primitive
// kind, texture and format and write them in place; consecutive requests
// that agree (and find no pending state change) go out in one draw call.
#pragma once

#include "os/gpu_device.h"

#include <cstdint>

struct NativeTexture;

// The fixed layouts, named by their size as formats 16, 24 and 36. Colours
// are device words 0xAARRGGBB.
struct VertexPC {
  float x, y, z;
  uint32_t colour;
};
struct VertexPCT {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct VertexPNCT {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};

enum PrimitiveKind : int {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

enum VertexBufferMethod : int {
  kVBMethodRing = 0,     // one shared dynamic buffer used as a ring
  kVBMethodPool = 1,     // buffers per format, each rested four frames after use
  kVBMethodMemory = 2,   // ordinary memory, drawn from user pointers
};

// A device vertex buffer of the batcher (gfx/batcher_internal.h).
struct NativeVertexBuffer;

struct VertexBatch {
  int kind;                 // -1: nothing pending
  NativeTexture* texture;
  int format;               // 16, 24, 36 or a vertex format id, as the drawer asked
  uint32_t fvf;             // the device format of it
  int stride;
  int vertexCount;          // method 2
  uint8_t* base;
  bool noAppend;
  int method;               // the method that holds the pending batch
  NativeVertexBuffer* current;
  NativeVertexBuffer* shared;
  int sharedCapacity;
  uint8_t* memory;
  int memorySize;
  int minPooledSize;
  uint64_t frame;
  int createdCount;
  int64_t createdBytes;
  int drawCalls;
  uint32_t baseStage;
};

extern VertexBatch g_Batch;

// A vertex format id's stride and declaration, supplied by the vertex-format
// tables; null while they do not exist.
extern bool (*g_pVertexFormatLookup)(int formatId, int* stride, os::GpuVertexDecl** decl);

// Room for count vertices, to be written before the next call into the
// batcher or the device. Null (after an error report) only for a request
// far above GR_Batch_GetMaxVertices.
void* Graphics_AllocVerts(int kind, NativeTexture* texture, int format, int count);
void GraphicsFlush();
void GR_Batch_ReturnVerts(int count);
int GR_Batch_GetMaxVertices();
int GR_Batch_GetMaxBytes();
void GR_Batch_EndFrame();
// Marks the batch empty after someone drew with the device directly.
void GR_Batch_Invalidate();
// 0, 1 or 2; anything else changes nothing. Flushes first.
void GR_Batch_SetMethod(int method);
int GR_Batch_GetMethod();
int Graphics_FormatStride(uint32_t format);
uint32_t Graphics_StrideToFVF(int stride);
int Graphics_PrimitiveCount(int kind, int vertices);

void NativeVertexBuffer_FreeAll();
bool GR_Batch_CanDrawFrozen(int kind);
