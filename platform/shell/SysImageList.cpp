/*
 * Sorts files into kinds and supplies one small icon per kind. FileKindOf looks at the entry and
 * its MIME type, and the resulting kind's number is the index into the shared list. The first
 * valid picture request fills the whole list: the icon theme is set up, then a kind takes its
 * theme icon or, failing that, the picture drawn here.
 */
#include "platform/shell/SysImageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <array>

#include "platform/shell/ImageList.h"

namespace {

constexpr int IconSize = 16;

bool InheritsAny(const QMimeType& type, std::initializer_list<const char*> names)
{
  for (const char* name : names)
    if (type.inherits(QString::fromLatin1(name)))
      return true;
  return false;
}

// The icon theme is the desktop's; a session without one (a bare X server, the offscreen
// platform) gets the Adwaita theme that the program depends on, looked up in the system's
// data folders, which such a session does not search either.
void EnsureIconTheme()
{
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList system =
    QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
  bool added = false;
  for (const QString& dir : system)
    if (!paths.contains(dir)) {
      paths << dir;
      added = true;
    }
  // This must come before the theme is chosen below, so that a theme found in an added folder can
  // be loaded by name.
  if (added)
    QIcon::setThemeSearchPaths(paths);
  if (QIcon::fallbackThemeName().isEmpty())
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
  // A theme called hicolor counts as no theme, so such a session still moves on to Adwaita if a
  // search path holds it.
  if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
    return;
  for (const QString& dir : paths)
    if (QFileInfo::exists(dir + QStringLiteral("/Adwaita/index.theme"))) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
      return;
    }
}

// Names stand in order of preference and end with a null pointer, which is how ThemeIcon knows
// where to stop. The list for None is the terminator alone.
const char* const* ThemeNames(TFileKind kind)
{
  static const char* const folder[] = {"folder", "inode-directory", nullptr};
  static const char* const video[] = {"video-x-generic", nullptr};
  static const char* const image[] = {"image-x-generic", nullptr};
  static const char* const text[] = {"text-x-generic", nullptr};
  static const char* const executable[] = {"application-x-executable", nullptr};
  static const char* const other[] = {"application-x-generic", "unknown", nullptr};
  static const char* const none[] = {nullptr};
  switch (kind) {
  case TFileKind::Folder: return folder;
  case TFileKind::Video: return video;
  case TFileKind::Image: return image;
  case TFileKind::Text: return text;
  case TFileKind::Executable: return executable;
  case TFileKind::Other: return other;
  case TFileKind::None: break;
  }
  return none;
}

// A sheet of paper with a folded corner, the base of the drawn file icons.
void DrawSheet(QPainter& p, const QColor& paper)
{
  // Half coordinates are pixel centres: 2.5 is the middle of column 2, so the one-wide outline
  // falls on whole pixels.
  QPainterPath sheet;
  sheet.moveTo(2.5, 0.5);
  sheet.lineTo(10.5, 0.5);
  sheet.lineTo(13.5, 3.5);
  sheet.lineTo(13.5, 15.5);
  sheet.lineTo(2.5, 15.5);
  sheet.closeSubpath();
  p.setPen(QColor(110, 110, 110));
  p.setBrush(paper);
  p.drawPath(sheet);
  p.drawLine(QPointF(10.5, 0.5), QPointF(10.5, 3.5));
  p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
}

} // namespace

QImage DrawnIcon(TFileKind kind)
{
  QImage image(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (kind == TFileKind::None)
    return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (kind) {
  case TFileKind::Folder:
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // A pen adds one pixel to the given size: this body covers columns 1 to 15 and rows 4 to 14,
    // and the tab's lower edge shares row 4.
    p.drawRect(1, 4, 14, 10);
    p.drawRect(1, 2, 6, 2);
    break;
  case TFileKind::Video:
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(1, 2, 14, 12);
    p.setBrush(Qt::white);
    // The film holes start at 2, 5, 8, 11 and 14; the last one lies in the strip's final column,
    // since without a pen the strip ends at column 14.
    for (int x = 2; x < 15; x += 3) {
      p.drawRect(x, 3, 1, 1);
      p.drawRect(x, 12, 1, 1);
    }
    p.setBrush(QColor(90, 140, 220));
    p.drawRect(3, 5, 10, 6);
    break;
  case TFileKind::Image:
    p.setPen(QColor(110, 110, 110));
    p.setBrush(Qt::white);
    p.drawRect(0, 2, 15, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 180, 240));
    p.drawRect(2, 4, 12, 5);
    p.setBrush(QColor(60, 160, 60));
    p.drawRect(2, 9, 12, 4);
    break;
  case TFileKind::Text:
    DrawSheet(p, Qt::white);
    p.setPen(QColor(120, 120, 120));
    for (int y = 6; y <= 13; y += 2)
      p.drawLine(4, y, 11, y);
    break;
  case TFileKind::Executable:
    p.setPen(QColor(60, 60, 90));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(0, 2, 15, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 70, 170));
    p.drawRect(1, 3, 14, 3);
    break;
  case TFileKind::Other:
  case TFileKind::None:
    DrawSheet(p, Qt::white);
    break;
  }
  return image;
}

namespace {

// Tries the kind's names in turn and gives a null image when none yields a picture, which tells
// Load to draw one.
QImage ThemeIcon(TFileKind kind)
{
  for (const char* const* name = ThemeNames(kind); *name; ++name) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(*name));
    if (icon.isNull())
      continue;
    // The ratio 1.0 asks for 16 real pixels even on a high-density screen. A theme icon can exist
    // and still have no picture to give, hence the second null test.
    const QPixmap picture = icon.pixmap(QSize(IconSize, IconSize), 1.0);
    if (picture.isNull())
      continue;
    QImage image(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A theme may return a picture smaller than requested; drawing it into the full square makes
    // the result 16 x 16 in any case.
    p.drawPixmap(QRect(0, 0, IconSize, IconSize), picture);
    return image;
  }
  return {};
}

class TSysImageList final : public TImageListHandle
{
public:
  int Count() const override { return FileKindCount; }

  QPixmap Image(int index) const override
  {
    if (index < 0 || index >= FileKindCount)
      return {};
    // Loading waits until the index is known to be valid, so Count and out-of-range requests never
    // touch the icon theme.
    Load();
    return QPixmap::fromImage(FImages[static_cast<size_t>(index)]);
  }

private:
  // Images, not pixmaps: the list outlives the application object, and an image needs none.
  void Load() const
  {
    if (FLoaded)
      return;
    // The list is filled once and not refreshed, so a later change of the icon theme does not show
    // in it.
    FLoaded = true;
    EnsureIconTheme();
    for (int i = 0; i < FileKindCount; ++i) {
      const auto kind = static_cast<TFileKind>(i);
      QImage image = kind == TFileKind::None ? QImage() : ThemeIcon(kind);
      FImages[static_cast<size_t>(i)] = image.isNull() ? DrawnIcon(kind) : image;
    }
  }

  mutable bool FLoaded = false;
  mutable std::array<QImage, FileKindCount> FImages;
};

} // namespace

TFileKind FileKindOf(const std::string& FileName)
{
  // The empty name has to leave first: joined to the current directory it would name that folder
  // and come out as Folder.
  if (FileName.empty())
    return TFileKind::None;
  const QFileInfo info(QDir::current(), QFile::decodeName(QByteArray::fromStdString(FileName)));
  if (info.isDir())
    return TFileKind::Folder;
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(info);
  // Executables are tested before text because a script's type can inherit from both. A
  // position-independent program may be recognised as a shared library, so that type counts only
  // with execute permission; a library without it ends as Other.
  if (InheritsAny(type, {"application/x-executable", "application/x-pie-executable",
                         "application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable"}) ||
      (info.isExecutable() && type.inherits(QStringLiteral("application/x-sharedlib"))))
    return TFileKind::Executable;
  const QString name = type.name();
  if (name.startsWith(QLatin1String("video/")))
    return TFileKind::Video;
  if (name.startsWith(QLatin1String("image/")))
    return TFileKind::Image;
  // Types outside text/ that descend from text/plain count too. The image test must stay ahead of
  // this one: an SVG picture is also XML, and so text by descent.
  if (name.startsWith(QLatin1String("text/")) || type.inherits(QStringLiteral("text/plain")))
    return TFileKind::Text;
  return TFileKind::Other;
}

TImageListHandle* SysSmallImageList()
{
  static TSysImageList list;
  return &list;
}
