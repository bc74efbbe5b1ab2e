// Dates: the time arithmetic (every time is UTC, in milliseconds since
// 1970-01-01), Date.parse, Date.now, Date.UTC, the Date constructor and
// toISOString.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/number_text.h"
#include "core/value_convert.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// TimeClip turns any time whose magnitude is above this into NaN. The limit is 100,000,000 days of
// kMsPerDay each, and a time of exactly this size is kept.
constexpr double kTimeLimit = 8.64e15;
// Day of a common year, counted from 0, on which each month starts, so March starts on day 59. The
// callers add one for every month after February in a leap year.
constexpr int32_t kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// A component argument: a real with NaN and the infinities read as 0.
double Component(int32_t argc, RValue* args, int32_t n, double absent) {
  // An absent argument gives the caller's default. One whose number conversion fails gives 0.
  if (n >= argc) return absent;
  RValue v = RValue_Real(0);
  if (JS_ToNumber(&v, &args[n]) != JS_OK) return 0;
  return std::isfinite(v.val) ? v.val : 0.0;
}

// x modulo m with the sign of m (m > 0): the clock fields of a time
// before 1970 count forward from the start of their day, as after it.
double Modulo(double x, double m) {
  // std::fmod keeps the sign of x, so Modulo(-1, 24) is -1 + 24 = 23, and HourFromTime(-1) gives
  // hour 23 of the previous day.
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}
double HourFromTime(double t) { return Modulo(std::floor(t / kMsPerHour), 24); }
double MinFromTime(double t) { return Modulo(std::floor(t / kMsPerMinute), 60); }
double SecFromTime(double t) { return Modulo(std::floor(t / kMsPerSecond), 60); }
double MsFromTime(double t) { return Modulo(t, kMsPerSecond); }

// std::time counts whole seconds, so the result is a multiple of 1000 with no milliseconds of its
// own.
double NowMs() { return double(std::time(nullptr)) * 1000.0; }

// Missing components default to month 0, date 1 and zero clock fields. A year from 0 to 99 becomes
// 1900 plus its floor, so 95 gives 1995 and 99.7 gives 1999. The sum is clipped to NaN when it is
// out of range.
double TimeFromComponents(int32_t argc, RValue* args) {
  double year = Component(argc, args, 0, 0);
  const double month = Component(argc, args, 1, 0);
  const double date = Component(argc, args, 2, 1);
  const double hours = Component(argc, args, 3, 0), minutes = Component(argc, args, 4, 0);
  const double seconds = Component(argc, args, 5, 0), ms = Component(argc, args, 6, 0);
  if (year >= 0 && year <= 99) year = 1900 + std::floor(year);
  return TimeClip(MakeDate(MakeDay(year, month, date), MakeTime(hours, minutes, seconds, ms)));
}

void F_JS_Date(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double t;
  // No arguments give the current time, and one string is parsed as text. One other value is used
  // as the time itself, with NaN and the infinities read as 0 and no clipping.
  if (argc == 0) {
    t = NowMs();
  } else if (argc == 1) {
    if (RValue_Kind(&args[0]) == VALUE_STRING) {
      t = JS_ParseDateText(RValue_GetString(&args[0]));
    } else {
      t = Component(argc, args, 0, 0);
    }
  } else {
    t = TimeFromComponents(argc, args);
    // A component conversion that left an exception pending makes the date's time 0.
    if (g_JSException.pending) t = 0;
  }
  JS_NewDateObject(result, t);
}

// Called without new, Date builds the date just as the constructor does and returns its text. When
// that conversion fails, result is left as it was and the partial text is released.
void F_JS_Date_call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  RValue date;
  RValue_SetUndefined(&date);
  F_JS_Date(&date, self, other, argc, args);
  ContextGuard keep(date.pObj);
  RValue text;
  RValue_SetUndefined(&text);
  if (JS_ToString(&text, &date) == JS_OK) {
    RValue_Release(result);
    *result = text;
  } else {
    RValue_Release(&text);
  }
}

void F_JS_Date_parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  RValue none;
  RValue_SetUndefined(&none);
  // A missing argument converts undefined instead, and the parsed number is returned without
  // clipping.
  JS_ToString(&text, argc > 0 ? &args[0] : &none);
  const double t = JS_ParseDateText(RValue_GetString(&text));
  RValue_Release(&text);
  RValue_Release(result);
  RValue_SetReal(result, t);
}

void F_JS_Date_now(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_Release(result);
  RValue_SetReal(result, NowMs());
}

void F_JS_Date_UTC(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The clipped time is returned as a plain number, NaN when its magnitude is beyond kTimeLimit.
  const double t = TimeFromComponents(argc, args);
  RValue_Release(result);
  RValue_SetReal(result, t);
}

void F_JS_Date_toISOString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  // The time is read from the JS_PRIMITIVE_NAME own property of self. A self with no such
  // property, or a non-finite time, throws a RangeError and leaves result untouched.
  KWObjectBase* o = JS_SelfObject(self);
  RValue p = JS_Unset();
  if (o) JS_GetOwnProperty(o, &p, JS_PRIMITIVE_NAME);
  const double t = JS_NumberValue(&p);
  // A time that is no number has no fields to write.
  if (RValue_Kind(&p) == VALUE_UNSET || !std::isfinite(t)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  char text[1024];
  // Each field is cast to int for the fixed-width format, with the month shifted from 0-based to
  // 1-based, so a time of 0 prints 1970-01-01T00:00:00.000Z.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int(YearFromTime(t)),
                int(MonthFromTime(t) + 1), int(DateFromTime(t)), int(HourFromTime(t)), int(MinFromTime(t)),
                int(SecFromTime(t)), int(MsFromTime(t)));
  JS_SetText(result, text);
}

// Reads n decimal digits; false when they are not all there.
bool Digits(const char** p, int32_t n, double* out) {
  double v = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = (*p)[i];
    // Reading stops at the first non-digit, so a string's terminator ends the loop before any
    // later byte is read. On failure neither p nor out changes.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *p += n;
  *out = v;
  return true;
}

// Consumes c only when it is the next character; otherwise p stays where it was.
bool Literal(const char** p, char c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

}  // namespace

// Gregorian rule: 1900 gives 365, 2000 gives 366 and 2024 gives 366. The tests compare fmod with
// 0, so years before 0 follow the same rule.
double DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) != 0) return 366;
  if (std::fmod(y, 400) != 0) return 365;
  return 366;
}

// Days from 1970-01-01 to the first day of year y, with the leap days in between. 1973 gives 3 *
// 365 + floor(4 / 4) = 1096, the extra day being for 1972, and 1969 gives -365.
double DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double TimeFromYear(double y) { return kMsPerDay * DayFromYear(std::floor(y)); }

double YearFromTime(double t) {
  if (!std::isfinite(t)) return JS_NaN();
  // An estimate, then steps to the largest year that starts at or before t.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (TimeFromYear(y) > t) y -= 1;
  while (TimeFromYear(y + 1) <= t) y += 1;
  // For t = 0 the estimate is 1970. TimeFromYear(1970) = 0 is not above t and TimeFromYear(1971)
  // is, so neither loop moves and 1970 is returned.
  return y;
}

namespace {
// Day within its year and whether the year is a leap year.
double DayWithinYear(double t, int32_t* leap) {
  // The index of the day within its year, from 0: a t of 31 whole days gives 31, the first of
  // February.
  const double y = YearFromTime(t);
  *leap = DaysInYear(y) == 366 ? 1 : 0;
  return std::floor(t / kMsPerDay) - DayFromYear(y);
}
}  // namespace

// The month is chosen by comparing the day with the start of the next month, and the leap day
// moves every start from March on. In a leap year day 59 is below 59 + 1 and gives 1 (29
// February), while in a common year it reaches March and gives 2.
double MonthFromTime(double t) {
  if (!std::isfinite(t)) return JS_NaN();
  int32_t leap;
  const double d = DayWithinYear(t, &leap);
  if (d < 31) return 0;
  for (int32_t m = 2; m < 12; ++m)
    if (d < kMonthStart[m] + leap) return m - 1;
  if (d < 365 + leap) return 11;
  return -1;
}

// The date is the day index less the month's first day, plus 1. In a common year day 59 gives 59 -
// 58 = 1 (1 March), and in a leap year day 60 gives 60 - 58 - 1 = 1. February, which starts on day
// 31, gives d - 30.
double DateFromTime(double t) {
  if (!std::isfinite(t)) return JS_NaN();
  int32_t leap;
  const double d = DayWithinYear(t, &leap);
  const double m = MonthFromTime(t);
  if (m == 0) return d + 1;
  if (m == 1) return d - 30;
  // At this point a month outside 2 to 11 can only be the -1 of MonthFromTime, and it is treated
  // as December.
  const int32_t month = (m >= 2 && m <= 11) ? int32_t(m) : 11;
  return d - (kMonthStart[month] - 1) - leap;
}

// Each part is floored before scaling, and parts may be negative or exceed their usual range.
// MakeTime(1, -30, 0, 0) is 3,600,000 - 1,800,000 = 1,800,000, half an hour.
double MakeTime(double h, double m, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return JS_NaN();
  return std::floor(h) * kMsPerHour + std::floor(m) * kMsPerMinute + std::floor(s) * kMsPerSecond + std::floor(ms);
}

double MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return JS_NaN();
  const double y = std::floor(year), m = std::floor(month), dt = std::floor(date);
  // Whole years in the month carry into the year, and mn is the month within that year, from 0 to
  // 11. Month 13 of 2000 gives 2001 and 1 (February), and month -1 gives the previous year's 11
  // (December).
  const double ym = y + std::floor(m / 12);
  const int32_t mn = int32_t(m - 12 * std::floor(m / 12));
  // The leap day is counted only from March on. The date is added as an offset, so date 0 is the
  // last day of the previous month, and MakeDay(1970, 0, 1) is 0.
  const double leap = (mn >= 2 && DaysInYear(ym) == 366) ? 1 : 0;
  return DayFromYear(ym) + kMonthStart[mn] + leap + dt - 1;
}

double MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return JS_NaN();
  return day * kMsPerDay + time;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kTimeLimit) return JS_NaN();
  // std::trunc rounds toward zero, and adding 0.0 turns a -0 result into +0.
  return std::trunc(t) + 0.0;
}

// Only the form YYYY-MM-DDTHH:MM:SS.mmm followed by +HH:MM or -HH:MM is read. The lambda returns
// at the first mismatch, keeping the fields read so far and the defaults for the rest. So
// "2020-05" gives midnight on 1 May 2020, and text that does not start with four digits gives 0.
double JS_ParseDateText(const char* text) {
  double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  double sign = 1, offsetHours = 0, offsetMinutes = 0;
  const char* p = text ? text : "";
  [&] {
    if (!Digits(&p, 4, &year) || !Literal(&p, '-') || !Digits(&p, 2, &month) || !Literal(&p, '-') ||
        !Digits(&p, 2, &day) || !Literal(&p, 'T') || !Digits(&p, 2, &hours) || !Literal(&p, ':') ||
        !Digits(&p, 2, &minutes) || !Literal(&p, ':') || !Digits(&p, 2, &seconds) || !Literal(&p, '.') ||
        !Digits(&p, 3, &ms))
      return;
    if (*p == '+' || *p == '-') {
      sign = *p == '-' ? -1 : 1;
      ++p;
    } else {
      // A time with no sign after the milliseconds, such as one ending in Z, is read as UTC.
      return;
    }
    if (!Digits(&p, 2, &offsetHours) || !Literal(&p, ':')) return;
    // The minutes after the colon are optional and stay 0 when absent.
    Digits(&p, 2, &offsetMinutes);
  }();
  // The month is read 1-based and MakeDay takes it 0-based. The offset is subtracted, so a +02:00
  // time is two hours earlier in UTC, and the result is not clipped.
  const double local = MakeDate(MakeDay(year, month - 1, day), MakeTime(hours, minutes, seconds, ms));
  return local - sign * MakeTime(offsetHours, offsetMinutes, 0, 0);
}

void JS_NewDateObject(RValue* result, double t) {
  const RValue v = RValue_Real(t);
  // The number is wrapped with g_JSRoots.date, the prototype that JS_InitDate stores, as its root.
  KWObjectBase* o = JS_NewWrapper(g_JSRoots.date, "Date", &v);
  RValue_Release(result);
  *result = JS_ObjectValue(o);
}

void JS_InitDate(KWObjectBase* global) {
  KWObjectBase* d = JS_NewPlainObject();
  d->className = "Date";
  // Stored before any date object is made, since JS_NewDateObject wraps every time with this root.
  g_JSRoots.date = d;
  for (const char* name :
       {"toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
        "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours",
        "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear",
        "toUTCString", "toISOString", "toJSON"}) {
    const bool iso = std::strcmp(name, "toISOString") == 0;
    JS_AddMethod(d, name, iso ? &F_JS_Date_toISOString : &F_JS_Unimplemented, 0, JS_ATTR_HIDDEN);
  }
  // Calling Date runs F_JS_Date_call, which returns text, while new runs F_JS_Date through
  // nativeConstruct. The length 7 matches the seven components that TimeFromComponents reads.
  JSFunction* t = JS_NewFunctionObject(&F_JS_Date_call, 7, false);
  ContextGuard guard(t);
  t->nativeConstruct = &F_JS_Date;
  JS_AddMethod(t, "now", &F_JS_Date_now, 0, JS_ATTR_NONE);
  JS_AddMethod(t, "UTC", &F_JS_Date_UTC, 7, JS_ATTR_NONE);
  JS_AddMethod(t, "parse", &F_JS_Date_parse, 0, JS_ATTR_NONE);
  const RValue tv = JS_ObjectValue(t);
  // The prototype and the constructor point at each other, with the prototype link hidden. Date is
  // then published on the global object.
  JS_DefineValue(d, "constructor", &tv, JS_ATTR_NONE);
  const RValue dv = JS_ObjectValue(d);
  JS_DefineValue(t, "prototype", &dv, JS_ATTR_HIDDEN);
  JS_DefineValue(global, "Date", &tv, JS_ATTR_NONE);
}
