// The layer, element, tile-map and tile built-ins, called through the
// registry as compiled code calls them, in the world fixture's first room.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/value.h"
#include "gfx/background.h"
#include "tests/core/error_capture.h"
#include "object/game_descriptor.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

namespace {

void Nothing(CInstance*, CInstance*) {}
// Builds 31 identical entries named "code", each pointing at the no-op above, so any entry that is
// called does nothing; the table is built once and SetUp hands its data pointer and size to the
// harness.
std::vector<CompiledFunctionEntry> MakeTable() {
  return std::vector<CompiledFunctionEntry>(31, {"code", reinterpret_cast<CompiledEntryPoint>(&Nothing)});
}
const std::vector<CompiledFunctionEntry> kTable = MakeTable();

// An argument: a number or a text.
struct Arg {
  Arg(double d) : isText(false), real(d) {}
  // The int overload gives integer literals an exact match; without it a literal 0 could convert
  // both to double and to a null const char*, and the brace lists would be ambiguous.
  Arg(int i) : isText(false), real(i) {}
  // A text Arg keeps only the pointer; the string must live until Call copies it into an RValue.
  Arg(const char* s) : isText(true), text(s) {}
  bool isText;
  double real = 0;
  const char* text = nullptr;
};

// A tile set of 8 tiles, 16 x 16, for background 2.
bool TestTileset(int32_t background, TilesetInfo* out) {
  if (background != 2) return false;
  out->tileCount = 8;
  out->tileWidth = out->tileHeight = 16;
  return true;
}

class LayerBuiltins : public ::testing::Test {
 protected:
  // The image must load first, the table is bound before Boot, and the tileset hook is set after
  // boot; every test works in Run_Room, so its absence stops the test.
  void SetUp() override {
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image_.empty());
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    g_LayerTilesetInfo = TestTileset;
    ASSERT_NE(Run_Room, nullptr);
  }
  // These globals are process-wide: the hook, the mask set to 0xFF in TileMapCellsAndPixels and
  // the target room set by layer_set_target_room would otherwise leak into later tests. last can
  // hold a string or an array, so it is released.
  void TearDown() override {
    g_LayerTilesetInfo = nullptr;
    g_TilemapGlobalMask = 0x7FFFFFFF;
    g_LayerTargetRoom = -1;
    RValue_Release(&last);
  }

  // Calls the built-in; the result stays in `last` until the next call.
  double Call(const char* name, std::initializer_list<Arg> list) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> args(list.size());
    size_t n = 0;
    for (const Arg& a : list) {
      if (a.isText) RValue_SetString(&args[n++], a.text);
      else RValue_SetReal(&args[n++], a.real);
    }
    RValue_Release(&last);
    RValue_SetUndefined(&last);
    if (id >= 0) Function_Handler(id)(&last, nullptr, nullptr, int32_t(args.size()), args.data());
    for (RValue& v : args) RValue_Release(&v);
    return RValue_Kind(&last) == VALUE_REAL ? last.val : -12345;
  }
  // Reads only the first row of an array result as numbers; a non-array, a null array or zero rows
  // give an empty vector.
  std::vector<double> ArrayResult() {
    std::vector<double> out;
    if (RValue_Kind(&last) != VALUE_ARRAY || !last.pRefArray || last.pRefArray->rowCount == 0) return out;
    const auto& row = last.pRefArray->rows[0];
    for (int32_t c = 0; c < row.length; ++c) out.push_back(row.items[c].val);
    return out;
  }

  RunnerHarness h;
  std::vector<uint8_t> image_;
  RValue last{};
};

// The layer built-ins must take 151 consecutive ids from layer_get_id to layer_tile_get_visible,
// each with flag 1; two background names share one handler, and six entries pin their registered
// argument counts.
TEST_F(LayerBuiltins, EveryNameIsRegisteredInOneRunWithFlagOne) {
  int32_t first = -1, lastId = -1;
  ASSERT_TRUE(Function_FindId("layer_get_id", &first));
  ASSERT_TRUE(Function_FindId("layer_tile_get_visible", &lastId));
  EXPECT_EQ(lastId - first + 1, 151);
  for (int32_t id = first; id <= lastId; ++id) {
    BuiltinFunction* f = Function_Record(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flag, 1) << f->name;
  }
  int32_t change = -1, sprite = -1;
  ASSERT_TRUE(Function_FindId("layer_background_change", &change));
  ASSERT_TRUE(Function_FindId("layer_background_sprite", &sprite));
  EXPECT_EQ(Function_Handler(change), Function_Handler(sprite));
  struct Count {
    const char* name;
    int32_t argc;
  } counts[] = {{"layer_create", 2}, {"layer_tilemap_create", 6}, {"layer_tile_create", 8},
                {"tilemap_get_global_mask", 0}, {"layer_sprite_create", 4}, {"draw_tile", 5}};
  for (const Count& c : counts) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindId(c.name, &id)) << c.name;
    EXPECT_EQ(Function_Record(id)->argc, c.argc) << c.name;
  }
}

// The two layers made with Layer_CreateDynamic at depths 10 and 20 must not appear in the id
// lists, which hold only the layers from layer_create, in creation order.
TEST_F(LayerBuiltins, LayersAreFoundByNameOrIdAndDynamicOnesStayHidden) {
  const double named = Call("layer_create", {20, "Front"});
  const double unnamed = Call("layer_create", {20});
  ASSERT_GE(named, 0);
  Layer_CreateDynamic(Run_Room, 10);
  Layer_CreateDynamic(Run_Room, 20);
  // Name lookup ignores case: "front" finds the layer created as "Front".
  EXPECT_EQ(Call("layer_get_id", {"front"}), named);
  EXPECT_EQ(Call("layer_get_depth", {"Front"}), 20);
  // A layer created without a name reports an empty text, read from last because Call returns only
  // reals.
  Call("layer_get_name", {unnamed});
  EXPECT_STREQ(RValue_GetString(&last), "");
  Call("layer_get_id_at_depth", {20});
  EXPECT_EQ(ArrayResult(), (std::vector<double>{named, unnamed}));
  // No layer at depth 5 gives a one-element array holding -1, not an empty array.
  Call("layer_get_id_at_depth", {5});
  EXPECT_EQ(ArrayResult(), (std::vector<double>{-1}));
  Call("layer_get_all", {});
  EXPECT_EQ(ArrayResult(), (std::vector<double>{named, unnamed}));
  EXPECT_EQ(Call("layer_exists", {"nothing"}), 0);

  // A target room that does not exist falls back to the current room.
  Call("layer_set_target_room", {999});
  EXPECT_EQ(Call("layer_get_id", {"Front"}), named);
  // The getter still reports the stored 999, although lookups used the current room.
  EXPECT_EQ(Call("layer_get_target_room", {}), 999);
  Call("layer_reset_target_room", {});
  EXPECT_EQ(Call("layer_get_target_room", {}), -1);
}

// Instance 100001 comes from the fixture image; its layer, depth and marked fields are read
// directly to see what each built-in changed.
TEST_F(LayerBuiltins, InstancesOnLayers) {
  const double a = Call("layer_create", {0, "a"});
  const double b = Call("layer_create", {5, "b"});
  Call("layer_add_instance", {a, 100001});
  EXPECT_EQ(InstanceById(100001)->layer, int32_t(a));
  EXPECT_EQ(Call("layer_has_instance", {a, 100001}), 1);
  EXPECT_EQ(Call("layer_has_instance", {b, 100001}), -1);  // on another layer: not 0
  EXPECT_EQ(Call("layer_has_instance", {a, 0}), 1);        // by its object
  Call("layer_get_all_elements", {a});
  const std::vector<double> elements = ArrayResult();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(Call("layer_instance_get_instance", {elements[0]}), 100001);
  EXPECT_EQ(Call("layer_get_element_type", {elements[0]}), eLayerElement_Instance);
  // Setting the layer's depth moves its instance to depth 7 as well.
  Call("layer_depth", {a, 7});
  EXPECT_EQ(InstanceById(100001)->depth, 7);
  // Moving the element carries the instance: the element's layer and the instance's layer field
  // both become b.
  Call("layer_element_move", {elements[0], b});
  EXPECT_EQ(Call("layer_get_element_layer", {elements[0]}), b);
  EXPECT_EQ(InstanceById(100001)->layer, int32_t(b));

  const double sprite = Call("layer_sprite_create", {b, 1, 2, 3});
  // A sprite element holds no instance, so the instance getter gives -4.
  EXPECT_EQ(Call("layer_instance_get_instance", {sprite}), -4);

  // Destroying the layer's instances leaves the (now empty) layer.
  Call("layer_destroy_instances", {b});
  EXPECT_EQ(Call("layer_exists", {b}), 1);
  // The instance is only marked, and the sprite element on b survives.
  EXPECT_EQ(InstanceById(100001)->marked, 1);
  EXPECT_EQ(Call("layer_sprite_exists", {b, sprite}), 1);
}

// Getters on a missing element id (12345) return the default 1, and a setter for one element kind
// leaves an element of another kind unchanged.
TEST_F(LayerBuiltins, BackgroundAndSpriteElementsKeepTheirKindAndDefaults) {
  const double layer = Call("layer_create", {0, "bg"});
  const double bg = Call("layer_background_create", {layer, 4});
  const double sp = Call("layer_sprite_create", {layer, 10, 20, 5});
  EXPECT_EQ(Call("layer_background_get_id", {layer}), -1);  // created backgrounds have no name
  // The default blends differ in form: the background reports -1, the sprite 4294967295, which is
  // 0xFFFFFFFF read as unsigned.
  EXPECT_EQ(Call("layer_background_get_blend", {bg}), -1);
  EXPECT_EQ(Call("layer_sprite_get_blend", {sp}), 4294967295.0);
  EXPECT_EQ(Call("layer_background_get_visible", {12345}), 1);
  EXPECT_EQ(Call("layer_sprite_get_xscale", {12345}), 1);
  EXPECT_EQ(Call("layer_sprite_get_x", {sp}), 10);
  Call("layer_background_alpha", {sp, 0.25});  // another kind: nothing changes
  EXPECT_EQ(Call("layer_sprite_get_alpha", {sp}), 1);
  Call("layer_background_change", {bg, 9});
  EXPECT_EQ(Call("layer_background_get_sprite", {bg}), 9);
  Call("layer_sprite_destroy", {bg});  // any kind goes
  EXPECT_EQ(Call("layer_background_exists", {layer, bg}), 0);
  // layer_get_all_elements returns an array, so Call yields the sentinel; the array then holds
  // only the sprite, the background having been destroyed.
  EXPECT_EQ(Call("layer_get_all_elements", {layer}), -12345);
  EXPECT_EQ(ArrayResult(), (std::vector<double>{sp}));
}

// Each case changes or reads one part of a 32-bit tile value: tile_set_index swaps the low index 5
// for 7 and keeps 0x20000000, tile_set_empty clears the index, tile_get_index drops 0x10000000.
// The flag setters read their value so that 0.6 sets 0x10000000 and 0.5 clears 0x40000000.
TEST_F(LayerBuiltins, TileValuesKeepTheirOtherBits) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"tile_set_index", {0x20000005, 7}, 0x20000007},
      {"tile_get_flip", {0x20000007}, 1},
      {"tile_set_empty", {0x20000007}, 0x20000000},
      {"tile_get_empty", {0x20000000}, 1},
      {"tile_get_index", {0x10000123}, 0x123},
      {"tile_set_mirror", {5, 0.6}, 0x10000005},
      {"tile_set_rotate", {0x40000005, 0.5}, 5},
  };
  for (const Case& c : cases) {
    // Cases carry one or two arguments, and the brace list is chosen by that size.
    double got = c.args.size() == 1 ? Call(c.name, {c.args[0]}) : Call(c.name, {c.args[0], c.args[1]});
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The layer sits at x 20 and the map at x 100, so the map starts at pixel 120; with 16-pixel cells
// pixel 151 gives (151 - 120) / 16 = 1.9, column 1, and pixel 119 lies left of the map and gives
// -1.
TEST_F(LayerBuiltins, TileMapCellsAndPixels) {
  const double layer = Call("layer_create", {0, "map"});
  Layer_FindById(Run_Room, int32_t(layer))->x = 20;
  const double map = Call("layer_tilemap_create", {layer, 100, 0, 2, 10, 10});
  // Arguments are map, tile value, cell x and cell y; the map is 10 by 10, so x 10 is outside.
  EXPECT_EQ(Call("tilemap_set", {map, 1, 10, 0}), 0);  // outside: false, no report
  EXPECT_EQ(Call("tilemap_set", {map, 8, 9, 9}), 0);   // index == tile count
  EXPECT_EQ(Call("tilemap_set", {map, 7, 9, 9}), 1);
  EXPECT_EQ(Call("tilemap_get", {map, 9, 9}), 7);
  Call("tilemap_set_global_mask", {0xFF});
  // With the global mask at 0xFF, 0x105 is accepted although it exceeds the tile count of 8, and
  // it reads back whole.
  EXPECT_EQ(Call("tilemap_set", {map, 0x105, 0, 0}), 1);
  EXPECT_EQ(Call("tilemap_get", {map, 0, 0}), 0x105);
  EXPECT_EQ(Call("tilemap_get_global_mask", {}), 0xFF);
  EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, 120, 5}), 0);
  EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, 151, 5}), 1);
  EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {map, 119, 5}), -1);
  // Pixel (264, 144) is cell (9, 9), set to 7 above.
  EXPECT_EQ(Call("tilemap_get_at_pixel", {map, 120 + 9 * 16, 9 * 16}), 7);
  EXPECT_EQ(Call("tilemap_get_tile_width", {map}), 16);
  Call("tilemap_clear", {map, 3});
  EXPECT_EQ(Call("tilemap_get", {map, 4, 4}), 3);
  // Once the map is destroyed, its width getter gives -1.
  Call("layer_tilemap_destroy", {map});
  EXPECT_EQ(Call("tilemap_get_width", {map}), -1);
}

// layer_tile_create takes layer, x, y, sprite and then the region left, top, width and height,
// which layer_tile_get_region returns as 4, 5, 6, 7.
TEST_F(LayerBuiltins, TileElements) {
  const double layer = Call("layer_create", {0, "tiles"});
  const double tile = Call("layer_tile_create", {layer, 1, 2, 3, 4, 5, 6, 7});
  const double sprite = Call("layer_sprite_create", {layer, 0, 0, 1});
  EXPECT_EQ(Call("layer_tile_exists", {sprite}), 1);         // one argument: any kind
  EXPECT_EQ(Call("layer_tile_exists", {layer, sprite}), 0);  // two: a tile only
  EXPECT_EQ(Call("layer_tile_exists", {layer, tile}), 1);
  Call("layer_tile_visible", {tile, 0});
  EXPECT_EQ(Call("layer_tile_get_visible", {tile}), 0);
  // Any non-zero visibility, here 0.3, reads back as 1.
  Call("layer_tile_visible", {tile, 0.3});
  EXPECT_EQ(Call("layer_tile_get_visible", {tile}), 1);
  Call("layer_tile_get_region", {tile});
  EXPECT_EQ(ArrayResult(), (std::vector<double>{4, 5, 6, 7}));
  // The tile blend keeps all 32 bits of 0xFFFFFFFF.
  Call("layer_tile_blend", {tile, 4294967295.0});
  EXPECT_EQ(Call("layer_tile_get_blend", {tile}), 4294967295.0);
}

// Builds an element by hand, gives it the next element id and instance 100002, and inserts it
// unbound; Layer_InitElementRuntime binds it, and Layer_ResetRoomRuntime undoes the binding on
// both the element and the instance.
TEST_F(LayerBuiltins, AnInstanceElementBindsWhileTheRoomRunsAndIsReleasedAtItsEnd) {
  CLayer* first = Layer_Create(Run_Room, 0, "first");
  CLayer* second = Layer_Create(Run_Room, 1, "second");
  CInstance* i = InstanceById(100002);
  Layer_AddInstance(Run_Room, first, i);
  auto* named = static_cast<CLayerInstanceElement*>(Layer_NewElement(eLayerElement_Instance));
  // The shared counter is advanced so that later elements do not reuse this id.
  named->id = g_LayerNextElementId++;
  named->instanceId = 100002;
  Layer_InsertElement(Run_Room, second, named, false);
  // The new element takes the instance; the one that held it gives way.
  Layer_InitElementRuntime(Run_Room, second, named);
  EXPECT_EQ(named->instance, i);
  EXPECT_EQ(i->layer, second->id);
  // The element that held the instance on the first layer is removed, leaving that layer empty.
  EXPECT_EQ(first->elementCount, 0);
  Layer_ResetRoomRuntime(Run_Room);
  EXPECT_EQ(named->instance, nullptr);
  EXPECT_EQ(named->runtimeReady, 0);
  EXPECT_EQ(i->onLayer, 0);
  EXPECT_EQ(i->layer, -1);

  // Adding to a layer of another room's definition leaves an unbound element.
  Call("layer_set_target_room", {1});
  const double other = Call("layer_create", {0, "elsewhere"});
  Call("layer_add_instance", {other, 100002});
  Call("layer_get_all_elements", {other});
  ASSERT_EQ(ArrayResult().size(), 1u);
  CLayerElement* e = Layer_FindElementById(Room_Data(1), int32_t(ArrayResult()[0]), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->instance, nullptr);
  EXPECT_EQ(i->onLayer, 0);
}


// The legacy tiles over the same room: by id, by index and by layer.
TEST_F(LayerBuiltins, LegacyTilesByIdIndexAndLayer) {
  // A fresh background gives tile_add a valid one, and clearing the room's tiles makes counts and
  // indices start at zero; new tile ids continue from Room_LastTileId.
  const int32_t bg = Background_AddNew();
  ASSERT_TRUE(Background_Exists(bg));
  Run_Room->tiles.clear();
  ErrorCapture errors;
  const int32_t before = Room_LastTileId();
  // Arguments: background, left, top, width, height, x, y, depth.
  const double a = Call("tile_add", {bg, 0, 0, 16, 16, 100, 50, 1000000});
  const double b = Call("tile_add", {bg, 16, 0, 16, 8, 200, 50, 0.1});
  EXPECT_EQ(a, before + 1);
  EXPECT_EQ(b, before + 2);
  EXPECT_EQ(Call("tile_get_count", {}), 2);
  // A missing background returns -1, reports, and adds no tile.
  EXPECT_EQ(Call("tile_add", {9999, 0, 0, 16, 16, 0, 0, 0}), -1);
  EXPECT_TRUE(errors.Reported("Background does not exist."));
  EXPECT_EQ(Call("tile_get_count", {}), 2);

  const struct {
    const char* getter;
    double tile, want;
  } reads[] = {{"tile_get_x", a, 100},      {"tile_get_y", b, 50},        {"tile_get_left", b, 16},
               {"tile_get_width", a, 16},   {"tile_get_height", b, 8},    {"tile_get_depth", a, 1000000},
               {"tile_get_visible", a, 1},  {"tile_get_xscale", a, 1},    {"tile_get_blend", a, 0xFFFFFF},
               {"tile_get_alpha", b, 1},    {"tile_get_background", a, double(bg)}, {"tile_exists", b, 1},
               {"tile_exists", -5, 0},      {"tile_get_x", -5, 0}};
  // The missing tile -5 gives 0 from tile_exists and tile_get_x; the getter also reports.
  for (const auto& r : reads) EXPECT_EQ(Call(r.getter, {r.tile}), r.want) << r.getter;
  EXPECT_TRUE(errors.Reported("Tile does not exist.")) << "a getter of a missing tile reports";
  Call("tile_set_alpha", {-5, 0.5});
  EXPECT_TRUE(errors.Reported("Tile does not exist."));

  // Layers compare in single precision: the tile at 0.1 is in layer 0.1.
  Call("tile_layer_shift", {1000000, 16, 0});
  EXPECT_EQ(Call("tile_get_x", {a}), 116);
  EXPECT_EQ(Call("tile_get_x", {b}), 200);
  Call("tile_set_depth", {a, 0.1});
  Call("tile_get_ids_at_depth", {0.1});
  EXPECT_EQ(ArrayResult(), (std::vector<double>{a, b}));
  Call("tile_get_ids_at_depth", {7});
  // No tile at depth 7 gives a one-element array holding 0.
  EXPECT_EQ(ArrayResult(), (std::vector<double>{0}));

  // Edges: left and top inside, right and bottom outside; a negative scale
  // covers the columns left of x.
  EXPECT_EQ(Call("tile_layer_find", {0.1, 116, 50}), a);
  EXPECT_EQ(Call("tile_layer_find", {0.1, 132, 50}), -1);
  EXPECT_EQ(Call("tile_layer_find", {0.1, 200, 58}), -1);
  Call("tile_set_scale", {b, -1, 1});
  // With x scale -1, b spans the 16 columns left of 200, so x 190 finds it.
  EXPECT_EQ(Call("tile_layer_find", {0.1, 190, 52}), b);
  Call("tile_layer_hide", {0.1});
  EXPECT_EQ(Call("tile_get_visible", {b}), 0);

  // The index -1 is out of range and gives -1.
  EXPECT_EQ(Call("tile_get_id", {-1}), -1);
  EXPECT_EQ(errors.Take(), "") << "an index out of range is no error";
  Call("tile_delete", {a});
  // After a is deleted, b is the tile at index 0.
  EXPECT_EQ(Call("tile_get_id", {0}), b);
  // Deletes b through a point inside its mirrored span, leaving no tiles.
  Call("tile_layer_delete_at", {0.1, 190, 52});
  EXPECT_EQ(Call("tile_get_count", {}), 0);
  // The comma expression makes the call and then reads last.
  EXPECT_EQ(RValue_Kind(&(Call("tile_get_ids", {}), last)), VALUE_UNDEFINED) << "no tiles: no result";
}

}  // namespace
