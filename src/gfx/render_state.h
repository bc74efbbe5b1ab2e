// The render-state cache: every fixed-function state the engine changes is
// recorded as wanted, and reaches the device only when the batcher flushes,
// once per changed state. Also the GPU state stack and the state setters of
// the drawing built-ins.
#pragma once

#include <cstdint>

class IBuffer;

// The engine's own render-state ids.
enum RenderStateId : int {
  kRS_None = 0,
  kRS_ZTestEnable = 1,
  kRS_FillMode = 2,
  kRS_ShadeMode = 3,
  kRS_ZWriteEnable = 4,
  kRS_AlphaTestEnable = 5,
  kRS_SrcBlend = 6,
  kRS_DestBlend = 7,
  kRS_CullMode = 8,
  kRS_ZFunc = 9,
  kRS_AlphaTestRef = 10,
  kRS_AlphaTestFunc = 11,
  kRS_BlendEnable = 12,
  kRS_FogEnable = 13,
  kRS_FogColour = 15,
  kRS_FogTableMode = 16,
  kRS_FogStart = 17,
  kRS_FogEnd = 18,
  kRS_RangeFogEnable = 20,
  kRS_Lighting = 21,
  kRS_FogVertexMode = 23,
  kRS_ColourWriteEnable = 24,
  kRS_StencilEnable = 25,
  kRS_StencilFail = 26,
  kRS_StencilZFail = 27,
  kRS_StencilPass = 28,
  kRS_StencilFunc = 29,
  kRS_StencilRef = 30,
  kRS_StencilMask = 31,
  kRS_StencilWriteMask = 32,
  kRS_SepAlphaEnable = 33,
  kRS_SrcBlendAlpha = 34,
  kRS_DestBlendAlpha = 35,
  kRenderStateCount = 36
};

enum SamplerStateId : int {
  kSS_MagFilter = 0,
  kSS_MinFilter = 1,
  kSS_AddressU = 2,
  kSS_AddressV = 3,
  kSS_MipFilter = 4,
  kSS_MinMip = 5,
  kSS_MaxMip = 6,
  kSS_MipBias = 7,
  kSS_MaxAniso = 8,
  kSS_MipEnable = 9,
  kSamplerStateCount = 10
};

constexpr int kSamplerStages = 8;
constexpr int kSamplerSlots = kSamplerStages * kSamplerStateCount;
constexpr int kGpuStateStackSize = 32;

class RenderStateCache {
 public:
  void Reset();
  void SetRenderState(int id, uint32_t value);
  void SetSamplerState(int stage, int id, uint32_t value);
  uint32_t GetRenderState(int id) const;
  uint32_t GetSamplerState(int stage, int id) const;
  void PushState();
  void PopState();
  void Flush();
  void MarkAllDirty();
  // The wanted values of ids 1 to 35, four native-order bytes each, at the
  // buffer's cursor (the remote debugger's graphics state); the number of
  // words written.
  int32_t WriteToBuffer(IBuffer* buffer) const;

  bool AnyDirty() const { return anyDirty != 0; }
  int StackDepth() const { return stackDepth; }

 private:
  struct Entry {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerSlots];
  };
  void SetSlot(int slot, uint32_t value);
  void UpdateAnyDirty();

  uint64_t renderDirty = 0;         // bit per render-state id
  uint64_t samplerDirty[2] = {};    // bit per sampler slot (stage * 10 + id)
  uint32_t sentRender[kRenderStateCount] = {};
  uint32_t sentSampler[kSamplerSlots] = {};
  uint32_t wantedRender[kRenderStateCount] = {};
  uint32_t wantedSampler[kSamplerSlots] = {};
  uint32_t anyDirty = 0;
  Entry stack[kGpuStateStackSize] = {};
  int32_t stackDepth = 0;
};

extern RenderStateCache g_RenderStates;

// The conversion from the engine's ids and values to the device's.
void GR_D3D_ApplyRenderState(int id, uint32_t value);
void GR_D3D_ApplySamplerState(int stage, int id, uint32_t value);

// Engine state beside the cache.
extern bool g_3DMode;
extern bool g_PerspectiveFlag;
extern bool g_ZTestWish;
extern float g_DrawDepth;
extern bool g_FogEnabled;
extern uint32_t g_FogColour;        // device colour
extern float g_FogStart, g_FogEnd;
extern uint8_t g_TexInterpolation[kSamplerStages];
extern uint8_t g_TexRepeat[kSamplerStages];

bool SetD3DMode(bool on);
void SetDrawDepth(float depth);
void GR_SetPerspectiveFlag(bool flag);
void GR_SetBlendFactors(uint32_t source, uint32_t destination);
void GR_Draw_SetBlendMode(int mode);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_SetCulling(bool on);
void GR_SetZTestEnable(bool on);
void GR_SetZWriteEnable(bool on);
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetFog(bool enable, uint32_t colour, int16_t start, int16_t end);
void GR_UpdateFogRange();
void GR_SetAlphaTestEnable(bool on);
bool GR_GetAlphaTestEnable();
void GR_SetAlphaTestRef(uint32_t value);
uint32_t GR_GetAlphaTestRef();
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationStage(int stage, bool on);
bool GR_GetTextureInterpolation();
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatStage(int stage, bool on);
bool GR_GetTextureRepeat();
void GR_SetTextureBlending(bool on);

// Script colour 0xBBGGRR and alpha 0..1 to the device word 0xAARRGGBB.
uint32_t Colour_ToDeviceARGB(uint32_t colour, float alpha);
