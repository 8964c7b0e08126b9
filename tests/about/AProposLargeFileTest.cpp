// The About window's size of a file of 2 GiB and more: its whole size, in French, whatever the
// process locale.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "fixtures/SparseFile.h"
#include "platform/locale/RegionalSettings.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"

namespace {

// Runs OpenDlg on the file and gives the date line the window showed, closing it with "Ok".
QString ShownDateLine(const std::string& path)
{
  QWidget form;
  TAPropos about(&form);
  about.SetFilename(QString::fromStdString(path));
  QString line;
  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (AboutWindow && AboutWindow->isVisible()) {
      line = AboutWindow->Label10->text();
      AboutWindow->Button1Click();
    }
  });
  closer.start(0);
  about.OpenDlg();
  return line;
}

TEST(AProposLargeFile, TheDateLineShowsTheWholeSizeOfAFileOf2GiBAndMore)
{
  const TScopedRegionalSettings french(FrenchRegionalSettings());
  const std::string path = fixtures::WriteSparseFile(TestTempDir(), QStringLiteral("big.bin"), 2684354560LL);
  if (path.empty())
    GTEST_SKIP() << "no sparse files here";
  ForEachTextLocale([&] {
    const QString line = ShownDateLine(path);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" (2,50 Go)"))) << line.toStdString();
  });
}

} // namespace
