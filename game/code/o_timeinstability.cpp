// o_timeinstability: the strip at the sewer's far end where time gives way.
// The hero is held, cries out and flickers under bursts of static; once his
// line is read the static runs on for two seconds, then the last frame is
// captured and switched off like an old television (squeezed to a bright
// line, then to nothing) and a fade takes the game to the ruined town.
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The capture's size on the port: the view's size over the room pixels per
// port pixel.
double PortWidth(CInstance* self) {
  // s_ratio is wview / wport, so this returns wport. For example, a 320 px view on a 640 px port
  // gives 320 / 0.5 = 640. PortHeight divides hview by the same ratio.
  return BuiltinReal(self, bvar::view_wview, 0) / Real(Slot(self, slot::s_ratio));
}
double PortHeight(CInstance* self) {
  return BuiltinReal(self, bvar::view_hview, 0) / Real(Slot(self, slot::s_ratio));
}

// The surface may not exist, so Draw and the free check it with surface_exists before using it.
bool ScreenExists(CInstance* self, CInstance* other) {
  Value r(0.0);
  Call(self, other, r, bfn::surface_exists, {Slot(self, slot::SCREEN)});
  return Truth(r);
}

// The static: the looping noise on.
void StaticOn(CInstance* self, CInstance* other) {
  // The last argument of 1 loops the noise. static_ records that it is on, for the toggling in
  // Alarm_0.
  SoundPs(self, other, snd::snd_whitenoise, 0, 1);
  AssignReal(Slot(self, slot::static_), 1);
}

}  // namespace

void mvl_Object_o_timeinstability_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::static_), 0);
  AssignReal(Slot(self, slot::i_index0), 0);
  f.Line(2);
  // The capture surface is made at port size. sw and sh start at the view size, and Step_0 shrinks
  // them for the switch-off.
  AssignReal(Slot(self, slot::s_ratio), BuiltinReal(self, bvar::view_wview, 0) / BuiltinReal(self, bvar::view_wport, 0));
  f.Line(3);
  Value w(PortWidth(self)), h(PortHeight(self)), surface(0.0);
  Call(self, other, surface, bfn::surface_create, {w, h});
  AssignMove(Slot(self, slot::SCREEN), surface);
  f.Line(4);
  AssignReal(Slot(self, slot::sw), BuiltinReal(self, bvar::view_wview, 0));
  AssignReal(Slot(self, slot::sh), BuiltinReal(self, bvar::view_hview, 0));
  f.Line(5);
  AssignReal(Slot(self, slot::fade), 0);
}

void mvl_Object_o_timeinstability_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Collision_0");
  // Only an other whose win is 0 can start the effect, and only once, because ready leaves 0.
  if (!Equal(Slot(other, slot::win), 0) || !Equal(Slot(self, slot::ready), 0)) return;
  f.Line(1);
  AssignReal(Slot(other, slot::win), 5);
  f.Line(2);
  AssignReal(Slot(self, slot::msg),
             OpenTextBox("Ngh! What is happening?! I am coming apart!", "Grubble"));
  f.Line(3);
  AssignReal(Slot(self, slot::ready), 1);
  f.Line(4);
  StopAllMusic(self, other);
  f.Line(5);
  // Static bursts begin 4 steps after the touch.
  SetBuiltinReal(self, bvar::alarm, 4, 0);
}

void mvl_Object_o_timeinstability_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Alarm_0");
  f.Line(1);
  // Alarm_0 toggles the static. It stays on for 4 + IRandom(20) steps, then off for 30 +
  // IRandom(30) steps, and repeats until Step_0 resets alarm 0 at stage 2.
  if (Equal(Slot(self, slot::static_), 0)) {
    StaticOn(self, other);
    SetBuiltinReal(self, bvar::alarm, 4 + IRandom(20), 0);
    return;
  }
  f.Line(2);
  StopSound(self, other, snd::snd_whitenoise);
  AssignReal(Slot(self, slot::static_), 0);
  SetBuiltinReal(self, bvar::alarm, 30 + IRandom(30), 0);
}

void mvl_Object_o_timeinstability_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // i_index0 counts steps and picks the noise sprite frame in Draw_0.
  SlotAdd(Slot(self, slot::i_index0), 1);
  f.Line(2);
  if (Equal(ready, 1) && InstanceExists(self, other, obj::o_player))
    SetBuiltinRealOn(obj::o_player, bvar::image_alpha, 0.5 + Random(1));
  f.Line(3);
  // Without a player, nothing below runs, so the stages stop advancing, including the squeeze.
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(4);
  // Once the box closes, alarm 1 captures the screen 120 steps later. The static is forced on and
  // stays on, because its toggling is reset.
  if (Equal(ready, 1) && !TextBoxOpen(self, other)) {
    SetBuiltinReal(self, bvar::alarm, 120, 1);
    AssignReal(ready, 2);
    SetBuiltinReal(self, bvar::alarm, 0, 0);
    if (Equal(Slot(self, slot::static_), 0)) StaticOn(self, other);
  }
  f.Line(5);
  // From stage 1 onward the player is held on every step: win 5, _add 0, no horizontal speed.
  if (GreaterEqual(ready, 1)) {
    SetSlotRealOn(obj::o_player, slot::win, 5);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
  }
  f.Line(6);
  if (Equal(ready, 3)) {
    RValue* sh = Slot(self, slot::sh);
    // Stage 3 squeezes the capture's height by 24 per step down to 1 px, the bright line. Stage 4
    // then narrows it by 32 per step to 0 and sets the room fade 120 steps later. A 240 px view
    // takes 10 steps to reach the line.
    SlotAdd(sh, -24);
    if (LessEqual(sh, 1)) {
      AssignReal(sh, 1);
      AssignReal(ready, 4);
    }
  }
  f.Line(7);
  if (Equal(ready, 4)) {
    RValue* sw = Slot(self, slot::sw);
    SlotAdd(sw, -32);
    if (LessEqual(sw, 0)) {
      AssignReal(sw, 0);
      AssignReal(ready, 5);
      SetBuiltinReal(self, bvar::alarm, 120, 2);
    }
  }
  f.Line(8);
  RValue* fade = Slot(self, slot::fade);
  // fade rises 0.1 per step from stage 3 until it reaches 1. Draw_0 uses it as the alpha of the
  // additive copies, so the capture brightens as it shrinks.
  if (GreaterEqual(ready, 3) && Less(fade, 1)) SlotAdd(fade, 0.1);
}

void mvl_Object_o_timeinstability_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Alarm_1");
  f.Line(1);
  Value r(0.0), zero(0.0), app, w(PortWidth(self)), h(PortHeight(self));
  GetBuiltin(self, bvar::application_surface, app);
  // This copies the current application surface into SCREEN at port size, freezing the last frame
  // before stage 3 starts drawing it.
  Call(self, other, r, bfn::surface_copy_part, {Slot(self, slot::SCREEN), zero, zero, app, zero, zero, w, h});
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 3);
  f.Line(3);
  StopSound(self, other, snd::snd_whitenoise);
  f.Line(4);
  SoundPs(self, other, snd::snd_shutdown, 0, 0);
}

void mvl_Object_o_timeinstability_Alarm_2(CInstance*, CInstance*) {
  Frame f("mvl_Object_o_timeinstability_Alarm_2");
  f.Line(1);
  const int32_t go = InstanceCreate(0, 0, obj::o_goroom_fade);
  // The next room is entered through o_goroom_fade.
  SetSlotRealOn(go, slot::myroom, room::rm_backintime);
}

void mvl_Object_o_timeinstability_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Other_10");
  f.Line(1);
  // The capture surface is freed only if it exists. Other_5 reaches this through user event 0.
  if (ScreenExists(self, other)) {
    Value r(0.0);
    Call(self, other, r, bfn::surface_free, {Slot(self, slot::SCREEN)});
  }
}

void mvl_Object_o_timeinstability_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Other_5");
  f.Line(1);
  UserEvent(self, other, 0);
}

void mvl_Object_o_timeinstability_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_timeinstability_Draw_0");
  f.Line(1);
  // From stage 3, the room is blacked out with a 2 px margin, and the capture is drawn centred in
  // the view at sw × sh. For example, sh 1 is a line at the view's vertical centre. Each of the
  // four passes draws it normally and then four additive white copies at alpha fade.
  if (GreaterEqual(Slot(self, slot::ready), 3) && ScreenExists(self, other)) {
    f.Line(2);
    DrawSetColour(0x000000);
    DrawRectangle(-2, -2, BuiltinReal(self, bvar::room_width) + 2, BuiltinReal(self, bvar::room_height) + 2, false);
    f.Line(3);
    RValue* screen = Slot(self, slot::SCREEN);
    RValue* sw = Slot(self, slot::sw);
    RValue* sh = Slot(self, slot::sh);
    Value x(BuiltinReal(self, bvar::view_xview, 0) + (BuiltinReal(self, bvar::view_wview, 0) - Real(sw)) / 2);
    Value y(BuiltinReal(self, bvar::view_yview, 0) + (BuiltinReal(self, bvar::view_hview, 0) - Real(sh)) / 2);
    Value white(double(0xFFFFFF)), r(0.0);
    for (int32_t pass = 0; pass < 4; pass++) {
      DrawSetColour(0xFFFFFF);
      Call(self, other, r, bfn::draw_surface_stretched, {screen, x, y, sw, sh});
      DrawSetBlendMode(1);
      for (int32_t copy = 0; copy < 4; copy++)
        Call(self, other, r, bfn::draw_surface_stretched_ext, {screen, x, y, sw, sh, white, Slot(self, slot::fade)});
      DrawSetBlendMode(0);
    }
  }
  f.Line(4);
  // Before stage 3, while the static is on, the noise sprite covers the player. It is drawn at the
  // player's rounded position, facing and alpha, with its frame taken from i_index0.
  if (NotEqual(Slot(self, slot::static_), 0) && InstanceExists(self, other, obj::o_player) &&
      Less(Slot(self, slot::ready), 3)) {
    const double px = Round(self, other, BuiltinRealOn(obj::o_player, bvar::x));
    const double py = Round(self, other, BuiltinRealOn(obj::o_player, bvar::y));
    const double xscale = SlotRealOn(obj::o_player, slot::draw_xscale);
    const double alpha = BuiltinRealOn(obj::o_player, bvar::image_alpha);
    DrawSpriteExt(self, spr::s_player_noise, TruncToInt32(Real(Slot(self, slot::i_index0))), px, py, xscale, 1, 0,
                  0xFFFFFF, alpha);
  }
}
