// UTF-16 views of the runtime's UTF-8 texts: script string positions count
// UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/value.h"

// The UTF-16 units of a text, each knowing the bytes of the character it
// came from: a text written back from its units is the text's own bytes
// (an overlong zero stays C0 80, a stray byte stays itself), and a search
// finds the needle's bytes where they stand whole at the text's characters
// (Utf8FindString), the same search every string member uses.
class C_UTF16String : public KWOwnedObject {
 public:
  explicit C_UTF16String(const char* text);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;
  // Code units [start, start + count) as a new UTF-8 text value.
  void SubstringToUtf8(RValue* result, int32_t start, int32_t count) const;
  // The same as bytes: every character wholly inside the range as its own
  // bytes, half of a four-byte character at either edge as the three-byte
  // form of its surrogate.
  std::string Substring(int32_t start, int32_t count) const;
  // The first unit index at or after start where other's bytes stand; -1
  // when none. An empty other is found at start (at most the length).
  int32_t IndexOf(const C_UTF16String& other, int32_t start) const;
  // The last unit index at or before start where other's bytes stand; -1
  // when none or when start is negative.
  int32_t LastIndexOf(const C_UTF16String& other, int32_t start) const;

  uint16_t* units = nullptr;
  int32_t length = 0;

 private:
  // The unit index of a character start given by its byte offset.
  int32_t UnitOf(size_t byteOffset) const;
  // The first unit at or after i that starts a character.
  int32_t CharacterStartFrom(int32_t i) const;

  std::string bytes_;
  // starts_[i]: the byte offset of the character unit i belongs to (both
  // units of a four-byte character share it); starts_[length] is the byte
  // length.
  std::vector<int32_t> starts_;
};

// Reads code points (1 to 4 byte forms), stepping by the engine's one
// character walk (Utf8CharBytes): a character that reads as 0 (an overlong
// zero) is a character like any other; only the end of the bytes ends the
// reading. A stray or cut-short form reads as U+FFFD.
struct Utf8Reader {
  explicit Utf8Reader(const char* text);
  // The next code point in *cp, with the bytes it came from in
  // [*from, current); false at the end of the text.
  bool Next(uint32_t* cp, const char** from = nullptr);
  const unsigned char* start;
  const unsigned char* current;
  uint32_t length;
};

int32_t JS_Utf16Length(const char* text);
// The code unit at index; 0 past the end.
uint16_t Utf8_CodeUnitAt(const char* text, int32_t index);
// Appends code point cp as UTF-8 at *p (1 to 4 bytes).
void JS_AppendUtf8(char** p, uint32_t cp);
