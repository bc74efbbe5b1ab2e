// o_SYSTEM: the persistent controller. Gives the globals their first values,
// hands the player's health from room to room, puts a HUD on the player at
// every room start, and answers the full-screen, restart and debug skip keys.
#include <string>

#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The health hand-over and the HUD for one kind of player character.
void HandOver(Frame& f, int32_t character) {
  RValue* hp = GlobalSlot(gslot::hp);
  if (LessEqual(hp, 0)) {
    f.Line(2);
    AssignReal(hp, 5);
    Value five(5.0);
    SetSlotOn(character, slot::hp, five);
  } else {
    f.Line(3);
    SetSlotOn(character, slot::hp, hp);
  }
  f.Line(4);
  const double x = BuiltinRealOn(character, bvar::x);
  const double y = BuiltinRealOn(character, bvar::y);
  InstanceCreate(x, y, obj::o_hud);
}

}  // namespace

void mvl_Object_o_SYSTEM_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_SYSTEM_Create_0");
  f.Line(1);
  {
    // One frame of the sprite for each printable character from "!" to "~",
    // then one for each letter beyond ASCII the texts use (UTF-8): e acute.
    std::string map;
    for (int32_t c = 33; c <= 126; ++c) map += char(c);
    map += "\xC3\xA9";
    Value font(0.0), sprite(spr::s_messagefont), chars, proportional(0.0), separation(0.0);
    AssignString(chars, map.c_str());
    Call(self, other, font, bfn::font_add_sprite_ext, {sprite, chars, proportional, separation});
    AssignMove(GlobalSlot(gslot::messagefont), font);
  }
  struct First {
    int32_t global;
    double value;
  };
  static constexpr First kFirst[] = {
      {gslot::checkpoint, 2}, {gslot::hp, 5},           {gslot::coins, 0},          {gslot::warp, 0},
      {gslot::door, 0},       {gslot::key, 0},          {gslot::moon, 0},           {gslot::icecream, 0},
      {gslot::leaf, 0},       {gslot::brightwispkill, 0}, {gslot::sword, 0},        {gslot::jetpack, 0},
      {gslot::switch_green, 0}, {gslot::switch_blue, 0}, {gslot::switch_red, 0},    {gslot::nogate, 0},
      {gslot::m_pause, 0},    {gslot::key_A, 90},       {gslot::key_B, 88},         {gslot::key_start, 13},
      {gslot::key_up, 38},    {gslot::key_down, 40},    {gslot::key_left, 37},      {gslot::key_right, 39},
      {gslot::DEBUG, 0},
  };
  int32_t line = 2;
  for (const First& g : kFirst) {
    f.Line(line++);
    AssignReal(GlobalSlot(g.global), g.value);
  }
}

void mvl_Object_o_SYSTEM_Other_4(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_SYSTEM_Other_4");
  f.Line(1);
  if (InstanceExists(self, other, obj::o_player)) HandOver(f, obj::o_player);
  f.Line(5);
  if (InstanceExists(self, other, obj::o_player_pipe)) HandOver(f, obj::o_player_pipe);
  f.Line(6);
  RValue* door = GlobalSlot(gslot::door);
  if (Equal(door, 1)) {
    f.Line(7);
    AssignReal(door, 0);
    SoundPs(self, other, snd::snd_door_close, 0, 0);
  }
  f.Line(8);
  AssignReal(GlobalSlot(gslot::switch_green), 0);
  AssignReal(GlobalSlot(gslot::switch_blue), 0);
  AssignReal(GlobalSlot(gslot::switch_red), 0);
}

void mvl_Object_o_SYSTEM_KeyPress_115(CInstance*, CInstance*) {
  Frame f("mvl_Object_o_SYSTEM_KeyPress_115");
  f.Line(1);
  ActionFullscreen(0);
}

void mvl_Object_o_SYSTEM_KeyPress_113(CInstance*, CInstance*) {
  Frame f("mvl_Object_o_SYSTEM_KeyPress_113");
  f.Line(1);
  GameRestart();
}

void mvl_Object_o_SYSTEM_KeyPress_33(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_SYSTEM_KeyPress_33");
  f.Line(1);
  if (NotEqual(GlobalSlot(gslot::DEBUG), 0) && !InstanceExists(self, other, obj::o_nextroom)) {
    f.Line(2);
    Value wipe(double(InstanceCreate(0, 0, obj::o_nextroom))), one(1.0);
    SetSlotOn(TruncToInt32(Real(wipe)), slot::skip, one);
  }
}
