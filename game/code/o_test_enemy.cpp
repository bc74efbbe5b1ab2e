// o_test_enemy: a developer's tool. In debug mode every left click makes a
// walker of either kind at the mouse.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_test_enemy_Mouse_53(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_test_enemy_Mouse_53");
  f.Line(1);
  if (NotEqual(GlobalSlot(gslot::DEBUG), 0)) {
    f.Line(2);
    static RValue kPlodkin = Const(obj::o_plodkin);
    static RValue kBrambit = Const(obj::o_brambit);
    Value pick(0.0);
    Choose(pick, {&kPlodkin, &kBrambit});
    RValue* ene = Slot(self, slot::ene);
    AssignMove(ene, pick);
    f.Line(3);
    InstanceCreate(BuiltinReal(self, bvar::mouse_x), BuiltinReal(self, bvar::mouse_y), int32_t(Real(ene)));
  }
}
