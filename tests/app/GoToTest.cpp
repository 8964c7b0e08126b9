// "Aller à": reading what the user types, finding its row, and the time text of the last panel.
#include <clocale>
#include <gtest/gtest.h>
#include <string>

#include "app/GoTo.h"
#include "video/FrameTime.h"

namespace {

// Checks the path from typed text to a frame row. ParseGoTo turns text into a row number, a time
// or an invalid target, and GoToRowIndex maps that to a zero-based index with the help of a
// function giving each frame's start. FrameTimeText goes the other way, and one test feeds its
// output back through the first two. Times are in microseconds, and this constant is one second.
constexpr int64_t kSecond = 1000000;

TEST(GoToTest, ReadsRowNumbersAndTimes)
{
  // The value is the number as typed for a Row and microseconds for a Time: 12:34 gives 12 * 60 +
  // 34 = 754 seconds.
  struct Case { const char* text; TGoToTarget::TKind kind; int64_t value; };
  for (const Case& c : {Case{"42", TGoToTarget::Row, 42},
                        Case{"  7\t", TGoToTarget::Row, 7},
                        Case{"0", TGoToTarget::Row, 0},
                        Case{"12:34", TGoToTarget::Time, 754 * kSecond},
                        Case{"0:05", TGoToTarget::Time, 5 * kSecond},
                        Case{"90:00", TGoToTarget::Time, 5400 * kSecond},
                        Case{"1:02:05.5", TGoToTarget::Time, 3725 * kSecond + 500000},
                        Case{"1:02:05,25", TGoToTarget::Time, 3725 * kSecond + 250000}, // French comma
                        Case{"00:12:34.000", TGoToTarget::Time, 754 * kSecond},          // as the panel shows it
                        Case{"0:00.0333669", TGoToTarget::Time, 33366},                  // beyond microseconds: cut
                        Case{"1:2", TGoToTarget::Time, 62 * kSecond}}) {
    SCOPED_TRACE(c.text);
    const TGoToTarget target = ParseGoTo(c.text);
    EXPECT_EQ(target.Kind, c.kind);
    EXPECT_EQ(target.Value, c.value);
  }
}

TEST(GoToTest, TextThatIsNeitherIsInvalid)
{
  // Among the near misses are seconds above 59 in 12:60, minutes above 59 once hours are given in
  // 1:60:00 (90:00 alone is valid), three digits of seconds in 12:345, and digits outside ASCII.
  for (const char* text : {"", "   ", "abc", "Image42", "-5", "+5", "4 2", "12.5", "12:60", "1:60:00", "1:2:3:4",
                           ":30", "1::30", "12:34.", "12:34.5.6", "12:345", "1:02:05.5s", "١٢"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseGoTo(text).Kind, TGoToTarget::Invalid);
  }
}

TEST(GoToTest, HugeNumbersGoPastTheEndInsteadOfWrapping)
{
  const std::function<int64_t(int32_t)> start = [](int32_t i) { return FrameStartMicroseconds(25, 1, i); };
  EXPECT_EQ(GoToRowIndex(ParseGoTo("99999999999999999999999"), 100, start), 99);
  EXPECT_EQ(GoToRowIndex(ParseGoTo("99999999999999999999999:00"), 100, start), 99);
}

TEST(GoToTest, RowNumbersAndTimesNameTheirRows)
{
  // 30 minutes at 25 frames per second.
  const std::function<int64_t(int32_t)> pal = [](int32_t i) { return FrameStartMicroseconds(25, 1, i); };
  struct Case { const char* text; int32_t row; };
  // At 25 frames per second a frame lasts 40 ms, so 12:34 is row 754 * 25 = 18850; 12:34.039 still
  // lies in that frame and 12:34.04 starts the next. Typed rows count from 1, so 42 gives 41,
  // while 0 and 45001 are held at the two ends.
  for (const Case& c : {Case{"1", 0}, Case{"42", 41}, Case{"45000", 44999}, Case{"45001", 44999}, Case{"0", 0},
                        Case{"0:00", 0}, Case{"12:34", 18850}, Case{"12:34.039", 18850}, Case{"12:34.04", 18851},
                        Case{"29:59.96", 44999}, Case{"2:00:00", 44999}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GoToRowIndex(ParseGoTo(c.text), 45000, pal), c.row);
  }
  EXPECT_EQ(GoToRowIndex(ParseGoTo("abc"), 45000, pal), -1);
  EXPECT_EQ(GoToRowIndex(ParseGoTo("3"), 0, pal), -1);
  // Rows need no times; a time does.
  const std::function<int64_t(int32_t)> unknown = [](int32_t) -> int64_t { return -1; };
  EXPECT_EQ(GoToRowIndex(ParseGoTo("3"), 10, unknown), 2);
  EXPECT_EQ(GoToRowIndex(ParseGoTo("0:01"), 10, unknown), -1);
}

TEST(GoToTest, TimeTextIsHoursMinutesSecondsAndMilliseconds)
{
  struct Case { int64_t micro; const char* text; };
  // Times are rounded up to the next millisecond: 33367 gives .034, and 59999999 carries into the
  // next minute.
  for (const Case& c : {Case{0, "00:00:00.000"}, Case{754 * kSecond, "00:12:34.000"}, Case{1, "00:00:00.001"},
                        Case{33367, "00:00:00.034"}, Case{3725 * kSecond + 500000, "01:02:05.500"},
                        Case{59999999, "00:01:00.000"}, Case{360000 * kSecond, "100:00:00.000"}, Case{-1, ""}}) {
    SCOPED_TRACE(c.micro);
    EXPECT_EQ(FrameTimeText(c.micro), c.text);
  }
}

TEST(GoToTest, GoingToTheTimeShownFindsTheSameFrame)
{
  struct Rate { uint32_t rate, scale; };
  for (const Rate& r : {Rate{30000, 1001}, Rate{24000, 1001}, Rate{25, 1}, Rate{60, 1}, Rate{1, 2}, Rate{120000, 1001}}) {
    SCOPED_TRACE(testing::Message() << r.rate << "/" << r.scale);
    const std::function<int64_t(int32_t)> start = [&](int32_t i) { return FrameStartMicroseconds(r.rate, r.scale, i); };
    // The round trip depends on rounding up: at 30000/1001 frame 1 starts near 33367 microseconds
    // and shows .034, which is still inside frame 1, whereas .033 would fall in frame 0.
    for (int32_t i = 0; i < 3000; ++i)
      ASSERT_EQ(GoToRowIndex(ParseGoTo(FrameTimeText(start(i))), 3000, start), i) << FrameTimeText(start(i));
  }
}

TEST(GoToTest, TextsAreTheSameInAFrenchLocale)
{
  // Copied into a string, as a later setlocale call may overwrite the text it returned.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no fr_FR.UTF-8 locale";
  EXPECT_EQ(FrameTimeText(3725 * kSecond + 500000), "01:02:05.500");
  EXPECT_EQ(ParseGoTo("1:02:05,5").Value, 3725 * kSecond + 500000);
  EXPECT_EQ(ParseGoTo("1:02:05.5").Value, 3725 * kSecond + 500000);
  std::setlocale(LC_ALL, before.c_str());
}

} // namespace
