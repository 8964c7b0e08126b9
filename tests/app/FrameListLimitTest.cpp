// The frame list takes as many rows as it can draw, and no more: Qt lays the rows out in a 32-bit
// range of pixels. Beyond it a list draws no row at all, so an open of a video with more frames
// fails instead, and says so.
#include <QTest>
#include <gtest/gtest.h>
#include <cstdint>
#include <stdexcept>

#include "app/CheckListBox.h"
#include "app/OpenFailureMessage.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"

TEST(FrameListLimit, TheLimitIsTheRowsWhosePixelsFitQtsRangeAndOneMoreRowIsRefused)
{
  TCheckListBox list;
  list.resize(216, 230);
  list.Fill(40);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  // The rows' pixels, not their count, must fit a 32-bit int: at the limit they do, one row
  // more and they do not. (Filling the list to its limit takes Qt seconds and gigabytes.)
  const int64_t rowHeight = list.visualRect(list.model()->index(0, 0)).height();
  EXPECT_LE(TCheckListBox::MaxCount * rowHeight, int64_t{INT32_MAX});
  EXPECT_GT((TCheckListBox::MaxCount + int64_t{1}) * rowHeight, int64_t{INT32_MAX});

  EXPECT_THROW(list.Fill(TCheckListBox::MaxCount + 1), std::runtime_error);
  EXPECT_EQ(list.Count(), 40);
}

TEST(FrameListLimit, AVideoWithMoreFramesThanTheListCanDrawOpensAsAFailure)
{
  FakeAviService avi;
  FakeAviFile huge;
  huge.info = FakeVideoInfo(32, 24, static_cast<uint32_t>(TCheckListBox::MaxCount) + 1);
  huge.frames = FakeFrames(32, 24, 1);
  avi.files["/v/huge.avi"] = huge;
  TForm1 form;
  ForEachTextLocale([&] {
    form.OpenVideo("/v/huge.avi");
    EXPECT_EQ(form.Stream(), nullptr);
    EXPECT_TRUE(form.FileName().empty());
    EXPECT_EQ(form.CheckListBox1->Count(), 0);
    EXPECT_EQ(avi.UseCount(), 0);
    // The list's own reason, with the counts, groups of digits apart by no-break spaces.
    EXPECT_FALSE(form.PictureMessage1->isHidden());
    EXPECT_EQ(form.PictureMessage1->text(),
              QString::fromUtf8("Impossible d'ouvrir « huge.avi » : cette vidéo a trop d'images pour la liste "
                                "(165\u00a0191\u00a0050 images, 165\u00a0191\u00a0049 au plus)"));
  });
}
