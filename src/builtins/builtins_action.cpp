// The action library: first the built-ins that compiled code calls in every
// kind of object (the conditional actions and the inherited action, which
// never look at the relative flag), then the relative mode and the game-wide
// score, lives and health with their questions.
#include "builtins/builtins.h"
#include "builtins/highscore.h"
#include "core/value_convert.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"

void (*g_pPerformInheritedEvent)(CInstance* self, CInstance* other) = nullptr;

// The caller tests the truth of the copy; nothing is converted.
void F_ActionIf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_Copy(result, &args[0]); }

void F_ActionIfVariable(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t order = Value_Compare(&args[0], &args[1], g_CompareEpsilon);
  bool holds;
  switch (KWGetInt32(args, 2)) {
    case 1: holds = order == -1; break;
    case 2: holds = order == 1; break;
    case 3: holds = order != 1; break;
    case 4: holds = order != -1; break;
    default: holds = order == 0; break;
  }
  RValue_SetReal(result, holds ? 1.0 : 0.0);
}

void F_ActionInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
  if (g_pPerformInheritedEvent) g_pPerformInheritedEvent(self, other);
}

namespace {

bool Relative() { return g_RunnerVars.argumentRelative != 0; }

// operation 1: current < value, 2: current > value, anything else: equal.
double Compare(double current, double value, int32_t operation) {
  const bool holds = operation == 1 ? current < value : operation == 2 ? current > value : current == value;
  return holds ? 1.0 : 0.0;
}

void F_ActionSetRelative(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_RunnerVars.argumentRelative = KWGetBool(args, 0) ? 1 : 0;
}

void F_ActionSetScore(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t value = KWGetInt32(args, 0);
  g_RunnerVars.score = Relative() ? g_RunnerVars.score + value : value;
}
void F_ActionIfScore(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Compare(g_RunnerVars.score, KWGetReal(args, 0), KWGetInt32(args, 1)));
}
void F_ActionHighscoreClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) { HighScore_Clear(); }

void F_ActionSetLife(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t value = KWGetInt32(args, 0);
  Runner_SetLives(Relative() ? g_RunnerVars.lives + value : value);
}
void F_ActionIfLife(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Compare(g_RunnerVars.lives, KWGetInt32(args, 0), KWGetInt32(args, 1)));
}

void F_ActionSetHealth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const double value = KWGetReal(args, 0);
  Runner_SetHealth(Relative() ? g_RunnerVars.health + value : value);
}
void F_ActionIfHealth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Compare(g_RunnerVars.health, KWGetReal(args, 0), KWGetInt32(args, 1)));
}

}  // namespace

void InitActionFunctions() {
  static const BuiltinSpec kAction[] = {
      {"action_if", F_ActionIf, 1, 1},
      {"action_if_variable", F_ActionIfVariable, 3, 1},
      {"action_inherited", F_ActionInherited, 0, 1},
      // The mode and the score, lives and health setters and tests; the
      // rest of the library, whose cores are the world's, follows from the
      // world's registrar.
      {"action_set_relative", F_ActionSetRelative, 1, 1},
      {"action_set_score", F_ActionSetScore, 1, 1},
      {"action_if_score", F_ActionIfScore, 2, 1},
      {"action_highscore_clear", F_ActionHighscoreClear, 0, 1},
      {"action_set_life", F_ActionSetLife, 1, 1},
      {"action_if_life", F_ActionIfLife, 2, 1},
      {"action_set_health", F_ActionSetHealth, 1, 1},
      {"action_if_health", F_ActionIfHealth, 2, 1},
  };
  Function_RegisterTable(kAction);
}
