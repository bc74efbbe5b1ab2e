// o_title: the title screen. Title music, animated clouds, a two-entry menu
// (start, quit) and the title picture; start hands over to the wipe.
#include "core/numeric.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_title_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_title_Create_0");
  f.Line(1);
  // ready stops start from running twice. option is the menu entry, 0 for start and 1 for quit.
  // ani is the cloud frame counter. The title music is played with loop 1.
  AssignReal(Slot(self, slot::ready), 0);
  AssignReal(Slot(self, slot::option), 0);
  AssignReal(Slot(self, slot::ani), 0);
  f.Line(2);
  SoundPs(self, other, snd::mus_title, 1);
}

void mvl_Object_o_title_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_title_Step_2");
  f.Line(1);
  MenuEndStep(self);
  f.Line(2);
  AddReal(Slot(self, slot::ani), 1);
}

void mvl_Object_o_title_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_title_Step_0");
  f.Line(1);
  // A or start confirms the entry. Option 0 plays the confirm sound and runs user event 0, and any
  // other option ends the game.
  if (KeyPressed(self, other, gslot::key_A) || KeyPressed(self, other, gslot::key_start)) {
    if (Equal(Slot(self, slot::option), 0)) {
      f.Line(2);
      SoundPs(self, other, snd::snd_message_confirm);
      UserEvent(self, other, 0);
    } else {
      f.Line(3);
      GameEnd();
    }
  }
  f.Line(4);
  // Up and down both just flip option, because the menu has only two entries.
  if (KeyPressed(self, other, gslot::key_up) || KeyPressed(self, other, gslot::key_down)) {
    SoundPs(self, other, snd::snd_confirm);
    MenuToggle(Slot(self, slot::option));
  }
}

void mvl_Object_o_title_Other_10(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_title_Other_10");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  // ready 1 means start already ran, so repeated presses before the room changes do nothing. The
  // first press stops the music and creates o_nextroom.
  if (Equal(ready, 1)) return;
  f.Line(2);
  AssignReal(ready, 1);
  f.Line(3);
  Value r(0.0);
  CallScript(mvl_Script_stop_music, self, other, r, {});
  f.Line(4);
  InstanceCreate(0, 0, obj::o_nextroom);
}

void mvl_Object_o_title_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_title_Draw_0");
  f.Line(1);
  // Draw order runs from back to front: the cloud frame from ani, then the instance's own sprite
  // centred horizontally at its y (frame -1), then bg_titlebg at 0,0 drawn over both.
  DrawSprite(self, spr::s_titlecloud, TruncToInt32(Real(Slot(self, slot::ani))), 0, 0);
  f.Line(2);
  DrawSprite(self, TruncToInt32(BuiltinReal(self, bvar::sprite_index)), -1, BuiltinReal(self, bvar::room_width) * 0.5,
             BuiltinReal(self, bvar::y));
  f.Line(3);
  Value r(0.0), picture(bg::bg_titlebg), zero(0.0);
  Call(self, other, r, bfn::draw_background, {picture, zero, zero});
}
