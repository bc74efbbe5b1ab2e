// The light built-ins: the ambient colour, eight directional or point
// lights, the lighting switch (d3d_ names in legacy images, draw_ names in
// new-format ones) and the read-back of the light table.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/builtin_table.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/device.h"
#include "gfx/light.h"
#include "object/function_registry.h"

namespace {

// Light built-ins for the legacy d3d_ names and the new-format draw_ names, which share the same
// handlers. Setters forward to Light_ functions; the indexed ones return false for a bad index,
// and the handler then reports this shared message. Getters read the shared g_Lights table
// directly. draw_light_get packs one light into a seven-real array.
constexpr const char* kIndexRange = "Light index out of range - must be between 0 and 7 (inclusive)";

// Compiled code passes the registered count; a shorter call is dropped
// before a slot that was never given is read.
#define NEED(n) \
  if (argc < (n)) return

// Reading the index as int32 and reinterpreting it as unsigned turns -1 into 4294967295, so
// negative indexes fail the same upper-bound check as large ones.
uint32_t Index(const RValue* a) { return uint32_t(KWGetInt32(a, 0)); }
uint32_t Colour(const RValue* a, int n) { return uint32_t(KWGetInt32(a, n)); }

GG_BUILTIN(F_DefineAmbient) {
  NEED(1);
  Light_SetAmbient(Colour(args, 0));
}
GG_BUILTIN(F_DefineDirection) {
  NEED(5);
  if (!Light_SetDirection(Index(args), KWGetFloat(args, 1), KWGetFloat(args, 2), KWGetFloat(args, 3), Colour(args, 4)))
    ReportError(kIndexRange, false);
}
GG_BUILTIN(F_DefinePoint) {
  NEED(6);
  if (!Light_SetPoint(Index(args), KWGetFloat(args, 1), KWGetFloat(args, 2), KWGetFloat(args, 3), KWGetFloat(args, 4),
                      Colour(args, 5)))
    ReportError(kIndexRange, false);
}
GG_BUILTIN(F_Enable) {
  NEED(2);
  if (!Light_SetEnabled(Index(args), KWGetBool(args, 1))) ReportError(kIndexRange, false);
}
GG_BUILTIN(F_SetLighting) {
  NEED(1);
  Light_SetLighting(KWGetBool(args, 0));
}
GG_BUILTIN(F_GetAmbient) { RValue_SetReal(result, double(g_Lights.ambient)); }
GG_BUILTIN(F_GetLighting) { RValue_SetReal(result, g_Lights.lighting ? 1 : 0); }
GG_BUILTIN(F_Get) {
  // The count is checked explicitly rather than through NEED so that a wrong count is reported
  // instead of silently ignored.
  if (argc != 1) {
    ReportError("draw_light_get() - wrong number of arguments - should take light index", false);
    return;
  }
  const uint32_t i = Index(args);
  if (i >= uint32_t(kLightCount)) {
    ReportError("draw_light_get() - light index out of range", false);
    return;
  }
  // A light of type 1 reports posRange and any other type reports direction; four floats are read
  // either way.
  const float* place = g_Lights.type[i] == 1 ? g_Lights.posRange[i] : g_Lights.direction[i];
  uint32_t colour = 0xFF000000u;
  // Components in 0 to 1 are scaled to 0 to 255, with component 0 in the lowest byte and alpha
  // forced to 255. For example, (1, 0.5, 0) gives 0xFF007FFF.
  for (int c = 0; c < 3; ++c) colour |= uint32_t(g_Lights.colour[i][c] * 255.0f) << (8 * c);
  // The order is enabled, type, the four place values, then the colour.
  const double v[7] = {g_Lights.enabled[i], double(g_Lights.type[i]), place[0], place[1], place[2], place[3],
                       double(colour)};
  Builtin_ReturnReals(result, v, 7);
}

#undef NEED

}  // namespace

void Graphics_RegisterLightFunctions() {
  static const BuiltinSpec kLights[] = {
      {"d3d_light_define_ambient", F_DefineAmbient, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_light_define_direction", F_DefineDirection, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_light_define_point", F_DefinePoint, 6, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_light_enable", F_Enable, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_lighting", F_SetLighting, 1, 1, BUILTIN_LEGACY_ONLY},
  };
  // Both tables register against g_NewFormatMode; the per-entry flags separate the legacy names
  // from the new-format ones.
  Function_RegisterTable(kLights, g_NewFormatMode);
}

void Graphics_RegisterLightReadbackFunctions() {
  static const BuiltinSpec kLights[] = {
      {"draw_light_define_ambient", F_DefineAmbient, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_light_define_direction", F_DefineDirection, 5, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_light_define_point", F_DefinePoint, 6, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_light_enable", F_Enable, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_set_lighting", F_SetLighting, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_light_get_ambient", F_GetAmbient, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_light_get", F_Get, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"draw_get_lighting", F_GetLighting, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
  };
  Function_RegisterTable(kLights, g_NewFormatMode);
}
