/*
 * Keeps the global table that maps buffer indices to buffers and owns them. Creation stores a new
 * buffer in the lowest free slot, and a null slot is free. Free and FreeAll delete buffers and
 * null their slots. Errors go through g_BufferErrorReporter, which starts as a reporter sending
 * fatal texts to KWError and others to ReportError, and may be replaced or cleared.
 */
#include "buffers/buffer_manager.h"

#include "core/error.h"

#include <vector>

namespace {

std::vector<IBuffer*> g_Buffers;

void EngineReporter(const char* text, bool fatal) {
  if (fatal) {
    KWError("%s", text);
  } else {
    ReportError(text, false);
  }
}

}  // namespace

void (*g_BufferErrorReporter)(const char* text, bool fatal) = EngineReporter;

void Buffer_ReportError(const char* text, bool fatal) {
  if (g_BufferErrorReporter) g_BufferErrorReporter(text, fatal);
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || size_t(index) >= g_Buffers.size()) return nullptr;
  return g_Buffers[size_t(index)];
}

int32_t Buffer_TableLength() { return int32_t(g_Buffers.size()); }

int32_t Buffer_NewIndex() {
  for (size_t i = 0; i < g_Buffers.size(); i++) {
    if (!g_Buffers[i]) return int32_t(i);
  }
  const size_t old = g_Buffers.size();
  // A full table of 32 slots becomes 64 and index 32 is returned; the added slots are null, so
  // free.
  g_Buffers.resize(old == 0 ? 32 : old * 2, nullptr);
  return int32_t(old);
}

int32_t Buffer_Add(IBuffer* buffer) {
  if (!buffer) return -1;
  int32_t index = Buffer_NewIndex();
  g_Buffers[size_t(index)] = buffer;
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  IBuffer* b;
  switch (type) {
    case eBuffer_Fixed:
    case eBuffer_Grow:
    case eBuffer_Wrap:
    case eBuffer_VBuffer:
      b = new Buffer_Standard(size, type, alignment);
      break;
    case eBuffer_Fast:
      b = new Buffer_Fast(size, eBuffer_Fast, alignment);
      break;
    default:
      // Reported as fatal; if that report returns, -1 follows and nothing is created.
      Buffer_ReportError(
          "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
          "buffer_vbuffer",
          true);
      return -1;
  }
  return Buffer_Add(b);
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns) {
  return Buffer_Add(new Buffer_Standard(memory, size, eBuffer_Fixed, 1, owns));
}

void Buffer_Free(int32_t index) {
  if (index < 0 || size_t(index) >= g_Buffers.size()) return;
  // Deleting the null of a free slot does nothing; the index becomes reusable.
  delete g_Buffers[size_t(index)];
  g_Buffers[size_t(index)] = nullptr;
}

void Buffer_FreeAll() {
  // The table keeps its length; only the slots are cleared.
  for (IBuffer*& b : g_Buffers) {
    delete b;
    b = nullptr;
  }
}

int32_t Buffer_Write(int32_t index, int32_t type, const BufferArg& value) {
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    Buffer_ReportError("Illegal Buffer Index", false);
    return -1;
  }
  return b->Write(type, value);
}
