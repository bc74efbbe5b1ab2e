// o_moving_platform: a ledge travelling in a straight line, turned by the
// direction markers, carrying the player and one walker standing on it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

// F is the stop flag read in Step. Once it is nonzero the platform no longer moves.
void mvl_Object_o_moving_platform_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_moving_platform_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::speed, 2);
  f.Line(2);
  AssignReal(Slot(self, slot::F), 0);
}

// The end step runs after the platform's own motion, so riders are moved by the distance it has
// already travelled this step.
void mvl_Object_o_moving_platform_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_moving_platform_Step_2");
  f.Line(1);
  level::CarryRiders(self, other, {true, true, true, false});
}

void mvl_Object_o_moving_platform_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_moving_platform_Step_0");
  f.Line(1);
  struct Marker {
    int32_t object;
    double direction;
  };
  // The probe runs from the bbox's left, top and right edges down to 16 below y. Markers are
  // tested in table order, so if several overlap, the last one found wins. For example, touching
  // both o_right and o_left gives direction 180.
  static constexpr Marker kMarkers[] = {{obj::o_up, 90}, {obj::o_down, 270}, {obj::o_right, 0}, {obj::o_left, 180}};
  const double left = BuiltinReal(self, bvar::bbox_left);
  const double top = BuiltinReal(self, bvar::bbox_top);
  const double right = BuiltinReal(self, bvar::bbox_right);
  const double below = BuiltinReal(self, bvar::y) + 16;
  for (const Marker& m : kMarkers)
    if (CallReal(self, other, bfn::collision_rectangle, {left, top, right, below, double(m.object), 1, 0}) != -4)
      SetBuiltinReal(self, bvar::direction, m.direction);
  f.Line(2);
  // F is set when o_player_dead exists and is never cleared here. From then on speed is forced to
  // 0 every step, although markers can still change direction.
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
  f.Line(3);
  if (NotEqual(Slot(self, slot::F), 0)) SetBuiltinReal(self, bvar::speed, 0);
}

void mvl_Object_o_moving_platform_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_moving_platform_Draw_0");
  f.Line(1);
  level::DrawPlatform(self);
}
