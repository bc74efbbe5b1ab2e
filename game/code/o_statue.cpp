// o_statue: the reading spot before the old statue by the river. Its first
// reading darkens the room, a voice speaks, the hero holds up the sword it
// gives him and is sent to the raft; the light and the music come back.
// Later readings only find the statue silent.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// A reading of 0 means the statue is idle; values 1 to 8 are the scene's phases.
void mvl_Object_o_statue_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_statue_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg),
      "A stone hero, worn smooth#by the years, holds a#glimmet up to the sky.#"
      "Then, out of nowhere,#a voice speaks.");
  f.Line(2);
  AssignString(Slot(self, slot::name), "");
  f.Line(3);
  AssignReal(Slot(self, slot::reading), 0);
}

void mvl_Object_o_statue_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_statue_Collision_0");
  f.Line(1);
  if (!ReadTrigger(self, other, slot::reading)) return;
  f.Line(2);
  HoldHero(other);
  // The box is made here rather than through OpenTextBox, and its id is kept in txt like the later
  // boxes.
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  AssignReal(Slot(self, slot::txt), box);
  f.Line(3);
  // Without the sword this is the first reading: the box gets the statue's text and reading goes
  // to 1, which starts the phases in Step. With the sword, reading stays 0 and Step does nothing.
  if (Equal(GlobalSlot(gslot::sword), 0)) {
    SetSlotOn(box, slot::varmsg, Slot(self, slot::msg));
    SetSlotOn(box, slot::name, Slot(self, slot::name));
    AssignReal(Slot(self, slot::reading), 1);
    return;
  }
  f.Line(4);
  SetSlotStringOn(box, slot::varmsg, "The statue is only stone#now. Whatever spoke here#is gone.");
}

// The scene's phases, one at most per step, while no text box is open.
static void StatuePhase(Frame& f, CInstance* self, CInstance* other) {
  // Each branch returns, so at most one phase runs per call, and Step calls this only while no
  // text box is open, so every box the scene opens holds back the next phase until it closes.
  RValue* reading = Slot(self, slot::reading);
  RValue* music = GlobalSlot(gslot::music);
  f.Line(1);
  // The darkness starts fully clear at depth -55; the sunburst made later at -56 is drawn over it.
  if (Equal(reading, 1)) {
    AssignReal(reading, 2);
    if (InstanceExists(self, other, obj::o_player)) {
      const int32_t dark = InstanceCreate(0, 0, obj::o_darkness);
      SetSlotRealOn(dark, slot::darkness, 0);
      SetBuiltinRealOn(dark, bvar::depth, -55);
      SetSlotRealOn(dark, slot::no_player, 1);
      SetSlotRealOn(dark, slot::light_alpha, 0.8);
    }
    return;
  }
  f.Line(2);
  // Darkness rises by 0.01 per step while the music falls to 1 minus darkness; from 0 it reaches
  // 0.9 in about 90 steps, leaving the music at 0.1. If the darkness is gone, the phase moves on
  // at once.
  if (Equal(reading, 2)) {
    if (!InstanceExists(self, other, obj::o_darkness)) {
      AssignReal(reading, 3);
      return;
    }
    const double darkness = SlotRealOn(obj::o_darkness, slot::darkness) + 0.01;
    SetSlotRealOn(obj::o_darkness, slot::darkness, darkness);
    SoundGain(self, other, music, 1 - darkness);
    if (GreaterEqual(darkness, 0.9)) AssignReal(reading, 3);
    return;
  }
  f.Line(3);
  // The music is silenced and stopped before the voice speaks.
  if (Equal(reading, 3)) {
    SoundGain(self, other, music, 0);
    StopAllMusic(self, other);
    AssignReal(reading, 4);
    const int32_t box = OpenTextBox(
        "Welcome, traveller. You#have walked a long road to#stand here.#"
        "Who am I? Hmm...#That is harder to answer#than you think.#"
        "I see the beginning of#the universe, and I see#its end.#"
        "Fate has brought you here,#Grubble, because this world#is dying.#"
        "You have proven#yourself worthy.##"
        "Now you will be given#something dear to#your heart.",
        "???");
    AssignReal(Slot(self, slot::txt), box);
    return;
  }
  f.Line(4);
  // The player is set to win 9, stopped and turned to face right, and the sunburst is put 8 right
  // of and 29 above him. key_A is cleared before phase 5 waits on it.
  if (Equal(reading, 4)) {
    AssignReal(reading, 5);
    SetSlotRealOn(obj::o_player, slot::win, 9);
    SetSlotRealOn(obj::o_player, slot::_add, 0);
    SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
    SetSlotRealOn(obj::o_player, slot::_xscale, 1);
    const double px = BuiltinRealOn(obj::o_player, bvar::x), py = BuiltinRealOn(obj::o_player, bvar::y);
    const int32_t bb = InstanceCreate(px + 8, py - 29, obj::o_sunburst);
    AssignReal(Slot(self, slot::bb), bb);
    SetBuiltinRealOn(bb, bvar::depth, -56);
    SoundPs(self, other, snd::snd_swordget, 0, 0);
    KeyClear(self, other, gslot::key_A);
    return;
  }
  f.Line(5);
  // Phase 5 waits until the sword sound has ended and key_A is pressed. User event 0 on the
  // sunburst sets it fading out, and setting sword to 1 makes later readings silent.
  if (Equal(reading, 5)) {
    if (SoundPlaying(self, other, snd::snd_swordget) || !KeyPressed(self, other, gslot::key_A)) return;
    AssignReal(reading, 6);
    SetSlotRealOn(obj::o_player, slot::win, 2);
    for (WithLoop w(&self, &other, obj::o_sunburst); w.Next();) EventUser(self, other, 0);
    const int32_t box = OpenTextBox(
        "Grubble receives a sword#from the heavens!##"
        "Small letters on the blade:#\"Forged with love by#Mr. Rodo.\"");
    AssignReal(Slot(self, slot::txt), box);
    AssignReal(GlobalSlot(gslot::sword), 1);
    return;
  }
  f.Line(6);
  if (Equal(reading, 6)) {
    AssignReal(reading, 7);
    const int32_t box = OpenTextBox("A raft waits nearby.#It will guide you to your next destination.", "???");
    AssignReal(Slot(self, slot::txt), box);
    return;
  }
  f.Line(7);
  // The player is freed and the music is back at full gain.
  if (Equal(reading, 7)) {
    AssignReal(reading, 8);
    SetSlotRealOn(obj::o_player, slot::win, 0);
    SoundGain(self, other, music, 1);
    for (WithLoop w(&self, &other, obj::o_hud); w.Next();) EventUser(self, other, 0);
    return;
  }
  f.Line(8);
  // Darkness falls by 0.05 per step, so from 0.9 it clears in about 18 steps, and the lamp glow
  // fades alongside it. Without a darkness instance, the phase stays at 8.
  if (Equal(reading, 8) && InstanceExists(self, other, obj::o_darkness)) {
    const double darkness = SlotRealOn(obj::o_darkness, slot::darkness) - 0.05;
    SetSlotRealOn(obj::o_darkness, slot::darkness, darkness);
    if (InstanceExists(self, other, obj::o_lamp_glow)) {
      const double glow = BuiltinRealOn(obj::o_lamp_glow, bvar::image_alpha);
      if (Greater(glow, 0)) SetBuiltinRealOn(obj::o_lamp_glow, bvar::image_alpha, glow - 0.05);
    }
    if (LessEqual(darkness, 0)) {
      for (WithLoop w(&self, &other, obj::o_darkness); w.Next();) InstanceDestroy(self, other);
      AssignReal(reading, 0);
      SetSlotRealOn(obj::o_player, slot::win, 0);
    }
  }
}

// This runs after the phase step, so it overrides what the phase or a text box set: win is 9 while
// reading is 5, and 2 for the other readings from 1 to 6. From reading 7 onward the player is left
// alone.
void mvl_Object_o_statue_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_statue_Step_0");
  if (!TextBoxOpen(self, other)) StatuePhase(f, self, other);
  f.Line(9);
  if (!InstanceExists(self, other, obj::o_player)) return;
  RValue* reading = Slot(self, slot::reading);
  f.Line(10);
  if (Equal(reading, 5)) {
    SetSlotRealOn(obj::o_player, slot::win, 9);
  } else if (Greater(reading, 0) && Less(reading, 7)) {
    f.Line(11);
    SetSlotRealOn(obj::o_player, slot::win, 2);
  }
}
