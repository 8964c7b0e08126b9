// MP4 files whose sample tables claim far more than the file holds are refused before anything is
// built from them; an index over the memory budget is refused as such; every container's open
// tells how far it has come from its first read, libavformat's own open included, and stops as
// cancelled when its reporter asks.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/ContainerPatch.h"
#include "fixtures/MediaFile.h"
#include "fixtures/VideoLayer.h"
#include "avifile/AviFile.h"
#include "engine/OpenProgress.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"

namespace {

using fixtures::FindMp4Box;
using fixtures::PutBe32;

constexpr uint32_t kClaimed = 1000000; // samples, in a file of a few kilobytes

std::string TempPath(const std::string& name)
{
  return QFile::encodeName(TestTempDir() + "/" + QString::fromStdString(name)).toStdString();
}

MediaFileOptions Small(int frames)
{
  MediaFileOptions o;
  o.frames = frames;
  o.gopSize = 25;
  o.maxBFrames = 2;
  o.width = 32;
  o.height = 32;
  return o;
}

size_t Payload(const std::string& bytes, const char* table)
{
  const auto box = FindMp4Box(bytes, std::string("moov/trak/mdia/minf/stbl/") + table);
  return box ? box->Payload() : 0;
}

// One size for every sample, and as many samples as claimed.
bool ClaimSizes(std::string& bytes)
{
  const size_t stsz = Payload(bytes, "stsz");
  if (!stsz)
    return false;
  PutBe32(bytes, stsz + 4, 100);
  PutBe32(bytes, stsz + 8, kClaimed);
  return true;
}

// One run of the time table that times all the claimed samples.
bool ClaimTimes(std::string& bytes)
{
  const size_t stts = Payload(bytes, "stts");
  if (!stts)
    return false;
  PutBe32(bytes, stts + 4, 1);
  PutBe32(bytes, stts + 8, kClaimed);
  return true;
}

// One chunk run that puts all the claimed samples in each chunk.
bool ClaimChunks(std::string& bytes)
{
  const size_t stsc = Payload(bytes, "stsc");
  if (!stsc)
    return false;
  PutBe32(bytes, stsc + 4, 1);
  PutBe32(bytes, stsc + 8, 1);
  PutBe32(bytes, stsc + 12, kClaimed);
  return true;
}

// Tables that count more entries than their box holds.
bool LongSizeTable(std::string& bytes)
{
  const size_t stsz = Payload(bytes, "stsz");
  return stsz && (PutBe32(bytes, stsz + 8, kClaimed), true);
}

bool LongChunkTable(std::string& bytes)
{
  const size_t stco = Payload(bytes, "stco");
  return stco && (PutBe32(bytes, stco + 4, kClaimed), true);
}

// An edit list that shows the whole track again and again.
bool RepeatedEdits(std::string& bytes)
{
  constexpr uint32_t kEdits = 4000;
  std::string elst(8 + 12 * kEdits, '\0');
  PutBe32(elst, 4, kEdits);
  for (uint32_t k = 0; k < kEdits; ++k) {
    PutBe32(elst, 8 + 12 * k, 0x7FFFFFFF); // longer than the track: all of it
    PutBe32(elst, 8 + 12 * k + 4, 0);      // from its start
    PutBe32(elst, 8 + 12 * k + 8, 0x10000); // at normal speed
  }
  return fixtures::ReplaceMp4Box(bytes, "moov/trak/edts/elst", fixtures::Mp4BoxBytes("elst", elst));
}

TEST(HostileSampleTables, TablesClaimingMoreThanTheFileHoldsAreRefused)
{
  const MediaFileOptions o = Small(300);
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  const std::string plain = TempPath("plain.mp4");
  ASSERT_TRUE(WriteMediaFile(plain, o));
  ASSERT_EQ(OpenVideoResult(plain), AVIERR_OK);
  const std::string original = fixtures::ReadFileBytes(plain);

  struct Case
  {
    const char* name;
    std::function<bool(std::string&)> patch;
  };
  const std::vector<Case> cases = {
    // Each claims a million samples: libavformat would build an entry for each.
    {"every table", [](std::string& b) { return ClaimSizes(b) && ClaimTimes(b) && ClaimChunks(b); }},
    {"the sizes", ClaimSizes},
    {"the times", ClaimTimes},
    {"the chunks", ClaimChunks},
    {"a size table longer than its box", LongSizeTable},
    {"a chunk table longer than its box", LongChunkTable},
    // 4000 times 300 samples: 1.2 million rows.
    {"an edit list", RepeatedEdits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original;
    ASSERT_TRUE(c.patch(bytes));
    const std::string path = TempPath("claims.mp4");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));
    ASSERT_LT(bytes.size(), 100000u);
    EXPECT_EQ(OpenVideoResult(path), AVIERR_BADFORMAT);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(HostileSampleTables, AnIndexOverTheBudgetIsRefusedAsLackOfMemory)
{
  const MediaFileOptions o = Small(300);
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  const std::string path = TempPath("index.mp4");
  ASSERT_TRUE(WriteMediaFile(path, o));
  const int64_t previous = SetStreamMemoryBudget(4096);
  EXPECT_EQ(OpenVideoResult(path), AVIERR_MEMORY);
  SetStreamMemoryBudget(previous);
  EXPECT_EQ(OpenVideoResult(path), AVIERR_OK);
}

TEST(HostileSampleTables, EveryOpenReportsFromItsFirstReadAndStopsAsCancelled)
{
  MediaFileOptions mkv = Small(600);
  mkv.container = "matroska";
  MediaFileOptions mp4 = Small(600);
  if (!MediaFileAvailable(mkv) || !MediaFileAvailable(mp4))
    GTEST_SKIP();
  const std::string indexed = TempPath("progress.mp4");
  const std::string scanned = TempPath("progress.mkv");
  ASSERT_TRUE(WriteMediaFile(indexed, mp4));
  ASSERT_TRUE(WriteMediaFile(scanned, mkv));
  for (const std::string& path : {indexed, scanned}) {
    SCOPED_TRACE(path);
    const int64_t size = QFile(QFile::decodeName(QByteArray::fromStdString(path))).size();
    std::vector<std::pair<int64_t, int64_t>> reports;
    {
      OpenProgressScope scope([&](int64_t done, int64_t total) {
        reports.emplace_back(done, total);
        return true;
      });
      ASSERT_EQ(OpenVideoResult(path), AVIERR_OK);
    }
    // libavformat's probe and open read the file before any index is built: the first report
    // comes before them.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().first, 0);
    for (size_t k = 0; k < reports.size(); ++k) {
      EXPECT_EQ(reports[k].second, size);
      EXPECT_LE(reports[k].first, size);
      if (k > 0)
        EXPECT_GE(reports[k].first, reports[k - 1].first);
    }
    const int all = static_cast<int>(reports.size());
    for (int allowed : {0, 1, all / 2, all - 1}) {
      SCOPED_TRACE(std::to_string(allowed) + " of " + std::to_string(all));
      int calls = 0;
      OpenProgressScope scope([&](int64_t, int64_t) { return calls++ < allowed; });
      EXPECT_EQ(OpenVideoResult(path), AVIERR_USERABORT);
      EXPECT_EQ(calls, allowed + 1); // nothing is read once the reporter said stop
      EXPECT_EQ(AVIFileUseCount(), 0);
    }
  }
}

} // namespace
