// rm_river1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Selects the river music, then registers a checkpoint with self, which is the only argument it
// uses. rm_river2 sets the same music but takes no checkpoint.
void mvl_Room_rm_river1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_river1_Create");
  f.Line(1);
  RoomMusic(snd::mus_river);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_river1_646_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river1_646_Create");
  f.Line(1);
  // Fills bg_p cells 1 to 4 with values falling by 0.1 from 0.9 down to 0.6. Cell 0 is not
  // written, unlike the sewer rooms, which write cells 0 and 1.
  SetCell(self, slot::bg_p, 1, 0.9);
  f.Line(2);
  SetCell(self, slot::bg_p, 2, 0.8);
  f.Line(3);
  SetCell(self, slot::bg_p, 3, 0.7);
  f.Line(4);
  SetCell(self, slot::bg_p, 4, 0.6);
}

void mvl_RoomCC_rm_river1_647_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river1_647_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

void mvl_RoomCC_rm_river1_648_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river1_648_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_xscale, 3);
}

void mvl_RoomCC_rm_river1_649_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river1_649_Create");
  f.Line(1);
  // Only speed is set here, so direction keeps whatever value the instance already holds.
  SetBuiltinReal(self, bvar::speed, 2);
}

void mvl_RoomCC_rm_river1_650_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_river1_650_Create");
  f.Line(1);
  SetText(self,
      "Careful: water slows you#down. Nobody knows why.#It is just wet.#"
      "Also, there is no options#menu. We checked. Twice.");
}
