#pragma once
// The options of stillcut-export for many videos in one command and for contact sheets:
// --jobs, --reprendre, --planche.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

struct TCommandLine;

struct TBatchOptions
{
  int Jobs = 1;          // --jobs: videos handled side by side
  bool Resume = false;   // --reprendre: videos whose files are all there are skipped
  int SheetColumns = 0;  // --planche CxR; 0: no sheet
  int SheetRows = 0;
};

// Reads the option at Args[At] when it is one of these, moving At past its value: 1 when taken,
// 0 when it is none of them, -1 with the French reason in Error for a bad or missing value.
int ReadBatchOption(const std::vector<std::string>& Args, size_t& At, TBatchOptions& Batch, std::string& Error);

// Whether these options fit the rest of the line: --reprendre writes, so it takes neither --info
// nor --list; a sheet is no summary (--info), lists no files (--manifeste), is 8 bits a channel
// (-t png16) and takes --taille as the width of a tile only. False with the French reason.
bool BatchOptionsAgree(const TCommandLine& Line, std::string& Error);

// The extensions (lower case, with their dot) of the files a folder given as a video takes.
const std::vector<std::string>& VideoExtensions();

// The videos the arguments name: a folder (not itself named as a video) stands for the videos
// directly in it (files with one of VideoExtensions, in any case, not hidden, in the order of
// their names' bytes), "-" for the names read from In, one a line (empty lines skipped); any
// other name as it is. False with the French reason for a folder that cannot be read.
bool ExpandVideos(const std::vector<std::string>& Names, std::istream& In, std::vector<std::string>& Videos,
                  std::string& Error);

// Whether the arguments ask for the batch's way (a summary line, one video's failure not stopping
// the others): more than one name, a folder, or "-".
bool IsBatch(const std::vector<std::string>& Names);
