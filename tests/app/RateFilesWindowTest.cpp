// Videos whose headers leave out or misstate their rate open in the window as they do on the
// command line: every row, the status bar's rate and running time from the stream's record, and
// the last panel's times from the same rate.
#include <QDir>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "fixtures/RateFiles.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"
#include "video/TimeText.h"

namespace {

class RateFilesWindowTest : public ::testing::TestWithParam<RateFile>
{
};

TEST_P(RateFilesWindowTest, OpensWithTheRateAndTheTimesOfItsRecord)
{
  const RateFile& file = GetParam();
  const std::string path = QDir(TestTempDir()).filePath(file.name).toStdString();
  ASSERT_TRUE(file.write(path));
  ForEachTextLocale([&] {
    TForm1 form;
    form.OpenVideo(path);
    EXPECT_EQ(form.CheckListBox1->Count(), file.frames);
    EXPECT_EQ(form.StatusBar1->Panel(4).Text, QStringLiteral("%1 images").arg(file.frames));
    EXPECT_EQ(form.StatusBar1->Panel(5).Text, file.rateText);
    EXPECT_EQ(form.StatusBar1->Panel(6).Text, file.runningText);
    form.GoToRow(1);
    EXPECT_TRUE(form.StatusBar1->Panel(7).Text.startsWith(QString::fromStdString(FrameTimeText(file.secondFrame)) + " / "))
        << form.StatusBar1->Panel(7).Text.toStdString();
  });
}

INSTANTIATE_TEST_SUITE_P(Files, RateFilesWindowTest, ::testing::ValuesIn(RateFiles()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
});

} // namespace
