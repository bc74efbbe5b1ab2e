// The saved game on the world fixture: round trips, the queue between steps,
// and streams that must be refused without touching the running game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/value.h"
#include "files/loadsave.h"
#include "gfx/camera.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "support/runner_harness.h"
#include "support/temp_folder.h"
#include "world/rooms/layers.h"
#include "world/rooms/room.h"
#include "world/runner/compiled_game.h"
#include "world/runner/main_loop.h"
#include "world/saves/save_records.h"
#include "world/saves/saved_game.h"

namespace {

// The fixture's code table has 31 entries. Every entry does nothing except entry 5, which forwards
// to g_onStep when a test sets it.
constexpr int32_t kCodeCount = 31;
constexpr int32_t kStepCode = 5;  // obj_a's step event
// A per-test hook. SetUp and TearDown set it back to null, so one test's hook never runs in
// another.
void (*g_onStep)(CInstance* self) = nullptr;

void Nothing(CInstance*, CInstance*) {}
void Step(CInstance* self, CInstance*) {
  if (g_onStep) g_onStep(self);
}

std::vector<CompiledFunctionEntry> MakeTable() {
  std::vector<CompiledFunctionEntry> table;
  for (int32_t n = 0; n < kCodeCount; ++n) {
    table.push_back({"code", reinterpret_cast<CompiledEntryPoint>(n == kStepCode ? &Step : &Nothing)});
  }
  return table;
}
const std::vector<CompiledFunctionEntry> kTable = MakeTable();

// The fixture's game with two globals and three instance variables.
void (*s_harnessFill)(CompiledGameDescriptor*) = nullptr;
// Wraps the harness's descriptor fill: it runs that fill first, then sets 2 globals and 3 instance
// variables. These are the global slot 1 and instance slots 0 to 2 that Populate writes.
void FillWithVariables(CompiledGameDescriptor* d) {
  s_harnessFill(d);
  d->global_variable_count = 2;
  d->instance_variable_count = 3;
}

// Copies only the bytes before the cursor, that is, what was written.
std::vector<uint8_t> Bytes(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  return std::vector<uint8_t>(b->data, b->data + b->cursor);
}

std::vector<uint8_t> SaveNow() {
  // Saves into a growing scratch buffer, copies out the written bytes and frees the buffer.
  const int32_t index = Buffer_Create(1024, eBuffer_Grow, 1);
  EXPECT_TRUE(Game_SaveBuffer(index));
  std::vector<uint8_t> bytes = Bytes(index);
  Buffer_Free(index);
  return bytes;
}

// Queues a copy of the bytes and applies it at once, as the next step would.
bool LoadNow(const std::vector<uint8_t>& bytes) {
  // An empty input skips the copy and leaves an empty buffer, as the cut at 0 needs. Queueing is
  // expected to succeed even for a broken stream; a refusal shows only in what
  // Game_ApplyPendingLoad answers.
  const int32_t index = Buffer_Create(int32_t(bytes.size()), eBuffer_Grow, 1);
  if (!bytes.empty()) Buffer_Get(index)->CopyFromMemory(bytes.data(), int32_t(bytes.size()), 0, int32_t(bytes.size()), 0);
  // The load reads from the buffer's position, so the position is set back to the start.
  Buffer_Get(index)->Seek(eBuffer_SeekStart, 0);
  EXPECT_TRUE(Game_LoadBuffer(index));
  const bool applied = Game_ApplyPendingLoad();
  Buffer_Free(index);
  return applied;
}

class SavedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    g_onStep = nullptr;
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image_.empty());
    // The previous fill is kept for TearDown. BindGame then installs the harness's fill, which is
    // captured for the wrapper before the wrapper replaces it ahead of Boot.
    previousFill_ = g_pCompiledGameEntry;
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    s_harnessFill = g_pCompiledGameEntry;
    g_pCompiledGameEntry = FillWithVariables;
    h.Boot("", image_);
    g_Frame.frameLimit = false;
  }
  void TearDown() override {
    g_onStep = nullptr;
    g_pCompiledGameEntry = previousFill_;
  }

  // A game with something in every part: a persistent room left behind,
  // instances with variables of every saved kind, tiles, layers of every
  // saved element kind, captions and a pending room change.
  void Populate() {
    // Visits room 2 first and moves its instance 100005, then returns to room 0, so room 2 is left
    // behind with that change.
    New_Room = 2;
    h.RunFrames(1);
    InstanceById(100005)->x = 77;
    New_Room = 0;
    h.RunFrames(1);
    ASSERT_EQ(Run_RoomIndex, 0);
    RValue_SetString(g_GlobalObject->SlotAt(1), "global text");
    // A new instance whose three slots hold a real, a string and an array with element 4 set, plus
    // an alarm and a speed.
    CInstance* i = Run_Room->CreateInstanceDepth(5, 6, -3, 0);
    RValue_SetReal(i->SlotAt(0), 2.5);
    RValue_SetString(i->SlotAt(1), "hello");
    RValue cell;
    RValue_SetReal(&cell, 9);
    Array_SetElement(i->SlotAt(2), &cell, 4);
    i->alarm[3] = 12;
    i->speed = 1.25f;
    CInstance* off = Run_Room->CreateInstance(8, 9, 0);
    // A deactivated instance, with activations applied at once so that the save sees it.
    off->deactivated = 1;
    Run_Room->activationsPending = true;
    Run_Room->ApplyActivations();

    RoomTile t;
    t.width = t.height = 16;
    t.depth = 1000;
    Run_Room->AddTile(t);
    CLayer* layer = Layer_Create(Run_Room, -3, "scenery");
    auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(eLayerElement_Background));
    bg->background = new LayerBackground();
    bg->background->sprite = 4;
    Layer_AddElement(Run_Room, layer, bg, true);
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(eLayerElement_Tilemap));
    map->width = 2;
    map->height = 3;
    // A 2 x 3 tilemap needs six cells.
    map->cells = new uint32_t[6]{1, 2, 3, 4, 5, 0x20000006};
    map->mask = 0xFF;
    Layer_AddElement(Run_Room, layer, map, true);
    Layer_AddElement(Run_Room, layer, Layer_NewElement(eLayerElement_Sprite), true);
    Layer_AddElement(Run_Room, layer, Layer_NewElement(eLayerElement_Tile), true);
    Layer_AddInstance(Run_Room, layer, i);

    g_RunnerVars.score = 321;
    RefString_ReleaseChecked(g_RunnerVars.captionLives);
    g_RunnerVars.captionLives = new RefString("Lives left: ");
    // A pending room change, which the save keeps and the load restores.
    New_Room = 1;
  }

  RunnerHarness h;
  std::vector<uint8_t> image_;
  void (*previousFill_)(CompiledGameDescriptor*) = nullptr;
};

TEST_F(SavedGame, ASaveLoadedAndSavedAgainIsByteIdentical) {
  Populate();
  const std::vector<uint8_t> first = SaveNow();
  // The tile Populate added carries this id, and the next tile must follow it.
  const int32_t lastTile = Room_LastTileId();
  // Change things the load must undo.
  InstanceById(100001)->x = 400;
  Run_Room->CreateInstance(1, 1, 0);
  g_RunnerVars.score = 0;
  ASSERT_TRUE(LoadNow(first));
  EXPECT_EQ(SaveNow(), first);

  EXPECT_EQ(g_RunnerVars.score, 321);
  EXPECT_STREQ(g_RunnerVars.captionLives->text, "Lives left: ");
  EXPECT_EQ(New_Room, 1);
  ASSERT_NE(InstanceById(100001), nullptr);
  // 10 is the x the fixture gives instance 100001, since Populate never moves it.
  EXPECT_EQ(InstanceById(100001)->x, 10);
  // The persistent room left behind is found as it was, off the id map.
  ASSERT_NE(Room_State(2), nullptr);
  EXPECT_EQ(Room_State(2)->active.head->x, 77);
  // Instance 100005 lives only in room 2's stored state, not in the id map.
  EXPECT_EQ(InstanceById(100005), nullptr);
  // Tiles keep their ids; the next one follows the saved counter.
  EXPECT_EQ(Run_Room->tiles[0].id, lastTile);
  EXPECT_EQ(Run_Room->tiles[Run_Room->AddTile(RoomTile{})].id, lastTile + 1);
  // The restored layer's elements are new records, ready in the current room.
  CLayer* layer = Layer_FindByName(Run_Room, "scenery");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->elementCount, 4);
  // The last element added, the tile, heads the layer's list.
  EXPECT_EQ(layer->first->type, eLayerElement_Tile);
  EXPECT_EQ(layer->first->runtimeReady, 1);
}

TEST_F(SavedGame, TheLoadedGameGoesOnToItsPendingRoomAtTheEndOfTheFrame) {
  Populate();
  const std::vector<uint8_t> saved = SaveNow();
  // Clears the pending room, so any room change after the frame can only come from the loaded
  // stream.
  New_Room = kNewRoomNone;
  const int32_t index = Buffer_Create(1, eBuffer_Grow, 1);
  Buffer_Get(index)->CopyFromMemory(saved.data(), int32_t(saved.size()), 0, int32_t(saved.size()), 0);
  Buffer_Get(index)->Seek(eBuffer_SeekStart, 0);
  ASSERT_TRUE(Game_LoadBuffer(index));
  // The queued load is applied during this frame, and the frame's end moves on to the saved
  // pending room 1.
  h.RunFrames(1);
  EXPECT_EQ(Run_RoomIndex, 1);
  Buffer_Free(index);
}

TEST_F(SavedGame, ALoadQueuedInAStepTakesEffectAtTheNextStep) {
  const std::vector<uint8_t> saved = SaveNow();
  // These are static because the lambda below captures nothing, so it can become the plain
  // function pointer g_onStep needs.
  static int32_t s_index;
  static std::vector<float> s_seen;
  static int32_t s_queued;
  s_index = Buffer_Create(1, eBuffer_Grow, 1);
  Buffer_Get(s_index)->CopyFromMemory(saved.data(), int32_t(saved.size()), 0, int32_t(saved.size()), 0);
  Buffer_Get(s_index)->Seek(eBuffer_SeekStart, 0);
  s_seen.clear();
  s_queued = 0;
  InstanceById(100001)->x = 500;
  // The hook records instance 100001's x at each step. On the first step it queues the same buffer
  // twice, and true plus false gives 1.
  g_onStep = [](CInstance* self) {
    if (self->id != 100001) return;
    s_seen.push_back(self->x);
    // The second request in the same step is refused.
    if (s_seen.size() == 1) s_queued = int32_t(Game_LoadBuffer(s_index)) + int32_t(Game_LoadBuffer(s_index));
  };
  h.RunFrames(1);
  EXPECT_EQ(s_queued, 1);
  EXPECT_EQ(InstanceById(100001)->x, 500);  // the rest of the step saw no load
  h.RunFrames(1);
  ASSERT_EQ(s_seen.size(), 2u);
  EXPECT_EQ(s_seen[1], 10);  // applied before the next step's events
  // Once the load is applied, nothing stays queued.
  EXPECT_FALSE(Game_LoadPendingQueued());
  Buffer_Free(s_index);
}

TEST_F(SavedGame, EveryTruncationIsRefusedAndLeavesTheGameAsItWas) {
  Populate();
  const std::vector<uint8_t> saved = SaveNow();
  // Tries every cut in the first 200 bytes, then every 97th; the cut at 0 is an empty stream.
  // Saving afterwards must give the original bytes, so no refusal changed the game.
  for (size_t cut = 0; cut < saved.size(); cut += (cut < 200 ? 1 : 97)) {
    std::vector<uint8_t> part(saved.begin(), saved.begin() + long(cut));
    ASSERT_FALSE(LoadNow(part)) << "cut at " << cut;
  }
  EXPECT_EQ(SaveNow(), saved);
}

TEST_F(SavedGame, VirtualButtonsComeBackWithTheirHandlesAndAForgedCountIsRefused) {
  VirtualButton& kept = g_VirtualButtons[3];
  // Slot 3 is in use and visible, slot 7 is only in use, and every other slot is empty.
  kept = VirtualButton{kVirtualButtonInUse | kVirtualButtonVisible, 3, 10, 20, 40, 60, 30, 40, 5, 6, 37, 0};
  g_VirtualButtons[7] = VirtualButton{kVirtualButtonInUse, 7, 0, 0, 1, 1, 1, 1, 0, 0, 0, 2};
  const std::vector<uint8_t> saved = SaveNow();
  // The input part ends the saved game: version, count, 128 slots of 44 bytes.
  const size_t part = saved.size() - 5640;
  int32_t word = 0;
  std::memcpy(&word, saved.data() + part, 4);
  EXPECT_EQ(word, 851);
  const VirtualButton expected3 = kept, expected7 = g_VirtualButtons[7];
  // The buttons are cleared before the load, so the restored slots can only come from the stream.
  IO_ClearVirtualKeys();
  ASSERT_TRUE(LoadNow(saved));
  EXPECT_EQ(std::memcmp(&g_VirtualButtons[3], &expected3, sizeof expected3), 0);
  EXPECT_EQ(std::memcmp(&g_VirtualButtons[7], &expected7, sizeof expected7), 0);
  EXPECT_EQ(g_VirtualButtons[4].flags, 0);
  EXPECT_EQ(SaveNow(), saved);

  std::vector<uint8_t> forged = saved;
  const int32_t tooMany = 129;
  std::memcpy(forged.data() + part + 4, &tooMany, 4);
  // 44 zero bytes are appended so the stream's length fits 129 slots and only the count is out of
  // range. The refused load must leave the cleared buttons cleared.
  forged.insert(forged.end(), 44, 0);
  IO_ClearVirtualKeys();
  EXPECT_FALSE(LoadNow(forged));
  EXPECT_EQ(g_VirtualButtons[3].flags, 0);
}

// Offsets of the parts, found by writing them one after another.
struct Offsets {
  size_t globals, cameras, rooms, firstRoom;
};

// Writes the header, globals and cameras of the running game into a scratch buffer in save order.
// The cursor after each part is the start of the next part. The result is valid only for a stream
// saved from the same state. The first room record lies 12 bytes past the start of the room part.
Offsets PartOffsets() {
  const int32_t index = Buffer_Create(1024, eBuffer_Grow, 1);
  SaveWriter out(Buffer_Get(index));
  Offsets o{};
  Game_WriteSaveHeader(&out);
  o.globals = size_t(Buffer_Get(index)->cursor);
  Variable_SaveGlobals(&out);
  o.cameras = size_t(Buffer_Get(index)->cursor);
  g_SaveGameParts.writeCameras(&out);
  o.rooms = size_t(Buffer_Get(index)->cursor);
  o.firstRoom = o.rooms + 12;
  Buffer_Free(index);
  return o;
}

void Put32(std::vector<uint8_t>* bytes, size_t at, int32_t value) { std::memcpy(bytes->data() + at, &value, 4); }

TEST_F(SavedGame, TheCameraTableComesBackWholeAndADamagedOneLeavesTheCamerasAsTheyWere) {
  g_CM.Clear();
  CCamera* a = g_CM.CreateCamera();
  a->viewX = 12;
  a->viewWidth = 320;
  a->viewHeight = 200;
  a->angle = 30;
  a->target = 100001;
  a->endScript = 4;
  // Rebuild computes the projection that is compared after the load.
  a->Rebuild();
  CCamera* b = g_CM.CreateCamera();
  b->speedX = 3;
  b->viewChanged = true;
  const int32_t idA = a->GetID(), idB = b->GetID();
  float projA[16];
  std::memcpy(projA, a->projection, sizeof projA);
  const std::vector<uint8_t> saved = SaveNow();

  // Destroys A and adds a different camera, so the load must both remove a camera and bring one
  // back.
  g_CM.DestroyCamera(idA);
  g_CM.CreateCamera()->viewX = 999;
  ASSERT_TRUE(LoadNow(saved));
  // The load replaces the whole table: exactly the two saved cameras, under their saved ids.
  ASSERT_EQ(g_CM.Count(), 2);
  CCamera* backA = CameraGet(idA);
  CCamera* backB = CameraGet(idB);
  ASSERT_NE(backA, nullptr);
  ASSERT_NE(backB, nullptr);
  EXPECT_EQ(backA->viewX, 12);
  EXPECT_EQ(backA->angle, 30);
  EXPECT_EQ(backA->target, 100001);
  EXPECT_EQ(backA->endScript, 4);
  EXPECT_EQ(std::memcmp(backA->projection, projA, sizeof projA), 0);
  EXPECT_EQ(backB->speedX, 3);
  EXPECT_TRUE(backB->IsViewChanged());
  EXPECT_EQ(SaveNow(), saved);

  // The camera part follows the globals: its count made impossible, the
  // load is refused and the cameras stay as they are.
  const Offsets o = PartOffsets();
  std::vector<uint8_t> forged = saved;
  const int32_t tooMany = 1000000;
  // Writes 1000000 over the saved count, which the next lines confirm is 2.
  std::memcpy(forged.data() + o.cameras, &tooMany, 4);
  g_CM.CreateCamera()->viewX = 5;
  int32_t found = -1;
  std::memcpy(&found, saved.data() + o.cameras, 4);
  ASSERT_EQ(found, 2);
  EXPECT_FALSE(LoadNow(forged));
  // The camera added before the refused load is still there, so the count is 3.
  EXPECT_EQ(g_CM.Count(), 3);
  // g_CM is shared by every test, so it is emptied here.
  g_CM.Clear();
}

TEST_F(SavedGame, ForgedValuesAreRefusedWithTheGameUntouched) {
  Populate();
  const std::vector<uint8_t> saved = SaveNow();
  const Offsets o = PartOffsets();
  // The first instance record of slot 0 follows a fixed-size room head;
  // find it by its id instead of counting.
  size_t firstInstance = 0;
  // Scans the 4-byte words from the first room onward for instance id 100003 or 100001, whichever
  // comes first. The object index lies 8 bytes after the id.
  for (size_t at = o.firstRoom; at + 4 <= saved.size(); ++at) {
    int32_t v;
    std::memcpy(&v, saved.data() + at, 4);
    if (v == 100003 || v == 100001) {
      firstInstance = at;
      break;
    }
  }
  ASSERT_GT(firstInstance, 0u);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"format version", 0, 850},
      {"current room past the table", 8, 40},
      {"current room with no state", 8, 1},
      {"new-room code naming no room", 12, 999},
      {"global count", o.globals, 5},
      {"room slot count past the room table", o.rooms, 100},
      {"negative slot count", o.rooms, -1},
      {"slot flag", o.firstRoom, 2},
      {"object index", firstInstance + 8, 4000},
      {"negative object index", firstInstance + 8, -7},
  };
  // Each case patches one word in a fresh copy, so each fault is tested alone. Afterwards the game
  // must be unchanged, and the original stream must still load.
  for (const Case& c : cases) {
    std::vector<uint8_t> forged = saved;
    Put32(&forged, c.at, c.value);
    EXPECT_FALSE(LoadNow(forged)) << c.what;
  }
  EXPECT_EQ(SaveNow(), saved);
  EXPECT_TRUE(LoadNow(saved));
}

TEST_F(SavedGame, RandomDamageNeverHalfLoads) {
  Populate();
  const std::vector<uint8_t> saved = SaveNow();
  // The fixed seed gives the same 200 damaged streams on every run.
  std::mt19937 random(851);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> damaged = saved;
    // Flips one random bit at each of three random positions.
    for (int k = 0; k < 3; ++k) damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
    if (LoadNow(damaged)) {
      // A load that passed is whole: saving gives a stream that loads back.
      const std::vector<uint8_t> again = SaveNow();
      ASSERT_TRUE(LoadNow(again));
      // Loads the original back so the next round starts from the same state.
      ASSERT_TRUE(LoadNow(saved));
    } else {
      ASSERT_EQ(SaveNow(), saved);
    }
  }
}

TEST_F(SavedGame, AScriptBufferKeepsItsDataAndLoadsFromItsPosition) {
  RefString_ReleaseChecked(g_RunnerVars.captionScore);
  g_RunnerVars.captionScore = nullptr;  // never set: saved as the empty text
  const int32_t index = Buffer_Create(16, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(index);
  b->Write(eBuffer_S32, BufferArg::Integer(77));
  // The save writes at the buffer's position, after the 77, so the stream starts at 4, where the
  // load is then pointed.
  ASSERT_TRUE(Game_SaveBuffer(index));
  b->Seek(eBuffer_SeekStart, 4);
  ASSERT_TRUE(Game_LoadBuffer(index));
  ASSERT_TRUE(Game_ApplyPendingLoad());
  // Applying the load does not free the buffer the script passed in.
  ASSERT_NE(Buffer_Get(index), nullptr);  // the script's buffer stays
  BufferValue first;
  b->Seek(eBuffer_SeekStart, 0);
  b->Read(eBuffer_S32, &first);
  EXPECT_EQ(first.integer, 77);
  ASSERT_NE(g_RunnerVars.captionScore, nullptr);
  // The empty text comes back as a non-null empty string.
  EXPECT_STREQ(g_RunnerVars.captionScore->text, "");
  Buffer_Free(index);
}

TEST_F(SavedGame, QueueingRefusesMissingFilesAndBuffers) {
  // A null name, a missing file and an unknown buffer index are each refused when queueing, so
  // there is nothing to apply.
  EXPECT_FALSE(Game_Load(nullptr));
  EXPECT_FALSE(Game_Load("no_such_saved_game.sav"));
  EXPECT_FALSE(Game_LoadBuffer(12345));
  EXPECT_FALSE(Game_LoadPendingQueued());
  EXPECT_FALSE(Game_ApplyPendingLoad());
}

TEST_F(SavedGame, AFileSavedToTheSaveAreaLoadsBack) {
  const std::filesystem::path dir = std::filesystem::path(TestTemp_Path("saved_game"));
  std::filesystem::create_directories(dir);
  // All three roots point at the temporary folder.
  LoadSave_SetRoots(dir.string() + "/", dir.string() + "/", dir.string() + "/");
  Populate();
  const std::vector<uint8_t> saved = SaveNow();
  ASSERT_TRUE(Game_Save("slot1.sav"));
  // The file holds exactly the bytes a buffer save holds.
  ASSERT_EQ(std::filesystem::file_size(dir / "slot1.sav"), saved.size());
  // A save that cannot land says so and leaves what was there.
  std::filesystem::create_directories(dir / "taken");
  // A name taken by a directory and a path leading out of the save area both fail. The directory
  // remains, and nothing is written outside.
  EXPECT_FALSE(Game_Save("taken"));
  EXPECT_FALSE(Game_Save("../outside.sav"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path().parent_path() / "outside.sav"));
  g_RunnerVars.score = 1;
  // Loading from the file queues the stream, and applying it brings back the saved score of 321.
  ASSERT_TRUE(Game_Load("slot1.sav"));
  EXPECT_TRUE(Game_ApplyPendingLoad());
  EXPECT_EQ(g_RunnerVars.score, 321);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The fuzz target's seeds are streams written by hand from the format; the
// fixture has the objects and rooms they name.
TEST_F(SavedGame, TheHandWrittenSeedStreamsLoad) {
  // The seed files from the fuzz corpus are loaded in turn. The checks after the loop see the
  // state the last applied stream left.
  for (const char* name : {"one_room", "persistent_and_layers", "empty_room"}) {
    std::FILE* f = std::fopen((std::string(GG_FUZZ_CORPUS_DIR "/save_reader/") + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    EXPECT_TRUE(LoadNow(bytes)) << name;
  }
  ASSERT_NE(Run_Room, nullptr);
  EXPECT_EQ(Run_RoomIndex, 1);
  EXPECT_STREQ(Run_Room->caption, "cap");
}

}  // namespace
