// o_player_eject: the player thrown out of the failed time machine. It flies
// up and to the right, lands knocked out and, three seconds later, the
// screen fades slowly to the next scene.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Create sets up the throw. The arc climbs for 10 steps, because vspeed -5 is used up by gravity
// 0.5 at 0.5 per step, and it drifts right 4 px every step. ready 0 makes the end step show the
// hurt frame.
void mvl_Object_o_player_eject_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_eject_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  SetBuiltinReal(self, bvar::vspeed, -5);
  f.Line(3);
  SetBuiltinReal(self, bvar::hspeed, 4);
  f.Line(4);
  SetBuiltinReal(self, bvar::gravity, 0.5);
}

// This alarm runs only once Collision_2 has set alarm 0 to 180, that is, 180 steps after landing.
// The fade is made at the room origin and aimed at rm_intro4, with slow set to 1.
void mvl_Object_o_player_eject_Alarm_0(CInstance*, CInstance*) {
  Frame f("mvl_Object_o_player_eject_Alarm_0");
  f.Line(1);
  const int32_t fade = InstanceCreate(0, 0, obj::o_goroom_fade);
  f.Line(2);
  SetSlotRealOn(fade, slot::myroom, room::rm_intro4);
  f.Line(3);
  SetSlotRealOn(fade, slot::slow, 1);
}

void mvl_Object_o_player_eject_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_eject_Step_2");
  f.Line(1);
  // Animation stays frozen, so the frame is picked by hand each step. In flight it is frame 2 of
  // the hurt sprite, and once ready is 1 it is frame 0 of the knocked-out sprite.
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  if (Equal(Slot(self, slot::ready), 0)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_player_hurt);
    SetBuiltinReal(self, bvar::image_index, 2);
  } else {
    f.Line(3);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_player_knockedout);
    SetBuiltinReal(self, bvar::image_index, 0);
  }
}

void mvl_Object_o_player_eject_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_eject_Step_0");
  f.Line(1);
  // This caps the fall at 8. Starting from -5, gravity 0.5 needs 26 steps to bring vspeed to 8. A
  // value above 8 by no more than the epsilon is left as it is.
  if (BuiltinReal(self, bvar::vspeed) - 8 > g_CompareEpsilon) SetBuiltinReal(self, bvar::vspeed, 8);
}

// Coming down onto a floor: the first contact knocks it out.
void mvl_Object_o_player_eject_Collision_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_eject_Collision_2");
  f.Line(1);
  // Only contacts that LandsOnFloor accepts go any further.
  if (!LandsOnFloor(self, other)) return;
  const double floorY = BuiltinReal(other, bvar::y);
  f.Line(2);
  // Gravity is nonzero only until the first landing, and this branch sets it to 0. So the
  // knock-out, the thud, the smoke and the 180-step alarm happen once, while later contacts only
  // keep the figure in place.
  if (!BuiltinEqual(self, bvar::gravity, 0)) {
    AssignReal(Slot(self, slot::ready), 1);
    SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::gravity, 0);
    SetBuiltinReal(self, bvar::alarm, 180, 0);
    f.Line(3);
    SoundPs(self, other, snd::snd_player_thud, 1, 0);
    f.Line(4);
    CreateEffect(BuiltinReal(self, bvar::x), floorY, spr::s_landsmoke);
  }
  f.Line(5);
  // On every accepted contact the fall stops and the origin is put 16 px above the floor's y.
  SetBuiltinReal(self, bvar::vspeed, 0);
  SetBuiltinReal(self, bvar::y, floorY - 16);
}

// Debug read-out of the position.
void mvl_Object_o_player_eject_KeyPress_32(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_eject_KeyPress_32");
  f.Line(1);
  // This only runs while the global DEBUG slot is nonzero.
  if (!NotEqual(GlobalSlot(gslot::DEBUG), 0)) return;
  f.Line(2);
  Value x, text(0.0), message, r(0.0);
  GetBuiltin(self, bvar::x, x);
  // x is turned into a string, joined to "x = " and shown with show_message.
  Call(self, other, text, bfn::string, {x});
  TextBuilder().Add("x = ").Add(text).MoveTo(message);
  Call(self, other, r, bfn::show_message, {message});
}
