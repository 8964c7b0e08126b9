#include "engine/memory/ProcessMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Where systemd and container runtimes mount the hierarchies: the unified (v2) one, and v1's
// memory controller.
constexpr const char* kUnifiedMount = "/sys/fs/cgroup";
constexpr const char* kMemoryControllerMount = "/sys/fs/cgroup/memory";

// The smaller of two limits, 0 standing for none.
int64_t Least(int64_t A, int64_t B)
{
  if (A <= 0)
    return std::max<int64_t>(B, 0);
  return B > 0 && B < A ? B : A;
}

// A limit file's value in bytes; 0 (none) for "max" and for a text that is no number. v1's "no
// limit" is a number beyond any memory, which the machine's memory undercuts.
int64_t LimitValue(const std::string& Text)
{
  const size_t begin = Text.find_first_not_of(" \t\n");
  if (begin == std::string::npos)
    return 0;
  const size_t end = Text.find_last_not_of(" \t\n") + 1;
  uint64_t value = 0;
  const auto [at, error] = std::from_chars(Text.data() + begin, Text.data() + end, value);
  if (error != std::errc() || at != Text.data() + end)
    return 0;
  return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// The least limit that File gives in the cgroup at Path (as /proc/self/cgroup names it) and in
// each cgroup above it. Inside a container the process's path may not exist in the mount, whose
// top is then the container's own cgroup: walking up reaches it.
int64_t LeastOnPath(const TMemorySources& Sources, const std::string& Mount, std::string Path, const char* File)
{
  int64_t least = 0;
  while (true) {
    while (!Path.empty() && Path.back() == '/')
      Path.pop_back();
    if (const std::optional<std::string> text = Sources.ReadFile(Mount + Path + "/" + File))
      least = Least(least, LimitValue(*text));
    if (Path.empty())
      return least;
    Path.erase(Path.rfind('/'));
  }
}

// The least cgroup limit, v2 and v1 alike; 0 when there is none.
int64_t CgroupLimit(const TMemorySources& Sources)
{
  if (!Sources.ReadFile)
    return 0;
  int64_t least = 0;
  std::istringstream lines(Sources.OwnCgroups);
  std::string line;
  // Each line: hierarchy id, controllers (comma-separated; empty for v2), path.
  while (std::getline(lines, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos)
      continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (path.empty() || path.front() != '/')
      continue;
    if (id == "0" && controllers == ",,")
      least = Least(least, LeastOnPath(Sources, kUnifiedMount, path, "memory.max"));
    else if (controllers.find(",memory,") != std::string::npos)
      least = Least(least, LeastOnPath(Sources, kMemoryControllerMount, path, "memory.limit_in_bytes"));
  }
  return least;
}

std::optional<std::string> ReadSmallFile(const std::string& Path)
{
  std::ifstream file(Path);
  if (!file)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int64_t ProcessMemoryBytes(const TMemorySources& Sources)
{
  return Least(Least(Sources.MachineBytes, Sources.AddressSpaceBytes), CgroupLimit(Sources));
}

int64_t ProcessMemoryBytes()
{
  TMemorySources sources;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    sources.MachineBytes = int64_t{pages} * pageSize;
  rlimit addressSpace {};
  if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
    sources.AddressSpaceBytes =
        static_cast<int64_t>(std::min<rlim_t>(addressSpace.rlim_cur, std::numeric_limits<int64_t>::max()));
  sources.OwnCgroups = ReadSmallFile("/proc/self/cgroup").value_or(std::string());
  sources.ReadFile = ReadSmallFile;
  return ProcessMemoryBytes(sources);
}
