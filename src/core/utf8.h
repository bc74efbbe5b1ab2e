// The engine's UTF-8 routines, limited to 16-bit characters. Malformed text
// never makes them read past the terminator.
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
// New texts from the memory manager.
char* WideToNarrow(const uint16_t* text);
char* GetEnvironmentVariableUTF8(const char* name);

constexpr uint16_t UTF8_REPLACEMENT = 0xFFFD;
