// in_view (margin): 1 when the caller's sprite reaches horizontally into
// view 0 widened by margin on both sides, whatever view is current and
// wherever the caller stands vertically; else 0.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

RValue* mvl_Script_in_view(CInstance* self, CInstance* other, RValue* result, int32_t, RValue** argv) {
  Frame f("mvl_Script_in_view");
  ScriptResult(result);
  Value sprite, xo(0.0), x, viewLeft, width, right, reach, left;

  f.Line(1);
  GetBuiltin(self, bvar::sprite_index, sprite);
  Call(self, other, xo, bfn::sprite_get_xoffset, {sprite});
  f.Line(2);
  GetBuiltin(self, bvar::x, x);
  GetBuiltin(self, bvar::view_xview, viewLeft, 0);
  GetBuiltin(self, bvar::sprite_width, width);
  RValue_Subtract(right, width, xo);
  RValue_Subtract(reach, viewLeft, right);
  RValue_Subtract(left, reach, argv[0]);
  if (Compare(x, left) > 0) {
    Value viewWidth, end, far, limit;
    GetBuiltin(self, bvar::view_wview, viewWidth, 0);
    RValue_Add(end, viewLeft, viewWidth);
    RValue_Add(far, end, xo);
    RValue_Add(limit, far, argv[0]);
    if (Compare(x, limit) < 0) {
      f.Line(3);
      AssignReal(result, 1);
    }
  }
  return result;
}
