#include "platform/locale/RegionalSettings.h"

#include <langinfo.h>

#include <cmath>
#include <ctime>

std::string DateTimeToText(double DateTime)
{
  // Whole seconds since 30 December 1899 00:00, split into a day and a time of day.
  const double seconds = std::round(DateTime * 86400.0);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
    return {};
  const auto total = static_cast<long long>(seconds);
  long long days = total / 86400;
  long long rest = total % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::tm tm{};
  tm.tm_year = 1899 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 30 + static_cast<int>(days);
  tm.tm_hour = static_cast<int>(rest / 3600);
  tm.tm_min = static_cast<int>(rest / 60 % 60);
  tm.tm_sec = static_cast<int>(rest % 60);
  tm.tm_isdst = -1;
  // timegm normalises the day count into a calendar date without touching the time zone.
  const time_t t = timegm(&tm);
  std::tm date{};
  gmtime_r(&t, &date);

  char text[128];
  std::string pattern = nl_langinfo(D_FMT);
  if (rest != 0)
    pattern += std::string(" ") + nl_langinfo(T_FMT);
  const size_t n = std::strftime(text, sizeof text, pattern.c_str(), &date);
  return std::string(text, n);
}
