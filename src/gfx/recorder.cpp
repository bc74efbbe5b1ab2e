/*
 * Records 3D primitives into three vertex lists, unrolling strips and fans so each list is a plain
 * triangle, line or point list, and replays them from device vertex buffers built from those lists
 * on the first draw after a release. Recolour rewrites the recorded colour in place and releases
 * the buffers, so the next draw uploads the new colours. Draw flushes pending batched drawing,
 * puts a translation before the world matrix, forces texture repeat, draws the three lists and
 * then restores both.
 */
#include "gfx/recorder.h"

#include "gfx/batcher_internal.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "os/gpu_device.h"

GraphicsRecorder* g_CurrentRecorder = nullptr;

namespace {

// Position, normal, colour and one texture coordinate pair.
constexpr int kRecorderFvf = os::kGpuFvfXyz | os::kGpuFvfNormal | os::kGpuFvfDiffuse | os::kGpuFvfTex1;

// Nulling the pointer after deleting it makes the next DrawList build the buffer again from the
// vertices.
void Release(GraphicsRecorder::List& list) {
  if (!list.buffer) return;
  NativeVertexBuffer_Release(list.buffer);
  delete list.buffer;
  list.buffer = nullptr;
}

// The buffer is made once from the whole list at 36 bytes per vertex. If creation fails the
// pointer stays null, so the list is skipped now and creation is tried again on the next draw.
void DrawList(GraphicsRecorder::List& list, int kind, NativeTexture* texture) {
  const int count = int(list.vertices.size());
  if (count == 0) return;
  if (!list.buffer) {
    list.vertices.shrink_to_fit();
    auto* native = new NativeVertexBuffer{};
    if (!NativeVertexBuffer_Create(native, kRecorderFvf, count, 0)) {
      delete native;
      return;   // no buffer: this list is not drawn
    }
    NativeVertexBuffer_Update(native, list.vertices.data(), count * int(sizeof(VertexPNCT)));
    list.buffer = native;
  }
  NativeVertexBuffer_Draw(kind, count, 0, kRecorderFvf, texture, list.buffer);
}

}  // namespace

GraphicsRecorder::~GraphicsRecorder() {
  GraphicsRecorder_FreeBuffers(this);
  // Clearing the global keeps the 3D layer from handing primitives to a destroyed recorder.
  if (g_CurrentRecorder == this) g_CurrentRecorder = nullptr;
}

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* r, int32_t kind, int32_t n, const VertexPNCT* v) {
  if (!r || n <= 0 || !v) return;
  switch (kind) {
    case kPrimLineList:
      r->lines.vertices.insert(r->lines.vertices.end(), v, v + n);
      break;
    case kPrimLineStrip:
      // Each segment becomes its own pair of vertices: a strip of 4 gives 6 vertices, and a strip
      // of 1 gives none.
      for (int32_t i = 0; i + 1 < n; ++i) {
        r->lines.vertices.push_back(v[i]);
        r->lines.vertices.push_back(v[i + 1]);
      }
      break;
    case kPrimTriangleList:
      r->triangles.vertices.insert(r->triangles.vertices.end(), v, v + n);
      break;
    case kPrimTriangleStrip:
      // Every other triangle is reversed so that all keep the strip's winding.
      for (int32_t i = 0; i + 2 < n; ++i) {
        // With a strip of 4 this yields (0,1,2), then (3,2,1) for i = 1.
        const bool even = i % 2 == 0;
        r->triangles.vertices.push_back(even ? v[i] : v[i + 2]);
        r->triangles.vertices.push_back(v[i + 1]);
        r->triangles.vertices.push_back(even ? v[i + 2] : v[i]);
      }
      break;
    case kPrimTriangleFan:
      // A fan of 5 gives (0,1,2), (0,2,3) and (0,3,4); fewer than 3 vertices give nothing.
      for (int32_t i = 1; i + 1 < n; ++i) {
        r->triangles.vertices.push_back(v[0]);
        r->triangles.vertices.push_back(v[i]);
        r->triangles.vertices.push_back(v[i + 1]);
      }
      break;
    default:
      r->points.vertices.insert(r->points.vertices.end(), v, v + n);
      break;
  }
}

void GraphicsRecorder_Recolour(GraphicsRecorder* r, uint32_t colour) {
  // The replacement word also has its lowest bit cleared, so a recorder stays recolourable, and
  // only vertices whose colour equals the recorded word exactly are changed.
  if (!r || (r->colourWord & 1u)) return;
  const uint32_t next = colour & ~1u;
  for (GraphicsRecorder::List* list : {&r->triangles, &r->lines, &r->points})
    for (VertexPNCT& vertex : list->vertices)
      if (vertex.colour == r->colourWord) vertex.colour = next;
  // The device buffers still hold the old colours, so they are dropped and rebuilt on the next
  // draw.
  GraphicsRecorder_FreeBuffers(r);
  r->colourWord = next;
}

void GraphicsRecorder_FreeBuffers(GraphicsRecorder* r) {
  if (!r) return;
  Release(r->triangles);
  Release(r->lines);
  Release(r->points);
}

void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z) {
  if (!r || !g_pGpuDevice) return;
  // Batched geometry is drawn first, so it does not pick up the changed world matrix.
  GraphicsFlush();
  float saved[16], moved[16], translation[16];
  Matrix_Get(kMatrixWorld, saved);
  Matrix_Identity(translation);
  // The offset goes in elements 12 to 14 of the identity, and translation is the first operand of
  // the product.
  translation[12] = x;
  translation[13] = y;
  translation[14] = z;
  Matrix_Multiply(moved, translation, saved);
  Matrix_Set(kMatrixWorld, moved);
  const bool repeat = GR_GetTextureRepeat();
  GR_SetTextureRepeat(true);
  DrawList(r->triangles, kPrimTriangleList, r->texture);
  DrawList(r->lines, kPrimLineList, r->texture);
  DrawList(r->points, kPrimPointList, r->texture);
  GR_SetTextureRepeat(repeat);
  Matrix_Set(kMatrixWorld, saved);
}
