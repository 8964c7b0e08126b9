#pragma once
// A look at the sample tables of an MP4 or MOV file before libavformat opens it. libavformat
// builds an entry for every sample a table claims, and for every sample each edit shows, while
// it opens: a file of a few kilobytes can claim millions of samples and take gigabytes. The
// tables are read from the file's boxes alone (moov/trak: the edit list, mdhd, and
// mdia/minf/stbl: stsz or stz2, stts, stss, stsc, stco or co64) with sizes checked and every
// read kept inside the file; nothing is built from them.
//
// Also the composition offsets (ctts) of a track, which libavformat's index of the samples
// leaves out: the index holds decoding times, the offsets make them presentation times.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class SampleTableVerdict
{
  Fits,        // what the tables claim fits the file and the budget (or the file has no moov box)
  Overclaims,  // a table claims more samples or entries than the file can hold: damage
  OverBudget,  // the index the tables call for would take more memory than the budget
  Stopped,     // the open's progress reporter asked to stop
};

// Judges the tables of the file at path (fileSize bytes) against the file's size and a budget in
// bytes for the index built from them. Reports progress through ReportOpenProgress.
SampleTableVerdict CheckMp4SampleTables(const std::string& path, int64_t fileSize, int64_t budget);

// The composition offsets of one track (its "ctts" box): what a sample's presentation time adds
// to its decoding time, the same for a sample wherever an edit list places it.
struct Mp4CompositionOffsets
{
  bool present = false; // the track has a composition table; without one every offset is 0
  // (where the sample's data starts in the file, its offset), ascending by place.
  std::vector<std::pair<int64_t, int32_t>> byPosition;
};

// Reads the composition offsets of the track whose ID (tkhd) is trackId from the file at path
// (fileSize bytes); false when the track or its tables cannot be read, or they do not agree.
bool ReadMp4CompositionOffsets(const std::string& path, int64_t fileSize, uint32_t trackId,
                               Mp4CompositionOffsets& out);
