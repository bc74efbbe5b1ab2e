// rm_intro5: the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_RoomCC_rm_intro5_836_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_intro5_836_Create");
  f.Line(1);
  // Both colours are literal numbers here, and MakeColour is never called, unlike the other act
  // cards that set a bgcolor.
  AssignReal(Slot(self, slot::color), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::bgcolor), 16777215);
  f.Line(3);
  AssignString(Slot(self, slot::msg),
      "ACT 5 - Hero");
  f.Line(4);
  // intro 4 for ACT 5 is the highest intro value on any act card.
  AssignReal(Slot(self, slot::intro), 4);
}
