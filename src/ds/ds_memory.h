// Blocks of the data-structure and buffer code. Every block these files hand
// out or take over goes through here, so that the whole area follows the
// engine's allocator in one place.
#pragma once

#include <cstddef>

// Null for size 0. New blocks are zero-filled when clear is set.
void* Ds_Alloc(size_t size, bool clear);
// Grows or keeps a block of oldSize bytes; bytes past oldSize are zeroed.
// Never shrinks: a smaller request keeps the block as it is.
void* Ds_ReAlloc(void* block, size_t oldSize, size_t newSize);
void Ds_Free(void* block);
