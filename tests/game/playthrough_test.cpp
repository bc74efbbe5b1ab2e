// The game played from its first room by the routes of tests/game/routes/:
// the disclaimer, the title and then room after room, each route's
// expectations checked as it runs. The play-through runs twice with the same
// seed and must give the same game state at every room change.
//
// GG_PLAYTHROUGH_FROM=<room> starts at that room (an act's first room),
// GG_PLAYTHROUGH_TO=<room> stops when it is entered, GG_PLAYTHROUGH_TRACE=1
// prints every route line with the hero's state as it runs (2: every step),
// GG_PLAYTHROUGH_ONCE=1 plays once only, GG_PLAYTHROUGH_SHOTS=<folder> saves
// the window run's pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "route_runner.h"
#include "support/runner_harness.h"

namespace {

// The rooms the play-through must pass through from the first room on, to
// the ending.
constexpr const char* kWalkThrough[] = {
    "rm_title", "rm_beginning", "rm_cave1",     "rm_cave2",      "rm_intro1", "rm_outside1", "rm_outside2",
    "rm_town1", "rm_shop",      "rm_town1",     "rm_river1",     "rm_river2", "rm_intro2",   "rm_lab_intro",
    "rm_lab1",  "rm_lab2",      "rm_darkness_a", "rm_darkness_b", "rm_lab3",   "rm_intro3",
    // act three: the barrier, the shop's ice-cream, the lab, the pipe, the
    // sewers to the time instability, and the ruins
    "rm_town_past", "rm_shop_past", "rm_town_past", "rm_lab_past", "rm_lab_past2", "rm_lab_past3", "rm_lab_past4",
    "rm_sewer1", "rm_sewer2", "rm_backintime", "rm_intro4",
    // act four: the caves again, the dream, the memory and the waking
    "rm_beginning2", "rm_cave_repeat", "rm_cave_repeat2", "rm_dream1", "rm_dream2", "rm_dream3", "rm_dream4",
    "rm_dream_final", "rm_memories", "rm_buffer", "rm_wakeup", "rm_intro5",
    // act five: the snow, the statue and the raft, the forest
    "rm_outside_3", "rm_outside_4", "rm_statue", "rm_dayslater", "rm_forest1", "rm_forest2", "rm_forest3",
    "rm_forest4", "rm_forest5", "rm_intro6",
    // act six: the other dimension, the flight, the bosses and the ending
    "rm_theplace1", "rm_theplace2", "rm_theplace3", "rm_theplace4", "rm_final", "rm_buffer2", "rm_dialogue_final",
    "rm_ending",
};

// The steps after a text box closes in which a hit fails a play-through:
// as long as the protected time after a hit (alarm 0 of the hurt hero), so
// that no hit of a touch that began while he read can hide in it.
constexpr int kReadingGuard = 90;

playthrough::Options Options() { return playthrough::OptionsFromEnvironment(GG_ROUTES_DIR, GG_MANIFEST_DIR); }

std::vector<uint8_t> GameImage() { return RunnerHarness::ImageFile(GG_GAME_IMAGE); }

void Print(const playthrough::Result& r, double seconds) {
  for (const playthrough::RoomRecord& room : r.rooms) std::printf("  %s\n", room.summary.c_str());
  std::printf("  %lld steps in %.1f s; %s\n", (long long)r.steps, seconds, r.end.c_str());
}

playthrough::Result Timed(const std::vector<uint8_t>& image, const playthrough::Options& o) {
  const auto start = std::chrono::steady_clock::now();
  playthrough::Result r = playthrough::Run(image, o);
  Print(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return r;
}

TEST(Playthrough, TheRoutesPlayTheGameAndTwoRunsAgree) {
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  playthrough::Options o = Options();
  // No hit while a text box is open or in the 1.5 seconds after it closes,
  // at the routes' quick reading too.
  if (!o.readingGuard) o.readingGuard = kReadingGuard;

  const playthrough::Result first = Timed(image, o);
  ASSERT_TRUE(first.ok) << first.failure;
  if (o.fromRoom.empty() && o.toRoom.empty()) {
    size_t at = 0;
    for (const char* room : kWalkThrough) {
      while (at < first.rooms.size() && first.rooms[at].room != room) ++at;
      EXPECT_LT(at, first.rooms.size()) << "the play-through did not pass through " << room << " (" << first.end << ")";
    }
    EXPECT_EQ(first.end, "the game ends in rm_ending");
    // A death in each act, and the game starting again at its checkpoint.
    const std::pair<const char*, const char*> kDeaths[] = {
        {"rm_outside1", "rm_outside1"}, {"rm_lab2", "rm_lab2"},           {"rm_sewer2", "rm_sewer1"},
        {"rm_dream1", "rm_dream1"},     {"rm_outside_3", "rm_outside_3"}, {"rm_theplace1", "rm_theplace1"}};
    for (const auto& [died, checkpoint] : kDeaths) {
      bool found = false;
      for (size_t i = 0; i + 1 < first.rooms.size() && !found; ++i)
        found = first.rooms[i].room == died && first.rooms[i + 1].room == checkpoint;
      EXPECT_TRUE(found) << "no death in " << died << " back to " << checkpoint;
    }
  }

  // GG_PLAYTHROUGH_ONCE=1 skips the second run (while writing a route).
  if (const char* once = std::getenv("GG_PLAYTHROUGH_ONCE"); once && std::string(once) == "1") return;
  const playthrough::Result second = Timed(image, o);
  ASSERT_TRUE(second.ok) << second.failure;
  ASSERT_EQ(first.rooms.size(), second.rooms.size());
  for (size_t i = 0; i < first.rooms.size(); ++i) {
    SCOPED_TRACE(first.rooms[i].summary);
    EXPECT_EQ(first.rooms[i].room, second.rooms[i].room);
    EXPECT_EQ(first.rooms[i].step, second.rooms[i].step);
    EXPECT_EQ(first.rooms[i].digest, second.rooms[i].digest);
  }
  EXPECT_EQ(first.steps, second.steps);
}

// Whether the run is given a stretch of its own, which the first test plays.
bool StretchChosen() {
  const playthrough::Options o = Options();
  return !o.fromRoom.empty() || !o.toRoom.empty();
}

// A room of each act drawn in a real window through the OpenGL device (SDL's
// offscreen driver), played from the act's room to the route's `shot` line:
// the picture holds more than one colour, and the game state there is the
// one the headless run reaches (GG_PLAYTHROUGH_SHOTS=<folder> saves the
// pictures: the README's screenshots). Drawing in software is slow, so only
// these stretches run in the window.
TEST(Playthrough, TheActsDrawnInTheWindowPlayAsHeadless) {
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  struct Stretch {
    const char* from;
    const char* shot;
  };
  for (const Stretch& s : {Stretch{"rm_outside1", "act1"}, Stretch{"rm_lab3", "act2"}}) {
    SCOPED_TRACE(s.shot);
    playthrough::Options o = Options();
    o.fromRoom = s.from;
    o.toRoom.clear();
    o.stopAtShot = s.shot;
    const playthrough::Result headless = Timed(image, o);
    ASSERT_TRUE(headless.ok) << headless.failure;
    o.window = true;
    const playthrough::Result window = Timed(image, o);
    ASSERT_TRUE(window.ok) << window.failure;
    EXPECT_EQ(window.shots, 1);
    ASSERT_EQ(window.rooms.size(), headless.rooms.size());
    ASSERT_FALSE(window.rooms.empty());
    EXPECT_EQ(window.rooms.back().room, headless.rooms.back().room);
    EXPECT_EQ(window.rooms.back().step, headless.rooms.back().step);
    EXPECT_EQ(window.rooms.back().digest, headless.rooms.back().digest);
  }
}

// A reader's pace: one press of the confirm key every `from` steps, or
// every `from` to `to` steps, drawn anew for each press.
struct Pace {
  int from = 0, to = 0;
};

// A reader's run of a stretch: one press of the confirm key at the pace
// (the first a pace after the box opens), and a hit while a text box is
// open or in the 1.5 seconds after it closes fails the run with the room
// and the hero's position. Gives the rooms it passed through.
std::vector<std::string> ReadAtPace(Pace pace, const char* from, const char* to,
                                    std::vector<playthrough::RoomRecord>* records) {
  const std::vector<uint8_t> image = GameImage();
  EXPECT_FALSE(image.empty()) << GG_GAME_IMAGE;
  playthrough::Options o = Options();
  o.fromRoom = from;
  o.toRoom = to;
  o.readPace = pace.from;
  o.readPaceTo = pace.to;
  o.readPaceSeed = 85;
  o.readingGuard = kReadingGuard;
  // The game's steps grow with the reading: some 300 pages, each read a
  // press at a time.
  o.maxSteps = playthrough::Options{}.maxSteps + 600 * static_cast<int64_t>(std::max(pace.from, pace.to));
  const playthrough::Result r = Timed(image, o);
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.end, *to ? std::string("reached ") + to : std::string("the game ends in rm_ending"));
  std::vector<std::string> rooms;
  for (const playthrough::RoomRecord& room : r.rooms) rooms.push_back(room.room);
  *records = r.rooms;
  return rooms;
}

// A player who reads every text at his own pace plays the whole game, from
// the first room to the last page of the credits: quickly (a press a
// second), as most do (every 1.5 seconds), slowly (every 2.5) or looking at
// each new room a while (every 4 seconds, the opening line outside closing
// with the first walker inside the hero), or at a pace that changes from
// page to page (every half second to 5 seconds, drawn by a fixed seed). The
// enemies go on moving while
// the texts hold the hero, yet no hit reaches him while a box is open nor
// just after it closes, and the routes wait for the fade, the lifts, the
// scenes, the walkers, the flyers, the plant and the cannon's shots the
// reading shifts. He leaves the first caves on the first try on full
// health, and dies only where each act's route walks him to his death. Each
// pace is a test program of its own in CTest, so that they run side by side.
class AReader : public testing::TestWithParam<Pace> {};

TEST_P(AReader, PlaysTheWholeGameAndIsNotHitWhileReading) {
  if (StretchChosen()) GTEST_SKIP() << "a chosen stretch is played by the first test";
  std::vector<playthrough::RoomRecord> records;
  const std::vector<std::string> rooms = ReadAtPace(GetParam(), "", "", &records);
  // Every room in turn, none skipped: a room comes again only where an act's
  // death starts it again (the sewers from their checkpoint, the first
  // sewer) and where the town is entered again from its shops.
  EXPECT_EQ(rooms, (std::vector<std::string>{
                       "rm_tst",         "rm_title",         "rm_beginning",    "rm_cave1",       "rm_cave2",
                       "rm_intro1",      "rm_outside1",      "rm_outside1",     "rm_outside2",    "rm_town1",
                       "rm_shop",        "rm_town1",         "rm_river1",       "rm_river2",      "rm_intro2",
                       "rm_lab_intro",   "rm_lab1",          "rm_lab2",         "rm_lab2",        "rm_darkness_a",
                       "rm_darkness_b",  "rm_lab3",          "rm_intro3",       "rm_town_past",   "rm_shop_past",
                       "rm_town_past",   "rm_lab_past",      "rm_lab_past2",    "rm_lab_past3",   "rm_lab_past4",
                       "rm_sewer1",      "rm_sewer2",        "rm_sewer1",       "rm_sewer2",      "rm_backintime",
                       "rm_intro4",      "rm_beginning2",    "rm_cave_repeat",  "rm_cave_repeat2", "rm_dream1",
                       "rm_dream1",      "rm_dream2",        "rm_dream3",       "rm_dream4",      "rm_dream_final",
                       "rm_memories",    "rm_buffer",        "rm_wakeup",       "rm_intro5",      "rm_outside_3",
                       "rm_outside_3",   "rm_outside_4",     "rm_statue",       "rm_dayslater",   "rm_forest1",
                       "rm_forest2",     "rm_forest3",       "rm_forest4",      "rm_forest5",     "rm_intro6",
                       "rm_theplace1",   "rm_theplace1",     "rm_theplace2",    "rm_theplace3",   "rm_theplace4",
                       "rm_final",       "rm_buffer2",       "rm_dialogue_final", "rm_ending"}));
  const size_t caves = 6;  // rm_tst to rm_intro1
  ASSERT_GT(records.size(), caves);
  EXPECT_EQ(records[caves - 1].room, "rm_intro1");
  EXPECT_EQ(records[caves - 1].hp, 5) << "the health the hero left the caves with";
}

INSTANTIATE_TEST_SUITE_P(Paces, AReader,
                         testing::Values(Pace{60}, Pace{90}, Pace{150}, Pace{240}, Pace{30, 300}),
                         [](const testing::TestParamInfo<Pace>& info) {
                           const Pace& p = info.param;
                           return p.to ? "from" + std::to_string(p.from) + "to" + std::to_string(p.to)
                                       : "every" + std::to_string(p.from);
                         });

// Each act from its card, entered straight with the game's first values, as
// the README offers: the card's route checks what it can of the way in and
// goes on into the act's first room.
TEST(Playthrough, EveryActStartsFromItsCard) {
  if (StretchChosen()) GTEST_SKIP() << "a chosen stretch is played by the first test";
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  const std::pair<const char*, const char*> kCards[] = {
      {"rm_intro1", "rm_outside1"},  {"rm_intro2", "rm_lab_intro"}, {"rm_intro3", "rm_town_past"},
      {"rm_intro4", "rm_beginning2"}, {"rm_intro5", "rm_outside_3"}, {"rm_intro6", "rm_theplace1"}};
  for (const auto& [card, first] : kCards) {
    SCOPED_TRACE(card);
    playthrough::Options o = Options();
    o.fromRoom = card;
    o.toRoom = first;
    const playthrough::Result r = playthrough::Run(image, o);
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.end, std::string("reached ") + first);
  }
}

// Routes of the first room written for the test: a failing expectation, a
// room change on a line that does not wait for it and a route that runs out
// each name the room, the file and line and the hero's state; a room
// without a route ends the play-through without a failure.
TEST(Playthrough, AFailingRouteNamesTheRoomTheLineAndTheHero) {
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  const std::string dir = testing::TempDir() + "/playthrough_routes_" + std::to_string(::getpid());
  ASSERT_TRUE(std::filesystem::create_directories(dir) || std::filesystem::is_directory(dir));
  struct Case {
    const char* route;
    const char* failure;  // empty: the play-through passes
    const char* end;
  };
  for (const Case& c : {
           Case{"expect global checkpoint rm_beginning\nexpect global key 1\n",
                "in rm_tst, routes/rm_tst.route:2 \"expect global key 1\": global key is 0, expected 1 (step 0, no hero)", ""},
           Case{"wait 120\ntap start\nwait 100\n",
                "in rm_title, routes/rm_tst.route:3 \"wait 100\": the room changed to rm_title on a line that does not "
                "wait for it",
                ""},
           Case{"wait 5\n", "in rm_tst, routes/rm_tst.route:1 \"wait 5\": the route ends but the room has not changed", ""},
           Case{"# no expectation\ntap start until room max 400\n", "", "no route for rm_title"},
           // An instance inside the rectangle, and none outside it.
           Case{"expect clear o_SYSTEM -99999 -99999 99999 99999\n",
                "in rm_tst, routes/rm_tst.route:1 \"expect clear o_SYSTEM -99999 -99999 99999 99999\": expected clear "
                "o_SYSTEM",
                ""},
           Case{"expect clear o_SYSTEM 99990 99990 99999 99999\ntap start until room max 400\n", "", "no route for rm_title"},
       }) {
    SCOPED_TRACE(c.route);
    {
      std::ofstream out(dir + "/rm_tst.route");
      out << c.route;
    }
    playthrough::Options o;
    o.routesDir = dir;
    o.manifestDir = GG_MANIFEST_DIR;
    const playthrough::Result r = playthrough::Run(image, o);
    if (*c.failure) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << r.failure;
    } else {
      EXPECT_TRUE(r.ok) << r.failure;
      EXPECT_EQ(r.end, c.end);
      ASSERT_EQ(r.rooms.size(), 2u);
      EXPECT_EQ(r.rooms[1].room, "rm_title");
    }
  }
  std::filesystem::remove_all(dir);
}

// Act six from its card, entered with the game's first values: the other
// dimension, Mr. Rodo's gift, the flight, both bosses, the last words and
// the ending, to the last credits page.
TEST(Playthrough, ActSixPlaysFromItsCardToTheLastCreditsPage) {
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  playthrough::Options o = Options();
  o.fromRoom = "rm_intro6";
  o.toRoom.clear();
  const playthrough::Result r = Timed(image, o);
  ASSERT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.end, "the game ends in rm_ending");
  std::vector<std::string> rooms;
  for (const playthrough::RoomRecord& room : r.rooms) rooms.push_back(room.room);
  // The act's death sends the hero back to the start of its first room.
  EXPECT_EQ(rooms, (std::vector<std::string>{"rm_intro6", "rm_theplace1", "rm_theplace1", "rm_theplace2", "rm_theplace3",
                                              "rm_theplace4", "rm_final", "rm_buffer2", "rm_dialogue_final",
                                              "rm_ending"}));
}

TEST(Playthrough, AFaultyRouteLineIsNamedWithItsFileAndLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  for (const Case& c : {
           Case{"hold right\nwalk left\n", "r.route:2: unknown command: walk"},
           Case{"# a comment\n\ntap fly\n", "r.route:3: not a key: fly"},
           Case{"until x >= \n", "r.route:1: not a condition: x"},
           Case{"until room max many\n", "r.route:1: max needs a count"},
           Case{"wait\n", "r.route:1: wait needs a count of steps"},
           Case{"tap jump until\n", "r.route:1: a condition is missing"},
           Case{"expect\n", "r.route:1: expect room <name>"},
           Case{"expect near o_plodkin\n", "r.route:1: expect room <name>"},
           Case{"shot\n", "r.route:1: shot needs a name"},
           Case{"press jump\n", "r.route:1: press needs keys and a count of steps"},
           Case{"end now\n", "r.route:1: end takes nothing more"},
           Case{"die fast\n", "r.route:1: not a key: fast"},
           Case{"die right max\n", "r.route:1: not a key: max"},
           Case{"until free and\n", "r.route:1: a condition is missing"},
           Case{"until free and x >=\n", "r.route:1: not a condition: x"},
           Case{"until clear o_plodkin 0 0 100\n", "r.route:1: not a condition: clear"},
       }) {
    playthrough::Route route;
    std::string fault;
    EXPECT_FALSE(playthrough::ParseRoute(c.text, "r.route", &route, &fault)) << c.text;
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
  }
  playthrough::Route route;
  std::string fault;
  ASSERT_TRUE(playthrough::ParseRoute("  hold right jump  # go\nuntil x >= 300 max 90\ntap up until box\nread\n"
                                      "expect global key 1\nexpect hp >= 3\nuntil room\n",
                                      "r.route", &route, &fault))
      << fault;
  ASSERT_EQ(route.lines.size(), 7u);
  EXPECT_EQ(route.lines[0].number, 1);
  EXPECT_EQ(route.lines[0].text, "hold right jump");
  EXPECT_EQ(route.lines[6].number, 7);
  // Another object's variable, and the end of the game.
  ASSERT_TRUE(playthrough::ParseRoute("until o_endcredits credit >= 9 max 9000\nexpect o_endcredits ready == 17\nexpect hp == was+5\nend\n",
                                      "r.route", &route, &fault))
      << fault;
  EXPECT_EQ(route.lines.size(), 4u);
  // Conditions joined by "and", and a death that jumps only at walls.
  ASSERT_TRUE(playthrough::ParseRoute("until ahead o_moving_platform vspeed < 0 and ahead o_moving_platform y <= 144 max 200\n"
                                      "die right climb max 4000\nuntil coming o_plodkin 40 or x >= 9 and free max 300\n"
                                      "tap attack until clear o_plodkin hero.x hero.y-32 hero.x+48 hero.y+32 and free max 60\n",
                                      "r.route", &route, &fault))
      << fault;
  EXPECT_EQ(route.lines.size(), 4u);
}

// The fourth act on its own, from its card to the next act's: the caves
// again, the walk-off, the flight, the leaf taken away, the memory by the
// lake and the waking, each room in turn. Its routes state the globals and
// the hero's states the act sets; a second run must agree with the first.
TEST(Playthrough, TheFourthActIsPlayedFromItsCardToTheNext) {
  if (StretchChosen()) GTEST_SKIP() << "a chosen stretch is played by the first test";
  const std::vector<uint8_t> image = GameImage();
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  playthrough::Options o = Options();
  o.fromRoom = "rm_intro4";
  o.toRoom = "rm_intro5";
  const playthrough::Result first = Timed(image, o);
  ASSERT_TRUE(first.ok) << first.failure;
  // The act's death in the dream's first room starts that room again.
  const std::vector<std::string> act = {"rm_intro4",  "rm_beginning2",  "rm_cave_repeat", "rm_cave_repeat2",
                                        "rm_dream1",  "rm_dream1",      "rm_dream2",      "rm_dream3",      "rm_dream4",
                                        "rm_dream_final", "rm_memories", "rm_buffer",      "rm_wakeup",
                                        "rm_intro5"};
  ASSERT_GE(first.rooms.size(), act.size()) << first.end;
  for (size_t i = 0; i < act.size(); ++i) EXPECT_EQ(first.rooms[i].room, act[i]);

  const playthrough::Result second = Timed(image, o);
  ASSERT_TRUE(second.ok) << second.failure;
  ASSERT_EQ(first.rooms.size(), second.rooms.size());
  for (size_t i = 0; i < first.rooms.size(); ++i) EXPECT_EQ(first.rooms[i].digest, second.rooms[i].digest);
}

}  // namespace
