// o_note_shop: the shop's note on the counter, a small animated prop that
// the shop's darkness lights.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_note_shop_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_note_shop_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.3);
}
