// rm_intro3: the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_RoomCC_rm_intro3_688_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_intro3_688_Create");
  f.Line(1);
  // color is a literal real here while bgcolor comes from MakeColour. Both land in slots that
  // rm_intro2 fills entirely through MakeColour.
  AssignReal(Slot(self, slot::color), 3295062);
  f.Line(2);
  AssignReal(Slot(self, slot::bgcolor), MakeColour(241, 250, 192));
  f.Line(3);
  AssignString(Slot(self, slot::msg), "ACT 3 - History");
  f.Line(4);
  // intro 2 for ACT 3 keeps the pattern of act number minus one used by rm_intro2, rm_intro4 and
  // rm_intro5.
  AssignReal(Slot(self, slot::intro), 2);
}
