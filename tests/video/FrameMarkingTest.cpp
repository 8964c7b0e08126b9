// Choosing frames by rule over videos with known changes: shots, distinct pictures, every N rows
// and every N seconds (at a variable rate too), within parts of the video, and stopped midway.

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <string>
#include <vector>

#include "fixtures/MarkingVideos.h"
#include "support/TestMain.h"
#include "video/FrameMarking.h"
#include "video/VideoStream.h"

namespace {

// Each fixture written once for the whole program.
const std::string& FixturePath(const MarkingVideo& video)
{
  static std::map<std::string, std::string> written;
  auto it = written.find(video.name);
  if (it == written.end()) {
    static const QString dir = TestTempDir();
    const std::string path = QDir(dir).filePath(QString::fromLatin1(video.name) + ".mkv").toStdString();
    EXPECT_TRUE(WriteMediaFile(path, video.options)) << video.name;
    it = written.emplace(video.name, path).first;
  }
  return it->second;
}

struct TOpened
{
  TVideoStream Stream = nullptr;
  explicit TOpened(const std::string& path) : Stream(OpenVideoStream(path)) {}
  ~TOpened() { CloseVideoStream(Stream); }
};

std::vector<int32_t> Marked(const std::string& path, const TMarkRule& rule, std::vector<TRowSpan> spans = {})
{
  TOpened video(path);
  EXPECT_NE(video.Stream, nullptr);
  if (spans.empty()) {
    AVISTREAMINFOA info {};
    AVIStreamInfoA(video.Stream, &info, sizeof info);
    spans.push_back({0, static_cast<int32_t>(info.dwLength) - 1});
  }
  const TMarkResult result = MarkFrames(video.Stream, rule, spans);
  EXPECT_FALSE(result.Failed);
  EXPECT_FALSE(result.Cancelled);
  return result.Rows;
}

class MarkingFixtures : public ::testing::TestWithParam<MarkingVideo>
{
};

TEST_P(MarkingFixtures, ShotsStartWhereTheCutsAre)
{
  const MarkingVideo& video = GetParam();
  if (video.shots.empty())
    GTEST_SKIP() << "no shots to find in " << video.name;
  EXPECT_EQ(Marked(FixturePath(video), TMarkRule {TMarkRule::Scenes}), video.shots);
}

TEST_P(MarkingFixtures, DistinctPicturesStartWhereThePictureChanges)
{
  const MarkingVideo& video = GetParam();
  if (video.distinct.empty())
    GTEST_SKIP() << "no runs of pictures to find in " << video.name;
  EXPECT_EQ(Marked(FixturePath(video), TMarkRule {TMarkRule::Distinct}), video.distinct);
}

INSTANTIATE_TEST_SUITE_P(Videos, MarkingFixtures, ::testing::ValuesIn(MarkingVideos()),
                         [](const auto& info) { return std::string(info.param.name); });

const MarkingVideo& Fixture(const char* name)
{
  static const std::vector<MarkingVideo> videos = MarkingVideos();
  for (const MarkingVideo& v : videos)
    if (std::string(v.name) == name)
      return v;
  throw std::runtime_error(name);
}

TEST(MarkFrames, WithinPartsEachPartStartsItsOwnShot)
{
  // The cuts are at 12, 21, 36 and 46; a part is a video of its own that starts with a shot.
  const std::string& path = FixturePath(Fixture("cuts"));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Scenes}, {{5, 30}}), (std::vector<int32_t> {5, 12, 21}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Scenes}, {{40, 59}, {0, 3}}), (std::vector<int32_t> {0, 40, 46}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Distinct}, {{20, 22}}), (std::vector<int32_t> {20, 21}));
}

TEST(MarkFrames, EveryNRowsCountsFromEachPartsFirstRow)
{
  const std::string& path = FixturePath(Fixture("cuts"));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EveryRows, 20}), (std::vector<int32_t> {0, 20, 40}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EveryRows, 1}, {{3, 5}}), (std::vector<int32_t> {3, 4, 5}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EveryRows, 25}, {{7, 40}, {50, 55}}),
            (std::vector<int32_t> {7, 32, 50}));
  // Parts past the end are cut to the video; rows are chosen once where parts overlap.
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EveryRows, 100}, {{55, 1000}, {55, 58}}), (std::vector<int32_t> {55}));
}

// The frame shown at each multiple of Every milliseconds, from the frames' start times.
std::vector<int32_t> ShownAtMultiples(const std::vector<long long>& ticks, long long every, long long duration)
{
  std::vector<int32_t> rows;
  for (long long t = 0; t < duration; t += every) {
    int32_t shown = 0;
    for (size_t i = 0; i < ticks.size(); ++i)
      if (ticks[i] <= t)
        shown = static_cast<int32_t>(i);
    if (rows.empty() || rows.back() != shown)
      rows.push_back(shown);
  }
  return rows;
}

TEST(MarkFrames, EveryNSecondsTakesTheFrameShownAtEachMultiple)
{
  // A variable rate: a constant one would put frame 25 at one second, these frames do not.
  const MediaFileOptions o = VariableRateVideo(120);
  const std::string path = QDir(TestTempDir()).filePath("vfr.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  const long long last = o.ticks.back();
  const long long duration = last + (last - o.ticks[o.ticks.size() - 2]);
  for (const long long every : {1000LL, 500LL, 330LL, 7LL}) {
    SCOPED_TRACE(every);
    EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EverySeconds, every * 1000}),
              ShownAtMultiples(o.ticks, every, duration));
  }
  // Within a part, the multiples that fall in it; a part between two multiples has none.
  const std::vector<int32_t> all = ShownAtMultiples(o.ticks, 1000, duration);
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::EverySeconds, 1000000}, {{all[1], all[2]}}),
            (std::vector<int32_t> {all[1], all[2]}));
  EXPECT_TRUE(Marked(path, TMarkRule {TMarkRule::EverySeconds, 1000000}, {{all[1] + 1, all[2] - 1}}).empty());
}

TEST(MarkFrames, StopsWhenAsked)
{
  TOpened video(FixturePath(Fixture("cuts")));
  int64_t seen = 0;
  const TMarkResult result = MarkFrames(video.Stream, TMarkRule {TMarkRule::Scenes}, {{0, 59}},
                                        [&seen](int64_t done, int64_t total) {
                                          EXPECT_EQ(total, 60);
                                          seen = done;
                                          return done < 15;
                                        });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(seen, 15);
  EXPECT_EQ(result.Rows, (std::vector<int32_t> {0, 12}));
}

TEST(MarkFrames, NoStreamFails)
{
  EXPECT_TRUE(MarkFrames(nullptr, TMarkRule {TMarkRule::Scenes}, {{0, 9}}).Failed);
}

} // namespace
