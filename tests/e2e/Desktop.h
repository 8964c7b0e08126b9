#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// An X server of the test's own (Xvfb on a free display) with a window manager, and the tools
// that drive programs in it from outside (xdotool, xclip, import). Everything started here is
// stopped when the object goes, also when a test fails half-way.
class Desktop
{
public:
  // Screen: the X server's screen size in pixels.
  explicit Desktop(const QSize& Screen = QSize(1280, 800));
  ~Desktop();
  bool Started() const { return !FDisplay.isEmpty(); }
  QString Display() const { return FDisplay; }
  // The environment for a program shown on this display.
  QProcessEnvironment Environment() const;
  // The environment for Stillcut under test: this display, and a home, settings and runtime folder
  // of its own inside Work, so that nothing it keeps lands outside the test's folder; a French
  // session (LANG=fr_FR.UTF-8), as its users run it.
  QProcessEnvironment ProgramEnvironment(const QString& Work) const;

  // Runs a tool on this display; its standard output, or a null string when it failed.
  QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 10000) const;
  // Waits until a visible window whose name matches the pattern exists; its id, or 0.
  qulonglong WaitForWindow(const QString& namePattern, int timeoutMs = 15000) const;
  // Waits until no visible window of the name exists.
  bool WaitGone(const QString& namePattern, int timeoutMs = 15000) const;
  // Position and size of a window's client area on the screen.
  QRect Geometry(qulonglong window) const;

  void Click(qulonglong window, int x, int y) const;
  void Key(const QString& keys) const;
  void Type(const QString& text) const;
  // What the clipboard holds in the given type.
  QByteArray Clipboard(const QString& type) const;
  // A screenshot of the whole screen.
  QImage Screen() const;

private:
  std::unique_ptr<QProcess> FServer;
  std::unique_ptr<QProcess> FWindowManager;
  QString FDisplay;
};

// Stillcut under test, shown on a desktop; killed when the object goes if it still runs.
class StillcutProgram : public QProcess
{
public:
  ~StillcutProgram() override;
  // Starts the program in Work with args and Env (the desktop's ProgramEnvironment when empty),
  // its output going to the test's, and waits for its main window: the window's id, or 0 when the
  // program did not start or its window did not appear.
  qulonglong Show(const Desktop& desktop, const QString& Work, const QStringList& args = {},
                  QProcessEnvironment Env = QProcessEnvironment());
  // The same with one argument given as bytes, as a shell passes a file name in whatever encoding
  // it was written (a QStringList would take them for UTF-8).
  qulonglong ShowNamed(const Desktop& desktop, const QString& Work, const QByteArray& Name);
};

// Polls condition until it holds or the deadline passes, handling the events of this process.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
