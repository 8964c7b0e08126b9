#include "app/Application.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <new>
#include <stdexcept>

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
  } catch (const std::bad_alloc&) {
    ShowError(QStringLiteral("Mémoire insuffisante"));
  } catch (const std::runtime_error& error) {
    // The program's own errors carry their French sentence.
    ShowError(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    // The library's other errors speak English, or nothing useful to the user.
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
