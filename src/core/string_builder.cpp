/*
 * Keeps a growable text in a Code_Alloc block that always ends in a terminator. Reserve grows the
 * block when the requested bytes plus the terminator do not fit; the append methods then write at
 * the end it returns and raise length. StringBuilder_AppendFormat keeps retrying vsnprintf with
 * the size it reports until the output fits. StrConcat and StrNLen work on plain texts.
 */
#include "core/string_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/value.h"
#include "core/value_convert.h"

char* StringBuilder::Reserve(int32_t n) {
  if (n < 0) n = 0;
  if (n > capacity - length - 1) {
    // Example: capacity 16, length 10, n 20 gives 24, which is below 30, so the next line makes it
    // 30 * 3 / 2 = 45.
    int64_t grown = int64_t(capacity ? capacity : n) * 3 / 2;
    if (grown < int64_t(length) + n) grown = (int64_t(length) + n) * 3 / 2;
    // Always room for the terminator, also for the smallest requests.
    if (grown < int64_t(length) + n + 1) grown = int64_t(length) + n + 1;
    auto* bigger = static_cast<char*>(Code_Alloc(size_t(grown)));
    // Copying length + 1 bytes carries the terminator into the new block.
    if (data) std::memcpy(bigger, data, size_t(length) + 1);
    else bigger[0] = '\0';
    Code_Free(data);
    data = bigger;
    capacity = int32_t(grown);
  }
  return data + length;
}

void StringBuilder::Append(const char* text) {
  if (!text) return;
  int32_t n = int32_t(std::strlen(text));
  char* at = Reserve(n);
  std::memcpy(at, text, size_t(n) + 1);
  length += n;
}

void StringBuilder::AppendInt(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  Append(text);
}

void StringBuilder::AppendValue(const RValue* v) {
  char* text = RValue_ToNewText(v);
  Append(text);
  MemoryManager::Free(text);
}

void StringBuilder::Free() {
  Code_Free(data);
  data = nullptr;
  capacity = 0;
  length = 0;
}

int32_t StringBuilder_AppendFormat(StringBuilder* sb, const char* format, ...) {
  if (!format) return sb->length;
  int32_t room = int32_t(std::strlen(format));
  if (room < 16) room = 16;
  for (;;) {
    char* at = sb->Reserve(room);
    va_list args;
    va_start(args, format);
    // A fresh va_list is needed for each pass, since one that vsnprintf has used cannot be read
    // again.
    int written = std::vsnprintf(at, size_t(sb->capacity - sb->length), format, args);
    va_end(args);
    // On an encoding error the partial output is cut back at the old end and length stays as it
    // was.
    if (written < 0) {
      *at = '\0';
      return sb->length;
    }
    // A result at or above the room passed means the output was cut short, so the loop reserves
    // written + 1 and formats again.
    if (written < sb->capacity - sb->length) {
      sb->length += written;
      return sb->length;
    }
    room = written + 1;
  }
}

char* StrConcat(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  if (!a) return KWStrDup(b);
  if (!b) return KWStrDup(a);
  size_t la = std::strlen(a), lb = std::strlen(b);
  auto* out = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, __FILE__, __LINE__, true));
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return out;
}

int32_t StrNLen(const char* s, int32_t max) {
  if (!s || max <= 0) return 0;
  int32_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
