/*
 * Swaps the unit that ends FormatSize's text for small counts.
 */
#include "about/SizeText.h"

#include <string_view>

#include "fileinfo/FileManager.h"

std::string AboutSizeText(double Size)
{
  std::string text = FormatSize(Size);
  if (Size < 1000) {
    const std::string_view unit = SizeUnits[0];
    // The length test keeps the subtraction from wrapping on a shorter text.
    if (text.size() >= unit.size() && std::string_view(text).substr(text.size() - unit.size()) == unit)
      text.resize(text.size() - unit.size());
    text += "    o";
  }
  return text;
}
