#include "gfx/texture_native.h"

#include "core/console.h"
#include "gfx/device.h"

#include <cstring>
#include <vector>

int g_TextureChanges = 0;

namespace {

std::vector<NativeTexture*> s_Textures;
os::GpuTexture* s_LastBound = nullptr;

}  // namespace

void NativeTexture_Bind(uint32_t stage, NativeTexture* texture) {
  if (stage >= 9 || !g_pGpuDevice) return;
  if (!texture) {
    g_pGpuDevice->SetTexture(stage, nullptr);
    return;
  }
  g_pGpuDevice->SetTexture(stage, texture->texture);
  if (texture->texture != s_LastBound) {
    ++g_TextureChanges;
    s_LastBound = texture->texture;
  }
}

void GR_SetTextureStageBlend(bool on) {
  if (!g_pGpuDevice) return;
  os::GpuStageOp op = on ? os::kGpuOpModulate : os::kGpuOpSelectTexture;
  g_pGpuDevice->SetTextureStageState(0, os::kGpuStageColorOp, op);
  g_pGpuDevice->SetTextureStageState(0, os::kGpuStageAlphaOp, op);
}

int Texture_CreateFromPixels(const uint32_t* pixels, int width, int height) {
  if (!g_pGpuDevice || !pixels || width <= 0 || height <= 0) return -1;
  os::GpuTexture* t = g_pGpuDevice->CreateTexture(width, height, 0, os::kGpuPoolManaged);
  if (!t) {
    err_csol->Output("CreateTexture failed - %08x\n", uint32_t(os::kGpuErrOutOfMemory));
    return -1;
  }
  int pitch = 0;
  uint8_t* dst = static_cast<uint8_t*>(g_pGpuDevice->LockRect(t, &pitch, os::kGpuLockDiscard));
  if (dst) {
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(width), size_t(width) * 4);
    g_pGpuDevice->UnlockRect(t);
  }
  NativeTexture* n = new NativeTexture;
  n->texture = t;
  n->width = width;
  n->height = height;
  for (size_t i = 0; i < s_Textures.size(); ++i) {
    if (!s_Textures[i]) {
      s_Textures[i] = n;
      return int(i);
    }
  }
  s_Textures.push_back(n);
  return int(s_Textures.size() - 1);
}

NativeTexture* Texture_GetNative(int id) {
  if (id < 0 || size_t(id) >= s_Textures.size()) return nullptr;
  return s_Textures[id];
}

void Texture_Free(int id) {
  NativeTexture* n = Texture_GetNative(id);
  if (!n) return;
  if (s_LastBound == n->texture) s_LastBound = nullptr;
  if (g_pGpuDevice) g_pGpuDevice->ReleaseTexture(n->texture);
  delete n;
  s_Textures[id] = nullptr;
}

void Texture_ClearTable() {
  for (size_t i = 0; i < s_Textures.size(); ++i) Texture_Free(int(i));
  s_Textures.clear();
  s_LastBound = nullptr;
}
