// Skeletons of instances in a running game: a hero whose sprite becomes a
// skeleton sprite, driven by the skeleton built-ins, drawn (its animation
// events arriving as other events with event_data) and collided with.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "gfx/device.h"
#include "gfx/sprite.h"
#include "image_builder/content_model.h"
#include "image_builder/image_writer.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "support/skeleton_sprite.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/skeleton/skeleton.h"

namespace {

// These are the ids the room gives the hero and the other instance in Game, and SetUp looks both
// of them up by these ids.
constexpr int32_t kHero = 100001, kOther = 100002;

const char kAtlas[] = "page hero.png 64 32\nregion body 0 0 32 32\n";
// The walk animation lasts 1 s and fires step at 0.5 s. The idle animation lasts 2 s. The hit slot
// carries a 20 x 20 square around the root, used for bounds and collision.
const char kSkeleton[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"},
            {"name": "hit", "bone": "root", "attachment": "hitbox"}],
  "skins": [{"name": "default", "attachments": {
    "body": {"body": {}},
    "hit": {"hitbox": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}}],
  "events": [{"name": "step", "int": 3, "string": "thud"}],
  "animations": [
    {"name": "walk", "bones": {"root": {"translate": [{"time": 0}, {"time": 1, "x": 0, "y": 0}]}},
     "events": [{"time": 0.5, "name": "step"}]},
    {"name": "idle", "bones": {"root": {"translate": [{"time": 0}, {"time": 2}]}}}
  ]
})";

// These globals are filled by the two compiled handlers below, and SetUp clears them before each
// test.
int g_updates = 0;
std::vector<int32_t> g_eventMaps;
std::vector<std::string> g_eventNames;

void AnimationUpdate(CInstance*, CInstance*) { ++g_updates; }
// The handler takes the ds_map id from eventData, keeps it and the map's "name" entry, and records
// "?" when the map or the key is missing.
void AnimationEvent(CInstance*, CInstance*) {
  const int32_t map = g_RunnerVars.eventData;
  g_eventMaps.push_back(map);
  CDS_Map* m = DsMap_Get(map);
  RValue key;
  RValue_SetUndefined(&key);
  RValue_SetString(&key, "name");
  const CDS_MapPair* name = m ? m->Find(&key) : nullptr;
  g_eventNames.push_back(name ? RValue_GetString(&name->value) : "?");
  RValue_Free(&key);
}
// Each hero event in Game lists one of these entries, by index 0 or 1, as the code it runs.
const CompiledFunctionEntry kTable[] = {
    {"animation_update", reinterpret_cast<CompiledEntryPoint>(&AnimationUpdate)},
    {"animation_event", reinterpret_cast<CompiledEntryPoint>(&AnimationEvent)},
};

std::vector<uint8_t> Game() {
  content::Game g;
  g.header.gameName = "Skeletons";
  g.header.lastInstanceId = 100010;
  content::Object hero, other;
  hero.name = "obj_hero";
  hero.sprite = -1;
  // The hero has two type 7 events, one running the table's first entry and one running its
  // second; the other object has no events.
  hero.events.push_back({7, 58, {0}});
  hero.events.push_back({7, 59, {1}});
  other.name = "obj_other";
  other.sprite = -1;
  g.objects = {hero, other};
  content::Room r;
  r.name = "rm_skeletons";
  r.speed = 30;
  // The add helper places an instance of the given object index (0 for the hero, 1 for the other)
  // at the given position, with a fixed id.
  auto add = [&](int32_t x, int32_t y, int32_t object, int32_t id) {
    content::RoomInstance i;
    i.x = x, i.y = y, i.object = object, i.id = id;
    r.instances.push_back(i);
  };
  add(100, 100, 0, kHero);
  add(300, 300, 1, kOther);
  g.rooms.push_back(r);
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

class SkeletonInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    g_updates = 0;
    g_eventMaps.clear();
    g_eventNames.clear();
    h.BindGame(kTable, 2);
    h.Boot("", Game());
    g_Frame.frameLimit = false;
    hero = InstanceById(kHero);
    other = InstanceById(kOther);
    ASSERT_TRUE(hero && other);
    // Giving the hero the skeleton sprite is what makes Skeleton_ForInstance(hero) return a
    // skeleton in the tests.
    skeletonSprite = SkeletonSprite_Append(kSkeleton, kAtlas, {}, 64, 32);
    hero->SetSpriteIndex(skeletonSprite);
  }
  void TearDown() override {
    RValue_Release(&result);
    h.EndPass();
  }
  // Call looks up the built-in by name and copies the arguments into a vector so it can pass
  // pointers to them. It frees the previous result and seeds the new one with 777, so an unknown
  // name shows up as 777. Afterwards it releases the argument copies. The pointer it returns is
  // only good until the next Call.
  RValue* Call(const char* name, std::initializer_list<RValue> list, CInstance* self) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> values(list);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue_Release(&result);
    RValue_SetReal(&result, 777);
    if (id >= 0) Builtin_Call(self, self, &result, int32_t(values.size()), id, pointers.data());
    for (RValue& v : values) RValue_Release(&v);
    return &result;
  }
  // The string value made here is owned by Call's copy, which is released after the call.
  static RValue Text(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
    return v;
  }

  RunnerHarness h;
  RValue result = RValue_Real(0);
  CInstance* hero = nullptr;
  CInstance* other = nullptr;
  int32_t skeletonSprite = -1;
};

}  // namespace

TEST_F(SkeletonInstances, AnimationBuiltinsActOnTheCallersSkeleton) {
  hero->image_index = 5;
  // Setting an animation returns 1 and rewinds image_index from 5 to 0.
  EXPECT_EQ(Call("skeleton_animation_set", {Text("idle")}, hero)->val, 1);
  EXPECT_EQ(hero->image_index, 0);
  EXPECT_STREQ(RValue_GetString(Call("skeleton_animation_get", {}, hero)), "idle");
  // The idle animation lasts 2 s, which at the room's speed of 30 gives 60 frames; the walk
  // animation's 1 s gives 30.
  EXPECT_EQ(hero->GetImageNumber(), 60);  // two seconds at 30 frames a second
  EXPECT_EQ(Call("skeleton_animation_get_frames", {Text("walk")}, hero)->val, 30);
  // Without a skeleton sprite: the default result and nothing else.
  other->image_index = 5;
  // The other instance has no skeleton sprite, so each call returns its default and image_index
  // keeps its value of 5.
  EXPECT_EQ(Call("skeleton_animation_set", {Text("idle")}, other)->val, 0);
  EXPECT_EQ(other->image_index, 5);
  EXPECT_STREQ(RValue_GetString(Call("skeleton_skin_get", {}, other)), "");
  EXPECT_EQ(Call("skeleton_skin_set", {Text("default")}, other)->val, -1);
}

TEST_F(SkeletonInstances, BoundsComeAsArrays) {
  EXPECT_EQ(Call("skeleton_get_num_bounds", {}, hero)->val, 1);
  // Bounds index 0 is the hitbox and comes back as an array of length 10. Index 1 lies past the
  // only box, yet still gives an array, of length 2.
  RValue* r = Call("skeleton_get_bounds", {RValue_Real(0)}, hero);
  ASSERT_EQ(RValue_Kind(r), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(r->pRefArray->rows[0].length, 10);
  r = Call("skeleton_get_bounds", {RValue_Real(1)}, hero);
  ASSERT_EQ(RValue_Kind(r), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(r->pRefArray->rows[0].length, 2);
}

TEST_F(SkeletonInstances, DrawingRaisesTheAnimationEvents) {
  // Frame 20 of 30 passes the event half-way through the walk.
  hero->image_index = 20;
  Call("draw_self", {}, hero);
  EXPECT_EQ(g_updates, 1);
  ASSERT_EQ(g_eventMaps.size(), 1u);
  EXPECT_GE(g_eventMaps[0], 0);
  EXPECT_EQ(g_eventNames[0], "step");
  // eventData goes back to -1 after the event, and the map it named is freed.
  EXPECT_EQ(g_RunnerVars.eventData, -1);
  EXPECT_FALSE(DsMap_Get(g_eventMaps[0]));  // freed after the event
  // The same pose again: no new animation, but the update event again.
  Call("draw_self", {}, hero);
  EXPECT_EQ(g_updates, 2);
  EXPECT_EQ(g_eventMaps.size(), 1u);
}

TEST_F(SkeletonInstances, TheRoomPosesItOnADeviceThatDrawsNothing) {
  // The harness's device keeps no trace of a draw, yet the room's instance
  // pass still poses the skeleton: the hero (which has no draw event) gets
  // its Animation Update every step and the walk's event half-way through,
  // and the animation moves on with image_index.
  ASSERT_TRUE(GR_DrawsNothing());
  // With views off, the room's instance pass draws the whole room.
  Run_Room->viewsEnabled = 0;  // the room is drawn whole (it has no visible view)
  CSkeletonInstance* own = Skeleton_ForInstance(hero);
  ASSERT_TRUE(own);
  // Twenty frames from frame 0 carry image_index past 15, that is past 0.5 s, so the step event
  // fires exactly once.
  ASSERT_EQ(h.RunFrames(20), 20);
  EXPECT_EQ(g_updates, 20);
  EXPECT_EQ(g_eventNames, std::vector<std::string>{"step"});
  EXPECT_EQ(own->lastFrame, int32_t(hero->image_index));
  EXPECT_GT(own->lastFrame, 15);
  // The posed frame, lastFrame and image_index all agree after the frames run.
  EXPECT_NEAR(own->GetFrame(0), double(own->lastFrame), 0.01);
}

TEST_F(SkeletonInstances, CollisionUsesTheBoundingPolygons) {
  // Marking the box dirty makes it be recomputed. The ±10 square around (100, 100) gives a left
  // edge of 90 and a right edge of 110.
  hero->bboxDirty = 1;
  // The point (105, 95) lies inside the square, and (150, 95) lies 40 past its right edge.
  EXPECT_TRUE(hero->CollisionPoint(105, 95, true));
  EXPECT_FALSE(hero->CollisionPoint(150, 95, true));
  EXPECT_EQ(hero->bbox_left, 90);
  EXPECT_EQ(hero->bbox_right, 110);
  // The line at y 100 crosses the square, while y 50 passes above its top edge at 90.
  EXPECT_TRUE(hero->CollisionLine(0, 100, 200, 100, true));
  EXPECT_FALSE(hero->CollisionLine(0, 50, 200, 50, true));
}

TEST_F(SkeletonInstances, DrawingAnotherInstanceChecksIt) {
  // Instance 999 does not exist, so the call returns -1.
  EXPECT_EQ(Call("draw_skeleton_instance",
                 {RValue_Real(999), Text(""), Text(""), RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(1),
                  RValue_Real(1), RValue_Real(0), RValue_Real(0xFFFFFF), RValue_Real(1)},
                 hero)
                ->val,
            -1);
  // A copy is drawn: the hero's own state does not move.
  CSkeletonInstance* own = Skeleton_ForInstance(hero);
  ASSERT_TRUE(own);
  const int32_t last = own->lastFrame;
  // The other instance draws the hero's skeleton with idle at frame 12, but the hero's own
  // lastFrame and its walk animation stay unchanged.
  Call("draw_skeleton_instance",
       {RValue_Real(kHero), Text("idle"), Text(""), RValue_Real(12), RValue_Real(0), RValue_Real(0), RValue_Real(1),
        RValue_Real(1), RValue_Real(0), RValue_Real(0xFFFFFF), RValue_Real(1)},
       other);
  EXPECT_EQ(own->lastFrame, last);
  EXPECT_EQ(own->GetAnimationName(0), "walk");
}

TEST_F(SkeletonInstances, ANewSpriteDropsTheSkeleton) {
  ASSERT_TRUE(Skeleton_ForInstance(hero));
  Call("skeleton_animation_set", {Text("idle")}, hero);
  // An index with no sprite behind it is ignored, so the idle skeleton is kept.
  hero->SetSpriteIndex(9999);  // no such sprite: the skeleton stays
  EXPECT_TRUE(hero->skeleton);
  // Setting a real sprite drops the skeleton. The next skeleton call then reports the first
  // animation, walk, not the idle set before.
  hero->SetSpriteIndex(skeletonSprite);  // a sprite that exists: a fresh one
  EXPECT_FALSE(hero->skeleton);
  EXPECT_STREQ(RValue_GetString(Call("skeleton_animation_get", {}, hero)), "walk");
}

TEST_F(SkeletonInstances, ListsNeedASkeletonSpriteAndAList) {
  // The list ends up with two animation names plus two slot entries, four in all.
  const int32_t list = int32_t(Call("ds_list_create", {}, hero)->val);
  Call("skeleton_animation_list", {RValue_Real(skeletonSprite), RValue_Real(list)}, hero);
  Call("skeleton_slot_data", {RValue_Real(skeletonSprite), RValue_Real(list)}, hero);
  EXPECT_EQ(Call("ds_list_size", {RValue_Real(list)}, hero)->val, 4);
}

TEST_F(SkeletonInstances, ASkeletonOutlivesItsDeletedSprite) {
  CSkeletonInstance* own = Skeleton_ForInstance(hero);
  ASSERT_TRUE(own);
  // After the sprite is deleted, the instance's skeleton still answers.
  ASSERT_TRUE(Sprite_Delete(skeletonSprite));
  // The instance keeps the data it was made from and still poses.
  EXPECT_EQ(own->GetAnimationName(0), "walk");
  // The instance's origin, (100, 100), lies inside the square hitbox.
  EXPECT_TRUE(own->ContainsPoint(3, 100, 100, 1, 1, 0, 100, 100));
}
