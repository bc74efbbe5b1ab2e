// o_pause: the pause screen. The world is deactivated under a grey still of
// the last frame, the level music and two engine sounds pause, the pause
// track plays on from where it stopped last time, and a two-entry menu
// resumes or quits.
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The engine sounds that pause with the music.
constexpr double kHeldSounds[] = {snd::snd_jetpack, snd::snd_v8engine};

// The background slots whose scrolling stops (slot 7 keeps its speed).
constexpr int32_t kStoppedBackgrounds = 7;

// with (o_snowmaker) part_system_automatic_update(snow_system, on)
void SnowUpdates(CInstance* self, CInstance* other, double on) {
  if (!InstanceExists(self, other, obj::o_snowmaker)) return;
  // Inside the loop self points at each o_snowmaker in turn, so Slot(self, snow_system) reads that
  // instance's particle system.
  for (WithLoop w(&self, &other, obj::o_snowmaker); w.Next();) {
    Value r(0.0), enable(on);
    Call(self, other, r, bfn::part_system_automatic_update, {Slot(self, slot::snow_system), enable});
  }
}

void SurfaceFreeIfThere(CInstance* self, CInstance* other, RValue* surface) {
  Value r(0.0);
  // The surface is freed only when surface_exists reports it, so a surface never made or already
  // lost is skipped.
  Call(self, other, r, bfn::surface_exists, {surface});
  if (Truth(r)) Call(self, other, r, bfn::surface_free, {surface});
}

}  // namespace

void mvl_Object_o_pause_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pause_Create_0");
  f.Line(1);
  SoundPs(self, other, snd::snd_pause);
  f.Line(2);
  // ready stays 0 until alarm 0 has taken the still and stopped the world; option 0 is the resume
  // entry that the A key acts on.
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::option), 0);
  f.Line(3);
  {
    Value wview, wport, hview, ratio, w, h, screen(0.0), shadow(0.0), rw, rh;
    GetBuiltin(self, bvar::view_wview, wview, 0);
    GetBuiltin(self, bvar::view_wport, wport, 0);
    // s_ratio is view width over port width, so dividing the view size by it gives the port size:
    // a view 400 wide with a port 800 wide gives ratio 0.5 and a surface 800 wide, and a 240-high
    // view gives 480.
    RValue_Divide(ratio, wview, wport);
    AssignMove(Slot(self, slot::s_ratio), ratio);
    RValue_Divide(w, wview, Slot(self, slot::s_ratio));
    GetBuiltin(self, bvar::view_hview, hview, 0);
    RValue_Divide(h, hview, Slot(self, slot::s_ratio));
    Call(self, other, screen, bfn::surface_create, {w, h});
    AssignMove(Slot(self, slot::SCREEN), screen);
    GetBuiltin(self, bvar::room_width, rw);
    GetBuiltin(self, bvar::room_height, rh);
    // The second surface is room-sized and receives a copy of o_darkness's surface in alarm 0.
    Call(self, other, shadow, bfn::surface_create, {rw, rh});
    AssignMove(Slot(self, slot::SHADOW), shadow);
  }
  f.Line(4);
  // Alarm 0 in one step does the capture and the deactivation on a later step than this create
  // event.
  SetBuiltinReal(self, bvar::alarm, 1, 0);
  f.Line(5);
  SnowUpdates(self, other, 0);
  f.Line(6);
  {
    Value r(0.0);
    CallScript(mvl_Script_pause_music, self, other, r, {});
    // The two engine sounds are paused only if playing; resume checks audio_is_paused, so a sound
    // that was silent stays silent.
    for (double sound : kHeldSounds) {
      Value s(sound);
      Call(self, other, r, bfn::audio_is_playing, {s});
      if (Truth(r)) Call(self, other, r, bfn::audio_pause_sound, {s});
    }
  }
  f.Line(7);
  {
    Value voice(0.0), track(snd::mus_pausemusic), priority(0.0), loop(1.0), r(0.0);
    Call(self, other, voice, bfn::audio_play_sound, {track, priority, loop});
    AssignMove(Slot(self, slot::pause_bgm), voice);
    // The looping pause track jumps to the position saved in m_pause when the previous pause
    // ended, so it plays on rather than from the start.
    Call(self, other, r, bfn::audio_sound_set_track_position, {Slot(self, slot::pause_bgm), GlobalSlot(gslot::m_pause)});
  }
  f.Line(8);
  SetBuiltinReal(self, bvar::depth, -1000000000);
  f.Line(9);
  RValue* hp = Slot(self, slot::hp);
  // The HUD health comes from o_player when one exists, from global hp when only
  // o_time_machine_start exists, and is 0 otherwise.
  if (InstanceExists(self, other, obj::o_player)) {
    Value playerHp;
    GetSlotOn(obj::o_player, slot::hp, playerHp);
    AssignMove(hp, playerHp);
  } else if (InstanceExists(self, other, obj::o_time_machine_start)) {
    AssignCopy(hp, GlobalSlot(gslot::hp));
  } else {
    AssignReal(hp, 0);
  }
  f.Line(10);
  for (int32_t i = 0; i < kStoppedBackgrounds; ++i) AssignReal(ElementForWrite(Slot(self, slot::b_mem), i), 0);
}

void mvl_Object_o_pause_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pause_Alarm_0");
  Value r(0.0);
  f.Line(1);
  {
    // The port-sized top left of the application surface: the last frame.
    Value wview, hview, w, h, app, zero(0.0);
    GetBuiltin(self, bvar::view_wview, wview, 0);
    GetBuiltin(self, bvar::view_hview, hview, 0);
    RValue_Divide(w, wview, Slot(self, slot::s_ratio));
    RValue_Divide(h, hview, Slot(self, slot::s_ratio));
    GetBuiltin(self, bvar::application_surface, app);
    Call(self, other, r, bfn::surface_copy_part, {Slot(self, slot::SCREEN), zero, zero, app, zero, zero, w, h});
  }
  f.Line(2);
  if (InstanceExists(self, other, obj::o_darkness)) {
    Value surf, zero(0.0);
    GetSlotOn(obj::o_darkness, slot::surf, surf);
    Call(self, other, r, bfn::surface_exists, {surf});
    // The darkness surface is copied only when it exists; otherwise SHADOW stays as created.
    if (Truth(r)) Call(self, other, r, bfn::surface_copy, {Slot(self, slot::SHADOW), zero, zero, surf});
  }
  f.Line(3);
  // Each of slots 0 to 6 has its horizontal speed stored in b_mem and then set to 0; resume writes
  // the stored speeds back.
  for (int32_t i = 0; i < kStoppedBackgrounds; ++i) {
    Value speed;
    GetBuiltin(self, bvar::background_hspeed, speed, i);
    AssignMove(ElementForWrite(Slot(self, slot::b_mem), i), speed);
    SetBuiltinReal(self, bvar::background_hspeed, 0, i);
  }
  f.Line(4);
  {
    Value notme(1.0);
    // The argument 1 keeps this instance active while all others are deactivated, so its step and
    // draw events keep running.
    Call(self, other, r, bfn::instance_deactivate_all, {notme});
  }
  f.Line(5);
  // ready is set last, so resume is allowed only after the world has been stopped.
  AssignReal(Slot(self, slot::ready), 1);
}

void mvl_Object_o_pause_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_pause_Step_2");
  f.Line(1);
  MenuEndStep(self);
}

void mvl_Object_o_pause_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pause_Step_0");
  f.Line(1);
  // Start and B both resume through user event 0 with different sounds; A resumes on option 0 and
  // ends the game on the other entry.
  if (KeyPressed(self, other, gslot::key_start)) {
    SoundPs(self, other, snd::snd_pause);
    UserEvent(self, other, 0);
  }
  f.Line(2);
  if (KeyPressed(self, other, gslot::key_B)) {
    SoundPs(self, other, snd::snd_message_skip);
    UserEvent(self, other, 0);
  }
  f.Line(3);
  if (KeyPressed(self, other, gslot::key_A)) {
    if (Equal(Slot(self, slot::option), 0)) {
      SoundPs(self, other, snd::snd_message_confirm);
      UserEvent(self, other, 0);
    } else {
      GameEnd();
    }
  }
  f.Line(4);
  // Either arrow changes option through MenuToggle, so up and down act the same on the two-entry
  // menu.
  if (KeyPressed(self, other, gslot::key_up) || KeyPressed(self, other, gslot::key_down)) {
    SoundPs(self, other, snd::snd_confirm);
    MenuToggle(Slot(self, slot::option));
  }
}

void mvl_Object_o_pause_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pause_Other_10");
  f.Line(1);
  // Resuming before alarm 0 has run is refused: b_mem still holds zeros then, and writing it back
  // would stop every background's scrolling.
  if (!Equal(Slot(self, slot::ready), 1)) return;
  Value r(0.0);
  f.Line(2);
  Call(self, other, r, bfn::instance_activate_all, {});
  f.Line(3);
  SurfaceFreeIfThere(self, other, Slot(self, slot::SCREEN));
  SurfaceFreeIfThere(self, other, Slot(self, slot::SHADOW));
  f.Line(4);
  for (int32_t i = 0; i < kStoppedBackgrounds; ++i)
    SetBuiltin(self, bvar::background_hspeed, Element(Slot(self, slot::b_mem), i), i);
  f.Line(5);
  CallScript(mvl_Script_resume_music, self, other, r, {});
  for (double sound : kHeldSounds) {
    Value s(sound);
    Call(self, other, r, bfn::audio_is_paused, {s});
    if (Truth(r)) Call(self, other, r, bfn::audio_resume_sound, {s});
  }
  f.Line(6);
  {
    Value position(0.0), track(snd::mus_pausemusic);
    // The track position is saved to m_pause before the sound stops, so the next pause screen
    // starts the track from there.
    Call(self, other, position, bfn::audio_sound_get_track_position, {Slot(self, slot::pause_bgm)});
    AssignMove(GlobalSlot(gslot::m_pause), position);
    // Stopping by the sound asset rather than by the pause_bgm voice stops every playing instance
    // of the pause track.
    Call(self, other, r, bfn::audio_stop_sound, {track});
  }
  f.Line(7);
  if (InstanceExists(self, other, obj::o_darkness)) {
    Value one(1.0);
    SetBuiltinOn(obj::o_darkness, bvar::visible, one);
  }
  f.Line(8);
  SnowUpdates(self, other, 1);
  f.Line(9);
  InstanceDestroy(self, other);
}

void mvl_Object_o_pause_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_pause_Draw_0");
  const double x0 = BuiltinReal(self, bvar::view_xview, 0);
  const double y0 = BuiltinReal(self, bvar::view_yview, 0);
  const double w = BuiltinReal(self, bvar::view_wview, 0);
  const double h = BuiltinReal(self, bvar::view_hview, 0);
  Value r(0.0);
  f.Line(1);
  Call(self, other, r, bfn::surface_exists, {Slot(self, slot::SCREEN)});
  // The port-sized still is stretched back to the view rectangle, so it covers the view exactly.
  if (Truth(r)) {
    // The still in grey, drawn four times over so that it is opaque.
    Value shader(shader::shd_grayscale), on(1.0), vx(x0), vy(y0), vw(w), vh(h);
    Call(self, other, r, bfn::shader_set, {shader});
    Call(self, other, r, bfn::draw_enable_alphablend, {on});
    for (int32_t k = 0; k < 4; ++k)
      Call(self, other, r, bfn::draw_surface_stretched, {Slot(self, slot::SCREEN), vx, vy, vw, vh});
    Call(self, other, r, bfn::draw_enable_alphablend, {on});
    Call(self, other, r, bfn::shader_reset, {});
  }
  f.Line(2);
  DrawSprite(self, TruncToInt32(BuiltinReal(self, bvar::sprite_index)), -1, x0 + w * 0.5, y0 + h * 0.5);
  f.Line(3);
  RValue* hp = Slot(self, slot::hp);
  for (int32_t i = 0; i <= 4; ++i) {
    Value at{double(i)};
    // Heart i is drawn while i < hp, at 16-pixel spacing from x0 + 8: hp 3 draws three, at x0 + 8,
    // 24 and 40.
    if (Compare(at, hp) < 0) DrawSprite(self, spr::s_health_alt, 0, x0 + 8 + 16 * i, y0 + 8);
  }
  f.Line(4);
  // Above 5 the five hearts are followed by a plus and the remainder as a one-digit number: hp 7
  // shows five hearts, a plus and 2.
  if (Greater(hp, 5)) {
    DrawSprite(self, spr::s_plus, 0, x0 + 88, y0 + 8);
    Value x(x0 + 100), y(y0 + 8), digits(1.0), extra, white(16777215), alpha(1.0);
    RValue_SubtractDouble(extra, hp, 5);
    CallScript(mvl_Script_draw_num_hud, self, other, r, {x, y, digits, extra, white, alpha});
  }
  f.Line(5);
  DrawSprite(self, spr::s_coin_hud, 0, x0 + 8, y0 + h - 24);
  {
    Value x(x0 + 40), y(y0 + h - 20), digits(2.0), coins, white(16777215), alpha(1.0);
    AssignCopy(coins, GlobalSlot(gslot::coins));
    CallScript(mvl_Script_draw_num_hud, self, other, r, {x, y, digits, coins, white, alpha});
  }
}
