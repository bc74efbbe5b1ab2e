// The graphics recorder: captures the primitives of the immediate 3D layer
// once, as triangle, line and point lists of 36-byte vertices (strips and
// fans unrolled), and draws them again and again from device vertex buffers
// under a translation.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/batcher.h"

struct NativeTexture;
struct NativeVertexBuffer;

struct GraphicsRecorder {
  struct List {
    std::vector<VertexPNCT> vertices;
    NativeVertexBuffer* buffer = nullptr;   // made on the first draw
  };
  // The draw colour (device word, lowest bit clear) the geometry was
  // recorded with; a word with the lowest bit set is never recoloured.
  uint32_t colourWord = 0xFFFFFFFEu;
  int32_t textureValue = -1;
  NativeTexture* texture = nullptr;
  List triangles, lines, points;

  GraphicsRecorder() = default;
  ~GraphicsRecorder();
  GraphicsRecorder(const GraphicsRecorder&) = delete;
  GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;
};

// The recorder the 3D layer hands its finished primitives to (none: they
// are drawn).
extern GraphicsRecorder* g_CurrentRecorder;

// kind: 1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip,
// 6 triangle fan; any other kind counts as points.
void GraphicsRecorder_AddPrimitive(GraphicsRecorder* r, int32_t kind, int32_t count, const VertexPNCT* vertices);
// Gives the vertices that carry the recorded draw colour the new colour.
void GraphicsRecorder_Recolour(GraphicsRecorder* r, uint32_t colour);
// Releases the device buffers; the next draw makes them again.
void GraphicsRecorder_FreeBuffers(GraphicsRecorder* r);
// Draws every list moved by (x, y, z) before the current world transform.
void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z);
