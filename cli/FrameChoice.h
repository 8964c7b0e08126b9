#pragma once
// The options of stillcut-export that choose frames by time or by rule, and list them instead of
// writing them: -f with times, --every, --scenes, --distinct, --list, --json.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture/StreamPicture.h"

#include "video/FrameMarking.h"

struct TChoiceOptions
{
  std::optional<TMarkRule> Rule; // --every, --scenes, --distinct
  bool List = false;             // --list: the chosen frames on standard output, nothing written
  bool Json = false;             // --json (with --info)
};

// Reads the option at Args[At] when it is one of these, moving At past its value: 1 when taken,
// 0 when it is none of them, -1 with the French reason in Error for a bad or missing value.
// --scenes and --distinct take the next argument as their sensitivity when it is a whole number
// and a video follows it (or it is given as --scenes=N).
int ReadChoiceOption(const std::vector<std::string>& Args, size_t& At, TChoiceOptions& Choice, std::string& Error);

// Whether the choice options fit the rest of the arguments: --json goes with --info, which
// chooses no frames; --list writes none, so it takes none of the options of the files written.
// False with the reason.
bool ChoiceOptionsAgree(const std::vector<std::string>& Args, bool Info, const TChoiceOptions& Choice,
                        std::string& Error);

// The form of a list of -f, whose items may be times as well as row numbers: an item or a bound
// with a colon (1:05, 0:12.5, 1:02:03.25, 0:10-0:20) or in seconds (272s, 272.5s, 10s-20s).
// Items are separated by commas or blanks ("4:32 5"); a comma right after a time's whole seconds
// and before a row (4:32,5), or after a row and before whole seconds (272,5s), could be a decimal
// comma and is refused. False with the French reason.
bool FrameListIsWellFormed(const std::string& Text, std::string& Error);

// The rows (from 0, ascending, each once) of such a list among Count frames: a time is the frame
// shown at that moment, StartOf giving each frame's start and Duration the video's length (both
// in microseconds). A time at the length, or a range's end at or past it, is the last frame.
// False with the French reason for a row outside the video or a time that starts past its end.
bool ResolveFrameList(const std::string& Text, int32_t Count, const std::function<int64_t(int32_t)>& StartOf,
                      int64_t Duration, std::vector<int32_t>& Rows, std::string& Error);

// The file's date and size as scripts read them, beside their texts.
struct TInfoFile
{
  std::string Date; // ISO 8601 with the local offset ("2004-03-05T14:07:09+01:00"); empty: none
  int64_t Size = -1; // bytes; -1: none
};

// The summary of --info as one JSON object: the seven texts of the status bar under their names,
// then the frame count, the rate as a fraction ("30000/1001") and the length in seconds, and,
// when Picture is given, how the pictures are shown: "affichage" ("853x480"), "rotation" (the
// clockwise degrees), "miroir", "couleurs" ("BT.2020 PQ 10 bits") and "entrelacement" (the
// last line of --info); when File is given, "date_iso8601" and "taille_octets" (null when none).
void WriteInfoJson(std::ostream& Out, const std::vector<std::string>& Texts, int64_t Frames, uint32_t Rate,
                   uint32_t Scale, int64_t DurationMicroseconds, const TStreamPicture* Picture = nullptr,
                   const TInfoFile* File = nullptr);

// One line of --list: the row as the list numbers it (from 1), a tab, its start as hh:mm:ss.mmm.
std::string ListLine(int32_t Row, int64_t StartMicroseconds);
