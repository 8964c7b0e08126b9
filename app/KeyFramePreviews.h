#pragma once
#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "video/FrameGetter.h"
#include "video/VideoStream.h"

class QObject;
class QTimer;

// Small pictures of a stream's key frames, for the scrub bar's hover: decoded on a thread of its
// own through a decoder and reader of its own, at most Width pixels wide, and kept (the least
// recently shown go first past a budget) so that passing over the bar again costs nothing. The
// latest request wins; one not yet begun is dropped for it. Where the process's memory budget has
// no room for a second decoder of the stream (TGetterKind::Spare), there are no previews.
// The decoder is closed once no preview has been asked for IdleMs, and opened again by the next
// request: at 4K it holds hundreds of megabytes (a picture for each of its frame threads) that the
// window has no use for while nobody points at the bar.
class TKeyFramePreviews
{
public:
  static constexpr int kIdleMs = 3000;
  // Previews of Stream, which must stay open while this lives. Ready runs on Context's thread
  // when a requested preview has been made. Made, used and destroyed on Context's thread.
  TKeyFramePreviews(TVideoStream Stream, QObject* Context, std::function<void(int32_t KeyFrame)> Ready,
                    int IdleMs = kIdleMs);
  ~TKeyFramePreviews();
  TKeyFramePreviews(const TKeyFramePreviews&) = delete;
  TKeyFramePreviews& operator=(const TKeyFramePreviews&) = delete;

  // The preview of the key frame at KeyFrame when it is kept; else a null picture, and it is
  // asked for (the decoder opened again first when it was closed).
  QImage Preview(int32_t KeyFrame);
  // Whether the decoder is open now.
  bool DecoderOpen();

  static constexpr int Width = 192;
  static constexpr int64_t BudgetBytes = 64 << 20;

private:
  void Run();
  void Keep(int32_t KeyFrame, QImage Picture);
  // Closes the decoder when no preview is being made or waits; else tries again later.
  void CloseWhenIdle();

  TVideoStream FStream;
  // Opened and closed on Context's thread only: the service's handles are counted there. The
  // previews' thread takes it under FMutex for one preview at a time (FBusy).
  TFrameGetter FGetter;
  bool FAvailable = false; // the budget had room for the decoder at the start
  bool FBusy = false;      // the previews' thread is making one
  bool FTrim = false;      // the decoder was closed: its memory is to go back to the system
  QImage FFrame;           // the decoded frame, reused from one preview to the next
  QTimer* FIdle = nullptr;
  QObject* FContext;
  std::function<void(int32_t)> FReady;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStop = false;
  int32_t FWanted = -1; // the key frame asked for and not yet being made
  std::list<int32_t> FOrder; // most recently shown first
  std::unordered_map<int32_t, std::pair<QImage, std::list<int32_t>::iterator>> FKept;
  int64_t FBytes = 0;
  std::thread FThread;
};
