// o_textmessage: the speech box. Wraps its text to the box, types each page
// of up to three lines with a voice blip, waits on a finished page with a
// bobbing arrow for the confirm key, and closes after the last page; holding
// the second key for 30 steps closes it at once. The player is held while
// it is open.
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// The player is held and let go by the box, except in the long dialogue
// scene, which steers the player itself. An enemy that walked into him
// while he read does not hurt him until the two have parted (the player's
// damage event).
bool BoxHoldsPlayer(CInstance* self, CInstance* other) {
  return InstanceExists(self, other, obj::o_player) && !InstanceExists(self, other, obj::o_special_cutscene);
}

void ReleasePlayer(CInstance* self, CInstance* other) {
  if (!BoxHoldsPlayer(self, other)) return;
  Value zero(0.0);
  SetSlotOn(obj::o_player, slot::win, zero);
}

}  // namespace

void mvl_Object_o_textmessage_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::showing), 0);
  AssignReal(Slot(self, slot::xoffset), 101);
  AssignReal(Slot(self, slot::yoffset), 32);
  AssignReal(Slot(self, slot::done), 0);
  AssignReal(Slot(self, slot::skip), 0);
  AssignReal(Slot(self, slot::text_speed), 0.5);
  AssignString(Slot(self, slot::varmsg), "Nothing is written here.#Somebody forgot to give#me my lines.");
  AssignString(Slot(self, slot::name), "");
  AssignString(Slot(self, slot::line_break), "]");
  f.Line(2);
  if (BoxHoldsPlayer(self, other)) {
    Value lock(-1.0), zero(0.0);
    SetSlotOn(obj::o_player, slot::win, lock);
    SetSlotOn(obj::o_player, slot::float_, zero);
  }
  f.Line(3);
  SetBuiltinReal(self, bvar::alarm, 1, 0);
}

void mvl_Object_o_textmessage_Alarm_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Alarm_2");
  f.Line(1);
  if (!Equal(Slot(self, slot::skip), 1) || !KeyboardCheck(TruncToInt32(Real(GlobalSlot(gslot::key_B))))) return;
  f.Line(2);
  KeyClear(self, other, gslot::key_A);
  KeyClear(self, other, gslot::key_B);
  f.Line(3);
  ReleasePlayer(self, other);
  f.Line(4);
  SoundPs(self, other, snd::snd_message_skip, 0, 0);
  f.Line(5);
  InstanceDestroy(self, other);
}

void mvl_Object_o_textmessage_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Alarm_1");
  if (!TextBlip(f, self, other)) return;
  f.Line(3);
  // The blip period follows the typing speed; another speed blips once a page.
  RValue* speed = Slot(self, slot::text_speed);
  if (Equal(speed, 0.5))
    SetBuiltinReal(self, bvar::alarm, 6, 1);
  else if (Equal(speed, 0.1))
    SetBuiltinReal(self, bvar::alarm, 10, 1);
  else if (Equal(speed, 0.2))
    SetBuiltinReal(self, bvar::alarm, 8, 1);
}

void mvl_Object_o_textmessage_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Alarm_0");
  TextLayout(f, self, other);
}

void mvl_Object_o_textmessage_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Step_0");
  f.Line(1);
  if (KeyPressed(self, other, gslot::key_A) && Equal(Slot(self, slot::showing), 1) && TextConfirm(f, self, other)) {
    // The last page confirmed: the box closes.
    f.Line(5);
    KeyClear(self, other, gslot::key_A);
    ReleasePlayer(self, other);
    InstanceDestroy(self, other);
  }
  f.Line(6);
  RValue* skip = Slot(self, slot::skip);
  if (KeyPressed(self, other, gslot::key_B) && Equal(skip, 0)) {
    AssignReal(skip, 1);
    SoundPs(self, other, snd::snd_select, 0, 0);
    SetBuiltinReal(self, bvar::alarm, 30, 2);
  }
  f.Line(7);
  if (Equal(skip, 1) && KeyReleased(self, other, gslot::key_B)) {
    AssignReal(skip, 0);
    SetBuiltinReal(self, bvar::alarm, 0, 2);
  }
}

void mvl_Object_o_textmessage_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Other_10");
  TextPageCut(f, self, other);
}

namespace {

// The name plate's sprite: its width, and the plain columns between its
// rounded ends, which repeat to widen it.
constexpr double kPlateWidth = 128, kPlateHeight = 24, kPlateEnd = 4;
// The name stands this far inside the plate's left edge, and as far from
// its right one.
constexpr double kPlateMargin = 8;

// The plate's width for a name: the sprite's own, or wider for a name that
// would run past its right end.
double PlateWidth(CInstance* self, CInstance* other) {
  Value width(0.0);
  Call(self, other, width, bfn::string_width, {Slot(self, slot::name)});
  return std::max(kPlateWidth, std::ceil(Real(width)) + 2 * kPlateMargin);
}

// The plate with its top-left corner at (left, top): the sprite as it is,
// or for a wider plate its two halves at the ends and its plain middle
// columns repeated between them.
void DrawPlate(CInstance* self, double left, double top, double width) {
  const double half = kPlateWidth / 2;
  DrawSpritePart(self, spr::s_namebox, 0, 0, 0, half, kPlateHeight, left, top);
  const double plain = kPlateWidth - 2 * kPlateEnd;
  for (double at = half; at < width - half; at += plain)
    DrawSpritePart(self, spr::s_namebox, 0, kPlateEnd, 0, std::min(plain, width - half - at), kPlateHeight, left + at,
                   top);
  DrawSpritePart(self, spr::s_namebox, 0, half, 0, half, kPlateHeight, left + width - half, top);
}

}  // namespace

void mvl_Object_o_textmessage_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_textmessage_Draw_0");
  const double vx = BuiltinReal(self, bvar::view_xview, 0);
  const double vy = BuiltinReal(self, bvar::view_yview, 0);
  const int32_t white = 16777215;
  Value r(0.0);
  f.Line(1);
  DrawSetFont(TruncToInt32(Real(GlobalSlot(gslot::messagefont))));
  DrawSetColour(white);
  f.Line(2);
  Value empty;
  AssignString(empty, "");
  const bool named = Compare(Slot(self, slot::name), empty) != 0;
  const double plate = named ? PlateWidth(self, other) : kPlateWidth;
  if (named) {
    AssignReal(Slot(self, slot::yoffset), 50);
    const double x = vx + Real(Slot(self, slot::xoffset)), y = vy + Real(Slot(self, slot::yoffset));
    // The sprite's origin is (4, 4).
    if (plate > kPlateWidth)
      DrawPlate(self, x - 4, y - 28, plate);
    else
      DrawSprite(self, spr::s_namebox, 0, x, y - 24);
    DrawSetColour(white);
    Value tx(x + 4), ty(y - 21);
    Call(self, other, r, bfn::draw_text, {tx, ty, Slot(self, slot::name)});
  }
  const double x = vx + Real(Slot(self, slot::xoffset)), y = vy + Real(Slot(self, slot::yoffset));
  f.Line(3);
  RValue* done = Slot(self, slot::done);
  DrawSpriteExt(self, spr::s_textbox, TruncToInt32(Real(done)), x, y, 1, 1, 0, white, 1);
  f.Line(4);
  if (Equal(Slot(self, slot::showing), 1)) {
    // Typing, then the prompt arrow's bob on a finished page.
    RValue* a = Slot(self, slot::a);
    if (Greater(a, TextLength(self, other))) {
      SlotAdd(done, 0.1);
      if (Less(done, 1) || Greater(done, 4)) AssignReal(done, 1);
    } else {
      SlotAdd(a, Real(Slot(self, slot::text_speed)));
      AssignReal(done, 0);
    }
    f.Line(5);
    DrawSetColour(white);
    Value tx(x + 4), ty(y + 4), one(1.0), shown(0.0);
    Call(self, other, shown, bfn::string_copy, {Slot(self, slot::text), one, a});
    Call(self, other, r, bfn::draw_text, {tx, ty, shown});
  }
  f.Line(6);
  if (NotEqual(Slot(self, slot::skip), 0)) {
    // The hold-to-skip bar: a dark track and an amber bar that shrinks,
    // right of a plate however wide.
    const double bx = x + (named ? std::max(160.0, plate + 32) : 112), by = y - 4;
    const double left = BuiltinReal(self, bvar::alarm, 2);
    DrawSetColour(0x444444);
    DrawRectangle(bx - 30, by - 4, bx + 30, by - 8, false);
    DrawSetColour(0x00CCFF);
    DrawRectangle(bx - 30, by - 4, bx - 30 + 2 * left, by - 8, false);
    DrawSetColour(white);
  }
}
