// String built-ins over UTF-8 text by character position (1-based for the
// script). They read characters whole, four-byte ones included
// (Utf8DecodeChar); text without them reads as the engine's 16-bit routines
// read it. A search finds a text's own bytes where they stand whole at the
// characters (Utf8FindString), never other bytes that read as the same
// characters. Positions are clamped, never trusted: no built-in here reads
// outside its text. Results are always new strings; arguments are never
// changed in place.
#include <clocale>
#include <cstring>
#include <cwctype>
#include <string>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/size_limits.h"
#include "core/utf8.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

namespace {

const char* TextArg(const RValue* args, int32_t n) {
  const char* s = KWGetString(args, n);
  return s ? s : "";
}

// The byte position after skipping n characters (or the terminator).
const char* SkipChars(const char* s, int64_t n) {
  while (n > 0 && *s) {
    Utf8DecodeChar(&s);
    --n;
  }
  return s;
}

// Position below 1 means the first character.
int32_t ZeroBased(int32_t index) { return index - 1 < 0 ? 0 : index - 1; }

void ReturnRange(RValue* result, const char* begin, const char* end) {
  Builtin_ReturnText(result, std::string(begin, size_t(end - begin)).c_str());
}

// Sets the user's locale for the life of the scope, then back to "C".
class UserLocale {
 public:
  UserLocale() { std::setlocale(LC_ALL, ""); }
  ~UserLocale() { std::setlocale(LC_ALL, "C"); }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;
};

void AppendChar(std::string* out, uint32_t c) {
  char bytes[4];
  char* p = bytes;
  Utf8EncodeChar(&p, c);
  out->append(bytes, size_t(p - bytes));
}

void Filter(RValue* result, const RValue* args, bool letters, bool digits) {
  std::string out;
  for (const char* s = TextArg(args, 0); *s;) {
    const char* from = s;
    uint32_t c = Utf8DecodeChar(&s);
    // Only the one-byte character itself: an overlong form that spells a
    // letter or a digit is no letter or digit.
    if (s - from != 1) continue;
    bool isLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool isDigit = c >= '0' && c <= '9';
    if ((letters && isLetter) || (digits && isDigit)) out.push_back(char(c));
  }
  Builtin_ReturnText(result, out.c_str());
}

void ReplaceImpl(RValue* result, const RValue* args, bool all) {
  const char* str = TextArg(args, 0);
  std::string sub = TextArg(args, 1);
  std::string with = TextArg(args, 2);
  if (!*str) {
    Builtin_ReturnText(result, "");
    return;
  }
  if (sub.empty()) {
    Builtin_ReturnText(result, str);
    return;
  }
  std::string out;
  const char* rest = str;
  // The matches in one pass over the text; one that begins inside the last
  // one replaced is passed over.
  Utf8Matches matches(str, sub.c_str());
  while (const char* match = matches.Next()) {
    if (match < rest) continue;
    out.append(rest, size_t(match - rest));
    out.append(with);
    rest = match + sub.size();
    if (!all) break;
  }
  out.append(rest);
  Builtin_ReturnText(result, out.c_str());
}

void ChangeCase(RValue* result, const RValue* args, bool upper) {
  const char* s = TextArg(args, 0);
  std::string out;
  UserLocale locale;
  while (*s) {
    const char* from = s;
    uint32_t c = Utf8DecodeChar(&s);
    wint_t w = wint_t(c);
    // A malformed form is no letter, whatever it spells.
    const bool plain = Utf8IsPlainForm(from, int32_t(s - from), c);
    if (plain && upper && std::iswlower(w)) {
      w = std::towupper(w);
    } else if (plain && !upper && std::iswupper(w)) {
      w = std::towlower(w);
    }
    // A character the mapping leaves alone keeps its own bytes: written
    // again, a malformed form could come out as a zero byte that would cut
    // the text there (an overlong zero reads as 0).
    if (w == wint_t(c) || w > 0x10FFFF) out.append(from, size_t(s - from));
    else AppendChar(&out, uint32_t(w));
  }
  Builtin_ReturnText(result, out.c_str());
}

}  // namespace

void Builtin_ReturnText(RValue* result, const char* text) {
  RValue_Release(result);
  RValue_SetString(result, text ? text : "");
}

void Builtin_ReturnOwnedText(RValue* result, char* text) {
  Builtin_ReturnText(result, text);
  MemoryManager::Free(text);
}

// The characters are walked forward, as every other walk does, and each is
// held against the plain bytes of a and b: an overlong "/" splits no path.
const char* Utf8FindLastOf(const char* text, uint16_t a, uint16_t b) {
  if (!text) return nullptr;
  char plainA[4], plainB[4];
  char* endA = plainA;
  char* endB = plainB;
  Utf8Encode(&endA, a);
  Utf8Encode(&endB, b);
  const size_t na = size_t(endA - plainA), nb = size_t(endB - plainB);
  const char* last = nullptr;
  for (int32_t n; (n = Utf8CharBytes(text)) != 0; text += n) {
    if ((size_t(n) == na && std::memcmp(text, plainA, na) == 0) || (size_t(n) == nb && std::memcmp(text, plainB, nb) == 0))
      last = text;
  }
  return last;
}

// ---- measuring and searching

void F_StringLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Utf8CharLength(TextArg(args, 0)));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, double(std::strlen(TextArg(args, 0))));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  std::string sub = TextArg(args, 0);
  const char* str = TextArg(args, 1);
  if (sub.empty() || !*str) return;
  const char* match = Utf8FindString(str, sub.c_str());
  if (!match) return;
  int32_t position = 1;
  for (const char* p = str; p < match; ++position) Utf8DecodeChar(&p);
  RValue_SetReal(result, position);
}

void F_StringCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string sub = TextArg(args, 0);
  const char* str = TextArg(args, 1);
  // An empty text matches at every byte.
  if (sub.empty()) {
    RValue_SetReal(result, double(std::strlen(str)));
    return;
  }
  int32_t count = 0;
  // Every match counts, overlapping ones too, each at a character start.
  Utf8Matches matches(str, sub.c_str());
  while (matches.Next()) ++count;
  RValue_SetReal(result, count);
}

// ---- cutting and joining

void F_StringCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* str = TextArg(args, 0);
  int32_t index = KWGetInt32(args, 1);
  int32_t count = KWGetInt32(args, 2);
  const char* begin = SkipChars(str, ZeroBased(index));
  const char* end = SkipChars(begin, count < 0 ? 0 : count);
  ReturnRange(result, begin, end);
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* str = TextArg(args, 0);
  const char* at = SkipChars(str, ZeroBased(KWGetInt32(args, 1)));
  const char* end = at;
  if (*end) Utf8DecodeChar(&end);
  ReturnRange(result, at, end);
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* str = TextArg(args, 0);
  const char* at = SkipChars(str, ZeroBased(KWGetInt32(args, 1)));
  RValue_SetReal(result, *at ? double(Utf8DecodeChar(&at)) : -1.0);
}

void F_StringByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* str = TextArg(args, 0);
  int32_t index = KWGetInt32(args, 1);
  int64_t length = int64_t(std::strlen(str));
  if (length == 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  int64_t position = int64_t(index) - 1;
  if (position < 0) position = 0;
  if (position > length - 1) position = length - 1;
  RValue_SetReal(result, double(int8_t(str[position])));
}

void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string copy = TextArg(args, 0);
  int32_t index = KWGetInt32(args, 1);
  int32_t byte = KWGetInt32(args, 2);
  Builtin_ReturnText(result, copy.c_str());
  int64_t position = int64_t(index) - 1;
  if (position < 0 || position >= int64_t(copy.size())) {
    ReportError("string_set_byte_at : index beyond end of string", false);
    return;
  }
  copy[size_t(position)] = char(byte & 0xFF);
  Builtin_ReturnText(result, copy.c_str());
}

void F_StringDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* str = TextArg(args, 0);
  int32_t index = KWGetInt32(args, 1);
  int32_t count = KWGetInt32(args, 2);
  int32_t length = Utf8CharLength(str);
  if (count < 1 || index < 1 || index > length) {
    Builtin_ReturnText(result, str);
    return;
  }
  const char* cut = SkipChars(str, index - 1);
  const char* resume = SkipChars(cut, count);
  std::string out(str, size_t(cut - str));
  out.append(resume);
  Builtin_ReturnText(result, out.c_str());
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string sub = TextArg(args, 0);
  const char* str = TextArg(args, 1);
  const char* at = SkipChars(str, ZeroBased(KWGetInt32(args, 2)));
  std::string out(str, size_t(at - str));
  out.append(sub);
  out.append(at);
  Builtin_ReturnText(result, out.c_str());
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceImpl(result, args, false);
}

void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceImpl(result, args, true);
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { ChangeCase(result, args, false); }

void F_StringUpper(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { ChangeCase(result, args, true); }

void F_StringRepeat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string str = TextArg(args, 0);
  int32_t count = KWGetInt32(args, 1);
  if (count <= 0 || str.empty()) {
    Builtin_ReturnText(result, "");
    return;
  }
  if (int64_t(str.size()) * count > kMaxRepeatedTextBytes) {
    Builtin_ReturnText(result, "");
    ReportError("string_repeat : result too long", false);
    return;
  }
  std::string out;
  out.reserve(str.size() * size_t(count));
  for (int32_t i = 0; i < count; ++i) out.append(str);
  Builtin_ReturnText(result, out.c_str());
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Filter(result, args, true, false); }

void F_StringDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { Filter(result, args, false, true); }

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Filter(result, args, true, true);
}

void F_StringHashToNewline(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* owned = nullptr;
  const char* text;
  if (RValue_Kind(&args[0]) == VALUE_STRING) {
    text = RValue_GetString(&args[0]);
  } else {
    owned = Value_ToNewText(&args[0]);
    text = owned;
  }
  std::string out;
  bool escaped = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '#' && !escaped) {
      out.append("\r\n");
    } else {
      out.push_back(*p);
    }
    escaped = *p == '\\';
  }
  MemoryManager::Free(owned);
  Builtin_ReturnText(result, out.c_str());
}

// ---- character codes

void F_Chr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t n = KWGetInt32(args, 0);
  char bytes[4] = {0, 0, 0, 0};
  if (n <= 127) {
    bytes[0] = char(n & 0x7F);
  } else if (n <= 2047) {
    bytes[0] = char(0xC0 + ((n >> 6) & 0x1F));
    bytes[1] = char(0x80 + (n & 0x3F));
  } else {
    // Codes beyond U+FFFF keep only their low 16 bits.
    bytes[0] = char(0xE0 + ((n >> 12) & 0x0F));
    bytes[1] = char(0x80 + ((n >> 6) & 0x3F));
    bytes[2] = char(0x80 + (n & 0x3F));
  }
  Builtin_ReturnText(result, bytes);
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char bytes[2] = {char(KWGetInt32(args, 0) & 0xFF), 0};
  Builtin_ReturnText(result, bytes);
}

void F_Ord(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* s = TextArg(args, 0);
  RValue_SetReal(result, *s ? double(Utf8DecodeChar(&s)) : 0.0);
}

void Math_RegisterStringFunctions() {
  static const BuiltinSpec kString[] = {
      {"string_length", F_StringLength, 1, 1},
      {"string_byte_length", F_StringByteLength, 1, 1},
      {"string_pos", F_StringPos, 2, 1},
      {"string_count", F_StringCount, 2, 1},
      {"string_copy", F_StringCopy, 3, 1},
      {"string_char_at", F_StringCharAt, 2, 1},
      {"string_ord_at", F_StringOrdAt, 2, 1},
      {"string_byte_at", F_StringByteAt, 2, 1},
      {"string_set_byte_at", F_StringSetByteAt, 3, 1},
      {"string_delete", F_StringDelete, 3, 1},
      {"string_insert", F_StringInsert, 3, 1},
      {"string_replace", F_StringReplace, 3, 1},
      {"string_replace_all", F_StringReplaceAll, 3, 1},
      {"string_lower", F_StringLower, 1, 1},
      {"string_upper", F_StringUpper, 1, 1},
      {"string_repeat", F_StringRepeat, 2, 1},
      {"string_letters", F_StringLetters, 1, 1},
      {"string_digits", F_StringDigits, 1, 1},
      {"string_lettersdigits", F_StringLettersDigits, 1, 1},
      {"string_hash_to_newline", F_StringHashToNewline, 1, 1},
      {"chr", F_Chr, 1, 1},
      {"ansi_char", F_AnsiChar, 1, 1},
      {"ord", F_Ord, 1, 1},
  };
  Function_RegisterTable(kString);
}
