// o_darkness: a room-sized overlay of black that every end step darkens
// towards `darkness` and then cuts the lights out of, laid over the room at
// its depth.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

namespace {

// A new overlay in surf, cleared to transparent black.
void NewOverlay(CInstance* self, CInstance* other) {
  // Makes a room-sized surface, stores its id in surf, and clears it with colour 0 at alpha 0 so
  // it starts fully transparent; the target is reset afterwards so later drawing does not land on
  // the overlay.
  Value width, height, made(0.0), done(0.0);
  static RValue kBlack = Const(0);
  GetBuiltin(self, bvar::room_width, width);
  GetBuiltin(self, bvar::room_height, height);
  Call(self, other, made, bfn::surface_create, {width, height});
  AssignMove(Slot(self, slot::surf), made);
  SurfaceSetTarget(TruncToInt32(Real(Slot(self, slot::surf))));
  Call(self, other, done, bfn::draw_clear_alpha, {&kBlack, &kBlack});
  SurfaceResetTarget();
}

// Step_2, Other_5 and Draw_0 all check this before using surf; on false, Step_2 and Draw_0 make a
// new surface instead of drawing.
bool OverlayExists(CInstance* self, CInstance* other) {
  Value exists(0.0);
  Call(self, other, exists, bfn::surface_exists, {Slot(self, slot::surf)});
  return Truth(exists);
}

// Draws a disc in the current draw colour and alpha; the 0 given as draw_circle's last argument
// asks for a solid shape rather than an outline.
void FilledCircle(CInstance* self, CInstance* other, double x, double y, double radius) {
  static RValue kFilled = Const(0);
  Value cx, cy, r, done(0.0);
  AssignReal(cx, x);
  AssignReal(cy, y);
  AssignReal(r, radius);
  Call(self, other, done, bfn::draw_circle, {cx, cy, r, &kFilled});
}

double X(CInstance* i) { return BuiltinReal(i, bvar::x); }
double Y(CInstance* i) { return BuiltinReal(i, bvar::y); }
int32_t SpriteOf(CInstance* i) { return TruncToInt32(BuiltinReal(i, bvar::sprite_index)); }

// Every light source that cuts the darkness, in order.
void CutLights(Frame& f, CInstance* self, CInstance* other) {
  // Each WithLoop rebinds self to the instance it visits, so the overlay's own slots (no_player,
  // hasexit, the out_ corners) are read through dark.
  CInstance* dark = self;
  f.Line(6);
  if (Equal(Slot(dark, slot::no_player), 0))
    for (WithLoop w(&self, &other, obj::o_player); w.Next();) FilledCircle(self, other, X(self), Y(self), 32);
  f.Line(7);
  for (WithLoop w(&self, &other, obj::o_player_dead); w.Next();)
    FilledCircle(self, other, X(self), Y(self), 32 + RandomRange(-1, 1));
  f.Line(8);
  for (WithLoop w(&self, &other, obj::o_windowlight); w.Next();) DrawSprite(self, SpriteOf(self), -1, X(self), Y(self));
  f.Line(9);
  for (int32_t glowing : {obj::o_switch_green, obj::o_switch_blue, obj::o_switch_red})
    for (WithLoop w(&self, &other, glowing); w.Next();) DrawSprite(self, spr::s_block_glow, 0, X(self), Y(self));
  f.Line(10);
  for (WithLoop w(&self, &other, obj::o_portal); w.Next();) DrawSprite(self, spr::s_portal, 0, X(self), Y(self));
  f.Line(11);
  // Light blocks stop glowing once used is nonzero.
  for (WithLoop w(&self, &other, obj::o_lightblock); w.Next();)
    if (Equal(Slot(self, slot::used), 0)) DrawSprite(self, spr::s_block_glow, 0, X(self), Y(self));
  f.Line(12);
  // Defective switches glow only while useable is below 2.
  for (WithLoop w(&self, &other, obj::o_switch_defective); w.Next();)
    if (Less(Slot(self, slot::useable), 2)) DrawSprite(self, spr::s_block_glow, 0, X(self), Y(self));
  f.Line(13);
  for (WithLoop w(&self, &other, obj::o_industrial_lights); w.Next();)
    if (NotEqual(Slot(self, slot::on), 0)) DrawSprite(self, spr::s_lights_large, 0, X(self), Y(self) + 32);
  f.Line(14);
  for (WithLoop w(&self, &other, obj::o_lamp_glow); w.Next();) DrawSprite(self, SpriteOf(self), 0, X(self), Y(self));
  f.Line(15);
  // A door cuts frame 2 of s_door_b only when its sprite is s_door_b and image_index is above 0;
  // other doors cut nothing.
  for (WithLoop w(&self, &other, obj::o_door); w.Next();) {
    Value sprite, frame;
    GetBuiltin(self, bvar::sprite_index, sprite);
    GetBuiltin(self, bvar::image_index, frame);
    if (Equal(sprite, spr::s_door_b) && Greater(frame, 0))
      DrawSprite(self, spr::s_door_b, 2, X(self), Y(self));
  }
  f.Line(16);
  for (WithLoop w(&self, &other, obj::o_object_obtain); w.Next();) {
    Value sprite, width(0.0), height(0.0), xo(0.0), yo(0.0);
    DrawSetAlpha(1);
    GetBuiltin(self, bvar::sprite_index, sprite);
    Call(self, other, width, bfn::sprite_get_width, {sprite});
    Call(self, other, xo, bfn::sprite_get_xoffset, {sprite});
    Call(self, other, height, bfn::sprite_get_height, {sprite});
    Call(self, other, yo, bfn::sprite_get_yoffset, {sprite});
    // cx and cy move from the sprite's origin to its middle: a 32 by 32 sprite with origin 0,0
    // gives 16,16, one with origin 16,16 gives 0,0.
    const double cx = Real(width) * 0.5 - Real(xo);
    const double cy = Real(height) * 0.5 - Real(yo);
    const double alpha = BuiltinReal(self, bvar::image_alpha);
    DrawSpriteExt(self, spr::s_sunburst, 0, X(self) + cx, Y(self) + cy, 1, 1, Real(Slot(self, slot::angle)),
                  16777215, alpha * 0.25);
    DrawSetAlpha(alpha);
    // The disc radius is three quarters of sprite_width, 24 for a 32-wide sprite, drawn at
    // image_alpha before alpha goes back to 1.
    FilledCircle(self, other, X(self) + cx, Y(self) + cy, BuiltinReal(self, bvar::sprite_width) * 0.75);
    DrawSetAlpha(1);
  }
  f.Line(17);
  DrawSetColour(16777215);
  for (WithLoop w(&self, &other, obj::o_lightindark); w.Next();)
    if (Equal(Slot(self, slot::ready), 0)) FilledCircle(self, other, X(self), Y(self), Real(Slot(self, slot::radius)));
  f.Line(18);
  // With hasexit set, a filled triangle is cut between the three out_ corners; the first two
  // corners' x values each shift by up to 1 per end step.
  if (NotEqual(Slot(dark, slot::hasexit), 0)) {
    static RValue kFilled = Const(0);
    Value x1, y1, x2, y2, x3, y3, done(0.0);
    AssignReal(x1, Real(Slot(dark, slot::out_x1)) + RandomRange(-1, 1));
    AssignCopy(y1, Slot(dark, slot::out_y1));
    AssignReal(x2, Real(Slot(dark, slot::out_x2)) + RandomRange(-1, 1));
    AssignCopy(y2, Slot(dark, slot::out_y2));
    AssignCopy(x3, Slot(dark, slot::out_x3));
    AssignCopy(y3, Slot(dark, slot::out_y3));
    Call(self, other, done, bfn::draw_triangle, {x1, y1, x2, y2, x3, y3, &kFilled});
  }
  f.Line(19);
  for (WithLoop w(&self, &other, obj::o_note_shop); w.Next();)
    DrawSprite(self, spr::s_glow_small, -1, X(self), Y(self) + 4);
}

}  // namespace

void mvl_Object_o_darkness_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_darkness_Create_0");
  f.Line(1);
  NewOverlay(self, other);
  f.Line(3);
  // hasexit and every out_ corner start at 0, so no exit triangle is cut until something sets
  // them.
  AssignReal(Slot(self, slot::hasexit), 0);
  for (int32_t corner : {slot::out_x1, slot::out_x2, slot::out_x3, slot::out_y1, slot::out_y2, slot::out_y3})
    AssignReal(Slot(self, corner), 0);
  f.Line(4);
  // darkness is the alpha of the black fill, light_alpha the alpha lights are cut with, and BW 0
  // keeps Draw_0 off the grayscale shader.
  AssignReal(Slot(self, slot::darkness), 0.8);
  AssignReal(Slot(self, slot::light_alpha), 1);
  AssignReal(Slot(self, slot::no_player), 0);
  AssignReal(Slot(self, slot::BW), 0);
}

void mvl_Object_o_darkness_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_darkness_Step_2");
  // A lost surface is only recreated here; this end step draws nothing into it.
  if (!OverlayExists(self, other)) {
    f.Line(20);
    NewOverlay(self, other);
    return;
  }
  f.Line(1);
  SurfaceSetTarget(TruncToInt32(Real(Slot(self, slot::surf))));
  f.Line(2);
  DrawSetColour(0);
  DrawSetAlpha(Real(Slot(self, slot::darkness)));
  f.Line(3);
  // The whole room is filled black at darkness alpha each end step, darkening again what the
  // previous step's lights cut.
  DrawRectangle(0, 0, BuiltinReal(self, bvar::room_width), BuiltinReal(self, bvar::room_height), false);
  f.Line(4);
  // Blend mode 3 with white makes the shapes CutLights draws take darkness out of the overlay at
  // light_alpha strength.
  DrawSetBlendMode(3);
  DrawSetColour(16777215);
  DrawSetAlpha(Real(Slot(self, slot::light_alpha)));
  f.Line(5);
  CutLights(f, self, other);
  f.Line(21);
  DrawSetBlendMode(0);
  DrawSetAlpha(1);
  SurfaceResetTarget();
}

void mvl_Object_o_darkness_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_darkness_Other_5");
  Value done(0.0);
  f.Line(1);
  if (OverlayExists(self, other)) Call(self, other, done, bfn::surface_free, {Slot(self, slot::surf)});
}

void mvl_Object_o_darkness_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_darkness_Draw_0");
  static RValue kZero = Const(0);
  Value view, done(0.0);
  f.Line(1);
  // Unlike NewOverlay, this path only creates and stores the surface without clearing it, and
  // draws nothing this frame.
  if (!OverlayExists(self, other)) {
    Value width, height, made(0.0);
    GetBuiltin(self, bvar::room_width, width);
    GetBuiltin(self, bvar::room_height, height);
    Call(self, other, made, bfn::surface_create, {width, height});
    AssignMove(Slot(self, slot::surf), made);
    return;
  }
  f.Line(2);
  GetBuiltin(self, bvar::view_current, view);
  // The overlay is drawn at 0,0 in view 0, through shd_grayscale when BW is nonzero; in view 1 it
  // is always drawn plain, so BW has no effect there.
  if (Equal(view, 0)) {
    if (Equal(Slot(self, slot::BW), 0)) {
      Call(self, other, done, bfn::draw_surface, {Slot(self, slot::surf), &kZero, &kZero});
    } else {
      static RValue kGrey = Const(shader::shd_grayscale);
      Call(self, other, done, bfn::shader_set, {&kGrey});
      Call(self, other, done, bfn::draw_surface, {Slot(self, slot::surf), &kZero, &kZero});
      Call(self, other, done, bfn::shader_reset, {});
    }
  }
  f.Line(3);
  GetBuiltin(self, bvar::view_current, view);
  if (Equal(view, 1)) Call(self, other, done, bfn::draw_surface, {Slot(self, slot::surf), &kZero, &kZero});
}
