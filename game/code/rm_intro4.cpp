// rm_intro4: the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_RoomCC_rm_intro4_750_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_intro4_750_Create");
  f.Line(1);
  // These are the same four steps, in the same order, as the other act cards. Only the values
  // differ, with a literal color and a MakeColour background.
  AssignReal(Slot(self, slot::color), 14802400);
  f.Line(2);
  AssignReal(Slot(self, slot::bgcolor), MakeColour(61, 55, 62));
  f.Line(3);
  AssignString(Slot(self, slot::msg), "ACT 4 - Depression");
  f.Line(4);
  // intro is 3 for ACT 4, again one less than the act number shown in msg.
  AssignReal(Slot(self, slot::intro), 3);
}
