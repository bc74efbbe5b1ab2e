// rm_intro1: the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_RoomCC_rm_intro1_610_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_intro1_610_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::color), 0);
  f.Line(2);
  AssignString(Slot(self, slot::msg), "ACT 1 - Outside");
}
