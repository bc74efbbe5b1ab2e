/*
 * Provides a fixture that runs the compiled game's code over a small world object model. SetUp
 * resets error state and the world, adds three objects, re-creates the function registry with only
 * the recording audio built-ins, and binds the compiled descriptor against it. Those built-ins,
 * and the instance-creation fast path, write into the global g_GameTrace, which is reset for each
 * test and read by tests afterwards. Spawn adds instances that TearDown removes and deletes before
 * freeing the bound code and global object. RunScript calls a compiled script entry directly and
 * leaves its value in result.
 */
#include "tests/game/game_code_fixture.h"

#include <algorithm>

#include "core/console.h"
#include "core/error.h"
#include "core/value_convert.h"
#include "object/game_descriptor.h"
#include "game/game_ids.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/compiled_binding.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/world_iface.h"

// Shared by the recording built-ins and the tests. SetUp replaces it with a fresh value before
// each test.
GameCodeTrace g_GameTrace;

// Counts voices of the sound, so Playing is true while at least one remains.
int32_t GameCodeTrace::Voices(int32_t sound) const {
  return int32_t(std::count_if(voices.begin(), voices.end(), [&](const TestVoice& v) { return v.sound == sound; }));
}

bool GameCodeTrace::Paused(int32_t sound) const {
  return std::any_of(voices.begin(), voices.end(), [&](const TestVoice& v) { return v.sound == sound && v.paused; });
}

namespace {

// ---- the recording mixer: sounds are asset indices, voices count from 1 ----

int32_t SoundArg(RValue* args) { return KWGetInt32(args, 0); }

// Appends a line such as "audio_play_sound 12" to calls, in call order.
void Record(const char* name, int32_t sound) {
  g_GameTrace.calls.push_back(std::string(name) + " " + std::to_string(sound));
}

// Removes every voice of the sound, not just the newest one.
void F_AudioStopSound(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t s = SoundArg(args);
  Record("audio_stop_sound", s);
  auto& v = g_GameTrace.voices;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const TestVoice& t) { return t.sound == s; }), v.end());
}

// Reads only argument 0, even though the function is registered with three. It returns the new
// voice's id (1, 2, and so on) as a real.
void F_AudioPlaySound(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t s = SoundArg(args);
  Record("audio_play_sound", s);
  g_GameTrace.Start(s);
  RValue_SetReal(result, g_GameTrace.voices.back().id);
}

void F_AudioIsPlaying(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, g_GameTrace.Playing(SoundArg(args)) ? 1 : 0);
}

void F_AudioIsPaused(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, g_GameTrace.Paused(SoundArg(args)) ? 1 : 0);
}

// Applies to every voice of the sound and does nothing when there are none.
void SetPaused(int32_t sound, bool paused) {
  for (TestVoice& v : g_GameTrace.voices)
    if (v.sound == sound) v.paused = paused;
}

void F_AudioPauseSound(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  Record("audio_pause_sound", SoundArg(args));
  SetPaused(SoundArg(args), true);
}

void F_AudioResumeSound(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  Record("audio_resume_sound", SoundArg(args));
  SetPaused(SoundArg(args), false);
}

// Makes no instance. It records the request and returns 200000 plus the list's length, so ids run
// 200001, 200002 and onward within a test.
int32_t TestInstanceCreate(float x, float y, int32_t object) {
  g_GameTrace.created.push_back({x, y, object});
  return 200000 + int32_t(g_GameTrace.created.size());
}

// Discards room-change requests so a script cannot leave the current room.
void NoRoomChange(int32_t) {}

}  // namespace

void GameCodeTest::RegisterBuiltins() {
  Function_Add("audio_stop_sound", F_AudioStopSound, 1, false);
  Function_Add("audio_play_sound", F_AudioPlaySound, 3, false);
  Function_Add("audio_is_playing", F_AudioIsPlaying, 1, false);
  Function_Add("audio_is_paused", F_AudioIsPaused, 1, false);
  Function_Add("audio_pause_sound", F_AudioPauseSound, 1, false);
  Function_Add("audio_resume_sound", F_AudioResumeSound, 1, false);
}

// The error hooks are set before anything can report an error.
void GameCodeTest::SetUp() {
  g_ConsoleSettings.headless = true;
  ErrorState_Reset();
  g_ErrorState.exitGamePending = true;  // KWError returns instead of ending the process
  g_ErrorHooks.setNewRoom = NoRoomChange;

  // The world is reset and installed as the instance world before the objects are added and the
  // room is set up.
  SimpleWorld()->Reset();
  g_InstanceWorld = SimpleWorld();
  SimpleWorld()->AddObject({game::obj::o_player, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_player"});
  SimpleWorld()->AddObject({game::obj::o_hud, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_hud"});
  SimpleWorld()->AddObject({game::obj::o_mushroom, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_mushroom"});
  SimpleWorld()->SetRoom(true);

  BuiltinVariables_Init();
  // The registry is emptied and only the mixer is added, so the game's audio references bind to
  // the recording functions.
  Function_Free();
  RegisterBuiltins();
  Bind();
  TakeError();  // the built-ins no family registers yet, named at binding

  // The trace and fast paths are reset before the instanceCreate hook is installed; reversing the
  // order would wipe the hook.
  g_GameTrace = GameCodeTrace{};
  g_FastPaths = FastPaths{};
  g_FastPaths.instanceCreate = TestInstanceCreate;
  RValue_SetUndefined(&result);
  nextId = 100001;
}

void GameCodeTest::Bind() {
  CompiledGameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  // The loader names every slot for the global object and for instances
  // alike: the game's variables form one name space.
  Variable_Init(d.global_variable_count, d.instance_variable_count);
  // Each slot p is registered under the same name and index in both scopes.
  for (int32_t p = 0; p < d.instance_variable_count; ++p) {
    Variable_Register(d.variable_refs[p]->name, VARIABLE_SCOPE_SELF, p);
    Variable_Register(d.variable_refs[p]->name, VARIABLE_SCOPE_GLOBAL, p);
  }
  GlobalObject_Free();
  // The binder's count of function references left without a built-in.
  unresolvedFunctions = Code_BindDescriptor(&d);
}

void GameCodeTest::TearDown() {
  // Each instance is removed from the room before it is deleted.
  for (CInstance* i : spawned) {
    SimpleWorld()->RemoveFromRoom(i);
    delete i;
  }
  spawned.clear();
  InstanceIdMap_Clear();
  RValue_Release(&result);
  GlobalObject_Free();
  Code_Free();
  Code_SetFrameChain(nullptr);
  g_FastPaths = FastPaths{};
  ErrorState_Reset();
  EXPECT_EQ(g_CompiledFrameChain, nullptr) << "every frame pushed was popped";
}

CInstance* GameCodeTest::Spawn(int32_t objectIndex, float x, float y) {
  auto* i = new CInstance(x, y, nextId++, objectIndex, true);
  SimpleWorld()->AddToRoom(i);
  spawned.push_back(i);
  return i;
}

// Resetting clears exitGamePending, so it is set again, as in SetUp, to keep later errors
// returning.
std::string GameCodeTest::TakeError() {
  std::string text = g_ErrorState.errorOccurred ? ErrorState_LastError() : "";
  ErrorState_Reset();
  g_ErrorState.exitGamePending = true;
  return text;
}

// The arguments are owned by this call. Their addresses are passed to the script, which receives
// self as both self and other, and they are released after it returns.
void GameCodeTest::RunScript(int32_t codeId, CInstance* self, std::vector<RValue> args) {
  std::vector<RValue*> argv;
  for (RValue& a : args) argv.push_back(&a);
  CompiledScriptFunction fn = CompiledFunction_AsScript(g_CompiledFunctionTable[codeId]);
  ASSERT_NE(fn, nullptr) << g_CompiledFunctionTable[codeId].name << " is written";
  fn(self, self, &result, int32_t(argv.size()), argv.data());
  for (RValue& a : args) RValue_Release(&a);
}
