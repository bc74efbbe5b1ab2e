// o_laser_charge: the ball a hand of the final boss charges. It swells for
// 50 steps while the room darkens, holds for 30 and fires the beam in its
// hand's facing with a flash.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_laser_charge_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_laser_charge_Create_0");
  RValue* scale = Slot(self, slot::_scale);
  f.Line(1);
  AssignReal(scale, 0);
  AssignReal(Slot(self, slot::_x), 1);
  SetBuiltin(self, bvar::image_xscale, scale);
  SetBuiltin(self, bvar::image_yscale, scale);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  const int32_t glow = InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_sunburst);
  SetBuiltinRealOn(glow, bvar::depth, -956);
}

// The firing: the beam from just behind the ball, the glow gone, the sound,
// the flash.
void mvl_Object_o_laser_charge_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_laser_charge_Alarm_0");
  RValue* facing = Slot(self, slot::_x);
  RValue* beam = Slot(self, slot::xxx);
  f.Line(1);
  AssignReal(beam, InstanceCreate(Boss_X(self) - 10 * Real(facing), Boss_Y(self), obj::o_laser));
  SetBuiltinOn(RValue_ToInt32(beam), bvar::image_xscale, facing);
  f.Line(2);
  for (WithLoop w(&self, &other, obj::o_sunburst); w.Next();) InstanceDestroy(self, other);
  f.Line(3);
  SoundPs(self, other, snd::snd_superlaser, 0, 0);
  f.Line(4);
  InstanceCreate(0, 0, obj::o_flash);
  f.Line(5);
  StopSound(self, other, snd::snd_laser_charge);
  f.Line(6);
  InstanceDestroy(self, other);
}

void mvl_Object_o_laser_charge_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_laser_charge_Step_0");
  RValue* ready = Slot(self, slot::ready);
  RValue* scale = Slot(self, slot::_scale);
  f.Line(1);
  if (!Equal(ready, 0)) return;
  SlotAdd(scale, 0.02);
  SetBuiltin(self, bvar::image_xscale, scale);
  SetBuiltin(self, bvar::image_yscale, scale);
  f.Line(2);
  if (GreaterEqual(scale, 1)) {
    AssignReal(scale, 1);
    AssignReal(ready, 1);
    SetBuiltinReal(self, bvar::alarm, 30, 0);
  }
}

// The room darkened with the charge, then the ball drawn additively.
void mvl_Object_o_laser_charge_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_laser_charge_Draw_0");
  f.Line(1);
  DrawSetColour(0);
  DrawSetAlpha(Real(Slot(self, slot::_scale)) * 0.5);
  DrawRectangle(-2, -2, BuiltinReal(self, bvar::room_width) + 2, BuiltinReal(self, bvar::room_height) + 2, false);
  f.Line(2);
  DrawSetAlpha(1);
  DrawSetColour(16777215);
  f.Line(3);
  DrawSetBlendMode(1);
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), -1, Boss_X(self), Boss_Y(self),
                BuiltinReal(self, bvar::image_xscale), BuiltinReal(self, bvar::image_yscale), 0, 16777215, 1);
  f.Line(4);
  DrawSetBlendMode(0);
}
