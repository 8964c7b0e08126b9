#pragma once
// One video of stillcut-export's command line, run on its own or as one of a batch.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

struct TCommandLine;

// How a video of a batch reports progress and learns of a stop, in place of the bar and the
// signal catcher a single video has.
struct TVideoHooks
{
  // Frames of this video written so far, of Total; false stops it. Called on the video's thread.
  std::function<bool(int32_t Done, int32_t Total)> Progress;
  // The signal that stopped the batch, or 0.
  std::function<int()> Signal;
  // Written before each line of --list: the video's name and a tab when there are several.
  std::string ListPrefix;
  // --reprendre: the video is skipped when its files (and its manifest) are all there, and the
  // files of a video redone are replaced, being what an earlier run of the batch left.
  bool Resume = false;
  // Set when Resume found the video done.
  bool Skipped = false;
};

// Runs the command line on Line.Video: its summary, its list, its files or its sheet, messages on
// Err; with Hooks, as one video of a batch (Hooks->Skipped is then set when it was done
// already). The exit status as RunStillcutExport gives it for one video.
int ExportVideo(const TCommandLine& Line, std::ostream& Out, std::ostream& Err, bool ProgressBar, TVideoHooks* Hooks);
