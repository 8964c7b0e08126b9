#include "export/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void CopyBitmapToClipboard(const QImage& Bitmap)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0) {
    clipboard->clear();
    return;
  }
  // setImage replaces whatever the clipboard held, text included. The clipboard gets pixels of
  // its own, whatever happens to the preview's bitmap afterwards.
  clipboard->setImage(Bitmap.copy());
}
