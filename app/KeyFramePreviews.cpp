#include "app/KeyFramePreviews.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <malloc.h>

#include <utility>

TKeyFramePreviews::TKeyFramePreviews(TVideoStream Stream, QObject* Context, std::function<void(int32_t)> Ready,
                                     int IdleMs)
    : FStream(Stream), FContext(Context), FReady(std::move(Ready))
{
  // The previews can go without: their decoder opens only where the memory budget has room for it.
  if (Stream)
    FGetter = TFrameGetter(Stream, TGetterKind::Spare);
  FAvailable = static_cast<bool>(FGetter);
  if (!FAvailable)
    return;
  // Of no parent: it goes with this object, whatever becomes of Context.
  FIdle = new QTimer();
  FIdle->setSingleShot(true);
  FIdle->setInterval(IdleMs);
  QObject::connect(FIdle, &QTimer::timeout, FIdle, [this] { CloseWhenIdle(); });
  FIdle->start();
  FThread = std::thread([this] { Run(); });
}

TKeyFramePreviews::~TKeyFramePreviews()
{
  {
    std::lock_guard lock(FMutex);
    FStop = true;
  }
  FChanged.notify_all();
  if (FThread.joinable())
    FThread.join();
  delete FIdle;
  FGetter.Close();
}

void TKeyFramePreviews::CloseWhenIdle()
{
  TFrameGetter getter;
  {
    std::lock_guard lock(FMutex);
    if (FBusy || FWanted >= 0) {
      FIdle->start();
      return;
    }
    getter = std::move(FGetter);
    FFrame = QImage();
  }
  if (!getter)
    return;
  getter.Close();
  // The decoder's pictures went back to the allocator in blocks it keeps for reuse; the system
  // gets them back on the previews' thread, which has nothing else to do (it takes some 10 ms).
  {
    std::lock_guard lock(FMutex);
    FTrim = true;
  }
  FChanged.notify_all();
}

bool TKeyFramePreviews::DecoderOpen()
{
  std::lock_guard lock(FMutex);
  return static_cast<bool>(FGetter);
}

QImage TKeyFramePreviews::Preview(int32_t KeyFrame)
{
  std::lock_guard lock(FMutex);
  auto it = FKept.find(KeyFrame);
  if (it != FKept.end()) {
    FOrder.splice(FOrder.begin(), FOrder, it->second.second);
    return it->second.first;
  }
  if (!FAvailable || KeyFrame < 0)
    return {};
  if (!FGetter) {
    // Opened again after an idle time; where the budget has no room any more, no preview.
    FGetter = TFrameGetter(FStream, TGetterKind::Spare);
    if (!FGetter)
      return {};
  }
  FWanted = KeyFrame;
  FChanged.notify_all();
  FIdle->start();
  return {};
}

void TKeyFramePreviews::Keep(int32_t KeyFrame, QImage Picture)
{
  std::lock_guard lock(FMutex);
  if (FKept.count(KeyFrame))
    return;
  FOrder.push_front(KeyFrame);
  FBytes += Picture.sizeInBytes();
  FKept.emplace(KeyFrame, std::make_pair(std::move(Picture), FOrder.begin()));
  while (FBytes > BudgetBytes && FOrder.size() > 1) {
    auto last = FKept.find(FOrder.back());
    FBytes -= last->second.first.sizeInBytes();
    FKept.erase(last);
    FOrder.pop_back();
  }
}

void TKeyFramePreviews::Run()
{
  for (;;) {
    int32_t key = -1;
    PGETFRAME getter = nullptr;
    {
      std::unique_lock lock(FMutex);
      FBusy = false;
      FChanged.wait(lock, [this] { return FStop || FWanted >= 0 || FTrim; });
      if (FStop)
        return;
      if (std::exchange(FTrim, false)) {
        lock.unlock();
        malloc_trim(0);
        continue;
      }
      key = FWanted;
      FWanted = -1;
      if (FKept.count(key) || !FGetter)
        continue;
      getter = FGetter.Get();
      FBusy = true;
    }
    // A newer request, or the end, gives this one up between the chunks the decoder reads.
    const auto abandon = [this] {
      std::lock_guard lock(FMutex);
      return FStop || FWanted >= 0;
    };
    QImage preview;
    try {
      if (GetGetterFrame(getter, FFrame, key, abandon) != FrameImageResult::Delivered || FFrame.isNull())
        continue;
      preview = FFrame.width() > Width ? FFrame.scaledToWidth(Width, Qt::SmoothTransformation) : FFrame.copy();
    } catch (...) {
      continue; // no preview; the bar shows the time alone
    }
    Keep(key, std::move(preview));
    // The call may come after this object is gone: it holds nothing of it.
    QMetaObject::invokeMethod(
        FContext,
        [ready = FReady, key] {
          if (ready)
            ready(key);
        },
        Qt::QueuedConnection);
  }
}
