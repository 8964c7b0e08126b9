// stillcut-export choosing frames by time and by rule, as a script runs it: --scenes (with the
// shortest shot and each shot's last row), --distinct and --every over videos with known changes,
// the sharpest frame near each moment, times in -f, --list, --info --json, and the usage errors
// of these options.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "cli/FrameChoice.h"
#include "fixtures/MarkingVideos.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"
#include "video/VideoStream.h"

namespace {

// One folder for all the tests here, made at the first call, so that a fixture written by one test
// can be read by the next.
const QString& Folder()
{
  static const QString folder = TestTempDir();
  return folder;
}

// Each fixture written once for the whole program.
QString FixtureFile(const MarkingVideo& video)
{
  static std::map<std::string, QString> written;
  auto it = written.find(video.name);
  if (it == written.end()) {
    const QString path = QDir(Folder()).filePath(QString::fromLatin1(video.name) + ".mkv");
    // This function returns a value, so it cannot use ASSERT_TRUE. The path is kept even when the
    // writing failed: it is not tried again, and the tests that use the file fail in their turn.
    EXPECT_TRUE(WriteMediaFile(QFile::encodeName(path).toStdString(), video.options));
    it = written.emplace(video.name, path).first;
  }
  return it->second;
}

// The reference stays valid because the list is static. A name that is not in the list throws,
// which gtest reports as a failure of the test that asked.
const MarkingVideo& Fixture(const char* name)
{
  static const std::vector<MarkingVideo> videos = MarkingVideos();
  for (const MarkingVideo& v : videos)
    if (std::string(v.name) == name)
      return v;
  throw std::runtime_error(name);
}

// What --list prints for Rows (from 0) of the file: each row's number and start.
QString Listing(const QString& path, const std::vector<int32_t>& rows)
{
  // The times come from the stream itself, so the tests below need to state rows alone, not times.
  TVideoStream stream = OpenVideoStream(QFile::encodeName(path).toStdString());
  QString text;
  for (const int32_t row : rows)
    text += QString::fromStdString(ListLine(row, GetVideoFrameTime(stream, row))) + '\n';
  CloseVideoStream(stream);
  return text;
}

struct TChoiceCase
{
  const char* fixture;
  QStringList args;          // before the video
  std::vector<int32_t> rows; // the rows (from 0) listed
};

// gtest finds this by its name and argument and uses it to describe a failing case; without it,
// the case would be shown as raw bytes.
void PrintTo(const TChoiceCase& c, std::ostream* os)
{
  *os << c.fixture << ' ' << c.args.join(' ').toStdString();
}

class ChoiceTable : public ::testing::TestWithParam<TChoiceCase>
{
};

// Each case runs --list with its words before the video and compares the whole output, so a
// missing, extra or misplaced row fails.
TEST_P(ChoiceTable, ListsTheRowsTheRuleChooses)
{
  const TChoiceCase& c = GetParam();
  const QString path = FixtureFile(Fixture(c.fixture));
  const TRun run = RunExport(Folder(), QStringList {"--list"} + c.args + QStringList {path});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Err, QString());
  // Shots end their lines with their last row, which ShotsListTheirLastRows checks.
  QString listed = run.Out;
  // filter finds the text inside a word, so --scenes=100 counts as well. The pattern needs digits
  // alone between a tab and the line's end: in "1, time, 14" it removes the 14 and cannot touch
  // the time, which has colons.
  if (c.args.filter("--scenes").size() > 0)
    listed.replace(QRegularExpression("\t[0-9]+\n"), "\n");
  EXPECT_EQ(listed.toStdString(), Listing(path, c.rows).toStdString());
}

std::vector<TChoiceCase> ChoiceCases()
{
  std::vector<TChoiceCase> cases;
  // A fixture with no expected rows for a rule gets no case for it, rather than a case that
  // expects an empty list.
  for (const MarkingVideo& v : MarkingVideos()) {
    if (!v.shots.empty())
      cases.push_back({v.name, {"--scenes"}, v.shots});
    if (!v.distinct.empty())
      cases.push_back({v.name, {"--distinct"}, v.distinct});
  }
  // 25 frames a second: 0:00.56 is frame 14, the cut; "-f" limits the search to its rows.
  cases.push_back({"cuts", {"-f", "0:00.56-0:01.80", "--scenes"}, {14, 30, 45}});
  // The range's first row starts a shot; the cut two rows on is too soon after it.
  cases.push_back({"cuts", {"-f", "13-60", "--scenes"}, {12, 30, 45}});
  // Row 14 is 14 rows after the first shot's start, one too few. Row 45 is exactly 15 after row 30
  // and is kept, so the minimum itself is long enough.
  cases.push_back({"cuts", {"--scenes", "--plan-min", "15", "-f", "1-60"}, {0, 30, 45}});
  // 0.7 s is 17.5 frames: 14 is too close to 0, 30 is far enough, and 45 is just 15 rows after 30.
  cases.push_back({"cuts", {"--scenes", "--plan-min", "0.7s"}, {0, 30}});
  // Row 4 is the range's first row; no other row from 5 to 11 starts a shot, even at 100.
  cases.push_back({"cuts", {"--scenes=100", "-f", "5-11"}, {4}});
  cases.push_back({"slides", {"--distinct", "50", "-f", "10-40"}, {9, 15, 30}});
  // The video has 60 frames, rows 0 to 59, so a fourth step at 60 falls outside.
  cases.push_back({"cuts", {"--every", "20"}, {0, 20, 40}});
  cases.push_back({"cuts", {"--every", "1s"}, {0, 25, 50}});
  // Steps are counted in time from the range's start: 1.0, 1.5 and 2.0 s. 1.5 s is 37.5 frames,
  // and the frame on screen then is 37. Adding a rounded step of 12 or 13 rows each time would not
  // give both 37 and 50.
  cases.push_back({"cuts", {"--every", "0.5s", "-f", "0:01-0:02"}, {25, 37, 50}});
  // A time means the frame on screen at that moment: 0.999 s is still row 24, which ends at 1 s. A
  // range may mix a time and a row number, as 0:00.04-3 does for rows 1 and 2 counted from 0. The
  // result is in the video's order, not the order asked.
  cases.push_back({"cuts", {"-f", "0:01,0:00.999,0:00.04-3,0:02.36-60"}, {1, 2, 24, 25, 59}});
  cases.push_back({"cuts", {"-f", "0:0:01.5"}, {37}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChoiceTable, ::testing::ValuesIn(ChoiceCases()));

TEST(FrameChoice, TheChosenFramesAreWrittenAsAnyListedFrames)
{
  const QString path = FixtureFile(Fixture("cuts"));
  const QString out = QDir(Folder()).filePath("shots");
  const TRun run = RunExport(Folder(), {"--scenes", "-t", "png", "-o", out, path});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // File names count from 1: the shots at 0, 14, 30 and 45 become 1, 15, 31 and 46.
  EXPECT_EQ(QDir(out).entryList(QDir::Files),
            (QStringList {"cuts-000001.png", "cuts-000015.png", "cuts-000031.png", "cuts-000046.png"}));
}

TEST(FrameChoice, ShotsListTheirLastRowsAndTheManifestHasThem)
{
  // The black frames 19 to 28 end the first shot and start none.
  const QString path = FixtureFile(Fixture("blackstretch"));
  const TRun run = RunExport(Folder(), {"--scenes", "--list", path});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // Listing takes rows from 0, so 28 is the list's row 29, the first after the black. The added
  // last column counts from 1: the shots are rows 1 to 18 and 29 to 50.
  const QStringList lines = Listing(path, {0, 28}).split('\n');
  EXPECT_EQ(run.Out, lines[0] + "\t18\n" + lines[1] + "\t50\n");

  const QString out = QDir(Folder()).filePath("shot-manifest");
  const QString manifest = QDir(out).filePath("plans.csv");
  const TRun written = RunExport(Folder(), {"--scenes", "-t", "bmp", "-o", out, "--manifeste", manifest, path});
  ASSERT_EQ(written.Status, 0) << written.Err.toStdString();
  QFile file(manifest);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The manifest's lines end in CR LF; splitting at LF leaves the CR on each, which is why the
  // texts expected below end in \r.
  const QList<QByteArray> rows = file.readAll().split('\n');
  ASSERT_GE(rows.size(), 3);
  // fin_plan comes after sha256, so the last field of each line is the shot's last row.
  EXPECT_EQ(rows[0], "fichier,image,secondes,temps,image_cle,largeur,hauteur,sha256,fin_plan\r");
  EXPECT_TRUE(rows[1].startsWith("blackstretch-000001.bmp,1,")) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].endsWith(",18\r")) << rows[1].toStdString();
  EXPECT_TRUE(rows[2].startsWith("blackstretch-000029.bmp,29,")) << rows[2].toStdString();
  EXPECT_TRUE(rows[2].endsWith(",50\r")) << rows[2].toStdString();
}

TEST(FrameChoice, TheSharpestFrameNearEachMomentIsListed)
{
  // Frames 7 and 23 are sharp, the others blurred alike.
  const QString path = QDir(Folder()).filePath("sharpness.mkv");
  ASSERT_TRUE(WriteMediaFile(QFile::encodeName(path).toStdString(), SharpnessVideo(40, {7, 23})));
  const struct
  {
    QStringList args;
    // Empty means that the loop below works the rows out.
    std::vector<int32_t> rows;
  } cases[] = {
      {{"--every", "10", "--nette", "3"}, {0, 7, 23, 30}},
      {{"--nette=2", "--every", "10"}, {0, 10, 20, 30}},
      {{"-f", "6,25", "--nette", "2"}, {7, 23}},
      // About a quarter of a second either side at 25 frames a second: 6 rows.
      {{"-f", "1,18", "--nette"}, {0, 23}},
      // Every row: those next to a sharp one become it.
      {{"-f", "1-40", "--nette", "1"}, {}},
  };
  // A moment moves to the sharpest row within the given distance and otherwise stays. With --every
  // 10 the moments are 0, 10, 20 and 30: at distance 3, 10 becomes 7 and 20 becomes 23, while 0
  // and 30 are each 7 rows from a sharp frame; at distance 2 none moves. For -f 6,25 the rows from
  // 0 are 5 and 24, which become 7 and 23.
  for (const auto& c : cases) {
    std::vector<int32_t> rows = c.rows;
    if (rows.empty())
      for (int32_t r = 0; r < 40; ++r)
        if (r != 6 && r != 8 && r != 22 && r != 24)
          rows.push_back(r);
    const TRun run = RunExport(Folder(), QStringList {"--list"} + c.args + QStringList {path});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.toStdString(), Listing(path, rows).toStdString()) << c.args.join(' ').toStdString();
  }
}

TEST(FrameChoice, InfoAsJsonHoldsTheSummaryTheCountTheRateAndTheLength)
{
  const MediaFileOptions o = VariableRateVideo(30);
  const QString path = QDir(Folder()).filePath("vfr.mkv");
  ASSERT_TRUE(WriteMediaFile(QFile::encodeName(path).toStdString(), o));
  const TRun run = RunExport(Folder(), {"--info", "--json", path});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // The plain output serves as the reference: its line k has to be the text of the k-th name
  // below.
  const TRun lines = RunExport(Folder(), {"--info", path});
  const QStringList texts = lines.Out.split('\n');
  QJsonParseError error {};
  const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8(), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.endsWith("}\n"));
  // With the check above, this makes the whole object a single line, which a script can read line
  // by line.
  EXPECT_EQ(run.Out.count('\n'), 1);
  const char* names[] = {"nom", "date", "taille", "format", "images", "img_sec", "duree"};
  // value gives an empty text past the end, so an output with too few lines is compared rather
  // than read out of range.
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(json.value(names[k]).toString(), texts.value(k)) << names[k];
  EXPECT_EQ(json.value("nombre_images").toInt(), 30);
  // The rate is a fraction in text. The frames are unevenly spaced, so its two parts are just
  // checked to be there and the first to be positive.
  const QStringList rate = json.value("cadence").toString().split('/');
  ASSERT_EQ(rate.size(), 2);
  EXPECT_GT(rate[0].toInt(), 0);
  // The last frame lasts as long as the one before it.
  const long long last = o.ticks.back(), length = last + (last - o.ticks[o.ticks.size() - 2]);
  EXPECT_DOUBLE_EQ(json.value("duree_secondes").toDouble(), length / 1000.0);
}

TEST(FrameChoiceJson, NamesThatAreNotUtf8OrHoldControlsStayValidJson)
{
  std::ostringstream out;
  WriteInfoJson(out, {"a\"b\\c\n\x01\xe9t\xc3\xa9.mkv", "d", "t", "f", "i", "r", "l"}, 3, 30000, 1001, -1);
  EXPECT_EQ(out.str(), "{\"nom\":\"a\\\"b\\\\c\\n\\u0001\\u00e9t\xc3\xa9.mkv\",\"date\":\"d\",\"taille\":\"t\","
                       "\"format\":\"f\",\"images\":\"i\",\"img_sec\":\"r\",\"duree\":\"l\",\"nombre_images\":3,"
                       "\"cadence\":\"30000/1001\",\"duree_secondes\":null}\n");
}

TEST(FrameChoice, UsageErrorsOfTheNewOptionsExitWithTwoAndSayWhy)
{
  const QString path = FixtureFile(Fixture("cuts"));
  // A bare number is a count of frames and has to be whole, so 1.5 is refused where 0.5s is
  // accepted. 0:03 is refused because the 60 frames at 25 a second end at 2.4 s. The conflicts
  // between options are tried in both orders: --list comes first in one case and last in others.
  const struct
  {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--every", "0"}, "--every demande un nombre d'images (10) ou de secondes (10s, 0.5s), pas « 0 »"},
      {{"--every", "1.5"}, "--every demande un nombre d'images (10) ou de secondes (10s, 0.5s), pas « 1.5 »"},
      {{"--every", "-2s"}, "--every demande un nombre d'images (10) ou de secondes (10s, 0.5s), pas « -2s »"},
      {{"--scenes", "0"}, "la sensibilité de --scenes est un nombre entier de 1 à 100, pas « 0 »"},
      {{"--distinct=abc"}, "la sensibilité de --distinct est un nombre entier de 1 à 100, pas « abc »"},
      {{"--scenes", "--every", "3"}, "une seule règle à la fois : --every, --scenes ou --distinct"},
      {{"--json"}, "--json ne va qu'avec --info"},
      {{"--info", "--scenes"}, "--info ne choisit aucune image : il ne se combine pas avec --every, --scenes, --distinct ou --list"},
      {{"--list", "-o", "x"}, "--list n'écrit aucun fichier : il ne se combine pas avec -t, -o, -y, --nom, -q, --sans-perte, --taille, --sans-meta ou --manifeste"},
      {{"--nom", "{n}", "--list"}, "--list n'écrit aucun fichier : il ne se combine pas avec -t, -o, -y, --nom, -q, --sans-perte, --taille, --sans-meta ou --manifeste"},
      {{"--list", "--sans-perte"}, "--list n'écrit aucun fichier : il ne se combine pas avec -t, -o, -y, --nom, -q, --sans-perte, --taille, --sans-meta ou --manifeste"},
      {{"-f", "1:75"}, "« 1:75 » n'est pas un instant de la vidéo : les secondes vont de 00 à 59 ; écrivez 2:15 ou 135s"},
      {{"-f", "0:01,5:"}, "« 5: » n'est pas un instant de la vidéo (1:05, 0:12.5, 1:02:03.25)"},
      {{"-f", "0:02-0:01"}, "intervalle à l'envers dans « 0:02-0:01 »"},
      {{"-f", "0:03"}, "l'instant « 0:03 » est après la fin de la vidéo (00:00:02.400)"},
      {{"-f", "0:01,,2"}, "liste d'images vide ou mal formée : « 1,,2 »"},
      {{"--plan-min", "1s"}, "--plan-min est la durée la plus courte d'un plan : il ne va qu'avec --scenes"},
      {{"--every", "5", "--plan-min", "1s"}, "--plan-min est la durée la plus courte d'un plan : il ne va qu'avec --scenes"},
      {{"--scenes", "--plan-min", "1.5"}, "--plan-min demande une durée en secondes (0.5s, 2s) ou en images (12), pas « 1.5 »"},
      {{"--scenes", "--plan-min", "-1s"}, "--plan-min demande une durée en secondes (0.5s, 2s) ou en images (12), pas « -1s »"},
      {{"--nette=abc"}, "--nette demande un nombre d'images de part et d'autre (8), pas « abc »"},
      {{"--info", "--nette"}, "--info ne choisit aucune image : il ne se combine pas avec --plan-min ou --nette"},
  };
  for (const auto& c : cases) {
    const TRun run = RunExport(Folder(), c.args + QStringList {path});
    EXPECT_EQ(run.Status, 2) << c.args.join(' ').toStdString();
    // The whole error output is compared, so a second message or a warning would fail as well.
    EXPECT_EQ(run.Err, QString("stillcut-export : %1\nEssayez « stillcut-export -h ».\n").arg(QString::fromUtf8(c.message)))
        << c.args.join(' ').toStdString();
    // A script that reads the output gets nothing to mistake for a list.
    EXPECT_EQ(run.Out, QString());
  }
}

} // namespace
