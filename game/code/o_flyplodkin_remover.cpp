// o_flyplodkin_remover: an invisible strip that takes every flyer reaching it
// out of the game, silently.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_flyplodkin_remover_Collision_93(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_flyplodkin_remover_Collision_93");
  f.Line(1);
  for (WithLoop w(&self, &other, other->id); w.Next();) ActionKillObject(self);
}
