// o_iblock_red_off: a red switch block, solid while the red state is 1.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Binds this block to the red switch global, state value 1 and its two sprites. Create and Step
// pass this same descriptor, so a change to one field affects both events.
constexpr level::SwitchBlock kBlock{gslot::switch_red, 1, spr::s_iblock_red, spr::s_iblock_red_off};

}  // namespace

void mvl_Object_o_iblock_red_off_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_iblock_red_off_Create_0");
  f.Line(1);
  level::SwitchBlockCreate(self, other, kBlock);
}

void mvl_Object_o_iblock_red_off_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_iblock_red_off_Step_0");
  f.Line(1);
  level::SwitchBlockStep(self, other, kBlock);
}
