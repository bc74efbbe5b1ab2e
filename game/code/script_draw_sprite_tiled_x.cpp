// draw_sprite_tiled_x (sprite, subimage, x, y): repeats a sprite across the
// view being drawn, or across the room without views, starting one width
// left of x reduced modulo the width.
#include <cmath>

#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// sprite and subimage are truncated to integers once, up front, for DrawSprite. argv[0] itself
// still goes to sprite_get_width, so the width comes from the caller's value as given.
RValue* mvl_Script_draw_sprite_tiled_x(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue** argv) {
  Frame f("mvl_Script_draw_sprite_tiled_x");
  ScriptResult(result);
  Value w(0.0), view, left, across, a, b, sum, count, enabled;
  const int32_t sprite = TruncToInt32(Real(argv[0]));
  const int32_t subimage = TruncToInt32(Real(argv[1]));

  f.Line(1);
  Call(self, other, w, bfn::sprite_get_width, {argv[0]});
  f.Line(2);
  // view_current is read again before each indexed read, so view_xview and view_wview both come
  // from the view being drawn at that moment.
  GetBuiltin(self, bvar::view_current, view);
  GetBuiltin(self, bvar::view_xview, left, RValue_ToInt32(view));
  GetBuiltin(self, bvar::view_current, view);
  GetBuiltin(self, bvar::view_wview, across, RValue_ToInt32(view));
  RValue_Divide(a, left, w);
  RValue_Divide(b, across, w);
  RValue_Add(sum, a, b);
  // count = xview/w + wview/w + 1. For example, with xview 320, wview 640 and w 32, count = 10 +
  // 20 + 1 = 31. The loop from -1 then runs while 31 - i exceeds the epsilon, so i = -1..30, which
  // is 32 copies.
  RValue_AddDouble(count, sum, 1);
  f.Line(3);
  GetBuiltin(self, bvar::view_enabled, enabled);
  if (Equal(enabled, 1)) {
    for (double i = -1; Greater(count, i); ++i) {
      f.Line(4);
      // fmod keeps the sign of x. With x 70 and w 32 the base is 6, so i = -1 draws at -26 and i =
      // 0 at 6. A negative x gives a negative base.
      DrawSprite(self, sprite, subimage, std::fmod(Real(argv[2]), Real(w)) + Real(w) * i, Real(argv[3]));
    }
  } else {
    for (double i = -1;; ++i) {
      Value roomWidth, q, bound;
      f.Line(5);
      // room_width is read again on every pass, and the bound room_width/w + 1 is recomputed
      // before each draw.
      GetBuiltin(self, bvar::room_width, roomWidth);
      RValue_Divide(q, roomWidth, w);
      RValue_AddDouble(bound, q, 1);
      if (!Greater(bound, i)) break;
      f.Line(6);
      DrawSprite(self, sprite, subimage, std::fmod(Real(argv[2]), Real(w)) + Real(w) * i, Real(argv[3]));
    }
  }
  return result;
}
