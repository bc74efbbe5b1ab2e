// o_flying_controller: the airborne fight. After a pause it sends eight
// waves of small entities from beyond the screen's edges, each as soon as
// the last one is cleared; then it heals the hero, flies him out to the
// right and wipes to the next room.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_flying_controller_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_flying_controller_Create_0");
  f.Line(1);
  // ready is the fight's stage: 0 during the opening pause, 1 to 8 the next wave to send, 9 all
  // waves sent, 10 the hero flying out, 11 room change started.
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  // The pause lasts 150 steps before wave 1 can be sent.
  SetBuiltinReal(self, bvar::alarm, 150, 0);
}

void mvl_Object_o_flying_controller_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_flying_controller_Alarm_0");
  f.Line(1);
  RValue* ready = Slot(self, slot::ready);
  // Moves only from 0, so the alarm cannot reset a fight already in progress.
  if (Equal(ready, 0)) AssignReal(ready, 1);
}

// Wave n's small entities, at their places around a room of w by h.
static void SendWave(int32_t n, double w, double h) {
  struct Spot {
    double x, y;
  };
  // r and b lie 80 pixels past the right and bottom edges and -80 mirrors that on the left and
  // top, so every entity starts off screen. For example, w = 320 and h = 240 give r = 400, b =
  // 320, mx = 160, my = 120.
  const double r = w + 80, b = h + 80, mx = w / 2, my = h / 2;
  auto send = [](std::initializer_list<Spot> spots) {
    for (const Spot& s : spots) InstanceCreate(s.x, s.y, obj::o_evil_entity_mini);
  };
  switch (n) {
    case 1: send({{r, 80}, {r, 114}}); break;
    case 2: send({{r, 48}, {r, 112}, {r, 192}}); break;
    case 3: send({{-80, my}, {r, my}}); break;
    case 4: send({{-80, my}, {r, 80}, {r, 144}}); break;
    case 5: send({{-80, 80}, {-80, 144}, {r, 80}, {r, 144}}); break;
    case 6: send({{mx, -80}, {mx, b}}); break;
    case 7: send({{-80, -80}, {-80, b}, {r, -80}, {r, b}}); break;
    // Step calls this only with waves 1 to 8, so default serves wave 8.
    default: send({{mx, -80}, {mx, b}, {-80, my}, {r, my}}); break;
  }
}

void mvl_Object_o_flying_controller_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_flying_controller_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // A new stage is taken only once no small entity is left alive.
  if (!InstanceExists(self, other, obj::o_evil_entity_mini)) {
    const double wave = Round(self, other, Real(ready));
    // Round plus Equal lets only whole values 1 to 8 send a wave; ready then goes up by one, so
    // each wave is sent exactly once.
    if (wave >= 1 && wave <= 8 && Equal(ready, wave)) {
      f.Line(2);
      SendWave(static_cast<int32_t>(wave), BuiltinReal(self, bvar::room_width), BuiltinReal(self, bvar::room_height));
      AssignReal(ready, wave + 1);
    } else if (Equal(ready, 9) && InstanceExists(self, other, obj::o_player)) {
      f.Line(3);
      AssignReal(ready, 10);
      // Sets the player's win to 2, stops its vertical movement, zeroes _add2 and _add, and pushes
      // it right at 3 per step.
      SetSlotRealOn(obj::o_player, slot::win, 2);
      SetBuiltinRealOn(obj::o_player, bvar::vspeed, 0);
      SetSlotRealOn(obj::o_player, slot::_add2, 0);
      SetSlotRealOn(obj::o_player, slot::_add, 0);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 3);
      f.Line(4);
      SoundPs(self, other, snd::snd_heal, 0, 0);
      // Two hp are added with no upper limit checked here.
      SetSlotRealOn(obj::o_player, slot::hp, SlotRealOn(obj::o_player, slot::hp) + 2);
      SetSlotRealOn(obj::o_player, slot::_xscale, 1);
      f.Line(5);
      const double px = BuiltinRealOn(obj::o_player, bvar::x), py = BuiltinRealOn(obj::o_player, bvar::y);
      InstanceCreate(px, py - 8, obj::o_ring_explode);
    } else if (Equal(ready, 10) && InstanceExists(self, other, obj::o_player)) {
      f.Line(6);
      // Speed and win are set again on every stage-10 step while the hero crosses the room.
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 3);
      SetSlotRealOn(obj::o_player, slot::win, 2);
      // When the player passes the right edge, stage 11 makes sure only one o_nextroom is created.
      if (Greater(BuiltinRealOn(obj::o_player, bvar::x), BuiltinReal(self, bvar::room_width))) {
        f.Line(7);
        AssignReal(ready, 11);
        InstanceCreate(0, 0, obj::o_nextroom);
      }
    }
  }
  f.Line(8);
  if (InstanceExists(self, other, obj::o_evil_entity_mini)) {
    // Every living small entity, including those spawned in this same step, gets auto_ set to 1 on
    // each step.
    for (WithLoop w(&self, &other, obj::o_evil_entity_mini); w.Next();) AssignReal(Slot(self, slot::auto_), 1);
  }
}
