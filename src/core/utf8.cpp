#include "core/utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/value.h"

namespace {

bool Follows(unsigned char c) { return (c & 0xC0) == 0x80; }

// A valid four-byte form: U+10000 to U+10FFFF, neither overlong nor past the
// range (F0 90..BF, F1..F3 80..BF or F4 80..8F, then two bytes 80..BF). The
// terminator is no continuation byte, so a form cut short never passes.
bool WholeFourByte(const unsigned char* s) {
  const unsigned lead = s[0];
  const bool second = (lead == 0xF0 && s[1] >= 0x90 && s[1] <= 0xBF) || (lead >= 0xF1 && lead <= 0xF3 && Follows(s[1])) ||
                      (lead == 0xF4 && s[1] >= 0x80 && s[1] <= 0x8F);
  return second && Follows(s[2]) && Follows(s[3]);
}

// The one walk over a text's characters. A lead byte takes the continuation
// bytes its form asks for (one after C0..DF, two after E0 and up; three
// after a valid four-byte lead when whole) as far as they follow it; any
// other byte stops the character there and starts the next one. A
// continuation byte that follows no lead is a character of one byte. So a
// character never hides a byte that is no continuation of it, and the walk
// ends at the terminator, never at a character that reads as 0.
int32_t CharSize(const char* text, bool whole) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned lead = s[0];
  if (lead == 0) return 0;
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return Follows(s[1]) ? 2 : 1;
  if (whole && WholeFourByte(s)) return 4;
  if (!Follows(s[1])) return 1;
  return Follows(s[2]) ? 3 : 2;
}

// The code of a character of n bytes as the engine's 16-bit routines read
// it; a character cut short (a lead without all its continuation bytes, a
// stray continuation byte) reads as U+FFFD.
uint16_t Code16(const unsigned char* s, int32_t n) {
  const unsigned lead = s[0];
  if (n == 1) return lead < 0x80 ? uint16_t(lead) : UTF8_REPLACEMENT;
  if (lead < 0xE0) return uint16_t(((lead & 0x1F) << 6) + (s[1] & 0x3F));
  if (n == 2) return UTF8_REPLACEMENT;
  // Four-byte leads read as three bytes, as the engine has always done.
  return uint16_t((lead << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F));
}

}  // namespace

int32_t Utf8CharBytes(const char* s) { return CharSize(s, true); }
int32_t Utf8CharBytes16(const char* s) { return CharSize(s, false); }

uint16_t Utf8Decode(const char** p) {
  const int32_t n = CharSize(*p, false);
  if (n == 0) return 0;
  const uint16_t c = Code16(reinterpret_cast<const unsigned char*>(*p), n);
  *p += n;
  // Only the terminator reads as 0: a form that spells 0 (C0 80, E0 80 80,
  // a four-byte lead read in three bytes) would end every text of units
  // made from this reading.
  return c == 0 ? UTF8_REPLACEMENT : c;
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
  if (WholeFourByte(s)) {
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

bool Utf8IsPlainForm(const char* from, int32_t bytes, uint32_t c) {
  if (c > 0x10FFFF) return false;
  char plain[4];
  char* end = plain;
  Utf8EncodeChar(&end, c);
  return end - plain == bytes && std::memcmp(plain, from, size_t(bytes)) == 0;
}

namespace {

template <bool Whole>
int32_t LengthBy(const char* s) {
  if (!s) return 0;
  int32_t n = 0;
  for (int32_t size; (size = CharSize(s, Whole)) != 0; s += size) ++n;
  return n;
}

}  // namespace

int32_t Utf8Length(const char* s) { return LengthBy<false>(s); }
int32_t Utf8CharLength(const char* s) { return LengthBy<true>(s); }

bool Utf8StandsAt(const char* at, const char* needle, size_t n) {
  // Byte by byte: the needle holds no zero byte, so the text's terminator
  // ends the comparison and nothing past it is read.
  for (size_t i = 0; i < n; ++i)
    if (at[i] != needle[i]) return false;
  // The needle's bytes are there; they stand whole when a character of the
  // text ends where they end (a needle "\xC3" is not the start of "\xC3\xA9").
  const char* end = at + n;
  const char* p = at;
  while (p < end) p += CharSize(p, true);
  return p == end;
}

Utf8Matches::Utf8Matches(const char* text, const char* needle)
    : needle_(needle ? needle : ""), n_(std::strlen(needle_)), border_(n_ + 1, 0), p_(text ? text : ""),
      startWalk_(p_), endWalk_(p_) {
  for (size_t i = 1, k = 0; i < n_; ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = border_[k];
    if (needle_[i] == needle_[k]) ++k;
    border_[i + 1] = uint32_t(k);
  }
}

const char* Utf8Matches::Next() {
  if (n_ == 0) {
    if (emptyGiven_) return nullptr;
    emptyGiven_ = true;
    return startWalk_;
  }
  while (*p_) {
    const char c = *p_++;
    while (matched_ > 0 && needle_[matched_] != c) matched_ = border_[matched_];
    if (needle_[matched_] == c) ++matched_;
    if (matched_ != n_) continue;
    matched_ = border_[n_];
    // The needle's bytes end at p_: they stand whole when both ends are
    // character starts of the walk from the text's start.
    const char* at = p_ - n_;
    while (startWalk_ < at) startWalk_ += CharSize(startWalk_, true);
    while (endWalk_ < p_) endWalk_ += CharSize(endWalk_, true);
    if (startWalk_ == at && endWalk_ == p_) return at;
  }
  return nullptr;
}

const char* Utf8FindString(const char* haystack, const char* needle) {
  if (!haystack || !needle) return nullptr;
  return Utf8Matches(haystack, needle).Next();
}

int32_t Utf8CompareN(const char* a, const char* b, int32_t n) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // The first n characters of each, compared by their bytes.
  const char* ea = a;
  const char* eb = b;
  for (int32_t i = 0; i < n && *ea; ++i) ea += CharSize(ea, true);
  for (int32_t i = 0; i < n && *eb; ++i) eb += CharSize(eb, true);
  const size_t na = size_t(ea - a), nb = size_t(eb - b);
  const int c = std::memcmp(a, b, na < nb ? na : nb);
  if (c != 0) return c < 0 ? -1 : 1;
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

int32_t Utf8CompareNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;;) {
    if (!*a || !*b) return (*a ? 1 : 0) - (*b ? 1 : 0);
    const int32_t na = CharSize(a, true), nb = CharSize(b, true);
    if (na == 1 && nb == 1) {
      // Only plain ASCII letters fold; every other character is its bytes.
      const unsigned char ca = uint8_t(*a), cb = uint8_t(*b);
      const int la = ca < 0x80 ? std::tolower(ca) : ca, lb = cb < 0x80 ? std::tolower(cb) : cb;
      if (la != lb) return la - lb;
    } else {
      const int c = std::memcmp(a, b, size_t(na < nb ? na : nb));
      if (c != 0) return c;
      if (na != nb) return na - nb;
    }
    a += na;
    b += nb;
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
