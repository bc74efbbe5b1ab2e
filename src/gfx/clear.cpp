/*
 * Clears the bound render targets, either with the device's clear or, when g_ManualClears is set,
 * by drawing a full-screen quad through the cached render states. GR_D3D_Clear flushes pending
 * batches first and swaps the colour's red and blue bytes into device order. On the manual path it
 * also unbinds any applied shader and zeroes the batch's base stage around the quad, then puts
 * both back. ManualClear saves the three matrices and pushes the states, then draws one quad per
 * bound target under identity matrices so its corners at ±1 span clip space. Finally it restores
 * targets, states and matrices and calls GR_MarkWorldChanged.
 */
#include "core/console.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/viewport.h"

#include <cstring>

namespace {

// Draws a quad over the whole target instead of asking the device to clear:
// some drivers clear wrongly, and this path keeps to the cached states.
void ManualClear(uint32_t deviceColour, float z, uint32_t flags) {
  os::GpuTexture* targets[4] = {};
  int targetCount = 0;
  for (int slot = 0; slot < g_MaxRenderTargets; ++slot) {
    os::GpuTexture* t = nullptr;
    // Only slots that report a target are kept, packed from index 0 in slot order.
    if (g_pGpuDevice->GetRenderTarget(uint32_t(slot), &t) == os::kGpuOk) targets[targetCount++] = t;
  }
  float world[16], view[16], proj[16];
  Matrix_Get(kMatrixWorld, world);
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, proj);
  g_RenderStates.PushState();

  g_RenderStates.SetRenderState(kRS_ZTestEnable, 1);
  g_RenderStates.SetRenderState(kRS_ZFunc, 8);
  g_RenderStates.SetRenderState(kRS_BlendEnable, 0);
  g_RenderStates.SetRenderState(kRS_AlphaTestEnable, 0);
  g_RenderStates.SetRenderState(kRS_Lighting, 0);
  g_RenderStates.SetRenderState(kRS_CullMode, 0);
  // Bit 0 of flags turns colour writes on and bit 1 turns depth writes on, so the quad touches
  // only what the caller asked to clear.
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, (flags & 1) ? 15 : 0);
  g_RenderStates.SetRenderState(kRS_ZWriteEnable, (flags & 2) ? 1 : 0);

  float identity[16];
  Matrix_Identity(identity);
  // The pixel offset stays off while the quad is drawn and is set back to true at the end.
  g_PixelOffset = false;
  Matrix_Set(kMatrixWorld, identity);
  Matrix_Set(kMatrixView, identity);
  Matrix_Set(kMatrixProjection, identity);

  for (int i = 0; i < targetCount; ++i) {
    // With several targets, each one is bound alone at slot 0 in turn and the other slots are
    // emptied, so every pass writes to one target only.
    if (targetCount > 1) {
      for (int slot = 1; slot < targetCount; ++slot) g_pGpuDevice->SetRenderTarget(uint32_t(slot), nullptr);
      g_pGpuDevice->SetRenderTarget(0, targets[i]);
    }
    // Each vertex is 16 bytes (three floats and a colour word), and four of them form the strip.
    VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int k = 0; k < 4; ++k) v[k] = VertexPC{corners[k][0], corners[k][1], z, deviceColour};
    // The flush must come before the next target is bound, so the quad is drawn into this target.
    GraphicsFlush();
  }
  // Puts each saved target back in its own slot.
  if (targetCount > 1)
    for (int slot = 0; slot < targetCount; ++slot) g_pGpuDevice->SetRenderTarget(uint32_t(slot), targets[slot]);

  g_RenderStates.PopState();
  Matrix_Set(kMatrixWorld, world);
  Matrix_Set(kMatrixView, view);
  Matrix_Set(kMatrixProjection, proj);
  g_PixelOffset = true;
  GR_MarkWorldChanged();
}

}  // namespace

void GR_D3D_Clear(uint32_t colour, float z, uint32_t stencil, uint32_t flags) {
  // Does nothing without a device, with no flags, or unless the scene depth is exactly 1.
  if (!g_pGpuDevice || flags == 0 || g_SceneDepth != 1) return;
  GraphicsFlush();
  // Red and blue trade places: 0xFF0000FF becomes 0xFFFF0000.
  uint32_t deviceColour = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  if (!g_ManualClears) {
    uint32_t deviceFlags = 0;
    if (flags & 1) deviceFlags |= os::kGpuClearTarget;
    if (flags & 2) deviceFlags |= os::kGpuClearZBuffer;
    if (flags & 4) deviceFlags |= os::kGpuClearStencil;
    (void)z;
    (void)stencil;
    g_pGpuDevice->Clear(deviceFlags, deviceColour, 1.0f, 0);
    return;
  }
  // The clear quad is drawn without the game's shader.
  ShaderRecord* shader = Shader_GetApplied();
  // Saved in every case, but written back only when a shader was unbound.
  const uint32_t baseStage = g_Batch.baseStage;
  if (shader) {
    Shader_Bind(nullptr);
    g_Batch.baseStage = 0;
  }
  ManualClear(deviceColour, z, flags);
  if (shader) {
    Shader_Bind(shader);
    g_Batch.baseStage = baseStage;
  }
}
