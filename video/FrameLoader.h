#pragma once
// Decodes the frames the window asks for on a thread of its own, so that the window repaints and
// takes keys during a long decode. The latest request wins: one still being decoded when another
// comes is given up at the decoder's next chunk. While nothing is asked, the next frame in the
// direction of travel is decoded ahead into the service's cache, so that a step shows at once.

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "video/VideoStream.h"

class QObject;

class FrameLoader
{
public:
  // What one request came to.
  struct Frame
  {
    int32_t Index = -1;
    bool Delivered = false;   // as GetVideoFrame's result: false leaves the shown bitmap as it is
    QImage Bitmap;            // the frame, when delivered (empty when it could not be converted)
    std::exception_ptr Error; // what the service raised instead
  };

  // Frames of Stream, which must stay open while the loader lives. Ready runs on Context's thread
  // (through its event loop) each time a request is done; the frame may be taken by then.
  FrameLoader(TVideoStream Stream, QObject* Context, std::function<void()> Ready);
  // Gives up the running decode and waits for the thread to end.
  ~FrameLoader();
  FrameLoader(const FrameLoader&) = delete;
  FrameLoader& operator=(const FrameLoader&) = delete;

  // Asks for frame Index, in place of any request not yet done.
  void Request(int32_t Index);
  // Makes the frames from now on as Options say, and asks for the latest frame again with them.
  void SetOptions(const TPictureOptions& Options);
  // The frame of a request done and not yet taken, the latest one's when Wait (waiting for it
  // while it is decoded); none when there is nothing new to take.
  std::optional<Frame> Take(bool Wait);
  // The memory of a bitmap no longer shown, for a later frame to be written into.
  void Recycle(QImage&& Bitmap);

private:
  void Run();
  std::function<bool()> AbandonUnless(uint64_t Seq) const;

  PGETFRAME FGetter = nullptr;
  int32_t FLength = 0;
  QObject* FContext;
  std::function<void()> FReady;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FLatest{0}; // the latest request's number
  int32_t FIndex = -1;              // the latest request's frame
  uint64_t FServed = 0;             // the number of the last request done
  std::optional<Frame> FDone;       // the last request done, until taken
  QImage FSpare;
  std::vector<QImage> FDiscard; // bitmaps handed back beyond the spare, freed by the thread
  int32_t FLastIndex = -1; // the last frame delivered, where reading ahead starts
  int FDirection = 1;
  bool FAheadWanted = false;
  bool FCanReadAhead = true; // the service keeps what it decodes ahead
  std::thread FThread;
};
