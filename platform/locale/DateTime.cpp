/*
 * Converts date-time values to and from calendar fields and std::tm, and writes them as text.
 * TDateTimeParts is the form in the middle: DateTimeToText calls DateTimeToTm, which calls
 * DecodeDateTime, and Format then runs the regional formats over the result. Calendar arithmetic
 * counts days from 1 January 1970, so UnixEpochDay is added on encoding and subtracted on
 * decoding. The only state kept between calls is the locale map in NamesLocale, which a mutex
 * guards.
 */
#include "platform/locale/DateTime.h"

#include <cmath>
#include <locale.h>
#include <map>
#include <mutex>
#include <vector>

#include "platform/locale/RegionalSettings.h"

namespace {

constexpr long long MsPerDay = 86400000;
// 1 January 1970 counted from 30 December 1899.
constexpr long long UnixEpochDay = 25569;
// Below this bound the cast to long long is defined and the year, at most about 274 million, fits
// an int.
constexpr double MaxDays = 1e11;

// Howard Hinnant's civil-from-days, on a day count from 1 January 1970.
void CivilFromDays(long long z, int& year, int& month, int& day)
{
  z += 719468;
  // Division truncates toward zero, so negative counts are shifted first to round down: z = -1
  // gives era -1 and doe 146096, never a negative doe.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March (mp 0) to February (mp 11), which puts the leap day at the end of the
  // year.
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

// The names that strftime writes come from the locale the settings name, never from the
// process's locale. Locale objects are made once per name and kept for the life of the process.
locale_t NamesLocale(const std::string& name)
{
  static std::mutex lock;
  // Never destroyed: the objects stay in use until the process ends.
  static auto& made = *new std::map<std::string, locale_t>;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = made.find(name);
  if (found != made.end())
    return found->second;
  locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!loc)
    loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  // A fallback is stored under the requested name too, so a locale that fails to load is not tried
  // again.
  made.emplace(name, loc);
  return loc;
}

std::string Format(const std::string& format, const std::tm& parts, locale_t names)
{
  if (format.empty())
    return {};
  // strftime gives 0 both for a short buffer and for an empty result: grow a few times, then
  // take the empty result as the answer.
  for (size_t size = 128; size <= 8192; size *= 4) {
    std::vector<char> buffer(size);
    const size_t n = strftime_l(buffer.data(), buffer.size(), format.c_str(), &parts, names);
    if (n > 0)
      return std::string(buffer.data(), n);
  }
  return {};
}

} // namespace

long long DaysFromCivil(int year, int month, int day)
{
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long m = month;
  // For 1 January 1970, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the result 0.
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

double EncodeDateTime(const TDateTimeParts& parts)
{
  const double days = static_cast<double>(DaysFromCivil(parts.Year, parts.Month, parts.Day) + UnixEpochDay);
  const double time =
    ((parts.Hour * 60.0 + parts.Minute) * 60.0 + parts.Second + parts.Millisecond / 1000.0) / 86400.0;
  // The time moves away from zero on negative days: day -1 at 06:00 is -1.25, whereas adding would
  // give -0.75, which decodes as 30 December 18:00.
  return days < 0 ? days - time : days + time;
}

TDateTimeParts DecodeDateTime(double value)
{
  if (!std::isfinite(value) || std::fabs(value) >= MaxDays)
    value = 0;
  const double whole = std::trunc(value);
  long long days = static_cast<long long>(whole);
  long long ms = std::llround(std::fabs(value - whole) * static_cast<double>(MsPerDay));
  // Rounding can fill the whole day: 1.999999999999 becomes day 2 at 00:00, not hour 24.
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    ++days;
  }
  TDateTimeParts parts;
  CivilFromDays(days - UnixEpochDay, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(ms / 3600000);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return parts;
}

double DateTimeFromTm(const std::tm& local)
{
  TDateTimeParts parts;
  parts.Year = local.tm_year + 1900;
  parts.Month = local.tm_mon + 1;
  parts.Day = local.tm_mday;
  parts.Hour = local.tm_hour;
  parts.Minute = local.tm_min;
  parts.Second = local.tm_sec;
  return EncodeDateTime(parts);
}

// Milliseconds are dropped, not rounded, as std::tm has no field for them.
std::tm DateTimeToTm(double value)
{
  const TDateTimeParts parts = DecodeDateTime(value);
  std::tm result {};
  result.tm_year = parts.Year - 1900;
  result.tm_mon = parts.Month - 1;
  result.tm_mday = parts.Day;
  result.tm_hour = parts.Hour;
  result.tm_min = parts.Minute;
  result.tm_sec = parts.Second;
  // The weekday's second modulo serves days before 1970: -5 gives -1, then 6, a Saturday.
  const long long days = DaysFromCivil(parts.Year, parts.Month, parts.Day);
  // 1 January 1970 was a Thursday.
  result.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  result.tm_yday = static_cast<int>(days - DaysFromCivil(parts.Year, 1, 1));
  result.tm_isdst = -1;
  return result;
}

std::string DateTimeToText(double value)
{
  const TRegionalSettings& settings = RegionalSettings();
  const std::tm parts = DateTimeToTm(value);
  const locale_t names = NamesLocale(settings.TimeNamesLocale);
  std::string text = Format(settings.ShortDateFormat, parts, names);
  if (parts.tm_hour != 0 || parts.tm_min != 0 || parts.tm_sec != 0)
    text += ' ' + Format(settings.LongTimeFormat, parts, names);
  return text;
}
