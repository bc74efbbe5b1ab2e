// draw_num_hud (x, y, digits, number, colour, alpha): draws a number with the
// HUD digit sheet, left-padded with zeros to digits places, 12 pixels apart.
// A number longer than digits is drawn whole.
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

RValue* mvl_Script_draw_num_hud(CInstance* self, CInstance* other, RValue* result, int32_t, RValue** argv) {
  Frame f("mvl_Script_draw_num_hud");
  ScriptResult(result);
  static RValue kZero = Const(0);
  // The caller's argument may be its own variable: the count is changed here only.
  Value digits, s(0.0), length(0.0), zero;
  AssignCopy(digits, argv[2]);
  AssignString(zero, "0");

  f.Line(1);
  AssignCopy(Slot(self, slot::_AlPhA), argv[5]);
  f.Line(2);
  Call(self, other, s, bfn::string, {argv[3]});
  f.Line(3);
  Call(self, other, length, bfn::string_length, {s});
  if (Compare(digits, length) > 0) {
    Value missing;
    RValue_Subtract(missing, digits, length);
    for (int32_t k = 0, count = RValue_ToInt32(missing); k < count; ++k) {
      f.Line(4);
      Value padded(0.0);
      Call(self, other, padded, bfn::string_insert, {zero, s, &kZero});
      AssignMove(s, padded);
    }
  } else if (Compare(digits, length) < 0) {
    f.Line(5);
    AssignCopy(digits, length);
  }
  for (double i = 0; Greater(digits, i); ++i) {
    f.Line(6);
    Value at(i + 1), c(0.0), only(0.0), d(0.0), x;
    Call(self, other, c, bfn::string_char_at, {s, at});
    Call(self, other, only, bfn::string_digits, {c});
    Call(self, other, d, bfn::real, {only});
    RValue_AddDouble(x, argv[0], 12 * i);
    f.Line(7);
    DrawSpriteExt(self, spr::s_hudnum, TruncToInt32(Real(d)), Real(x), Real(argv[1]), 1, 1, 0,
                  TruncToInt32(Real(argv[4])), Real(Slot(self, slot::_AlPhA)));
  }
  return result;
}
