// The speech box and the intro card: layout, typing, blips, paging, the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "os/keys.h"
#include "story_room.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;
using story_test::Placed;
using story_test::PlacedCode;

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

// ---- The first act's texts through the real page cut ----

// The text without the blanks and line breaks at its ends.
std::string Trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" #");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" #") - from + 1);
}

// Whether a page ends where a sentence or a clause ends.
bool EndsAClause(const std::string& page) {
  const std::string t = Trimmed(page);
  return !t.empty() && std::strchr(".!?,;:", t.back()) != nullptr;
}

// The sentence that a page cut falls in: from after the page's last
// sentence end to the first sentence end of the text that follows.
std::string CutSentence(const std::string& page, const std::string& rest) {
  size_t from = page.find_last_of(".!?");
  from = from == std::string::npos ? 0 : from + 1;
  size_t to = rest.find_first_of(".!?");
  to = to == std::string::npos ? rest.size() : to + 1;
  return Trimmed(page.substr(from) + rest.substr(0, to));
}

// The pages a text box cuts the text into, turned by the confirm key as a
// player turns them; the box is closed after the last.
std::vector<std::string> Pages(PlayerRoom& p, const std::string& text) {
  CInstance* box = Open(p.room, obj::o_textmessage, text.c_str());
  p.room.Step();  // the layout
  std::vector<std::string> pages;
  for (int n = 0; n < 40 && p.room.Count(obj::o_textmessage) > 0; ++n) {
    pages.push_back(Text(box, slot::text));
    Tap(p.room, 'Z');  // the page shown whole
    Tap(p.room, 'Z');  // turned, or the box closed
  }
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 0) << text;
  return pages;
}

// Every text the prologue's and the first act's rooms give (and the shop's
// logbook), cut into pages by the box: a page that ends inside a sentence
// is allowed only where that sentence would not fit on one page by itself.
TEST(TextBox, TheFirstActsPagesEndAtTheEndOfASentenceOrClause) {
  PlayerRoom p;
  const PlacedCode codes[] = {
      {obj::o_message_event, mvl_RoomCC_rm_beginning_600_Create}, {obj::o_sign, mvl_RoomCC_rm_beginning_601_Create},
      {obj::o_message_event, mvl_RoomCC_rm_cave1_604_Create},     {obj::o_message_event, mvl_RoomCC_rm_outside1_613_Create},
      {obj::o_sign, mvl_RoomCC_rm_outside1_624_Create},           {obj::o_sign, mvl_RoomCC_rm_outside1_625_Create},
      {obj::o_sign, mvl_RoomCC_rm_outside2_633_Create},           {obj::o_message_event, mvl_RoomCC_rm_town1_636_Create},
      {obj::o_sign, mvl_RoomCC_rm_town1_640_Create},              {obj::o_sign, mvl_RoomCC_rm_town1_642_Create},
      {obj::o_sign, mvl_RoomCC_rm_town1_643_Create},              {obj::o_sign, mvl_RoomCC_rm_town1_644_Create},
      {obj::o_sign, mvl_RoomCC_rm_river1_650_Create},             {obj::o_sign, mvl_RoomCC_rm_river2_653_Create},
      {obj::o_cashregister_note, nullptr},
  };
  int cuts = 0;
  for (const PlacedCode& c : codes) {
    CInstance* i = Placed(p.room, c.object, c.code);
    ASSERT_NE(i, nullptr);
    const std::string text = Text(i, slot::msg);
    ASSERT_NE(text, "<not a string>");
    const std::vector<std::string> pages = Pages(p, text);
    ASSERT_FALSE(pages.empty()) << text;
    for (size_t n = 0; n + 1 < pages.size(); ++n) {
      ++cuts;
      const std::string& page = pages[n];
      std::string next;
      for (size_t k = n + 1; k < pages.size(); ++k) next += pages[k];
      if (EndsAClause(page)) continue;
      // A sentence too long for one page must break somewhere.
      const std::vector<std::string> alone = Pages(p, CutSentence(page, next));
      EXPECT_GT(alone.size(), 1u) << "page " << n + 1 << " \"" << page << "\" breaks \"" << CutSentence(page, next)
                                  << "\", which fits one page, in \"" << text << "\"";
    }
  }
  EXPECT_GE(cuts, 10) << "texts of more than one page";
}

// The checks above catch the break they are for: a sentence cut between
// pages that would have fitted on the next one.
TEST(TextBox, APageCutInsideASentenceThatFitsOnePageIsFound) {
  PlayerRoom p;
  const std::vector<std::string> pages = Pages(p, "One.#Two.#Three is a#long one.");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(EndsAClause(pages[0]));
  EXPECT_EQ(CutSentence(pages[0], pages[1]), "Three is a#long one.");
  EXPECT_EQ(Pages(p, CutSentence(pages[0], pages[1])).size(), 1u);
  EXPECT_TRUE(EndsAClause("Right now.# "));
  EXPECT_TRUE(EndsAClause("Hello, "));
}

}  // namespace
