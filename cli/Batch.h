#pragma once
// stillcut-export over many videos: each one's files named after it, one's failure not stopping
// the others, N side by side, a batch stopped half-way finished by a second run.

#include <iosfwd>
#include <string>
#include <vector>

struct TCommandLine;

// Runs Line on each video its names give (ExpandVideos, "-" from standard input), Line.Batch.Jobs
// at a time, each one's stream within the memory budget's share; one progress bar over all of
// them on Err when ProgressBar is set. Names that two videos would share are refused before
// anything is written (2). A video that fails says why on Err and the others go on; a line
// counting them ends the run ("12 vidéos, 11 traitées, 1 en échec"). Returns 0, 1 when a video
// failed, 2 for a usage error, 128 + the signal when SIGINT or SIGTERM stopped it (the videos
// under way finish their files being written, and no other starts).
int RunBatch(const TCommandLine& Line, std::ostream& Out, std::ostream& Err, bool ProgressBar);
