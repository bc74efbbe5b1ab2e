/*
 * Each light is kept in two places: the device, through the Define functions, and g_Lights,
 * through the Set functions. The Set functions check the index, store the table form and then call
 * the matching Define. Every Define flushes the batch first and returns quietly when there is no
 * device, while the Set functions still update the table, so shader uniforms and read-back stay
 * correct. The table is reset during static initialisation, and the two Shader functions turn it
 * into uniform values.
 */
#include "gfx/light.h"

#include <cmath>
#include <cstring>

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "os/gpu_device.h"

LightTable g_Lights;

namespace {

constexpr float kByteScale = 0.003921568859368563f;   // 1 / 255 as f32

// Script colours hold red in the low byte, and alpha is always 1 whatever the top byte holds:
// 0x000080FF gives {1, 0.502, 0, 1}.
void ColourFloats(uint32_t colour, float out[4]) {
  out[0] = float(colour & 0xFF) * kByteScale;
  out[1] = float((colour >> 8) & 0xFF) * kByteScale;
  out[2] = float((colour >> 16) & 0xFF) * kByteScale;
  out[3] = 255.0f * kByteScale;
}

// The device light gets the same channel order, but its alpha is always 0 and the colour's top
// byte is not read.
void DeviceDiffuse(uint32_t colour, float out[4]) {
  out[0] = float(colour & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float((colour >> 16) & 0xFF) / 255.0f;
  out[3] = 0.0f;
}

// This object is constructed during this file's static initialisation, after g_Lights above, so
// the table starts with ambient white rather than all zeros.
struct LightTableInit {
  LightTableInit() { Light_ResetTable(); }
} s_LightTableInit;

// Lights go to the device at once, not through the render-state cache:
// vertices still waiting in the batch are drawn first, under the lights they
// were given with.
bool Ready() {
  if (!g_pGpuDevice) return false;
  GraphicsFlush();
  return true;
}

}  // namespace

void Light_ResetTable() {
  std::memset(&g_Lights, 0, sizeof g_Lights);
  g_Lights.ambient = 0xFFFFFFFFu;
}

void Light_DefineAmbient(uint32_t colour) {
  if (!Ready()) return;
  // The material is set to the type's defaults each time, before the ambient render state.
  os::GpuMaterial material;
  g_pGpuDevice->SetMaterial(material);
  // The device wants red in bits 16 to 23, so bytes 0 and 2 swap while alpha and green stay put:
  // 0x000000FF becomes 0x00FF0000.
  const uint32_t device = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  g_pGpuDevice->SetRenderState(os::kGpuRsAmbient, device);
}

void Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour) {
  if (!Ready()) return;
  os::GpuLight light;
  light.type = os::kGpuLightDirectional;
  DeviceDiffuse(colour, light.diffuse);
  light.direction[0] = dx;
  light.direction[1] = dy;
  light.direction[2] = dz;
  // The modulo wraps any index, so 9 goes to light 1, and -1, seen as 0xFFFFFFFF, goes to light 7.
  g_pGpuDevice->SetLight(uint32_t(index) % kLightCount, light);
}

void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  if (!Ready()) return;
  os::GpuLight light;
  light.type = os::kGpuLightPoint;
  DeviceDiffuse(colour, light.diffuse);
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
  light.range = range;
  // A range of 0 gives no linear attenuation instead of a division by zero; a range of 100 gives
  // 0.01.
  light.attenuation0 = 1.0f;
  light.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
  g_pGpuDevice->SetLight(uint32_t(index) % kLightCount, light);
}

void Light_Enable(int index, bool on) {
  if (Ready()) g_pGpuDevice->LightEnable(uint32_t(index) % kLightCount, on);
}

// The table keeps the script colour as given, even when no device is present.
void Light_SetAmbient(uint32_t colour) {
  g_Lights.ambient = colour;
  Light_DefineAmbient(colour);
}

bool Light_SetDirection(uint32_t index, float dx, float dy, float dz, uint32_t colour) {
  if (index >= uint32_t(kLightCount)) return false;
  // Both sides get a unit vector, but the table stores it negated: (0, 0, 2) reaches the device as
  // (0, 0, 1) and the table as (0, 0, -1, 1).
  const float scale = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
  dx *= scale;
  dy *= scale;
  dz *= scale;
  const float direction[4] = {-dx, -dy, -dz, 1.0f};
  std::memcpy(g_Lights.direction[index], direction, sizeof direction);
  // A light holds only one kind of data, so the other kind's slots are zeroed for read-back.
  std::memset(g_Lights.posRange[index], 0, sizeof g_Lights.posRange[index]);
  ColourFloats(colour, g_Lights.colour[index]);
  g_Lights.type[index] = 0;
  Light_DefineDirection(int(index), dx, dy, dz, colour | 0xFF000000u);
  return true;
}

bool Light_SetPoint(uint32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (index >= uint32_t(kLightCount)) return false;
  const float posRange[4] = {x, y, z, range};
  std::memcpy(g_Lights.posRange[index], posRange, sizeof posRange);
  std::memset(g_Lights.direction[index], 0, sizeof g_Lights.direction[index]);
  ColourFloats(colour, g_Lights.colour[index]);
  g_Lights.type[index] = 1;
  Light_DefinePoint(int(index), x, y, z, range, colour | 0xFF000000u);
  return true;
}

bool Light_SetEnabled(uint32_t index, bool on) {
  if (index >= uint32_t(kLightCount)) return false;
  // The flag is stored as 0 or 1 so that Light_ShaderColours can multiply by it.
  g_Lights.enabled[index] = on ? 1.0f : 0.0f;
  Light_Enable(int(index), on);
  return true;
}

void Light_SetLighting(bool on) {
  g_Lights.lighting = on ? 1 : 0;
  GR_SetLighting(on);
}

// A disabled light yields all zeros here while its colour stays in the table, ready for
// re-enabling.
void Light_ShaderColours(float out[kLightCount][4]) {
  for (int i = 0; i < kLightCount; ++i)
    for (int c = 0; c < 4; ++c) out[i][c] = g_Lights.colour[i][c] * g_Lights.enabled[i];
}

// Unlike the device ambient, no bytes are swapped: ambient 0x00FF0000 yields {0, 0, 1, 0}, with
// channel 3 taken from the top byte.
void Light_ShaderAmbient(float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = float((g_Lights.ambient >> (8 * c)) & 0xFF) / 255.0f;
}
