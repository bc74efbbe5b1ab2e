// The eight lights and the ambient colour of 3D drawing. Every definition
// goes to the device at once and into the engine's light table, which the
// shader code uploads to the built-in light uniforms and the read-back
// built-ins report.
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;

struct LightTable {
  int32_t type[kLightCount];              // 0 directional, 1 point
  float posRange[kLightCount][4];         // x, y, z, range of a point light
  float direction[kLightCount][4];        // towards the light, and 1
  float colour[kLightCount][4];           // red, green, blue, alpha in 0..1
  float enabled[kLightCount];
  uint32_t ambient;                       // script colour, as given
  uint8_t lighting;                       // the lighting switch
};

extern LightTable g_Lights;

// Back to the start: every light a disabled black directional light with
// no direction, ambient white, lighting off.
void Light_ResetTable();

// The device side (the index is taken modulo 8).
void Light_DefineAmbient(uint32_t colour);
void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int index, bool on);

// Both sides at once, as the built-ins do; false for an index outside 0..7
// (nothing changes then).
void Light_SetAmbient(uint32_t colour);
bool Light_SetDirection(uint32_t index, float dx, float dy, float dz, uint32_t colour);
bool Light_SetPoint(uint32_t index, float x, float y, float z, float range, uint32_t colour);
bool Light_SetEnabled(uint32_t index, bool on);
void Light_SetLighting(bool on);

// The shader uniforms' values: colours already scaled by the enabled flags,
// the ambient colour's bytes (red, green, blue, top) over 255.
void Light_ShaderColours(float out[kLightCount][4]);
void Light_ShaderAmbient(float out[4]);
