// o_plodkin_fly: the winged walker. It flies straight through everything at
// its speed and turns only at the direction markers; stomped it drops as a
// walking plodkin, spun or cut it is defeated.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// This image speed is used while flying. Step_2 sets it again every step while F is 0 and sets it
// to 0 otherwise.
constexpr double kAnimation = 0.3;

DefeatLook Look(CInstance* self) { return {Enemy_PlodkinBody(self), true, true}; }

}  // namespace

// F 0 means active and in_water 0 means above the surface. The speed of 1 is halved and doubled by
// the water tests in Step_0.
void mvl_Object_o_plodkin_fly_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plodkin_fly_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_speed, kAnimation);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::damage), 1);
  AssignReal(Slot(self, slot::F), 0);
  AssignReal(Slot(self, slot::scary), 0);
  AssignReal(Slot(self, slot::in_water), 0);
  SetBuiltinReal(self, bvar::speed, 1);
  Enemy_RoomLook(f, self, spr::s_plodkin_scary_fly, spr::s_plodkin_past_fly);
}

void mvl_Object_o_plodkin_fly_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_plodkin_fly_Step_2");
  f.Line(1);
  if (Equal(Slot(self, slot::F), 0)) {
    f.Line(2);
    const double hspeed = BuiltinReal(self, bvar::hspeed);
    // Facing follows the sign of hspeed. When hspeed is 0, as when flying straight up or down, the
    // last facing is kept.
    if (!Equal(hspeed, 0)) AssignReal(Slot(self, slot::_xscale), Sign(hspeed));
    f.Line(3);
    SetBuiltinReal(self, bvar::image_speed, kAnimation);
  } else {
    f.Line(4);
    SetBuiltinReal(self, bvar::image_speed, 0);
  }
}

void mvl_Object_o_plodkin_fly_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Step_0");
  f.Line(1);
  // Once F is set, every step stops the motion and skips the marker and water tests.
  if (NotEqual(Slot(self, slot::F), 0)) {
    Enemy_Halt(self);
    SetBuiltinReal(self, bvar::speed, 0);
    return;
  }
  // The markers, tested over the box reaching one pixel lower; every test
  // runs, so the last marker touched wins.
  const double left = BuiltinReal(self, bvar::bbox_left);
  const double top = BuiltinReal(self, bvar::bbox_top);
  const double right = BuiltinReal(self, bvar::bbox_right);
  // The lower edge comes from y + 16, not from bbox_bottom.
  const double bottom = BuiltinReal(self, bvar::y) + 16;
  const struct {
    int32_t marker;
    double direction;
  } markers[] = {{obj::o_up, 90}, {obj::o_down, 270}, {obj::o_right, 0}, {obj::o_left, 180}};
  // line counts up so that each marker test reports its own line, 2 to 5, in the frame.
  int32_t line = 2;
  // The order is up, down, right, left. For example, touching o_up and o_right in the same step
  // ends with direction 0.
  for (const auto& m : markers) {
    f.Line(line++);
    if (CollisionRectangle(self, other, left, top, right, bottom, m.marker, true, true) > 0.5) {
      SetBuiltinReal(self, bvar::direction, m.direction);
    }
  }
  double w;
  // The water tests run only when Enemy_WaterSurface reports a surface, whose y is put in w.
  if (Enemy_WaterSurface(self, other, &w)) {
    RValue* inWater = Slot(self, slot::in_water);
    const double x = BuiltinReal(self, bvar::x);
    const double y = BuiltinReal(self, bvar::y);
    f.Line(6);
    // Going in: once y is below w - 8, in_water becomes 1, a splash is made at the origin and
    // speed is halved, for example from 1 to 0.5.
    if (Equal(inWater, 0) && Greater(y, w - 8)) {
      AssignReal(inWater, 1);
      InstanceCreate(x, y, obj::o_splash);
      SetBuiltinReal(self, bvar::speed, BuiltinReal(self, bvar::speed) * 0.5);
    }
    f.Line(7);
    // Coming out needs y + 16 < w, which is higher than the y > w - 8 needed to go in. The gap
    // between the two keeps the flag from flipping every step. Speed is doubled back, for example
    // from 0.5 to 1, and the splash is made on the surface one depth in front.
    if (Less(y + 16, w) && Equal(inWater, 1)) {
      AssignReal(inWater, 0);
      SetBuiltinReal(self, bvar::speed, BuiltinReal(self, bvar::speed) * 2);
      const int32_t splash = InstanceCreate(x, w, obj::o_splash);
      SetBuiltinRealOn(splash, bvar::depth, BuiltinReal(self, bvar::depth) - 1);
    }
  }
  f.Line(8);
  // While any o_player_dead exists, F becomes 1, which halts the flier from the next step on.
  if (InstanceExists(self, other, obj::o_player_dead)) AssignReal(Slot(self, slot::F), 1);
}

void mvl_Object_o_plodkin_fly_Collision_76(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Collision_76");
  Enemy_SwordDefeat(f, self, other, Look(self));
}

void mvl_Object_o_plodkin_fly_Collision_75(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Collision_75");
  Enemy_TailSpinDefeat(f, self, other, Look(self));
}

// The player: from above it clips the wings, any other touch hurts it.
void mvl_Object_o_plodkin_fly_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Collision_0");
  f.Line(1);
  if (Enemy_StompTest(self, other)) {
    // The last argument is true here; the protected walker's stomp passes false.
    Enemy_Stomp(f, self, other, Look(self), true);
  } else {
    Enemy_ContactDamage(f, self, other);
  }
}

void mvl_Object_o_plodkin_fly_Other_25(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Other_25");
  Enemy_DrawRoutine(f, self, other);
}

void mvl_Object_o_plodkin_fly_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_plodkin_fly_Draw_0");
  Enemy_DrawEvent(f, self, other);
}
