/*
 * Tests for the manifest loader, checker, code table and event-name helpers, run against the
 * manifest directory that the build fixes as GG_MANIFEST_DIR. LoadGame reads that directory afresh
 * in each test. Joined folds the checker's problem lines into one string, so an empty string means
 * no broken invariant. The damage cases copy one loaded manifest, break a single thing and look
 * for a fragment of the checker's message. The parser cases feed short texts under a file name and
 * look for the file:line prefix of the error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "manifest/manifest.h"

namespace {

using manifest::GameManifest;

// EXPECT_TRUE rather than ASSERT: a failed load is reported with its error text, but the test goes
// on with whatever the manifest holds, so the counts that follow fail too.
GameManifest LoadGame() {
  GameManifest m;
  std::string error;
  EXPECT_TRUE(manifest::Manifest_Load(GG_MANIFEST_DIR, &m, &error)) << error;
  return m;
}

// Every line, the last included, gets its own newline, so no problems give "" and one problem
// gives "text\n"; a failed comparison with "" then prints all problems at once.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(GameManifest, HoldsEveryInvariant) {
  GameManifest m = LoadGame();
  EXPECT_EQ(Joined(manifest::Manifest_Check(m)), "");
}

TEST(GameManifest, HasTheGamesFigures) {
  GameManifest m = LoadGame();
  // These are fixed counts of the shipped game data, so any edit to the manifest files that adds
  // or drops an entry must change them here as well.
  EXPECT_EQ(m.objects.size(), 156u);
  EXPECT_EQ(m.scripts.size(), 10u);
  EXPECT_EQ(m.rooms.size(), 61u);
  EXPECT_EQ(m.variables.size(), 290u);
  EXPECT_EQ(m.builtin_variables.size(), 57u);
  EXPECT_EQ(m.builtin_functions.size(), 91u);

  size_t events = 0;
  for (const auto& o : m.objects) events += o.events.size();
  EXPECT_EQ(events, 586u);

  int room_codes = 0, instance_codes = 0;
  for (const auto& r : m.rooms) {
    // has_create is a bool and adds 0 or 1, so this counts rooms with creation code, not codes.
    room_codes += r.has_create;
    instance_codes += static_cast<int>(r.instances.size());
  }
  EXPECT_EQ(room_codes, 55);
  EXPECT_EQ(instance_codes, 300);

  // The placed scales the room records give coded instances, which the room
  // maps must repeat: the raft's wall in rm_forest1 among them.
  int scaled = 0;
  for (const auto& r : m.rooms)
    for (const auto& i : r.instances) {
      // An instance counts once even when both its scales differ from 1.
      scaled += i.xscale != 1 || i.yscale != 1;
      if (i.code_id == 877) {
        EXPECT_EQ(std::make_pair(i.xscale, i.yscale), std::make_pair(1.0, 22.0));
      }
    }
  EXPECT_EQ(scaled, 27);

  // same_as >= 0 marks a variable that shares another slot; the set makes the comparison ignore
  // order, and a name listed twice collapses to one entry.
  std::set<std::string> shared;
  for (const auto& v : m.variables)
    if (v.same_as >= 0) shared.insert(v.name);
  EXPECT_EQ(shared, (std::set<std::string>{"hp", "key_A", "key_B", "key_left", "key_right", "key_up", "key_down",
                                           "moon", "warp", "key"}));
}

TEST(GameManifest, CodeTableNamesEveryIdOnce) {
  GameManifest m = LoadGame();
  std::vector<manifest::CodeEntry> table = manifest::Manifest_CodeTable(m);
  // ASSERT so the indexing below never reads past a short table. 951 is 10 scripts + 586 object
  // events + 55 room creation codes + 300 instance codes.
  ASSERT_EQ(table.size(), 951u);
  std::set<std::string> names;
  for (size_t i = 0; i < table.size(); ++i) {
    // Ids are dense from 0: the entry at position i carries id i.
    EXPECT_EQ(table[i].code_id, static_cast<int>(i));
    EXPECT_FALSE(table[i].frame_name.empty()) << i;
    // insert(...).second is false when the name is already present, which catches a frame name
    // given to two ids.
    EXPECT_TRUE(names.insert(table[i].frame_name).second) << table[i].frame_name;
    // Scripts take the lowest ids, so exactly ids 0 to 9 are scripts, matching the 10 scripts
    // counted above.
    EXPECT_EQ(table[i].is_script, i < 10) << i;
  }
  // Ids that other parts of the game fix, and the ones the manifest had to decide.
  const struct {
    int id;
    const char* name;
  } kFixed[] = {
      {0, "mvl_Script_sound_ps"},
      {9, "mvl_Script_in_view"},
      {10, "mvl_Object_o_player_Create_0"},
      {28, "mvl_Object_o_player_KeyPress_75"},
      {68, "mvl_Object_o_eturner_Collision_0"},
      {95, "mvl_Object_o_distorter_Create_0"},
      {97, "mvl_Object_o_distorter_Other_5"},
      {98, "mvl_Object_o_distorter_Other_4"},
      {99, "mvl_Object_o_distorter_Draw_0"},
      {100, "mvl_Object_o_waittimer1_Alarm_0"},
      {307, "mvl_Object_p_qblock_Create_0"},
      {527, "mvl_Object_o_computer_Create_0"},
      {528, "mvl_Object_o_computer_Step_0"},
      {595, "mvl_Object_o_finaldialogue_Step_0"},
      {596, "mvl_Room_rm_tst_Create"},
      {599, "mvl_RoomCC_rm_beginning_599_Create"},
      {682, "mvl_RoomCC_rm_lab3_682_Create"},
      {950, "mvl_RoomCC_rm_shop_past_950_Create"},
  };
  // The fixed ids trace the layout: scripts 0–9, object events 10–595 (10 + 586 = 596), then room
  // and instance codes from 596 in room order. Instance codes carry their own id in the frame
  // name, as in RoomCC_rm_beginning_599.
  for (const auto& f : kFixed) EXPECT_EQ(table[f.id].frame_name, f.name) << f.id;
}

// Each case breaks one invariant of a sound manifest; the checker must say so.
TEST(GameManifest, CheckReportsEachBrokenInvariant) {
  // Kept const; each case damages its own copy at the loop below, so no damage carries over into
  // the next case.
  const GameManifest good = LoadGame();
  const struct {
    const char* what;
    // std::function lets each capture-free lambda sit as a field of the aggregate array.
    std::function<void(GameManifest&)> damage;
    const char* expected;
  } kCases[] = {
      {"object index twice", [](GameManifest& m) { m.objects[5].index = 4; }, "object index 4 is used twice"},
      {"an object missing", [](GameManifest& m) { m.objects.pop_back(); }, "there are 155 objects"},
      {"gap in event ids", [](GameManifest& m) { m.objects[3].events[0].code_id += 1; }, "expected 31"},
      {"events out of order",
       [](GameManifest& m) { std::swap(m.objects[0].events[1].type, m.objects[0].events[7].type); },
       "out of event order"},
      {"event listed twice", [](GameManifest& m) { m.objects[0].events[2] = m.objects[0].events[1]; },
       "out of event order"},
      {"collision with no object", [](GameManifest& m) { m.objects[0].events[8].subtype = 156; },
       "collision with an unknown object"},
      {"unknown parent", [](GameManifest& m) { m.objects[1].parent = "o_nowhere"; }, "unknown parent"},
      {"parent loop", [](GameManifest& m) { m.objects[2].parent = "o_solid"; }, "parent chain loops"},
      {"unknown sprite", [](GameManifest& m) { m.objects[0].sprite = "s_nothing"; }, "unknown sprite"},
      {"script index", [](GameManifest& m) { m.scripts[3].index = 4; }, "expected 3"},
      {"empty script", [](GameManifest& m) { m.scripts[0].state = manifest::CodeState::Empty; }, "cannot be empty"},
      {"room code order", [](GameManifest& m) { std::swap(m.rooms[3].instances[0], m.rooms[3].instances[1]); },
       "instance code 604, expected 603"},
      {"rooms missing", [](GameManifest& m) { m.rooms.pop_back(); }, "expected 950"},
      {"instance of unknown object", [](GameManifest& m) { m.rooms[2].instances[0].object = "o_ghost"; },
       "unknown object o_ghost"},
      {"shared slot points elsewhere", [](GameManifest& m) { m.variables[38].same_as = 10; },
       "same= must name the global slot"},
      {"global name reused without same=", [](GameManifest& m) { m.variables[38].same_as = -1; },
       "also a global"},
      {"instance variable twice", [](GameManifest& m) { m.variables[30].name = m.variables[29].name; },
       "listed twice"},
      {"global in an instance slot", [](GameManifest& m) { m.variables[27].global = true; },
       "are the globals"},
      {"built-in reference position",
       [](GameManifest& m) { m.builtin_variables[0].position = 289; }, "expected 290"},
      {"a built-in function missing", [](GameManifest& m) { m.builtin_functions.pop_back(); },
       "90 built-in function references"},
      {"asset index twice",
       [](GameManifest& m) {
         // Several asset kinds may share index numbering, so the match is by name; the expected
         // text names the sprite index that is now used twice.
         for (auto& a : m.assets)
           if (a.name == "s_player_stand") a.index = 0;
       },
       "sprite index 0 is used twice"},
      {"sprite beyond the records",
       [](GameManifest& m) {
         for (auto& a : m.assets)
           if (a.name == "s_hudnum") a.index = 210;
       },
       "210 sprite records"},
  };
  // Cases are independent: each starts from an undamaged copy of the loaded manifest.
  for (const auto& c : kCases) {
    GameManifest m = good;
    c.damage(m);
    std::string problems = Joined(manifest::Manifest_Check(m));
    // The expected text is matched with find, so a case passes when its message appears anywhere
    // among the problems, even if the damage also raises others. For example, popping the last
    // object yields "there are 155 objects".
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.what << ":\n" << problems;
  }
}

TEST(GameManifest, ParserNamesFileAndLineOfBadText) {
  const struct {
    const char* file;
    const char* text;
    const char* expected;
  } kCases[] = {
      {"objects.txt", "event 10 Create_0\n", "objects.txt:1: event before the first object"},
      {"objects.txt",
       "object 0 o_a parent=- sprite=- mask=- depth=0 visible=1 solid=0 persistent=0\n  event 10 Jump_0\n",
       "objects.txt:2: bad event 'Jump_0'"},
      {"objects.txt", "object 0 o_a parent=- sprite=- mask=- depth=0x visible=1 solid=0 persistent=0\n",
       "objects.txt:1: bad value in 'depth=0x'"},
      {"objects.txt", "object 0 o_a parent=- sprite=- mask=- depth=0 visible=2 solid=0 persistent=0\n",
       "bad value in 'visible=2'"},
      {"objects.txt", "object 0 o_a sprite=- parent=- mask=- depth=0 visible=1 solid=0 persistent=0\n",
       "expected parent=..."},
      {"objects.txt",
       "# comment\n\nobject 0 o_a parent=- sprite=- mask=- depth=0 visible=1 solid=0 persistent=0\n"
       "  event 10 Create_0 done\n",
       "objects.txt:4: unknown mark 'done'"},
      {"objects.txt", "thing 1\n", "unknown line 'thing'"},
      {"scripts.txt", "script 0 9lives\n", "bad script name '9lives'"},
      {"rooms.txt", "  create 596\n", "rooms.txt:1: 'create' before the first room"},
      {"rooms.txt", "room 0 rm_a\n  instance 596 o_a\n  create 597\n", "must come before its instances"},
      {"rooms.txt", "room 0 rm_a\n  instance 596 o_a at=3\n", "bad position 'at=3'"},
      {"rooms.txt", "room 0 rm_a\n  instance 596 o_a at=3,4 scale=1\n", "bad scale 'scale=1'"},
      {"rooms.txt", "room 0 rm_a\n  instance 596 o_a scale=0,2\n", "bad scale 'scale=0,2'"},
      {"rooms.txt", "room 0 rm_a\n  instance 596 o_a scale=1,2 scale=1,2\n", "unknown field 'scale=1,2'"},
      {"variables.txt", "global 0 key_A same=x\n", "bad field 'same=x'"},
      {"refs.txt", "builtin_thing 0 x\n", "unknown line 'builtin_thing'"},
      {"assets.txt", "texture 0 t_a\n", "unknown asset kind 'texture'"},
      {"assets.txt", "sprite -x s_a\n", "bad asset index '-x'"},
  };
  for (const auto& c : kCases) {
    // A fresh manifest for each case, so a text never parses into what an earlier case left
    // behind.
    GameManifest m;
    std::string error;
    EXPECT_FALSE(manifest::Manifest_ParseText(c.file, c.text, &m, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(GameManifest, LoadReportsAMissingDirectory) {
  GameManifest m;
  std::string error;
  // Only the message fragment is checked: the failure must name objects.txt as the file that
  // cannot be opened.
  EXPECT_FALSE(manifest::Manifest_Load("/nonexistent/manifest", &m, &error));
  EXPECT_NE(error.find("objects.txt: cannot be opened"), std::string::npos) << error;
}

// Event names are Kind_subtype, with the kind giving the type number (Create 0, Alarm 2, Step 3,
// Collision 4, Mouse 6, Other 7, KeyPress 9, KeyRelease 10). A missing, non-numeric or negative
// subtype, or an unknown kind, is refused.
TEST(GameManifest, EventNames) {
  const struct {
    const char* text;
    bool ok;
    int type, subtype;
  } kCases[] = {
      {"Create_0", true, 0, 0},        {"Alarm_11", true, 2, 11},      {"Step_2", true, 3, 2},
      {"Collision_83", true, 4, 83},   {"Mouse_53", true, 6, 53},      {"Other_25", true, 7, 25},
      {"KeyPress_115", true, 9, 115},  {"KeyRelease_1", true, 10, 1},  {"Create", false, 0, 0},
      {"Create_x", false, 0, 0},       {"Create_-1", false, 0, 0},     {"Jump_0", false, 0, 0},
  };
  for (const auto& c : kCases) {
    // Starting at -1 shows up a parser that reports success without writing its outputs.
    int type = -1, subtype = -1;
    EXPECT_EQ(manifest::Manifest_ParseEventName(c.text, &type, &subtype), c.ok) << c.text;
    // Outputs of a refused name are left unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(subtype, c.subtype) << c.text;
    // Round trip: formatting the parsed pair must give back the same text, e.g. (2, 11) gives
    // "Alarm_11".
    EXPECT_EQ(manifest::Manifest_EventName(type, subtype), c.text);
  }
}

}  // namespace
