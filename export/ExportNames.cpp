/*
 * Turns an export request into file paths: the name pattern is parsed, filled in with a row's
 * fields, given the kind's extension and joined to the folder. The full list comes out only when
 * CheckFileNames accepts its names; the path for a single row skips that check. The search for
 * existing files builds on the full list.
 */
#include "export/ExportNames.h"

#include "platform/paths/Paths.h"
#include "video/FrameTime.h"

std::string PictureKindExtension(TPictureKind Kind)
{
  switch (Kind) {
  case TPictureKind::Jpeg: return ".jpg";
  case TPictureKind::Bmp: return ".bmp";
  case TPictureKind::Png:
  case TPictureKind::Png16: return ".png";
  case TPictureKind::Webp: return ".webp";
  case TPictureKind::Avif: return ".avif";
  case TPictureKind::Jxl: return ".jxl";
  case TPictureKind::None: break;
  }
  return {};
}

std::string ExportFileName(const std::string& VideoFileName, int32_t Row, TPictureKind Kind)
{
  // Widened before the addition, so the largest row cannot overflow. Row 41 gives "000042"; a
  // number of seven digits stays whole, and the size test keeps the unsigned subtraction from
  // wrapping.
  std::string number = std::to_string(int64_t {Row} + 1);
  if (number.size() < 6)
    number.insert(0, 6 - number.size(), '0');
  return RemoveFileExt(ExtractFileName(VideoFileName)) + "-" + number + PictureKindExtension(Kind);
}

bool ExportFilePaths(const TExportRequest& Request, TVideoStream Stream, std::vector<std::string>& Paths,
                     std::string& Error)
{
  Paths.clear();
  TNamePattern pattern;
  if (!pattern.Parse(Request.NamePattern, Error))
    return false;
  const bool timed = pattern.UsesTime();
  const std::string extension = PictureKindExtension(Request.Kind);
  std::vector<std::string> names;
  names.reserve(Request.Rows.size());
  TNameFields fields;
  fields.Video = Request.VideoFileName;
  fields.Folder = VideoFolderName(Request.VideoFileName);
  for (size_t seq = 0; seq < Request.Rows.size(); ++seq) {
    fields.Row = Request.Rows[seq];
    fields.Count = static_cast<int32_t>(seq);
    // Stream is read only for a pattern that uses times, so ExportFrames can pass null for the
    // others before it opens the video.
    fields.Time = timed ? GetVideoFrameTime(Stream, fields.Row) : -1;
    names.push_back(pattern.Apply(fields) + extension);
  }
  // On a refusal Paths stays empty, as cleared above.
  if (!CheckFileNames(names, Error))
    return false;
  // An empty folder becomes ".", which also keeps back() defined.
  std::string folder = Request.Folder.empty() ? std::string(".") : Request.Folder;
  if (folder.back() != '/')
    folder += '/';
  Paths.reserve(names.size());
  for (const std::string& name : names)
    Paths.push_back(folder + name);
  return true;
}

std::string ExportFilePath(const TExportRequest& Request, int32_t Row)
{
  TNamePattern pattern;
  std::string error;
  if (!pattern.Parse(Request.NamePattern, error))
    return {};
  TNameFields fields;
  fields.Video = Request.VideoFileName;
  fields.Folder = VideoFolderName(Request.VideoFileName);
  fields.Row = Row;
  // A row listed twice takes the place of its first occurrence, so its second file's path is not
  // found here.
  for (size_t seq = 0; seq < Request.Rows.size(); ++seq)
    if (Request.Rows[seq] == Row) {
      fields.Count = static_cast<int32_t>(seq);
      break;
    }
  fields.Time = pattern.UsesTime() ? GetVideoFrameTime(Request.Stream, Row) : -1;
  std::string folder = Request.Folder.empty() ? std::string(".") : Request.Folder;
  if (folder.back() != '/')
    folder += '/';
  return folder + pattern.Apply(fields) + PictureKindExtension(Request.Kind);
}

std::vector<std::string> ExistingExportFiles(const TExportRequest& Request)
{
  std::vector<std::string> existing;
  std::vector<std::string> paths;
  std::string error;
  // When the names are refused no picture counts as existing, but the manifest is still looked
  // for.
  if (ExportFilePaths(Request, Request.Stream, paths, error))
    for (std::string& path : paths)
      if (FileExists(path))
        existing.push_back(std::move(path));
  if (!Request.Manifest.empty() && FileExists(Request.Manifest))
    existing.push_back(Request.Manifest);
  return existing;
}
