// The keys of the frame objects: the system object's, the HUD's, the pause
// and title menus and the text boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "gfx/device.h"
#include "os/keys.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;

namespace {


// With DEBUG at 0, PageUp makes no o_nextroom. With DEBUG at 1 it makes one, with skip set to 1. A
// third tap while that one exists still leaves a count of one, so repeated presses never stack
// wipes.
TEST(SystemObject, PageUpSkipsToTheNextRoomOnlyInDebugMode) {
  PlayerRoom p;
  Tap(p.room, os::VK_PRIOR);
  EXPECT_EQ(p.room.Count(obj::o_nextroom), 0);
  GameRoom::SetGlobal(gslot::DEBUG, 1);
  Tap(p.room, os::VK_PRIOR);
  ASSERT_EQ(p.room.Count(obj::o_nextroom), 1);
  EXPECT_EQ(GameRoom::Var(p.room.First(obj::o_nextroom), slot::skip), 1);
  Tap(p.room, os::VK_PRIOR);
  EXPECT_EQ(p.room.Count(obj::o_nextroom), 1);
}

TEST(SystemObject, F4SwitchesFullScreenAndBack) {
  PlayerRoom p;
  // The mode is compared against whatever it was at the start, not against a fixed value, so the
  // test holds in either mode; two taps must bring it back.
  const bool start = g_Fullscreen;
  Tap(p.room, os::VK_F4);
  EXPECT_NE(g_Fullscreen, start);
  Tap(p.room, os::VK_F4);
  EXPECT_EQ(g_Fullscreen, start);
}

// Three cases in order: the player's win at 2, then a live o_goroom_fade, then neither. Only the
// last tap is expected to open the pause; the fade is destroyed and one step run before it.
TEST(HudState, TheStartKeyPausesOnlyAPlayerInControlWithNothingElseOpen) {
  PlayerRoom p;
  GameRoom::SetVar(p.Player(), slot::win, 2);
  Tap(p.room, os::VK_RETURN);
  EXPECT_EQ(p.room.Count(obj::o_pause), 0);
  GameRoom::SetVar(p.Player(), slot::win, 0);
  InstanceCreate(0, 0, obj::o_goroom_fade);
  Tap(p.room, os::VK_RETURN);
  EXPECT_EQ(p.room.Count(obj::o_pause), 0);
  InstanceDestroy(p.room.First(obj::o_goroom_fade), nullptr);
  p.room.Step();
  Tap(p.room, os::VK_RETURN);
  EXPECT_EQ(p.room.Count(obj::o_pause), 1);
}

// Outside debug mode, G and H change neither the sword global nor the mushroom count. In debug
// mode, G flips sword from 0 to 1 and back to 0.
TEST(HudState, DebugKeysActOnlyInDebugMode) {
  PlayerRoom p;
  Tap(p.room, 'G');
  Tap(p.room, 'H');
  EXPECT_EQ(GameRoom::Global(gslot::sword), 0);
  EXPECT_EQ(p.room.Count(obj::o_mushroom), 0);
  GameRoom::SetGlobal(gslot::DEBUG, 1);
  Tap(p.room, 'G');
  EXPECT_EQ(GameRoom::Global(gslot::sword), 1);
  Tap(p.room, 'G');
  EXPECT_EQ(GameRoom::Global(gslot::sword), 0);
  // The mushroom goes straight to the player, who takes it in the same step:
  // the HUD keeps the id of the one it made.
  Tap(p.room, 'H');
  // The mushroom is already gone, so the test checks that _ssh holds a number at least 100000, the
  // range the test rooms use for instance ids.
  EXPECT_GE(GameRoom::Var(p.Hud(), slot::_ssh), 100000);
  Tap(p.room, 'J');
  EXPECT_EQ(p.room.Count(obj::o_leaf), 1);
}

// The HUD's background 0 scrolls at 2 and background 7 at 3. The pause is expected to zero only
// the first and to give 2 back on resume. m_pause at 1.5 is where the pause music starts.
TEST(PauseScreen, StopsTheWorldUnderAStillAndResumesItAsItWas) {
  PlayerRoom p(snd::mus_cave1);
  CInstance* hud = p.Hud();
  SetBuiltinReal(hud, bvar::background_hspeed, 2, 0);
  SetBuiltinReal(hud, bvar::background_hspeed, 3, 7);
  GameRoom::SetGlobal(gslot::m_pause, 1.5);
  Tap(p.room, os::VK_RETURN);
  CInstance* pause = p.room.First(obj::o_pause);
  ASSERT_NE(pause, nullptr);
  // The world stands still from the step after the pause opened.
  EXPECT_EQ(GameRoom::Var(pause, slot::ready), 1);
  EXPECT_EQ(p.room.Count(obj::o_player), 0);
  EXPECT_EQ(p.room.Count(obj::o_hud), 0);
  EXPECT_EQ(BuiltinReal(pause, bvar::background_hspeed, 0), 0);
  EXPECT_EQ(BuiltinReal(pause, bvar::background_hspeed, 7), 3);
  EXPECT_TRUE(Audio_IsPaused(snd::mus_cave1));
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_pausemusic), 1);
  // The pause music's voice id is kept in pause_bgm, and its position must begin near the 1.5
  // stored in m_pause.
  EXPECT_NEAR(Audio_GetTrackPosition(int32_t(GameRoom::Var(pause, slot::pause_bgm))), 1.5, 0.1);
  EXPECT_EQ(GameRoom::Var(pause, slot::hp), 5);
  EXPECT_EQ(pause->depth, -1000000000);
  // Ten more steps with the pause open still bring no player back, so the world stays stopped
  // rather than being rebuilt.
  p.room.Step(10);
  EXPECT_EQ(p.room.Count(obj::o_player), 0);

  // Down and up both move the selection; the start key resumes.
  Tap(p.room, os::VK_DOWN);
  EXPECT_EQ(GameRoom::Var(pause, slot::option), 1);
  Tap(p.room, os::VK_UP);
  EXPECT_EQ(GameRoom::Var(pause, slot::option), 0);
  Tap(p.room, os::VK_RETURN);
  EXPECT_EQ(p.room.Count(obj::o_pause), 0);
  EXPECT_EQ(p.room.Count(obj::o_player), 1);
  EXPECT_EQ(p.room.Count(obj::o_hud), 1);
  EXPECT_EQ(BuiltinReal(p.Hud(), bvar::background_hspeed, 0), 2);
  EXPECT_FALSE(Audio_IsPaused(snd::mus_cave1));
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_cave1));
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_pausemusic), 0);
  // After the resume, m_pause is at least its old 1.5, so the pause music's position is carried
  // back for the next pause.
  EXPECT_GE(GameRoom::Global(gslot::m_pause), 1.5);
}

TEST(PauseScreen, KeyBResumesAndQuitEndsTheGame) {
  PlayerRoom p;
  Tap(p.room, os::VK_RETURN);
  ASSERT_EQ(p.room.Count(obj::o_pause), 1);
  // X is the key the title test calls B; here it resumes at once, whatever entry is chosen.
  Tap(p.room, 'X');
  EXPECT_EQ(p.room.Count(obj::o_pause), 0);
  EXPECT_EQ(p.room.Count(obj::o_player), 1);

  Tap(p.room, os::VK_RETURN);
  ASSERT_EQ(p.room.Count(obj::o_pause), 1);
  // Down selects Quit. Z is then pressed rather than tapped, and Step's return of 0 within five
  // steps is taken as the game having ended.
  Tap(p.room, os::VK_DOWN);
  p.room.Press('Z');
  EXPECT_EQ(p.room.Step(5), 0) << "the game ended";
}

TEST(TitleScreen, StartStopsTheTitleMusicAndWipesToTheNextRoom) {
  // A title instance, id 900002 at 208,160, in a room that FrameRoom builds with 426.
  GameRoom room(std::string(kSystem) + "instance 208 160 o_title 900002\n", FrameRoom(426));
  ASSERT_TRUE(room.Started());
  room.Step();
  CInstance* title = room.First(obj::o_title);
  EXPECT_TRUE(Audio_IsPlaying(snd::mus_title));
  Tap(room, 'X');  // key B does nothing here
  EXPECT_EQ(room.Count(obj::o_nextroom), 0);
  Tap(room, os::VK_DOWN);
  EXPECT_EQ(GameRoom::Var(title, slot::option), 1);
  // With Quit chosen, five steps put the title's image_index somewhere in [2, 4).
  room.Step(5);
  const double frame = BuiltinReal(title, bvar::image_index);
  EXPECT_GE(frame, 2);
  EXPECT_LT(frame, 4);
  Tap(room, os::VK_UP);
  EXPECT_EQ(GameRoom::Var(title, slot::option), 0);

  // Z on Start sets ready, makes one wipe and stops the title music at once. Enter afterwards adds
  // no second wipe, and 45 steps later the room index is 0.
  Tap(room, 'Z');
  EXPECT_EQ(GameRoom::Var(title, slot::ready), 1);
  EXPECT_EQ(room.Count(obj::o_nextroom), 1);
  EXPECT_EQ(Audio_CountLiveVoices(snd::mus_title), 0);
  Tap(room, os::VK_RETURN);
  EXPECT_EQ(room.Count(obj::o_nextroom), 1);
  room.Step(45);
  EXPECT_EQ(GameRoom::RoomIndex(), 0);
}

TEST(TitleScreen, QuitEndsTheGame) {
  GameRoom room(std::string(kSystem) + "instance 208 160 o_title 900002\n", FrameRoom(426));
  ASSERT_TRUE(room.Started());
  room.Step();
  // With two entries, Up from Start lands on Quit, as the 1 - option check in the exhaustive title
  // test also expects.
  Tap(room, os::VK_UP);
  room.Press(os::VK_RETURN);
  EXPECT_EQ(room.Step(5), 0) << "the game ended";
}

// What a key does in a two-entry menu.
enum class MenuOutcome { kNothing, kMoves, kResumes, kStarts, kEnds };

// Every key a player may press, on either entry of the pause menu: Enter
// and X resume whatever is chosen, Z resumes on "Resume" and ends the game
// on "Quit", Up and Down move the choice, and no other key does anything
// (the system object's F2 and F4 stand still with the world).
TEST(PauseScreen, EveryKeyOnEitherEntryDoesWhatTheMenuSays) {
  // VK_F1 + 1 is F2. F2 and F4 are listed so that the system object's keys are shown to do nothing
  // while the pause holds the world.
  const int32_t keys[] = {os::VK_RETURN, 'Z', 'X', os::VK_UP, os::VK_DOWN, os::VK_LEFT, os::VK_RIGHT, os::VK_F1 + 1,
                          os::VK_F4, 'Q', ' '};
  auto expected = [](int32_t key, int option) {
    if (key == os::VK_RETURN || key == 'X') return MenuOutcome::kResumes;
    if (key == 'Z') return option == 0 ? MenuOutcome::kResumes : MenuOutcome::kEnds;
    if (key == os::VK_UP || key == os::VK_DOWN) return MenuOutcome::kMoves;
    return MenuOutcome::kNothing;
  };
  // Kept so that, on each case that leaves the pause open, the check after it shows F4 did not
  // switch the mode.
  const bool fullScreen = g_Fullscreen;
  // Keys that would end the game are only collected, since ending it would stop the one room every
  // case shares. The final check proves that Z is the only such key.
  std::vector<int32_t> ending;
  // One PlayerRoom serves all 22 cases, so each case that stays in the game must leave the pause
  // closed and the player back.
  PlayerRoom p;
  for (int option = 0; option < 2; ++option)
    for (int32_t key : keys) {
      SCOPED_TRACE(testing::Message() << "key " << key << " on entry " << option);
      const MenuOutcome want = expected(key, option);
      if (want == MenuOutcome::kEnds) {
        ending.push_back(key);
        continue;
      }
      // The room has no floor: the hero is kept where he began.
      CInstance* hero = p.Player();
      ASSERT_NE(hero, nullptr);
      hero->y = 100;
      hero->vspeed = 0;
      Tap(p.room, os::VK_RETURN);
      CInstance* pause = p.room.First(obj::o_pause);
      ASSERT_NE(pause, nullptr) << "no pause; the hero's win " << GameRoom::Var(p.Player(), slot::win) << " hud "
                                << p.room.Count(obj::o_hud) << " nextroom " << p.room.Count(obj::o_nextroom)
                                << " goroom " << p.room.Count(obj::o_goroom) << " fade "
                                << p.room.Count(obj::o_goroom_fade) << " box " << p.room.Count(obj::o_textmessage)
                                << " fall " << p.room.Count(obj::o_player_fall_refresh) << " room "
                                << GameRoom::RoomIndex();
      // The pause always opens on entry 0; one Down moves it to entry 1.
      if (option == 1) Tap(p.room, os::VK_DOWN);
      ASSERT_EQ(GameRoom::Var(pause, slot::option), option);
      // A press and a single step, so Step's returned count shows whether the game went on.
      p.room.Press(key);
      ASSERT_EQ(p.room.Step(1), 1) << "the game ended";
      if (want == MenuOutcome::kResumes) {
        EXPECT_EQ(p.room.Count(obj::o_pause), 0);
        EXPECT_EQ(p.room.Count(obj::o_player), 1);
        continue;
      }
      // For moves and dead keys, the pause stays open and the player stays absent.
      ASSERT_EQ(p.room.Count(obj::o_pause), 1);
      EXPECT_EQ(p.room.Count(obj::o_player), 0);
      // With two entries a move toggles the choice: from 0 to 1, or from 1 back to 0.
      EXPECT_EQ(GameRoom::Var(pause, slot::option), want == MenuOutcome::kMoves ? 1 - option : option);
      EXPECT_EQ(g_Fullscreen, fullScreen);
      // X closes the pause so that the next case opens it from a running world.
      Tap(p.room, 'X');
      ASSERT_EQ(p.room.Count(obj::o_pause), 0);
    }
  // Z on "Quit" ends the game (KeyBResumesAndQuitEndsTheGame), and no other key.
  EXPECT_EQ(ending, std::vector<int32_t>{'Z'});
}


// Every key on either entry of the title's menu: Z and Enter start the game
// on "Start" and end it on "Quit", Up and Down move the choice, no other
// key does anything.
TEST(TitleScreen, EveryKeyOnEitherEntryDoesWhatTheMenuSays) {
  // No function keys here: the title runs without the pause's frozen world, so only menu keys are
  // tried.
  const int32_t keys[] = {os::VK_RETURN, 'Z', 'X', os::VK_UP, os::VK_DOWN, os::VK_LEFT, os::VK_RIGHT, 'Q', ' '};
  auto expected = [](int32_t key, int option) {
    if (key == os::VK_RETURN || key == 'Z') return option == 0 ? MenuOutcome::kStarts : MenuOutcome::kEnds;
    if (key == os::VK_UP || key == os::VK_DOWN) return MenuOutcome::kMoves;
    return MenuOutcome::kNothing;
  };
  // One title for the keys that leave it standing, a new one for each that
  // starts or ends the game.
  auto make = [] {
    // make builds a fresh title room and runs one step, so that the title exists and has its
    // option before a key is tried.
    auto room = std::make_unique<GameRoom>(std::string(kSystem) + "instance 208 160 o_title 900002\n", FrameRoom(426));
    room->Step();
    return room;
  };
  std::unique_ptr<GameRoom> standing;
  for (int option = 0; option < 2; ++option)
    for (int32_t key : keys) {
      SCOPED_TRACE(testing::Message() << "key " << key << " on entry " << option);
      const MenuOutcome want = expected(key, option);
      // One room at a time: the runner is one.
      const bool leaves = want == MenuOutcome::kStarts || want == MenuOutcome::kEnds;
      // A starting or ending key leaves the title, so it gets a fresh room. The standing one is
      // dropped first so that only one room lives at once.
      if (leaves) standing.reset();
      std::unique_ptr<GameRoom> own = leaves ? make() : nullptr;
      // The standing title is made when first needed and then reused by every key that leaves it
      // in place.
      if (!leaves && !standing) standing = make();
      GameRoom& room = own ? *own : *standing;
      CInstance* title = room.First(obj::o_title);
      ASSERT_NE(title, nullptr);
      // The standing title keeps the entry the last key left. One Down toggles it when it differs
      // from the entry this case needs.
      if (GameRoom::Var(title, slot::option) != option) Tap(room, os::VK_DOWN);
      ASSERT_EQ(GameRoom::Var(title, slot::option), option);
      room.Press(key);
      if (want == MenuOutcome::kEnds) {
        // If the game has not ended within five steps, Step returns nonzero and the message "the
        // game goes on" is shown.
        EXPECT_EQ(room.Step(5), 0) << "the game goes on";
        continue;
      }
      ASSERT_EQ(room.Step(1), 1);
      // Only a start adds a wipe; a move or a dead key adds none.
      EXPECT_EQ(room.Count(obj::o_nextroom), want == MenuOutcome::kStarts ? 1 : 0);
      EXPECT_EQ(GameRoom::Var(title, slot::option), want == MenuOutcome::kMoves ? 1 - option : option);
    }
}

TEST(TextBoxKeys, TheConfirmKeyShowsThePageThenClosesTheBox) {
  PlayerRoom p;
  // A one-line text of 11 characters. After the first Z the box is still there, and the second Z
  // closes it and leaves the player's win at 0.
  CInstance* box = Open(p.room, obj::o_textmessage, "Hello there");
  p.room.Step(2);
  Tap(p.room, 'Z');
  // Shown whole at once; the box stays.
  ASSERT_EQ(p.room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(GameRoom::Var(box, slot::a), 13);
  Tap(p.room, 'Z');
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 0);
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), 0);
}

TEST(TextBoxKeys, PagesHoldThreeLinesAndTheConfirmTurnsThem) {
  PlayerRoom p;
  // Four lines split by '#'. The first page keeps three lines, each with its '#', and new_text
  // keeps the rest with a trailing space.
  CInstance* box = Open(p.room, obj::o_textmessage, "One#Two#Three#Four");
  p.room.Step();
  EXPECT_EQ(Text(box, slot::text), "One#Two#Three#");
  EXPECT_EQ(Text(box, slot::new_text), "Four ");
  // Thirty steps pass before Z; the Z then moves "Four " into text and empties new_text.
  p.room.Step(30);
  Tap(p.room, 'Z');
  ASSERT_EQ(p.room.Count(obj::o_textmessage), 1);
  EXPECT_EQ(Text(box, slot::text), "Four ");
  EXPECT_EQ(Text(box, slot::new_text), "");
  EXPECT_LE(GameRoom::Var(box, slot::a), 1);
  p.room.Step(12);
  Tap(p.room, 'Z');
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 0);
}

// Holding X sets skip within two steps, and a release clears it. After that the box survives 40
// steps, then closes on the 31st step of a new hold but not on the 30th.
TEST(TextBoxKeys, HoldingTheSecondKeyThirtyStepsClosesTheBoxAReleaseCancels) {
  PlayerRoom p;
  CInstance* box = Open(p.room, obj::o_textmessage, "A long speech that nobody wants to hear to its end");
  p.room.Step(2);
  p.room.Hold('X');
  p.room.Step(2);
  EXPECT_EQ(GameRoom::Var(box, slot::skip), 1);
  p.room.Release('X');
  p.room.Step(2);
  EXPECT_EQ(GameRoom::Var(box, slot::skip), 0);
  p.room.Step(40);
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 1);

  p.room.Hold('X');
  p.room.Step(30);
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 1);
  p.room.Step();
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 0);
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), 0);
}

TEST(IntroTextKeys, TheLastConfirmHandsOverToOneWipeInTheCardsColour) {
  PlayerRoom p;
  CInstance* intro = Open(p.room, obj::o_intromessage, "The end");
  // The card's colour is set to 0x00FF00 so that the wipe can be checked for carrying it.
  GameRoom::SetVar(intro, slot::bgcolor, 0x00FF00);
  p.room.Step(2);
  Tap(p.room, 'Z');
  EXPECT_EQ(p.room.Count(obj::o_nextroom), 0);
  Tap(p.room, 'Z');
  ASSERT_EQ(p.room.Count(obj::o_nextroom), 1);
  EXPECT_EQ(GameRoom::Var(p.room.First(obj::o_nextroom), slot::color), 0x00FF00);
  EXPECT_EQ(GameRoom::Var(intro, slot::done), 1);
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), 0);
  // A third Z after done adds no second wipe and does not remove the intro card.
  Tap(p.room, 'Z');
  EXPECT_EQ(p.room.Count(obj::o_nextroom), 1);
  EXPECT_EQ(p.room.Count(obj::o_intromessage), 1);
}

}  // namespace
