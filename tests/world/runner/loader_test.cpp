// Loading the data image: the two passes, what they hand on, and the clean
// refusal of every kind of broken image.
#include "assets/data_image.h"
#include "core/timer.h"
#include "object/function_registry.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "support/folding_fs.h"
#include "support/save_area_fixture.h"
#include "support/scoped_env.h"
#include "world/runner/game_data.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"

#include <gtest/gtest.h>

#include "gfx/device.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(GG_FIXTURE_DIR "/") + name + ".dat", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<uint8_t> TinyImage() { return Fixture("tiny"); }

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}
void SetWord(std::vector<uint8_t>* b, size_t at, uint32_t w) { std::memcpy(b->data() + at, &w, 4); }

ChunkSpan Chunk(const std::vector<uint8_t>& b, const char* tag) {
  const FormLayout form = Form_Parse(b.data(), b.size());
  const ChunkSpan* c = Form_Find(form, tag);
  return c ? *c : ChunkSpan{};
}

int32_t TestVariable(const char* name, int32_t, int32_t) { return std::strcmp(name, "x") == 0 ? 0x1234 : 5; }
int32_t TestFunction(const char* name) { return std::strcmp(name, "no_such_builtin") == 0 ? 77 : -1; }
int32_t TestBuiltinVariable(const char* name) { return std::strcmp(name, "image_index") == 0 ? 12 : -1; }
const NameBinder kTestBinder = {TestBuiltinVariable, TestVariable, TestFunction};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { GameData_SetNameBinder(&kTestBinder); }
  void TearDown() override {
    FreeGameData();
    Texture_FreeAll();
    // A load registers the built-ins of its image's format, and only a
    // pass's end empties the registry: a later pass must not find them.
    Function_Free();
    GameData_SetNameBinder(nullptr);
  }
  // Both passes over a private copy; answers the fault ("" when loaded).
  // Each load starts from an empty texture table, as a pass of the runner does.
  std::string Load(const std::vector<uint8_t>& image) {
    FreeGameData();
    Texture_FreeAll();
    copy_ = image;
    if (FormPrescan(copy_.data(), copy_.size()) && FormProcessChunks(copy_.data(), copy_.size())) return "";
    return g_GameData.fault.empty() ? "failed without a fault" : g_GameData.fault;
  }
  std::vector<uint8_t> copy_;
};

TEST_F(Loader, TheTinyImageGivesItsRecordsAndModes) {
  ASSERT_EQ(Load(TinyImage()), "");
  const GameData& d = g_GameData;
  ASSERT_TRUE(d.hasHeader);
  EXPECT_STREQ(d.header.gameName, "Tiny");
  EXPECT_EQ(d.header.roomOrder, std::vector<int32_t>({1, 0}));
  EXPECT_EQ(g_HeaderWidth, 320);
  EXPECT_EQ(g_HeaderHeight, 240);
  EXPECT_EQ(Runner_GetHeaderInfoFlags(), 0x8F2u);
  EXPECT_EQ(g_Window.caption, "Tiny Game");
  EXPECT_FALSE(g_GameModes.scriptObjects);
  EXPECT_FALSE(g_GameModes.newFormat);
  EXPECT_TRUE(g_GameModes.bytecodeVersion);
  EXPECT_EQ(g_GameModes.dataVersion, 800);
  EXPECT_EQ(d.objects.size(), 3u);
  EXPECT_EQ(d.rooms.size(), 2u);
  EXPECT_EQ(d.paths.size(), 1u);
  EXPECT_EQ(d.timeLines.size(), 1u);
  EXPECT_EQ(d.scripts.size(), 3u);
  EXPECT_EQ(d.globalScripts, std::vector<int32_t>({2}));
  EXPECT_EQ(d.textures.size(), 1u);
  EXPECT_EQ(d.pageEntries.size(), 2u);
  EXPECT_TRUE(d.hasCode);
  EXPECT_EQ(d.codeCount, 1);
  // Options: the image's constants beat options.ini and the command line.
  EXPECT_EQ(g_SleepMargin, 3);
  EXPECT_EQ(g_Options.drawColour, 0xFF00FF00u);
  EXPECT_EQ(g_Options.windowColour, 0x102030u);
  EXPECT_EQ(g_Options.versionMajor, 5);
  EXPECT_EQ(g_Options.constantNames, std::vector<std::string>({"VersionMajor"}));
  EXPECT_TRUE(g_Options.showCursor);
  EXPECT_TRUE(g_Options.systemKeys);
  EXPECT_TRUE(g_Options.pauseWhileInactive);
  EXPECT_TRUE(g_Options.newerAudio);
  EXPECT_FALSE(g_Options.allErrorsFatal);
  // Languages.
  ASSERT_EQ(g_Languages.languages.size(), 2u);
  EXPECT_EQ(g_Languages.current, 0);
  EXPECT_STREQ(g_Languages.languages[1].texts[0], "Hallo");
}

TEST_F(Loader, ReferencesInTheBytecodeReceiveTheirIds) {
  ASSERT_EQ(Load(TinyImage()), "");
  const uint32_t code = g_GameData.codes.at(0).bytecodeOffset;
  EXPECT_EQ(Word(copy_, code + 4), 0x1234u);    // variable x, first use
  EXPECT_EQ(Word(copy_, code + 24), 0x1234u);   // and the second, reached through the chain
  EXPECT_EQ(Word(copy_, code + 12), 77u);       // the function
}

TEST_F(Loader, OldLayoutBytecodeIsRenumberedAndItsChainsPatched) {
  ASSERT_EQ(Load(Fixture("old_code")), "");
  EXPECT_FALSE(g_GameModes.bytecodeVersion);
  const uint32_t code = g_GameData.codes.at(0).bytecodeOffset;
  EXPECT_EQ(Word(copy_, code + 0), 0xC0050000u);   // old opcode 0 stays
  EXPECT_EQ(Word(copy_, code + 8), 0xD8020001u);   // old 25 becomes 24
  EXPECT_EQ(Word(copy_, code + 16), 0x9B000000u);  // old 28 becomes 27
  // Without the flag a variable's id is found by name: 100000 + its place.
  EXPECT_EQ(Word(copy_, code + 4), 100000u);
  EXPECT_EQ(Word(copy_, code + 24), 100000u);
  EXPECT_EQ(Word(copy_, code + 12), 77u);
}

TEST_F(Loader, CompiledCodeNamesAreBound) {
  CodeNameRef x{"x", -1}, image{"image_index", -1}, late{"speed_boost", -1};
  CodeNameRef* variables[] = {&x, &image, &late, nullptr};
  CodeNameRef print{"no_such_builtin", 0}, missing{"no_such_function", 0};
  CodeNameRef* functions[] = {&print, &missing, nullptr};
  g_CompiledGame = new CompiledGameDescriptor();
  g_CompiledGame->instance_variable_count = 2;
  g_CompiledGame->variable_refs = variables;
  g_CompiledGame->function_refs = functions;
  copy_ = TinyImage();
  ASSERT_TRUE(FormPrescan(copy_.data(), copy_.size()));
  // A function the runner does not have fails the load, naming it; the other
  // names are bound all the same.
  EXPECT_FALSE(FormProcessChunks(copy_.data(), copy_.size()));
  EXPECT_EQ(g_GameData.fault, "compiled game: unable to find function no_such_function");
  EXPECT_TRUE(g_GameData.unknownName);
  EXPECT_EQ(image.id, 12);        // a built-in variable keeps its index
  EXPECT_EQ(x.id, 100000);        // others: 100000 + their place among the code's names
  EXPECT_EQ(late.id, 100001);
  EXPECT_EQ(print.id, 77);
  EXPECT_EQ(missing.id, -1);
}

TEST_F(Loader, AnUnknownFunctionNameFailsTheLoad) {
  GameData_SetNameBinder(nullptr);
  EXPECT_NE(Load(TinyImage()).find("FUNC: Error on load\nUnable to find function no_such_builtin"),
            std::string::npos);
}

TEST_F(Loader, ANegativeSleepMarginInTheImageIsNone) {
  std::ifstream in(GG_TEST_DATA_DIR "/tiny/game.txt");
  std::string text(std::istreambuf_iterator<char>(in), {});
  const std::string from = "\"@@SleepMargin\" \"3\"";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "\"@@SleepMargin\" \"-60000\"");
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadText(text, GG_TEST_DATA_DIR "/tiny", &g, &fault)) << fault;
  g_SleepMargin = 10;
  ASSERT_EQ(Load(ContentImage_Build(g)), "");
  EXPECT_EQ(g_SleepMargin, 0);
}

TEST_F(Loader, APageEntryNamingAMissingPageKeepsItsValue) {
  std::vector<uint8_t> image = TinyImage();
  const ChunkSpan tpag = Chunk(image, "TPAG");
  const uint32_t entry = Word(image, tpag.begin + 4);
  image[entry + 20] = 9;
  ASSERT_EQ(Load(image), "");
  EXPECT_EQ(g_GameData.pageEntries[0].page, 9);
  EXPECT_EQ(g_GameData.pageEntries[1].page, 0);
}

struct Corruption {
  const char* name;
  std::function<void(std::vector<uint8_t>*)> apply;
  const char* fault;   // the start of the fault: the chunk, then what
};

TEST_F(Loader, BrokenImagesFailWithTheChunkAndTheFault) {
  const std::vector<Corruption> cases = {
      {"truncated", [](auto* b) { b->resize(b->size() / 2); }, "FORM: FORM length word"},
      {"size word", [](auto* b) { SetWord(b, 4, Word(*b, 4) + 4); }, "FORM: FORM length word"},
      {"empty", [](auto* b) { b->resize(3); }, "FORM: image too short"},
      {"not a FORM", [](auto* b) { (*b)[0] = 'X'; }, "FORM: no FORM tag"},
      {"chunk past the end", [](auto* b) { SetWord(b, Chunk(*b, "GEN8").header + 4, 0x7FFFFFF0); },
       "FORM: chunk GEN8 length"},
      {"unknown tag", [](auto* b) { std::memcpy(b->data() + Chunk(*b, "TMLN").header, "ZZZZ", 4); },
       "ZZZZ: unknown chunk"},
      {"object offset", [](auto* b) { SetWord(b, Chunk(*b, "OBJT").begin + 4, 0xFFFFFF00u); },
       "OBJT: object record"},
      {"object count", [](auto* b) { SetWord(b, Chunk(*b, "OBJT").begin, 0xFFFFFFFFu); }, "OBJT: object offsets"},
      {"parent cycle",
       [](auto* b) {
         const uint32_t base = Word(*b, Chunk(*b, "OBJT").begin + 4);
         SetWord(b, base + 24, 1);   // obj_base's parent becomes its own child
       },
       "OBJT: parent cycle"},
      {"self parent",
       [](auto* b) { SetWord(b, Word(*b, Chunk(*b, "OBJT").begin + 4) + 24, 0); }, "OBJT: parent cycle"},
      {"room name outside the strings",
       [](auto* b) {
         const ChunkSpan room = Chunk(*b, "ROOM");
         SetWord(b, Word(*b, room.begin + 4), room.begin + 8);
       },
       "ROOM: room name: bad string reference"},
      {"instance count",
       [](auto* b) {
         const uint32_t room = Word(*b, Chunk(*b, "ROOM").begin + 4);
         SetWord(b, Word(*b, room + 48), 0x40000000);
       },
       "ROOM: instances"},
      {"string without its NUL",
       [](auto* b) {
         const ChunkSpan strg = Chunk(*b, "STRG");
         const uint32_t first = Word(*b, strg.begin + 4);
         (*b)[first + 4 + Word(*b, first)] = 'x';
       },
       "GEN8: file name: bad string reference"},   // the first reader to meet it names it
      {"string length word",
       [](auto* b) {
         const ChunkSpan strg = Chunk(*b, "STRG");
         SetWord(b, Word(*b, strg.begin + 4), 0xFFFFFFF0u);
       },
       "GEN8: file name: bad string reference"},
      {"room order count", [](auto* b) { SetWord(b, Chunk(*b, "GEN8").begin + 32 * 4, 1000000); },
       "GEN8: room order"},
      {"window size", [](auto* b) { SetWord(b, Chunk(*b, "GEN8").begin + 15 * 4, 0); }, "GEN8: window size 0 x 240"},
      {"path points", [](auto* b) { SetWord(b, Word(*b, Chunk(*b, "PATH").begin + 4) + 16, 0x10000000); },
       "PATH: path points"},
      {"moment actions", [](auto* b) { SetWord(b, Word(*b, Chunk(*b, "TMLN").begin + 4) + 12, 3); },
       "TMLN: moment action list"},
      {"texture data", [](auto* b) {
         const ChunkSpan t = Chunk(*b, "TXTR");
         SetWord(b, Word(*b, t.begin + 4) + 4, t.end + 100);
       },
       "TXTR: texture 0"},
      {"bytecode offset", [](auto* b) { SetWord(b, Word(*b, Chunk(*b, "CODE").begin + 4) + 12, 0x7FFF0000); },
       "CODE: bytecode"},
      {"reference chain leaves the code",
       [](auto* b) {
         const ChunkSpan vari = Chunk(*b, "VARI");
         SetWord(b, vari.begin + 12 + 16, Chunk(*b, "GEN8").begin);
       },
       "VARI: reference 0"},
      {"reference count", [](auto* b) { SetWord(b, Chunk(*b, "VARI").begin + 12 + 12, 0x7FFFFFFF); },
       "VARI: 2147483647 references"},
      {"tile map larger than the chunk",
       [](auto* b) {
         // Room B's fourth layer is the 2 x 2 tile map.
         const uint32_t room = Word(*b, Chunk(*b, "ROOM").begin + 8);
         const uint32_t layers = Word(*b, room + 88);
         const uint32_t map = Word(*b, layers + 16);
         SetWord(b, map + 40, 0x7FFFFFFF);
         SetWord(b, map + 44, 0x40000001);
       },
       "ROOM: tile map cells"},
      {"language count", [](auto* b) { SetWord(b, Chunk(*b, "LANG").begin + 4, 0x20000000); }, "LANG: languages"},
  };
  for (const Corruption& c : cases) {
    std::vector<uint8_t> image = TinyImage();
    c.apply(&image);
    const std::string fault = Load(image);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.name << ": " << fault;
  }
}

TEST_F(Loader, EmptyChunksAreSkippedAndAnUnknownOneIsReportedAfterTheRest) {
  std::vector<uint8_t> image = TinyImage();
  // An empty chunk of any name is only logged.
  std::memcpy(image.data() + Chunk(image, "DAFL").header, "QQQQ", 4);
  EXPECT_EQ(Load(image), "");
  std::memcpy(image.data() + Chunk(image, "PATH").header, "YYYY", 4);
  EXPECT_EQ(Load(image).rfind("YYYY: unknown chunk", 0), 0u);
  // The known chunks after it were still read.
  EXPECT_EQ(g_GameData.rooms.size(), 2u);
  EXPECT_EQ(g_GameData.unknownChunks, std::vector<std::string>({"YYYY"}));
}

TEST_F(Loader, TheDebugFileIsAFormOfItsOwn) {
  const uint8_t good[] = {'F', 'O', 'R', 'M', 28, 0, 0, 0, 'D', 'B', 'G', 'I', 8, 0, 0, 0, 1, 0, 0, 0,
                          9, 9, 9, 9, 'I', 'N', 'S', 'T', 4, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(FormScanDebugChunks(good, sizeof good));
  EXPECT_TRUE(g_GameData.debugInfo.hasDbgi);
  EXPECT_EQ(g_GameData.debugInfo.dbgiCount, 1u);
  EXPECT_TRUE(g_GameData.debugInfo.hasInst);
  EXPECT_FALSE(g_GameData.debugInfo.hasScpt);
  uint8_t bad[sizeof good];
  std::memcpy(bad, good, sizeof good);
  bad[16] = 5;   // five DBGI entries in a chunk with room for one
  EXPECT_FALSE(FormScanDebugChunks(bad, sizeof bad));
  EXPECT_FALSE(FormScanDebugChunks(good, 20));
}

// ---- Start-up over the harness ----

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Startup : public Loader {
 protected:
  void SetUp() override {
    Loader::SetUp();
    char name[] = "/tmp/ggstartupXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    log_ = name;
  }
  void TearDown() override {
    std::remove(log_.c_str());
    Loader::TearDown();
  }
  std::string log_;
};

TEST_F(Startup, EveryLabelIsAnnouncedInOrderUpToTheMainLoop) {
  RunnerHarness h;
  h.Boot("-headless -debugoutput " + log_, TinyImage());
  EXPECT_TRUE(g_RunFlag);
  // The header's game name names the save folder.
  EXPECT_NE(GetSavePrePend().find("/Tiny/"), std::string::npos) << GetSavePrePend();
  EXPECT_EQ(h.RunFrames(3), 3);
  h.EndPass();
  const std::string log = ReadAll(log_);
  const char* labels[] = {"Create Error Form\n", "*     Kiwo Games Runner v1.0(999)[r32908]    *\n",
                          "RunnerLoadGame: ", "KWG Game launching. Game file: ", "Reading File ",
                          "IFF wad found\n", "Get Resolution\n", "Get Header Information\n", "InitMVLFunctions\n",
                          "HighScore..Game..", "Kiwo..Fini\n", "ID_STRG\n", "Create Window\n", "Init Graphics\n",
                          "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n", "Part Create Textures\n",
                          "Debug Init Remote Interface\n", "VM Init\n", "Create Score Form\n", "Create Load Form\n",
                          "Do The Work\n", "LoadGameData()\n", "initialise everything!\n",
                          "Process Chunk: GEN8", "Process Chunk: OBJT", "Process Chunk: AUDO   0\n",
                          "PrepareGame()\n", "Extension_Prepare() ", "Finished PrepareGame() ", "Run_Start\n",
                          "Entering main loop.\n"};
  size_t at = 0;
  for (const char* label : labels) {
    const size_t found = log.find(label, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << label;
    at = found;
  }
  EXPECT_EQ(log.find("Failed to load the game"), std::string::npos);
}

TEST_F(Startup, EveryPassLoadsFromAFreshCopy) {
  // Loading patches reference chains in place: a second pass over patched
  // bytes would find broken chains.
  const std::vector<uint8_t> image = TinyImage();
  RunnerHarness h;
  for (int pass = 0; pass < 2; ++pass) {
    h.Boot("-headless -debugoutput " + log_, image);
    EXPECT_TRUE(g_RunFlag) << pass;
    EXPECT_EQ(g_GameData.fault, "") << pass;
    EXPECT_NE(g_GameImage.bytes, image) << "the pass's copy carries the ids";
    h.EndPass();
  }
  EXPECT_EQ(image, TinyImage());
}

TEST_F(Startup, AGameFileComesWithItsDebugFileAndItsOptionsWinOverTheCommandLine) {
  char dir[] = "/tmp/gggameXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string game = std::string(dir) + "/tiny.dat", debug = std::string(dir) + "/tiny.kwdebug";
  {
    const std::vector<uint8_t> image = TinyImage();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    const uint8_t info[] = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'S', 'C', 'P', 'T', 4, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(debug, std::ios::binary).write(reinterpret_cast<const char*>(info), sizeof info);
  }
  RunnerHarness h;
  h.Boot("-headless -sleepmargin 9 -debugoutput " + log_ + " -game " + game, {});
  EXPECT_TRUE(g_RunFlag);
  EXPECT_TRUE(g_GameData.debugInfo.valid);
  EXPECT_TRUE(g_GameData.debugInfo.hasScpt);
  EXPECT_EQ(g_SleepMargin, 3);   // the image's "@@SleepMargin" is read last
  h.EndPass();
  const std::string log = ReadAll(log_);
  EXPECT_NE(log.find("Loaded File " + game + "("), std::string::npos) << log;
  std::remove(game.c_str());
  std::remove(debug.c_str());
  rmdir(dir);
}

TEST_F(Startup, ABrokenImageEndsStartUpWithTheMessageAndTheFault) {
  std::vector<uint8_t> image = TinyImage();
  SetWord(&image, Word(image, Chunk(image, "OBJT").begin + 4) + 24, 0);
  RunnerHarness h;
  h.Boot("-headless -debugoutput " + log_, image);
  EXPECT_FALSE(g_RunFlag);
  h.EndPass();
  const std::string log = ReadAll(log_);
  EXPECT_NE(log.find("Data image: chunk OBJT: parent cycle through object 0 (obj_base)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to load the game\n"), std::string::npos);
  EXPECT_EQ(log.find("PrepareGame()"), std::string::npos);
}

}  // namespace

namespace {

std::vector<uint8_t> CorpusImage(const char* name) {
  std::ifstream in(std::string(GG_FUZZ_CORPUS_DIR "/loader/") + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The loader's seed with a vector sprite: the record's page entry and data
// are read; data claiming more than the chunk holds fail the load.
TEST_F(Loader, AVectorSpriteRecordIsReadAndItsDataChecked) {
  std::vector<uint8_t> image = CorpusImage("vector_sprite.dat");
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(Load(image), "");
  const CSprite* s = Sprite_Data(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteVector);
  EXPECT_EQ(s->frameCount, 1);
  ASSERT_EQ(s->vectorPageEntryCount, 1);
  EXPECT_NE(s->vectorPageEntries[0], nullptr);
  EXPECT_FALSE(Sprite_Exists(2));
  // The timeline's frame count (word 3 of the data) made huge.
  const uint32_t record = Word(image, Chunk(image, "SPRT").begin + 16);
  SetWord(&image, record + 76 + 12 + 12, 0x10000000);
  EXPECT_EQ(Load(image).rfind("SPRT", 0), 0u) << Load(image);
}

// The graphics families register by the image's format too: a new-format
// image leaves out the legacy-only 3D calls and has the new-format state
// paths, and the next legacy image gets them back.
TEST_F(Startup, TheImageFormatReachesEveryFamilysRegistration) {
  struct Case {
    const char* fixture;
    bool newFormat;
  } cases[] = {{"sprites", true}, {"tiny", false}};
  RunnerHarness h;
  for (const Case& c : cases) {
    h.Boot("-headless", Fixture(c.fixture));
    ASSERT_EQ(g_GameModes.newFormat, c.newFormat) << c.fixture;
    EXPECT_EQ(g_NewFormatMode, c.newFormat) << c.fixture;
    int32_t id = -1;
    EXPECT_EQ(Function_FindId("d3d_start", &id), !c.newFormat) << c.fixture;
    h.EndPass();
  }
}

// Every game gets a save area of its own in the runner's folder of the
// per-user data folder, named by the runner: its name where that is a plain
// folder name, else a digest of it, so that no name a data image gives
// itself reaches another program's data, a runner's folder, the data
// folder itself or the current folder. Without a data folder there is no
// save area at all.
TEST(SaveFolder, EveryGameNameGetsAFolderOfItsOwnInTheRunnersDataFolder) {
  char data[] = "/tmp/ggdataXXXXXX";
  ASSERT_NE(mkdtemp(data), nullptr);
  ScopedEnv env({{"XDG_DATA_HOME", data}});
  const std::string area = std::string(data) + "/kiwo-runner/";
  struct Case {
    std::string game, folder;
  } cases[] = {
      {"Grubble", "Grubble"},
      {"nvim", "nvim"},
      {"applications", "applications"},
      {"Grubble Game 2", "Grubble Game 2"},
      {"", "~da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"..", ""},
      {".", ""},
      {"a/b", ""},
      {"../../.bashrc", ""},
      {".Grubble.runner-writing", ""},
      {".grubble.RUNNER-Writing", ""},
      {"Grubble.", ""},
      {"~da39a3ee5e6b4b0d3255bfef95601890afd80709", ""},
      {std::string(65, 'g'), ""},
      {"Gr\xc3\xbc" "bble", ""},
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    Runner_SetSavePrePend("");
    Runner_SetGameName(c.game);
    const std::string got = GetSavePrePend();
    ASSERT_EQ(got.compare(0, area.size(), area), 0) << got;
    const std::string folder = got.substr(area.size());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.find('/'), folder.size() - 1) << "one folder, right below the runner's";
    if (!c.folder.empty()) {
      EXPECT_EQ(folder, c.folder + "/");
    } else {
      EXPECT_EQ(folder[0], '~') << "a digest for a name that cannot stand as it is";
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), folder), 0) << "each name its own folder";
    seen.push_back(folder);
  }
  // No per-user data folder (or only a relative one): no save area.
  for (const char* home : {"", "relative/home"}) {
    ScopedEnv none({{"XDG_DATA_HOME", nullptr}, {"HOME", home}});
    Runner_SetSavePrePend("");
    Runner_SetGameName("Grubble");
    EXPECT_EQ(GetSavePrePend(), "") << home;
  }
  Runner_SetSavePrePend("");
  Runner_ForgetGameName();
  std::system(("rm -rf " + std::string(data)).c_str());
}

namespace {

// In a child, with a case-folding file system as the data folder: the save
// folders each game name gets, "|"-separated, or "skip: <why>".
std::string FoldedSaveFolders(const std::vector<std::string>& games) {
  char data[] = "/tmp/ggfoldXXXXXX";
  if (!mkdtemp(data)) return "skip: no temporary folder";
  int link[2];
  if (pipe(link) != 0) return "skip: no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(link[0]);
    std::string out;
    // tmpfs folds case when the kernel has its Unicode tables; the data
    // folder then folds every name made in it.
    const std::string probe = std::string(data) + "/Probe", folded = std::string(data) + "/pROBE";
    const auto folds = [&] { return mkdir(probe.c_str(), 0755) == 0 && access(folded.c_str(), F_OK) == 0; };
    bool folding = MountInOwnNamespace("tmpfs", data, "casefold") && folds();
    if (!folding && rmdir(probe.c_str()) == 0)
      folding = std::system(("chattr +F " + std::string(data) + " 2>/dev/null").c_str()) == 0 && folds();
    rmdir(probe.c_str());
    // Where the kernel folds case nowhere itself (no Unicode tables), a
    // file system of the test's own that does, where FUSE may be mounted.
    std::string why;
    if (!folding) folding = (new FoldingFileSystem)->Mount(data, &why) && folds();
    if (!folding) {
      out = "skip: no case-folding file system can be mounted here (tmpfs casefold needs a kernel with "
            "CONFIG_UNICODE; " + why + ")";
    } else {
      ScopedEnv env({{"XDG_DATA_HOME", data}});
      for (const std::string& game : games) {
        Runner_SetSavePrePend("");
        Runner_SetGameName(game);
        out += GetSavePrePend().substr(std::string(data).size()) + "|";
      }
    }
    if (write(link[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(link[1]);
  std::string out;
  char chunk[512];
  for (ssize_t n; (n = read(link[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
  close(link[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::system(("rm -rf " + std::string(data)).c_str());
  return out;
}

}  // namespace

// Two games whose names differ in case alone never share a save folder,
// even where the data folder folds case: the first keeps its folder, the
// other gets its own under its digest, and keeps it on the next start.
TEST(SaveFolder, NamesThatAFileSystemFoldsTogetherGetFoldersOfTheirOwn) {
  const std::string got = FoldedSaveFolders({"Game", "game", "GAME", "game", "Game"});
  if (got.compare(0, 5, "skip:") == 0) GTEST_SKIP() << got;
  std::vector<std::string> folders;
  std::stringstream in(got);
  for (std::string f; std::getline(in, f, '|');) folders.push_back(f);
  ASSERT_EQ(folders.size(), 5u) << got;
  EXPECT_EQ(folders[0], "/kiwo-runner/Game/");
  EXPECT_NE(folders[1], folders[0]);
  EXPECT_EQ(folders[1].compare(0, 14, "/kiwo-runner/~"), 0) << folders[1];
  EXPECT_NE(folders[2], folders[0]);
  EXPECT_NE(folders[2], folders[1]);
  EXPECT_EQ(folders[3], folders[1]) << "a game keeps the folder it was given";
  EXPECT_EQ(folders[4], folders[0]);
  Runner_SetSavePrePend("");
  Runner_ForgetGameName();
}
