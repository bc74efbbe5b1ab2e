// rm_intro2: the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_RoomCC_rm_intro2_655_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_intro2_655_Create");
  f.Line(1);
  // Here both color and bgcolor are built with MakeColour. rm_intro3 and rm_intro4 write color as
  // a literal number into the same slot.
  AssignReal(Slot(self, slot::color), MakeColour(88, 52, 52));
  f.Line(2);
  AssignReal(Slot(self, slot::bgcolor), MakeColour(217, 208, 208));
  f.Line(3);
  AssignString(Slot(self, slot::msg), "ACT 2 - Darkness");
  f.Line(4);
  // intro is 1 for ACT 2, one less than the act number. rm_intro1's card sets no intro at all.
  AssignReal(Slot(self, slot::intro), 1);
}
