// The story of the third and fourth acts in small rooms of the real game:
// the time instability at the sewer's end, the time machine's landings, the
// dream's walk-off, and the rooms' creation code on the instances it sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/value.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "gfx/surface.h"
#include "player_room.h"
#include "story_room.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/run_command.h"

namespace {

using story_test::CloseBoxes;
using story_test::Placed;
using story_test::PlacedCode;
using story_test::StepUntil;
using story_test::Text;

namespace bvar = game::bvar;
namespace gslot = game::gslot;
namespace obj = game::obj;
namespace slot = game::slot;
namespace spr = game::spr;




// Rooms with the game's view: 426 x 240 shown in an 852 x 480 port.
class StoryRoomTest : public PlayerRoomTest {
 protected:
  // Places o_SYSTEM at (48, 0) ahead of the given instances, sets a view of 426 x 240 shown in an
  // 852 x 480 port, then sets the player globals and runs one step, so create events and a first
  // step have run before a test looks at the room.
  void GameViewRoom(const std::string& instances, int32_t width = 852) {
    GameRoom::Options o;
    o.width = width;
    o.height = 240;
    o.roomLines = "view 0 0 0 426 240 0 0 852 480\n";
    room = std::make_unique<GameRoom>(Place("o_SYSTEM", 48, 0) + instances, o);
    ASSERT_TRUE(room->Started());
    SetPlayerGlobals();
    room->Step();
  }
};

// ---- the time instability ----

// A floor at y 128 (the sewer's walkway) and the strip at x 200, as placed
// at the sewer's end: 16 wide, from y -96 to 128.
std::string SewerEnd() {
  // Floor scaled 40 x 1 at y 128; the strip scaled 1 x 14 is 14 x 16 = 224 tall, so from y -96 it
  // reaches down to the floor at 128.
  return Place("o_solid", 0, 128, 40, 1) + Place("o_timeinstability", 200, -96, 1, 14);
}

TEST_F(StoryRoomTest, TimeGivesWayAfterTheCryThenTheCaptureSwitchesOffAndFadesToTheRuins) {
  GameViewRoom(SewerEnd());
  CInstance* strip = room->First(obj::o_timeinstability);
  ASSERT_NE(strip, nullptr);
  // The ratio of view to port: 426 / 852 = 0.5.
  EXPECT_DOUBLE_EQ(Var(strip, slot::s_ratio), 0.5);
  // The capture surface exists from creation, before the hero ever touches the strip, while sw and
  // sh start at the view's size.
  const int32_t screen = int32_t(Var(strip, slot::SCREEN));
  ASSERT_TRUE(GR_Surface_Exists(screen));
  EXPECT_EQ(GR_Surface_GetWidth(screen), 852) << "the capture is made at the port's size";
  EXPECT_EQ(GR_Surface_GetHeight(screen), 480);
  EXPECT_EQ(Var(strip, slot::sw), 426);
  EXPECT_EQ(Var(strip, slot::sh), 240);

  // A hero without control in the strip does not set it off.
  CInstance* hero = Player(208, 112);
  // win 2 is the state of a hero without control, so standing in the strip does nothing.
  SetVar(hero, slot::win, 2);
  Step(3);
  EXPECT_EQ(Var(strip, slot::ready), 0);
  EXPECT_EQ(room->Count(obj::o_textmessage), 0);

  // With control: held, the cry, the music stopped, the first burst 4 steps on.
  SetVar(hero, slot::win, 0);
  // Back at win 0, one step in the strip is enough to set ready 1 and open the message box.
  Step();
  EXPECT_EQ(Var(strip, slot::ready), 1);
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  CInstance* box = room->First(obj::o_textmessage);
  EXPECT_EQ(Var(strip, slot::msg), box->id);
  EXPECT_EQ(Text(box, slot::name), "Grubble");
  EXPECT_EQ(Text(box, slot::varmsg).find('#'), std::string::npos) << "one page without breaks";
  EXPECT_EQ(Var(strip, slot::static_), 0);
  // static_ stays 0 for three more steps and turns 1 on the fourth, the first burst.
  Step(3);
  EXPECT_EQ(Var(strip, slot::static_), 0);
  Step();
  EXPECT_EQ(Var(strip, slot::static_), 1) << "the first burst, 4 steps after the touch";
  // The hero is held with win 5 and no horizontal speed while his alpha flickers somewhere in
  // [0.5, 1.5).
  EXPECT_EQ(Var(hero, slot::win), 5);
  EXPECT_EQ(hero->hspeed, 0);
  EXPECT_GE(hero->image_alpha, 0.5f);
  EXPECT_LT(hero->image_alpha, 1.5f);

  // The box read: the static runs on, the alarms of the bursts are gone.
  Step(30);
  // The box is closed only after 30 steps; the strip sees it closed in the next step and moves to
  // ready 2.
  CloseBoxes(*room);
  Step();
  EXPECT_EQ(Var(strip, slot::ready), 2);
  EXPECT_EQ(Var(strip, slot::static_), 1);
  const float alpha = hero->image_alpha;
  // Errors are cleared so the check after the capture covers only the 120 steps up to it.
  ErrorState_Reset();

  // The capture, 120 steps after the box was found closed.
  EXPECT_EQ(StepUntil(*room, [&] { return Var(strip, slot::ready) == 3; }, 200), 120);
  EXPECT_FALSE(g_ErrorState.errorOccurred) << ErrorState_LastError();
  // The first squeeze takes sh from 240 to 216 in the very step ready becomes 3.
  EXPECT_EQ(Var(strip, slot::sh), 216) << "the first squeeze comes in the step of the capture";
  EXPECT_EQ(hero->image_alpha, alpha) << "the flicker ends with the box";
  // 9 more steps bring sh down to 1 and ready to 4, and the width has already lost 32: 426 - 32 =
  // 394.
  EXPECT_EQ(StepUntil(*room, [&] { return Var(strip, slot::ready) == 4; }, 50), 9);
  EXPECT_EQ(Var(strip, slot::sh), 1);
  EXPECT_EQ(Var(strip, slot::sw), 394) << "the width already shrinks in the step the line is reached";
  // 13 more steps take the width to 0, ready 5, with fade at 1.
  EXPECT_EQ(StepUntil(*room, [&] { return Var(strip, slot::ready) == 5; }, 50), 13);
  EXPECT_EQ(Var(strip, slot::sw), 0);
  EXPECT_NEAR(Var(strip, slot::fade), 1, 1e-9);

  // Two seconds of black, then the fade to the ruined town.
  EXPECT_EQ(StepUntil(*room, [&] { return room->Count(obj::o_goroom_fade) == 1; }, 200), 120);
  EXPECT_EQ(Var(room->First(obj::o_goroom_fade), slot::myroom), game::room::rm_backintime);
  EXPECT_EQ(Var(hero, slot::win), 5);
  EXPECT_EQ(hero->hspeed, 0);
  // The strip is not destroyed by the sequence; the hero stays held with win 5.
  EXPECT_EQ(room->Count(obj::o_timeinstability), 1);
}

TEST_F(StoryRoomTest, ALostCaptureSurfaceLeavesTheSwitchOffBlankButTheSequenceRunsOn) {
  GameViewRoom(SewerEnd());
  CInstance* strip = room->First(obj::o_timeinstability);
  Player(208, 112);
  Step();
  ASSERT_EQ(Var(strip, slot::ready), 1);
  CloseBoxes(*room);
  Step();
  ASSERT_EQ(Var(strip, slot::ready), 2);
  // The surface goes, as when the device loses its targets.
  GR_Surface_Free(int32_t(Var(strip, slot::SCREEN)), true);
  ErrorState_Reset();
  EXPECT_EQ(StepUntil(*room, [&] { return Var(strip, slot::ready) == 3; }, 200), 120);
  // The capture reports the missing surface as an error but ready still reaches 3 on time.
  EXPECT_TRUE(g_ErrorState.errorOccurred);
  EXPECT_NE(std::string(ErrorState_LastError()).find("Trying to use non-existing surface."), std::string::npos);
  // The same 9 + 13 = 22 squeeze steps as with a surface, then the 120 steps of black, before the
  // fade appears.
  EXPECT_EQ(StepUntil(*room, [&] { return room->Count(obj::o_goroom_fade) == 1; }, 400), 22 + 120);
}

TEST_F(StoryRoomTest, TheCaptureSurfaceIsFreedWhenTheRoomIsLeftBeforeTheTrigger) {
  GameViewRoom(SewerEnd());
  CInstance* strip = room->First(obj::o_timeinstability);
  const int32_t screen = int32_t(Var(strip, slot::SCREEN));
  ASSERT_TRUE(GR_Surface_Exists(screen));
  game::Value r(0.0), target(static_cast<double>(game::room::rm_intro4));
  // room_goto is called before the hero ever touches the strip; two steps let the room change
  // happen and the strip's surface be freed.
  game::Call(strip, strip, r, game::bfn::room_goto, {target});
  Step(2);
  EXPECT_FALSE(GR_Surface_Exists(screen));
}

// ---- the time machine's landings ----

TEST_F(StoryRoomTest, TheGoodLandingRingsOpensItsDoorAndTheHeroStepsOutFadingIn) {
  GameViewRoom(Place("o_solid", 0, 176, 40, 1));
  // warp 0 selects the full landing sequence rather than the warp arrival.
  SetGlobal(gslot::warp, 0);
  SetGlobal(gslot::hp, 3);
  // Created after the room has started, so the machine's create event runs at once and sets
  // image_speed 0.3.
  const int32_t id = Instance_Create(48, 128, obj::o_time_machine_start);
  CInstance* machine = room->First(obj::o_time_machine_start);
  ASSERT_EQ(machine->id, id);
  EXPECT_FLOAT_EQ(machine->image_speed, 0.3f);

  int rings = 0;
  int door = -1;
  // Each step counts a ring when the ring count rose, and the loop stops at the step the door
  // opens.
  for (int s = 1; s <= 300 && door < 0; ++s) {
    const int before = room->Count(obj::o_time_ring);
    Step();
    if (room->Count(obj::o_time_ring) > before) ++rings;
    if (Var(machine, slot::ready) == 1) door = s;
  }
  // Rings at steps 10, 30, ..., 210: (210 - 10) / 20 + 1 = 11, the last in the door's step.
  EXPECT_EQ(door, 210);
  EXPECT_EQ(rings, 11) << "a ring every 20 steps from step 10, the last with the door";
  EXPECT_EQ(machine->sprite_index, spr::s_timemachine_off);
  EXPECT_EQ(room->Count(obj::o_player), 0);

  // 55 end steps of 0.2 from frame 12, the first in the door's step; the
  // frame is kept in single precision, so the last may fall one step later.
  EXPECT_NEAR(StepUntil(*room, [&] { return room->Count(obj::o_player) == 1; }, 100), 264 - 210, 1);
  CInstance* hero = room->First(obj::o_player);
  EXPECT_EQ(Var(machine, slot::ready), 2);
  EXPECT_FLOAT_EQ(hero->x, 48);
  // The hero appears at the machine's x and 16 below its y of 128.
  EXPECT_FLOAT_EQ(hero->y, 144);
  // hp is taken from the global set to 3 above.
  EXPECT_EQ(Var(hero, slot::hp), 3);
  // The first alpha is 0.1 and each step adds 0.1, so five steps give 0.6.
  EXPECT_NEAR(hero->image_alpha, 0.1, 1e-6) << "never drawn at alpha 0";
  Step(5);
  EXPECT_NEAR(hero->image_alpha, 0.6, 1e-5);
  // Up to 1 (1.1 when the single-precision sum stays at or below 1), then held.
  Step(5);
  const float full = hero->image_alpha;
  EXPECT_GE(full, 1 - 1e-6);
  EXPECT_LE(full, 1.1 + 1e-5);
  Step(5);
  // Once full, the alpha stays the same.
  EXPECT_EQ(hero->image_alpha, full);
  // lround because image_index is a float; the machine ends on frame 1.
  EXPECT_EQ(std::lround(machine->image_index), 1);
}

TEST_F(StoryRoomTest, AWarpArrivalStandsAtRestWithTheHeroOutAndTheWreckStillSmokes) {
  GameViewRoom(Place("o_solid", 0, 176, 40, 1));
  // warp 1: the arrival is already over when the machine is created, so the hero exists at once
  // with full alpha and the global hp.
  SetGlobal(gslot::warp, 1);
  SetGlobal(gslot::hp, 4);
  Instance_Create(48, 128, obj::o_time_machine_start);
  Instance_Create(248, 128, obj::o_time_machine_fail);
  CInstance* start = room->First(obj::o_time_machine_start);
  CInstance* fail = room->First(obj::o_time_machine_fail);
  CInstance* hero = room->First(obj::o_player);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(Var(start, slot::PL), hero->id);
  EXPECT_EQ(hero->image_alpha, 1);
  EXPECT_EQ(Var(hero, slot::hp), 4);
  EXPECT_EQ(start->sprite_index, spr::s_timemachine_off);
  EXPECT_EQ(std::lround(start->image_index), 1);
  // The failing machine starts at ready 2 and makes neither rings nor a hero.
  EXPECT_EQ(Var(fail, slot::ready), 2);
  Step();
  EXPECT_EQ(fail->sprite_index, spr::s_timemachine_damaged);
  EXPECT_EQ(room->Count(obj::o_time_ring), 0);
  EXPECT_EQ(room->Count(obj::o_player), 1) << "the failing machine makes no hero";
  // (The hero's landing raises dust of its own.)
  auto puffs = [&] {
    int n = 0;
    for (CInstance* e : room->All(obj::o_explosion)) n += e->sprite_index == spr::s_poof;
    return n;
  };
  EXPECT_EQ(puffs(), 0);
  // One step above and 58 here make 59 with no puff; the next step, 60, gives the first.
  Step(58);
  EXPECT_EQ(puffs(), 0);
  Step();
  EXPECT_EQ(puffs(), 1) << "the first puff at step 60";
}

TEST_F(StoryRoomTest, TheFailedLandingBlowsUpThrowsTheHeroOutAndSmokesHeavily) {
  GameViewRoom(Place("o_solid", 0, 176, 40, 1));
  SetGlobal(gslot::warp, 0);
  // With warp 0 the failing machine runs its own sequence: smoke from step 60, then the hero is
  // thrown out.
  Instance_Create(48, 128, obj::o_time_machine_fail);
  CInstance* machine = room->First(obj::o_time_machine_fail);
  Step(59);
  EXPECT_EQ(room->Count(obj::o_explosion), 0);
  Step();
  ASSERT_EQ(room->Count(obj::o_explosion), 1);
  CInstance* puff = room->First(obj::o_explosion);
  EXPECT_EQ(puff->sprite_index, spr::s_poof);
  // The puff is drawn one depth in front of the machine, half transparent, and rises or stays
  // level.
  EXPECT_EQ(puff->depth, machine->depth - 1);
  EXPECT_FLOAT_EQ(puff->image_alpha, 0.5f);
  EXPECT_EQ(puff->image_blend, 0x333333u);
  EXPECT_LE(puff->vspeed, 0);
  EXPECT_GE(puff->x, 0);
  EXPECT_LE(puff->x, 80);
  // 264 - 60 = 204 steps after the first puff, give or take one, so the hero is ejected at about
  // step 264.
  EXPECT_NEAR(StepUntil(*room, [&] { return room->Count(obj::o_player_eject) == 1; }, 300), 264 - 60, 1);
  ASSERT_EQ(room->Count(obj::o_player_eject), 1);
  EXPECT_EQ(Var(machine, slot::smoke), 1);
  EXPECT_EQ(machine->sprite_index, spr::s_timemachine_damaged);
  bool blast = false;
  for (CInstance* e : room->All(obj::o_explosion)) blast |= e->sprite_index == spr::s_explosion_big;
  EXPECT_TRUE(blast);
  // Heavy smoke: two puffs every 2 steps once the next smoke alarm has come.
  Step(12);
  int small = 0;
  for (CInstance* e : room->All(obj::o_explosion)) small += e->sprite_index == spr::s_poof;
  EXPECT_GE(small, 6);
}

TEST_F(StoryRoomTest, TheWreckPuffsOnceEveryTenSteps) {
  GameViewRoom("");
  // The wreck alone, on an empty room: first puff at step 60, the next at step 70.
  Instance_Create(48, 128, obj::o_time_machine_faulty);
  Step(59);
  EXPECT_EQ(room->Count(obj::o_explosion), 0);
  Step();
  EXPECT_EQ(room->Count(obj::o_explosion), 1);
  Step(9);
  EXPECT_EQ(room->Count(obj::o_explosion), 1);
  Step(1);
  EXPECT_EQ(room->Count(obj::o_explosion), 2);
}

// ---- the walk-off ----

TEST_F(StoryRoomTest, TheLoverWalksOffAndOnlyThenTheHeroSpeaks) {
  GameViewRoom(Place("o_solid", 0, 208, 60, 1) + Place("o_special_event", 200, -16, 1, 15) +
               Place("o_lover_cutscene", 300, 192));
  CInstance* zone = room->First(obj::o_special_event);
  CInstance* lover = room->First(obj::o_lover_cutscene);
  EXPECT_FLOAT_EQ(lover->image_alpha, 0.75f);
  // Text and speaker are set on the zone after creation and before the touch; the zone passes them
  // to the box later.
  RValue_SetString(GameRoom::Slot(zone, slot::msg), "Nirra?");
  RValue_SetString(GameRoom::Slot(zone, slot::name), "Grubble");
  CInstance* hero = Player(150, 176);
  // The hero is stopped at x 150 so he cannot walk into the zone by himself.
  hero->SetHSpeed(0);
  Step(5);
  EXPECT_EQ(lover->x, 300) << "she stands until the zone is touched";

  game::SetBuiltinReal(hero, bvar::x, 204);
  // _add is set to 1 so the test can see the zone's touch reset it to 0.
  SetVar(hero, slot::_add, 1);
  Step();
  EXPECT_EQ(Var(zone, slot::ready), 1);
  EXPECT_EQ(Var(hero, slot::win), 2);
  EXPECT_EQ(Var(hero, slot::_add), 0);
  // The touch sets go 1; only in the next step does she take the s_lover sprite and speed 3.
  EXPECT_EQ(Var(lover, slot::go), 1);
  Step();
  EXPECT_EQ(lover->sprite_index, spr::s_lover);
  EXPECT_EQ(lover->hspeed, 3);

  // She leaves 32 px past the view's right edge (426); the text waits for it.
  const int gone = StepUntil(*room, [&] { return room->Count(obj::o_lover_cutscene) == 0; }, 200);
  EXPECT_GT(gone, 40);
  EXPECT_EQ(room->Count(obj::o_textmessage), 0);
  EXPECT_EQ(Var(hero, slot::win), 2);
  // The box appears one step after she is gone, and the zone is destroyed with it.
  Step();
  ASSERT_EQ(room->Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room->First(obj::o_textmessage), slot::varmsg), "Nirra?");
  EXPECT_EQ(Text(room->First(obj::o_textmessage), slot::name), "Grubble");
  EXPECT_EQ(room->Count(obj::o_special_event), 0);
  CloseBoxes(*room);
}

TEST_F(StoryRoomTest, AZoneWithoutTextFreesTheHeroAndTheFlightZoneKeepsHimFlying) {
  GameViewRoom(Place("o_solid", 0, 208, 60, 1) + Place("o_special_event", 200, -16, 1, 15) +
               Place("o_special_event", 400, -16, 1, 14));
  std::vector<CInstance*> zones = room->All(obj::o_special_event);
  ASSERT_EQ(zones.size(), 2u);
  // ready -1 makes the second zone the flight zone, the same value rm_dream2_780's creation code
  // sets.
  SetVar(zones[1], slot::ready, -1);
  CInstance* hero = Player(204, 176);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 2);
  Step();
  // win 2 in the touch step, then win 0 in the next, as this zone has neither figure nor text.
  EXPECT_EQ(Var(hero, slot::win), 0) << "no figure and no text: control back at once";
  EXPECT_EQ(room->Count(obj::o_special_event), 1);
  EXPECT_EQ(room->Count(obj::o_textmessage), 0);

  game::SetBuiltinReal(hero, bvar::x, 404);
  Step();
  EXPECT_EQ(Var(hero, slot::win), 6);
  SetVar(hero, slot::win, 0);
  Step();
  // The flight zone keeps its ready -1 and is not destroyed, so it puts win 6 back in every step
  // the hero touches it.
  EXPECT_EQ(Var(hero, slot::win), 6) << "set again in every step of contact";
  EXPECT_EQ(Var(zones[1], slot::ready), -1);
  EXPECT_EQ(room->Count(obj::o_special_event), 1);
}

// ---- the rooms' creation code ----


TEST_F(StoryRoomTest, TheDreamParallaxGivesTheLakeAndTreesAsExtraLayers) {
  GameViewRoom("");
  for (auto code : {mvl_RoomCC_rm_dream1_766_Create, mvl_RoomCC_rm_dream2_778_Create,
                    mvl_RoomCC_rm_dream4_802_Create, mvl_RoomCC_rm_dream_final_815_Create}) {
    // Places a parallax instance and runs the given room creation code on it; all four dream rooms
    // must give the same layers.
    CInstance* p = Placed(*room, obj::o_parallax, code);
    ASSERT_NE(p, nullptr);
    // Reads element i of the array held in slot s of the parallax instance.
    auto cell = [&](int32_t s, int32_t i) { return game::Real(game::Element(GameRoom::Slot(p, s), i)); };
    EXPECT_EQ(cell(slot::xtra_index, 8), game::bg::bg_lake);
    EXPECT_EQ(cell(slot::xtra_index, 9), game::bg::bg_trees_close);
    EXPECT_EQ(cell(slot::xtra_vtiled, 8), 0);
    EXPECT_EQ(cell(slot::xtra_vtiled, 9), 1);
    EXPECT_EQ(cell(slot::xtra_y, 8), 144);
    EXPECT_EQ(Var(p, slot::extend), 2);
    // Per-layer factors 0 to 9: layers 8 and 9 are the added lake and trees.
    const double factors[10] = {0, 1, 0.9, 0.75, 0, 1, 0.9, 0.75, 0, 0.5};
    for (int32_t i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(cell(slot::bg_p, i), factors[i]) << "layer " << i;
    EXPECT_NEAR(game::BuiltinReal(p, bvar::background_hspeed, 2), -0.1, 1e-6);
    EXPECT_NEAR(game::BuiltinReal(p, bvar::background_hspeed, 6), -0.1, 1e-6);
  }
  // The two backgrounds are pinned by number as well as by name.
  EXPECT_EQ(game::bg::bg_lake, 47);
  EXPECT_EQ(game::bg::bg_trees_close, 45);
}

TEST_F(StoryRoomTest, TheTownOfThePastReadsTheIceCreamAndTheKnockedOutCharacter) {
  GameViewRoom("");
  struct Case {
    double icecream, brightwispkill;
    bool barrier, brightwisp;
    const char* guard;
  };
  // Ice cream 0 with the character still standing keeps the barrier and the NPC and makes the
  // guard ask for ice cream; ice cream 1 with the character knocked out removes both and lets the
  // hero through.
  const Case cases[] = {{0, 0, true, true, nullptr}, {1, 1, false, false, "You may proceed!"}};
  for (const Case& c : cases) {
    SetGlobal(gslot::icecream, c.icecream);
    SetGlobal(gslot::brightwispkill, c.brightwispkill);
    CInstance* barrier = Placed(*room, obj::o_solid, mvl_RoomCC_rm_town_past_703_Create);
    // Live is false when the creation code destroyed the instance it was given.
    EXPECT_EQ(GameRoom::Live(barrier), c.barrier);
    if (c.barrier) {
      EXPECT_EQ(barrier->sprite_index, spr::s_barrier);
      EXPECT_TRUE(barrier->visible);
    }
    CInstance* npc = Placed(*room, obj::o_NPC, mvl_RoomCC_rm_town_past_697_Create);
    EXPECT_EQ(GameRoom::Live(npc), c.brightwisp);
    CInstance* guard = Placed(*room, obj::o_NPC, mvl_RoomCC_rm_town_past_704_Create);
    EXPECT_EQ(Text(guard, slot::name), "Security Grubble");
    if (c.guard)
      EXPECT_EQ(Text(guard, slot::msg), c.guard);
    else
      EXPECT_NE(Text(guard, slot::msg).find("ice-cream"), std::string::npos);
    Step();
  }
  // In the dream the knocked-out character comes back as a ghost.
  CInstance* ghost = Placed(*room, obj::o_NPC, mvl_RoomCC_rm_dream_final_818_Create);
  EXPECT_EQ(ghost->sprite_index, spr::s_brightwisp_ghost);
  EXPECT_FLOAT_EQ(ghost->image_alpha, 0.7f);
  SetGlobal(gslot::brightwispkill, 0);
  CInstance* friendly = Placed(*room, obj::o_NPC, mvl_RoomCC_rm_dream_final_818_Create);
  EXPECT_EQ(friendly->sprite_index, spr::s_brightwisp);
  EXPECT_FLOAT_EQ(friendly->image_alpha, 1);
  EXPECT_NE(Text(ghost, slot::msg), Text(friendly, slot::msg));
}

TEST_F(StoryRoomTest, ThePipeTravellerCarriesTheHealthAndTheFlightStartsInTheAir) {
  GameViewRoom("");
  SetGlobal(gslot::hp, 2);
  // The pipe traveller takes hp from the global and starts moving down, direction 270, at speed 1.
  CInstance* pipe = Placed(*room, obj::o_player_pipe, mvl_RoomCC_rm_sewer1_728_Create);
  EXPECT_EQ(Var(pipe, slot::hp), 2);
  EXPECT_EQ(pipe->speed, 1);
  EXPECT_EQ(pipe->direction, 270);
  // The dream3 hero starts in flight: win 6, fly 1 and gravity 0.5.
  CInstance* flyer = Placed(*room, obj::o_player, mvl_RoomCC_rm_dream3_784_Create);
  EXPECT_EQ(Var(flyer, slot::win), 6);
  EXPECT_EQ(Var(flyer, slot::fly), 1);
  EXPECT_FLOAT_EQ(flyer->gravity, 0.5f);
  CInstance* zone = Placed(*room, obj::o_special_event, mvl_RoomCC_rm_dream2_780_Create);
  EXPECT_EQ(Var(zone, slot::ready), -1);
}

// Every text the third and fourth acts' rooms give: each line fits the text
// box's 231 pixels in the message font, so the box never wraps a line and
// its pages fall where the texts break them.
TEST_F(StoryRoomTest, EveryTextOfTheActsFitsTheTextBox) {
  GameViewRoom("");
  // A message font must exist, since string_width measures in the font set just below.
  ASSERT_GE(Global(gslot::messagefont), 0);
  const PlacedCode codes[] = {
      {obj::o_sign, mvl_RoomCC_rm_town_past_691_Create},     {obj::o_sign, mvl_RoomCC_rm_town_past_693_Create},
      {obj::o_sign, mvl_RoomCC_rm_town_past_695_Create},     {obj::o_sign, mvl_RoomCC_rm_town_past_696_Create},
      {obj::o_NPC, mvl_RoomCC_rm_town_past_698_Create},      {obj::o_NPC, mvl_RoomCC_rm_town_past_699_Create},
      {obj::o_NPC, mvl_RoomCC_rm_town_past_700_Create},      {obj::o_NPC, mvl_RoomCC_rm_town_past_701_Create},
      {obj::o_NPC, mvl_RoomCC_rm_town_past_702_Create},      {obj::o_NPC, mvl_RoomCC_rm_town_past_704_Create},
      {obj::o_NPC, mvl_RoomCC_rm_town_past_705_Create},      {obj::o_NPC, mvl_RoomCC_rm_lab_past_708_Create},
      {obj::o_NPC, mvl_RoomCC_rm_lab_past_709_Create},       {obj::o_NPC, mvl_RoomCC_rm_lab_past_710_Create},
      {obj::o_NPC, mvl_RoomCC_rm_lab_past2_714_Create},      {obj::o_NPC, mvl_RoomCC_rm_lab_past2_715_Create},
      {obj::o_NPC, mvl_RoomCC_rm_lab_past2_716_Create},      {obj::o_NPC, mvl_RoomCC_rm_lab_past3_719_Create},
      {obj::o_NPC, mvl_RoomCC_rm_lab_past4_723_Create},      {obj::o_sign, mvl_RoomCC_rm_sewer1_734_Create},
      {obj::o_message_event, mvl_RoomCC_rm_sewer2_742_Create}, {obj::o_NPC, mvl_RoomCC_rm_sewer2_743_Create},
      {obj::o_message_event, mvl_RoomCC_rm_sewer2_744_Create}, {obj::o_sign, mvl_RoomCC_rm_backintime_748_Create},
      {obj::o_message_event, mvl_RoomCC_rm_beginning2_753_Create}, {obj::o_sign, mvl_RoomCC_rm_beginning2_754_Create},
      {obj::o_message_event, mvl_RoomCC_rm_cave_repeat_757_Create}, {obj::o_message_event, mvl_RoomCC_rm_dream1_765_Create},
      {obj::o_special_event, mvl_RoomCC_rm_dream1_767_Create}, {obj::o_sign, mvl_RoomCC_rm_dream1_771_Create},
      {obj::o_sign, mvl_RoomCC_rm_dream1_774_Create},        {obj::o_message_event, mvl_RoomCC_rm_dream2_777_Create},
      {obj::o_sign, mvl_RoomCC_rm_dream2_781_Create},        {obj::o_sign, mvl_RoomCC_rm_dream3_785_Create},
      {obj::o_sign, mvl_RoomCC_rm_dream_final_816_Create},   {obj::o_NPC, mvl_RoomCC_rm_dream_final_817_Create},
      {obj::o_NPC, mvl_RoomCC_rm_dream_final_818_Create},    {obj::o_NPC, mvl_RoomCC_rm_dream_final_819_Create},
      {obj::o_message_event, mvl_RoomCC_rm_dream_final_820_Create}, {obj::o_sign, mvl_RoomCC_rm_dream_final_825_Create},
  };
  game::DrawSetFont(int32_t(Global(gslot::messagefont)));
  std::vector<std::string> texts;
  // Both global states are run because some texts depend on ice cream and on the knocked-out
  // character; NPCs also give a second text in msg2.
  for (double icecream : {0.0, 1.0}) {
    SetGlobal(gslot::icecream, icecream);
    SetGlobal(gslot::brightwispkill, icecream);
    for (const PlacedCode& c : codes) {
      CInstance* i = Placed(*room, c.object, c.code);
      ASSERT_NE(i, nullptr);
      texts.push_back(Text(i, slot::msg));
      if (c.object == obj::o_NPC) texts.push_back(Text(i, slot::msg2));
    }
  }
  // Any sign serves as the caller for string_width; the result does not depend on which instance
  // calls it.
  CInstance* any = room->First(obj::o_sign);
  for (const std::string& t : texts) {
    ASSERT_NE(t, "<not a string>");
    size_t from = 0;
    // Splits on '#': for "ab#cd", from 0 gives "ab" and from 3 gives "cd", then from 6 ends the
    // loop; using <= also measures the empty line of an empty text or one ending in '#'.
    while (from <= t.size()) {
      const size_t end = std::min(t.find('#', from), t.size());
      game::Value line, width(0.0);
      game::AssignString(line, t.substr(from, end - from).c_str());
      game::Call(any, any, width, game::bfn::string_width, {line});
      // 231 pixels is the box's line width; a longer line would be wrapped by the box and shift
      // its pages.
      EXPECT_LE(game::Real(width), 231) << "\"" << t.substr(from, end - from) << "\" in \"" << t << "\"";
      from = end + 1;
    }
  }
}

}  // namespace
