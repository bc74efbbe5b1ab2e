// Global scripts: the table read from the SCPT chunk, lookups by index and
// name, preparation at game start, and Script_Perform, the one entry through
// which the engine runs a script with its arguments.
#pragma once

#include <cstdint>

#include "core/value.h"

class CInstance;
struct CCode;
struct CompiledFunctionEntry;

class CScript {
 public:
  explicit CScript(const char* scriptName);
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  bool LoadFromChunk(const uint8_t* entry, const uint8_t* image, uint32_t imageLength);
  bool Compile();
  CCode* GetCode() const { return code; }
  const char* GetText() const;

  CCode* code = nullptr;
  const CompiledFunctionEntry* compiledEntry = nullptr;
  int32_t codeIndex = 0;
  char* sourceText = nullptr;  // source mode only
  const char* name = nullptr;
};

// The running script's arguments; saved, replaced and restored by every run.
struct ArgumentList {
  int32_t count;
  RValue* values;
};
extern ArgumentList CurrentArguments;

// The argument record scripts are given: {length; values}.
struct ScriptArgs {
  int32_t length;
  RValue* values;
};

bool SCPT_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageLength);
void Script_Free();
void Script_Clear();
int32_t Script_Number();
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_Find(const char* name);
CScript* Script_Data(int32_t index);
// Script-object mode: the script whose code starts at offset 0 of the same
// bytecode as the named script's code (the script holding its nested
// functions); null when there is no such script. Scripts without code are
// skipped.
CScript* Script_FindContainer(const char* name);
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, ScriptArgs* args);
// The code indices of the image's GLOB list are run once by preparation;
// with script objects on, the top-level code of every script file follows.
bool Script_Prepare(const int32_t* globalInitCodes, int32_t globalInitCount);
// Set by the remote debugger while its server runs: preparation calls it
// before the script files' top-level code; when the debugger asked to be
// waited for it returns only once the debugger lets the start-up go on.
extern void (*g_ScriptStartUpWait)();
// Test and loader entry: a table of count slots; name null leaves a slot empty.
void Script_SetTable(int32_t count, const char* const* names, const int32_t* codeIndices);
