#pragma once
// The names of an export's files: its extension, the fixed name of a row, and the names the
// request's pattern gives.

#include <cstdint>
#include <string>
#include <vector>

#include "export/ExportRequest.h"

// The extension an export of Kind writes: ".jpg", ".bmp", ".png" (Png and Png16), ".webp", ".avif"
// or ".jxl"; empty for None.
std::string PictureKindExtension(TPictureKind Kind);

// The name part of the file holding row Row (from 0): the video's name part without its
// extension, "-", the row's number as the list shows it (Row + 1) on at least six digits, and the
// kind's extension. ("/v/clip.avi", 41, Png) gives "clip-000042.png".
std::string ExportFileName(const std::string& VideoFileName, int32_t Row, TPictureKind Kind);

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
