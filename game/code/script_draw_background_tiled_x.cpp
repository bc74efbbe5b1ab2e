// draw_background_tiled_x (background, x, y): repeats a background across the
// view being drawn, or across the room without views, starting one width
// left of x reduced modulo the width.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Draws one copy at fmod(x, w) + w * i. std::fmod keeps the sign of x, so x = -10 with w = 64
// stays -10, and copy i = -1 lands at -74.
void DrawAt(CInstance* self, CInstance* other, RValue** argv, RValue* w, double i) {
  Value x(std::fmod(Real(argv[1]), Real(w)) + Real(w) * i), r(0.0);
  Call(self, other, r, bfn::draw_background, {argv[0], x, argv[2]});
}

}  // namespace

// The copy count is xview / w + wview / w + 1 for the current view. With w = 64, xview = 100 and
// wview = 320, count is 7.5625, so i runs from -1 to 7 and nine copies are drawn.
RValue* mvl_Script_draw_background_tiled_x(CInstance* self, CInstance* other, RValue* result, int32_t,
                                           RValue** argv) {
  Frame f("mvl_Script_draw_background_tiled_x");
  ScriptResult(result);
  Value w(0.0), view, left, across, a, b, sum, count, enabled;

  f.Line(1);
  Call(self, other, w, bfn::background_get_width, {argv[0]});
  f.Line(2);
  GetBuiltin(self, bvar::view_current, view);
  GetBuiltin(self, bvar::view_xview, left, RValue_ToInt32(view));
  GetBuiltin(self, bvar::view_current, view);
  GetBuiltin(self, bvar::view_wview, across, RValue_ToInt32(view));
  RValue_Divide(a, left, w);
  RValue_Divide(b, across, w);
  RValue_Add(sum, a, b);
  RValue_AddDouble(count, sum, 1);
  f.Line(3);
  GetBuiltin(self, bvar::view_enabled, enabled);
  if (Equal(enabled, 1)) {
    // The loop continues while count exceeds i, so a fractional count still draws a final
    // partial-covering copy.
    for (double i = -1; Greater(count, i); ++i) {
      f.Line(4);
      DrawAt(self, other, argv, w, i);
    }
  } else {
    // With views off, the bound room_width / w + 1 is recomputed on each pass. A 640-wide room
    // with w = 64 gives 11, so copies i = -1 through 10 are drawn.
    for (double i = -1;; ++i) {
      Value roomWidth, q, bound;
      f.Line(5);
      GetBuiltin(self, bvar::room_width, roomWidth);
      RValue_Divide(q, roomWidth, w);
      RValue_AddDouble(bound, q, 1);
      if (!Greater(bound, i)) break;
      f.Line(6);
      DrawAt(self, other, argv, w, i);
    }
  }
  return result;
}
