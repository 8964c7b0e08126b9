// The cores this process may use are those of its affinity mask (taskset, a container's cpuset),
// not the machine's; the decoders' frame threads follow them.
#include <gtest/gtest.h>

#include "fixtures/CoreMask.h"
#include "engine/memory/ProcessCores.h"
#include "engine/memory/StreamMemory.h"

TEST(ProcessCores, AreTheCoresOfTheAffinityMaskNotTheMachines)
{
  ASSERT_GT(MaskCores(), 0);
  EXPECT_EQ(ProcessCores(), MaskCores());
  EXPECT_TRUE(RunOnCores(1, [] { EXPECT_EQ(ProcessCores(), 1); }));
  if (MaskCores() >= 2)
    EXPECT_TRUE(RunOnCores(2, [] { EXPECT_EQ(ProcessCores(), 2); }));
}

TEST(ProcessCores, SmallPicturesGetAFrameThreadACoreAndOneMore)
{
  EXPECT_TRUE(RunOnCores(1, [] {
    EXPECT_EQ(FrameThreadsFor(320, 240), 2);
    EXPECT_EQ(FrameThreadsFor(8192, 8192), 1);
  }));
  if (MaskCores() >= 2)
    EXPECT_TRUE(RunOnCores(2, [] { EXPECT_EQ(FrameThreadsFor(320, 240), 3); }));
}
