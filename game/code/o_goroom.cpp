// o_goroom: the blinds transition that changes the room behind its closed
// bands (the death sequences send the player back to the checkpoint with
// it), then opens them again in the new room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_goroom_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_goroom_Create_0");
  BlindsCreate(f, self);
  f.Line(5);
  Value room;
  GetBuiltin(self, bvar::room, room);
  AssignMove(Slot(self, slot::myroom), room);
}

void mvl_Object_o_goroom_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_goroom_Step_0");
  BlindsStep(f, self, other);
}

void mvl_Object_o_goroom_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_goroom_Other_10");
  f.Line(1);
  Value r(0.0);
  Call(self, other, r, bfn::room_goto, {Slot(self, slot::myroom)});
}

void mvl_Object_o_goroom_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_goroom_Draw_0");
  BlindsDraw(f, self);
}
