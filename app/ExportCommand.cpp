#include "app/ExportCommand.h"

#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "export/ExportNames.h"
#include "platform/paths/Paths.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace {

// How far below the window's thread an export runs. The export's threads (its encoders, and the
// decoder's frame threads, which start from it) take its priority: when every core is busy, the
// window's thread runs first for the little it has to do, where at one priority it waited up to
// about 100 ms behind them. Beside other programs' work of normal priority the export takes a
// smaller share too; on its own it runs as fast as before.
constexpr int kExportNiceness = 10;

// Lowers the calling thread's priority by kExportNiceness (Linux gives each thread its own); a
// thread already at the lowest stays there.
void LowerThreadPriority()
{
  const id_t thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0)
    ::setpriority(PRIO_PROCESS, thread, std::min(now + kExportNiceness, 19));
}

} // namespace

QString ExportProgressText(int32_t Done, int32_t Total, const std::string& NextFile)
{
  QString text = QStringLiteral("Exportation des images… %1 / %2").arg(Done).arg(Total);
  if (!NextFile.empty())
    text += QLatin1Char('\n') + QFile::decodeName(QByteArray::fromStdString(ExtractFileName(NextFile)));
  return text;
}

bool ConfirmReplaceFiles(int Count, QWidget* Parent)
{
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
                  QStringLiteral("Remplacer les %1 fichiers existants ?").arg(Count),
                  QMessageBox::Ok | QMessageBox::Cancel, Parent);
  box.setObjectName(QStringLiteral("ConfirmReplaceFiles"));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

std::string ConfirmAndExport(const TExportRequest& Request, QWidget* Parent)
{
  const size_t existing = ExistingExportFiles(Request).size();
  if (existing > 0 && !ConfirmReplaceFiles(static_cast<int>(existing), Parent))
    return {};
  // Files are replaced once the user said so; otherwise none is, also one that another program
  // makes while the export runs.
  TExportRequest request = Request;
  request.Replace = existing > 0;
  const int total = static_cast<int>(request.Rows.size());
  QProgressDialog progress(QStringLiteral("Exportation des images…"), QStringLiteral("Annuler"), 0, total, Parent);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(QStringLiteral("Exporter"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  // The file named is the next one to be done: files are finished in about the request's order.
  std::vector<std::string> paths;
  std::string refused;
  ExportFilePaths(request, request.Stream, paths, refused);
  auto label = [&paths](int32_t Done, int32_t Total) {
    return ExportProgressText(Done, Total,
                              paths.empty() ? std::string() : paths[static_cast<size_t>(std::clamp(Done, 0, Total - 1))]);
  };
  progress.setLabelText(label(0, total));
  // The frames are decoded and written on a thread of the export's own, so that the window
  // repaints and "Annuler" answers however long a frame takes; this thread only shows how far it
  // has come. The export reads the stream through a decoder of its own beside the window's.
  std::atomic<int32_t> done {0};
  std::atomic<bool> stop {false};
  TExportResult result;
  std::exception_ptr thrown;
  QEventLoop loop;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&stop] { stop = true; });
  std::thread worker([&] {
    LowerThreadPriority();
    try {
      result = ExportFrames(
          request,
          [&done, &stop](int32_t Done, int32_t) {
            done = Done;
            return !stop.load();
          },
          [&stop] { return stop.load(); });
    } catch (...) {
      thrown = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer tick;
  tick.setInterval(40);
  QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
    const int32_t now = done.load();
    if (now != progress.value()) {
      progress.setValue(now);
      progress.setLabelText(label(now, total));
    }
  });
  tick.start();
  loop.exec();
  worker.join();
  if (thrown)
    std::rethrow_exception(thrown);
  return result.Failure;
}
