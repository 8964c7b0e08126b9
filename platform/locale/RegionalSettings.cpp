#include "platform/locale/RegionalSettings.h"

#include <langinfo.h>
#include <locale.h>

namespace {

const TRegionalSettings* Override = nullptr;

std::string Text(const char* value, const char* fallback)
{
  return value ? std::string(value) : std::string(fallback);
}

} // namespace

TRegionalSettings ReadRegionalSettings()
{
  TRegionalSettings settings;
  // A locale object of its own leaves the process's locale alone: Qt sets it at start-up, and a
  // switch of LC_NUMERIC under running code would change how it parses numbers.
  locale_t user = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!user)
    return settings;
  // Texts are moved in whole, not assigned from literals: GCC 12 takes the short literal copy for
  // an overlapping one (-Wrestrict).
  const std::string radix = Text(nl_langinfo_l(RADIXCHAR, user), "");
  settings.DecimalSeparator = radix.empty() ? std::string(".") : radix;
  settings.ThousandSeparator = Text(nl_langinfo_l(THOUSEP, user), "");
  settings.ShortDateFormat = Text(nl_langinfo_l(D_FMT, user), "%m/%d/%y");
  settings.LongTimeFormat = Text(nl_langinfo_l(T_FMT, user), "%H:%M:%S");
  settings.TimeNamesLocale = Text(nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), user), "C");
  freelocale(user);
  return settings;
}

const TRegionalSettings& RegionalSettings()
{
  if (Override)
    return *Override;
  static const TRegionalSettings environment = ReadRegionalSettings();
  return environment;
}

TRegionalSettings FrenchRegionalSettings()
{
  return TRegionalSettings{",", "\u202f", "%d/%m/%Y", "%H:%M:%S", "fr_FR.UTF-8"};
}

TScopedRegionalSettings::TScopedRegionalSettings(const TRegionalSettings& settings)
  : FSettings(settings), FPrevious(Override)
{
  Override = &FSettings;
}

TScopedRegionalSettings::~TScopedRegionalSettings()
{
  Override = FPrevious;
}
