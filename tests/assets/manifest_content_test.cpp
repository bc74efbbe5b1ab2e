// The game's objects, scripts and rooms read from the game manifest by the
// content text, and rooms of the manifest filled in by the text.
#include "image_builder/content_manifest.h"
#include "image_builder/content_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads content text with GG_CONTENT_DIR as the base directory, so "game/manifest" in these tests
// names a path inside it; on refusal it returns false and the reason is in fault.
bool Read(const std::string& text, content::Game* game, std::string* fault) {
  return Content_ReadText(text, GG_CONTENT_DIR, game, fault);
}

// Returns the first room that is both present and of that name, or nullptr; a room not marked
// present is skipped even when its name matches.
const content::Room* FindRoom(const content::Game& g, const std::string& name) {
  for (const content::Room& r : g.rooms)
    if (r.present && r.name == name) return &r;
  return nullptr;
}

TEST(ManifestContent, TheManifestGivesObjectsScriptsAndRoomsWithTheirCodeIds) {
  content::Game g;
  std::string fault;
  // One game_manifest line on its own brings in the whole game, so the counts below are the
  // manifest's and change whenever it does.
  ASSERT_TRUE(Read("game_manifest game/manifest\n", &g, &fault)) << fault;
  ASSERT_EQ(g.objects.size(), 156u);
  ASSERT_EQ(g.scripts.size(), 10u);
  ASSERT_EQ(g.rooms.size(), 61u);
  EXPECT_EQ(g.scripts[0].name, "sound_ps");
  EXPECT_EQ(g.scripts[0].codeIndex, 0u);

  // o_player: sprite and mask by asset index, parent by object index, its
  // events one action each with the code id of the manifest.
  const content::Object& player = g.objects[0];
  EXPECT_EQ(player.name, "o_player");
  EXPECT_EQ(player.sprite, 0);
  EXPECT_GE(player.mask, 0);
  // parent holds an object index, so it can index g.objects directly; when there is no parent it
  // holds -100, as object 2 shows.
  EXPECT_EQ(g.objects[size_t(player.parent)].name, "p_player");
  EXPECT_EQ(player.depth, -8);
  ASSERT_FALSE(player.events.empty());
  EXPECT_EQ(player.events[0].type, 0u);
  EXPECT_EQ(player.events[0].codeIds, std::vector<int32_t>{10});
  EXPECT_EQ(g.objects[2].parent, -100) << "no parent";

  // Placed instances with creation code, ids counted from the first.
  const content::Room* beginning = FindRoom(g, "rm_beginning");
  ASSERT_NE(beginning, nullptr);
  // Creation code fields hold code ids, with -1 standing for none, as rm_intro1 shows.
  EXPECT_EQ(beginning->creationCode, 598);
  ASSERT_EQ(beginning->instances.size(), 3u);
  EXPECT_EQ(beginning->instances[0].creationCode, 599);
  EXPECT_EQ(beginning->instances[0].x, -16);
  EXPECT_EQ(beginning->instances[0].y, 192);
  EXPECT_EQ(beginning->instances[0].object, 0);
  // Instance ids are not positions in the room: the manifest numbers them from
  // kManifestFirstInstanceId upward.
  EXPECT_GE(beginning->instances[0].id, kManifestFirstInstanceId);
  EXPECT_EQ(FindRoom(g, "rm_intro1")->creationCode, -1) << "a room without creation code";
}

TEST(ManifestContent, ARoomBlockFillsInTheManifestsRoom) {
  content::Game g;
  std::string fault;
  // Because rm_beginning already comes from the manifest, this block amends that room: size, speed
  // and the new instance apply to it, while its creation code and its three instances stay.
  ASSERT_TRUE(Read("game_manifest game/manifest\n"
                   "room rm_beginning\n"
                   "  size 1280 240\n"
                   "  speed 60\n"
                   "  instance 32 200 o_solid 90001\n",
                   &g, &fault))
      << fault;
  EXPECT_EQ(g.rooms.size(), 61u) << "no new room";
  const content::Room* r = FindRoom(g, "rm_beginning");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 1280);
  EXPECT_EQ(r->speed, 60);
  EXPECT_EQ(r->creationCode, 598) << "the manifest's code stays";
  ASSERT_EQ(r->instances.size(), 4u);
  // The appended instance follows the manifest's three, and o_solid resolves to object index 1.
  EXPECT_EQ(r->instances[3].object, 1);
  // lastInstanceId is the highest id placed in any room, here a manifest id counted from
  // kManifestFirstInstanceId and not the block's 90001.
  EXPECT_EQ(g.header.lastInstanceId, uint32_t(kManifestFirstInstanceId + 299)) << "the highest placed id";
}

TEST(ManifestContent, ARestatedPlacedInstanceTakesItsPlaceAndIdFromTheRoomBlock) {
  content::Game g;
  std::string fault;
  // rm_beginning's manifest instances: o_player 599, o_message_event 600, o_sign 601.
  ASSERT_TRUE(Read("game_manifest game/manifest\n"
                   "room rm_beginning\n"
                   "  instance 0 0 o_solid 100010\n"
                   "  instance 96 48 o_message_event 100011 600\n"
                   "  instance 16 0 o_solid 100012\n",
                   &g, &fault))
      << fault;
  const content::Room* r = FindRoom(g, "rm_beginning");
  ASSERT_NE(r, nullptr);
  std::vector<int32_t> codes, ids;
  for (const content::RoomInstance& i : r->instances) codes.push_back(i.creationCode), ids.push_back(i.id);
  // Trace: the two manifest instances not restated (599 and 601) keep their order at the front,
  // then the block's three lines follow in order: o_solid with no code, o_message_event carrying
  // 600, o_solid again.
  EXPECT_EQ(codes, (std::vector<int32_t>{599, 601, -1, 600, -1}));
  // The restated instance gives up its manifest id for the block's 100011.
  EXPECT_EQ(ids[3], 100011);
}

// The manifest must be the first line and come only once; code 600 belongs to o_message_event, so
// an o_sign restating it is refused; 200001 already belongs to a manifest instance, so placing it
// again is refused.
TEST(ManifestContent, ManifestMistakesAreRefused) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"game_manifest no/such/dir\n", "1: "},
      {"game_manifest game/manifest\ngame_manifest game/manifest\n", "2: a second game manifest"},
      {"object o_mine\ngame_manifest game/manifest\n", "2: the manifest must come before"},
      {"game_manifest game/manifest\nroom rm_beginning\n  instance 96 48 o_sign 100011 600\n",
       "room rm_beginning: the instance with creation code 600 is not the manifest's"},
      {"game_manifest game/manifest\nroom rm_beginning\n  instance 0 0 o_solid 200001\n",
       "instance id 200001 is placed twice"},
  };
  // fault.rfind(prefix, 0) == 0 is a starts-with test: each fault must begin with the case's text,
  // which leads with the line number where reading stopped; for the missing directory only that
  // number is checked.
  for (const auto& c : cases) {
    content::Game g;
    std::string fault;
    EXPECT_FALSE(Read(c.text, &g, &fault)) << c.text;
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.text << " gave " << fault;
  }
}

}  // namespace
