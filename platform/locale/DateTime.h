#pragma once
// Date-time values: days since 30 December 1899 00:00 local time as a double, the fraction being
// the time of day (before that day, the whole part counts back and the fraction still runs
// forward: -1.25 is 29 December 1899 06:00). 0 stands for no date.

#include <ctime>
#include <string>

// A date and a time of day, broken down. Month 1 to 12, day 1 to 31, proleptic Gregorian.
struct TDateTimeParts
{
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  bool operator==(const TDateTimeParts&) const = default;
};

// The date-time value of a date and time; fields out of range are not checked.
double EncodeDateTime(const TDateTimeParts& parts);
// The date and time of a value, to the nearest millisecond. Values that are not finite or lie
// beyond a hundred billion days read as 0.
TDateTimeParts DecodeDateTime(double value);

// Days from 1 January 1970 of the date (the civil calendar, any year).
long long DaysFromCivil(int year, int month, int day);

// The value of a broken-down local time (tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec).
double DateTimeFromTm(const std::tm& local);
// The broken-down time of a value, with tm_wday and tm_yday filled and tm_isdst -1.
std::tm DateTimeToTm(double value);

// The value's text by the regional settings in force: the short date; then a blank and the long
// time unless the time of day is exactly midnight. With French settings: "05/03/2004 14:07:08".
std::string DateTimeToText(double value);
