#pragma once
// Writing the frames of many rows of a video as picture files, one file a row, without a window:
// the "Exporter" command and the command-line exporter both run it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/NamePattern.h"
#include "export/PictureFile.h"
#include "export/SaveBitmapAs.h"
#include "engine/picture/PictureOptions.h"
#include "video/VideoStream.h"

// Makes Folder and the folders above it that are missing, naming them by their bytes as given
// (a name need not be valid UTF-8). 0, or the errno of the step that failed.
int MakeFolderPath(const std::string& Folder);

// The extension an export of Kind writes: ".jpg", ".bmp", ".png" (Png and Png16), ".webp", ".avif"
// or ".jxl"; empty for None.
std::string PictureKindExtension(TPictureKind Kind);

// The name part of the file holding row Row (from 0): the video's name part without its
// extension, "-", the row's number as the list shows it (Row + 1) on at least six digits, and the
// kind's extension. ("/v/clip.avi", 41, Png) gives "clip-000042.png".
std::string ExportFileName(const std::string& VideoFileName, int32_t Row, TPictureKind Kind);

struct TExportRequest
{
  std::string VideoFileName;
  std::vector<int32_t> Rows; // rows (from 0) to write, in the order given
  std::string Folder;        // where the files go; made when missing
  TPictureKind Kind = TPictureKind::Jpeg;
  // How the frames become pictures (the stored pixels, deinterlaced); DeepColour is not read
  // here but follows Kind: set for Png16, clear for the others.
  TPictureOptions Options;
  // An open stream of the video, when the caller has one: the export reads its frames from it
  // and never opens or indexes the file again. nullptr: the export opens VideoFileName itself.
  TVideoStream Stream = nullptr;
  // Another thread decodes from Stream meanwhile (the window): the export then reads through a
  // decoder and a reader of the file of its own, over the stream's index.
  bool StreamShared = false;
  // How the files are named (see TNamePattern), their extension added.
  std::string NamePattern = DefaultNamePattern;
  // JPEG quality and largest size of the files; Metadata is not read (see Provenance).
  TWriteOptions FileOptions;
  // Each file but BMP carries its video's name, its row and its time, and an EXIF with the
  // video's capture time (plus the frame's), place and camera (see ExifBlock.h).
  bool Provenance = false;
  // A CSV file listing every file written (see Manifest.h); empty for none.
  std::string Manifest;
  // Existing files, the manifest included, are replaced. False: no file is ever put over one
  // that exists, also one that appears while the export runs; meeting one stops the export.
  bool Replace = true;
  // A shot export: the last row of each row's shot, one for each of Rows, written in the
  // manifest's column fin_plan; empty for any other export.
  std::vector<int32_t> ShotEnds;
};

// "Impossible de lire l'image 42 de « /v/clip.avi »": the frame of row Row (from 0) could not be read.
std::string UnreadableRowText(const std::string& VideoFileName, int32_t Row);

// The options the request's frames are made with: its Options, with DeepColour for Png16 only.
TPictureOptions PictureOptionsFor(const TExportRequest& Request);

// The full names of the files the request writes, in its order, named by its pattern (times
// from Stream, which may be nullptr when the pattern reads none). False, with the French reason
// in Error, when the pattern is none or gives two files one name or a name no folder takes.
bool ExportFilePaths(const TExportRequest& Request, TVideoStream Stream, std::vector<std::string>& Paths,
                     std::string& Error);

// The full name of the file that the request writes for Row (times from Request.Stream); empty
// when the pattern is none.
std::string ExportFilePath(const TExportRequest& Request, int32_t Row);

// The files of the request that exist already, in the request's order, its manifest last.
std::vector<std::string> ExistingExportFiles(const TExportRequest& Request);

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
