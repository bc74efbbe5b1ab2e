// o_intromessage: a full-screen text card. The text is typed and paged like
// the speech box, centred on the room, and after its last page the card
// hands over to the wipe in its background colour.
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_intromessage_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Create_0");
  f.Line(1);
  // Draw reads the slots text and a, not varmsg, and this file never assigns text or a, so they
  // must hold values before showing becomes 1.
  AssignString(Slot(self, slot::varmsg), "Chapter Nought: The Missing Script#(It was here a moment ago.)");
  AssignReal(Slot(self, slot::bgcolor), 16777215);
  AssignReal(Slot(self, slot::mycolor), 0);
  AssignReal(Slot(self, slot::showing), 0);
  AssignReal(Slot(self, slot::done), 0);
  f.Line(2);
  // While the card is up, the player's win slot is set to -1. Step sets it back to 0 once the last
  // page is confirmed, and both writes are skipped when no player exists.
  if (InstanceExists(self, other, obj::o_player)) {
    Value lock(-1.0);
    SetSlotOn(obj::o_player, slot::win, lock);
  }
  f.Line(3);
  // Alarm 0 fires one step later and runs the layout.
  SetBuiltinReal(self, bvar::alarm, 1, 0);
}

void mvl_Object_o_intromessage_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Alarm_1");
  // Alarm 1 rearms itself every 6 steps only while TextBlip returns true.
  if (!TextBlip(f, self, other)) return;
  f.Line(3);
  SetBuiltinReal(self, bvar::alarm, 6, 1);
}

void mvl_Object_o_intromessage_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Alarm_0");
  TextLayout(f, self, other);
}

void mvl_Object_o_intromessage_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Step_0");
  f.Line(1);
  // Because of short-circuit order, TextConfirm is only reached on an A press while the card is
  // showing.
  if (!KeyPressed(self, other, gslot::key_A) || !Equal(Slot(self, slot::showing), 1) || !TextConfirm(f, self, other))
    return;
  // The last page confirmed: the wipe takes over, once.
  f.Line(5);
  RValue* done = Slot(self, slot::done);
  // done stops a second confirm from spawning another wipe.
  if (!Equal(done, 0)) return;
  KeyClear(self, other, gslot::key_A);
  f.Line(6);
  if (InstanceExists(self, other, obj::o_player)) {
    Value zero(0.0);
    SetSlotOn(obj::o_player, slot::win, zero);
  }
  f.Line(7);
  AssignReal(done, 1);
  f.Line(8);
  const int32_t wipe = InstanceCreate(0, 0, obj::o_nextroom);
  SetSlotOn(wipe, slot::color, Slot(self, slot::bgcolor));
}

void mvl_Object_o_intromessage_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Other_10");
  TextPageCut(f, self, other);
}

void mvl_Object_o_intromessage_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_intromessage_Draw_0");
  f.Line(1);
  if (!Equal(Slot(self, slot::showing), 1)) return;
  RValue* a = Slot(self, slot::a);
  // a grows by half a character each draw until it passes the text length, so 10 characters show
  // after 20 draws.
  if (!Greater(a, TextLength(self, other))) AddReal(a, 0.5);
  f.Line(2);
  DrawSetFont(TruncToInt32(Real(GlobalSlot(gslot::messagefont))));
  DrawSetColour(Colour(Slot(self, slot::mycolor)));
  f.Line(3);
  DrawSetHAlign(1);
  DrawSetVAlign(1);
  f.Line(4);
  Value r(0.0), x(BuiltinReal(self, bvar::room_width) * 0.5), y(BuiltinReal(self, bvar::room_height) * 0.5),
      one(1.0), shown(0.0);
  // Copying from position 1 for a characters gives the typed-out prefix, drawn centred on the
  // room.
  Call(self, other, shown, bfn::string_copy, {Slot(self, slot::text), one, a});
  Call(self, other, r, bfn::draw_text, {x, y, shown});
  f.Line(5);
  DrawSetColour(16777215);
  DrawSetHAlign(0);
  DrawSetVAlign(0);
}
