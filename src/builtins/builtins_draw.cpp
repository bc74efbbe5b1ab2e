// Drawing state, colours, clearing, pixel reads, shapes and user primitives.
// Thin handlers over the graphics device's drawing operations: they read and
// convert the arguments and shape the results.
#include <cmath>

#include "builtins/builtins.h"
#include "core/error.h"
#include "builtins/builtins_internal.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/primitives.h"
#include "gfx/readback.h"
#include "gfx/render_state.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"
#include "object/world_iface.h"

// Set only by draw_enable_drawevent through F_EnableDrawEvent. It starts true.
bool g_AutomaticDrawing = true;

// Packs red into the low byte, green into the next byte and blue into the third. The arithmetic is
// unsigned, so large components wrap instead of overflowing a signed int. MakeColour(255, 128, 0)
// = 0*65536 + 128*256 + 255 = 33023. MakeColour(256, 0, 0) gives 256, the same value as
// MakeColour(0, 1, 0).
int32_t MakeColour(int32_t r, int32_t g, int32_t b) {
  // Components above 255 spill into the next one, as game code relies on.
  return int32_t((uint32_t(b) * 256u + uint32_t(g)) * 256u + uint32_t(r));
}

// Blends each of the three low bytes on its own as (1 - amount) * c1 + amount * c2, rounded to
// nearest. The top byte of the result is always zero. With c1 = 0x0000FF, c2 = 0xFF0000 and amount
// 0.5, the low and high channels are each 127.5, which rounds to 128, giving 0x800080.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount) {
  const float b = 1.0f - amount;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = double(b) * double((c1 >> shift) & 0xFF) + double(amount) * double((c2 >> shift) & 0xFF);
    // An amount outside 0..1 wraps a channel rather than clamping it.
    const int64_t n = TruncToInt64(std::nearbyint(v));
    // Only the low eight bits of the rounded sum survive. With amount 2, a c1 channel of 0 and a
    // c2 channel of 200, the sum is 400, which is stored as 144.
    out |= uint32_t(n & 0xFF) << shift;
  }
  return out;
}

// Maps a room point to window pixels through a view's port, and both outputs always receive a
// value. Without a usable view, the rounded room coordinates come back unchanged.
void View_RoomToWindow(const RoomViewVars* view, float x, float y, int32_t* wx, int32_t* wy) {
  *wx = TruncToInt32(std::nearbyint(x));
  *wy = TruncToInt32(std::nearbyint(y));
  // A null view, or one with zero view width or height, keeps the rounded room point. The zero
  // checks also keep the two divisions below from dividing by zero.
  if (!view || view->wview == 0 || view->hview == 0) return;
  // Scales from view size to port size. With xview 100, wview 200 and wport 400, room x 150 gives
  // fx = 50 * 400 / 200 = 100. An unrotated port at xport 0 then puts it at window x 100.
  const double fx = (double(x) - view->xview) * view->wport / view->wview;
  const double fy = (double(y) - view->yview) * view->hport / view->hview;
  // Angles under a hundredth of a degree either way count as no rotation and skip the
  // trigonometry.
  if (std::fabs(view->angle) < 0.01) {
    *wx = TruncToInt32(std::nearbyint(view->xport + fx));
    *wy = TruncToInt32(std::nearbyint(view->yport + fy));
    return;
  }
  // The view angle is in degrees and becomes radians here. The scaled point is then turned about
  // the centre of the port, not about its corner.
  const double a = view->angle * 3.14159265358979323846 / 180.0;
  // dx and dy are the scaled point's offset from the port centre in port pixels. cx and cy are
  // that centre in window coordinates.
  const double dx = fx - view->wport / 2.0, dy = fy - view->hport / 2.0;
  const double cx = view->xport + view->wport / 2.0, cy = view->yport + view->hport / 2.0;
  *wx = TruncToInt32(std::nearbyint(cx + std::cos(a) * dx + std::sin(a) * dy));
  *wy = TruncToInt32(std::nearbyint(cy - std::sin(a) * dx + std::cos(a) * dy));
}

namespace {

float F(RValue* a, int n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int n) { return KWGetInt32(a, n); }
uint32_t C(RValue* a, int n) { return uint32_t(KWGetInt32(a, n)); }
uint8_t B(RValue* a, int n) { return KWGetBool(a, n) ? 1 : 0; }

// ---- state and colours ----
void F_SetColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_SetColour(C(a, 0)); }
// Only the low 24 bits of the device colour are returned, so any bits above the blue byte are
// dropped.
void F_GetColour(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, double(GR_Draw_GetColour() & 0xFFFFFF));
}
void F_SetAlpha(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_SetAlpha(F(a, 0)); }
void F_GetAlpha(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(r, double(GR_Draw_GetAlpha())); }
void F_MakeColourRGB(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, double(MakeColour(I(a, 0), I(a, 1), I(a, 2))));
}
// Hue, saturation and value each keep only their low byte, so 256 becomes 0 and 300 becomes 44
// before Colour_FromHSV sees them.
void F_MakeColourHSV(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const uint8_t hsv[3] = {uint8_t(I(a, 0) & 0xFF), uint8_t(I(a, 1) & 0xFF), uint8_t(I(a, 2) & 0xFF)};
  RValue_SetReal(r, double(Colour_FromHSV(hsv)));
}
// Shift picks the channel as registered below: 0 red, 8 green, 16 blue. It divides rather than
// shifts. For 33023 with Shift 8, 33023 / 256 = 128, and 128 % 256 = 128.
template <int Shift>
void F_ColourChannel(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // The C remainder: a negative colour gives a negative channel.
  const int32_t col = I(a, 0);
  RValue_SetReal(r, double((col / (1 << Shift)) % 256));
}
// Which indexes the array Colour_GetHSV fills: 0 hue, 1 saturation, 2 value, matching the
// registrations. The colour is cut to 24 bits first, so bits above blue never change the answer.
template <int Which>
void F_ColourHSV(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  uint8_t hsv[3];
  Colour_GetHSV(C(a, 0) & 0xFFFFFF, hsv);
  RValue_SetReal(r, double(hsv[Which]));
}
// The third argument is the blend amount. See Colour_Merge for the rounding and for what amounts
// outside 0 to 1 do.
void F_MergeColour(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, double(Colour_Merge(C(a, 0), C(a, 1), F(a, 2))));
}
void F_SetBlendMode(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_SetBlendMode(I(a, 0)); }
void F_SetBlendModeExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_SetBlendFactors(C(a, 0), C(a, 1));
}
// Each of the four flags passes through B, so the device only ever receives 0 or 1.
void F_SetColourWriteEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_SetColourWriteEnable(B(a, 0), B(a, 1), B(a, 2), B(a, 3));
}
void F_SetAlphaTest(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_SetAlphaTestEnable(B(a, 0)); }
void F_GetAlphaTest(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, GR_GetAlphaTestEnable() ? 1.0 : 0.0);
}
void F_SetAlphaTestRef(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_SetAlphaTestRef(C(a, 0)); }
void F_GetAlphaTestRef(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, double(GR_GetAlphaTestRef()));
}
void F_SetCirclePrecision(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_SetCirclePrecision(I(a, 0));
}
// Only the truth of the argument is kept, stored straight into g_AutomaticDrawing.
void F_EnableDrawEvent(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { g_AutomaticDrawing = KWGetBool(a, 0); }
void F_EnableSwfAA(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { g_VectorSpriteAA = KWGetBool(a, 0); }
// Clamps the level into 0 to 1, so -0.5 stores 0 and 3 stores 1.
void F_SetSwfAALevel(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const float v = F(a, 0);
  g_VectorSpriteAALevel = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
}
void F_GetSwfAALevel(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, double(g_VectorSpriteAALevel));
}

// ---- clearing and pixels ----
void F_Clear(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_ClearAlpha(C(a, 0), 1.0f); }
// draw_clear above always passes alpha 1.0. This variant takes the alpha from the second argument.
void F_ClearAlpha(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_ClearAlpha(C(a, 0), F(a, 1)); }
// The room point goes through the view being drawn, when views are on.
uint32_t PixelAt(RValue* a) {
  const float x = F(a, 0), y = F(a, 1);
  // With no world there is no room, and the point is read as if no view were active.
  const RoomVars* room = g_InstanceWorld ? g_InstanceWorld->CurrentRoomVars() : nullptr;
  const int32_t current = g_RunnerVars.viewCurrent;
  // The current view index must lie in 0 to 7, and views must be enabled with that view visible.
  // The range test comes before the array is indexed, so an index such as -1 or 8 never reads
  // room->views.
  const RoomViewVars* view = room && room->viewsEnabled && current >= 0 && current < 8 && room->views[current].visible
                                 ? &room->views[current]
                                 : nullptr;
  int32_t wx = 0, wy = 0;
  View_RoomToWindow(view, x, y, &wx, &wy);
  // The device is read at the converted window position, and all 32 bits of its answer are passed
  // back.
  return GR_Screen_GetPixel(wx, wy);
}
// Returns the full 32-bit pixel value, including the top byte.
void F_GetPixelExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, double(PixelAt(a))); }
// Same read as draw_getpixel_ext, but cut to the 24 colour bits.
void F_GetPixel(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, double(PixelAt(a) & 0xFFFFFF));
}

// ---- shapes ----
void F_Point(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_Point(F(a, 0), F(a, 1)); }
void F_PointColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_PointColour(F(a, 0), F(a, 1), C(a, 2));
}
void F_Line(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_LineWidth(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_LineColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_LineColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5));
}
void F_LineWidthColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_LineWidthColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6));
}
void F_Rectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
void F_RectangleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_RectangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
// The plain round-rectangle variants pass a fixed 10 by 10 corner radius. The _ext variants take
// the two radii from arguments 4 and 5.
void F_RoundRect(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, B(a, 4));
}
void F_RoundRectExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // This one flag is read as a number: any positive value outlines.
  GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6) > 0 ? 1 : 0);
}
void F_RoundRectColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, C(a, 4), C(a, 5), B(a, 6));
}
void F_RoundRectColourExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
void F_Triangle(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), B(a, 6));
}
void F_TriangleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_TriangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), C(a, 8), B(a, 9));
}
void F_Circle(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3));
}
void F_CircleColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_CircleColour(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5));
}
void F_Ellipse(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
void F_EllipseColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_EllipseColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6));
}
void F_Arrow(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4));
}
void F_Button(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4));
}
// The middle colour is not an argument: it is the halfway merge of low and high. With low 0x0000FF
// and high 0x00FF00, two channels are 127.5 and round to 128, so the middle colour is 0x008080.
void F_Healthbar(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const float x1 = F(a, 0), y1 = F(a, 1), x2 = F(a, 2), y2 = F(a, 3), amount = F(a, 4);
  const uint32_t back = C(a, 5), low = C(a, 6), high = C(a, 7);
  const int32_t direction = I(a, 8);
  const uint8_t showBack = B(a, 9), showBorder = B(a, 10);
  GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, low, Colour_Merge(low, high, 0.5f), high, direction, showBack,
                    showBorder);
}

// A missing drawPath hook and a false return from the hook both lead to the same report.
void F_DrawPath(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t path = I(a, 0);
  const float x = F(a, 1), y = F(a, 2);
  const bool absolute = B(a, 3) != 0;
  if (!g_BuiltinWorldHooks.drawPath || !g_BuiltinWorldHooks.drawPath(path, x, y, absolute))
    ReportError("Trying to drawn non-existing path.", false);
}

// ---- user primitives ----
void F_PrimitiveBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_PrimitiveBegin(I(a, 0), -1); }
// Same call as draw_primitive_begin, except that argument 1, read by KWGetPtrOrInt, takes the
// place of the -1 the untextured begin passes.
void F_PrimitiveBeginTexture(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_PrimitiveBegin(I(a, 0), KWGetPtrOrInt(a, 1));
}
void F_Vertex(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { GR_Draw_Vertex(F(a, 0), F(a, 1)); }
// Arguments are x and y, a colour read through C, then a fourth value read as float.
void F_VertexColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_VertexColour(F(a, 0), F(a, 1), C(a, 2), F(a, 3));
}
void F_VertexTexture(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3));
}
// Position and texture coordinates come first as floats, then a colour and a final float, in the
// same order as the plain colour vertex.
void F_VertexTextureColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  GR_Draw_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), F(a, 5));
}
// Closes the batch opened by one of the two begin handlers above.
void F_PrimitiveEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*) { GR_Draw_PrimitiveEnd(); }

// Both spellings, colour first.
}  // namespace

// Registers each script name with its handler and argument count. Several rows share one handler,
// so both spellings, and make_colour next to make_colour_rgb, behave identically.
void Graphic_RegisterDrawFunctions() {
  static const BuiltinSpec kDraw[] = {
      {"draw_set_colour", F_SetColour, 1, 1},
      {"draw_set_color", F_SetColour, 1, 1},
      {"draw_get_colour", F_GetColour, 0, 1},
      {"draw_get_color", F_GetColour, 0, 1},
      {"draw_set_alpha", F_SetAlpha, 1, 1},
      {"draw_get_alpha", F_GetAlpha, 0, 1},
      {"make_colour_rgb", F_MakeColourRGB, 3, 1},
      {"make_color_rgb", F_MakeColourRGB, 3, 1},
      {"make_colour", F_MakeColourRGB, 3, 1},
      {"make_color", F_MakeColourRGB, 3, 1},
      {"make_colour_hsv", F_MakeColourHSV, 3, 1},
      {"make_color_hsv", F_MakeColourHSV, 3, 1},
      {"colour_get_red", F_ColourChannel<0>, 1, 1},
      {"color_get_red", F_ColourChannel<0>, 1, 1},
      {"colour_get_green", F_ColourChannel<8>, 1, 1},
      {"color_get_green", F_ColourChannel<8>, 1, 1},
      {"colour_get_blue", F_ColourChannel<16>, 1, 1},
      {"color_get_blue", F_ColourChannel<16>, 1, 1},
      {"colour_get_hue", F_ColourHSV<0>, 1, 1},
      {"color_get_hue", F_ColourHSV<0>, 1, 1},
      {"colour_get_saturation", F_ColourHSV<1>, 1, 1},
      {"color_get_saturation", F_ColourHSV<1>, 1, 1},
      {"colour_get_value", F_ColourHSV<2>, 1, 1},
      {"color_get_value", F_ColourHSV<2>, 1, 1},
      {"merge_colour", F_MergeColour, 3, 1},
      {"merge_color", F_MergeColour, 3, 1},
      {"draw_set_blend_mode", F_SetBlendMode, 1, 1},
      {"draw_set_blend_mode_ext", F_SetBlendModeExt, 2, 1},
      {"draw_set_colour_write_enable", F_SetColourWriteEnable, 4, 1},
      {"draw_set_color_write_enable", F_SetColourWriteEnable, 4, 1},
      {"draw_set_alpha_test", F_SetAlphaTest, 1, 1},
      {"draw_get_alpha_test", F_GetAlphaTest, 0, 1},
      {"draw_set_alpha_test_ref_value", F_SetAlphaTestRef, 1, 1},
      {"draw_get_alpha_test_ref_value", F_GetAlphaTestRef, 0, 1},
      {"draw_set_circle_precision", F_SetCirclePrecision, 1, 1},
      {"draw_enable_drawevent", F_EnableDrawEvent, 1, 1},
      {"draw_enable_swf_aa", F_EnableSwfAA, 1, 1},
      {"draw_set_swf_aa_level", F_SetSwfAALevel, 1, 1},
      {"draw_get_swf_aa_level", F_GetSwfAALevel, 0, 1},

      {"draw_clear", F_Clear, 1, 1},
      {"draw_clear_alpha", F_ClearAlpha, 2, 1},
      {"draw_getpixel_ext", F_GetPixelExt, 2, 1},
      {"draw_getpixel", F_GetPixel, 2, 1},

      {"draw_point", F_Point, 2, 1},
      {"draw_point_colour", F_PointColour, 3, 1},
      {"draw_point_color", F_PointColour, 3, 1},
      {"draw_line", F_Line, 4, 1},
      {"draw_line_width", F_LineWidth, 5, 1},
      {"draw_line_colour", F_LineColour, 6, 1},
      {"draw_line_color", F_LineColour, 6, 1},
      {"draw_line_width_colour", F_LineWidthColour, 7, 1},
      {"draw_line_width_color", F_LineWidthColour, 7, 1},
      {"draw_rectangle", F_Rectangle, 5, 1},
      {"draw_rectangle_colour", F_RectangleColour, 9, 1},
      {"draw_rectangle_color", F_RectangleColour, 9, 1},
      {"draw_roundrect", F_RoundRect, 5, 1},
      {"draw_roundrect_ext", F_RoundRectExt, 7, 1},
      {"draw_roundrect_colour", F_RoundRectColour, 7, 1},
      {"draw_roundrect_color", F_RoundRectColour, 7, 1},
      {"draw_roundrect_colour_ext", F_RoundRectColourExt, 9, 1},
      {"draw_roundrect_color_ext", F_RoundRectColourExt, 9, 1},
      {"draw_triangle", F_Triangle, 7, 1},
      {"draw_triangle_colour", F_TriangleColour, 10, 1},
      {"draw_triangle_color", F_TriangleColour, 10, 1},
      {"draw_circle", F_Circle, 4, 1},
      {"draw_circle_colour", F_CircleColour, 6, 1},
      {"draw_circle_color", F_CircleColour, 6, 1},
      {"draw_ellipse", F_Ellipse, 5, 1},
      {"draw_ellipse_colour", F_EllipseColour, 7, 1},
      {"draw_ellipse_color", F_EllipseColour, 7, 1},
      {"draw_arrow", F_Arrow, 5, 1},
      {"draw_button", F_Button, 5, 1},
      {"draw_healthbar", F_Healthbar, 11, 1},
      {"draw_path", F_DrawPath, 4, 1},

      {"draw_primitive_begin", F_PrimitiveBegin, 1, 1},
      {"draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2, 1},
      {"draw_vertex", F_Vertex, 2, 1},
      {"draw_vertex_colour", F_VertexColour, 4, 1},
      {"draw_vertex_color", F_VertexColour, 4, 1},
      {"draw_vertex_texture", F_VertexTexture, 4, 1},
      {"draw_vertex_texture_colour", F_VertexTextureColour, 6, 1},
      {"draw_vertex_texture_color", F_VertexTextureColour, 6, 1},
      {"draw_primitive_end", F_PrimitiveEnd, 0, 1},
  };
  // kDraw is static, so the storage handed to the registry outlives this call.
  Function_RegisterTable(kDraw);
}
