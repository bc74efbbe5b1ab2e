// rm_forest2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Forest music and a sword grant like rm_forest1, but with a checkpoint in place of
// RoomSwitchesOff.
void mvl_Room_rm_forest2_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_forest2_Create");
  f.Line(1);
  RoomMusic(snd::mus_forest);
  f.Line(2);
  RoomGrant(gslot::sword);
  f.Line(3);
  RoomCheckpoint(self);
}

// The same back-layer setup as rm_forest1's 874 instance.
void mvl_RoomCC_rm_forest2_881_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_881_Create");
  f.Line(1);
  ForestBackLayers(self);
}

// A fifth of a sprite frame per step.
void mvl_RoomCC_rm_forest2_882_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_882_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0.2);
}

// The same fog setup as rm_forest1's 879 instance.
void mvl_RoomCC_rm_forest2_883_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_883_Create");
  f.Line(1);
  ForestFog(self);
}

// SetMaker with -1 and 60, compared with 150 in rm_dream1.
void mvl_RoomCC_rm_forest2_884_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_884_Create");
  f.Line(1);
  SetMaker(self, -1, 60);
}

// Darkness 0.3 and light_alpha 1, a much lighter setting than rm_darkness_b's 0.9 and 0.3.
void mvl_RoomCC_rm_forest2_885_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_885_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::darkness), 0.3);
  f.Line(2);
  AssignReal(Slot(self, slot::light_alpha), 1);
}

// 144 with 1. The 892 instance uses the same pair with angle 180, so the two start half a turn
// apart.
void mvl_RoomCC_rm_forest2_886_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_886_Create");
  f.Line(1);
  SetOrbit(self, 144, 1);
}

// Sign text with no speaker.
void mvl_RoomCC_rm_forest2_887_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_887_Create");
  f.Line(1);
  SetText(self,
      "A sword can wake blocks far#away, not only the ones#right beside you.#"
      "So think twice about where#you swing it.");
}

// 96 with 1. It is paired with the 889 instance, which starts at angle 180.
void mvl_RoomCC_rm_forest2_888_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_888_Create");
  f.Line(1);
  SetOrbit(self, 96, 1);
}

// Same orbit as the 888 instance. Angle is set to 180 after SetOrbit, so this value is the one
// kept.
void mvl_RoomCC_rm_forest2_889_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_889_Create");
  f.Line(1);
  SetOrbit(self, 96, 1);
  f.Line(2);
  AssignReal(Slot(self, slot::angle), 180);
}

// Stores timing 60, myspeed 0.5 and mydirection 90 as plain slots. Nothing in this function acts
// on them.
void mvl_RoomCC_rm_forest2_890_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_890_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::timing), 60);
  f.Line(2);
  AssignReal(Slot(self, slot::myspeed), 0.5);
  f.Line(3);
  AssignReal(Slot(self, slot::mydirection), 90);
}

// Sets the built-in speed to 2, so the instance moves along its built-in direction from its first
// step.
void mvl_RoomCC_rm_forest2_891_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_891_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 2);
}

// The second of the 144 pair, offset to angle 180.
void mvl_RoomCC_rm_forest2_892_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_892_Create");
  f.Line(1);
  SetOrbit(self, 144, 1);
  f.Line(2);
  AssignReal(Slot(self, slot::angle), 180);
}

// Built-in speed 4, twice that of the 891 instance.
void mvl_RoomCC_rm_forest2_893_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_forest2_893_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 4);
}
