// rm_beginning2: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Unlike rm_beginning, it calls RoomCheckpoint after the music. rm_dream1 and rm_forest2 are the
// only other rooms here that do so.
void mvl_Room_rm_beginning2_Create(CInstance* self, CInstance*) {
  Frame f("mvl_Room_rm_beginning2_Create");
  f.Line(1);
  RoomMusic(snd::mus_cave1);
  f.Line(2);
  RoomCheckpoint(self);
}

// Same walk-in setup as the first placed instance in rm_beginning.
void mvl_RoomCC_rm_beginning2_752_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning2_752_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

// SetText with a speaker, built from several adjacent string literals that the compiler joins into
// one.
void mvl_RoomCC_rm_beginning2_753_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning2_753_Create");
  f.Line(1);
  SetText(self,
      "......###"
      "Where... am I? How long#was I out this time?##"
      "I know this place. This is#where it all started.##"
      "......###"
      "Am I dead?###"
      "Or is this a dream?",
      "Grubble");
}

// One-argument SetText; the doubled '#' leaves an empty piece before the last sentence.
void mvl_RoomCC_rm_beginning2_754_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_beginning2_754_Create");
  f.Line(1);
  SetText(self,
      "USEFUL ADVICE:#go and collect coins.##"
      "You are welcome.");
}
