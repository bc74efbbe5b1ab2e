// Blocks of the data-structure and buffer code, from the engine's memory
// manager and tagged with the calling file and line.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/memory.h"

// Null for size 0. New blocks are zero-filled when clear is set.
inline void* Ds_Alloc(size_t size, bool clear, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  return MemoryManager::Alloc(size, file, line, clear);
}

// Grows a block of oldSize bytes (never shrinks it); the bytes past oldSize
// read as zero.
inline void* Ds_ReAlloc(void* block, size_t oldSize, size_t newSize, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE()) {
  if (block && newSize <= oldSize) return block;
  void* grown = MemoryManager::ReAlloc(block, newSize, file, line);
  // A block that grew inside its pool cell keeps whatever its tail held.
  if (grown && newSize > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
  return grown;
}

inline void Ds_Free(void* block) { MemoryManager::Free(block); }
