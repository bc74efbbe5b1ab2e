// UTF-16 views of the runtime's UTF-8 texts: script string positions count
// UTF-16 code units.
#pragma once

#include <cstdint>

#include "core/value.h"

class C_UTF16String : public KWOwnedObject {
 public:
  explicit C_UTF16String(const char* text);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;
  // Code units [start, start + count) as a new UTF-8 text value.
  void SubstringToUtf8(RValue* result, int32_t start, int32_t count) const;
  int32_t IndexOf(const C_UTF16String& other, int32_t start) const;

  uint16_t* units = nullptr;
  int32_t length = 0;
};

// Reads code points (1 to 4 byte forms); 0 at the end.
struct Utf8Reader {
  explicit Utf8Reader(const char* text);
  uint32_t Next();
  const unsigned char* start;
  const unsigned char* current;
  uint32_t length;
};

int32_t JS_Utf16Length(const char* text);
// The code unit at index; 0 past the end.
uint16_t Utf8_CodeUnitAt(const char* text, int32_t index);
// Appends code point cp as UTF-8 at *p (1 to 4 bytes).
void JS_AppendUtf8(char** p, uint32_t cp);
