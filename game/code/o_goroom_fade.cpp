// o_goroom_fade: one colour over the whole room fades in, the room changes
// at full opacity, and the persistent instance fades it out again in the new
// room. slow makes the fade in four times as long.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_goroom_fade_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_goroom_fade_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::alpha), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::out), 0);
  f.Line(3);
  // A very low depth draws the fade above nearly everything else.
  SetBuiltinReal(self, bvar::depth, -1000000000);
  f.Line(4);
  Value room;
  GetBuiltin(self, bvar::room, room);
  // myroom defaults to the current room; creators such as o_finaldialogue overwrite it right after
  // creating the fade.
  AssignMove(Slot(self, slot::myroom), room);
  f.Line(5);
  // Colour defaults to black unless a creator sets it.
  AssignReal(Slot(self, slot::color), 0);
  f.Line(6);
  AssignReal(Slot(self, slot::slow), 0);
}

void mvl_Object_o_goroom_fade_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_goroom_fade_Step_0");
  RValue* alpha = Slot(self, slot::alpha);
  f.Line(1);
  if (Equal(Slot(self, slot::out), 0)) {
    f.Line(2);
    // For example, the normal 0.01 per step reaches full opacity in 100 steps, slow's 0.0025 takes
    // 400, and the fade-out always takes 100.
    AddReal(alpha, Equal(Slot(self, slot::slow), 0) ? 0.01 : 0.0025);
    f.Line(3);
    if (GreaterEqual(alpha, 1)) {
      AssignReal(alpha, 1);
      // Alpha is clamped to 1 first. Then user event 0 changes the room, and out is set so the
      // following steps fade back down.
      UserEvent(self, other, 0);
      AssignReal(Slot(self, slot::out), 1);
    }
  } else {
    f.Line(4);
    AddReal(alpha, -0.01);
    f.Line(5);
    if (LessEqual(alpha, 0)) InstanceDestroy(self, other);
  }
}

void mvl_Object_o_goroom_fade_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_goroom_fade_Other_10");
  f.Line(1);
  Value r(0.0);
  Call(self, other, r, bfn::room_goto, {Slot(self, slot::myroom)});
}

void mvl_Object_o_goroom_fade_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_goroom_fade_Draw_0");
  f.Line(1);
  DrawSetColour(Colour(Slot(self, slot::color)));
  f.Line(2);
  DrawSetAlpha(Real(Slot(self, slot::alpha)));
  f.Line(3);
  const double w = BuiltinReal(self, bvar::room_width);
  const double h = BuiltinReal(self, bvar::room_height);
  // A 4-pixel margin past every edge leaves no border uncovered.
  DrawRectangle(-4, -4, w + 4, h + 4, false);
  f.Line(4);
  // Colour and alpha are reset so later drawing is unaffected.
  DrawSetColour(0);
  f.Line(5);
  DrawSetAlpha(1);
}
