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

// Small pictures of a stream's key frames, for the scrub bar's hover: decoded on a thread of its
// own through a decoder and reader of its own, at most Width pixels wide, and kept (the least
// recently shown go first past a budget) so that passing over the bar again costs nothing. The
// latest request wins; one not yet begun is dropped for it. Where the process's memory budget has
// no room for a second decoder of the stream (TGetterKind::Spare), there are no previews.
class TKeyFramePreviews
{
public:
  // Previews of Stream, which must stay open while this lives. Ready runs on Context's thread
  // when a requested preview has been made.
  TKeyFramePreviews(TVideoStream Stream, QObject* Context, std::function<void(int32_t KeyFrame)> Ready);
  ~TKeyFramePreviews();
  TKeyFramePreviews(const TKeyFramePreviews&) = delete;
  TKeyFramePreviews& operator=(const TKeyFramePreviews&) = delete;

  // The preview of the key frame at KeyFrame when it is kept; else a null picture, and it is
  // asked for.
  QImage Preview(int32_t KeyFrame);

  static constexpr int Width = 192;
  static constexpr int64_t BudgetBytes = 64 << 20;

private:
  void Run();
  void Keep(int32_t KeyFrame, QImage Picture);

  TFrameGetter FGetter;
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
