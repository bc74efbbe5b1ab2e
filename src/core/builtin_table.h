// The one form of a built-in function: its handler's signature, the macro
// that defines a handler, and the table entry a family registers it with.
//
// A family keeps its built-ins in one table, in registration order, and
// registers it with one call to Function_RegisterTable (object/
// function_registry.h):
//
//   GG_BUILTIN(F_WidgetCount) { RValue_SetReal(result, Widget_Count()); }
//
//   void Game_RegisterWidgetFunctions() {
//     static const BuiltinSpec kWidget[] = {
//         {"widget_count", F_WidgetCount, 0, 1},
//         {"widget_find", F_WidgetFind, BUILTIN_ANY_ARGC, 1},
//         {"widget_depth", F_WidgetDepth, 1, 1, BUILTIN_LEGACY_ONLY},
//     };
//     Function_RegisterTable(kWidget, g_ObjectModes.newFormat);
//   }
//
// A built-in's id is its position in the whole registration, so a family's
// table is only ever appended to, and the family's registrar is called from
// its fixed place in the start-up order (builtins/builtins_mvl.cpp).
// tests/data/builtins.golden lists every id; regenerate it on purpose only.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

using BuiltinHandler = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Defines a handler; result, self, other, argc and args are in scope.
#define GG_BUILTIN(fn)                                                                                      \
  void fn([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
          [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

constexpr int32_t BUILTIN_ANY_ARGC = -1;

// Some built-ins exist only for legacy images or only for new-format ones;
// a family with such entries registers its table with the image's format.
enum BuiltinFormat : uint8_t { BUILTIN_ANY_FORMAT, BUILTIN_LEGACY_ONLY, BUILTIN_NEW_FORMAT_ONLY };

struct BuiltinSpec {
  const char* name;
  BuiltinHandler handler;
  int32_t argc;  // BUILTIN_ANY_ARGC: any count
  uint8_t flag;
  BuiltinFormat format = BUILTIN_ANY_FORMAT;
};
