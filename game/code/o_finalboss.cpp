// o_finalboss: the last boss. It rises from below the room with its two
// hands, fills its health bar and then repeats four attacks: the clap, the
// hands' shots, the laser, and the eye, the one attack in which it can be
// hurt. Its death drops the hands, fills the room with explosions and fades
// white into the next room.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// Runs the boss as a state machine over the body's slots ready, phase, step, ammo and count, with
// the two o_boss_hand instances kept in handL and handR. Step_0 runs Arrive while ready is -2 or
// -1, Choose when ready is 1, and the current phase's attack when ready is 3. Alarm 0 turns ready
// 2 into 3 and any other value into 1, and alarm 1 advances step for timed waits. The helpers that
// loop over the hands see each hand as self and the body as other. Death is sequenced by alarms 3
// and 4, and Step_2 chooses the body's frames.
constexpr double kHome = 40;       // the hands' distance from the side walls
// For example, with the player at y 200, a hand stops anywhere between 188 and 212.
constexpr double kDeadZone = 12;   // aligned within this of the player's y

// The pointers alias the body's own slots, so writes through them change the instance. width is
// room_width read when Of runs.
struct Body {
  CInstance* self;
  RValue* ready;
  RValue* phase;
  RValue* step;
  RValue* ammo;
  RValue* count;
  double width;
};

Body Of(CInstance* self) {
  return {self,
          Slot(self, slot::ready),
          Slot(self, slot::phase),
          Slot(self, slot::step),
          Slot(self, slot::ammo),
          Slot(self, slot::count),
          BuiltinReal(self, bvar::room_width)};
}

// Every hand gets the frame: 1 for the waiting hand, 2 for the hand whose
// turn it is (turnFrames), or the one frame given.
void HandFrames(CInstance* self, CInstance* other, bool turnFrames, double frame = 0) {
  // The loop rebinds self to each hand in turn, so the slot and frame calls below act on the hand.
  for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
    // A hand with myturn 0 shows frame 1; any other value shows frame 2.
    const double k = turnFrames ? (Equal(Slot(self, slot::myturn), 0) ? 1 : 2) : frame;
    SetBuiltinReal(self, bvar::image_index, k);
  }
}

// The end of every attack: a pause of 60 steps before the next choice.
void EndAttack(Body& b, double nextStep) {
  // Ready 4 parks the machine. When alarm 0 fires 60 steps later it becomes 1, and Choose runs
  // again.
  AssignReal(b.ready, 4);
  SetBuiltinReal(b.self, bvar::alarm, 60, 0);
  AssignReal(b.step, nextStep);
}

// Inside a `with` over the hands: the hand's vertical speed towards the
// player's height at the given speed, 0 when inside the dead zone; true
// when it is inside.
bool AimHand(CInstance* hand, double speed) {
  const double py = BuiltinRealOn(obj::o_player, bvar::y);
  const double y = Boss_Y(hand);
  // For example, with the player at 200 and the hand at 180 (below 188), the hand moves down; at
  // 215 (above 212) it moves up.
  if (Less(y, py - kDeadZone)) {
    SetBuiltinReal(hand, bvar::vspeed, speed);
    return false;
  }
  if (Greater(y, py + kDeadZone)) {
    SetBuiltinReal(hand, bvar::vspeed, -speed);
    return false;
  }
  SetBuiltinReal(hand, bvar::vspeed, 0);
  return true;
}

// Inside a `with` over the hands: the shots' and the laser's aiming. Every
// hand is set to aim; the turn hand follows the player's height, and once
// aligned the body (other) goes to step 1, with the wait when given.
void AimTurnHand(CInstance* self, CInstance* other, double waitSteps) {
  // Type 2 is set on every hand, including the waiting one, before the turn check.
  AssignReal(Slot(self, slot::type), 2);
  if (Equal(Slot(self, slot::myturn), 0)) return;
  if (!AimHand(self, 6)) return;
  // Writes to the body, not the hand. With a wait of 30, alarm 1 later raises step from 1 to 2,
  // where Shots fires. With 0 no alarm is set, and Laser acts on step 1 directly.
  AssignReal(Slot(other, slot::step), 1);
  if (waitSteps > 0) SetBuiltinReal(other, bvar::alarm, waitSteps, 1);
}

void Clap(Frame& f, Body& b, CInstance* self, CInstance* other) {
  f.Line(30);
  // Both hands align with the player at speed 8. Once both have stopped, alarm 1 moves step from 1
  // to 2 after 30 steps.
  if (Equal(b.step, 0)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
      AssignReal(Slot(self, slot::type), 1);
      AimHand(self, 8);
    }
    f.Line(31);
    if (Equal(BuiltinRealOn(int32_t(Real(Slot(self, slot::handL))), bvar::vspeed), 0) &&
        Equal(BuiltinRealOn(int32_t(Real(Slot(self, slot::handR))), bvar::vspeed), 0)) {
      AssignReal(b.step, 1);
      SetBuiltinReal(self, bvar::alarm, 30, 1);
    }
  }
  f.Line(32);
  // Facing times 8 sends the left hand (facing 1) right and the right hand (facing -1) left.
  if (Equal(b.step, 2)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();)
      SetBuiltinReal(self, bvar::hspeed, Real(Slot(self, slot::_xscale)) * 8);
  }
  f.Line(33);
  // Step 3 catches the hands on their way back and pins each at its home distance. Only the right
  // hand's arrival sets the body's count.
  if (Equal(b.step, 3)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
      RValue* facing = Slot(self, slot::_xscale);
      const double x = Boss_X(self);
      const double h = BuiltinReal(self, bvar::hspeed);
      if (Equal(facing, 1) && LessEqual(x, kHome) && Less(h, 0)) {
        SetBuiltinReal(self, bvar::x, kHome);
        SetBuiltinReal(self, bvar::hspeed, 0);
      }
      f.Line(34);
      if (Equal(facing, -1) && GreaterEqual(x, b.width - kHome) && Greater(h, 0)) {
        AssignReal(Slot(other, slot::count), 1);
        SetBuiltinReal(self, bvar::x, b.width - kHome);
        SetBuiltinReal(self, bvar::hspeed, 0);
      }
    }
    f.Line(35);
    // Each return costs one ammo. With ammo 3 it goes 2, 1, 0, so there are three claps before
    // EndAttack.
    if (!Equal(b.count, 0)) {
      SlotAdd(b.ammo, -1);
      if (Greater(b.ammo, 0)) {
        f.Line(36);
        AssignReal(b.count, 0);
        AssignReal(b.step, 0);
      } else {
        f.Line(37);
        EndAttack(b, 0);
        for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
          SetBuiltinReal(self, bvar::image_index, 0);
          SetBuiltinReal(self, bvar::hspeed, 0);
          AssignReal(Slot(self, slot::type), 0);
          // Snaps every hand to its home x, so the next attack starts from the walls.
          SetBuiltinReal(self, bvar::x, Equal(Slot(self, slot::_xscale), 1) ? kHome : b.width - kHome);
        }
      }
    }
  }
}

// The end of the shots and the laser once `count` is set and `step` is 5.
void EndAtFive(Frame& f, Body& b, CInstance* self, CInstance* other, int32_t line) {
  f.Line(line);
  // Both conditions are needed. Shots sets step 5 on every turn swap but sets count only when ammo
  // runs out.
  if (!Equal(b.count, 0) && Equal(b.step, 5)) {
    EndAttack(b, 0);
    HandFrames(self, other, false, 0);
  }
}

void Shots(Frame& f, Body& b, CInstance* self, CInstance* other) {
  f.Line(40);
  if (Equal(b.step, 0)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) AimTurnHand(self, other, 30);
  }
  f.Line(41);
  if (Equal(b.step, 2)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
      if (Equal(Slot(self, slot::myturn), 0)) continue;
      const double facing = Real(Slot(self, slot::_xscale));
      const double bx = Boss_X(self) + facing * 40;
      const double by = Boss_Y(self) - 4;
      f.Line(42);
      // 40 is half of the maxhp of 80 set in Create. From then on each shot becomes a pair with
      // vspeed -3 and +3.
      if (GreaterEqual(Slot(other, slot::hp), 40)) {
        const int32_t s = InstanceCreate(bx, by, obj::o_bullet_bad);
        SetBuiltinRealOn(s, bvar::hspeed, 6 * facing);
      } else {
        f.Line(43);
        for (double v : {-3.0, 3.0}) {
          const int32_t s = InstanceCreate(bx, by, obj::o_bullet_bad);
          SetBuiltinRealOn(s, bvar::hspeed, 6 * facing);
          SetBuiltinRealOn(s, bvar::vspeed, v);
        }
      }
      f.Line(44);
      SoundPs(self, other, snd::snd_boss_bullet, 0, 0);
      // Alarm 1 raises step to 4 after 30 steps, which triggers the turn swap below.
      AssignReal(Slot(other, slot::step), 3);
      SetBuiltinReal(other, bvar::alarm, 30, 1);
    }
  }
  f.Line(45);
  // Step 5 is set first. If ammo remains, it is overwritten back to 0 and the next hand aims.
  // Otherwise count is set, and EndAtFive ends the attack in this same step.
  if (Equal(b.step, 4)) {
    AssignReal(b.step, 5);
    SlotAdd(b.ammo, -1);
    f.Line(46);
    const int32_t left = int32_t(Real(Slot(self, slot::handL)));
    const int32_t right = int32_t(Real(Slot(self, slot::handR)));
    Value turn;
    // Whichever hand was waiting takes the turn and the other gives it up, so exactly one hand
    // holds myturn 1.
    GetSlotOn(left, slot::myturn, turn);
    const bool leftWaits = Equal(turn, 0);
    SetSlotRealOn(left, slot::myturn, leftWaits ? 1 : 0);
    SetSlotRealOn(right, slot::myturn, leftWaits ? 0 : 1);
    f.Line(47);
    HandFrames(self, other, true);
    f.Line(48);
    if (LessEqual(b.ammo, 0)) {
      AssignReal(b.count, 1);
    } else {
      AssignReal(b.step, 0);
    }
  }
  EndAtFive(f, b, self, other, 49);
}

void Laser(Frame& f, Body& b, CInstance* self, CInstance* other) {
  f.Line(50);
  // With no wait, the aligned turn hand moves step straight to 1.
  if (Equal(b.step, 0)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) AimTurnHand(self, other, 0);
  }
  f.Line(51);
  if (Equal(b.step, 1)) {
    for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
      if (Equal(Slot(self, slot::myturn), 0)) continue;
      const double facing = Real(Slot(self, slot::_xscale));
      const int32_t c = InstanceCreate(Boss_X(self) + facing * 48, Boss_Y(self) - 4, obj::o_laser_charge);
      // The charge gets the hand's facing in its _x slot.
      SetSlotRealOn(c, slot::_x, facing);
    }
    f.Line(52);
    SoundPs(self, other, snd::snd_laser_charge, 0, 0);
    AssignReal(b.step, 2);
  }
  f.Line(53);
  // The attack ends only after both the charge and the laser it leads to are gone. It then sets
  // step 5 and count so EndAtFive closes it.
  if (Equal(b.step, 2) && !InstanceExists(self, other, obj::o_laser) &&
      !InstanceExists(self, other, obj::o_laser_charge)) {
    AssignReal(b.step, 5);
    AssignReal(b.count, 1);
  }
  EndAtFive(f, b, self, other, 54);
}

void Eye(Frame& f, Body& b, CInstance* self, CInstance* other) {
  f.Line(60);
  if (Equal(b.step, 0)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss_eye);
    AssignReal(b.step, 1);
  }
  f.Line(61);
  // The frame rises by 0.2 a step, so opening from 0 to 5 takes 25 steps.
  if (Equal(b.step, 1)) {
    BuiltinAdd(self, bvar::image_index, 0.2);
    if (GreaterEqual(BuiltinReal(self, bvar::image_index), 5)) {
      f.Line(62);
      SetBuiltinReal(self, bvar::image_index, 5);
      AssignReal(b.step, 2);
      const int32_t eye = InstanceCreate(Boss_X(self) - 5, Boss_Y(self) - 31, obj::o_bosseye);
      // Copies this attack's ammo (3, or 5 when low) onto the new eye.
      SetSlotOn(eye, slot::ammo, b.ammo);
    }
  }
  f.Line(63);
  // The body waits while the eye exists or hurt is set. It then closes from frame 5 to 9.8 in 24
  // steps and goes to step 3.
  if (Equal(b.step, 2) && !InstanceExists(self, other, obj::o_bosseye) && Equal(Slot(self, slot::hurt), 0)) {
    BuiltinAdd(self, bvar::image_index, 0.2);
    if (GreaterEqual(BuiltinReal(self, bvar::image_index), 9.8)) {
      f.Line(64);
      SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss);
      SetBuiltinReal(self, bvar::image_index, 2);
      AssignReal(b.step, 3);
    }
  }
  f.Line(65);
  // EndAttack parks step at 5, which matches no branch here. Until Choose resets step, only the
  // hand loop below runs, and it holds the hands at home.
  if (Equal(b.step, 4)) {
    EndAttack(b, 5);
    HandFrames(self, other, false, 0);
  }
  // The hands leave the room while the eye is open and come back after.
  f.Line(66);
  // Below step 3 the hands slide to 80 pixels past the side walls. From step 3 on they return, and
  // the left hand's arrival at kHome sets the body's step to 4.
  const bool leaving = Less(b.step, 3);
  for (WithLoop w(&self, &other, obj::o_boss_hand); w.Next();) {
    const double x = Boss_X(self);
    const bool left = Equal(Slot(self, slot::_xscale), 1);
    if (leaving) {
      f.Line(67);
      if (left) {
        SetBuiltinReal(self, bvar::hspeed, Greater(x, -80) ? -8 : 0);
      } else {
        SetBuiltinReal(self, bvar::hspeed, Less(x, b.width + 80) ? 8 : 0);
      }
    } else if (left) {
      f.Line(68);
      if (GreaterEqual(x, kHome)) {
        SetBuiltinReal(self, bvar::hspeed, 0);
        SetBuiltinReal(self, bvar::x, kHome);
        AssignReal(Slot(other, slot::step), 4);
      } else {
        SetBuiltinReal(self, bvar::hspeed, 8);
      }
    } else {
      f.Line(69);
      if (Greater(x, b.width - kHome)) {
        SetBuiltinReal(self, bvar::hspeed, -8);
      } else {
        SetBuiltinReal(self, bvar::hspeed, 0);
        SetBuiltinReal(self, bvar::x, b.width - kHome);
      }
    }
  }
}

// The way into the fight: rising, then the health filled while the hands
// rise to mid-height.
void Arrive(Frame& f, Body& b, CInstance* self, CInstance* other) {
  const double height = BuiltinReal(self, bvar::room_height);
  f.Line(2);
  // Ready -2: the body rises 1 pixel a step until it is 100 above the room's bottom.
  if (Equal(b.ready, -2)) {
    SetBuiltinReal(self, bvar::vspeed, -1);
    if (LessEqual(Boss_Y(self), height - 100)) {
      SetBuiltinReal(self, bvar::vspeed, 0);
      AssignReal(b.ready, -1);
    }
  }
  f.Line(3);
  if (Equal(b.ready, -1)) {
    RValue* hp = Slot(self, slot::hp);
    SlotAdd(hp, 1);
    // hp fills by 1 a step. With maxhp 80 this takes 80 steps, and the meter sound plays at 6, 12,
    // up to 78, which is 13 times.
    if (Equal(std::fmod(Real(hp), 6), 0)) SoundPs(self, other, snd::snd_boss_meter, 0, 0);
    f.Line(4);
    if (Greater(BuiltinRealOn(obj::o_boss_hand, bvar::y), height * 0.5)) {
      SetBuiltinRealOn(obj::o_boss_hand, bvar::vspeed, -4);
    } else {
      SetBuiltinRealOn(obj::o_boss_hand, bvar::vspeed, 0);
      SetBuiltinRealOn(obj::o_boss_hand, bvar::y, height * 0.5);
    }
    f.Line(5);
    RValue* maxhp = Slot(self, slot::maxhp);
    // The fill is clamped to maxhp. Ready 0 then waits for alarm 0, which makes it 1 and lets
    // Choose run.
    if (Compare(hp, maxhp) >= 0) {
      AssignCopy(hp, maxhp);
      AssignReal(b.ready, 0);
      StopSound(self, other, snd::snd_boss_meter);
      SetBuiltinReal(self, bvar::alarm, 60, 0);
    }
  }
}

// The choice of the next attack, with its repetitions from the health now.
void Choose(Frame& f, Body& b, CInstance* self, CInstance* other) {
  f.Line(6);
  if (!Equal(b.ready, 1)) return;
  RValue* start = Slot(self, slot::start);
  // The first choice keeps phase 0 and only sets start. Later choices advance phase, wrapping
  // after 3, so the order is 0, 1, 2, 3, 0.
  if (Equal(start, 0)) {
    AssignReal(start, 1);
  } else {
    SlotAdd(b.phase, 1);
  }
  f.Line(7);
  AssignReal(b.ready, 2);
  AssignReal(b.step, 0);
  f.Line(8);
  if (Greater(b.phase, 3)) AssignReal(b.phase, 0);
  // With maxhp 80, low means hp below 40. It raises the repeats: claps 3 to 5, shot and laser ammo
  // 8 to 16, eye ammo 3 to 5.
  const bool low = Less(Slot(self, slot::hp), Real(Slot(self, slot::maxhp)) * 0.5);
  f.Line(9);
  if (Equal(b.phase, 0)) {
    HandFrames(self, other, false, 1);
    AssignReal(b.ammo, low ? 5 : 3);
    AssignReal(b.count, 0);
  }
  f.Line(10);
  if (Equal(b.phase, 1) || Equal(b.phase, 2)) {
    HandFrames(self, other, true);
    AssignReal(b.ammo, low ? 16 : 8);
    AssignReal(b.count, 0);
  }
  f.Line(11);
  if (Equal(b.phase, 3)) {
    AssignReal(b.ammo, low ? 5 : 3);
    AssignReal(b.count, 0);
  }
  f.Line(12);
  // Ready is 2 now, so alarm 0 turns it into 3 after 60 steps and the attack begins.
  SetBuiltinReal(self, bvar::alarm, 60, 0);
}

}  // namespace

void mvl_Object_o_finalboss_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finalboss_Create_0");
  f.Line(1);
  // hp starts at 0 and is filled by Arrive. Ready -2 starts the rise.
  AssignReal(Slot(self, slot::maxhp), 80);
  AssignReal(Slot(self, slot::hp), 0);
  AssignReal(Slot(self, slot::start), 0);
  AssignReal(Slot(self, slot::phase), 0);
  AssignReal(Slot(self, slot::ready), -2);
  AssignReal(Slot(self, slot::ammo), 0);
  AssignReal(Slot(self, slot::step), 0);
  AssignReal(Slot(self, slot::count), 0);
  AssignReal(Slot(self, slot::hurt), 0);
  AssignReal(Slot(self, slot::dying), 0);
  AssignReal(Slot(self, slot::deathseq), 0);
  const double width = BuiltinReal(self, bvar::room_width);
  const double height = BuiltinReal(self, bvar::room_height);
  f.Line(2);
  // Both hands spawn 48 pixels below the room, at kHome from each wall. Arrive later lifts them.
  AssignReal(Slot(self, slot::handL), InstanceCreate(kHome, height + 48, obj::o_boss_hand));
  f.Line(3);
  RValue* handR = Slot(self, slot::handR);
  AssignReal(handR, InstanceCreate(width - kHome, height + 48, obj::o_boss_hand));
  // The right hand faces left and takes the first turn.
  SetSlotRealOn(RValue_ToInt32(handR), slot::_xscale, -1);
  SetSlotRealOn(RValue_ToInt32(handR), slot::myturn, 1);
  f.Line(4);
  StopAllMusic(self, other);
  AssignReal(GlobalSlot(gslot::music), snd::mus_finalboss);
  Boss_UserEventOn(self, other, obj::o_hud, 0);
}

// The end of a pause: the attack after its wait, or the next choice.
void mvl_Object_o_finalboss_Alarm_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_Alarm_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Ready 2 becomes 3 and the chosen attack starts. Ready 0 after the fill, or 4 after an attack,
  // becomes 1 for the next choice.
  AssignReal(ready, Equal(ready, 2) ? 3 : 1);
}

void mvl_Object_o_finalboss_Alarm_1(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_Alarm_1");
  f.Line(1);
  // Used by the timed waits in Clap and Shots to advance to the next step.
  SlotAdd(Slot(self, slot::step), 1);
}

// The hurt picture's end: the open eye again.
void mvl_Object_o_finalboss_Alarm_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_Alarm_2");
  f.Line(1);
  SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss_eye);
  SetBuiltinReal(self, bvar::image_index, 5);
  AssignReal(Slot(self, slot::hurt), 0);
}

// The death's tick, every 15 steps: the stages, and at the last one the
// slow white fade to the next room.
void mvl_Object_o_finalboss_Alarm_3(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finalboss_Alarm_3");
  RValue* dying = Slot(self, slot::dying);
  RValue* seq = Slot(self, slot::deathseq);
  f.Line(1);
  // It first fires 4 steps after death begins and then re-arms every 15 steps.
  if (!GreaterEqual(dying, 1)) return;
  SlotAdd(seq, 1);
  f.Line(2);
  SoundPs(self, other, snd::snd_boss_explode1, 0, 0);
  f.Line(3);
  // On the seventh tick the second stage starts, and alarm 4's explosions begin 30 steps later.
  if (Greater(seq, 6) && Equal(dying, 1)) {
    AssignReal(dying, 2);
    SetBuiltinReal(self, bvar::alarm, 30, 4);
  }
  f.Line(4);
  // Runs once, since dying moves to 3. A white slow fade is created targeting room_next of this
  // room.
  if (Greater(seq, 20) && Equal(dying, 2)) {
    AssignReal(dying, 3);
    const int32_t fade = InstanceCreate(0, 0, obj::o_goroom_fade);
    SetSlotRealOn(fade, slot::color, 16777215);
    Value here, next(0.0);
    GetBuiltin(self, bvar::room, here);
    Call(self, other, next, bfn::room_next, {here});
    SetSlotOn(fade, slot::myroom, next);
    SetSlotRealOn(fade, slot::slow, 1);
  }
  f.Line(5);
  SetBuiltinReal(self, bvar::alarm, 15, 3);
}

// A large explosion, faster and with a harder shake as the death goes on.
void mvl_Object_o_finalboss_Alarm_4(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finalboss_Alarm_4");
  RValue* seq = Slot(self, slot::deathseq);
  f.Line(1);
  Boss_PuffInRoom(self, spr::s_explosion_fit, 0.35);
  f.Line(2);
  SoundPs(self, other, snd::snd_explosion, 0, 0);
  f.Line(3);
  // The explosion interval tightens: 15 steps below tick 10, 10 steps with shake factor 2 from
  // tick 10, and 6 steps with factor 3 from tick 14.
  if (GreaterEqual(seq, 14)) {
    SetBuiltinReal(self, bvar::alarm, 6, 4);
    SetSlotRealOn(obj::o_shaker, slot::factor, 3);
  } else if (GreaterEqual(seq, 10)) {
    f.Line(4);
    SetBuiltinReal(self, bvar::alarm, 10, 4);
    SetSlotRealOn(obj::o_shaker, slot::factor, 2);
  } else {
    f.Line(5);
    SetBuiltinReal(self, bvar::alarm, 15, 4);
  }
}

// The picture: dying, the eye attack's own, the rise, and the filling's
// three frames.
void mvl_Object_o_finalboss_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_finalboss_Step_2");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // While alive, image_speed is 0, so the code below and Eye set frames by hand. While dying, the
  // dying sprite animates at 0.2.
  if (Equal(Slot(self, slot::dying), 0)) {
    SetBuiltinReal(self, bvar::image_speed, 0);
  } else {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss_dying);
    SetBuiltinReal(self, bvar::image_speed, 0.2);
  }
  f.Line(2);
  // Phase 3 leaves the sprite and frames to Eye.
  if (Equal(Slot(self, slot::phase), 3)) return;
  f.Line(3);
  if (Equal(ready, -2)) {
    SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss);
    SetBuiltinReal(self, bvar::image_index, 0);
  } else if (GreaterEqual(ready, -1) && LessEqual(ready, 0)) {
    f.Line(4);
    SetBuiltinReal(self, bvar::sprite_index, spr::s_finalboss);
    const double k = BuiltinReal(self, bvar::image_index);
    // During the fill the frame steps by 0.1 up to 2, which takes 20 steps.
    SetBuiltinReal(self, bvar::image_index, GreaterEqual(k, 2) ? 2 : k + 0.1);
  }
}

void mvl_Object_o_finalboss_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_finalboss_Step_0");
  Body b = Of(self);
  RValue* dying = Slot(self, slot::dying);
  RValue* hp = Slot(self, slot::hp);
  f.Line(1);
  // The fight runs only while a player and a hand exist and the body is alive. Otherwise the body
  // stops moving.
  if (InstanceExists(self, other, obj::o_player) && InstanceExists(self, other, obj::o_boss_hand) &&
      Equal(dying, 0)) {
    Arrive(f, b, self, other);
    // Choose sets ready to 2 when it runs, so the check below cannot start an attack in the same
    // step.
    Choose(f, b, self, other);
    f.Line(13);
    if (Equal(b.ready, 3)) {
      if (Equal(b.phase, 0)) Clap(f, b, self, other);
      if (Equal(b.phase, 1)) Shots(f, b, self, other);
      if (Equal(b.phase, 2)) Laser(f, b, self, other);
      if (Equal(b.phase, 3)) Eye(f, b, self, other);
    }
  } else {
    f.Line(14);
    SetBuiltinReal(self, bvar::hspeed, 0);
    SetBuiltinReal(self, bvar::vspeed, 0);
  }
  // The smoke trail, six puffs a step, all the room's smoke behind the body.
  f.Line(15);
  for (int i = 0; i < 2; ++i) {
    const double x = Boss_X(self);
    const double y = Boss_Y(self);
    Boss_Smoke(x, y - 40);
    Boss_Smoke(x, y);
    Boss_Smoke(x, y + 40);
    // Every smoke instance is put one depth unit behind the body.
    SetBuiltinRealOn(obj::o_evil_entity_smoke, bvar::depth, BuiltinReal(self, bvar::depth) + 1);
  }
  // The death check: only once the first attack has been chosen.
  f.Line(16);
  // The start check stops hp 0 from killing the boss before the first choice, when hp has only
  // just been filled.
  if (Equal(dying, 0) && LessEqual(hp, 0) && NotEqual(Slot(self, slot::start), 0)) {
    AssignReal(hp, 0);
    AssignReal(dying, 1);
    f.Line(17);
    if (InstanceExists(self, other, obj::o_bosseye)) {
      for (WithLoop w(&self, &other, obj::o_bosseye); w.Next();) InstanceDestroy(self, other);
    }
    f.Line(18);
    if (InstanceExists(self, other, obj::o_bullet_bad2)) Boss_UserEventOn(self, other, obj::o_bullet_bad2, 0);
    f.Line(19);
    if (InstanceExists(self, other, obj::o_boss_hand)) Boss_UserEventOn(self, other, obj::o_boss_hand, 1);
    f.Line(20);
    StopSound(self, other, snd::snd_jetpack);
    StopAllMusic(self, other);
    f.Line(21);
    const int32_t s = InstanceCreate(Boss_X(self), Boss_Y(self), obj::o_shaker);
    // Alarm 4 raises this shaker's factor later.
    SetSlotRealOn(s, slot::decay, 0);
    SetSlotRealOn(s, slot::factor, 1);
    f.Line(22);
    // Alarm 3 first fires 4 steps from now.
    SetBuiltinReal(self, bvar::alarm, 4, 3);
  }
  // While dying: a puff somewhere every step, and the player held.
  f.Line(23);
  if (GreaterEqual(dying, 1)) {
    Boss_PuffInRoom(self, spr::s_poof, 0.35);
    f.Line(24);
    if (InstanceExists(self, other, obj::o_player)) {
      // Holds the player in place: win is set to 2, _add and _add2 are zeroed, and speed is
      // stopped on every dying step.
      SetSlotRealOn(obj::o_player, slot::win, 2);
      SetSlotRealOn(obj::o_player, slot::_add, 0);
      SetSlotRealOn(obj::o_player, slot::_add2, 0);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
      SetBuiltinRealOn(obj::o_player, bvar::vspeed, 0);
    }
  }
}
