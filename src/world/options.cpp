/*
 * Keeps the game-wide option record and the display orientation as globals, and fills them from an
 * INI file. Options_Reset rebuilds g_Options from a default-constructed record, carries a fixed
 * set of fields across, and turns error display back on. ReadOptionsIni applies the Windows
 * section first, then the DEFAULT section's orientation, Debug and Trace keys, writing into
 * g_Runner and the other globals.
 */
#include "world/options.h"

#include "core/error.h"
#include "core/timer.h"
#include "ds/ini_file.h"
#include "world/runner_globals.h"

#include <cstdlib>
#include <cstring>

GameOptions g_Options;
DisplayOrientation g_DisplayOrientation;

void Options_Reset() {
  GameOptions fresh;
  // Some options keep their values across the reset.
  fresh.newerAudio = g_Options.newerAudio;
  fresh.flag0x800000 = g_Options.flag0x800000;
  fresh.touchFlags[0] = g_Options.touchFlags[0];
  fresh.touchFlags[1] = g_Options.touchFlags[1];
  fresh.spatialIndex = g_Options.spatialIndex;
  fresh.spatialIndexCompat = g_Options.spatialIndexCompat;
  fresh.versionMajor = g_Options.versionMajor;
  fresh.versionMinor = g_Options.versionMinor;
  fresh.drawColour = g_Options.drawColour;
  // The record is replaced in one assignment, so every field not copied above goes back to its
  // default.
  g_Options = fresh;
  // "-noerrors" lasts only until here: loading the game shows errors again.
  g_Runner.errorsShown = true;
  g_ErrorState.showErrors = true;
}

void IniFile_ReadWindowsOptions(const IniFile* ini) {
  if (!ini) return;
  if (ini->FindKey("Windows", "CreateTexturesOnDemand")) {
    g_CreateTexturesOnDemand = ini->GetInt("Windows", "CreateTexturesOnDemand", 0) != 0;
  }
  if (ini->FindKey("Windows", "VertexBufferMethod") && !g_Runner.vertexBufferGiven) {
    // Runs only when the key exists and vertexBufferGiven is clear, so a value already set that
    // way wins over the file. Value 2 sets only vertexBufferNone and leaves vertexBufferSingle as
    // it was; values outside 0 to 2 change nothing.
    switch (ini->GetInt("Windows", "VertexBufferMethod", 0)) {
      case 0: g_Runner.vertexBufferSingle = true; g_Runner.vertexBufferNone = false; break;
      case 1: g_Runner.vertexBufferSingle = false; g_Runner.vertexBufferNone = false; break;
      case 2: g_Runner.vertexBufferNone = true; break;
      default: break;
    }
  }
  // Read only while alternateSync is false, so the file can turn it on but never off.
  if (ini->FindKey("Windows", "AlternateSyncMethod") && !g_Runner.alternateSync) {
    g_Runner.alternateSync = ini->GetInt("Windows", "AlternateSyncMethod", 0) != 0;
  }
  if (ini->FindKey("Windows", "SleepMargin") && !g_Runner.sleepMarginGiven) {
    int margin = ini->GetInt("Windows", "SleepMargin", 0);
    // Negative margins clamp to 0: -5 gives 0, while 12 stays 12.
    g_SleepMargin = margin < 0 ? 0 : margin;
  }
}

namespace {

// "True" is 1, "False" 0, anything else its decimal value.
bool ReadBoolKey(const IniFile* ini, const char* key, bool* out) {
  const IniKey* k = ini->FindKey("DEFAULT", key);
  if (!k) return false;
  // The match is exact and case-sensitive, so "true" falls through to atoi and reads as false.
  if (k->value == "True") *out = true;
  else if (k->value == "False") *out = false;
  else *out = std::atoi(k->value.c_str()) != 0;
  return true;
}

}  // namespace

void ReadOptionsIni(const IniFile* ini) {
  if (!ini) return;
  IniFile_ReadWindowsOptions(ini);
  if (ini->FindSection("DEFAULT")) {
    DisplayOrientation o = g_DisplayOrientation;
    // Changes go to a copy that is stored only when at least one key exists. Using |= rather than
    // || makes every key be read, not just the keys up to the first one found.
    bool any = ReadBoolKey(ini, "OrientLandscape", &o.landscape);
    any |= ReadBoolKey(ini, "OrientLandscapeFlipped", &o.landscapeFlipped);
    any |= ReadBoolKey(ini, "OrientPortrait", &o.portrait);
    any |= ReadBoolKey(ini, "OrientPortraitFlipped", &o.portraitFlipped);
    if (any) g_DisplayOrientation = o;
  }
  if (ini->FindKey("DEFAULT", "Debug")) {
    g_Runner.debugMode = ini->GetInt("DEFAULT", "Debug", 0) != 0;
    // Turning Debug on also sets debugFlags and makes physics asserts non-fatal; turning it off
    // clears only debugMode.
    if (g_Runner.debugMode) {
      g_Runner.debugFlags = 2;
      g_Runner.physicsAssertsNonFatal = true;
    }
  }
  if (ini->FindKey("DEFAULT", "Trace")) g_Runner.trace = ini->GetInt("DEFAULT", "Trace", 0) != 0;
}
