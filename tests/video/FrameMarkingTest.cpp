// Choosing frames by rule over videos with known changes: shots (cuts, a fade, a dissolve, a
// dissolve out of a soft picture, a black stretch, a texture after a cut, static, pictures that
// differ in colour alone, the shortest shot, where each shot ends), distinct pictures, every N
// rows and every N seconds (at a variable rate too), the sharpest frame near each moment, within
// parts of the video, and stopped midway.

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
  // The cuts are at 14, 30 and 45; a part is a video of its own that starts with a shot.
  const std::string& path = FixturePath(Fixture("cuts"));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Scenes}, {{0, 40}}), (std::vector<int32_t> {0, 14, 30}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Scenes}, {{29, 59}, {0, 3}}), (std::vector<int32_t> {0, 29, 45}));
  EXPECT_EQ(Marked(path, TMarkRule {TMarkRule::Distinct}, {{28, 31}}), (std::vector<int32_t> {28, 30}));
}

// Each shot's first and last rows.
std::vector<std::pair<int32_t, int32_t>> Shots(const std::string& path, TMarkRule rule = TMarkRule {TMarkRule::Scenes})
{
  TOpened video(path);
  AVISTREAMINFOA info {};
  AVIStreamInfoA(video.Stream, &info, sizeof info);
  const TMarkResult result = MarkFrames(video.Stream, rule, {{0, static_cast<int32_t>(info.dwLength) - 1}});
  EXPECT_EQ(result.ShotEnds.size(), result.Rows.size());
  std::vector<std::pair<int32_t, int32_t>> shots;
  for (size_t k = 0; k < result.Rows.size() && k < result.ShotEnds.size(); ++k)
    shots.emplace_back(result.Rows[k], result.ShotEnds[k]);
  return shots;
}

TEST(MarkFrames, EachShotEndsBeforeTheNextTransitionOrABlackStretch)
{
  using TShots = std::vector<std::pair<int32_t, int32_t>>;
  const struct
  {
    const char* fixture;
    TShots shots;
  } cases[] = {
      {"cuts", {{0, 13}, {14, 29}, {30, 44}, {45, 59}}},
      // The fade out shows the first shot still (but for its last frame, too dark to show
      // anything); the black and the fade in belong to no shot.
      {"fade", {{0, 18}, {35, 43}}},
      {"blackstretch", {{0, 17}, {28, 49}}},
      // The frames that mix the two shots belong to neither.
      {"dissolve", {{0, 19}, {35, 59}}},
      {"texture", {{0, 19}, {20, 49}, {50, 74}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shots(FixturePath(Fixture(c.fixture))), c.shots) << c.fixture;
}

TEST(MarkFrames, ADissolveOutOfASoftPictureIsNoFade)
{
  // A picture of little contrast in the middle of the scale is no fade's dim end: the dissolve out
  // of it starts a shot where it settles (the last frame of a long dissolve is within a few
  // hundredths of the next shot's, so a frame either way is the same still).
  const std::string path = QDir(TestTempDir()).filePath("softdissolve.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, SoftDissolveVideo()));
  const std::vector<int32_t> rows = Marked(path, TMarkRule {TMarkRule::Scenes});
  ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], 0);
  EXPECT_NEAR(rows[1], 58, 1);
}

TEST(MarkFrames, NoTwoShotsStartWithinTheShortestShot)
{
  // Shots of 14, 16, 15 and 15 frames at 25 frames a second.
  const std::string& path = FixturePath(Fixture("cuts"));
  const struct
  {
    int64_t least;
    bool rows;
    std::vector<int32_t> shots;
  } cases[] = {
      {-1, false, {0, 14, 30, 45}},     // the default, half a second: 13 frames
      {0, true, {0, 14, 30, 45}},
      {15, true, {0, 30, 45}},          // the second shot is too soon after the first
      {16, true, {0, 30}},              // the last is too soon after the third
      {600000, false, {0, 30, 45}},     // 0.6 s: 15 frames
      {2000000, false, {0}},
  };
  for (const auto& c : cases) {
    TMarkRule rule {TMarkRule::Scenes};
    rule.MinShot = c.least;
    rule.MinShotInRows = c.rows;
    EXPECT_EQ(Marked(path, rule), c.shots) << c.least << (c.rows ? " rows" : " us");
  }
  // The shot that was too short is part of the one before it.
  TMarkRule rule {TMarkRule::Scenes};
  rule.MinShot = 15;
  rule.MinShotInRows = true;
  EXPECT_EQ(Shots(path, rule), (std::vector<std::pair<int32_t, int32_t>> {{0, 29}, {30, 44}, {45, 59}}));
}

const std::string& SharpnessPath()
{
  // Blurred frames, all alike, but frames 7 and 23.
  static const std::string path = [] {
    const std::string p = QDir(TestTempDir()).filePath("sharpness.mkv").toStdString();
    EXPECT_TRUE(WriteMediaFile(p, SharpnessVideo(40, {7, 23})));
    return p;
  }();
  return path;
}

TEST(MarkFrames, TheSharpestFrameNearEachMomentTakesItsPlace)
{
  const struct
  {
    TMarkRule rule;
    std::vector<TRowSpan> spans;
    std::vector<int32_t> rows;
  } cases[] = {
      // Moments 0, 10, 20 and 30: a sharp frame within 3 rows of 10 and of 20; 0 and 30 have
      // only blurred frames about them, all alike, and keep their own.
      {{TMarkRule::EveryRows, 10, 0, -1, false, 3}, {}, {0, 7, 23, 30}},
      {{TMarkRule::EveryRows, 10, 0, -1, false, 2}, {}, {0, 10, 20, 30}},
      {{TMarkRule::EveryRows, 10, 0, -1, false, -1}, {}, {0, 10, 20, 30}},
      // The moment's own frame when it is the sharpest; a part's frames only.
      {{TMarkRule::EveryRows, 1, 0, -1, false, 5}, {{5, 9}}, {7}},
      {{TMarkRule::EveryRows, 100, 0, -1, false, 10}, {{10, 20}}, {10}},
      // At 25 frames a second the default looks 6 rows either side.
      {{TMarkRule::EveryRows, 20, 0, -1, false, kSharpestByDefault}, {}, {0, 23}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Marked(SharpnessPath(), c.rule, c.spans), c.rows) << c.rule.Every << " " << c.rule.Sharpest;

  // Moments given one by one, as rows of a list: each their own sharpest, two may become one.
  TOpened video(SharpnessPath());
  const TMarkResult near = SharpestNear(video.Stream, {5, 24, 26, 39}, 3);
  EXPECT_FALSE(near.Failed);
  EXPECT_EQ(near.Rows, (std::vector<int32_t> {7, 23, 23, 39}));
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
  EXPECT_EQ(result.Rows, (std::vector<int32_t> {0, 14}));
}

TEST(MarkFrames, NoStreamFails)
{
  EXPECT_TRUE(MarkFrames(nullptr, TMarkRule {TMarkRule::Scenes}, {{0, 9}}).Failed);
}

} // namespace
