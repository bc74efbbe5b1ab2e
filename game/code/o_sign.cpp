// o_sign: a readable sign, the parent of every readable thing. Up on the
// ground opens its text; a terminal sign lights the room's computers while
// its text is open; in a dark room it refuses.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_sign_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_sign_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg), "ERROR! NO MESSAGE FOUND! NOTHING TO SEE HERE!");
  f.Line(2);
  AssignString(Slot(self, slot::name), "");
  f.Line(3);
  AssignReal(Slot(self, slot::reading), 0);
  f.Line(4);
  AssignReal(Slot(self, slot::PC), 0);
  f.Line(5);
  AssignReal(Slot(self, slot::dark), 0);
}

// Every o_computer shows frame `frame` and holds it.
static void ComputersHold(CInstance* self, CInstance* other, double frame) {
  for (WithLoop w(&self, &other, obj::o_computer); w.Next();) SetBuiltinReal(self, bvar::image_single, frame);
}

void mvl_Object_o_sign_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sign_Step_0");
  f.Line(1);
  if (!TextBoxOpen(self, other) && Equal(Slot(self, slot::reading), 1)) {
    f.Line(2);
    AssignReal(Slot(self, slot::reading), 0);
    f.Line(3);
    if (InstanceExists(self, other, obj::o_player)) SetSlotRealOn(obj::o_player, slot::win, 0);
    f.Line(4);
    if (InstanceExists(self, other, obj::o_computer) && Equal(Slot(self, slot::PC), 1)) ComputersHold(self, other, 0);
  }
}

void mvl_Object_o_sign_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_sign_Collision_0");
  f.Line(1);
  if (!ReadTrigger(self, other, slot::reading)) return;
  f.Line(2);
  HoldHero(other);
  f.Line(3);
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  AssignReal(Slot(self, slot::txt), box);
  f.Line(4);
  if (Equal(Slot(self, slot::dark), 0)) {
    if (InstanceExists(self, other, obj::o_computer) && Equal(Slot(self, slot::PC), 1)) ComputersHold(self, other, 1);
    SetSlotOn(box, slot::varmsg, Slot(self, slot::msg));
    SetSlotOn(box, slot::name, Slot(self, slot::name));
  } else {
    f.Line(5);
    SetSlotStringOn(box, slot::varmsg, "Huh? I cannot read anything in the dark.");
    SetSlotOn(box, slot::name, Slot(self, slot::name));
  }
  f.Line(6);
  AssignReal(Slot(self, slot::reading), 1);
}
