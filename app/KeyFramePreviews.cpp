#include "app/KeyFramePreviews.h"

#include <QMetaObject>
#include <QObject>

TKeyFramePreviews::TKeyFramePreviews(TVideoStream Stream, QObject* Context, std::function<void(int32_t)> Ready)
    : FContext(Context), FReady(std::move(Ready))
{
  // The previews can go without: their decoder opens only where the memory budget has room for it.
  if (Stream)
    FGetter = TFrameGetter(Stream, TGetterKind::Spare);
  if (FGetter)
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
  FGetter.Close();
}

QImage TKeyFramePreviews::Preview(int32_t KeyFrame)
{
  std::lock_guard lock(FMutex);
  auto it = FKept.find(KeyFrame);
  if (it != FKept.end()) {
    FOrder.splice(FOrder.begin(), FOrder, it->second.second);
    return it->second.first;
  }
  if (FGetter && KeyFrame >= 0) {
    FWanted = KeyFrame;
    FChanged.notify_all();
  }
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
  QImage frame;
  for (;;) {
    int32_t key = -1;
    {
      std::unique_lock lock(FMutex);
      FChanged.wait(lock, [this] { return FStop || FWanted >= 0; });
      if (FStop)
        return;
      key = FWanted;
      FWanted = -1;
      if (FKept.count(key))
        continue;
    }
    // A newer request, or the end, gives this one up between the chunks the decoder reads.
    const auto abandon = [this] {
      std::lock_guard lock(FMutex);
      return FStop || FWanted >= 0;
    };
    QImage preview;
    try {
      if (GetGetterFrame(FGetter.Get(), frame, key, abandon) != FrameImageResult::Delivered || frame.isNull())
        continue;
      preview = frame.width() > Width ? frame.scaledToWidth(Width, Qt::SmoothTransformation) : frame.copy();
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
