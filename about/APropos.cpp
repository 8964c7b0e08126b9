/*
 * Fills the About window from one executable and runs it modally. SetFilename stores the path in
 * both the component and the window, and OpenDlg then empties the value lines, loads the icon,
 * reads the version lines and adds the shortened path, date and size. The filename therefore has
 * to be set before OpenDlg is called.
 */
#include "about/APropos.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <array>

#include "about/AboutDlg.h"
#include "about/URLLink.h"
#include "about/VersionLines.h"
#include "fileinfo/FileManager.h"
#include "platform/locale/DateTime.h"
#include "platform/paths/MinimizeName.h"
#include "platform/paths/Paths.h"
#include "platform/version/IconResource.h"

TAbout* AboutWindow = nullptr;

namespace {

// The order is that of the line indexes VersionLineOfKey returns: InternalName, key 7, goes to
// index 6, the link.
std::array<QLabel*, VersionLineCount> ValueLines(TAbout& w)
{
  return {w.Label1, w.Label2, w.Label3, w.Label4, w.Label5, w.Label6, w.URLLink1, w.Label8, w.Label9};
}

void SetValueLines(TAbout& w, const TVersionLineTexts& texts)
{
  const auto lines = ValueLines(w);
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i]->setText(QString::fromStdString(texts[i]));
  // The link line is sized to its text.
  w.URLLink1->adjustSize();
}

} // namespace

TAPropos::TAPropos(QObject* owner) : QObject(owner), FOwnerComponent(owner)
{
  FWindow = new TAbout();
  AboutWindow = FWindow;
}

TAPropos::~TAPropos()
{
  // The component destroys the window it made; a later component may hold the program's reference.
  if (AboutWindow == FWindow)
    AboutWindow = nullptr;
  delete FWindow;
}

void TAPropos::SetFilename(const QString& value)
{
  FFilename = value;
  if (TAbout* w = Window())
    w->SetFilePath(value);
}

TAbout* TAPropos::Window() const
{
  // The window of the component created last wins, so an earlier component fills that one for as
  // long as it exists.
  return AboutWindow ? AboutWindow : FWindow;
}

void TAPropos::OpenDlg()
{
  TAbout* w = Window();
  if (!w)
    return;
  // Emptied first, so that an early return below leaves no value lines of the previous file.
  SetValueLines(*w, {});

  const auto* form = qobject_cast<QWidget*>(FOwnerComponent);
  if (!form || !form->isWindow())
    return;
  const std::string path = QFile::encodeName(FFilename).toStdString();
  if (!FileExists(path))
    return;

  const QImage icon = ExtractIconA(path, 0);
  if (icon.isNull())
    w->Image1->clear();
  else
    w->Image1->setPixmap(QPixmap::fromImage(icon));

  const TVersionLines version = ReadVersionLines(path);
  // Only Stop ends here; by then the icon has already been replaced.
  if (version.Result == TVersionRead::Stop)
    return;
  SetValueLines(*w, version.Lines);

  const std::string filePath = QFile::encodeName(w->FilePath()).toStdString();
  // The width passed is 10 less than the label's: 326 - 10 = 316.
  w->Label7->setText(MinimizeName(w->FilePath(), QFontMetrics(w->Label7->font()), w->Label7->width() - 10));
  const std::string dateLine =
      DateTimeToText(GetFileDate(filePath)) + " (" + FormatSize(static_cast<double>(GetFileSizeByName(filePath)), "    o") + ")";
  w->Label10->setText(QString::fromStdString(dateLine));

  if (!w->isVisible()) {
    // Modal over the form that owns the component, as its window manager expects of a dialog.
    w->winId();
    // winId has made the native window, without which there would be no handle to attach to the
    // form.
    if (QWindow* handle = w->windowHandle())
      handle->setTransientParent(form->windowHandle());
    w->exec();
  }
}
