// When and where a video was shot, as its container says: the forms of the times and places
// phones and muxers write, which tag wins, and the tags of real files made by the ffmpeg program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>

#include "fixtures/PhoneVideo.h"
#include "fixtures/TurnedVideo.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"
#include "video/CaptureFacts.h"

namespace {

// The clock of a parsed time, as EXIF writes it, with its offset: "2023:06:14 18:22:05.000 +02:00".
std::string ClockText(const TCaptureTime& Time)
{
  // An absent offset leaves no trailing blank, so an expected text without one also proves that no
  // offset was made up.
  const TExifClock clock = ExifClockOf(Time);
  return clock.DateTime + "." + clock.SubSeconds + (clock.Offset.empty() ? "" : " " + clock.Offset);
}

// Every row is parsed under both the C and the French locale. French writes its decimals with a
// comma, so number reading that followed the process locale could lose the fraction after a point.
TEST(CaptureFactsTest, TimesReadInTheFormsContainersWriteThem)
{
  struct Case { const char* text; const char* clock; };
  ForEachTextLocale([] {
    // Fractions are cut to milliseconds, not rounded: 59,9999999 gives 59.999, where rounding
    // would carry the clock into 2020. Second 60 is held at 59, missing seconds count as 0, an
    // offset may be hours alone, and blanks around the text are ignored.
    for (const Case& c : {Case{"2023-06-14T18:22:05+0200", "2023:06:14 18:22:05.000 +02:00"},   // QuickTime
                          Case{"2023-06-14T16:22:05.000000Z", "2023:06:14 16:22:05.000 +00:00"}, // creation_time
                          Case{"2023-06-14 18:22:05.25+02:00", "2023:06:14 18:22:05.250 +02:00"},
                          Case{"2021-03-04T05:06:07", "2021:03:04 05:06:07.000"}, // no offset: none written
                          Case{"2021-03-04T05:06", "2021:03:04 05:06:00.000"},
                          Case{"2019-12-31T23:59:59,9999999-0530", "2019:12:31 23:59:59.999 -05:30"},
                          Case{"2016-12-31T23:59:60Z", "2016:12:31 23:59:59.000 +00:00"}, // a leap second
                          Case{"2024-02-29T12:00:00+14", "2024:02:29 12:00:00.000 +14:00"},
                          Case{"  1999-01-02T03:04:05Z  ", "1999:01:02 03:04:05.000 +00:00"}}) {
      SCOPED_TRACE(c.text);
      TCaptureTime time;
      // A fatal failure leaves only the lambda: the remaining rows are skipped for this locale,
      // and the next locale still runs.
      ASSERT_TRUE(ParseCaptureTime(c.text, time));
      EXPECT_EQ(ClockText(time), c.clock);
    }
  });
}

// Several rows sit just past a limit: 2023 has no 29 February, hour 24 and minute 60 are out of
// range, and an offset of +1500 is refused although +14 is accepted above. Midnight on 1970-01-01
// and on 1904-01-01 are the zeros of the Unix and QuickTime clocks, which stand for a time never
// set.
TEST(CaptureFactsTest, NoTimeFromADayAloneAnImpossibleDateOrAZeroTime)
{
  for (const char* text : {"", "2023", "2023-06-14", "2023-06-14T", "2023-06-14T18", "2023-13-01T00:00:00",
                           "2023-02-29T10:00:00", "2023-06-14T24:00:00", "2023-06-14T18:60:00",
                           "2023-06-14T18:22:05+1500", "2023-06-14T18:22:05+02:0", "2023-06-14T18:22:05 garbage",
                           "1970-01-01T00:00:00.000000Z", "1904-01-01T00:00:00Z", "14/06/2023 18:22",
                           "2023-06-14T18:22:05."}) {
    SCOPED_TRACE(text);
    TCaptureTime time;
    // A value no parse put there, so that a refused text is seen to leave the caller's time
    // untouched, not cleared or half filled.
    time.LocalMicroseconds = 42;
    EXPECT_FALSE(ParseCaptureTime(text, time));
    EXPECT_EQ(time.LocalMicroseconds, 42) << "left as it was";
  }
}

TEST(CaptureFactsTest, AFramesTimeMovesTheClockAcrossDaysAndYearsItsOffsetKept)
{
  TCaptureTime time;
  ASSERT_TRUE(ParseCaptureTime("2023-12-31T23:59:58.500-0300", time));
  EXPECT_EQ(ClockText(LaterBy(time, 0)), "2023:12:31 23:59:58.500 -03:00");
  // LaterBy counts in microseconds: 58.500 s plus 1.499999 s is 59.999999 s, shown cut to .999.
  // One microsecond more, on the next line, reaches midnight and turns the year.
  EXPECT_EQ(ClockText(LaterBy(time, 1'499'999)), "2023:12:31 23:59:59.999 -03:00");
  EXPECT_EQ(ClockText(LaterBy(time, 1'500'000)), "2024:01:01 00:00:00.000 -03:00");
  // Sixty days and 40 ms: 31 days lead to 31 January and 29 more to 29 February, as 2024 is a leap
  // year; 58.500 s becomes 58.540 s. The first factor is too large for a 32-bit int, so the whole
  // product is computed in 64 bits.
  EXPECT_EQ(ClockText(LaterBy(time, 3'600'000'000 * 24 * 60 + 40'000)), "2024:02:29 23:59:58.540 -03:00");
}

TEST(CaptureFactsTest, PlacesReadInEveryIso6709Form)
{
  struct Case { const char* text; double latitude, longitude; bool altitude; double metres; };
  ForEachTextLocale([] {
    // The count of digits before the point tells the form: 2 for latitude and 3 for longitude are
    // degrees, 4 and 5 add minutes, 6 and 7 add seconds. So +4851.462 is 48 + 51.462 / 60 =
    // 48.8577. The sign covers the whole sum, which is why the southern row negates its bracket.
    // The name of a reference system after the altitude is passed over, and the closing slash may
    // be missing.
    for (const Case& c : {Case{"+48.8577+002.2950+035.000/", 48.8577, 2.2950, true, 35},
                          Case{"+48.8577+002.2950/", 48.8577, 2.2950, false, 0},
                          Case{"-33.8688+151.2093-012.5/", -33.8688, 151.2093, true, -12.5},
                          Case{"+4851.462+00217.700/", 48 + 51.462 / 60, 2 + 17.7 / 60, false, 0},
                          Case{"-335207.68+1511233.48/", -(33 + 52 / 60.0 + 7.68 / 3600), 151 + 12 / 60.0 + 33.48 / 3600,
                               false, 0},
                          Case{"+40.7128-074.0060+010CRSWGS_84/", 40.7128, -74.0060, true, 10},
                          Case{"+90-180", 90, -180, false, 0}}) {
      SCOPED_TRACE(c.text);
      TCapturePlace place;
      ASSERT_TRUE(ParseIso6709(c.text, place));
      EXPECT_NEAR(place.Latitude, c.latitude, 1e-9);
      EXPECT_NEAR(place.Longitude, c.longitude, 1e-9);
      // Checked fatally first, because the altitude is dereferenced below whenever the row expects
      // one.
      ASSERT_EQ(place.Altitude.has_value(), c.altitude);
      if (c.altitude)
        EXPECT_NEAR(*place.Altitude, c.metres, 1e-9);
    }
  });
}

TEST(CaptureFactsTest, NoPlaceFromWhatIsNone)
{
  // Refused here are a missing sign, a missing longitude, too few degree digits, degrees beyond 90
  // or 180, 75 minutes, text after the place, and an altitude sign with no digits.
  for (const char* text : {"", "/", "48.8577+002.2950/", "+48.8577/", "+48.8577+2.2950/", "+91.0+002.0/",
                           "+48.8577+181.0000/", "+4875.0+00217.7/", "+48.8577+002.2950 Paris", "+48.8577+002.2950+/",
                           "+4.8577+002.2950/"}) {
    SCOPED_TRACE(text);
    TCapturePlace place;
    EXPECT_FALSE(ParseIso6709(text, place));
  }
}

TEST(CaptureFactsTest, TheMostPreciseSourceWins)
{
  // The winners stand neither all first nor all last: the winning time follows two lesser ones,
  // while the winning make precedes its rival. Taking simply the first or the last tag found would
  // therefore fail.
  const std::vector<std::pair<std::string, std::string>> all = {
      {"creation_time", "2023-06-14T16:22:05.000000Z"},
      {"date", "2023-06-14T18:00:00"},
      {"COM.APPLE.QUICKTIME.CREATIONDATE", "2023-06-14T18:22:05+0200"}, // keys compared as FFmpeg does
      {"location", "+01.0000+002.0000/"},
      {"\xC2\xA9xyz", "+03.0000+004.0000/"},
      {"com.apple.quicktime.location.ISO6709", "+48.8577+002.2950+035.000/"},
      {"model", "Generic"},
      {"com.apple.quicktime.model", "iPhone 12"},
      {"make", "Apple Inc."},
      {"com.android.manufacturer", "Google"}};
  TCaptureFacts facts = CaptureFactsOf(all);
  ASSERT_TRUE(facts.Time && facts.Place);
  // The same instant as creation_time, but only the winning tag carries the local clock and its
  // +02:00.
  EXPECT_EQ(ClockText(*facts.Time), "2023:06:14 18:22:05.000 +02:00");
  EXPECT_DOUBLE_EQ(facts.Place->Latitude, 48.8577);
  EXPECT_EQ(facts.Model, "iPhone 12");
  EXPECT_EQ(facts.Make, "Apple Inc.");

  // Each source that is missing, or says nothing a clock can take, hands over to the next.
  facts = CaptureFactsOf({{"date", "2023-06-14"}, {"creation_time", "2023-06-14T16:22:05"}, {"\xC2\xA9xyz", "Paris"},
                          {"location", "+01.0000+002.0000/"}, {"com.android.model", "Pixel 7"}});
  ASSERT_TRUE(facts.Time && facts.Place);
  EXPECT_EQ(ClockText(*facts.Time), "2023:06:14 16:22:05.000 +00:00") << "creation_time is UTC, Z or not";
  EXPECT_DOUBLE_EQ(facts.Place->Latitude, 1);
  EXPECT_EQ(facts.Make, "");
  EXPECT_EQ(facts.Model, "Pixel 7");
  facts = CaptureFactsOf({{"date", "2021-03-04T05:06:07"}, {"creation_time", "2023-06-14T16:22:05Z"}});
  EXPECT_EQ(ClockText(*facts.Time), "2021:03:04 05:06:07.000") << "a date with its time before creation_time";

  // Tags that say nothing of time, place or device leave the optionals unset and the texts empty;
  // an empty creation_time counts as none.
  facts = CaptureFactsOf({{"title", "holidays"}, {"creation_time", ""}, {"encoder", "Lavf59"}});
  EXPECT_FALSE(facts.Time);
  EXPECT_FALSE(facts.Place);
  EXPECT_TRUE(facts.Make.empty() && facts.Model.empty());
}

TEST(CaptureFactsTest, TheTagsOfFilesTheFfmpegProgramWrites)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const QString dir = TestTempDir();
  const QString mov = dir + "/IMG_0001.mov";
  ASSERT_TRUE(WritePhoneVideo(mov, IphoneTags()));
  // Checks the fixture before the reader: if the ffmpeg program had not stored the tag, the
  // failure shows here and is not blamed on ReadCaptureFacts.
  ASSERT_EQ(ProbedTags(mov).value("com.apple.quicktime.location.ISO6709"), "+48.8577+002.2950+035.000/");
  TCaptureFacts facts = ReadCaptureFacts(mov.toStdString());
  ASSERT_TRUE(facts.Time && facts.Place && facts.Place->Altitude);
  EXPECT_EQ(ClockText(*facts.Time), "2023:06:14 18:22:05.000 +02:00");
  EXPECT_NEAR(facts.Place->Latitude, 48.8577, 1e-9);
  EXPECT_NEAR(facts.Place->Longitude, 2.2950, 1e-9);
  EXPECT_NEAR(*facts.Place->Altitude, 35, 1e-9);
  EXPECT_EQ(facts.Make, "Apple");
  EXPECT_EQ(facts.Model, "iPhone 12");

  // An Android phone's MP4: ©xyz (FFmpeg's "location") and ©day ("date").
  const QString mp4 = dir + "/VID_0001.mp4";
  ASSERT_TRUE(WritePhoneVideo(mp4, {{"location", "-33.8688+151.2093/"}, {"date", "2021-03-04T05:06:07+1100"}}));
  facts = ReadCaptureFacts(mp4.toStdString());
  ASSERT_TRUE(facts.Time && facts.Place);
  // The offset survives the file, so the clock stays the phone's local one and is not turned into
  // UTC.
  EXPECT_EQ(ClockText(*facts.Time), "2021:03:04 05:06:07.000 +11:00");
  EXPECT_NEAR(facts.Place->Latitude, -33.8688, 1e-9);
  EXPECT_FALSE(facts.Place->Altitude);

  // Matroska keeps the UTC time of its segment.
  const QString mkv = dir + "/clip.mkv";
  ASSERT_TRUE(WritePhoneVideo(mkv, {{"creation_time", "2022-01-02T03:04:05.000000Z"}}));
  facts = ReadCaptureFacts(mkv.toStdString());
  ASSERT_TRUE(facts.Time);
  EXPECT_EQ(ClockText(*facts.Time), "2022:01:02 03:04:05.000 +00:00");

  // A video that says nothing, a container the reader does not look into, what is no video.
  const QString bare = dir + "/bare.mp4";
  ASSERT_TRUE(WritePhoneVideo(bare, {}));
  facts = ReadCaptureFacts(bare.toStdString());
  EXPECT_FALSE(facts.Time || facts.Place);
  const QString ts = dir + "/clip.ts";
  ASSERT_TRUE(WritePhoneVideo(ts, {{"creation_time", "2022-01-02T03:04:05Z"}}));
  EXPECT_FALSE(ReadCaptureFacts(ts.toStdString()).Time);
  QFile text(dir + "/notes.mov");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  // The text holds a real key and a valid time under a video's file name, so neither the extension
  // nor a search of the bytes may be enough to yield a time.
  text.write("com.apple.quicktime.creationdate 2023-06-14T18:22:05+0200\n");
  // Closing flushes the text to disk; before that the reader could find an empty file.
  text.close();
  EXPECT_FALSE(ReadCaptureFacts(text.fileName().toStdString()).Time);
  EXPECT_FALSE(ReadCaptureFacts((dir + "/missing.mov").toStdString()).Time);
  EXPECT_FALSE(ReadCaptureFacts(dir.toStdString()).Time) << "a folder";
  // A named pipe is not opened: nobody writes to it, and a read would wait for ever.
  const std::string fifo = (dir + "/pipe.mov").toStdString();
  // Opening a pipe to read blocks until a writer comes, so a reader that opened it would hang this
  // test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadCaptureFacts(fifo).Time);
}

} // namespace
