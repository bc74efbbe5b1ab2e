// Start-up: locating the game, reading its image, the window, the device,
// and the first room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data image linked into the executable, when there is one.
struct EmbeddedGame {
  const uint8_t* image = nullptr;
  size_t length = 0;
};
extern EmbeddedGame g_EmbeddedGame;

// The image of this pass: a private writable copy, since loading patches it.
struct GameImage {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> debugInfo;   // the ".kwdebug" file, when present
  bool loaded = false;
};
extern GameImage g_GameImage;

// Size of the window before the image header says otherwise.
extern int32_t g_HeaderWidth, g_HeaderHeight;

bool RunnerStartup();
// Locates the game and reads options.ini, the debug file and the image.
// Ends the process with code 1 when no game can be found.
void RunnerLoadGame();
bool InitTextures();
bool PrepareGame();
// Reads every chunk of the image; false for an image that cannot be used.
bool LoadGameData();

// The game file of the first pass of this process (kept across restarts).
const std::string& Runner_FirstGameName();
// Whether this process has started the runner more than once.
bool Runner_HasRestarted();
// The release-mode switch of mvl_release_mode (on at start): off asks the
// checked forms of the direct-call built-ins.
void Runner_SetReleaseMode(bool on);
bool Runner_ReleaseMode();
