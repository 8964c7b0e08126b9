/*
 * Composes the French messages for videos that do not open or frames that cannot be read, and
 * provides the label that shows such text over a viewport. Both messages about a failed open go
 * through CannotOpen, so they share one wording. The label belongs to no layout: it watches its
 * parent's resizes to keep covering it.
 */
#include "app/OpenFailureMessage.h"

#include <QEvent>
#include <QFile>

#include "platform/paths/Paths.h"
#include "video/OpenFailureReason.h"

QString OpenFailureReason(TOpenFailure Why)
{
  return QString::fromUtf8(OpenFailureReasonText(Why));
}

namespace {

QString CannotOpen(const std::string& FileName, const QString& Reason)
{
  const QString name = QFile::decodeName(QByteArray::fromStdString(ExtractFileName(FileName)));
  // Both values go in with one arg call, so a file name that itself contains "%2" is not filled in
  // with the reason.
  return QStringLiteral("Impossible d'ouvrir « %1 » : %2").arg(name, Reason);
}

// Digits in groups of three, apart by a no-break space, as French writes large counts.
QString Grouped(int Count)
{
  // Breaks are inserted from the right so that earlier positions stay valid: 1234567 is split at
  // 4, then at 1. The loop's lower bound keeps a break from following a minus sign, so -123 stays
  // whole.
  QString digits = QString::number(Count);
  for (qsizetype at = digits.size() - 3; at > (digits.startsWith(u'-') ? 1 : 0); at -= 3)
    digits.insert(at, QChar(0x00A0));
  return digits;
}

} // namespace

QString OpenFailureText(const std::string& FileName, TOpenFailure Why)
{
  return CannotOpen(FileName, OpenFailureReason(Why));
}

QString TooManyFramesText(const std::string& FileName, int Count, int Most)
{
  return CannotOpen(FileName, QStringLiteral("cette vidéo a trop d'images pour la liste (%1 images, %2 au plus)")
                                  .arg(Grouped(Count), Grouped(Most)));
}

QString UnreadableFrameText()
{
  return QStringLiteral("Cette image ne peut pas être lue");
}

TPictureMessage::TPictureMessage(QWidget* Viewport) : QLabel(Viewport)
{
  setObjectName(QStringLiteral("PictureMessage"));
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setContentsMargins(8, 8, 8, 8);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(Viewport->rect());
  Viewport->installEventFilter(this);
  hide();
}

void TPictureMessage::Show(const QString& text)
{
  setText(text);
  // The label is placed again and raised on each call, since widgets added to the viewport later
  // would otherwise lie over it.
  setGeometry(parentWidget()->rect());
  raise();
  show();
}

void TPictureMessage::Clear()
{
  clear();
  hide();
}

bool TPictureMessage::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QLabel::eventFilter(watched, event);
}
