#pragma once
// Path parts by the Linux rules: '/' is the only separator.

#include <string>

// Everything up to and including the last '/'; empty without one.
std::string ExtractFilePath(const std::string& path);
// Everything after the last '/'; the whole text without one.
std::string ExtractFileName(const std::string& path);
// From the last '.' of the name part on; empty when the name part has no dot.
std::string ExtractFileExt(const std::string& path);
// The path without its extension.
std::string RemoveFileExt(const std::string& path);
// True when the path names an existing entry that is not a folder (symbolic links followed).
bool FileExists(const std::string& path);
