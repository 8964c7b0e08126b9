// The About component: what OpenDlg shows for files with every kind of version information.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "UrlRecorder.h"
#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "about/URLLink.h"
#include "app/Unit1.h"
#include "fileinfo/FileManager.h"
#include "fixtures/VersionResource.h"
#include "platform/locale/DateTime.h"
#include "platform/locale/RegionalSettings.h"
#include "platform/paths/MinimizeName.h"
#include "support/TestMain.h"

using namespace fixtures;

namespace {

// What the About window held when OpenDlg showed it, or after OpenDlg returned without showing.
struct TShown
{
  // Set by Open and not by Snapshot, which can't tell whether the window was shown by OpenDlg.
  bool Shown = false;
  QStringList Lines; // Label1 .. Label6, URLLink1, Label8, Label9
  QString Name, Date;
  bool Icon = false;
};

// The order of the labels fixes the indexes that the tests use: 0 to 5 are Label1 to Label6, 6 is
// the link, 7 is Label8 and 8 is Label9. Label7 and Label10 are kept apart as the name and the
// date. The window must exist.
TShown Snapshot(TAbout* w)
{
  TShown s;
  for (QLabel* l : {w->Label1, w->Label2, w->Label3, w->Label4, w->Label5, w->Label6,
                    static_cast<QLabel*>(w->URLLink1), w->Label8, w->Label9})
    s.Lines << l->text();
  s.Name = w->Label7->text();
  s.Date = w->Label10->text();
  s.Icon = !w->Image1->pixmap().isNull();
  return s;
}

// Runs OpenDlg; when the window shows, takes what it shows and closes it with "Ok".
TShown Open(TAPropos& about)
{
  TShown shown;
  // OpenDlg doesn't return while the window is modal, so the closing has to be queued beforehand:
  // a timer of 0 ms fires once the window's event loop runs.
  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (AboutWindow && AboutWindow->isVisible()) {
      // The snapshot replaces the whole structure, so Shown is set after it. Both come before the
      // click that closes the window.
      shown = Snapshot(AboutWindow);
      shown.Shown = true;
      AboutWindow->Button1Click();
    }
  });
  closer.start(0);
  about.OpenDlg();
  // When OpenDlg returned without an event loop, the timer is still pending and has to be dropped.
  closer.stop();
  // The window object exists even when it wasn't shown, and what its labels hold then is part of
  // what the tests check.
  if (!shown.Shown)
    shown = Snapshot(AboutWindow);
  return shown;
}

// Calls without a name use the same file name, so a test that needs two different files passes its
// own.
QString Executable(const TPeContent& content, const QString& name = QStringLiteral("tool.exe"))
{
  return WriteBytes(TestTempDir(), name, BuildPe(content));
}

QString WithVersion(const TVersionContent& version)
{
  return Executable({false, BuildVersionResource(version), qRgb(20, 120, 220)});
}

// Nine empty strings, one for each label in TShown::Lines. A null QString equals an empty one, so
// cleared and never filled labels both match.
const QStringList NoLines(9);

class APropos : public ::testing::Test
{
protected:
  // Declared before About, whose initializer needs it already constructed.
  QWidget Form; // a window: the component's owner is a form
  TAPropos* About = new TAPropos(&Form);

  // Successive calls in a test go through the same component and window, so text left over from an
  // earlier file shows up as a failure.
  TShown OpenFile(const QString& path)
  {
    About->SetFilename(path);
    return Open(*About);
  }
};

} // namespace

TEST_F(APropos, ShowsEveryLineOfCompleteVersionInformation)
{
  const TShown s = OpenFile(WithVersion(CompleteVersion()));
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Lines, (QStringList{QStringLiteral("Stillcut Test Works"), QStringLiteral("Stillcut"),
                                  QStringLiteral("Copie d'images"), QStringLiteral("Version 1.0 (Build 1.3.0.0)"),
                                  QStringLiteral("Copyright \u00A9 2026 Stillcut"), QStringLiteral("Images fixes"),
                                  QStringLiteral("stillcut.example.org"), QStringLiteral("Stillcut.exe"),
                                  QStringLiteral("Stillcut\u2122")}));
  EXPECT_TRUE(s.Icon);
  // The link takes the size its text asks for once the text is set.
  EXPECT_EQ(AboutWindow->URLLink1->size(), AboutWindow->URLLink1->sizeHint());
}

TEST_F(APropos, FindsAnotherLanguageThroughTheTranslationTablesFirstEntry)
{
  // The argument names the string table: language 0409, code page 04B0.
  TVersionContent content = CompleteVersion("040904B0");
  // A second table that the translation table names only second is not read.
  TVersionContent french = With(CompleteVersion(), "ProductName", "Autre");
  content.Tables.push_back(french.Tables[0]);
  // Each pair is language, then code page, and the first spells the table name 040904B0. Were the
  // second pair followed, the product line could read "Autre".
  content.Translation = Translation({{0x0409, 0x04B0}, {0x040C, 0x04E4}});
  const TShown s = OpenFile(WithVersion(content));
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Lines[1], QStringLiteral("Stillcut"));
  EXPECT_EQ(s.Lines[3], QStringLiteral("Version 1.0 (Build 1.3.0.0)"));
}

TEST_F(APropos, BuildsTheVersionLineFromTheKeysThatArePresent)
{
  // A key that is absent and one that is empty differ: an empty ProductVersion still gives
  // "Version " with its space, an absent one gives nothing. The space before "(Build" belongs to
  // the build part, so it stays when that part stands alone.
  struct Case
  {
    const char* What;
    TVersionContent Content;
    const char* Line;
  } cases[] = {
      {"both", CompleteVersion(), "Version 1.0 (Build 1.3.0.0)"},
      {"no ProductVersion", Without(CompleteVersion(), "ProductVersion"), " (Build 1.3.0.0)"},
      {"no FileVersion", Without(CompleteVersion(), "FileVersion"), "Version 1.0"},
      {"empty ProductVersion", Without(With(CompleteVersion(), "ProductVersion", ""), "FileVersion"), "Version "},
      {"neither", Without(Without(CompleteVersion(), "FileVersion"), "ProductVersion"), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OpenFile(WithVersion(c.Content)).Lines[3], QString::fromUtf8(c.Line)) << c.What;
}

TEST_F(APropos, PresentButEmptyOrLengthlessKeysGiveEmptyLines)
{
  TVersionContent content = With(With(CompleteVersion(), "Comments", ""), "LegalTrademarks", "");
  // Here the text stays in the resource and only its stated length is 0. VerQueryValueA then
  // reports a Len of 0, unlike an empty text that has a length for its terminating zero.
  for (auto& s : content.Tables[0].Strings)
    if (s.Key == "CompanyName")
      s.ValueLength = 0;
  const TShown shown = OpenFile(WithVersion(content));
  EXPECT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Lines[0], QString());
  EXPECT_EQ(shown.Lines[5], QString());
  EXPECT_EQ(shown.Lines[8], QString());
  // A neighbour with a normal value shows that only the altered keys lose their lines.
  EXPECT_EQ(shown.Lines[1], QStringLiteral("Stillcut"));
}

TEST_F(APropos, CutsAValueAtTheValueBuffersSize)
{
  const std::string longName(300, 'n');
  // The é takes two bytes, numbers 256 and 257. A cut after 256 bytes splits it, and the expected
  // line drops the half character and keeps the 255 letters.
  const std::string accented = std::string(255, 'a') + "\u00E9\u00E9"; // the 256th byte starts an é
  const TShown s = OpenFile(WithVersion(With(With(CompleteVersion(), "ProductName", longName), "Comments", accented)));
  // Of 300 one-byte letters, exactly 256 remain.
  EXPECT_EQ(s.Lines[1], QString::fromStdString(longName.substr(0, 256)));
  EXPECT_EQ(s.Lines[5], QString::fromStdString(std::string(255, 'a')));
}

TEST_F(APropos, WithoutVersionInformationShowsIconNameAndDateOnly)
{
  const QString path = Executable({false, std::nullopt, qRgb(200, 0, 0)});
  const TShown s = OpenFile(path);
  // Having no version resource at all doesn't keep the window from showing; in the tests below, a
  // resource that is there but can't be used does.
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Lines, NoLines);
  EXPECT_TRUE(s.Icon);
  EXPECT_FALSE(s.Name.isEmpty());
  EXPECT_FALSE(s.Date.isEmpty());
}

TEST_F(APropos, ShowsNothingWithoutAUsableTranslationTable)
{
  TVersionContent none = CompleteVersion();
  none.Translation.reset();
  TVersionContent half = CompleteVersion();
  // Two bytes hold a language without its code page, half of the four-byte entry that is needed to
  // name a string table.
  half.Translation = ByteVector{0x0C, 0x04};
  for (const TVersionContent& content : {none, half}) {
    // First a complete file, so that the lines and the icon have something to lose.
    OpenFile(Executable({false, BuildVersionResource(CompleteVersion()), std::nullopt}, QStringLiteral("a.exe")));
    // Text that no file could produce: finding it again afterwards proves that OpenDlg gave up
    // before it wrote the name line.
    AboutWindow->Label7->setText(QStringLiteral("previous name"));
    const TShown s = OpenFile(Executable({false, BuildVersionResource(content), qRgb(0, 200, 0)}, QStringLiteral("b.exe")));
    EXPECT_FALSE(s.Shown);
    EXPECT_EQ(s.Lines, NoLines);
    EXPECT_TRUE(s.Icon); // replaced before the version information was read
    EXPECT_EQ(s.Name, QStringLiteral("previous name"));
  }
}

TEST_F(APropos, ShowsNothingWhenTheRootQueryFails)
{
  TVersionContent wrongRoot = CompleteVersion();
  // Ten characters where ReadVersionRoot wants fifteen, so the root is refused. VersionBlockSize
  // still gives 4 and not 0: the file counts as having version information, and it is the query
  // that fails.
  wrongRoot.RootKey = "VS_VERSION";
  OpenFile(WithVersion(CompleteVersion()));
  const TShown s = OpenFile(Executable({false, BuildVersionResource(wrongRoot), qRgb(0, 0, 200)}));
  EXPECT_FALSE(s.Shown);
  EXPECT_EQ(s.Lines, NoLines);
  EXPECT_TRUE(s.Icon);
}

TEST_F(APropos, ShowsNothingForAMissingFileOrAFolder)
{
  OpenFile(WithVersion(CompleteVersion()));
  // Taken from the window after a complete file. A path that isn't a readable file empties the
  // nine lines but leaves the icon, name and date of the previous file.
  const TShown before = Snapshot(AboutWindow);
  for (const QString& path : {TestTempDir() + QStringLiteral("/missing.exe"), TestTempDir()}) {
    const TShown s = OpenFile(path);
    EXPECT_FALSE(s.Shown);
    EXPECT_EQ(s.Lines, NoLines);
    EXPECT_EQ(s.Name, before.Name);
    EXPECT_EQ(s.Date, before.Date);
    EXPECT_EQ(s.Icon, before.Icon);
  }
}

TEST(AProposOwner, ShowsNothingWhenTheOwnerIsNotAForm)
{
  const QString path = WithVersion(CompleteVersion());
  QWidget form;
  QWidget* control = new QWidget(&form);
  QObject plain;
  // Two ways of not being a form: a widget inside another one, which is no window, and an object
  // that is no widget. The component lives for one turn only, and Open must read AboutWindow
  // before it goes.
  for (QObject* owner : {static_cast<QObject*>(control), &plain}) {
    TAPropos about(owner);
    about.SetFilename(path);
    const TShown s = Open(about);
    EXPECT_FALSE(s.Shown);
    EXPECT_EQ(s.Lines, NoLines);
  }
}

TEST_F(APropos, ASecondFileWithFewerKeysEmptiesTheLinesItLacks)
{
  // Fills all the lines first; without that, an empty line would not prove that the old text was
  // removed.
  OpenFile(WithVersion(CompleteVersion()));
  const TShown s = OpenFile(WithVersion(Without(Without(CompleteVersion(), "CompanyName"), "LegalCopyright")));
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Lines[0], QString());
  EXPECT_EQ(s.Lines[4], QString());
  EXPECT_EQ(s.Lines[1], QStringLiteral("Stillcut"));
}

TEST_F(APropos, DateLineGivesDateTimeAndSizeWithTheWideByteUnit)
{
  // 500 equal bytes are neither a PE nor an ELF file, so there is no version information and the
  // window still shows.
  const QString path = WriteBytes(TestTempDir(), QStringLiteral("small.bin"), ByteVector(500, 7));
  const TShown s = OpenFile(path);
  EXPECT_TRUE(s.Shown);
  // GetFileDate takes the path as 8-bit text, in the encoding that Qt uses for file names.
  const std::string name = QFile::encodeName(path).toStdString();
  EXPECT_TRUE(s.Date.startsWith(QString::fromStdString(DateTimeToText(GetFileDate(name))) + QStringLiteral(" (")))
      << s.Date.toStdString();
  // The unit for plain bytes is padded with four spaces before the "o", and the padding is part of
  // the expected text.
  EXPECT_TRUE(s.Date.endsWith(QStringLiteral("    o)"))) << s.Date.toStdString();
}

TEST_F(APropos, FileNameLineShowsAPathThatFitsWholeAndShortensALongOne)
{
  const QString shortPath = WriteBytes(TestTempDir(), QStringLiteral("a.bin"), ByteVector(10, 1));
  QString folder = TestTempDir();
  // Eight folders of this length make the path far wider than the 316 pixels of the line.
  for (int i = 0; i < 8; ++i)
    folder += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
  QDir().mkpath(folder);
  const QString longPath = WriteBytes(folder, QStringLiteral("clip.bin"), ByteVector(10, 1));

  // Widths depend on the font, so they are measured with the label's own.
  const QFontMetrics metrics(AboutWindow->Label7->font());
  // The width of the short path depends on where the temporary folder is. If it didn't fit, the
  // next check would fail for a reason unrelated to the component.
  ASSERT_LE(metrics.horizontalAdvance(shortPath), 316);
  EXPECT_EQ(OpenFile(shortPath).Name, shortPath);

  const QString shown = OpenFile(longPath).Name;
  // The root, the last folder and the file name stay; the folders between them become "...".
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/.../"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/a-rather-long-folder-name-7/clip.bin"))) << shown.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shown), 316);
  EXPECT_EQ(shown, MinimizeName(longPath, metrics, 316));
}

TEST_F(APropos, RefreshesAWindowThatIsShownAlreadyWithoutShowingItAgain)
{
  // Shown by hand, without a timer to close it: if OpenDlg started a modal loop here, the test
  // would not come back from the call.
  AboutWindow->show();
  About->SetFilename(WithVersion(CompleteVersion()));
  About->OpenDlg(); // returns at once: no second modal loop
  EXPECT_EQ(AboutWindow->Label2->text(), QStringLiteral("Stillcut"));
  AboutWindow->close();
}

TEST_F(APropos, WritingFilenameHandsThePathToTheWindow)
{
  // OpenDlg isn't called and the file needn't exist: setting the name alone must reach the window.
  About->SetFilename(QStringLiteral("/some/where/file"));
  EXPECT_EQ(About->Filename(), QStringLiteral("/some/where/file"));
  EXPECT_EQ(AboutWindow->FilePath(), QStringLiteral("/some/where/file"));
}

TEST(AProposLifetime, TheWindowIsCreatedHiddenAndDestroyedWithTheComponent)
{
  QWidget form;
  auto* about = new TAPropos(&form);
  // A QPointer becomes null when its object is destroyed, so it can be tested after the delete,
  // where a plain pointer would dangle.
  QPointer<TAbout> window(AboutWindow);
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(about->Filename().isEmpty());
  delete about;
  EXPECT_FALSE(window);
  // The global pointer has to be cleared as well, since Open and others test it before using the
  // window.
  EXPECT_EQ(AboutWindow, nullptr);
}

TEST_F(APropos, DescribesOurOwnProgram)
{
  // The path is put together at compile time from the build folder, so the program must have been
  // built before the test runs.
  const QString program = QStringLiteral(STILLCUT_BINARY_DIR "/app/Stillcut");
  ASSERT_TRUE(QFile::exists(program)) << "build the Stillcut target first";
  const TShown s = OpenFile(program);
  EXPECT_TRUE(s.Shown);
  EXPECT_EQ(s.Lines[0], QStringLiteral("Stillcut"));
  EXPECT_EQ(s.Lines[1], QStringLiteral("Stillcut"));
  EXPECT_EQ(s.Lines[2], QStringLiteral("Copie d'images"));
  EXPECT_EQ(s.Lines[3], QStringLiteral("Version 1.0 (Build 1.3.0.0)"));
  EXPECT_TRUE(s.Lines[4].contains(QStringLiteral("Copyright")));
  EXPECT_EQ(s.Lines[5], QString());
  EXPECT_EQ(s.Lines[7], QString());
  EXPECT_EQ(s.Lines[8], QString());
  EXPECT_TRUE(s.Icon);

  // The link opens the host's root page.
  const QString host = s.Lines[6];
  EXPECT_FALSE(host.isEmpty());
  // Has to exist before the click, so that it is there to record the address being opened.
  TUrlRecorder recorder;
  AboutWindow->URLLink1->Click();
  EXPECT_EQ(recorder.Opened, QStringList{QStringLiteral("http://") + host + QStringLiteral("/")});
}

TEST(AProposMainWindow, AboutButtonDescribesTheRunningProgram)
{
  TForm1 form;
  bool shown = false;
  QTimer closer;
  closer.setSingleShot(true);
  // Same scheme as in Open, but the button's handler makes the call. The flag stays false when the
  // timer finds no visible window or doesn't fire.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    shown = AboutWindow && AboutWindow->isVisible();
    if (shown)
      AboutWindow->Button1Click();
  });
  closer.start(0);
  form.ToolButton5Click();
  closer.stop();
  EXPECT_TRUE(shown);
  // The running program is the test executable here, so the path is compared with Qt's own answer
  // and not with a fixed name.
  EXPECT_EQ(form.APropos1->Filename(), QCoreApplication::applicationFilePath());
}
