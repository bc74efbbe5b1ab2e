// The late scenes with the real player in small rooms of one image: the
// statue's sword, the portal machine's start, the memory by the lake, the
// chapter end's gift and the flight's waves.
#include <cmath>
#include <string>
#include <vector>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "os/keys.h"
#include "player_room.h"
#include "world/runner/run_command.h"

using namespace game;

namespace {

// Gives the string in slot n, or the marker "<not a string>" when the slot is missing or holds
// another kind of value, so a wrong slot fails an EXPECT_EQ with a readable value instead of a
// crash.
std::string Text(KWObjectBase* instance, int32_t n) {
  RValue* v = GameRoom::Slot(instance, n);
  if (v == nullptr || RValue_Kind(v) != VALUE_STRING) return "<not a string>";
  return RValue_GetString(v);
}

// Each test enters one of the rooms built below, places the hero itself and then drives the scene
// step by step, reading the scene's state through its `ready` or `reading` variable.
class SceneTest : public PlayerRoomsTest {
 protected:
  static void SetUpTestSuite() {
    // The rooms are built once for the whole suite, and each test enters its own room by name.
    BuildRooms({
        {"rm_t_statue", Place("o_solid", 0, 160, 20, 1) + Place("o_statue", 64, 128) + Place("o_lamp_glow", 160, 0)},
        {"rm_t_portal", Place("o_solid", 0, 160, 20, 1) + Place("o_portal_machine", 160, 128)},
        {"rm_t_memories",
         Place("o_solid", 0, 192, 27, 1) + Place("o_special_cutscene", 96, 160, 1, 2) + Place("o_lover2", 264, 176),
         426},
        {"rm_t_rodo", Place("o_solid", 0, 160, 30, 1) + Place("o_end_event", 200, -16, 1, 17) +
                          Place("o_mrtodd", 280, 144, -1, 1),
         480},
        {"rm_t_flight", Place("o_solid", 0, 160, 40, 1) + Place("o_flying_controller", 64, 0), 426},
        {"rm_t_walkoff", Place("o_solid", 0, 160, 20, 1) + Place("o_special_event", 200, -16, 1, 15) +
                             Place("o_lover_cutscene", 260, 144) + Place("o_special_event", 20, -16, 1, 15)},
        {"rm_t_code", Place("o_parallax", 0, 0) + Place("o_parallax_foreground", 16, 0) + Place("o_NPC", 64, 144) +
                          Place("o_sign", 96, 144)},
    });
  }

  // Enters the room; the text boxes draw in the first font.
  void EnterScene(const std::string& name) {
    Enter(name);
    SetGlobal(gslot::messagefont, 0);
  }
  // Runs steps until pred holds; the steps taken, or -1 after limit.
  template <typename Pred>
  int StepUntil(Pred pred, int limit) {
    // Counting starts at 1 and pred is checked only after a step, so the result is the step in
    // which pred first held; a pred that is already true still costs one step and returns 1.
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (pred()) return i;
    }
    return -1;
  }
  // The reader closes every open box.
  void CloseBoxes() {
    // Destroys the boxes outright instead of pressing a key, so closing takes no step and the
    // scene's next step is the first one without the box.
    for (CInstance* box : room->All(obj::o_textmessage)) Command_DestroyInstance(box);
  }
  // Null when no box is open; the tests assert a count of one before they read it.
  CInstance* Box() { return room->First(obj::o_textmessage); }
  // A hero standing still with control on the floor.
  CInstance* StandingHero(double x, double y) {
    CInstance* hero = Player(x, y);
    // Two steps let the new hero settle on the floor, and zero gravity shows he is standing before
    // the test goes on.
    Step(2);
    EXPECT_EQ(hero->gravity, 0);
    return hero;
  }
  bool Playing(int32_t sound) {
    // The first player serves as both self and other, so this is called only after a hero has been
    // placed.
    CInstance* any = room->First(obj::o_player);
    return SoundPlaying(any, any, sound);
  }
};

TEST_F(SceneTest, TheStatueDarkensSpeaksGivesTheSwordAndLightsUpAgain) {
  EnterScene("rm_t_statue");
  CInstance* statue = room->First(obj::o_statue);
  CInstance* glow = room->First(obj::o_lamp_glow);
  // A dim glow, so the end of the scene can show it driven down to nothing.
  glow->image_alpha = 0.15f;
  CInstance* hero = StandingHero(80, 144);
  // Faces the hero left, so the later _xscale of 1 shows the scene turning him.
  SetVar(hero, slot::_xscale, -1);

  room->Press(os::VK_UP);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::varmsg), Text(statue, slot::msg));
  EXPECT_EQ(Text(Box(), slot::name), "");
  EXPECT_EQ(Var(statue, slot::reading), 1);
  EXPECT_EQ(room->Count(obj::o_darkness), 0) << "the dark comes after the first box";
  Step();
  EXPECT_EQ(Var(hero, slot::win), 2);

  CloseBoxes();
  Step();
  EXPECT_EQ(Var(statue, slot::reading), 2);
  CInstance* dark = room->First(obj::o_darkness);
  ASSERT_NE(dark, nullptr);
  EXPECT_EQ(Var(dark, slot::darkness), 0);
  EXPECT_EQ(dark->depth, -55);
  EXPECT_EQ(Var(dark, slot::no_player), 1);
  EXPECT_DOUBLE_EQ(Var(dark, slot::light_alpha), 0.8);
  // From the dark's arrival, state 3 takes 90 steps, and by then the darkness has risen to 0.9.
  EXPECT_EQ(StepUntil([&] { return Var(statue, slot::reading) == 3; }, 200), 90);
  EXPECT_NEAR(Var(dark, slot::darkness), 0.9, 1e-9);

  Step();
  EXPECT_EQ(Var(statue, slot::reading), 4);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::name), "???");
  CloseBoxes();
  Step();
  EXPECT_EQ(Var(statue, slot::reading), 5);
  ASSERT_EQ(room->Count(obj::o_sunburst), 1);
  CInstance* burst = room->First(obj::o_sunburst);
  // The sunburst sits 8 pixels right of the hero and 29 above him, one depth in front of the
  // darkness (-56 against -55).
  EXPECT_FLOAT_EQ(burst->x, hero->x + 8);
  EXPECT_FLOAT_EQ(burst->y, hero->y - 29);
  EXPECT_EQ(burst->depth, -56);
  EXPECT_EQ(Var(hero, slot::_xscale), 1);
  EXPECT_EQ(Var(hero, slot::win), 9);

  // The confirm key counts only once the jingle is over.
  if (Playing(snd::snd_swordget)) {
    room->Press(kJumpKey);
    EXPECT_EQ(Var(statue, slot::reading), 5);
  }
  // Up to 3000 steps for the jingle to end; after that the press must move the statue on to state
  // 6 and give the sword.
  ASSERT_NE(StepUntil([&] { return !Playing(snd::snd_swordget); }, 3000), -1);
  EXPECT_EQ(Var(hero, slot::win), 9);
  room->Press(kJumpKey);
  EXPECT_EQ(Var(statue, slot::reading), 6);
  EXPECT_EQ(Global(gslot::sword), 1);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_NE(Text(Box(), slot::varmsg).find("sword"), std::string::npos);
  CloseBoxes();
  Step();
  EXPECT_EQ(Var(statue, slot::reading), 7);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::name), "???");
  EXPECT_NE(Text(Box(), slot::varmsg).find("raft"), std::string::npos);
  CloseBoxes();
  Step();
  EXPECT_EQ(Var(statue, slot::reading), 8);
  EXPECT_EQ(Var(hero, slot::win), 0) << "the hero walks while the dark lifts";

  // Lifting the dark from state 8 back to 0 takes about 18 steps (one either way allowed), after
  // which the darkness is gone and the glow is fully out.
  const int lift = StepUntil([&] { return Var(statue, slot::reading) == 0; }, 100);
  EXPECT_NEAR(lift, 18, 1);
  EXPECT_EQ(room->Count(obj::o_darkness), 0);
  EXPECT_LE(glow->image_alpha, 1e-6f);

  // Read again: the voice is gone, and nothing else happens.
  Step();
  room->Press(os::VK_UP);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_NE(Text(Box(), slot::varmsg).find("gone"), std::string::npos);
  EXPECT_EQ(Var(statue, slot::reading), 0);
  CloseBoxes();
  Step(3);
  EXPECT_EQ(room->Count(obj::o_darkness), 0);
  EXPECT_EQ(Var(statue, slot::reading), 0);
}

TEST_F(SceneTest, ThePortalMachineKeepsItsTimeLine) {
  EnterScene("rm_t_portal");
  CInstance* machine = room->First(obj::o_portal_machine);
  CInstance* hero = StandingHero(160, 144);
  room->Press(os::VK_UP);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::varmsg), Text(machine, slot::msg));
  EXPECT_EQ(Var(machine, slot::ready), 1);
  room->Press(os::VK_UP);
  EXPECT_EQ(room->Count(obj::o_textmessage), 1) << "up while it runs does nothing";

  CloseBoxes();
  Step();  // B
  EXPECT_EQ(Var(machine, slot::ready), 2);
  // Alarms 0 and 1 are set in step B, to 1 and 4 steps.
  EXPECT_EQ(machine->GetAlarm(0), 1);
  EXPECT_EQ(machine->GetAlarm(1), 4);
  Step();  // B + 1
  EXPECT_EQ(Var(machine, slot::ready), 3);
  EXPECT_TRUE(Playing(snd::snd_v8engine));
  EXPECT_EQ(room->Count(obj::o_breath), 0);

  // Counted from B + 1, so a portal found after 10 steps appeared in step B + 11, which is what 1
  // + portal == 11 states.
  const int portal = StepUntil([&] { return room->Count(obj::o_portal) == 1; }, 100);
  EXPECT_EQ(1 + portal, 11);
  EXPECT_EQ(Var(machine, slot::ready), 4);
  EXPECT_DOUBLE_EQ(Var(machine, slot::e_pitch), 1.2);
  EXPECT_FLOAT_EQ(room->First(obj::o_portal)->xstart, machine->x);
  EXPECT_FLOAT_EQ(room->First(obj::o_portal)->ystart, machine->y + 16);
  EXPECT_EQ(room->Count(obj::o_breath), 2) << "exhaust in steps B + 4 and B + 8";
  EXPECT_EQ(Var(hero, slot::win), 2);

  const int settled = StepUntil([&] { return Var(machine, slot::ready) == 5; }, 200);
  // The machine settles in step B + 111, that is 100 steps after the portal appeared.
  EXPECT_EQ(11 + settled, 111);
  EXPECT_DOUBLE_EQ(Var(machine, slot::e_pitch), 1);
  Step();
  EXPECT_EQ(Var(machine, slot::ready), 6);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_NE(Text(Box(), slot::varmsg).find("portal"), std::string::npos);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 2) << "the end step holds the hero over the box's lock";

  CloseBoxes();
  Step();
  EXPECT_EQ(Var(machine, slot::on), 1);
  EXPECT_EQ(Var(machine, slot::ready), 0);
  EXPECT_EQ(Var(hero, slot::win), 0);

  // Afterwards only the engine's description; idle again, no second portal.
  Step();
  room->Press(os::VK_UP);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_NE(Text(Box(), slot::varmsg), Text(machine, slot::msg));
  // The box lets the hero go as it closes; the idle machine holds him no more.
  CloseBoxes();
  // Destroying the box skips whatever it does as it closes, so the test clears win by hand, as the
  // closing would.
  SetVar(hero, slot::win, 0);
  Step();
  EXPECT_EQ(Var(machine, slot::ready), 0);
  EXPECT_EQ(Var(hero, slot::win), 0);
  EXPECT_EQ(room->Count(obj::o_portal), 1);
  EXPECT_TRUE(Playing(snd::snd_v8engine));
}

// The memory by the lake: the speakers in order, the hero's lock in each
// part of the talk, the walk, the hop and the closing fade.
TEST_F(SceneTest, TheMemoryFollowsItsTable) {
  EnterScene("rm_t_memories");
  CInstance* scene = room->First(obj::o_special_cutscene);
  CInstance* lover = room->First(obj::o_lover2);
  EXPECT_EQ(lover->image_speed, 0);
  CInstance* hero = Player(40, 176, false);
  // The hero walks right under win 2 until the scene takes him; the stop shows as hspeed 0 and win
  // -1.
  SetVar(hero, slot::win, 2);
  hero->SetHSpeed(2);
  ASSERT_NE(StepUntil([&] { return Var(scene, slot::ready) == 1; }, 200), -1);
  EXPECT_EQ(hero->hspeed, 0);
  EXPECT_EQ(Var(hero, slot::win), -1);
  EXPECT_EQ(scene->GetAlarm(0), 90);

  // One record per box: the state it was opened in, its speaker and the hero's win while it was
  // open.
  struct Seen {
    int opened;  // the state the box was opened in
    std::string name;
    double win;
  };
  std::vector<Seen> seen;
  double textSpeed1 = 0, textSpeed6 = 0, loverFrame5 = -1, loverFrame8 = -1;
  int wait3 = 0, wait15 = 0;
  // Runs the scene to state `until`, closing each box the step after it
  // opened and noting it.
  auto runTo = [&](int until, int limit) {
    // Steps since the last box closed (or since the run began), including the step in which the
    // next box appears.
    int waiting = 0;
    for (int n = 0; n < limit && Var(scene, slot::ready) < until; ++n) {
      Step();
      ++waiting;
      if (room->Count(obj::o_textmessage) == 0) continue;
      // The scene has already moved on in the step that opened the box, so for example a box seen
      // with ready 6 was opened in state 5.
      const int opened = int(Var(scene, slot::ready)) - 1;
      if (opened == 1) textSpeed1 = Var(Box(), slot::text_speed);
      if (opened == 6) textSpeed6 = Var(Box(), slot::text_speed);
      // The comma keeps both notes under one condition; wait3 covers the gap from state 2's box to
      // state 5's box.
      if (opened == 5) loverFrame5 = lover->image_index, wait3 = waiting;
      if (opened == 8) loverFrame8 = lover->image_index;
      if (opened == 16) wait15 = waiting;
      seen.push_back({opened, Text(Box(), slot::name), Var(hero, slot::win)});
      CloseBoxes();
      waiting = 0;
    }
  };
  runTo(18, 2000);
  EXPECT_EQ(textSpeed1, 0.1);
  EXPECT_EQ(textSpeed6, 0.2);
  EXPECT_EQ(loverFrame5, 1);
  EXPECT_EQ(loverFrame8, 0);
  // 81 steps between closing state 2's box and the arrival of state 5's box, and 151 from state
  // 14's box to state 16's.
  EXPECT_EQ(wait3, 1 + 60 + 20);
  EXPECT_EQ(wait15, 1 + 150);

  // The slow walk up to her, ending exactly 24 pixels short of her.
  ASSERT_EQ(Var(scene, slot::ready), 18);
  Step();
  EXPECT_EQ(Var(hero, slot::slowwalk), 1);
  EXPECT_EQ(hero->hspeed, 1);
  EXPECT_EQ(Var(hero, slot::win), 2);
  ASSERT_NE(StepUntil([&] { return Var(scene, slot::ready) == 19; }, 400), -1);
  EXPECT_FLOAT_EQ(hero->x, lover->x - 24);
  EXPECT_EQ(Var(hero, slot::slowwalk), 0);
  Step();
  EXPECT_EQ(Var(hero, slot::win), -1);
  EXPECT_EQ(hero->hspeed, 0);

  // The invitation, 30 steps, the hop; the fall starts the song's intro.
  runTo(21, 100);
  ASSERT_NE(StepUntil([&] { return Var(scene, slot::ready) == 22; }, 100), -1);
  EXPECT_EQ(Var(hero, slot::noland), 1);
  EXPECT_LT(hero->vspeed, 0);
  ASSERT_NE(StepUntil([&] { return Var(scene, slot::ready) == 23; }, 100), -1);
  EXPECT_TRUE(Playing(snd::mus_memory_intro));
  EXPECT_EQ(scene->GetAlarm(1), 420);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 8);

  runTo(41, 3000);
  ASSERT_EQ(Var(scene, slot::ready), 41);
  // The states that open a box, in order; states missing from the list, such as 3, 4, 15 and 17,
  // open none.
  const std::vector<int> states = {1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 19, 23, 25,
                                   26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
  ASSERT_EQ(seen.size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    const int s = states[i];
    EXPECT_EQ(seen[i].opened, s);
    // Nirra speaks in the listed states and in every even state from 26 on, so for example 27 is
    // Grubble and 28 is Nirra; everything else is Grubble.
    const bool nirra = s == 5 || s == 8 || s == 10 || s == 12 || s == 14 || s == 19 || s == 23 ||
                       (s >= 26 && s % 2 == 0);
    EXPECT_EQ(seen[i].name, nirra ? "Nirra" : "Grubble") << "state " << s;
    // Keyed on s + 1, the state the scene is in when the box is seen: s = 5 gives -1, s = 10 gives
    // 7, s = 19 gives -1 and s = 23 gives 8.
    const double win = s + 1 < 7 ? -1 : s + 1 < 16 ? 7 : s + 1 < 23 ? -1 : 8;
    EXPECT_EQ(seen[i].win, win) << "state " << s;
  }

  // She slides over to him; the white fade and the music's fade begin.
  Step();
  EXPECT_EQ(Var(scene, slot::ready), 42);
  EXPECT_EQ(lover->image_index, 1);
  EXPECT_EQ(lover->hspeed, -2);
  ASSERT_NE(StepUntil([&] { return Var(scene, slot::ready) == 43; }, 100), -1);
  EXPECT_FLOAT_EQ(lover->x, hero->x + 16);
  EXPECT_EQ(lover->image_index, 2);
  EXPECT_EQ(lover->hspeed, 0);
  ASSERT_EQ(room->Count(obj::o_goroom_fade), 1);
  CInstance* fade = room->First(obj::o_goroom_fade);
  EXPECT_EQ(Var(fade, slot::myroom), game::room::rm_buffer);
  EXPECT_EQ(Var(fade, slot::slow), 1);
  EXPECT_EQ(Var(fade, slot::color), 0xFFFFFF);
  // The volume falls by 0.0025 each step: 0.9975 after the first, and 1 - 0.0025 * 101 = 0.7475
  // after 100 more.
  EXPECT_DOUBLE_EQ(Var(scene, slot::volume), 0.9975);
  Step(100);
  EXPECT_NEAR(Var(scene, slot::volume), 1 - 0.0025 * 101, 1e-9);
  EXPECT_EQ(Var(hero, slot::win), 8);
}

TEST_F(SceneTest, TheChapterEndGivesFiveHitPointsAndTheJetpack) {
  EnterScene("rm_t_rodo");
  CInstance* zone = room->First(obj::o_end_event);
  CInstance* rodo = room->First(obj::o_mrtodd);
  CInstance* hero = Player(150, 144, false);
  SetVar(hero, slot::win, 2);
  hero->SetHSpeed(2);
  // The hero starts at 7 hp so that the gift of five shows as 12.
  SetVar(hero, slot::hp, 7);
  ASSERT_NE(StepUntil([&] { return Var(zone, slot::ready) == 1; }, 100), -1);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::name), "Mr. Rodo");
  EXPECT_EQ(hero->hspeed, 0);
  EXPECT_EQ(Var(hero, slot::win), 2);
  EXPECT_EQ(rodo->image_index, 0);

  // The three waits start when the box before them closes.
  const int waits[] = {30, 60, 120};
  for (int i = 0; i < 3; ++i) {
    // A closing box frees the hero; the zone's end step takes him again.
    CloseBoxes();
    // Destroying the box does not free the hero, so win is cleared by hand; the zone's end step
    // must take him back within one step.
    SetVar(hero, slot::win, 0);
    Step();
    EXPECT_EQ(Var(hero, slot::win), 2);
    // Each box arrives exactly its wait after the step following the close: 30, then 60, then 120
    // steps.
    EXPECT_EQ(StepUntil([&] { return room->Count(obj::o_textmessage) == 1; }, 200), waits[i]);
    EXPECT_EQ(Text(Box(), slot::name), "Mr. Rodo");
    if (i == 0) {
      EXPECT_EQ(rodo->image_index, 1) << "he turned in the greeting's step";
    }
  }
  EXPECT_EQ(Var(zone, slot::ready), 8);

  CloseBoxes();
  // The last box closed, state 9 comes 50 steps later and starts the fade; state 10 follows 30
  // steps after that with the rest jingle.
  EXPECT_EQ(StepUntil([&] { return Var(zone, slot::ready) == 9; }, 100), 50);
  EXPECT_EQ(Var(zone, slot::fade), 1);
  EXPECT_EQ(StepUntil([&] { return Var(zone, slot::ready) == 10; }, 100), 30);
  EXPECT_TRUE(Playing(snd::snd_rest));
  EXPECT_EQ(Var(hero, slot::hp), 7);
  EXPECT_EQ(Global(gslot::jetpack), 0);

  // State 11 comes once the jingle has stopped, and only then are the hit points and the jetpack
  // given.
  ASSERT_NE(StepUntil([&] { return Var(zone, slot::ready) == 11; }, 5000), -1);
  EXPECT_FALSE(Playing(snd::snd_rest));
  EXPECT_EQ(Var(hero, slot::hp), 12) << "no upper bound";
  EXPECT_EQ(Global(gslot::jetpack), 1);
  EXPECT_EQ(room->Count(obj::o_ring_explode), 1);
  EXPECT_DOUBLE_EQ(Var(zone, slot::fade), 0.98);

  // 49 steps after state 11 the fade is back at 0 and the jetpack's box is open.
  EXPECT_EQ(StepUntil([&] { return Var(zone, slot::ready) == 13; }, 100), 49);
  EXPECT_EQ(Var(zone, slot::fade), 0);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_NE(Text(Box(), slot::varmsg).find("jetpack"), std::string::npos);
  CloseBoxes();
  Step();
  EXPECT_EQ(room->Count(obj::o_end_event), 0);
  EXPECT_EQ(Var(hero, slot::win), 0);
}

TEST_F(SceneTest, TheFlightSendsEightWavesThenHealsAndFliesOut) {
  EnterScene("rm_t_flight");
  CInstance* ctrl = room->First(obj::o_flying_controller);
  CInstance* hero = StandingHero(100, 144);
  SetVar(hero, slot::hp, 3);
  // Alarm 0 is read before any step, and the first wave must appear in exactly that many steps.
  const int pause = ctrl->GetAlarm(0);
  EXPECT_EQ(StepUntil([&] { return room->Count(obj::o_evil_entity_mini) > 0; }, 200), pause);

  // The spawn points lie 80 pixels outside the edges of a 426 by 240 area or on its middle lines;
  // the list expects the foes in this order.
  const double W = 426, H = 240;
  const std::vector<std::vector<std::pair<double, double>>> waves = {
      {{W + 80, 80}, {W + 80, 114}},
      {{W + 80, 48}, {W + 80, 112}, {W + 80, 192}},
      {{-80, H / 2}, {W + 80, H / 2}},
      {{-80, H / 2}, {W + 80, 80}, {W + 80, 144}},
      {{-80, 80}, {-80, 144}, {W + 80, 80}, {W + 80, 144}},
      {{W / 2, -80}, {W / 2, H + 80}},
      {{-80, -80}, {-80, H + 80}, {W + 80, -80}, {W + 80, H + 80}},
      {{W / 2, -80}, {W / 2, H + 80}, {-80, H / 2}, {W + 80, H / 2}},
  };
  for (size_t w = 0; w < waves.size(); ++w) {
    std::vector<CInstance*> foes = room->All(obj::o_evil_entity_mini);
    // room->All is expected to return the foes in the order the controller made them.
    ASSERT_EQ(foes.size(), waves[w].size()) << "wave " << w + 1;
    for (size_t i = 0; i < foes.size(); ++i) {
      EXPECT_FLOAT_EQ(foes[i]->xstart, waves[w][i].first) << "wave " << w + 1;
      EXPECT_FLOAT_EQ(foes[i]->ystart, waves[w][i].second) << "wave " << w + 1;
      EXPECT_EQ(Var(foes[i], slot::auto_), 1) << "they chase from the step they came in";
    }
    // Wave w (counted from 0) leaves ready at w + 2, so after the eighth wave is cleared it reads
    // 10.
    EXPECT_EQ(Var(ctrl, slot::ready), double(w + 2));
    // Five steps with the foes still alive must bring no new wave; one step after all are
    // destroyed, the controller sends the next.
    Step(5);
    EXPECT_EQ(room->Count(obj::o_evil_entity_mini), int32_t(foes.size())) << "no wave while one lives";
    for (CInstance* foe : foes) Command_DestroyInstance(foe);
    Step();
  }

  // The last wave cleared: healed by two, turned right and flown out.
  EXPECT_EQ(room->Count(obj::o_evil_entity_mini), 0);
  EXPECT_EQ(Var(ctrl, slot::ready), 10);
  // Healed by two, from 3 to 5.
  EXPECT_EQ(Var(hero, slot::hp), 5);
  EXPECT_EQ(Var(hero, slot::_xscale), 1);
  EXPECT_EQ(room->Count(obj::o_ring_explode), 1);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 2);
  EXPECT_EQ(hero->hspeed, 3);
  const double from = hero->x;
  const int out = StepUntil([&] { return room->Count(obj::o_nextroom) > 0; }, 400);
  ASSERT_NE(out, -1);
  // At 3 pixels a step the flight out takes about (426 - x) / 3 steps (two either way allowed);
  // from x = 100 that is about 109.
  EXPECT_NEAR(out, (W - from) / 3, 2);
  EXPECT_GT(hero->x, W);
  EXPECT_EQ(Var(ctrl, slot::ready), 11);
  Step(3);
  EXPECT_EQ(room->Count(obj::o_nextroom), 1);
}

// The dream's walk-off: the zone stops the hero and sends her off; her
// text comes once she has left the view. A flight zone only sets win 6.
TEST_F(SceneTest, TheWalkOffZoneWaitsForTheFigureToLeaveTheView) {
  EnterScene("rm_t_walkoff");
  std::vector<CInstance*> zones = room->All(obj::o_special_event);
  ASSERT_EQ(zones.size(), 2u);
  // The two zones are told apart by their x: the walk-off zone stands at 200 and the flight zone
  // at 20.
  CInstance* zone = zones[0]->x > 100 ? zones[0] : zones[1];
  CInstance* flight = zone == zones[0] ? zones[1] : zones[0];
  CInstance* lover = room->First(obj::o_lover_cutscene);
  EXPECT_FLOAT_EQ(lover->image_alpha, 0.75f);
  RValue_SetString(GameRoom::Slot(zone, slot::msg), "Nirra?! Wait!");
  RValue_SetString(GameRoom::Slot(zone, slot::name), "Grubble");
  // -1 parks the flight zone, and the check below shows it stays there while still setting win 6
  // on the hero.
  SetVar(flight, slot::ready, -1);
  CInstance* hero = Player(28, 144, false);
  SetVar(hero, slot::win, 2);
  hero->SetHSpeed(0);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 6) << "the flight zone holds the hero in flight";
  EXPECT_EQ(Var(flight, slot::ready), -1);
  // Destroyed so that it cannot hold the hero in flight during the walk-off part.
  Command_DestroyInstance(flight);

  // Moved to 150 so he walks right into the walk-off zone at 200.
  game::SetBuiltinReal(hero, bvar::x, 150);
  SetVar(hero, slot::win, 2);
  hero->SetHSpeed(2);
  ASSERT_NE(StepUntil([&] { return Var(zone, slot::ready) == 1; }, 100), -1);
  EXPECT_EQ(hero->hspeed, 0);
  EXPECT_EQ(Var(lover, slot::go), 1);
  Step();
  EXPECT_EQ(lover->sprite_index, spr::s_lover);
  EXPECT_EQ(lover->hspeed, 3);
  EXPECT_EQ(room->Count(obj::o_textmessage), 0);

  // Gone past the view's right edge (320) by more than 32; the text follows.
  const int walk = StepUntil([&] { return !GameRoom::Live(lover); }, 200);
  ASSERT_NE(walk, -1);
  EXPECT_EQ(room->Count(obj::o_textmessage), 0);
  // The text comes the step after she is gone, with the zone's own msg and name, and the zone
  // removes itself.
  Step();
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(Box(), slot::varmsg), "Nirra?! Wait!");
  EXPECT_EQ(Text(Box(), slot::name), "Grubble");
  EXPECT_EQ(room->Count(obj::o_special_event), 0);
}

// Creation code of the late rooms, run on instances of a test room.
TEST_F(SceneTest, TheLateRoomsCodeTunesTheirInstances) {
  EnterScene("rm_t_code");
  CInstance* back = room->First(obj::o_parallax);
  CInstance* front = room->First(obj::o_parallax_foreground);
  CInstance* npc = room->First(obj::o_NPC);
  CInstance* sign = room->First(obj::o_sign);
  // Reads element k of the array in slot n as a number.
  auto cell = [](CInstance* i, int32_t n, int32_t k) { return game::Real(game::Element(GameRoom::Slot(i, n), k)); };

  // The memory's lake and its near layer; layer 8's factor reads 0.
  mvl_RoomCC_rm_memories_828_Create(back, back);
  EXPECT_EQ(Var(back, slot::extend), 2);
  EXPECT_EQ(cell(back, slot::xtra_index, 8), bg::bg_lake);
  EXPECT_EQ(cell(back, slot::xtra_index, 9), bg::bg_dream_alt);
  EXPECT_EQ(cell(back, slot::xtra_y, 8), 144);
  EXPECT_EQ(cell(back, slot::bg_p, 8), 0);
  EXPECT_EQ(cell(back, slot::bg_p, 9), 0.5);
  EXPECT_FLOAT_EQ(game::BuiltinReal(back, bvar::background_hspeed, 6), -0.1);

  // Flying through the other dimension: the fog alone in front, every
  // layer but the sky streaming left.
  mvl_RoomCC_rm_theplace4_931_Create(front, front);
  for (int32_t i = 0; i <= 3; ++i) EXPECT_EQ(cell(front, slot::ignore, i), 1) << i;
  EXPECT_DOUBLE_EQ(cell(front, slot::alpha, 4), 0.4);
  EXPECT_DOUBLE_EQ(cell(front, slot::bg_p, 4), 0.5);
  EXPECT_FLOAT_EQ(game::BuiltinReal(front, bvar::background_hspeed, 4), -1);
  EXPECT_FLOAT_EQ(game::BuiltinReal(front, bvar::background_hspeed, 1), -0.2);
  // Runs on the same instance after theplace4's code, and checks only layer 5, which it sets.
  mvl_RoomCC_rm_forest1_879_Create(front, front);
  EXPECT_DOUBLE_EQ(cell(front, slot::alpha, 5), 0.5);
  EXPECT_DOUBLE_EQ(cell(front, slot::bg_p, 5), -0.5);

  // The ice-cream seller of the shop in the past.
  mvl_RoomCC_rm_shop_past_950_Create(npc, npc);
  EXPECT_EQ(Var(npc, slot::special_item), obj::o_object_obtain);
  EXPECT_EQ(npc->sprite_index, spr::s_citizen);
  EXPECT_EQ(npc->depth, 1000000);
  EXPECT_EQ(Var(npc, slot::_xscale), -1);
  EXPECT_EQ(Text(npc, slot::name), "Owner McGrubble");
  EXPECT_NE(Text(npc, slot::msg2), Text(npc, slot::msg));

  // Mr. Rodo's last note ends with his signature.
  mvl_RoomCC_rm_forest5_913_Create(sign, sign);
  const std::string note = Text(sign, slot::msg);
  // The last ten characters must be the signature; a note shorter than ten characters would make
  // substr throw.
  EXPECT_EQ(note.substr(note.size() - 10), "~ Mr. Rodo");
}

}  // namespace
