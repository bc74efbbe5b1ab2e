// rm_memories: the room's creation code and the creation code of its placed instances.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Room_rm_memories_Create(CInstance*, CInstance*) {
  Frame f("mvl_Room_rm_memories_Create");
  f.Line(1);
  RoomMusic(snd::mus_nnature);
}

void mvl_RoomCC_rm_memories_827_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_memories_827_Create");
  f.Line(1);
  PlacedWalkIn(self);
}

void mvl_RoomCC_rm_memories_828_Create(CInstance* self, CInstance*) {
  Frame f("mvl_RoomCC_rm_memories_828_Create");
  f.Line(1);
  DreamParallax(self, bg::bg_dream_alt);
}
