// The status bar's summary fill and empty state: texts, widths in the bar's font plus margins,
// the icon index, one batch that ends even when a zero divisor stops the fill.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include "app/StatusBar.h"
#include "app/StatusSummary.h"
#include "platform/fonts/Fonts.h"
#include "fixtures/FakeAviService.h"
#include "platform/locale/RegionalSettings.h"
#include "platform/math/Int32Math.h"
#include "platform/shell/SysImageList.h"
#include "support/TestMain.h"

namespace {

// A file of the given size last written at the given local time.
std::string MakeFile(const std::string& name, size_t size, int year, int month, int day, int hour, int minute, int second)
{
  const std::string path = QFile::encodeName(TestTempDir()).toStdString() + "/" + name;
  // The temporary stream closes the file at the end of this statement, so its last write comes
  // before utimensat. A later flush would replace the chosen time with the current one.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  // tm counts years from 1900 and months from 0, so March 2004 is stored as 104 and 2.
  std::tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies at that local time; a
  // fixed 0 could shift the hour in summer.
  local.tm_isdst = -1;
  const time_t when = mktime(&local);
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path;
}

// Each test gets its own bar and French settings. The settings are declared after the bar, so they
// are put back before the bar is destroyed.
struct StatusSummaryTest : ::testing::Test
{
  TStatusBar bar;
  TScopedRegionalSettings french {FrenchRegionalSettings()};

  StatusSummaryTest()
  {
    // The font must be in place before a fill, because ExpectPanel measures the expected texts in
    // the bar's current font.
    bar.setFont(WindowFont());
    bar.resize(700, 19);
  }

  // Measuring here instead of writing pixel counts keeps the expectations valid for whichever font
  // the machine supplies.
  int TextWidth(const char* text) const { return QFontMetrics(bar.font()).horizontalAdvance(QString::fromUtf8(text)); }

  void ExpectPanel(int index, const char* text, int margin) const
  {
    SCOPED_TRACE(index);
    EXPECT_EQ(bar.Panel(index).Text, QString::fromUtf8(text));
    EXPECT_EQ(bar.Panel(index).Width, TextWidth(text) + margin);
  }
};

TEST_F(StatusSummaryTest, FillWritesTheIconIndexAndSevenPanelsSizedToTheirTexts)
{
  // 1152 bytes are 1.125 Ko, shown as 1,13. The odd second 9 is expected to come out as the even
  // second 8.
  const std::string path = MakeFile("clip.avi", 1152, 2004, 3, 5, 14, 7, 9);
  WriteStatusSummary(bar, path, VideoRecord(320, 240, 230400, 250, 25, 1));
  EXPECT_EQ(bar.Tag, SysIconIndexOf(TFileKind::Video));
  ExpectPanel(0, "clip.avi", 28);
  ExpectPanel(1, "05/03/2004 14:07:08", 8);
  ExpectPanel(2, "1,13 Ko", 8);
  ExpectPanel(3, "320x240 24 bits", 8);
  ExpectPanel(4, "250 images", 8);
  ExpectPanel(5, "25 img/sec", 8);
  ExpectPanel(6, "0 min 10 sec", 8);
  // The fill covers panels 0 to 6, so panel 7 is expected at 50 wide and without text.
  EXPECT_EQ(bar.Panel(7).Width, 50);
  EXPECT_TRUE(bar.Panel(7).Text.isEmpty());
  EXPECT_FALSE(bar.Updating());
}

TEST_F(StatusSummaryTest, MidnightShowsTheDateAloneAndAMissingFileTheNullDateAndMinusOne)
{
  // A time of exactly 00:00:00 drops the time part from the panel, and a size below 1024 is shown
  // in bytes without decimals.
  WriteStatusSummary(bar, MakeFile("midnight.avi", 10, 2004, 3, 5, 0, 0, 0), VideoRecord(320, 240, 230400, 250, 25, 1));
  ExpectPanel(1, "05/03/2004", 8);
  ExpectPanel(2, "10 o", 8);

  const std::string missing = QFile::encodeName(TestTempDir()).toStdString() + "/gone.avi";
  WriteStatusSummary(bar, missing, VideoRecord(320, 240, 230400, 250, 25, 1));
  ExpectPanel(0, "gone.avi", 28);
  ExpectPanel(1, "30/12/1899", 8);
  ExpectPanel(2, "-1 o", 8);
}

TEST_F(StatusSummaryTest, ZeroDivisorStopsTheFillEndsTheBatchAndReachesTheCaller)
{
  // failingPanel is the first panel whose text needs the zero divisor.
  struct ZeroCase
  {
    AVISTREAMINFOA info;
    int failingPanel;
  };
  // A zero width or height makes the pixel count zero in panel 3, and a zero scale divides in
  // panel 5. A zero rate passes panel 5 as 0 img/sec and fails in panel 6, where it is the
  // divisor.
  const ZeroCase cases[] = {
    {VideoRecord(0, 240, 230400, 250, 25, 1), 3},
    {VideoRecord(320, 0, 230400, 250, 25, 1), 3},
    {VideoRecord(320, 240, 230400, 250, 25, 0), 5},
    {VideoRecord(320, 240, 230400, 250, 0, 1), 6},
  };
  const std::string path = MakeFile("clip.avi", 1152, 2004, 3, 5, 14, 7, 8);
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.failingPanel);
    // Without this reset the panels beyond the failing one would still hold texts from an earlier
    // fill.
    WriteStatusEmptyState(bar);
    EXPECT_THROW(WriteStatusSummary(bar, path, c.info), EDivByZero);
    EXPECT_FALSE(bar.Updating());
    // The panels before the failing one are written, the failing one and those after are not.
    for (int i = 0; i < c.failingPanel; ++i)
      EXPECT_FALSE(bar.Panel(i).Text.isEmpty()) << i;
    for (int i = c.failingPanel; i <= 6; ++i)
      EXPECT_TRUE(bar.Panel(i).Text.isEmpty()) << i;
  }
}

TEST_F(StatusSummaryTest, EmptyStateLeavesPanel0TwentyWideSixEmptyPanelsAndPanel7Untouched)
{
  WriteStatusSummary(bar, MakeFile("clip.avi", 1152, 2004, 3, 5, 14, 7, 8), VideoRecord(320, 240, 230400, 250, 25, 1));
  // A text and width that no fill writes make any change to panel 7 visible.
  bar.SetPanelText(7, QStringLiteral("seven"));
  bar.SetPanelWidth(7, 77);
  WriteStatusEmptyState(bar);
  EXPECT_EQ(bar.Tag, SysIconIndexOf(TFileKind::None));
  EXPECT_EQ(bar.Panel(0).Width, 20);
  EXPECT_TRUE(bar.Panel(0).Text.isEmpty());
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(bar.Panel(i).Width, 0) << i;
    EXPECT_TRUE(bar.Panel(i).Text.isEmpty()) << i;
  }
  EXPECT_EQ(bar.Panel(7).Width, 77);
  EXPECT_EQ(bar.Panel(7).Text, QStringLiteral("seven"));
  // Panel 7 reaches from the end of panel 0 to the right end of the bar.
  EXPECT_EQ(bar.PanelRect(7).left(), 20);
  // QRect::right() is the last column inside the rectangle, 699 for a bar 700 wide.
  EXPECT_EQ(bar.PanelRect(7).right(), bar.width() - 1);
  EXPECT_FALSE(bar.Updating());
}

TEST_F(StatusSummaryTest, FillAndEmptyStateRepaintOnceEachAndAFailedFillToo)
{
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  // Paints still pending from showing the window are delivered now, so they don't count towards
  // the differences below.
  QApplication::processEvents();
  const std::string path = MakeFile("clip.avi", 1152, 2004, 3, 5, 14, 7, 8);

  int before = bar.PaintCount();
  WriteStatusSummary(bar, path, VideoRecord(320, 240, 230400, 250, 25, 1));
  QApplication::processEvents();
  EXPECT_EQ(bar.PaintCount(), before + 1);

  before = bar.PaintCount();
  WriteStatusEmptyState(bar);
  QApplication::processEvents();
  EXPECT_EQ(bar.PaintCount(), before + 1);

  before = bar.PaintCount();
  // The zero scale raises at panel 5, after panels 0 to 4 have changed, so there is something to
  // repaint.
  EXPECT_THROW(WriteStatusSummary(bar, path, VideoRecord(320, 240, 230400, 250, 25, 0)), EDivByZero);
  QApplication::processEvents();
  EXPECT_EQ(bar.PaintCount(), before + 1);
}

TEST_F(StatusSummaryTest, BatchHoldsChangesBackUntilItEnds)
{
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QApplication::processEvents();
  const int before = bar.PaintCount();
  {
    const TStatusBarBatch batch(bar);
    bar.SetPanelText(3, QStringLiteral("a"));
    {
      // The end of this inner batch must not release the changes while the outer one is still
      // open, which the unchanged count below proves.
      const TStatusBarBatch inner(bar);
      bar.SetPanelWidth(3, 40);
    }
    bar.Tag = 5;
    QApplication::processEvents();
    EXPECT_EQ(bar.PaintCount(), before);
  }
  QApplication::processEvents();
  EXPECT_EQ(bar.PaintCount(), before + 1);

  // A batch that changes only the Tag shows it too.
  {
    const TStatusBarBatch batch(bar);
    // The value differs from the 5 set above, so the Tag really changes.
    bar.Tag = 6;
  }
  QApplication::processEvents();
  EXPECT_EQ(bar.PaintCount(), before + 2);
}

} // namespace
