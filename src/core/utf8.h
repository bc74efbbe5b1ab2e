// The engine's UTF-8 routines, limited to 16-bit characters, and the string
// built-ins' whole-character forms of them, which also read four-byte
// characters. Malformed text never makes them read past the terminator.
//
// Every walk over a text's characters steps by Utf8CharBytes (or its 16-bit
// form): a lead byte takes the continuation bytes its form asks for as far
// as they follow it; a continuation byte that follows no lead, and a lead
// byte whose next byte is no continuation byte, end their character there.
// No character hides a byte that is no continuation of it, and a text ends
// at its zero byte only, never at a character that reads as 0.
//
// Every search and comparison of texts compares bytes: a needle is found
// where its own bytes stand whole at the text's characters
// (Utf8FindString), never where other bytes read as the same characters (an
// overlong form, a stray byte read together with its neighbour).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of the character at s, 0 at the terminator: a valid four-byte
// form is one character of 4 bytes; other four-byte leads take two
// continuation bytes, as the 16-bit reading does.
int32_t Utf8CharBytes(const char* s);
// The same walk with every four-byte form read as three bytes.
int32_t Utf8CharBytes16(const char* s);

// The character at *p (stepping by Utf8CharBytes16); advances *p. A
// character cut short (a lead without all its continuation bytes, a stray
// continuation byte) reads as U+FFFD, and so does one that spells 0 (an
// overlong zero): only the terminator reads as 0, so a text of units made
// from this reading ends where the text does.
uint16_t Utf8Decode(const char** p);
// Writes c as 1, 2 or 3 bytes and advances *p.
void Utf8Encode(char** p, uint16_t c);
int32_t Utf8Length(const char* s);
// Compares character by character; only one-byte ASCII letters fold case,
// every other character compares by its bytes.
int32_t Utf8CompareNoCase(const char* a, const char* b);
// Compares the bytes of the first n characters of a and b; 0 when equal.
int32_t Utf8CompareN(const char* a, const char* b, int32_t n);
// Whether needle's n bytes (none of them zero) stand whole at at, a
// character start of a text: the bytes are there and a character of the
// text ends where they end. Reads nothing past the text's terminator.
bool Utf8StandsAt(const char* at, const char* needle, size_t n);
// The first character start of haystack where the needle's bytes stand
// whole (Utf8StandsAt); an empty needle stands at the start. Null when none.
// One pass over the text (Utf8Matches), whatever the needle.
const char* Utf8FindString(const char* haystack, const char* needle);

// Every character start of a text where a needle's bytes stand whole
// (Utf8StandsAt), in order, overlapping ones included. The text is read once
// whatever the needle and the matches: the needle's bytes are matched by
// their own borders (no text byte is compared again after a mismatch), and
// the character starts are walked beside them. Both texts must outlive it.
class Utf8Matches {
 public:
  Utf8Matches(const char* text, const char* needle);
  // The next match, after the one given last; null when there is none. An
  // empty needle stands once, at the text's start.
  const char* Next();

 private:
  const char* needle_;
  size_t n_;
  std::vector<uint32_t> border_;  // border_[i]: the longest proper border of the needle's first i bytes
  const char* p_;                 // the next text byte to read
  size_t matched_ = 0;            // the needle's bytes matched just before p_
  const char* startWalk_;         // character starts reached by the walk
  const char* endWalk_;
  bool emptyGiven_ = false;
};

// The character at *p read whole: a valid four-byte form (U+10000 to
// U+10FFFF, neither overlong nor past the range: F0 90..BF, F1..F3 80..BF or
// F4 80..8F, then two bytes 80..BF) is one character; any other text,
// malformed four-byte forms included, reads exactly as Utf8Decode reads it.
// Advances *p by Utf8CharBytes.
uint32_t Utf8DecodeChar(const char** p);
// Writes c as 1, 2, 3 or (from U+10000 to U+10FFFF) 4 bytes and advances *p;
// larger codes are written as Utf8Encode writes their low 16 bits.
void Utf8EncodeChar(char** p, uint32_t c);
// Whether the character of the given bytes at from, read as code c, is c's
// own plain form: not overlong, not cut short, not a stray byte. A rewrite
// of a text (a case change, a filter by class) acts only on plain forms, so
// a malformed form never turns into the character it spells.
bool Utf8IsPlainForm(const char* from, int32_t bytes, uint32_t c);
// Utf8Length counting by whole characters.
int32_t Utf8CharLength(const char* s);
// New texts from the memory manager.
char* WideToNarrow(const uint16_t* text);
char* GetEnvironmentVariableUTF8(const char* name);

constexpr uint16_t UTF8_REPLACEMENT = 0xFFFD;
