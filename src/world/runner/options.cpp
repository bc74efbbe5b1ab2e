/*
 * Holds the global game options, the display orientation and the language tables, and fills them
 * from the game data and the options ini. Options_Reset returns g_Options to its defaults but
 * keeps a few fields that LoadOptions may not set again. ReadOptionsIni applies the "Windows" and
 * "DEFAULT" sections, and each key has an effect only when present. LoadOptions maps the options
 * chunk's flag bits and constants into g_Options; some of those constants set timing or draw state
 * instead of being listed. Language_Load replaces the language tables wholesale.
 */
#include "world/runner/options.h"

#include "assets/image_records.h"
#include "core/error.h"
#include "core/timer.h"
#include "files/ini_file.h"
#include "gfx/debug_overlay.h"
#include "world/runner/runner_globals.h"

#include <cstdlib>
#include <cstring>

GameOptions g_Options;
DisplayOrientation g_DisplayOrientation;
LanguageTables g_Languages;

void Options_Reset() {
  // A default-constructed GameOptions supplies every value that is not copied below.
  GameOptions fresh;
  // Some options keep their values across the reset.
  fresh.newerAudio = g_Options.newerAudio;
  // The older-layout path of LoadOptions sets neither flag0x800000 for format version 4 and below
  // nor the spatial-index fields, so these keep their values from before the reset.
  fresh.flag0x800000 = g_Options.flag0x800000;
  fresh.touchFlags[0] = g_Options.touchFlags[0];
  fresh.touchFlags[1] = g_Options.touchFlags[1];
  fresh.spatialIndex = g_Options.spatialIndex;
  fresh.spatialIndexCompat = g_Options.spatialIndexCompat;
  fresh.versionMajor = g_Options.versionMajor;
  fresh.versionMinor = g_Options.versionMinor;
  fresh.drawColour = g_Options.drawColour;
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
  // Once vertexBufferGiven is set, the ini cannot change the method. Value 2 sets only
  // vertexBufferNone and leaves vertexBufferSingle as it was; unknown values change nothing.
  if (ini->FindKey("Windows", "VertexBufferMethod") && !g_Runner.vertexBufferGiven) {
    switch (ini->GetInt("Windows", "VertexBufferMethod", 0)) {
      case 0: g_Runner.vertexBufferSingle = true; g_Runner.vertexBufferNone = false; break;
      case 1: g_Runner.vertexBufferSingle = false; g_Runner.vertexBufferNone = false; break;
      case 2: g_Runner.vertexBufferNone = true; break;
      default: break;
    }
  }
  // The ini can turn alternate sync on but never off.
  if (ini->FindKey("Windows", "AlternateSyncMethod") && !g_Runner.alternateSync) {
    g_Runner.alternateSync = ini->GetInt("Windows", "AlternateSyncMethod", 0) != 0;
  }
  if (ini->FindKey("Windows", "SleepMargin") && !g_Runner.sleepMarginGiven) {
    int margin = ini->GetInt("Windows", "SleepMargin", 0);
    // The margin is always clamped by Timer_ClampSleepMargin before it is stored.
    g_SleepMargin = Timer_ClampSleepMargin(margin);
  }
}

namespace {

// "True" is 1, "False" 0, anything else its decimal value.
bool ReadBoolKey(const IniFile* ini, const char* key, bool* out) {
  const IniKey* k = ini->FindKey("DEFAULT", key);
  if (!k) return false;
  // The comparisons are case-sensitive, so "true" goes through atoi and counts as false. Any text
  // without a leading number also reads as false.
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
    // Each key overwrites only its own field of the copy, so an absent key keeps the current
    // orientation value.
    bool any = ReadBoolKey(ini, "OrientLandscape", &o.landscape);
    any |= ReadBoolKey(ini, "OrientLandscapeFlipped", &o.landscapeFlipped);
    any |= ReadBoolKey(ini, "OrientPortrait", &o.portrait);
    any |= ReadBoolKey(ini, "OrientPortraitFlipped", &o.portraitFlipped);
    if (any) g_DisplayOrientation = o;
  }
  if (ini->FindKey("DEFAULT", "Debug")) {
    g_Runner.debugMode = ini->GetInt("DEFAULT", "Debug", 0) != 0;
    if (g_Runner.debugMode) {
      // Debug mode replaces the overlay flags with the FPS flag alone. Debug=0 leaves the overlay
      // and physics settings as they were.
      DebugOverlayFlags = DEBUG_OVERLAY_FPS;
      g_Runner.physicsAssertsNonFatal = true;
    }
  }
  if (ini->FindKey("DEFAULT", "Trace")) g_Runner.trace = ini->GetInt("DEFAULT", "Trace", 0) != 0;
}

bool LoadOptions(ChunkReader& reader) {
  OptionsRecord o;
  if (!Optn_Read(reader, &o)) return false;
  GameOptions& g = g_Options;
  auto on = [&](uint64_t bit) { return (o.flags & bit) != 0; };
  // A run forced into a window never starts full screen, whatever the flag says.
  g.startFullScreen = on(kOptStartFullScreen) && !g_Runner.inAWindow;
  g.flag0x2 = on(0x2);
  g.newerAudio = on(kOptNewerAudio);
  g.flag0x8 = on(0x8);
  g.showCursor = on(kOptShowCursor);
  g.flag0x20 = on(0x20);
  g.flag0x40 = on(0x40);
  g.changeDisplayMode = on(kOptChangeDisplay);
  g.flag0x100 = on(0x100);
  g.systemKeys = on(kOptSystemKeys);
  // The five key flags come from bits 0x400, 0x800, 0x1000, 0x2000 and 0x4000.
  for (int i = 0; i < 5; ++i) g.keyFlags[i] = on(uint64_t(0x400) << i);
  g.pauseWhileInactive = on(kOptPauseInactive);
  g.flag0x10000 = on(0x10000);
  g.flag0x20000 = on(0x20000);
  g.flag0x40000 = on(0x40000);
  g.flag0x100000 = on(0x100000);
  g.allErrorsFatal = on(kOptErrorsFatal);
  g.flag0x400000 = on(0x400000);
  if (reader.Context().formatVersion > 4) g.flag0x800000 = on(kOpt800000);
  if (o.newerLayout) {
    g.touchFlags[0] = on(kOptTouch1);
    g.touchFlags[1] = on(kOptTouch2);
    g.spatialIndex = on(kOptSpatialIndex);
    g.spatialIndexCompat = on(kOptSpatialCompat);
  } else {
    // The older layout clears the touch flags but leaves both spatial-index fields as they were.
    g.touchFlags[0] = g.touchFlags[1] = false;
  }
  g.scale = o.scale;
  g.windowColour = o.windowColour;
  g.colourDepthCode = o.colourDepthCode;
  g.resolutionCode = o.resolutionCode;
  g.frequencyCode = o.frequencyCode;
  g.extraValue1 = o.extraValue1;
  g.extraValue2 = o.extraValue2;
  g.imageOffset = o.imageOffset;
  g.extraFlag = o.extraFlag ? 1 : 0;
  g.constantNames.clear();
  g.constantValues.clear();
  for (const OptionConstant& c : o.constants) {
    // The two "@@" constants are used up here and never appear in constantNames. VersionMajor and
    // VersionMinor are both listed and parsed.
    if (std::strcmp(c.name, "@@SleepMargin") == 0) {
      g_SleepMargin = Timer_ClampSleepMargin(std::atoi(c.value));
    } else if (std::strcmp(c.name, "@@DrawColour") == 0) {
      // strtoul with base 0 also accepts hex, so "0xFF" gives 255.
      g.drawColour = uint32_t(std::strtoul(c.value, nullptr, 0));
    } else {
      g.constantNames.push_back(c.name);
      g.constantValues.push_back(c.value);
      if (std::strcmp(c.name, "VersionMajor") == 0) g.versionMajor = std::atoi(c.value);
      if (std::strcmp(c.name, "VersionMinor") == 0) g.versionMinor = std::atoi(c.value);
    }
  }
  return true;
}

bool Language_Load(ChunkReader& reader) {
  LanguageRecord l;
  // The old tables are freed before the read, so a failed read leaves them empty.
  Language_Free();
  if (!Lang_Read(reader, &l)) return false;
  g_Languages.keys = l.keys;
  for (const LanguageEntry& e : l.languages) g_Languages.languages.push_back({e.name, e.region, e.texts});
  // With no languages, current is -1; otherwise it starts at the first one.
  g_Languages.current = g_Languages.languages.empty() ? -1 : 0;
  return true;
}

void Language_Free() { g_Languages = LanguageTables{}; }
