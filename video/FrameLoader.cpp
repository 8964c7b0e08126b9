/*
 * Serves numbered requests on one thread. Request and SetOptions raise FLatest, Run sets FServed
 * to the number it has finished, and while the two are equal nothing is outstanding. FMutex guards
 * the index, the result and the spare bitmaps, and Run lets go of it while it decodes, so callers
 * need not wait for a frame to be done. FChanged wakes both sides: the loader for work, a waiting
 * Take for its result.
 */
#include "video/FrameLoader.h"

#include <QMetaObject>
#include <QObject>

FrameLoader::FrameLoader(TVideoStream Stream, QObject* Context, std::function<void()> Ready)
    : FContext(Context), FReady(std::move(Ready))
{
  if (Stream) {
    FGetter = AVIStreamGetFrameOpen(Stream, nullptr);
    AVISTREAMINFOA info{};
    if (FGetter && AVIStreamInfoA(Stream, &info, sizeof info) == AVIERR_OK && info.fccType == streamtypeVIDEO)
      FLength = static_cast<int32_t>(info.dwLength) > 0 ? static_cast<int32_t>(info.dwLength) : 0;
  }
  // Started last, since Run reads the getter and the length without expecting them to change.
  FThread = std::thread([this] { Run(); });
}

FrameLoader::~FrameLoader()
{
  {
    std::lock_guard lock(FMutex);
    // Set under the mutex: otherwise the thread could test its condition just before, then sleep
    // through the notification.
    FStop = true;
  }
  FChanged.notify_all();
  // The getter may be in use until the thread has ended, so it is closed only after the join.
  FThread.join();
  if (FGetter)
    AVIStreamGetFrameClose(FGetter);
}

void FrameLoader::Request(int32_t Index)
{
  {
    std::lock_guard lock(FMutex);
    // The same frame asked again while it is decoded is the request already running.
    if (Index == FIndex && FServed != FLatest)
      return;
    FIndex = Index;
    ++FLatest;
  }
  FChanged.notify_all();
}

void FrameLoader::SetOptions(const TPictureOptions& Options)
{
  if (FGetter)
    AVIStreamGetFrameSetOptions(FGetter, Options);
  {
    std::lock_guard lock(FMutex);
    if (FIndex < 0)
      return;
    // The frame on show is made again: a request with the same index that is not deduplicated.
    ++FLatest;
  }
  FChanged.notify_all();
}

std::optional<FrameLoader::Frame> FrameLoader::Take(bool Wait)
{
  std::unique_lock lock(FMutex);
  if (Wait)
    FChanged.wait(lock, [this] { return FServed == FLatest; });
  std::optional<Frame> frame = std::move(FDone);
  // A moved-from optional still holds a value; without the reset the next Take would return an
  // emptied frame.
  FDone.reset();
  return frame;
}

void FrameLoader::Recycle(QImage&& Bitmap)
{
  std::lock_guard lock(FMutex);
  // Freeing a large picture takes time: the loader's thread does it, not the window's.
  if (FSpare.isNull())
    FSpare = std::move(Bitmap);
  else
    FDiscard.push_back(std::move(Bitmap));
}

std::function<bool()> FrameLoader::AbandonUnless(uint64_t Seq) const
{
  // The decoder calls this while the mutex is free, which is why both values are atomic.
  return [this, Seq] { return FStop.load() || FLatest.load() != Seq; };
}

void FrameLoader::Run()
{
  std::unique_lock lock(FMutex);
  for (;;) {
    FChanged.wait(lock, [this] { return FStop || FServed != FLatest || FAheadWanted; });
    if (FStop)
      return;
    const uint64_t seq = FLatest;
    if (FServed != seq) {
      const int32_t index = FIndex;
      Frame frame;
      frame.Index = index;
      frame.Bitmap = std::move(FSpare);
      FSpare = QImage();
      std::vector<QImage> discard;
      discard.swap(FDiscard);
      lock.unlock();
      discard.clear();
      FrameImageResult result = FrameImageResult::Failed;
      try {
        result = GetGetterFrame(FGetter, frame.Bitmap, index, AbandonUnless(seq));
      } catch (...) {
        frame.Error = std::current_exception();
      }
      lock.lock();
      if (result == FrameImageResult::Abandoned && !frame.Error) {
        FSpare = std::move(frame.Bitmap);
        continue; // a newer request waits
      }
      frame.Delivered = result == FrameImageResult::Delivered;
      if (!frame.Delivered) {
        FSpare = std::move(frame.Bitmap);
        frame.Bitmap = QImage();
      } else {
        // Going from frame 10 to 9 turns the direction to -1, so 8 is read ahead; the same frame
        // again keeps the direction.
        if (FLastIndex >= 0 && index != FLastIndex)
          FDirection = index > FLastIndex ? 1 : -1;
        FLastIndex = index;
      }
      FAheadWanted = frame.Delivered && !frame.Error && FCanReadAhead;
      // The number noted before decoding, not FLatest: a request that came in meanwhile stays
      // outstanding and is served next.
      FServed = seq;
      FDone = std::move(frame);
      FChanged.notify_all();
      if (FContext)
        QMetaObject::invokeMethod(FContext, FReady, Qt::QueuedConnection);
      continue;
    }
    // Cleared before anything else, so one delivered frame leads to one frame ahead and the thread
    // then sleeps.
    FAheadWanted = false;
    const int32_t ahead = FLastIndex + FDirection;
    if (ahead < 0 || ahead >= FLength)
      continue;
    lock.unlock();
    FrameImageResult result = FrameImageResult::Failed;
    try {
      result = AVIStreamGetFrameImage(FGetter, ahead, nullptr, AbandonUnless(seq));
    } catch (...) {
      // Reading ahead is only a guess: its failures are the next request's to report.
    }
    lock.lock();
    if (result == FrameImageResult::Unsupported)
      FCanReadAhead = false;
  }
}
