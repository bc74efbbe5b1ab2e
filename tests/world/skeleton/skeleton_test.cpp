// The skeleton runtime and the skeletons of instances, over a small
// hand-written skeleton: a root, an arm turning from 0 to 90 degrees in one
// second, a square bounding box on the root and an event half-way through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "world/skeleton/skeleton.h"
#include "world/skeleton/skeleton_runtime.h"

namespace {

// The atlas has a comment line, then a 64 x 32 page holding body at x 0 and an 8 x 16 arm region
// at x 32.
const char kAtlas[] =
    "# one page, two regions\n"
    "page hero.png 64 32\n"
    "region body 0 0 32 32\n"
    "region arm 32 0 8 16\n";

const char kSkeleton[] = R"({
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "length": 20, "x": 10, "y": 0}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff8000ff"},
    {"name": "hit", "bone": "root", "attachment": "hitbox"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"width": 32, "height": 32}},
      "arm": {"arm": {}, "arm2": {"path": "arm", "x": 4}},
      "hit": {"hitbox": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
    }},
    {"name": "red", "attachments": {"body": {"body": {"path": "body", "width": 16, "height": 16}}}}
  ],
  "events": [{"name": "step", "int": 7, "float": 0.5, "string": "thud"}],
  "animations": [
    {"name": "swing", "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
     "events": [{"time": 0.5, "name": "step"}]},
    {"name": "wave", "bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 0, "y": 8}]}},
     "slots": {"arm": {"attachment": [{"time": 1, "name": "arm2"}]}}}
  ]
})";

struct Loaded {
  std::unique_ptr<SkAtlas> atlas;
  std::unique_ptr<SkSkeletonData> data;
};

// The skeleton data is read only once the atlas has loaded. On failure, the pointer that failed
// stays null and error holds the reason.
Loaded Load(const std::string& atlas, const std::string& json, std::string* error) {
  Loaded l;
  l.atlas = SkAtlas_Read(atlas.data(), atlas.size(), error);
  if (l.atlas) l.data = SkSkeletonData_Read(json.data(), json.size(), *l.atlas, error);
  return l;
}

// Only the first match is replaced. If the pattern is missing, the test fails, so no malformed
// case can pass through unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A sprite whose skeleton is the hand-written one, as a record gives it.
class SkeletonFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Y is set to point down before loading; with it, a positive angle turns up the screen, as the
    // angles test checks.
    SkRuntime_SetYDown(true);
    std::vector<uint8_t> json(kSkeleton, kSkeleton + std::strlen(kSkeleton));
    std::vector<uint8_t> atlas(kAtlas, kAtlas + std::strlen(kAtlas));
    Skeleton_Scramble(json.data(), json.size());
    Skeleton_Scramble(atlas.data(), atlas.size());
    // No PNG is given here (nullptr, 0); only the 64 x 32 page size is passed.
    ASSERT_TRUE(sprite.LoadFromChunk(json.data(), uint32_t(json.size()), atlas.data(), uint32_t(atlas.size()),
                                     nullptr, 0, 64, 32));
  }
  // This returns the arm's local rotation, as the last Pose or Apply left it.
  float ArmRotation(CSkeletonInstance& sk) { return sk.Skeleton()->FindBone("arm")->rotation; }

  CSkeletonSprite sprite;
};

}  // namespace

// ---- reading ----

TEST(SkeletonReader, ReadsTheHandWrittenSkeleton) {
  std::string error;
  Loaded l = Load(kAtlas, kSkeleton, &error);
  ASSERT_TRUE(l.data) << error;
  EXPECT_EQ(l.data->bones.size(), 2u);
  // A parent is stored as a bone index, and 0 is the root.
  EXPECT_EQ(l.data->bones[1].parent, 0);
  ASSERT_EQ(l.data->animations.size(), 2u);
  EXPECT_FLOAT_EQ(l.data->animations[0].duration, 1.0f);
  EXPECT_FLOAT_EQ(l.data->animations[1].duration, 2.0f);
  ASSERT_TRUE(l.data->defaultSkin);
  const SkAttachment* arm = l.data->defaultSkin->Find(1, "arm");
  ASSERT_TRUE(arm);
  EXPECT_FLOAT_EQ(arm->width, 8);  // the region's size when none is given
  // The region starts at x 32 on a 64-wide page, so its u is 32 / 64 = 0.5.
  EXPECT_FLOAT_EQ(arm->uvs[2], 0.5f);  // top-left u of the region at x 32 on a 64-wide page
  // The slot colour's green byte is 0x80, that is 128, scaled to 0..1.
  EXPECT_FLOAT_EQ(l.data->slots[1].g, 128.0f / 255.0f);
}

TEST(SkeletonReader, RefusesMalformedInput) {
  const std::string json = kSkeleton;
  // Each case changes one thing in otherwise valid input; 1e999 overflows a float, and 100000 open
  // brackets must come back as an error.
  const struct {
    const char* intent;
    std::string atlas, json;
  } cases[] = {
      {"cut JSON", kAtlas, json.substr(0, json.size() / 2)},
      {"not an object", kAtlas, "[1, 2]"},
      {"an unknown parent", kAtlas, Replace(json, R"("parent": "root")", R"("parent": "leg")")},
      {"a number too large for a float", kAtlas, Replace(json, R"("length": 20)", R"("length": 1e999)")},
      {"a region missing from the atlas", kAtlas, Replace(json, R"("arm": {},)", R"("leg": {},)")},
      {"an odd vertex list", kAtlas, Replace(json, "[-10, -10, 10, -10,", "[-10, -10, 10,")},
      {"keys going back in time", kAtlas, Replace(json, R"({"time": 1, "angle": 90})", R"({"time": -1, "angle": 90})")},
      {"an undeclared event", kAtlas, Replace(json, R"("name": "step"})", R"("name": "stomp"})")},
      {"a slot on a missing bone", kAtlas, Replace(json, R"("bone": "arm")", R"("bone": "leg")")},
      {"nesting without end", kAtlas, std::string(100000, '[')},
      {"a region off its page", "page p.png 16 16\nregion r 8 8 16 16\n", json},
      {"a region before its page", "region r 0 0 1 1\n", json},
      {"an atlas without pages", "# nothing\n", json},
      {"a bad atlas number", "page p.png 16 x\n", json},
  };
  // Every case has to give no data and a non-empty error.
  for (const auto& c : cases) {
    std::string error;
    Loaded l = Load(c.atlas, c.json, &error);
    EXPECT_FALSE(l.data) << c.intent;
    EXPECT_FALSE(error.empty()) << c.intent;
  }
}

TEST(SkeletonReader, ScramblingRoundTrips) {
  std::vector<uint8_t> bytes(kAtlas, kAtlas + std::strlen(kAtlas));
  Skeleton_Scramble(bytes.data(), bytes.size());
  // Scrambling has to change the bytes, and unscrambling has to restore them exactly.
  EXPECT_NE(std::memcmp(bytes.data(), kAtlas, bytes.size()), 0);
  Skeleton_Unscramble(bytes.data(), bytes.size());
  EXPECT_EQ(std::memcmp(bytes.data(), kAtlas, bytes.size()), 0);
}

TEST_F(SkeletonFixture, ChunkTextsLoadUnscrambled) {
  ASSERT_TRUE(sprite.IsLoaded());
  EXPECT_FLOAT_EQ(sprite.GetAnimationDuration("wave"), 2.0f);
  EXPECT_EQ(sprite.GetAnimationFrames("swing"), 30);  // 30 frames a second without a room
  EXPECT_EQ(sprite.GetAnimationFrames("nothing"), 0);
}

// ---- posing and playing ----

TEST_F(SkeletonFixture, PlaysForwardAndBackward) {
  CSkeletonInstance sk(&sprite);
  // The swing animation lasts 1 s, which is 30 frames.
  ASSERT_EQ(sk.GetFrameCount(0), 30);
  // Frame 15 is 0.5 s, giving 45 degrees. Frame 12 is 0.4 s, giving 36, and frame 29 is 0.967 s,
  // giving 87.
  sk.Pose(15, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(ArmRotation(sk), 45.0f, 1e-3);
  sk.Pose(12, 0, 0, 1, 1, 0, nullptr);  // backwards
  EXPECT_NEAR(ArmRotation(sk), 36.0f, 1e-3);
  sk.Pose(29, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(ArmRotation(sk), 87.0f, 1e-3);
  // From the last frame back to 0 is one step forward, not the whole way back.
  sk.Pose(0, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(sk.GetFrame(0), 0.0, 1e-3);
  EXPECT_NEAR(sk.State()->Track(0)->time, 1.0f, 1e-4);
}

TEST_F(SkeletonFixture, PosingTwiceAdvancesOnce) {
  CSkeletonInstance sk(&sprite);
  // Posing again with the same frame and placement leaves the track time unchanged.
  sk.Pose(6, 5, 5, 1, 1, 0, nullptr);
  const float time = sk.State()->Track(0)->time;
  sk.Pose(6, 5, 5, 1, 1, 0, nullptr);
  EXPECT_EQ(sk.State()->Track(0)->time, time);
  // A frame set by the script forces the next pose.
  sk.SetFrame(0, 3);
  EXPECT_TRUE(sk.frameSet);
  sk.Pose(6, 5, 5, 1, 1, 0, nullptr);
  EXPECT_FALSE(sk.frameSet);
  EXPECT_NEAR(ArmRotation(sk), 9.0f, 1e-3);  // frame 3 of 30: 0.1 s into a quarter turn per second
}

TEST_F(SkeletonFixture, NegativeScaleFlipsAndKeepsTheRootScalePositive) {
  CSkeletonInstance sk(&sprite);
  // With an x scale of -2, flipX is set and the root scale is kept at 2. The arm's 10 units become
  // 20 pixels to the left of x 100, so it sits at 80; y stays at 50.
  sk.Pose(0, 100, 50, -2, 1, 0, nullptr);
  const SkBone* root = sk.Skeleton()->Root();
  EXPECT_TRUE(sk.Skeleton()->flipX);
  EXPECT_FALSE(sk.Skeleton()->flipY);
  EXPECT_FLOAT_EQ(root->scaleX, 2.0f);
  // The arm sits 10 units along the root: 20 pixels to the left when flipped.
  const SkBone* arm = sk.Skeleton()->FindBone("arm");
  EXPECT_FLOAT_EQ(arm->worldX, 80.0f);
  EXPECT_FLOAT_EQ(arm->worldY, 50.0f);
}

TEST_F(SkeletonFixture, AnglesTurnCounterClockwiseOnTheScreen) {
  CSkeletonInstance sk(&sprite);
  // With y down and an angle of 90 degrees, the arm's offset of (10, 0) turns to (0, -10).
  sk.Pose(0, 0, 0, 1, 1, 90, nullptr);
  const SkBone* arm = sk.Skeleton()->FindBone("arm");
  EXPECT_NEAR(arm->worldX, 0.0f, 1e-4);
  EXPECT_NEAR(arm->worldY, -10.0f, 1e-4);  // up the screen
}

TEST_F(SkeletonFixture, AnimationsSkinsAndAttachments) {
  CSkeletonInstance sk(&sprite);
  EXPECT_EQ(sk.GetAnimationName(0), "swing");
  sk.SetAnimation("wave");
  EXPECT_EQ(sk.GetAnimationName(0), "wave");
  // An unknown animation name leaves the current one in place.
  sk.SetAnimation("nothing");
  EXPECT_EQ(sk.GetAnimationName(0), "wave");
  EXPECT_EQ(sk.GetFrameCount(0), 60);
  // Passing a null name leaves track 1 empty, and track 7 is never set, so both report "".
  sk.SetTrackAnimation(nullptr, 1);  // no name on another track: nothing
  EXPECT_EQ(sk.GetAnimationName(1), "");
  sk.SetTrackAnimation("swing", 1);
  EXPECT_EQ(sk.GetAnimationName(1), "swing");
  sk.ClearTrack(1);
  EXPECT_EQ(sk.GetAnimationName(1), "");
  EXPECT_EQ(sk.GetAnimationName(7), "");

  EXPECT_EQ(sk.GetSkinName(), "default");
  sk.SetSkin("red");
  EXPECT_EQ(sk.GetSkinName(), "red");
  // The red skin swaps in the 16-wide body attachment.
  EXPECT_FLOAT_EQ(sk.Skeleton()->FindSlot("body")->attachment->width, 16.0f);
  sk.SetSkin("missing");
  EXPECT_EQ(sk.GetSkinName(), "red");

  EXPECT_EQ(sk.GetAttachmentName("arm"), "arm");
  sk.SetAttachment("arm", "arm2", false);
  EXPECT_EQ(sk.GetAttachmentName("arm"), "arm2");
  // An unknown attachment name is ignored, while a null name clears the slot.
  sk.SetAttachment("arm", "nowhere", false);
  EXPECT_EQ(sk.GetAttachmentName("arm"), "arm2");
  sk.SetAttachment("arm", nullptr, false);
  EXPECT_EQ(sk.GetAttachmentName("arm"), "");
  EXPECT_EQ(sk.GetAttachmentName("nothing"), "");
  // FindAttachment looks within the named slot, so arm2 is found under arm but not under body.
  EXPECT_TRUE(sk.FindAttachment("arm", "arm2"));
  EXPECT_FALSE(sk.FindAttachment("body", "arm2"));

  // The wave animation switches the arm's attachment at one second.
  sk.SetSkin(nullptr);
  sk.SetAnimation("wave");
  sk.Pose(45, 0, 0, 1, 1, 0, nullptr);
  EXPECT_EQ(sk.GetAttachmentName("arm"), "arm2");
}

TEST_F(SkeletonFixture, BoundsAndCollision) {
  CSkeletonInstance sk(&sprite);
  int32_t l = 0, t = 0, r = 0, b = 0;
  // At (100, 100) with scale 1, the ±10 square gives a box from 90 to 110 on both axes.
  ASSERT_TRUE(sk.GetBoundingBox(&l, &t, &r, &b, 0, 100, 100, 1, 1, 0));
  EXPECT_EQ(l, 90);
  EXPECT_EQ(t, 90);
  EXPECT_EQ(r, 110);
  EXPECT_EQ(b, 110);
  EXPECT_EQ(sk.GetBoundsCount(), 1);
  std::string name;
  int32_t count = 0;
  std::vector<float> coords;
  ASSERT_TRUE(sk.GetBoundsPolygon(0, &name, &count, &coords));
  EXPECT_EQ(name, "hitbox");
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(sk.GetBoundsPolygon(1, &name, &count, &coords));

  // The x 115 lies 5 past the edge at scale 1. At scale 2 the square reaches ±20, out to 120, so
  // the same point is inside.
  EXPECT_TRUE(sk.ContainsPoint(0, 100, 100, 1, 1, 0, 105, 95));
  EXPECT_FALSE(sk.ContainsPoint(0, 100, 100, 1, 1, 0, 115, 95));
  // Twice the size reaches further.
  EXPECT_TRUE(sk.ContainsPoint(0, 100, 100, 2, 2, 0, 115, 95));
  // The line at y 100 crosses the square, and the line at y 0 does not.
  EXPECT_TRUE(sk.IntersectsLine(0, 100, 100, 1, 1, 0, 0, 100, 200, 100));
  EXPECT_FALSE(sk.IntersectsLine(0, 100, 100, 1, 1, 0, 0, 0, 200, 0));
  // The rectangle starting at 105 overlaps the box, which ends at 110; the one starting at 120
  // misses it.
  EXPECT_TRUE(sk.IntersectsRectangle(0, 100, 100, 1, 1, 0, 105, 105, 150, 150));
  EXPECT_FALSE(sk.IntersectsRectangle(0, 100, 100, 1, 1, 0, 120, 120, 150, 150));
  // The first ellipse has centre (115, 115) and radius 10, so its point (105, 115) lies in the
  // box. The second has centre (119, 119) and radius 11: its nearest point toward (110, 110) is
  // about (111.2, 111.2), which is outside the box.
  EXPECT_TRUE(sk.IntersectsEllipse(0, 100, 100, 1, 1, 0, 105, 105, 125, 125));
  EXPECT_FALSE(sk.IntersectsEllipse(0, 100, 100, 1, 1, 0, 108, 108, 130, 130));

  CSkeletonInstance other(&sprite);
  // The other skeleton at x 115 spans 105 to 125 and overlaps 90 to 110. At x 140 it spans 130 to
  // 150 and does not.
  EXPECT_TRUE(sk.CollidesWithSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 115, 100, 1, 1, 0));
  EXPECT_FALSE(sk.CollidesWithSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 140, 100, 1, 1, 0));
}

TEST_F(SkeletonFixture, CopiesKeepTrackZeroSkinAndAttachments) {
  CSkeletonInstance sk(&sprite);
  sk.SetAnimation("wave");
  sk.SetSkin("red");
  sk.SetAttachment("arm", "arm2", false);
  sk.Pose(10, 30, 40, 1, 1, 0, nullptr);
  // The copy carries track 0's animation, the skin, the attachment, lastFrame and the skeleton's
  // position.
  CSkeletonInstance copy(sk);
  EXPECT_EQ(copy.GetAnimationName(0), "wave");
  EXPECT_EQ(copy.GetSkinName(), "red");
  EXPECT_EQ(copy.GetAttachmentName("arm"), "arm2");
  EXPECT_EQ(copy.lastFrame, 10);
  EXPECT_FLOAT_EQ(copy.Skeleton()->x, 30);
}

TEST_F(SkeletonFixture, BoneMaps) {
  CSkeletonInstance sk(&sprite);
  // The data structures are freed first, so the test starts with no maps.
  DS_FreeAll();
  const int32_t map = DsMap_Create(0, nullptr);
  ASSERT_TRUE(sk.GetBoneData("arm", map));
  RValue key;
  RValue_SetUndefined(&key);
  RValue_SetString(&key, "length");
  CDS_MapPair* length = DsMap_Get(map)->Find(&key);
  ASSERT_TRUE(length);
  EXPECT_EQ(KWGetReal(&length->value, 0), 20.0);
  RValue_Free(&key);
  RValue_SetString(&key, "parent");
  CDS_MapPair* parent = DsMap_Get(map)->Find(&key);
  ASSERT_TRUE(parent);
  EXPECT_STREQ(RValue_GetString(&parent->value), "root");
  RValue_Free(&key);
  EXPECT_FALSE(sk.GetBoneData("leg", map));
  // map + 100 names no map, so the call fails.
  EXPECT_FALSE(sk.GetBoneData("arm", map + 100));

  // A map without "length" leaves the length; "x" changes the setup x.
  const DsMapEntry entries[] = {{"x", 12, nullptr}};
  const int32_t set = DsMap_Create(1, entries);
  ASSERT_TRUE(sk.SetBoneData("arm", set));
  EXPECT_FLOAT_EQ(sk.Skeleton()->FindBone("arm")->data->length, 20.0f);
  EXPECT_FLOAT_EQ(sk.Skeleton()->FindBone("arm")->data->x, 12.0f);
  // x is put back to its setup value of 10 before the bone state is set.
  const_cast<SkBoneData*>(sk.Skeleton()->FindBone("arm")->data)->x = 10;  // the sprite's data is shared

  const DsMapEntry state[] = {{"angle", 30, nullptr}};
  const int32_t stateMap = DsMap_Create(1, state);
  // An angle of 30 in the state map sets the arm's rotation to 30.
  ASSERT_TRUE(sk.SetBoneState("arm", stateMap));
  EXPECT_FLOAT_EQ(ArmRotation(sk), 30.0f);
  const int32_t out = DsMap_Create(0, nullptr);
  ASSERT_TRUE(sk.GetBoneState("arm", out));
  // GetBoneState writes 15 entries into the map.
  EXPECT_EQ(DsMap_Get(out)->Size(), 15);
  DS_FreeAll();
}

// ---- events ----

namespace {
std::vector<std::string> s_fired;
// Each fired event is recorded as name/track/kind/int value.
void Record(SkAnimationState*, int32_t track, int32_t kind, const SkEventKey* key, const SkEventData* data) {
  s_fired.push_back(data->name + "/" + std::to_string(track) + "/" + std::to_string(kind) + "/" +
                    std::to_string(key->intValue));
}
}  // namespace

TEST(SkeletonEvents, FireOncePerPassForwardOnly) {
  std::string error;
  Loaded l = Load(kAtlas, kSkeleton, &error);
  ASSERT_TRUE(l.data) << error;
  SkSkeleton skeleton(l.data.get());
  SkAnimationStateData stateData(l.data.get());
  SkAnimationState state(&stateData);
  state.listener = Record;
  s_fired.clear();
  state.SetAnimation(0, l.data->FindAnimation("swing"), true);
  // The track time moves 0.25, 0.5, 0.75, back to 0.25, then 0.75 and 1.75. The key at 0.5 is
  // crossed forward at 0.5, again from 0.25 to 0.75, and once more at 1.5 after the loop.
  const struct {
    float delta;
    size_t fired;
    const char* intent;
  } steps[] = {
      {0.25f, 0, "before the key"},
      {0.25f, 1, "reaching the key"},
      {0.25f, 1, "past it"},
      {-0.5f, 1, "backwards fires nothing"},
      {0.5f, 2, "forward over it again"},
      {1.0f, 3, "round the loop"},
  };
  for (const auto& s : steps) {
    state.Update(s.delta);
    state.Apply(&skeleton);
    EXPECT_EQ(s_fired.size(), s.fired) << s.intent;
  }
  ASSERT_FALSE(s_fired.empty());
  // The first event came from track 0 with kind 3, carrying the int value 7 from the event's data.
  EXPECT_EQ(s_fired[0], "step/0/3/7");
}

TEST(SkeletonEvents, MixingBlendsFromThePreviousAnimation) {
  std::string error;
  Loaded l = Load(kAtlas, kSkeleton, &error);
  ASSERT_TRUE(l.data) << error;
  SkSkeleton skeleton(l.data.get());
  SkAnimationStateData stateData(l.data.get());
  // The mix from swing to wave lasts 0.5 s; an unknown target animation is refused.
  ASSERT_TRUE(stateData.SetMixByName("swing", "wave", 0.5f));
  EXPECT_FALSE(stateData.SetMixByName("swing", "nothing", 0.5f));
  SkAnimationState state(&stateData);
  state.SetAnimation(0, l.data->FindAnimation("swing"), true);
  state.Update(0.5f);
  state.Apply(&skeleton);
  EXPECT_NEAR(skeleton.FindBone("arm")->rotation, 45.0f, 1e-3);
  // Switching animations keeps swing as the track's previous animation for the mix.
  state.SetAnimation(0, l.data->FindAnimation("wave"), true);
  ASSERT_TRUE(state.Track(0)->previous);
  state.Update(0.25f);
  state.Apply(&skeleton);
  // Half-way through the mix: the swing (at 0.75 s, 67.5 degrees) still
  // holds the rotation that the wave does not key.
  EXPECT_NEAR(skeleton.FindBone("arm")->rotation, 67.5f, 1e-3);
  // After 0.75 s in total, the 0.5 s mix is over and the previous animation is dropped.
  state.Update(0.5f);
  EXPECT_FALSE(state.Track(0)->previous);
}
