/*
 * Converts between script values, numbers and text. JS_StringToNumber parses a whole string: hex,
 * the Infinity forms or a decimal, with white space allowed around it. JS_ToNumber turns each
 * value kind into a real, parsing strings with JS_StringToNumber and objects through their
 * primitive value, and the integer conversions build on it. For output, JS_NumberToText takes
 * correctly rounded digits from std::to_chars and JS_FormatDigits lays them out in plain or
 * exponent form. JS_IsWhiteSpace tests a few code points directly and binary-searches the range
 * table for the rest.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/numeric.h"
#include "core/utf8.h"
#include "core/value.h"

namespace {

// Indexed by digit value when writing; JS_DigitValue searches both tables when reading, so "FF"
// and "ff" parse alike.
const char kDigitsLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kDigitsUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Characters above U+00A0 whose general category is Mc, Zs, Zl, Zp, Cc, Cf,
// Cs or Co (Unicode 14), as inclusive ranges in ascending order.
struct CodeRange {
  uint16_t first, last;
};
// JS_IsWhiteSpace binary-searches this table, so the ranges must stay sorted and must not overlap.
const CodeRange kWideWhiteSpace[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891},
    {0x08E2, 0x08E2}, {0x0903, 0x0903}, {0x093B, 0x093B}, {0x093E, 0x0940}, {0x0949, 0x094C}, {0x094E, 0x094F},
    {0x0982, 0x0983}, {0x09BE, 0x09C0}, {0x09C7, 0x09C8}, {0x09CB, 0x09CC}, {0x09D7, 0x09D7}, {0x0A03, 0x0A03},
    {0x0A3E, 0x0A40}, {0x0A83, 0x0A83}, {0x0ABE, 0x0AC0}, {0x0AC9, 0x0AC9}, {0x0ACB, 0x0ACC}, {0x0B02, 0x0B03},
    {0x0B3E, 0x0B3E}, {0x0B40, 0x0B40}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4C}, {0x0B57, 0x0B57}, {0x0BBE, 0x0BBF},
    {0x0BC1, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCC}, {0x0BD7, 0x0BD7}, {0x0C01, 0x0C03}, {0x0C41, 0x0C44},
    {0x0C82, 0x0C83}, {0x0CBE, 0x0CBE}, {0x0CC0, 0x0CC4}, {0x0CC7, 0x0CC8}, {0x0CCA, 0x0CCB}, {0x0CD5, 0x0CD6},
    {0x0D02, 0x0D03}, {0x0D3E, 0x0D40}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4C}, {0x0D57, 0x0D57}, {0x0D82, 0x0D83},
    {0x0DCF, 0x0DD1}, {0x0DD8, 0x0DDF}, {0x0DF2, 0x0DF3}, {0x0F3E, 0x0F3F}, {0x0F7F, 0x0F7F}, {0x102B, 0x102C},
    {0x1031, 0x1031}, {0x1038, 0x1038}, {0x103B, 0x103C}, {0x1056, 0x1057}, {0x1062, 0x1064}, {0x1067, 0x106D},
    {0x1083, 0x1084}, {0x1087, 0x108C}, {0x108F, 0x108F}, {0x109A, 0x109C}, {0x1680, 0x1680}, {0x1715, 0x1715},
    {0x1734, 0x1734}, {0x17B6, 0x17B6}, {0x17BE, 0x17C5}, {0x17C7, 0x17C8}, {0x180E, 0x180E}, {0x1923, 0x1926},
    {0x1929, 0x192B}, {0x1930, 0x1931}, {0x1933, 0x1938}, {0x1A19, 0x1A1A}, {0x1A55, 0x1A55}, {0x1A57, 0x1A57},
    {0x1A61, 0x1A61}, {0x1A63, 0x1A64}, {0x1A6D, 0x1A72}, {0x1B04, 0x1B04}, {0x1B35, 0x1B35}, {0x1B3B, 0x1B3B},
    {0x1B3D, 0x1B41}, {0x1B43, 0x1B44}, {0x1B82, 0x1B82}, {0x1BA1, 0x1BA1}, {0x1BA6, 0x1BA7}, {0x1BAA, 0x1BAA},
    {0x1BE7, 0x1BE7}, {0x1BEA, 0x1BEC}, {0x1BEE, 0x1BEE}, {0x1BF2, 0x1BF3}, {0x1C24, 0x1C2B}, {0x1C34, 0x1C35},
    {0x1CE1, 0x1CE1}, {0x1CF7, 0x1CF7}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
    {0x3000, 0x3000}, {0x302E, 0x302F}, {0xA823, 0xA824}, {0xA827, 0xA827}, {0xA880, 0xA881}, {0xA8B4, 0xA8C3},
    {0xA952, 0xA953}, {0xA983, 0xA983}, {0xA9B4, 0xA9B5}, {0xA9BA, 0xA9BB}, {0xA9BE, 0xA9C0}, {0xAA2F, 0xAA30},
    {0xAA33, 0xAA34}, {0xAA4D, 0xAA4D}, {0xAA7B, 0xAA7B}, {0xAA7D, 0xAA7D}, {0xAAEB, 0xAAEB}, {0xAAEE, 0xAAEF},
    {0xAAF5, 0xAAF5}, {0xABE3, 0xABE4}, {0xABE6, 0xABE7}, {0xABE9, 0xABEA}, {0xABEC, 0xABEC}, {0xD800, 0xF8FF},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// White space from p on; the position of the first other character.
const char* SkipWhiteSpace(const char* p) {
  // Each pass decodes one character and advances p, while at keeps its start, so the result points
  // at the first non-space character rather than past it.
  for (;;) {
    const char* at = p;
    if (*at == 0) return at;
    uint16_t c = Utf8Decode(&p);
    // An overlong form that spells a space is no space.
    if (!JS_IsWhiteSpace(c) || !Utf8IsPlainForm(at, int32_t(p - at), c)) return at;
  }
}

// The longest prefix [sign] mantissa [exponent] at p, converted; the end of
// what was read, or p itself when no mantissa digit is there.
const char* ReadDecimal(const char* p, double* out) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  // digits counts the mantissa digits on both sides of the point, so "+." or "." reads none and
  // yields p, which JS_StringToNumber turns into NaN.
  int digits = 0;
  while (IsDecimalDigit(*q)) ++q, ++digits;
  // A point is taken only with a digit on at least one side: "5." and ".5" read to their end,
  // while a lone "." is left unread.
  if (*q == '.') {
    const char* afterPoint = q + 1;
    int fraction = 0;
    while (IsDecimalDigit(afterPoint[fraction])) ++fraction;
    if (digits > 0 || fraction > 0) {
      q = afterPoint + fraction;
      digits += fraction;
    }
  }
  if (digits == 0) return p;
  const char* mantissaEnd = q;
  char letter = *q;
  // An exponent letter with no digit after it is left unread, e.g. in "12e" q stays on the 'e', so
  // the caller's trailing check gives NaN.
  if (letter == 'e' || letter == 'E' || letter == 'd' || letter == 'D') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDecimalDigit(*e)) {
      while (IsDecimalDigit(*e)) ++e;
      q = e;
    }
  }
  // strtod wants "e" for the exponent and must not read past the prefix.
  size_t length = size_t(q - p);
  char small[128];
  std::string large;
  char* text = small;
  // Prefixes of 128 bytes or more go into a std::string, whose buffer is null-terminated, so the
  // length has no limit; shorter ones are terminated on the stack.
  if (length >= sizeof small) {
    large.assign(p, length);
    text = large.data();
  } else {
    std::memcpy(small, p, length);
    small[length] = 0;
  }
  // mantissaEnd - p is the exponent letter's offset; it is rewritten only when an exponent was
  // read, turning a 'd' or 'D' into an 'e' that strtod reads.
  if (q != mantissaEnd) text[mantissaEnd - p] = 'e';
  *out = std::strtod(text, nullptr);
  return q;
}

double NumberOf(const RValue* value, bool* converted) {
  RValue number;
  RValue_SetReal(&number, 0.0);
  *converted = JS_ToNumber(&number, value) == JS_OK;
  return number.val;
}

void SetNumber(RValue* result, double d) { RValue_SetReal(result, d); }

// Low 32 bits of the integer part; magnitudes of 2^63 and more give 0.
uint32_t Low32OfInteger(double x) {
  double n = std::trunc(x);
  // Going through uint64_t keeps the low 32 bits, e.g. 4294967297.9 gives 1, and -1.5 gives
  // 0xFFFFFFFF.
  return uint32_t(uint64_t(TruncToInt64(n)));
}

}  // namespace

double JS_NaN() {
  uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double JS_StringToNumber(const char* text) {
  // A null, empty or all-white-space string converts to 0, not NaN.
  if (!text) return 0.0;
  const char* p = SkipWhiteSpace(text);
  if (*p == 0) return 0.0;
  double result;
  const char* rest;
  // The accumulator wraps modulo 2^32 and is then read as signed: "0xFFFFFFFF" gives -1,
  // "0x100000001" gives 1. A signed "-0x10" reaches the decimal branch, stops at the x and gives
  // NaN.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const char* q = p + 2;
    if (!JS_IsDigitInRadix(uint8_t(*q), 16)) return JS_NaN();
    uint32_t accumulator = 0;
    for (; JS_IsDigitInRadix(uint8_t(*q), 16); ++q) accumulator = accumulator * 16u + uint32_t(JS_DigitValue(uint8_t(*q), 16));
    result = double(int32_t(accumulator));
    rest = q;
  } else if (*p == 'I') {
    // strncmp stops at the terminator, so a short string such as "Inf" fails without reading past
    // its end.
    if (std::strncmp(p, "Infinity", 8) != 0) return JS_NaN();
    result = INFINITY;
    rest = p + 8;
  } else if (*p == '-' && std::strncmp(p, "-Infinity", 9) == 0) {
    result = -INFINITY;
    rest = p + 9;
  } else if (*p == '+' && std::strncmp(p, "+Infinity", 9) == 0) {
    result = INFINITY;
    rest = p + 9;
  } else if (*p == '+' || *p == '-' || *p == '.' || IsDecimalDigit(*p)) {
    rest = ReadDecimal(p, &result);
    if (rest == p) return JS_NaN();
  } else {
    return JS_NaN();
  }
  // Only white space may follow the number: "12 " gives 12, "12 3" gives NaN.
  if (*SkipWhiteSpace(rest) != 0) return JS_NaN();
  return result;
}

int32_t JS_ToNumber(RValue* out, const RValue* in) {
  switch (RValue_Kind(in)) {
    case VALUE_REAL:
    // A bool is read from val just as a real is.
    case VALUE_BOOL: SetNumber(out, in->val); return JS_OK;
    case VALUE_INT32: SetNumber(out, double(in->v32)); return JS_OK;
    case VALUE_INT64: SetNumber(out, double(in->v64)); return JS_OK;
    case VALUE_NULL: SetNumber(out, 0.0); return JS_OK;
    case VALUE_UNDEFINED: SetNumber(out, JS_NaN()); return JS_OK;
    case VALUE_STRING: SetNumber(out, JS_StringToNumber(RValue_GetString(in))); return JS_OK;
    case VALUE_OBJECT: {
      // Without the runtime no object has a primitive value.
      if (!g_ScriptObjectHooks.toPrimitive) return JS_CANNOT_CONVERT;
      // prim starts as a valid undefined value so that RValue_Release is correct even when the
      // hook fails without writing it.
      RValue prim;
      prim.v64 = 0;
      prim.flags = 0;
      prim.kind = VALUE_UNDEFINED;
      int32_t status = g_ScriptObjectHooks.toPrimitive(&prim, in, VALUE_REAL);
      if (status != JS_OK) {
        RValue_Release(&prim);
        return status;
      }
      // A primitive that is still an object cannot convert; any other kind is converted by the
      // recursive call, so a string is parsed.
      status = RValue_Kind(&prim) == VALUE_OBJECT ? int32_t(JS_CANNOT_CONVERT) : JS_ToNumber(out, &prim);
      RValue_Release(&prim);
      return status;
    }
    default: return JS_OK;  // not converted; the result is left as it was
  }
}

double JS_ToInteger(const RValue* value) {
  bool converted;
  double x = NumberOf(value, &converted);
  // NaN gives 0; zero keeps its sign; infinities pass unchanged; anything else truncates toward
  // zero, e.g. -2.7 gives -2.
  if (std::isnan(x)) return 0.0;
  if (x == 0.0 || std::isinf(x)) return x;
  return std::trunc(x);
}

int32_t JS_ToInt32(RValue* result, const RValue* value) {
  RValue number;
  RValue_SetReal(&number, 0.0);
  int32_t status = JS_ToNumber(&number, value);
  if (status != JS_OK) return status;
  double x = number.val;
  // NaN, the infinities and both zeros give +0. Otherwise the low 32 bits are read as signed, e.g.
  // 2147483648 gives -2147483648.
  if (!std::isfinite(x) || x == 0.0) {
    SetNumber(result, 0.0);
    return JS_OK;
  }
  SetNumber(result, double(int32_t(Low32OfInteger(x))));
  return JS_OK;
}

int32_t JS_ToUint32(RValue* result, const RValue* value) {
  RValue number;
  RValue_SetReal(&number, 0.0);
  int32_t status = JS_ToNumber(&number, value);
  if (status != JS_OK) return status;
  double x = number.val;
  // The same low 32 bits as JS_ToInt32, read unsigned: -1 gives 4294967295.
  SetNumber(result, (!std::isfinite(x) || x == 0.0) ? 0.0 : double(Low32OfInteger(x)));
  return JS_OK;
}

void JS_ToUint16(RValue* result, const RValue* value) {
  bool converted;
  double x = NumberOf(value, &converted);
  if (!std::isfinite(x) || x == 0.0) {
    SetNumber(result, 0.0);
    return;
  }
  // Keeps the low 16 bits of the truncated integer: 65537.5 gives 1, -1 gives 65535.
  SetNumber(result, double(uint64_t(TruncToInt64(x)) & 0xFFFFu));
}

char* JS_NumberToText(char* buffer, double x, int32_t d, int32_t size) {
  // d is the number of significant digits, 0 meaning the shortest form that reads back as x. The
  // buffer must hold d plus 10 bytes. Returns the terminator's position, or null.
  if (d < 0) d = 0;
  if (int64_t(size) < int64_t(d) + 10) return nullptr;
  if (!std::isfinite(x)) {
    const char* text = std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
    size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return buffer + n;
  }
  if (x == 0.0) {
    const char* text = std::signbit(x) ? "-0" : "0";
    size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return buffer + n;
  }
  // Scientific form "d.ddde+xx": the digits and the exponent of the leading
  // digit. Both forms are correctly rounded.
  char scientific[800];
  // Precision d - 1 in scientific form gives d significant digits; for 1234.5 and d = 3 the text
  // is "1.23e+03".
  std::to_chars_result r = d == 0
                               ? std::to_chars(scientific, scientific + sizeof scientific, std::fabs(x),
                                               std::chars_format::scientific)
                               : std::to_chars(scientific, scientific + sizeof scientific, std::fabs(x),
                                               std::chars_format::scientific, d - 1);
  if (r.ec != std::errc()) return nullptr;
  *r.ptr = 0;
  char digits[800];
  int32_t k = 0;
  const char* p = scientific;
  // The point is dropped and trailing zeros are trimmed down to one digit: "1.23e+03" gives digits
  // "123" and exponent 3, so n = 4 and the text is "1230".
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  while (k > 1 && digits[k - 1] == '0') --k;
  int32_t exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  return JS_FormatDigits(buffer, digits, digits + k, exponent + 1, std::signbit(x), size);
}

char* JS_FormatDigits(char* buffer, const char* digits, const char* end, int32_t n, bool negative, int32_t size) {
  const int64_t k = end - digits;
  // n is the number of digits before the point. put keeps one byte for the terminator; one refused
  // character makes the whole call return null with the buffer partly written.
  if (int64_t(size) < k + 6) return nullptr;
  char* out = buffer;
  char* limit = buffer + size - 1;  // room for the terminator
  auto put = [&](char c) {
    if (out >= limit) return false;
    *out++ = c;
    return true;
  };
  bool ok = true;
  if (negative) ok = put('-');
  // Exponent form for very small or very long numbers: digits "15" with n = -6 give "1.5e-7",
  // while n = 0 gives "0.15", n = 1 gives "1.5" and n = 3 gives "150".
  if (n <= -6 || n > k + 20) {
    ok = ok && put(digits[0]);
    if (k > 1) {
      ok = ok && put('.');
      for (int64_t i = 1; ok && i < k; ++i) ok = put(digits[i]);
    }
    ok = ok && put('e');
    int32_t e = n - 1;
    ok = ok && put(e < 0 ? '-' : '+');
    char text[16];
    int32_t magnitude = e < 0 ? -e : e;
    int32_t len = 0;
    // The exponent digits come out least significant first and are written back in reverse.
    do {
      text[len++] = char('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude > 0);
    while (ok && len > 0) ok = put(text[--len]);
  } else if (n <= 0) {
    ok = ok && put('0') && put('.');
    for (int32_t i = 0; ok && i < -n; ++i) ok = put('0');
    for (int64_t i = 0; ok && i < k; ++i) ok = put(digits[i]);
  } else {
    for (int64_t i = 0; ok && i < k; ++i) {
      if (i == n) ok = put('.');
      ok = ok && put(digits[i]);
    }
    for (int64_t i = k; ok && i < n; ++i) ok = put('0');
  }
  if (!ok) return nullptr;
  *out = 0;
  return out;
}

void JS_NumberToRadixInteger(double v, int32_t radix, char* out) {
  // A radix outside 2 to 36 falls back to 10. The do-while writes "0" for zero; 255 in radix 16
  // gives 'f', then 'f', reversed into "ff". At most JS_RADIX_BUFFER - 1 digits are written, plus
  // a terminator.
  if (radix < 2 || radix > 36) radix = 10;
  char scratch[JS_RADIX_BUFFER];
  int32_t n = 0;
  do {
    scratch[n++] = kDigitsLower[int32_t(std::fmod(v, double(radix)))];
    v = std::floor(v / radix);
  } while (v > 0 && n < JS_RADIX_BUFFER - 1);
  for (int32_t i = 0; i < n; ++i) out[i] = scratch[n - 1 - i];
  out[n] = 0;
}

void JS_NumberToRadixFraction(double f, int32_t radix, char* out, int32_t size) {
  if (size <= 0) return;
  if (radix < 2 || radix > 36) radix = 10;
  int32_t n = 0;
  // Each step multiplies by the radix and takes the integer part as the next digit. It stops when
  // nothing is left or size - 1 digits are written: 0.5 in radix 2 gives "1", while 0.1 in radix 2
  // fills the buffer.
  while (f > 0 && n < size - 1) {
    double whole;
    f = std::modf(f * radix, &whole);
    out[n++] = kDigitsLower[int32_t(whole)];
  }
  out[n] = 0;
}

int32_t JS_DigitValue(int32_t c, int32_t radix) {
  if (radix < 1) return -1;
  // Only the first radix digits, at most 36, are tried in either case: 'F' in radix 16 gives 15,
  // '8' in radix 8 gives -1.
  for (int32_t i = 0; i < radix && i < 36; ++i) {
    if (kDigitsLower[i] == c || kDigitsUpper[i] == c) return i;
  }
  return -1;
}

bool JS_IsDigitInRadix(int32_t c, int32_t radix) { return JS_DigitValue(c, radix) >= 0; }

bool JS_IsWhiteSpace(uint32_t cp) {
  switch (cp) {
    case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028:
      return true;
    default:
      break;
  }
  // Other code points up to U+00A0 are not white space. Nor is anything above U+FFFF, which the
  // 16-bit table cannot hold.
  if (cp <= 0xA0 || cp > 0xFFFF) return false;
  size_t lo = 0, hi = sizeof kWideWhiteSpace / sizeof kWideWhiteSpace[0];
  // Searches the half-open span [lo, hi) and returns true once cp falls inside a range.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < kWideWhiteSpace[mid].first) {
      hi = mid;
    } else if (cp > kWideWhiteSpace[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}
