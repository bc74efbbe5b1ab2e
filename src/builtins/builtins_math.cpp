// Numbers and random values. Trigonometry, directions, distances and
// lengthdir work in single precision and snap results near zero and near
// whole numbers: the game's motion and drawing rely on those exact values.
#include <algorithm>
#include <cmath>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/timer.h"
#include "core/value_convert.h"
#include "object/function_registry.h"
#include "object/random.h"

namespace {

// The single-precision pi of every degree conversion.
constexpr double kPi = 3.1415927410125732;
// 1e-5 and 1e-4 as floats: the snapping thresholds.
constexpr float kTrigSnap = 9.999999747378752e-6f;
// Used by SnapLengthDir on the fractional part of a lengthdir result, while kTrigSnap tests a
// whole trigonometric result against zero.
constexpr float kLengthDirSnap = 9.999999747378752e-5f;

// A trigonometric result: rounded to single precision, then 0 when tiny.
double SnapTrig(double r) {
  float f = DoubleToFloat(r);
  // The test is made on the float, so a double result of 3e-6 becomes 0 while 2e-5 is kept as its
  // float rounding.
  if (std::fabs(f) < kTrigSnap) return 0.0;
  return double(f);
}

// One 64-bit draw (two generator steps) reduced by a bound m: the result has
// the sign of m and a magnitude below |m|.
int64_t DrawBounded64(int64_t m) {
  // The first draw supplies the low half and the second is shifted into the high half, so this
  // order decides every result for a given seed.
  uint64_t low = Random_Next();
  uint64_t high = Random_Next();
  // Clearing the top bit keeps r non-negative as an int64, whatever the generator returned.
  uint64_t r = ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
  // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN, whose int64 negation
  // would overflow; it yields 2^63.
  uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
  // A zero bound returns the unreduced 63-bit draw instead of dividing by zero.
  if (magnitude == 0) return int64_t(r);
  uint64_t drawn = r % magnitude;
  // Example: m = -5 gives magnitude 5 and drawn in 0..4, which is returned as 0..-4.
  return m < 0 ? int64_t(0 - drawn) : int64_t(drawn);
}

// The bound is one step past n, so n itself can be drawn. n = 3 is bounded by 4 for 0..3, n = -3
// by -4 for 0..-3, and n = 0 by 1, which always gives 0. For INT64_MAX the wrap gives INT64_MIN,
// with magnitude 2^63, and the whole 63-bit draw comes back.
int64_t IRandomOf(int64_t n) {
  // n + 1 and n - 1 in wrap-around arithmetic: the extremes stay defined.
  return DrawBounded64(n >= 0 ? WrapAdd64(n, 1) : WrapSub64(n, 1));
}

// The arguments of a variadic built-in, either the bridge's array or the
// fast path's pointers.
struct ArgList {
  // Set by the interpreter bridge to a contiguous RValue array; null selects pointers instead.
  const RValue* array;
  // Read only when array is null; each entry points at one argument.
  RValue* const* pointers;
  // Gives the argument itself, so a caller can copy it with its type intact.
  const RValue* At(int32_t i) const { return array ? &array[i] : pointers[i]; }
  // The array path reads index i of the array, and the pointer path reads index 0 of the i-th
  // pointed value; both convert through KWGetReal.
  double Real(int32_t i) const { return array ? KWGetReal(array, i) : KWGetReal(pointers[i], 0); }
};

// The result is a copy of the winning argument, not its numeric conversion, so it keeps the type
// that argument had.
void MinMax(RValue* result, int32_t argc, const ArgList& args, bool wantMax) {
  // No arguments give the real 0.
  if (argc <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  int32_t chosen = 0;
  double m = args.Real(0);
  for (int32_t i = 1; i < argc; ++i) {
    double v = args.Real(i);
    // Strict comparisons keep the earliest of equal values, so min(2, 1, 1) picks index 1. A
    // comparison with NaN is false, so a NaN later in the list is never chosen, and a NaN in first
    // place is never replaced.
    if (wantMax ? m < v : m > v) {
      chosen = i;
      m = v;
    }
  }
  RValue_Copy(result, args.At(chosen));
}

void Choose(RValue* result, int32_t argc, const ArgList& args) {
  if (argc <= 0) {
    RValue_SetReal(result, 0.0);
    return;
  }
  // Random_Int(argc) supplies the index, and the chosen argument is copied whole, whatever type it
  // holds.
  RValue_Copy(result, args.At(int32_t(Random_Int(argc))));
}

// Length of a vector in single precision: the sum of squares and its root
// each rounded.
float FloatLength(double sumOfSquares) { return DoubleToFloat(std::sqrt(double(DoubleToFloat(sumOfSquares)))); }

}  // namespace

// ---- direct-call cores

double Math_Random(double x) { return Random_Real(1.0) * x; }

// Ordering the bounds first makes random_range(10, 2) and random_range(2, 10) draw from the same
// span: lo 2 plus a fraction times 8.
double Math_RandomRange(double a, double b) {
  double lo = std::min(a, b), hi = std::max(a, b);
  return lo + Random_Real(1.0) * (hi - lo);
}

// The int32 argument is widened before IRandomOf adds one in wrap-around arithmetic.
int64_t Math_IRandom(int32_t n) { return IRandomOf(n); }

double Math_Abs(double x) { return std::fabs(x); }

// NaN fails both comparisons and yields -1.
double Math_Sign(double x) { return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); }

double Math_Cos(double radians) {
  double c = std::cos(radians);
  // Unlike the F_ trigonometric built-ins, this cosine is not rounded to float; only a magnitude
  // below kTrigSnap is replaced by 0.
  return std::fabs(c) < double(kTrigSnap) ? 0.0 : c;
}

// Uses the single-precision pi, so degtorad(180) returns that float value rather than the double
// pi.
double Math_DegToRad(double degrees) { return degrees * kPi / 180.0; }

// Angles grow counterclockwise on a screen whose y axis points down. From (0,0) to (1,1), atan2
// gives 45, which is turned into 360 - 45 = 315; to (1,-1) it gives -45, which is returned as 45.
float Math_PointDirection(float x1, float y1, float x2, float y2) {
  // Each difference is taken in double and rounded to float, so the vertical test below sees the
  // same dx that atan2 would.
  float dx = DoubleToFloat(double(x2) - double(x1));
  float dy = DoubleToFloat(double(y2) - double(y1));
  // A vertical line answers exactly 270 (target below) or 90 (target above) without passing
  // through atan2 and the float pi; coincident points give 0.
  if (dx == 0.0f) {
    if (dy > 0) return 270.0f;
    if (dy < 0) return 90.0f;
    return 0.0f;
  }
  float a = DoubleToFloat(std::atan2(double(dy), double(dx)));
  float d = DoubleToFloat(double(a) * 180.0 / kPi);
  // Negative atan2 angles are negated and positive ones are subtracted from 360, which maps
  // results into 0..360. A point straight to the left gives about 180, and 360 - 180 is 180.
  return d <= 0 ? -d : DoubleToFloat(360.0 - double(d));
}

namespace {
// Only a small fraction snaps to the whole number: 3.00001 becomes 3, while
// 2.99999 stays. A tiny negative value snaps to -0.
float SnapLengthDir(float v) {
  // trunc rounds toward zero, so the fraction carries the sign of v: -2.00003 has whole -2 and
  // fraction -0.00003, which snaps.
  float whole = std::trunc(v);
  float fraction = v - whole;
  return std::fabs(fraction) < kLengthDirSnap ? whole : v;
}
// The radians are rounded to float before cos or sin, so lengthdir follows the same
// single-precision path as the rest of the file.
float DirectionToRadians(float direction) { return DoubleToFloat(double(direction) * kPi / 180.0); }
}  // namespace

// Example: for lengthdir_x(10, 90), cos of the float radians is about -4.4e-8, and times 10 about
// -4.4e-7. Its fraction is below the threshold, so the result is -0.
float Math_LengthDirX(float length, float direction) {
  float c = DoubleToFloat(std::cos(double(DirectionToRadians(direction))));
  return SnapLengthDir(DoubleToFloat(double(c) * double(length)));
}

float Math_LengthDirY(float length, float direction) {
  float s = DoubleToFloat(std::sin(double(DirectionToRadians(direction))));
  // The sine is negated because y grows downward: lengthdir_y(10, 90) gives -10, pointing up just
  // as point_direction's 90 does.
  return SnapLengthDir(DoubleToFloat(-(double(s) * double(length))));
}

// Direct-call form of min. The result is released before MinMax writes into it, and the pointer
// array goes through ArgList's pointer path.
void Math_Min(RValue* result, int32_t argc, RValue** args) {
  RValue_Release(result);
  MinMax(result, argc, ArgList{nullptr, args}, false);
}

// Direct-call form of choose, using the same pointer path.
void Math_Choose(RValue* result, int32_t argc, RValue** args) {
  RValue_Release(result);
  Choose(result, argc, ArgList{nullptr, args});
}

// ---- random numbers

void F_Random(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Math_Random(KWGetReal(args, 0)));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a = KWGetReal(args, 0);
  double b = KWGetReal(args, 1);
  RValue_SetReal(result, Math_RandomRange(a, b));
}

void F_IRandom(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The bound is read as an int64, and the drawn value is returned as a real, so irandom(5) gives
  // a whole number from 0 to 5 inclusive.
  RValue_SetReal(result, double(IRandomOf(KWGetInt64(args, 0))));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int64_t a = KWGetInt64(args, 0);
  int64_t b = KWGetInt64(args, 1);
  // Sorting the ends lets either order work: irandom_range(5, 2) and irandom_range(2, 5) both give
  // lo = 2 and span 4, so the result is 2 + 0..3, which is 2..5.
  int64_t lo = std::min(a, b), hi = std::max(a, b);
  // |b - a| + 1 in unsigned arithmetic, so the widest ranges stay defined.
  uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
  // WrapAdd64 keeps the sum defined when lo lies near the int64 limits.
  RValue_SetReal(result, double(WrapAdd64(lo, DrawBounded64(int64_t(span)))));
}

void F_RandomSetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Returns 0; the seed is read as an unsigned 32-bit value.
  RValue_SetReal(result, 0.0);
  Random_Seed(KWGetUint32(args, 0));
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, double(Random_GetSeed()));
}

void F_RandomUseOldVersion(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  // Any argument of 1 or more switches the old generator on; 0 or a negative value switches it
  // off.
  Random_UseOldVersion(KWGetInt32(args, 0) >= 1);
}

void F_Randomize(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // Combines the microsecond timer with the start reading. The low and high halves are added, then
  // the middle 16 bits and the low half shifted up are folded in by xor.
  uint64_t t = uint64_t(Timer_GetMicroseconds()) + uint64_t(Timer_GetStartReading());
  uint32_t lo = uint32_t(t), hi = uint32_t(t >> 32);
  uint32_t seed = (hi + lo) ^ (uint32_t(t >> 16) & 0xFFFFu) ^ (lo << 16);
  // Returns whatever Random_Seed gives back for the new seed.
  RValue_SetReal(result, double(Random_Seed(seed)));
}

void F_Choose(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The bridge path passes its argument array directly.
  Choose(result, argc, ArgList{args, nullptr});
}

// ---- rounding and elementary functions

void F_Abs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Math_Abs(KWGetReal(args, 0)));
}

void F_Round(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Half-way cases go to the even neighbour: round(2.5) is 2, round(3.5) is 4, and round(-2.5) is
  // -2. The rounded value then passes through an int32 truncation.
  RValue_SetReal(result, double(TruncToInt32(RoundHalfEven(KWGetReal(args, 0)))));
}

void F_Floor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::floor(KWGetReal(args, 0)));
}

void F_Ceil(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::ceil(KWGetReal(args, 0)));
}

void F_Sign(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Math_Sign(KWGetReal(args, 0)));
}

void F_Frac(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x = KWGetReal(args, 0);
  // Truncation keeps the sign, so frac(-2.75) is -0.75, not 0.25.
  RValue_SetReal(result, x - std::trunc(x));
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Set first, so a rejected negative argument leaves 0 as the result.
  RValue_SetReal(result, 0.0);
  double x = KWGetReal(args, 0);
  if (x < 0) {
    ReportError("Cannot apply sqrt to negative number.", false);
    return;
  }
  RValue_SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x = KWGetReal(args, 0);
  RValue_SetReal(result, x * x);
}

void F_Exp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::exp(KWGetReal(args, 0)));
}

void F_Ln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::log(KWGetReal(args, 0)));
}

void F_Log10(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::log10(KWGetReal(args, 0)));
}

void F_Log2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Computed as a ratio of natural logs: log2(8) is ln 8 / ln 2, which is 3 up to rounding.
  RValue_SetReal(result, std::log(KWGetReal(args, 0)) / std::log(2.0));
}

void F_Power(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x = KWGetReal(args, 0);
  double n = KWGetReal(args, 1);
  RValue_SetReal(result, std::pow(x, n));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The base comes first, so logn(2, 8) is ln 8 / ln 2.
  double base = KWGetReal(args, 0);
  double x = KWGetReal(args, 1);
  RValue_SetReal(result, std::log(x) / std::log(base));
}

void F_DegToRad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, Math_DegToRad(KWGetReal(args, 0)));
}

void F_RadToDeg(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Divides by the single-precision pi, which makes it the inverse of Math_DegToRad.
  RValue_SetReal(result, KWGetReal(args, 0) * 180.0 / kPi);
}

// ---- trigonometry

namespace {
// Rounds the converted radians to float before the double sin, cos or tan is taken.
double DegreesToRadiansF(float degrees) { return double(DoubleToFloat(double(degrees) * kPi / 180.0)); }
// The radians are rounded to float and converted with the float pi, then SnapTrig rounds the
// degrees again and zeroes tiny ones.
double RadiansToDegreesF(double radians) { return SnapTrig(double(DoubleToFloat(radians)) * 180.0 / kPi); }
// NaN fails both bounds, so arcsin and arccos report it as out of range.
bool InUnitRange(float x) { return x >= -1.0f && x <= 1.0f; }
}  // namespace

void F_Sin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The argument is read as a float, so sin(pi) is evaluated at the float pi. That gives about
  // -8.7e-8, which snaps to 0.
  RValue_SetReal(result, SnapTrig(std::sin(double(KWGetFloat(args, 0)))));
}

void F_Cos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, SnapTrig(std::cos(double(KWGetFloat(args, 0)))));
}

void F_Tan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, SnapTrig(std::tan(double(KWGetFloat(args, 0)))));
}

void F_DSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // dsin(180) converts to the float pi in radians and snaps the tiny sine to 0; dsin(30) gives
  // about 0.5, rounded to float.
  RValue_SetReal(result, SnapTrig(std::sin(DegreesToRadiansF(KWGetFloat(args, 0)))));
}

void F_DCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, SnapTrig(std::cos(DegreesToRadiansF(KWGetFloat(args, 0)))));
}

void F_DTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, SnapTrig(std::tan(DegreesToRadiansF(KWGetFloat(args, 0)))));
}

void F_ArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // 0 is set first, so an out-of-range argument leaves 0 behind the reported error.
  RValue_SetReal(result, 0.0);
  float x = KWGetFloat(args, 0);
  if (!InUnitRange(x)) {
    ReportError("Error in function arcsin().", false);
    return;
  }
  RValue_SetReal(result, SnapTrig(std::asin(double(x))));
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  float x = KWGetFloat(args, 0);
  if (!InUnitRange(x)) {
    ReportError("Error in function arccos().", false);
    return;
  }
  RValue_SetReal(result, SnapTrig(std::acos(double(x))));
}

void F_ArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, SnapTrig(std::atan(double(KWGetFloat(args, 0)))));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float y = KWGetFloat(args, 0);
  float x = KWGetFloat(args, 1);
  // y comes first, as with std::atan2.
  RValue_SetReal(result, SnapTrig(std::atan2(double(y), double(x))));
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  float x = KWGetFloat(args, 0);
  if (!InUnitRange(x)) {
    ReportError("Error in function arcsin().", false);
    return;
  }
  // darcsin(1) gives about 90 after the float conversion and the snap.
  RValue_SetReal(result, RadiansToDegreesF(std::asin(double(x))));
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  float x = KWGetFloat(args, 0);
  if (!InUnitRange(x)) {
    ReportError("Error in function arccos().", false);
    return;
  }
  RValue_SetReal(result, RadiansToDegreesF(std::acos(double(x))));
}

void F_DArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, RadiansToDegreesF(std::atan(double(KWGetFloat(args, 0)))));
}

void F_DArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float y = KWGetFloat(args, 0);
  float x = KWGetFloat(args, 1);
  RValue_SetReal(result, RadiansToDegreesF(std::atan2(double(y), double(x))));
}

// ---- aggregates

void F_Min(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Bridge path for min; it is also registered as min3 with a fixed count of 3.
  MinMax(result, argc, ArgList{args, nullptr}, false);
}

void F_Max(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MinMax(result, argc, ArgList{args, nullptr}, true);
}

void F_Mean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Zero arguments return 0 instead of dividing by zero.
  RValue_SetReal(result, 0.0);
  if (argc <= 0) return;
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += KWGetReal(args, i);
  // Example: mean(1, 2, 6) is 9 / 3 = 3.
  RValue_SetReal(result, sum / argc);
}

void F_Median(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, 0.0);
  if (argc <= 0) return;
  // The values are copied as reals and sorted, so the result is always a number, unlike min and
  // max.
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[size_t(i)] = KWGetReal(args, i);
  std::sort(values.begin(), values.end());
  // argc / 2 picks the upper middle for an even count: median(4, 1, 3, 2) sorts to 1 2 3 4 and
  // returns 3.
  RValue_SetReal(result, values[size_t(argc / 2)]);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double v = KWGetReal(args, 0);
  double lo = KWGetReal(args, 1);
  double hi = KWGetReal(args, 2);
  // The lower bound is applied before the upper one, so when lo exceeds hi the result is hi:
  // clamp(5, 10, 0) gives 0.
  double m = lo > v ? lo : v;
  RValue_SetReal(result, m > hi ? hi : m);
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a = KWGetReal(args, 0);
  double b = KWGetReal(args, 1);
  double t = KWGetReal(args, 2);
  // t is not limited to 0..1: lerp(0, 10, 1.5) is 15.
  RValue_SetReal(result, a + (b - a) * t);
}

// ---- plane geometry

void F_PointDistance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1);
  float x2 = KWGetFloat(args, 2), y2 = KWGetFloat(args, 3);
  // Each difference is rounded to float, and FloatLength then rounds the sum of squares and its
  // root, so point_distance(0, 0, 3, 4) is 5.
  double dx = DoubleToFloat(double(x2) - double(x1));
  double dy = DoubleToFloat(double(y2) - double(y1));
  RValue_SetReal(result, FloatLength(dx * dx + dy * dy));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1), z1 = KWGetFloat(args, 2);
  float x2 = KWGetFloat(args, 3), y2 = KWGetFloat(args, 4), z2 = KWGetFloat(args, 5);
  double dx = DoubleToFloat(double(x2) - double(x1));
  double dy = DoubleToFloat(double(y2) - double(y1));
  double dz = DoubleToFloat(double(z2) - double(z1));
  RValue_SetReal(result, FloatLength(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1);
  float x2 = KWGetFloat(args, 2), y2 = KWGetFloat(args, 3);
  RValue_SetReal(result, Math_PointDirection(x1, y1, x2, y2));
}

void F_LengthDirX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float length = KWGetFloat(args, 0);
  float direction = KWGetFloat(args, 1);
  RValue_SetReal(result, Math_LengthDirX(length, direction));
}

void F_LengthDirY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float length = KWGetFloat(args, 0);
  float direction = KWGetFloat(args, 1);
  RValue_SetReal(result, Math_LengthDirY(length, direction));
}

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  float a = KWGetFloat(args, 0);
  float b = KWGetFloat(args, 1);
  // Example: a = 10 and b = 350 give d = -340. fmod keeps the sign, so r is -340; adding 540 gives
  // 200, fmod gives 200, and minus 180 the result is 20. Swapping a and b runs 340, 880, 160 and
  // gives -20.
  float d = DoubleToFloat(double(a) - double(b));
  float r = DoubleToFloat(std::fmod(double(d), 360.0));
  // Adding 540 makes any fmod result in (-360, 360) positive and shifts it by 180, so the final
  // subtraction lands in -180..180.
  r = DoubleToFloat(double(r) + 540.0);
  r = DoubleToFloat(std::fmod(double(r), 360.0));
  RValue_SetReal(result, double(r) - 180.0);
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x1 = KWGetReal(args, 0), y1 = KWGetReal(args, 1);
  double x2 = KWGetReal(args, 2), y2 = KWGetReal(args, 3);
  RValue_SetReal(result, y2 * y1 + x2 * x1);
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x1 = KWGetReal(args, 0), y1 = KWGetReal(args, 1), z1 = KWGetReal(args, 2);
  double x2 = KWGetReal(args, 3), y2 = KWGetReal(args, 4), z2 = KWGetReal(args, 5);
  RValue_SetReal(result, z2 * z1 + (y2 * y1 + x2 * x1));
}

void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The inputs are read as floats, and each length is rounded through FloatLength before the
  // division, so (3,4) with (3,4) gives 25 / (5 * 5) = 1.
  double x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1);
  double x2 = KWGetFloat(args, 2), y2 = KWGetFloat(args, 3);
  double length1 = FloatLength(x1 * x1 + y1 * y1);
  double length2 = FloatLength(x2 * x2 + y2 * y2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2) / (length1 * length2));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double x1 = KWGetFloat(args, 0), y1 = KWGetFloat(args, 1), z1 = KWGetFloat(args, 2);
  double x2 = KWGetFloat(args, 3), y2 = KWGetFloat(args, 4), z2 = KWGetFloat(args, 5);
  double length1 = FloatLength(x1 * x1 + y1 * y1 + z1 * z1);
  double length2 = FloatLength(x2 * x2 + y2 * y2 + z2 * z2);
  RValue_SetReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / (length1 * length2));
}

// ---- comparison epsilon

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Values below 0, values of 1 or more, and NaN all leave the epsilon unchanged.
  double e = KWGetReal(args, 0);
  // Exactly 0 would make equality exact; the engine keeps a hair of slack.
  if (e >= 0.0 && e < 1.0) g_CompareEpsilon = e == 0.0 ? 1e-11 : e;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, g_CompareEpsilon);
}

// The ids of the family follow this order.
void InitMathFunctions() {
  // Each entry gives the script name, the handler and an argument count. The count is -1 exactly
  // for choose, min, max, mean and median, the handlers that loop over argc. randomise, min3, max3
  // and the normalized spellings reuse another entry's handler.
  static const BuiltinSpec kMath[] = {
      {"random", F_Random, 1, 1},
      {"random_range", F_RandomRange, 2, 1},
      {"irandom", F_IRandom, 1, 1},
      {"irandom_range", F_IRandomRange, 2, 1},
      {"random_set_seed", F_RandomSetSeed, 1, 1},
      {"random_get_seed", F_RandomGetSeed, 0, 1},
      {"random_use_old_version", F_RandomUseOldVersion, 1, 1},
      {"randomize", F_Randomize, 0, 1},
      {"randomise", F_Randomize, 0, 1},
      {"choose", F_Choose, -1, 1},

      {"abs", F_Abs, 1, 1},
      {"round", F_Round, 1, 1},
      {"floor", F_Floor, 1, 1},
      {"ceil", F_Ceil, 1, 1},
      {"sign", F_Sign, 1, 1},
      {"frac", F_Frac, 1, 1},
      {"sqrt", F_Sqrt, 1, 1},
      {"sqr", F_Sqr, 1, 1},
      {"exp", F_Exp, 1, 1},
      {"ln", F_Ln, 1, 1},
      {"log10", F_Log10, 1, 1},
      {"log2", F_Log2, 1, 1},
      {"power", F_Power, 2, 1},
      {"logn", F_Logn, 2, 1},
      {"degtorad", F_DegToRad, 1, 1},
      {"radtodeg", F_RadToDeg, 1, 1},

      {"sin", F_Sin, 1, 1},
      {"cos", F_Cos, 1, 1},
      {"tan", F_Tan, 1, 1},
      {"dsin", F_DSin, 1, 1},
      {"dcos", F_DCos, 1, 1},
      {"dtan", F_DTan, 1, 1},
      {"arcsin", F_ArcSin, 1, 1},
      {"arccos", F_ArcCos, 1, 1},
      {"arctan", F_ArcTan, 1, 1},
      {"arctan2", F_ArcTan2, 2, 1},
      {"darcsin", F_DArcSin, 1, 1},
      {"darccos", F_DArcCos, 1, 1},
      {"darctan", F_DArcTan, 1, 1},
      {"darctan2", F_DArcTan2, 2, 1},

      {"min", F_Min, -1, 1},
      {"max", F_Max, -1, 1},
      {"min3", F_Min, 3, 1},
      {"max3", F_Max, 3, 1},
      {"mean", F_Mean, -1, 1},
      {"median", F_Median, -1, 1},
      {"clamp", F_Clamp, 3, 1},
      {"lerp", F_Lerp, 3, 1},

      {"point_distance", F_PointDistance, 4, 1},
      {"point_distance_3d", F_PointDistance3D, 6, 1},
      {"point_direction", F_PointDirection, 4, 1},
      {"lengthdir_x", F_LengthDirX, 2, 1},
      {"lengthdir_y", F_LengthDirY, 2, 1},
      {"angle_difference", F_AngleDifference, 2, 1},
      {"dot_product", F_DotProduct, 4, 1},
      {"dot_product_3d", F_DotProduct3D, 6, 1},
      {"dot_product_normalised", F_DotProductNormalised, 4, 1},
      {"dot_product_normalized", F_DotProductNormalised, 4, 1},
      {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 1},
      {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6, 1},

      {"math_set_epsilon", F_MathSetEpsilon, 1, 1},
      {"math_get_epsilon", F_MathGetEpsilon, 0, 1},
  };
  Function_RegisterTable(kMath);

  // The array and string math functions are registered after this table.
  Math_RegisterArrayFunctions();
  Math_RegisterStringFunctions();
}
