#pragma once
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// The locales that tests of texts run under: the French one that Qt puts in force at start-up
// on a French desktop (LANG=fr_FR.UTF-8), and the C locale.
const std::vector<std::string>& TextTestLocales();

// Runs the process under a locale for the object's lifetime, as a user's session would: the
// process locale (setlocale, every category) and the environment (LC_ALL) both name it. The
// previous ones come back after. A locale that is not installed fails the test that asked for it.
class TScopedProcessLocale
{
public:
  explicit TScopedProcessLocale(const std::string& name);
  ~TScopedProcessLocale();
  TScopedProcessLocale(const TScopedProcessLocale&) = delete;
  TScopedProcessLocale& operator=(const TScopedProcessLocale&) = delete;

private:
  std::string FPrevious;
  std::optional<std::string> FPreviousVariable;
};

// Runs body once under each of TextTestLocales(); a failure names the locale it ran under.
template <class Body>
void ForEachTextLocale(const Body& body)
{
  for (const std::string& name : TextTestLocales()) {
    SCOPED_TRACE("process locale " + name);
    const TScopedProcessLocale process(name);
    body();
  }
}
