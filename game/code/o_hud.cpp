// o_hud: the heads-up display of every playable room. Keeps itself on the
// player, flags lost health, turns every hundredth coin into a mushroom,
// grows the read prompt at signs and doors, fades on request, opens the
// pause screen, and directs the room music with its two layered tracks.
#include <cmath>

#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The rooms' intro tracks: the loop follows after a fixed number of steps.
struct IntroTrack {
  // track is the value global music must hold, intro is the sound played first, and steps is the
  // delay on alarm 1 before the loop starts.
  double track;
  double intro;
  double steps;
};
// Other_10 tries the first entry before the layered tracks and the other three after them.
constexpr IntroTrack kIntros[] = {
    {snd::mus_river, snd::mus_river_intro, 594},
    {snd::mus_outside2, snd::mus_outside2_intro, 330},
    {snd::mus_forest, snd::mus_forest_intro, 414},
    {snd::mus_boss, snd::mus_boss_intro, 977},
};

// Runs the stop_music script with no arguments.
void StopMusic(CInstance* self, CInstance* other) {
  Value r(0.0);
  CallScript(mvl_Script_stop_music, self, other, r, {});
}

// Wraps the sound id in a Value for SoundGain; Playing does the same for SoundPlaying.
void Gain(CInstance* self, CInstance* other, double sound, double gain) {
  Value s(sound);
  SoundGain(self, other, s, gain);
}

bool Playing(CInstance* self, CInstance* other, double sound) {
  Value s(sound);
  return SoundPlaying(self, other, s);
}

// The debug keys act only on a player and in debug mode.
bool DebugWithPlayer(CInstance* self, CInstance* other) {
  // True only when a player exists and global DEBUG is nonzero.
  return InstanceExists(self, other, obj::o_player) && NotEqual(GlobalSlot(gslot::DEBUG), 0);
}

}  // namespace

void mvl_Object_o_hud_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Create_0");
  f.Line(1);
  // A nonzero dontfollow stops Step_2 from moving the HUD onto the player.
  AssignReal(Slot(self, slot::dontfollow), 0);
  f.Line(2);
  AssignReal(Slot(self, slot::hud_ani), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::canread), 0);
  f.Line(4);
  AssignReal(Slot(self, slot::special_fade), 0);
  f.Line(5);
  AssignReal(Slot(self, slot::special_alpha), 1);
  f.Line(6);
  // damage_report holds the last hp seen. Starting at 0, the first hp read is higher, so it is
  // only recorded and no hurt flag is raised.
  AssignReal(Slot(self, slot::damage_report), 0);
  f.Line(7);
  // ouch stays 1 for six steps after damage (alarm 0), and the damage watch pauses while it is
  // set.
  AssignReal(Slot(self, slot::ouch), 0);
  f.Line(8);
  // The room music starts as soon as the HUD is created.
  UserEvent(self, other, 0);
}

// Alarm 2 runs the music choice again.
void mvl_Object_o_hud_Alarm_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Alarm_2");
  f.Line(1);
  UserEvent(self, other, 0);
}

// Fires after an intro's steps run out and loops the room track at full gain.
void mvl_Object_o_hud_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Alarm_1");
  RValue* music = GlobalSlot(gslot::music);
  f.Line(1);
  SoundGain(self, other, music, 1);
  f.Line(2);
  Value r(0.0), track, priority(0.0), loop(1.0);
  AssignCopy(track, music);
  CallScript(mvl_Script_sound_ps, self, other, r, {track, priority, loop});
}

void mvl_Object_o_hud_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_hud_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ouch), 0);
}

void mvl_Object_o_hud_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Step_2");
  Value zero(0.0);
  f.Line(1);
  // Uses the player if one exists, otherwise the pipe form; with neither, the HUD stays where it
  // is.
  const bool follow = Equal(Slot(self, slot::dontfollow), 0);
  int32_t target = -1;
  if (InstanceExists(self, other, obj::o_player) && follow)
    target = obj::o_player;
  else if (InstanceExists(self, other, obj::o_player_pipe) && follow)
    target = obj::o_player_pipe;
  f.Line(2);
  // Speed is always zeroed, so the HUD moves only by jumping to the target.
  SetBuiltin(self, bvar::speed, zero);
  if (target >= 0) {
    f.Line(3);
    Value x, y;
    GetBuiltinOn(target, bvar::x, x);
    SetBuiltin(self, bvar::x, x);
    GetBuiltinOn(target, bvar::y, y);
    SetBuiltin(self, bvar::y, y);
  }
}

void mvl_Object_o_hud_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Step_0");
  RValue* ouch = Slot(self, slot::ouch);
  RValue* report = Slot(self, slot::damage_report);

  // Damage watch.
  f.Line(1);
  if (Equal(ouch, 0) && InstanceExists(self, other, obj::o_player)) {
    Value hp;
    GetSlotOn(obj::o_player, slot::hp, hp);
    // A drop in hp raises the hurt flag for six steps, while any change, heals included, is
    // recorded. For example, report 3 and hp 2 flag damage and store 2; hp 4 then stores 4 without
    // a flag.
    if (Compare(hp, report) != 0) {
      f.Line(2);
      if (Compare(hp, report) < 0) {
        AssignReal(ouch, 1);
        SetBuiltinReal(self, bvar::alarm, 6, 0);
      }
      f.Line(3);
      AssignCopy(report, hp);
    }
  }
  f.Line(4);
  // If the player vanishes while hp was still recorded above 0, the hurt flag is raised once, and
  // report is reset so it does not raise it again.
  if (Equal(ouch, 0) && !InstanceExists(self, other, obj::o_player) && Greater(report, 0)) {
    AssignReal(ouch, 1);
    AssignReal(report, 0);
    SetBuiltinReal(self, bvar::alarm, 6, 0);
  }

  f.Line(5);
  // An animation counter that grows by 0.15 each step and is never wrapped here.
  AddReal(Slot(self, slot::hud_ani), 0.15);

  // A hundred coins make a mushroom.
  f.Line(6);
  RValue* coins = GlobalSlot(gslot::coins);
  // At 100 or more coins, the count goes back to 0, dropping any coins beyond 100, and a mushroom
  // appears 16 up and 16 left of the player.
  if (Greater(coins, 99) && InstanceExists(self, other, obj::o_player)) {
    f.Line(7);
    AssignReal(coins, 0);
    const double x = BuiltinRealOn(obj::o_player, bvar::x) - 16;
    const double y = BuiltinRealOn(obj::o_player, bvar::y) - 16;
    InstanceCreate(x, y, obj::o_mushroom);
  }

  // Read prompt: grows while the player stands free at a sign or a door.
  f.Line(8);
  RValue* canread = Slot(self, slot::canread);
  bool canRead = false;
  if (InstanceExists(self, other, obj::o_player)) {
    Value gravity, win;
    GetBuiltinOn(obj::o_player, bvar::gravity, gravity);
    // The prompt needs the player's gravity to be 0, no text message open, and win other than 2,
    // 3, 4 and 9. The player's bounding box is then tested against a sign, and against a door only
    // if no sign was hit.
    if (Equal(gravity, 0) && !InstanceExists(self, other, obj::o_textmessage)) {
      GetSlotOn(obj::o_player, slot::win, win);
      if (NotEqual(win, 9) && NotEqual(win, 4) && NotEqual(win, 3) && NotEqual(win, 2)) {
        Value left, top, right, bottom, precise(1.0), notme(1.0), hit(0.0);
        GetBuiltinOn(obj::o_player, bvar::bbox_left, left);
        GetBuiltinOn(obj::o_player, bvar::bbox_top, top);
        GetBuiltinOn(obj::o_player, bvar::bbox_right, right);
        GetBuiltinOn(obj::o_player, bvar::bbox_bottom, bottom);
        Value sign(obj::o_sign), door(obj::o_door);
        Call(self, other, hit, bfn::collision_rectangle, {left, top, right, bottom, sign, precise, notme});
        if (!Truth(hit)) Call(self, other, hit, bfn::collision_rectangle, {left, top, right, bottom, door, precise, notme});
        canRead = Truth(hit);
      }
    }
  }
  if (canRead) {
    f.Line(9);
    // canread rises or falls by 0.1 per step, so about ten steps from 0 to 1. The clamps catch
    // float overshoot at either end.
    if (Less(canread, 1)) AddReal(canread, 0.1);
    if (Greater(canread, 1)) AssignReal(canread, 1);
  } else {
    f.Line(10);
    if (Greater(canread, 0)) AddReal(canread, -0.1);
    if (Less(canread, 0)) AssignReal(canread, 0);
  }

  // Entity layer: the second insidious track swells as the entity nears.
  f.Line(11);
  if (InstanceExists(self, other, obj::o_evil_entity) && InstanceExists(self, other, obj::o_player)) {
    Value ex, ey, px, py, d(0.0), r(0.0);
    GetBuiltinOn(obj::o_evil_entity, bvar::x, ex);
    GetBuiltinOn(obj::o_evil_entity, bvar::y, ey);
    GetBuiltinOn(obj::o_player, bvar::x, px);
    GetBuiltinOn(obj::o_player, bvar::y, py);
    Call(self, other, d, bfn::point_distance, {ex, ey, px, py});
    f.Line(12);
    // Gain is |round(d) - 240| / 240. For example, d = 0 gives 1, d = 120 gives 0.5, and 240 or
    // more gives 0.
    if (Less(d, 240)) {
      Call(self, other, r, bfn::round, {d});
      Gain(self, other, snd::mus_insidious_b, std::fabs(Real(r) - 240) / 240);
    } else {
      Gain(self, other, snd::mus_insidious_b, 0);
    }
  }

  // Dream bass layer: follows the leaf power.
  f.Line(13);
  // The bass layer is heard only while global leaf is nonzero, and it is checked every step.
  if (Playing(self, other, snd::mus_dream_bass))
    Gain(self, other, snd::mus_dream_bass, Equal(GlobalSlot(gslot::leaf), 0) ? 0 : 1);

  HudFade(f, self, 14);

  // Pause key.
  f.Line(15);
  // Pause opens only when no text, pause, room transition or fall refresh is active, and only if
  // the player's win is 0.
  if (!InstanceExists(self, other, obj::o_textmessage) && InstanceExists(self, other, obj::o_player) &&
      !InstanceExists(self, other, obj::o_pause) && !InstanceExists(self, other, obj::o_goroom) &&
      !InstanceExists(self, other, obj::o_goroom_fade) && !InstanceExists(self, other, obj::o_player_fall_refresh) &&
      !InstanceExists(self, other, obj::o_nextroom) && KeyPressed(self, other, gslot::key_start)) {
    f.Line(16);
    Value win;
    GetSlotOn(obj::o_player, slot::win, win);
    if (Equal(win, 0)) InstanceCreate(0, 0, obj::o_pause);
  }
}

void mvl_Object_o_hud_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Other_10");
  RValue* music = GlobalSlot(gslot::music);
  f.Line(1);
  // Nothing happens if the current track is already playing or music equals -4.
  if (SoundPlaying(self, other, music)) return;
  if (Equal(music, -4)) return;

  f.Line(2);
  // Intro tracks first, the loop later from alarm 1.
  auto intro = [&](const IntroTrack& t) {
    // Returns false unless music is this entry's loop and its intro is not already playing.
    // Otherwise it starts the intro and sets alarm 1 for the loop. For example, mus_forest plays
    // its intro and loops after 414 steps.
    if (!Equal(music, t.track) || Playing(self, other, t.intro)) return false;
    f.Line(3);
    StopMusic(self, other);
    Gain(self, other, t.intro, 1);
    SoundPs(self, other, t.intro, 0);
    SetBuiltinReal(self, bvar::alarm, t.steps, 1);
    return true;
  };
  if (intro(kIntros[0])) return;
  if (Equal(music, snd::mus_insidious)) {
    // Two layers from the same moment; the second silent until the entity nears.
    f.Line(4);
    StopMusic(self, other);
    Gain(self, other, snd::mus_insidious_b, 0);
    SoundPs(self, other, snd::mus_insidious, 1);
    SoundPs(self, other, snd::mus_insidious_b, 1);
    return;
  }
  if (Equal(music, snd::mus_dream)) {
    f.Line(5);
    StopMusic(self, other);
    // Before the dream tracks start, the bass gain is set from global leaf, the same rule Step_0
    // applies afterwards.
    Gain(self, other, snd::mus_dream_bass, Equal(GlobalSlot(gslot::leaf), 0) ? 0 : 1);
    SoundPs(self, other, snd::mus_dream, 1);
    SoundPs(self, other, snd::mus_dream_bass, 1);
    return;
  }
  if (intro(kIntros[1]) || intro(kIntros[2]) || intro(kIntros[3])) return;
  f.Line(6);
  // Any other track simply loops at full gain.
  StopMusic(self, other);
  SoundGain(self, other, music, 1);
  Value r(0.0), track, priority(0.0), loop(1.0);
  AssignCopy(track, music);
  CallScript(mvl_Script_sound_ps, self, other, r, {track, priority, loop});
}

void mvl_Object_o_hud_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_Draw_0");
  HudDraw(f, self, other);
  // Bars are drawn relative to view 0, 16 pixels in from its right edge and 32 down from its top.
  const double vx = BuiltinReal(self, bvar::view_xview, 0);
  const double vy = BuiltinReal(self, bvar::view_yview, 0);
  const double vw = BuiltinReal(self, bvar::view_wview, 0);
  struct Boss {
    int32_t object;
    int32_t sprite;
    double frames;
  };
  static constexpr Boss kBosses[] = {{obj::o_evil_entity_boss, spr::s_health_boss, 20},
                                     {obj::o_finalboss, spr::s_health_boss_big, 40}};
  int32_t line = 10;
  for (const Boss& b : kBosses) {
    f.Line(line++);
    if (!InstanceExists(self, other, b.object)) continue;
    Value hp, maxhp, bar;
    GetSlotOn(b.object, slot::hp, hp);
    GetSlotOn(b.object, slot::maxhp, maxhp);
    // The frame is hp / maxhp times the sprite's frames, truncated. For example, 7 of 30 hp on the
    // 20-frame bar gives 4.67, so frame 4; 1 of 30 gives 0.67, which is raised to frame 1.
    RValue_Divide(bar, hp, maxhp);
    Value scaled;
    RValue_MultiplyDouble(scaled, bar, b.frames);
    // A boss still alive never shows an empty bar.
    if (Greater(hp, 0) && Less(scaled, 1)) AssignReal(scaled, 1);
    DrawSprite(self, b.sprite, TruncToInt32(Real(scaled)), vx + vw - 16, vy + 32);
  }
}

// Key code 74 (J) drops a leaf 16 up and 16 left of the player when debug allows it.
void mvl_Object_o_hud_KeyPress_74(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_KeyPress_74");
  f.Line(1);
  if (!DebugWithPlayer(self, other)) return;
  f.Line(2);
  const double x = BuiltinRealOn(obj::o_player, bvar::x) - 16;
  const double y = BuiltinRealOn(obj::o_player, bvar::y) - 16;
  InstanceCreate(x, y, obj::o_leaf);
}

void mvl_Object_o_hud_KeyPress_72(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_KeyPress_72");
  f.Line(1);
  if (!DebugWithPlayer(self, other)) return;
  f.Line(2);
  const double x = BuiltinRealOn(obj::o_player, bvar::x) - 16;
  const double y = BuiltinRealOn(obj::o_player, bvar::y) - 16;
  // Key code 72 (H) makes a mushroom at the same offset and sets it to follow the player.
  AssignReal(Slot(self, slot::_ssh), InstanceCreate(x, y, obj::o_mushroom));
  f.Line(3);
  Value one(1.0);
  SetSlotOn(TruncToInt32(Real(Slot(self, slot::_ssh))), slot::follow_player, one);
}

void mvl_Object_o_hud_KeyPress_71(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_hud_KeyPress_71");
  f.Line(1);
  if (!DebugWithPlayer(self, other)) return;
  f.Line(2);
  RValue* sword = GlobalSlot(gslot::sword);
  // Key code 71 (G) flips the sword flag; any nonzero value becomes 0, and 0 becomes 1.
  AssignReal(sword, Equal(sword, 0) ? 1 : 0);
}
