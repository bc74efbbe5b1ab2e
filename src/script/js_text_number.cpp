// The String and Number constructors and prototypes.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/utf8.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

// The primitive a wrapper of the class holds; false with a TypeError raised
// when this is no such wrapper.
bool ThisPrimitive(CInstance* self, const char* className, RValue* out) {
  // The class name must equal className exactly. A matching wrapper whose primitive slot is unset
  // also returns false, and no TypeError is raised in that case.
  KWObjectBase* o = JS_SelfObject(self);
  if (!o || !o->className || std::strcmp(o->className, className) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  JS_GetOwnProperty(o, out, JS_PRIMITIVE_NAME);
  return RValue_Kind(out) != VALUE_UNSET;
}

// ---- String ----

constexpr const char* kUtf16Name = "[[PrimitiveValue_UTF16]]";

// The text of this as a new value (ToString of this); false when an error
// was raised or an exception is pending.
bool ThisText(CInstance* self, RValue* out) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  RValue p = JS_Unset();
  // The stored primitive is used only for an object of class "String". Any other object, including
  // the "[[String]]" prototype, is converted as an object.
  if (o->className && std::strcmp(o->className, "String") == 0) JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  const RValue v = RValue_Kind(&p) == VALUE_STRING ? p : JS_ObjectValue(o);
  const int32_t status = JS_ToString(out, &v);
  // Only JS_CANNOT_CONVERT raises an error here. Any other non-OK status already has an exception
  // pending and simply returns false.
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
  return status == JS_OK;
}

// An argument's text; false when an error was raised or is pending.
bool ArgText(int32_t argc, RValue* args, int32_t n, RValue* out) {
  const int32_t status = JS_ToString(out, JS_Arg(argc, args, n));
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
  return status == JS_OK;
}

// A text value released on scope exit.
struct Text {
  RValue v;
  // v starts as undefined, so releasing it in the destructor is valid on every early return, even
  // one taken before any text was stored.
  Text() { RValue_SetUndefined(&v); }
  ~Text() { RValue_Release(&v); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const char* c() const { return RValue_GetString(&v); }
};

// Writes UTF-16 units as UTF-8 with the pairing rules of the UTF-16 copy; a
// zero unit ends the text.
std::string UnitsToUtf8(const uint16_t* units, int32_t count) {
  // For example, [D83D, DE00] joins into U+1F600 and is written as four bytes. A high half in the
  // last position, or a lone low half, is written in its three-byte form. A zero unit ends the
  // output, so [41, 0, 42] gives only "A".
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const uint32_t low = units[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        continue;  // a high surrogate before anything else is dropped
      }
    }
    char buffer[4];
    char* p = buffer;
    JS_AppendUtf8(&p, u);
    out.append(buffer, size_t(p - buffer));
  }
  return out;
}

void F_JS_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // With no argument, or an unset first one, the result is the empty string rather than a
  // conversion of undefined.
  if (argc < 1 || RValue_Kind(&args[0]) == VALUE_UNSET) {
    JS_SetText(result, "");
    return;
  }
  Text text;
  const int32_t status = JS_ToString(&text.v, &args[0]);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
  if (status != JS_OK) return;
  JS_SetText(result, text.c());
}

void F_JS_NewString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (argc >= 1) {
    const int32_t status = JS_ToString(&text.v, &args[0]);
    // This constructor path uses its own error message. With no argument, the wrapper holds "".
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Could not convert argument to a string in new String");
    if (status != JS_OK) return;
  } else {
    RValue_SetString(&text.v, "");
  }
  JS_NewStringObject(result, &text.v);
}

// This backs both toString and valueOf. It only reads the stored string of a "String" wrapper and
// never converts; anything else raises a TypeError.
void F_JS_String_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue p = JS_Unset();
  if (o && o->className && std::strcmp(o->className, "String") == 0) JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  if (RValue_Kind(&p) != VALUE_STRING) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_SetText(result, RValue_GetString(&p));
}

void F_JS_String_charAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  const double pos = JS_ToInteger(JS_Arg(argc, args, 0));
  // The character's own bytes (an overlong zero stays C0 80), or half of a
  // four-byte character as its surrogate's three-byte form.
  const C_UTF16String s(text.c());
  // Any position outside [0, length) gives "". A new UTF-16 view is built on every call.
  JS_SetText(result, (pos >= 0 && pos < s.length) ? s.Substring(int32_t(pos), 1).c_str() : "");
}

void F_JS_String_charCodeAt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  const double pos = JS_ToInteger(JS_Arg(argc, args, 0));
  // The upper bound keeps the int32_t cast defined. Positions past the text fall through to
  // Utf8_CodeUnitAt, which returns 0 for them.
  JS_SetResultReal(result, (pos >= 0 && pos < 2147483647.0) ? double(Utf8_CodeUnitAt(text.c(), int32_t(pos))) : 0.0);
}

void F_JS_String_concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  std::string out = text.c();
  for (int32_t i = 0; i < argc; ++i) {
    Text part;
    if (!ArgText(argc, args, i, &part.v)) return;
    out += part.c();
    // The limit is counted in UTF-8 bytes and is checked after each part is appended. This stops a
    // long argument list before the next part is converted.
    if (int64_t(out.size()) > JS_MAX_STRING_BYTES) {
      JS_ThrowRangeError("Invalid string length");
      return;
    }
  }
  JS_SetText(result, out.c_str());
}

void F_JS_String_indexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text, search;
  if (!ThisText(self, &text.v) || !ArgText(argc, args, 0, &search.v)) return;
  C_UTF16String s(text.c()), t(search.c());
  double from = argc >= 2 ? JS_ToInteger(&args[1]) : 0;
  if (from < 0) from = 0;
  // The start is clamped to [0, length] here, before IndexOf's own checks.
  if (from > s.length) from = s.length;
  JS_SetResultReal(result, s.IndexOf(t, int32_t(from)));
}

void F_JS_String_lastIndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text, search;
  if (!ThisText(self, &text.v) || !ArgText(argc, args, 0, &search.v)) return;
  C_UTF16String s(text.c()), t(search.c());
  double p = argc >= 2 ? JS_ToInteger(&args[1]) : s.length;
  // The search start is capped so the needle still fits. For a text of length 5 and a needle of
  // length 2, a start of 10 becomes 3. A needle longer than the text makes the start negative, and
  // the result is -1.
  if (p > s.length - t.length) p = s.length - t.length;
  JS_SetResultReal(result, p < 0 ? -1 : s.LastIndexOf(t, int32_t(p)));
}

void F_JS_String_localeCompare(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text, that;
  if (!ThisText(self, &text.v) || !ArgText(argc, args, 0, &that.v)) return;
  // The comparison is byte-wise and ignores the locale. Any sign from strcmp is reduced to -1, 0
  // or 1.
  const int c = std::strcmp(text.c(), that.c());
  JS_SetResultReal(result, c < 0 ? -1 : (c > 0 ? 1 : 0));
}

void F_JS_String_slice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  C_UTF16String s(text.c());
  const double length = s.length;
  // Negative positions count back from the end, then results are held to [0, length]. For length
  // 5, slice(-2) gives a = 3 and b = 5, which is two units. slice(3, 1) gives a count of 0 and so
  // "".
  auto clamp = [&](double d) {
    if (d < 0) d += length;
    return d < 0 ? 0 : (d > length ? length : d);
  };
  const double a = clamp(JS_ToInteger(JS_Arg(argc, args, 0)));
  double b = length;
  if (argc >= 2 && RValue_Kind(&args[1]) != VALUE_UNDEFINED) b = clamp(JS_ToInteger(&args[1]));
  s.SubstringToUtf8(result, int32_t(a), b > a ? int32_t(b - a) : 0);
}

void F_JS_String_substring(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  C_UTF16String s(text.c());
  auto clamp = [&](double d) { return d < 0 ? 0 : (d > s.length ? s.length : int32_t(d)); };
  int32_t a = clamp(JS_ToInteger(JS_Arg(argc, args, 0)));
  int32_t b = (argc < 2 || RValue_Kind(&args[1]) == VALUE_UNDEFINED) ? s.length : clamp(JS_ToInteger(&args[1]));
  // Unlike slice, negatives clamp to 0 and reversed bounds are swapped. substring(4, 1) takes
  // units 1 to 4.
  if (a > b) std::swap(a, b);
  s.SubstringToUtf8(result, a, b - a);
}

// Simple one-to-one case mapping by the C library's Unicode tables.
uint32_t MapCase(uint32_t cp, bool upper) {
  // The UTF-8 locale is created once, on first use, and kept. If it is unavailable, only ASCII
  // letters change. Each code point maps to exactly one code point.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) {
    if (upper) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  }
  return uint32_t(upper ? towupper_l(wint_t(cp), utf8) : towlower_l(wint_t(cp), utf8));
}

void ChangeCase(RValue* result, CInstance* self, bool upper) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  std::string out;
  Utf8Reader r(text.c());
  const char* from = nullptr;
  for (uint32_t cp; r.Next(&cp, &from);) {
    // n is the byte length of the character just read, taken from the reader's new position.
    const int32_t n = int32_t(reinterpret_cast<const char*>(r.current) - from);
    // A malformed form is no letter, whatever it spells: it keeps its bytes,
    // as does every character the mapping leaves alone.
    const uint32_t mapped = Utf8IsPlainForm(from, n, cp) ? MapCase(cp, upper) : cp;
    // Characters that do not change keep their original bytes, so the text is only re-encoded
    // where a letter actually changed case.
    if (mapped == cp) {
      out.append(from, size_t(n));
      continue;
    }
    char buffer[4];
    char* p = buffer;
    JS_AppendUtf8(&p, mapped);
    out.append(buffer, size_t(p - buffer));
  }
  JS_SetText(result, out.c_str());
}

void F_JS_String_toLowerCase(RValue* r, CInstance* self, CInstance*, int32_t, RValue*) { ChangeCase(r, self, false); }
void F_JS_String_toUpperCase(RValue* r, CInstance* self, CInstance*, int32_t, RValue*) { ChangeCase(r, self, true); }

bool IsTrimSpace(uint32_t cp) {
  // The set is tab, line feed, form feed, carriage return, space, no-break space, and the line and
  // paragraph separators.
  return cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 || cp == 0x2028 ||
         cp == 0x2029;
}

void F_JS_String_trim(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  Text text;
  if (!ThisText(self, &text.v)) return;
  // The text from its first character that is no trim white space to the
  // end of its last, as its own bytes; a malformed form that spells a space
  // is no space.
  const char* first = nullptr;
  const char* last = nullptr;
  Utf8Reader r(text.c());
  const char* from = nullptr;
  for (uint32_t cp; r.Next(&cp, &from);) {
    const int32_t n = int32_t(reinterpret_cast<const char*>(r.current) - from);
    if (IsTrimSpace(cp) && Utf8IsPlainForm(from, n, cp)) continue;
    // first is the start of the first character that is not a space. last moves to the end of
    // every such character, which leaves trailing spaces out. An empty or all-space text keeps
    // first null and gives "".
    if (!first) first = from;
    last = from + n;
  }
  JS_SetText(result, first ? std::string(first, size_t(last - first)).c_str() : "");
}

void F_JS_String_fromCharCode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::vector<uint16_t> units;
  for (int32_t i = 0; i < argc; ++i) {
    RValue n = RValue_Real(0);
    // Each argument becomes one 16-bit unit, and UnitsToUtf8 then pairs neighbouring surrogates.
    JS_ToUint16(&n, &args[i]);
    units.push_back(uint16_t(n.val));
  }
  JS_SetText(result, UnitsToUtf8(units.data(), int32_t(units.size())).c_str());
}

// ---- Number ----

// The C formatter's texts as the runtime writes them: a value keeps at most
// 17 significant digits (later positions read as zeros), is rounded half
// away from zero on that digit string, and exponents carry a sign and at
// least three digits.
struct DecimalDigits {
  std::string digits;  // significant digits, first non-zero unless the value is 0
  int32_t exponent;    // decimal exponent of the first digit
  bool negative;
};

DecimalDigits ToDigits(double x) {
  // %.16e prints 17 significant digits. For example, 1234.5 gives digits "12345000000000000" with
  // exponent 3. A zero, including -0, gives seventeen '0' digits with exponent 0 and keeps its
  // sign. Every caller in this file passes only finite values.
  DecimalDigits d{std::string(17, '0'), 0, std::signbit(x)};
  if (x == 0) return d;
  char text[64];
  std::snprintf(text, sizeof text, "%.16e", std::fabs(x));
  d.digits.clear();
  for (const char* p = text; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  d.exponent = std::atoi(std::strchr(text, 'e') + 1);
  return d;
}

// Keeps the first n significant digits (n may exceed 17: zeros follow),
// rounding on the next one; n <= 0 keeps nothing but may round up to one
// digit of a higher position.
DecimalDigits RoundTo(DecimalDigits d, int32_t n) {
  auto digitAt = [&](int32_t i) { return (i >= 0 && i < int32_t(d.digits.size())) ? d.digits[size_t(i)] : '0'; };
  // Rounding looks only at the single digit after the kept ones. For the digits of 1234.5, n = 3
  // keeps "123" because the next digit is '4'. n = 4 rounds up to "1235" because the next digit is
  // '5'.
  const bool up = digitAt(n) >= '5' && n >= 0;
  std::string kept;
  for (int32_t i = 0; i < n; ++i) kept.push_back(digitAt(i));
  // A negative n keeps no digits and never rounds up, so the value reads as zero at every kept
  // position.
  if (n < 0) {
    d.digits = "";
    return d;
  }
  if (up) {
    int32_t i = int32_t(kept.size()) - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i >= 0) {
      ++kept[size_t(i)];
    } else {
      // When every kept digit was 9, the carry adds a leading '1' and the digit count stays n. For
      // example, "999" becomes "100" with the exponent raised by one. With n = 0 the result is "1"
      // one position higher.
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      if (n == 0) kept = "1";
      d.exponent += 1;
    }
  }
  d.digits = kept;
  return d;
}

std::string ExponentText(int32_t e) {
  char text[16];
  // The exponent always carries a sign and at least three digits: -5 gives "e-005" and 21 gives
  // "e+021".
  std::snprintf(text, sizeof text, "e%c%03d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  return text;
}

std::string FixedText(double x, int32_t fraction) {
  DecimalDigits d = ToDigits(x);
  const bool zero = x == 0;
  // The digits are rounded at the last fraction position. For 0.006 with two fraction digits, the
  // exponent is -3 and n = 0. Rounding gives "1" at exponent -2, and the output is "0.01".
  if (!zero) d = RoundTo(d, d.exponent + 1 + fraction);
  std::string out = d.negative ? "-" : "";
  auto digitAt = [&](int32_t position) {  // position 0 = units, 1 = tens, -1 = tenths
    const int32_t i = d.exponent - position;
    return (!zero && i >= 0 && i < int32_t(d.digits.size())) ? d.digits[size_t(i)] : '0';
  };
  // The integer part starts at the highest position when the value is 1 or more; otherwise it is a
  // single '0'. Missing positions read as '0'.
  for (int32_t pos = d.exponent > 0 && !zero ? d.exponent : 0; pos >= 0; --pos) out.push_back(digitAt(pos));
  if (fraction > 0) {
    out.push_back('.');
    for (int32_t pos = -1; pos >= -fraction; --pos) out.push_back(digitAt(pos));
  }
  return out;
}

std::string ExponentialText(double x, int32_t fraction) {
  DecimalDigits d = ToDigits(x);
  // fraction + 1 significant digits are kept. For 99960 with one fraction digit, the digits round
  // up to "10" with exponent 5, giving "1.0e+005".
  if (x != 0) d = RoundTo(d, fraction + 1);
  std::string out = d.negative ? "-" : "";
  auto digitAt = [&](int32_t i) { return (x != 0 && i < int32_t(d.digits.size())) ? d.digits[size_t(i)] : '0'; };
  out.push_back(digitAt(0));
  if (fraction > 0) out.push_back('.');
  for (int32_t i = 1; i <= fraction; ++i) out.push_back(digitAt(i));
  return out + ExponentText(x == 0 ? 0 : d.exponent);
}

void StripFraction(std::string* t, size_t end) {
  // Nothing is stripped unless a point lies before end. Trailing zeros up to end are removed, and
  // then a bare point: "1.2300e+005" with end at 'e' becomes "1.23e+005", and "12.000" becomes
  // "12".
  if (t->find('.') == std::string::npos || t->find('.') > end) return;
  size_t cut = end;
  while (cut > 0 && (*t)[cut - 1] == '0') --cut;
  if (cut > 0 && (*t)[cut - 1] == '.') --cut;
  t->erase(cut, end - cut);
}

std::string GeneralText(double x, int32_t precision) {
  const int32_t p = precision < 1 ? 1 : precision;
  // The exponent is taken after rounding to p digits, so a carry can move the value into the fixed
  // range. For 9.99 with p = 2, rounding gives "10" with e = 1. Since 1 < 2, the result is the
  // fixed text "10".
  const int32_t e = x == 0 ? 0 : RoundTo(ToDigits(x), p).exponent;
  std::string t;
  if (e < -4 || e >= p) {
    t = ExponentialText(x, p - 1);
    StripFraction(&t, t.find('e'));
  } else {
    t = FixedText(x, p - 1 - e);
    StripFraction(&t, t.size());
  }
  return t;
}

bool ThisNumber(CInstance* self, double* x) {
  RValue p = JS_Unset();
  if (!ThisPrimitive(self, "Number", &p)) return false;
  *x = JS_NumberValue(&p);
  return true;
}

// The fraction or precision argument, checked against [low, 20]; false with
// the RangeError raised.
bool DigitsArgument(int32_t argc, RValue* args, double absent, double low, const char* message, int32_t* out) {
  double f = absent;
  // An absent or undefined argument takes the default. The accepted range is inclusive at both
  // ends.
  if (argc >= 1 && RValue_Kind(&args[0]) != VALUE_UNDEFINED) f = JS_ToInteger(&args[0]);
  if (f < low || f > 20) {
    JS_ThrowRangeError(message);
    return false;
  }
  *out = int32_t(f);
  return true;
}

void NumberText(RValue* result, double x) {
  const RValue v = RValue_Real(x);
  // The value is written with the runtime's default number-to-text conversion, and the status of
  // that conversion is ignored.
  JS_ToString(result, &v);
}

void F_JS_Number(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  if (argc >= 1) {
    const int32_t status = JS_ToNumber(&n, &args[0]);
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Could not convert to a number");
    if (status != JS_OK) return;
  }
  // With no argument the result is 0. A value that cannot be converted raises a TypeError.
  JS_SetResultReal(result, n.val);
}

void F_JS_NewNumber(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue n = RValue_Real(0);
  if (argc >= 1) {
    const int32_t status = JS_ToNumber(&n, &args[0]);
    if (status == JS_EXCEPTION) return;
    // Any failed conversion other than an exception falls back to 0, so no error is raised here.
    // The number is then wrapped by F_JS_ToObject.
    if (status != JS_OK) n = RValue_Real(0);
  }
  F_JS_ToObject(result, &n);
}

void F_JS_Number_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  double x;
  if (ThisNumber(self, &x)) JS_SetResultReal(result, x);
}

void F_JS_Number_toLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  double x;
  if (ThisNumber(self, &x)) NumberText(result, x);
}

void F_JS_Number_toString(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue p = JS_Unset();
  if (o && o->className && std::strcmp(o->className, "Number") == 0) JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  if (RValue_Kind(&p) == VALUE_UNSET) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  const double x = JS_NumberValue(&p);
  // The radix is read only when exactly one argument is given. Otherwise the default text is used.
  if (argc != 1 || RValue_Kind(&args[0]) == VALUE_UNDEFINED) {
    NumberText(result, x);
    return;
  }
  const double radix = JS_ToInteger(&args[0]);
  if (radix == 10) {
    NumberText(result, x);
    return;
  }
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  if (!std::isfinite(x)) {
    NumberText(result, x);
    return;
  }
  char integer[JS_RADIX_BUFFER];
  char fraction[JS_RADIX_BUFFER];
  // The whole part and the fraction are converted separately, from the magnitude, and the sign is
  // added in front. For example, -10.5 splits into the whole part 10 and the fraction 0.5.
  const double whole = std::floor(std::fabs(x));
  JS_NumberToRadixInteger(whole, int32_t(radix), integer);
  // A fraction whose expansion does not end stops at the buffer's room.
  JS_NumberToRadixFraction(std::fabs(x) - whole, int32_t(radix), fraction, 1100);
  std::string text = x < 0 ? "-" : "";
  text += integer;
  if (fraction[0]) {
    text += ".";
    text += fraction;
  }
  JS_SetText(result, text.c_str());
}

void F_JS_Number_toFixed(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  int32_t f;
  double x;
  // The digits argument is checked before this, so a bad argument raises the RangeError even when
  // this is no Number.
  if (!DigitsArgument(argc, args, 0, 0, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &f) ||
      !ThisNumber(self, &x))
    return;
  if (std::isnan(x)) {
    JS_SetText(result, "NaN");
  } else if (x >= 1e21 || std::isinf(x)) {
    NumberText(result, x);
  } else {
    JS_SetText(result, FixedText(x, f).c_str());
  }
}

void F_JS_Number_toExponential(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  int32_t f;
  double x;
  // When the argument is absent or undefined, five fraction digits are used.
  if (!DigitsArgument(argc, args, 5, 0, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20",
                      &f) ||
      !ThisNumber(self, &x))
    return;
  if (!std::isfinite(x))
    NumberText(result, x);
  else
    JS_SetText(result, ExponentialText(x, f).c_str());
}

void F_JS_Number_toPrecision(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  const bool given = argc >= 1 && RValue_Kind(&args[0]) != VALUE_UNDEFINED;
  int32_t p = 0;
  // The [1, 20] range is checked only when a precision is given. Without one, the default text is
  // used.
  if (given && !DigitsArgument(argc, args, 0, 1, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20",
                               &p))
    return;
  double x;
  if (!ThisNumber(self, &x)) return;
  if (!given || !std::isfinite(x)) {
    NumberText(result, x);
    return;
  }
  std::string t = GeneralText(x, p);
  // GeneralText strips trailing zeros, so a text without a point is padded back out. For x = 1 and
  // p = 3, "1" becomes FixedText(1, 2), which is "1.00".
  if (p > int32_t(t.size()) && t.find('.') == std::string::npos) t = FixedText(x, p - int32_t(t.size()));
  JS_SetText(result, t.c_str());
}

}  // namespace

void JS_StringGetOwnProperty(KWObjectBase* o, RValue* out, const char* name) {
  JS_GetOwnProperty(o, out, name);
  // Real properties win. Index names read as their undefined placeholders first, and only then
  // fall through to the character lookup below.
  if (!JS_IsUnsetOrUndefined(out)) return;
  *out = JS_Unset();
  // Only plain decimal index names are accepted: no leading zero except "0" itself, and at most
  // nine characters so that atoi stays within int32_t.
  if (!JS_IsIndexName(name) || (name[0] == '0' && name[1] != 0) || std::strlen(name) > 9) return;
  const int32_t n = std::atoi(name);
  RValue p = JS_Unset();
  JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  // When the object has no string primitive, out stays unset, which means the property is absent.
  // From here on, a missing view or an index past the length gives undefined.
  if (RValue_Kind(&p) != VALUE_STRING) return;
  RValue_SetUndefined(out);
  RValue u = JS_Unset();
  JS_GetOwnProperty(o, &u, kUtf16Name);
  const auto* s = RValue_Kind(&u) == VALUE_PTR ? static_cast<const C_UTF16String*>(static_cast<KWOwnedObject*>(u.ptr))
                                                 : nullptr;
  if (!s || n >= s->length) return;
  // The character lives in a cell of the object so the caller's plain copy
  // stays valid; it is remade on every read.
  const std::string ch = s->Substring(n, 1);
  RValue* cell = o->SlotByName("[[CharAt]]");
  if (!cell) return;
  RValue_Free(cell);
  RValue_SetString(cell, ch.c_str());
  cell->flags = JS_ATTR_ENUMERABLE;
  *out = *cell;
}

void JS_NewStringObject(RValue* result, const RValue* text) {
  KWObjectBase* o = JS_NewPlainObject();
  // The guard holds the new object while it is being built.
  ContextGuard keep(o);
  o->prototype = g_JSRoots.string;
  o->className = "String";
  JS_DefineValue(o, JS_PRIMITIVE_NAME, text, JS_ATTR_NONE);
  auto* units = new C_UTF16String(RValue_GetString(text));
  RValue* cell = o->SlotByName(kUtf16Name);
  RValue_Free(cell);
  cell->ptr = static_cast<KWOwnedObject*>(units);
  cell->kind = VALUE_PTR;
  // The cell holding the UTF-16 view is flagged as owned, and JS_StringGetOwnProperty finds the
  // view through this cell.
  cell->flags = RVALUE_FLAG_OWNED;
  RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  // Each unit index gets a placeholder: "a😀" defines "0", "1" and "2", and its length is 3.
  for (int32_t i = 0; i < units->length; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    JS_DefineValue(o, name, &undefinedValue, JS_ATTR_ALL);
  }
  const RValue length = RValue_Real(units->length);
  JS_DefineValue(o, "length", &length, JS_ATTR_NONE);
  // The index placeholders are in place: reads now go through the text.
  o->internalMethods[0] = reinterpret_cast<InternalMethod>(&JS_StringGetOwnProperty);
  // Any previous value in result is released before the wrapper is stored there.
  RValue_Release(result);
  *result = JS_ObjectValue(o);
}

void JS_InitString(KWObjectBase* global) {
  KWObjectBase* p = JS_NewPlainObject();
  // The prototype's class is "[[String]]", not "String". Methods called on the prototype itself
  // therefore convert it as an object, and toString on it raises a TypeError.
  p->className = "[[String]]";
  g_JSRoots.string = p;
  const struct {
    const char* name;
    JSNative h;
    int32_t length;
  } members[] = {{"toString", &F_JS_String_toString, 0},       {"valueOf", &F_JS_String_toString, 0},
                 {"charAt", &F_JS_String_charAt, 1},           {"charCodeAt", &F_JS_String_charCodeAt, 1},
                 {"concat", &F_JS_String_concat, 1},           {"indexOf", &F_JS_String_indexOf, 1},
                 {"lastIndexOf", &F_JS_String_lastIndexOf, 1}, {"localeCompare", &F_JS_String_localeCompare, 1},
                 {"slice", &F_JS_String_slice, 2},             {"substring", &F_JS_String_substring, 2},
                 {"toLowerCase", &F_JS_String_toLowerCase, 0}, {"toLocaleLowerCase", &F_JS_Unimplemented, 0},
                 {"toUpperCase", &F_JS_String_toUpperCase, 0}, {"toLocaleUpperCase", &F_JS_Unimplemented, 0},
                 {"trim", &F_JS_String_trim, 0}};
  for (const auto& m : members) JS_AddMethod(p, m.name, m.h, m.length, JS_ATTR_HIDDEN);
  const RValue zero = RValue_Real(0);
  JS_DefineValue(p, "length", &zero, JS_ATTR_NONE);
  RValue empty;
  // The value is set to undefined before the string is stored in it.
  RValue_SetUndefined(&empty);
  RValue_SetString(&empty, "");
  JS_DefineValue(p, JS_PRIMITIVE_NAME, &empty, JS_ATTR_NONE);
  RValue_Release(&empty);
  JSFunction* c = JS_NewFunctionObject(&F_JS_String, 1, false);
  ContextGuard guard(c);
  // Calling String as a function gives a primitive text through F_JS_String. Calling it with new
  // gives a wrapper through F_JS_NewString.
  c->nativeConstruct = &F_JS_NewString;
  JS_AddMethod(c, "fromCharCode", &F_JS_String_fromCharCode, 1, JS_ATTR_NONE);
  const RValue pv = JS_ObjectValue(p);
  JS_DefineValue(c, "prototype", &pv, JS_ATTR_NONE);
  const RValue cv = JS_ObjectValue(c);
  JS_DefineValue(p, "constructor", &cv, JS_ATTR_NONE);
  JS_DefineValue(global, "String", &cv, JS_ATTR_NONE);
}

void JS_InitNumber(KWObjectBase* global) {
  KWObjectBase* p = JS_NewPlainObject();
  // The prototype is itself of class "Number" and holds the primitive 0, so its valueOf and
  // toString give 0.
  p->className = "Number";
  g_JSRoots.number = p;
  const RValue zero = RValue_Real(0);
  JS_DefineValue(p, JS_PRIMITIVE_NAME, &zero, JS_ATTR_NONE);
  const struct {
    const char* name;
    JSNative h;
    int32_t length;
  } members[] = {{"toString", &F_JS_Number_toString, 0},     {"toLocaleString", &F_JS_Number_toLocaleString, 0},
                 {"valueOf", &F_JS_Number_valueOf, 0},       {"toFixed", &F_JS_Number_toFixed, 1},
                 {"toExponential", &F_JS_Number_toExponential, 1}, {"toPrecision", &F_JS_Number_toPrecision, 1}};
  for (const auto& m : members) JS_AddMethod(p, m.name, m.h, m.length, JS_ATTR_HIDDEN);
  JSFunction* c = JS_NewFunctionObject(&F_JS_Number, 0, false);
  ContextGuard guard(c);
  c->nativeConstruct = &F_JS_NewNumber;
  const struct {
    const char* name;
    double value;
  } constants[] = {{"MAX_VALUE", 1.7976931348623157e308},
                   {"MIN_VALUE", 5e-324},
                   {"NaN", JS_NaN()},
                   {"NEGATIVE_INFINITY", -INFINITY},
                   {"POSITIVE_INFINITY", INFINITY}};
  for (const auto& k : constants) {
    const RValue v = RValue_Real(k.value);
    JS_DefineValue(c, k.name, &v, JS_ATTR_NONE);
  }
  const RValue cv = JS_ObjectValue(c);
  // Here the constructor and prototype links are hidden, while String defines its links with
  // JS_ATTR_NONE.
  JS_DefineValue(p, "constructor", &cv, JS_ATTR_HIDDEN);
  const RValue pv = JS_ObjectValue(p);
  JS_DefineValue(c, "prototype", &pv, JS_ATTR_HIDDEN);
  JS_DefineValue(global, "Number", &cv, JS_ATTR_NONE);
}
