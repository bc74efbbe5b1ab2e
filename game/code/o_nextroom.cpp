// o_nextroom: the wipe. A panel with an arrow-shaped front slides over the
// view, the room changes when it has travelled its full distance, and the
// persistent instance slides it on off the view in the new room. It can fade
// the room music out (fademusic) and run fast (skip).
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_nextroom_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_nextroom_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::depth, -1000000000);
  f.Line(2);
  AssignReal(Slot(self, slot::gone), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::pos), 0);
  f.Line(4);
  AssignReal(Slot(self, slot::fademusic), 0);
  f.Line(5);
  AssignReal(Slot(self, slot::color), 0);
  f.Line(6);
  AssignReal(Slot(self, slot::go_room), -4);
  f.Line(7);
  AssignReal(Slot(self, slot::skip), 0);
}

void mvl_Object_o_nextroom_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nextroom_Step_0");
  RValue* pos = Slot(self, slot::pos);
  const double speed = Equal(Slot(self, slot::skip), 0) ? 16 : 72;
  f.Line(1);
  if (Equal(Slot(self, slot::gone), 0)) {
    f.Line(2);
    AddReal(pos, speed);
    f.Line(3);
    if (GreaterEqual(pos, 720)) {
      AssignReal(pos, 720);
      UserEvent(self, other, 0);
      AssignReal(Slot(self, slot::gone), 1);
    }
  } else {
    f.Line(4);
    AddReal(pos, -speed);
    f.Line(5);
    if (LessEqual(pos, 0)) InstanceDestroy(self, other);
  }
  f.Line(6);
  RValue* fademusic = Slot(self, slot::fademusic);
  if (Equal(fademusic, 1)) {
    AssignReal(fademusic, 2);
    Value r(0.0), music, zero(0.0), time(1000.0);
    AssignCopy(music, GlobalSlot(gslot::music));
    Call(self, other, r, bfn::audio_sound_gain, {music, zero, time});
  }
}

void mvl_Object_o_nextroom_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nextroom_Other_10");
  f.Line(1);
  if (Equal(Slot(self, slot::go_room), -4)) {
    RoomGotoNext();
  } else {
    f.Line(2);
    Value r(0.0);
    Call(self, other, r, bfn::room_goto, {Slot(self, slot::go_room)});
  }
}

void mvl_Object_o_nextroom_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_nextroom_Draw_0");
  const double pos = Real(Slot(self, slot::pos));
  const double vx = BuiltinReal(self, bvar::view_xview, 0);
  double vy = BuiltinReal(self, bvar::view_yview, 0);
  const double vw = BuiltinReal(self, bvar::view_wview, 0);
  double vh = BuiltinReal(self, bvar::view_hview, 0);
  Value r(0.0), filled(0.0);
  auto triangle = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    Value a(x1), b(y1), c(x2), d(y2), e(x3), g(y3);
    Call(self, other, r, bfn::draw_triangle, {a, b, c, d, e, g, filled});
  };
  f.Line(1);
  DrawSetColour(Colour(Slot(self, slot::color)));
  if (Equal(Slot(self, slot::gone), 0)) {
    // Covering: the panel with its point on the right edge.
    f.Line(2);
    DrawRectangle(vx, vy, vx + pos - 80, vy + vh, false);
    f.Line(3);
    triangle(vx + pos - 80, vy, vx + pos - 80, vy + vh, vx + pos, vy + vh / 2);
  } else {
    // Uncovering: the same point, the panel now on the view's right side.
    vy -= 2;
    vh += 2;
    f.Line(4);
    DrawRectangle(vx + vw, vy, vx + vw + 80 - pos, vy + vh, false);
    f.Line(5);
    triangle(vx + vw - pos, vy, vx + vw + 80 - pos, vy, vx + vw + 80 - pos, vy + vh / 2);
    f.Line(6);
    triangle(vx + vw - pos, vy + vh, vx + vw + 80 - pos, vy + vh, vx + vw + 80 - pos, vy + vh / 2);
  }
  f.Line(7);
  DrawSetColour(16777215);
}
