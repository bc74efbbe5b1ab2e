// o_parallax: draws the room's background slots again behind every
// instance, each shifted against the view by its factor bg_p[i], and up to
// `extend` extra layers (8 on) that are not room backgrounds.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

void mvl_Object_o_parallax_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_parallax_Create_0");
  f.Line(1);
  // Only indices 0 to 6 of bg_p, ignore and blend are set here; Draw also reads index 7 and, with
  // extend above 0, indices from 8 up, including the xtra_ arrays, which this event does not
  // write.
  for (int32_t i = 0; i < 7; ++i) {
    AssignReal(ElementForWrite(Slot(self, slot::bg_p), i), 0);
    AssignReal(ElementForWrite(Slot(self, slot::ignore), i), 0);
    AssignReal(ElementForWrite(Slot(self, slot::blend), i), 0);
  }
  f.Line(2);
  AssignReal(Slot(self, slot::extend), 0);
  f.Line(3);
  // The depth is passed as a 64-bit integer; a depth this large puts the instance behind
  // everything with a smaller depth.
  const RValue behindEverything = RValue_Int64(10000000000LL);
  SetBuiltin(self, bvar::depth, &behindEverything);
}

void mvl_Object_o_parallax_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_parallax_Draw_0");
  Value viewX, viewY;
  GetBuiltin(self, bvar::view_xview, viewX, 0);
  GetBuiltin(self, bvar::view_yview, viewY, 0);
  // The loop runs while i is at most 7 + extend, with a small tolerance: extend 0 gives i = 0..7,
  // extend 2 gives 0..9.
  for (int32_t i = 0; Real(Slot(self, slot::extend)) + 7 - i > -1e-10; ++i) {
    Value visible, view;
    f.Line(1);
    GetBuiltin(self, bvar::background_visible, visible, i);
    // A slot is skipped when its background is not visible, when this draw is not for view 0, or
    // when ignore[i] is nonzero.
    if (!Equal(visible, 1)) continue;
    GetBuiltin(self, bvar::view_current, view);
    if (!Equal(view, 0)) continue;
    if (!Equal(Element(Slot(self, slot::ignore), i), 0)) continue;
    f.Line(2);
    if (Equal(Element(Slot(self, slot::blend), i), 1)) DrawSetBlendMode(1);
    if (Equal(Element(Slot(self, slot::blend), i), 2)) DrawSetBlendMode(3);
    Value shifted, x, y, done(0.0);
    // Only x is scaled: with view_xview 320 and bg_p[i] 0.5 the layer shifts by 160, while y adds
    // the full view_yview, so the layer follows the view vertically.
    RValue_Multiply(shifted, viewX, Element(Slot(self, slot::bg_p), i));
    if (i <= 7) {
      f.Line(3);
      Value bx, by, index, vtiled;
      GetBuiltin(self, bvar::background_x, bx, i);
      GetBuiltin(self, bvar::background_y, by, i);
      RValue_Add(x, shifted, bx);
      RValue_Add(y, viewY, by);
      GetBuiltin(self, bvar::background_index, index, i);
      GetBuiltin(self, bvar::background_vtiled, vtiled, i);
      if (Equal(vtiled, 0)) CallScript(mvl_Script_draw_background_tiled_x, self, other, done, {index, x, y});
      else Call(self, other, done, bfn::draw_background_tiled, {index, x, y});
    } else {
      f.Line(4);
      RValue_Add(x, shifted, Element(Slot(self, slot::xtra_x), i));
      RValue_Add(y, viewY, Element(Slot(self, slot::xtra_y), i));
      Value index;
      AssignCopy(index, Element(Slot(self, slot::xtra_index), i));
      if (Equal(Element(Slot(self, slot::xtra_vtiled), i), 0)) {
        CallScript(mvl_Script_draw_background_tiled_x, self, other, done, {index, x, y});
      } else {
        DrawSetColour(16711680);
        Call(self, other, done, bfn::draw_background_tiled, {index, x, y});
        DrawSetColour(16777215);
      }
    }
    f.Line(5);
    // The blend mode is reset after every layer, so a layer with blend 1 or 2 does not change the
    // next one.
    DrawSetBlendMode(0);
  }
}
