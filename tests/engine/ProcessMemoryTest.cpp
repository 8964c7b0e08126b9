// The memory this process may use, read from the machine's memory, the cgroup limits (v2 and v1,
// of the process's cgroup and those above it) and the address-space limit: the least of them.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "engine/memory/ProcessMemory.h"

namespace {

constexpr int64_t GiB = int64_t{1} << 30;

struct TLimitCase
{
  const char* Name;
  int64_t Machine;
  int64_t AddressSpace;
  const char* OwnCgroups;
  std::map<std::string, std::string> Files;
  int64_t Expected;
};

const TLimitCase kLimitCases[] = {
  {"none", 16 * GiB, 0, "", {}, 16 * GiB},
  {"v2_limit", 16 * GiB, 0, "0::/user.slice/run-1.scope\n",
   {{"/sys/fs/cgroup/user.slice/run-1.scope/memory.max", "2147483648\n"}}, 2 * GiB},
  {"v2_max", 16 * GiB, 0, "0::/user.slice/run-1.scope\n",
   {{"/sys/fs/cgroup/user.slice/run-1.scope/memory.max", "max\n"}}, 16 * GiB},
  {"v2_limit_of_a_parent", 16 * GiB, 0, "0::/user.slice/run-1.scope\n",
   {{"/sys/fs/cgroup/user.slice/run-1.scope/memory.max", "max\n"},
    {"/sys/fs/cgroup/user.slice/memory.max", "3221225472\n"}},
   3 * GiB},
  {"v2_container_root", 16 * GiB, 0, "0::/\n", {{"/sys/fs/cgroup/memory.max", "1073741824\n"}}, GiB},
  {"v1_limit", 16 * GiB, 0, "5:cpu:/\n4:memory:/docker/abc\n0::/\n",
   {{"/sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "1073741824\n"}}, GiB},
  {"v1_no_limit", 16 * GiB, 0, "4:memory:/docker/abc\n",
   {{"/sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"},
    {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
   16 * GiB},
  // Inside a container the host's path of the cgroup is not mounted; the mount's top is the
  // container's cgroup.
  {"v1_container_seen_from_inside", 16 * GiB, 0, "4:memory:/docker/abc\n",
   {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "2147483648\n"}}, 2 * GiB},
  {"v1_file_of_another_controller", 16 * GiB, 0, "3:cpu,cpuacct:/a\n",
   {{"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", "1073741824\n"}}, 16 * GiB},
  {"address_space_lower", 16 * GiB, GiB + GiB / 2, "0::/a\n", {{"/sys/fs/cgroup/a/memory.max", "2147483648\n"}},
   GiB + GiB / 2},
  {"cgroup_lower_than_address_space", 16 * GiB, 4 * GiB, "0::/a\n",
   {{"/sys/fs/cgroup/a/memory.max", "2147483648\n"}}, 2 * GiB},
  {"unreadable_value", 16 * GiB, 0, "0::/a\n", {{"/sys/fs/cgroup/a/memory.max", "lots\n"}}, 16 * GiB},
  {"machine_unknown", 0, 0, "0::/a\n", {{"/sys/fs/cgroup/a/memory.max", "2147483648\n"}}, 2 * GiB},
  {"nothing_known", 0, 0, "", {}, 0},
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const TLimitCase& c, std::ostream* os)
{
  *os << c.Name;
}

class ProcessMemoryTest : public ::testing::TestWithParam<TLimitCase>
{
};

TEST_P(ProcessMemoryTest, TheLeastOfTheLimitsThatApply)
{
  const TLimitCase& c = GetParam();
  TMemorySources sources;
  sources.MachineBytes = c.Machine;
  sources.AddressSpaceBytes = c.AddressSpace;
  sources.OwnCgroups = c.OwnCgroups;
  sources.ReadFile = [&c](const std::string& path) -> std::optional<std::string> {
    const auto found = c.Files.find(path);
    if (found == c.Files.end())
      return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(ProcessMemoryBytes(sources), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, ProcessMemoryTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<TLimitCase>& info) { return std::string(info.param.Name); });

} // namespace
