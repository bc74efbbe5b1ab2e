#include <cstdio>

#include "audio/audio_system.h"
#include "builtins/builtins.h"
#include "builtins/builtins_buffer.h"
#include "builtins/builtins_file.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "external/builtins_external.h"
#include "net/network.h"
#include "object/function_registry.h"
#include "store/store_client.h"

WorldRegistrars g_WorldRegistrars;
BuiltinWorldHooks g_BuiltinWorldHooks;

namespace {

void RegisterFileFunctions() {
  InitFileFunctions();
  int32_t count = 0;
  const BuiltinSpec* table = File_BuiltinTable(&count);
  Function_RegisterTable(table, size_t(count), false);
}

void RegisterBufferFunctions() {
  int32_t count = 0;
  const BuiltinSpec* table = Buffer_BuiltinTable(&count);
  Function_RegisterTable(table, size_t(count), false);
}

// One slot of the start-up order: the label written to the debug log (which
// shows how far registration came), then the library's registrar or the
// world's. Families not built yet keep their labels.
struct FamilySlot {
  const char* label;
  void (*registrar)();
  void (*WorldRegistrars::*world)();
};

// The whole order of the built-in families. A family's position fixes the
// ids of its built-ins and of every one after it: new families take the
// slot of their label, and a family's table is only ever appended to.
constexpr FamilySlot kFamilies[] = {
    // The high-score table's built-ins are interaction ones; its file is read
    // once the header has named the save area (the runner's start-up).
    {"HighScore..", nullptr, nullptr},
    {"Game..", nullptr, &WorldRegistrars::gameMotion},
    {nullptr, nullptr, &WorldRegistrars::game},
    {"Math..", InitMathFunctions, nullptr},
    {"Graphic..", InitGraphicFunctions, nullptr},
    {nullptr, nullptr, &WorldRegistrars::graphicWindow},
    {nullptr, nullptr, &WorldRegistrars::graphicSkeleton},
    {nullptr, nullptr, &WorldRegistrars::graphicTiles},
    {"Action..", InitActionFunctions, nullptr},
    {nullptr, nullptr, &WorldRegistrars::action},
    {"File..", RegisterFileFunctions, nullptr},
    {"Resource..", InitResourceFunctions, nullptr},
    {"Interaction..", InitInteractionFunctions, nullptr},
    {"3D..", InitGraphicsFunctions, nullptr},
    {"Particle..", InitParticleFunctions, nullptr},
    {"Misc..", InitMiscFunctions, nullptr},
    {nullptr, nullptr, &WorldRegistrars::miscWorld},
    {nullptr, External_RegisterBuiltins, nullptr},
    {nullptr, nullptr, &WorldRegistrars::miscWindow},
    {"DS..", InitDSFunctions, nullptr},
    {"Sound..", InitSoundFunctions, nullptr},
    {"Physics..", nullptr, &WorldRegistrars::physics},
    {"Gamepad..", InitGamepadFunctions, nullptr},
    {"Buffers..", RegisterBufferFunctions, nullptr},
    {nullptr, InitVertexFunctions, nullptr},
    {nullptr, Camera_RegisterBuiltins, nullptr},  // the camera family; so far its view built-ins
    {"Networking..", Registrar_Network, nullptr},
    {"Shaders..", Registrar_Shaders, nullptr},
    {nullptr, InitVertexFormatFunctions, nullptr},
    {nullptr, InitSteamFunctions, nullptr},
    {nullptr, InitPushFunctions, nullptr},
    {"Kiwo..", nullptr, &WorldRegistrars::kiwo},
    {nullptr, InitWin8Functions, nullptr},
    {nullptr, nullptr, &WorldRegistrars::layer},
};

}  // namespace

const char* Builtins_MissingWorldRegistrar() {
  const WorldRegistrars& w = g_WorldRegistrars;
  if (!w.gameMotion) return "gameMotion";
  if (!w.game) return "game";
  if (!w.resourceWorld) return "resourceWorld";
  if (!w.miscWorld) return "miscWorld";
  if (!w.layer) return "layer";
  if (!w.graphicWindow) return "graphicWindow";
  if (!w.graphicSkeleton) return "graphicSkeleton";
  if (!w.graphicTiles) return "graphicTiles";
  if (!w.miscWindow) return "miscWindow";
  if (!w.kiwo) return "kiwo";
  if (!w.physics) return "physics";
  if (!w.action) return "action";
  return nullptr;
}

void InitMVLFunctions() {
  for (const FamilySlot& f : kFamilies) {
    if (f.label) dbg_csol->Output("%s", f.label);
    void (*registrar)() = f.world ? g_WorldRegistrars.*f.world : f.registrar;
    if (registrar) registrar();
  }
  dbg_csol->Output("Fini\n");
}

void Builtin_ReportArgumentCount(const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name ? name : "");
  ShowErrorMessage(text, false);
}

void Builtin_ReturnReals(RValue* result, const double* values, int count) {
  RValue_Release(result);
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  // The last slot first, so the row is sized once.
  for (int i = count - 1; i >= 0; --i) {
    const RValue v = RValue_Real(values[i]);
    Array_SetValue(result, &v, i);
  }
}
