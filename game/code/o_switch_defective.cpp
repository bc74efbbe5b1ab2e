// o_switch_defective: a gray switch that does nothing until the chasing
// entity comes near; armed, its one hit flips the red state for good.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// useable is 0 while the switch is inert, 1 once armed and 2 once spent. Creating it also resets
// the global red state to 0.
void mvl_Object_o_switch_defective_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_defective_Create_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
  AssignReal(Slot(self, slot::useable), 0);
  AssignReal(GlobalSlot(gslot::switch_red), 0);
}

void mvl_Object_o_switch_defective_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_defective_Step_0");
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::action_inherited, {});
  f.Line(2);
  if (!InstanceExists(self, other, obj::o_evil_entity)) return;
  const double ex = BuiltinRealOn(obj::o_evil_entity, bvar::x);
  RValue* useable = Slot(self, slot::useable);
  // The switch arms once the entity's x passes 64 left of the switch's x. For a switch at 320,
  // that is any x above 256. It then takes the red sprite.
  if (ex - (BuiltinReal(self, bvar::x) - 64) > g_CompareEpsilon && Equal(useable, 0)) {
    AssignReal(useable, 1);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_red_onoff);
  }
}

// Only an armed switch flips switch_red, plays the sound, becomes spent and bursts a red ring 16
// right of and 16 below its position.
void mvl_Object_o_switch_defective_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_defective_Other_10");
  static RValue kZero = Const(0);
  static RValue kSwitch = Const(snd::snd_switch);
  Value r(0.0);
  f.Line(1);
  RValue* useable = Slot(self, slot::useable);
  if (Equal(useable, 1)) {
    level::FlipState(GlobalSlot(gslot::switch_red));
    CallScript(mvl_Script_sound_ps, self, other, r, {&kSwitch, &kZero, &kZero});
    AssignReal(useable, 2);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_qblock_used);
    const int32_t ring =
        InstanceCreate(BuiltinReal(self, bvar::x) + 16, BuiltinReal(self, bvar::y) + 16, obj::o_ring_explode);
    SetBuiltinRealOn(ring, bvar::image_blend, MakeColour(194, 46, 46));
  } else {
    // In any other state, spent included, a hit sets used to 0 and shows the gray sprite.
    f.Line(2);
    AssignReal(Slot(self, slot::used), 0);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_gray_onoff);
  }
}

void mvl_Object_o_switch_defective_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_switch_defective_Draw_0");
  f.Line(1);
  // The glow is index 0 while inert and 3 once armed or spent, which is the same value the red
  // switch uses.
  level::DrawBlockGlow(self, other, Equal(Slot(self, slot::useable), 0) ? 0 : 3);
  f.Line(2);
  DrawSelf(self);
}
