#include "app/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "about/APropos.h"
#include "app/Application.h"
#include "app/ButtonShortcut.h"
#include "app/CheckListBox.h"
#include "app/Dialogs.h"
#include "app/ExportChoices.h"
#include "app/ExportCommand.h"
#include "app/ExportDialog.h"
#include "app/FrameTimePanel.h"
#include "app/GoToDialog.h"
#include "app/Image.h"
#include "app/MarkingController.h"
#include "app/OpenFailureMessage.h"
#include "app/OpenProgressDialog.h"
#include "app/Panel.h"
#include "app/PictureChoices.h"
#include "app/PictureFit.h"
#include "app/ReviewController.h"
#include "app/StatusBar.h"
#include "app/StatusMessage.h"
#include "app/SubtitleChoices.h"
#include "app/VideoTrackChoices.h"
#include "app/StatusSummary.h"
#include "app/SaveConfirm.h"
#include "app/ScrubBar.h"
#include "app/ToolBar.h"
#include "app/WindowPlacement.h"
#include "export/Clipboard.h"
#include "export/ExportNames.h"
#include "export/SaveCommand.h"
#include "fileinfo/StatusTexts.h"
#include "platform/fonts/Fonts.h"
#include "platform/paths/Paths.h"
#include "platform/shell/ImageList.h"
#include "platform/shell/ShellFileInfo.h"
#include "video/FrameTime.h"
#include "video/OpenFailure.h"
#include "video/FrameLoader.h"

static void InitResources()
{
  Q_INIT_RESOURCE(resources);
}

namespace {

// What the window manager adds around the client area in the design: its outer size less its
// client size.
constexpr QSize kDesignFrame(554 - 546, 330 - 303);

// How long the status bar says why a file did not open, over the summary of the video on show.
constexpr int kRefusalMs = 10000;

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QIcon& picture)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setIcon(picture);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFixedSize(49, 36);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
  InitResources();
  CreateDesign();
  FormCreate();
}

TForm1::~TForm1()
{
  qApp->removeEventFilter(this);
  StopLoader();
  CloseVideoStream(FStream);
  // The scrub bar goes with the window's widgets, after the marking commands it calls.
  ScrubBar1->OnDrag = ScrubBar1->OnDragEnd = nullptr;
  ScrubBar1->OnHover = nullptr;
  ScrubBar1->OnLeave = nullptr;
  // The components that are not widgets belong to the window too.
  delete ExportDialog1;
  delete SavePictureDialog1;
  delete OpenDialog1;
  delete ImageList2;
  delete ImageList1;
}

void TForm1::CreateDesign()
{
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Stillcut"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/stillcut.png")));
  setFont(WindowFont());
  move(291, 173);
  resize(546, 303);
  // The design's place, unless that would put part of the window off the screen.
  KeepOnScreen(this, kDesignFrame);

  ImageList1 = new TImageList(16, 16);
  for (const char* name : {"open", "copy", "save", "about", "export"})
    ImageList1->Add(QPixmap(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name))));

  ImageList2 = new TImageList(16, 16);

  OpenDialog1 = new TOpenDialog(QStringLiteral("OpenDialog1"));
  // Every name the video services are known to read, then every file: a file is recognised by
  // its content, so a video under another name opens too.
  OpenDialog1->Filter = QStringLiteral(
    "Fichiers video (*.avi *.mp4 *.m4v *.mov *.qt *.mkv *.webm *.ts *.m2ts *.mts *.m2t *.mpg *.mpeg *.vob"
    " *.wmv *.asf *.flv *.f4v *.3gp *.3g2 *.ogv)"
    "|*.avi;*.mp4;*.m4v;*.mov;*.qt;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.m2t;*.mpg;*.mpeg;*.vob"
    ";*.wmv;*.asf;*.flv;*.f4v;*.3gp;*.3g2;*.ogv"
    "|Tous les fichiers (*)|*");

  SavePictureDialog1 = new TSavePictureDialog(QStringLiteral("SavePictureDialog1"));
  SavePictureDialog1->Filter = QStringLiteral("JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|PNG Image File (*.png)|*.png"
                                              "|PNG 16 bits (*.png)|*.png|WebP Image File (*.webp)|*.webp"
                                              "|AVIF Image File (*.avif)|*.avif|JPEG XL Image File (*.jxl)|*.jxl");
  ExportDialog1 = new TExportDialog;

  APropos1 = new TAPropos(this);
  APropos1->setObjectName(QStringLiteral("APropos1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar1 = new TToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(38);
  ToolButton1 = MakeButton(ToolBar1, "ToolButton1", QStringLiteral("Ouvrir"), ImageList1->GetIcon(0));
  ToolButton3 = new TToolSeparator(ToolBar1);
  ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
  ToolButton2 = MakeButton(ToolBar1, "ToolButton2", QStringLiteral("Copier"), ImageList1->GetIcon(1));
  ToolButton6 = MakeButton(ToolBar1, "ToolButton6", QStringLiteral("Sauver"), ImageList1->GetIcon(2));
  ExportButton = MakeButton(ToolBar1, "ExportButton", QStringLiteral("Exporter"), ImageList1->GetIcon(4));
  ToolButton4 = new TToolSeparator(ToolBar1);
  ToolButton4->setObjectName(QStringLiteral("ToolButton4"));
  ToolButton5 = MakeButton(ToolBar1, "ToolButton5", QStringLiteral("A propos"), ImageList1->GetIcon(3));
  for (QWidget* item : std::initializer_list<QWidget*>{ToolButton1, ToolButton3, ToolButton2, ToolButton6, ExportButton, ToolButton4, ToolButton5})
    ToolBar1->addWidget(item);
  layout->addWidget(ToolBar1);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->setOpaqueResize(true);

  Panel3 = new TPanel(Splitter1);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* left = new QVBoxLayout(Panel3);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  Panel1 = new TPanel(Panel3);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->SetLowered(true);
  Panel1->setFixedHeight(16);
  left->addWidget(Panel1);
  CheckListBox1 = new TCheckListBox(Panel3);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  left->addWidget(CheckListBox1);

  ScrollBox1 = new QScrollArea(Splitter1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Tab reaches the picture area, a click does not: the list keeps the keys that move through the
  // rows after a click or the context menu on the picture.
  ScrollBox1->setFocusPolicy(Qt::TabFocus);
  Image1 = new TImage;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->resize(320, 240);
  Image1->OnSettle = [this] { WaitForFrame(); };
  ScrollBox1->setWidget(Image1);
  PictureFit1 = new TPictureFit(ScrollBox1, Image1);
  PictureChoices1 = new TPictureChoices(ScrollBox1);
  PictureChoices1->OnChanged = [this] { PictureChoicesChange(); };
  SubtitleChoices1 = new TSubtitleChoices(ScrollBox1);
  SubtitleChoices1->OnChanged = [this] { PictureChoicesChange(); };
  VideoTrackChoices1 = new TVideoTrackChoices(ScrollBox1);
  VideoTrackChoices1->OnChoose = [this](int Track) { OpenVideoTrack(Track); };
  PictureMessage1 = new TPictureMessage(ScrollBox1->viewport());

  Splitter1->addWidget(Panel3);
  Splitter1->addWidget(CreatePictureColumn());
  // The list panel keeps its width when the window is resized; the picture area takes the rest.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({216, 546 - 216 - 3});
  layout->addWidget(Splitter1, 1);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->OnDrawPanel = [this](TStatusBar* bar, int panel, const QRect& rect, QPainter& canvas) {
    StatusBar1DrawPanel(bar, panel, rect, canvas);
  };
  layout->addWidget(StatusBar1);
  StatusMessage1 = new TStatusMessage(StatusBar1);
  SubtitleChoices1->OnProblem = [this](const QString& Reason) { StatusMessage1->Show(Reason, 8000); };

  connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
  connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
  connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
  connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });
  connect(ExportButton, &QToolButton::clicked, this, [this] { ExportButtonClick(); });
  connect(CheckListBox1, &TCheckListBox::OnClick, this, [this] { CheckListBox1Click(); });
  connect(CheckListBox1, &TCheckListBox::OnClickCheck, this, [this] { CheckListBox1ClickCheck(); });

  GiveButtonShortcut(ToolButton1, QKeySequence(Qt::CTRL | Qt::Key_O));
  GiveButtonShortcut(ToolButton2, QKeySequence(Qt::CTRL | Qt::Key_C));
  GiveButtonShortcut(ToolButton6, QKeySequence(Qt::CTRL | Qt::Key_S));
  GiveButtonShortcut(ToolButton5, QKeySequence(Qt::Key_F1));
  GiveButtonShortcut(ExportButton, QKeySequence(Qt::CTRL | Qt::Key_E));
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  connect(goTo, &QShortcut::activated, this, [this] { GoToFrameClick(); });
  CreateListCommands();
  UpdateActions();
}

QWidget* TForm1::CreatePictureColumn()
{
  auto* column = new QWidget(Splitter1);
  column->setObjectName(QStringLiteral("PictureColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ScrollBox1->setParent(column);
  layout->addWidget(ScrollBox1, 1);
  ScrubBar1 = new TScrubBar(column);
  // Shown while a video is open: there is nothing to scrub through otherwise.
  ScrubBar1->hide();
  layout->addWidget(ScrubBar1);
  ScrubPreview1 = new TScrubPreview(column);
  ScrubBar1->OnDrag = [this](int32_t row) { ScrubBar1Drag(row); };
  ScrubBar1->OnDragEnd = [this](int32_t row) { ScrubBar1DragEnd(row); };
  ScrubBar1->OnHover = [this](int32_t row, int x) { ScrubBar1Hover(row, x); };
  ScrubBar1->OnLeave = [this] { FMarking->Leave(); };
  return column;
}

void TForm1::CreateListCommands()
{
  TMarkingHost host;
  host.Window = this;
  host.Rows = CheckListBox1;
  host.Video = [this] { return FStream; };
  host.VideoName = [this] { return FFileName; };
  host.SelectionCount = [this] { return FSelCount; };
  host.Pictures = [this] { return PictureOptions(); };
  host.MakeCurrent = [this](int32_t row) { GoToRow(row); };
  host.RowOf = [this](const TGoToTarget& target) { return GoToRowIndexOf(target); };
  host.ChecksEdited = [this] { UpdateSelection(); };
  host.DraggedTo = [this](int32_t row, int32_t picture) { ShowDraggedRow(row, picture); };
  host.ScrubBarShown = [this](bool shown) { ShowScrubBar(shown); };
  host.Say = [this](const QString& text) { StatusMessage1->Show(text); };
  FMarking = std::make_unique<TMarkingController>(host, *ScrubBar1, *ScrubPreview1);
  FReview = std::make_unique<TReviewController>(host);
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ListMenu"));
    menu.addAction(FMarking->MarkAction());
    menu.addAction(FMarking->ClearAllAction());
    menu.addSeparator();
    menu.addAction(FReview->ReviewAction());
    menu.addAction(FReview->SheetAction());
    FListMenuOpen = true;
    UpdateActions();
    menu.exec(CheckListBox1->viewport()->mapToGlobal(at));
    FListMenuOpen = false;
    UpdateActions();
  });
}

void TForm1::UpdateActions()
{
  // "Copier" and "Sauver" once the facts of a stream are on show, as the design has them.
  ToolButton2->setEnabled(FDescribed);
  ToolButton6->setEnabled(FDescribed);
  ExportButton->setEnabled(FSelCount > 0);
  // Outside the list's menu its commands stay on: Ctrl+K and Ctrl+R belong to the window, and
  // each command asks itself for the video it needs.
  const bool always = !FListMenuOpen;
  FMarking->MarkAction()->setEnabled(always || CheckListBox1->Count() > 0);
  FMarking->ClearAllAction()->setEnabled(always || FSelCount > 0);
  FReview->ReviewAction()->setEnabled(always || FStream != nullptr);
  FReview->SheetAction()->setEnabled(always || FStream != nullptr);
}

void TForm1::FormCreate()
{
  LoadSysImageList();
  qApp->installEventFilter(this);
  // The whole of each control takes drops, its frame and scroll bars included; Qt hands a drop
  // over the rows or the picture up to the control.
  CheckListBox1->setAcceptDrops(true);
  ScrollBox1->setAcceptDrops(true);
  OpenVideo(std::string());
}

void TForm1::FormClose()
{
  StopLoader();
  CloseVideoStream(FStream);
}

void TForm1::closeEvent(QCloseEvent* event)
{
  FormClose();
  event->accept();
}

bool TForm1::AcceptsDrops(QObject* target) const
{
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget)
    return false;
  for (QWidget* control : {static_cast<QWidget*>(CheckListBox1), static_cast<QWidget*>(ScrollBox1)})
    if (widget == control || control->isAncestorOf(widget))
      return true;
  return false;
}

namespace {

// The local files a drop brings, when its source lets them be copied. The window only reads the
// files: taken as a copy, a drop never lets a file manager move the user's video away, whatever
// action the source proposes.
QStringList FilesToCopy(const QDropEvent& drop)
{
  QStringList names;
  if (!(drop.possibleActions() & Qt::CopyAction) || !drop.mimeData())
    return names;
  for (const QUrl& url : drop.mimeData()->urls())
    if (url.isLocalFile())
      names << url.toLocalFile();
  return names;
}

} // namespace

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  case QEvent::Expose:
    // The window manager has framed the window by the time it shows it: its frame is known now.
    if (FGrowWhenExposed && watched == windowHandle() && windowHandle()->isExposed()) {
      FGrowWhenExposed = false;
      QTimer::singleShot(0, this, [this] { ShowVideoWhole(); });
    }
    break;
  case QEvent::DragEnter:
  case QEvent::DragMove:
    if (AcceptsDrops(watched)) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!FilesToCopy(*drag).isEmpty()) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
    }
    break;
  case QEvent::Drop:
    if (AcceptsDrops(watched)) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList names = FilesToCopy(*drop);
      if (names.isEmpty())
        break;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      AppMessage(names);
      return true;
    }
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::AppMessage(const QStringList& DroppedNames)
{
  for (const QString& name : DroppedNames) {
    if (name.isEmpty())
      continue;
    const std::string path = QFile::encodeName(name).toStdString();
    if (FileExists(path)) {
      OpenVideo(path);
      return;
    }
  }
}

void TForm1::LoadSysImageList()
{
  SHFILEINFOA info {};
  TImageListHandle* handle = SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  if (handle) {
    // The list is the shell's: the window only borrows it.
    ImageList2->SetHandle(handle);
    ImageList2->ShareImages = true;
  }
}

void TForm1::ToolButton1Click()
{
  OpenDialog1->InitialDir = QFile::decodeName(QByteArray::fromStdString(ExtractFilePath(FFileName)));
  if (!OpenDialog1->Execute(this))
    return;
  OpenVideo(QFile::encodeName(OpenDialog1->FileName).toStdString());
}

void TForm1::OpenVideo(const std::string& FileName)
{
  // The new file is opened and read first: only a video that opens takes the place of the one on
  // show, so that a failed open loses nothing of it, its checked rows included.
  TOpenFailure why = TOpenFailure::None;
  TVideoStream opened = nullptr;
  int track = 0;
  bool cancelled = false;
  QString failure;
  // The decoders of the video on show let go of their pictures while the new file is tried, so
  // that the two never weigh on the memory together; its stream and index stay.
  StopLoader();
  try {
    {
      TOpenProgressDialog progress(this, QFile::decodeName(QByteArray::fromStdString(FileName)));
      track = std::exchange(FPendingTrack, 0);
      opened = OpenVideoStream(FileName, track, why);
      cancelled = progress.Cancelled();
    }
    failure = WhyNotShown(FileName, opened, why);
  } catch (...) {
    failure = OpenFailureText(FileName, why);
  }
  if (!failure.isEmpty()) {
    CloseVideoStream(opened);
    if (FStream) {
      // The video on show stays as it was; the status bar says why the other did not open.
      // An open the user stopped with "Annuler" needs no reason.
      ResumeDecoding();
      if (!cancelled)
        StatusMessage1->Show(failure, kRefusalMs);
      return;
    }
    // The start-up's empty name is no failure the user asked for.
    ShowEmptyState(FileName.empty() || cancelled ? QString() : failure);
    return;
  }

  CloseVideoStream(FStream);
  FStream = opened;
  FFileName = FileName;
  FCapture.reset();
  FVideoTrack = track;
  ClearPictureMessage();
  StatusMessage1->hide();
  try {
    if (!ShowStreamInfo(FStream))
      throw std::runtime_error("Le flux vidéo ne se décrit plus");
    // The subtitles chosen were the previous file's: a new file starts without.
    SubtitleChoices1->Fill(FFileName);
    VideoTrackChoices1->Fill(FFileName, FVideoTrack);
    CheckListBox1->SetItemIndex(0);
    CheckListBox1Click();
    // A frame that cannot be decoded is the open's failure.
    WaitForFrame();
    ShowVideoWhole();
    return;
  } catch (const TTooManyRows& refused) {
    failure = TooManyFramesText(FFileName, refused.Count, TCheckListBox::MaxCount);
  } catch (...) {
    failure = OpenFailureText(FFileName, TOpenFailure::None);
  }
  // Too late to keep the video that was on show: it is closed already.
  ShowEmptyState(failure);
}

QString TForm1::WhyNotShown(const std::string& FileName, TVideoStream Opened, TOpenFailure Why) const
{
  if (!Opened)
    return OpenFailureText(FileName, Why);
  AVISTREAMINFOA info {};
  if (!GetVideoStreamInfo(Opened, info))
    return OpenFailureText(FileName, TOpenFailure::NotVideoFile);
  if (info.fccType != streamtypeVIDEO)
    return OpenFailureText(FileName, TOpenFailure::NoVideoStream);
  // dwLength is a signed count: above 2147483647 it is negative, and lists no row either.
  const int32_t rows = static_cast<int32_t>(info.dwLength);
  if (rows <= 0)
    return OpenFailureText(FileName, TOpenFailure::NoFrames);
  if (rows > TCheckListBox::MaxCount)
    return TooManyFramesText(FileName, rows, TCheckListBox::MaxCount);
  // The summary raises for facts it cannot be made of (a rate of 0): found before anything on
  // show changes.
  TStreamPicture picture;
  const bool described = GetStreamPicture(Opened, picture);
  ForEachSummaryText(FileName, info, described ? &picture : nullptr, [](int, const std::string&) {});
  return {};
}

void TForm1::ResumeDecoding()
{
  if (!FStream)
    return;
  if (CheckListBox1->Count() > 0)
    FMarking->StartPreviews();
  if (CheckListBox1->ItemIndex() >= 0)
    CheckListBox1Click();
}

void TForm1::ShowEmptyState(const QString& Failure)
{
  StopLoader();
  CloseVideoStream(FStream);
  FFileName.clear();
  WriteStatusEmptyState(*StatusBar1);
  SubtitleChoices1->Fill({});
  VideoTrackChoices1->Fill({}, 0);
  CheckListBox1->Clear();
  ShowKeyFrames();
  Image1->Clear();
  UpdateSelection();
  WriteFrameTime(*StatusBar1, nullptr, -1);
  ClearPictureMessage();
  if (!Failure.isEmpty())
    PictureMessage1->Show(Failure);
}

void TForm1::OpenVideoTrack(int Track)
{
  if (Track == FVideoTrack || FFileName.empty())
    return;
  if (CheckListBox1->Model().CheckedCount() > 0) {
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Stillcut"),
        QStringLiteral("Des images sont cochées. Ouvrir la piste vidéo %1 les décoche. Continuer ?").arg(Track + 1),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      VideoTrackChoices1->Check(FVideoTrack);
      return;
    }
  }
  FPendingTrack = Track;
  const std::string name = FFileName;
  OpenVideo(name);
  // A track that does not open leaves the one on show, and its mark in the menu.
  VideoTrackChoices1->Check(FVideoTrack);
}

void TForm1::ShowVideoWhole()
{
  if (!isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    return;
  // Shown but not yet on the screen (a file named at start-up opens at once): the size of the
  // frame the window manager puts around it is not known yet, and the screen's room with it.
  if (windowHandle() && !windowHandle()->isExposed()) {
    FGrowWhenExposed = true;
    return;
  }
  const QScreen* where = screen();
  if (!where)
    return;
  // The picture area as it is laid out now, the scrub bar shown or hidden for the new video.
  layout()->activate();
  if (QLayout* column = ScrollBox1->parentWidget()->layout())
    column->activate();
  const QSize frame = frameGeometry().size() - size();
  const QSize most = where->availableGeometry().size() - frame;
  // A frame that could not be read leaves the last one in the bitmap: that is not this video's.
  const QImage* shown = Image1->isHidden() ? nullptr : Image1->Showing();
  const QSize picture = shown ? shown->size() : QSize();
  const QSize around = size() - ScrollBox1->maximumViewportSize();
  QSize wanted = size();
  if (!picture.isEmpty()) {
    wanted = wanted.expandedTo(around + picture);
    // A side the screen cannot give the picture shows a scroll bar, which the other side then
    // makes room for.
    const int bar = ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox1);
    const bool across = wanted.width() > most.width();
    const bool down = wanted.height() > most.height();
    if (across)
      wanted.rheight() += bar;
    if (down)
      wanted.rwidth() += bar;
    if (!across && wanted.width() > most.width())
      wanted.rheight() += bar;
  }
  wanted.setWidth(std::max(wanted.width(), StatusBar1->WidthToShowAll()));
  wanted = wanted.boundedTo(most).expandedTo(size());
  if (wanted == size())
    return;
  resize(wanted);
  KeepOnScreen(this, frame);
}

void TForm1::RestorePlace(QSettings& Settings)
{
  RestoreWindowPlace(this, Settings, kDesignFrame);
  ReadSaveChoices(Settings, *SavePictureDialog1, *ExportDialog1);
  FMarking->Restore(Settings);
}

void TForm1::RememberPlace(QSettings& Settings) const
{
  RememberWindowPlace(this, Settings);
  ForgetScrubBarHeight(Settings);
  WriteSaveChoices(Settings, *SavePictureDialog1, *ExportDialog1);
  FMarking->Remember(Settings);
}

void TForm1::RestorePictureChoices(QSettings& Settings)
{
  PictureChoices1->Restore(Settings);
  PictureChoicesChange();
}

void TForm1::RememberPictureChoices(QSettings& Settings) const
{
  PictureChoices1->Remember(Settings);
}

TPictureOptions TForm1::PictureOptions() const
{
  TPictureOptions options = PictureChoices1->Options();
  options.Subtitles = SubtitleChoices1->Overlay();
  return options;
}

void TForm1::PictureChoicesChange()
{
  if (FLoader)
    FLoader->SetOptions(PictureOptions());
}

void TForm1::ShowUnreadableFrame()
{
  Image1->hide();
  PictureMessage1->Show(UnreadableFrameText());
}

void TForm1::ClearPictureMessage()
{
  if (!PictureMessage1->isHidden())
    PictureMessage1->Clear();
  if (Image1->isHidden())
    Image1->show();
}

bool TForm1::ShowStreamInfo(TVideoStream Stream)
{
  FDescribed = false;
  UpdateActions();
  if (!Stream)
    throw std::runtime_error("Aucun flux vidéo ouvert");
  AVISTREAMINFOA info {};
  if (!GetVideoStreamInfo(Stream, info))
    return false;
  if (info.fccType == streamtypeVIDEO) {
    TStreamPicture picture;
    const bool described = GetStreamPicture(Stream, picture);
    WriteStatusSummary(*StatusBar1, FFileName, info, described ? &picture : nullptr);
    // dwLength is a signed count: above 2147483647 it is negative and adds no row.
    const int32_t rows = static_cast<int32_t>(info.dwLength);
    CheckListBox1->Fill(rows > 0 ? rows : 0);
    ShowKeyFrames();
  }
  FDescribed = true;
  UpdateActions();
  return true;
}

void TForm1::CheckListBox1Click()
{
  const int index = CheckListBox1->ItemIndex();
  if (FStream) {
    // The frame is decoded off this thread and shown when done; the latest row wins.
    if (!FLoader) {
      FLoader = std::make_unique<FrameLoader>(FStream, this, [this] { ShowLoadedFrame(false); });
      if (!(PictureOptions() == TPictureOptions {}))
        FLoader->SetOptions(PictureOptions());
    }
    FLoader->Request(index);
  } else {
    QImage& bitmap = Image1->Bitmap();
    GetVideoFrame(FStream, bitmap, index);
    Image1->Changed();
    Image1->resize(bitmap.width(), bitmap.height());
  }
  UpdateSelection();
  WriteFrameTime(*StatusBar1, FStream, index);
  ScrubBar1->SetPosition(index);
}

void TForm1::ShowLoadedFrame(bool Wait)
{
  if (!FLoader)
    return;
  std::optional<FrameLoader::Frame> frame = FLoader->Take(Wait);
  if (!frame)
    return;
  if (frame->Error)
    std::rethrow_exception(frame->Error);
  QImage& bitmap = Image1->Bitmap();
  if (frame->Delivered) {
    FLoader->Recycle(std::move(bitmap));
    bitmap = std::move(frame->Bitmap);
    ClearPictureMessage();
  } else if (frame->Index >= 0 && frame->Index == CheckListBox1->ItemIndex()) {
    // The bitmap keeps what it held, as for any frame not delivered; but the picture area says
    // that this row's frame is missing rather than show another row's as if it were this one.
    ShowUnreadableFrame();
  }
  Image1->Changed();
  Image1->resize(bitmap.width(), bitmap.height());
  const QString subtitleProblem = SubtitleChoices1->TakeProblem();
  if (!subtitleProblem.isEmpty())
    StatusMessage1->Show(subtitleProblem, 8000);
}

void TForm1::WaitForFrame()
{
  ShowLoadedFrame(true);
}

void TForm1::StopLoader()
{
  FLoader.reset();
  StopPreviews();
}

void TForm1::ShowKeyFrames()
{
  FReview->Forget();
  FMarking->ShowKeyFrames();
}

void TForm1::StopPreviews()
{
  FMarking->StopPreviews();
  // The review's pictures are made from the stream too.
  FReview->Forget();
}

void TForm1::ShowScrubBar(bool Shown)
{
  if (ScrubBar1->isHidden() != Shown)
    return;
  ScrubBar1->setVisible(Shown);
  // A maximized or full-screen window keeps its size: the picture area gives the room.
  const bool normal = isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (Shown && normal) {
    FScrubGrowth = ScrubBar1->height();
    const QSize frame = frameGeometry().size() - size();
    resize(width(), height() + FScrubGrowth);
    KeepOnScreen(this, frame);
  } else if (!Shown && FScrubGrowth > 0) {
    if (normal)
      resize(width(), height() - FScrubGrowth);
    FScrubGrowth = 0;
  }
}

void TForm1::ForgetScrubBarHeight(QSettings& Settings) const
{
  if (FScrubGrowth <= 0 || isMaximized())
    return;
  std::optional<TWindowPlace> place = ReadWindowPlace(Settings);
  if (!place)
    return;
  place->Size.setHeight(std::max(1, place->Size.height() - FScrubGrowth));
  WriteWindowPlace(Settings, *place);
}

void TForm1::ShowDraggedRow(int32_t Row, int32_t Picture)
{
  CheckListBox1->SetItemIndex(Row);
  WriteFrameTime(*StatusBar1, FStream, Row);
  if (FLoader)
    FLoader->Request(Picture);
}

void TForm1::ChecksChanged()
{
  const std::vector<int32_t> rows = CheckListBox1->Model().CheckedRows();
  ScrubBar1->SetChecked(rows);
  FReview->ChecksChanged(rows);
}

// The marking and review commands, as tests and keys drive them.
void TForm1::MarkFramesClick() { FMarking->MarkFramesClick(); }
bool TForm1::MarkRows(const TMarkRule& Rule, const TRowSpan& Span, bool Replace)
{
  return FMarking->MarkRows(Rule, Span, Replace);
}
void TForm1::ClearAllMarks() { FMarking->ClearAllMarks(); }
void TForm1::NextKeyFrameClick() { FMarking->NextKeyFrameClick(); }
void TForm1::PrevKeyFrameClick() { FMarking->PrevKeyFrameClick(); }
void TForm1::ScrubBar1Drag(int32_t Row) { FMarking->Drag(Row); }
void TForm1::ScrubBar1DragEnd(int32_t Row) { FMarking->DragEnd(Row); }
void TForm1::ScrubBar1Hover(int32_t Row, int X) { FMarking->Hover(Row, X); }
bool TForm1::MarkReplace() const { return FMarking->Replace(); }
TReviewView* TForm1::ReviewView1() const { return FReview->View(); }
void TForm1::ReviewClick() { FReview->ReviewClick(); }
void TForm1::NextCheckedClick() { FReview->NextCheckedClick(); }
void TForm1::PrevCheckedClick() { FReview->PrevCheckedClick(); }
void TForm1::ContactSheetClick() { FReview->ContactSheetClick(); }
bool TForm1::WriteContactSheet(int Columns, int Lines, int TileWidth, bool CheckedRows, const std::string& Path,
                               QString& Failure)
{
  return FReview->WriteContactSheet(Columns, Lines, TileWidth, CheckedRows, Path, Failure);
}
void TForm1::ExportContactSheetOf(const TExportRequest& Request)
{
  FReview->ExportContactSheetOf(Request, ExportDialog1->SheetColumns);
}

void TForm1::GoToFrameClick()
{
  if (CheckListBox1->Count() == 0)
    return;
  TGoToDialog dialog(this, [this](const TGoToTarget& target) { return GoToRowIndexOf(target); });
  if (dialog.exec() == QDialog::Accepted)
    GoToRow(dialog.Row());
}

int32_t TForm1::GoToRowIndexOf(const TGoToTarget& Target) const
{
  return GoToRowIndex(Target, CheckListBox1->Count(), [this](int32_t index) { return GetVideoFrameTime(FStream, index); });
}

void TForm1::GoToRow(int32_t Index)
{
  if (Index < 0 || Index >= CheckListBox1->Count())
    return;
  CheckListBox1->SetItemIndex(Index);
  // Whatever a click on a row runs, this runs too.
  emit CheckListBox1->OnClick();
}

void TForm1::UpdateSelection()
{
  FSelCount = CheckListBox1->Model().CheckedCount();
  Panel1->SetCaption(QStringLiteral("Selection : %1/%2").arg(FSelCount).arg(CheckListBox1->Count()));
  UpdateActions();
  ChecksChanged();
}

void TForm1::StatusBar1DrawPanel(TStatusBar* StatusBar, int Panel, const QRect&, QPainter& Canvas)
{
  // The small icon is blown up to the standard icon size on a button-face square, then drawn
  // back at 16 x 16: its transparent parts come out in the button-face colour.
  QImage bitmap(32, 32, QImage::Format_RGB32);
  bitmap.fill(StatusBar->palette().color(QPalette::Button));
  const QIcon icon = ImageList2->GetIcon(StatusBar->Tag);
  if (!icon.isNull()) {
    QPainter painter(&bitmap);
    painter.drawPixmap(QRect(0, 0, 32, 32), icon.pixmap(QSize(ImageList2->Width(), ImageList2->Height()), 1.0));
  }
  Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Canvas.drawImage(QRect(2, 2, 16, 16), bitmap);
  // The text's top at y = 4, its cell filled with the prepared brush, as a text-out would do.
  Canvas.setBackgroundMode(Qt::OpaqueMode);
  Canvas.setBackground(Canvas.brush());
  Canvas.drawText(QPoint(22, 4 + QFontMetrics(Canvas.font()).ascent()), StatusBar->Panel(Panel).Text);
}

void TForm1::CheckListBox1ClickCheck()
{
  // Run directly, so a check by the user copies even while "Copier" is disabled.
  if (CheckListBox1->Checked(CheckListBox1->ItemIndex()))
    ToolButton2Click();
  else
    UpdateSelection(); // a cleared mark copies nothing, but the count never goes stale
}

void TForm1::ToolButton2Click()
{
  if (CheckListBox1->Count() > 0)
    CheckListBox1->SetChecked(CheckListBox1->ItemIndex(), true);
  CopyBitmapToClipboard(Image1->Picture());
  UpdateSelection();
}

void TForm1::ToolButton6Click()
{
  SavePictureDialog1->InitialDir = QFile::decodeName(QByteArray::fromStdString(ExtractFilePath(FSaveName)));
  if (CheckListBox1->Count() > 0)
    CheckListBox1->SetChecked(CheckListBox1->ItemIndex(), true);
  UpdateSelection();
  FSaveName = ProposedSaveName(FFileName, FSelCount);
  SavePictureDialog1->FileName = QFile::decodeName(QByteArray::fromStdString(FSaveName));
  if (!SavePictureDialog1->Execute(this))
    return;
  FSaveName = QFile::encodeName(SavePictureDialog1->FileName).toStdString();
  FSaveName = CompleteExtension(FSaveName, SavePictureDialog1->FilterIndex);
  // "PNG 16 bits" saves the row's frame made again at 16 bits a channel; the other types save the
  // picture on show.
  QImage deep;
  const int32_t row = CheckListBox1->ItemIndex();
  if (SavePictureDialog1->FilterIndex == kPng16FilterIndex && PictureKindOf(FSaveName) == TPictureKind::Png &&
      FStream && CheckListBox1->Count() > 0) {
    TPictureOptions picture = PictureOptions();
    picture.DeepColour = true;
    if (!GetVideoFrame(FStream, deep, row, picture) || deep.isNull()) {
      TApplication::ShowError(QString::fromStdString(UnreadableRowText(FFileName, row)));
      return;
    }
  }
  TWriteOptions options;
  if (FStream && row >= 0 && SavePictureDialog1->Metadata) {
    if (!FCapture)
      FCapture = ReadCaptureFacts(FFileName);
    options.Metadata = TPictureMetadata {ExtractFileName(FFileName), row, GetVideoFrameTime(FStream, row), *FCapture};
  }
  ApplyFileChoices(*SavePictureDialog1, options);
  bool written = false;
  const std::string failure =
      ConfirmAndSave(FSaveName, deep.isNull() ? Image1->Picture() : deep, options, this, written);
  if (!failure.empty())
    TApplication::ShowError(QString::fromStdString(failure));
  else if (written)
    StatusMessage1->Show(QStringLiteral("Enregistré : %1").arg(QFile::decodeName(QByteArray::fromStdString(FSaveName))));
}

void TForm1::ToolButton5Click()
{
  APropos1->SetFilename(QCoreApplication::applicationFilePath());
  APropos1->OpenDlg();
}

void TForm1::ExportButtonClick()
{
  TExportRequest request;
  for (int row = 0; row < CheckListBox1->Count(); ++row)
    if (CheckListBox1->Checked(row))
      request.Rows.push_back(row);
  if (request.Rows.empty())
    return;
  // The folder of the last export, for this video as for the next; the video's own folder the
  // first time, or when that folder is gone (a disk no longer there).
  if (ExportDialog1->Folder.isEmpty() || !QFileInfo(ExportDialog1->Folder).isDir())
    ExportDialog1->Folder = QFile::decodeName(QByteArray::fromStdString(ExtractFilePath(FFileName)));
  request.VideoFileName = FFileName;
  request.Options = PictureOptions();
  request.Stream = FStream;
  const std::string manifestName = RemoveFileExt(ExtractFileName(FFileName)) + "-manifeste.csv";
  ExportDialog1->ManifestName = QFile::decodeName(QByteArray::fromStdString(manifestName));
  ExportDialog1->PreviewName = [&request](const QString& pattern, int typeIndex, QString& nameOrReason) {
    TExportRequest names = request;
    names.NamePattern = QFile::encodeName(pattern).toStdString();
    names.Kind = FilterKind(typeIndex);
    std::vector<std::string> paths;
    std::string error;
    if (!ExportFilePaths(names, names.Stream, paths, error)) {
      nameOrReason = QString::fromStdString(error);
      return false;
    }
    nameOrReason = QFile::decodeName(QByteArray::fromStdString(ExtractFileName(paths.front())));
    return true;
  };
  const bool chosen = ExportDialog1->Execute(this);
  ExportDialog1->PreviewName = nullptr;
  if (!chosen)
    return;
  request.Folder = QFile::encodeName(ExportDialog1->Folder).toStdString();
  request.Kind = FilterKind(ExportDialog1->TypeIndex);
  request.NamePattern = QFile::encodeName(ExportDialog1->NamePattern).toStdString();
  ApplyFileChoices(*ExportDialog1, request.FileOptions);
  request.FileOptions.MaxSize = TMaxSize {ExportDialog1->MaxWidth, ExportDialog1->MaxHeight};
  request.Provenance = ExportDialog1->Metadata;
  if (ExportDialog1->Manifest)
    request.Manifest = (request.Folder.back() == '/' ? request.Folder : request.Folder + '/') + manifestName;
  // The window's stream and its index, with a decoder of the export's own beside the window's.
  request.StreamShared = true;
  if (ExportDialog1->ContactSheet)
    return ExportContactSheetOf(request);
  const std::string failure = ConfirmAndExport(request, this);
  if (!failure.empty())
    TApplication::ShowError(QString::fromStdString(failure));
}
