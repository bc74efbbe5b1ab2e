// Game options: the options chunk of the data image, "options.ini" beside the
// game and the command line. Reset and read again in every pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IniFile;
class ChunkReader;

struct GameOptions {
  bool startFullScreen = false;
  bool flag0x2 = false, flag0x8 = false, flag0x20 = false, flag0x40 = false, flag0x100 = false;
  bool newerAudio = false;            // not reset
  bool showCursor = true;
  int32_t scale = 100;
  uint32_t windowColour = 0xFFFFFF;   // 0xBBGGRR
  bool changeDisplayMode = false;
  int32_t colourDepthCode = 0, resolutionCode = 0, frequencyCode = 0;
  int32_t extraValue1 = 0, extraValue2 = 0;
  bool systemKeys = true;             // Alt+Enter toggles full screen
  bool keyFlags[5] = {true, true, true, true, true};
  bool pauseWhileInactive = false;
  bool flag0x10000 = true, flag0x20000 = false, flag0x40000 = true, flag0x100000 = false,
       flag0x400000 = false;
  bool flag0x800000 = false;          // not reset
  bool allErrorsFatal = false;
  bool touchFlags[2] = {false, false};  // not reset
  bool spatialIndex = false;          // not reset
  bool spatialIndexCompat = false;    // not reset
  uint32_t imageOffset = 0;
  uint8_t extraFlag = 255;
  std::vector<std::string> constantNames, constantValues;
  int32_t versionMajor = 0, versionMinor = 0;
  uint32_t drawColour = 0xFFFFFFFF;   // the options' draw colour (device colour)
  bool errorsShown = true;
};
extern GameOptions g_Options;

// Display orientations allowed by options.ini (landscape, portrait, and their
// flipped forms).
struct DisplayOrientation {
  bool landscape = true, portrait = true, landscapeFlipped = true, portraitFlipped = true;
};
extern DisplayOrientation g_DisplayOrientation;

// Runner settings options.ini may change (section "Windows").
extern bool g_CreateTexturesOnDemand;

void Options_Reset();
// Applies section "Windows", then "DEFAULT", of options.ini.
void ReadOptionsIni(const IniFile* ini);
void IniFile_ReadWindowsOptions(const IniFile* ini);

// The options chunk: reads it and applies it over the reset options. False
// for a newer-layout chunk whose version is not 2 (the defaults stay) or a
// chunk that does not fit (the reader holds the fault).
bool LoadOptions(ChunkReader& reader);

// Language tables of the LANG chunk; texts point into the image.
struct LanguageTables {
  std::vector<const char*> keys;
  struct Language {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;
  };
  std::vector<Language> languages;
  int32_t current = -1;
};
extern LanguageTables g_Languages;
bool Language_Load(ChunkReader& reader);
void Language_Free();
