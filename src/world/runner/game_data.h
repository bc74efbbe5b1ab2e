// The game data of this pass: the records every chunk of the image gave,
// the mode flags, and the binding of the compiled code's names. Built by
// FormPrescan and FormProcessChunks, freed by FreeGameData.
#pragma once

#include "assets/image_records.h"
#include "world/runner/compiled_game.h"

#include <string>
#include <vector>

struct GameData {
  uint8_t* image = nullptr;          // the pass's writable copy
  size_t length = 0;
  FormLayout form;
  ImageContext context;
  bool hasHeader = false;
  Gen8Record header;
  std::vector<const char*> strings;
  bool hasCode = false;              // the image carries a CODE chunk
  int32_t codeCount = 0;
  VariablesRecord variables;
  OptionsRecord options;
  LanguageRecord languages;
  std::vector<ScriptRecord> scripts;
  std::vector<int32_t> globalScripts;
  std::vector<ObjectRecord> objects;
  std::vector<RoomRecord> rooms;
  std::vector<PathRecord> paths;
  std::vector<TimeLineRecord> timeLines;
  std::vector<TexturePageEntryRecord> pageEntries;
  std::vector<TextureRecord> textures;
  std::vector<int32_t> textureIds;
  std::vector<CodeRecord> codes;
  FunctionsRecord functions;
  std::vector<std::string> unknownChunks;
  // The first fault met: "<chunk>: <what>". Empty when the image was sound.
  std::string fault;
  // A variable or function name that no table knows: fatal for the runner,
  // not a broken image.
  bool unknownName = false;
  // The debug-information file.
  DebugInfoRecord debugInfo;
};
extern GameData g_GameData;

// The descriptor of this pass and the names its code uses.
extern CompiledGameDescriptor* g_CompiledGame;
// Variable names of the compiled code: id 100000 + index.

// The name tables that the loader binds against. The built-in variable and
// function registries install theirs; until then the defaults know no
// built-ins.
struct NameBinder {
  // Index of a built-in variable, or -1.
  int32_t (*builtinVariable)(const char* name);
  // Registers a variable of the image under its scope and id; answers the
  // variable id, or -1 when it cannot be registered.
  int32_t (*registerVariable)(const char* name, int32_t scope, int32_t id);
  // The function id of a name (built-in, script, extension), or -1.
  int32_t (*functionId)(const char* name);
};
void GameData_SetNameBinder(const NameBinder* binder);   // null: the defaults
// A built-in variable's index, else 100000 plus the index of the name among
// the compiled-code names (added when new).
int32_t GameData_VariableId(const char* name);

// True for a pointer into this pass's image (its texts are never freed).
bool Data_IsInImage(const void* p);

// The first pass ("Get Resolution"): header, mode flags, strings, code counts
// and the variables. False when the image is unusable (the fault says why).
bool FormPrescan(uint8_t* image, size_t length);
// The second pass: every chunk to its reader, then the name binding. False
// for an unknown chunk or any fault.
bool FormProcessChunks(uint8_t* image, size_t length);
// The ".kwdebug" file.
bool FormScanDebugChunks(const uint8_t* data, size_t length);
void FreeGameData();
