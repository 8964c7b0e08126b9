#include "app/Application.h"

#include <QMessageBox>
#include <exception>

namespace {

TApplication::ErrorBox& CurrentErrorBox()
{
  static TApplication::ErrorBox box;
  return box;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
  setApplicationName(QStringLiteral("Stillcut"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowError(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowError(QStringLiteral("Erreur inconnue"));
  }
  return true;
}

void TApplication::SetErrorBox(ErrorBox box)
{
  CurrentErrorBox() = std::move(box);
}

void TApplication::ShowError(const QString& text)
{
  if (CurrentErrorBox()) {
    CurrentErrorBox()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Stillcut"), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
