/*
 * Splits paths as plain text at the last slash and dot; only the existence check asks the file
 * system.
 */
#include "platform/paths/Paths.h"

#include <sys/stat.h>

std::string ExtractFilePath(const std::string& path)
{
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot ahead of the last slash belongs to a folder: /a.d/file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return path.substr(dot);
}

std::string RemoveFileExt(const std::string& path)
{
  return path.substr(0, path.size() - ExtractFileExt(path).size());
}

bool FileExists(const std::string& path)
{
  struct stat st {};
  // stat follows symbolic links, so a dangling link does not exist here, while a pipe or device
  // does.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
