// o_player_dead2: the explosive death. Small explosions round the body, white
// flashes, a fade to white while the body burns black, the silhouette fading
// out, and then the return to the checkpoint room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// An explosion sprite at (x + dx - irandom(2 dx), y + dy - irandom(2 dy)),
// the y offset drawn first; kept in x_x.
void ExplosionNear(CInstance* self, double dx, double dy) {
  // The y offset is drawn before the x offset. With dx 32, ox is 0 to 64, so x lands from 32 right
  // to 32 left of the body.
  const double oy = IRandom(int32_t(2 * dy));
  const double ox = IRandom(int32_t(2 * dx));
  RValue* made = Slot(self, slot::x_x);
  AssignReal(made, InstanceCreate(BuiltinReal(self, bvar::x) + dx - ox, BuiltinReal(self, bvar::y) + dy - oy,
                                  obj::o_explosion));
  // The sprite is set on the new instance through the id kept in x_x.
  SetBuiltinRealOn(RValue_ToInt32(made), bvar::sprite_index, spr::s_mm_explosion);
}

// Alarm 0 fires again 1 to 5 steps later.
void RearmExplosions(CInstance* self) { SetBuiltinReal(self, bvar::alarm, IRandom(4) + 1, 0); }

}  // namespace

void mvl_Object_o_player_dead2_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead2_Create_0");
  f.Line(1);
  SoundPs(self, other, snd::snd_grubble_hurt, 0, 0);
  f.Line(2);
  AssignReal(Slot(self, slot::explode), 0);
  AssignReal(Slot(self, slot::step), 0);
  f.Line(3);
  // Alarm 0 fires 60 steps after creation and starts the explosions.
  SetBuiltinReal(self, bvar::alarm, 60, 0);
  f.Line(4);
  SetBuiltinReal(self, bvar::image_speed, 0.5);
  f.Line(5);
  AssignReal(GlobalSlot(gslot::hp), 0);
  AssignReal(GlobalSlot(gslot::leaf), 0);
  f.Line(6);
  AssignReal(Slot(self, slot::bg_alpha), 0);
  AssignReal(Slot(self, slot::burnt_alpha), 0);
  f.Line(7);
  // F is set to 1 on p_enemy instances only when at least one exists.
  if (InstanceExists(self, other, obj::p_enemy)) SetSlotRealOn(obj::p_enemy, slot::F, 1);
  f.Line(8);
  RValue* music = GlobalSlot(gslot::music);
  Value playing(0.0), r(0.0);
  // The global music is stopped only if it is playing.
  Call(self, other, playing, bfn::audio_is_playing, {music});
  if (Truth(playing)) Call(self, other, r, bfn::audio_stop_sound, {music});
}

void mvl_Object_o_player_dead2_Alarm_3(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_dead2_Alarm_3");
  f.Line(1);
  ReturnToCheckpoint(self);
}

void mvl_Object_o_player_dead2_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_dead2_Alarm_2");
  f.Line(1);
  RValue* step = Slot(self, slot::step);
  // Alarm 2 is set 150 steps after phase 1. It moves step from 7 to 8 and does nothing in any
  // other phase.
  if (Equal(step, 7)) AssignReal(step, 8);
}

// The flashes, by phase.
void mvl_Object_o_player_dead2_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_dead2_Alarm_1");
  RValue* step = Slot(self, slot::step);
  RValue* white = Slot(self, slot::bg_alpha);
  struct Phase {
    double step, next, white, alarm1;
  };
  // white -1 leaves bg_alpha, alarm1 -1 leaves alarm 1 unset.
  static const Phase kPhases[] = {
      {0, 1, -1, 60}, {1, 2, 1, 4}, {2, 3, 0, 4}, {3, 4, 1, 4}, {4, 5, 0, 30}, {5, 6, -1, -1},
  };
  // line counts the table entries checked, so each entry reports its own frame line.
  int32_t line = 1;
  // Example: at step 1, step becomes 2, bg_alpha 1, alarm 1 in 4 steps and alarm 2 in 150. At step
  // 5, step becomes 6 with no alarm, which hands over to the step event's fade.
  for (const Phase& p : kPhases) {
    f.Line(line++);
    if (!Equal(step, p.step)) continue;
    AssignReal(step, p.next);
    if (p.white >= 0) AssignReal(white, p.white);
    if (p.alarm1 >= 0) SetBuiltinReal(self, bvar::alarm, p.alarm1, 1);
    if (p.step == 1) SetBuiltinReal(self, bvar::alarm, 150, 2);
    // Without the break, setting step to the next entry's value would let that entry match too, so
    // the whole table would run in one alarm.
    break;
  }
}

// The explosions.
void mvl_Object_o_player_dead2_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead2_Alarm_0");
  RValue* step = Slot(self, slot::step);
  RValue* explode = Slot(self, slot::explode);
  f.Line(1);
  // The first alarm 0 plays the blast sound and arms alarm 1 for 60 steps, which starts the flash
  // phases.
  if (Equal(explode, 0)) {
    AssignReal(explode, 1);
    SoundPs(self, other, snd::snd_explosion_mm, 0, 0);
    SetBuiltinReal(self, bvar::alarm, 60, 1);
  }
  f.Line(2);
  // At step 0 one explosion lands within 32 by 16 pixels of the body.
  if (Equal(step, 0)) ExplosionNear(self, 32, 16);
  f.Line(3);
  if (GreaterEqual(step, 1)) {
    ExplosionNear(self, 64, 32);
    RearmExplosions(self);
  }
  f.Line(4);
  // From step 2 a second explosion lands anywhere inside view 0, on top of the wider one near the
  // body.
  if (GreaterEqual(step, 2)) {
    Value vx, vy, vw, vh;
    GetBuiltin(self, bvar::view_yview, vy, 0);
    GetBuiltin(self, bvar::view_hview, vh, 0);
    const double oy = IRandom(RValue_ToInt32(vh));
    GetBuiltin(self, bvar::view_xview, vx, 0);
    GetBuiltin(self, bvar::view_wview, vw, 0);
    const double ox = IRandom(RValue_ToInt32(vw));
    RValue* made = Slot(self, slot::x_x);
    AssignReal(made, InstanceCreate(Real(vx) + ox, Real(vy) + oy, obj::o_explosion));
    SetBuiltinRealOn(RValue_ToInt32(made), bvar::sprite_index, spr::s_mm_explosion);
    RearmExplosions(self);
  }
  f.Line(5);
  // Below step 9, the last RearmExplosions call sets the alarm. At step 9 it fires every 10 steps,
  // and at step 10 it is not rearmed here.
  if (Less(step, 9)) {
    RearmExplosions(self);
  } else if (NotEqual(step, 10)) {
    SetBuiltinReal(self, bvar::alarm, 10, 0);
  }
}

void mvl_Object_o_player_dead2_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_dead2_Step_0");
  RValue* step = Slot(self, slot::step);
  RValue* burnt = Slot(self, slot::burnt_alpha);
  RValue* white = Slot(self, slot::bg_alpha);
  f.Line(1);
  // burnt_alpha and bg_alpha rise 0.01 per step from 0, so they pass 1 after about 100 steps. The
  // normal sprite is then hidden and both values are clamped to 1.
  if (Equal(step, 6)) {
    SlotAdd(burnt, 0.01);
    SlotAdd(white, 0.01);
    if (Greater(burnt, 1)) {
      AssignReal(step, 7);
      SetBuiltinReal(self, bvar::image_alpha, 0);
      AssignReal(burnt, 1);
      AssignReal(white, 1);
    }
  }
  f.Line(2);
  // burnt_alpha falls 0.05 per step, so the black silhouette is gone after about 20 steps, leaving
  // full white.
  if (Equal(step, 8)) {
    SlotAdd(burnt, -0.05);
    if (Less(burnt, 0)) {
      AssignReal(step, 9);
      AssignReal(burnt, 0);
      AssignReal(white, 1);
    }
  }
  f.Line(3);
  // The white fades by 0.01 per step, about 100 steps. Alarm 0 is then set to 0 and alarm 3 to 60
  // steps for the return.
  if (Equal(step, 9)) {
    SlotAdd(white, -0.01);
    if (Less(white, 0)) {
      AssignReal(step, 10);
      SetBuiltinReal(self, bvar::alarm, 0, 0);
      AssignReal(white, 0);
      SetBuiltinReal(self, bvar::alarm, 60, 3);
    }
  }
}

void mvl_Object_o_player_dead2_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_dead2_Draw_0");
  f.Line(1);
  DrawSetAlpha(Real(Slot(self, slot::bg_alpha)));
  DrawSetColour(0xFFFFFF);
  // The white rectangle reaches one pixel past every room edge, drawn at bg_alpha.
  DrawRectangle(-1, -1, BuiltinReal(self, bvar::room_width) + 1, BuiltinReal(self, bvar::room_height) + 1, false);
  f.Line(2);
  // Alpha is reset to 1 before the sprites are drawn.
  DrawSetAlpha(1);
  f.Line(3);
  const double scale = Real(Slot(self, slot::_xscale));
  DrawAtRoundedPlace(self, other, spr::s_player_dead, scale, 1, 0xFFFFFF, BuiltinReal(self, bvar::image_alpha));
  f.Line(4);
  // The same frame drawn again with black blending at burnt_alpha gives the burnt overlay.
  DrawAtRoundedPlace(self, other, spr::s_player_dead, scale, 1, 0, Real(Slot(self, slot::burnt_alpha)));
}
