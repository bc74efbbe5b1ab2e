/*
 * Keeps two copies of every render and sampler state, the value last sent to the device and the
 * value wanted, with a dirty bit wherever they differ. Setters change only the wanted copy, and
 * Flush sends each dirty state once through the two Apply functions, which map engine values to
 * device values. The GR_ setters turn drawing options into these states and keep mirrors such as
 * fog, repeat and interpolation in globals beside the cache. PushState and PopState save and
 * restore the wanted values; the restore goes through the setters, so only differing states are
 * flushed.
 */
#include "gfx/render_state.h"

#include "buffers/buffer.h"
#include "core/console.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"

#include <cstring>

RenderStateCache g_RenderStates;

bool g_3DMode = false;
bool g_PerspectiveFlag = true;
bool g_ZTestWish = true;
float g_DrawDepth = 0.0f;
bool g_FogEnabled = false;
uint32_t g_FogColour = 0;
float g_FogStart = 0.0f, g_FogEnd = 1.0f;
uint8_t g_TexInterpolation[kSamplerStages] = {1, 1, 1, 1, 1, 1, 1, 1};
uint8_t g_TexRepeat[kSamplerStages] = {};

namespace {

// Float-valued states such as the fog range are stored as their raw bit pattern in the 32-bit
// slots.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The table is indexed by render-state id. Reset skips entry 0 because id 0 is no state.
const uint32_t kRenderDefaults[kRenderStateCount] = {
  0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 0, FloatBits(0.0f), FloatBits(1.0f), 0,
  1, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 5, 6,
};

// There is one entry per sampler state id, and Reset repeats it for every stage through slot % 10.
const uint32_t kSamplerDefaults[kSamplerStateCount] = {
  1, 1, 0, 0, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2,
};

// Compare functions 1..7 as they are; anything else is "always".
uint32_t CompareValue(uint32_t v) { return v >= 1 && v <= 7 ? v : os::kGpuCmpAlways; }
// Out-of-range values fall back to a fixed device value instead of reaching the device unchecked.
// Blend factors outside 2..17, stencil ops outside 2..8 and fog modes above 2 are all replaced.
uint32_t BlendValue(uint32_t v) { return v >= 2 && v <= 17 ? v : os::kGpuBlendZero; }
uint32_t StencilOpValue(uint32_t v) { return v >= 2 && v <= 8 ? v : os::kGpuStencilKeep; }
uint32_t FogModeValue(uint32_t v) { return v <= 2 ? v : os::kGpuFogLinear; }

}  // namespace

// Static initialisation leaves the cache at its defaults.
static struct RenderStateCacheInit {
  // g_RenderStates is defined earlier in this same file, so it is constructed before this Reset
  // runs.
  RenderStateCacheInit() { g_RenderStates.Reset(); }
} s_RenderStateCacheInit;

// The sent and wanted copies are set equal to the defaults, but every bit is marked dirty. The
// next Flush therefore pushes all 36 render ids and 80 sampler slots to the device, since 80 - 64
// = 16 bits live in the second sampler word.
void RenderStateCache::Reset() {
  g_FogStart = 0.0f;
  g_FogEnd = 1.0f;
  g_FogEnabled = false;
  g_FogColour = 0;
  g_ZTestWish = true;
  g_PerspectiveFlag = true;
  for (int s = 0; s < kSamplerStages; ++s) {
    g_TexInterpolation[s] = 1;
    g_TexRepeat[s] = 0;
  }
  for (int id = 1; id < kRenderStateCount; ++id) sentRender[id] = kRenderDefaults[id];
  for (int slot = 0; slot < kSamplerSlots; ++slot)
    sentSampler[slot] = kSamplerDefaults[slot % kSamplerStateCount];
  std::memcpy(wantedRender, sentRender, sizeof wantedRender);
  std::memcpy(wantedSampler, sentSampler, sizeof wantedSampler);
  renderDirty = (uint64_t(1) << kRenderStateCount) - 1;
  samplerDirty[0] = ~uint64_t(0);
  samplerDirty[1] = (uint64_t(1) << (kSamplerSlots - 64)) - 1;
  anyDirty = 1;
  std::memset(stack, 0, sizeof stack);
  stackDepth = 0;
}

void RenderStateCache::UpdateAnyDirty() {
  anyDirty = (renderDirty | samplerDirty[0] | samplerDirty[1]) != 0;
}

// A pending change is cancelled when the value goes back to what was sent. With sent 0, setting 1
// marks the id dirty, and setting 0 again clears the bit, so no device call is made.
void RenderStateCache::SetRenderState(int id, uint32_t value) {
  if (id < 0 || id >= kRenderStateCount || wantedRender[id] == value) return;
  uint64_t bit = uint64_t(1) << id;
  if (sentRender[id] != value) renderDirty |= bit; else renderDirty &= ~bit;
  wantedRender[id] = value;
  UpdateAnyDirty();
}

// There is no range check here, so callers must pass 0 to 79. Slot 70 maps to bit 6 of
// samplerDirty[1].
void RenderStateCache::SetSlot(int slot, uint32_t value) {
  if (wantedSampler[slot] == value) return;
  uint64_t bit = uint64_t(1) << (slot & 63);
  uint64_t& mask = samplerDirty[slot >> 6];
  if (sentSampler[slot] != value) mask |= bit; else mask &= ~bit;
  wantedSampler[slot] = value;
  UpdateAnyDirty();
}

void RenderStateCache::SetSamplerState(int stage, int id, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return;
  SetSlot(stage * kSamplerStateCount + id, value);
}

uint32_t RenderStateCache::GetRenderState(int id) const {
  // Ids out of range read as 0 rather than failing.
  return id >= 0 && id < kRenderStateCount ? wantedRender[id] : 0;
}

uint32_t RenderStateCache::GetSamplerState(int stage, int id) const {
  if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return 0;
  return wantedSampler[stage * kSamplerStateCount + id];
}

// Dirty states go out in ascending order. A sampler slot is split back into stage and id, so slot
// 23 is stage 2, AddressV.
void RenderStateCache::Flush() {
  if (renderDirty) {
    for (int id = 0; id < kRenderStateCount; ++id) {
      if (!(renderDirty & (uint64_t(1) << id))) continue;
      GR_D3D_ApplyRenderState(id, wantedRender[id]);
      sentRender[id] = wantedRender[id];
    }
    renderDirty = 0;
  }
  if (samplerDirty[0] | samplerDirty[1]) {
    for (int slot = 0; slot < kSamplerSlots; ++slot) {
      if (!(samplerDirty[slot >> 6] & (uint64_t(1) << (slot & 63)))) continue;
      GR_D3D_ApplySamplerState(slot / kSamplerStateCount, slot % kSamplerStateCount, wantedSampler[slot]);
      sentSampler[slot] = wantedSampler[slot];
    }
    samplerDirty[0] = samplerDirty[1] = 0;
  }
  anyDirty = 0;
}

// After a reset the device holds its own defaults on every stage, so all 80
// sampler slots are sent again, not only stage 0's.
int32_t RenderStateCache::WriteToBuffer(IBuffer* buffer) const {
  constexpr int32_t kWords = kRenderStateCount - 1;  // id 0 is no state
  if (!buffer) return 0;
  // Writes 35 words starting at id 1, in the host's byte order; a null buffer writes nothing and
  // returns 0.
  buffer->WriteRaw(&wantedRender[1], int32_t(sizeof(uint32_t)), kWords);
  return kWords;
}

// Setting every bit and flushing at once resends all states, even those whose sent copy already
// matches.
void RenderStateCache::MarkAllDirty() {
  renderDirty = (uint64_t(1) << kRenderStateCount) - 1;
  samplerDirty[0] = ~uint64_t(0);
  samplerDirty[1] = (uint64_t(1) << (kSamplerSlots - 64)) - 1;
  anyDirty = 1;
  Flush();
}

// The wanted values are saved, not the sent ones, so changes not yet flushed are kept. When the
// stack is full the error is printed and nothing is saved.
void RenderStateCache::PushState() {
  if (stackDepth >= kGpuStateStackSize) {
    err_csol->Output("GPU state stack has run out of space\n");
    return;
  }
  std::memcpy(stack[stackDepth].render, wantedRender, sizeof wantedRender);
  std::memcpy(stack[stackDepth].sampler, wantedSampler, sizeof wantedSampler);
  ++stackDepth;
}

// At depth 0 the error is printed and entry 0 is still reapplied. The restore goes through the
// setters, so only states that differ from the sent values become dirty.
void RenderStateCache::PopState() {
  if (stackDepth > 0) --stackDepth;
  else err_csol->Output("Attempting to drop below bottom of GPU state stack\n");
  const Entry& e = stack[stackDepth];
  for (int id = 0; id < kRenderStateCount; ++id) SetRenderState(id, e.render[id]);
  for (int slot = 0; slot < kSamplerSlots; ++slot) SetSlot(slot, e.sampler[slot]);
}

void GR_D3D_ApplyRenderState(int id, uint32_t v) {
  os::IGpuDevice* d = g_pGpuDevice;
  if (!d) return;
  switch (id) {
    case kRS_ZTestEnable: d->SetRenderState(os::kGpuRsZEnable, v); break;
    case kRS_FillMode:
      // Value 1 selects point fill, 2 wireframe, and anything else solid.
      d->SetRenderState(os::kGpuRsFillMode, v == 1 ? os::kGpuFillPoint : v == 2 ? os::kGpuFillWireframe
                                                                               : os::kGpuFillSolid);
      break;
    case kRS_ShadeMode: d->SetRenderState(os::kGpuRsShadeMode, v == 1 ? os::kGpuShadeFlat : os::kGpuShadeGouraud); break;
    case kRS_ZWriteEnable: d->SetRenderState(os::kGpuRsZWriteEnable, v); break;
    case kRS_AlphaTestEnable: d->SetRenderState(os::kGpuRsAlphaTestEnable, v); break;
    case kRS_SrcBlend: d->SetRenderState(os::kGpuRsSrcBlend, BlendValue(v)); break;
    case kRS_DestBlend: d->SetRenderState(os::kGpuRsDestBlend, BlendValue(v)); break;
    case kRS_CullMode:
      // Value 1 culls clockwise, 2 counter-clockwise, and anything else turns culling off.
      d->SetRenderState(os::kGpuRsCullMode, v == 1 ? os::kGpuCullCW : v == 2 ? os::kGpuCullCCW : os::kGpuCullNone);
      break;
    case kRS_ZFunc: d->SetRenderState(os::kGpuRsZFunc, CompareValue(v)); break;
    case kRS_AlphaTestRef: d->SetRenderState(os::kGpuRsAlphaRef, v); break;
    case kRS_AlphaTestFunc: d->SetRenderState(os::kGpuRsAlphaFunc, CompareValue(v)); break;
    case kRS_BlendEnable: d->SetRenderState(os::kGpuRsAlphaBlendEnable, v); break;
    case kRS_FogEnable: d->SetRenderState(os::kGpuRsFogEnable, v); break;
    case kRS_FogColour: d->SetRenderState(os::kGpuRsFogColor, v); break;
    case kRS_FogTableMode: d->SetRenderState(os::kGpuRsFogTableMode, FogModeValue(v)); break;
    case kRS_FogStart: d->SetRenderState(os::kGpuRsFogStart, v); break;
    case kRS_FogEnd: d->SetRenderState(os::kGpuRsFogEnd, v); break;
    case kRS_RangeFogEnable: d->SetRenderState(os::kGpuRsRangeFogEnable, v); break;
    case kRS_Lighting: d->SetRenderState(os::kGpuRsLighting, v); break;
    case kRS_FogVertexMode: d->SetRenderState(os::kGpuRsFogVertexMode, FogModeValue(v)); break;
    // Only the four channel bits built by GR_SetColourWriteEnable are kept.
    case kRS_ColourWriteEnable: d->SetRenderState(os::kGpuRsColorWriteEnable, v & 15); break;
    case kRS_StencilEnable: d->SetRenderState(os::kGpuRsStencilEnable, v); break;
    case kRS_StencilFail: d->SetRenderState(os::kGpuRsStencilFail, StencilOpValue(v)); break;
    case kRS_StencilZFail: d->SetRenderState(os::kGpuRsStencilZFail, StencilOpValue(v)); break;
    case kRS_StencilPass: d->SetRenderState(os::kGpuRsStencilPass, StencilOpValue(v)); break;
    case kRS_StencilFunc: d->SetRenderState(os::kGpuRsStencilFunc, CompareValue(v)); break;
    case kRS_StencilRef: d->SetRenderState(os::kGpuRsStencilRef, v); break;
    case kRS_StencilMask: d->SetRenderState(os::kGpuRsStencilMask, v); break;
    case kRS_StencilWriteMask: d->SetRenderState(os::kGpuRsStencilWriteMask, v); break;
    // The separate alpha factors are sent as well: they are set together
    // with the colour factors, so with separate blending off they change
    // nothing, and with it on they do what the game asked.
    case kRS_SepAlphaEnable: d->SetRenderState(os::kGpuRsSeparateAlphaBlendEnable, v); break;
    case kRS_SrcBlendAlpha: d->SetRenderState(os::kGpuRsSrcBlendAlpha, BlendValue(v)); break;
    case kRS_DestBlendAlpha: d->SetRenderState(os::kGpuRsDestBlendAlpha, BlendValue(v)); break;
    // Ids 0, 14, 19 and 22 have no case, so they are tracked in the cache but never reach the
    // device.
    default: break;
  }
}

void GR_D3D_ApplySamplerState(int stage, int id, uint32_t v) {
  os::IGpuDevice* d = g_pGpuDevice;
  if (!d || stage < 0 || stage >= kSamplerStages) return;
  switch (id) {
    case kSS_MagFilter:
    case kSS_MinFilter:
      d->SetSamplerState(uint32_t(stage), id == kSS_MagFilter ? os::kGpuSampMagFilter : os::kGpuSampMinFilter,
                         v == 1 ? os::kGpuFilterLinear : os::kGpuFilterPoint);
      break;
    case kSS_AddressU:
    case kSS_AddressV:
      d->SetSamplerState(uint32_t(stage), id == kSS_AddressU ? os::kGpuSampAddressU : os::kGpuSampAddressV,
                         v == 0 ? os::kGpuAddressWrap : os::kGpuAddressClamp);
      break;
    default: break;  // single-level textures: the mip states are only kept
  }
}

bool SetD3DMode(bool on) {
  if (on != g_3DMode) {
    // Pending batched geometry is drawn before the mode changes, so it keeps the state it was
    // built under.
    GraphicsFlush();
    g_3DMode = on;
    g_PerspectiveFlag = on;
    GR_SetZTestEnable(on);
  }
  return true;
}

void SetDrawDepth(float depth) {
  if (!g_3DMode && !g_NewFormatMode) {
    g_DrawDepth = 0.0f;
    return;
  }
  // Outside 3D and new-format mode the depth is forced to 0; otherwise it is clamped, so 20000
  // becomes 16000.
  g_DrawDepth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

void GR_SetPerspectiveFlag(bool flag) { g_PerspectiveFlag = flag; }

void GR_SetBlendFactors(uint32_t source, uint32_t destination) {
  // The alpha factors receive the same values, so they match the colour factors whether or not
  // separate alpha blending is on.
  g_RenderStates.SetRenderState(kRS_SrcBlend, source);
  g_RenderStates.SetRenderState(kRS_DestBlend, destination);
  g_RenderStates.SetRenderState(kRS_SrcBlendAlpha, source);
  g_RenderStates.SetRenderState(kRS_DestBlendAlpha, destination);
}

void GR_Draw_SetBlendMode(int mode) {
  switch (mode) {
    case 1: GR_SetBlendFactors(5, 2); break;  // bm_add
    case 2: GR_SetBlendFactors(5, 4); break;  // bm_max
    case 3: GR_SetBlendFactors(1, 4); break;  // bm_subtract
    default: GR_SetBlendFactors(5, 6); break;
  }
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha; red plus alpha gives 9.
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable,
                                (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
}

// On writes 2, which the apply step turns into counter-clockwise culling.
void GR_SetCulling(bool on) { g_RenderStates.SetRenderState(kRS_CullMode, on ? 2 : 0); }

void GR_SetZTestEnable(bool on) {
  g_ZTestWish = on;
  // The request is stored in g_ZTestWish, but the device z test is enabled only while 3D mode is
  // on.
  g_RenderStates.SetRenderState(kRS_ZTestEnable, (g_3DMode && on) ? 1 : 0);
}

void GR_SetZWriteEnable(bool on) { g_RenderStates.SetRenderState(kRS_ZWriteEnable, on ? 1 : 0); }
void GR_SetLighting(bool on) { g_RenderStates.SetRenderState(kRS_Lighting, on ? 1 : 0); }
// Smooth writes 2 (Gouraud) and flat writes 1.
void GR_SetShading(bool smooth) { g_RenderStates.SetRenderState(kRS_ShadeMode, smooth ? 2 : 1); }

void GR_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end) {
  g_FogEnabled = enable;
  // Red and blue bytes are swapped and alpha is forced to full, so script red 0x0000FF becomes
  // 0xFFFF0000.
  g_FogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  g_FogStart = float(start);
  g_FogEnd = float(end);
  int mode = GR_D3D_GetFogMode();
  if (!enable) {
    g_RenderStates.SetRenderState(kRS_FogEnable, 0);
    return;
  }
  // Mode 1 uses the table fog state and mode 2 the vertex fog state with range fog. The value 3 is
  // outside 0..2, so FogModeValue sends linear fog. Any other mode turns fog off, and g_FogEnabled
  // is cleared to match.
  if (mode == 1) {
    g_RenderStates.SetRenderState(kRS_FogEnable, 1);
    g_RenderStates.SetRenderState(kRS_FogTableMode, 3);
    g_RenderStates.SetRenderState(kRS_FogColour, g_FogColour);
    GR_UpdateFogRange();
  } else if (mode == 2) {
    g_RenderStates.SetRenderState(kRS_FogEnable, 1);
    g_RenderStates.SetRenderState(kRS_FogVertexMode, 3);
    g_RenderStates.SetRenderState(kRS_RangeFogEnable, 1);
    g_RenderStates.SetRenderState(kRS_FogColour, g_FogColour);
    GR_UpdateFogRange();
  } else {
    g_FogEnabled = false;
    g_RenderStates.SetRenderState(kRS_FogEnable, 0);
  }
}

void GR_UpdateFogRange() {
  float start = g_FogStart, end = g_FogEnd;
  // In an orthographic projection the distances are rescaled over near..far: with near 0 and far
  // 100, a start of 25 becomes 0.25.
  if (g_ProjectionOrtho) {
    float range = g_FarPlane - g_NearPlane;
    start = (g_FogStart - g_NearPlane) / range;
    end = (g_FogEnd - g_NearPlane) / range;
  }
  g_RenderStates.SetRenderState(kRS_FogStart, FloatBits(start));
  g_RenderStates.SetRenderState(kRS_FogEnd, FloatBits(end));
}

void GR_SetAlphaTestEnable(bool on) {
  // Without a device the request is dropped and the cached value stays unchanged.
  if (g_pGpuDevice) g_RenderStates.SetRenderState(kRS_AlphaTestEnable, on ? 1 : 0);
}
bool GR_GetAlphaTestEnable() { return g_RenderStates.GetRenderState(kRS_AlphaTestEnable) != 0; }
void GR_SetAlphaTestRef(uint32_t value) { g_RenderStates.SetRenderState(kRS_AlphaTestRef, value); }
uint32_t GR_GetAlphaTestRef() { return g_RenderStates.GetRenderState(kRS_AlphaTestRef); }

void GR_SetTextureInterpolationStage(int stage, bool on) {
  if (stage < 0 || stage >= kSamplerStages) return;
  g_TexInterpolation[stage] = on ? 1 : 0;
  // Both the magnification and minification filters follow the same switch.
  g_RenderStates.SetSamplerState(stage, kSS_MagFilter, on ? 1 : 0);
  g_RenderStates.SetSamplerState(stage, kSS_MinFilter, on ? 1 : 0);
}

void GR_SetTextureInterpolation(bool on) {
  for (int s = 0; s < kSamplerStages; ++s) GR_SetTextureInterpolationStage(s, on);
}

// Only stage 0 is reported, even after per-stage changes.
bool GR_GetTextureInterpolation() { return g_TexInterpolation[0] != 0; }

void GR_SetTextureRepeatStage(int stage, bool on) {
  if (stage < 0 || stage >= kSamplerStages) return;
  g_TexRepeat[stage] = on ? 1 : 0;
  // Repeat writes 0, which means wrap, and no repeat writes 1, which means clamp, on both axes.
  g_RenderStates.SetSamplerState(stage, kSS_AddressU, on ? 0 : 1);
  g_RenderStates.SetSamplerState(stage, kSS_AddressV, on ? 0 : 1);
}

void GR_SetTextureRepeat(bool on) {
  for (int s = 0; s < kSamplerStages; ++s) GR_SetTextureRepeatStage(s, on);
}

bool GR_GetTextureRepeat() { return g_TexRepeat[0] != 0; }

void GR_SetTextureBlending(bool on) {
  // Batched drawing is flushed first, so it is not drawn with the new stage blend.
  GraphicsFlush();
  GR_SetTextureStageBlend(on);
}

uint32_t Colour_ToDeviceARGB(uint32_t colour, float alpha) {
  // An alpha of 0.5 scales to 127.5 and truncates to 127. Negative values become 0 and values of
  // 256 or more become 255.
  double scaled = double(alpha) * 255.0;
  // Compared before converting: a huge or NaN alpha must not reach the cast.
  uint32_t a = !(scaled >= 0.0) ? 0u : scaled >= 256.0 ? 255u : uint32_t(scaled);
  // Red and blue are swapped into device order: colour 0x336699 with alpha 0.5 gives 0x7F996633.
  return (a << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
