#pragma once
// The user's regional settings for numbers and dates, read once from the locale of the
// environment (LC_NUMERIC, LC_TIME), with a seam that tests use to put settings of their own.

#include <string>

struct TRegionalSettings
{
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator;
  // strftime formats: the locale's D_FMT and T_FMT.
  std::string ShortDateFormat = "%m/%d/%y";
  std::string LongTimeFormat = "%H:%M:%S";
  // The locale whose names the formats write (months, weekdays, "AM" and "PM"); the C locale's
  // when it is not installed.
  std::string TimeNamesLocale = "C";
};

// The settings in force: a test's override if one is set, else the environment's, read on first use.
const TRegionalSettings& RegionalSettings();

// The settings of the environment's locale, read now; the C locale's when it cannot be loaded.
// The process's own locale is neither read nor changed.
TRegionalSettings ReadRegionalSettings();

// French settings: "," and a narrow no-break space, "%d/%m/%Y" and "%H:%M:%S", French names.
TRegionalSettings FrenchRegionalSettings();

// Puts settings of its own in force for its lifetime; the previous ones come back after.
class TScopedRegionalSettings
{
public:
  explicit TScopedRegionalSettings(const TRegionalSettings& settings);
  ~TScopedRegionalSettings();
  TScopedRegionalSettings(const TScopedRegionalSettings&) = delete;
  TScopedRegionalSettings& operator=(const TScopedRegionalSettings&) = delete;

private:
  TRegionalSettings FSettings;
  const TRegionalSettings* FPrevious;
};
