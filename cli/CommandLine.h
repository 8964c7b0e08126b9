#pragma once
// stillcut-export: the frames of a video as picture files, or its summary, from a script.

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/FrameChoice.h"
#include "cli/ShotOptions.h"
#include "export/SaveBitmapAs.h"
#include "export/ScaleToFit.h"
#include "engine/picture/PictureOptions.h"

// What the arguments ask for.
struct TCommandLine
{
  bool Help = false;
  bool Info = false;
  bool Replace = false;       // -y
  std::string List = "all";   // -f
  TPictureKind Kind = TPictureKind::Jpeg; // -t
  std::string Folder = ".";   // -o
  std::string NamePattern;    // --nom; empty for the default
  int Quality = 0;            // -q; 0: the default of the type (100 for JPEG)
  bool Lossless = false;      // --sans-perte
  TMaxSize MaxSize;           // --taille
  bool Metadata = true;       // not --sans-meta
  std::string Manifest;       // --manifeste
  TPictureOptions Options;    // --pixels, --deinterlace (DeepColour follows -t png16)
  TChoiceOptions Choice;      // --every, --scenes, --distinct, --list, --json
  TShotOptions Shots;         // --plan-min, --nette
  int VideoTrack = 0;         // --piste N, from 0
  bool Subtitles = false;     // --sous-titres [N|FICHIER]
  int SubtitleTrack = 0;      // the Nth subtitle track, from 0
  std::string SubtitleFile;   // an external subtitle file, in place of the video's tracks
  TBatchOptions Batch;        // --jobs, --reprendre, --planche
  std::string Video;          // the first of Videos; the one a single video's run reads
  std::vector<std::string> Videos; // every VIDEO as given (folders and "-" not yet expanded)
};

// The usage text that -h prints, in French.
extern const char* const StillcutExportUsage;

// Reads the arguments that follow the program's name. False, with the French reason in Error,
// for an unknown option, a missing or bad value, a list that is not one, or no video.
bool ParseCommandLine(const std::vector<std::string>& Args, TCommandLine& Line, std::string& Error);

// Runs the program on the arguments: the summary or the usage on Out, messages on Err, a progress
// bar on Err when ProgressBar is set. Returns the exit status: 0 when everything asked for was
// done, 1 when the video cannot be read or a file cannot be written, 2 for a usage error (then
// nothing is written), 128 + the signal's number when SIGINT or SIGTERM stopped the export (the
// files being encoded are finished first, and the message says which rows have their file; the
// program then dies of that signal, see DieOfSignal). Several videos (see RunBatch) end with a
// summary line on Err, and 1 when one of them failed.
int RunStillcutExport(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err, bool ProgressBar);
