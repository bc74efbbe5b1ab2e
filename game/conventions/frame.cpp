/*
 * Wraps the keyboard, sound and event built-ins that the frame objects use, each called with a
 * zeroed result Value, and holds their shared step and draw code. The blinds keep band heights in
 * `blind` and flags in `used`. BlindsCreate sets them up, BlindsStep grows them while `out` is 0
 * and shrinks them after, and BlindsDraw reads the same arrays. The text box runs TextLayout,
 * whose user event 0 (TextPageCut) puts the first page in `text` and the rest in `new_text`;
 * TextConfirm and TextBlip then test `a` against the page length. Routines taking a Frame mark
 * each step on it with f.Line before doing it.
 */
#include "game/conventions/frame.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

namespace game {

// ---- small readers ----

int32_t Colour(RValue* v) { return int32_t(uint32_t(TruncToInt64(Real(v)))); }

// The sum is built in a separate Value by RValue_AddDouble and then moved into v, rather than
// added in place.
void AddReal(RValue* v, double d) {
  Value sum;
  RValue_AddDouble(sum, v, d);
  AssignMove(v, sum);
}

// ---- keys and sounds ----

bool KeyPressed(CInstance* self, CInstance* other, int32_t keyGlobal) {
  // The key code is read from the global on each call, so a rebound key takes effect at once;
  // Truth reads the built-in's answer from r.
  Value r(0.0);
  Call(self, other, r, bfn::keyboard_check_pressed, {GlobalSlot(keyGlobal)});
  return Truth(r);
}

bool KeyReleased(CInstance* self, CInstance* other, int32_t keyGlobal) {
  Value r(0.0);
  Call(self, other, r, bfn::keyboard_check_released, {GlobalSlot(keyGlobal)});
  return Truth(r);
}

void KeyClear(CInstance* self, CInstance* other, int32_t keyGlobal) {
  Value r(0.0);
  Call(self, other, r, bfn::keyboard_clear, {GlobalSlot(keyGlobal)});
}

void SoundPs(CInstance* self, CInstance* other, double sound, double loop) {
  Value r(0.0), s(sound), priority(0.0), l(loop);
  CallScript(mvl_Script_sound_ps, self, other, r, {s, priority, l});
}

void UserEvent(CInstance* self, CInstance* other, double n) {
  Value r(0.0), which(n);
  Call(self, other, r, bfn::event_user, {which});
}

// The sound is copied into an owned Value for the argument list; a time of 0 applies the gain at
// once.
void SoundGain(CInstance* self, CInstance* other, const RValue* sound, double gain) {
  Value r(0.0), s, g(gain), time(0.0);
  AssignCopy(s, sound);
  Call(self, other, r, bfn::audio_sound_gain, {s, g, time});
}

bool SoundPlaying(CInstance* self, CInstance* other, const RValue* sound) {
  Value r(0.0), s;
  AssignCopy(s, sound);
  Call(self, other, r, bfn::audio_is_playing, {s});
  return Truth(r);
}

// ---- two-entry menus ----

void MenuEndStep(CInstance* self) {
  SetBuiltinReal(self, bvar::image_speed, 0.1);
  // The selected entry's first frame is option * 2, so option 1 uses frames 2 and 3. When
  // image_speed 0.1 carries image_index to 4, or it sits below 2, it is put back to 2.
  Value first;
  RValue_MultiplyDouble(first, Slot(self, slot::option), 2);
  Value index;
  GetBuiltin(self, bvar::image_index, index);
  const double from = Real(first);
  if (Less(index, from) || GreaterEqual(index, from + 2)) SetBuiltin(self, bvar::image_index, first);
}

void MenuToggle(RValue* option) {
  // Truncates before testing, so 1.7 counts as 1 and becomes exactly 0, while 2 or -1 are left as
  // they are.
  const int32_t entry = TruncToInt32(Real(option));
  if (entry == 0)
    AssignReal(option, 1);
  else if (entry == 1)
    AssignReal(option, 0);
}

// ---- blinds ----

// i <= v with the epsilon, for a loop counter against a variable.
static bool AtMost(double i, RValue* v) { return i - Real(v) <= g_CompareEpsilon; }

void BlindsCreate(Frame& f, CInstance* self) {
  f.Line(1);
  // The loop below runs i from 0 through total_blinds inclusive, so 24 gives 25 bands, indices 0
  // to 24, all at height 0 and unused.
  AssignReal(Slot(self, slot::total_blinds), 24);
  f.Line(2);
  for (double i = 0; AtMost(i, Slot(self, slot::total_blinds)); ++i) {
    AssignReal(ElementForWrite(Slot(self, slot::blind), TruncToInt32(i)), 0);
    AssignReal(ElementForWrite(Slot(self, slot::used), TruncToInt32(i)), 0);
  }
  f.Line(3);
  // out 0 is the closing phase; step and step2 count the bands in play while closing and while
  // opening, one band to begin with.
  AssignReal(Slot(self, slot::out), 0);
  AssignReal(Slot(self, slot::step), 1);
  AssignReal(Slot(self, slot::step2), 1);
  f.Line(4);
  // A very low depth draws the blinds after instances of greater depth, so they cover the room.
  SetBuiltinReal(self, bvar::depth, -1000000000);
}

void BlindsStep(Frame& f, CInstance* self, CInstance* other) {
  RValue* blind = Slot(self, slot::blind);
  RValue* used = Slot(self, slot::used);
  RValue* total = Slot(self, slot::total_blinds);
  if (Equal(Slot(self, slot::out), 0)) {
    // Closing: each band grows to 10 pixels; a band of 2 starts the next.
    f.Line(1);
    RValue* step = Slot(self, slot::step);
    const double s = Real(step);
    // The bound s is step as read before the loop, and it is inclusive, so bands 0 through step
    // grow this pass. The test below reads step afresh and can advance it twice in one pass.
    // Traced from step 1: pass one leaves bands 0 and 1 at 1. Pass two raises both to 2; band 0
    // moves step to 2, then band 1, now at index step - 1, moves it to 3.
    for (double i = 0; i - s <= g_CompareEpsilon; ++i) {
      f.Line(2);
      if (Less(Element(blind, TruncToInt32(i)), 10)) AddReal(ElementForWrite(blind, TruncToInt32(i)), 1);
      f.Line(3);
      if (GreaterEqual(Element(blind, TruncToInt32(i)), 2) && std::fabs(i - (Real(step) - 1)) <= g_CompareEpsilon &&
          Equal(Element(used, TruncToInt32(i)), 0) && Compare(step, total) < 0) {
        AssignReal(ElementForWrite(used, TruncToInt32(i)), 1);
        AddReal(step, 1);
      }
    }
    f.Line(4);
    // Closing ends only when step has reached total and the band at index total is full; user
    // event 0 then runs once and out turns to 1.
    if (Compare(step, total) >= 0 && GreaterEqual(Element(blind, TruncToInt32(Real(total))), 10)) {
      UserEvent(self, other, 0);
      AssignReal(Slot(self, slot::out), 1);
    }
  } else {
    // Opening: each band shrinks; a band down to 8 lets the next one go.
    f.Line(5);
    RValue* step2 = Slot(self, slot::step2);
    const double s = Real(step2);
    // Opening mirrors closing. A band at index step2 - 1 that is down to 8 and still marked used
    // from closing clears its mark and advances step2, so the bands open in order from the top.
    for (double i = 0; i - s <= g_CompareEpsilon; ++i) {
      f.Line(6);
      if (Greater(Element(blind, TruncToInt32(i)), 0)) AddReal(ElementForWrite(blind, TruncToInt32(i)), -1);
      f.Line(7);
      if (LessEqual(Element(blind, TruncToInt32(i)), 8) && std::fabs(i - (Real(step2) - 1)) <= g_CompareEpsilon &&
          NotEqual(Element(used, TruncToInt32(i)), 0)) {
        AssignReal(ElementForWrite(used, TruncToInt32(i)), 0);
        AddReal(step2, 1);
      }
    }
    f.Line(8);
    // The object destroys itself once step2 has reached total and band 0 is empty.
    if (Compare(step2, total) >= 0 && LessEqual(Element(blind, 0), 0)) InstanceDestroy(self, other);
  }
}

void BlindsDraw(Frame& f, CInstance* self) {
  const double vx = BuiltinReal(self, bvar::view_xview, 0);
  const double vy = BuiltinReal(self, bvar::view_yview, 0);
  const double vw = BuiltinReal(self, bvar::view_wview, 0);
  RValue* blind = Slot(self, slot::blind);
  const bool closing = Equal(Slot(self, slot::out), 0);
  f.Line(closing ? 1 : 2);
  // Only bands 0 to step - 1 are drawn, in rows 10 pixels apart, so 24 rows span 240 pixels; each
  // rectangle reaches 2 pixels past both sides of the view.
  for (double i = 0; Greater(Slot(self, slot::step), i); ++i) {
    DrawSetColour(0);
    const double b = Real(Element(blind, TruncToInt32(i)));
    if (closing) {
      // Each band grows down from the top of its row; the first one also
      // covers the two pixels above the view.
      if (i == 0)
        DrawRectangle(vx - 2, vy - 2, vx + vw + 2, vy + b, false);
      else
        DrawRectangle(vx - 2, vy + 10 * i, vx + vw + 2, vy + 10 * i + b, false);
    } else if (b > g_CompareEpsilon) {
      // Opening, each band shrinks toward the bottom of its row.
      DrawRectangle(vx - 2, vy + 10 * i + 10 - b, vx + vw + 2, vy + 10 * (i + 1), false);
    }
    // The colour goes back to white after each band, so drawing that follows is not left black.
    DrawSetColour(16777215);
  }
}

// ---- HUD ----

void HudFade(Frame& f, CInstance* self, int32_t line) {
  // line is the caller's step number. At 0.05 a step, a full fade from 1 to 0 takes 20 steps, and
  // the clamps undo any overshoot from the repeated additions.
  f.Line(line);
  RValue* alpha = Slot(self, slot::special_alpha);
  if (Greater(Slot(self, slot::special_fade), 0)) {
    if (Greater(alpha, 0)) AddReal(alpha, -0.05);
    if (Less(alpha, 0)) AssignReal(alpha, 0);
  } else {
    if (Less(alpha, 1)) AddReal(alpha, 0.05);
    if (Greater(alpha, 1)) AssignReal(alpha, 1);
  }
}

namespace {

void DrawNumHud(CInstance* self, CInstance* other, double x, double y, double digits, const RValue* number,
                const RValue* alpha) {
  // The number and alpha are copied into owned Values; the digits are drawn white at the given
  // alpha.
  Value r(0.0), vx(x), vy(y), d(digits), n, white(16777215), a;
  AssignCopy(n, number);
  AssignCopy(a, alpha);
  CallScript(mvl_Script_draw_num_hud, self, other, r, {vx, vy, d, n, white, a});
}

}  // namespace

void HudDraw(Frame& f, CInstance* self, CInstance* other) {
  const double vx = BuiltinReal(self, bvar::view_xview, 0);
  const double vy = BuiltinReal(self, bvar::view_yview, 0);
  const double vh = BuiltinReal(self, bvar::view_hview, 0);
  f.Line(1);
  DrawSetAlpha(Real(Slot(self, slot::special_alpha)));
  f.Line(2);
  Value h(0.0);
  // Health comes from o_player, else o_player_pipe, else the global hp, so the hearts still show
  // when neither instance exists.
  if (InstanceExists(self, other, obj::o_player))
    GetSlotOn(obj::o_player, slot::hp, h);
  else if (InstanceExists(self, other, obj::o_player_pipe))
    GetSlotOn(obj::o_player_pipe, slot::hp, h);
  else
    AssignCopy(h, GlobalSlot(gslot::hp));
  f.Line(3);
  // Of the five heart slots, one is drawn for each i below h: an h of 3 draws hearts at vx + 8, 24
  // and 40.
  for (int32_t i = 0; i <= 4; ++i) {
    Value at{double(i)};
    if (Compare(at, h) < 0) DrawSprite(self, spr::s_health_alt, 0, vx + 8 + 16 * i, vy + 8);
  }
  f.Line(4);
  // Health above five adds a plus sign and the excess as one digit, so an h of 7 shows +2.
  if (Greater(h, 5)) {
    DrawSprite(self, spr::s_plus, 0, vx + 88, vy + 8);
    Value extra;
    RValue_SubtractDouble(extra, h, 5);
    DrawNumHud(self, other, vx + 100, vy + 8, 1, extra, Slot(self, slot::special_alpha));
  }
  f.Line(5);
  // The player's rounded position is kept in last_x and last_y, so the read prompt below stays at
  // the last place seen once o_player is gone.
  if (InstanceExists(self, other, obj::o_player)) {
    Value px, py, rx(0.0), ry(0.0);
    GetBuiltinOn(obj::o_player, bvar::x, px);
    Call(self, other, rx, bfn::round, {px});
    AssignMove(Slot(self, slot::last_x), rx);
    GetBuiltinOn(obj::o_player, bvar::y, py);
    Call(self, other, ry, bfn::round, {py});
    AssignMove(Slot(self, slot::last_y), ry);
  }
  f.Line(6);
  RValue* canread = Slot(self, slot::canread);
  // canread both switches the prompt on and sets its scale; the prompt is drawn 16 pixels above
  // the stored position.
  if (Greater(canread, 0)) {
    const double scale = Real(canread);
    DrawSpriteExt(self, spr::s_actionup, 0, Real(Slot(self, slot::last_x)), Real(Slot(self, slot::last_y)) - 16,
                  scale, scale, 0, 16777215, 1);
  }
  f.Line(7);
  DrawSprite(self, spr::s_coin_hud, TruncToInt32(Real(Slot(self, slot::hud_ani))), vx + 8, vy + vh - 24);
  f.Line(8);
  DrawNumHud(self, other, vx + 40, vy + vh - 20, 2, GlobalSlot(gslot::coins), Slot(self, slot::special_alpha));
  f.Line(9);
  // Alpha is set back to 1 so that drawing after the HUD is not faded.
  DrawSetAlpha(1);
}

// ---- text pages ----

double TextLength(CInstance* self, CInstance* other) {
  Value n(0.0);
  Call(self, other, n, bfn::string_length, {Slot(self, slot::text)});
  return Real(n);
}

void TextLayout(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // The message font is set first because string_make_width measures with the current font; 231 is
  // the wrap width passed to it.
  DrawSetFont(TruncToInt32(Real(GlobalSlot(gslot::messagefont))));
  f.Line(2);
  Value wrapped(0.0), width(231.0);
  CallScript(mvl_Script_string_make_width, self, other, wrapped, {Slot(self, slot::varmsg), width});
  AssignMove(Slot(self, slot::text), wrapped);
  f.Line(3);
  // new_text is emptied before user event 0, so the page cut starts with no text left over from an
  // earlier message.
  AssignString(Slot(self, slot::new_text), "");
  f.Line(4);
  UserEvent(self, other, 0);
  f.Line(5);
  AssignReal(Slot(self, slot::showing), 1);
}

void TextPageCut(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  DrawSetFont(TruncToInt32(Real(GlobalSlot(gslot::messagefont))));
  f.Line(2);
  const double length = TextLength(self, other);
  // Each pass measures the first i + 1 characters (at most the whole text) and, the first time
  // they are taller than 36, cuts after character i. If the 50-character start is the first too
  // tall, i is 49: text keeps characters 1 to 49 and new_text gets character 50 on. When no start
  // is too tall, text and new_text stay as they are.
  for (double i = 1; i <= length; ++i) {
    f.Line(3);
    Value one(1.0), count(std::min(i + 1, length)), part(0.0), height(0.0);
    Call(self, other, part, bfn::string_copy, {Slot(self, slot::text), one, count});
    Call(self, other, height, bfn::string_height, {part});
    if (Greater(height, 36)) {
      f.Line(4);
      Value from(i + 1), rest(length - i), next(0.0), page(0.0), upto(i);
      Call(self, other, next, bfn::string_copy, {Slot(self, slot::text), from, rest});
      AssignMove(Slot(self, slot::new_text), next);
      Call(self, other, page, bfn::string_copy, {Slot(self, slot::text), one, upto});
      AssignMove(Slot(self, slot::text), page);
      break;
    }
  }
  f.Line(5);
  // a restarts at 0 for the new page, and alarm 1 fires on the next step.
  AssignReal(Slot(self, slot::a), 0);
  SetBuiltinReal(self, bvar::alarm, 1, 1);
}

bool TextConfirm(Frame& f, CInstance* self, CInstance* other) {
  const double length = TextLength(self, other);
  RValue* a = Slot(self, slot::a);
  // An a above the length means the page is fully typed.
  if (Greater(a, length)) {
    f.Line(2);
    SoundPs(self, other, snd::snd_message_confirm);
    Value empty;
    AssignString(empty, "");
    // A leftover remainder becomes the page and is cut again by user event 0. new_text is emptied
    // after the copy, not before, or the remainder would be lost.
    if (Compare(Slot(self, slot::new_text), empty) != 0) {
      f.Line(3);
      AssignCopy(Slot(self, slot::text), Slot(self, slot::new_text));
      AssignString(Slot(self, slot::new_text), "");
      UserEvent(self, other, 0);
      return false;
    }
    return true;
  }
  f.Line(4);
  // The page is still typing: the confirm key's state is cleared and a jumps past the length, so
  // the page shows whole and the next press takes the finished branch.
  KeyClear(self, other, gslot::key_A);
  AssignReal(a, length + 1);
  return false;
}

bool TextBlip(Frame& f, CInstance* self, CInstance* other) {
  f.Line(1);
  // No blip sounds while the box is not shown, or once a has passed the page length.
  if (!Equal(Slot(self, slot::showing), 1) || Greater(Slot(self, slot::a), TextLength(self, other))) return false;
  f.Line(2);
  SoundPs(self, other, snd::snd_message_text);
  return true;
}

}  // namespace game
