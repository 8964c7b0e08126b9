#include "app/Application.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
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
  // The program speaks French whatever the user's locale, so the toolkit's own dialogs (file
  // dialogs, message box buttons) do too, when Qt's French texts are installed.
  auto* toolkitTexts = new QTranslator(this);
  if (toolkitTexts->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(toolkitTexts);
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
