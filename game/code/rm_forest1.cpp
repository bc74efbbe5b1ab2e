// rm_forest1: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The same sequence as rm_final's first three steps (music, RoomSwitchesOff, sword), but with the
// forest track and no jetpack.
void mvl_Room_rm_forest1_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_forest1_Create");
  f.Line(1);
  RoomMusic(snd::mus_forest);
  f.Line(2);
  RoomSwitchesOff();
  f.Line(3);
  RoomGrant(gslot::sword);
}

// ForestBackLayers is also the first placed call in rm_forest2.
void mvl_RoomCC_rm_forest1_874_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_874_Create");
  f.Line(1);
  ForestBackLayers(self);
}

// Animates at a fifth of a sprite frame per step, like rm_forest2's 882 instance.
void mvl_RoomCC_rm_forest1_875_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_875_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}

// Stores win 2 and sets hspeed to 0 so the instance starts without horizontal motion.
void mvl_RoomCC_rm_forest1_876_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_876_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::win), 2);
  f.Line(2);
  SetBuiltinReal(self, bvar::hspeed, 0);
}

// Sets blk to 1, the same flag p_qblock's Create writes on the solid it spawns.
void mvl_RoomCC_rm_forest1_877_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_877_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::blk), 1);
}

// Sign text with no speaker.
void mvl_RoomCC_rm_forest1_878_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_878_Create");
  f.Line(1);
  SetText(self,
      "WARNING:#Beyond this sign you may#die horribly.#"
      "Please go on anyway!#Survivors get a free#ice-cream cone.");
}

// ForestFog is also used by rm_forest2's 883 instance.
void mvl_RoomCC_rm_forest1_879_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest1_879_Create");
  f.Line(1);
  ForestFog(self);
}
