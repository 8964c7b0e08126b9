/*
 * Switches both setlocale's state and LC_ALL on construction and puts the saved pair back on
 * destruction, so overlapping objects must end in reverse order of creation.
 */
#include "support/ProcessLocale.h"

#include <clocale>
#include <cstdlib>

const std::vector<std::string>& TextTestLocales()
{
  static const std::vector<std::string> names = {"fr_FR.UTF-8", "C"};
  return names;
}

TScopedProcessLocale::TScopedProcessLocale(const std::string& name)
{
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once: a later setlocale call may overwrite the string behind the pointer.
  FPrevious = previous ? previous : "C";
  if (const char* variable = std::getenv("LC_ALL"))
    FPreviousVariable = variable;
  if (!std::setlocale(LC_ALL, name.c_str()))
    ADD_FAILURE() << "the locale " << name << " is not installed (scripts/test.sh generates it)";
  setenv("LC_ALL", name.c_str(), 1);
}

TScopedProcessLocale::~TScopedProcessLocale()
{
  if (FPreviousVariable)
    setenv("LC_ALL", FPreviousVariable->c_str(), 1);
  else
    unsetenv("LC_ALL");
  std::setlocale(LC_ALL, FPrevious.c_str());
}
