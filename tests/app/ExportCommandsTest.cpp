// "Copier" and "Sauver" on the main window, with their dialogs driven by the test.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CheckListBox.h"
#include "app/Dialogs.h"
#include "app/ExportDialog.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/Unit1.h"
#include "app/ExportCommand.h"
#include "export/FileReplace.h"
#include "export/PictureMetadata.h"
#include "export/SaveBitmapAs.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/ForeignReaders.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

// The tests run the save, copy and export commands of a TForm1 fed by FakeAviService, then check
// files, clipboard, counters and messages. These commands block in the event loops of their modal
// dialogs, so a ModalScript is set up before the call and its timer works the dialogs from inside.
// AcceptSave, CancelSave and Answer build the steps it runs. Frame i of a test video is
// MakeTestFrame(12, 9, i), so the pixels of a result tell which row it came from. Paths are
// compared in the file system's 8-bit encoding, which this function gives.
std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// Acts on the modal dialogs that a command opens, one step per dialog, in order, from inside their
// own event loops. A dialog that no step expects is closed and reported, so a test never hangs.
class ModalScript
{
public:
  using Step = std::function<void(QWidget*)>;

  // The script must exist before the command is called and stay alive until it returns. Polling
  // starts here, and the timer is a member, so no tick can arrive after the script is gone.
  explicit ModalScript(std::vector<Step> steps) : FSteps(std::move(steps))
  {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  // Catches the opposite of an unexpected dialog: a step left over means that the command ended
  // without asking its question.
  ~ModalScript() { EXPECT_EQ(FNext, FSteps.size()) << "dialogs expected but never shown"; }

private:
  void Poll()
  {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog stays the active modal widget over several ticks, so the one already handled is
    // passed over. FHandled is a QPointer and turns null when its dialog is deleted, so a later
    // dialog at the same address still counts as new.
    if (!modal || !modal->isVisible() || modal == FHandled.data())
      return;
    FHandled = modal;
    // An export's progress is no question: it goes on by itself.
    if (modal->objectName() == QStringLiteral("ExportProgress"))
      return;
    if (FNext >= FSteps.size()) {
      ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      return;
    }
    FSteps[FNext++](modal);
  }

  std::vector<Step> FSteps;
  size_t FNext = 0;
  QPointer<QWidget> FHandled;
  QTimer FTimer;
};

// What the save dialog held when it opened, copied before a step changes it. The structure belongs
// to the test and must outlive the step that fills it through a pointer.
struct SaveDialogSeen
{
  QString proposed;
  QString directory;
  QString filter;
};

// Accepts the save dialog with Path typed in, after choosing filter entry FilterIndex (0: keep).
ModalScript::Step AcceptSave(const QString& Path, int FilterIndex = 0, SaveDialogSeen* Seen = nullptr)
{
  return [=](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "SavePictureDialog1");
    // This is the name Qt gives the edit field of its own file dialog. A native dialog would have
    // no such child, so these tests need Qt's.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    if (Seen)
      *Seen = {edit->text(), dialog->directory().absolutePath(), dialog->selectedNameFilter()};
    // Entries count from 1 so that 0 can mean "keep": 2 reads nameFilters().at(1), the bitmap
    // entry.
    if (FilterIndex > 0)
      dialog->selectNameFilter(dialog->nameFilters().at(FilterIndex - 1));
    edit->setText(Path);
    // QFileDialog::accept is protected, so the slot is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  };
}

ModalScript::Step CancelSave(SaveDialogSeen* Seen = nullptr)
{
  return [=](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    if (Seen)
      *Seen = {dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
               dialog->directory().absolutePath(), dialog->selectedNameFilter()};
    dialog->reject();
  };
}

// Answers the replace question with the button captioned Button.
ModalScript::Step Answer(const QString& Button)
{
  // The button is found by its caption, which checks the French text as well. Captions are sorted
  // before the comparison because the order of the buttons depends on the platform's style.
  return [=](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Confirmation");
    EXPECT_EQ(box->text(), "Le fichier existe déjà, voulez-vous le remplacer ?");
    QStringList captions;
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      captions << button->text();
      if (button->text() == Button)
        chosen = button;
    }
    captions.sort();
    EXPECT_EQ(captions, QStringList({"Annuler", "OK"}));
    ASSERT_NE(chosen, nullptr);
    chosen->click();
  };
}

// QImage's comparison fails when the pixel formats differ, so pictures read back from a file or
// the clipboard are brought to one format first.
QImage Rgb32(const QImage& image)
{
  return image.convertToFormat(QImage::Format_RGB32);
}

// The service is declared before the window, so it is there when the window is built and still
// there when it is destroyed.
struct ExportCommandsTest : ::testing::Test
{
  FakeAviService avi;
  TForm1 form;
  QString folder = TestTempDir();

  void SetUp() override
  {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Open("/videos/clip.avi", 8);
    // The record of error boxes is shared by the tests, so what earlier ones or the opening left
    // in it is dropped.
    RecordedErrorBoxes().clear();
  }

  // Opens a video of rows frames, frame i being MakeTestFrame(12, 9, i).
  void Open(const std::string& video, int rows)
  {
    // The video needs no file on disk: the service answers for the registered name. It has to be
    // registered before OpenVideo asks for it.
    FakeAviFile file;
    file.info = FakeVideoInfo(12, 9, static_cast<uint32_t>(rows));
    for (int i = 0; i < rows; ++i)
      file.frames.push_back(Rgb32(MakeTestFrame(12, 9, i)));
    avi.files[video] = file;
    form.OpenVideo(video);
    ASSERT_EQ(form.CheckListBox1->Count(), rows);
  }

  // Row as the current row with its own frame in the preview, as when the user moves to it.
  void Show(int row)
  {
    // The handler is called directly after the index is set, so the preview follows the new row
    // before the command under test runs.
    form.CheckListBox1->SetItemIndex(row);
    form.CheckListBox1Click();
  }

  // ToolButton6Click returns only once its dialogs are closed. The script is therefore built
  // first, and its destructor checks on leaving that each step was used.
  void Save(std::vector<ModalScript::Step> steps)
  {
    ModalScript script(std::move(steps));
    form.ToolButton6Click();
  }
};

// The number in the proposed name is the count of checked rows once the current one has been
// checked, here 1. Cancelling does not undo the check.
TEST_F(ExportCommandsTest, SaveChecksTheCurrentRowCountsItAndProposesTheNumberedName)
{
  SaveDialogSeen seen;
  Save({CancelSave(&seen)});
  EXPECT_EQ(seen.proposed, "clip_00001");
  EXPECT_EQ(seen.filter, "JPEG Image File (*.jpg)");
  EXPECT_TRUE(form.CheckListBox1->Checked(0));
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_EQ(form.Panel1->Caption(), "Selection : 1/8");
  // Cancelled: the row stays checked and the bare proposal is kept.
  EXPECT_EQ(form.SaveName(), "clip_00001");
  EXPECT_TRUE(QDir(folder).isEmpty());
}

// Rows 0 to 5 are checked and the current row 6 makes seven, hence 00007. Just the last extension
// is cut, so the dot inside "my.clip" stays.
TEST_F(ExportCommandsTest, ProposalTakesTheVideosNameWithoutItsExtension)
{
  Open("/videos/my.clip.avi", 10);
  for (int row = 0; row < 6; ++row)
    form.CheckListBox1->SetChecked(row, true);
  Show(6);
  SaveDialogSeen seen;
  Save({CancelSave(&seen)});
  EXPECT_EQ(seen.proposed, "my.clip_00007");
}

// The second save finds the row already checked, so the count and the proposed number stay at 1.
// The folder comes from where the first save went.
TEST_F(ExportCommandsTest, SavingTheSameRowTwiceProposesTheSameNameAndStartsInTheLastFolder)
{
  SaveDialogSeen first, second;
  Save({AcceptSave(folder + "/first", 0, &first)});
  Save({AcceptSave(folder + "/second", 0, &second)});
  EXPECT_EQ(first.proposed, "clip_00001");
  EXPECT_EQ(second.proposed, "clip_00001");
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_EQ(second.directory, folder);
  EXPECT_TRUE(QFile::exists(folder + "/first.jpg"));
  EXPECT_TRUE(QFile::exists(folder + "/second.jpg"));
  EXPECT_EQ(form.SaveName(), Std(folder + "/second.jpg"));
}

// Tells the number in the name from the frame that is written. Rows 0 to 2 and the current row 4
// make four checked rows, so the name ends in 00004, yet the picture is frame 4, the fifth one.
// BMP is chosen because it keeps the pixels exactly.
TEST_F(ExportCommandsTest, SaveWritesTheFrameShownWhateverOtherRowsAreChecked)
{
  for (int row = 0; row < 3; ++row)
    form.CheckListBox1->SetChecked(row, true);
  Show(4);
  SaveDialogSeen seen;
  Save({AcceptSave(folder + "/frame", 2, &seen)});
  EXPECT_EQ(seen.proposed, "clip_00004");
  EXPECT_TRUE(form.CheckListBox1->Checked(4));
  EXPECT_FALSE(form.CheckListBox1->Checked(3));
  EXPECT_EQ(form.SelCount(), 4);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"frame.bmp"}));
  const QImage written(folder + "/frame.bmp");
  EXPECT_EQ(Rgb32(written), MakeTestFrame(12, 9, 4));
}

TEST_F(ExportCommandsTest, ChosenNameOfNoPictureKindGetsTheChosenFiltersExtension)
{
  // `filter` is AcceptSave's entry number, with 0 for no change. The cases show that a .bmp, .jpg
  // or .jpeg ending is kept under another filter and decides the format, while .png counts as an
  // ending only under the PNG filter: "name.png" becomes "name.png.jpg" under JPEG.
  struct Case { const char* typed; int filter; const char* written; };
  // The filter chosen last stays chosen: the third case keeps BMP.
  const Case cases[] = {
    {"plain", 1, "plain.jpg"},
    {"plain", 2, "plain.bmp"},
    {"kept", 0, "kept.bmp"},
    {"my.clip_00007", 1, "my.clip_00007.jpg"},
    {"name.png", 1, "name.png.jpg"},
    {"typed.bmp", 1, "typed.bmp"},
    {"typed.JPEG", 2, "typed.JPEG"},
    {"plain", 3, "plain.png"},
    {"name.png", 3, "name.png"},
    {"typed.jpg", 3, "typed.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new folder for each case keeps the repeated name "plain" from raising the replace
    // question, and lets the listing show exactly one file.
    const QString target = TestTempDir();
    Save({AcceptSave(target + "/" + c.typed, c.filter)});
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList({c.written}));
    EXPECT_EQ(form.SaveName(), Std(target + "/" + c.written));
    const std::vector<uint8_t> bytes = ReadFileBytes(target + "/" + c.written);
    ASSERT_GE(bytes.size(), 2u);
    const QString written(c.written);
    // The first byte shows the format really written, whatever the name says: 'B' opens a bitmap,
    // 0x89 a PNG and 0xFF a JPEG.
    EXPECT_EQ(bytes[0], written.endsWith("bmp") ? 'B' : written.endsWith("png") ? 0x89 : 0xFF);
  }
}

// After "Annuler" the command must end without asking again, since the script reports any further
// dialog. The old bytes stay, but the row has been checked by then.
TEST_F(ExportCommandsTest, ExistingFileIsReplacedOnlyAfterOK)
{
  const QString path = folder + "/frame.bmp";
  WriteFileBytes(path, {'o', 'l', 'd'});
  Save({AcceptSave(path), Answer("Annuler")});
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_TRUE(form.CheckListBox1->Checked(0));

  Save({AcceptSave(path), Answer("OK")});
  EXPECT_EQ(Rgb32(QImage(path)), MakeTestFrame(12, 9, 0));
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty());
}

TEST_F(ExportCommandsTest, FailedWriteShowsTheErrorBoxAndKeepsTheRowChecked)
{
  // A regular file where a folder should be: no user can write below it.
  WriteFileBytes(folder + "/file", {1});
  for (const char* name : {"frame.jpg", "frame.bmp"}) {
    SCOPED_TRACE(name);
    // Cleared for each name so that the comparison below finds exactly one box, for the JPEG as
    // well as for the bitmap.
    RecordedErrorBoxes().clear();
    const QString path = folder + "/file/" + name;
    Save({AcceptSave(path)});
    EXPECT_EQ(RecordedErrorBoxes(),
              QStringList({QStringLiteral("Impossible d'enregistrer « %1 » : N'est pas un dossier").arg(path)}));
    EXPECT_TRUE(form.CheckListBox1->Checked(0));
  }
}

TEST_F(ExportCommandsTest, SaveDialogPreviewsThePictureFileUnderTheCursor)
{
  MakeTestFrame(300, 200).save(folder + "/shown.bmp", "BMP");
  QString caption;
  QSize picture;
  Save({[&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder);
    dialog->selectFile(folder + "/shown.bmp");
    // No user moves through the file list here, so the signal that drives the preview is emitted
    // by hand.
    emit dialog->currentChanged(folder + "/shown.bmp");
    auto* size = dialog->findChild<QLabel*>(QStringLiteral("PicturePreviewSize"));
    auto* preview = dialog->findChild<QLabel*>(QStringLiteral("PicturePreview"));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(preview, nullptr);
    caption = size->text();
    picture = preview->pixmap().size();
    dialog->reject();
  }});
  EXPECT_EQ(caption, "(300 x 200)");
  // The longer side is scaled to PreviewSide and the proportions are kept: 300 x 200 is 3 to 2, so
  // the height is two thirds of the width.
  EXPECT_EQ(picture, QSize(TSavePictureDialog::PreviewSide, TSavePictureDialog::PreviewSide * 2 / 3));
}

TEST_F(ExportCommandsTest, SaveDialogPreviewLeavesAPipeUnderTheCursorUnread)
{
  // A pipe with bytes waiting: a preview that opened it would take them (or wait for more).
  const QString pipe = folder + "/pipe";
  ASSERT_EQ(::mkfifo(Std(pipe).c_str(), 0600), 0);
  // Opened for both reading and writing, a Linux pipe does not wait for another end, and the write
  // below has a reader. The 60000 bytes fit the usual 64 KiB pipe buffer, so they go in with one
  // write.
  const int writer = ::open(Std(pipe).c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::vector<char> junk(60000, 'x');
  ASSERT_EQ(::write(writer, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  QString caption;
  Save({[&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    emit dialog->currentChanged(pipe);
    if (auto* size = dialog->findChild<QLabel*>(QStringLiteral("PicturePreviewSize")))
      caption = size->text();
    dialog->reject();
  }});
  // FIONREAD counts the waiting bytes without taking them. A preview that had read from the pipe
  // would have lowered the number.
  int waiting = 0;
  ASSERT_EQ(::ioctl(writer, FIONREAD, &waiting), 0);
  ::close(writer);
  EXPECT_EQ(waiting, static_cast<int>(junk.size()));
  EXPECT_EQ(caption, "(Aucun)");
}

TEST_F(ExportCommandsTest, CopierChecksTheRowPutsTheFrameOnTheClipboardAndCounts)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Puts a text on the clipboard first, so that its absence afterwards proves that the picture
  // replaced it.
  clipboard->setText(QStringLiteral("texte d'avant"));
  // click() does nothing on a disabled button, so the button is enabled explicitly.
  form.ToolButton2->setEnabled(true);
  Show(2);
  form.ToolButton2->click();
  EXPECT_TRUE(form.CheckListBox1->Checked(2));
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_FALSE(clipboard->mimeData()->hasText());
  EXPECT_EQ(Rgb32(clipboard->image()), MakeTestFrame(12, 9, 2));

  // The row is already checked this time: the frame is copied again, but the row must not be
  // counted twice.
  form.ToolButton2->click();
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_EQ(form.Panel1->Caption(), "Selection : 1/8");
  EXPECT_EQ(Rgb32(clipboard->image()), MakeTestFrame(12, 9, 2));
}

TEST_F(ExportCommandsTest, CheckingTheCurrentRowsBoxCopiesAndClearingItCopiesNothing)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  Show(3);
  form.ToolButton2->setEnabled(false);  // the check copies also while "Copier" is disabled
  // A toggle by the user, as the box's click makes it.
  QAbstractItemModel& model = form.CheckListBox1->Model();
  // Goes through the model with CheckStateRole, unlike SetChecked in other tests, so the window
  // sees the change as the user's and copies the frame.
  model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(form.CheckListBox1->Checked(3));
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_EQ(Rgb32(clipboard->image()), MakeTestFrame(12, 9, 3));

  // A known text serves as a marker: if clearing the box copied anything, the text would be gone.
  clipboard->setText(QStringLiteral("après"));
  model.setData(model.index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(form.CheckListBox1->Checked(3));
  EXPECT_EQ(clipboard->text(), "après");
  EXPECT_EQ(form.SelCount(), 0);
  EXPECT_EQ(form.Panel1->Caption(), "Selection : 0/8");
}

// The key toggles the box, so the first press checks and copies and the second clears. The texts
// set before each press show whether a copy took place.
TEST_F(ExportCommandsTest, SpaceBarOnTheCurrentRowActsAsAClickOnItsBox)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  Show(5);
  clipboard->setText(QStringLiteral("avant"));
  QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
  EXPECT_TRUE(form.CheckListBox1->Checked(5));
  EXPECT_EQ(form.SelCount(), 1);
  EXPECT_EQ(Rgb32(clipboard->image()), MakeTestFrame(12, 9, 5));

  clipboard->setText(QStringLiteral("après"));
  QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
  EXPECT_FALSE(form.CheckListBox1->Checked(5));
  EXPECT_EQ(clipboard->text(), "après");
  EXPECT_EQ(form.SelCount(), 0);
}

} // namespace

namespace {

// Reads a written file with ImageMagick's identify, so the check does not rest on the program's
// own code. The tool has to be on the PATH. Its output is returned untrimmed, and a wait over 30
// seconds is reported as a failure.
QString Identify(const QString& Format, const QString& Path)
{
  QProcess identify;
  identify.start("identify", {"-format", Format, Path});
  EXPECT_TRUE(identify.waitForFinished(30000));
  return QString::fromUtf8(identify.readAllStandardOutput());
}

} // namespace

TEST_F(ExportCommandsTest, SaveTakesTheJpegQualityWritesWhereTheFrameComesFromAndSaysWhereTheFileWent)
{
  Show(2);
  const QString path = folder + "/frame.jpg";
  // `expected` is the value the box must hold when the dialog opens, checked before `quality`
  // replaces it. The box must already be enabled, because JPEG is the entry selected at that time.
  auto setQuality = [](QWidget* dialog, int quality, int expected) {
    auto* box = dialog->findChild<QSpinBox*>(QStringLiteral("SaveJpegQuality"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->value(), expected) << "the quality chosen last";
    EXPECT_TRUE(box->isEnabled()) << "the JPEG entry is chosen";
    box->setValue(quality);
  };
  Save({[&](QWidget* dialog) {
          // The quality has to be set first, because the step that AcceptSave builds, called at
          // once here, closes the dialog.
          setQuality(dialog, 70, 100);
          AcceptSave(path, 1)(dialog);
        }});
  EXPECT_EQ(Identify("%Q", path), "70");
  // Frame numbers in the comment count from 1, so row 2 is frame 3. Its time is that of the row: 2
  // x 40 ms gives 00:00:00.080.
  EXPECT_EQ(Identify("%c", path), "Software: " + QString::fromStdString(ProgramNameAndVersion()) +
                                      "\nVideo: clip.avi\nFrame: 3\nTime: 00:00:00.080");
  auto* message = form.findChild<QLabel*>(QStringLiteral("StatusMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), "Enregistré : " + path);
  // qWaitFor keeps the event loop running, which the message needs in order to hide itself. Eight
  // seconds is the upper limit, not the expected time.
  EXPECT_TRUE(QTest::qWaitFor([message] { return !message->isVisible(); }, 8000)) << "gone after a few seconds";

  // The replace question names the file; the quality is the one chosen last, and is kept.
  QString named;
  Save({[&](QWidget* dialog) {
          setQuality(dialog, 55, 70);
          AcceptSave(path, 1)(dialog);
        },
        [&](QWidget* widget) {
          // The text is read before Answer presses the button that closes the box.
          named = qobject_cast<QMessageBox*>(widget)->informativeText();
          Answer("OK")(widget);
        }});
  EXPECT_EQ(named, path);
  EXPECT_EQ(Identify("%Q", path), "55");
  // The settings go to a file in the test's own folder, so the user's are left alone. The second
  // window gets the quality through that file alone, as a later run would.
  QSettings settings(folder + "/Stillcut.conf", QSettings::IniFormat);
  form.RememberPlace(settings);
  TForm1 next;
  next.RestorePlace(settings);
  EXPECT_EQ(next.SavePictureDialog1->JpegQuality, 55);
}

TEST_F(ExportCommandsTest, TheExportDialogPreviewsTheFirstNameRefusesBadPatternsAndWritesWhatItShows)
{
  for (int row : {1, 4, 6})
    form.CheckListBox1->SetChecked(row, true);
  form.UpdateSelection();
  const QString out = folder + "/out";
  QStringList previews;
  bool okWithClash = true;
  bool qualityForPng = true;
  auto step = [&](QWidget* widget) {
    auto* pattern = widget->findChild<QLineEdit*>(QStringLiteral("ExportNamePattern"));
    auto* preview = widget->findChild<QLabel*>(QStringLiteral("ExportNamePreview"));
    auto* type = widget->findChild<QComboBox*>(QStringLiteral("ExportType"));
    auto* quality = widget->findChild<QSpinBox*>(QStringLiteral("ExportJpegQuality"));
    auto* maxWidth = widget->findChild<QSpinBox*>(QStringLiteral("ExportMaxWidth"));
    auto* manifest = widget->findChild<QCheckBox*>(QStringLiteral("ExportManifest"));
    auto* buttons = widget->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(pattern && preview && type && quality && maxWidth && manifest && buttons);
    previews << preview->text();
    // "{nom}" alone gives the three checked rows the same name. The preview then holds the refusal
    // instead of a name, and the OK button is disabled.
    pattern->setText("{nom}");
    previews << preview->text();
    okWithClash = buttons->button(QDialogButtonBox::Ok)->isEnabled();
    // {n:02} numbers the exported pictures from 01, whatever their rows. {temps} is the frame's
    // time with dashes for colons: row 1 at 40 ms gives clip_01_00-00-00.040.
    pattern->setText("{nom}_{n:02}_{temps}");
    type->setCurrentIndex(2);
    qualityForPng = quality->isEnabled();
    previews << preview->text();
    EXPECT_EQ(manifest->text(), "Écrire un manifeste CSV (clip-manifeste.csv)");
    manifest->setChecked(true);
    maxWidth->setValue(6);
    // The test never creates this folder, so the export has to make it.
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
    buttons->button(QDialogButtonBox::Ok)->click();
  };
  {
    ModalScript script({step});
    form.ExportButtonClick();
  }
  EXPECT_EQ(previews, QStringList({"Premier fichier : clip-000002.jpg",
                                   "le modèle de nom donne le même nom « clip.jpg » à deux images : ajoutez {image}, {n} ou {temps}",
                                   "Premier fichier : clip_01_00-00-00.040.png"}));
  EXPECT_FALSE(okWithClash);
  EXPECT_FALSE(qualityForPng);
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files),
            QStringList({"clip-manifeste.csv", "clip_01_00-00-00.040.png", "clip_02_00-00-00.160.png",
                         "clip_03_00-00-00.240.png"}));
  // A width of 6 halves the 12 x 9 frame, and the height of 4.5 is rounded up to 5. The file of
  // row 4 carries the frame number 5.
  EXPECT_EQ(QImage(out + "/clip_02_00-00-00.160.png").size(), QSize(6, 5));
  EXPECT_EQ(QImageReader(out + "/clip_02_00-00-00.160.png").text("Frame"), "5");
}

TEST_F(ExportCommandsTest, AnExportReplacesOnlyAfterTheQuestionEvenAFileThatAppearsWhileItRuns)
{
  for (int row = 0; row < 6; ++row)
    form.CheckListBox1->SetChecked(row, true);
  form.UpdateSelection();
  const QString out = folder + "/out";
  // Every choice that matters is set explicitly, because the step runs twice and the dialog
  // remembers what was chosen. A maximum of 0 leaves the 12 x 9 frames at their size.
  auto exportTo = [&](QWidget* widget) {
    widget->findChild<QComboBox*>(QStringLiteral("ExportType"))->setCurrentIndex(2);
    widget->findChild<QLineEdit*>(QStringLiteral("ExportNamePattern"))->setText("{nom}-{image:06}");
    widget->findChild<QSpinBox*>(QStringLiteral("ExportMaxWidth"))->setValue(0);
    widget->findChild<QSpinBox*>(QStringLiteral("ExportMaxHeight"))->setValue(0);
    widget->findChild<QCheckBox*>(QStringLiteral("ExportManifest"))->setChecked(false);
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  };
  // Another program makes the fourth file while the export writes it.
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  // Takes the hook away however the test ends. It is declared after `out` and `theirs`, which the
  // hook uses by reference, so it is destroyed before them and the hook never outlives what it
  // refers to.
  struct TFaultOff
  {
    ~TFaultOff() { SetWriteFault({}); }
  } faultOff;
  // The hook is called with the name of a file being written. It makes the foreign file just
  // before that name is used, after the export has looked for existing files, and returns 0 so
  // that the write itself goes on.
  SetWriteFault([&](const std::string& FileName) {
    if (FileName == Std(out + "/clip-000004.png") && !QFile::exists(out + "/clip-000004.png"))
      WriteFileBytes(out + "/clip-000004.png", theirs);
    return 0;
  });
  {
    ModalScript script({exportTo});
    form.ExportButtonClick();
  }
  EXPECT_EQ(RecordedErrorBoxes(),
            QStringList({QString::fromUtf8("Impossible d'enregistrer « %1/clip-000004.png » : %2").arg(out, FileAppearedReason)}));
  EXPECT_EQ(ReadFileBytes(out + "/clip-000004.png"), theirs);
  // The export stops at the refused file, so the fifth and sixth are not there. Hidden files are
  // listed too, which would reveal a temporary file left behind.
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
            QStringList({"clip-000001.png", "clip-000002.png", "clip-000003.png", "clip-000004.png"}));

  // Asked, and answered OK: every file is replaced, that one too.
  RecordedErrorBoxes().clear();
  // Four of the six names exist by now: three from the first export and the foreign file. One
  // question covers them all.
  auto replace = [](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remplacer les 4 fichiers existants ?");
    box->button(QMessageBox::Ok)->click();
  };
  {
    ModalScript script({exportTo, replace});
    form.ExportButtonClick();
  }
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  EXPECT_EQ(Rgb32(ReadPixels(out + "/clip-000004.png")), MakeTestFrame(12, 9, 3));
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(ExportCommandsTest, TheExportFolderIsTheLastOneForTheNextVideoAndTheNextRun)
{
  // What the dialog proposes, with its folder set to Chosen (empty: cancelled).
  auto exportTo = [](TForm1& window, const QString& chosen) {
    // Runs one whole export on the given window. The folder field is read before it is changed, so
    // the result is what the window proposed by itself.
    window.CheckListBox1->SetChecked(0, true);
    window.UpdateSelection();
    QString proposed;
    ModalScript script({[&](QWidget* widget) {
      proposed = widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->text();
      auto* buttons = widget->findChild<QDialogButtonBox*>();
      if (chosen.isEmpty()) {
        buttons->button(QDialogButtonBox::Cancel)->click();
        return;
      }
      widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(chosen);
      buttons->button(QDialogButtonBox::Ok)->click();
    }});
    window.ExportButtonClick();
    return proposed;
  };
  const QString stills = folder + "/stills";
  EXPECT_EQ(exportTo(form, stills), "/videos/") << "the video's folder the first time";
  EXPECT_EQ(QDir(stills).entryList(QDir::Files), QStringList({"clip-000001.jpg"}));
  Open("/ailleurs/other.avi", 4);
  EXPECT_EQ(exportTo(form, QString()), stills) << "another video goes where the last export went";

  QSettings settings(folder + "/Stillcut.conf", QSettings::IniFormat);
  form.RememberPlace(settings);
  TForm1 next;
  next.RestorePlace(settings);
  // The second window uses the same service, where Open has already registered this video.
  next.OpenVideo("/ailleurs/other.avi");
  EXPECT_EQ(exportTo(next, QString()), stills) << "and so does the next run";
  // A folder that is gone (a disk no longer there) gives the video's own.
  ASSERT_TRUE(QDir(stills).removeRecursively());
  EXPECT_EQ(exportTo(next, QString()), "/ailleurs/");
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
}

// The function needs no window. It cuts the folder from the name and leaves out the second line
// when the name is empty.
TEST(ExportProgressText, CountsTheFilesAndNamesTheOneBeingMade)
{
  EXPECT_EQ(ExportProgressText(0, 300, "/out/clip-000001.jpg"), "Exportation des images… 0 / 300\nclip-000001.jpg");
  EXPECT_EQ(ExportProgressText(12, 300, "/out/été 13.png"), "Exportation des images… 12 / 300\nété 13.png");
  EXPECT_EQ(ExportProgressText(3, 3, ""), "Exportation des images… 3 / 3");
}

TEST_F(ExportCommandsTest, TheWindowAnswersAndAnnulerStopsWhileTheExportIsMakingAFrame)
{
  // The export's decoder is held on row 5's frame (a row the window never shows here) until the
  // window's own timer has seen the progress dialog and pressed "Annuler": the window's events
  // must go on during the decode.
  std::promise<void> released;
  std::shared_future<void> gate = released.get_future().share();
  // The flags are atomic because the export's thread sets them while the window's thread reads
  // them.
  std::atomic<bool> held {false};
  std::atomic<bool> heldTooLong {false};
  avi.files["/videos/clip.avi"].beforeFrame = [&](LONG pos) {
    // exchange lets just the first decode of this frame wait. If the window's events stood still,
    // nobody would open the gate; the wait then ends after five seconds and the test fails instead
    // of hanging.
    if (pos == 4 && !held.exchange(true))
      heldTooLong = gate.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
  };
  form.OpenVideo("/videos/clip.avi"); // the stream takes the file as it is now
  for (int row = 0; row < 8; ++row)
    form.CheckListBox1->SetChecked(row, true);
  form.UpdateSelection();
  const QString out = folder + "/out";
  bool cancelled = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    // Waiting for `held` makes sure that the button is pressed while a frame is being decoded.
    // `cancelled` keeps later ticks from opening the gate again, as a second set_value would
    // throw.
    if (cancelled || !held || !progress || progress->objectName() != QStringLiteral("ExportProgress"))
      return;
    for (QPushButton* button : progress->findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Annuler"))
        button->click();
    cancelled = true;
    released.set_value();
  });
  watch.start();
  auto step = [&](QWidget* widget) {
    widget->findChild<QComboBox*>(QStringLiteral("ExportType"))->setCurrentIndex(2);
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  };
  {
    ModalScript script({step});
    form.ExportButtonClick();
  }
  watch.stop();
  // When the timer never got to press the button, the gate is opened here, so no decode can stay
  // waiting on it.
  if (!cancelled)
    released.set_value();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(heldTooLong) << "the window's events stopped while the export made a frame";
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  const QStringList files = QDir(out).entryList(QDir::Files);
  EXPECT_TRUE(held);
  // Only the rows well after the held one are checked. Frames 5 and 6 may already have been under
  // way when the export was stopped, so their files may or may not exist.
  EXPECT_FALSE(files.contains("clip-000007.png")) << files.join(' ').toStdString();
  EXPECT_FALSE(files.contains("clip-000008.png")) << files.join(' ').toStdString();
}

// The export's threads run below the window's: where every core is busy, the window's thread
// runs first and keeps answering.
TEST_F(ExportCommandsTest, TheExportDecodesBelowTheWindowsPriority)
{
  // -100 lies outside the range of nice values, so it remains recognisable if the frame was never
  // decoded.
  std::atomic<int> exportNice {-100};
  avi.files["/videos/clip.avi"].beforeFrame = [&](LONG pos) {
    // Row 5's frame: one the window never shows here, so only the export decodes it.
    if (pos == 4)
      exportNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  };
  form.OpenVideo("/videos/clip.avi");
  for (int row = 0; row < 8; ++row)
    form.CheckListBox1->SetChecked(row, true);
  form.UpdateSelection();
  const QString out = folder + "/out";
  auto step = [&](QWidget* widget) {
    widget->findChild<QComboBox*>(QStringLiteral("ExportType"))->setCurrentIndex(2);
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  };
  {
    ModalScript script({step});
    form.ExportButtonClick();
  }
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 8);
  const int windowNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  // The export runs 10 steps below the window, limited to the lowest priority, 19: a window at 0
  // gives 10, one at 12 gives 19.
  EXPECT_EQ(exportNice.load(), std::min(windowNice + 10, 19));
}

namespace {

// The quality row and the two check boxes of a dialog whose fields are named Prefix + ....
struct FileChoiceWidgets
{
  QLabel* label = nullptr;
  QSpinBox* quality = nullptr;
  QCheckBox* lossless = nullptr;
  QCheckBox* metadata = nullptr;

  // The prefix picks the dialog: "Save" looks for "SaveQualityLabel", "SaveJpegQuality" and so on.
  // One quality box serves all file types, despite its name. A child that is not found gives null,
  // so Found() has to be checked before State() is called.
  FileChoiceWidgets(QWidget* Dialog, const QString& Prefix)
    : label(Dialog->findChild<QLabel*>(Prefix + "QualityLabel")),
      quality(Dialog->findChild<QSpinBox*>(Prefix + "JpegQuality")),
      lossless(Dialog->findChild<QCheckBox*>(Prefix + "Lossless")),
      metadata(Dialog->findChild<QCheckBox*>(Prefix + "Metadata"))
  {
  }
  bool Found() const { return label && quality && lossless && metadata; }
  // "Qualité WebP : 92", with "-" for a disabled field and "+" for a checked box, "." for one not.
  QString State() const
  {
    // Two boxes are written without a space: "-.+" is a disabled, unchecked lossless box followed
    // by an enabled, checked metadata box.
    auto box = [](QCheckBox* b) { return QString(b->isEnabled() ? "" : "-") + (b->isChecked() ? "+" : "."); };
    return label->text() + (quality->isEnabled() ? " " : " -") + QString::number(quality->value()) + " " +
           box(lossless) + box(metadata);
  }
};

} // namespace

TEST_F(ExportCommandsTest, SaveOffersWebpAvifAndJpegXlAfterTheOldTypesEachWithItsOwnQuality)
{
  if (!ForeignReadersAvailable())
    GTEST_SKIP() << "dwebp, avifdec, djxl or exiftool missing";
  Show(2);
  QStringList filters;
  QStringList states;
  Save({[&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    const FileChoiceWidgets fields(dialog, "Save");
    ASSERT_TRUE(fields.Found());
    auto choose = [&](int entry) {
      dialog->selectNameFilter(filters.at(entry - 1));
      states << fields.State();
    };
    states << fields.State();
    choose(5);
    fields.quality->setValue(70);
    choose(6);
    choose(7);
    fields.lossless->setChecked(true);
    states << fields.State();
    choose(2);
    choose(3);
    choose(5);
    fields.lossless->setChecked(false);
    AcceptSave(folder + "/frame")(widget);
  }});
  EXPECT_EQ(filters, QStringList({"JPEG Image File (*.jpg)", "Bitmaps (*.bmp)", "PNG Image File (*.png)",
                                  "PNG 16 bits (*.png)", "WebP Image File (*.webp)", "AVIF Image File (*.avif)",
                                  "JPEG XL Image File (*.jxl)"}));
  // Each type keeps its own quality: WebP comes back with the 70 it was given. The lossless choice
  // is one for all types, so it stays checked under the bitmap entry, where its box is disabled.
  // Where lossless applies, the quality box is disabled but keeps its number.
  EXPECT_EQ(states.join(" | ").toStdString(),
            "Qualité JPEG : 100 -.+ | Qualité WebP : 92 .+ | Qualité AVIF : 86 -.+ | Qualité JPEG XL : 92 .+ | "
            "Qualité JPEG XL : -92 ++ | Qualité JPEG : -100 -+-+ | Qualité JPEG : -100 -++ | Qualité WebP : -70 ++");
  ASSERT_TRUE(QFile::exists(folder + "/frame.webp"));
  EXPECT_EQ(DecodedByItsReader(folder + "/frame.webp").size(), QSize(12, 9));
  const QJsonObject tags = ExiftoolTags(folder + "/frame.webp");
  EXPECT_EQ(tags["IFD0:ImageDescription"].toString(), "Video: clip.avi; Frame: 3; Time: 00:00:00.080");

  // The choices come back at the next run.
  QSettings settings(folder + "/Stillcut.conf", QSettings::IniFormat);
  form.RememberPlace(settings);
  TForm1 next;
  next.RestorePlace(settings);
  EXPECT_EQ(next.SavePictureDialog1->WebpQuality, 70);
  EXPECT_EQ(next.SavePictureDialog1->AvifQuality, kDefaultAvifQuality);
  // Lossless was cleared just before the dialog was accepted, and that last state is the one
  // remembered.
  EXPECT_FALSE(next.SavePictureDialog1->Lossless);
  EXPECT_TRUE(next.SavePictureDialog1->Metadata);
}

TEST_F(ExportCommandsTest, SaveWritesLosslessJpegXlAndLeavesTheMetadataOutWhenAsked)
{
  if (!ForeignReadersAvailable())
    GTEST_SKIP() << "dwebp, avifdec, djxl or exiftool missing";
  Show(5);
  Save({[&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    dialog->selectNameFilter(dialog->nameFilters().at(6));
    const FileChoiceWidgets fields(dialog, "Save");
    ASSERT_TRUE(fields.Found());
    fields.lossless->setChecked(true);
    fields.metadata->setChecked(false);
    AcceptSave(folder + "/exact")(widget);
  }});
  const QImage decoded = DecodedByItsReader(folder + "/exact.jxl");
  EXPECT_EQ(decoded, Rgb32(MakeTestFrame(12, 9, 5)));
  const QJsonObject tags = ExiftoolTags(folder + "/exact.jxl");
  // An empty result would mean that exiftool had read nothing, and the check for absent EXIF keys
  // would then pass without proving anything.
  ASSERT_FALSE(tags.isEmpty());
  EXPECT_EQ(ExifKeys(tags), QStringList());
  // Left out of a JPEG too: no comment, no EXIF, the bytes of the plain writer.
  Save({AcceptSave(folder + "/plain.jpg", 1)});
  ASSERT_TRUE(SaveBitmapAs(Std(folder + "/reference.jpg"), Rgb32(MakeTestFrame(12, 9, 5))));
  EXPECT_EQ(ReadFileBytes(folder + "/plain.jpg"), ReadFileBytes(folder + "/reference.jpg"));
  EXPECT_FALSE(form.SavePictureDialog1->Metadata) << "kept for the next save";
}

TEST_F(ExportCommandsTest, TheExportDialogOffersTheNewTypesTheirQualityLosslessFilesAndMetadata)
{
  if (!ForeignReadersAvailable())
    GTEST_SKIP() << "dwebp, avifdec, djxl or exiftool missing";
  for (int row : {1, 3})
    form.CheckListBox1->SetChecked(row, true);
  form.UpdateSelection();
  const QString out = folder + "/out";
  QStringList types;
  QStringList states;
  QString preview;
  auto step = [&](QWidget* widget) {
    auto* type = widget->findChild<QComboBox*>(QStringLiteral("ExportType"));
    const FileChoiceWidgets fields(widget, "Export");
    ASSERT_TRUE(type && fields.Found());
    for (int i = 0; i < type->count(); ++i)
      types << type->itemText(i);
    states << fields.State();
    // Combo box indexes count from 0, unlike AcceptSave's entries: 5 is AVIF here and 4 is WebP.
    type->setCurrentIndex(5);
    states << fields.State();
    fields.quality->setValue(40);
    type->setCurrentIndex(4);
    fields.lossless->setChecked(true);
    fields.metadata->setChecked(false);
    states << fields.State();
    preview = widget->findChild<QLabel*>(QStringLiteral("ExportNamePreview"))->text();
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  };
  {
    ModalScript script({step});
    form.ExportButtonClick();
  }
  EXPECT_EQ(types, QStringList({"JPEG Image File (*.jpg)", "Bitmaps (*.bmp)", "PNG Image File (*.png)",
                                "PNG 16 bits (*.png)", "WebP Image File (*.webp)", "AVIF Image File (*.avif)",
                                "JPEG XL Image File (*.jxl)"}));
  EXPECT_EQ(states.join(" | ").toStdString(), "Qualité JPEG : 100 -.+ | Qualité AVIF : 86 -.+ | Qualité WebP : -92 +.");
  EXPECT_EQ(preview, "Premier fichier : clip-000002.webp");
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"clip-000002.webp", "clip-000004.webp"}));
  // The pixels match exactly because the WebP file is lossless. Its name says 4 and its frame is
  // 3, as names count from 1 and rows from 0.
  EXPECT_EQ(DecodedByItsReader(out + "/clip-000004.webp"), Rgb32(MakeTestFrame(12, 9, 3)));
  EXPECT_FALSE(ExiftoolTags(out + "/clip-000004.webp").contains("IFD0:Software"));
  // The AVIF quality is kept although the export itself wrote WebP files.
  EXPECT_EQ(form.ExportDialog1->AvifQuality, 40);
  EXPECT_TRUE(form.ExportDialog1->Lossless);
  EXPECT_FALSE(form.ExportDialog1->Metadata);
}
