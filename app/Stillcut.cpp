// Stillcut: turns frames of a video into still pictures.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QSettings>
#include <QTimer>

#include "app/Application.h"
#include "app/CommandLine.h"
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
  // The toolkit would take its own options out of the arguments, a file named "-platform" with
  // them: it gets none, and takes its settings from the environment (QT_QPA_PLATFORM, ...).
  const std::string file = FileArgument(argc, argv);
  int toolkitCount = 1;
  char* toolkitArguments[] = {argv[0], nullptr};
  TApplication application(toolkitCount, toolkitArguments);
  TForm1 Form1;
  // The window's place and the picture's choices are kept between runs, in
  // ~/.config/Stillcut/Stillcut.conf.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Stillcut"), QStringLiteral("Stillcut"));
  Form1.RestorePlace(settings);
  Form1.RestorePictureChoices(settings);
  Form1.show();
  // "Stillcut FILE" (what "Open with" runs) opens FILE once the event loop runs, and says in the
  // picture area why when it does not open, as the open dialog does.
  if (!file.empty())
    QTimer::singleShot(0, &Form1, [&Form1, name = CommandLineFileName(file)] { Form1.OpenVideo(name); });
  const int status = application.exec();
  Form1.RememberPlace(settings);
  Form1.RememberPictureChoices(settings);
  return status;
}
