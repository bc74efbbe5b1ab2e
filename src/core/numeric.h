// Number conversions with the results the engine has always given on x86,
// written out so that no conversion or integer operation is undefined here.
#pragma once

#include <cmath>
#include <cstdint>

// Truncation toward zero; NaN and values outside int32 give INT32_MIN, the
// "integer indefinite" answer of the x86 truncating conversion.
inline int32_t TruncToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// As TruncToInt32, in 64 bits: NaN and out of range give INT64_MIN.
inline int64_t TruncToInt64(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Round to nearest, ties to even, whatever the current rounding mode.
inline double RoundHalfEven(double d) {
  if (!std::isfinite(d)) return d;
  double f = std::floor(d);
  double diff = d - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Double to single precision; values beyond the float range become infinities
// as the FPU gives them, instead of an undefined conversion.
inline float DoubleToFloat(double d) {
  constexpr double kFloatOverflow = 3.4028235677973366e38;  // FLT_MAX + half an ulp
  if (d >= kFloatOverflow) return INFINITY;
  if (d <= -kFloatOverflow) return -INFINITY;
  return static_cast<float>(d);
}

// Two's complement wrap-around, as the 32-bit and 64-bit machine operations.
inline int32_t WrapAdd32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t WrapAdd64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Integer division and remainder that can fail: a zero divisor, and the most
// negative value divided by -1, trap on x86. Callers report the failure.
enum IntDivResult { kIntDivOk = 0, kIntDivByZero, kIntDivOverflow };

inline IntDivResult Int32_Div(int32_t a, int32_t b, int32_t* out) {
  if (b == 0) return kIntDivByZero;
  if (a == INT32_MIN && b == -1) return kIntDivOverflow;
  *out = a / b;
  return kIntDivOk;
}
// The remainder of the most negative value by -1 is simply 0.
inline IntDivResult Int32_Mod(int32_t a, int32_t b, int32_t* out) {
  if (b == 0) return kIntDivByZero;
  *out = b == -1 ? 0 : a % b;
  return kIntDivOk;
}
inline IntDivResult Int64_Div(int64_t a, int64_t b, int64_t* out) {
  if (b == 0) return kIntDivByZero;
  if (a == INT64_MIN && b == -1) return kIntDivOverflow;
  *out = a / b;
  return kIntDivOk;
}
inline IntDivResult Int64_Mod(int64_t a, int64_t b, int64_t* out) {
  if (b == 0) return kIntDivByZero;
  *out = b == -1 ? 0 : a % b;
  return kIntDivOk;
}
