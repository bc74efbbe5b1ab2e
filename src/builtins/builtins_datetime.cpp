// Date values: days since 1899-12-30 00:00 UTC, the fraction being the time
// of day. Calendar components come from local time or UTC by the time-zone
// setting. The conversions reject what the engine's original platform
// rejected: no local moment before 1970, no UTC moment more than 12 hours
// before it, and no date made before 1970; games rely on those answers.
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/numeric.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

// Chooses the zone for every breakdown and construction that goes through BreakByZone and
// MakeByZone. False means local time through the C library, and true means the arithmetic UTC
// path. Only date_set_timezone writes it here. Increments never read it.
bool g_DateTimezoneUTC = false;

namespace {

// Used both to split a second count into whole days and to scale date fractions to seconds and
// back.
constexpr int64_t kSecondsPerDay = 86400;
// The earliest UTC moment the breakdown accepts.
constexpr int64_t kEarliestUtc = -43200;

// Calendar components, wide enough for any normalisation.
struct DateParts {
  // Holds any year in int64, so UtcMake can add large increments before normalising.
  int64_t year;   // full year
  // Months are 0-based here, unlike the 1-based months that script calls and DaysFromCivil take.
  // PartsOf and the month getter shift by one.
  int64_t month;  // 0-based
  int64_t day;    // 1-based day of month
  int64_t hour, minute, second;
  // Filled only by the two breakdowns. UtcMake and LocalMake ignore this field and dayOfYear.
  int32_t weekday;    // 0 Sunday
  int32_t dayOfYear;  // 0-based
};

// Gregorian rule: 2000 is leap, 1900 is not, 2024 is.
bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month0 must be 0 to 11, because it indexes the table directly. Callers pass a month from a
// breakdown, or one already range-checked as in ValidDate.
int32_t MonthLength(int64_t year, int64_t month0) {
  static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month0 == 1 && IsLeap(year) ? 29 : kLengths[month0];
}

// Rounds toward negative infinity where C++ division truncates toward zero. Example: FloorDiv(-7,
// 2) gives -3 from -7/2, then the nonzero remainder with differing signs subtracts 1, giving -4.
// The other conversions depend on this to handle negative days and months.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts January and February as months of the previous year, so the leap day falls at the end
  // of a computing year that starts in March.
  y -= m <= 2 ? 1 : 0;
  // Era is a 400-year block of 146097 days, so yoe is 0 to 399 even for years before 0.
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  // Day within the March-based year. With m=3, (153*0+2)/5 is 0, so March 1 is day 0. Worked:
  // 1970-03-01 gives era 4, yoe 370, doy 0, doe 135139, and 4*146097+135139-719468 = 59, which is
  // 31+28 days after January 1.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from the era origin to 1970-01-01. Subtracting it makes 1970-01-01 day
  // 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. It yields a 1-based month and day for any day count. Shifting z by
// 719468 moves the origin to a March 1 at the start of an era.
void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  // The three subtractions cancel the leap days inside the era, so a plain divide by 365 gives the
  // year of era, 0 to 399.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp is the March-based month, 0 for March up to 11 for February. The next lines map it back to
  // 1 to 12 and move January and February into the following year.
  int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

// Sums month lengths before month0, so the leap day counts only from March on. Example: month0 2
// in a leap year gives 31+29 = 60.
int32_t DaysBeforeMonth(int64_t year, int64_t month0) {
  int32_t days = 0;
  for (int64_t m = 0; m < month0; ++m) days += MonthLength(year, m);
  return days;
}

// Seconds since 1970 of UTC components; every field may overflow into the
// next, as the C library normalises them.
int64_t UtcMake(const DateParts& p) {
  // Carries a month outside 0 to 11 into the year. For month -1, FloorDiv gives -1, so the year
  // drops by one and month0 becomes 11, which is December.
  int64_t year = p.year + FloorDiv(p.month, 12);
  int64_t month0 = p.month - FloorDiv(p.month, 12) * 12;
  // Days beyond the month's length roll forward linearly. Day 31 of month0 1 in 1971 lands 30 days
  // after February 1, on March 3.
  int64_t days = DaysFromCivil(year, month0 + 1, 1) + (p.day - 1);
  // Hours, minutes and seconds outside their ranges add linearly too, so 25 hours is one day and
  // one hour.
  return days * kSecondsPerDay + p.hour * 3600 + p.minute * 60 + p.second;
}

// Returns false, leaving p unfilled, for counts before kEarliestUtc or past kLatest.
bool UtcBreak(int64_t t, DateParts* p) {
  // Also bounds the year to what a calendar record holds.
  constexpr int64_t kLatest = int64_t(1) << 46;
  if (t < kEarliestUtc || t > kLatest) return false;
  int64_t days = FloorDiv(t, kSecondsPerDay);
  // Because days are floored, rest is always 0 to 86399, even for negative t. Example: t = -1
  // gives days -1 and rest 86399, which is 23:59:59 on 1969-12-31.
  int64_t rest = t - days * kSecondsPerDay;
  int64_t month1;
  CivilFromDays(days, &p->year, &month1, &p->day);
  p->month = month1 - 1;
  p->hour = rest / 3600;
  p->minute = rest / 60 % 60;
  p->second = rest % 60;
  // The non-negative remainder of (days+4) mod 7. Day 0 gives 4, Thursday, and day -1 gives 3.
  p->weekday = int32_t(FloorDiv(days + 4, 7) * -7 + days + 4);  // 1970-01-01 was a Thursday
  p->dayOfYear = DaysBeforeMonth(p->year, p->month) + int32_t(p->day) - 1;
  return true;
}

// Any negative count fails before the C library is consulted. It also fails if localtime cannot
// represent the moment.
bool LocalBreak(int64_t t, DateParts* p) {
  if (t < 0) return false;
  std::time_t time = std::time_t(t);
  // localtime returns the library's shared static record, so the fields are copied out at once,
  // before any other time call can overwrite it.
  std::tm* tm = std::localtime(&time);
  if (!tm) return false;
  p->year = int64_t(tm->tm_year) + 1900;
  p->month = tm->tm_mon;
  p->day = tm->tm_mday;
  p->hour = tm->tm_hour;
  p->minute = tm->tm_min;
  p->second = tm->tm_sec;
  p->weekday = tm->tm_wday;
  p->dayOfYear = tm->tm_yday;
  return true;
}

// -1 when the components name no moment the conversion accepts.
int64_t LocalMake(const DateParts& p) {
  // Checked before narrowing the year into tm_year's int, so a huge year fails instead of
  // wrapping.
  if (p.year - 1900 < INT32_MIN || p.year - 1900 > INT32_MAX) return -1;
  std::tm tm{};
  tm.tm_year = int(p.year - 1900);
  tm.tm_mon = int(p.month);
  tm.tm_mday = int(p.day);
  tm.tm_hour = int(p.hour);
  tm.tm_min = int(p.minute);
  tm.tm_sec = int(p.second);
  // -1 lets mktime decide whether daylight saving applies at that local moment.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // mktime's -1 for failure and any real moment before 1970 both come back as -1.
  return t < 0 ? -1 : int64_t(t);
}

// Both branches fill the same DateParts, so callers need not know the zone. Failure means the
// count is out of that zone's accepted range.
bool BreakByZone(int64_t t, DateParts* p) { return g_DateTimezoneUTC ? UtcBreak(t, p) : LocalBreak(t, p); }

int64_t MakeByZone(const DateParts& p) {
  if (!g_DateTimezoneUTC) return LocalMake(p);
  int64_t t = UtcMake(p);
  // Folds every UTC moment before 1970 into -1, the same signal LocalMake gives, so ReturnDate
  // makes one check for both zones.
  return t < 0 ? -1 : t;
}

// Truncated toward zero; NaN and values beyond the 64-bit range give the
// most negative count, which no breakdown accepts.
int64_t DateToSeconds(double d) { return TruncToInt64((d - DATE_UNIX_EPOCH) * double(kSecondsPerDay)); }

// Adds half a second so the date sits mid-second. Converting a non-negative count back with
// DateToSeconds truncates to the same second despite floating-point error.
double SecondsToDate(int64_t t) { return (double(t) + 0.5) / double(kSecondsPerDay) + DATE_UNIX_EPOCH; }

double Now() { return SecondsToDate(int64_t(std::time(nullptr))); }

// Seconds of the year for a 1-based day of month.
int64_t SecondsOfYear(const DateParts& p, int64_t day) {
  // Counts whole days before the given day, then adds the time of day. Example: Feb 2 10:00:00
  // gives (1+31)*24+10 = 778 hours, which is 2800800 seconds.
  return ((day - 1 + DaysBeforeMonth(p.year, p.month)) * 24 + p.hour) * 3600 + p.minute * 60 + p.second;
}

void ReturnDate(RValue* result, int64_t t) {
  // A negative count, from either zone's rejection, raises the script error and leaves result as
  // the caller set it.
  if (t < 0) {
    KWError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  RValue_SetReal(result, SecondsToDate(t));
}

// Takes a 1-based month, as scripts pass it, and stores it 0-based. Fields it does not set stay
// zero.
DateParts PartsOf(int64_t year, int64_t month1, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  DateParts p{};
  p.year = year;
  p.month = month1 - 1;
  p.day = day;
  p.hour = hour;
  p.minute = minute;
  p.second = second;
  return p;
}

bool ValidDate(int32_t year, int32_t month, int32_t day) {
  // Rejects years before 1970, matching what the constructors accept. The month is range-checked
  // before MonthLength indexes its table.
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= MonthLength(year, month - 1);
}

bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

enum DateField { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// Increments always work in UTC, whatever the time-zone setting.
void Increment(RValue* result, const RValue* args, DateField field, int64_t scale) {
  // -1 is the answer when the input date cannot be broken down.
  RValue_SetReal(result, -1.0);
  double d = KWGetReal(args, 0);
  // The int32 count is widened before scaling, so a week increment of 7 times a large count does
  // not overflow.
  int64_t amount = int64_t(KWGetInt32(args, 1)) * scale;
  DateParts p;
  // The date is read as UTC even when the zone setting is local, so the hours seen and changed are
  // UTC hours.
  if (!UtcBreak(DateToSeconds(d), &p)) return;
  switch (field) {
    case kYear: p.year += amount; break;
    case kMonth: p.month += amount; break;
    case kDay: p.day += amount; break;
    case kHour: p.hour += amount; break;
    case kMinute: p.minute += amount; break;
    case kSecond: p.second += amount; break;
  }
  // UtcMake normalises any overflow. Incrementing Jan 31 1971 by one month gives Feb 31, which
  // becomes Mar 3. No range check is made on the result.
  RValue_SetReal(result, SecondsToDate(UtcMake(p)));
}

enum DateComponent { kGetYear, kGetMonth, kGetDay, kGetHour, kGetMinute, kGetSecond, kGetWeekday, kGetWeek };

void Component(RValue* result, const RValue* args, DateComponent which) {
  // -1 marks a date the current zone cannot break down.
  RValue_SetReal(result, -1.0);
  DateParts p;
  if (!BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p)) return;
  int64_t v = 0;
  switch (which) {
    case kGetYear: v = p.year; break;
    case kGetMonth: v = p.month + 1; break;
    case kGetDay: v = p.day; break;
    case kGetHour: v = p.hour; break;
    case kGetMinute: v = p.minute; break;
    case kGetSecond: v = p.second; break;
    case kGetWeekday: v = p.weekday; break;
    // Integer division of the 1-based day of year. Days 1 to 6 give week 0, and Jan 7 starts week
    // 1.
    case kGetWeek: v = (p.dayOfYear + 1) / 7; break;
  }
  RValue_SetReal(result, double(v));
}

// Day 1, hour, minute, second of the year (day counted from 1), 0 on failure.
void OfYear(RValue* result, const RValue* args, int64_t divisor, bool nextDay) {
  // 0 is the failure answer here, not -1 as in Component.
  RValue_SetReal(result, 0.0);
  DateParts p;
  if (!BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p)) return;
  // For the day of year, the next day's start is divided by a day, which turns the 0-based count
  // 1-based. Jan 1 at 23:59 gives 86400+86340 seconds, which is day 1. Other units truncate from
  // the current day.
  RValue_SetReal(result, double(SecondsOfYear(p, nextDay ? p.day + 1 : p.day) / divisor));
}

void Span(RValue* result, const RValue* args, double factor) {
  double a = KWGetReal(args, 0);
  double b = KWGetReal(args, 1);
  // Works on the raw date values without breakdown. The order of the two dates does not matter,
  // and the year factor uses an average year of 365.25 days.
  RValue_SetReal(result, std::fabs(a - b) * factor);
}

// With NaN on either side, neither test holds, so the answer is -1.
double CompareOf(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }
// Keeps the sign of d, because trunc rounds toward zero. -1.25 gives -0.25.
double TimeOf(double d) { return d - std::trunc(d); }

void DateText(RValue* result, const RValue* args, const char* format) {
  DateParts p;
  // The year check keeps tm_year from overflowing its int.
  if (!BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p) || p.year - 1900 > INT32_MAX) {
    Builtin_ReturnText(result, "invalid time");
    return;
  }
  std::tm tm{};
  tm.tm_year = int(p.year - 1900);
  tm.tm_mon = int(p.month);
  tm.tm_mday = int(p.day);
  tm.tm_hour = int(p.hour);
  tm.tm_min = int(p.minute);
  tm.tm_sec = int(p.second);
  tm.tm_wday = p.weekday;
  tm.tm_yday = p.dayOfYear;
  char text[1024];
  // Switches to the user's locale so %c, %x and %X follow local conventions. It then restores "C"
  // so other formatting keeps the fixed locale.
  std::setlocale(LC_ALL, "");
  size_t n = std::strftime(text, sizeof text, format, &tm);
  std::setlocale(LC_ALL, "C");
  // strftime returns 0 when the text does not fit, and this makes the result empty.
  text[n] = 0;
  Builtin_ReturnText(result, text);
}

}  // namespace

// ---- now and creation

void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Now()); }

// All six values are read as int32 before any check.
void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t year = KWGetInt32(args, 0), month = KWGetInt32(args, 1), day = KWGetInt32(args, 2);
  int32_t hour = KWGetInt32(args, 3), minute = KWGetInt32(args, 4), second = KWGetInt32(args, 5);
  // A year before 1900 is taken as 1900.
  int64_t y = year < 1900 ? 1900 : year;
  // Out-of-range components are normalised by mktime or UtcMake rather than rejected. Only a
  // result before 1970 raises the error.
  ReturnDate(result, MakeByZone(PartsOf(y, month, day, hour, minute, second)));
}

void F_DateCreateDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t year = KWGetInt32(args, 0), month = KWGetInt32(args, 1), day = KWGetInt32(args, 2);
  // This path does not raise the year to 1900, so any year before 1970 reaches ReturnDate as -1
  // and raises the error.
  ReturnDate(result, MakeByZone(PartsOf(year, month, day, 0, 0, 0)));
}

// A time without a date: the time of day alone, as date_time_of gives it.
void F_DateCreateTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Widened to int64 so the seconds sum cannot overflow int32.
  int64_t hour = KWGetInt32(args, 0), minute = KWGetInt32(args, 1), second = KWGetInt32(args, 2);
  // No epoch is added, so the value is a fraction of a day. 6:00:00 gives 21600/86400 = 0.25.
  // Nothing limits the range.
  RValue_SetReal(result, double(hour * 3600 + minute * 60 + second) / double(kSecondsPerDay));
}

// ---- validation

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t year = KWGetInt32(args, 0), month = KWGetInt32(args, 1), day = KWGetInt32(args, 2);
  int32_t hour = KWGetInt32(args, 3), minute = KWGetInt32(args, 4), second = KWGetInt32(args, 5);
  // Both checks must pass. For example, a valid date with hour 24 gives 0.
  RValue_SetReal(result, ValidDate(year, month, day) && ValidTime(hour, minute, second) ? 1.0 : 0.0);
}

void F_DateValidDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t year = KWGetInt32(args, 0), month = KWGetInt32(args, 1), day = KWGetInt32(args, 2);
  RValue_SetReal(result, ValidDate(year, month, day) ? 1.0 : 0.0);
}

void F_DateValidTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t hour = KWGetInt32(args, 0), minute = KWGetInt32(args, 1), second = KWGetInt32(args, 2);
  RValue_SetReal(result, ValidTime(hour, minute, second) ? 1.0 : 0.0);
}

// ---- increments

void F_DateIncYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kYear, 1); }
void F_DateIncMonth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kMonth, 1); }
// A week is seven added days, so it rolls over through UtcMake like days.
void F_DateIncWeek(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kDay, 7); }
void F_DateIncDay(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kDay, 1); }
void F_DateIncHour(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kHour, 1); }
void F_DateIncMinute(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kMinute, 1); }
void F_DateIncSecond(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Increment(r, a, kSecond, 1); }

// ---- components

void F_DateGetYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetYear); }
void F_DateGetMonth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetMonth); }
void F_DateGetDay(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetDay); }
void F_DateGetHour(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetHour); }
void F_DateGetMinute(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetMinute); }
void F_DateGetSecond(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetSecond); }
void F_DateGetWeekday(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetWeekday); }
void F_DateGetWeek(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Component(r, a, kGetWeek); }

// Passes true so the count comes back 1-based, as OfYear explains.
void F_DateGetDayOfYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { OfYear(r, a, kSecondsPerDay, true); }
void F_DateGetHourOfYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { OfYear(r, a, 3600, false); }
void F_DateGetMinuteOfYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { OfYear(r, a, 60, false); }
void F_DateGetSecondOfYear(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { OfYear(r, a, 1, false); }

// ---- spans and comparisons

void F_DateYearSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 1.0 / 365.25); }
void F_DateMonthSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 12.0 / 365.25); }
void F_DateWeekSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 1.0 / 7.0); }
void F_DateDaySpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 1.0); }
void F_DateHourSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 24.0); }
void F_DateMinuteSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 1440.0); }
void F_DateSecondSpan(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { Span(r, a, 86400.0); }

void F_DateCompareDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a = KWGetReal(args, 0), b = KWGetReal(args, 1);
  RValue_SetReal(result, CompareOf(a, b));
}

void F_DateCompareDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a = KWGetReal(args, 0), b = KWGetReal(args, 1);
  // Compares whole days only. trunc drops the time, so two moments on the same day compare equal.
  RValue_SetReal(result, CompareOf(std::trunc(a), std::trunc(b)));
}

void F_DateCompareTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  double a = KWGetReal(args, 0), b = KWGetReal(args, 1);
  // Compares only the fractional time of day, whatever the dates are.
  RValue_SetReal(result, CompareOf(TimeOf(a), TimeOf(b)));
}

void F_DateDateOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, std::trunc(KWGetReal(args, 0)));
}

void F_DateTimeOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, TimeOf(KWGetReal(args, 0)));
}

// ---- texts and calendar facts

void F_DateDatetimeString(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DateText(r, a, "%c"); }
void F_DateDateString(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DateText(r, a, "%x"); }
void F_DateTimeString(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DateText(r, a, "%X"); }

void F_DateDaysInMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  DateParts p;
  // A failed breakdown leaves 0. The month from a breakdown is always 0 to 11, which keeps the
  // table index in range.
  if (BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p)) RValue_SetReal(result, MonthLength(p.year, p.month));
}

void F_DateDaysInYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DateParts p;
  // An unbreakable date counts as a 365-day year.
  bool leap = BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p) && IsLeap(p.year);
  RValue_SetReal(result, leap ? 366.0 : 365.0);
}

void F_DateLeapYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DateParts p;
  bool leap = BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p) && IsLeap(p.year);
  RValue_SetReal(result, leap ? 1.0 : 0.0);
}

void F_DateIsToday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DateParts p, today;
  // Both the given date and now are broken down in the same zone. They match on year and day of
  // year, and the month check adds nothing beyond that.
  bool same = BreakByZone(DateToSeconds(KWGetReal(args, 0)), &p) && BreakByZone(DateToSeconds(Now()), &today) &&
              p.year == today.year && p.month == today.month && p.dayOfYear == today.dayOfYear;
  RValue_SetReal(result, same ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  // Any non-zero value selects UTC for every later component, text and construction call.
  g_DateTimezoneUTC = KWGetInt32(args, 0) != 0;
}

void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, g_DateTimezoneUTC ? 1.0 : 0.0);
}

// Three names share F_DateCurrentDatetime, so each returns the full current date and time.
void Misc_RegisterDateFunctions() {
  static const BuiltinSpec kDate[] = {
      {"date_current_datetime", F_DateCurrentDatetime, 0, 1},
      {"date_current_date", F_DateCurrentDatetime, 0, 1},
      {"date_current_time", F_DateCurrentDatetime, 0, 1},
      {"date_create_datetime", F_DateCreateDatetime, 6, 1},
      {"date_create_date", F_DateCreateDate, 3, 1},
      {"date_create_time", F_DateCreateTime, 3, 1},
      {"date_valid_datetime", F_DateValidDatetime, 6, 1},
      {"date_valid_date", F_DateValidDate, 3, 1},
      {"date_valid_time", F_DateValidTime, 3, 1},
      {"date_inc_year", F_DateIncYear, 2, 1},
      {"date_inc_month", F_DateIncMonth, 2, 1},
      {"date_inc_week", F_DateIncWeek, 2, 1},
      {"date_inc_day", F_DateIncDay, 2, 1},
      {"date_inc_hour", F_DateIncHour, 2, 1},
      {"date_inc_minute", F_DateIncMinute, 2, 1},
      {"date_inc_second", F_DateIncSecond, 2, 1},
      {"date_get_year", F_DateGetYear, 1, 1},
      {"date_get_month", F_DateGetMonth, 1, 1},
      {"date_get_day", F_DateGetDay, 1, 1},
      {"date_get_hour", F_DateGetHour, 1, 1},
      {"date_get_minute", F_DateGetMinute, 1, 1},
      {"date_get_second", F_DateGetSecond, 1, 1},
      {"date_get_weekday", F_DateGetWeekday, 1, 1},
      {"date_get_week", F_DateGetWeek, 1, 1},
      {"date_get_day_of_year", F_DateGetDayOfYear, 1, 1},
      {"date_get_hour_of_year", F_DateGetHourOfYear, 1, 1},
      {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1, 1},
      {"date_get_second_of_year", F_DateGetSecondOfYear, 1, 1},
      {"date_year_span", F_DateYearSpan, 2, 1},
      {"date_month_span", F_DateMonthSpan, 2, 1},
      {"date_week_span", F_DateWeekSpan, 2, 1},
      {"date_day_span", F_DateDaySpan, 2, 1},
      {"date_hour_span", F_DateHourSpan, 2, 1},
      {"date_minute_span", F_DateMinuteSpan, 2, 1},
      {"date_second_span", F_DateSecondSpan, 2, 1},
      {"date_compare_datetime", F_DateCompareDatetime, 2, 1},
      {"date_compare_date", F_DateCompareDate, 2, 1},
      {"date_compare_time", F_DateCompareTime, 2, 1},
      {"date_date_of", F_DateDateOf, 1, 1},
      {"date_time_of", F_DateTimeOf, 1, 1},
      {"date_datetime_string", F_DateDatetimeString, 1, 1},
      {"date_date_string", F_DateDateString, 1, 1},
      {"date_time_string", F_DateTimeString, 1, 1},
      {"date_days_in_month", F_DateDaysInMonth, 1, 1},
      {"date_days_in_year", F_DateDaysInYear, 1, 1},
      {"date_leap_year", F_DateLeapYear, 1, 1},
      {"date_is_today", F_DateIsToday, 1, 1},
      {"date_set_timezone", F_DateSetTimezone, 1, 1},
      {"date_get_timezone", F_DateGetTimezone, 0, 1},
  };
  // The number after each function matches the count of arguments it reads, for example 6 for
  // date_create_datetime.
  Function_RegisterTable(kDate);
}
