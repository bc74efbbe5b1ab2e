// Date arithmetic, parsing, the constructor and toISOString.
#include <cmath>

#include "tests/script/script_fixture.h"

namespace {

// Adds to the script fixture one helper that wraps a raw time value in a date object and reads
// back its ISO text, so cases can be listed as plain numbers.
class Dates : public ScriptTest {
 protected:
  // A throw from toISOString is left pending for TakeThrown, as the NaN case below relies on.
  std::string Iso(double t) {
    JsVal d;
    JS_NewDateObject(&d.v, t);
    return Call(d, "toISOString").text();
  }
};

TEST(DateArithmetic, YearsMonthsAndDays) {
  EXPECT_EQ(YearFromTime(0), 1970);
  EXPECT_EQ(YearFromTime(-1), 1969);
  // 951868800000 ms is 11017 days of 86400000 ms, the same day MakeDay(2000, 2, 1) gives below,
  // that is 2000-03-01.
  EXPECT_EQ(YearFromTime(951868800000.0), 2000);
  const double feb29 = 951782400000.0;  // 2000-02-29
  // Months count from 0, so February is 1, while dates count from 1.
  EXPECT_EQ(MonthFromTime(feb29), 1);
  EXPECT_EQ(DateFromTime(feb29), 29);
  EXPECT_EQ(MonthFromTime(951868800000.0), 2);
  EXPECT_EQ(DateFromTime(951868800000.0), 1);
  EXPECT_EQ(MakeDay(2000, 2, 1), 11017);
  // A month past 11 or below 0 carries into the year: month 13 of 1999 is January 2000, month -1
  // of 2000 is December 1999.
  EXPECT_EQ(MakeDay(1999, 13, 1), MakeDay(2000, 1, 1));
  EXPECT_EQ(MakeDay(2000, -1, 1), MakeDay(1999, 11, 1));
  EXPECT_TRUE(std::isnan(MakeTime(NAN, 0, 0, 0)));
  // 8.64e15 ms is 100,000,000 days from 1970, the largest time kept; one millisecond more clips to
  // NaN, while the limit itself still falls in year 275760.
  EXPECT_TRUE(std::isnan(TimeClip(8.64e15 + 1)));
  EXPECT_TRUE(std::isnan(YearFromTime(NAN)));
  EXPECT_EQ(YearFromTime(8.64e15), 275760);
}

TEST_F(Dates, ParseUtcAndConstruct) {
  // The offset is taken off: midnight at +01:00 is 23:00 UTC the day before, 946684800000 -
  // 3600000 = 946681200000; a date with no time or offset is read as UTC, and text that cannot be
  // parsed gives 0.
  EXPECT_EQ(JS_ParseDateText("2000-01-01T00:00:00.000+01:00"), 946681200000.0);
  EXPECT_EQ(JS_ParseDateText("2000-01-01"), 946684800000.0);
  EXPECT_EQ(JS_ParseDateText("hello"), 0.0);
  EXPECT_EQ(Call("Date.parse", {JsVal("2000-03-01")}).num(), 951868800000.0);
  // A two-digit year such as 99 is taken as 1999; with no arguments at all the result is
  // 1900-01-01.
  EXPECT_EQ(Call("Date.UTC", {JsVal(99.0), JsVal(0.0)}).num(), JS_ParseDateText("1999-01-01"));
  EXPECT_EQ(Call("Date.UTC").num(), JS_ParseDateText("1900-01-01"));
  JsVal d = New("Date", {JsVal(1.5)});
  RValue p = JS_Unset();
  JS_GetOwnProperty(d.obj(), &p, JS_PRIMITIVE_NAME);
  EXPECT_EQ(JS_NumberValue(&p), 1.5);  // one number is kept unclipped
  // Parts are year, zero-based month and date, so (2000, 2, 1) is the first of March.
  JsVal parts = New("Date", {JsVal(2000.0), JsVal(2.0), JsVal(1.0)});
  EXPECT_EQ(Call(parts, "toISOString").text(), "2000-03-01T00:00:00.000Z");
  // Date called without new, and getTime, both throw this ReferenceError.
  Call("Date");
  EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function");
  Call(parts, "getTime");
  EXPECT_EQ(TakeThrown(), "ReferenceError: unimplemented function");
  EXPECT_EQ(Get("Date.length").num(), 7.0);
}

TEST_F(Dates, IsoText) {
  EXPECT_EQ(Iso(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(Iso(951868800000.0), "2000-03-01T00:00:00.000Z");
  EXPECT_EQ(Iso(1234), "1970-01-01T00:00:01.234Z");
  // Before 1970 the clock fields still count forward from the start of
  // their day.
  const struct {
    double t;
    const char* text;
  } cases[] = {
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1000, "1969-12-31T23:59:59.000Z"},
      {-1001, "1969-12-31T23:59:58.999Z"},
      {-86400000, "1969-12-31T00:00:00.000Z"},
      {-86400001, "1969-12-30T23:59:59.999Z"},
      {1, "1970-01-01T00:00:00.001Z"},
      {86399999, "1970-01-01T23:59:59.999Z"},
      {-14182939500, "1969-07-20T20:17:40.500Z"},
      {-2203848000000, "1900-03-01T12:00:00.000Z"},
      {-62135596800000, "0001-01-01T00:00:00.000Z"},
      {-62104060800001, "0001-12-31T23:59:59.999Z"},
  };
  // The time is streamed so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(Iso(c.t), c.text) << c.t;
  // A plain object as this, not a date, throws a RangeError with no message, as does a date whose
  // time is NaN.
  Call(Get("Date.prototype.toISOString"), "call", {NewObject()});
  EXPECT_EQ(TakeThrown(), "RangeError: NoMessage");
  Iso(JS_NaN());
  EXPECT_EQ(TakeThrown(), "RangeError: NoMessage");
}

TEST_F(Dates, BooleanAndErrorTexts) {
  // The argument is converted by truthiness: 0 gives false, a non-empty text true.
  EXPECT_EQ(Call(New("Boolean", {JsVal(0.0)}), "toString").text(), "false");
  EXPECT_EQ(Call(New("Boolean", {JsVal("x")}), "toString").text(), "true");
  Call(Get("Boolean.prototype.toString"), "call", {NewObject()});
  EXPECT_EQ(TakeThrown(), "TypeError: Boolean.toString : object is not a Boolean");
  JsVal e = New("TypeError", {JsVal("")});
  // With an empty message, toString gives only the name.
  EXPECT_EQ(Call(e, "toString").text(), "TypeError");
  Call(Get("Error.prototype"), "toString");
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
}

}  // namespace
