// rm_town_past: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Plays the past-town music and registers a checkpoint with self.
void mvl_Room_rm_town_past_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_town_past_Create");
  f.Line(1);
  RoomMusic(snd::mus_town_past);
  f.Line(2);
  RoomCheckpoint(self);
}

void mvl_RoomCC_rm_town_past_690_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_690_Create");
  f.Line(1);
  // bg_p cell 1 gets 0.95 and cell 2 gets 0.7. Cells 0, 3 and 4 are not written.
  SetCell(self, slot::bg_p, 1, 0.95);
  f.Line(2);
  SetCell(self, slot::bg_p, 2, 0.7);
}

void mvl_RoomCC_rm_town_past_691_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_691_Create");
  f.Line(1);
  SetText(self,
      "WELCOME TO MOSSWICK#Pop: 64#The sweetest town around!");
}

void mvl_RoomCC_rm_town_past_692_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_692_Create");
  f.Line(1);
  AssignReal(Slot(self, slot::myroom), room::rm_shop_past);
  // Door into rm_shop_past, whose door 948 points back here. As with rm_town1's door, no warp slot
  // is written.
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_door_a);
}

void mvl_RoomCC_rm_town_past_693_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_693_Create");
  f.Line(1);
  SetText(self,
      "MOSSWICK SHOP#Today's special: ice-cream!");
}

void mvl_RoomCC_rm_town_past_694_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_town_past_694_Create");
  f.Line(1);
  // The only instance here that forwards other. It hands both instances to StopAllMusic during
  // creation.
  StopAllMusic(self, other);
}

void mvl_RoomCC_rm_town_past_695_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_695_Create");
  f.Line(1);
  SetText(self,
      "The lab needs volunteers!#Apply inside.");
}

void mvl_RoomCC_rm_town_past_696_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_696_Create");
  f.Line(1);
  SetText(self,
      "FENCE PAINTING#-----#Any colour you like.#"
      "As long as it is brown.#Call 555-0123 today!");
}

void mvl_RoomCC_rm_town_past_697_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_town_past_697_Create");
  f.Line(1);
  // The sprite and text are written first in every case. After that, DestroyUnlessZero is given
  // the brightwispkill global.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp);
  f.Line(2);
  SetText(self,
      "Psst. Want some car parts?#Barely used.##"
      "Don't ask where from.",
      "Brightwisp");
  f.Line(3);
  DestroyUnlessZero(self, other, gslot::brightwispkill);
}

void mvl_RoomCC_rm_town_past_698_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_698_Create");
  f.Line(1);
  SetText(self,
      "Want your fence painted,#mister? I do good work.##"
      "Sorry, I do not mean to#beg. Money is tight lately.");
  f.Line(2);
  // The sprite, frame and name are set after the message. Frame 0 of s_citizen is used here, while
  // 699 uses 1 and 704 uses 3.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_index, 0);
  f.Line(4);
  AssignString(Slot(self, slot::name), "Skinny Grubble");
}

void mvl_RoomCC_rm_town_past_699_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_699_Create");
  f.Line(1);
  SetText(self,
      "I keep my beer in barrels#down in the cellar.##"
      "A lot of barrels. The house#has started to lean a bit.##"
      "I am sure it is fine.");
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(3);
  SetBuiltinReal(self, bvar::image_index, 1);
  f.Line(4);
  AssignString(Slot(self, slot::name), "Fat Grubble");
}

void mvl_RoomCC_rm_town_past_700_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_700_Create");
  f.Line(1);
  SetText(self,
      "I met someone nice on a#dating site.##"
      "She needed coins for a bus.#Then she needed more coins.##"
      "Now I have no coins.#And no date.",
      "Grey Grubble");
}

void mvl_RoomCC_rm_town_past_701_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_701_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_vireel);
  f.Line(2);
  // Frame 1 of s_vireel, mirrored with _xscale -1 and noflip 1, the same pair that rm_shop_past's
  // 950 uses.
  SetBuiltinReal(self, bvar::image_index, 1);
  f.Line(3);
  SetText(self,
      "Seen the fortress levels?#Those things going round...##"
      "Radioactive, every one!#Who would build a fortress#like that?");
  f.Line(4);
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(5);
  AssignReal(Slot(self, slot::noflip), 1);
  f.Line(6);
  AssignString(Slot(self, slot::name), "Blue Vireel");
}

void mvl_RoomCC_rm_town_past_702_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_702_Create");
  f.Line(1);
  // No image_index is set, so this vireel keeps whatever frame it already has.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_vireel);
  f.Line(2);
  SetText(self,
      "My neighbour is sweet as#pie. Until his third mug.##"
      "Then he wants to#fight the moon.",
      "Green Vireel");
}

void mvl_RoomCC_rm_town_past_703_Create(CInstance* self, CInstance* other) {
  Frame f("mvl_RoomCC_rm_town_past_703_Create");
  f.Line(1);
  // The barrier is made visible explicitly, then handed to DestroyUnlessZero with the icecream
  // global. The guard in 704 tests that same global.
  SetBuiltinReal(self, bvar::sprite_index, spr::s_barrier);
  f.Line(2);
  SetBuiltinReal(self, bvar::visible, 1);
  f.Line(3);
  DestroyUnlessZero(self, other, gslot::icecream);
}

void mvl_RoomCC_rm_town_past_704_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_704_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_index, 3);
  f.Line(3);
  // The message is chosen once, as this code runs. With the icecream global at 0 the guard gets
  // the long refusal, and any other value gets the short pass line. Later changes to the global
  // are not read here.
  if (Equal(GlobalSlot(gslot::icecream), 0)) {
    AssignString(Slot(self, slot::msg),
        "Halt! No volunteers get#past until the lab opens.##"
        "It opens in a few minutes.#Rules are rules.##"
        "......###"
        "You know what? Get an#ice-cream while you wait.");
  } else {
    AssignString(Slot(self, slot::msg), "You may proceed!");
  }
  f.Line(4);
  AssignString(Slot(self, slot::name), "Security Grubble");
}

void mvl_RoomCC_rm_town_past_705_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_town_past_705_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_citizen);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_index, 5);
  f.Line(3);
  // _xscale is -1 here without noflip, unlike 701 and rm_shop_past's 950, which set both.
  AssignReal(Slot(self, slot::_xscale), -1);
  f.Line(4);
  SetText(self,
      "Oh! You came out of that#odd machine! Welcome!##"
      "Our town will be destroyed,#you say? Ha ha!##"
      "You are a funny one.",
      "Grubbelle");
}
