// Content -> image builder -> chunk readers gives back every field.
#include "assets/image_records.h"
#include "audio/audio_group_file.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Readers give null for absent texts. This turns them into empty strings, so EXPECT_EQ compares
// contents, not pointers.
std::string T(const char* text) { return text ? text : ""; }

// A game with each field set to a distinct, non-default value. A field the builder drops, swaps or
// misplaces then shows as a mismatch when its chunk is read back.
content::Game RichGame() {
  content::Game g;
  content::Header& h = g.header;
  h.debuggerDisabled = 0;
  h.formatVersion = 16;
  h.fileName = "rich";
  h.configName = "Release";
  h.gameName = "RichGame";
  h.displayName = "Rich Game";
  h.lastInstanceId = 100123;
  h.lastTileId = 10000456;
  h.gameId = 4242;
  // Guid, ping value and ping block each get their own byte pattern, so a mixup between the three
  // 16-byte blocks is caught.
  for (int i = 0; i < 16; ++i) h.guid[i] = uint8_t(i * 7), h.pingValue[i] = uint8_t(200 - i), h.pingBlock[i] = uint8_t(i);
  h.versionMajor = 2;   // new format: the header tail and three-word textures
  h.versionMinor = 3;
  h.versionRelease = 4;
  h.versionBuild = 5;
  h.width = 852;
  h.height = 480;
  h.infoFlags = 0x18F2;
  h.buildTime = 0x123456789ull;
  h.value11 = 99;
  h.gamepadValue = -7;
  h.storeAppId = 31337;
  h.debuggerPort = 6502;
  h.roomOrderGiven = true;
  // The order {2, 0} is not the natural order, so it shows the room order is kept as given rather
  // than sorted.
  h.roomOrder = {2, 0};
  h.gameSpeed = 50.0f;
  h.pingBackEnabled = 1;

  // Flags spread over low and high bits, so a truncated flags word loses some.
  g.options.flags = 0x1 | 0x4 | 0x10 | 0x200 | 0x8000 | 0x200000 | 0x4000000;
  g.options.scale = -1;
  g.options.windowColour = 0x00AABBCC;
  g.options.colourDepthCode = 2;
  g.options.resolutionCode = 3;
  g.options.frequencyCode = 4;
  g.options.extraValue1 = 11;
  g.options.extraValue2 = -12;
  g.options.extraFlag = true;
  g.options.constants = {{"@@SleepMargin", "1"}, {"Colour", "c_red"}};

  g.languages.keys = {"hi", "bye"};
  // Each language carries one text per key, in key order.
  g.languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"French", "FR", {"Salut", "Adieu"}}};

  // The middle script is an empty slot: not present and unnamed.
  g.scripts = {{true, "scr_a", 3}, {false, "", 0}, {true, "scr_b", 9}};
  g.globalScripts = {5, 6};

  content::Object base;
  base.name = "obj_base";
  base.depth = -5;
  // Events are type, subtype and code ids. These three land in different type lists, one of them
  // with two codes.
  base.events = {{0, 0, {1}}, {3, 2, {2, 3}}, {7, 25, {4}}};
  content::Object child;
  child.name = "obj_child";
  // Parent 0 is obj_base, by index into g.objects.
  child.parent = 0;
  child.sprite = 12;
  child.visible = false;
  child.solid = true;
  child.persistent = true;
  child.mask = 3;
  child.usesPhysics = true;
  child.isSensor = true;
  child.collisionShape = 2;
  child.density = 0.25f;
  child.restitution = 0.75f;
  child.group = -2;
  child.linearDamping = 0.5f;
  child.angularDamping = 0.125f;
  child.friction = 0.3f;
  child.awake = false;
  child.kinematic = true;
  child.points = {{0, 0}, {8, 0}, {8, 8}};
  child.events = {{4, 0, {7}}};
  content::Object hole;
  hole.present = false;
  // The absent object keeps its slot, so later indices stay where they are.
  g.objects = {base, child, hole};

  content::Room a;
  a.name = "room_a";
  a.caption = "Room A";
  a.width = 1000;
  a.height = 700;
  a.speed = 45;
  a.persistent = true;
  a.colour = 0x123456;
  a.showColour = false;
  a.creationCode = 14;
  a.flags = 5;
  // Only background slot 2 and view slot 1 are filled. Every other slot keeps its defaults, so a
  // shifted slot is noticed.
  a.backgrounds[2] = {1, 1, 4, 10, 20, 0, 1, -2, 3, 1};
  a.views[1] = {1, 5, 6, 320, 240, 7, 8, 640, 480, 16, 24, 4, 5, 1};
  // The second instance leaves its trailing fields at their defaults.
  a.instances = {{10, 20, 1, 100001, 15, 2.0f, -1.0f, 0x80FF00FFu, 90.0f, 16}, {-4, 5, 0, 100002}};
  a.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 1.5f, 0.5f, 0x7F00FF00u}};
  a.physics = true;
  a.physicsTop = 1;
  a.physicsLeft = 2;
  a.physicsRight = 3;
  a.physicsBottom = 4;
  a.gravityX = 1.5f;
  a.gravityY = -9.5f;
  a.pixelsToMetres = 0.05f;
  content::Room hole2;
  hole2.present = false;
  content::Room b;
  b.name = "room_b";
  // A version 2 room is written with layers instead of backgrounds and views.
  b.version = 2;
  content::Layer bg;
  bg.name = "bg";
  bg.id = 1;
  bg.type = 1;
  bg.depth = 100;
  bg.xOffset = 1.5f;
  bg.yOffset = 2.5f;
  bg.hspeed = -1;
  bg.vspeed = 1;
  bg.visible = false;
  bg.bgVisible = true;
  bg.bgForeground = true;
  bg.bgSprite = 7;
  bg.bgHTiled = true;
  bg.bgStretch = true;
  bg.bgColour = 0x80112233;
  bg.bgImageIndex = 2;
  bg.bgImageSpeed = 0.5f;
  bg.bgSpeedType = 1;
  content::Layer inst;
  inst.name = "inst";
  inst.id = 2;
  inst.type = 2;
  inst.instanceIds = {100001, 100002};
  content::Layer assets;
  assets.id = 3;
  assets.type = 3;
  assets.tiles = {{5, 6, 7, 0, 0, 16, 16, 0, 0, 1, 1, 0xFFFFFFFFu}};
  assets.sprites = {{"flower", 9, 30, 40, 2, 3, 0xFF00FF00u, 0.25f, 1, 3, 45}};
  content::Layer map;
  map.name = "map";
  map.id = 4;
  map.type = 4;
  map.tileset = 2;
  map.cellsWide = 3;
  map.cellsHigh = 2;
  // One cell word has high bits set, and it must come back unchanged.
  map.cells = {1, 2, 3, 0x10000004, 5, 6};
  content::Layer other;
  other.id = 5;
  // Type 9 is none of the other layer types here; the test expects it kept as written.
  other.type = 9;
  b.layers = {bg, inst, assets, map, other};
  g.rooms = {a, hole2, b};

  g.paths = {{true, "path_a", 1, true, 6, {{0, 0, 100}, {10, 20, 50}}}, {false, "", 0, false, 4, {}}};
  g.timeLines = {{true, "tl", {{0, {20}}, {15, {21, 22}}}}};

  // Each texture ends with page bytes the image must hold verbatim.
  g.textures = {{1, 0, "", {1, 2, 3, 4, 5}}, {0, 77, "", {9, 9, 9}}};
  // The second entry has negative source values, to check that the sign survives.
  g.pageEntries = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}, {-1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

  // push.v x; call show_debug_message; b; push.v x
  const uint32_t words[] = {0xC0050000, 0, 0xD9020001, 0, 0x9C000000, 0xC0050000, 0};
  content::Code code;
  code.name = "gml_step";
  code.locals = 2;
  code.arguments = 1;
  // Each word is stored little-endian, so 7 words make the 28 bytes the CODE test expects.
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) code.bytecode.push_back(uint8_t(w >> (8 * i)));
  }
  g.codes = {code};
  g.globalCount = 3;
  g.instanceCount = 4;
  g.localCount = 1;
  // x is referenced at offsets 0 and 20 of code 0, the two push.v instructions. arguments has no
  // references.
  g.variables = {{"x", -1, 0, {{0, 0}, {0, 20}}}, {"arguments", -6, 0, {}}};
  // show_debug_message is referenced at offset 8, the call instruction.
  g.functions = {{"show_debug_message", {{0, 8}}}};
  g.codeLocals = {{"gml_step", {"a", "b"}}};
  return g;
}

// A built image with its parsed chunk table and a reading context. The context is set for format
// 16 with the newer layouts, which RichGame is built for.
struct Image {
  std::vector<uint8_t> bytes;
  FormLayout form;
  ImageContext ctx;

  explicit Image(std::vector<uint8_t> b) : bytes(std::move(b)) {
    form = Form_Parse(bytes.data(), bytes.size());
    ctx = ImageContext_For(bytes.data(), bytes.size(), form);
    ctx.formatVersion = 16;
    ctx.bytecodeVersion = true;
    ctx.newFormat = true;
  }
  ChunkReader Reader(const char* tag) {
    const ChunkSpan* c = Form_Find(form, tag);
    // A missing chunk is reported but still yields a reader over an empty span. The read that
    // follows then fails instead of ending the test abruptly.
    EXPECT_NE(c, nullptr) << tag;
    return ChunkReader(ctx, c ? *c : ChunkSpan{});
  }
};

// EXPECT rather than ASSERT lets it return. A failed build gives an empty image, and the later
// checks report against it.
std::vector<uint8_t> Build(const content::Game& g) {
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

// Members initialise in declaration order, so game is ready when image is built from it. Each test
// gets a fresh pair.
class RoundTrip : public ::testing::Test {
 protected:
  content::Game game = RichGame();
  Image image{Build(game)};
};

TEST_F(RoundTrip, ContainerHasEveryChunkInOrder) {
  ASSERT_TRUE(image.form.valid) << image.form.fault;
  std::string tags;
  // Each tag is followed by a space, the last one included.
  for (const ChunkSpan& c : image.form.chunks) tags += std::string(c.tag) + " ";
  EXPECT_EQ(tags,
            "GEN8 OPTN LANG EXTN SOND AGRP SPRT BGND PATH SCPT GLOB SHDR FONT TMLN OBJT ROOM DAFL TPAG CODE VARI "
            "FUNC STRG TXTR AUDO ");
}

TEST_F(RoundTrip, ImageIsReproducibleAndStoresEachTextOnce) {
  // Building the same content again must give identical bytes.
  EXPECT_EQ(Build(RichGame()), image.bytes);
  ChunkReader r = image.Reader("STRG");
  std::vector<const char*> strings;
  ASSERT_TRUE(Strg_Read(r, &strings)) << r.Fault();
  std::vector<std::string> seen;
  for (const char* s : strings) {
    // Each text must be stored once; a second copy fails here.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(s)), 0) << s;
    seen.push_back(s);
    // Each text is preceded by its length word.
    uint32_t length;
    // The string points into the image, so its length word is the 4 bytes just before it.
    std::memcpy(&length, s - 4, 4);
    EXPECT_EQ(length, std::strlen(s));
  }
  // Names from object records are in the table as well.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "obj_child"), seen.end());
}

TEST_F(RoundTrip, Header) {
  ChunkReader r = image.Reader("GEN8");
  Gen8Record h;
  ASSERT_TRUE(Gen8_Read(r, true, &h)) << r.Fault();
  const content::Header& c = game.header;
  EXPECT_EQ(h.debuggerDisabled, c.debuggerDisabled);
  EXPECT_EQ(h.formatVersion, c.formatVersion);
  EXPECT_EQ(T(h.fileName), c.fileName);
  EXPECT_EQ(T(h.configName), c.configName);
  EXPECT_EQ(T(h.gameName), c.gameName);
  EXPECT_EQ(T(h.displayName), c.displayName);
  EXPECT_EQ(h.lastInstanceId, c.lastInstanceId);
  EXPECT_EQ(h.lastTileId, c.lastTileId);
  EXPECT_EQ(h.gameId, c.gameId);
  EXPECT_EQ(0, std::memcmp(h.guid, c.guid, 16));
  EXPECT_EQ(0, std::memcmp(h.pingValue, c.pingValue, 16));
  EXPECT_EQ(0, std::memcmp(h.pingBlock, c.pingBlock, 16));
  EXPECT_EQ(h.versionMajor, c.versionMajor);
  EXPECT_EQ(h.versionMinor, c.versionMinor);
  EXPECT_EQ(h.versionRelease, c.versionRelease);
  EXPECT_EQ(h.versionBuild, c.versionBuild);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.infoFlags, c.infoFlags);
  EXPECT_EQ(h.buildTime, c.buildTime);
  EXPECT_EQ(h.value11, c.value11);
  EXPECT_EQ(h.gamepadValue, c.gamepadValue);
  EXPECT_EQ(h.storeAppId, c.storeAppId);
  EXPECT_EQ(h.debuggerPort, c.debuggerPort);
  EXPECT_EQ(h.roomOrder, c.roomOrder);
  // versionMajor 2 makes the builder write the header tail, so it is present here.
  EXPECT_TRUE(h.hasTail);
  EXPECT_EQ(h.gameSpeed, c.gameSpeed);
  EXPECT_EQ(h.pingBackEnabled, c.pingBackEnabled);
}

TEST_F(RoundTrip, OptionsLanguagesScriptsGlobals) {
  ChunkReader ro = image.Reader("OPTN");
  OptionsRecord o;
  ASSERT_TRUE(Optn_Read(ro, &o)) << ro.Fault();
  // RichGame leaves newerLayout at its default, and it reads back true.
  EXPECT_TRUE(o.newerLayout);
  EXPECT_EQ(o.flags, game.options.flags);
  EXPECT_EQ(o.scale, game.options.scale);
  EXPECT_EQ(o.windowColour, game.options.windowColour);
  EXPECT_EQ(o.colourDepthCode, 2);
  EXPECT_EQ(o.resolutionCode, 3);
  EXPECT_EQ(o.frequencyCode, 4);
  EXPECT_EQ(o.extraValue1, 11);
  EXPECT_EQ(o.extraValue2, -12);
  EXPECT_TRUE(o.extraFlag);
  ASSERT_EQ(o.constants.size(), 2u);
  // Checking index 1 catches a reader that stops after the first entry.
  EXPECT_EQ(T(o.constants[1].name), "Colour");
  EXPECT_EQ(T(o.constants[1].value), "c_red");

  ChunkReader rl = image.Reader("LANG");
  LanguageRecord l;
  ASSERT_TRUE(Lang_Read(rl, &l)) << rl.Fault();
  EXPECT_EQ(l.version, 1u);
  ASSERT_EQ(l.keys.size(), 2u);
  EXPECT_EQ(T(l.keys[1]), "bye");
  ASSERT_EQ(l.languages.size(), 2u);
  EXPECT_EQ(T(l.languages[1].name), "French");
  EXPECT_EQ(T(l.languages[1].region), "FR");
  EXPECT_EQ(T(l.languages[1].texts[0]), "Salut");

  ChunkReader rs = image.Reader("SCPT");
  std::vector<ScriptRecord> scripts;
  ASSERT_TRUE(Scpt_Read(rs, &scripts)) << rs.Fault();
  // The empty slot still counts, so there are three records.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_TRUE(scripts[0].present);
  EXPECT_EQ(T(scripts[0].name), "scr_a");
  EXPECT_EQ(scripts[0].codeIndex, 3u);
  EXPECT_FALSE(scripts[1].present);
  EXPECT_EQ(T(scripts[2].name), "scr_b");
  EXPECT_EQ(scripts[2].codeIndex, 9u);

  ChunkReader rg = image.Reader("GLOB");
  std::vector<int32_t> glob;
  ASSERT_TRUE(Glob_Read(rg, &glob));
  EXPECT_EQ(glob, game.globalScripts);
}

TEST_F(RoundTrip, Objects) {
  ChunkReader r = image.Reader("OBJT");
  std::vector<ObjectRecord> objects;
  ASSERT_TRUE(Objt_Read(r, &objects)) << r.Fault();
  // Empty slots are read back as records too, so the counts match.
  ASSERT_EQ(objects.size(), game.objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectRecord& o = objects[i];
    const content::Object& c = game.objects[i];
    ASSERT_EQ(o.present, c.present) << i;
    if (!c.present) continue;
    EXPECT_EQ(T(o.name), c.name);
    EXPECT_EQ(o.sprite, c.sprite);
    EXPECT_EQ(o.visible, c.visible);
    EXPECT_EQ(o.solid, c.solid);
    EXPECT_EQ(o.persistent, c.persistent);
    EXPECT_EQ(o.depth, c.depth);
    EXPECT_EQ(o.parent, c.parent);
    EXPECT_EQ(o.mask, c.mask);
    EXPECT_EQ(o.usesPhysics, c.usesPhysics);
    EXPECT_EQ(o.isSensor, c.isSensor);
    EXPECT_EQ(o.collisionShape, c.collisionShape);
    EXPECT_EQ(o.density, c.density);
    EXPECT_EQ(o.restitution, c.restitution);
    EXPECT_EQ(o.group, c.group);
    EXPECT_EQ(o.linearDamping, c.linearDamping);
    EXPECT_EQ(o.angularDamping, c.angularDamping);
    EXPECT_EQ(o.friction, c.friction);
    EXPECT_EQ(o.awake, c.awake);
    EXPECT_EQ(o.kinematic, c.kinematic);
    ASSERT_EQ(o.points.size(), c.points.size());
    for (size_t p = 0; p < c.points.size(); ++p) {
      EXPECT_EQ(o.points[p].x, c.points[p].first);
      EXPECT_EQ(o.points[p].y, c.points[p].second);
    }
    // o.events holds one list per event type, and its size must equal c.eventTypes.
    ASSERT_EQ(o.events.size(), c.eventTypes);
    size_t seen = 0;
    for (const content::Event& e : c.events) {
      bool found = false;
      // Each content event is looked for by subtype in the list for its type.
      for (const EventRecord& er : o.events[e.type]) {
        if (er.subtype == e.subtype) {
          EXPECT_EQ(er.codeIds, e.codeIds);
          found = true;
        }
      }
      EXPECT_TRUE(found) << e.type << "," << e.subtype;
      ++seen;
    }
    size_t total = 0;
    for (const auto& list : o.events) total += list.size();
    // Counting all events read against the content's events rules out extra ones the builder
    // invented.
    EXPECT_EQ(total, seen);
  }
}

// Compares a read tile with its content field by field. Used for room tiles and asset-layer tiles
// alike.
void ExpectTile(const RoomTileRecord& t, const content::RoomTile& c) {
  EXPECT_EQ(t.x, c.x);
  EXPECT_EQ(t.y, c.y);
  EXPECT_EQ(t.background, c.background);
  EXPECT_EQ(t.left, c.left);
  EXPECT_EQ(t.top, c.top);
  EXPECT_EQ(t.width, c.width);
  EXPECT_EQ(t.height, c.height);
  EXPECT_EQ(t.depth, c.depth);
  EXPECT_EQ(t.id, c.id);
  EXPECT_EQ(t.xscale, c.xscale);
  EXPECT_EQ(t.yscale, c.yscale);
  EXPECT_EQ(t.colour, c.colour);
}

TEST_F(RoundTrip, Rooms) {
  ChunkReader r = image.Reader("ROOM");
  std::vector<RoomRecord> rooms;
  ASSERT_TRUE(Room_Read(r, &rooms)) << r.Fault();
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_FALSE(rooms[1].present);
  const RoomRecord& a = rooms[0];
  const content::Room& ca = game.rooms[0];
  EXPECT_EQ(T(a.name), ca.name);
  EXPECT_EQ(T(a.caption), ca.caption);
  EXPECT_EQ(a.width, ca.width);
  EXPECT_EQ(a.height, ca.height);
  EXPECT_EQ(a.speed, ca.speed);
  EXPECT_EQ(a.persistent, ca.persistent);
  EXPECT_EQ(a.colour, ca.colour);
  EXPECT_EQ(a.showColour, ca.showColour);
  EXPECT_EQ(a.creationCode, ca.creationCode);
  EXPECT_EQ(a.flags, ca.flags);
  // Room a sets no version, so it reads back as 0 with no layers.
  EXPECT_EQ(a.version, 0);
  EXPECT_FALSE(a.hasLayers);
  // Old-style rooms carry eight background slots and eight view slots.
  ASSERT_EQ(a.backgrounds.size(), 8u);
  const content::RoomBackground& cb = ca.backgrounds[2];
  const RoomBackgroundRecord& bg = a.backgrounds[2];
  // The whole row is compared as one vector, so a failure prints every field together.
  EXPECT_EQ(std::vector<int32_t>({bg.visible, bg.foreground, bg.index, bg.x, bg.y, bg.htiled, bg.vtiled, bg.hspeed,
                                  bg.vspeed, bg.stretch}),
            std::vector<int32_t>({cb.visible, cb.foreground, cb.index, cb.x, cb.y, cb.htiled, cb.vtiled, cb.hspeed,
                                  cb.vspeed, cb.stretch}));
  ASSERT_EQ(a.views.size(), 8u);
  const content::RoomView& cv = ca.views[1];
  const RoomViewRecord& v = a.views[1];
  EXPECT_EQ(std::vector<int32_t>({v.visible, v.viewX, v.viewY, v.viewW, v.viewH, v.portX, v.portY, v.portW, v.portH,
                                  v.borderH, v.borderV, v.speedH, v.speedV, v.follow}),
            std::vector<int32_t>({cv.visible, cv.viewX, cv.viewY, cv.viewW, cv.viewH, cv.portX, cv.portY, cv.portW,
                                  cv.portH, cv.borderH, cv.borderV, cv.speedH, cv.speedV, cv.follow}));
  ASSERT_EQ(a.instances.size(), ca.instances.size());
  for (size_t i = 0; i < ca.instances.size(); ++i) {
    const RoomInstanceRecord& in = a.instances[i];
    const content::RoomInstance& ci = ca.instances[i];
    EXPECT_EQ(in.x, ci.x);
    EXPECT_EQ(in.y, ci.y);
    EXPECT_EQ(in.object, ci.object);
    EXPECT_EQ(in.id, ci.id);
    EXPECT_EQ(in.creationCode, ci.creationCode);
    EXPECT_EQ(in.xscale, ci.xscale);
    EXPECT_EQ(in.yscale, ci.yscale);
    EXPECT_EQ(in.colour, ci.colour);
    EXPECT_EQ(in.rotation, ci.rotation);
    EXPECT_EQ(in.preCreateCode, ci.preCreateCode);
  }
  ASSERT_EQ(a.tiles.size(), 1u);
  ExpectTile(a.tiles[0], ca.tiles[0]);
  EXPECT_TRUE(a.physics);
  EXPECT_EQ(a.physicsTop, 1);
  EXPECT_EQ(a.physicsLeft, 2);
  EXPECT_EQ(a.physicsRight, 3);
  EXPECT_EQ(a.physicsBottom, 4);
  EXPECT_EQ(a.gravityX, ca.gravityX);
  EXPECT_EQ(a.gravityY, ca.gravityY);
  EXPECT_EQ(a.pixelsToMetres, ca.pixelsToMetres);

  const RoomRecord& b = rooms[2];
  EXPECT_EQ(b.version, 2);
  ASSERT_TRUE(b.hasLayers);
  ASSERT_EQ(b.layers.size(), 5u);
  const LayerRecord& bg2 = b.layers[0];
  const content::Layer& cl = game.rooms[2].layers[0];
  EXPECT_EQ(T(bg2.name), "bg");
  EXPECT_EQ(bg2.id, 1);
  EXPECT_EQ(bg2.type, kLayerBackground);
  EXPECT_EQ(bg2.depth, 100);
  EXPECT_EQ(bg2.xOffset, cl.xOffset);
  EXPECT_EQ(bg2.yOffset, cl.yOffset);
  EXPECT_EQ(bg2.hspeed, cl.hspeed);
  EXPECT_EQ(bg2.vspeed, cl.vspeed);
  EXPECT_EQ(bg2.visible, cl.visible);
  EXPECT_EQ(bg2.bgVisible, cl.bgVisible);
  EXPECT_EQ(bg2.bgForeground, cl.bgForeground);
  EXPECT_EQ(bg2.bgSprite, cl.bgSprite);
  EXPECT_EQ(bg2.bgHTiled, cl.bgHTiled);
  EXPECT_EQ(bg2.bgVTiled, cl.bgVTiled);
  EXPECT_EQ(bg2.bgStretch, cl.bgStretch);
  EXPECT_EQ(bg2.bgColour, cl.bgColour);
  EXPECT_EQ(bg2.bgImageIndex, cl.bgImageIndex);
  EXPECT_EQ(bg2.bgImageSpeed, cl.bgImageSpeed);
  EXPECT_EQ(bg2.bgSpeedType, cl.bgSpeedType);
  EXPECT_EQ(b.layers[1].instanceIds, game.rooms[2].layers[1].instanceIds);
  const LayerRecord& as = b.layers[2];
  // The asset layer was given no name, so its name reads back null.
  EXPECT_EQ(as.name, nullptr);
  ASSERT_EQ(as.tiles.size(), 1u);
  ExpectTile(as.tiles[0], game.rooms[2].layers[2].tiles[0]);
  ASSERT_EQ(as.sprites.size(), 1u);
  const content::LayerSprite& cs = game.rooms[2].layers[2].sprites[0];
  EXPECT_EQ(T(as.sprites[0].name), cs.name);
  EXPECT_EQ(as.sprites[0].sprite, cs.sprite);
  EXPECT_EQ(as.sprites[0].x, cs.x);
  EXPECT_EQ(as.sprites[0].y, cs.y);
  EXPECT_EQ(as.sprites[0].xscale, cs.xscale);
  EXPECT_EQ(as.sprites[0].yscale, cs.yscale);
  EXPECT_EQ(as.sprites[0].colour, cs.colour);
  EXPECT_EQ(as.sprites[0].imageSpeed, cs.imageSpeed);
  EXPECT_EQ(as.sprites[0].speedType, cs.speedType);
  EXPECT_EQ(as.sprites[0].imageIndex, cs.imageIndex);
  EXPECT_EQ(as.sprites[0].rotation, cs.rotation);
  const LayerRecord& tm = b.layers[3];
  EXPECT_EQ(tm.tileset, 2);
  EXPECT_EQ(tm.cellsWide, 3);
  EXPECT_EQ(tm.cellsHigh, 2);
  EXPECT_EQ(tm.cells, game.rooms[2].layers[3].cells);
  // Layer type 9 is kept as written.
  EXPECT_EQ(b.layers[4].type, 9);
}

TEST_F(RoundTrip, PathsAndTimeLines) {
  ChunkReader rp = image.Reader("PATH");
  std::vector<PathRecord> paths;
  ASSERT_TRUE(Path_Read(rp, &paths)) << rp.Fault();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_FALSE(paths[1].present);
  EXPECT_EQ(T(paths[0].name), "path_a");
  EXPECT_EQ(paths[0].kind, 1u);
  EXPECT_TRUE(paths[0].closed);
  EXPECT_EQ(paths[0].precision, 6);
  ASSERT_EQ(paths[0].points.size(), 2u);
  EXPECT_EQ(paths[0].points[1].x, 10);
  EXPECT_EQ(paths[0].points[1].y, 20);
  EXPECT_EQ(paths[0].points[1].speed, 50);

  ChunkReader rt = image.Reader("TMLN");
  std::vector<TimeLineRecord> lines;
  ASSERT_TRUE(Tmln_Read(rt, &lines)) << rt.Fault();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(T(lines[0].name), "tl");
  ASSERT_EQ(lines[0].moments.size(), 2u);
  EXPECT_EQ(lines[0].moments[1].step, 15);
  EXPECT_EQ(lines[0].moments[1].codeIds, std::vector<int32_t>({21, 22}));
}

TEST_F(RoundTrip, TexturesAndPageEntries) {
  ChunkReader rp = image.Reader("TPAG");
  std::vector<TexturePageEntryRecord> entries;
  ASSERT_TRUE(Tpag_Read(rp, &entries)) << rp.Fault();
  ASSERT_EQ(entries.size(), 2u);
  const TexturePageEntryRecord& e = entries[0];
  EXPECT_EQ(std::vector<int>({e.sourceX, e.sourceY, e.sourceW, e.sourceH, e.targetX, e.targetY, e.targetW, e.targetH,
                              e.boundW, e.boundH, e.page}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
  // The second entry's -1 keeps its sign.
  EXPECT_EQ(entries[1].sourceX, -1);

  ChunkReader rt = image.Reader("TXTR");
  std::vector<TextureRecord> textures;
  ASSERT_TRUE(Txtr_Read(rt, true, &textures)) << rt.Fault();
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0].flags, 1u);
  EXPECT_EQ(textures[1].textureValue, 77u);
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<uint8_t>& data = game.textures[i].data;
    // The image's data length is at least the page bytes' length, and the bytes at dataOffset must
    // match exactly.
    ASSERT_GE(textures[i].dataLength, data.size());
    EXPECT_EQ(0, std::memcmp(image.bytes.data() + textures[i].dataOffset, data.data(), data.size()));
  }
}

TEST_F(RoundTrip, CodeVariablesFunctionsAndTheirReferenceChains) {
  ChunkReader rc = image.Reader("CODE");
  std::vector<CodeRecord> codes;
  ASSERT_TRUE(Code_Read(rc, image.bytes.data(), &codes)) << rc.Fault();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(T(codes[0].name), "gml_step");
  EXPECT_EQ(codes[0].locals, 2);
  EXPECT_EQ(codes[0].arguments, 1);
  // 7 words of 4 bytes.
  EXPECT_EQ(codes[0].length, 28u);
  // A top-level code has parent offset 0.
  EXPECT_EQ(codes[0].parentOffset, 0u);

  ChunkReader rv = image.Reader("VARI");
  VariablesRecord vars;
  ASSERT_TRUE(Vari_Read(rv, &vars)) << rv.Fault();
  EXPECT_EQ(vars.globalCount, 3u);
  EXPECT_EQ(vars.instanceCount, 4u);
  EXPECT_EQ(vars.localCount, 1u);
  ASSERT_EQ(vars.entries.size(), 2u);
  // A forged count in the header is refused before anything is sized by it.
  {
    const ChunkSpan* v = Form_Find(image.form, "VARI");
    ASSERT_NE(v, nullptr);
    // Each of the three leading header words in turn is set one past kVariableCountLimit.
    for (uint32_t at : {0u, 4u, 8u}) {
      // A fresh copy each time, so only one word is altered per pass.
      std::vector<uint8_t> forged = image.bytes;
      const uint32_t huge = kVariableCountLimit + 1;
      std::memcpy(forged.data() + v->begin + at, &huge, 4);
      ImageContext ctx = image.ctx;
      // The context is pointed at the altered copy; image.bytes stays as built.
      ctx.image = forged.data();
      ChunkReader bad(ctx, *v);
      VariablesRecord none;
      EXPECT_FALSE(Vari_Read(bad, &none)) << at;
      // The limit the message names is 1048576.
      EXPECT_NE(bad.Fault().find("variables is more than 1048576"), std::string::npos) << bad.Fault();
    }
    // So is an entry's slot past that many (its id follows its name and scope).
    std::vector<uint8_t> forged = image.bytes;
    // The limit itself is refused, so an id must lie below it.
    const int32_t huge = int32_t(kVariableCountLimit);
    // 12 skips the three count words, and 8 more skips the entry's name and scope.
    std::memcpy(forged.data() + v->begin + 12 + 8, &huge, 4);
    ImageContext ctx = image.ctx;
    ctx.image = forged.data();
    ChunkReader bad(ctx, *v);
    VariablesRecord none;
    EXPECT_FALSE(Vari_Read(bad, &none));
    EXPECT_NE(bad.Fault().find("variable 0 has id 1048576"), std::string::npos) << bad.Fault();
  }
  EXPECT_EQ(T(vars.entries[1].name), "arguments");
  EXPECT_EQ(vars.entries[1].scope, -6);
  EXPECT_EQ(vars.entries[0].references, 2u);
  // The chain starts at the first push.v, offset 0 of the code.
  EXPECT_EQ(vars.entries[0].firstReference, codes[0].bytecodeOffset);

  ChunkReader rf = image.Reader("FUNC");
  FunctionsRecord funcs;
  ASSERT_TRUE(Func_Read(rf, &funcs)) << rf.Fault();
  ASSERT_EQ(funcs.entries.size(), 1u);
  EXPECT_EQ(T(funcs.entries[0].name), "show_debug_message");
  // The function reference is 8 bytes in, at the call instruction.
  EXPECT_EQ(funcs.entries[0].firstReference, codes[0].bytecodeOffset + 8);
  ASSERT_EQ(funcs.codeLocals.size(), 1u);
  EXPECT_EQ(T(funcs.codeLocals[0].codeName), "gml_step");
  ASSERT_EQ(funcs.codeLocals[0].locals.size(), 2u);
  EXPECT_EQ(T(funcs.codeLocals[0].locals[1]), "b");

  // Threading the ids through the chains gives every reference its id and
  // leaves the instruction words and the operand's top bits alone.
  const uint32_t code = codes[0].bytecodeOffset;
  const ChunkSpan* span = Form_Find(image.form, "CODE");
  // The variable chain gets id 0x1234 and the function chain 77.
  ASSERT_TRUE(Code_PatchReferences(rv, image.bytes.data(), span->begin, span->end, vars.entries[0].firstReference,
                                   vars.entries[0].references, 0x1234, false, 28));
  ASSERT_TRUE(Code_PatchReferences(rf, image.bytes.data(), span->begin, span->end, funcs.entries[0].firstReference,
                                   funcs.entries[0].references, 77, true, 32));
  auto word = [&](uint32_t at) {
    uint32_t w;
    std::memcpy(&w, image.bytes.data() + at, 4);
    return w;
  };
  // Both push.v operands, at 4 and 24, get the variable id; the call's operand at 12 gets the
  // function id.
  EXPECT_EQ(word(code + 4), 0x1234u);
  EXPECT_EQ(word(code + 24), 0x1234u);
  EXPECT_EQ(word(code + 12), 77u);
  // The push instruction word and the branch word at 16 stay as built.
  EXPECT_EQ(word(code + 0), 0xC0050000u);
  EXPECT_EQ(word(code + 16), 0x9C000000u);
}

TEST(OldLayouts, OptionsOfTheOlderLayoutAndAFormatEightHeader) {
  content::Game g;
  g.header.formatVersion = 8;
  g.options.newerLayout = false;
  g.options.flags = 0x1 | 0x10 | 0x400 | 0x200000;
  g.options.scale = 150;
  g.options.constants = {{"A", "1"}};
  content::Object o;
  o.name = "o";
  g.objects = {o};
  Image image(Build(g));
  // The context is switched to format 8 and the old layouts before any reader is made, so every
  // read below uses them.
  image.ctx.formatVersion = 8;
  image.ctx.bytecodeVersion = false;
  image.ctx.newFormat = false;
  ChunkReader ro = image.Reader("OPTN");
  OptionsRecord rec;
  ASSERT_TRUE(Optn_Read(ro, &rec)) << ro.Fault();
  EXPECT_FALSE(rec.newerLayout);
  EXPECT_EQ(rec.flags, g.options.flags);
  EXPECT_EQ(rec.scale, 150);
  ASSERT_EQ(rec.constants.size(), 1u);
  ChunkReader rg = image.Reader("GEN8");
  Gen8Record h;
  ASSERT_TRUE(Gen8_Read(rg, false, &h)) << rg.Fault();
  EXPECT_EQ(h.formatVersion, 8);
  // A format 8 header has no display name, so it reads back null.
  EXPECT_EQ(h.displayName, nullptr);
  // Below version 9 objects carry no friction, awake or kinematic words.
  ChunkReader rob = image.Reader("OBJT");
  std::vector<ObjectRecord> objects;
  ASSERT_TRUE(Objt_Read(rob, &objects)) << rob.Fault();
  // These are the defaults the reader fills in: friction 0.2, awake true, kinematic false.
  EXPECT_EQ(objects[0].friction, 0.2f);
  EXPECT_TRUE(objects[0].awake);
  EXPECT_FALSE(objects[0].kinematic);
}

TEST(OldLayouts, OldOpcodesAreRenumbered) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x00000000, 0x00000000},           // 0 stays 0
      {0x01000000, 0x05000000},           // 1 becomes 5
      {0x10000000, 0x14000000},           // 16 becomes 20
      {0x11000000, 0x15000100},           // 17: compare kind 1
      {0x16ABCDEF, 0x15AB06EF},           // 22: compare kind 6, other bits kept
      {0x17000000, 0x16000000},           // 23 becomes 22
      {0x1F000000, 0x1F000000},           // 31 stays
      {0x41000000 | 0x20000, 0x45020000}, // bit 30 kept
  };
  // A failing case shows its input in hex.
  for (const Case& c : cases) EXPECT_EQ(Code_TranslateOldInstruction(c.in), c.out) << std::hex << c.in;
}

TEST(Builder, RefusesContentTheRunnerWouldRefuse) {
  // Each game breaks one rule: format 7, an event type past the written lists, nine views for
  // eight slots, and a parent cycle a→b→a.
  content::Game tooOld;
  tooOld.header.formatVersion = 7;
  content::Game lateEvent;
  content::Object o;
  o.name = "o";
  o.events = {{13, 0, {1}}};   // 13 event lists are written: types 0 to 12
  lateEvent.objects = {o};
  content::Game manyViews;
  content::Room r;
  r.name = "r";
  r.views.resize(9);
  manyViews.rooms = {r};
  content::Game cycle;
  content::Object a, b;
  a.name = "a";
  a.parent = 1;
  b.name = "b";
  b.parent = 0;
  cycle.objects = {a, b};
  // Every one must be refused with a non-empty reason.
  for (const content::Game* g : {&tooOld, &lateEvent, &manyViews, &cycle}) {
    std::vector<uint8_t> image;
    std::string fault;
    EXPECT_FALSE(ImageBuilder_Build(*g, &image, &fault));
    EXPECT_FALSE(fault.empty());
  }
}

TEST(SharedRecords, OffsetsThatReuseRecordsCannotMultiplyTheWork) {
  // Every room slot naming the same big room would read it once per slot: a
  // small forged image could cost far more than its size.
  content::Game g;
  content::Room room;
  room.name = "big";
  // Fifty instances make the room costly enough that reading it twice is real work.
  room.instances.resize(50);
  content::Room empty;
  empty.present = false;
  g.rooms = {room, empty};
  Image image(Build(g));
  const ChunkSpan* c = Form_Find(image.form, "ROOM");
  ASSERT_NE(c, nullptr);
  // The chunk starts with the count, then the offsets. Copying the first offset over the second
  // makes both slots name the same record.
  std::memcpy(image.bytes.data() + c->begin + 8, image.bytes.data() + c->begin + 4, 4);
  ChunkReader r(image.ctx, *c);
  std::vector<RoomRecord> rooms;
  EXPECT_FALSE(Room_Read(r, &rooms));
  // The reader refuses overlapping records instead of reading the room twice.
  EXPECT_NE(r.Fault().find("records overlap"), std::string::npos) << r.Fault();
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ContentText, TheTinyFixtureReadsAndBuildsToTheImageTheBuildMade) {
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadFile(GG_FIXTURE_SOURCE_DIR "/tiny/game.txt", &g, &fault)) << fault;
  EXPECT_EQ(g.header.gameName, "Tiny");
  EXPECT_EQ(g.header.roomOrder, std::vector<int32_t>({1, 0}));
  ASSERT_EQ(g.objects.size(), 3u);
  // A parent written by name resolves to index 0.
  EXPECT_EQ(g.objects[1].parent, 0);          // resolved by name
  EXPECT_FALSE(g.objects[2].present);
  ASSERT_EQ(g.rooms.size(), 2u);
  EXPECT_EQ(g.rooms[0].instances[0].object, 1);
  EXPECT_EQ(g.rooms[0].views[0].follow, 1);
  EXPECT_EQ(g.rooms[1].layers.size(), 4u);
  EXPECT_EQ(g.rooms[1].layers[3].cells, std::vector<uint32_t>({1, 2, 3, 4}));
  ASSERT_EQ(g.textures.size(), 1u);
  EXPECT_GT(g.textures[0].data.size(), 8u);
  std::vector<uint8_t> image;
  ASSERT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  // The built bytes must equal the stored tiny.dat exactly.
  EXPECT_EQ(image, ReadFile(GG_FIXTURE_DIR "/tiny.dat"));
}

TEST(ContentText, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"header\n  size 10 ten\n", "2: not a number: ten"},
      {"object a\n  wings 2\n", "2: unknown line \"wings\" in object"},
      {"object a\n  parent b\n", "2: no object named \"b\""},
      {"script \"open\n", "1: unterminated quoted text"},
      {"texture missing.png\n", "1: cannot read file"},
      {"font f 0\n  glyph A 0 0 4 6 5\n  glyph 65 0 0 4 6 5\n", "3: a second glyph for character 65"},
      {"font f 0\n  glyph A 0 0 4\n", "2: missing value"},
  };
  for (const Case& c : cases) {
    content::Game g;
    std::string fault;
    EXPECT_FALSE(Content_ReadText(c.text, "/nonexistent", &g, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

// A script file's functions are codes inside its top-level code: they share
// its bytes and length and start at their own label.
TEST(ContentText, ACodeInsideAnotherSharesItsBytecodeFromItsLabel) {
  content::Game g;
  std::string fault;
  // top begins with a branch over body. The label body sits just after that one-word branch and is
  // fn's entry.
  ASSERT_TRUE(Content_ReadText("code top 0 0 asm\n  b defs\n  body: push.i 1\n  conv.i.v\n  ret.v\n"
                               "  defs: exit.i\n"
                               "code fn 1 2 in top body\n",
                               "/nonexistent", &g, &fault))
      << fault;
  ASSERT_EQ(g.codes.size(), 2u);
  EXPECT_EQ(g.codes[1].parent, 0);
  // Entry 4: body follows the 4-byte branch.
  EXPECT_EQ(g.codes[1].entry, 4u);
  // fn has no bytes of its own.
  EXPECT_TRUE(g.codes[1].bytecode.empty());
  Image image(Build(g));
  ChunkReader rc = image.Reader("CODE");
  std::vector<CodeRecord> codes;
  ASSERT_TRUE(Code_Read(rc, image.bytes.data(), &codes)) << rc.Fault();
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(T(codes[1].name), "fn");
  // In the image fn points at top's bytes with the same length, and its parentOffset is its entry,
  // 4.
  EXPECT_EQ(codes[1].bytecodeOffset, codes[0].bytecodeOffset);
  EXPECT_EQ(codes[1].length, codes[0].length);
  EXPECT_EQ(codes[0].parentOffset, 0u);
  EXPECT_EQ(codes[1].parentOffset, 4u);
  EXPECT_EQ(codes[1].locals, 1);
  EXPECT_EQ(codes[1].arguments, 2);

  // Mistakes: no such code, no such label, a code inside a code inside
  // another, and the old layout, which has no place for an entry.
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"code fn 0 0 in nowhere body\n", "no assembled code nowhere"},
      {"code top 0 0 asm\n  exit.i\ncode fn 0 0 in top body\n", "no label body in top"},
      {"code top 0 0 asm\n  body: exit.i\ncode fn 0 0 in top body\ncode inner 0 0 in fn body\n",
       "no assembled code fn"},
  };
  for (const Case& c : cases) {
    content::Game bad;
    EXPECT_FALSE(Content_ReadText(c.text, "/nonexistent", &bad, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
  content::Game old = g;
  // Format 14 has no place for an entry, so the build is refused with a message naming code fn.
  old.header.formatVersion = 14;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ImageBuilder_Build(old, &bytes, &fault));
  EXPECT_NE(fault.find("code fn"), std::string::npos) << fault;
}

TEST(ContentText, RoomBackgroundAndTileLinesNameTheirBackground) {
  // A background named before or after the room resolves to its slot; a
  // number stays as written.
  const char* text =
      "no_background_image\n"
      "background_image bg_far 0\n"
      "room r\n"
      "  background 0 bg_far 0 32\n"
      "  background 1 bg_near 0 0\n"
      "  background 2 -1 0 0\n"
      "  tile 16 32 bg_near 0 16 16 16 1000000 10000001\n"
      "  tile 32 32 1 16 16 16 16 1000000 10000002\n"
      "background_image bg_near 0\n";
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadText(text, "/nonexistent", &g, &fault)) << fault;
  ASSERT_EQ(g.rooms.size(), 1u);
  // no_background_image fills slot 0, bg_far slot 1 and bg_near slot 2, even though bg_near is
  // defined after the room.
  EXPECT_EQ(g.rooms[0].backgrounds[0].index, 1);
  EXPECT_EQ(g.rooms[0].backgrounds[1].index, 2);
  EXPECT_EQ(g.rooms[0].backgrounds[2].index, -1);
  ASSERT_EQ(g.rooms[0].tiles.size(), 2u);
  EXPECT_EQ(g.rooms[0].tiles[0].background, 2);
  // A tile's numeric background 1 stays 1.
  EXPECT_EQ(g.rooms[0].tiles[1].background, 1);

  // An unknown background name is refused with its line.
  EXPECT_FALSE(Content_ReadText("room r\n  tile 0 0 bg_gone 0 0 16 16 0 1\n", "/nonexistent", &g, &fault));
  EXPECT_NE(fault.find("2: no background named \"bg_gone\""), std::string::npos) << fault;
}

TEST(ContentText, IncludedFilesReadInPlaceAndTheirMistakesNameFileAndLine) {
  const std::string dir = TestTemp_Path("content_include");
  std::filesystem::create_directories(dir + "/parts");
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; };
  // The included file's own names are looked up beside it; a block does not
  // run on past the end of its file.
  write("parts/objects.txt", "object b\n  parent a\n  depth 3\n");
  write("parts/bad.txt", "object c\n\n  wings 2\n");
  write("parts/loop.txt", "include loop.txt\n");
  content::Game g;
  std::string fault;
  // Inside objects.txt, b's parent a resolves from the outer text, and d then names b.
  ASSERT_TRUE(Content_ReadText("object a\ninclude parts/objects.txt\nobject d\n  parent b\n", dir, &g, &fault)) << fault;
  ASSERT_EQ(g.objects.size(), 3u);
  EXPECT_EQ(g.objects[1].name, "b");
  EXPECT_EQ(g.objects[1].parent, 0);
  EXPECT_EQ(g.objects[1].depth, 3);
  EXPECT_EQ(g.objects[2].parent, 1);

  struct Case {
    const char* text;
    std::string fault;
  } cases[] = {
      {"object a\ninclude parts/bad.txt\n", dir + "/parts/bad.txt:3: unknown line \"wings\" in object"},
      {"include parts/missing.txt\n", "1: cannot read file " + dir + "/parts/missing.txt"},
      {"include\n", "1: include takes one file name"},
      {"include parts/loop.txt\n", "includes nested too deeply"},
      {"object a\ninclude parts/objects.txt\n  depth 9\n", "3: unknown line \"depth\""},
  };
  // The cases are these. A mistake inside an included file names that file and its line. A missing
  // include names its path. A bare include is refused. A file including itself stops at the depth
  // limit. A depth line after the include belongs to no block: object a ended at the include and
  // object b at the end of its file.
  for (const Case& c : cases) {
    EXPECT_FALSE(Content_ReadText(c.text, dir, &g, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(ContentText, AnIncludeNotBesideTheTextIsLookedForInTheIncludeFolders) {
  const std::string dir = TestTemp_Path("content_include_dirs");
  std::filesystem::create_directories(dir + "/source/made");
  std::filesystem::create_directories(dir + "/first/made");
  std::filesystem::create_directories(dir + "/second/made");
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; };
  write("second/made/sounds.txt", "sound snd_made\n  data tone.wav\n");
  {
    // A short silent 16-bit mono WAV file: the builder checks what it packs.
    std::string wav = "RIFF....WAVEfmt ";
    // Little-endian writers that append to wav.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) wav += char((v >> (8 * i)) & 0xFF); };
    // The fmt chunk: 16 bytes of PCM, 1 channel, 22050 Hz, 44100 bytes a second, 2-byte blocks, 16
    // bits.
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    wav += "data";
    u32(200);
    wav += std::string(200, '\0');
    // The RIFF size counts everything after its own 8 bytes.
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = char((riff >> (8 * i)) & 0xFF);
    write("second/made/tone.wav", wav);
  }
  write("first/made/other.txt", "object from_first\n");
  write("source/made/other.txt", "object from_source\n");
  content::Game g;
  std::string fault;
  // The include folders are searched in order after the text's own folder.
  const std::vector<std::string> dirs = {dir + "/first", dir + "/second"};
  // The made file's own data lies beside it, in the folder it was found in;
  // a file beside the text wins over the folders.
  ASSERT_TRUE(Content_ReadText("include made/sounds.txt\ninclude made/other.txt\n", dir + "/source", &g, &fault, dirs))
      << fault;
  ASSERT_EQ(g.sounds.size(), 1u);
  EXPECT_EQ(g.sounds[0].dataFile, "tone.wav");
  // 12 + 24 + 8 + 200 = 244, the whole WAV file.
  EXPECT_EQ(g.sounds[0].data.size(), 244u);
  ASSERT_EQ(g.objects.size(), 1u);
  // other.txt exists beside the text and in first; the one beside the text wins.
  EXPECT_EQ(g.objects[0].name, "from_source");
  // Found nowhere: the fault names where it was looked for first.
  EXPECT_FALSE(Content_ReadText("include made/none.txt\n", dir + "/source", &g, &fault, dirs));
  EXPECT_NE(fault.find("1: cannot read file " + dir + "/source/made/none.txt"), std::string::npos) << fault;
}

TEST(ContentText, SoundsAndTheirFilesRoundTrip) {
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadText("sound snd_a\n  tone 440 0.5 8000\n  volume 0.25\n  pan -1\n  group 2\n"
                               "no_sound\n"
                               "sound mus_b\n  kind 100\n  type .ogg\n"
                               "sound snd_c\n  tone 220 0.1\n  file c.wav\n",
                               "/nonexistent", &g, &fault))
      << fault;
  Image image(Build(g));
  ChunkReader rs = image.Reader("SOND");
  std::vector<SoundRecord> sounds;
  ASSERT_TRUE(Sond_Read(rs, &sounds)) << rs.Fault();
  ASSERT_EQ(sounds.size(), 4u);
  EXPECT_FALSE(sounds[1].present);
  EXPECT_EQ(T(sounds[0].name), "snd_a");
  // With no kind given, a sound is 101, of type .wav, with a file named after the sound.
  EXPECT_EQ(sounds[0].kind, 101u);
  EXPECT_EQ(T(sounds[0].type), ".wav");
  EXPECT_EQ(T(sounds[0].file), "snd_a.wav");
  EXPECT_EQ(sounds[0].volume, 0.25f);
  EXPECT_EQ(sounds[0].pan, -1.0f);
  EXPECT_EQ(sounds[0].group, 2);
  // audioIndex counts only sounds whose data is in the image: snd_a 0, snd_c 1, and streamed mus_b
  // -1.
  EXPECT_EQ(sounds[0].audioIndex, 0);
  EXPECT_EQ(sounds[2].kind, 100u);
  EXPECT_EQ(T(sounds[2].file), "mus_b.ogg");
  EXPECT_EQ(sounds[2].audioIndex, -1) << "a streamed sound has no entry in the image";
  EXPECT_EQ(T(sounds[3].file), "c.wav");
  EXPECT_EQ(sounds[3].audioIndex, 1);
  ChunkReader ra = image.Reader("AUDO");
  std::vector<AudioDataRecord> files;
  ASSERT_TRUE(Audo_Read(ra, &files)) << ra.Fault();
  ASSERT_EQ(files.size(), 2u);
  // 0.5 s at 8000 Hz is 4000 16-bit samples, plus 44 header bytes.
  ASSERT_EQ(files[0].length, 44u + 4000 * 2);
  EXPECT_EQ(std::memcmp(files[0].data, "RIFF", 4), 0);
  // snd_c gives no rate; 0.1 s making 2205 samples shows a default of 22050 Hz.
  EXPECT_EQ(files[1].length, 44u + 2205 * 2);
}

// With audio groups, each group's sounds go into its own AUDO: the image's
// for group 0, the group file's for the others, each counted from 0.
TEST(ContentText, AudioGroupsAreWrittenWithTheirFiles) {
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadText("audio_group audiogroup_default\naudio_group music\naudio_group \"\"\n"
                               "sound mus_a\n  tone 440 0.1 8000\n  group 1\n"
                               "sound snd_b\n  tone 220 0.2 8000\n"
                               "sound mus_c\n  tone 110 0.3 8000\n  group 1\n"
                               "sound mus_d\n  kind 100\n  type .ogg\n  group 2\n",
                               "/nonexistent", &g, &fault))
      << fault;
  ASSERT_EQ(g.audioGroups.size(), 3u);
  Image image(Build(g));
  ChunkReader rg = image.Reader("AGRP");
  const uint64_t at = rg.Span().begin;
  // AGRP is read by hand: a count, then one offset per group. Each offset points to a record whose
  // first word is its name's offset.
  ASSERT_EQ(rg.U32(at, "count"), 3u);
  const char* names[3];
  for (uint32_t i = 0; i < 3; ++i) names[i] = rg.String(rg.U32(rg.U32(at + 4 + 4 * i, "offset"), "name"), "name");
  EXPECT_EQ(T(names[0]), "audiogroup_default");
  EXPECT_EQ(T(names[1]), "music");
  // The empty group name is written as no name and reads back null.
  EXPECT_EQ(names[2], nullptr) << "a group without a name";

  ChunkReader rs = image.Reader("SOND");
  std::vector<SoundRecord> sounds;
  ASSERT_TRUE(Sond_Read(rs, &sounds)) << rs.Fault();
  // mus_a is first in group 1 and snd_b first in group 0, both 0. mus_c is second in group 1, so
  // 1. Streamed mus_d gets -1.
  EXPECT_EQ(sounds[0].audioIndex, 0);
  EXPECT_EQ(sounds[1].audioIndex, 0) << "the first of group 0";
  EXPECT_EQ(sounds[2].audioIndex, 1);
  EXPECT_EQ(sounds[3].audioIndex, -1);
  ChunkReader ra = image.Reader("AUDO");
  std::vector<AudioDataRecord> own;
  ASSERT_TRUE(Audo_Read(ra, &own)) << ra.Fault();
  ASSERT_EQ(own.size(), 1u);
  // Only snd_b is here: 0.2 s × 8000 = 1600 samples.
  EXPECT_EQ(own[0].length, 44u + 1600 * 2);

  std::vector<uint8_t> file;
  ASSERT_TRUE(ImageBuilder_BuildAudioGroupFile(g, 1, &file, &fault)) << fault;
  std::vector<AudioDataEntry> entries;
  std::string why;
  ASSERT_TRUE(AudioGroupFile_Read(file.data(), file.size(), &entries, &why)) << why;
  ASSERT_EQ(entries.size(), 2u);
  // mus_a is 0.1 s (800 samples) and mus_c is 0.3 s (2400 samples).
  EXPECT_EQ(entries[0].length, 44u + 800 * 2);
  EXPECT_EQ(entries[1].length, 44u + 2400 * 2);
  EXPECT_EQ(std::memcmp(entries[1].data, "RIFF", 4), 0);
  ASSERT_TRUE(ImageBuilder_BuildAudioGroupFile(g, 2, &file, &fault)) << fault;
  ASSERT_TRUE(AudioGroupFile_Read(file.data(), file.size(), &entries, &why)) << why;
  EXPECT_TRUE(entries.empty()) << "a streamed sound stays beside the program";
  // 0 is the image's own group, 3 lies past the last and -1 is negative: all are refused.
  for (int32_t bad : {0, 3, -1}) EXPECT_FALSE(ImageBuilder_BuildAudioGroupFile(g, bad, &file, &fault)) << bad;

  // A sound of a group the content does not have is refused; without any
  // groups every sound is the image's own, whatever its group.
  content::Game wrong;
  // Reading accepts group 1 with only one group defined; the build is what refuses it.
  ASSERT_TRUE(Content_ReadText("audio_group one\nsound a\n  tone 440 0.1\n  group 1\n", "/nonexistent", &wrong, &fault));
  std::vector<uint8_t> refused;
  EXPECT_FALSE(ImageBuilder_Build(wrong, &refused, &fault));
  EXPECT_NE(fault.find("sound a: its group is not one of the audio groups"), std::string::npos) << fault;
  content::Game none;
  ASSERT_TRUE(Content_ReadText("sound a\n  tone 440 0.1\n  group 1\nsound b\n  tone 440 0.1\n", "/nonexistent", &none, &fault));
  Image plain(Build(none));
  const ChunkSpan* noGroups = Form_Find(plain.form, "AGRP");
  EXPECT_TRUE(!noGroups || noGroups->Length() == 0);
  ChunkReader rp = plain.Reader("SOND");
  ASSERT_TRUE(Sond_Read(rp, &sounds));
  // Without groups, b counts after a, so its index is 1.
  EXPECT_EQ(sounds[1].audioIndex, 1);
}

TEST(ContentText, SoundsTheRunnerCouldNotPlayAreRefused) {
  const char* refused[] = {
      "sound a\n",                                        // kind 101 without its file
      "sound a\n  kind 100\n  tone 440 1\n",            // a streamed sound carries no data
      "sound a\n  kind 102\n  tone 440 1\n",            // a WAV file where Ogg Vorbis belongs
      "sound a\n  tone 440 1\nsound a\n  tone 440 1\n",  // two of one name
  };
  // Each text reads fine, and the build refuses it with a message naming the sound.
  for (const char* text : refused) {
    content::Game g;
    std::string fault;
    ASSERT_TRUE(Content_ReadText(text, "/nonexistent", &g, &fault)) << fault;
    std::vector<uint8_t> image;
    EXPECT_FALSE(ImageBuilder_Build(g, &image, &fault)) << text;
    EXPECT_NE(fault.find("sound a: "), std::string::npos) << fault;
  }
  content::Game g;
  std::string fault;
  EXPECT_FALSE(Content_ReadText("sound a\n  tone 0 1\n", "/nonexistent", &g, &fault));
  EXPECT_NE(fault.find("2: tone takes"), std::string::npos) << fault;
}

// Every texture and sound the builder packs is decoded whole first: damaged
// files stop the build with their reason, whatever their first bytes say.
TEST(ContentText, DamagedMediaAndUnboundedSizesAreRefused) {
  const std::string dir = TestTemp_Path("content_media");
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
  };
  // Appends v's low n bytes, little-endian.
  auto le = [](std::vector<uint8_t>* b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b->push_back(uint8_t(v >> (8 * i)));
  };
  // A WAV file from its fields: format, channels, rate, block size, bits,
  // then the data length word and the bytes actually present.
  auto wav = [&](uint16_t format, uint16_t channels, uint32_t rate, uint16_t block, uint16_t bits, uint32_t dataWord,
                 uint32_t dataBytes) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size is 36 plus data: 4 for WAVE, 24 for fmt and 8 for the data header.
    le(&b, 36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(&b, 16, 4);
    le(&b, format, 2);
    le(&b, channels, 2);
    le(&b, rate, 4);
    // Byte rate is rate × block.
    le(&b, rate * block, 4);
    le(&b, block, 2);
    le(&b, bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    le(&b, dataWord, 4);
    b.resize(b.size() + dataBytes, 0);
    return b;
  };
  write("good.wav", wav(1, 1, 8000, 2, 16, 64, 64));
  // The data word says 6400, but only 64 bytes follow.
  write("past_end.wav", wav(1, 1, 8000, 2, 16, 6400, 64));
  // Format 3 with 32-bit samples.
  write("float.wav", wav(3, 1, 8000, 4, 32, 64, 64));
  write("no_channels.wav", wav(1, 0, 8000, 2, 16, 64, 64));
  write("low_rate.wav", wav(1, 1, 500, 2, 16, 64, 64));
  // Two channels of 16 bits make 4-byte blocks, but 3 is given.
  write("block.wav", wav(1, 2, 8000, 3, 16, 60, 60));
  // 63 bytes do not make whole 2-byte frames.
  write("half_frame.wav", wav(1, 1, 8000, 2, 16, 63, 63));
  std::vector<uint8_t> noData = wav(1, 1, 8000, 2, 16, 64, 64);
  // Cut after the fmt chunk, with the RIFF size set to 28 (36 − 8).
  noData.resize(36);
  noData[4] = 28;
  write("no_data.wav", noData);
  write("riff_only.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  write("ogg_magic.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
  std::vector<uint8_t> ogg = ReadFile(GG_OGG_DIR "/tone.ogg");
  ASSERT_GT(ogg.size(), 4000u);
  write("good.ogg", ogg);
  // Damage in the audio pages: the headers still open the stream.
  for (size_t i = ogg.size() - 300; i < ogg.size() - 236; ++i) ogg[i] ^= 0x5A;
  write("damaged.ogg", ogg);
  write("mp3.mp3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> png = ReadFile(GG_FIXTURE_SOURCE_DIR "/tiny/page0.png");
  ASSERT_GT(png.size(), 60u);
  write("good.png", png);
  // Only the first half of the PNG.
  write("cut.png", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)));
  std::vector<uint8_t> crc = png;
  crc[png.size() - 20] ^= 0xFF;   // inside the last data chunk
  write("crc.png", crc);
  write("jpeg.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});

  content::Game g;
  std::string fault;
  // A baseline of the good files and a 4×2 tile map given 3 cells must be accepted. The refusals
  // below then come from the damage alone.
  ASSERT_TRUE(Content_ReadText("texture good.png\nsound a\n  data good.wav\nsound b\n  kind 102\n  data good.ogg\n"
                               "room r\n  layer L 1 tilemap\n    tilemap 0 4 2\n    cells 1 2 3\n",
                               dir, &g, &fault))
      << fault;
  struct Case {
    std::string text, fault;
  } cases[] = {
      {"sound a\n  data past_end.wav\n", "past_end.wav: a WAV chunk runs past the end of the file"},
      {"sound a\n  data float.wav\n", "float.wav: only 8- or 16-bit PCM"},
      {"sound a\n  data no_channels.wav\n", "no_channels.wav: only 8- or 16-bit PCM"},
      {"sound a\n  data low_rate.wav\n", "low_rate.wav: a sample rate outside"},
      {"sound a\n  data block.wav\n", "block.wav: the WAV block size"},
      {"sound a\n  data half_frame.wav\n", "half_frame.wav: the WAV data is not a whole number"},
      {"sound a\n  data no_data.wav\n", "no_data.wav: the WAV file has no data chunk"},
      {"sound a\n  data riff_only.wav\n", "riff_only.wav: the WAV file has no data chunk"},
      {"sound a\n  data ogg_magic.ogg\n", "ogg_magic.ogg: not an Ogg Vorbis stream"},
      {"sound a\n  data damaged.ogg\n", "damaged.ogg: the Ogg Vorbis stream "},
      {"sound a\n  data mp3.mp3\n", "mp3.mp3: neither a WAV nor an Ogg Vorbis file"},
      {"sound a\n  data /dev/zero\n", "not a plain file"},
      {"texture cut.png\n", "cut.png: damaged PNG image"},
      {"texture crc.png\n", "crc.png: damaged PNG image"},
      {"texture jpeg.png\n", "jpeg.png: not a PNG image"},
      {"room r\n  layer L 1 tilemap\n    tilemap 0 -1 5\n", "3: a tile map is 0 to 16777216 cells"},
      {"room r\n  layer L 1 tilemap\n    tilemap 0 100000 100000\n", "3: a tile map is 0 to"},
      {"room r\n  layer L 1 tilemap\n    tilemap 0 2 1\n    cells 1 2 3\n", "4: more cells than the tile map holds"},
      {"page_size -1\n", "1: page_size is 1 to 8192"},
      {"page_size 1000000\n", "1: page_size is 1 to 8192"},
      {"include /dev/zero\n", "not a plain file"},
  };
  // Each refusal must name its file or line along with its reason.
  for (const Case& c : cases) {
    EXPECT_FALSE(Content_ReadText(c.text, dir, &g, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " gave: " << fault;
  }
  // Content_ReadFile refuses a device as well.
  EXPECT_FALSE(Content_ReadFile("/dev/zero", &g, &fault));
  EXPECT_NE(fault.find("not a plain file"), std::string::npos) << fault;
}

}  // namespace
