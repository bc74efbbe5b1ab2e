// o_warp_dest: where the player stands when it comes back through a door.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_warp_dest_Other_4(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_warp_dest_Other_4");
  RValue* warp = GlobalSlot(gslot::warp);
  f.Line(1);
  // This runs only when the global warp is nonzero, and clears it so that the warp is handled
  // once.
  if (Equal(warp, 0)) return;
  f.Line(2);
  AssignReal(warp, 0);
  // x and y are read from the destination before the with-loop, where self becomes each player.
  // Every player is moved here, has win reset to 0 and is stopped. Every o_message_event is then
  // destroyed.
  const double x = BuiltinReal(self, bvar::x);
  const double y = BuiltinReal(self, bvar::y);
  for (WithLoop w(&self, &other, obj::o_player); w.Next();) {
    SetBuiltinReal(self, bvar::x, x);
    SetBuiltinReal(self, bvar::y, y);
    AssignReal(Slot(self, slot::win), 0);
    SetBuiltinReal(self, bvar::hspeed, 0);
  }
  f.Line(3);
  if (InstanceExists(self, other, obj::o_message_event))
    for (WithLoop w(&self, &other, obj::o_message_event); w.Next();) InstanceDestroy(self, other);
}
