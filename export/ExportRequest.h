#pragma once
// What an export writes: the rows of one video, where, as what kind of file and under which
// names. The window, the command line and the export itself share it.

#include <cstdint>
#include <string>
#include <vector>

#include "export/NamePattern.h"
#include "export/PictureFile.h"
#include "engine/picture/PictureOptions.h"
#include "video/VideoStream.h"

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
