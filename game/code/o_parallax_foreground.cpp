// o_parallax_foreground: draws background slots again in front of the
// level, shifted against the view by bg_p[i] and faded by alpha[i]; while
// the screen shakes it draws them in the shaken view too.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

namespace {

// One layer tiled at (x, y) with its own alpha, added when blend[i] is 1.
void DrawLayer(CInstance* self, CInstance* other, int32_t i, RValue* x, RValue* y) {
  // Each call draws background_index[i] tiled at scale 1 by 1 in white with alpha[i] as its
  // opacity, then puts the blend mode back to 0 so the next layer starts from normal blending.
  static RValue kOne = Const(1), kWhite = Const(16777215);
  Value index, done(0.0);
  if (Equal(Element(Slot(self, slot::blend), i), 1)) DrawSetBlendMode(1);
  GetBuiltin(self, bvar::background_index, index, i);
  Call(self, other, done, bfn::draw_background_tiled_ext,
       {index, x, y, &kOne, &kOne, &kWhite, Element(Slot(self, slot::alpha), i)});
  DrawSetBlendMode(0);
}

}  // namespace

void mvl_Object_o_parallax_foreground_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_parallax_foreground_Create_0");
  f.Line(1);
  for (int32_t i = 0; i < 7; ++i) {
    AssignReal(ElementForWrite(Slot(self, slot::bg_p), i), 0);
    AssignReal(ElementForWrite(Slot(self, slot::ignore), i), 0);
    // Alpha starts at 1, so a layer is fully opaque unless alpha[i] is changed.
    AssignReal(ElementForWrite(Slot(self, slot::alpha), i), 1);
    AssignReal(ElementForWrite(Slot(self, slot::blend), i), 0);
  }
  f.Line(2);
  // Depth -950 draws this after, and so over, instances of greater depth.
  SetBuiltinReal(self, bvar::depth, -950);
}

void mvl_Object_o_parallax_foreground_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_parallax_foreground_Draw_0");
  for (int32_t i = 0; i < 7; ++i) {
    Value visible, view, shown;
    GetBuiltin(self, bvar::background_visible, visible, i);
    if (!Equal(visible, 1)) continue;
    f.Line(1);
    GetBuiltin(self, bvar::view_current, view);
    // For view 0 the layer sits at view_xview * bg_p[i] + background_x[i]; its y is view_yview
    // itself, so background_y is not used.
    if (Equal(view, 0) && Equal(Element(Slot(self, slot::ignore), i), 0)) {
      Value viewX, viewY, shifted, bx, x;
      GetBuiltin(self, bvar::view_xview, viewX, 0);
      GetBuiltin(self, bvar::view_yview, viewY, 0);
      GetBuiltin(self, bvar::background_x, bx, i);
      RValue_Multiply(shifted, viewX, Element(Slot(self, slot::bg_p), i));
      RValue_Add(x, shifted, bx);
      DrawLayer(self, other, i, x, viewY);
    }
    f.Line(2);
    GetBuiltin(self, bvar::view_visible, shown, 1);
    GetBuiltin(self, bvar::view_current, view);
    // For view 1, y is view_yview[1] minus (half of background_height[0] minus view_hview[1]):
    // with height 240 and hview 224 the phase is 120 - 224 = -104 and the layer is drawn 104 below
    // the view top. Every slot uses the height of slot 0.
    if (Equal(shown, 1) && Equal(view, 1) && Equal(Element(Slot(self, slot::ignore), i), 0)) {
      Value viewX, viewY, viewH, height, shifted, bx, x, half, phase, y;
      GetBuiltin(self, bvar::view_xview, viewX, 1);
      GetBuiltin(self, bvar::view_yview, viewY, 1);
      GetBuiltin(self, bvar::view_hview, viewH, 1);
      GetBuiltin(self, bvar::background_height, height, 0);
      GetBuiltin(self, bvar::background_x, bx, i);
      RValue_Multiply(shifted, viewX, Element(Slot(self, slot::bg_p), i));
      RValue_Add(x, shifted, bx);
      RValue_MultiplyDouble(half, height, 0.5);
      RValue_Subtract(phase, half, viewH);
      RValue_Subtract(y, viewY, phase);
      DrawLayer(self, other, i, x, y);
    }
  }
}
