// The batcher's own device vertex buffers: their list links, state flags
// and operations, used only inside the batcher.
#pragma once

#include <cstdint>

#include "gfx/batcher.h"

enum : uint32_t {
  kNVBLocked = 1,
  kNVBDynamic = 2,
  kNVBUsedThisFrame = 4,
  kNVBByteAddressed = 8,
};

struct NativeVertexBuffer {
  NativeVertexBuffer* prev;
  NativeVertexBuffer* next;
  uint32_t flags;
  os::GpuVertexBuffer* buffer;
  int32_t format;       // flexible vertex format, 0, or a vertex format id
  int32_t stride;       // 0 for the byte-addressed ring
  int32_t lockStart;    // first vertex (or byte) of the pending batch
  int32_t writePos;
  int32_t capacity;
  uint8_t* lockPtr;
  uint64_t lastUsed;
};

bool NativeVertexBuffer_Create(NativeVertexBuffer* record, int format, int count, uint32_t flags);
void NativeVertexBuffer_Update(NativeVertexBuffer* record, const void* data, int bytes);
void NativeVertexBuffer_Draw(int kind, int count, int first, int format, NativeTexture* texture,
                             NativeVertexBuffer* record);
void NativeVertexBuffer_Release(NativeVertexBuffer* record);
bool NativeVertexBuffer_IsValid(NativeVertexBuffer* record);
