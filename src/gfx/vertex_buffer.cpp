/*
 * Keeps a registry of game-described vertex layouts and a slot table of vertex buffers written
 * against them. A layout is built with BeginBuilding, then AddElement calls using bits from
 * TakeBit, then FinishBuilding, which stores it by id, installs the batcher's lookup and makes the
 * device declaration. A buffer is opened for one layout with Begin, filled through Element
 * (checked) or WriteUnchecked (counted), and closed with End. After that, Submit either copies it
 * into the batcher on each call, or draws a device buffer that Freeze made from it. Removing
 * layouts and releasing device buffers flush the batcher first.
 */
#include "gfx/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/console.h"
#include "core/error.h"
#include "gfx/batcher.h"
#include "gfx/batcher_internal.h"
#include "gfx/device.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

// Owns every closed layout by id. Pointers handed out stay valid until Remove or FreeAll erases
// the entry.
std::unordered_map<int32_t, std::unique_ptr<VertexFormat>> s_Formats;
// Holds the last lookup's result. It must be cleared whenever the entry it points at is erased.
VertexFormat* s_Cache = nullptr;
// Owned here until FinishBuilding moves it into s_Formats. Only one layout can be open at a time.
std::unique_ptr<VertexFormat> s_Building;
uint32_t s_NextBit = 0;
// FreeAll leaves this counter alone, so a layout made after a FreeAll still gets a fresh id.
int32_t s_NextNumber = 0;

// Indexed by the game's buffer number. A null entry is a free slot that Create can reuse.
std::vector<std::unique_ptr<VertexBuffer>> s_Buffers;

// Installed as g_pVertexFormatLookup so the batcher can turn a format id into a stride and a
// declaration.
bool LookupForBatcher(int formatId, int* stride, os::GpuVertexDecl** decl) {
  VertexFormat* f = VertexFormat_Find(formatId);
  if (!f) return false;
  *stride = f->stride;
  *decl = f->declaration;
  return true;
}

// The device has attribute places for the four common usages only; the
// rest are declared as further texture coordinates, which the built-in
// program does not read and a game's program may.
os::GpuDeclUsage DeviceUsage(int32_t usage) {
  switch (usage) {
    case kUsagePosition: return os::kGpuUsagePosition;
    case kUsageColour: return os::kGpuUsageColor;
    case kUsageNormal: return os::kGpuUsageNormal;
    default: return os::kGpuUsageTexCoord;
  }
}

void FatalError(const char* text) { ReportError(text, true); }

}  // namespace

// Unknown types give 0, which adds nothing to a format's stride.
int32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kVertexFloat1: return 4;
    case kVertexFloat2: return 8;
    case kVertexFloat3: return 12;
    case kVertexFloat4: return 16;
    case kVertexColour: return 4;
    case kVertexUByte4: return 4;
    default: return 0;
  }
}

VertexFormat* VertexFormat_Find(int32_t id) {
  if (s_Cache && s_Cache->id == id) return s_Cache;
  auto it = s_Formats.find(id);
  // On a miss the cache becomes null, so the next call searches the map again.
  s_Cache = it == s_Formats.end() ? nullptr : it->second.get();
  return s_Cache;
}

void VertexFormat_AddElement(VertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
  VertexElement e;
  e.offset = f->stride;  // the sum of the earlier elements' sizes
  e.type = type;
  e.usage = usage;
  e.bit = bit;
  f->elements.push_back(e);
  f->elementMask |= bit;
  // Example: adding a Float3 and then a Colour gives offsets 0 and 12 and a stride of 16.
  f->stride = e.offset + VertexElement_Size(type);
  f->usageMask |= 1u << uint32_t(usage);
}

void VertexFormat_End(VertexFormat* f) {
  std::vector<os::GpuVertexElement> decl;
  decl.reserve(f->elements.size());
  for (size_t i = 0; i < f->elements.size(); ++i) {
    const VertexElement& e = f->elements[i];
    int same = 0;
    // same counts the earlier elements of this usage, so each repeat gets its own index. Two
    // texture-coordinate elements get indices 0 and 1.
    for (size_t j = 0; j < i; ++j) same += f->elements[j].usage == e.usage ? 1 : 0;
    const os::GpuDeclUsage usage = DeviceUsage(e.usage);
    // Other usages sit beyond the texture coordinates a vertex can carry.
    const int index = (usage == os::kGpuUsageTexCoord && e.usage != kUsageTexCoord) ? 8 + same : same;
    // The device type is the element type less one, and the index is capped at 255 to fit its
    // byte. Example: the second element of usage kUsageLast goes to texture-coordinate index 9.
    decl.push_back({uint16_t(e.offset), os::GpuDeclType(e.type - 1), usage, uint8_t(std::min(index, 255))});
  }
  // With no device no declaration is made, and the report below is printed.
  f->declaration = g_pGpuDevice ? g_pGpuDevice->CreateVertexDeclaration(decl.data(), int(decl.size())) : nullptr;
  if (!f->declaration) err_csol->Output("Could not create native vertex format\n");
}

void VertexFormat_Delete(VertexFormat* f) {
  if (f->declaration && g_pGpuDevice) g_pGpuDevice->ReleaseVertexDeclaration(f->declaration);
  f->declaration = nullptr;
}

void VertexFormat_FreeAll() {
  GraphicsFlush();
  // The flush above runs before the declarations are released, so batched vertices that use these
  // layouts go out while the declarations still exist.
  for (auto& [id, f] : s_Formats) VertexFormat_Delete(f.get());
  s_Formats.clear();
  s_Cache = nullptr;
  // A layout that was being built is discarded too.
  s_Building.reset();
  s_NextBit = 0;
}

VertexFormat* VertexFormat_Building() { return s_Building.get(); }

bool VertexFormat_BeginBuilding() {
  // A second begin while a layout is open is refused instead of replacing the first.
  if (s_Building) return false;
  s_Building = std::make_unique<VertexFormat>();
  s_NextBit = 1;
  return true;
}

uint32_t VertexFormat_TakeBit() {
  const uint32_t bit = s_NextBit;
  s_NextBit <<= 1;
  return bit;
}

int32_t VertexFormat_FinishBuilding() {
  if (!s_Building) return -1;
  VertexFormat* f = s_Building.get();
  // Example: the third layout made gets 0x1000002.
  f->id = kVertexFormatIdBase | s_NextNumber++;
  s_Formats[f->id] = std::move(s_Building);
  g_pVertexFormatLookup = LookupForBatcher;
  // The layout is stored before its declaration is made, so a failed declaration still leaves the
  // id registered, with a null declaration.
  VertexFormat_End(f);
  s_NextBit = 0;
  return f->id;
}

void VertexFormat_Remove(int32_t id) {
  GraphicsFlush();
  auto it = s_Formats.find(id);
  if (it == s_Formats.end()) return;
  VertexFormat_Delete(it->second.get());
  // The cache is cleared before the erase, which would otherwise leave it pointing at freed
  // memory.
  if (s_Cache == it->second.get()) s_Cache = nullptr;
  s_Formats.erase(it);
}

// ---- vertex buffers ----

int32_t VertexBuffer_Create(int32_t capacity) {
  auto b = std::make_unique<VertexBuffer>();
  // A negative capacity becomes 0, and the block starts zero-filled.
  b->capacity = std::max(capacity, 0);
  b->data.assign(size_t(b->capacity), 0);
  // The first free slot is reused. Otherwise the table grows to 32 slots (then doubles on later
  // growths), and the new buffer takes the first new slot.
  for (size_t i = 0; i < s_Buffers.size(); ++i) {
    if (!s_Buffers[i]) {
      s_Buffers[i] = std::move(b);
      return int32_t(i);
    }
  }
  const size_t first = s_Buffers.size();
  s_Buffers.resize(first == 0 ? 32 : first * 2);
  s_Buffers[first] = std::move(b);
  return int32_t(first);
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
  if (index < 0 || size_t(index) >= s_Buffers.size()) return nullptr;
  return s_Buffers[size_t(index)].get();
}

namespace {
void ReleaseNative(VertexBuffer* b) {
  // The batcher is flushed and the device copy released only when there is one.
  if (!b->native) return;
  GraphicsFlush();
  NativeVertexBuffer_Release(b->native);
  delete b->native;
  b->native = nullptr;
}
}  // namespace

bool VertexBuffer_Destroy(int32_t index) {
  VertexBuffer* b = VertexBuffer_Get(index);
  if (!b) return false;
  ReleaseNative(b);
  s_Buffers[size_t(index)].reset();
  return true;
}

void VertexBuffer_DestroyAll() {
  for (size_t i = 0; i < s_Buffers.size(); ++i) VertexBuffer_Destroy(int32_t(i));
  // After each buffer is destroyed the table is emptied, so numbering starts again from 0.
  s_Buffers.clear();
}

bool VertexBuffer_Begin(int32_t index, int32_t formatId) {
  VertexBuffer* b = VertexBuffer_Get(index);
  // A frozen buffer has no byte block left, so writing to it again is refused.
  if (!b || b->frozen) {
    FatalError("Illegal vertex buffer specified");
    return false;
  }
  const VertexFormat* f = VertexFormat_Find(formatId);
  if (!f) {
    FatalError("Illegal vertex format specified");
    return false;
  }
  // Begin discards earlier contents: the offset, the counts and the partial-vertex mask restart at
  // 0, while the bytes and capacity are kept.
  b->writeOffset = 0;
  b->writtenMask = 0;
  b->vertexCount = 0;
  b->writingFormat = formatId;
  b->writingStride = f->stride;
  b->writingElements = int32_t(f->elements.size());
  b->elementsWritten = 0;
  return true;
}

bool VertexBuffer_End(int32_t index) {
  VertexBuffer* b = VertexBuffer_Get(index);
  if (!b || b->frozen) {
    FatalError("Illegal vertex buffer specified.");
    return false;
  }
  // A nonzero mask means a vertex was started and not all of its elements were written.
  if (b->writtenMask != 0) {
    FatalError("Must finish writing vertex before end.");
    return false;
  }
  // Only now can the buffer be submitted with this format. The writing format goes back to -1, so
  // Element fails until the next Begin.
  b->contentsFormat = b->writingFormat;
  b->writingFormat = -1;
  return true;
}

void VertexBuffer_Grow(VertexBuffer* b, int32_t stride) {
  // Example: the buffer grows to capacity + capacity/2 + stride only when the next stride bytes do
  // not fit, so capacity 100 at offset 96 with stride 16 becomes 166.
  if (b->capacity >= b->writeOffset + stride) return;
  b->capacity = b->capacity + b->capacity / 2 + stride;
  b->data.resize(size_t(b->capacity), 0);
}

void VertexBuffer_WriteUnchecked(VertexBuffer* b, const void* bytes, int32_t size) {
  // Grown for a whole vertex as the format says, and never less than this
  // element: elements out of order still stay inside the block.
  VertexBuffer_Grow(b, std::max(b->writingStride, size));
  std::memcpy(b->data.data() + b->writeOffset, bytes, size_t(size));
  b->writeOffset += size;
  // Every writingElements calls count one vertex, whatever sizes were written.
  if (++b->elementsWritten >= b->writingElements) {
    b->elementsWritten = 0;
    ++b->vertexCount;
  }
}

uint8_t* VertexBuffer_Element(VertexBuffer* b, int32_t usage, int32_t type) {
  VertexFormat* f = VertexFormat_Find(b->writingFormat);
  if (!f) {
    FatalError("VERTEX BUILDER: vertex format invalid\n\n");
    return nullptr;
  }
  // Room for a whole vertex is made at its first element, so its later elements, written at their
  // offsets, stay inside the block.
  if (b->writtenMask == 0) VertexBuffer_Grow(b, f->stride);
  bool any = false;
  for (const VertexElement& e : f->elements) {
    // Elements of another type, or of another usage when usage is nonzero, are skipped. A match
    // already written in this vertex is passed over, so a second element of the same usage and
    // type gets its turn.
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    any = true;
    if (b->writtenMask & e.bit) continue;
    b->writtenMask |= e.bit;
    uint8_t* at = b->data.data() + b->writeOffset + e.offset;
    // The pointer is taken before the offset moves on, so the last element of a vertex still
    // points into that vertex.
    if (b->writtenMask == f->elementMask) {
      b->writtenMask = 0;
      ++b->vertexCount;
      b->writeOffset += f->stride;
    }
    return at;
  }
  // any separates the two failures: matches that were all already written, or no match at all.
  FatalError(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                 : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  return nullptr;
}

bool VertexBuffer_Freeze(VertexBuffer* b) {
  auto* native = new NativeVertexBuffer{};
  // Nothing to hold (or no layout to hold it in): frozen with no copy, and
  // drawing it draws nothing.
  if (b->vertexCount <= 0 || !VertexFormat_Find(b->contentsFormat) ||
      !NativeVertexBuffer_Create(native, b->contentsFormat, b->vertexCount, 0)) {
    delete native;
    native = nullptr;
  } else if (!b->data.empty()) {
    // Only the written bytes are uploaded, never more than the block holds.
    NativeVertexBuffer_Update(native, b->data.data(), std::min(b->writeOffset, b->capacity));
  }
  b->native = native;
  b->frozen = true;
  // The byte block is released with its storage. From now on the buffer is only drawn from its
  // device copy.
  std::vector<uint8_t>().swap(b->data);
  // The buffer stays frozen even when this returns false.
  return native != nullptr;
}


void VertexBuffer_Submit(VertexBuffer* b, int32_t kind, int32_t texture) {
  NativeTexture* tex = TexturePage_NativeOfValue(texture);
  if (b->frozen) {
    // Its device copy is laid out by the format: without it the copy
    // cannot be read.
    if (!VertexFormat_Find(b->contentsFormat)) {
      FatalError("vertex_submit: vertex format invalid");
      return;
    }
    // A frozen buffer with no device copy asks Freeze for one before drawing.
    if (!b->native) VertexBuffer_Freeze(b);
    if (b->native) NativeVertexBuffer_Draw(kind, b->vertexCount, 0, b->contentsFormat, tex, b->native);
    return;
  }
  VertexFormat* f = VertexFormat_Find(b->contentsFormat);
  if (!f) {
    FatalError("vertex_submit: vertex format invalid");
    return;
  }
  const int32_t stride = f->stride;
  if (stride <= 0 || b->vertexCount <= 0) return;
  // Never more than the block holds, whatever the counts say.
  const int64_t held = std::min<int64_t>(b->writeOffset, b->capacity);
  const int32_t count = int32_t(std::min<int64_t>(b->vertexCount, held / stride));
  if (count <= 0) return;
  const uint8_t* src = b->data.data();
  // A buffer under both the byte limit and the vertex limit of one batch is copied whole into
  // batch space.
  if (int64_t(stride) * count < GR_Batch_GetMaxBytes() && count < GR_Batch_GetMaxVertices()) {
    void* out = Graphics_AllocVerts(kind, tex, f->id, count);
    if (out) std::memcpy(out, src, size_t(count) * size_t(stride));
    return;
  }
  // unit is the vertices per primitive for the kinds that can be cut between primitives: 1, 2 and
  // 3 for kinds 1, 2 and 4.
  int32_t unit = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
  if (unit == 0) return;  // strips and fans this long are not split
  int32_t piece = std::min(GR_Batch_GetMaxBytes() / stride, GR_Batch_GetMaxVertices());
  // Pieces are rounded down to whole primitives: with room for 1000 vertices and a unit of 3, each
  // piece holds 999.
  piece -= piece % unit;
  if (piece <= 0) return;
  for (int32_t done = 0; done < count; done += piece) {
    const int32_t n = std::min(piece, count - done);
    void* out = Graphics_AllocVerts(kind, tex, f->id, n);
    if (out) std::memcpy(out, src + size_t(done) * size_t(stride), size_t(n) * size_t(stride));
  }
}

void VertexBuffer_ReleaseAllNative() {
  for (auto& b : s_Buffers) {
    if (b) ReleaseNative(b.get());
  }
}

bool Graphics_NeedsVertexConversion() { return false; }

bool VertexBuffer_CopyToBuffer(int32_t formatId, uint8_t* data, int32_t count, int32_t offset, int32_t wrapSize,
                               bool wrap) {
  const VertexFormat* f = VertexFormat_Find(formatId);
  if (!f || !data || count <= 0 || f->stride <= 0 || offset < 0) return false;
  if (wrap && wrapSize <= 0) return false;
  int64_t n = count;
  // Example: wrapSize 100, offset 10 and stride 24 allow at most 3 vertices, from (100-10)/24.
  if (!wrap && wrapSize >= 0) n = std::min<int64_t>(n, (int64_t(wrapSize) - offset) / f->stride);
  if (n <= 0) return false;
  for (int64_t v = 0; v < n; ++v) {
    const int64_t base = int64_t(offset) + v * f->stride;
    for (const VertexElement& e : f->elements) {
      const int32_t words = VertexElement_Size(e.type) / 4;
      for (int32_t w = 0; w < words; ++w) {
        const int64_t at = base + e.offset + int64_t(w) * 4;
        uint8_t* b[4];
        // With wrap each byte position is reduced modulo wrapSize, so a word that straddles the
        // end is swapped across the wrap point.
        for (int k = 0; k < 4; ++k) b[k] = data + (wrap ? (at + k) % wrapSize : at + k);
        std::swap(*b[0], *b[3]);
        std::swap(*b[1], *b[2]);
      }
    }
  }
  return true;
}
