// Game-described vertex layouts and the vertex buffers written against them.
// A format is opened, given its elements in order and closed, which makes
// its device declaration and gives it an id (bit 24 plus a running number,
// never reused). A vertex buffer is written vertex by vertex, each element
// checked against the format, then submitted through the batcher or frozen
// into a device buffer of its own and drawn with one call.
#pragma once

#include <cstdint>
#include <vector>

#include "os/gpu_device.h"

struct NativeVertexBuffer;
struct NativeTexture;

enum VertexElementType : int32_t {
  kVertexFloat1 = 1,
  kVertexFloat2 = 2,
  kVertexFloat3 = 3,
  kVertexFloat4 = 4,
  kVertexColour = 5,
  kVertexUByte4 = 6,
};

enum VertexElementUsage : int32_t {
  kUsagePosition = 1,
  kUsageColour = 2,
  kUsageNormal = 3,
  kUsageTexCoord = 4,
  kUsageLast = 14,
};

constexpr int32_t kVertexFormatIdBase = 1 << 24;

struct VertexElement {
  int32_t offset;
  int32_t type;
  int32_t usage;
  uint32_t bit;
};

struct VertexFormat {
  int32_t id = 0;
  std::vector<VertexElement> elements;
  os::GpuVertexDecl* declaration = nullptr;
  uint32_t elementMask = 0;
  int32_t stride = 0;
  uint32_t usageMask = 0;
};

int32_t VertexElement_Size(int32_t type);

VertexFormat* VertexFormat_Find(int32_t id);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_End(VertexFormat* format);
void VertexFormat_Delete(VertexFormat* format);
void VertexFormat_FreeAll();

// The format being built and its next element bit (0 after 32 elements).
VertexFormat* VertexFormat_Building();
bool VertexFormat_BeginBuilding();      // false while one is being built
uint32_t VertexFormat_TakeBit();        // the next bit, then doubled
int32_t VertexFormat_FinishBuilding();  // the new id; -1 when none is being built
// Removes a closed format; an unknown id does nothing.
void VertexFormat_Remove(int32_t id);

struct VertexBuffer {
  std::vector<uint8_t> data;  // capacity bytes; empty once frozen
  int32_t capacity = 0;
  int32_t writeOffset = 0;
  uint32_t writtenMask = 0;
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t writingFormat = -1;
  int32_t contentsFormat = -1;
  NativeVertexBuffer* native = nullptr;
  // What the unchecked writers keep of the format being written, set by
  // vertex_begin: they count elements instead of matching them.
  int32_t writingStride = 0;
  int32_t writingElements = 0;
  int32_t elementsWritten = 0;
};

int32_t VertexBuffer_Create(int32_t capacity);
VertexBuffer* VertexBuffer_Get(int32_t index);
bool VertexBuffer_Destroy(int32_t index);
void VertexBuffer_DestroyAll();
// Errors are reported (fatal) with the engine's texts; false then.
bool VertexBuffer_Begin(int32_t index, int32_t formatId);
bool VertexBuffer_End(int32_t index);
// Where the next element of this usage and type goes in the current vertex,
// or null after a report. usage 0 matches any usage. The vertex is counted
// as complete once every element of the format is written.
uint8_t* VertexBuffer_Element(VertexBuffer* buffer, int32_t usage, int32_t type);
void VertexBuffer_Grow(VertexBuffer* buffer, int32_t stride);
// The unchecked writers' step: size bytes at the write offset, the elements
// trusted to come in the format's order; every element count of the format
// completes a vertex.
void VertexBuffer_WriteUnchecked(VertexBuffer* buffer, const void* bytes, int32_t size);
bool VertexBuffer_Freeze(VertexBuffer* buffer);
// texture: a texture id, a page-entry value or -1.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t kind, int32_t texture);
void VertexBuffer_ReleaseAllNative();

// Whether vertex data copied to or from byte buffers needs its byte order
// converted for the device: never on this platform.
bool Graphics_NeedsVertexConversion();
// Reverses the byte order of every 4-byte component (each float, colour
// and ubyte4 word) of count vertices of the format in data, starting at
// byte offset. With wrap, positions are taken modulo wrapSize; with a
// wrapSize of 0 or more and no wrap, count is first cut so the vertices end
// within wrapSize bytes. A negative wrapSize means no limit. Nothing for an
// unknown format. False when nothing was converted.
bool VertexBuffer_CopyToBuffer(int32_t formatId, uint8_t* data, int32_t count, int32_t offset, int32_t wrapSize,
                               bool wrap);
