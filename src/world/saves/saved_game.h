// The saved game: the run globals, the global variables, the cameras, every
// run-time room with its instances and layers, and the virtual buttons, as
// one stream of typed buffer values (format version 851). Saving is
// immediate; a load is queued and takes effect at the start of the next step.
#pragma once

#include <cstdint>

class SaveReader;
class SaveWriter;

constexpr int32_t kSaveFormatVersion = 851;

// True once the whole saved game is in the file; a failed save leaves the
// old file as it was.
bool Game_Save(const char* fileName);
bool Game_SaveBuffer(int32_t bufferIndex);
bool Game_Load(const char* fileName);
bool Game_LoadBuffer(int32_t bufferIndex);
// Reads the queued saved game, if any, and replaces the game state with
// it. The whole stream is read and checked before anything is replaced: a
// damaged or foreign stream leaves the game as it was. True when a queued
// load was applied.
bool Game_ApplyPendingLoad();
bool Game_LoadPendingQueued();
// Forgets a queued load (the game ends or restarts).
void Game_ClearPendingLoad();

void Game_WriteSaveHeader(SaveWriter* out);
void Game_WriteRooms(SaveWriter* out);

extern int32_t g_LoadedSaveVersion;

// The camera and virtual-button parts belong to the graphics and input
// subsystems. The reader is called twice: first to check the part (apply
// false) and, once the whole stream is known to be sound, again over the
// same bytes to take it in (apply true). The button stand-in writes an
// empty table until the input subsystem installs its own.
struct SaveGameParts {
  void (*writeCameras)(SaveWriter* out);
  bool (*readCameras)(SaveReader* in, bool apply);
  void (*writeInput)(SaveWriter* out);
  bool (*readInput)(SaveReader* in, bool apply);
};
extern SaveGameParts g_SaveGameParts;
