// The buffer_* built-in functions and their registration.
#pragma once

#include <cstdint>

#include "core/builtin_table.h"

// The buffer built-ins in registration order (the registry is not this
// library's: the built-in library registers the table).
const BuiltinSpec* Buffer_BuiltinTable(int32_t* count);

// Hands every buffer built-in to a registrar, in table order.
typedef void (*BuiltinRegistrar)(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flag);
void InitBufferFunctions(BuiltinRegistrar registrar);

// What the buffer built-ins need of vertex buffers. Unset hooks mean no
// vertex buffer exists.
struct BufferVertexSource {
  const uint8_t* data;
  int32_t vertexCount;
  bool frozen;
  int32_t formatId;  // -1 when none
};
struct BufferVertexHooks {
  bool (*get)(int32_t vertexBuffer, BufferVertexSource* out) = nullptr;
  // Bytes per vertex of a format, or -1 when the format is not found.
  int32_t (*bytesPerVertex)(int32_t formatId) = nullptr;
  // Whether copied vertex data must be converted for the device, and the
  // in-place conversion of count vertices at offset in data of wrapSize
  // bytes (wrap: positions taken modulo wrapSize).
  bool (*needsConversion)() = nullptr;
  bool (*convert)(int32_t formatId, uint8_t* data, int32_t count, int32_t offset, int32_t wrapSize,
                  bool wrap) = nullptr;
};
extern BufferVertexHooks g_BufferVertexHooks;

void F_BufferCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferWrite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferRead(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferPoke(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferPeek(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSeek(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSaveExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadPartial(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The save and load groups (buffer_async.cpp).
void F_BufferSaveAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadAsync(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupOption(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Forgets queued entries, an open group and the options (end of a pass).
void BufferAsync_Reset();
void F_BufferCopy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetAlignment(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferFill(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferTell(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferResize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferMd5(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSha1(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64Encode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64Decode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferBase64DecodeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSizeof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetAddress(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCreateFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance* self, CInstance* other, int32_t argc,
                                       RValue* args);
void F_BufferCopyFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
