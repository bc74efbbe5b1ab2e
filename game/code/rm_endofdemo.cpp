// rm_endofdemo: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Plays mus_wakeup, the same track rm_buffer2 and rm_ending use.
void mvl_Room_rm_endofdemo_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_endofdemo_Create");
  f.Line(1);
  RoomMusic(snd::mus_wakeup);
}

// Writes msg directly instead of calling SetText. This text breaks lines with '\n' rather than
// '#', and the double '\n' leaves an empty line before the last sentence.
void mvl_RoomCC_rm_endofdemo_941_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_endofdemo_941_Create");
  f.Line(1);
  AssignString(Slot(self, slot::msg),
      "END OF DEMO\n-----------\n"
      "Thanks for playing this far!\n"
      "The game has come a long way since it began,\n"
      "and its last chapter is still being planned.\n\n"
      "Press F2 to reset the game.");
}
