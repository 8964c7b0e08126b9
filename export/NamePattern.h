#pragma once
// The names an export gives its files, from a pattern the user writes: "{nom}-{image:06}".

#include <cstdint>
#include <string>
#include <vector>

// The pattern "Exporter" and stillcut-export use when none is given.
extern const char* const DefaultNamePattern;

// What one file's name is made of.
struct TNameFields
{
  std::string Video;     // the video's file name (its folder and extension are left out)
  int32_t Row = 0;       // the row (from 0); {image} is Row + 1, as the list numbers it
  int64_t Time = -1;     // when the frame starts, in microseconds; -1 when unknown
  int32_t Count = 0;     // the file's place in this export (from 0); {n} is Count + 1
};

// A pattern read once and applied to every file of an export.
//   {nom}      the video's name part without its extension
//   {image}    the row as the list numbers it; {image:06} on at least 6 digits (zeros ahead)
//   {temps}    the frame's start as hh-mm-ss.mmm (no colon, safe in any file system)
//   {n}        the file's number in this export, from 1; {n:04} as for {image}
//   {{ and }}  a brace
class TNamePattern
{
public:
  // Reads Text. False, with the French reason in Error, for an unknown field, an unclosed or
  // lone brace, a bad width, an empty pattern, or a '/' (a name, never a folder).
  bool Parse(const std::string& Text, std::string& Error);
  // The name part of the file (without extension) the fields give.
  std::string Apply(const TNameFields& Fields) const;
  // Whether the pattern reads the frame's time (which then has to be learned for each row).
  bool UsesTime() const;

private:
  enum class TPart { Text, Name, Row, Time, Count };
  struct TItem
  {
    TPart Part = TPart::Text;
    std::string Text; // for Text
    int Width = 0;    // least digits for Row and Count
  };
  std::vector<TItem> FItems;
};

// A frame's start time, as {temps} writes it: FrameTimeText with dashes for colons,
// "01-02-05.500" (hours on two digits at least); "xx-xx-xx.xxx" when unknown.
std::string FileNameTime(int64_t Microseconds);

// The name part of each file, in order; false with the French reason in Error when two files
// would have the same name, or a name is not one a folder can hold (too long, "." or "..").
bool CheckFileNames(const std::vector<std::string>& Names, std::string& Error);
