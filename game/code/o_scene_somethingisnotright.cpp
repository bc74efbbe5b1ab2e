// o_scene_somethingisnotright: made by a red switch with a special action.
// It stops the hero; once he stands, the screen shakes with a thud, and
// three seconds later he wonders aloud what that was.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Runs a short scene on the ready slot. Create holds the hero and sets ready to 0. Step zeroes the
// player's hspeed each step until his gravity is 0, then sets ready to 1, makes an o_shaker with
// factor 3 and decay 0.01, plays snd_thud and sets alarm 0 for 180 steps. The alarm sets ready to
// 2 and opens a text box. Once no box is open, Step gives the player win 0 and destroys the scene.
void mvl_Object_o_scene_somethingisnotright_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_scene_somethingisnotright_Create_0");
  f.Line(1);
  if (InstanceExists(self, other, obj::o_player)) HoldHero(nullptr);
  f.Line(2);
  AssignReal(Slot(self, slot::ready), 0);
}

void mvl_Object_o_scene_somethingisnotright_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_scene_somethingisnotright_Alarm_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 2);
  f.Line(2);
  const int32_t box = OpenTextBox(
      "...Was that my stomach?###"
      "No. My stomach has never#made the floor shake.#Something is wrong here.",
      "Grubble");
  AssignReal(Slot(self, slot::txt), box);
}

void mvl_Object_o_scene_somethingisnotright_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_scene_somethingisnotright_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // While ready is 0 the player is held still every step, and the scene goes on only in a step
  // where his gravity reads 0.
  if (InstanceExists(self, other, obj::o_player) && Equal(ready, 0)) {
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    f.Line(2);
    Value gravity;
    GetBuiltinOn(obj::o_player, bvar::gravity, gravity);
    if (Equal(gravity, 0)) {
      AssignReal(ready, 1);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
      SetSlotRealOn(obj::o_player, slot::_add, 0);
      f.Line(3);
      const int32_t shaker = InstanceCreate(0, 0, obj::o_shaker);
      AssignReal(Slot(self, slot::xxx), shaker);
      // With factor 3 and decay 0.01, the o_shaker loses 0.01 per step and removes itself after
      // about 250 steps.
      SetSlotRealOn(shaker, slot::factor, 3);
      SetSlotRealOn(shaker, slot::decay, 0.01);
      f.Line(4);
      SoundPs(self, other, snd::snd_thud, 0, 0);
      SetBuiltinReal(self, bvar::alarm, 180, 0);
    }
  }
  f.Line(5);
  // Ready 2 is set by the alarm in the same event that opens the box, so this waits for that box
  // to close.
  if (Equal(ready, 2) && !TextBoxOpen(self, other)) {
    SetSlotRealOn(obj::o_player, slot::win, 0);
    f.Line(6);
    InstanceDestroy(self, other);
  }
}
