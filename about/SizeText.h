#pragma once
#include <string>

// The size text of the About window's date line: FormatSize's text, with the byte unit "    o"
// (four blanks) in place of " o" for counts below 1000.
std::string AboutSizeText(double Size);
