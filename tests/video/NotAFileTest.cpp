// Names that exist but are no files: the open fails at once instead of waiting on them.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <unistd.h>

#include "support/TestMain.h"
#include "video/VideoStream.h"

TEST(NotAFileTest, PipeFolderAndDeviceGiveAnEmptyHandleWithoutWaiting)
{
  const std::string dir = QFile::encodeName(TestTempDir()).toStdString();
  const std::string pipe = dir + "/waiting.avi";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {pipe, dir, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    auto open = std::async(std::launch::async, [name] {
      TVideoStream stream = OpenVideoStream(name);
      const bool empty = stream == nullptr;
      CloseVideoStream(stream);
      return empty;
    });
    if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Free the waiting open before failing, so the test program can end.
      const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
      open.wait();
      FAIL() << "the open waited on " << name;
    }
    EXPECT_TRUE(open.get());
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}
