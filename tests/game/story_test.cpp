// The story's objects in small rooms of the real game: the readables and
// their text boxes, the chapter cards' timing, the fridge and the time
// machine's departure, and the rooms' creation code.
#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "art/title_keys.h"
#include "core/value.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "game/story_room.h"
#include "os/keys.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"

namespace {

using story_test::CloseBoxes;
using story_test::StepUntil;
using story_test::Text;

namespace bvar = game::bvar;
namespace gslot = game::gslot;
namespace obj = game::obj;
namespace slot = game::slot;

constexpr int32_t kUp = os::VK_UP;

// A test room run with the first room's creation code (its music), so that
// the system object's room start finds a track to start.
GameRoom::Options WithRoomCode(int32_t width = 852) {
  GameRoom::Options o;
  o.width = width;
  o.height = 240;
  o.roomLines = "creation_code 596\n";
  return o;
}
constexpr int32_t kConfirm = 'Z';


// The keys the story reads (as the system object gives them) and the
// room's track (none).
void SetKeys() {
  GameRoom::SetGlobal(gslot::music, -4);
  GameRoom::SetGlobal(gslot::key_up, kUp);
  GameRoom::SetGlobal(gslot::key_down, os::VK_DOWN);
  GameRoom::SetGlobal(gslot::key_left, os::VK_LEFT);
  GameRoom::SetGlobal(gslot::key_right, os::VK_RIGHT);
  GameRoom::SetGlobal(gslot::key_A, kConfirm);
  GameRoom::SetGlobal(gslot::key_B, 'X');
  GameRoom::SetGlobal(gslot::key_start, os::VK_RETURN);
}

// The keys, and a hero standing still with control. The window takes keys
// from the runner's first few frames on.
void Ready(GameRoom& room) {
  SetKeys();
  room.Step(3);
  if (CInstance* hero = room.First(obj::o_player)) {
    GameRoom::SetVar(hero, slot::win, 0);
    hero->hspeed = 0;
    hero->gravity = 0;
  }
}


// A hero standing on a sign, with the floor under both.
constexpr const char* kSignRoom = R"(
instance 48 0 o_SYSTEM 900000
instance 80 160 o_player 900001
instance 64 144 o_sign 900002
instance 48 176 o_solid 900003
instance 64 176 o_solid 900004
instance 80 176 o_solid 900005
instance 96 176 o_solid 900006
)";

TEST(StorySign, UpOnTheGroundOpensItsTextAndTheClosedBoxFreesTheHero) {
  GameRoom room(kSignRoom, WithRoomCode());
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* sign = room.First(obj::o_sign);
  CInstance* hero = room.First(obj::o_player);
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(Text(sign, slot::msg), "ERROR! NO MESSAGE FOUND! NOTHING TO SEE HERE!");
  GameRoom::SetVar(hero, slot::_add, 1);

  // The key goes down in one step; the sign opens in it and nothing more
  // opens while it is held.
  room.Hold(kUp);
  room.Step();
  room.Step(5);
  room.Release(kUp);
  room.Step();
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  CInstance* box = room.First(obj::o_textmessage);
  EXPECT_EQ(Text(box, slot::varmsg), "ERROR! NO MESSAGE FOUND! NOTHING TO SEE HERE!");
  EXPECT_EQ(Text(box, slot::name), "");
  EXPECT_EQ(GameRoom::Var(sign, slot::reading), 1);
  EXPECT_EQ(GameRoom::Var(sign, slot::txt), box->id);
  EXPECT_EQ(GameRoom::Var(hero, slot::_add), 0);
  EXPECT_EQ(hero->hspeed, 0);
  const double held = GameRoom::Var(hero, slot::win);
  EXPECT_TRUE(held == 2 || held == -1) << held;

  // A second press while it is open opens nothing more.
  room.Press(kUp);
  EXPECT_EQ(room.Count(obj::o_textmessage), 1);

  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(GameRoom::Var(sign, slot::reading), 0);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 0);

  // Readable again at once.
  room.Press(kUp);
  EXPECT_EQ(room.Count(obj::o_textmessage), 1);
}

TEST(StorySign, InTheAirOrInTheDarkOrAtATerminal) {
  {
    GameRoom room(kSignRoom, WithRoomCode());
    ASSERT_TRUE(room.Started());
    Ready(room);
    room.First(obj::o_player)->gravity = 0.5f;
    room.Press(kUp);
    EXPECT_EQ(room.Count(obj::o_textmessage), 0) << "a hero in the air reads nothing";
  }
  {
    GameRoom room(std::string(kSignRoom) + "instance 200 64 o_computer 900010\n", WithRoomCode());
    ASSERT_TRUE(room.Started());
    Ready(room);
    CInstance* sign = room.First(obj::o_sign);
    CInstance* computer = room.First(obj::o_computer);
    GameRoom::SetVar(sign, slot::PC, 1);
    GameRoom::SetVar(sign, slot::dark, 1);
    room.Press(kUp);
    ASSERT_EQ(room.Count(obj::o_textmessage), 1);
    EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::varmsg), "Huh? I cannot read anything in the dark.");
    EXPECT_NE(computer->image_speed, 0) << "in the dark the terminal keeps animating";

    CloseBoxes(room);
    room.Step();
    GameRoom::SetVar(sign, slot::dark, 0);
    room.Press(kUp);
    ASSERT_EQ(room.Count(obj::o_textmessage), 1);
    EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::varmsg), Text(sign, slot::msg));
    EXPECT_EQ(computer->image_speed, 0);
    EXPECT_EQ(std::lround(computer->image_index), 1);
    CloseBoxes(room);
    room.Step();
    EXPECT_EQ(std::lround(computer->image_index), 0);
  }
}

TEST(StoryMessageZone, OpensOnceWithItsTextAndSpeakerAndIsGone) {
  GameRoom room(R"(
instance 48 0 o_SYSTEM 900000
instance 80 160 o_player 900001
instance 72 150 o_message_event 900002
)",
                WithRoomCode());
  ASSERT_TRUE(room.Started());
  SetKeys();
  CInstance* zone = room.First(obj::o_message_event);
  ASSERT_NE(zone, nullptr);
  RValue_SetString(GameRoom::Slot(zone, slot::msg), "Hello?#Anyone?");
  RValue_SetString(GameRoom::Slot(zone, slot::name), "Grubble");
  room.Step();
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::varmsg), "Hello?#Anyone?");
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "Grubble");
  EXPECT_EQ(room.Count(obj::o_message_event), 0);
}


TEST(StoryChapterCard, FadesInWaitsForTheHeadAndAKeyFadesOutAndWipes) {
  GameRoom room("instance 96 112 o_level_intro 900001\n");
  ASSERT_TRUE(room.Started());
  SetKeys();
  CInstance* card = room.First(obj::o_level_intro);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(GameRoom::Var(card, slot::bgcolor), 16777215);
  EXPECT_EQ(GameRoom::Var(card, slot::color), 0);
  EXPECT_EQ(GameRoom::Var(card, slot::intro), 0);

  // Phase 1 two steps after creation, the start and the first of 200 fade
  // steps in that same step.
  const int toShown = StepUntil(room, [&] { return GameRoom::Var(card, slot::wait) == 3; }, 400);
  EXPECT_EQ(toShown, 1 + 200);
  EXPECT_EQ(GameRoom::Var(card, slot::fade), 1);
  EXPECT_EQ(card->GetAlarm(1), 372 - (toShown - 2));

  // A key while the head still plays does nothing.
  if (game::SoundPlaying(card, card, game::snd::mus_intro_b)) {
    room.Press(kConfirm);
    EXPECT_EQ(GameRoom::Var(card, slot::wait), 3);
  }
  ASSERT_NE(StepUntil(room, [&] { return !game::SoundPlaying(card, card, game::snd::mus_intro_b); }, 3000), -1);
  room.Press(kConfirm);
  EXPECT_EQ(GameRoom::Var(card, slot::wait), 4);
  EXPECT_DOUBLE_EQ(GameRoom::Var(card, slot::fade), 1 - 0.0025);

  const int toGone = StepUntil(room, [&] { return room.Count(obj::o_nextroom) == 1; }, 1000);
  EXPECT_EQ(toGone, 399);
  EXPECT_EQ(GameRoom::Var(card, slot::wait), 1);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_nextroom), slot::color), 16777215);
}

TEST(StoryChapterCard, TheQuickCardFadesInAndOutByItself) {
  GameRoom room("instance 32 32 o_quick_intro 900001\n");
  ASSERT_TRUE(room.Started());
  CInstance* card = room.First(obj::o_quick_intro);
  ASSERT_NE(card, nullptr);
  const int steps = StepUntil(room, [&] { return room.Count(obj::o_nextroom) == 1; }, 400);
  // Started in the second step; 100 steps in, and the step that reaches 1
  // already takes the first of the 100 steps out.
  EXPECT_EQ(steps, 1 + 100 + 99);
  EXPECT_EQ(GameRoom::Var(card, slot::wait), 6);
}

// The lab's last room in small: a floor, the fridge and the time machine.
constexpr const char* kLabRoom = R"(
instance 48 0 o_SYSTEM 900000
instance 300 176 o_player 900001
instance 288 160 o_fridge 900002
instance 368 160 o_time_machine 900003
instance 256 192 o_solid 900004
instance 272 192 o_solid 900005
instance 288 192 o_solid 900006
instance 304 192 o_solid 900007
instance 320 192 o_solid 900008
instance 336 192 o_solid 900009
instance 352 192 o_solid 900010
instance 368 192 o_solid 900011
instance 384 192 o_solid 900012
)";

TEST(StoryFridge, DarkRemarkThenTheGlimmetThenTheIceCream) {
  GameRoom room(kLabRoom, WithRoomCode(426));
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* fridge = room.First(obj::o_fridge);
  CInstance* hero = room.First(obj::o_player);
  GameRoom::SetVar(fridge, slot::dark, 1);

  room.Press(kUp);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "Grubble");
  EXPECT_EQ(room.Count(obj::o_object_obtain), 0);
  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(GameRoom::Var(fridge, slot::reading), 0);
  EXPECT_EQ(GameRoom::Var(fridge, slot::used), 0);

  GameRoom::SetVar(fridge, slot::dark, 0);
  GameRoom::SetVar(hero, slot::win, 0);
  room.Press(kUp);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 3);
  ASSERT_EQ(room.Count(obj::o_object_obtain), 1);
  CInstance* item = room.First(obj::o_object_obtain);
  EXPECT_EQ(item->sprite_index, game::spr::s_glimmet);
  EXPECT_FLOAT_EQ(item->xstart, hero->x - 16);
  EXPECT_FLOAT_EQ(item->ystart, hero->y - 32);
  EXPECT_EQ(std::lround(fridge->image_index), 1);

  // The first puff two steps after the door opened, at (x + 16, y - 8).
  room.Step(2);
  ASSERT_GE(room.Count(obj::o_breath), 1);
  CInstance* puff = room.First(obj::o_breath);
  EXPECT_LE(puff->hspeed, -0.25f);
  EXPECT_GE(puff->hspeed, -0.5f);
  EXPECT_EQ(GameRoom::Var(fridge, slot::reading), 2);

  // Confirm once the item rests and the jingle is over.
  item->vspeed = 0;
  StepUntil(room, [&] { return !game::SoundPlaying(fridge, fridge, game::snd::snd_specialitem); }, 2000);
  room.Press(kConfirm);
  EXPECT_EQ(GameRoom::Global(gslot::moon), 1);
  EXPECT_EQ(GameRoom::Var(fridge, slot::reading), 3);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "") << "the narration has no speaker";
  EXPECT_EQ(GameRoom::Var(fridge, slot::used), 0);
  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(GameRoom::Var(fridge, slot::used), 1);

  // Later readings: the ice-cream remark alone.
  GameRoom::SetGlobal(gslot::moon, 0);
  room.Press(kUp);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  const std::string later = Text(room.First(obj::o_textmessage), slot::varmsg);
  EXPECT_NE(later.find("freezer"), std::string::npos) << later;
  EXPECT_EQ(GameRoom::Global(gslot::moon), 0);
}

TEST(StoryTimeMachine, HintInTheDarkThenTheWholeDeparture) {
  GameRoom room(kLabRoom, WithRoomCode(426));
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* hero = room.First(obj::o_player);
  CInstance* machine = room.First(obj::o_time_machine);
  game::SetBuiltinReal(hero, bvar::x, 360);
  GameRoom::SetGlobal(gslot::moon, 1);
  GameRoom::SetVar(machine, slot::dark, 1);

  room.Press(kUp);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "Grubble");
  EXPECT_EQ(GameRoom::Var(machine, slot::ready), -1);
  EXPECT_EQ(GameRoom::Global(gslot::moon), 1) << "the dark keeps the glimmet";
  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(GameRoom::Var(machine, slot::ready), 0);

  GameRoom::SetVar(machine, slot::dark, 0);
  GameRoom::SetVar(hero, slot::win, 0);
  room.Press(kUp);
  EXPECT_EQ(GameRoom::Var(machine, slot::ready), 1);
  EXPECT_EQ(GameRoom::Global(gslot::moon), 0);
  EXPECT_EQ(std::lround(machine->image_index), 1);
  CloseBoxes(room);

  // The walk-in at one pixel a step, then 20 steps of fading.
  room.Step();
  EXPECT_EQ(hero->hspeed, 1);
  const int walked = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 2; }, 200);
  EXPECT_GT(walked, 20);
  EXPECT_FALSE(hero->visible);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 2);

  // The warm-up: 37 end steps through frames 1 to 12 (the first in the step
  // the hero vanished), then launch.
  const int warm = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 3; }, 100);
  EXPECT_EQ(warm, 37 - 1);
  room.Step();
  EXPECT_EQ(GameRoom::Var(machine, slot::ready), 4);
  EXPECT_EQ(machine->depth, -50);
  EXPECT_EQ(machine->sprite_index, game::spr::s_timemachine_activate);
  const int hum = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 5; }, 300);
  EXPECT_EQ(hum, 180);
  EXPECT_GE(room.Count(obj::o_time_ring), 1);

  // White-out while gliding to the centre; it ends with the machine at rest.
  const int white = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 6; }, 400);
  EXPECT_EQ(white, 200 - 1);
  EXPECT_NEAR(machine->x, 213, 2);
  EXPECT_NEAR(machine->y, 120, 2);
  const int flicker = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 7; }, 200);
  EXPECT_EQ(flicker, 100 - 1);
  const int pulse = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 8; }, 400);
  EXPECT_EQ(pulse, 270);
  EXPECT_EQ(GameRoom::Var(machine, slot::ring), 9);
  const int fade = StepUntil(room, [&] { return GameRoom::Var(machine, slot::ready) == 9; }, 400);
  // 200 steps of 0.005; the instance keeps its alpha in single precision,
  // so the last step may fall one later.
  EXPECT_NEAR(fade, 200 - 1, 1);
  ASSERT_EQ(room.Count(obj::o_goroom_fade), 1);
  CInstance* go = room.First(obj::o_goroom_fade);
  EXPECT_EQ(GameRoom::Var(go, slot::color), 0xC0FAF1);
  EXPECT_EQ(GameRoom::Var(go, slot::myroom), game::room::rm_intro3);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 2);
}

TEST(StoryRoomCode, RoomsSetTheirMusicSwitchesPowersAndCheckpoint) {
  GameRoom room("instance 0 0 o_solid 900001\n");
  ASSERT_TRUE(room.Started());
  CInstance* self = room.First(obj::o_solid);
  GameRoom::SetGlobal(gslot::switch_red, 1);
  mvl_Room_rm_lab2_Create(self, self);
  EXPECT_EQ(GameRoom::Global(gslot::music), game::snd::mus_lab);
  EXPECT_EQ(GameRoom::Global(gslot::checkpoint), room.TestRoom()) << "the checkpoint is the room being run";
  EXPECT_EQ(GameRoom::Global(gslot::switch_red), 1);
  mvl_Room_rm_theplace4_Create(self, self);
  EXPECT_EQ(GameRoom::Global(gslot::music), game::snd::mus_flight);
  EXPECT_EQ(GameRoom::Global(gslot::switch_red), 0);
  EXPECT_EQ(GameRoom::Global(gslot::jetpack), 1);
  EXPECT_EQ(GameRoom::Global(gslot::sword), 1);
  mvl_Room_rm_backintime_Create(self, self);
  EXPECT_EQ(GameRoom::Global(gslot::music), -4);
}

}  // namespace

namespace {

TEST(StoryScene, TheThudWaitsForTheGroundAndTheRemarkComesThreeSecondsLater) {
  GameRoom room(kSignRoom, WithRoomCode());
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* hero = room.First(obj::o_player);
  hero->hspeed = 3;
  const int32_t scene = game::InstanceCreate(0, 0, obj::o_scene_somethingisnotright);
  ASSERT_GT(scene, 0);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 2);
  EXPECT_EQ(hero->hspeed, 0);
  CInstance* s = room.First(obj::o_scene_somethingisnotright);
  room.Step();
  EXPECT_EQ(GameRoom::Var(s, slot::ready), 1) << "the hero stands: the thud at once";
  EXPECT_EQ(room.Count(obj::o_shaker), 1);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_shaker), slot::factor), 3);
  const int remark = StepUntil(room, [&] { return room.Count(obj::o_textmessage) == 1; }, 400);
  EXPECT_EQ(remark, 180);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "Grubble");
  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(room.Count(obj::o_scene_somethingisnotright), 0);
  EXPECT_EQ(GameRoom::Var(hero, slot::win), 0);
}

// A character on a floor of its own, right of the sign.
constexpr const char* kCharacter = R"(
instance 160 176 o_NPC 900020
instance 112 176 o_solid 900021
instance 128 176 o_solid 900022
instance 144 176 o_solid 900023
instance 160 176 o_solid 900024
instance 176 176 o_solid 900025
)";

TEST(StoryCharacter, TalksOnlyToAHeroInControlAndSaysItsSecondTextAfterTheHandOver) {
  GameRoom room(std::string(kSignRoom) + kCharacter, WithRoomCode());
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* npc = room.First(obj::o_NPC);
  CInstance* hero = room.First(obj::o_player);
  game::SetBuiltinReal(hero, bvar::x, 160);
  RValue_SetString(GameRoom::Slot(npc, slot::msg), "first");
  RValue_SetString(GameRoom::Slot(npc, slot::msg2), "second");
  RValue_SetString(GameRoom::Slot(npc, slot::name), "Mr. Rodo");
  game::SetBuiltinReal(npc, bvar::sprite_index, game::spr::s_mrtodd);
  GameRoom::SetVar(npc, slot::special_item, obj::o_switch_green);

  GameRoom::SetVar(hero, slot::win, 2);
  room.Press(kUp);
  EXPECT_EQ(room.Count(obj::o_textmessage), 0) << "a held hero cannot talk";

  GameRoom::SetVar(hero, slot::win, 0);
  room.Step();
  room.Press(kUp);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::varmsg), "first");
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::name), "Mr. Rodo");
  CloseBoxes(room);
  room.Step();
  EXPECT_EQ(GameRoom::Var(npc, slot::used), 1);
  ASSERT_EQ(room.Count(obj::o_switch_green), 1);
  EXPECT_FLOAT_EQ(room.First(obj::o_switch_green)->x, npc->x - 16);
  EXPECT_FLOAT_EQ(room.First(obj::o_switch_green)->y, npc->y - 80);

  GameRoom::SetVar(hero, slot::win, 0);
  room.Step(2);
  room.Press(kUp);
  ASSERT_EQ(room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(room.First(obj::o_textmessage), slot::varmsg), "second");
}

// ---- The README's table of the controls ----

// The rows of the README's table of the controls: each key the first cell
// names ("Left, Right" names two), with the row's text.
std::map<std::string, std::string> ControlsTable() {
  std::ifstream in(GG_README_FILE);
  std::map<std::string, std::string> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| key | in play |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;
    const size_t end = line.find(" |", 2);
    std::stringstream keys(line.substr(2, end - 2));
    std::string key;
    while (std::getline(keys, key, ',')) rows[key.substr(key.find_first_not_of(' '))] = line.substr(end);
  }
  return rows;
}

// Every key the game reads has its row, naming what it does where a player
// looks it up; no row names a key the game does not read. The keys are the
// system object's own settings; Up reads a sign, as its row says.
TEST(Controls, TheReadmesTableNamesEveryKeyTheGameReadsAndWhatItDoes) {
  GameRoom room(kSignRoom, WithRoomCode());
  ASSERT_TRUE(room.Started());
  room.Step(3);
  struct Key {
    const char* name;
    int32_t global;  // -1: a key the system object has a key press event for
    int32_t code;
    std::vector<const char*> uses;
  };
  const Key keys[] = {
      {"Left", gslot::key_left, os::VK_LEFT, {"walk"}},
      {"Right", gslot::key_right, os::VK_RIGHT, {"walk"}},
      {"Up", gslot::key_up, os::VK_UP, {"read a sign", "talk to someone", "statue", "machines", "door", "jetpack", "menus"}},
      {"Down", gslot::key_down, os::VK_DOWN, {"pipe", "jetpack", "menus"}},
      {"Z", gslot::key_A, 'Z', {"jump", "glide", "choose in a menu", "page", "card"}},
      {"X", gslot::key_B, 'X', {"attack", "text", "pause"}},
      {"Enter", gslot::key_start, os::VK_RETURN, {"pause", "notice", "title", "card"}},
      {"F4", -1, os::VK_F4, {"full screen"}},
      {"F2", -1, os::VK_F1 + 1, {"restart"}},
  };
  const std::map<std::string, std::string> table = ControlsTable();
  ASSERT_FALSE(table.empty()) << GG_README_FILE;
  for (const Key& k : keys) {
    SCOPED_TRACE(k.name);
    if (k.global >= 0) {
      EXPECT_EQ(GameRoom::Global(k.global), k.code);
    }
    else EXPECT_TRUE(Object_ByIndex(obj::o_SYSTEM)->HasEvent(ev_keypress, k.code)) << "the system object's key";
    const auto row = table.find(k.name);
    ASSERT_NE(row, table.end()) << "no row for the key";
    for (const char* use : k.uses) EXPECT_NE(row->second.find(use), std::string::npos) << use << " in" << row->second;
  }
  for (const auto& [name, text] : table) {
    bool read = false;
    for (const Key& k : keys) read = read || name == k.name;
    EXPECT_TRUE(read) << "a row for a key the game does not read: " << name;
  }

  // Up on a sign opens its text.
  CInstance* hero = room.First(obj::o_player);
  ASSERT_NE(hero, nullptr);
  GameRoom::SetVar(hero, slot::win, 0);
  hero->hspeed = 0;
  hero->gravity = 0;
  room.Press(int32_t(GameRoom::Global(gslot::key_up)));
  EXPECT_EQ(room.Count(obj::o_textmessage), 1);
}

// The keys the title picture names, each with what it does: "Arrows"
// stands for the four arrow keys.
std::map<std::string, std::string> TitleKeys() {
  std::map<std::string, std::string> keys;
  for (const std::string line : art::kTitleKeyLines)
    for (size_t at = 0; at < line.size();) {
      const size_t end = std::min(line.find("   ", at), line.size());
      const std::string item = line.substr(at, end - at);
      const size_t blank = item.find(' ');
      keys[item.substr(0, blank)] = blank == std::string::npos ? "" : item.substr(blank + 1);
      at = end + 3;
    }
  return keys;
}

// The title picture names every key of the README's table, and the key that
// chooses in the menus as the one that does: the pause menu's Enter resumes
// whatever is chosen, so a newcomer who would quit must know it is Z, as
// the table's row says; Enter is not said to choose.
TEST(Controls, TheTitleNamesEveryKeyAndTheOneThatChoosesInTheMenus) {
  const std::map<std::string, std::string> title = TitleKeys();
  const std::map<std::string, std::string> table = ControlsTable();
  ASSERT_FALSE(table.empty()) << GG_README_FILE;
  for (const auto& [key, row] : table) {
    const bool arrow = key == "Left" || key == "Right" || key == "Down";
    EXPECT_TRUE(title.count(arrow ? "Arrows" : key)) << key << " is not on the title";
  }
  for (const auto& [key, use] : title) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(use.empty());
    EXPECT_TRUE(key == "Arrows" || table.count(key)) << "a key the table does not list";
  }
  ASSERT_TRUE(title.count("Z"));
  EXPECT_NE(title.at("Z").find("choose in menus"), std::string::npos) << title.at("Z");
  EXPECT_NE(table.at("Z").find("choose in a menu"), std::string::npos);
  EXPECT_EQ(title.at("Enter").find("choose"), std::string::npos) << title.at("Enter");
  // Z is the key the menus take to choose.
  GameRoom room(kSignRoom, WithRoomCode());
  ASSERT_TRUE(room.Started());
  room.Step(3);
  EXPECT_EQ(GameRoom::Global(gslot::key_A), 'Z');
}

TEST(StoryRooms, TheLabsLastRoomIsBuiltWithItsCodeAndDark) {
  GameRoom room(kSignRoom, WithRoomCode());
  ASSERT_TRUE(room.Started());
  Ready(room);
  CInstance* hero = room.First(obj::o_player);
  game::Value r(0.0), target(static_cast<double>(game::room::rm_lab3));
  game::Call(hero, hero, r, game::bfn::room_goto, {target});
  room.Step(2);
  ASSERT_EQ(GameRoom::RoomIndex(), game::room::rm_lab3);
  EXPECT_EQ(GameRoom::Global(gslot::music), game::snd::mus_insidious);
  ASSERT_EQ(room.Count(obj::o_fridge), 1);
  ASSERT_EQ(room.Count(obj::o_time_machine), 1);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_fridge), slot::dark), 1);
  EXPECT_EQ(GameRoom::Var(room.First(obj::o_time_machine), slot::dark), 1);
  CInstance* terminal = room.First(obj::o_sign);
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(GameRoom::Var(terminal, slot::PC), 1);
  EXPECT_EQ(GameRoom::Var(terminal, slot::dark), 1);
  EXPECT_FALSE(terminal->visible);
  EXPECT_NE(Text(terminal, slot::msg).find("glimmet"), std::string::npos);
  CInstance* darkness = room.First(obj::o_darkness);
  ASSERT_NE(darkness, nullptr);
  EXPECT_DOUBLE_EQ(GameRoom::Var(darkness, slot::darkness), 0.9);
  EXPECT_DOUBLE_EQ(GameRoom::Var(darkness, slot::light_alpha), 0.3);
}

}  // namespace
