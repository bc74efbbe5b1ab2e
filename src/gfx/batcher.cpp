/*
 * Gathers the vertices that drawers write into one pending batch per texture, primitive kind and
 * format, and sends each batch to the GPU device by one of three methods: a shared byte-addressed
 * ring buffer, a pool of per-format vertex buffers, or a plain memory block drawn with
 * DrawPrimitiveUP. Graphics_AllocVerts hands out room. It appends to the pending batch when
 * nothing that affects it has changed, and otherwise flushes the batch and starts a new one.
 * GraphicsFlush draws and empties the batch. GR_Batch_EndFrame unlocks every buffer, ages the pool
 * buffers and may grow the ring. Every device buffer sits on one linked list, and g_Batch holds
 * the pending batch. When no buffer can be had, the drawer writes into scratch memory that is
 * never drawn.
 */
#include "gfx/batcher.h"
#include "gfx/batcher_internal.h"

#include "gfx/device.h"
#include "gfx/gfx_error.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Starting byte size of both the ring and the memory block, restored by
// NativeVertexBuffer_FreeAll.
constexpr int kInitialBytes = 294912;
constexpr int kMaxVertices = 65536;
// Smallest capacity, in vertices, of a pool buffer. After the first frame end with g_IntelBatching
// it drops to kMinPooledVerticesIntel.
constexpr int kMinPooledVertices = 16384;
constexpr int kMinPooledVerticesIntel = 4096;
// A format with this bit set is an id that g_pVertexFormatLookup describes, not a set of format
// flag bits.
constexpr uint32_t kFormatIdBit = 1u << 24;
// The ring grows towards the bytes a frame writes into it, so that a frame
// is drawn from one fill of it (each time it comes round is a draw and, on
// the device, a wait for the storage it reuses), up to this bound:
// 32,768 sprites of 6 vertices of 24 bytes. The device keeps at least three
// copies of it, about 14 MB at the bound.
constexpr int kMaxRingBytes = kInitialBytes * 16;
// Far beyond what any drawer asks for (they keep to kMaxVertices a call);
// keeps every byte count of the buffers inside 32 bits.
constexpr int64_t kMaxRequestBytes = int64_t(1) << 28;

// Method given to each new batch while a device exists; only GR_Batch_SetMethod changes it.
int s_Method = kVBMethodRing;
// Bytes written into the ring in the current frame.
int64_t s_RingFrameBytes = 0;
// Doubly linked list of every buffer record, pool buffers and the ring alike; EndFrame and FreeAll
// walk it.
NativeVertexBuffer* s_Head = nullptr;
NativeVertexBuffer* s_Tail = nullptr;
// Somewhere to write when a buffer cannot be locked; what lands here is dropped.
std::vector<uint8_t> s_Scratch;

// For example, 0x1000000 or any value with bit 24 set is an id, while 0x142 is not.
bool IsFormatId(int format) { return (uint32_t(format) & kFormatIdBit) != 0; }

// For an id, the device gets the looked-up declaration and FVF 0. If there is no lookup hook, the
// declaration stays null.
void SetDeviceFormat(uint32_t format) {
  if (IsFormatId(int(format))) {
    int stride = 0;
    os::GpuVertexDecl* decl = nullptr;
    if (g_pVertexFormatLookup) g_pVertexFormatLookup(int(format), &stride, &decl);
    g_pGpuDevice->SetFVF(0);
    g_pGpuDevice->SetVertexDeclaration(decl);
  } else {
    g_pGpuDevice->SetFVF(format);
  }
}

void Link(NativeVertexBuffer* b) {
  b->prev = s_Tail;
  b->next = nullptr;
  if (s_Tail) s_Tail->next = b; else s_Head = b;
  s_Tail = b;
}

void Unlink(NativeVertexBuffer* b) {
  if (b->prev) b->prev->next = b->next; else s_Head = b->next;
  if (b->next) b->next->prev = b->prev; else s_Tail = b->prev;
  b->prev = b->next = nullptr;
}

// Pool buffers count writePos in vertices, and the ring (kNVBByteAddressed) counts it in bytes, so
// the offset and size are scaled by the stride or by 1. A pool buffer's first lock in a frame
// discards when dynamic. After that, a dynamic buffer discards only at offset 0, which happens
// when the ring wraps, and otherwise locks with no-overwrite so that earlier vertices still being
// drawn are left alone. A full buffer (size 0) is marked locked with a null pointer and no device
// lock.
void Lock(NativeVertexBuffer* b) {
  if (b->flags & kNVBLocked) return;
  bool vertexAddressed = !(b->flags & kNVBByteAddressed);
  bool dynamic = (b->flags & kNVBDynamic) != 0;
  int unit = vertexAddressed ? b->stride : 1;
  uint32_t offset = uint32_t(b->writePos) * uint32_t(unit);
  uint32_t size = uint32_t(b->capacity - b->writePos) * uint32_t(unit);
  uint32_t flags;
  if (vertexAddressed && !(b->flags & kNVBUsedThisFrame)) {
    b->flags |= kNVBUsedThisFrame;
    flags = dynamic ? uint32_t(os::kGpuLockDiscard) : 0u;
  } else if (dynamic) {
    flags = offset == 0 ? os::kGpuLockDiscard : os::kGpuLockNoOverwrite;
  } else {
    flags = 0;
  }
  b->lockStart = b->writePos;
  b->flags |= kNVBLocked;
  b->lockPtr = size == 0 ? nullptr
                         : static_cast<uint8_t*>(g_pGpuDevice->Lock(b->buffer, offset, size, flags));
}

void Unlock(NativeVertexBuffer* b) {
  if (!(b->flags & kNVBLocked)) return;
  if (b->lockPtr) g_pGpuDevice->Unlock(b->buffer);
  b->flags &= ~kNVBLocked;
  b->lockPtr = nullptr;
}

// The message always passes true to Gfx_ReportError and gives the count and total kilobytes of the
// buffers made so far.
void FatalNoBuffer(uint32_t bytes) {
  Gfx_ReportError(true,
                  "Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated "
                  "with total size of %d KB\n",
                  int(bytes), g_Batch.createdCount, int(g_Batch.createdBytes / 1024));
}

NativeVertexBuffer* NewRecord() {
  NativeVertexBuffer* b = new NativeVertexBuffer;
  std::memset(b, 0, sizeof *b);
  return b;
}

// The count is raised to minPooledSize. A dynamic system-memory buffer is tried first, then a
// write-only default-pool one; if both fail, a fatal error is reported and null is returned.
NativeVertexBuffer* NativeVertexBuffer_New(uint32_t format, int count) {
  if (count < g_Batch.minPooledSize) count = g_Batch.minPooledSize;
  NativeVertexBuffer* b = NewRecord();
  b->format = int32_t(format);
  b->stride = Graphics_FormatStride(format);
  b->capacity = count;
  uint32_t bytes = uint32_t(count) * uint32_t(b->stride);
  uint32_t fvf = IsFormatId(int(format)) ? 0 : format;
  b->buffer = g_pGpuDevice->CreateVertexBuffer(bytes, os::kGpuUsageDynamic, fvf, os::kGpuPoolSystemMem);
  if (b->buffer) {
    b->flags |= kNVBDynamic;
  } else {
    b->buffer = g_pGpuDevice->CreateVertexBuffer(bytes, os::kGpuUsageWriteOnly, fvf, os::kGpuPoolDefault);
    if (!b->buffer) {
      delete b;
      FatalNoBuffer(bytes);
      return nullptr;
    }
  }
  Link(b);
  // Setting lastUsed to frame - 7 passes FindFree's test at once: frame - 7 + 4 = frame - 3 <
  // frame.
  b->lastUsed = g_Batch.frame - 7;
  ++g_Batch.createdCount;
  g_Batch.createdBytes += bytes;
  return b;
}

// Reuses a buffer of the same format with room left that was last used more than 4 frames ago. For
// example, a buffer last used in frame 10 can be reused from frame 15. Otherwise a new buffer is
// made.
NativeVertexBuffer* NativeVertexBuffer_FindFree(int count, uint32_t format) {
  for (NativeVertexBuffer* b = s_Head; b; b = b->next) {
    if (b->format == int32_t(format) && b->capacity - b->writePos >= count && b->lastUsed + 4 < g_Batch.frame)
      return b;
  }
  return NativeVertexBuffer_New(format, count);
}

void DeleteRecord(NativeVertexBuffer* b) {
  Unlock(b);
  Unlink(b);
  if (g_pGpuDevice) g_pGpuDevice->ReleaseVertexBuffer(b->buffer);
  // This keeps g_Batch.current from pointing at a freed record.
  if (g_Batch.current == b) g_Batch.current = nullptr;
  delete b;
}

// kind -1 means no batch is pending. noAppend makes the next Graphics_AllocVerts start a new batch
// instead of appending.
void MarkEmpty() {
  g_Batch.kind = -1;
  g_Batch.texture = nullptr;
  g_Batch.format = 0;
  g_Batch.noAppend = true;
}

// The buffer is unlocked before it is drawn from. The ring's stream offset is lockStart in bytes,
// with the format taken from the batch stride. A pool buffer's offset is lockStart times its
// stride, with its own format. The memory method always draws from the start of g_Batch.memory.
void Graphics_DrawVerts(int kind, int n, int format) {
  int primitives = Graphics_PrimitiveCount(kind, n);
  if (primitives < 1 || !g_pGpuDevice) return;
  os::GpuPrimitive prim = os::GpuPrimitive(kind);
  if (g_Batch.method == kVBMethodMemory) {
    SetDeviceFormat(Graphics_StrideToFVF(format));
    g_pGpuDevice->DrawPrimitiveUP(prim, uint32_t(primitives), g_Batch.memory, uint32_t(g_Batch.stride));
  } else {
    NativeVertexBuffer* b = g_Batch.current;
    if (!b) return;
    Unlock(b);
    if (g_Batch.method == kVBMethodRing) {
      SetDeviceFormat(Graphics_StrideToFVF(format));
      g_pGpuDevice->SetStreamSource(0, b->buffer, uint32_t(b->lockStart), uint32_t(g_Batch.stride));
    } else {
      SetDeviceFormat(uint32_t(b->format));
      g_pGpuDevice->SetStreamSource(0, b->buffer, uint32_t(b->lockStart) * uint32_t(b->stride),
                                    uint32_t(b->stride));
    }
    g_pGpuDevice->DrawPrimitive(prim, 0, uint32_t(primitives));
  }
  ++g_Batch.drawCalls;
}

// Serves a request from the pending batch, which has room for it.
void* Append(int count) {
  if (g_Batch.method == kVBMethodMemory) {
    uint8_t* p = g_Batch.base + size_t(g_Batch.vertexCount) * size_t(g_Batch.stride);
    g_Batch.vertexCount += count;
    return p;
  }
  NativeVertexBuffer* b = g_Batch.current;
  if (g_Batch.method == kVBMethodRing) {
    uint8_t* p = g_Batch.base + (b->writePos - b->lockStart);
    b->writePos += count * g_Batch.stride;
    s_RingFrameBytes += int64_t(count) * g_Batch.stride;
    return p;
  }
  uint8_t* p = g_Batch.base + size_t(b->writePos - b->lockStart) * size_t(g_Batch.stride);
  b->writePos += count;
  return p;
}

// The memory method compares bytes with memorySize, the ring compares bytes with its capacity in
// bytes, and the pool compares vertices with capacity.
bool HasRoom(int count) {
  if (g_Batch.method == kVBMethodMemory)
    return int64_t(g_Batch.vertexCount + count) * g_Batch.stride <= g_Batch.memorySize;
  NativeVertexBuffer* b = g_Batch.current;
  if (!b) return false;
  int64_t need = g_Batch.method == kVBMethodRing ? int64_t(count) * g_Batch.stride : count;
  return b->writePos + need <= b->capacity;
}

// Unknown strides use 36 bytes a vertex, and the scratch block only grows. MarkEmpty keeps these
// writes from being counted or flushed as a batch.
void* Scratch(int count) {
  size_t bytes = size_t(count) * size_t(g_Batch.stride > 0 ? g_Batch.stride : 36);
  if (s_Scratch.size() < bytes) s_Scratch.resize(bytes);
  MarkEmpty();
  return s_Scratch.data();
}

}  // namespace

VertexBatch g_Batch = {-1, nullptr, 0, 0, 0, 0, nullptr, true, kVBMethodRing, nullptr, nullptr,
                       kInitialBytes, nullptr, kInitialBytes, kMinPooledVertices, 0, 0, 0, 0, 0};
bool (*g_pVertexFormatLookup)(int, int*, os::GpuVertexDecl**) = nullptr;

int Graphics_FormatStride(uint32_t format) {
  if (IsFormatId(int(format))) {
    int stride = 0;
    os::GpuVertexDecl* decl = nullptr;
    if (g_pVertexFormatLookup && g_pVertexFormatLookup(int(format), &stride, &decl)) return stride;
    return 0;
  }
  int s = 0;
  if ((format & os::kGpuFvfXyzw) == os::kGpuFvfXyzw) s += 16;
  else if (format & os::kGpuFvfXyzRhw) s += 16;
  else if (format & os::kGpuFvfXyz) s += 12;
  if (format & os::kGpuFvfNormal) s += 12;
  if (format & os::kGpuFvfDiffuse) s += 4;
  if (format & os::kGpuFvfTex1) s += 8;
  return s;
}

// Strides 16, 24 and 36 map to fixed formats. Any other value, such as a format id, is returned
// unchanged, so that Graphics_FormatStride then reads it as a format.
uint32_t Graphics_StrideToFVF(int stride) {
  switch (stride) {
    case 16: return 0x42;
    case 24: return 0x142;
    case 36: return 0x152;
    default: return uint32_t(stride);
  }
}

int Graphics_PrimitiveCount(int kind, int n) {
  switch (kind) {
    case kPrimPointList: return n;
    case kPrimLineList: return n / 2;
    case kPrimLineStrip: return n - 1;
    case kPrimTriangleList: return n / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return n - 2;
    default: return 0;
  }
}

// A negative count is treated as 0.
void* Graphics_AllocVerts(int kind, NativeTexture* texture, int format, int count) {
  if (count < 0) count = 0;
  // The vertices would be thrown away: no batch, no texture to make ready.
  if (GR_DrawsNothing()) {
    g_Batch.stride = Graphics_FormatStride(Graphics_StrideToFVF(format));
    return Scratch(count);
  }
  // The caller appends only when texture, kind and format all match, no render state is dirty, the
  // batch allows appending and the current buffer has room.
  if (g_Batch.kind >= 0 && texture == g_Batch.texture && kind == g_Batch.kind && format == g_Batch.format &&
      !g_RenderStates.AnyDirty() && !g_Batch.noAppend && HasRoom(count))
    return Append(count);

  GraphicsFlush();
  g_Batch.kind = kind;
  g_Batch.texture = texture;
  // A texture made on first use is made now, from its pixels as they are
  // when drawn (not as they may be by the time the batch is flushed).
  if (texture && (texture->flags & kNativeTexMadeOnUse)) NativeTexture_Prepare(texture);
  g_Batch.format = format;
  g_Batch.fvf = Graphics_StrideToFVF(format);
  g_Batch.stride = Graphics_FormatStride(g_Batch.fvf);
  // Without a device nothing can be drawn, but drawers still get memory.
  g_Batch.method = g_pGpuDevice ? s_Method : kVBMethodMemory;
  int64_t bytes = int64_t(count) * (g_Batch.stride > 0 ? g_Batch.stride : 36);
  // 2^28 bytes is 268,435,456, so even after doubling, every byte size stays within 32 bits.
  if (bytes > kMaxRequestBytes) {
    Gfx_ReportError(false, "Graphics_AllocVerts: %d vertices are more than one batch can hold", count);
    MarkEmpty();
    return nullptr;
  }
  // A format nobody describes, or a kind the device cannot draw: the drawer
  // writes into scratch memory and nothing is drawn.
  if (g_Batch.stride <= 0 || kind < kPrimPointList || kind > kPrimTriangleFan) return Scratch(count);

  // The old block is freed before it grows because the flush above has already drawn what it held.
  // The size doubles until it fits; for example, 294,912 becomes 589,824 for a 400,000-byte
  // request.
  if (g_Batch.method == kVBMethodMemory) {
    if (bytes > g_Batch.memorySize) {
      std::free(g_Batch.memory);
      g_Batch.memory = nullptr;
      while (g_Batch.memorySize < bytes) g_Batch.memorySize *= 2;
    }
    if (!g_Batch.memory) g_Batch.memory = static_cast<uint8_t*>(std::calloc(size_t(g_Batch.memorySize), 1));
    if (!g_Batch.memory) return Scratch(count);
    g_Batch.vertexCount = 0;
    g_Batch.base = g_Batch.memory;
  } else if (g_Batch.method == kVBMethodRing) {
    // A request larger than the whole ring replaces the ring with one doubled until it fits. When
    // the rest of the ring is too short, writing wraps to 0, and Lock then discards.
    if (bytes > g_Batch.sharedCapacity) {
      if (g_Batch.shared) {
        DeleteRecord(g_Batch.shared);
        g_Batch.shared = nullptr;
      }
      while (g_Batch.sharedCapacity < bytes) g_Batch.sharedCapacity *= 2;
    }
    if (!g_Batch.shared) {
      NativeVertexBuffer* b = NewRecord();
      NativeVertexBuffer_Create(b, 0, g_Batch.sharedCapacity, kNVBByteAddressed | kNVBDynamic);
      Link(b);
      b->lastUsed = g_Batch.frame - 7;
      g_Batch.shared = b;
    }
    NativeVertexBuffer* b = g_Batch.shared;
    if (g_Batch.current && g_Batch.current != b) Unlock(g_Batch.current);
    g_Batch.current = b;
    if (b->writePos + bytes > b->capacity) {
      Unlock(b);
      b->writePos = 0;
    }
    Lock(b);
    if (!b->lockPtr) return Scratch(count);
    g_Batch.base = b->lockPtr;
  } else {
    NativeVertexBuffer* b = NativeVertexBuffer_FindFree(count, g_Batch.fvf);
    if (!b) return Scratch(count);
    if (g_Batch.current && g_Batch.current != b) Unlock(g_Batch.current);
    g_Batch.current = b;
    Lock(b);
    if (!b->lockPtr) return Scratch(count);
    g_Batch.base = b->lockPtr;
  }
  // Strips and fans cannot take more vertices, because appending would join separate shapes. For
  // example, two 4-vertex strips merged into 8 vertices draw 6 triangles instead of 4, including
  // the triangles between them.
  g_Batch.noAppend = kind == kPrimTriangleStrip || kind == kPrimTriangleFan || kind == kPrimLineStrip;
  return Append(count);
}

// The vertex count comes from what was written since lockStart, with ring bytes divided by the
// stride, so a partial last vertex is not drawn. Render states are flushed even when no batch is
// pending.
void GraphicsFlush() {
  if (g_Batch.kind >= 0) {
    NativeTexture_Bind(g_Batch.baseStage, g_Batch.texture);
    int n = 0;
    if (g_Batch.method == kVBMethodMemory) {
      n = g_Batch.vertexCount;
    } else if (g_Batch.current) {
      int pending = g_Batch.current->writePos - g_Batch.current->lockStart;
      n = g_Batch.method == kVBMethodRing ? (g_Batch.stride > 0 ? pending / g_Batch.stride : 0) : pending;
    }
    Graphics_DrawVerts(g_Batch.kind, n, g_Batch.format);
    // A batch too short for one primitive is dropped with its vertices, so
    // the next batch starts at a fresh lock.
    if (g_Batch.method != kVBMethodMemory && g_Batch.current) Unlock(g_Batch.current);
    if (g_Batch.method == kVBMethodMemory) g_Batch.vertexCount = 0;
    else if (g_Batch.method == kVBMethodPool && g_IntelBatching && g_Batch.current)
      g_Batch.current->writePos = g_Batch.current->capacity;
    MarkEmpty();
  }
  g_RenderStates.Flush();
}

// Takes back the last count vertices handed out, never going below the batch's start. Nothing is
// undone when no batch is pending.
void GR_Batch_ReturnVerts(int count) {
  if (g_Batch.kind < 0 || count <= 0) return;
  if (g_Batch.method == kVBMethodMemory) {
    g_Batch.vertexCount = count > g_Batch.vertexCount ? 0 : g_Batch.vertexCount - count;
    return;
  }
  NativeVertexBuffer* b = g_Batch.current;
  if (!b) return;
  int step = g_Batch.method == kVBMethodRing ? count * g_Batch.stride : count;
  b->writePos = b->writePos - step < b->lockStart ? b->lockStart : b->writePos - step;
}

int GR_Batch_GetMaxVertices() { return kMaxVertices; }
// 65,536 vertices at the largest stride of 36 bytes gives 2,359,296 bytes.
int GR_Batch_GetMaxBytes() { return kMaxVertices * 36; }

// Each used pool buffer restarts at 0 and records this frame as its last use. The ring keeps its
// writePos, so the next frame goes on writing where this one stopped.
void GR_Batch_EndFrame() {
  for (NativeVertexBuffer* b = s_Head; b; b = b->next) {
    if (b->flags & kNVBLocked) Unlock(b);
    if (b->flags & kNVBUsedThisFrame) {
      if (!(b->flags & kNVBByteAddressed)) b->writePos = 0;
      b->lastUsed = g_Batch.frame;
      b->flags &= ~kNVBUsedThisFrame;
    }
  }
  // A frame that went round the ring: the next one gets a larger ring
  // (made at its first batch), within the bound.
  if (s_RingFrameBytes > g_Batch.sharedCapacity && g_Batch.sharedCapacity < kMaxRingBytes) {
    int capacity = g_Batch.sharedCapacity;
    while (capacity < s_RingFrameBytes && capacity < kMaxRingBytes) capacity *= 2;
    if (g_Batch.shared) {
      DeleteRecord(g_Batch.shared);
      g_Batch.shared = nullptr;
    }
    g_Batch.sharedCapacity = capacity < kMaxRingBytes ? capacity : kMaxRingBytes;
  }
  s_RingFrameBytes = 0;
  ++g_Batch.frame;
  g_Batch.current = nullptr;
  g_Batch.kind = -1;
  g_Batch.noAppend = true;
  if (g_IntelBatching) g_Batch.minPooledSize = kMinPooledVerticesIntel;
}

void GR_Batch_Invalidate() { MarkEmpty(); }

// The flush happens before the range check, so an out-of-range method still flushes the pending
// batch and then leaves s_Method as it was.
void GR_Batch_SetMethod(int method) {
  GraphicsFlush();
  if (method < kVBMethodRing || method > kVBMethodMemory) return;
  s_Method = method;
}

int GR_Batch_GetMethod() { return s_Method; }

// With kNVBByteAddressed, count is a byte count. The stride is then that of the given format,
// which is 0 for format 0 as the ring uses. A static buffer uses the managed pool under
// g_PlainD3D9Only and the default pool otherwise. Any failure is retried as a write-only
// default-pool buffer. The record is not linked here, so the caller links it if needed.
bool NativeVertexBuffer_Create(NativeVertexBuffer* b, int format, int count, uint32_t flags) {
  if (!g_pGpuDevice || count < 0) return false;
  b->format = format;
  b->stride = Graphics_FormatStride(uint32_t(format));
  b->capacity = count;
  b->lastUsed = 0;
  bool byteAddressed = (flags & kNVBByteAddressed) != 0;
  if (byteAddressed) b->flags |= kNVBByteAddressed;
  uint32_t bytes = byteAddressed ? uint32_t(count) : uint32_t(count) * uint32_t(b->stride);
  uint32_t fvf = IsFormatId(format) ? 0 : uint32_t(format);
  bool dynamic = (flags & kNVBDynamic) != 0;
  b->buffer = dynamic ? g_pGpuDevice->CreateVertexBuffer(bytes, os::kGpuUsageDynamic, fvf, os::kGpuPoolSystemMem)
                      : g_pGpuDevice->CreateVertexBuffer(bytes, os::kGpuUsageWriteOnly, fvf,
                                                          g_PlainD3D9Only ? os::kGpuPoolManaged : os::kGpuPoolDefault);
  if (b->buffer) {
    if (dynamic) b->flags |= kNVBDynamic;
  } else {
    b->buffer = g_pGpuDevice->CreateVertexBuffer(bytes, os::kGpuUsageWriteOnly, fvf, os::kGpuPoolDefault);
    if (!b->buffer) {
      FatalNoBuffer(bytes);
      return false;
    }
  }
  ++g_Batch.createdCount;
  g_Batch.createdBytes += bytes;
  return true;
}

// A buffer that is locked is left untouched. The copy is cut to the buffer's size in bytes and
// always starts at offset 0, and a dynamic buffer discards its old contents.
void NativeVertexBuffer_Update(NativeVertexBuffer* b, const void* data, int bytes) {
  if (!b || !b->buffer || !data || (b->flags & kNVBLocked) || !g_pGpuDevice || bytes <= 0) return;
  int size = (b->flags & kNVBByteAddressed) ? b->capacity : b->capacity * b->stride;
  if (bytes > size) bytes = size;
  void* p = g_pGpuDevice->Lock(b->buffer, 0, 0, (b->flags & kNVBDynamic) ? uint32_t(os::kGpuLockDiscard) : 0u);
  if (!p) {
    Gfx_ReportError(false, "Error: Could not update vertex buffer");
    return;
  }
  std::memcpy(p, data, size_t(bytes));
  if (g_pGpuDevice->Unlock(b->buffer) != os::kGpuOk) Gfx_ReportError(false, "Error: Could not unlock vertex buffer");
}

// The pending batch is flushed first so that what was drawn earlier stays beneath this buffer.
// Drawing starts at the buffer's lockStart vertex.
void NativeVertexBuffer_Draw(int kind, int count, int, int, NativeTexture* texture, NativeVertexBuffer* b) {
  if (!b || !b->buffer || count <= 0 || !g_pGpuDevice) return;
  GraphicsFlush();
  NativeTexture_Bind(g_Batch.baseStage, texture);
  int primitives = Graphics_PrimitiveCount(kind, count);
  if (primitives < 1) return;
  Unlock(b);
  SetDeviceFormat(uint32_t(b->format));
  g_pGpuDevice->SetStreamSource(0, b->buffer, uint32_t(b->lockStart) * uint32_t(b->stride), uint32_t(b->stride));
  g_pGpuDevice->DrawPrimitive(os::GpuPrimitive(kind), 0, uint32_t(primitives));
  ++g_Batch.drawCalls;
}

// Only the device buffer is released. The record stays on the list, with buffer set to null.
void NativeVertexBuffer_Release(NativeVertexBuffer* b) {
  if (!b || !b->buffer) return;
  Unlock(b);
  if (g_pGpuDevice) g_pGpuDevice->ReleaseVertexBuffer(b->buffer);
  b->buffer = nullptr;
}

bool NativeVertexBuffer_IsValid(NativeVertexBuffer*) { return true; }
bool GR_Batch_CanDrawFrozen(int) { return true; }

// Frees every record on the list, ring and pool alike, along with the memory block, and puts the
// ring and memory sizes back at kInitialBytes.
void NativeVertexBuffer_FreeAll() {
  while (s_Head) DeleteRecord(s_Head);
  g_Batch.shared = nullptr;
  g_Batch.current = nullptr;
  std::free(g_Batch.memory);
  g_Batch.memory = nullptr;
  g_Batch.sharedCapacity = kInitialBytes;
  g_Batch.memorySize = kInitialBytes;
  s_RingFrameBytes = 0;
  MarkEmpty();
}
