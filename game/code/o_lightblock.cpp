// o_lightblock: a block for dark rooms. Plainly it sets off a light burst
// at each hit; as the lab's light switch it turns the room's lights on
// once.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_lightblock_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lightblock_Create_0");
  Value r(0.0);
  f.Line(1);
  // The parent's create runs first. special 0 then marks a plain block.
  Call(self, other, r, bfn::action_inherited, {});
  f.Line(2);
  AssignReal(Slot(self, slot::special), 0);
}

void mvl_Object_o_lightblock_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lightblock_Other_10");
  static RValue kZero = Const(0);
  static RValue kSwitch = Const(snd::snd_switch);
  Value r(0.0);
  f.Line(1);
  // With these arguments, action_if_variable is true when special equals 0, so any nonzero special
  // selects the light-switch branch.
  Call(self, other, r, bfn::action_if_variable, {Slot(self, slot::special), &kZero, &kZero});
  // The centre is computed before the loops because inside each WithLoop self is the iterated
  // instance, not the block.
  const double cx = BuiltinReal(self, bvar::x) + 16;
  const double cy = BuiltinReal(self, bvar::y) + 16;
  if (!Truth(r)) {
    f.Line(2);
    if (InstanceExists(self, other, obj::o_industrial_lights))
      for (WithLoop w(&self, &other, obj::o_industrial_lights); w.Next();) {
        // These writes land on each lamp, and the lamp's end step shows on as its frame.
        AssignReal(Slot(self, slot::on), 1);
        SetBuiltinReal(self, bvar::image_single, 1);
      }
    f.Line(3);
    if (InstanceExists(self, other, obj::o_darkness))
      for (WithLoop w(&self, &other, obj::o_darkness); w.Next();) {
        AssignReal(Slot(self, slot::darkness), 0.4);
        AssignReal(Slot(self, slot::light_alpha), 1);
      }
    f.Line(4);
    if (InstanceExists(self, other, obj::o_sign))
      for (WithLoop w(&self, &other, obj::o_sign); w.Next();) AssignReal(Slot(self, slot::dark), 0);
    f.Line(5);
    // The global music switches to the lab track, and each HUD then gets user event 0.
    AssignReal(GlobalSlot(gslot::music), snd::mus_lab);
    f.Line(6);
    if (InstanceExists(self, other, obj::o_hud))
      for (WithLoop w(&self, &other, obj::o_hud); w.Next();) Call(self, other, r, bfn::event_user, {&kZero});
    f.Line(7);
    CallScript(mvl_Script_sound_ps, self, other, r, {&kSwitch, &kZero, &kZero});
    f.Line(8);
    InstanceCreate(cx, cy, obj::o_ring_explode);
    // The switch branch returns without resetting the sprite or used.
    return;
  }
  f.Line(9);
  // The plain branch creates one light at the block centre, or else moves every existing light
  // there and runs its user event 0.
  if (!InstanceExists(self, other, obj::o_lightindark)) {
    InstanceCreate(cx, cy, obj::o_lightindark);
  } else {
    for (WithLoop w(&self, &other, obj::o_lightindark); w.Next();) {
      SetBuiltinReal(self, bvar::x, cx);
      SetBuiltinReal(self, bvar::y, cy);
      Call(self, other, r, bfn::event_user, {&kZero});
    }
  }
  f.Line(10);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kSwitch, &kZero, &kZero});
  f.Line(11);
  InstanceCreate(cx, cy, obj::o_ring_explode);
  f.Line(12);
  // Restoring the sprite and setting used to 0 re-arms the block. Draw shows the glow only while
  // used is 0.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_lightblock);
  AssignReal(Slot(self, slot::used), 0);
}

void mvl_Object_o_lightblock_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_lightblock_Draw_0");
  f.Line(1);
  if (Equal(Slot(self, slot::used), 0)) level::DrawBlockGlow(self, other, 4);
  f.Line(2);
  DrawSelf(self);
}
