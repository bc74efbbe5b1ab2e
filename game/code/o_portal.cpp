// o_portal: grows out of the portal machine, rising as it grows; a player
// who reaches its centre is held while a white fade goes to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// The portal starts at scale 0. done runs through three states: 0 while growing, 1 while waiting
// for the player, 2 once the player is taken.
void mvl_Object_o_portal_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_portal_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::_scale), 0);
  SetBuiltin(self, bvar::image_xscale, Slot(self, slot::_scale));
  SetBuiltin(self, bvar::image_yscale, Slot(self, slot::_scale));
  AssignReal(Slot(self, slot::done), 0);
}

void mvl_Object_o_portal_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_portal_Step_0");
  static RValue kZero = Const(0);
  static RValue kEngine = Const(snd::snd_v8engine);
  static RValue kWarp = Const(snd::snd_portal_warp);
  Value r(0.0);
  RValue* done = Slot(self, slot::done);
  RValue* scale = Slot(self, slot::_scale);
  f.Line(1);
  if (Equal(done, 0)) {
    SetBuiltinReal(self, bvar::vspeed, -1);
    Value grown;
    // Scale grows 0.02 per step while the portal rises 1 px per step, so it reaches 1 after about
    // 50 steps and 50 px.
    RValue_AddDouble(grown, scale, 0.02);
    AssignMove(scale, grown);
    // A sum that goes past 1 is clamped to exactly 1. The rise then stops.
    if (GreaterEqual(scale, 1)) {
      AssignReal(scale, 1);
      AssignReal(done, 1);
      SetBuiltinReal(self, bvar::vspeed, 0);
    }
    SetBuiltin(self, bvar::image_xscale, scale);
    SetBuiltin(self, bvar::image_yscale, scale);
  }
  f.Line(2);
  // Without a player the steps after this are skipped, though growth above still runs.
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(3);
  if (Equal(done, 1)) {
    const double distance =
        CallReal(self, other, bfn::point_distance,
                 {BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), BuiltinRealOn(obj::o_player, bvar::x),
                  BuiltinRealOn(obj::o_player, bvar::y)});
    // The player must be less than 8 px from the portal's centre. Setting done to 2 makes sure the
    // fade and the sounds happen only once. The fade goes to room_next of the current room, in
    // white (16777215).
    if (distance - 8 < -g_CompareEpsilon) {
      AssignReal(done, 2);
      Call(self, other, r, bfn::audio_stop_sound, {&kEngine});
      CallScript(mvl_Script_sound_ps, self, other, r, {&kWarp, &kZero, &kZero});
      const int32_t fade = InstanceCreate(0, 0, obj::o_goroom_fade);
      SetSlotRealOn(fade, slot::myroom, CallReal(self, other, bfn::room_next, {BuiltinReal(self, bvar::room)}));
      SetSlotRealOn(fade, slot::color, 16777215);
    }
  }
  f.Line(4);
  // From then on the player is held every step: win is 2 and its speeds and gravity are zeroed.
  if (Equal(done, 2)) {
    SetSlotRealOn(obj::o_player, slot::win, 2);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    SetBuiltinRealOn(obj::o_player, bvar::gravity, 0);
    SetBuiltinRealOn(obj::o_player, bvar::vspeed, 0);
  }
}

void mvl_Object_o_portal_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_portal_Draw_0");
  f.Line(1);
  const double scale = Real(Slot(self, slot::_scale));
  // Each axis jitters on its own by up to ±0.05 per draw, so scale 1 is drawn between 0.95 and
  // 1.05.
  const double xscale = scale + Random(0.1) - 0.05;
  const double yscale = scale + Random(0.1) - 0.05;
  Value sprite;
  GetBuiltin(self, bvar::sprite_index, sprite);
  DrawSpriteExt(self, int32_t(Real(sprite)), 0, BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), xscale, yscale,
                0, 16777215, 1);
}
