#pragma once
// The texts of the About window's value lines, read from a file's version information.

#include <array>
#include <string>

// The keys read, in order; a key's position decides which line its value goes to.
extern const std::array<const char*, 10> VersionKeys;

// The value lines by index: organisation (Label1), product name (Label2), description (Label3),
// version (Label4), copyright (Label5), comments (Label6), web link (URLLink1), original file
// name (Label8), trademarks (Label9).
constexpr int VersionLineCount = 9;
using TVersionLineTexts = std::array<std::string, VersionLineCount>;

// The line a key's value goes to.
int VersionLineOfKey(int keyPosition);

enum class TVersionRead
{
  NoVersionInfo, // the file has none: show the window with the lines empty
  Stop,          // the block is unusable or has no translation table: show nothing
  Read,          // the lines hold what the file gives
};

struct TVersionLines
{
  TVersionRead Result = TVersionRead::NoVersionInfo;
  TVersionLineTexts Lines;
};

// Reads the file's version information, through the translation table's first language and code
// page, into line texts that start empty. A value longer than 256 characters is cut after the
// 256th; the version line is "Version " + ProductVersion, then " (Build " + FileVersion + ")".
TVersionLines ReadVersionLines(const std::string& FileName);
