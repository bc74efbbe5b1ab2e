#include "core/utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/value.h"

uint16_t Utf8Decode(const char** p) {
  const auto* s = reinterpret_cast<const unsigned char*>(*p);
  unsigned lead = s[0];
  if (lead < 0x80) {
    *p += 1;
    return uint16_t(lead);
  }
  // Bit 5 clear: a two-byte form; otherwise three bytes (four-byte forms are
  // read as three, as the engine has always done).
  if ((lead & 0x20) == 0) {
    if (s[1] == 0) {
      *p += 1;
      return UTF8_REPLACEMENT;
    }
    *p += 2;
    return uint16_t(((lead & 0x1F) << 6) + (s[1] & 0x3F));
  }
  if (s[1] == 0 || s[2] == 0) {
    *p += s[1] == 0 ? 1 : 2;
    return UTF8_REPLACEMENT;
  }
  *p += 3;
  return uint16_t((lead << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F));
}

void Utf8Encode(char** p, uint16_t c) {
  auto* out = reinterpret_cast<unsigned char*>(*p);
  if (c < 0x80) {
    out[0] = uint8_t(c);
    *p += 1;
  } else if (c < 0x800) {
    out[0] = uint8_t(0xC0 | (c >> 6));
    out[1] = uint8_t(0x80 | (c & 0x3F));
    *p += 2;
  } else {
    out[0] = uint8_t(0xE0 | (c >> 12));
    out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (c & 0x3F));
    *p += 3;
  }
}

uint32_t Utf8DecodeChar(const char** p) {
  const auto* s = reinterpret_cast<const unsigned char*>(*p);
  auto follows = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  // The second byte's range is what keeps out the overlong forms (below
  // U+10000) and those past U+10FFFF. The terminator is no continuation
  // byte, so a cut-short form never passes and is read as Utf8Decode reads it.
  const unsigned lead = s[0];
  const bool second = (lead == 0xF0 && s[1] >= 0x90 && s[1] <= 0xBF) || (lead >= 0xF1 && lead <= 0xF3 && follows(s[1])) ||
                      (lead == 0xF4 && s[1] >= 0x80 && s[1] <= 0x8F);
  if (second && follows(s[2]) && follows(s[3])) {
    *p += 4;
    return (uint32_t(s[0] & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) | (uint32_t(s[2] & 0x3F) << 6) |
           uint32_t(s[3] & 0x3F);
  }
  return Utf8Decode(p);
}

void Utf8EncodeChar(char** p, uint32_t c) {
  if (c < 0x10000 || c > 0x10FFFF) {
    Utf8Encode(p, uint16_t(c));
    return;
  }
  auto* out = reinterpret_cast<unsigned char*>(*p);
  out[0] = uint8_t(0xF0 | (c >> 18));
  out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (c & 0x3F));
  *p += 4;
}

namespace {

// The counting, comparing and finding of both readings of the text: the
// engine's 16-bit one and the built-ins' whole-character one.
template <auto Decode>
int32_t LengthBy(const char* s) {
  if (!s) return 0;
  int32_t n = 0;
  while (*s) {
    Decode(&s);
    ++n;
  }
  return n;
}

// A text ends at its zero byte, not at a character that reads as 0: an
// overlong zero (C0 80, as Java writes NUL) is a character of the text, and
// taking it for the end would let a search match past the terminator.
template <auto Decode>
int32_t CompareNBy(const char* a, const char* b, int32_t n) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (int32_t i = 0; i < n; ++i) {
    if (!*a || !*b) return (*a ? 1 : 0) - (*b ? 1 : 0);
    const auto ca = Decode(&a);
    const auto cb = Decode(&b);
    if (ca != cb) return int32_t(ca) - int32_t(cb);
  }
  return 0;
}

template <auto Decode>
const char* FindBy(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  int32_t n = LengthBy<Decode>(needle);
  for (const char* at = haystack;;) {
    if (CompareNBy<Decode>(at, needle, n) == 0) return at;
    if (!*at) return nullptr;
    Decode(&at);
  }
}

}  // namespace

int32_t Utf8Length(const char* s) { return LengthBy<Utf8Decode>(s); }
int32_t Utf8CharLength(const char* s) { return LengthBy<Utf8DecodeChar>(s); }
int32_t Utf8CompareN(const char* a, const char* b, int32_t n) { return CompareNBy<Utf8Decode>(a, b, n); }
int32_t Utf8CharCompareN(const char* a, const char* b, int32_t n) { return CompareNBy<Utf8DecodeChar>(a, b, n); }
const char* Utf8FindString(const char* haystack, const char* needle) { return FindBy<Utf8Decode>(haystack, needle); }
const char* Utf8FindChars(const char* haystack, const char* needle) { return FindBy<Utf8DecodeChar>(haystack, needle); }

namespace {
uint16_t Lower(uint16_t c) { return c < 0x80 ? uint16_t(std::tolower(c)) : c; }
}  // namespace

int32_t Utf8CompareNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;;) {
    if (!*a || !*b) return (*a ? 1 : 0) - (*b ? 1 : 0);
    uint16_t ca = Lower(Utf8Decode(&a));
    uint16_t cb = Lower(Utf8Decode(&b));
    if (ca != cb) return int32_t(ca) - int32_t(cb);
  }
}


char* WideToNarrow(const uint16_t* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  auto* out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, true));
  for (size_t i = 0; i < n; ++i) out[i] = char(text[i] & 0xFF);
  return out;
}

char* GetEnvironmentVariableUTF8(const char* name) {
  if (!name) return nullptr;
  const char* value = std::getenv(name);
  return value ? KWStrDup(value) : nullptr;
}
