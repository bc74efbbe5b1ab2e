// o_finaldialogue: the hero's last words in the white room; when they are
// read the game fades to white into the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_finaldialogue_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finaldialogue_Create_0");
  f.Line(1);
  // ready moves 0 to 1 when the text opens and 1 to 2 when the fade starts, so each of the two
  // branches in Step runs only once.
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  StopAllMusic(self, other);
}

void mvl_Object_o_finaldialogue_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finaldialogue_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // While any o_goroom_fade is still in the room, the text waits, so the words appear only after
  // that fade has finished and removed itself.
  if (!InstanceExists(self, other, obj::o_goroom_fade) && Equal(ready, 0)) {
    AssignReal(ready, 1);
    f.Line(2);
    OpenTextBox(
        "So that was it.###"
        "The whole long way,#and here I am.##"
        "I went out for a walk and#some ice-cream.##"
        "I found caves, a town, a#lab and a time machine.##"
        "I broke time once, and#then I fixed it.##"
        "Mostly.###"
        "Nirra, I am coming home.#I am bringing ice-cream.",
        "Grubble");
  }
  f.Line(3);
  // After the box closes, a white (0xFFFFFF) fade is made; setting its myroom to room_next of the
  // current room replaces the default it took in its own Create, the current room.
  if (!TextBoxOpen(self, other) && Equal(ready, 1)) {
    AssignReal(ready, 2);
    f.Line(4);
    const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
    AssignReal(Slot(self, slot::go), go);
    Value here, next(0.0);
    GetBuiltin(self, bvar::room, here);
    Call(self, other, next, bfn::room_next, {here});
    SetSlotOn(go, slot::myroom, next);
    SetSlotRealOn(go, slot::color, 0xFFFFFF);
  }
}
