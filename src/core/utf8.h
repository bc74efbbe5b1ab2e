// The engine's UTF-8 routines, limited to 16-bit characters, and the string
// built-ins' whole-character forms of them, which also read four-byte
// characters. Malformed text never makes them read past the terminator.
#pragma once

#include <cstdint>

// The character at *p; advances *p. A sequence cut short by the terminator
// gives U+FFFD and leaves *p on the terminator.
uint16_t Utf8Decode(const char** p);
// Writes c as 1, 2 or 3 bytes and advances *p.
void Utf8Encode(char** p, uint16_t c);
int32_t Utf8Length(const char* s);
int32_t Utf8CompareNoCase(const char* a, const char* b);
int32_t Utf8CompareN(const char* a, const char* b, int32_t n);
const char* Utf8FindString(const char* haystack, const char* needle);

// The character at *p read whole: a valid four-byte form (U+10000 to
// U+10FFFF, neither overlong nor past the range: F0 90..BF, F1..F3 80..BF or
// F4 80..8F, then two bytes 80..BF) is one character; any other text,
// malformed four-byte forms included, reads exactly as Utf8Decode reads it.
// Advances *p.
uint32_t Utf8DecodeChar(const char** p);
// Writes c as 1, 2, 3 or (from U+10000 to U+10FFFF) 4 bytes and advances *p;
// larger codes are written as Utf8Encode writes their low 16 bits.
void Utf8EncodeChar(char** p, uint32_t c);
// Utf8Length, Utf8CompareN and Utf8FindString counting by whole characters.
int32_t Utf8CharLength(const char* s);
int32_t Utf8CharCompareN(const char* a, const char* b, int32_t n);
const char* Utf8FindChars(const char* haystack, const char* needle);
// New texts from the memory manager.
char* WideToNarrow(const uint16_t* text);
char* GetEnvironmentVariableUTF8(const char* name);

constexpr uint16_t UTF8_REPLACEMENT = 0xFFFD;
