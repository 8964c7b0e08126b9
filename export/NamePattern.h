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
  // The name of the folder that holds the video, for {dossier}; empty: found from Video
  // (VideoFolderName).
  std::string Folder;
  int32_t Row = 0;       // the row (from 0); {image} is Row + 1, as the list numbers it
  int64_t Time = -1;     // when the frame starts, in microseconds; -1 when unknown
  int32_t Count = 0;     // the file's place in this export (from 0); {n} is Count + 1
};

// A pattern read once and applied to every file of an export.
//   {nom}      the video's name part without its extension
//   {image}    the row as the list numbers it; {image:06} on at least 6 digits (zeros ahead)
//   {temps}    the frame's start as hh-mm-ss.mmm (no colon, safe in any file system)
//   {n}        the file's number in this export, from 1; {n:04} as for {image}
//   {dossier}  the name of the video's folder (for videos of one name in different folders)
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
  // The name of a file made for the whole video rather than a frame (a contact sheet): the
  // pattern's text up to its first field of a frame ({image}, {temps}, {n}), Word, and its text
  // after the last one; Word after a "-" at the end when it has none. "{nom}-{image:06}" and
  // "planche" give "clip-planche".
  std::string ApplyForVideo(const TNameFields& Fields, const std::string& Word) const;
  // What the pattern reads of the video ({nom} and {dossier}, in order, kept apart): two videos
  // with the same key get the same names for the same frames.
  std::string VideoKey(const TNameFields& Fields) const;

private:
  enum class TPart { Text, Name, Row, Time, Count, Folder };
  struct TItem
  {
    TPart Part = TPart::Text;
    std::string Text; // for Text
    int Width = 0;    // least digits for Row and Count
  };
  std::vector<TItem> FItems;
};

// The name of the folder that holds Video ("rushes" for "/data/rushes/clip.mp4"), the current
// folder's for a name without one; empty for the root or a folder that cannot be named.
std::string VideoFolderName(const std::string& Video);

// A frame's start time, as {temps} writes it: FrameTimeText with dashes for colons,
// "01-02-05.500" (hours on two digits at least); "xx-xx-xx.xxx" when unknown.
std::string FileNameTime(int64_t Microseconds);

// The name part of each file, in order; false with the French reason in Error when two files
// would have the same name, or a name is not one a folder can hold (too long, "." or "..").
bool CheckFileNames(const std::vector<std::string>& Names, std::string& Error);
