#include "app/OpenFailureMessage.h"

#include <QEvent>
#include <QFile>

#include "platform/paths/Paths.h"
#include "video/OpenFailureReason.h"

QString OpenFailureReason(TOpenFailure Why)
{
  return QString::fromUtf8(OpenFailureReasonText(Why));
}

QString OpenFailureText(const std::string& FileName, TOpenFailure Why)
{
  const QString name = QFile::decodeName(QByteArray::fromStdString(ExtractFileName(FileName)));
  return QStringLiteral("Impossible d'ouvrir « %1 » : %2").arg(name, OpenFailureReason(Why));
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
