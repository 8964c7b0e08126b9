#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The process locales that tests of texts run under: the C locale, and the French locale that
// Qt puts in force at start-up on a French desktop (LANG=fr_FR.UTF-8).
const std::vector<std::string>& TextTestLocales();

// Puts a process locale in force (setlocale, every category) for the object's lifetime; the
// previous one comes back after. A locale that is not installed fails the test that asked for it.
class TScopedProcessLocale
{
public:
  explicit TScopedProcessLocale(const std::string& name);
  ~TScopedProcessLocale();
  TScopedProcessLocale(const TScopedProcessLocale&) = delete;
  TScopedProcessLocale& operator=(const TScopedProcessLocale&) = delete;

private:
  std::string FPrevious;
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
