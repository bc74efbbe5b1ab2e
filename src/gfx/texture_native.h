// The engine's record of one device texture, and the few texture-table
// operations the device start-up needs (the 1x1 white texture).
#pragma once

#include "os/gpu_device.h"

#include <cstdint>

struct NativeTexture {
  os::GpuTexture* texture = nullptr;
  int width = 0, height = 0;
  uint32_t flags = 0;
};

// Binds a texture (null: none) to a stage; stages 9 and above are ignored.
void NativeTexture_Bind(uint32_t stage, NativeTexture* texture);
// Stage 0: modulate the texture by the vertex colour, or take the texture alone.
void GR_SetTextureStageBlend(bool on);
extern int g_TextureChanges;

// Texture table: ids index slots; -1 when the texture could not be made.
int Texture_CreateFromPixels(const uint32_t* pixels, int width, int height);
NativeTexture* Texture_GetNative(int id);
void Texture_Free(int id);
void Texture_ClearTable();
