#pragma once
// A look at the sample tables of an MP4 or MOV file before libavformat opens it. libavformat
// builds an entry for every sample a table claims, and for every sample each edit shows, while
// it opens: a file of a few kilobytes can claim millions of samples and take gigabytes. The
// tables are read from the file's boxes alone (moov/trak: the edit list, mdhd, and
// mdia/minf/stbl: stsz or stz2, stts, stss, stsc, stco or co64) with sizes checked and every
// read kept inside the file; nothing is built from them.

#include <cstdint>
#include <string>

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
