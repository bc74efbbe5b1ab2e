/*
 * Tests the date built-ins with the C library's time zone set three hours ahead of UTC and the C
 * locale, switching the built-ins between local and UTC mode with date_set_timezone. Dates are
 * real day numbers in which 25569 is 1 Jan 1970, and dates made from components carry an extra
 * half second. The tests cover creation, validation, component reads in both modes, the fallbacks
 * for dates before 1970, increments done in UTC, spans and comparisons, texts, and the current
 * time.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "builtins/builtins.h"
#include "tests/builtins/builtins_fixture.h"
#include "support/scoped_env.h"

using ::testing::HasSubstr;

namespace {

// Local time is three hours ahead of UTC, without daylight saving; texts
// come from the C locale.
class DateBuiltins : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    env_.emplace(std::initializer_list<std::pair<const char*, const char*>>{{"TZ", "XST-3"}, {"LC_ALL", "C"}});
    // tzset makes the C library re-read TZ after it changes, both here and after ScopedEnv
    // restores the variables in TearDown.
    tzset();
  }
  void TearDown() override {
    env_.reset();
    tzset();
    BuiltinsTest::TearDown();
  }
  std::optional<ScopedEnv> env_;
  void Utc() { Call("date_set_timezone", {Num(1)}); }
  double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Real("date_create_datetime", {Num(y), Num(mo), Num(d), Num(h), Num(mi), Num(s)});
  }
};

constexpr double kHalfSecond = 0.5 / 86400;

TEST_F(DateBuiltins, CreationByTimeZone) {
  // The half second of the conversion is part of every made date.
  EXPECT_DOUBLE_EQ(Date(1970, 1, 1, 3, 0, 0), 25569 + kHalfSecond) << "local 03:00 is midnight UTC";
  Utc();
  // 25569 + 0.5 / 86400 = 25569.000005787037.
  EXPECT_DOUBLE_EQ(Date(1970, 1, 1, 0, 0, 0), 25569.000005787037);
  // 1 Mar 2000 lies 10957 days (30 years, 7 of them leap) plus 60 days after 1970: 25569 + 11017 =
  // 36586.
  EXPECT_DOUBLE_EQ(Real("date_create_date", {Num(2000), Num(3), Num(1)}), 36586 + kHalfSecond);
  // Overflowing components are normalised: month 14 is February of the next year.
  EXPECT_DOUBLE_EQ(Date(2000, 14, 1), Real("date_create_date", {Num(2001), Num(2), Num(1)}));
  // A time alone carries no half second, so noon is exactly 0.5.
  EXPECT_DOUBLE_EQ(Real("date_create_time", {Num(12), Num(0), Num(0)}), 0.5);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DateBuiltins, DatesBefore1970AreRefused) {
  Utc();
  EXPECT_EQ(Call("date_create_date", {Num(1969), Num(12), Num(31)}).kind, uint32_t(VALUE_UNDEFINED));
  std::string report = TakeError();
  EXPECT_THAT(report, HasSubstr("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"));
  // The report marks the failure as fatal, and the result is left undefined.
  EXPECT_THAT(report, HasSubstr("FATAL"));
  Call("date_set_timezone", {Num(0)});
  // 23:59:59 UTC the day before.
  Call("date_create_datetime", {Num(1970), Num(1), Num(1), Num(2), Num(59), Num(59)});
  EXPECT_THAT(TakeError(), HasSubstr("invalid date conversion"));
  // Years before 1900 count as 1900.
  Call("date_create_datetime", {Num(1850), Num(6), Num(1), Num(0), Num(0), Num(0)});
  EXPECT_THAT(TakeError(), HasSubstr("invalid date conversion"));
}

TEST_F(DateBuiltins, Validation) {
  struct Case {
    int y, mo, d;
    double valid;
  } dates[] = {{1969, 12, 31, 0}, {2000, 2, 29, 1}, {2100, 2, 29, 0}, {2024, 4, 31, 0},
               {2024, 13, 1, 0},  {2024, 0, 1, 0},  {1970, 1, 1, 1},   {2023, 12, 31, 1}};
  // 2000 is a leap year as a multiple of 400, and 2100 is not as a multiple of 100, so 29 Feb is
  // valid only in 2000. Months 0 and 13, 31 Apr and dates before 1970 are refused.
  for (const Case& c : dates) {
    EXPECT_EQ(Real("date_valid_date", {Num(c.y), Num(c.mo), Num(c.d)}), c.valid) << c.y << "-" << c.mo << "-" << c.d;
  }
  EXPECT_EQ(Real("date_valid_time", {Num(23), Num(59), Num(59)}), 1);
  EXPECT_EQ(Real("date_valid_time", {Num(24), Num(0), Num(0)}), 0);
  EXPECT_EQ(Real("date_valid_time", {Num(0), Num(-1), Num(0)}), 0);
  // Second 60 is refused; seconds run from 0 to 59.
  EXPECT_EQ(Real("date_valid_datetime", {Num(2000), Num(2), Num(29), Num(12), Num(0), Num(60)}), 0);
  EXPECT_EQ(Real("date_valid_datetime", {Num(2000), Num(2), Num(29), Num(12), Num(0), Num(0)}), 1);
}

TEST_F(DateBuiltins, ComponentsFollowTheTimeZone) {
  Utc();
  double d = Date(2001, 1, 31, 22, 30, 15);
  // d is 22:30:15 UTC on Wednesday 31 Jan 2001, which is 01:30:15 on Thursday 1 Feb three hours
  // ahead. Weekdays count Sunday as 0.
  Call("date_set_timezone", {Num(0)});
  struct Case {
    const char* name;
    double local, utc;
  } cases[] = {{"date_get_year", 2001, 2001}, {"date_get_month", 2, 1},   {"date_get_day", 1, 31},
               {"date_get_hour", 1, 22},      {"date_get_minute", 30, 30}, {"date_get_second", 15, 15},
               {"date_get_weekday", 4, 3},    {"date_get_day_of_year", 32, 31}};
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, {Num(d)}), c.local) << c.name << " local";
  Utc();
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, {Num(d)}), c.utc) << c.name << " UTC";
  // In UTC, 30 whole days and 22 hours of the year have passed.
  EXPECT_EQ(Real("date_get_hour_of_year", {Num(d)}), 30 * 24 + 22);
  EXPECT_EQ(Real("date_get_minute_of_year", {Num(d)}), (30 * 24 + 22) * 60 + 30);
  EXPECT_EQ(Real("date_get_second_of_year", {Num(d)}), ((30 * 24 + 22) * 60 + 30) * 60 + 15);
  // Saturday 6 Jan 2001 is in week 0, and Sunday 7 Jan starts week 1.
  EXPECT_EQ(Real("date_get_week", {Num(Date(2001, 1, 6))}), 0);
  EXPECT_EQ(Real("date_get_week", {Num(Date(2001, 1, 7))}), 1);
  EXPECT_EQ(Real("date_get_timezone"), 1);
}

TEST_F(DateBuiltins, BreakdownLimitsBefore1970) {
  double lateEve = 25569 - 0.2;   // 1969-12-31 19:12 UTC, within 12 hours of 1970
  double earlyEve = 25569 - 0.6;  // more than 12 hours before 1970
  EXPECT_EQ(Real("date_get_year", {Num(lateEve)}), -1) << "local time accepts nothing before 1970";
  Utc();
  // In UTC, a date up to 12 hours before 1970 still breaks down.
  EXPECT_EQ(Real("date_get_year", {Num(lateEve)}), 1969);
  EXPECT_EQ(Real("date_get_year", {Num(earlyEve)}), -1);
  // Further back, every read returns its fallback: day of year 0, days in month 0, 365 days in the
  // year, no leap year, the text "invalid time", and -1 for increments. NaN and very large values
  // fail the same way.
  EXPECT_EQ(Real("date_get_day_of_year", {Num(earlyEve)}), 0);
  EXPECT_EQ(Real("date_days_in_month", {Num(earlyEve)}), 0);
  EXPECT_EQ(Real("date_days_in_year", {Num(earlyEve)}), 365);
  EXPECT_EQ(Real("date_leap_year", {Num(earlyEve)}), 0);
  EXPECT_EQ(Text("date_date_string", {Num(earlyEve)}), "invalid time");
  EXPECT_EQ(Real("date_inc_day", {Num(earlyEve), Num(1)}), -1);
  EXPECT_EQ(Real("date_get_year", {Num(NAN)}), -1);
  EXPECT_EQ(Real("date_get_year", {Num(1e300)}), -1);
}

TEST_F(DateBuiltins, IncrementsNormaliseInUtc) {
  Utc();
  double jan31 = Date(2001, 1, 31);
  // 31 Feb 2001 does not exist and rolls over February's 28 days to 3 Mar. In leap year 2000 it
  // becomes 2 Mar instead.
  EXPECT_DOUBLE_EQ(Real("date_inc_month", {Num(jan31), Num(1)}), Date(2001, 3, 3));
  EXPECT_DOUBLE_EQ(Real("date_inc_month", {Num(Date(2000, 1, 31)), Num(1)}), Date(2000, 3, 2));
  // 14 months is one year and two months, giving 31 Mar 2002, which needs no rollover.
  EXPECT_DOUBLE_EQ(Real("date_inc_month", {Num(jan31), Num(14)}), Date(2002, 3, 31));
  EXPECT_DOUBLE_EQ(Real("date_inc_year", {Num(jan31), Num(-1)}), Date(2000, 1, 31));
  EXPECT_DOUBLE_EQ(Real("date_inc_week", {Num(jan31), Num(2)}), Date(2001, 2, 14));
  EXPECT_DOUBLE_EQ(Real("date_inc_day", {Num(jan31), Num(-31)}), Date(2000, 12, 31));
  EXPECT_DOUBLE_EQ(Real("date_inc_hour", {Num(jan31), Num(25)}), Date(2001, 2, 1, 1));
  EXPECT_DOUBLE_EQ(Real("date_inc_minute", {Num(jan31), Num(-1)}), Date(2001, 1, 30, 23, 59));
  EXPECT_DOUBLE_EQ(Real("date_inc_second", {Num(jan31), Num(61)}), Date(2001, 1, 31, 0, 1, 1));
  // Always UTC: the local setting changes nothing.
  Call("date_set_timezone", {Num(0)});
  EXPECT_DOUBLE_EQ(Real("date_inc_day", {Num(jan31), Num(1)}), jan31 + 1);
  // A result before 1970 is still a date.
  EXPECT_DOUBLE_EQ(Real("date_inc_year", {Num(jan31), Num(-40)}), 22312 + kHalfSecond);
}

TEST_F(DateBuiltins, SpansComparisonsAndParts) {
  // The span is 10.5 days whichever date comes first: 252 hours, 15120 minutes or 907200 seconds.
  // Weeks, years and months divide it by 7, 365.25 and 365.25 / 12.
  double a = 40000.25, b = 40010.75;
  EXPECT_EQ(Real("date_day_span", {Num(a), Num(b)}), Real("date_day_span", {Num(b), Num(a)}));
  EXPECT_EQ(Real("date_day_span", {Num(a), Num(b)}), 10.5);
  EXPECT_EQ(Real("date_hour_span", {Num(a), Num(b)}), 252);
  EXPECT_EQ(Real("date_minute_span", {Num(a), Num(b)}), 15120);
  EXPECT_EQ(Real("date_second_span", {Num(a), Num(b)}), 907200);
  EXPECT_EQ(Real("date_week_span", {Num(a), Num(b)}), 10.5 * (1.0 / 7.0));
  EXPECT_EQ(Real("date_year_span", {Num(a), Num(b)}), 10.5 * (1.0 / 365.25));
  EXPECT_EQ(Real("date_month_span", {Num(a), Num(b)}), 10.5 * (12.0 / 365.25));
  // date_compare_date looks only at the whole day, date_compare_time only at the time of day (0.9
  // is after 0.1), and date_compare_datetime at both.
  EXPECT_EQ(Real("date_compare_date", {Num(40000.9), Num(40000.1)}), 0);
  EXPECT_EQ(Real("date_compare_time", {Num(40000.9), Num(40000.1)}), 1);
  EXPECT_EQ(Real("date_compare_datetime", {Num(40000.1), Num(40000.9)}), -1);
  EXPECT_EQ(Real("date_compare_datetime", {Num(5), Num(5)}), 0);
  EXPECT_EQ(Real("date_date_of", {Num(40000.9)}), 40000);
  EXPECT_DOUBLE_EQ(Real("date_time_of", {Num(40000.25)}), 0.25);
  // A negative date keeps its sign in the time part: -1.25 has time -0.25.
  EXPECT_DOUBLE_EQ(Real("date_time_of", {Num(-1.25)}), -0.25);
}

TEST_F(DateBuiltins, CalendarFactsAndTexts) {
  Utc();
  double feb2000 = Date(2000, 2, 10, 13, 5, 9);
  EXPECT_EQ(Real("date_days_in_month", {Num(feb2000)}), 29);
  EXPECT_EQ(Real("date_days_in_year", {Num(feb2000)}), 366);
  EXPECT_EQ(Real("date_leap_year", {Num(feb2000)}), 1);
  EXPECT_EQ(Real("date_leap_year", {Num(Date(2100, 1, 1))}), 0);
  EXPECT_EQ(Text("date_datetime_string", {Num(feb2000)}), "Thu Feb 10 13:05:09 2000");
  EXPECT_EQ(Text("date_date_string", {Num(feb2000)}), "02/10/00");
  EXPECT_EQ(Text("date_time_string", {Num(feb2000)}), "13:05:09");
  Call("date_set_timezone", {Num(0)});
  // Back in local mode, the same date reads three hours later: 16:05:09.
  EXPECT_EQ(Text("date_time_string", {Num(feb2000)}), "16:05:09");
}

TEST_F(DateBuiltins, NowAndToday) {
  // Computed the same way as a made date, half second included, from the whole seconds just before
  // the call. The built-in must then answer within 5 seconds of it.
  double before = (double(std::time(nullptr)) + 0.5) / 86400 + 25569;
  double now = Real("date_current_datetime");
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 5.0 / 86400);
  EXPECT_EQ(Real("date_current_date"), Real("date_current_time")) << "neither strips anything";
  EXPECT_EQ(Real("date_is_today", {Num(now)}), 1);
  EXPECT_EQ(Real("date_is_today", {Num(now - 1)}), 0);
  Utc();
  EXPECT_EQ(Real("date_is_today", {Num(now)}), 1);
  // Setting the time zone returns 0.
  EXPECT_EQ(Real("date_set_timezone", {Num(0)}), 0);
  EXPECT_EQ(Real("date_get_timezone"), 0);
}

}  // namespace
