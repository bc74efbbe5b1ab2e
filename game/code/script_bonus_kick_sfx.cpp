// bonus_kick_sfx (argument0): runs with the player as self and rewards a
// chain of stomps: a rising kick sound for the first nine, a mushroom on the
// tenth, and the plain stomp sound (when argument0 is 0) beyond the chain.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

RValue* mvl_Script_bonus_kick_sfx(CInstance* self, CInstance* other, RValue* result, int32_t, RValue** argv) {
  Frame f("mvl_Script_bonus_kick_sfx");
  ScriptResult(result);
  static RValue kZero = Const(0);
  static RValue kStomp = Const(snd::snd_stomp);
  Value r(0.0);
  RValue* combo = Slot(self, slot::combo);

  f.Line(1);
  const double c = std::trunc(Real(combo));
  f.Line(2);
  if (c >= 0 && c <= 8) {
    Value kick(snd::snd_kick1 + c);
    CallScript(mvl_Script_sound_ps, self, other, r, {kick, &kZero, &kZero});
  } else if (c == 9) {
    f.Line(3);
    Value px, py;
    GetBuiltinOn(obj::o_player, bvar::x, px);
    GetBuiltinOn(obj::o_player, bvar::y, py);
    Value above;
    RValue_SubtractDouble(above, py, 8);
    InstanceCreate(Real(px), Real(above), obj::o_mushroom);
    f.Line(4);
    AssignReal(combo, -1);
  } else if (Equal(argv[0], 0)) {
    f.Line(5);
    CallScript(mvl_Script_sound_ps, self, other, r, {&kStomp, &kZero, &kZero});
  }
  f.Line(6);
  Value next;
  RValue_AddDouble(next, combo, 1);
  AssignMove(combo, next);
  return result;
}
