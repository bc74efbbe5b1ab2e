// The "3D.." family: the legacy 3D drawing mode and its switches, the
// primitive builder and the solid shapes, the projections, and the drawing
// built-ins kept beside them (alpha blending, flushes).
#include "builtins/builtins.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/prim3d.h"
#include "gfx/render_state.h"
#include "gfx/texture_page.h"
#include "object/function_registry.h"

#include <cmath>

namespace {

float F(RValue* a, int n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int n) { return KWGetInt32(a, n); }
bool B(RValue* a, int n) { return KWGetBool(a, n); }
// C keeps the 32-bit pattern of the integer reading as unsigned, so a colour argument read as -1
// becomes 0xFFFFFFFF rather than a negative value.
uint32_t C(RValue* a, int n) { return uint32_t(KWGetInt32(a, n)); }
// T reads through KWGetPtrOrInt and is used for argument 1 of d3d_primitive_begin_texture and
// argument 6 of every shape built-in.
int32_t T(RValue* a, int n) { return KWGetPtrOrInt(a, n); }

// Compiled code passes the registered count; a shorter call is dropped
// before a slot that was never given is read. These built-ins report no
// errors of their own.
#define NEED(n) \
  if (argc < (n)) return

// F_Start and F_End are the only built-ins in this group, apart from the flushes, that write a
// result; the setters leave the result slot as the caller gave it.
void F_Start(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  SetD3DMode(true);
  RValue_SetReal(r, 1);
}
void F_End(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  SetD3DMode(false);
  RValue_SetReal(r, 1);
}
void F_SetPerspective(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  // Each NEED count equals the argument count registered for the built-in in
  // InitGraphicsFunctions, so a call with the registered count always gets through.
  NEED(1);
  GR_SetPerspectiveFlag(B(a, 0));
}
void F_SetHidden(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  GR_SetZTestEnable(B(a, 0));
}
void F_SetDepth(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  SetDrawDepth(F(a, 0));
}
void F_SetShading(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  GR_SetShading(B(a, 0));
}
// The first argument is the on/off switch, the second the colour and the last two are narrowed to
// 16 bits before GR_SetFog gets them.
void F_SetFog(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(4);
  // The colour is rounded half to even before truncation, so 254.5 gives 254 and 255.5 gives 256.
  const double colour = RoundHalfEven(KWGetReal(a, 1));
  // A NaN or infinite colour would have no integer value, so it is replaced by 0; a negative
  // finite colour wraps modulo 2^32 through the int64 step.
  const uint32_t c = std::isfinite(colour) ? uint32_t(TruncToInt64(colour)) : 0;
  GR_SetFog(B(a, 0), c, int16_t(I(a, 2)), int16_t(I(a, 3)));
}
void F_SetCulling(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  GR_SetCulling(B(a, 0));
}
void F_SetZWrite(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  GR_SetZWriteEnable(B(a, 0));
}

void F_PrimitiveBegin(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  // The untextured begin passes -1 in the slot where the textured form passes T of argument 1;
  // vertices added afterwards are sent on by F_PrimitiveEnd through Prim3D_Submit.
  Prim3D_Begin(I(a, 0), -1);
}
void F_PrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(2);
  Prim3D_Begin(I(a, 0), T(a, 1));
}
void F_PrimitiveEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Prim3D_Submit(); }

// Every vertex form forwards its arguments in order to the Prim3D call of the same shape; any
// colour slot goes through C, and the slot after a colour is read as a float.
void F_Vertex(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(3);
  Prim3D_Vertex(F(a, 0), F(a, 1), F(a, 2));
}
void F_VertexColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(5);
  Prim3D_VertexColour(F(a, 0), F(a, 1), F(a, 2), C(a, 3), F(a, 4));
}
void F_VertexTexture(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(5);
  Prim3D_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_VertexTextureColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(7);
  Prim3D_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}
void F_VertexNormal(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(6);
  Prim3D_VertexNormal(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
}
void F_VertexNormalColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(8);
  Prim3D_VertexNormalColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
void F_VertexNormalTexture(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(8);
  Prim3D_VertexNormalTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_VertexNormalTextureColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(10);
  Prim3D_VertexNormalTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), C(a, 8),
                                   F(a, 9));
}

// All six shape built-ins read argument 6 with T; cylinder and cone add a bool at 9 and an integer
// at 10, while ellipsoid has an integer at 9.
void F_DrawBlock(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(9);
  Shape3D_Block(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8));
}
void F_DrawCylinder(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(11);
  Shape3D_Cylinder(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8), B(a, 9), I(a, 10));
}
void F_DrawCone(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(11);
  Shape3D_Cone(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8), B(a, 9), I(a, 10));
}
void F_DrawEllipsoid(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(10);
  Shape3D_Ellipsoid(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8), I(a, 9));
}
void F_DrawWall(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(9);
  Shape3D_Wall(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8));
}
void F_DrawFloor(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(9);
  Shape3D_Floor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), T(a, 6), F(a, 7), F(a, 8));
}

// The nine floats go unchanged to GR_SetViewLookAt; the ext form forwards thirteen, and the ortho
// and perspective forms forward five each.
void F_SetProjection(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(9);
  GR_SetViewLookAt(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8));
}
void F_SetProjectionExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(13);
  GR_SetProjectionExt(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                      F(a, 10), F(a, 11), F(a, 12));
}
void F_SetProjectionOrtho(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(5);
  GR_SetProjectionOrtho(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_SetProjectionPerspective(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(5);
  GR_SetProjectionPerspective(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}

void F_EnableAlphaBlend(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  NEED(1);
  // The integer is stored as an unsigned render-state value without being normalised, so an
  // argument of 2 is written as 2, not as 1.
  g_RenderStates.SetRenderState(kRS_BlendEnable, uint32_t(I(a, 0)));
}
// The result is set to 0 first; pending graphics are flushed before Texture_FlushAll, so batched
// drawing is submitted ahead of the texture flush.
void F_TextureFlush(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, 0);
  GraphicsFlush();
  Texture_FlushAll(false);
}
void F_Flush(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, 0);
  GraphicsFlush();
}

#undef NEED

}  // namespace

// Registers the 3D tables, the alpha-blend switches and the flushes, with other graphics
// registrars called between them, so registration follows the call order here. Each spec gives the
// script name, the handler, the argument count and a further flag. All entries in kGraphics and
// kGraphicsSwitches also carry BUILTIN_LEGACY_ONLY. The color and colour spellings map to the same
// handler.
void InitGraphicsFunctions() {
  static const BuiltinSpec kGraphics[] = {
      {"d3d_start", F_Start, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_end", F_End, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_perspective", F_SetPerspective, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_hidden", F_SetHidden, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_depth", F_SetDepth, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_shading", F_SetShading, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_fog", F_SetFog, 4, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_culling", F_SetCulling, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_zwriteenable", F_SetZWrite, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_primitive_begin", F_PrimitiveBegin, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_primitive_end", F_PrimitiveEnd, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex", F_Vertex, 3, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_color", F_VertexColour, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_colour", F_VertexColour, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_texture", F_VertexTexture, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_texture_color", F_VertexTextureColour, 7, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_texture_colour", F_VertexTextureColour, 7, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal", F_VertexNormal, 6, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal_color", F_VertexNormalColour, 8, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal_colour", F_VertexNormalColour, 8, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_block", F_DrawBlock, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_cylinder", F_DrawCylinder, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_cone", F_DrawCone, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_wall", F_DrawWall, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_draw_floor", F_DrawFloor, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_projection", F_SetProjection, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_projection_ext", F_SetProjectionExt, 13, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_projection_ortho", F_SetProjectionOrtho, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_set_projection_perspective", F_SetProjectionPerspective, 5, 1, BUILTIN_LEGACY_ONLY},
  };
  // g_NewFormatMode is passed with each of the three tables here, unlike the action and array
  // tables, which register without it.
  Function_RegisterTable(kGraphics, g_NewFormatMode);
  Graphics_RegisterTransformFunctions();
  Graphics_RegisterModelFunctions();
  Graphics_RegisterLightFunctions();
  // Both names map to F_EnableAlphaBlend. They take one argument and, like the flushes, carry 0 in
  // the flag slot where the 3D table has 1.
  static const BuiltinSpec kGraphicsSwitches[] = {
      {"Kiwo_EnableAlphaBlend", F_EnableAlphaBlend, 1, 0, BUILTIN_LEGACY_ONLY},
      {"draw_enable_alphablend", F_EnableAlphaBlend, 1, 0, BUILTIN_LEGACY_ONLY},
  };
  Function_RegisterTable(kGraphicsSwitches, g_NewFormatMode);
  Graphics_RegisterMatrixFunctions();
  // These are the only entries in this function without BUILTIN_LEGACY_ONLY.
  static const BuiltinSpec kFlushes[] = {
      {"draw_texture_flush", F_TextureFlush, 0, 0},
      {"draw_flush", F_Flush, 0, 0},
  };
  Function_RegisterTable(kFlushes, g_NewFormatMode);
  Graphics_RegisterMatrixStackFunctions();
  Graphics_RegisterGpuStateFunctions();
  Graphics_RegisterLightReadbackFunctions();
}
