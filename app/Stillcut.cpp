// Stillcut: turns frames of an AVI video into still pictures.
#include <cstdio>
#include <cstdlib>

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
  // The program reads no command line: only the toolkit sees argv.
  TApplication application(argc, argv);
  TForm1 Form1;
  Form1.show();
  return application.exec();
}
