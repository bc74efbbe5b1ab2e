// o_NPC: a talking character, read like a sign while the hero has control.
// Room code gives each one its look and texts; a few looks with an item
// hand something over after their first talk: Mr. Rodo a green switch
// block, a lab employee the glimmet, the shop owner an ice-cream. The
// Brightwisp character is knocked out by a block bumped from below.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {
// True when the sprite index equals the given sprite; the look decides which handover or knock-out
// applies.
bool Looks(CInstance* self, int32_t sprite) { return BuiltinReal(self, bvar::sprite_index) == sprite; }

// The shop owner: a townsperson on frame 2 who gives an ice-cream.
bool IsIceCreamSeller(CInstance* self) {
  // The frame is rounded, so an image_index of 1.6 counts as frame 2.
  return Equal(Slot(self, slot::special_item), obj::o_object_obtain) && Looks(self, spr::s_citizen) &&
         std::round(BuiltinReal(self, bvar::image_index)) == 2;
}

// Runs user event 0 on each instance of the object through WithLoop, which swaps self and other
// for each one.
void SendUserZero(CInstance* self, CInstance* other, int32_t object) {
  Value r(0.0), ev(0.0);
  for (WithLoop w(&self, &other, object); w.Next();) Call(self, other, r, bfn::event_user, {ev});
}
}  // namespace

void mvl_Object_o_NPC_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_NPC_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg), "Hello there. I have nothing to say yet.");
  f.Line(2);
  AssignString(Slot(self, slot::msg2), "Still nothing to say. Sorry.");
  f.Line(3);
  AssignReal(Slot(self, slot::reading), 0);
  SetBuiltinReal(self, bvar::image_speed, 0);
  AssignReal(Slot(self, slot::walking), 0);
  AssignReal(Slot(self, slot::noflip), 0);
  AssignReal(Slot(self, slot::_xscale), 1);
  AssignReal(Slot(self, slot::special_item), -4);
  AssignReal(Slot(self, slot::special), 0);
  AssignReal(Slot(self, slot::used), 0);
  AssignString(Slot(self, slot::name), "");
}

// Opens a text box while the hero's win slot is 0. The first text (msg) is shown while used is 0,
// and msg2 is shown once any handover has moved used on.
void mvl_Object_o_NPC_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_NPC_Collision_0");
  f.Line(1);
  if (!ReadTrigger(self, other, slot::reading) || !Equal(Slot(other, slot::win), 0)) return;
  f.Line(2);
  HoldHero(other);
  f.Line(3);
  const bool first = Equal(Slot(self, slot::used), 0);
  const int32_t box = OpenTextBox(Slot(self, first ? slot::msg : slot::msg2), Slot(self, slot::name));
  AssignReal(Slot(self, slot::txt), box);
  f.Line(4);
  AssignReal(Slot(self, slot::reading), 1);
  f.Line(5);
  // A walking character (walking 1) is marked 2 while talking. Step_0 turns it back to 1 and
  // Step_2 lets it face the hero meanwhile.
  if (Equal(Slot(self, slot::walking), 1)) AssignReal(Slot(self, slot::walking), 2);
}

void mvl_Object_o_NPC_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_NPC_Step_0");
  RValue* used = Slot(self, slot::used);
  RValue* item = Slot(self, slot::special_item);
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  f.Line(1);
  // Runs on the first step after the box closes. The hero's win goes back to 0, which Collision_0
  // needs before another talk can start.
  if (!TextBoxOpen(self, other) && Equal(Slot(self, slot::reading), 1)) {
    AssignReal(Slot(self, slot::reading), 0);
    const bool hero = InstanceExists(self, other, obj::o_player);
    if (hero) SetSlotRealOn(obj::o_player, slot::win, 0);
    f.Line(2);
    if (Equal(Slot(self, slot::walking), 2)) AssignReal(Slot(self, slot::walking), 1);
    f.Line(3);
    if (Equal(item, obj::o_switch_green) && Looks(self, spr::s_mrtodd) && Equal(used, 0)) {
      AssignReal(used, 1);
      SetBuiltinReal(self, bvar::image_index, 1);
      // After 60 steps, Alarm_0 sets special to 1 and starts his animation, which Step_2 would
      // otherwise hold still.
      SetBuiltinReal(self, bvar::alarm, 60, 0);
      InstanceCreate(x - 16, y - 80, obj::o_switch_green);
      SoundPs(self, other, snd::snd_beep, 0, 0);
      InstanceCreate(x - 11, y - 2, obj::o_ring_explode);
      const int32_t ring = InstanceCreate(x, y - 64, obj::o_ring_explode);
      SetBuiltinRealOn(ring, bvar::image_blend, MakeColour(72, 217, 36));
    }
    f.Line(4);
    // The glimmet handover needs the hero present, because it places the item relative to the
    // hero's position.
    if (Equal(item, obj::o_object_obtain) && Looks(self, spr::s_lab_employee_star) && Equal(used, 0) && hero) {
      AssignReal(used, 1);
      const double hx = BuiltinRealOn(obj::o_player, bvar::x), hy = BuiltinRealOn(obj::o_player, bvar::y);
      const int32_t glimmet = InstanceCreate(hx - 16, hy - 32, obj::o_object_obtain);
      SetBuiltinRealOn(glimmet, bvar::sprite_index, spr::s_glimmet);
      HoldHero(nullptr, 3);
      SoundPs(self, other, snd::snd_specialitem, 0, 0);
      KeyClear(self, other, gslot::key_A);
      SetBuiltinReal(self, bvar::alarm, 2, 1);
    }
    f.Line(5);
    if (IsIceCreamSeller(self) && Equal(used, 0) && hero) {
      AssignReal(used, 1);
      HoldHero(nullptr, 4);
      const double hx = BuiltinRealOn(obj::o_player, bvar::x), hy = BuiltinRealOn(obj::o_player, bvar::y);
      InstanceCreate(hx, hy - 8, obj::o_sunburst);
      SoundPs(self, other, snd::snd_specialitem, 0, 0);
      KeyClear(self, other, gslot::key_A);
      SetBuiltinReal(self, bvar::alarm, 2, 1);
    }
  }
  f.Line(6);
  // Besides key A, this waits until the glimmet's vspeed is 0 and the item sound has stopped. The
  // text therefore cannot open while either is still going.
  if (InstanceExists(self, other, obj::o_object_obtain) && KeyPressed(self, other, gslot::key_A) &&
      Equal(used, 2) && BuiltinRealOn(obj::o_object_obtain, bvar::vspeed) == 0 &&
      !SoundPlaying(self, other, snd::snd_specialitem) && Looks(self, spr::s_lab_employee_star)) {
    OpenTextBox("The lab employee hands#Grubble the glimmet.");
    AssignReal(GlobalSlot(gslot::moon), 1);
    AssignReal(used, 3);
    KeyClear(self, other, gslot::key_A);
    SendUserZero(self, other, obj::o_object_obtain);
    if (InstanceExists(self, other, obj::o_player)) SetSlotRealOn(obj::o_player, slot::win, 2);
  }
  f.Line(7);
  if (InstanceExists(self, other, obj::o_sunburst) && KeyPressed(self, other, gslot::key_A) &&
      Equal(used, 2) && !SoundPlaying(self, other, snd::snd_specialitem) && Looks(self, spr::s_citizen)) {
    OpenTextBox("Grubble eats the ice-cream.#He feels full of energy!");
    AssignReal(GlobalSlot(gslot::icecream), 1);
    AssignReal(used, 3);
    KeyClear(self, other, gslot::key_A);
    SendUserZero(self, other, obj::o_sunburst);
    SoundPs(self, other, snd::snd_heal, 0, 0);
    if (InstanceExists(self, other, obj::o_player)) {
      SetSlotRealOn(obj::o_player, slot::win, 2);
      // The ice-cream adds 3 to the hero's hp.
      SetSlotRealOn(obj::o_player, slot::hp, SlotRealOn(obj::o_player, slot::hp) + 3);
      const double hx = BuiltinRealOn(obj::o_player, bvar::x), hy = BuiltinRealOn(obj::o_player, bvar::y);
      InstanceCreate(hx, hy - 8, obj::o_ring_explode);
    }
  }
  f.Line(8);
  if (IsIceCreamSeller(self) && !Equal(GlobalSlot(gslot::icecream), 0)) AssignReal(used, 3);
}

void mvl_Object_o_NPC_Step_2(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_NPC_Step_2");
  RValue* walking = Slot(self, slot::walking);
  f.Line(1);
  // With walking and special both 0 the character stands on its frame. Setting special to 1 lets
  // image_speed run.
  if (Equal(walking, 0) && Equal(Slot(self, slot::special), 0)) SetBuiltinReal(self, bvar::image_speed, 0);
  f.Line(2);
  if (!Equal(walking, 1) && InstanceExists(self, other, obj::o_player) && Equal(Slot(self, slot::noflip), 0)) {
    // The 1e-10 margin makes equal x positions face left: with the hero at x 100 and the character
    // at x 100, _xscale is -1.
    const bool right = BuiltinRealOn(obj::o_player, bvar::x) > BuiltinReal(self, bvar::x) + 1e-10;
    AssignReal(Slot(self, slot::_xscale), right ? 1 : -1);
  }
}

void mvl_Object_o_NPC_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_NPC_Alarm_0");
  f.Line(1);
  if (Looks(self, spr::s_mrtodd)) {
    AssignReal(Slot(self, slot::special), 1);
    SetBuiltinReal(self, bvar::image_speed, 0.15);
  }
}

// Fires 2 steps after a glimmet or ice-cream handover and moves used from 1 to 2.
void mvl_Object_o_NPC_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_NPC_Alarm_1");
  f.Line(1);
  RValue* used = Slot(self, slot::used);
  AssignReal(used, Real(used) + 1);
}

// For Mr. Rodo this stops the animation on frame 3 and clears special, so Step_2 keeps image_speed
// at 0 afterwards.
void mvl_Object_o_NPC_Other_7(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_NPC_Other_7");
  f.Line(1);
  if (Looks(self, spr::s_mrtodd)) {
    SetBuiltinReal(self, bvar::image_speed, 0);
    SetBuiltinReal(self, bvar::image_index, 3);
    AssignReal(Slot(self, slot::special), 0);
  }
}

void mvl_Object_o_NPC_Collision_83(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_NPC_Collision_83");
  f.Line(1);
  // Only the Brightwisp look reacts, and only when the colliding instance is moving upward. A
  // vspeed of 0 or above does nothing.
  if (!Looks(self, spr::s_brightwisp) || !(BuiltinReal(other, bvar::vspeed) < -1e-10)) return;
  f.Line(2);
  AssignReal(GlobalSlot(gslot::brightwispkill), 1);
  f.Line(3);
  const double x = BuiltinReal(self, bvar::x), y = BuiltinReal(self, bvar::y);
  const int32_t body = InstanceCreate(x, y, obj::o_enemy_kicked);
  // The body's instance id is kept in x_x. The body copies _xscale so it faces the same way and is
  // sent upward at vspeed -5.
  AssignReal(Slot(self, slot::x_x), body);
  SetBuiltinRealOn(body, bvar::sprite_index, spr::s_brightwisp_dead);
  SetBuiltinOn(body, bvar::image_xscale, Slot(self, slot::_xscale));
  SetBuiltinRealOn(body, bvar::vspeed, -5);
  f.Line(4);
  SoundPs(self, other, snd::snd_kick1, 0, 0);
  f.Line(5);
  // The smack effect appears at the top edge of the colliding instance, at the character's x.
  const int32_t smack = InstanceCreate(x, BuiltinReal(other, bvar::bbox_top), obj::o_explosion);
  SetBuiltinRealOn(smack, bvar::sprite_index, spr::s_smack);
  SetBuiltinRealOn(smack, bvar::image_speed, 0.3);
  f.Line(6);
  // The character is destroyed last, after its body and effects have been made from its position.
  InstanceDestroy(self, other);
}

void mvl_Object_o_NPC_Draw_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_NPC_Draw_0");
  f.Line(1);
  // Draws at whole-pixel positions with _xscale rather than image_xscale, so the facing set in
  // Step_2 shows. The tint is white, the angle is 0 and image_alpha is kept.
  DrawSpriteExt(self, int32_t(BuiltinReal(self, bvar::sprite_index)), int32_t(BuiltinReal(self, bvar::image_index)),
                std::round(BuiltinReal(self, bvar::x)), std::round(BuiltinReal(self, bvar::y)),
                Real(Slot(self, slot::_xscale)), 1, 0, 0xFFFFFF, BuiltinReal(self, bvar::image_alpha));
}
