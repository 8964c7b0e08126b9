/*
 * Turns the options for many videos and contact sheets, and the names given as videos, into
 * settings and a flat list of paths. ReadBatchOption takes one option at a time while the line is
 * parsed; BatchOptionsAgree then compares them with the finished line, so the order of the options
 * does not matter. ExpandVideos and IsBatch share one test for folders, so a folder that makes a
 * batch is also one that gets expanded. Reasons for a refusal come back as text in Error and are
 * not printed here.
 */
#include "cli/BatchOptions.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <istream>

#include "cli/CommandLine.h"
#include "platform/paths/Paths.h"
#include "export/WriteError.h"
#include "video/TimeText.h"

namespace {

// A whole number from 1 to Most, digits only.
bool ReadCount(const std::string& Text, int Most, int& Count)
{
  // The length is tested before the conversion, so std::stoi gets at most four digits and cannot
  // overflow. Leading zeros pass within that length: "0064" is 64, "00064" is refused.
  if (!AllDigits(Text) || Text.size() > 4 || std::stoi(Text) < 1 || std::stoi(Text) > Most)
    return false;
  Count = std::stoi(Text);
  return true;
}

std::string Lower(std::string Text)
{
  // Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 name stay as they are.
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

bool HasVideoExtension(const std::string& Name)
{
  const std::string extension = Lower(ExtractFileExt(Name));
  const auto& known = VideoExtensions();
  return std::find(known.begin(), known.end(), extension) != known.end();
}

// A folder of videos: one named as a video is is taken for one, which fails to open as it
// always did, rather than for the videos it holds.
bool IsFolder(const std::string& Path)
{
  struct stat facts {};
  return ::stat(Path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && !HasVideoExtension(Path);
}

// The videos directly in Folder, by their names' bytes.
bool VideosIn(const std::string& Folder, std::vector<std::string>& Videos, std::string& Error)
{
  DIR* dir = ::opendir(Folder.c_str());
  if (!dir) {
    Error = "impossible de lire le dossier « " + Folder + " » : " + SystemErrorText(errno);
    return false;
  }
  const std::string prefix = Folder.back() == '/' ? Folder : Folder + '/';
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    if (!HasVideoExtension(name))
      continue;
    // Links are followed: a folder of links to the videos is a folder of videos.
    if (FileExists(prefix + name))
      names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no set order. Sorting apart from Videos keeps this folder's files at the
  // folder's place among the names given before and after it.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    Videos.push_back(prefix + name);
  return true;
}

} // namespace

int ReadBatchOption(const std::vector<std::string>& Args, size_t& At, TBatchOptions& Batch, std::string& Error)
{
  const std::string& arg = Args[At];
  if (arg == "--reprendre") {
    Batch.Resume = true;
    return 1;
  }
  if (arg != "--jobs" && arg != "--planche")
    return 0;
  if (At + 1 >= Args.size()) {
    Error = "l'option " + arg + " demande une valeur";
    return -1;
  }
  const std::string& value = Args[++At];
  if (arg == "--jobs") {
    if (!ReadCount(value, 64, Batch.Jobs)) {
      Error = "--jobs demande un nombre de vidéos à la fois, de 1 à 64, pas « " + value + " »";
      return -1;
    }
    return 1;
  }
  // Split at the first x: "4x5" gives 4 columns and 5 rows, while "4x5x6" leaves "5x6" for the
  // rows, which is not all digits and is refused.
  const size_t x = value.find('x');
  if (x == std::string::npos || !ReadCount(value.substr(0, x), 100, Batch.SheetColumns) ||
      !ReadCount(value.substr(x + 1), 100, Batch.SheetRows)) {
    Error = "--planche demande des colonnes et des rangées, de 1 à 100 chacune (4x5), pas « " + value + " »";
    // The columns may already be stored when the rows turn out bad ("4x0"), and columns above 0
    // are what turns the sheet on, so both are put back to 0.
    Batch.SheetColumns = Batch.SheetRows = 0;
    return -1;
  }
  return 1;
}

bool BatchOptionsAgree(const TCommandLine& Line, std::string& Error)
{
  const TBatchOptions& batch = Line.Batch;
  if (batch.Resume && (Line.Info || Line.Choice.List)) {
    Error = "--reprendre reprend l'écriture des fichiers : il ne se combine pas avec --info ou --list";
    return false;
  }
  // The checks from here on concern a sheet only.
  if (batch.SheetColumns == 0)
    return true;
  if (Line.Info) {
    Error = "--info n'écrit rien : il ne se combine pas avec --planche";
    return false;
  }
  if (!Line.Manifest.empty()) {
    Error = "--manifeste liste des images : il ne se combine pas avec --planche";
    return false;
  }
  if (Line.Kind == TPictureKind::Png16) {
    Error = "une planche est en 8 bits par canal : --planche ne se combine pas avec -t png16";
    return false;
  }
  if (Line.MaxSize.Height > 0) {
    Error = "avec --planche, --taille est la largeur d'une case : --taille 320x";
    return false;
  }
  return true;
}

const std::vector<std::string>& VideoExtensions()
{
  // The names the window's "Ouvrir" lists as videos.
  static const std::vector<std::string> extensions = {
      ".avi", ".mp4", ".m4v", ".mov", ".qt",  ".mkv", ".webm", ".ts",  ".m2ts", ".mts", ".m2t", ".mpg",
      ".mpeg", ".vob", ".wmv", ".asf", ".flv", ".f4v", ".3gp",  ".3g2", ".ogv"};
  return extensions;
}

bool ExpandVideos(const std::vector<std::string>& Names, std::istream& In, std::vector<std::string>& Videos,
                  std::string& Error)
{
  Videos.clear();
  for (const std::string& name : Names) {
    if (name == "-") {
      std::string line;
      // Each line is taken as a video's name, even a folder's, which is not expanded. A second "-"
      // finds the input at its end and adds nothing.
      while (std::getline(In, line))
        if (!line.empty())
          Videos.push_back(line);
      continue;
    }
    if (IsFolder(name)) {
      if (!VideosIn(name, Videos, Error))
        return false;
      continue;
    }
    Videos.push_back(name);
  }
  return true;
}

bool IsBatch(const std::vector<std::string>& Names)
{
  // A folder counts whatever it holds, even a single video, since the names are judged before they
  // are expanded.
  return Names.size() > 1 || (Names.size() == 1 && (Names.front() == "-" || IsFolder(Names.front())));
}
