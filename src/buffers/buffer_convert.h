// How a typed buffer write turns its argument into bytes. Shared by the
// typed operations, Fill and the built-ins.
#pragma once

#include <cstdint>

#include "buffers/buffer.h"

int32_t BufferArg_ToInt32(const BufferArg& v);
uint32_t BufferArg_ToUint32(const BufferArg& v);
int64_t BufferArg_ToInt64(const BufferArg& v);
double BufferArg_ToReal(const BufferArg& v);
float BufferArg_ToFloat(const BufferArg& v);
bool BufferArg_ToBool(const BufferArg& v);

// The bytes of one typed value: small values live in `local`, texts point
// at the caller's text (strings include their terminator).
struct EncodedValue {
  uint8_t local[8];
  char rendered[40];
  const uint8_t* bytes = nullptr;
  int32_t count = 0;
};

// False for f16, unknown types and a string or text argument with no text.
// fillConversion selects the conversion of Fill: every integer type of up to
// four bytes through the signed 32-bit conversion.
bool BufferArg_Encode(int32_t type, const BufferArg& v, EncodedValue* out, bool fillConversion = false);
