#include <cstring>

#include "core/memory.h"
#include "script/js_string.h"

Utf8Reader::Utf8Reader(const char* text)
    : start(reinterpret_cast<const unsigned char*>(text ? text : "")),
      current(start),
      length(uint32_t(std::strlen(reinterpret_cast<const char*>(start)))) {}

uint32_t Utf8Reader::Next() {
  const unsigned char* end = start + length;
  if (current >= end) return 0;
  uint32_t lead = *current++;
  if (lead < 0x80) return lead;
  int32_t more = 0;
  uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFD;  // a stray continuation or an invalid lead byte
  }
  for (int32_t i = 0; i < more; ++i) {
    if (current >= end) return 0xFFFD;  // cut short: never read past the end
    cp = (cp << 6) | (*current++ & 0x3F);
  }
  return cp > 0x10FFFF ? 0xFFFD : cp;
}

int32_t JS_Utf16Length(const char* text) {
  Utf8Reader r(text);
  int32_t n = 0;
  while (uint32_t cp = r.Next()) n += cp >= 0x10000 ? 2 : 1;
  return n;
}

C_UTF16String::C_UTF16String(const char* text) {
  length = JS_Utf16Length(text);
  units = static_cast<uint16_t*>(MEM_ALLOC_CLEAR(sizeof(uint16_t) * size_t(length + 1)));
  if (!units) MemoryManager_OutOfMemory(sizeof(uint16_t) * size_t(length + 1));
  Utf8Reader r(text);
  int32_t i = 0;
  while (uint32_t cp = r.Next()) {
    if (cp < 0x10000) {
      units[i++] = uint16_t(cp);
    } else {
      units[i++] = uint16_t(0xD800 + ((cp - 0x10000) >> 10));
      units[i++] = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
}

C_UTF16String::~C_UTF16String() { MemoryManager::Free(units); }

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

void C_UTF16String::SubstringToUtf8(RValue* result, int32_t startUnit, int32_t count) const {
  if (startUnit < 0) startUnit = 0;
  if (startUnit > length) startUnit = length;
  if (count < 0) count = 0;
  if (count > length - startUnit) count = length - startUnit;
  auto* scratch = static_cast<char*>(MEM_ALLOC_CLEAR(size_t(count) * 4 + 1));
  if (!scratch) MemoryManager_OutOfMemory(size_t(count) * 4 + 1);
  char* out = scratch;
  const int32_t end = startUnit + count;
  for (int32_t i = startUnit; i < end; ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < end) {
      uint32_t low = units[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        JS_AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      }
      // A high surrogate before anything else is dropped.
      continue;
    }
    JS_AppendUtf8(&out, u);
  }
  *out = 0;
  RValue_Release(result);
  RValue_SetString(result, scratch);
  MemoryManager::Free(scratch);
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& o, int32_t s) const {
  if (s < 0) s = 0;
  if (o.length == 0) return s < length ? s : length;
  if (s >= length) return -1;
  for (int32_t p = s; p + o.length <= length; ++p)
    if (std::memcmp(units + p, o.units, sizeof(uint16_t) * size_t(o.length)) == 0) return p;
  return -1;
}

uint16_t Utf8_CodeUnitAt(const char* text, int32_t index) {
  Utf8Reader r(text);
  int32_t at = 0;
  while (uint32_t cp = r.Next()) {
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
