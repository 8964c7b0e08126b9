/*
 * Picks the file argument and makes its path absolute by text alone, leaving ".." and links
 * unresolved.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// The current folder as the system spells it, empty when it has none (it was removed).
std::string CurrentFolder()
{
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // Only ERANGE, a path longer than the buffer, is worth a retry with more room.
    if (errno != ERANGE)
      return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

} // namespace

std::string CommandLineFileName(const std::string& Argument)
{
  if (Argument.empty())
    return {};
  std::string path = Argument;
  if (path.front() != '/') {
    const std::string folder = CurrentFolder();
    // With no folder the path stays relative.
    if (!folder.empty())
      path = (folder.back() == '/' ? folder : folder + '/') + path;
  }
  // The size test keeps the root: "//" ends as "/", not empty.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string FileArgument(int Count, const char* const* Arguments)
{
  // Entry 0 is the program's name.
  int first = 1;
  if (first < Count && std::string(Arguments[first]) == "--")
    ++first;
  return first < Count ? std::string(Arguments[first]) : std::string();
}
