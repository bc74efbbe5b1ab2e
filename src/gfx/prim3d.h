// The immediate-mode 3D layer: a primitive builder collecting 36-byte
// vertices (position, normal, colour, texture coordinates) and six solid
// shapes built with it, all drawn through the batcher.
//
// Colours: a vertex without its own colour takes the draw colour with bit 0
// cleared; one with a script colour and alpha takes ConvertColour(colour | 1,
// alpha byte). Texture coordinates of a primitive begun with a page entry are
// mapped onto the entry's part of its page.
#pragma once

#include "gfx/batcher.h"

#include <cstdint>

struct TexturePageEntry;

constexpr int kPrim3DCapacity = 1001;

struct Prim3D {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t textureId = -1;
  TexturePageEntry* entry = nullptr;
  float pageWidth = 0, pageHeight = 0;
  int32_t limit = 1000;
  VertexPNCT vertices[kPrim3DCapacity];
};
extern Prim3D g_Prim3D;

// texture: -1, a texture id, or a page entry's handle; anything else (a
// stale id) draws without a texture.
void Prim3D_Begin(int32_t kind, int32_t texture);
void Prim3D_Vertex(float x, float y, float z);
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha);
// Draws what is collected and restarts with what a strip or fan needs.
void Prim3D_Flush();
// Draws what is collected; the count stays.
void Prim3D_Submit();

void Shape3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                   float vrepeat);
void Shape3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void Shape3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void Shape3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void Shape3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                  float vrepeat);
void Shape3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                   float vrepeat);
