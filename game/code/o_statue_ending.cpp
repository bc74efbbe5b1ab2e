// o_statue_ending: the statue of the last scene; once set going it plays its
// frames a single time and rests on the last.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_statue_ending_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_statue_ending_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
}

void mvl_Object_o_statue_ending_Other_7(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_statue_ending_Other_7");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  SetBuiltinRealOn(obj::o_statue_ending, bvar::image_index, BuiltinReal(self, bvar::image_number) - 1);
}
