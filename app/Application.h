#pragma once
#include <QApplication>
#include <functional>

// The application object: titled "Stillcut"; an exception that escapes an event handler is caught
// here and shown in the error box, in French (the program's own errors with their text, a lack of
// memory as "Mémoire insuffisante", anything else as "Erreur inconnue"), and the event loop goes
// on with the next event.
class TApplication : public QApplication
{
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // What shows an error's text; by default a critical message box captioned with the title.
  using ErrorBox = std::function<void(const QString& text)>;
  static void SetErrorBox(ErrorBox box);
  static void ShowError(const QString& text);
};
