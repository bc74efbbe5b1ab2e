// The speech box and the intro card: layout, typing, blips, paging, the keys.
#include <gtest/gtest.h>

#include <string>

#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "os/keys.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;

namespace {


double Alarm(CInstance* i, int32_t n) { return BuiltinReal(i, bvar::alarm, n); }

TEST(TextBox, HoldsThePlayerAndTypesAPageAtHalfACharacterPerDraw) {
  PlayerRoom p;
  GameRoom::SetVar(p.Player(), slot::float_, 1);
  CInstance* box = Open(p.room, obj::o_textmessage, "Hello");
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), -1);
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::float_), 0);
  EXPECT_EQ(GameRoom::Var(box, slot::showing), 0);
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 32);

  // The layout in the next step: the wrap leaves a blank after the word.
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::showing), 1);
  EXPECT_EQ(Text(box, slot::text), "Hello ");
  EXPECT_EQ(Text(box, slot::new_text), "");
  // The first blip sounded in the layout's step and the next is 6 steps on.
  EXPECT_EQ(Alarm(box, 1), 6);
  EXPECT_EQ(GameRoom::Var(box, slot::a), 0.5);

  // 6 characters: finished in the 13th draw, then the prompt bobs.
  p.room.Step(11);
  EXPECT_EQ(GameRoom::Var(box, slot::a), 6);
  EXPECT_EQ(GameRoom::Var(box, slot::done), 0);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::a), 6.5);
  EXPECT_EQ(GameRoom::Var(box, slot::done), 0);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::done), 1);
  p.room.Step(10);
  EXPECT_NEAR(GameRoom::Var(box, slot::done), 2, 1e-9);
  // A finished page blips no more.
  p.room.Step(10);
  EXPECT_EQ(Alarm(box, 1), -1);
}

TEST(TextBox, BlipsFollowTheSpeedAndAnotherSpeedBlipsOnce) {
  const struct {
    double speed, period;
  } cases[] = {{0.5, 6}, {0.1, 10}, {0.2, 8}, {0.3, 0}};  // 0: fired, not set again
  for (const auto& c : cases) {
    PlayerRoom p;
    CInstance* box = Open(p.room, obj::o_textmessage, "A longer line of text");
    GameRoom::SetVar(box, slot::text_speed, c.speed);
    p.room.Step();
    EXPECT_EQ(Alarm(box, 1), c.period) << c.speed;
    EXPECT_NEAR(GameRoom::Var(box, slot::a), c.speed, 1e-12);
  }
}

TEST(TextBox, TheLongDialogueSceneKeepsThePlayersLock) {
  GameRoom room(kSystem, FrameRoom(852, std::string(kPlayer) + "instance 0 0 o_special_cutscene 900002\n"));
  ASSERT_TRUE(room.Started());
  EnterNext(room, -4);
  CInstance* player = room.First(obj::o_player);
  GameRoom::SetVar(player, slot::win, 3);
  Open(room, obj::o_textmessage, "Hi");
  EXPECT_EQ(GameRoom::Var(player, slot::win), 3);
}

TEST(TextBox, ANameMovesTheBoxDownAtItsFirstDraw) {
  PlayerRoom p;
  CInstance* box = Open(p.room, obj::o_textmessage, "Hello", "Grubble");
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 32);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 50);
}

TEST(IntroText, TypesAtHalfACharacterPerDrawAndBlipsEverySixSteps) {
  PlayerRoom p;
  CInstance* intro = Open(p.room, obj::o_intromessage, "Once upon a time");
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), -1);
  EXPECT_EQ(GameRoom::Var(intro, slot::bgcolor), 16777215);
  EXPECT_EQ(GameRoom::Var(intro, slot::mycolor), 0);
  p.room.Step();
  EXPECT_EQ(Text(intro, slot::text), "Once upon a time ");
  EXPECT_EQ(Alarm(intro, 1), 6);
  p.room.Step(33);  // 17 characters: finished in the 35th draw
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17.5);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17.5);
}

}  // namespace
