#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/Application.h"

// Sanitizer settings of every test program, so that a test run by hand behaves as under CTest.
extern "C" const char* __asan_default_options()
{
  return "detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1";
}
extern "C" const char* __ubsan_default_options()
{
  return "print_stacktrace=1:halt_on_error=1";
}
// What the system libraries keep for the life of the process, what Qt's own frames cannot
// free when an exception passes through them on its way to the error box, and what the HEVC
// encoder of the test fixtures loses on every use.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libQt6Core.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\n"
         "leak:libx265.so\n";
}

QStringList& RecordedErrorBoxes()
{
  static QStringList texts;
  return texts;
}

static std::unique_ptr<QTemporaryDir>& RunDir()
{
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

QString TestTempDir()
{
  static int n = 0;
  QString path = RunDir()->path() + QStringLiteral("/t%1").arg(++n);
  QDir().mkpath(path);
  return path;
}

int main(int argc, char** argv)
{
  ::testing::InitGoogleMock(&argc, argv);
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  TApplication app(argc, argv);
  TApplication::SetErrorBox([](const QString& text) { RecordedErrorBoxes() << text; });
  RunDir() = std::make_unique<QTemporaryDir>();
  int rc = RUN_ALL_TESTS();
  RunDir().reset();
  return rc;
}

void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QImage& image, std::ostream* os)
{
  *os << "QImage(" << image.width() << "x" << image.height() << ", format " << int(image.format())
      << ", key " << image.cacheKey() << ")";
}
