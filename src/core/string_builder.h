// Growable texts and a few string routines. Memory comes from the memory
// manager (Code_Alloc), so texts can be handed to the value core.
#pragma once

#include <cstdint>

struct RValue;

struct StringBuilder {
  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  void Append(const char* text);
  void AppendInt(int32_t n);
  void AppendValue(const RValue* v);
  // Room for n more bytes (and a terminator); returns data + length for the
  // caller to write into before raising length.
  char* Reserve(int32_t n);
  void Free();
  // The text so far; "" when nothing was appended.
  const char* Text() const { return data ? data : ""; }
};

// printf-style append; returns the new length.
int32_t StringBuilder_AppendFormat(StringBuilder* sb, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A new text: a followed by b; a null side gives a copy of the other, both
// null give null.
char* StrConcat(const char* a, const char* b);
int32_t StrNLen(const char* s, int32_t max);
