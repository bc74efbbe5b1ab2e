// o_iblock_blue_off: a blue switch block, solid while the blue state is 1.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Binds this block to the blue switch global, state value 1 and its two sprites. Create and Step
// pass this same descriptor, so a change to one field affects both events.
constexpr level::SwitchBlock kBlock{gslot::switch_blue, 1, spr::s_iblock_blue, spr::s_iblock_blue_off};

}  // namespace

void mvl_Object_o_iblock_blue_off_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_iblock_blue_off_Create_0");
  f.Line(1);
  level::SwitchBlockCreate(self, other, kBlock);
}

void mvl_Object_o_iblock_blue_off_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_iblock_blue_off_Step_0");
  f.Line(1);
  level::SwitchBlockStep(self, other, kBlock);
}
