// The record through which the runner finds the game's compiled code: filled
// by the compiled game's one entry point, read by start-up and loading.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptFrame;

// A name the compiled code uses, with the id it reads at run time.
struct CodeNameRef {
  const char* name;
  int32_t id;
};

typedef void (*CompiledFunction)(CInstance* self, CInstance* other);
struct CompiledFunctionEntry {
  const char* name;
  CompiledFunction function;
};
// {name, function} per code id.
typedef const CompiledFunctionEntry* CompiledFunctionTable;

struct CompiledGameDescriptor {
  const uint8_t* image = nullptr;      // the data image linked into the program, or null
  uint32_t imageLength = 0;
  int32_t globalCount = 0;             // 0 or less: keep the count from VARI
  int32_t instanceCount = 0;           // 0 or less: keep the count from VARI
  int32_t functionCount = 0;           // becomes the code count
  CodeNameRef** variableRefs = nullptr;   // null-terminated
  CodeNameRef** functionRefs = nullptr;   // null-terminated
  CompiledFunctionTable functionTable = nullptr;
  ScriptFrame** frameChain = nullptr;
};

// Fills the descriptor. Until the game's code is linked in, the runner's own
// filler gives only the embedded image (g_EmbeddedGame); the game replaces it
// by setting this pointer before the runner starts.
extern void (*CompiledGame_FillDescriptor)(CompiledGameDescriptor* descriptor);
