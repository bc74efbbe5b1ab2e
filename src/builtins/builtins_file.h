// The "File.." family: file handles (binary, text and the implicit legacy
// file), the file system and file names, ini files, HTTP requests, JSON,
// unzip and CSV. The built-in library registers the table in its slot.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"

const BuiltinSpec* File_BuiltinTable(int32_t* count);
// Empties the file tables (start of a pass).
void InitFileFunctions();
// Shutdown: closes every open binary file (a writable one is written), the
// implicit legacy file, stops the HTTP workers and empties the asynchronous
// queue. Text files still open are dropped unwritten.
void FileTables_Shutdown();

// What the family needs of the runner; unset hooks answer nothing.
struct FileWorldHooks {
  int32_t (*parameterCount)() = nullptr;
  const char* (*parameterString)(int32_t index) = nullptr;
  void (*processMessages)() = nullptr;
};
extern FileWorldHooks g_FileWorldHooks;

// Where the family reports its errors (the engine's reporter by default).
extern void (*g_FileErrorReporter)(const char* text, bool fatal);
