// The resource family (sprites, backgrounds, paths, scripts, time lines,
// objects, rooms) called through the registry as compiled code calls it,
// on a fixture image with three sprites, two backgrounds, a chain of
// objects and two rooms.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/value.h"
#include "files/loadsave.h"
#include "gfx/background.h"
#include "gfx/bitmap32.h"
#include "gfx/sprite.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "support/runner_harness.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "support/mapped_paths.h"

namespace {

// The script scr_sum: its argument count plus the sum of its numeric
// arguments times 100, with string arguments counted by their length.
RValue* Sum(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  // The sum is built in a double and the count is added last, so script_execute on script 0 with
  // 1, 2 and "abc" passes three values that sum to 1 + 2 + 3 = 6, and the result is 3 + 100 * 6 =
  // 603.
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i)
    sum += RValue_Kind(args[i]) == VALUE_STRING ? double(args[i]->pRefString->length) : args[i]->val;
  RValue_SetReal(result, argc + 100 * sum);
  return result;
}
// The only compiled entry, binding the name scr_sum to Sum; BindGame takes it with a count of 1,
// and SetScripts points both script records at it.
const CompiledFunctionEntry kTable[] = {{"scr_sum", reinterpret_cast<CompiledEntryPoint>(&Sum)}};

// Lets one initializer list mix numbers and texts. The int constructor is needed because a literal
// 0 converts equally well to double and to const char* (a null pointer constant), so without an
// exact int match, calls such as {kHero, 0} would be ambiguous.
struct Arg {
  Arg(double d) : isText(false), real(d) {}
  Arg(int i) : isText(false), real(i) {}
  Arg(const char* s) : isText(true), text(s) {}
  bool isText;
  // Left at 0 for a text argument and never read then; `text` likewise stays null for numbers.
  double real = 0;
  const char* text = nullptr;
};

// Asset numbers of the fixture.
enum { kHero = 0, kCoin = 1, kBlock = 2 };
// Background numbers; the fixture has only these two, so backgrounds made at run time start at 2.
enum { kSky = 0, kFrame = 1 };
// The object chain: kLeaf's parent is kMid and kMid's parent is kBase, which has none.
enum { kBase = 0, kMid = 1, kLeaf = 2 };
enum { kRoomOne = 0, kRoomTwo = 1 };

// Each test gets a freshly booted harness, so edits made by one test never reach another.
class ResourceBuiltins : public ::testing::Test {
 protected:
  // A fatal assertion here stops SetUp, and gtest then skips the test body. The compiled table is
  // bound before Boot, and the dialog list is emptied after it so TakeReport sees only reports
  // raised by the test itself.
  void SetUp() override {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/resources.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable, 1);
    h.Boot("", image);
    h.dialogs.shown.clear();
  }
  // Two scripts running scr_sum, the second named like a sprite.
  void SetScripts() {
    const char* names[] = {"scr_sum", "spr_coin"};
    const int32_t codes[] = {0, 0};
    Script_SetTable(2, names, codes);
    Script_Data(0)->compiledEntry = &kTable[0];
    Script_Data(1)->compiledEntry = &kTable[0];
  }
  // Script_Free runs even in tests that never called SetScripts. `last` is released here because
  // it may still hold a string or array from the final call.
  void TearDown() override {
    Script_Free();
    RValue_Release(&last);
    h.EndPass();
  }

  // Through the built-in bridge, as compiled code calls: `last` is released
  // by the bridge before the handler writes it.
  void Bridge(int32_t id, RValue* args, int32_t argc) {
    // Compiled code passes arguments as an array of pointers, so one is collected per slot; self
    // and other are both null because no instance is running.
    std::vector<RValue*> pointers;
    for (int32_t i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    Builtin_Call(nullptr, nullptr, &last, argc, id, pointers.data());
  }
  // The result stays in `last` until the next call; a result that is no
  // real reads as -12345.
  double Call(const char* name, std::initializer_list<Arg> list = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    // The argument values are owned here and released right after the call; the handler's result
    // is read only from `last`.
    std::vector<RValue> args(list.size());
    size_t n = 0;
    for (const Arg& a : list) {
      if (a.isText) RValue_SetString(&args[n++], a.text);
      else RValue_SetReal(&args[n++], a.real);
    }
    if (id >= 0) Bridge(id, args.data(), int32_t(args.size()));
    for (RValue& v : args) RValue_Release(&v);
    // The sentinel lets a result that is not a number (an array, a text, undefined) fail a numeric
    // EXPECT_EQ instead of reading a stale `val`.
    return RValue_Kind(&last) == VALUE_REAL ? last.val : -12345;
  }
  // Gives "" both when the result is not a string and when its string reference is null, so the
  // caller's comparison fails instead of crashing.
  std::string Text(const char* name, std::initializer_list<Arg> list) {
    Call(name, list);
    EXPECT_EQ(RValue_Kind(&last), VALUE_STRING) << name;
    return RValue_Kind(&last) == VALUE_STRING && last.pRefString ? last.pRefString->text : "";
  }
  // The text of the one error report since the last look ("" when none).
  std::string TakeReport() {
    std::string text;
    for (const auto& shown : h.dialogs.shown)
      if (shown.kind == "error") text += shown.text;
    h.dialogs.shown.clear();
    return text;
  }
  // Consumes the reports like TakeReport does, so each message can be checked only once.
  bool Reported(const char* message) { return TakeReport().find(message) != std::string::npos; }

  RunnerHarness h;
  // Zero-initialized so the first release in Bridge has nothing to free. It keeps the latest
  // result across calls.
  RValue last{};
};

// Each row lists the expected value for sprites 0, 1 and 2. Index 3 is one past the three fixture
// sprites, and -1 is below the range.
TEST_F(ResourceBuiltins, SpriteGettersReadTheRecordsAndGiveMinusOneForMissing) {
  struct Case {
    const char* name;
    double hero, coin, block;
  };
  const Case cases[] = {
      {"sprite_exists", 1, 1, 1},          {"sprite_get_number", 2, 3, 1},
      {"sprite_get_width", 8, 6, 4},       {"sprite_get_height", 10, 6, 4},
      {"sprite_get_xoffset", 4, 3, 0},     {"sprite_get_yoffset", 9, 3, 0},
      {"sprite_get_bbox_mode", 0, 1, 2},   {"sprite_get_bbox_left", -99, 0, 1},
      {"sprite_get_bbox_top", -99, 0, 1},  {"sprite_get_bbox_right", -99, 5, 2},
      {"sprite_get_bbox_bottom", -99, 5, 2}, {"sprite_get_transparent", 1, 1, 0},
      {"sprite_get_precise", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -99 marks a cell that is not checked, not a value the getter gives.
    if (c.hero != -99) {  // the hero's automatic box is left to the mask tests
      EXPECT_EQ(Call(c.name, {kHero}), c.hero);
    }
    EXPECT_EQ(Call(c.name, {kCoin}), c.coin);
    EXPECT_EQ(Call(c.name, {kBlock}), c.block);
    // Only sprite_exists answers 0 for a missing sprite; every other getter in the table answers
    // -1.
    const double missing = std::string(c.name) == "sprite_exists" ? 0 : -1;
    EXPECT_EQ(Call(c.name, {3}), missing);
    EXPECT_EQ(Call(c.name, {-1}), missing);
  }
  // None of the lookups on missing sprites above raised an error report.
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Text("sprite_get_name", {kCoin}), "spr_coin");
  EXPECT_EQ(Text("sprite_name", {kBlock}), "spr_block");
  // 40 lies past the last sprite, and the name getter answers this text instead of -1.
  EXPECT_EQ(Text("sprite_get_name", {40}), "<undefined>");
  // A numeric text is read as its number.
  EXPECT_EQ(Call("sprite_get_width", {"1"}), 6);
}

// The first active instance of the booted room is an object kLeaf instance; it draws kHero and,
// per the object getters, uses kBlock as its mask.
TEST_F(ResourceBuiltins, SpriteEditsChangeTheRecordAndRefreshTheInstancesDrawingIt) {
  ASSERT_NE(Run_Room, nullptr);
  CInstance* leaf = Run_Room->active.head;
  ASSERT_NE(leaf, nullptr);
  ASSERT_EQ(leaf->sprite_index, kHero);
  // The flag is cleared first so that the next check proves the offset edit set it.
  leaf->bboxDirty = 0;
  Call("sprite_set_offset", {kHero, 1, 2});
  EXPECT_EQ(Call("sprite_get_xoffset", {kHero}), 1);
  EXPECT_EQ(Call("sprite_get_yoffset", {kHero}), 2);
  EXPECT_EQ(leaf->bboxDirty, 1);
  // Its mask sprite is no reason to visit it.
  leaf->bboxDirty = 0;
  // kBlock is only the leaf's mask, so editing it leaves the leaf's flag at 0.
  Call("sprite_set_offset", {kBlock, 1, 1});
  EXPECT_EQ(leaf->bboxDirty, 0);

  // The box is set only in manual mode.
  Call("sprite_set_bbox", {kCoin, 1, 1, 3, 3});
  // The coin starts in mode 1 (see the getter table), so the first set_bbox is ignored and the
  // right edge stays 5.
  EXPECT_EQ(Call("sprite_get_bbox_right", {kCoin}), 5);
  // Mode 2 is the one that accepts a box; after it, the same call moves the right edge to 3.
  Call("sprite_set_bbox_mode", {kCoin, 2});
  Call("sprite_set_bbox", {kCoin, 1, 1, 3, 3});
  EXPECT_EQ(Call("sprite_get_bbox_mode", {kCoin}), 2);
  EXPECT_EQ(Call("sprite_get_bbox_right", {kCoin}), 3);
  Call("sprite_set_precise", {kCoin, 1});
  EXPECT_EQ(Call("sprite_get_precise", {kCoin}), 1);
  Call("sprite_set_precise", {kCoin, 0});
  EXPECT_EQ(Call("sprite_get_precise", {kCoin}), 0);
  // kBlock starts with precise 0 in the getter table; after this mask call it reads 1.
  Call("sprite_collision_mask", {kBlock, 0, 2, 0, 0, 3, 3, 1, 0});
  EXPECT_EQ(Call("sprite_get_precise", {kBlock}), 1);
  // Missing sprites: nothing, and no report.
  Call("sprite_set_offset", {9, 1, 1});
  Call("sprite_collision_mask", {9, 0, 2, 0, 0, 3, 3, 1, 0});
  EXPECT_EQ(TakeReport(), "");
}

// Prefetch and flush answer 0 whether or not the index exists; index 40 only writes a console
// line, not an error report.
TEST_F(ResourceBuiltins, PrefetchAndFlushCheckTheirArguments) {
  EXPECT_EQ(Call("sprite_prefetch", {kHero}), 0);
  EXPECT_EQ(Call("sprite_flush", {kCoin}), 0);
  EXPECT_EQ(Call("sprite_prefetch", {40}), 0);  // only a console line
  EXPECT_EQ(Call("background_flush", {kSky}), 0);
  EXPECT_EQ(Call("background_prefetch", {40}), 0);

  // Item i is written at flat index i * rowStride. A stride of 1 puts every item in row 0, and
  // ARRAY_ROW_STRIDE puts each item in a row of its own. The result is read as `val` without
  // checking its kind.
  auto multi = [&](const char* name, const std::vector<RValue>& items, int32_t rowStride) {
    RValue array{};
    RValue_SetUndefined(&array);
    for (size_t i = 0; i < items.size(); ++i) Array_SetElement(&array, &items[i], int32_t(i) * rowStride);
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id));
    Bridge(id, &array, 1);
    RValue_Release(&array);
    return last.val;
  };
  RValue text{};
  RValue_SetString(&text, "a");
  // A wrong kind and a missing sprite are skipped.
  EXPECT_EQ(multi("sprite_prefetch_multi", {RValue_Real(kHero), text, RValue_Real(99)}, 1), 0);
  EXPECT_EQ(multi("background_flush_multi", {RValue_Real(kFrame), RValue_Real(-3)}, 1), 0);
  // Two rows are refused, and so is a number in place of the array.
  EXPECT_EQ(multi("sprite_flush_multi", {RValue_Real(kHero), RValue_Real(kCoin)}, ARRAY_ROW_STRIDE), -1);
  RValue_Release(&text);
  // A bare number in place of the array also answers -1, with no report.
  EXPECT_EQ(Call("sprite_prefetch_multi", {kHero}), -1);
  EXPECT_EQ(Call("background_prefetch_multi", {kSky}), -1);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ResourceBuiltins, RegistrationsFollowTheImageModes) {
  // This image is of the old format: no playback speeds, cameras or
  // viewports; depths, room views and the sound resource calls are there.
  int32_t id = -1;
  // None of these four names may be registered for this image.
  for (const char* name : {"sprite_get_speed", "sprite_set_speed", "room_get_camera", "room_set_viewport"})
    EXPECT_FALSE(Function_FindId(name, &id)) << name;
  for (const char* name : {"object_get_depth", "object_set_depth", "room_set_view", "font_get_name", "sound_exists"})
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
  // Aliases are records of their own.
  int32_t a = -1, b = -1;
  // The alias and the main name get separate ids, yet share one handler and an argument count of
  // 1.
  ASSERT_TRUE(Function_FindId("sprite_name", &a));
  ASSERT_TRUE(Function_FindId("sprite_get_name", &b));
  EXPECT_NE(a, b);
  EXPECT_EQ(Function_Handler(a), Function_Handler(b));
  EXPECT_EQ(Function_Record(a)->argc, 1);
}

TEST_F(ResourceBuiltins, SavedImagesReadBackWithTheirSize) {
  // A 7 by 3 background of one colour, made at run time, so it has a bitmap that can be saved.
  const double made = Call("background_create_colour", {7, 3, 0x00FF00});
  Call("background_save", {made, "saved_background.png"});
  // Maps the bare file name to the place saves go, so the file can be removed afterwards;
  // background_add below reads it back by the same bare name.
  const std::string path = LoadSave_SaveFileName("saved_background.png").str();
  ASSERT_FALSE(path.empty());
  const double loaded = Call("background_add", {"saved_background.png", 0, 0});
  // The file is removed before the assertions, so a failing check still leaves no file behind.
  std::remove(path.c_str());
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call("background_get_width", {loaded}), 7);
  EXPECT_EQ(Call("background_get_height", {loaded}), 3);
  EXPECT_EQ(TakeReport(), "");

  // A background that lives on a texture page has no bitmap to save.
  const std::string page = LoadSave_SaveFileName("page_background.png").str();
  // kSky comes from the image and lives on a texture page, so no file appears and no report is
  // raised; only a missing index (40) is reported.
  Call("background_save", {kSky, "page_background.png"});
  EXPECT_FALSE(std::ifstream(page).good());
  EXPECT_EQ(TakeReport(), "");
  Call("background_save", {40, "x.png"});
  EXPECT_TRUE(Reported("Trying to save non-existing background bitmap."));

  // Sprites of the image: a frame past the end writes nothing.
  const std::string frame = LoadSave_SaveFileName("saved_frame.png").str();
  // The hero has 2 frames (see the getter table), so frame 2 is past the end.
  Call("sprite_save", {kHero, 2, "saved_frame.png"});
  EXPECT_FALSE(std::ifstream(frame).good());
  // A missing sprite writes no file and, unlike a missing background, raises no report.
  Call("sprite_save", {40, 0, "saved_frame.png"});
  EXPECT_FALSE(std::ifstream(frame).good());
  EXPECT_EQ(TakeReport(), "");

  // A sprite that keeps its frames' bitmaps (as one made at run time does):
  // a frame, then the strip of all frames side by side.
  CSprite* coin = Sprite_Data(kCoin);
  // Three 6 by 6 frames, matching the coin's frame count and size. Each frame gets a different
  // colour.
  coin->frameBitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * 3));
  for (int32_t i = 0; i < 3; ++i) coin->frameBitmaps[i] = CBitmap32::FromColour(6, 6, 0x0000FF * (i + 1));
  coin->frameBitmapCount = 3;
  Call("sprite_save", {kCoin, 1, "saved_frame.png"});
  Call("sprite_save_strip", {kCoin, "saved_strip.png"});
  const std::string strip = LoadSave_SaveFileName("saved_strip.png").str();
  const double one = Call("background_add", {"saved_frame.png", 0, 0});
  const double all = Call("background_add", {"saved_strip.png", 0, 0});
  std::remove(frame.c_str());
  std::remove(strip.c_str());
  EXPECT_EQ(Call("background_get_width", {one}), 6);
  // The strip puts all frames side by side: 3 frames × 6 pixels = 18 wide, with the frame height
  // of 6 kept.
  EXPECT_EQ(Call("background_get_width", {all}), 18);
  EXPECT_EQ(Call("background_get_height", {all}), 6);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ResourceBuiltins, SpriteStubsAnswerTheirFixedValues) {
  // Each stub answers its fixed value; the last check shows that calling them left the hero's
  // width at 8.
  EXPECT_EQ(Call("sprite_get_tpe", {kHero, 0}), 0);
  EXPECT_EQ(Call("sprite_set_cache_size", {kHero, 10}), 0);
  EXPECT_EQ(Call("sprite_add_sprite", {"x.json"}), -1);
  EXPECT_EQ(Call("background_replace_background", {kSky, "x.json"}), -1);
  EXPECT_EQ(Call("sprite_get_width", {kHero}), 8);
}

TEST_F(ResourceBuiltins, BackgroundGettersAndEdits) {
  EXPECT_EQ(Call("background_exists", {kFrame}), 1);
  EXPECT_EQ(Call("background_exists", {5}), 0);
  EXPECT_EQ(Call("background_get_width", {kSky}), 32);
  EXPECT_EQ(Call("background_get_height", {kFrame}), 16);
  EXPECT_EQ(Call("background_get_width", {5}), -1);
  EXPECT_EQ(Call("background_get_transparent", {-2}), -1);
  EXPECT_EQ(Text("background_get_name", {kFrame}), "bg_frame");
  EXPECT_EQ(Text("background_name", {9}), "<undefined>");

  // Each gradient adds exactly one background and answers that one.
  const double a = Call("background_create_gradient", {20, 10, 0xFF, 0xFF00, 0});
  const double b = Call("background_create_gradient", {4, 5, 0xFF, 0xFF00, 1});
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(Call("background_get_width", {b}), 4);
  EXPECT_EQ(Call("background_get_height", {b}), 5);
  const double c = Call("background_create_colour", {7, 3, 0x00FF00});
  EXPECT_EQ(Call("background_get_width", {c}), 7);
  // A background made at run time reads as preloaded.
  EXPECT_EQ(Call("background_get_preload", {c}), 1);

  // A grab from a surface that does not exist still makes one (empty)
  // background and answers it.
  const double grabbed = Call("background_create_from_surface", {77, 0, 0, 4, 4, 0, 0});
  EXPECT_EQ(grabbed, c + 1);
  EXPECT_EQ(Call("background_exists", {grabbed}), 1);
  EXPECT_EQ(Call("background_create_from_surface", {77, 0, 0, 4, 4, 0, 0}), grabbed + 1);

  // Deleting answers 1, and afterwards the index no longer exists; deleting it again, as in the
  // table below, answers 0 and reports.
  EXPECT_EQ(Call("background_delete", {b}), 1);
  EXPECT_EQ(Call("background_exists", {b}), 0);
  EXPECT_EQ(TakeReport(), "");

  struct Missing {
    const char* name;
    std::initializer_list<Arg> args;
    double result;
    const char* message;
  };
  const Missing missing[] = {
      {"background_delete", {b}, 0, "Trying to delete non-existing background."},
      {"background_duplicate", {40}, -1, "Trying to duplicate non-existing background."},
      {"background_replace", {40, "none.png", 0, 0}, 0, "Trying to replace non-existing background."},
  };
  // For each missing background, the call must answer its fixed value and raise its own report.
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(Call(m.name, m.args), m.result);
    EXPECT_TRUE(Reported(m.message));
  }
  // Assigning from missing background 40 reports and leaves kFrame's height at 16.
  Call("background_assign", {kFrame, 40});
  EXPECT_TRUE(Reported("Error assigning a background."));
  EXPECT_EQ(Call("background_get_height", {kFrame}), 16);
  // A file that cannot be read makes no background.
  EXPECT_EQ(Call("background_add", {"no_such_file.png", 0, 0}), -1);
}

// The chain is kLeaf → kMid → kBase. Index 7 does not exist, and for it most getters answer -1 or
// 0.
TEST_F(ResourceBuiltins, ObjectGettersFollowTheDefinitions) {
  EXPECT_EQ(Call("object_exists", {kLeaf}), 1);
  EXPECT_EQ(Call("object_exists", {7}), 0);
  EXPECT_EQ(Text("object_get_name", {kMid}), "obj_mid");
  EXPECT_EQ(Text("object_name", {7}), "<undefined>");
  EXPECT_EQ(Call("object_get_sprite", {kLeaf}), kHero);
  EXPECT_EQ(Call("object_get_mask", {kLeaf}), kBlock);
  EXPECT_EQ(Call("object_get_depth", {kBase}), 10);
  EXPECT_EQ(Call("object_get_parent", {kLeaf}), kMid);
  // No parent and no object look alike.
  EXPECT_EQ(Call("object_get_parent", {kBase}), -1);
  EXPECT_EQ(Call("object_get_parent", {7}), -1);
  EXPECT_EQ(Call("object_get_solid", {kMid}), 1);
  EXPECT_EQ(Call("object_get_solid", {kLeaf}), 0);
  EXPECT_EQ(Call("object_get_persistent", {kLeaf}), 1);
  EXPECT_EQ(Call("object_get_visible", {kBase}), 1);
  EXPECT_EQ(Call("object_get_visible", {7}), 0);
  EXPECT_EQ(Call("object_get_physics", {kBase}), 0);

  // The first argument is the descendant and the second the ancestor: both parent levels count,
  // the reverse direction does not, and an object is not its own ancestor.
  EXPECT_EQ(Call("object_is_ancestor", {kLeaf, kBase}), 1);
  EXPECT_EQ(Call("object_is_ancestor", {kLeaf, kMid}), 1);
  EXPECT_EQ(Call("object_is_ancestor", {kBase, kLeaf}), 0);
  EXPECT_EQ(Call("object_is_ancestor", {kMid, kMid}), 0);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ResourceBuiltins, ObjectSettersAndTheParentRelation) {
  Call("object_set_sprite", {kBase, kCoin});
  Call("object_set_depth", {kBase, -3});
  Call("object_set_solid", {kBase, 1});
  Call("object_set_visible", {kBase, 0});
  EXPECT_EQ(Call("object_get_sprite", {kBase}), kCoin);
  EXPECT_EQ(Call("object_get_depth", {kBase}), -3);
  EXPECT_EQ(Call("object_get_solid", {kBase}), 1);
  EXPECT_EQ(Call("object_get_visible", {kBase}), 0);
  Call("object_set_collisions", {kBase, 0});
  // Turning collisions off clears the spatial-index flag on the definition.
  EXPECT_EQ(Object_ByIndex(kBase)->flags & OBJECT_FLAG_SPATIAL_INDEX, 0u);
  Call("object_set_sprite", {7, kCoin});  // missing: nothing

  // Its own parent: nothing; the ancestor under its child: a cycle.
  Call("object_set_parent", {kMid, kMid});
  EXPECT_EQ(Call("object_get_parent", {kMid}), kBase);
  // kBase under kLeaf would close the chain into a loop, so the call reports, kBase stays without
  // a parent and kLeaf keeps kMid.
  Call("object_set_parent", {kBase, kLeaf});
  EXPECT_TRUE(Reported("Creating a cycle in the parent relation."));
  EXPECT_EQ(Call("object_get_parent", {kBase}), -1);
  EXPECT_EQ(Call("object_get_parent", {kLeaf}), kMid);
  // Parent 9 does not exist: the call reports and the old parent stays.
  Call("object_set_parent", {kLeaf, 9});
  EXPECT_TRUE(Reported("Setting a non-existing parent."));
  EXPECT_EQ(Call("object_get_parent", {kLeaf}), kMid);

  // Re-parenting kLeaf straight to kBase drops kMid from its ancestors.
  Call("object_set_parent", {kLeaf, kBase});
  EXPECT_EQ(Call("object_get_parent", {kLeaf}), kBase);
  EXPECT_EQ(Call("object_is_ancestor", {kLeaf, kMid}), 0);
  // A negative parent removes the parent, so kBase is no longer an ancestor either.
  Call("object_set_parent", {kLeaf, -5});
  EXPECT_EQ(Call("object_get_parent", {kLeaf}), -1);
  EXPECT_EQ(Call("object_is_ancestor", {kLeaf, kBase}), 0);

  // Takes no arguments and answers the new object's index; a second delete of it answers 0 and
  // reports.
  const double added = Call("object_add");
  EXPECT_EQ(Call("object_exists", {added}), 1);
  EXPECT_EQ(Call("object_delete", {added}), 1);
  EXPECT_EQ(Call("object_exists", {added}), 0);
  EXPECT_EQ(Call("object_delete", {added}), 0);
  EXPECT_TRUE(Reported("Trying to delete non-existing object."));
}

TEST_F(ResourceBuiltins, RoomEditsChangeTheDefinition) {
  EXPECT_EQ(Call("room_exists", {kRoomTwo}), 1);
  EXPECT_EQ(Call("room_exists", {2}), 0);
  EXPECT_EQ(Text("room_get_name", {kRoomTwo}), "rm_two");
  EXPECT_EQ(Text("room_name", {-1}), "<undefined>");

  Call("room_set_width", {kRoomTwo, 800});
  Call("room_set_caption", {kRoomTwo, "Second"});
  Call("room_set_persistent", {kRoomTwo, 1});
  // The second argument sets the colour and the third turns on showing it.
  Call("room_set_background_colour", {kRoomTwo, 0x123456, 1});
  Call("room_set_code", {kRoomTwo, "x = 1"});
  Call("room_set_view_enabled", {kRoomTwo, 1});
  const CRoom* room = Room_Data(kRoomTwo);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->width, 800);
  EXPECT_STREQ(room->caption, "Second");
  EXPECT_EQ(room->persistent, 1);
  EXPECT_EQ(room->colour, 0x123456u);
  EXPECT_EQ(room->showColour, 1);
  EXPECT_STREQ(room->creationCodeText, "x = 1");
  EXPECT_EQ(room->viewsEnabled, 1);

  // Arguments after the room and slot 3: visible 1, a 0, background kFrame, x 5, y 6, htiled 1, a
  // 0, hspeed 2, a 0, alpha 0.5. xscale is not an argument and reads 1.0.
  Call("room_set_background", {kRoomTwo, 3, 1, 0, kFrame, 5, 6, 1, 0, 2, 0, 0.5});
  EXPECT_EQ(room->backgrounds[3].visible, 1);
  EXPECT_EQ(room->backgrounds[3].index, kFrame);
  EXPECT_EQ(room->backgrounds[3].x, 5.0f);
  EXPECT_EQ(room->backgrounds[3].htiled, 1);
  EXPECT_EQ(room->backgrounds[3].hspeed, 2.0f);
  EXPECT_EQ(room->backgrounds[3].alpha, 0.5f);
  EXPECT_EQ(room->backgrounds[3].xscale, 1.0f);
  // Numbers outside 0 to 7 and missing rooms: nothing.
  Call("room_set_background", {kRoomTwo, 8, 1, 0, kFrame, 5, 6, 1, 0, 2, 0, 0.5});
  Call("room_set_background", {kRoomTwo, -1, 1, 0, kFrame, 5, 6, 1, 0, 2, 0, 0.5});
  Call("room_set_width", {5, 1});

  // View slot 1 of kRoomTwo; the checks below pick out visible, xview 10.5, wport 320, vborder 24
  // and the followed object kLeaf.
  Call("room_set_view", {kRoomTwo, 1, 1, 10.5, 20, 160, 120, 0, 0, 320, 240, 32, 24, 4, 5, kLeaf});
  EXPECT_EQ(room->views[1].visible, 1);
  EXPECT_EQ(room->views[1].xview, 10.5f);
  EXPECT_EQ(room->views[1].wport, 320);
  EXPECT_EQ(room->views[1].vborder, 24);
  EXPECT_EQ(room->views[1].object, kLeaf);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ResourceBuiltins, RoomRecordsAndCopies) {
  const CRoom* one = Room_Data(kRoomOne);
  ASSERT_NE(one, nullptr);
  // The count is taken first so the single new record can be found at the back.
  const size_t placed = one->instanceRecords.size();
  const double id = Call("room_instance_add", {kRoomOne, 40, 50, kMid});
  // The new instance id is only checked to lie above 100010.
  EXPECT_GT(id, 100010);
  ASSERT_EQ(one->instanceRecords.size(), placed + 1);
  EXPECT_EQ(one->instanceRecords.back().object, kMid);
  EXPECT_EQ(one->instanceRecords.back().x, 40);
  EXPECT_EQ(Call("room_instance_add", {9, 40, 50, kMid}), -1);

  // Tile ids grow with each add, whatever room the tile goes to.
  const double t1 = Call("room_tile_add", {kRoomOne, kSky, 0, 0, 16, 16, 10, 20, 5});
  const double t2 = Call("room_tile_add_ext", {kRoomTwo, kFrame, 0, 0, 8, 8, 0, 0, 1, 2, 3, 2.0});
  const double t3 = Call("room_tile_add_ext", {kRoomTwo, kFrame, 0, 0, 8, 8, 0, 0, 1, 1, 1, -1.0});
  EXPECT_GT(t2, t1);
  EXPECT_GT(t3, t2);
  const CRoom* two = Room_Data(kRoomTwo);
  ASSERT_EQ(two->tileRecords.size(), 2u);
  // The last argument of the ext form lands in the colour's top byte: 2.0 gives FF and -1.0 gives
  // 00. The other bytes stay FFFFFF.
  EXPECT_EQ(two->tileRecords[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(two->tileRecords[0].xscale, 2.0f);
  EXPECT_EQ(two->tileRecords[1].colour, 0x00FFFFFFu);
  // The last argument of room_tile_add is the depth, 5 here.
  EXPECT_EQ(one->tileRecords.back().depth, 5);
  EXPECT_EQ(TakeReport(), "");

  // Background 17 is missing and is reported; a missing room (9) answers -1 with no report.
  EXPECT_EQ(Call("room_tile_add", {kRoomOne, 17, 0, 0, 16, 16, 10, 20, 5}), -1);
  EXPECT_TRUE(Reported("Background does not exist."));
  EXPECT_EQ(Call("room_tile_add", {9, kSky, 0, 0, 16, 16, 10, 20, 5}), -1);
  EXPECT_EQ(TakeReport(), "");

  Call("room_tile_clear", {kRoomTwo});
  EXPECT_TRUE(two->tileRecords.empty());
  Call("room_instance_clear", {kRoomOne});
  EXPECT_TRUE(one->instanceRecords.empty());

  // A room made at run time is named __newroom followed by its index.
  const double added = Call("room_add");
  EXPECT_EQ(Call("room_exists", {added}), 1);
  EXPECT_EQ(Text("room_get_name", {added}), "__newroom" + std::to_string(int(added)));
  const double copy = Call("room_duplicate", {kRoomTwo});
  // The copy keeps rm_two's width of 640 from the image; the set_width in the other test ran on
  // another harness.
  EXPECT_EQ(Room_Data(int32_t(copy))->width, 640);
  EXPECT_EQ(Call("room_duplicate", {40}), -1);
  Call("room_assign", {kRoomTwo, 40});
  EXPECT_TRUE(Reported("Error assigning a room."));
}

TEST_F(ResourceBuiltins, PathsBuiltAndEditedThroughTheBuiltins) {
  // A new path starts closed, with precision 4 and no points.
  const double p = Call("path_add");
  EXPECT_EQ(Call("path_exists", {p}), 1);
  EXPECT_EQ(Text("path_get_name", {p}), "__newpath" + std::to_string(int(p)));
  EXPECT_EQ(Call("path_get_closed", {p}), 1);
  EXPECT_EQ(Call("path_get_precision", {p}), 4);
  // Opened first, so the length is the single segment (0,0)–(100,0) = 100, and halfway along it x
  // is 50.
  Call("path_set_closed", {p, 0});
  Call("path_add_point", {p, 0, 0, 100});
  Call("path_add_point", {p, 100, 0, 50});
  EXPECT_EQ(Call("path_get_number", {p}), 2);
  EXPECT_EQ(Call("path_get_length", {p}), 100);
  EXPECT_EQ(Call("path_get_x", {p, 0.5}), 50);
  // Insert at the count appends; past it nothing.
  Call("path_insert_point", {p, 2, 100, 100, 100});
  Call("path_insert_point", {p, 4, 7, 7, 7});
  EXPECT_EQ(Call("path_get_number", {p}), 3);
  EXPECT_EQ(Call("path_get_point_y", {p, 2}), 100);
  // Point 3 does not exist; its x reads 0 and its speed 1.
  EXPECT_EQ(Call("path_get_point_x", {p, 3}), 0);
  EXPECT_EQ(Call("path_get_point_speed", {p, 3}), 1);
  EXPECT_EQ(Call("path_get_length", {p}), 200);
  // Shifting by 10 moves point 1 from x 100 to 110.
  Call("path_shift", {p, 10, 0});
  EXPECT_EQ(Call("path_get_point_x", {p, 1}), 110);
  // After reversing, the first point is the former last one, (110,100).
  Call("path_reverse", {p});
  EXPECT_EQ(Call("path_get_point_y", {p, 0}), 100);
  Call("path_delete_point", {p, 0});
  EXPECT_EQ(Call("path_get_number", {p}), 2);
  // 12 is stored as 8, and a kind of 2 reads back as 0.
  Call("path_set_precision", {p, 12});
  EXPECT_EQ(Call("path_get_precision", {p}), 8);
  Call("path_set_kind", {p, 2});
  EXPECT_EQ(Call("path_get_kind", {p}), 0);

  // The copy has p's 2 points; appending p adds its 2 more, for 4.
  const double q = Call("path_duplicate", {p});
  EXPECT_EQ(Call("path_get_number", {q}), 2);
  Call("path_append", {q, p});
  EXPECT_EQ(Call("path_get_number", {q}), 4);
  Call("path_clear_points", {q});
  EXPECT_EQ(Call("path_get_number", {q}), 0);
  EXPECT_EQ(TakeReport(), "");

  // Path 50 was never made; its getters answer -1 or 0, and duplicating it answers 0 with a
  // report.
  const double gone = 50;
  EXPECT_EQ(Call("path_get_point_x", {gone, 0}), -1);
  EXPECT_EQ(Call("path_get_length", {gone}), -1);
  EXPECT_EQ(Call("path_get_closed", {gone}), 0);
  EXPECT_EQ(Call("path_duplicate", {gone}), 0);
  EXPECT_TRUE(Reported("Trying to duplicate non-existing path."));
  // Both arguments are missing, and each raises its own report, so both texts arrive in one
  // TakeReport.
  Call("path_append", {gone, gone + 1});
  const std::string both = TakeReport();
  EXPECT_NE(both.find("Appending to non-existing path."), std::string::npos);
  EXPECT_NE(both.find("Appending a non-existing path."), std::string::npos);
  Call("path_assign", {gone, p});
  EXPECT_TRUE(Reported("Error assigning a path."));
  EXPECT_EQ(Call("path_delete", {q}), 1);
  EXPECT_EQ(Call("path_delete", {q}), 0);
  EXPECT_TRUE(Reported("Trying to delete non-existing path."));
}

TEST_F(ResourceBuiltins, TimeLinesAndScripts) {
  const double t = Call("timeline_add");
  EXPECT_EQ(Call("timeline_exists", {t}), 1);
  EXPECT_EQ(Text("timeline_get_name", {t}), "__newtimeline" + std::to_string(int(t)));
  EXPECT_EQ(Call("timeline_size", {t}), 0);
  EXPECT_EQ(Call("timeline_max_moment", {t}), 0);
  // Two adds to moment 30 leave one moment, so the size counts moments, not calls.
  Call("timeline_moment_add_script", {t, 30, 0});
  Call("timeline_moment_add_script", {t, 10, 0});
  Call("timeline_moment_add_script", {t, 30, 1});  // replaces the moment's code
  EXPECT_EQ(Call("timeline_size", {t}), 2);
  EXPECT_EQ(Call("timeline_max_moment", {t}), 30);
  // Clearing the highest moment makes 10 the maximum.
  Call("timeline_moment_clear", {t, 30});
  EXPECT_EQ(Call("timeline_max_moment", {t}), 10);
  Call("timeline_clear", {t});
  EXPECT_EQ(Call("timeline_size", {t}), 0);
  // t + 5 does not exist: -1 for the numbers and the undefined name, with no report.
  EXPECT_EQ(Call("timeline_size", {t + 5}), -1);
  EXPECT_EQ(Call("timeline_max_moment", {t + 5}), -1);
  EXPECT_EQ(Text("timeline_name", {t + 5}), "<undefined>");
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Call("timeline_delete", {t}), 1);
  EXPECT_EQ(Call("timeline_delete", {t}), 0);
  EXPECT_TRUE(Reported("Trying to delete non-existing timeline."));

  SetScripts();
  EXPECT_EQ(Call("script_exists", {0}), 1);
  EXPECT_EQ(Call("script_exists", {2}), 0);
  EXPECT_EQ(Text("script_get_name", {0}), "scr_sum");
  EXPECT_EQ(Text("script_name", {2}), "<undefined>");
  // A missing script's text is the empty string, not the undefined-name text.
  EXPECT_EQ(Text("script_get_text", {2}), "");
}

TEST_F(ResourceBuiltins, ScriptExecutePassesAtMostFifteenArguments) {
  SetScripts();
  // Script 0 gets the three values after the index: 3 + 100 * (1 + 2 + 3) = 603.
  EXPECT_EQ(Call("script_execute", {0, 1, 2, "abc"}), 3 + 100 * 6);
  // An index and 20 ones; only 15 reach the script, so the result is 15 + 100 * 15 = 1515.
  std::vector<RValue> args(21);
  RValue_SetReal(&args[0], 0);
  for (size_t i = 1; i < args.size(); ++i) RValue_SetReal(&args[i], 1);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("script_execute", &id));
  Bridge(id, args.data(), int32_t(args.size()));
  EXPECT_EQ(last.val, 15 + 100 * 15);
  EXPECT_EQ(TakeReport(), "");

  // Preloading a string shows that a call on a missing script replaces it with undefined and
  // reports.
  RValue_SetString(&last, "old");
  Call("script_execute", {7, 1});
  EXPECT_EQ(RValue_Kind(&last), VALUE_UNDEFINED);
  EXPECT_TRUE(Reported("Trying to execute non-existing script."));
}

TEST_F(ResourceBuiltins, AssetLookupsByName) {
  SetScripts();
  EXPECT_EQ(Call("asset_get_index", {"obj_mid"}), kMid);
  EXPECT_EQ(Call("asset_get_index", {"bg_frame"}), kFrame);
  EXPECT_EQ(Call("asset_get_index", {"rm_two"}), kRoomTwo);
  EXPECT_EQ(Call("asset_get_index", {"nothing_here"}), -1);
  // Per these checks the type numbers are object 0, sprite 1, room 3, background 4, script 6 and,
  // below, path 5; unknown names give -1.
  EXPECT_EQ(Call("asset_get_type", {"obj_mid"}), 0);
  EXPECT_EQ(Call("asset_get_type", {"spr_hero"}), 1);
  EXPECT_EQ(Call("asset_get_type", {"bg_sky"}), 4);
  EXPECT_EQ(Call("asset_get_type", {"rm_one"}), 3);
  EXPECT_EQ(Call("asset_get_type", {"scr_sum"}), 6);
  // A sprite and a script share a name: the sprite is found first.
  EXPECT_EQ(Call("asset_get_type", {"spr_coin"}), 1);
  EXPECT_EQ(Call("asset_get_type", {"nothing_here"}), -1);
  // A path made at run time is found by its generated name.
  const double p = Call("path_add");
  const std::string name = "__newpath" + std::to_string(int(p));
  EXPECT_EQ(Call("asset_get_type", {name.c_str()}), 5);
}

}  // namespace

namespace {

// The sprite fixture is a new-format image: its registrations differ.
class NewFormatResourceBuiltins : public ResourceBuiltins {
 protected:
  // Same steps as the base fixture, on the sprite image, whose registration set differs.
  void SetUp() override {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/sprites.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable, 1);
    h.Boot("", image);
    h.dialogs.shown.clear();
  }
};

TEST_F(NewFormatResourceBuiltins, PlaybackSpeedsViewportsAndCameras) {
  int32_t id = -1;
  // These three old-format calls must be absent here.
  for (const char* name : {"object_get_depth", "object_set_depth", "room_set_view"})
    EXPECT_FALSE(Function_FindId(name, &id)) << name;

  // Sprite 2 is the coin; slot 1 is empty.
  EXPECT_EQ(Call("sprite_get_speed", {2}), 15);
  EXPECT_EQ(Call("sprite_get_speed_type", {2}), 1);
  Call("sprite_set_speed", {2, 2.5, 0});
  EXPECT_EQ(Call("sprite_get_speed", {2}), 2.5);
  EXPECT_EQ(Call("sprite_get_speed_type", {2}), 0);
  // Slot 1 is empty, so the speed getters and even the width answer -1, as they do for missing
  // sprite 9.
  EXPECT_EQ(Call("sprite_get_speed", {1}), -1);
  EXPECT_EQ(Call("sprite_get_speed_type", {9}), -1);
  EXPECT_EQ(Call("sprite_get_width", {1}), -1);

  const double room = Call("room_add");
  // Viewport 2: visible 1, x 10, y 20, width 300, height 200. The getter answers them in that
  // order as a 5-item array in row 0.
  Call("room_set_viewport", {room, 2, 1, 10, 20, 300, 200});
  Call("room_get_viewport", {room, 2});
  ASSERT_EQ(RValue_Kind(&last), VALUE_ARRAY);
  ASSERT_EQ(last.pRefArray->rows[0].length, 5);
  const double expected[5] = {1, 10, 20, 300, 200};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(last.pRefArray->rows[0].items[i].val, expected[i]) << i;
  // A missing room still answers a 5-item array, with zero in the width slot.
  Call("room_get_viewport", {room + 1, 2});
  ASSERT_EQ(RValue_Kind(&last), VALUE_ARRAY);
  ASSERT_EQ(last.pRefArray->rows[0].length, 5);
  EXPECT_EQ(last.pRefArray->rows[0].items[3].val, 0);

  // Camera 4 is set in slot 7; slot 8 was never set and answers -1, and so does a missing room.
  Call("room_set_camera", {room, 7, 4});
  EXPECT_EQ(Call("room_get_camera", {room, 7}), 4);
  EXPECT_EQ(Call("room_get_camera", {room, 8}), -1);
  EXPECT_EQ(Call("room_get_camera", {room + 1, 0}), -1);
  EXPECT_EQ(TakeReport(), "");
}

}  // namespace
