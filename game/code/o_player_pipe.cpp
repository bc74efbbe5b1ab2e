// o_player_pipe: the player travelling through a pipe. It moves by its speed
// and direction through the solids of the pipe and turns into a player, with
// control at once, where its four corners are clear of solids.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_player_pipe_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_pipe_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::_xscale), 1);
  f.Line(2);
  AssignReal(Slot(self, slot::hp), 5);
  f.Line(3);
  SetBuiltinReal(self, bvar::speed, 1);
  f.Line(4);
  SetBuiltinReal(self, bvar::depth, 1000011);
}

void mvl_Object_o_player_pipe_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_player_pipe_Step_2");
  f.Line(1);
  if (BuiltinEqual(self, bvar::hspeed, 0)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_player_stand);
  } else {
    f.Line(2);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_player);
    SetBuiltinReal(self, bvar::image_speed, 0.15);
  }
}

// The way out: the first place where no corner point touches a solid.
void mvl_Object_o_player_pipe_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_pipe_Step_0");
  static RValue kOne = Const(1), kSolid = Const(obj::o_solid);
  const double left = BuiltinReal(self, bvar::bbox_left) - 1, right = BuiltinReal(self, bvar::bbox_right) + 1;
  const double top = BuiltinReal(self, bvar::bbox_top) - 1, bottom = BuiltinReal(self, bvar::bbox_bottom) + 1;
  const double corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  f.Line(1);
  for (const auto& c : corners) {
    Value px(c[0]), py(c[1]), hit(0.0);
    Call(self, other, hit, bfn::collision_point, {px, py, &kSolid, &kOne, &kOne});
    if (Truth(hit)) return;
  }
  f.Line(2);
  const int32_t player = InstanceCreate(BuiltinReal(self, bvar::x), BuiltinReal(self, bvar::y), obj::o_player);
  f.Line(3);
  SetSlotOn(player, slot::hp, Slot(self, slot::hp));
  SetSlotOn(player, slot::_xscale, Slot(self, slot::_xscale));
  f.Line(4);
  SetBuiltinRealOn(player, bvar::hspeed, 0);
  SetSlotRealOn(player, slot::win, 0);
  f.Line(5);
  SoundPs(self, other, snd::snd_pipe, 0, 0);
  f.Line(6);
  InstanceDestroy(self, other);
}

void mvl_Object_o_player_pipe_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_player_pipe_Draw_0");
  f.Line(1);
  DrawAtRoundedPlace(self, other, int32_t(BuiltinReal(self, bvar::sprite_index)), Real(Slot(self, slot::_xscale)), 1,
                     0xFFFFFF, BuiltinReal(self, bvar::image_alpha));
}
