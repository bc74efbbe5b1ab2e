// o_solidtop_boobytrap: a jump-through floor that removes itself once the
// player has walked past maxx.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// Create stores maxx as 64 pixels left of the floor's x. Each Step, while an o_player exists,
// destroys the floor once that player's x is greater than maxx. With x at 320, maxx is 256, so the
// floor goes as soon as the player passes 256.
void mvl_Object_o_solidtop_boobytrap_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_solidtop_boobytrap_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::maxx), BuiltinReal(self, bvar::x) - 64);
}

void mvl_Object_o_solidtop_boobytrap_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_solidtop_boobytrap_Step_0");
  f.Line(1);
  if (!InstanceExists(self, other, obj::o_player)) return;
  f.Line(2);
  Value px;
  GetBuiltinOn(obj::o_player, bvar::x, px);
  if (Compare(px, Slot(self, slot::maxx)) > 0) InstanceDestroy(self, other);
}
