// Numbers read from text and written as text by the script runtime's rules.
// Every built-in that is handed a string where it wants a number reads it
// with this grammar (through the argument getters), so it lives in the core
// and works whether or not script objects are enabled.
#pragma once

#include <cstdint>

#include "core/script_object.h"

struct RValue;

// The one NaN the conversions produce (sign clear, all other bits set).
double JS_NaN();

// ToInteger: NaN and failed conversions give +0; zeros and infinities stay.
double JS_ToInteger(const RValue* value);
// The result is written only when the status is JS_OK.
int32_t JS_ToInt32(RValue* result, const RValue* value);
int32_t JS_ToUint32(RValue* result, const RValue* value);
void JS_ToUint16(RValue* result, const RValue* value);

// The shortest text that reads back as value (digits 0) or the text of
// `digits` significant digits; returns the terminator written, or null when
// size bytes are too few.
char* JS_NumberToText(char* buffer, double value, int32_t digits, int32_t size);
// Lays out the decimal digits [digits, end) of 0.d1...dk x 10^n.
char* JS_FormatDigits(char* buffer, const char* digits, const char* end, int32_t n, bool negative, int32_t size);
// Digits of a non-negative integral value in radix 2 to 36; out holds at
// least 1280 bytes (a double has at most 1024 binary digits).
void JS_NumberToRadixInteger(double value, int32_t radix, char* out);
constexpr int32_t JS_RADIX_BUFFER = 1280;
// Fraction digits of 0 <= value < 1, at most size - 1 of them.
void JS_NumberToRadixFraction(double value, int32_t radix, char* out, int32_t size);

// -1 when c is no digit of the radix; letters of either case count.
int32_t JS_DigitValue(int32_t c, int32_t radix);
bool JS_IsDigitInRadix(int32_t c, int32_t radix);
bool JS_IsWhiteSpace(uint32_t codePoint);
