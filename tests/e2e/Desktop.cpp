/*
 * Runs a private X server with a window manager, starts Stillcut on it and drives it through
 * command-line tools such as xdotool, xclip and import. The constructor must settle the display
 * number first, because Environment passes it to each process started afterwards, and Run gives
 * that environment to every tool. Windows are known by the id that WaitForWindow finds, which
 * Geometry and Click then take. As other processes answer in their own time, the waiting goes
 * through WaitUntil, which polls a condition up to a time limit.
 */
#include "e2e/Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

// Tests the condition before looking at the clock, so it is tried at least once, even with a
// timeout of 0. A slow condition can overrun the limit by its own duration.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    // Lets Qt handle what its processes report meanwhile; the constructor's condition reads a
    // QProcess state that changes this way.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(40);
  }
  return true;
}

Desktop::Desktop(const QSize& Screen)
{
  // A display number nobody uses: no socket and no lock file. Another server may take it between
  // the look and the start, so a server that dies at once means: try the next number.
  for (int n = 60 + static_cast<int>(QCoreApplication::applicationPid() % 200); n < 1000; ++n) {
    // The search starts between 60 and 259 depending on the process id, so tests running side by
    // side seldom try the same number.
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      continue;
    auto server = std::make_unique<QProcess>();
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->setStandardOutputFile(QProcess::nullDevice());
    server->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0", QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()), "-nolisten", "tcp", "-noreset"});
    // A server that cannot be started at all, for example because Xvfb is not installed, would
    // fail for every number. FDisplay stays empty.
    if (!server->waitForStarted(5000))
      return;
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
    // Waits for the socket or for the server's end, whichever comes first. On continue the
    // unique_ptr destroys this server before the next number is tried.
    if (!WaitUntil([&] { return QFile::exists(socket) || server->state() == QProcess::NotRunning; }, 10000) ||
        server->state() == QProcess::NotRunning)
      continue;
    FServer = std::move(server);
    FDisplay = QStringLiteral(":%1").arg(n);
    break;
  }
  if (FDisplay.isEmpty())
    return;
  WaitUntil([&] { return !Run("xdpyinfo", {}).isNull(); }, 10000);
  FWindowManager = std::make_unique<QProcess>();
  FWindowManager->setProcessEnvironment(Environment());
  FWindowManager->setStandardOutputFile(QProcess::nullDevice());
  FWindowManager->setStandardErrorFile(QProcess::nullDevice());
  FWindowManager->start(QStringLiteral("openbox"), {"--sm-disable"});
  FWindowManager->waitForStarted(5000);
  // The manager is up when it has claimed the screen for EWMH.
  WaitUntil([&] { return !Run("wmctrl", {"-m"}).isNull(); }, 10000);
}

Desktop::~Desktop()
{
  // The window manager goes first, while its display still exists. Each process gets five seconds
  // to end on request before it is killed.
  for (auto* process : {FWindowManager.get(), FServer.get()}) {
    if (!process || process->state() == QProcess::NotRunning)
      continue;
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(2000);
    }
  }
}

// Without the two display variables of the outer session, a Qt program started from here could
// pick Wayland or an offscreen platform and never appear on this server.
QProcessEnvironment Desktop::Environment() const
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", FDisplay);
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.remove("XAUTHORITY");
  return env;
}

QProcessEnvironment Desktop::ProgramEnvironment(const QString& Work) const
{
  QProcessEnvironment env = Environment();
  env.insert("HOME", Work);
  env.insert("XDG_CONFIG_HOME", Work + "/.config");
  QDir(Work).mkdir("runtime");
  // The XDG rules want the runtime folder to be open to its owner alone.
  QFile::setPermissions(Work + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", Work + "/runtime");
  env.insert("LSAN_OPTIONS", QStringLiteral("suppressions=%1:print_suppressions=0").arg(STILLCUT_E2E_SUPP));
  // The program runs as on its users' desktops: a French session, where LANG alone says the
  // language and Qt puts the process locale after it.
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LANGUAGE"})
    env.remove(name);
  env.insert("LANG", "fr_FR.UTF-8");
  return env;
}

StillcutProgram::~StillcutProgram()
{
  if (state() != QProcess::NotRunning) {
    kill();
    waitForFinished(5000);
  }
}

// Returns the main window's id, or 0 if the program did not start or the window did not come. An
// empty Env stands for the default environment.
qulonglong StillcutProgram::Show(const Desktop& desktop, const QString& Work, const QStringList& args,
                                 QProcessEnvironment Env)
{
  // Settings Qt's dialogs might keep, and the files the program writes, stay in the test's folder.
  setProcessEnvironment(Env.isEmpty() ? desktop.ProgramEnvironment(Work) : Env);
  setWorkingDirectory(Work);
  setProcessChannelMode(QProcess::ForwardedChannels);
  start(STILLCUT_EXE, args);
  if (!waitForStarted(10000))
    return 0;
  return desktop.WaitForWindow("^Stillcut$");
}

qulonglong StillcutProgram::ShowNamed(const Desktop& desktop, const QString& Work, const QByteArray& Name)
{
  // The shell's printf turns octal escapes back into the bytes, and the shell then runs the
  // program in its own place with them.
  QString escaped;
  // Plain ASCII stays as it is; other bytes, the backslash and % become three octal digits, so
  // 0xe9 is \351 and % is \045. The fixed width keeps a digit that follows out of the escape.
  for (const char c : Name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '%')
      escaped += QChar(byte);
    else
      escaped += QStringLiteral("\\%1").arg(int{byte}, 3, 8, QChar(u'0'));
  }
  setProcessEnvironment(desktop.ProgramEnvironment(Work));
  setWorkingDirectory(Work);
  setProcessChannelMode(QProcess::ForwardedChannels);
  // In the shell, $0 is the program and $1 the escaped name. exec keeps the process id, so the
  // destructor's kill reaches the program itself.
  start(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" \"$(printf \"$1\")\"", STILLCUT_EXE, escaped});
  if (!waitForStarted(10000))
    return 0;
  return desktop.WaitForWindow("^Stillcut$");
}

QByteArray Desktop::Run(const QString& program, const QStringList& args, int timeoutMs) const
{
  QProcess process;
  process.setProcessEnvironment(Environment());
  process.start(program, args);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  QByteArray out = process.readAllStandardOutput();
  // A null result means failure, so a success that printed nothing is turned into an empty array
  // that is not null. The isNull checks in the constructor rely on this.
  if (out.isNull())
    out = QByteArray("");
  return out;
}

qulonglong Desktop::WaitForWindow(const QString& namePattern, int timeoutMs) const
{
  qulonglong found = 0;
  WaitUntil([&] {
    const QByteArray out = Run("xdotool", {"search", "--onlyvisible", "--name", namePattern});
    const QList<QByteArray> ids = out.trimmed().split('\n');
    // Splitting an empty output still gives one empty item, hence the second test. With several
    // matches the last id is taken.
    if (ids.isEmpty() || ids.last().isEmpty())
      return false;
    found = ids.last().toULongLong();
    return found != 0;
  }, timeoutMs);
  return found;
}

bool Desktop::WaitGone(const QString& namePattern, int timeoutMs) const
{
  return WaitUntil([&] {
    return Run("xdotool", {"search", "--onlyvisible", "--name", namePattern}).trimmed().isEmpty();
  }, timeoutMs);
}

QRect Desktop::Geometry(qulonglong window) const
{
  const QString out = QString::fromLatin1(Run("xwininfo", {"-id", QString::number(window)}));
  // Reads one labelled number, which may be negative for a window partly off the screen. A label
  // that is not found gives 0.
  auto number = [&](const char* label) {
    const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
    return re.match(out).captured(1).toInt();
  };
  return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

void Desktop::Click(qulonglong window, int x, int y) const
{
  const QRect at = Geometry(window);
  // x and y count from the window's corner: with the window at 100,50 a click at 24,18 goes to
  // 124,68. --sync waits for the pointer to arrive before the click is sent.
  Run("xdotool", {"mousemove", "--sync", QString::number(at.x() + x), QString::number(at.y() + y)});
  Run("xdotool", {"click", "1"});
}

void Desktop::Key(const QString& keys) const
{
  // Keys are separated by single spaces, so "Down Down" presses Down twice.
  Run("xdotool", QStringList{"key", "--delay", "30"} + keys.split(' '));
}

void Desktop::Type(const QString& text) const
{
  Run("xdotool", {"type", "--delay", "5", text});
}

QByteArray Desktop::Clipboard(const QString& type) const
{
  QStringList args {"-selection", "clipboard", "-o"};
  if (!type.isEmpty())
    args << "-t" << type;
  return Run("xclip", args, 5000);
}

QImage Desktop::Screen() const
{
  const QByteArray png = Run("import", {"-window", "root", "png:-"}, 20000);
  return QImage::fromData(png, "PNG");
}
