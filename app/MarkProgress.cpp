/*
 * Runs a marking on a worker thread while the calling thread keeps an event loop turning, then
 * returns the result as a direct call would. The two share one block of state: the worker reports
 * its counts and its end, the caller asks for a stop. A 30 ms timer watches that state, before and
 * after the dialog appears.
 */
#include "app/MarkProgress.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

TMarkResult RunMarking(QWidget* Owner, TVideoStream Stream, const TMarkRule& Rule, const std::vector<TRowSpan>& Spans)
{
  struct TShared
  {
    std::atomic<int64_t> Done {0};
    std::atomic<int64_t> Total {0};
    std::atomic<bool> Stop {false};
    std::atomic<bool> Finished {false};
    TMarkResult Result;
    std::exception_ptr Error;
  };
  auto shared = std::make_shared<TShared>();
  std::thread worker([shared, Stream, Rule, Spans] {
    try {
      shared->Result = MarkFrames(Stream, Rule, Spans, [&shared](int64_t Done, int64_t Total) {
        shared->Done = Done;
        shared->Total = Total;
        return !shared->Stop.load();
      });
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is carried over and
      // rethrown after the join.
      shared->Error = std::current_exception();
    }
    shared->Finished = true;
  });

  // Half a second without input to the windows, then the modal dialog, which takes "Annuler".
  QEventLoop loop;
  QProgressDialog* dialog = nullptr;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(30);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (dialog && dialog->wasCanceled())
      shared->Stop = true; // Escape and a close of the dialog cancel it too
    // A cancel doesn't quit the loop: once the dialog is up, this waits for the worker to finish.
    // Total is 0 until the first report, hence the test before dividing; 250 of 2000 gives 125 of
    // the bar's 1000 steps.
    if (shared->Finished || (!dialog && clock.elapsed() >= 500))
      loop.quit();
    else if (dialog && shared->Total > 0 && !shared->Stop)
      dialog->setValue(static_cast<int>(shared->Done * 1000 / shared->Total));
  });
  poll.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!shared->Finished) {
    dialog = new QProgressDialog(QStringLiteral("Recherche des images à cocher…"), QStringLiteral("Annuler"), 0, 1000,
                                 Owner);
    dialog->setObjectName(QStringLiteral("MarkProgressDialog"));
    dialog->setWindowTitle(QStringLiteral("Cocher"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // At its maximum the dialog would otherwise reset and hide itself while the worker may still
    // be busy.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    QObject::connect(dialog, &QProgressDialog::canceled, &loop, [shared] { shared->Stop = true; });
    dialog->show();
    loop.exec();
  }
  poll.stop();
  // Result and Error aren't atomic, so they are read only after the join, when the worker can no
  // longer write them.
  worker.join();
  delete dialog;
  if (shared->Error)
    std::rethrow_exception(shared->Error);
  return shared->Result;
}
