// The record through which the runner finds the game: its variable slots, the
// names its code refers to and the table of compiled functions by code id.
// The runtime owns these types; the game's compiled code includes them.
#pragma once

#include <cstdint>

// The runtime's value, instance and call-frame types; compiled game code only
// passes them through here.
class CInstance;
struct RValue;
struct ScriptFrame;

// Object events, room creation code and instance creation code.
using CompiledEventFunction = void (*)(CInstance* self, CInstance* other);
// Global scripts; returns result, which the caller owns.
using CompiledScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv);
// The table holds both kinds under one type; code ids 0 to 9 are the scripts.
using CompiledEntryPoint = void (*)();

// A name the game code refers to. Writable: the runner stores the resolved id.
struct CodeNameRef {
  const char* name;
  int32_t id;
};

struct CompiledFunctionEntry {
  const char* name;       // the frame name, "mvl_Object_o_player_Create_0" ...
  CompiledEntryPoint fn;  // null while the function is not written yet
};

struct CompiledGameDescriptor {
  const uint8_t* data_image;
  uint32_t data_image_length;
  int32_t global_variable_count;
  int32_t instance_variable_count;
  int32_t compiled_function_count;
  CodeNameRef** variable_refs;  // 347 records then null
  CodeNameRef** function_refs;  // 91 records then null
  const CompiledFunctionEntry* function_table;
  ScriptFrame** frame_chain_head;
};

// Fills every field; it cannot fail.
void CompiledGame_FillDescriptor(CompiledGameDescriptor* d);

// The packed data image linked into the executable, or null with length 0
// until a build links one in.
void CompiledGame_SetDataImage(const uint8_t* image, uint32_t length);

inline CompiledEventFunction CompiledFunction_AsEvent(const CompiledFunctionEntry& e) {
  return reinterpret_cast<CompiledEventFunction>(e.fn);
}
inline CompiledScriptFunction CompiledFunction_AsScript(const CompiledFunctionEntry& e) {
  return reinterpret_cast<CompiledScriptFunction>(e.fn);
}

// How many table entries have an entry point; the rest are game code still to be written.
int32_t CompiledGame_BoundCount();

// Generated from the manifest.
extern const CompiledFunctionEntry g_CompiledFunctionTable[];
extern const int32_t g_CompiledFunctionCount;
extern const int32_t g_CompiledEmptyCount;    // entries bound to an empty event
extern const int32_t g_CompiledWrittenCount;  // entries bound to a function written in game/
extern CodeNameRef* g_CodeVariableRefs[];
extern CodeNameRef* g_CodeFunctionRefs[];

// The innermost active call frame of compiled code; the runner walks it for error reports.
extern ScriptFrame* g_CompiledFrameChain;
