// Matroska files with an Info whose TimecodeScale is 0 are refused as damaged before libavformat,
// which divides by that scale once it has parsed such an Info (after a seek, for an Info in the
// place of the Cues), can stop the program; the look at the file's structure is bounded against
// hostile sizes; ordinary Matroska and WebM files, live ones of unknown sizes included, still open
// and give every frame.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/ContainerPatch.h"
#include "fixtures/FfmpegProgram.h"
#include "fixtures/VideoLayer.h"
#include "avifile/AviFile.h"
#include "engine/index/MatroskaInfo.h"
#include "support/TestMain.h"

namespace {

constexpr int kFrames = 30;
const std::string kInfoId("\x15\x49\xA9\x66", 4);
const std::string kScaleMs("\x2A\xD7\xB1\x83\x0F\x42\x40", 7); // TimecodeScale 1000000, 3 bytes

std::string TempPath(const std::string& name)
{
  return QFile::encodeName(TestTempDir() + "/" + QString::fromStdString(name)).toStdString();
}

QStringList Source(const char* encoder)
{
  return {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", QString::number(kFrames),
          "-c:v", encoder, "-g", "10"};
}

// Runs ffmpeg with its output written to stdout, which goes to path: a pipe to the muxer, which
// cannot go back to write sizes or an index.
bool RunFfmpegToPipe(const QStringList& args, const std::string& path)
{
  QProcess ffmpeg;
  ffmpeg.setStandardOutputFile(QFile::decodeName(QByteArray::fromStdString(path)));
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
         ffmpeg.exitCode() == 0;
}

// One element of an EBML file: where its head starts, where its data starts, its ID and size.
struct Ebml
{
  size_t head = 0;
  size_t data = 0;
  uint32_t id = 0;
  uint64_t size = 0;
};

std::optional<Ebml> EbmlAt(const std::string& b, size_t at)
{
  auto length = [](uint8_t first) {
    int n = 1;
    while (n <= 8 && !(first & (0x80 >> (n - 1))))
      ++n;
    return n;
  };
  if (at >= b.size())
    return std::nullopt;
  Ebml e;
  e.head = at;
  const int idLength = length(static_cast<uint8_t>(b[at]));
  if (idLength > 4 || at + idLength >= b.size())
    return std::nullopt;
  for (int k = 0; k < idLength; ++k)
    e.id = e.id << 8 | static_cast<uint8_t>(b[at + k]);
  const int sizeLength = length(static_cast<uint8_t>(b[at + idLength]));
  if (sizeLength > 8 || at + idLength + sizeLength > b.size())
    return std::nullopt;
  e.size = static_cast<uint8_t>(b[at + idLength]) & (0xFFu >> sizeLength);
  for (int k = 1; k < sizeLength; ++k)
    e.size = e.size << 8 | static_cast<uint8_t>(b[at + idLength + k]);
  e.data = at + idLength + sizeLength;
  return e;
}

// The Segment's top-level element with this ID (the first one), of a file of known sizes.
std::optional<Ebml> SegmentChild(const std::string& b, uint32_t id)
{
  auto header = EbmlAt(b, 0);
  if (!header)
    return std::nullopt;
  auto segment = EbmlAt(b, header->data + header->size);
  if (!segment || segment->id != 0x18538067)
    return std::nullopt;
  for (size_t at = segment->data; auto e = EbmlAt(b, at); at = e->data + e->size)
    if (e->id == id)
      return e;
  return std::nullopt;
}

// The first Info's TimecodeScale, written as 0 in its own three bytes.
bool ZeroFirstScale(std::string& b)
{
  const size_t at = b.find(kScaleMs);
  return at != std::string::npos && (b.replace(at + 4, 3, std::string(3, '\0')), true);
}

// The same, as a TimecodeScale of no bytes (the value 0) and a Void of the three left over.
bool EmptyFirstScale(std::string& b)
{
  const size_t at = b.find(kScaleMs);
  return at != std::string::npos && (b.replace(at, 7, std::string("\x2A\xD7\xB1\x80\xEC\x81\x00", 7)), true);
}

// The Cues, which libavformat parses at the first seek from where the SeekHead places them,
// replaced by a copy of the Info (its scale set to 0 when zero, its size to infoSize when given),
// the Segment's size made to match.
bool InfoInPlaceOfCues(std::string& b, bool zero, std::optional<uint8_t> infoSize = std::nullopt)
{
  const auto header = EbmlAt(b, 0);
  const auto info = SegmentChild(b, 0x1549A966);
  const auto cues = SegmentChild(b, 0x1C53BB6B);
  if (!header || !info || !cues || info->data - info->head != 5 || cues->data + cues->size != b.size())
    return false;
  const size_t segment = header->data + header->size;
  if (EbmlAt(b, segment)->data - segment != 12) // the 8-byte size libavformat's muxer writes
    return false;
  std::string copy = b.substr(info->head, info->data + info->size - info->head);
  const size_t scale = copy.find(kScaleMs);
  if (scale == std::string::npos)
    return false;
  if (zero)
    copy.replace(scale + 4, 3, std::string(3, '\0'));
  if (infoSize)
    copy[4] = static_cast<char>(0x80 | *infoSize);
  b.replace(cues->head, b.size() - cues->head, copy);
  const uint64_t size = b.size() - (segment + 12);
  for (int k = 0; k < 8; ++k)
    b[segment + 4 + k] = static_cast<char>(((uint64_t{1} << 56 | size) >> (8 * (7 - k))) & 0xFF);
  return true;
}

// The Cues made a Void of the same length: a file without an index.
bool CuesAsVoid(std::string& b)
{
  const auto cues = SegmentChild(b, 0x1C53BB6B);
  if (!cues)
    return false;
  const size_t head = cues->data - cues->head; // 4 bytes of ID and 1 to 5 of size
  if (head < 5 || head > 9)
    return false;
  std::string voidHead(1, static_cast<char>(0xEC));
  const int sizeLength = static_cast<int>(head) - 1;
  for (int k = sizeLength - 1; k >= 0; --k)
    voidHead += static_cast<char>((cues->size >> (8 * k)) & 0xFF);
  voidHead[1] = static_cast<char>(static_cast<uint8_t>(voidHead[1]) | (0x80 >> (sizeLength - 1)));
  b.replace(cues->head, head, voidHead);
  return true;
}

} // namespace

TEST(HostileMatroska, AFileWhoseInfoGivesATimeScaleOfZeroIsRefusedAsDamaged)
{
  // The file the fuzzer found: a second Info, after the Cluster and in the place the SeekHead
  // gives the Cues, whose TimecodeScale is 0.
  const std::string found = STILLCUT_SOURCE_DIR "/fuzz/corpus/fuzz_media_decode/matroska_zero_timecode_scale.mkv";
  EXPECT_TRUE(MatroskaInfoHasZeroTimecodeScale(found, QFile(QString::fromStdString(found)).size()));
  EXPECT_EQ(OpenVideoResult(found), AVIERR_BADFORMAT);

  if (!FfmpegProgramAvailable())
    GTEST_SKIP();
  const std::string plain = TempPath("plain.mkv");
  ASSERT_TRUE(RunFfmpegProgram(Source("libx264") + QStringList{QString::fromStdString(plain)}));
  const std::string original = fixtures::ReadFileBytes(plain);
  ASSERT_EQ(VideoLayerFrames(plain, kFrames).size(), static_cast<size_t>(kFrames));

  struct Case
  {
    const char* name;
    std::function<bool(std::string&)> patch;
  };
  const std::vector<Case> cases = {
    {"a second Info in the place of the Cues", [](std::string& b) { return InfoInPlaceOfCues(b, true); }},
    {"the first Info", ZeroFirstScale},
    {"the first Info, a scale of no bytes", EmptyFirstScale},
    {"both", [](std::string& b) { return InfoInPlaceOfCues(b, true) && ZeroFirstScale(b); }},
    // 126 bytes from near the end: what is there of the Info is what libavformat parses.
    {"a second Info claiming past the file",
     [](std::string& b) { return InfoInPlaceOfCues(b, true, uint8_t{126}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original;
    ASSERT_TRUE(c.patch(bytes));
    const std::string path = TempPath("zero.mkv");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));
    EXPECT_TRUE(MatroskaInfoHasZeroTimecodeScale(path, static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(OpenVideoResult(path), AVIERR_BADFORMAT);
    EXPECT_TRUE(VideoLayerFrames(path, 2).empty());
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(HostileMatroska, HostileSizesEndTheLookInsideTheFile)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP();
  const std::string plain = TempPath("sizes.mkv");
  ASSERT_TRUE(RunFfmpegProgram(Source("libx264") + QStringList{QString::fromStdString(plain)}));
  const std::string original = fixtures::ReadFileBytes(plain);
  const auto info = SegmentChild(original, 0x1549A966);
  ASSERT_TRUE(info);

  const std::string eightBytesHuge("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8);
  struct Case
  {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    // An Info of a sound scale that claims past the file, in the place of the Cues.
    std::string b = original;
    ASSERT_TRUE(InfoInPlaceOfCues(b, false, uint8_t{126}));
    cases.push_back({"an Info claiming past the file", b});
  }
  {
    // The EBML header claims 2^56 bytes.
    std::string b = original;
    b.replace(4, 1, eightBytesHuge);
    cases.push_back({"an EBML header claiming past the file", b});
  }
  {
    // A Segment of nothing but empty Voids: the look stops after a bounded number of them.
    std::string b = original.substr(0, SegmentChild(original, 0x114D9B74)->head);
    std::string voids;
    for (int k = 0; k < 30000; ++k)
      voids += std::string("\xEC\x80", 2);
    b += voids + original.substr(info->head);
    cases.push_back({"thirty thousand Voids", b});
  }
  {
    // Heads cut short and an ID of five bytes at the Segment's start.
    std::string b = original.substr(0, SegmentChild(original, 0x114D9B74)->head);
    cases.push_back({"a Segment cut after its head", b});
    cases.push_back({"an ID of five bytes", b + std::string("\x08\x01\x02\x03\x04\x81\x00", 7)});
    cases.push_back({"a size cut short", b + std::string("\x15\x49\xA9\x66\x01\xFF", 6)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("sizes-case.mkv");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, c.bytes));
    EXPECT_FALSE(MatroskaInfoHasZeroTimecodeScale(path, static_cast<int64_t>(c.bytes.size())));
    // The file is libavformat's to judge: whatever it says, the open ends and leaves nothing open.
    OpenVideoResult(path);
  }
  // A size the caller gives beyond the file's end is not read past.
  EXPECT_FALSE(MatroskaInfoHasZeroTimecodeScale(plain, int64_t{1} << 40));
  EXPECT_FALSE(MatroskaInfoHasZeroTimecodeScale(TempPath("no such file.mkv"), 100));
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(HostileMatroska, OrdinaryMatroskaAndWebmFilesOpenWithEveryFrame)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP();
  struct Case
  {
    const char* name;
    const char* encoder;
    QStringList muxer; // before the output
    bool pipe = false;
    std::function<bool(std::string&)> patch;
  };
  const std::vector<Case> cases = {
    {"Matroska with Cues", "libx264", {"-f", "matroska"}},
    {"Matroska without Cues", "libx264", {"-f", "matroska"}, false, CuesAsVoid},
    {"Matroska to a pipe", "libx264", {"-f", "matroska"}, true},
    {"WebM with Cues", "libvpx-vp9", {"-f", "webm"}},
    {"live WebM", "libvpx-vp9", {"-f", "webm", "-live", "1"}},
    {"WebM to a pipe", "libvpx-vp9", {"-f", "webm"}, true},
    {"Matroska remuxed with -c copy", "copy", {"-f", "matroska"}},
  };
  const std::string source = TempPath("source.mp4");
  ASSERT_TRUE(RunFfmpegProgram(Source("libx264") + QStringList{QString::fromStdString(source)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("ordinary.mkv");
    const QStringList input = std::string(c.encoder) == "copy"
                                ? QStringList{"-i", QString::fromStdString(source), "-c", "copy"}
                                : Source(c.encoder);
    if (c.pipe) {
      ASSERT_TRUE(RunFfmpegToPipe(input + c.muxer + QStringList{"pipe:1"}, path));
      // Written to a pipe, the Segment and its Clusters are of unknown size.
      const std::string b = fixtures::ReadFileBytes(path);
      ASSERT_NE(b.find(std::string("\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12)), std::string::npos);
    } else {
      ASSERT_TRUE(RunFfmpegProgram(input + c.muxer + QStringList{QString::fromStdString(path)}));
    }
    if (c.patch) {
      std::string b = fixtures::ReadFileBytes(path);
      ASSERT_TRUE(c.patch(b));
      ASSERT_TRUE(fixtures::WriteFileBytes(path, b));
    }
    EXPECT_FALSE(MatroskaInfoHasZeroTimecodeScale(path, QFile(QString::fromStdString(path)).size()));
    // One frame more than the file holds: exactly every frame comes.
    EXPECT_EQ(VideoLayerFrames(path, kFrames + 1).size(), static_cast<size_t>(kFrames));
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}
