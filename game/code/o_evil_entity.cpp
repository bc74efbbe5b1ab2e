// o_evil_entity: the shadow that chases the player through the dark rooms.
// It waits while the player is locked, drifts after him (fast while far
// behind, slower once close), darkens the room as it comes near, and on
// catching him takes 3 health, blacks the room out and holds him for 120
// steps before both start over.
//
// A player given control back during the hold (a stopper at the room's start
// does that) is held by the entity itself: it leaves the room and pins his
// speeds until its alarm ends the hold, in the step in which the player's own
// alarm puts him back at his start.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The veil starts at 64 pixels and is black at 32.
constexpr double kVeilFar = 64;
constexpr double kCatch = 32;
// Where the entity waits out a hold: off every room, so no one meets it.
constexpr double kHoldAway = -999;

}  // namespace

void mvl_Object_o_evil_entity_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(2);
  AssignReal(Slot(self, slot::move), 0);
  AssignReal(Slot(self, slot::fade_alpha), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::nowarp), 0);
  AssignReal(Slot(self, slot::slow), 0);
  AssignReal(Slot(self, slot::fast), 0);
}

// The end of a catch: the player's after-hurt time, and a new start behind
// the player's start.
void mvl_Object_o_evil_entity_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_Alarm_0");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(2);
  SetSlotRealOn(obj::o_player, slot::hurt, 2);
  SetBuiltinRealOn(obj::o_player, bvar::alarm, 90, 0);
  f.Line(3);
  AssignReal(Slot(self, slot::move), 0);
  f.Line(4);
  EventUser(self, other, 0);
}

void mvl_Object_o_evil_entity_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_Step_0");
  RValue* move = Slot(self, slot::move);
  f.Line(1);
  if (Less(move, 2)) {
    Boss_Smoke(Boss_X(self), Boss_Y(self));
    Boss_Smoke(Boss_X(self), Boss_Y(self));
  }
  f.Line(2);
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(3);
  Value w;
  GetSlotOn(obj::o_player, slot::win, w);
  f.Line(4);
  if (Equal(w, 0) && Equal(move, 0)) {
    if (Equal(Slot(self, slot::nowarp), 0)) EventUser(self, other, 0);
    AssignReal(move, 1);
    Boss_MoveTowardsPlayer(self, other, 0.5);
  }
  f.Line(5);
  if (!Equal(w, 0) && (Equal(move, 1) || Equal(move, 2))) AssignReal(move, 0);
  f.Line(6);
  const double near = Boss_PlayerDistance(self, other);
  if (Less(near, kVeilFar) && GreaterEqual(near, kCatch)) {
    AssignReal(Slot(self, slot::fade_alpha), Abs((near - kCatch) / kCatch - 1));
  }
  f.Line(7);
  if (Equal(move, 1)) {
    RValue* fast = Slot(self, slot::fast);
    const double d = Boss_PlayerDistance(self, other);
    if (GreaterEqual(d, 240) && Equal(fast, 1)) AssignReal(fast, 0);
    f.Line(8);
    if (LessEqual(d, 120) && Equal(fast, 0)) AssignReal(fast, 1);
    f.Line(9);
    if (Equal(fast, 1)) {
      Boss_MoveTowardsPlayer(self, other, 1.5);
    } else if (Equal(Slot(self, slot::slow), 0)) {
      Boss_MoveTowardsPlayer(self, other, 3);
    } else {
      Boss_MoveTowardsPlayer(self, other, 1);
    }
  }
  f.Line(10);
  if (Equal(move, 2)) {
    SetBuiltinReal(self, bvar::x, kHoldAway);
    SetBuiltinReal(self, bvar::y, kHoldAway);
    SetBuiltinReal(self, bvar::speed, 0);
    f.Line(11);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    SetBuiltinRealOn(obj::o_player, bvar::gravity, 0);
    SetBuiltinRealOn(obj::o_player, bvar::vspeed, 0);
  }
  f.Line(12);
  if (Less(Boss_PlayerDistance(self, other), kCatch) && Equal(move, 1)) {
    f.Line(13);
    AssignReal(move, 2);
    AssignReal(Slot(self, slot::fade_alpha), 0);
    f.Line(14);
    SetSlotRealOn(obj::o_player, slot::win, 2);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    Value hp, less;
    GetSlotOn(obj::o_player, slot::hp, hp);
    RValue_SubtractDouble(less, hp, 3);
    SetSlotOn(obj::o_player, slot::hp, less);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    f.Line(15);
    SoundPs(self, other, snd::snd_scary_death, 0, 0);
    f.Line(16);
    SetBuiltinReal(self, bvar::alarm, 120, 0);
    f.Line(17);
    SetSlotRealOn(obj::o_player, slot::fall, 1);
    SetBuiltinRealOn(obj::o_player, bvar::alarm, 120, 1);
    f.Line(18);
    GetSlotOn(obj::o_player, slot::hp, hp);
    if (LessEqual(hp, 0)) {
      SetSlotRealOn(obj::o_player, slot::hurt, 0);
      SetSlotRealOn(obj::o_player, slot::fall, 0);
      SetSlotRealOn(obj::o_player, slot::manual_kill, 1);
      Boss_UserEventOn(self, other, obj::o_player, 0);
    }
  }
}

// Debug: follows the mouse while the right button is held.
void mvl_Object_o_evil_entity_Mouse_51(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_Mouse_51");
  f.Line(1);
  if (Equal(GlobalSlot(gslot::DEBUG), 0)) return;
  Value mx, my;
  GetBuiltin(self, bvar::mouse_x, mx);
  SetBuiltin(self, bvar::x, mx);
  GetBuiltin(self, bvar::mouse_y, my);
  SetBuiltin(self, bvar::y, my);
}

// The black room after a catch; otherwise the halo, the trembling body and
// the veil.
void mvl_Object_o_evil_entity_Other_25(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_Other_25");
  f.Line(1);
  if (Equal(Slot(self, slot::move), 2)) {
    Boss_DrawVeil(self, 1);
  } else {
    f.Line(2);
    DrawSprite(self, spr::s_black_shadow, 0, Boss_X(self), Boss_Y(self));
    f.Line(3);
    double dx = 0, dy = 0;
    Boss_Tremble(&dx, &dy);
    DrawSprite(self, int32_t(BuiltinReal(self, bvar::sprite_index)), 0, Boss_X(self) + dx, Boss_Y(self) + dy);
    f.Line(4);
    Boss_DrawVeil(self, Real(Slot(self, slot::fade_alpha)));
  }
  f.Line(5);
  DrawSetColour(16777215);
}

// The warp: 320 pixels behind the player's start.
void mvl_Object_o_evil_entity_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_Other_10");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  SetBuiltinReal(self, bvar::x, BuiltinRealOn(obj::o_player, bvar::xstart) - 320);
  SetBuiltinReal(self, bvar::y, BuiltinRealOn(obj::o_player, bvar::ystart));
}

void mvl_Object_o_evil_entity_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_Draw_0");
  f.Line(1);
  EventUser(self, other, 15);
}
