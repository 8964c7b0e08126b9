#include "cli/BatchFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "export/NamePattern.h"
#include "platform/paths/Paths.h"

std::string ManifestPathFor(const std::string& Manifest, const std::string& Video)
{
  const std::string folder = ExtractFilePath(Manifest);
  std::string name = ExtractFileName(Manifest);
  for (const auto& [field, value] : {std::pair {std::string("{nom}"), RemoveFileExt(ExtractFileName(Video))},
                                     std::pair {std::string("{dossier}"), VideoFolderName(Video)}})
    for (size_t at = name.find(field); at != std::string::npos; at = name.find(field, at + value.size()))
      name.replace(at, field.size(), value);
  return folder + name;
}

bool ExportIsComplete(const std::vector<std::string>& Paths, const std::string& Manifest)
{
  for (const std::string& path : Paths)
    if (!FileExists(path))
      return false;
  if (Manifest.empty())
    return true;
  // The manifest is put in place whole once the export ends, also after a stop: then it lists
  // fewer files than were asked for.
  std::ifstream file(Manifest, std::ios::binary);
  if (!file)
    return false;
  const auto lines = std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
  return static_cast<size_t>(lines) == Paths.size() + 1;
}
