// Room tiles, scrolling and the layer update; layers, their elements and
// the instances on them, on bare rooms.
#include <gtest/gtest.h>

#include <vector>

#include "assets/image_records.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/world_iface.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

namespace {

// Builds a tile from just the fields these tests vary; everything else keeps the RoomTile
// defaults. The default xscale of 1 gives the usual rightward extent, and the negative-scale test
// passes -1.
RoomTile Tile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.width = w;
  t.height = h;
  t.depth = depth;
  t.xscale = xscale;
  return t;
}

// Lists the tile depths in array order, so a whole ordering can be checked with one comparison.
std::vector<float> Depths(const CRoom& room) {
  std::vector<float> out;
  for (const RoomTile& t : room.tiles) out.push_back(t.depth);
  return out;
}

// With the last tile id set to 10000050, the first add gets 10000051 and leaves its index 0 in
// tileCache. A search for a missing id gives -1. After a second add, searching the first id again
// still answers 0 and the cache still holds 0.
TEST(RoomTiles, AddGivesTheNextIdAndTheCacheAnswersTheSearch) {
  CRoom room;
  Room_SetLastTileId(10000050);
  EXPECT_EQ(room.AddTile(Tile(0, 0, 16, 16, 100)), 0);
  EXPECT_EQ(room.tiles[0].id, 10000051);
  EXPECT_EQ(room.tileCache, 0);
  EXPECT_EQ(room.FindTile(10000051), 0);
  EXPECT_EQ(room.FindTile(5), -1);
  EXPECT_EQ(room.AddTile(Tile(0, 0, 16, 16, 100)), 1);
  EXPECT_EQ(room.FindTile(10000051), 0);
  EXPECT_EQ(room.tileCache, 0);
}

// Deleting index 5 of a one-tile room is ignored. Deleting the only tile must release the storage
// (capacity 0), not just empty it, and a later add has to allocate again.
TEST(RoomTiles, DeletingTheLastTileFreesTheArrayAndAddingAllocatesAgain) {
  CRoom room;
  room.AddTile(Tile(0, 0, 16, 16, 100));
  room.DeleteTile(5);  // outside: nothing
  EXPECT_EQ(room.tiles.size(), 1u);
  room.DeleteTile(0);
  EXPECT_EQ(room.tiles.capacity(), 0u);
  EXPECT_EQ(room.AddTile(Tile(0, 0, 16, 16, 100)), 0);
  EXPECT_GE(room.tiles.capacity(), 1u);
}

// From 15,10 both centres (10,10 and 20,10) are 5 away, so the earlier tile wins. From 18,10 they
// are 8 and 2 away, so tile 1 wins. At x 20 tile 0 (x 0 to 20) no longer counts, so its right edge
// is exclusive. The depth-6 tile and the negative-width tile never answer a depth-5 search.
TEST(RoomTiles, FindAtPointPrefersTheNearestCentreAndTheEarlierOnATie) {
  CRoom room;
  room.AddTile(Tile(0, 0, 20, 20, 5));     // centre 10,10
  room.AddTile(Tile(10, 0, 20, 20, 5));    // centre 20,10
  room.AddTile(Tile(0, 0, 20, 20, 6));     // other depth
  room.AddTile(Tile(40, 0, -1, 20, 5));    // negative width: unreachable here
  EXPECT_EQ(room.FindTileAt(5, 15, 10), 0);  // equal distance: the earlier
  EXPECT_EQ(room.FindTileAt(5, 18, 10), 1);
  EXPECT_EQ(room.FindTileAt(5, 20, 10), 1);  // x 20 is past tile 0's end
  EXPECT_EQ(room.FindTileAt(7, 5, 5), -1);
}

// The tile sits at x 100, is 16 wide and has xscale -1, so it spans 84 up to but not including
// 100. Hence 84 and 90 hit, while 100 and 83.5 miss.
TEST(RoomTiles, ANegativeScaleCoversTheRectangleToTheLeft) {
  CRoom room;
  room.AddTile(Tile(100, 0, 16, 16, 0, -1));
  EXPECT_EQ(room.FindTileAt(0, 90, 5), 0);
  EXPECT_EQ(room.FindTileAt(0, 84, 5), 0);
  EXPECT_EQ(room.FindTileAt(0, 100, 5), -1);
  EXPECT_EQ(room.FindTileAt(0, 83.5f, 5), -1);
}

// Depths 100, 200, 100 become 200, 100, 100. The two tiles at 100 keep their original relative
// order, which the id checks confirm.
TEST(RoomTiles, SortIsStableByNonIncreasingDepthAndLeavesOrderedArraysAlone) {
  CRoom room;
  room.AddTile(Tile(0, 0, 1, 1, 100));
  room.AddTile(Tile(0, 0, 1, 1, 200));
  room.AddTile(Tile(0, 0, 1, 1, 100));
  const int32_t firstId = room.tiles[0].id, lastId = room.tiles[2].id;
  room.SortTiles();
  EXPECT_EQ(Depths(room), (std::vector<float>{200, 100, 100}));
  EXPECT_EQ(room.tiles[1].id, firstId);
  EXPECT_EQ(room.tiles[2].id, lastId);
}

// After the shift by 5,6, the third tile spans x 25 to 35 and y 6 to 16, so DeleteTilesAt(1, 26,
// 7) removes it. Tile 0, at x 0 to 10, does not contain 26. Moving depth 2 to depth 1 and then
// deleting depth 1 removes the last two tiles and releases the array.
TEST(RoomTiles, DepthOperationsTouchOnlyTheirDepth) {
  CRoom room;
  room.AddTile(Tile(0, 0, 10, 10, 1));
  room.AddTile(Tile(0, 0, 10, 10, 2));
  room.AddTile(Tile(20, 0, 10, 10, 1));
  room.HideTileLayer(1);
  EXPECT_EQ(room.tiles[0].visible, 0);
  EXPECT_EQ(room.tiles[1].visible, 1);
  room.ShowTileLayer(1);
  EXPECT_EQ(room.tiles[0].visible, 1);
  room.ShiftTileLayer(1, 5, 6);
  EXPECT_EQ(room.tiles[2].x, 25);
  EXPECT_EQ(room.tiles[1].x, 0);
  room.DeleteTilesAt(1, 26, 7);
  EXPECT_EQ(room.tiles.size(), 2u);
  room.SetTileLayerDepth(2, 1);
  room.DeleteTileLayer(1);
  EXPECT_EQ(room.tiles.capacity(), 0u);
}

// The background is invisible but still moves. Two scrolls at hspeed 2 and vspeed -1 give x 4 and
// y -2.
TEST(RoomScenery, BackgroundsScrollEveryStepVisibleOrNot) {
  CRoom room;
  room.backgrounds[3].hspeed = 2;
  room.backgrounds[3].vspeed = -1;
  room.backgrounds[3].visible = 0;
  room.ScrollBackgrounds();
  room.ScrollBackgrounds();
  EXPECT_EQ(room.backgrounds[3].x, 4);
  EXPECT_EQ(room.backgrounds[3].y, -2);
}

// Turns on new-format object mode and points g_InstanceWorld at a world with sprite 3 and one
// object. The animation test treats that sprite as having four frames. TearDown restores both
// globals, so tests outside this fixture see the old values.
class NewFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before being overwritten, so that TearDown can put the flag back.
    saved = g_ObjectModes.newFormat;
    g_ObjectModes.newFormat = true;
    world.AddSprite(3, SpriteInfo{4, 16, 16, 0, 0});
    world.AddObject(ObjectDefInfo{0, -1, -1, -1, 0, OBJECT_DEF_VISIBLE, "obj"});
    // Kept so that TearDown can reinstate whatever world was installed before.
    previousWorld = g_InstanceWorld;
    g_InstanceWorld = &world;
  }
  void TearDown() override {
    g_ObjectModes.newFormat = saved;
    g_InstanceWorld = previousWorld;
  }
  bool saved = false;
  SimpleInstanceWorld world;
  IInstanceWorld* previousWorld = nullptr;
};

// One UpdateLayers moves the layer by its hspeed, to x 1.5. Element a advances from frame 3 to 4,
// which equals the frame count and wraps to 0. Element b goes from 0 to -0.5, which wraps to 3.5.
TEST_F(NewFormat, LayerAnimationWrapsAtTheFrameCountAndScrollsTheLayer) {
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, "fx");
  layer->hspeed = 1.5f;
  auto* a = static_cast<CLayerSpriteElement*>(Layer_NewElement(eLayerElement_Sprite));
  a->sprite = 3;
  a->speedType = 1;
  a->imageIndex = 3;
  Layer_AddElement(&room, layer, a, false);
  auto* b = static_cast<CLayerSpriteElement*>(Layer_NewElement(eLayerElement_Sprite));
  b->sprite = 3;
  b->speedType = 1;
  b->imageSpeed = -0.5f;
  Layer_AddElement(&room, layer, b, false);
  room.UpdateLayers();
  EXPECT_EQ(a->imageIndex, 0.0f);   // exactly the count wraps to 0
  EXPECT_EQ(b->imageIndex, 3.5f);   // -0.5 wraps to count - 0.5
  EXPECT_EQ(layer->x, 1.5f);
}

// Layers run from the lowest depth to the highest, so -5 comes first, and layers at equal depth
// keep their creation order. A name search for "B" finds "b", so names match without regard to
// case. With the last argument true, FindByDepth returns nothing at 100, even though three layers
// have that depth.
TEST(Layers, EqualDepthsKeepCreationOrderAndFindByDepthTakesTheFirst) {
  CRoom room;
  CLayer* a = Layer_Create(&room, 100, "a");
  CLayer* b = Layer_Create(&room, 100, "b");
  CLayer* front = Layer_Create(&room, -5, nullptr);
  CLayer* c = Layer_Create(&room, 100, "c");
  EXPECT_EQ(room.layers->first, front);
  EXPECT_EQ(front->next, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(Layer_FindByDepth(&room, 100, false), a);
  EXPECT_EQ(Layer_FindByDepth(&room, 100, true), nullptr);
  EXPECT_EQ(Layer_FindByName(&room, "B"), b);
  EXPECT_EQ(Layer_FindById(&room, c->id), c);
}

// Run-time layer ids continue after the highest data id: 7 leads to 8, then 9 for the dynamic
// layer. The data id is zeroed afterwards so later tests start from 0.
TEST(Layers, RunTimeIdsFollowTheHighestDataId) {
  CRoom room;
  g_LayerHighestDataId = 7;
  g_LayerLastRuntimeId = 0;
  EXPECT_EQ(Layer_Create(&room, 0, nullptr)->id, 8);
  EXPECT_EQ(Layer_CreateDynamic(&room, 0)->id, 9);
  g_LayerHighestDataId = 0;
}

// Moving a dynamic layer onto a depth held only by a fixed layer keeps it as a separate layer.
// With the last argument true it goes after that fixed layer. Moving onto another dynamic layer's
// depth merges the two instead.
TEST(Layers, DepthChangesPlaceTheLayerAndMergeDynamicLayers) {
  CRoom room;
  CLayer* fixed = Layer_Create(&room, 100, "fixed");
  CLayer* moving = Layer_CreateDynamic(&room, 50);
  Layer_AddElement(&room, moving, Layer_NewElement(eLayerElement_Sprite), false);
  // Only a non-dynamic layer at 100: no merge, it goes after that layer.
  Layer_SetDepth(&room, moving, 100, true);
  EXPECT_EQ(fixed->next, moving);

  // Here the last argument is false, and the moved layer lands in front of the layer already at
  // depth 0.
  CLayer* zero = Layer_Create(&room, 0, "zero");
  Layer_SetDepth(&room, fixed, 0, false);
  EXPECT_EQ(room.layers->first, fixed);  // before the layers already at 0
  EXPECT_EQ(fixed->next, zero);

  CLayer* other = Layer_CreateDynamic(&room, 200);
  CLayerElement* existing = Layer_NewElement(eLayerElement_Tile);
  Layer_AddElement(&room, other, existing, false);
  const int32_t movingId = moving->id;
  // The merge removes the moving layer entirely. Its element is appended after the existing one
  // and now points at the layer that received it.
  Layer_SetDepth(&room, moving, 200, true);
  EXPECT_EQ(Layer_FindById(&room, movingId), nullptr);
  EXPECT_EQ(other->elementCount, 2);
  EXPECT_EQ(other->first, existing);
  EXPECT_EQ(other->last->layer, other);
}

// Adding with the last argument true marks the element runtimeReady and returns its id.
// FindElementById also reports the holding layer, and layers->lastElement refers to the element
// just found. When the emptied layer is not dynamic, it stays in the room.
TEST(Layers, ElementLookupsAndRemoval) {
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, nullptr);
  CLayerElement* e = Layer_NewElement(eLayerElement_Sprite);
  const int32_t id = Layer_AddElement(&room, layer, e, true);
  EXPECT_EQ(e->runtimeReady, 1);
  CLayer* found = nullptr;
  EXPECT_EQ(Layer_FindElementById(&room, id, &found), e);
  EXPECT_EQ(found, layer);
  EXPECT_EQ(room.layers->lastElement, e);
  Layer_RemoveElementById(&room, id, true, false);
  EXPECT_EQ(Layer_FindElementById(&room, id, nullptr), nullptr);
  EXPECT_EQ(layer->elementCount, 0);
  EXPECT_NE(Layer_FindById(&room, layer->id), nullptr);  // not dynamic: stays

  CLayerElement* orphan = Layer_NewElement(eLayerElement_Tile);
  // With the last argument false, no layer exists at depth 77, so the add fails with -1 and
  // creates none. With true, it creates a layer that FindByDepth finds when its flag is true, and
  // returns a new, larger element id.
  EXPECT_EQ(Layer_AddElementAtDepth(&room, 77, orphan, false, false), -1);
  EXPECT_EQ(Layer_FindByDepth(&room, 77, false), nullptr);
  EXPECT_GT(Layer_AddElementAtDepth(&room, 77, orphan, false, true), id);
  EXPECT_EQ(Layer_FindByDepth(&room, 77, true)->elementCount, 1);
}

// Adding an instance to a layer sets its layer id and onLayer flag and gives it the layer's depth
// (40). A second add while it is already on a layer is ignored. Removing the only instance deletes
// a dynamic layer but keeps a fixed one.
TEST(LayerInstances, AddRemoveAndTheDynamicLayerThatEndsWithIt) {
  CRoom room;
  CInstance i(0, 0, 100001, 0, false);
  CLayer* dyn = Layer_CreateDynamic(&room, 40);
  const int32_t dynId = dyn->id;
  Layer_AddInstance(&room, dyn, &i);
  EXPECT_EQ(i.layer, dynId);
  EXPECT_EQ(i.onLayer, 1);
  EXPECT_EQ(i.depth, 40);
  EXPECT_EQ(Layer_GetInstanceLayerId(&room, 100001), dynId);
  Layer_AddInstance(&room, dyn, &i);  // already on a layer: nothing
  EXPECT_EQ(dyn->elementCount, 1);

  // A bound element still names the id while the flag says "off": refused.
  i.onLayer = 0;
  Layer_AddInstance(&room, dyn, &i);
  EXPECT_EQ(dyn->elementCount, 1);
  i.onLayer = 1;

  Layer_RemoveInstance(&room, &i);
  EXPECT_EQ(i.layer, -1);
  EXPECT_EQ(i.onLayer, 0);
  EXPECT_EQ(Layer_FindById(&room, dynId), nullptr);

  CLayer* fixed = Layer_Create(&room, 10, "fixed");
  Layer_AddInstance(&room, fixed, &i);
  Layer_RemoveInstance(&room, &i);
  EXPECT_EQ(Layer_FindById(&room, fixed->id), fixed);

  // The layer named by the instance no longer exists: only the fields clear.
  i.layer = 12345;
  i.onLayer = 1;
  Layer_RemoveInstance(&room, &i);
  EXPECT_EQ(i.layer, -1);
  EXPECT_EQ(i.onLayer, 0);
}

// PlaceInstance gives each depth its own layer. When mover's depth changes to 100, it joins the
// resident's layer, and its old dynamic layer goes away, leaving one layer in the room. The final
// removals detach both stack instances before they are destroyed.
TEST_F(NewFormat, TheOnlyInstanceOfADynamicLayerCarriesItToItsNewDepth) {
  CRoom room;
  CInstance mover(0, 0, 100001, 0, false);
  CInstance resident(0, 0, 100002, 0, false);
  mover.depth = 50;
  resident.depth = 100;
  Layer_PlaceInstance(&room, &mover);
  Layer_PlaceInstance(&room, &resident);
  CLayer* target = Layer_FindById(&room, resident.layer);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(mover.layer, resident.layer);
  mover.depth = 100;
  Layer_OnInstanceDepthChanged(&room, &mover);
  EXPECT_EQ(mover.layer, target->id);
  EXPECT_EQ(target->elementCount, 2);
  EXPECT_EQ(room.layers->count, 1);
  Layer_RemoveInstance(&room, &mover);
  Layer_RemoveInstance(&room, &resident);
}

// Each add goes to the head of the layer, so b comes before a. Refiling a deactivated instance
// moves its element to the tail. Refiling it once active again returns the element to the head.
TEST_F(NewFormat, DeactivationRefilesTheElementToTheTail) {
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, "l");
  CInstance a(0, 0, 100001, 0, false), b(0, 0, 100002, 0, false);
  Layer_AddInstance(&room, layer, &a);
  Layer_AddInstance(&room, layer, &b);  // at the head
  a.deactivated = 0;
  b.deactivated = 1;
  Layer_RefileInstanceElement(&room, &b);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->last)->instance, &b);
  b.deactivated = 0;
  Layer_RefileInstanceElement(&room, &b);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->first)->instance, &b);
  Layer_RemoveInstance(&room, &a);
  Layer_RemoveInstance(&room, &b);
}

// Outside new-format mode, a depth change detaches the instance and leaves the fixed layer empty.
// The saved flag is restored at the end.
TEST(LayerInstances, OutsideNewFormatADepthChangeTakesTheInstanceOffAFixedLayer) {
  // An earlier test in this process may have loaded a new-format image.
  const bool wasNewFormat = g_ObjectModes.newFormat;
  g_ObjectModes.newFormat = false;
  CRoom room;
  CLayer* layer = Layer_Create(&room, 10, "l");
  CInstance i(0, 0, 100001, 0, false);
  Layer_AddInstance(&room, layer, &i);
  i.depth = 3;
  Layer_OnInstanceDepthChanged(&room, &i);
  EXPECT_EQ(i.onLayer, 0);
  EXPECT_EQ(i.layer, -1);
  EXPECT_EQ(layer->elementCount, 0);
  g_ObjectModes.newFormat = wasNewFormat;
}

// In the definition the elements run b, a, because each add goes to the head; the copy reverses
// them to a, b. The copy keeps layer and element ids but gets its own name storage, a different
// pointer with the same text.
TEST(Layers, ARunningRoomCopiesItsDefinitionsLayersInReverseElementOrder) {
  CRoom definition;
  CLayer* layer = Layer_Create(&definition, 5, "assets");
  CLayerElement* a = Layer_NewElement(eLayerElement_Tile);
  CLayerElement* b = Layer_NewElement(eLayerElement_Sprite);
  Layer_AddElement(&definition, layer, a, false);
  Layer_AddElement(&definition, layer, b, false);  // b, a
  CRoom running;
  Layer_CopyRoomLayers(&running, &definition);
  CLayer* copy = Layer_FindById(&running, layer->id);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name, "assets");
  EXPECT_NE(copy->name, layer->name);
  ASSERT_EQ(copy->elementCount, 2);
  EXPECT_EQ(copy->first->id, a->id);
  EXPECT_EQ(copy->last->id, b->id);
  CLayer* holder = nullptr;
  EXPECT_EQ(Layer_FindElementById(&running, a->id, &holder), copy->first);
  EXPECT_EQ(holder, copy);
}

// The definition holds the assets layer's elements as D, C, B, A (x 4, 3, 2, 1). Copying restores
// data order, 1 to 4. The colour's top byte, 0x80, becomes alpha 128/255, and the low 24 bits
// become the blend. Loading raises the highest data id to at least 42, so it is zeroed at the end.
TEST(Layers, BuiltFromRoomDataInReverseAndCopiedBackInDataOrder) {
  LayerRecord assets;
  assets.name = "assets";
  assets.id = 41;
  assets.type = kLayerAssets;
  assets.tiles.resize(2);
  assets.tiles[0].x = 1;  // A
  assets.tiles[1].x = 2;  // B
  assets.sprites.resize(2);
  assets.sprites[0].x = 3;  // C
  assets.sprites[1].x = 4;  // D
  LayerRecord background;
  background.name = "sky";
  background.id = 42;
  background.type = kLayerBackground;
  background.bgColour = 0x80FF0000;
  CRoom definition;
  Layer_BuildFromRoomData(&definition, {assets, background});
  EXPECT_GE(g_LayerHighestDataId, 42);
  auto xOf = [](CLayerElement* e) {
    return e->type == eLayerElement_Tile ? static_cast<CLayerTileElement*>(e)->x
                                         : static_cast<CLayerSpriteElement*>(e)->x;
  };
  std::vector<float> order;
  for (CLayerElement* e = Layer_FindById(&definition, 41)->first; e; e = e->next) order.push_back(xOf(e));
  EXPECT_EQ(order, (std::vector<float>{4, 3, 2, 1}));
  CRoom running;
  Layer_CopyRoomLayers(&running, &definition);
  order.clear();
  for (CLayerElement* e = Layer_FindById(&running, 41)->first; e; e = e->next) order.push_back(xOf(e));
  EXPECT_EQ(order, (std::vector<float>{1, 2, 3, 4}));
  auto* sky = static_cast<CLayerBackgroundElement*>(Layer_FindById(&definition, 42)->first);
  EXPECT_EQ(sky->background->blend, 0xFF0000u);
  EXPECT_FLOAT_EQ(sky->background->alpha, 128 / 255.0f);
  EXPECT_STREQ(sky->name, "sky");
  g_LayerHighestDataId = 0;
}

}  // namespace

namespace {

// Deleting a record returns it to its pool and raises the free count by one. The next new takes
// the same address and runs the constructor again, so sprite is -1 once more. Deleting through a
// CLayerElement pointer still returns it to the sprite pool. CLayer records recycle the same way.
TEST(LayerPools, RecordsComeFromTheirPoolAndGoBackToIt) {
  // A record given back is the next one taken, built afresh.
  auto* a = new CLayerSpriteElement();
  a->sprite = 7;
  const int32_t free = CLayerElementPool<CLayerSpriteElement, 64>::FreeCount();
  delete a;
  EXPECT_EQ((CLayerElementPool<CLayerSpriteElement, 64>::FreeCount()), free + 1);
  auto* b = new CLayerSpriteElement();
  EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(a));
  EXPECT_EQ(b->sprite, -1);
  // Deleting through the base pointer returns the record to its own kind's pool.
  CLayerElement* base = b;
  delete base;
  EXPECT_EQ((CLayerElementPool<CLayerSpriteElement, 64>::FreeCount()), free + 1);

  auto* layer = new CLayer();
  EXPECT_EQ(layer->id, -1);
  const int32_t layers = CLayerPool::FreeCount();
  delete layer;
  EXPECT_EQ(CLayerPool::FreeCount(), layers + 1);
  // The new CLayer reuses the record at layer's address, so the delete that follows returns that
  // reused record.
  EXPECT_EQ(static_cast<void*>(new CLayer()), static_cast<void*>(layer));
  delete layer;
}

// This empties the pool completely. One more allocation refills it with GrowCount records and
// hands one out, leaving grow - 1 free, and the grow count doubles. Every record taken is then
// given back.
TEST(LayerPools, AnEmptyPoolRefillsWithItsGrowCountWhichThenDoubles) {
  using Pool = CLayerElementPool<CLayerParticleElement, 32>;
  std::vector<CLayerParticleElement*> taken;
  while (Pool::FreeCount() > 0) taken.push_back(new CLayerParticleElement());
  const int32_t grow = Pool::GrowCount();
  taken.push_back(new CLayerParticleElement());
  EXPECT_EQ(Pool::FreeCount(), grow - 1);
  EXPECT_EQ(Pool::GrowCount(), grow * 2);
  for (CLayerParticleElement* e : taken) delete e;
  EXPECT_GE(Pool::FreeCount(), int32_t(taken.size()));
}

}  // namespace
