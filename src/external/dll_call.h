// Functions of shared libraries called by scripts: a definition loads the
// library once, finds the function and records its argument and result
// kinds; a call converts script values to doubles and texts and calls the
// function through a typed call shape chosen by those kinds.
#pragma once

#include <cstdint>

struct RValue;

constexpr int32_t kDllMaxArguments = 16;
// Up to this many arguments may mix reals and texts; more must all be reals.
constexpr int32_t kDllMaxMixedArguments = 4;

enum DllValueKind : int32_t { DLL_REAL = 0, DLL_STRING = 1 };

// Set by "-ext": definitions still load libraries, but no call reaches one
// and every call answers the real 0.
extern bool g_DllCallsOff;

// A new definition; its handle, or -1 (too many arguments, texts beyond four
// arguments, a library that does not load, a function not found). The
// calling convention is decided by the name the function is found under.
int32_t DLL_Define(const char* library, const char* function, int32_t callConvention, int32_t argCount,
                   const int32_t* argKinds, int32_t resultKind);
// The same for a library a data image names: only a plain file name (no
// folder in it), loaded from the game's own folder and never from the save
// area or the system's search path; -1 with a message otherwise.
int32_t DLL_DefineFromGameFolder(const char* library, const char* function, int32_t callConvention,
                                 int32_t argCount, const int32_t* argKinds, int32_t resultKind);
// Calls a definition; the result is the real 0 when nothing could be called.
void DLL_Call(int32_t handle, int32_t argCount, const RValue* args, RValue* result);
// Unloads the library of every definition whose resolved path is exactly
// path; their handles stay and answer the real 0.
void DLL_Free(const char* path);

// The number of definitions made (the next handle).
int32_t DLL_Count();
// The resolved path of a definition, or null.
const char* DLL_Path(int32_t handle);
// Unloads every library and forgets every definition (the end of a run).
void DLL_FreeAll();
