// rm_sewer2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room code only picks the sewer music. There is no checkpoint here, unlike rm_sewer1.
void mvl_Room_rm_sewer2_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_sewer2_Create");
  f.Line(1);
  RoomMusic(snd::mus_sewer);
}

void mvl_RoomCC_rm_sewer2_736_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_736_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.6);
}

void mvl_RoomCC_rm_sewer2_737_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_737_Create");
  f.Line(1);
  SetCell(self, slot::bg_p, 0, 0.8);
  f.Line(2);
  SetCell(self, slot::bg_p, 1, 0.5);
}

void mvl_RoomCC_rm_sewer2_738_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_738_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_sewer_water);
}

void mvl_RoomCC_rm_sewer2_739_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_739_Create");
  f.Line(1);
  // An image_alpha of 0.75 draws this instance at three quarters opacity.
  SetBuiltinReal(self, bvar::image_alpha, 0.75);
}

void mvl_RoomCC_rm_sewer2_740_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_740_Create");
  f.Line(1);
  // SetMaker receives -1 here and -2 in 741, with 120 in both. The two instances differ only in
  // that first argument.
  SetMaker(self, -1, 120);
}

void mvl_RoomCC_rm_sewer2_741_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_741_Create");
  f.Line(1);
  SetMaker(self, -2, 120);
}

void mvl_RoomCC_rm_sewer2_742_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_742_Create");
  f.Line(1);
  // Unlike the sign texts, these SetText calls pass a second string after the message, as 743 and
  // 744 also do.
  SetText(self,
      "My hands... I can see#right through them.##"
      "Am I fading away?",
      "Grubble");
}

void mvl_RoomCC_rm_sewer2_743_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_743_Create");
  f.Line(1);
  // Frame 2 of s_vireel is selected before the text is set. rm_town_past's 701 uses frame 1 of the
  // same sprite.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_vireel);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_index, 2);
  f.Line(3);
  SetText(self,
      "Ha! Too slow, lab boy!#I got to the portal#machine first.#"
      "I smashed it to scrap.#Enjoy your walk, loser!",
      "Red Vireel");
}

void mvl_RoomCC_rm_sewer2_744_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer2_744_Create");
  f.Line(1);
  SetText(self,
      "Something is wrong here.#I feel... thin.",
      "Grubble");
}
