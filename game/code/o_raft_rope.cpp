// o_raft_rope: holds the raft until a player standing on it cuts it with a
// sword slash.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Keeps a counter ani that Step raises by 0.1 each step. Draw uses the whole part of ani as the
// s_cutme frame, drawn 12 pixels right of the rope, while the global sword slot is nonzero. The
// Collision_76 event cuts the rope only when an o_player exists, stands more than 16 pixels right
// of the rope's x and has gravity 0. The cut makes a poof, sets the player's win to 2, plays the
// hit sound, sets o_raft's ready to 1 and destroys the rope.
void mvl_Object_o_raft_rope_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_rope_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ani), 0);
}

void mvl_Object_o_raft_rope_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_rope_Step_0");
  f.Line(1);
  RValue* ani = Slot(self, slot::ani);
  Value next;
  // At 0.1 per step, the s_cutme frame advances once every 10 steps.
  RValue_AddDouble(next, ani, 0.1);
  AssignMove(ani, next);
}

void mvl_Object_o_raft_rope_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_raft_rope_Collision_76");
  static RValue kZero = Const(0);
  static RValue kHit = Const(snd::snd_sword_hit);
  Value r(0.0);
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  // Equality fails this check: the player must be past x + 16 by more than g_CompareEpsilon.
  if (!(BuiltinRealOn(obj::o_player, bvar::x) - (x + 16) > g_CompareEpsilon)) return;
  Value gravity;
  GetBuiltinOn(obj::o_player, bvar::gravity, gravity);
  if (!Equal(gravity, 0)) return;
  f.Line(2);
  AssignReal(Slot(self, slot::x_x), level::Effect(x + 8, y + 16, spr::s_poof, 0.25));
  f.Line(3);
  SetSlotRealOn(obj::o_player, slot::win, 2);
  f.Line(4);
  CallScript(mvl_Script_sound_ps, self, other, r, {&kHit, &kZero, &kZero});
  f.Line(5);
  SetSlotRealOn(obj::o_raft, slot::ready, 1);
  f.Line(6);
  InstanceDestroy(self, other);
}

void mvl_Object_o_raft_rope_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_raft_rope_Draw_0");
  f.Line(1);
  DrawSelf(self);
  f.Line(2);
  if (NotEqual(GlobalSlot(gslot::sword), 0))
    DrawSprite(self, spr::s_cutme, int32_t(std::trunc(Real(Slot(self, slot::ani)))), BuiltinReal(self, bvar::x) + 12,
               BuiltinReal(self, bvar::y));
}
