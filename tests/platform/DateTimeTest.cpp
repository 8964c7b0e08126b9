// Date-time values, their broken-down form and their text by the regional settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/locale/DateTime.h"
#include "platform/locale/RegionalSettings.h"
#include "support/ProcessLocale.h"

namespace {

// Values count days from 30 December 1899. As 1900 was not a leap year, 1 March falls on 2 + 31 +
// 28 = 61. Before day 0 the fraction still runs forward from midnight: 6:00 on 29 December is day
// -1 with a quarter, written -1.25 and not -0.75.
TEST(DateTime, KnownDatesHaveTheirDayNumbers)
{
  struct DayCase
  {
    TDateTimeParts parts;
    double value;
  };
  const DayCase cases[] = {
    {{1899, 12, 30, 0, 0, 0, 0}, 0},
    {{1899, 12, 31, 0, 0, 0, 0}, 1},
    {{1900, 3, 1, 0, 0, 0, 0}, 61},
    {{1970, 1, 1, 0, 0, 0, 0}, 25569},
    {{2000, 2, 29, 12, 0, 0, 0}, 36585.5},
    {{2004, 3, 5, 6, 0, 0, 0}, 38051.25},
    {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
    {{1600, 1, 1, 0, 0, 0, 0}, -109571},
  };
  for (const DayCase& c : cases) {
    // Encoding is compared with a tolerance of a few last digits, decoding exactly, part by part.
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value) << c.value;
    EXPECT_EQ(DecodeDateTime(c.value), c.parts) << c.value;
  }
}

TEST(DateTime, DecodingRoundsToTheMillisecondAndCarriesIntoTheNextDay)
{
  // 50828 seconds out of 86400 has no exact binary fraction, so only rounding brings back 14:07:08
  // with 0 milliseconds.
  const TDateTimeParts parts = DecodeDateTime(38051.0 + (14 * 3600 + 7 * 60 + 8) / 86400.0);
  EXPECT_EQ(parts, (TDateTimeParts{2004, 3, 5, 14, 7, 8, 0}));
  // This is about 9 microseconds before midnight. It rounds to a full day, which must become 0:00
  // on the 6th and not hour 24 of the 5th.
  EXPECT_EQ(DecodeDateTime(38051.0 + 0.9999999999), (TDateTimeParts{2004, 3, 6, 0, 0, 0, 0}));
  // Values that name no date, not a number or far out of range, give the default parts.
  EXPECT_EQ(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), TDateTimeParts{});
  EXPECT_EQ(DecodeDateTime(1e300), TDateTimeParts{});
}

TEST(DateTime, BrokenDownTimeRoundTripsAndKnowsItsWeekday)
{
  const double value = EncodeDateTime({2004, 3, 5, 14, 7, 8, 0});
  const std::tm local = DateTimeToTm(value);
  EXPECT_EQ(local.tm_year, 104);
  EXPECT_EQ(local.tm_mon, 2);
  EXPECT_EQ(local.tm_mday, 5);
  EXPECT_EQ(local.tm_wday, 5); // a Friday
  // Days of the year count from 0: 31 + 29 + 5 makes 5 March the 65th day, hence 64.
  EXPECT_EQ(local.tm_yday, 64);
  EXPECT_EQ(DateTimeFromTm(local), value);
  EXPECT_EQ(DateTimeToTm(0).tm_wday, 6); // 30 December 1899 was a Saturday
}

TEST(DateTimeToText, FrenchSettingsWriteTheShortDateAndTheLongTimeUnlessMidnight)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(DateTimeToText(EncodeDateTime({2004, 3, 5, 14, 7, 8, 0})), "05/03/2004 14:07:08");
    EXPECT_EQ(DateTimeToText(EncodeDateTime({2004, 3, 5, 0, 0, 0, 0})), "05/03/2004");
    // A single second past midnight is enough to bring the time back into the text.
    EXPECT_EQ(DateTimeToText(EncodeDateTime({2004, 3, 5, 0, 0, 1, 0})), "05/03/2004 00:00:01");
    EXPECT_EQ(DateTimeToText(0), "30/12/1899");
  });
}

TEST(DateTimeToText, FollowsTheFormatsInForce)
{
  // The settings name their own locale for "AM" and "PM" (the C one here), whatever locale the
  // environment or the process has: a French desktop has no "PM" to give.
  ForEachTextLocale([] {
    TRegionalSettings american;
    american.ShortDateFormat = "%m/%d/%y";
    // A twelve-hour clock: 14 is written as 02 with PM.
    american.LongTimeFormat = "%I:%M:%S %p";
    const TScopedRegionalSettings settings(american);
    EXPECT_EQ(DateTimeToText(EncodeDateTime({2004, 3, 5, 14, 7, 8, 0})), "03/05/04 02:07:08 PM");
  });
}

TEST(DateTimeToText, NamesComeFromTheLocaleTheSettingsName)
{
  ForEachTextLocale([] {
    TRegionalSettings named;
    named.ShortDateFormat = "%d %B %Y";
    // The last locale does not exist, and its month name falls back to that of the C locale.
    for (const auto& [locale, text] : {std::pair<const char*, const char*>{"C", "05 March 2004"},
                                       {"fr_FR.UTF-8", "05 mars 2004"},
                                       {"xx_NOWHERE.UTF-8", "05 March 2004"}}) {
      named.TimeNamesLocale = locale;
      const TScopedRegionalSettings settings(named);
      EXPECT_EQ(DateTimeToText(EncodeDateTime({2004, 3, 5, 0, 0, 0, 0})), text) << locale;
    }
  });
}

TEST(RegionalSettings, OverrideHoldsForItsScopeOnly)
{
  // A copy, so the overrides below can't change what the end of the test compares with.
  const TRegionalSettings before = RegionalSettings();
  {
    const TScopedRegionalSettings french(FrenchRegionalSettings());
    EXPECT_EQ(RegionalSettings().DecimalSeparator, ",");
    {
      TRegionalSettings other;
      other.DecimalSeparator = "#";
      const TScopedRegionalSettings inner(other);
      EXPECT_EQ(RegionalSettings().DecimalSeparator, "#");
    }
    // Leaving the inner scope brings back the French settings, not those in force at the start.
    EXPECT_EQ(RegionalSettings().DecimalSeparator, ",");
  }
  EXPECT_EQ(RegionalSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(RegionalSettings().ShortDateFormat, before.ShortDateFormat);
}

TEST(RegionalSettings, ReadingTheEnvironmentLeavesTheProcessLocaleAlone)
{
  // With a null locale setlocale only reports the current one. The name is copied into a string
  // because a later call may overwrite the buffer it points to.
  const std::string numeric = setlocale(LC_NUMERIC, nullptr);
  const std::string time = setlocale(LC_TIME, nullptr);
  const TRegionalSettings settings = ReadRegionalSettings();
  EXPECT_FALSE(settings.DecimalSeparator.empty());
  EXPECT_FALSE(settings.ShortDateFormat.empty());
  EXPECT_FALSE(settings.LongTimeFormat.empty());
  EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), numeric);
  EXPECT_EQ(setlocale(LC_TIME, nullptr), time);
}

} // namespace
