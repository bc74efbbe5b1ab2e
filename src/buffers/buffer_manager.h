// The buffer table: scripts and engine subsystems name buffers by index.
// Freed indices are reused lowest first; the table never shrinks.
#pragma once

#include <cstdint>

#include "buffers/buffer.h"

// Null for an index outside the table or a free slot.
IBuffer* Buffer_Get(int32_t index);
// The lowest free index; grows the table (to 32 slots, then doubling) when
// none is free. The slot is taken only once a buffer is stored in it.
int32_t Buffer_NewIndex();
// Kinds 0, 1, 2 and 4 make a Buffer_Standard, 3 a Buffer_Fast; any other
// kind is a fatal error and gives -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer over the memory, alignment 1, no copy.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns);
// Stores a buffer made elsewhere (buffer_load and friends) at a new index.
int32_t Buffer_Add(IBuffer* buffer);
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
// The Write result, or -1 after "Illegal Buffer Index".
int32_t Buffer_Write(int32_t index, int32_t type, const BufferArg& value);
// Slots in the table, free ones included.
int32_t Buffer_TableLength();

// Where the buffer code reports its errors; a fatal report that returns
// (errors suppressed) lets the operation fail softly.
void Buffer_ReportError(const char* text, bool fatal);
extern void (*g_BufferErrorReporter)(const char* text, bool fatal);
