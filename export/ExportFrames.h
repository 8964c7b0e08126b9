#pragma once
// Writing the frames of many rows of a video as picture files, one file a row, without a window:
// the "Exporter" command and the command-line exporter both run it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/ExportRequest.h"
#include "export/SaveBitmapAs.h"
#include "engine/picture/PictureOptions.h"
#include "video/VideoStream.h"

// Makes Folder and the folders above it that are missing, naming them by their bytes as given
// (a name need not be valid UTF-8). 0, or the errno of the step that failed.
int MakeFolderPath(const std::string& Folder);

// "Impossible de lire l'image 42 de « /v/clip.avi »": the frame of row Row (from 0) could not be read.
std::string UnreadableRowText(const std::string& VideoFileName, int32_t Row);

// The options the request's frames are made with: its Options, with DeepColour for Png16 only.
TPictureOptions PictureOptionsFor(const TExportRequest& Request);

struct TExportResult
{
  int32_t Written = 0;    // files written
  bool Cancelled = false; // the progress callback asked to stop
  std::string Failure;    // the sentence to show when the export stopped on an error (or, after a
                          // stop, its manifest could not be written), else empty
  int32_t LastRow = -1;   // the last row in the request's order whose file was written; -1 for none
  // The rows before LastRow in the request's order whose file was not written: the files are
  // written by several threads, so a stop can leave holes below the last one (a failure leaves
  // none: see ExportFrames).
  std::vector<int32_t> MissingRows;
};

// Called on the exporting thread as work goes on, with the files written and the total; returning
// false stops the export (the files written stay).
using TExportProgress = std::function<bool(int32_t Done, int32_t Total)>;

// Writes the frame of every row of the request, each through WritePictureFile (a temporary name,
// then a rename; an existing file is replaced as Request.Replace says), then the manifest of the
// files written, also after a stop or a failure. Names the pattern refuses stop it before
// anything is written. The folder is made when missing, and the temporaries that an earlier run
// left in it, or in the manifest's folder, are removed (RemoveStaleTemporaries). The video is
// opened on its own and decoded in row order on the calling thread while other threads encode
// and write, with a bounded number of frames in flight. The first failure in the request's order
// stops the export: its sentence names that file (or the folder, the video, the frame that could
// not be read) and the reason; the files before it stay, and those after it that other threads
// wrote meanwhile are removed, so that the files left are exactly those before the failure. A
// stop asked by the progress callback takes no new frame and drops the frames no encoder has
// begun; the files being encoded are finished, each written whole or not at all, before it
// returns.
// StopAsked, when given, is asked on the exporting thread while a frame decodes (between the
// chunks it reads): true gives that frame up and stops the export as Progress returning false
// does, so that a stop does not wait for a far frame's decode.
TExportResult ExportFrames(const TExportRequest& Request, const TExportProgress& Progress = {},
                           const std::function<bool()>& StopAsked = {});
