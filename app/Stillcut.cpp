// Stillcut: turns frames of a video into still pictures.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "app/Application.h"
#include "app/ProcessSetup.h"
#include "app/Unit1.h"

int main(int argc, char** argv)
{
  // Without a display Qt would abort with a long message; say it in one line instead.
  const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
                          std::getenv("QT_QPA_PLATFORM");
  if (!hasDisplay) {
    std::fprintf(stderr, "Stillcut needs a display and none is set (DISPLAY is empty); "
                         "run it on a desktop, or under a virtual one: xvfb-run -a scripts/run.sh\n");
    return 1;
  }
  PrepareProcess();
  TApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  // "Stillcut FILE" (what "Open with" runs) opens FILE as a drop of it would, once the event loop
  // runs; the toolkit has taken its own options out of argv by now.
  if (argc > 1)
    QTimer::singleShot(0, &Form1, [&Form1, name = QDir::current().absoluteFilePath(QFile::decodeName(argv[1]))] {
      Form1.AppMessage({name});
    });
  return application.exec();
}
