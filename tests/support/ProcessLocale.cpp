#include "support/ProcessLocale.h"

#include <clocale>
#include <gtest/gtest.h>

const std::vector<std::string>& TextTestLocales()
{
  static const std::vector<std::string> names = {"C", "fr_FR.UTF-8"};
  return names;
}

TScopedProcessLocale::TScopedProcessLocale(const std::string& name)
{
  const char* previous = std::setlocale(LC_ALL, nullptr);
  FPrevious = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, name.c_str()))
    ADD_FAILURE() << "the locale " << name << " is not installed (scripts/test.sh generates it)";
}

TScopedProcessLocale::~TScopedProcessLocale()
{
  std::setlocale(LC_ALL, FPrevious.c_str());
}
