// o_cashregister_note: the logbook note on the abandoned shop's counter.
// Read like a sign; the first reading by a hero without the lab key hands
// the key over: it floats up, the confirm key tells that he took it, and the
// global key becomes 1.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_cashregister_note_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_cashregister_note_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg),
               "SHOP LOG, LAST ENTRY.###"
               "No customers again today.#No customers all week.#Even Plodkins keep away.#"
               "The lab people left in a#hurry this morning. Their#boss left me the lab key.#"
               "Said someone brave might#need it someday. I left it#here, with this note.");
  f.Line(2);
  // reading goes 0, then 1 (note open), 2 (note closed), 3 (alarm), 4 (key taken), and back to 0.
  // A hero who already holds the key goes from 2 straight back to 0.
  AssignReal(Slot(self, slot::reading), 0);
  f.Line(3);
  AssignReal(Slot(self, slot::key), 0);
  // The key slot copies the global key at creation, so a hero who already has it never gets the
  // hand-over.
  AssignCopy(Slot(self, slot::key), GlobalSlot(gslot::key));
  f.Line(4);
  AssignString(Slot(self, slot::name), "");
}

void mvl_Object_o_cashregister_note_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_cashregister_note_Alarm_0");
  f.Line(1);
  // The alarm fires 2 steps after the key is made to float up. Setting reading to 3 opens the
  // confirm test in Step_0.
  AssignReal(Slot(self, slot::reading), 3);
}

void mvl_Object_o_cashregister_note_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_cashregister_note_Step_0");
  RValue* reading = Slot(self, slot::reading);
  f.Line(1);
  // reading is 1 only between the collision that opened the note and the first step after its box
  // closes.
  if (!TextBoxOpen(self, other) && Equal(reading, 1)) {
    AssignReal(reading, 2);
    if (InstanceExists(self, other, obj::o_player)) {
      f.Line(2);
      if (Equal(Slot(self, slot::key), 0)) {
        SetSlotRealOn(obj::o_player, slot::win, 3);
        SoundPs(self, other, snd::snd_specialitem, 0, 0);
        const double hx = BuiltinRealOn(obj::o_player, bvar::x), hy = BuiltinRealOn(obj::o_player, bvar::y);
        // The floating key appears 8 pixels left of and 16 pixels above the player's position.
        const int32_t item = InstanceCreate(hx - 8, hy - 16, obj::o_object_obtain);
        SetBuiltinRealOn(item, bvar::sprite_index, spr::s_key);
        SetBuiltinReal(self, bvar::alarm, 2, 0);
      } else {
        f.Line(3);
        SetSlotRealOn(obj::o_player, slot::win, 0);
        AssignReal(reading, 0);
      }
    }
  }
  f.Line(4);
  // Every test must hold: the key object exists, key_A was pressed, reading is 3, the key's vspeed
  // is exactly 0 (a plain ==, not Equal), and the special-item sound has ended.
  if (InstanceExists(self, other, obj::o_object_obtain) && KeyPressed(self, other, gslot::key_A) &&
      Equal(reading, 3) && BuiltinRealOn(obj::o_object_obtain, bvar::vspeed) == 0 &&
      !SoundPlaying(self, other, snd::snd_specialitem)) {
    f.Line(5);
    OpenTextBox("A key is taped to the back of the note.#Grubble takes it.");
    f.Line(6);
    AssignReal(GlobalSlot(gslot::key), 1);
    AssignReal(reading, 4);
    // Setting the slot to 1 as well sends any later reading of the note in this room to the no-key
    // branch.
    AssignReal(Slot(self, slot::key), 1);
    f.Line(7);
    KeyClear(self, other, gslot::key_A);
    f.Line(8);
    Value r(0.0), ev(0.0);
    // User event 0 runs on every o_object_obtain instance.
    for (WithLoop w(&self, &other, obj::o_object_obtain); w.Next();) Call(self, other, r, bfn::event_user, {ev});
  }
  f.Line(9);
  // Once the thank-you box closes, reading returns to 0 and the note can be read again.
  if (!TextBoxOpen(self, other) && Equal(reading, 4)) AssignReal(reading, 0);
}

void mvl_Object_o_cashregister_note_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_cashregister_note_Collision_0");
  f.Line(1);
  // Only a touch that ReadTrigger accepts opens the note. The box id is kept in txt.
  if (!ReadTrigger(self, other, slot::reading)) return;
  f.Line(2);
  HoldHero(other);
  f.Line(3);
  const int32_t box = OpenTextBox(Slot(self, slot::msg), Slot(self, slot::name));
  AssignReal(Slot(self, slot::txt), box);
  f.Line(4);
  AssignReal(Slot(self, slot::reading), 1);
}
