#pragma once
// The memory this process may use: the least of the machine's memory, the memory limit of the
// control group it runs in (or of one above it), and its address-space limit (ulimit -v). Past
// any of them the process is stopped or its allocations fail, whatever the machine holds; the
// memory budgets are parts of this.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the reading is made from, as the system gives it (a test gives its own).
struct TMemorySources
{
  int64_t MachineBytes = 0;      // physical memory; 0 when unknown
  int64_t AddressSpaceBytes = 0; // the soft RLIMIT_AS; 0 for none
  std::string OwnCgroups;        // the text of /proc/self/cgroup
  // The text of a file of the control-group file systems (a path under /sys/fs/cgroup), nothing
  // when there is no such file.
  std::function<std::optional<std::string>(const std::string& Path)> ReadFile;
};

// The least of the limits the sources give: the machine's memory, the address-space limit, and
// for the process's cgroup and each one above it, cgroup v2's memory.max ("max": none) and
// cgroup v1's memory.limit_in_bytes (of the memory controller). 0 when none is known.
int64_t ProcessMemoryBytes(const TMemorySources& Sources);

// The same, read from the running system.
int64_t ProcessMemoryBytes();
