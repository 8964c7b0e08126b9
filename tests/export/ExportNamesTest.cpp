// What an export's files are named, how large and good they are, what they say of their origin,
// and the manifest that lists them.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "export/ExportFrames.h"
#include "export/ExportNames.h"
#include "export/Manifest.h"
#include "export/NamePattern.h"
#include "export/PictureFile.h"
#include "export/SaveBitmapAs.h"
#include "export/ScaleToFit.h"
#include "export/WriteError.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/MediaFile.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

// Paths cross from Qt to the exporter as bytes in the file system's encoding, so a name with
// accents opens the same file on both sides.
std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

// A 10-frame video at 25 frames a second (frame r starts at r * 40 ms) whose key frames are rows
// 0, 4 and 8, in a folder of its own.
std::string MakeClip(const QString& folder, const QString& name = QStringLiteral("clip.avi"), int width = 64,
                     int height = 48)
{
  // With a key frame every 4 frames and no B-frames, the file holds its frames in display order,
  // and rows 0, 4 and 8 are the ones the manifest tests expect to be marked as keys.
  CodecAviOptions o;
  o.codec = CodecAviCodec::Mpeg4;
  o.frames = 10;
  o.width = width;
  o.height = height;
  o.gopSize = 4;
  o.maxBFrames = 0;
  const std::string path = Std(folder + "/" + name);
  // EXPECT and not ASSERT, since ASSERT needs a function that returns void. After a failure the
  // path is still returned and the test goes on.
  EXPECT_TRUE(WriteCodecAvi(path, o));
  return path;
}

// Hidden files are listed too, so a temporary file left behind by an export makes the comparison
// fail. A folder that doesn't exist gives an empty list.
QStringList Files(const QString& folder)
{
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The JPEG's COM markers, read by libjpeg's decompressor.
std::vector<std::string> JpegComments(const QString& path)
{
  // The manager has to stay the first member: libjpeg hands back only the pointer stored in
  // cinfo.err, and error_exit casts that pointer to the whole Trap to reach the jump buffer.
  struct Trap
  {
    jpeg_error_mgr manager;
    std::jmp_buf back;
  };
  std::vector<std::string> comments;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // libjpeg takes an empty memory source as an error, so an empty read returns here before any
  // decompressor exists.
  if (bytes.empty())
    return comments;
  jpeg_decompress_struct cinfo;
  Trap trap;
  cinfo.err = jpeg_std_error(&trap.manager);
  // The handler that jpeg_std_error installs ends the process. This one jumps back to the setjmp
  // below, as error_exit must not return to libjpeg.
  trap.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Trap*>(c->err)->back, 1); };
  // setjmp gives 0 when first passed and 1 after the jump from error_exit. It stands before the
  // first libjpeg call that can fail, and after the vectors are constructed, so the jump skips no
  // destructor of theirs.
  if (setjmp(trap.back)) {
    jpeg_destroy_decompress(&cinfo);
    ADD_FAILURE() << "libjpeg cannot read " << path.toStdString();
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Comment markers are dropped unless saving is asked for before the header is read. The limit of
  // 0xFFFF is above what one marker can hold, so no comment is cut short.
  jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // The marker data has no terminating zero, hence the explicit length. The strings are copied
  // here because the list belongs to cinfo and goes with it.
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
  jpeg_destroy_decompress(&cinfo);
  return comments;
}

// The quality ImageMagick reads back from a JPEG's quantisation tables.
int JpegQuality(const QString& path)
{
  QProcess identify;
  identify.start("identify", {"-format", "%Q", path});
  // A tool that can't be started, runs past 30 seconds or reports an error gives -1, which equals
  // none of the qualities asked for, so the comparison fails instead of passing unnoticed.
  if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
    return -1;
  return identify.readAllStandardOutput().trimmed().toInt();
}

// Rows count from 0 while {image} counts from 1, and {n} numbers the files of the export whatever
// their rows: rows 8 and 9 under {n}-{image} give 1-9 and 2-10. {temps} is the start of the frame,
// so row 9 is 9 * 40 = 360 ms, written with dashes where a clock has colons.
TEST(NamePattern, PatternsNameTheFilesOfAnExport)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  struct Case { const char* pattern; std::vector<int32_t> rows; QStringList names; };
  // A doubled brace stands for the brace itself: in {{{nom}}} the first two give {, then {nom}
  // gives clip, and the last two give }. No kind is set in the request, so the .jpg endings also
  // hold the default kind in place.
  const Case cases[] = {
    {"{nom}-{image:06}", {0, 1, 9}, {"clip-000001.jpg", "clip-000002.jpg", "clip-000010.jpg"}},
    {"{nom}_{image}", {0, 9}, {"clip_1.jpg", "clip_10.jpg"}},
    {"{image:3}", {2}, {"003.jpg"}},
    {"{nom} {temps}", {0, 3, 9}, {"clip 00-00-00.000.jpg", "clip 00-00-00.120.jpg", "clip 00-00-00.360.jpg"}},
    {"shot{n:04}", {5, 7}, {"shot0001.jpg", "shot0002.jpg"}},
    {"{n}-{image}", {8, 9}, {"1-9.jpg", "2-10.jpg"}},
    {"{{{nom}}}", {0}, {"{clip}.jpg"}},
    {"été {image}", {0}, {"été 1.jpg"}},
  };
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    TExportRequest request;
    request.VideoFileName = video;
    request.Rows = c.rows;
    // Each case has a folder of its own, because the whole listing of the folder is compared and
    // files from an earlier pattern would show up in it.
    request.Folder = Std(work + QStringLiteral("/out%1").arg(folder++));
    request.NamePattern = c.pattern;
    const TExportResult result = ExportFrames(request);
    EXPECT_EQ(result.Failure, "");
    QStringList expected = c.names;
    // The listing comes back in name order while the table follows the rows, so the expected names
    // are sorted before the two are compared.
    expected.sort();
    EXPECT_EQ(Files(QFile::decodeName(QByteArray::fromStdString(request.Folder))), expected);
  }
}

// Each pattern goes through both ways in: ExportFilePaths, which works out the names, and
// ExportFrames, which must refuse with the same reason behind its own prefix. An empty reason in
// the table marks a pattern that has to be accepted.
TEST(NamePattern, RefusedPatternsWriteNothingAndSayWhy)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  struct Case { const char* pattern; std::vector<int32_t> rows; const char* reason; };
  // Whether a pattern is refused can depend on the rows: {nom} gives clip.jpg for each row, so it
  // clashes only when two are asked for. The reasons are fragments looked for inside the message,
  // not the whole of it.
  const Case cases[] = {
    {"", {0}, "le modèle de nom est vide"},
    {"a/{image}", {0}, "contient « / »"},
    {"{nom}", {0, 1}, "le même nom « clip.jpg » à deux images"},
    {"x", {3, 4}, "le même nom « x.jpg »"},
    {"{image:02}-{temps}", {0}, ""}, // taken: a control that the table refuses only what it should
    {"{nom", {0}, "accolade « { » non fermée"},
    {"nom}", {0}, "accolade « } » sans « { »"},
    {"{titre}", {0}, "champ inconnu « {titre} »"},
    {"{image:}", {0}, "largeur invalide dans « {image:} »"},
    {"{image:x6}", {0}, "largeur invalide"},
    {"{image:0}", {0}, "largeur invalide"},
    {"{nom:06}", {0}, "« {nom:06} » n'a pas de largeur"},
    {"{temps:3}", {0}, "n'a pas de largeur"},
    {".", {0}, ""}, // ".jpg" is a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const QString folder = work + "/refused";
    TExportRequest request;
    request.VideoFileName = video;
    request.Rows = c.rows;
    request.Folder = Std(folder);
    request.NamePattern = c.pattern;
    std::vector<std::string> paths;
    std::string error;
    const bool taken = ExportFilePaths(request, nullptr, paths, error);
    const TExportResult result = ExportFrames(request);
    if (*c.reason == '\0') {
      EXPECT_TRUE(taken) << error;
      EXPECT_EQ(result.Failure, "");
      // The cases share one folder. An accepted pattern has just filled it, and unless it is
      // removed the next refused pattern would fail the check that the folder doesn't exist.
      QDir(folder).removeRecursively();
      continue;
    }
    EXPECT_FALSE(taken);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(result.Failure, "Exportation impossible : " + error);
    EXPECT_EQ(result.Written, 0);
    EXPECT_FALSE(QDir(folder).exists()) << "refused before the folder is made";
  }
  // A name longer than a folder takes is refused before the first file too.
  std::vector<std::string> names = {std::string(252, 'a') + ".jpg"};
  std::string error;
  // 252 letters and the 4 characters of .jpg make 256 bytes, the length the message has to quote.
  EXPECT_FALSE(CheckFileNames(names, error));
  EXPECT_NE(error.find("256 octets"), std::string::npos) << error;
}

// A side of 0 in the box sets no limit on that side. With both set, the tighter one decides:
// 1920x1080 in 1000x100 is held by the height, and 1920 * 100 / 1080 = 177.8 rounds to 178. For
// 1000x1 in a width of 10 the height would be 0.01, and it is kept at 1.
TEST(ScaleToFit, TheBoxKeepsTheAspectAndNeverEnlarges)
{
  struct Case { QSize picture; TMaxSize box; QSize fitted; };
  const Case cases[] = {
    {{1920, 1080}, {640, 0}, {640, 360}},
    {{1920, 1080}, {0, 360}, {640, 360}},
    {{1920, 1080}, {640, 640}, {640, 360}},
    {{1080, 1920}, {640, 640}, {360, 640}},
    {{1920, 1080}, {1000, 100}, {178, 100}},
    {{64, 48}, {640, 0}, {64, 48}},     // smaller than the box: as it is
    {{64, 48}, {64, 48}, {64, 48}},
    {{1000, 1}, {10, 0}, {10, 1}},      // never 0 pixels
    {{333, 17}, {100, 0}, {100, 5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitInside(c.picture, c.box), c.fitted) << c.picture.width() << "x" << c.picture.height();

  struct Text { const char* text; bool good; TMaxSize size; };
  // One side may be left out but not both, and the x is required even with a single side. Zero, a
  // sign, a space, a third number and 65536 are all refused.
  const Text texts[] = {
    {"640x", true, {640, 0}}, {"x360", true, {0, 360}}, {"640x360", true, {640, 360}},
    {"640", false, {}}, {"x", false, {}}, {"0x", false, {}}, {"65536x", false, {}}, {"-5x", false, {}},
    {"640x360x", false, {}}, {" 640x", false, {}}, {"", false, {}},
  };
  for (const Text& t : texts) {
    TMaxSize size;
    std::string error;
    EXPECT_EQ(ParseMaxSize(t.text, size, error), t.good) << t.text;
    // These two checks run for refused texts as well, where the expected size is the default one:
    // a failed parse must not leave half a size behind.
    EXPECT_EQ(size.Width, t.size.Width) << t.text;
    EXPECT_EQ(size.Height, t.size.Height) << t.text;
    if (!t.good)
      EXPECT_NE(error.find("taille invalide"), std::string::npos) << error;
  }
}

TEST(PictureFile, QualityAndSizeReadBackFromTheFiles)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work, "wide.avi", 320, 180);
  struct Case { TPictureKind kind; int quality; TMaxSize box; QSize size; };
  // The box is applied to a 320x180 video. For the PNG the width decides: 180 * 100 / 320 = 56.25
  // gives 56 rows. The 1000x1000 box is larger than the picture and so changes nothing.
  const Case cases[] = {
    {TPictureKind::Jpeg, 100, {}, {320, 180}},
    {TPictureKind::Jpeg, 90, {160, 0}, {160, 90}},
    {TPictureKind::Jpeg, 35, {0, 45}, {80, 45}},
    {TPictureKind::Jpeg, 60, {1000, 1000}, {320, 180}},
    {TPictureKind::Png, 100, {100, 100}, {100, 56}},
    {TPictureKind::Bmp, 100, {64, 0}, {64, 36}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    TExportRequest request;
    request.VideoFileName = video;
    request.Rows = {0, 5};
    request.Folder = Std(work + QStringLiteral("/q%1").arg(n++));
    request.Kind = c.kind;
    request.FileOptions.JpegQuality = c.quality;
    request.FileOptions.MaxSize = c.box;
    ASSERT_EQ(ExportFrames(request).Failure, "");
    for (int32_t row : request.Rows) {
      // The path is worked out again from the same request, so this also checks that
      // ExportFilePath agrees with where ExportFrames put the file.
      const QString path = QString::fromStdString(ExportFilePath(request, row));
      EXPECT_EQ(QImageReader(path).size(), c.size);
      if (c.kind == TPictureKind::Jpeg)
        EXPECT_EQ(JpegQuality(path), c.quality);
    }
  }
  // Scaled with a real filter: a flat picture stays flat, and a scaled frame is close to the
  // frame scaled by Qt's own smooth scaling.
  QImage flat(300, 200, QImage::Format_RGB32);
  flat.fill(qRgb(10, 200, 30));
  // The filter's weights have to add up to one: if they didn't, a picture of a single colour would
  // come out lighter or darker.
  EXPECT_EQ(ScalePicture(flat, QSize(150, 100)).pixel(75, 50), qRgb(10, 200, 30));
  // Transparency is scaled with the colours, and 16 bits a channel stay 16 bits.
  QImage clear(300, 200, QImage::Format_ARGB32);
  clear.fill(qRgba(200, 100, 50, 128));
  const QImage clearScaled = ScalePicture(clear, QSize(30, 20));
  EXPECT_TRUE(clearScaled.hasAlphaChannel());
  // Colour and alpha both have to come back exactly. A scaler that left the colours multiplied by
  // the alpha would give about half of each value here.
  EXPECT_EQ(clearScaled.pixel(15, 10), qRgba(200, 100, 50, 128));
  QImage deep(300, 200, QImage::Format_RGBX64);
  deep.fill(QColor::fromRgba64(1000, 30000, 65535));
  const QImage deepScaled = ScalePicture(deep, QSize(30, 20));
  // The depth alone would not show a pass through 8 bits, as the result could be widened again
  // afterwards. The check of the green value below covers that.
  EXPECT_EQ(deepScaled.depth(), 64);
  // libswscale keeps some 15 bits inside: near the value, and not what 8 bits would give (29812, 30069).
  EXPECT_NEAR(deepScaled.pixelColor(15, 10).rgba64().green(), 30000, 16);
  const QImage frame = MakeTestFrame(320, 180, 0);
  const QImage ours = ScalePicture(frame, QSize(160, 90));
  const QImage qt = frame.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Green alone is summed over the 14400 pixels. A mean below 12 means a sum below 172800, which
  // leaves room for two different smoothing filters but not for a shifted or garbled picture.
  int64_t difference = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x)
      difference += std::abs(qGreen(ours.pixel(x, y)) - qGreen(qt.pixel(x, y)));
  EXPECT_LT(difference / (160 * 90), 12) << "mean difference per pixel";
}

TEST(PictureFile, PngAndJpegCarryTheirProvenanceAndOnlyWhenAsked)
{
  const QString work = TestTempDir();
  // The accent, comma, quotes and space have to reach the metadata unchanged, with no escaping.
  const QString name = QStringLiteral("Scène, \"prise\" 2.avi");
  const std::string video = MakeClip(work, name);
  for (TPictureKind kind : {TPictureKind::Png, TPictureKind::Jpeg, TPictureKind::Bmp}) {
    for (bool provenance : {true, false}) {
      SCOPED_TRACE(PictureKindExtension(kind) + (provenance ? " with" : " without"));
      TExportRequest request;
      request.VideoFileName = video;
      request.Rows = {6};
      // Kind and flag are both part of the folder's name, so none of the six exports finds files
      // from another.
      request.Folder = Std(work + "/meta" + QString::fromStdString(PictureKindExtension(kind)) + (provenance ? "1" : "0"));
      request.Kind = kind;
      request.Provenance = provenance;
      ASSERT_EQ(ExportFrames(request).Failure, "");
      const QString path = QString::fromStdString(ExportFilePath(request, 6));
      if (kind == TPictureKind::Png) {
        QImageReader reader(path);
        QStringList keys = reader.textKeys();
        // Sorted because the order of the keys in the file doesn't matter. The comparison below is
        // with the full list, so an extra key fails as well as a missing one.
        keys.sort();
        if (!provenance) {
          EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
          continue;
        }
        EXPECT_EQ(keys, QStringList({"Frame", "Software", "Time", "Video"}));
        EXPECT_EQ(reader.text("Software"), QString::fromStdString(ProgramNameAndVersion()));
        // The line above compares the text with the function that also supplies it, so only this
        // fixed prefix would notice that function returning something wrong.
        EXPECT_TRUE(reader.text("Software").startsWith("Stillcut 1."));
        EXPECT_EQ(reader.text("Video"), name);
        // Row 6 is the seventh image and starts at 6 * 40 = 240 ms.
        EXPECT_EQ(reader.text("Frame"), "7");
        EXPECT_EQ(reader.text("Time"), "00:00:00.240");
      } else if (kind == TPictureKind::Jpeg) {
        const std::vector<std::string> comments = JpegComments(path);
        if (!provenance) {
          EXPECT_TRUE(comments.empty());
          continue;
        }
        // All four entries share a single comment marker, one to a line, with no line break after
        // the last.
        ASSERT_EQ(comments.size(), 1u);
        EXPECT_EQ(QString::fromStdString(comments[0]),
                  "Software: " + QString::fromStdString(ProgramNameAndVersion()) + "\nVideo: " + name +
                      "\nFrame: 7\nTime: 00:00:00.240");
      } else {
        // BMP has no place for it: the same bytes either way.
        QImage frame;
        // The frame is decoded again and saved without going through the exporter, which gives a
        // reference that can't contain any provenance.
        TVideoStream stream = OpenVideoStream(video);
        ASSERT_TRUE(GetVideoFrame(stream, frame, 6));
        CloseVideoStream(stream);
        ASSERT_TRUE(SaveBitmapAs(Std(work + "/plain.bmp"), frame));
        EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(work + "/plain.bmp"));
      }
    }
  }
  // The default options are the plain writer's, byte for byte (JPEG at quality 100 as always).
  const QImage frame = MakeTestFrame(40, 30, 3);
  // Compared as bytes and not as pixels, so a changed encoder setting or an added metadata block
  // shows up even when the picture looks the same.
  for (const char* file : {"-a.jpg", "-a.png", "-a.bmp"}) {
    std::string failure;
    ASSERT_TRUE(WritePictureFile(Std(work + "/options" + file), frame, TWriteOptions(), failure)) << failure;
    ASSERT_TRUE(SaveBitmapAs(Std(work + "/plain" + file), frame));
    EXPECT_EQ(ReadFileBytes(work + "/options" + file), ReadFileBytes(work + "/plain" + file)) << file;
  }
}

// The manifest as Python's csv module reads it: one list of fields a line.
std::vector<QStringList> ParseCsv(const QString& path)
{
  QProcess python;
  // A reader independent of the writer under test. strict=True turns malformed quoting into an
  // error, newline='' leaves line endings to the csv module, and json.dumps writes plain ASCII by
  // default, so accents survive whatever encoding Python's output has.
  python.start("python3", {"-c",
                           "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                           path});
  EXPECT_TRUE(python.waitForFinished(30000));
  // When Python fails it prints no JSON, the result is an empty list, and the callers stop at
  // their ASSERT on the number of rows before indexing into it.
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  std::vector<QStringList> rows;
  const QString json = QString::fromUtf8(python.readAllStandardOutput());
  // json.dumps of a list of lists of strings: parsed through Qt's JSON reader.
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  for (const QJsonValue& line : document.array()) {
    QStringList fields;
    for (const QJsonValue& field : line.toArray())
      fields << field.toString();
    rows.push_back(fields);
  }
  return rows;
}

TEST(Manifest, ParsesAsCsvAndItsHashesAreTheFiles)
{
  const QString work = TestTempDir();
  // The name holds a comma and quotes so that the file column can be read back only if it is
  // quoted correctly.
  const QString name = QStringLiteral("Scène, \"prise\" ü.avi");
  const std::string video = MakeClip(work, name);
  TExportRequest request;
  request.VideoFileName = video;
  request.Rows = {0, 3, 4, 9};
  request.Folder = Std(work + "/out");
  request.Kind = TPictureKind::Jpeg;
  request.NamePattern = "{nom}-{image}";
  request.FileOptions.JpegQuality = 80;
  request.FileOptions.MaxSize = TMaxSize {32, 0};
  request.Manifest = Std(work + "/liste.csv");
  ASSERT_EQ(ExportFrames(request).Failure, "");

  const std::vector<QStringList> rows = ParseCsv(work + "/liste.csv");
  // One header line and four pictures.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], QString::fromLatin1(ManifestHeader).split(','));
  // The expected columns for rows 0, 3, 4 and 9 at 40 ms a frame: row 3 gives 120 ms, written once
  // as a clock time and once as seconds with six decimals. Only rows 0 and 4 are key frames.
  const char* times[] = {"00:00:00.000", "00:00:00.120", "00:00:00.160", "00:00:00.360"};
  const char* seconds[] = {"0.000000", "0.120000", "0.160000", "0.360000"};
  const char* keys[] = {"1", "0", "1", "0"};
  for (size_t i = 0; i < 4; ++i) {
    const QStringList& line = rows[i + 1];
    SCOPED_TRACE(i);
    ASSERT_EQ(line.size(), 8);
    const QString file = QStringLiteral("Scène, \"prise\" ü-%1.jpg").arg(request.Rows[i] + 1);
    EXPECT_EQ(line[0], file);
    EXPECT_EQ(line[1], QString::number(request.Rows[i] + 1));
    EXPECT_EQ(line[2], seconds[i]);
    EXPECT_EQ(line[3], times[i]);
    EXPECT_EQ(line[4], keys[i]);
    // The size listed is that of the written picture and not of the video: 64x48 held to a width
    // of 32 gives 32x24.
    EXPECT_EQ(line[5], "32");
    EXPECT_EQ(line[6], "24");
    QFile bytes(work + "/out/" + file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The hash is taken from the file on disk, in lower-case hex, so the manifest has to describe
    // the encoded bytes and not the frame before encoding.
    EXPECT_EQ(line[7], QString::fromLatin1(QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex()));
  }
  // RFC 4180's quoting, and lines ended by CR LF.
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvField("plain"), "plain");
  // The argument is in microseconds, and the last digit checks that none of the six decimals is
  // lost.
  EXPECT_EQ(SecondsText(3723004001), "3723.004001");
  const std::vector<uint8_t> text = ReadFileBytes(work + "/liste.csv");
  // Read as raw bytes because the csv parser accepts other line endings too. The 2 is for CR LF,
  // and starting at the first byte also rules out a byte order mark.
  EXPECT_EQ(std::string(text.begin(), text.begin() + static_cast<long>(std::string(ManifestHeader).size()) + 2),
            std::string(ManifestHeader) + "\r\n");
}

TEST(Manifest, ANameThatASpreadsheetWouldRunAsAFormulaIsWrittenAsText)
{
  struct Case { const char* text; const char* cell; };
  // Only the first character counts: =, +, - or @ there gets an apostrophe in front. The same sign
  // further on, or after a space, is left alone, as are an empty text and one that already starts
  // with an apostrophe.
  const Case cases[] = {
    {"=HYPERLINK(\"x\";\"y\")", "'=HYPERLINK(\"x\";\"y\")"},
    {"+33-000001.jpg", "'+33-000001.jpg"},
    {"-clip-000001.jpg", "'-clip-000001.jpg"},
    {"@SUM(A1)", "'@SUM(A1)"},
    {"clip-000001.jpg", "clip-000001.jpg"},
    {"a=b.jpg", "a=b.jpg"},
    {" =x.jpg", " =x.jpg"},
    {"'quoted.jpg", "'quoted.jpg"},
    {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpreadsheetText(c.text), c.cell) << c.text;

  // Names from the videos' names: the file keeps its name, its cell says it as text, and the
  // other cells are as they always were.
  const QString work = TestTempDir();
  for (const QString& name : {QStringLiteral("=HYPERLINK(\"x\",\"y\").avi"), QStringLiteral("-clip.avi"),
                              QStringLiteral("@cmd.avi"), QStringLiteral("+33.avi")}) {
    SCOPED_TRACE(name.toStdString());
    TExportRequest request;
    request.VideoFileName = MakeClip(work, name);
    request.Rows = {4};
    request.Folder = Std(work + "/out");
    request.Kind = TPictureKind::Bmp;
    request.Manifest = Std(work + "/liste.csv");
    ASSERT_EQ(ExportFrames(request).Failure, "");
    // The four characters of .avi are cut off, and the default pattern adds the image number in
    // six digits: row 4 becomes 000005. The file on disk has no apostrophe, only its cell does.
    const QString file = name.chopped(4) + "-000005.bmp";
    EXPECT_TRUE(QFile::exists(work + "/out/" + file));
    const std::vector<QStringList> rows = ParseCsv(work + "/liste.csv");
    ASSERT_EQ(rows.size(), 2u);
    // The first seven columns are compared, which leaves out the hash.
    EXPECT_EQ(rows[1].mid(0, 7), QStringList({"'" + file, "5", "0.160000", "00:00:00.160", "1", "64", "48"}));
    // The next name uses the same folder and the same manifest path, so both are cleared to let
    // each export start from nothing.
    QDir(work + "/out").removeRecursively();
    QFile::remove(work + "/liste.csv");
  }
}

TEST(Manifest, KeyFramesAreTheDecodersInEveryContainer)
{
  // H.264 in MP4 and Matroska, with B-frames: a key frame every 6 frames, in presentation order.
  const QString work = TestTempDir();
  for (const char* container : {"mp4", "matroska"}) {
    SCOPED_TRACE(container);
    MediaFileOptions o;
    o.container = container;
    o.frames = 14;
    o.gopSize = 6;
    // scenecut=0 keeps the encoder from adding key frames where the picture changes, so the group
    // size alone places them, at rows 0, 6 and 12.
    o.encoderOptions = "keyint_min=6:scenecut=0";
    if (!MediaFileAvailable(o))
      GTEST_SKIP() << "this FFmpeg cannot write H.264";
    const std::string video = Std(work + "/keys." + (std::string(container) == "mp4" ? "mp4" : "mkv"));
    ASSERT_TRUE(WriteMediaFile(video, o));
    TExportRequest request;
    request.VideoFileName = video;
    for (int32_t row = 0; row < 14; ++row)
      request.Rows.push_back(13 - row); // backwards: each frame from a fresh decode or the cache
    request.Folder = Std(work + "/" + container);
    request.Kind = TPictureKind::Bmp;
    request.Manifest = Std(work + "/" + container + ".csv");
    ASSERT_EQ(ExportFrames(request).Failure, "");
    const std::vector<QStringList> rows = ParseCsv(QString::fromStdString(request.Manifest));
    ASSERT_EQ(rows.size(), 15u);
    QStringList keys;
    // Column 4 is the key flag and column 1 the image number.
    for (size_t i = 1; i < rows.size(); ++i)
      if (rows[i][4] == "1")
        keys << rows[i][1];
    // Rows 12, 6 and 0 are images 13, 7 and 1. They come in descending order because the manifest
    // follows the order of the request, which runs backwards.
    EXPECT_EQ(keys, QStringList({"13", "7", "1"}));
  }
}

TEST(Manifest, AStoppedExportListsTheFilesItWrote)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  TExportRequest request;
  request.VideoFileName = video;
  request.Rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  request.Folder = Std(work + "/out");
  request.Manifest = Std(work + "/out/liste.csv");
  int calls = 0;
  // The callback asks for a stop by returning false, here from its fourth call on. How many files
  // are finished by then isn't assumed: the checks below go by result.Written.
  const TExportResult result = ExportFrames(request, [&calls](int32_t, int32_t) { return ++calls < 4; });
  EXPECT_TRUE(result.Cancelled);
  const std::vector<QStringList> rows = ParseCsv(work + "/out/liste.csv");
  ASSERT_EQ(rows.size(), static_cast<size_t>(result.Written) + 1);
  QStringList listed;
  for (size_t i = 1; i < rows.size(); ++i)
    listed << rows[i][0];
  // This manifest lies in the export's own folder and doesn't list itself, so its name is added
  // before the comparison with the folder's contents.
  listed << "liste.csv";
  listed.sort();
  EXPECT_EQ(Files(work + "/out"), listed);

  // A manifest that cannot be written is said, after a stop too; the pictures stay.
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "whole");
    request.Folder = Std(work + (stop ? "/stopped" : "/whole"));
    // The folder named missing is never created, so opening the manifest fails with ENOENT, the
    // error the message has to end with.
    request.Manifest = Std(work + "/missing/liste.csv");
    // Stopped once two files are written, however the encoders' threads are timed.
    const TExportResult failed = ExportFrames(request, [stop](int32_t done, int32_t) { return !stop || done < 2; });
    EXPECT_EQ(failed.Failure, "Impossible d'enregistrer « " + request.Manifest + " » : " + SystemErrorText(ENOENT));
    // Written counts exactly the pictures still in the folder, so neither the stop nor the failed
    // manifest may remove any or leave a partial file beside them.
    EXPECT_EQ(Files(QString::fromStdString(request.Folder)).size(), static_cast<qsizetype>(failed.Written));
    EXPECT_GT(failed.Written, 0);
  }
}

} // namespace
