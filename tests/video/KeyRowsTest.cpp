// Key rows of files as ffmpeg's command line makes them (encoded, remuxed with -c copy, raw
// streams muxed without composition times), in every container: the rows whose picture is a key
// picture in presentation order, as ffprobe lists the frames; the manifest marks the same rows; a
// decode that starts at a key row gives the picture a linear decode gives there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "avifile/AviFile.h"
#include "export/ExportFrames.h"
#include "fixtures/FfmpegProgram.h"
#include "fixtures/ReferenceDecode.h"
#include "support/TestMain.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

// x264 with groups of 12 pictures and up to 3 B-pictures, without scene cuts.
const QString kClosedGop = QStringLiteral("keyint=12:min-keyint=12:bframes=3:scenecut=0");
const QString kOpenGop = QStringLiteral("open-gop=1:") + kClosedGop;
const QString kRefresh = QStringLiteral("intra-refresh=1:") + kClosedGop;
// x265 starts its groups with CRA pictures, whose leading pictures lean on the group before.
const QString kCraGop = QStringLiteral("keyint=12:min-keyint=12:bframes=3:scenecut=0:open-gop=1:log-level=error");

// FFmpeg's MPEG-2 encoder with groups of 12 pictures, 2 B-pictures between anchors, open groups.
const QString kMpeg2OpenGop = QStringLiteral("-g 12 -bf 2 -flags -cgop");

// 48 frames of a moving test picture at 25 a second, encoded into path by encoder with params
// (x264's or x265's parameters, or options of FFmpeg's own encoders).
bool Encoded(const QString& encoder, const QString& params, const QString& path)
{
  QStringList options;
  if (encoder == QStringLiteral("libx265"))
    options = QStringList {"-x265-params", params};
  else if (encoder == QStringLiteral("libx264"))
    options = QStringList {"-x264-params", params};
  else
    options = params.split(' ');
  return RunFfmpegProgram(QStringList {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-frames:v", "48", "-c:v",
                                       encoder} +
                          options + QStringList {"-pix_fmt", "yuv420p", path});
}

// from's streams copied into to, inputArgs before its -i.
bool Copied(const QString& from, const QString& to, const QStringList& inputArgs = {})
{
  return RunFfmpegProgram(inputArgs + QStringList {"-i", from, "-c", "copy", to});
}

// The positions (from 0, in presentation order) of the frames ffprobe marks as key frames: the
// decoded pictures' own mark, or with packets the key marks of the packets, ranked by their
// presentation times.
std::vector<int32_t> FfprobeKeyFrames(const QString& path, bool packets = false)
{
  QProcess probe;
  const QString entries = packets ? QStringLiteral("packet=pts,flags") : QStringLiteral("frame=key_frame");
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0",
                                          packets ? "-show_packets" : "-show_frames", "-show_entries", entries, "-of",
                                          "csv=p=0", path});
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return {};
  std::vector<int32_t> keys;
  std::vector<std::pair<qint64, bool>> marks;
  const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    const QStringList cells = line.split(',');
    if (packets && cells.size() >= 2)
      marks.emplace_back(cells[0].toLongLong(), cells[1].contains('K'));
    else if (!packets && !cells.isEmpty() && (cells[0] == "0" || cells[0] == "1"))
      marks.emplace_back(static_cast<qint64>(marks.size()), cells[0] == "1"); // frames come in presentation order
  }
  std::sort(marks.begin(), marks.end());
  for (size_t k = 0; k < marks.size(); ++k)
    if (marks[k].second)
      keys.push_back(static_cast<int32_t>(k));
  return keys;
}

struct KeyRowCase
{
  const char* name;
  const char* extension;
  std::function<bool(const QString& dir, const QString& path)> make;
  int rowsPerPicture = 1; // 2: ffmpeg's AVI muxer writes an empty chunk after every picture
  // An intra refresh: its key packets are recovery points, which the decoded pictures do not
  // mark, and from which a decode gives right pictures only once the refresh has swept the whole
  // picture; the rows are those of the packets' marks.
  bool refresh = false;
};

// A source encoded as dir/source.extension, then copied into path, inputArgs before its -i.
std::function<bool(const QString&, const QString&)> CopyOf(QString encoder, QString params, QString extension,
                                                           QStringList inputArgs = {})
{
  return [=](const QString& dir, const QString& path) {
    const QString source = dir + "/source." + extension;
    return Encoded(encoder, params, source) && Copied(source, path, inputArgs);
  };
}

// A source encoded as an MP4, its stream taken out raw (Annex B), muxed into path at 25 a
// second: no composition times, the times rising in decoding order.
std::function<bool(const QString&, const QString&)> RawCopyOf(QString encoder, QString params)
{
  return [=](const QString& dir, const QString& path) {
    const bool hevc = encoder == QStringLiteral("libx265");
    const QString source = dir + "/source.mp4";
    const QString raw = dir + (hevc ? "/source.hevc" : "/source.h264");
    return Encoded(encoder, params, source) &&
           RunFfmpegProgram({"-i", source, "-c", "copy", "-bsf:v", hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb", "-f",
                             hevc ? "hevc" : "h264", raw}) &&
           Copied(raw, path, {"-r", "25"});
  };
}

std::function<bool(const QString&, const QString&)> EncodedAs(QString encoder, QString params)
{
  return [=](const QString&, const QString& path) { return Encoded(encoder, params, path); };
}

const std::vector<KeyRowCase>& Cases()
{
  const QString x264 = QStringLiteral("libx264"), x265 = QStringLiteral("libx265");
  const QString mpeg2 = QStringLiteral("mpeg2video");
  static const std::vector<KeyRowCase> cases = {
    {"h264_closed_mp4", "mp4", EncodedAs(x264, kClosedGop)},
    {"h264_closed_mkv", "mkv", CopyOf(x264, kClosedGop, "mp4")},
    {"h264_closed_mov", "mov", CopyOf(x264, kClosedGop, "mp4")},
    {"h264_closed_ts", "ts", CopyOf(x264, kClosedGop, "mp4")},
    {"h264_closed_avi", "avi", EncodedAs(x264, kClosedGop)},
    {"h264_open_mp4", "mp4", EncodedAs(x264, kOpenGop)},
    {"h264_open_mkv", "mkv", CopyOf(x264, kOpenGop, "mp4")},
    {"h264_open_mov", "mov", CopyOf(x264, kOpenGop, "mp4")},
    {"h264_open_ts", "ts", CopyOf(x264, kOpenGop, "mp4")},
    {"h264_open_avi", "avi", EncodedAs(x264, kOpenGop)},
    {"h264_open_avi_from_mp4", "avi", CopyOf(x264, kOpenGop, "mp4"), 2},
    {"h264_open_mp4_from_mkv", "mp4", CopyOf(x264, kOpenGop, "mkv")},
    {"h264_open_mp4_from_ts", "mp4", CopyOf(x264, kOpenGop, "ts")},
    {"h264_open_mkv_from_ts", "mkv", CopyOf(x264, kOpenGop, "ts")},
    {"h264_open_mp4_from_avi", "mp4", CopyOf(x264, kOpenGop, "avi")},
    {"h264_closed_mp4_from_avi", "mp4", CopyOf(x264, kClosedGop, "avi")},
    {"h264_open_mp4_from_raw", "mp4", RawCopyOf(x264, kOpenGop)},
    {"h264_closed_mp4_from_raw", "mp4", RawCopyOf(x264, kClosedGop)},
    {"hevc_cra_mp4", "mp4", EncodedAs(x265, kCraGop)},
    {"hevc_cra_mkv", "mkv", CopyOf(x265, kCraGop, "mp4")},
    {"hevc_cra_ts", "ts", CopyOf(x265, kCraGop, "mp4")},
    {"hevc_cra_mp4_from_raw", "mp4", RawCopyOf(x265, kCraGop)},
    {"mpeg2_open_avi", "avi", EncodedAs(mpeg2, kMpeg2OpenGop)},
    {"mpeg2_open_mp4_from_avi", "mp4", CopyOf(mpeg2, kMpeg2OpenGop, "avi")},
    {"h264_refresh_mp4", "mp4", EncodedAs(x264, kRefresh), 1, true},
    {"h264_refresh_mkv", "mkv", CopyOf(x264, kRefresh, "mp4"), 1, true},
    {"h264_refresh_ts", "ts", CopyOf(x264, kRefresh, "mp4"), 1, true},
  };
  return cases;
}

void PrintTo(const KeyRowCase& c, std::ostream* os)
{
  *os << c.name;
}

std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

// The rows the manifest of an export of every row marks as key frames (column image_cle).
std::vector<int32_t> ManifestKeyRows(TVideoStream stream, const std::string& video, int32_t rows, const QString& dir)
{
  TExportRequest request;
  request.VideoFileName = video;
  request.Folder = Std(dir + "/out");
  request.Kind = TPictureKind::Bmp;
  for (int32_t row = 0; row < rows; ++row)
    request.Rows.push_back(row);
  request.Stream = stream;
  request.Manifest = Std(dir + "/out/liste.csv");
  const TExportResult result = ExportFrames(request);
  EXPECT_TRUE(result.Failure.empty()) << result.Failure;
  QFile manifest(dir + "/out/liste.csv");
  std::vector<int32_t> marked;
  if (!manifest.open(QIODevice::ReadOnly))
    return marked;
  const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), rows + 1);
  for (int k = 1; k < lines.size(); ++k) {
    const QStringList cells = lines[k].split(',');
    if (cells.size() >= 5 && cells[4] == QStringLiteral("1"))
      marked.push_back(cells[1].toInt() - 1);
  }
  return marked;
}

class KeyRowsTest : public ::testing::TestWithParam<KeyRowCase>
{
};

TEST_P(KeyRowsTest, AreTheKeyPicturesInPresentationOrderEverywhere)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const KeyRowCase& c = GetParam();
  const QString dir = TestTempDir() + "/" + c.name;
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + "/" + c.name + "." + c.extension;
  ASSERT_TRUE(c.make(dir, path)) << "could not make " << c.name;
  const std::string video = Std(path);

  std::vector<int32_t> expected = FfprobeKeyFrames(path, c.refresh);
  ASSERT_GT(expected.size(), 1u) << "ffprobe shows no group after the first";
  for (int32_t& row : expected)
    row *= c.rowsPerPicture;
  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  const std::vector<int32_t> keys = GetKeyFrames(stream);
  EXPECT_EQ(keys, expected);
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  const int32_t rows = static_cast<int32_t>(info.dwLength);
  EXPECT_EQ(ManifestKeyRows(stream, video, rows, dir), keys);

  // A key row's picture is the key picture itself, also from a fresh start there.
  const std::vector<QImage> reference = DecodeAllFramesAsTheServiceConverts(video);
  ASSERT_EQ(static_cast<int32_t>(reference.size()) * c.rowsPerPicture, rows);
  for (const int32_t row : keys) {
    QImage seen;
    ASSERT_TRUE(GetVideoFrame(stream, seen, row)) << "row " << row;
    EXPECT_EQ(PictureChecksum(seen), PictureChecksum(reference[static_cast<size_t>(row / c.rowsPerPicture)]))
      << "row " << row;
    TVideoStream fresh = OpenVideoStream(video);
    ASSERT_NE(fresh, nullptr);
    QImage first;
    ASSERT_TRUE(GetVideoFrame(fresh, first, row)) << "first request, row " << row;
    EXPECT_EQ(PictureChecksum(first), PictureChecksum(seen)) << "first request, row " << row;
    CloseVideoStream(fresh);
  }
  CloseVideoStream(stream);
}

INSTANTIATE_TEST_SUITE_P(Files, KeyRowsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
