// rm_statue: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room code only selects the statue music.
void mvl_Room_rm_statue_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_statue_Create");
  f.Line(1);
  RoomMusic(snd::mus_statue);
}

void mvl_RoomCC_rm_statue_867_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_statue_867_Create");
  f.Line(1);
  // Cells 1 and 2 both get 0.7, then cells 3 and 4 get 0.6 and 0.5. Cell 0 is not written.
  SetCell(self, slot::bg_p, 1, 0.7);
  f.Line(2);
  SetCell(self, slot::bg_p, 2, 0.7);
  f.Line(3);
  SetCell(self, slot::bg_p, 3, 0.6);
  f.Line(4);
  SetCell(self, slot::bg_p, 4, 0.5);
}

void mvl_RoomCC_rm_statue_868_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_statue_868_Create");
  f.Line(1);
  // An image_speed of 0.2 advances the animation by a fifth of a frame each step, so each frame
  // shows for five steps.
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}

void mvl_RoomCC_rm_statue_869_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_statue_869_Create");
  f.Line(1);
  SetText(self,
      "THE GLIMMET STATUE:###"
      "In honour of the hero who#brought light to this land#thousands of years ago.#"
      "Nobody knows why winter#never comes to this side#of the river.");
}

void mvl_RoomCC_rm_statue_870_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_statue_870_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_statuelight);
  f.Line(2);
  // s_statuelight is drawn at alpha 0.15, nearly transparent.
  SetBuiltinReal(self, bvar::image_alpha, 0.15);
}
