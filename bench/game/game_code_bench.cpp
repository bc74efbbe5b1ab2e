// Cost of the game code conventions as the written scripts use them: a script
// call with its frame and two bridge calls, a truth test and an epsilon
// comparison, and building a text.
#include <benchmark/benchmark.h>

#include "core/console.h"
#include "game/code_conventions.h"
#include "object/game_descriptor.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "object/builtin_variable.h"
#include "object/compiled_binding.h"
#include "object/function_registry.h"
#include "object/variable_access.h"
#include "object/world_iface.h"

using namespace game;

namespace {

void F_Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// The real descriptor bound with do-nothing audio built-ins, one player.
struct Bound {
  CInstance* player;
  Bound() {
    g_ConsoleSettings.headless = true;
    SimpleWorld()->Reset();
    SimpleWorld()->AddObject({obj::o_player, -1, -1, -1, 0.0f, OBJECT_DEF_VISIBLE, "o_player"});
    SimpleWorld()->SetRoom(true);
    BuiltinVariables_Init();
    Function_Free();
    Function_Add("audio_stop_sound", F_Nothing, 1, false);
    Function_Add("audio_play_sound", F_Nothing, 3, false);
    CompiledGameDescriptor d{};
    CompiledGame_FillDescriptor(&d);
    g_ErrorState.exitGamePending = true;  // the other names are reported, not fatal
    Code_BindDescriptor(&d);
    player = new CInstance(0, 0, 100001, obj::o_player, true);
    SimpleWorld()->AddToRoom(player);
  }
};

Bound& TheGame() {
  static Bound b;
  return b;
}

void BM_SoundPsCall(benchmark::State& state) {
  CInstance* self = TheGame().player;
  static RValue kSound = Const(snd::snd_stomp), kZero = Const(0);
  Value r(0.0);
  for (auto _ : state) {
    CallScript(mvl_Script_sound_ps, self, self, r, {&kSound, &kZero, &kZero});
    benchmark::DoNotOptimize(r.v.val);
  }
}
BENCHMARK(BM_SoundPsCall);

void BM_TruthAndEqual(benchmark::State& state) {
  RValue v = RValue_Real(1 + 5e-11);
  for (auto _ : state) {
    bool both = Truth(&v) && Equal(&v, 1);
    benchmark::DoNotOptimize(both);
  }
}
BENCHMARK(BM_TruthAndEqual);

void BM_TextOfThreePieces(benchmark::State& state) {
  Value word, out;
  AssignString(word, "stomp");
  for (auto _ : state) {
    TextBuilder().Add("a ").Add(word).Add(" ").MoveTo(out);
    benchmark::DoNotOptimize(out.v.pRefString);
  }
}
BENCHMARK(BM_TextOfThreePieces);

}  // namespace
