// The texts of the summary panels, from stream records made here: signed 32-bit arithmetic,
// zero divisors raising, the running time as minutes and seconds within the hour.
#include <gtest/gtest.h>

#include <cstdint>

#include "fileinfo/StatusTexts.h"
#include "platform/locale/DateTime.h"
#include "fixtures/FakeAviService.h"
#include "platform/locale/RegionalSettings.h"
#include "support/ProcessLocale.h"

namespace {

TEST(StatusTexts, TypicalVideoFillsPanels3To6)
{
  // 230400 bytes are 1843200 bits, which over 320 x 240 = 76800 pixels gives 24 bits; 250 frames
  // at 25 per second last 10 seconds.
  const AVISTREAMINFOA info = VideoRecord(320, 240, 230400, 250, 25, 1);
  EXPECT_EQ(FrameSizePanelText(info), "320x240 24 bits");
  EXPECT_EQ(FrameCountPanelText(info), "250 images");
  EXPECT_EQ(FrameRatePanelText(info), "25 img/sec");
  EXPECT_EQ(RunningTimePanelText(info), "0 min 10 sec");
}

TEST(StatusTexts, RateIsTruncatedAndRunningTimeShowsWholeSecondsWithinTheHour)
{
  // rate / scale is the number of frames per second, and length counts frames.
  struct TimeCase
  {
    uint32_t length, rate, scale;
    const char* rateText;
    const char* timeText;
  };
  // 30000 / 1001 is 29.97 and is cut to 29. In the last case 2251525 frames at 25 per second last
  // 90061 seconds, which is 25 h 1 min 1 s, and the hours are dropped.
  const TimeCase cases[] = {
    {1800, 30000, 1001, "29 img/sec", "1 min 0 sec"},  // 60.06 s
    {2999, 300, 1, "300 img/sec", "0 min 9 sec"},      // 9.997 s: not rounded up
    {10, 1, 2, "0 img/sec", "0 min 20 sec"},           // half a frame per second
    {3725, 1, 1, "1 img/sec", "2 min 5 sec"},          // 1 h 2 min 5 s: no hours
    {90000 * 25 + 25 * 61, 25, 1, "25 img/sec", "1 min 1 sec"}, // a day and a bit
  };
  for (const TimeCase& c : cases) {
    const AVISTREAMINFOA info = VideoRecord(320, 240, 230400, c.length, c.rate, c.scale);
    EXPECT_EQ(FrameRatePanelText(info), c.rateText) << c.length << " at " << c.rate << "/" << c.scale;
    EXPECT_EQ(RunningTimePanelText(info), c.timeText) << c.length << " at " << c.rate << "/" << c.scale;
  }
}

TEST(StatusTexts, ZeroDivisorsRaise)
{
  // The bits per pixel divide by width times height, so either one being zero is enough to raise.
  EXPECT_THROW(FrameSizePanelText(VideoRecord(0, 240, 230400, 250, 25, 1)), EDivByZero);
  EXPECT_THROW(FrameSizePanelText(VideoRecord(320, 0, 230400, 250, 25, 1)), EDivByZero);
  // 65536 x 65536 wraps to a zero product.
  EXPECT_THROW(FrameSizePanelText(VideoRecord(65536, 65536, 230400, 250, 25, 1)), EDivByZero);
  EXPECT_THROW(FrameRatePanelText(VideoRecord(320, 240, 230400, 250, 25, 0)), EDivByZero);
  // length * scale / rate would give 0 here without raising; the expected exception means that the
  // scale itself acts as a divisor.
  EXPECT_THROW(RunningTimePanelText(VideoRecord(320, 240, 230400, 250, 25, 0)), EDivByZero);
  // A zero rate is a valid numerator for the frame rate but a zero divisor for the running time.
  EXPECT_EQ(FrameRatePanelText(VideoRecord(320, 240, 230400, 250, 0, 1)), "0 img/sec");
  EXPECT_THROW(RunningTimePanelText(VideoRecord(320, 240, 230400, 250, 0, 1)), EDivByZero);
}

TEST(StatusTexts, CountsAbove2To31AreNegativeAndNothingOverflows)
{
  // The buffer size times 8 wraps; the record's fields read as signed.
  EXPECT_EQ(FrameSizePanelText(VideoRecord(320, 240, 0x20000000u, 250, 25, 1)), "320x240 0 bits");
  // 0x10000000 times 8 is 2 to the 31st, which reads as the lowest signed 32-bit value.
  EXPECT_EQ(FrameSizePanelText(VideoRecord(1, 1, 0x10000000u, 250, 25, 1)), "1x1 -2147483648 bits");
  // The lowest value divided by -1 has no signed 32-bit result, and a plain C++ division would be
  // undefined. The expected text keeps the lowest value.
  EXPECT_EQ(FrameSizePanelText(VideoRecord(1, -1, 0x10000000u, 250, 25, 1)), "1x-1 -2147483648 bits");
  EXPECT_EQ(FrameSizePanelText(VideoRecord(-320, 240, 230400, 250, 25, 1)), "-320x240 -24 bits");
  EXPECT_EQ(FrameCountPanelText(VideoRecord(320, 240, 230400, 0x80000000u, 25, 1)), "-2147483648 images");
  EXPECT_EQ(FrameCountPanelText(VideoRecord(320, 240, 230400, 0xFFFFFFFFu, 25, 1)), "-1 images");
  // The two fields read as the lowest value and -1, the same overflowing quotient as above.
  EXPECT_EQ(FrameRatePanelText(VideoRecord(320, 240, 230400, 250, 0x80000000u, 0xFFFFFFFFu)), "-2147483648 img/sec");
  // 0xFFFFFFCE reads as -50.
  EXPECT_EQ(FrameRatePanelText(VideoRecord(320, 240, 230400, 250, 0xFFFFFFCEu, 1)), "-50 img/sec");
  // A negative running time shows its magnitude: 10 s.
  EXPECT_EQ(RunningTimePanelText(VideoRecord(320, 240, 230400, 0xFFFFFF06u, 25, 1)), "0 min 10 sec");
  // The longest running times the fields allow stay finite and give some minutes and seconds.
  const std::string longest = RunningTimePanelText(VideoRecord(320, 240, 230400, 0x7FFFFFFFu, 1, 0x7FFFFFFFu));
  // The exact figures are left open, since the quotient is about 4.6e18 seconds; the test checks
  // just the form of the text.
  EXPECT_NE(longest.find(" min "), std::string::npos);
  EXPECT_NO_THROW(RunningTimePanelText(VideoRecord(320, 240, 230400, 0x80000000u, 1, 0x80000000u)));
}

TEST(StatusTexts, FileNameDateAndSize)
{
  // The same expectations run in every round, so the texts must follow the regional settings and
  // not the process locale.
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    EXPECT_EQ(FileNamePanelText("/home/user/videos/clip.avi"), "clip.avi");
    EXPECT_EQ(FileNamePanelText("clip.avi"), "clip.avi");
    // Only the slash separates directories here; a colon and a backslash are ordinary characters
    // of the name.
    EXPECT_EQ(FileNamePanelText("/home/user/a:b\\c.avi"), "a:b\\c.avi");
    EXPECT_EQ(FileDatePanelText(EncodeDateTime({2004, 3, 5, 14, 7, 8, 0})), "05/03/2004 14:07:08");
    EXPECT_EQ(FileDatePanelText(EncodeDateTime({2004, 3, 5, 0, 0, 0, 0})), "05/03/2004");
    // Zero is the first day of this date scale and has no time part, so it appears as a bare date.
    EXPECT_EQ(FileDatePanelText(0), "30/12/1899");
    EXPECT_EQ(FileSizePanelText(1536000), "1,46 Mo");
    EXPECT_EQ(FileSizePanelText(-1), "-1 o");
  });
}

TEST(StatusTexts, SizesOf2GiBAndMoreAreShownWhole)
{
  ForEachTextLocale([] {
    const TScopedRegionalSettings settings(FrenchRegionalSettings());
    // This is one more than a signed 32-bit integer can hold, so a narrowed size would turn
    // negative.
    EXPECT_EQ(FileSizePanelText(2147483648LL), "2,00 Go");
    EXPECT_EQ(FileSizePanelText(2684354560LL), "2,50 Go");
    // Cut to 32 bits this size would be 10 and would show as "10 o".
    EXPECT_EQ(FileSizePanelText(4294967296LL + 10), "4,00 Go");
    EXPECT_EQ(FileSizePanelText(1099511627776LL), "1,00 To");
  });
}

} // namespace
