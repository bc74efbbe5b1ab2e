// rm_dream_final: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Dream music only.
void mvl_Room_rm_dream_final_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_dream_final_Create");
  f.Line(1);
  RoomMusic(snd::mus_dream);
}

// Walk-in setup on the first placed instance.
void mvl_RoomCC_rm_dream_final_814_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_814_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// Shared DreamParallax setup.
void mvl_RoomCC_rm_dream_final_815_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_815_Create");
  f.Line(1);
  DreamParallax(self);
}

// Text is set first and then the sprite is replaced, so this sign shows s_noracoon rather than its
// own default sprite.
void mvl_RoomCC_rm_dream_final_816_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_816_Create");
  f.Line(1);
  SetText(self,
      "NO RACCOONS BEYOND#THIS POINT.##"
      "Keep out of the#rubbish bins!");
  f.Line(2);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_noracoon);
}

// The sprite is set before the text, with a speaker name passed to SetText.
void mvl_RoomCC_rm_dream_final_817_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_817_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_plodkin_npc);
  f.Line(2);
  SetText(self,
      "You! You stomped on me back#in the cave.##"
      "Do you know how much that#hurts?",
      "Plodkin");
}

// Chooses between two versions of the same character. When global brightwispkill is 0, the normal
// sprite and a SetText with a speaker are used. Any other value gives the ghost sprite at alpha
// 0.7, with name and msg written straight into slots.
void mvl_RoomCC_rm_dream_final_818_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_818_Create");
  f.Line(1);
  if (Equal(GlobalSlot(gslot::brightwispkill), 0)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp);
    SetText(self,
        "Hey, nice moves back there!#You are a natural, friend.",
        "Brightwisp");
  } else {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_brightwisp_ghost);
    AssignString(Slot(self, slot::name), "Brightwisp");
    SetBuiltinReal(self, bvar::image_alpha, 0.7);
    AssignString(Slot(self, slot::msg),
        "Oh, look who it is.#The one who bricked me.##Thanks a lot, pal.");
  }
}

// An image_speed of 0 stops the sprite's animation. Name and msg are written directly as slots
// instead of through SetText.
void mvl_RoomCC_rm_dream_final_819_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_819_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_mrtodd);
  f.Line(2);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(3);
  AssignString(Slot(self, slot::name), "Mr. Rodo");
  f.Line(4);
  AssignString(Slot(self, slot::msg),
      "Help!#My crew is under attack!##They are in the other#dimension. Please, hurry!");
}

// SetText with a speaker name.
void mvl_RoomCC_rm_dream_final_820_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_820_Create");
  f.Line(1);
  SetText(self,
      "What...?#This cannot be real.",
      "Grubble");
}

// The first of four instances that only set image_alpha to 0.5, drawing them half transparent.
void mvl_RoomCC_rm_dream_final_821_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_821_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.5);
}

// The same alpha-only setup as the 821 instance.
void mvl_RoomCC_rm_dream_final_822_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_822_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.5);
}

// The same alpha-only setup.
void mvl_RoomCC_rm_dream_final_823_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_823_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.5);
}

// The last of the four alpha-only instances.
void mvl_RoomCC_rm_dream_final_824_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_824_Create");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.5);
}

// One literal split into five pieces by four '#' marks, with a speaker argument.
void mvl_RoomCC_rm_dream_final_825_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_dream_final_825_Create");
  f.Line(1);
  SetText(self,
      "Since I lost her, I looked#for a purpose.#I tried to save the world.#I failed.#My life feels like a farce.",
      "TEST");
}
