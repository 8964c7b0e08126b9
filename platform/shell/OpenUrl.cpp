/*
 * Sends an address to a replaceable opener function kept for the whole process, or to the desktop
 * while that function is empty.
 */
#include "platform/shell/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace {

TUrlOpener& Opener()
{
  static TUrlOpener opener;
  return opener;
}

} // namespace

void OpenUrl(const QString& Address)
{
  if (Opener())
    Opener()(Address);
  else
    QDesktopServices::openUrl(QUrl(Address));
}

TUrlOpener SetUrlOpener(TUrlOpener opener)
{
  return std::exchange(Opener(), std::move(opener));
}
