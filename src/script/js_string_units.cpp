/*
 * Gives UTF-8 texts a UTF-16 view and turns that view back into bytes. Utf8Reader steps through a
 * text one character at a time with Utf8CharBytes and decodes each character to a code point. The
 * length count, the C_UTF16String constructor and Utf8_CodeUnitAt are all built on that reader.
 * The constructor records, for every unit, the byte offset of its character in starts_. Substring
 * uses those offsets to copy whole characters as their own bytes, and the searches use a binary
 * search over the same ascending offsets to turn a byte match back into a unit index.
 */
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "core/utf8.h"
#include "script/js_string.h"

// A null text reads as empty. The length comes from strlen, so reading stops at the first zero
// byte; an overlong zero (C0 80) has no zero byte and does not stop it.
Utf8Reader::Utf8Reader(const char* text)
    : start(reinterpret_cast<const unsigned char*>(text ? text : "")),
      current(start),
      length(uint32_t(std::strlen(reinterpret_cast<const char*>(start)))) {}

// The byte count n picks the decoding, and the lead byte checks that the form fits n. For example,
// E2 82 AC has n = 3 and gives (0x2 << 12) | (0x02 << 6) | 0x2C = U+20AC, while a three-byte lead
// cut to n = 2 falls to U+FFFD.
bool Utf8Reader::Next(uint32_t* cp, const char** from) {
  const unsigned char* end = start + length;
  if (current >= end) return false;
  const unsigned char* s = current;
  if (from) *from = reinterpret_cast<const char*>(s);
  const int32_t n = Utf8CharBytes(reinterpret_cast<const char*>(s));
  current += n;
  const uint32_t lead = s[0];
  if (n == 1) {
    *cp = lead < 0x80 ? lead : 0xFFFD;  // a stray continuation or a lone lead
  } else if (n == 4) {
    *cp = ((lead & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) | (uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  } else if (n == 2 && lead < 0xE0) {
    *cp = ((lead & 0x1F) << 6) | (s[1] & 0x3F);
  } else if (n == 3 && lead < 0xF0) {
    *cp = ((lead & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  } else {
    *cp = 0xFFFD;  // cut short, or a four-byte lead that is no valid form
  }
  return true;
}

int32_t JS_Utf16Length(const char* text) {
  Utf8Reader r(text);
  int32_t n = 0;
  // Code points from U+10000 up take two units (a surrogate pair); all others take one.
  for (uint32_t cp; r.Next(&cp);) n += cp >= 0x10000 ? 2 : 1;
  return n;
}

C_UTF16String::C_UTF16String(const char* text) : bytes_(text ? text : "") {
  length = JS_Utf16Length(bytes_.c_str());
  // The extra unit is a terminating zero, already set by the clearing allocation.
  units = static_cast<uint16_t*>(MEM_ALLOC_CLEAR(sizeof(uint16_t) * size_t(length + 1)));
  if (!units) MemoryManager_OutOfMemory(sizeof(uint16_t) * size_t(length + 1));
  starts_.resize(size_t(length) + 1);
  Utf8Reader r(bytes_.c_str());
  int32_t i = 0;
  const char* from = nullptr;
  for (uint32_t cp; r.Next(&cp, &from);) {
    const int32_t at = int32_t(from - bytes_.c_str());
    if (cp < 0x10000) {
      starts_[size_t(i)] = at;
      units[i++] = uint16_t(cp);
    } else {
      starts_[size_t(i)] = at;
      // For example, U+1F600 gives 0xF600 after subtracting 0x10000. That yields the high half
      // D800 + 0x3D = D83D and the low half DC00 + 0x200 = DE00. Both halves record the same byte
      // offset.
      units[i++] = uint16_t(0xD800 + ((cp - 0x10000) >> 10));
      starts_[size_t(i)] = at;
      units[i++] = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  // This sentinel lets every character's byte span be read as starts_[next] - starts_[i],
  // including the last character.
  starts_[size_t(length)] = int32_t(bytes_.size());
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units); }

// The caller's buffer needs room for four bytes, and no terminator is written. A lone surrogate
// such as D83D is below 0x10000, so it is written in its three-byte form ED A0 BD.
void JS_AppendUtf8(char** p, uint32_t cp) {
  auto* o = reinterpret_cast<unsigned char*>(*p);
  if (cp < 0x80) {
    *o++ = uint8_t(cp);
  } else if (cp < 0x800) {
    *o++ = uint8_t(0xC0 | (cp >> 6));
    *o++ = uint8_t(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = uint8_t(0xE0 | (cp >> 12));
    *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    *o++ = uint8_t(0x80 | (cp & 0x3F));
  } else {
    *o++ = uint8_t(0xF0 | (cp >> 18));
    *o++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    *o++ = uint8_t(0x80 | (cp & 0x3F));
  }
  *p = reinterpret_cast<char*>(o);
}

// Start and count are clamped to the text first. For "a😀", the units are a, D83D, DE00 and starts_
// is [0, 1, 1, 5]. Substring(0, 3) copies bytes [0, 1) and then [1, 5). Substring(1, 1) stops
// inside the pair and emits D83D as three bytes, and Substring(2, 1) emits DE00 the same way.
std::string C_UTF16String::Substring(int32_t startUnit, int32_t count) const {
  if (startUnit < 0) startUnit = 0;
  if (startUnit > length) startUnit = length;
  if (count < 0) count = 0;
  if (count > length - startUnit) count = length - startUnit;
  const int32_t end = startUnit + count;
  std::string out;
  auto surrogate = [&](int32_t i) {
    char buffer[4];
    char* p = buffer;
    JS_AppendUtf8(&p, units[i]);
    out.append(buffer, size_t(p - buffer));
  };
  int32_t i = startUnit;
  // The low half of a four-byte character whose high half lies before the
  // range.
  if (i < end && i > 0 && starts_[size_t(i)] == starts_[size_t(i) - 1]) surrogate(i++);
  while (i < end) {
    // Two neighbouring units with the same offset form one pair. The i + 1 < length guard keeps
    // the sentinel from being compared.
    const int32_t next = (i + 1 < length && starts_[size_t(i) + 1] == starts_[size_t(i)]) ? i + 2 : i + 1;
    if (next > end) {
      surrogate(i++);  // the high half of one whose low half lies past it
      continue;
    }
    // Whole characters are copied from the original bytes, so malformed or overlong forms come
    // through unchanged.
    out.append(bytes_, size_t(starts_[size_t(i)]), size_t(starts_[size_t(next)] - starts_[size_t(i)]));
    i = next;
  }
  return out;
}

void C_UTF16String::SubstringToUtf8(RValue* result, int32_t startUnit, int32_t count) const {
  const std::string text = Substring(startUnit, count);
  // The old value in result is released before the new text is stored.
  RValue_Release(result);
  RValue_SetString(result, text.c_str());
}

int32_t C_UTF16String::UnitOf(size_t byteOffset) const {
  // lower_bound returns the first unit whose character starts at or after the offset. At a
  // character start that is its first unit, which is the high half for a pair.
  return int32_t(std::lower_bound(starts_.begin(), starts_.end(), int32_t(byteOffset)) - starts_.begin());
}

int32_t C_UTF16String::CharacterStartFrom(int32_t i) const {
  // A start on a low half moves to the next character, so the byte search always begins on a
  // character boundary. In "a😀", unit 2 moves to 3, which is the end of the text.
  if (i > 0 && i < length && starts_[size_t(i)] == starts_[size_t(i) - 1]) ++i;
  return i;
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& o, int32_t s) const {
  if (s < 0) s = 0;
  // An empty needle is found at the clamped start. A start at or past the end gives the length,
  // for example 5 for a five-unit text searched from 9.
  if (o.length == 0) return s < length ? s : length;
  if (s >= length) return -1;
  const char* text = bytes_.c_str();
  const char* found = Utf8FindString(text + starts_[size_t(CharacterStartFrom(s))], o.bytes_.c_str());
  return found ? UnitOf(size_t(found - text)) : -1;
}

int32_t C_UTF16String::LastIndexOf(const C_UTF16String& o, int32_t s) const {
  if (s < 0) return -1;
  if (o.length == 0) return s < length ? s : length;
  const char* text = bytes_.c_str();
  int32_t last = -1;
  // Every match in one pass over the text, up to the first past start.
  Utf8Matches matches(text, o.bytes_.c_str());
  // Matches come in text order, so the last one kept before the first match past s is the answer.
  // An empty needle returns early, before this loop runs.
  while (const char* found = matches.Next()) {
    const int32_t k = UnitOf(size_t(found - text));
    if (k > s) break;
    last = k;
  }
  return last;
}

// The text is decoded from its beginning on every call, so the cost grows with index. A negative
// index or one past the end never matches and gives 0. For "😀", index 0 gives D83D and index 1
// gives DE00.
uint16_t Utf8_CodeUnitAt(const char* text, int32_t index) {
  Utf8Reader r(text);
  int32_t at = 0;
  for (uint32_t cp; r.Next(&cp);) {
    if (cp < 0x10000) {
      if (at == index) return uint16_t(cp);
      ++at;
    } else {
      if (at == index) return uint16_t(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF));
      if (at + 1 == index) return uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      at += 2;
    }
  }
  return 0;
}
