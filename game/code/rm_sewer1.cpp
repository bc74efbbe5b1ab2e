// rm_sewer1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Plays the sewer music and registers a checkpoint with self. rm_sewer2 plays the same music
// without the checkpoint.
void mvl_Room_rm_sewer1_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_sewer1_Create");
  f.Line(1);
  RoomMusic(snd::mus_sewer);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_sewer1_726_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_726_Create");
  f.Line(1);
  // A darkness of 0.6 matches the value rm_sewer2's 736 gives its own darkness instance.
  AssignReal(Slot(self, slot::darkness), 0.6);
}

void mvl_RoomCC_rm_sewer1_727_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_727_Create");
  f.Line(1);
  // Here the parallax cells start at index 0, with cell 0 at 0.8 and cell 1 at 0.5. The river and
  // statue rooms start at cell 1.
  SetCell(self, slot::bg_p, 0, 0.8);
  f.Line(2);
  SetCell(self, slot::bg_p, 1, 0.5);
}

void mvl_RoomCC_rm_sewer1_728_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_728_Create");
  f.Line(1);
  // Direction 270 points straight down in the engine's degree convention, where 0 points right. hp
  // is filled from the global hp slot as this creation code runs.
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(2);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(3);
  AssignCopy(Slot(self, slot::hp), GlobalSlot(gslot::hp));
}

void mvl_RoomCC_rm_sewer1_729_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_729_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_sewer_water);
}

void mvl_RoomCC_rm_sewer1_730_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_730_Create");
  f.Line(1);
  // Only speed is set, so direction keeps whatever value the instance already has.
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_sewer1_731_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_731_Create");
  f.Line(1);
  // Direction 0 points right, so this instance heads sideways at speed 1, while 732 and 733 head
  // down.
  SetBuiltinReal(self, bvar::direction, 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_sewer1_732_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_732_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_sewer1_733_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_733_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::direction, 270);
  f.Line(2);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_sewer1_734_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_sewer1_734_Create");
  f.Line(1);
  SetText(self,
      "LAB NOTICE#-----#The sewer is hard to pass.#"
      "Plodkin exterminators#wanted! Benefits: wet feet#and free darkness.#"
      "Stomp all the Plodkins#you like!");
}
