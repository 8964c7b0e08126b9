#pragma once
// The list of the files an export wrote, as a CSV file that a spreadsheet or a script reads.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TManifestLine
{
  std::string FileName;  // the file's name part (the files of an export share one folder)
  int32_t Row = 0;       // from 0; written as the list numbers it
  int64_t Time = -1;     // when the frame starts, in microseconds; -1 when unknown (empty fields)
  int Key = -1;          // 1 for a key frame, 0 for another, -1 when unknown (an empty field)
  int Width = 0;
  int Height = 0;
  std::array<uint8_t, 32> Sha256 {};
  int32_t ShotLast = -1; // a shot export: the last row of the frame's shot, from 0
};

// The header of the manifest, its columns in order.
extern const char* const ManifestHeader;

// One field as RFC 4180 writes it: in double quotes, its quotes doubled, when it holds a comma, a
// quote, a line break or a space at either end; as it is otherwise.
std::string CsvField(const std::string& Text);

// A text taken as text by a spreadsheet, never run as a formula: one that starts with "=", "+",
// "-" or "@" gets an apostrophe in front ("'=HYPERLINK(...)"), which spreadsheets read as "this
// cell is text"; any other is as it is.
std::string SpreadsheetText(const std::string& Text);

// A time in seconds with six decimals, from microseconds, exactly: 1400000 gives "1.400000".
std::string SecondsText(int64_t Microseconds);

// The whole manifest: the header, then a line a file, each ended by CR LF; UTF-8 throughout (a
// name that is not UTF-8 has its bad bytes written as U+FFFD). The file's name is written as
// SpreadsheetText gives it; the numbers, the time and the hash as they are. Shots adds the last
// column, fin_plan: the last row of each frame's shot as the list numbers it.
std::string ManifestText(const std::vector<TManifestLine>& Lines, bool Shots = false);
