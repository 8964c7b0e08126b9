// The size text: powers of ten choose the unit and the decimals, powers of 1024 divide, exact
// halves round away from zero, the decimal separator is the user's. Every text is checked under
// the C process locale and under the French one that Qt puts in force on a French desktop.
#include <gtest/gtest.h>

#include <limits>

#include "fileinfo/FileManager.h"
#include "platform/locale/RegionalSettings.h"
#include "support/ProcessLocale.h"

namespace {

struct SizeCase
{
  double bytes;
  const char* text; // with a comma
};

const SizeCase SizeTable[] = {
  {1000, "0,98 Ko"},
  {1024, "1,00 Ko"},
  {1152, "1,13 Ko"},
  {12345, "12,06 Ko"},
  {100000, "97,7 Ko"},
  {100608, "98,3 Ko"},
  {999999, "976,6 Ko"},
  {1000000, "0,95 Mo"},
  {1048576, "1,00 Mo"},
  {1536000, "1,46 Mo"},
  {123456789, "117,7 Mo"},
  {734003200, "700,0 Mo"},
  {1000000000, "0,93 Go"},
  {2147483647, "2,00 Go"},
  {2684354560.0, "2,50 Go"},
  {4294967296.0 + 10, "4,00 Go"},
};

TRegionalSettings WithDecimalSeparator(const char* separator)
{
  TRegionalSettings settings = FrenchRegionalSettings();
  settings.DecimalSeparator = separator;
  return settings;
}

TEST(FormatSize, EveryRowOfTheTableWithACommaAndWithAFullStop)
{
  ForEachTextLocale([] {
    for (const char* separator : {",", "."}) {
      const TScopedRegionalSettings settings(WithDecimalSeparator(separator));
      for (const SizeCase& row : SizeTable) {
        std::string expected = row.text;
        expected.replace(expected.find(','), 1, separator);
        EXPECT_EQ(FormatSize(row.bytes), expected) << row.bytes << " with " << separator;
      }
    }
  });
}

TEST(FormatSize, ExactHalvesRoundAwayFromZeroAndTheRestToTheNearest)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    // The double nearest 1029.12 lies just below 1,005 Ko: the exact quotient decides, not one
    // rounded to a few digits first.
    EXPECT_EQ(FormatSize(1029.12), "1,00 Ko");
    EXPECT_EQ(FormatSize(1029.1201), "1,01 Ko");
    // 1.125 Mo exactly; a digit carried into the whole part.
    EXPECT_EQ(FormatSize(1179648), "1,13 Mo");
    EXPECT_EQ(FormatSize(10235), "10,00 Ko");
    EXPECT_EQ(FormatSize(1048575), "1,00 Mo");
    // Every digit count from 4 to 13 and its unit and decimals.
    EXPECT_EQ(FormatSize(9999999999.0), "9,31 Go");
    EXPECT_EQ(FormatSize(99999999999.0), "93,13 Go");
    EXPECT_EQ(FormatSize(999999999999.0), "931,3 Go");
    EXPECT_EQ(FormatSize(1e12), "0,91 To");
    EXPECT_EQ(FormatSize(9999999999999.0), "9,09 To");
  });
}

TEST(FormatSize, CountsBelow1000ShowTheWholeCountInOctets)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(FormatSize(0), "0 o");
    EXPECT_EQ(FormatSize(512), "512 o");
    EXPECT_EQ(FormatSize(999), "999 o");
    EXPECT_EQ(FormatSize(-1), "-1 o");
    EXPECT_EQ(FormatSize(-2147483648.0), "-2\u202f147\u202f483\u202f648 o");
  });
}

TEST(FormatSize, From10To13UpTheWholeCountOfTeraOctets)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(FormatSize(1e13), "9 To");
    EXPECT_EQ(FormatSize(1e16), "9\u202f095 To");
  });
}

TEST(FormatSize, TheByteUnitCanBeAnotherText)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(FormatSize(512, "    o"), "512    o");
    EXPECT_EQ(FormatSize(-1, "    o"), "-1    o");
    EXPECT_EQ(FormatSize(1152, "    o"), "1,13 Ko");
  });
}

TEST(FormatSize, ValuesThatAreNotNumbersGiveTheUnitAloneAndDoNotCrash)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(FormatSize(std::numeric_limits<double>::quiet_NaN()), " o");
    EXPECT_EQ(FormatSize(-std::numeric_limits<double>::infinity()), " o");
    EXPECT_EQ(FormatSize(std::numeric_limits<double>::infinity()), " To");
  });
}

TEST(FormatFixed, GroupsTheWholePartAndKeepsTrailingZeros)
{
  ForEachTextLocale([] {
    TRegionalSettings english;
    english.DecimalSeparator = ".";
    english.ThousandSeparator = ",";
    const TScopedRegionalSettings settings(english);
    EXPECT_EQ(FormatFixed(1234567.5, 2), "1,234,567.50");
    EXPECT_EQ(FormatFixed(999.995, 2), "1,000.00"); // 999.995 is stored just above the half
    EXPECT_EQ(FormatFixed(0.125, 2), "0.13");
    EXPECT_EQ(FormatFixed(-0.125, 2), "-0.13");
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
    EXPECT_EQ(FormatFixed(2.5, 0), "3");
  });
}

} // namespace
