/*
 * Builds the game's content plus a test room named rm_test into an image, boots it on the runner
 * harness, and lets tests drive steps and keys and read instances. Start appends the test room to
 * the content text, reads and builds it with the test room first in the room order, then calls
 * Boot. The image constructors skip the build and go straight to Boot. Boot changes process-wide
 * state (the working folder, the executable path, on-demand textures), and the destructor undoes
 * it. Instance queries read the global Run_Room, and the variable helpers work on whatever
 * instance or global object they are given.
 */
#include "game/game_room.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/compiled_game.h"
#include "image_builder/content_text.h"
#include "gfx/texture_native.h"
#include "image_builder/image_writer.h"
#include "object/variable_access.h"
#include "os/paths.h"
#include "os/window.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which Start
// asserts against.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every line indented, so that each belongs to the block above it.
std::string Indented(const std::string& lines) {
  std::istringstream in(lines);
  std::string line, out;
  while (std::getline(in, line)) out += "  " + line + "\n";
  return out;
}

// Walks up the parent chain from object and is true once it meets ancestor. It stops at a negative
// index, a missing definition, or after 64 steps, so a parent cycle ends as false. For example,
// o_solid with parent o_solidtop is found at depth 1.
bool IsOrDescends(int32_t object, int32_t ancestor) {
  for (int32_t depth = 0; object >= 0 && depth < 64; ++depth) {
    if (object == ancestor) return true;
    const CObjectDef* def = ObjectByIndex(object);
    object = def ? def->parent : -1;
  }
  return false;
}

}  // namespace

GameRoom::GameRoom(const std::string& instances) { Start(instances, Options{}); }

GameRoom::GameRoom(const std::string& instances, const Options& options) { Start(instances, options); }

GameRoom::GameRoom(const std::vector<uint8_t>& image, int32_t testRoom) : image_(image), testRoom_(testRoom) {
  Boot();
  // ASSERT_* needs a function it can return from. The lambda gives it one, so a failed check skips
  // the rest and leaves started_ false.
  [this] {
    ASSERT_NE(Run_Room, nullptr) << "the test room was not entered";
    ASSERT_EQ(Run_RoomIndex, testRoom_);
    started_ = true;
  }();
}

GameRoom::GameRoom(const std::vector<uint8_t>& image, RunnerHarness::Windowing windowing)
    : harness(windowing), image_(image) {
  Boot();
  // Only an EXPECT here: without a first room, started_ stays false and the test goes on.
  started_ = Run_Room != nullptr;
  EXPECT_TRUE(started_) << "the first room was not entered";
}

// If Boot failed before saving the folder, workingFolder_ is empty and no chdir is tried.
GameRoom::~GameRoom() {
  g_CreateTexturesOnDemand = false;
  os::SetExecutablePath("");
  if (!workingFolder_.empty() && chdir(workingFolder_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << workingFolder_;
}

void GameRoom::Start(const std::string& instances, const Options& options) {
  std::string text = ReadText(GG_GAME_CONTENT_FILE);
  ASSERT_FALSE(text.empty()) << "cannot read " << GG_GAME_CONTENT_FILE;
  // The newlines keep extraContent on lines of its own between the game's content and the test
  // room.
  text += "\n" + options.extraContent + "\n";
  text += "room rm_test\n";
  text += "  size " + std::to_string(options.width) + " " + std::to_string(options.height) + "\n";
  text += "  speed " + std::to_string(options.speed) + "\n";
  // The room lines and instances are indented so the reader puts them under "room rm_test".
  text += Indented(options.roomLines) + Indented(instances);

  content::Game game;
  std::string fault;
  const std::string file = GG_GAME_CONTENT_FILE;
  // The game's content includes what the build makes (its sounds and its
  // art) from the build tree.
  const std::vector<std::string> includeDirs = {GG_CONTENT_BUILD_DIR, GG_ART_DIR};
  ASSERT_TRUE(Content_ReadText(text, file.substr(0, file.rfind('/')), &game, &fault, includeDirs)) << fault;
  // The test room runs first; the game's own rooms follow in their order.
  for (size_t i = 0; i < game.rooms.size(); ++i)
    if (game.rooms[i].present && game.rooms[i].name == "rm_test") testRoom_ = int32_t(i);
  // testRoom_ stays -1 when no present room has that name. When several do, the last one wins.
  ASSERT_GE(testRoom_, 0);
  // adjust sees the content after the test room is found but before the room order is set and the
  // image is built.
  if (options.adjust) options.adjust(game);
  game.header.roomOrderGiven = true;
  // The test room comes first, then every other room by index. With rooms 0 to 2 and rm_test at 3,
  // the order is {3, 0, 1, 2}.
  game.header.roomOrder = {testRoom_};
  for (int32_t i = 0; i < int32_t(game.rooms.size()); ++i)
    if (i != testRoom_) game.header.roomOrder.push_back(i);
  ASSERT_TRUE(ImageBuilder_Build(game, &image_, &fault)) << fault;
  Boot();
  ASSERT_NE(Run_Room, nullptr) << "the test room was not entered";
  ASSERT_EQ(Run_RoomIndex, testRoom_);
  started_ = true;
}

void GameRoom::Boot() {
  ASSERT_FALSE(image_.empty()) << "no image to boot";
  harness.BindDescriptor(CompiledGame_FillDescriptor);
  // The game's pages are made when first drawn, as a game asks with
  // "CreateTexturesOnDemand": a small room draws few of the sixty-odd pages,
  // and decoding them all was most of a test's start.
  g_CreateTexturesOnDemand = true;
  // The game runs as the program does: from its own folder, the build
  // folder, with its streamed music beside it.
  char* cwd = getcwd(nullptr, 0);
  // getcwd with a null buffer allocates the string, so it is freed here. "." stands in when it
  // fails.
  workingFolder_ = cwd ? cwd : ".";
  std::free(cwd);
  // If this fails, the harness is never booted, but workingFolder_ is already set so the
  // destructor still returns to it.
  ASSERT_EQ(chdir(GG_PROGRAM_FOLDER), 0);
  os::SetExecutablePath(GG_PROGRAM_FOLDER "/grubble");
  harness.Boot("", image_);
}

int GameRoom::Step(int n) { return harness.RunFrames(n); }

void GameRoom::Hold(int32_t key) { harness.Post(os::WM_KEYDOWN, uint64_t(key)); }

void GameRoom::Release(int32_t key) { harness.Post(os::WM_KEYUP, uint64_t(key)); }

// The key is down for exactly one step. The key-up is posted after that step and takes effect on
// the next Step.
void GameRoom::Press(int32_t key) {
  Hold(key);
  Step(1);
  Release(key);
}

namespace {

// The instance must be live and either exactly of the object or, with withChildren, of a
// descendant.
bool Matches(const CInstance* i, int32_t object, bool withChildren) {
  return Instance_IsLive(i) && (i->object_index == object || (withChildren && IsOrDescends(i->object_index, object)));
}

}  // namespace

// Only the active list is walked, so deactivated instances are never returned.
std::vector<CInstance*> GameRoom::All(int32_t object, bool withChildren) const {
  std::vector<CInstance*> found;
  if (!Run_Room) return found;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (Matches(i, object, withChildren)) found.push_back(i);
  return found;
}

// Asked after every step of a play-through: the object's own list is read
// instead of the room's.
int32_t GameRoom::Count(int32_t object, bool withChildren) const {
  // The fast path counts live entries of the object definition's own instance list. It is used
  // only without children and with a room; otherwise All is used.
  const CObjectDef* def = Run_Room && !withChildren ? ObjectByIndex(object) : nullptr;
  if (!def) return int32_t(All(object, withChildren).size());
  int32_t n = 0;
  for (const CInstance* i : def->instances) n += Instance_IsLive(i) ? 1 : 0;
  return n;
}

CInstance* GameRoom::First(int32_t object, bool withChildren) const {
  if (!Run_Room) return nullptr;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (Matches(i, object, withChildren)) return i;
  return nullptr;
}

// Looks through both the active and the deactivated lists. Instance_IsLive is called only on a
// pointer found there, so a freed one is only compared.
bool GameRoom::Live(const CInstance* instance) {
  if (!Run_Room || !instance) return false;
  for (const InstanceList* list : {&Run_Room->active, &Run_Room->deactivated})
    for (const CInstance* i = list->head; i; i = i->next)
      if (i == instance) return Instance_IsLive(i);
  return false;
}

RValue* GameRoom::Slot(KWObjectBase* instance, int32_t slot) { return instance->SlotAt(slot); }

// Reals and bools come from val, and both integer kinds are widened to double. Every other kind
// gives NaN.
double GameRoom::Var(KWObjectBase* instance, int32_t slot) {
  const RValue* v = Slot(instance, slot);
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return v->val;
    case VALUE_INT32:
      return double(v->v32);
    case VALUE_INT64:
      return double(v->v64);
    default:
      return std::nan("");
  }
}

// Any value the slot owns is released before it is overwritten with a real.
void GameRoom::SetVar(KWObjectBase* instance, int32_t slot, double value) {
  RValue* v = Slot(instance, slot);
  if (RValue_NeedsRelease(v)) RValue_Free(v);
  RValue_SetReal(v, value);
}

double GameRoom::Global(int32_t slot) { return Var(g_GlobalObject, slot); }

void GameRoom::SetGlobal(int32_t slot, double value) { SetVar(g_GlobalObject, slot, value); }

int32_t GameRoom::RoomIndex() { return Run_RoomIndex; }
