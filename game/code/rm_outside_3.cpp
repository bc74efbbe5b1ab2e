// rm_outside_3: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The room creation sets the second outdoor track and a checkpoint. rm_outside_4 keeps the track
// but drops the checkpoint.
void mvl_Room_rm_outside_3_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_outside_3_Create");
  f.Line(1);
  RoomMusic(snd::mus_outside2);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_outside_3_838_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_838_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_outside_3_839_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_839_Create");
  f.Line(1);
  // SnowfieldLayers is called on one placed instance, as instance 849 does in rm_outside_4.
  SnowfieldLayers(self);
}

void mvl_RoomCC_rm_outside_3_840_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_840_Create");
  f.Line(1);
  // The text has three groups of three rows each. The last row of the last group has no trailing
  // '#'.
  SetText(self,
      "NOTICE TO ALL VISITORS:#Please do not step on#anything spiked.#"
      "Not the plants, not the#walkers, not the#spiky balls.#"
      "You will regret it.#Briefly.");
}

void mvl_RoomCC_rm_outside_3_841_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_841_Create");
  f.Line(1);
  // These are the same SetSpawner arguments as instance 899 in rm_forest3.
  SetSpawner(self, 2, 270, 120);
}

void mvl_RoomCC_rm_outside_3_842_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_842_Create");
  f.Line(1);
  SetMaker(self, 1, 90);
  f.Line(3);
  // myenemy is written after SetMaker, so o_brambit is the slot's value when creation ends,
  // whatever SetMaker stored. Instance 846 below follows the same order.
  AssignReal(Slot(self, slot::myenemy), obj::o_brambit);
}

void mvl_RoomCC_rm_outside_3_843_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_843_Create");
  f.Line(1);
  // Instances 843 and 844 each set only speed 1 and keep their existing direction.
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_3_844_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_844_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 1);
}

void mvl_RoomCC_rm_outside_3_845_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_845_Create");
  f.Line(1);
  // The first argument 96 matches instance 898 in rm_forest3. The second is -2 here, against 1
  // there and 4 on instance 865 in rm_outside_4.
  SetOrbit(self, 96, -2);
}

void mvl_RoomCC_rm_outside_3_846_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_outside_3_846_Create");
  f.Line(1);
  // The first argument -1 and second 120 differ from instance 842 above, but myenemy gets the same
  // o_brambit afterwards.
  SetMaker(self, -1, 120);
  f.Line(3);
  AssignReal(Slot(self, slot::myenemy), obj::o_brambit);
}
