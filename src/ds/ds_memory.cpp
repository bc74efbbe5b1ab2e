/*
 * Wraps the C heap for the data-structure code: any failed allocation prints the requested size
 * and ends the process, so null comes back only for a zero size.
 */
#include "ds/ds_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void OutOfMemory(size_t size) {
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::exit(-1);
}

}  // namespace

void* Ds_Alloc(size_t size, bool clear) {
  if (size == 0) return nullptr;
  void* p = clear ? std::calloc(size, 1) : std::malloc(size);
  if (!p) OutOfMemory(size);
  return p;
}

void* Ds_ReAlloc(void* block, size_t oldSize, size_t newSize) {
  if (newSize <= oldSize && block) return block;
  if (newSize == 0) return block;
  void* p = std::realloc(block, newSize);
  if (!p) OutOfMemory(newSize);
  // realloc leaves the grown part unset; growing from 16 to 32 bytes zeroes bytes 16 to 31, so new
  // table slots start out null.
  std::memset(static_cast<char*>(p) + oldSize, 0, newSize - oldSize);
  return p;
}

void Ds_Free(void* block) { std::free(block); }
