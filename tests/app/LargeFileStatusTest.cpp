// The status bar of a file of 2 GiB and more: its whole size, in French, whatever the process locale.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "app/StatusBar.h"
#include "app/StatusSummary.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/SparseFile.h"
#include "platform/fonts/Fonts.h"
#include "platform/locale/RegionalSettings.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"

namespace {

// Writes sparse files above 2 GiB and checks that the status bar's size panel gives their whole
// size in French under each locale the helper sets. The regional settings stay French for the
// scope of the test while the process locale varies.
TEST(LargeFileStatus, TheSizePanelShowsTheWholeSizeOfAFileOf2GiBAndMore)
{
  const TScopedRegionalSettings french(FrenchRegionalSettings());
  struct SizeCase
  {
    int64_t bytes;
    const char* text;
  };
  // 2684354560 is 2.5 * 2^30, shown as 2,50 Go. The second size is 2^32 + 10, which would shrink
  // to 10 bytes if cut to 32 bits.
  for (const SizeCase& c : {SizeCase{2684354560LL, "2,50 Go"}, SizeCase{4294967296LL + 10, "4,00 Go"}}) {
    const std::string path = fixtures::WriteSparseFile(TestTempDir(), QStringLiteral("big.avi"), c.bytes);
    if (path.empty())
      GTEST_SKIP() << "no sparse files here";
    ForEachTextLocale([&] {
      TStatusBar bar;
      bar.setFont(WindowFont());
      WriteStatusSummary(bar, path, VideoRecord(320, 240, 230400, 250, 25, 1));
      EXPECT_EQ(bar.Panel(2).Text, QString::fromUtf8(c.text));
      EXPECT_EQ(bar.Panel(2).Width, QFontMetrics(bar.font()).horizontalAdvance(QString::fromUtf8(c.text)) + 8);
    });
  }
}

} // namespace
