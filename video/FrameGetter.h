#pragma once
// A frame getter of an open stream for the callers that decode on a thread or a task of their
// own (exports, sheets, previews, marking): which decoder it takes, and its close on every way out.

#include "engine/picture/PictureOptions.h"
#include "video/VideoStream.h"

// The decoder a getter decodes with.
enum class TGetterKind
{
  Stream, // the stream's own, in the service's default format
  Own,    // one of its own with its own reader of the file, over the stream's index: another
          // thread may decode from the stream meanwhile
  Spare,  // Own, only where the memory budget has room for its decoder; else none
  Rough,  // Own, whose pictures are only for comparing frames (the codec's loop filter skipped)
};

// One frame getter, closed when the object goes.
class TFrameGetter
{
public:
  TFrameGetter() = default;
  // A getter of Stream of that kind, asked of the service as it stands; empty when it gives none
  // (no stream, a stream that is not video or cannot be decoded, for Spare no room in memory).
  TFrameGetter(TVideoStream Stream, TGetterKind Kind);
  ~TFrameGetter();
  TFrameGetter(TFrameGetter&& Other) noexcept;
  TFrameGetter& operator=(TFrameGetter&& Other) noexcept;
  TFrameGetter(const TFrameGetter&) = delete;
  TFrameGetter& operator=(const TFrameGetter&) = delete;

  // The service's handle, nullptr when empty.
  PGETFRAME Get() const { return FGetter; }
  explicit operator bool() const { return FGetter != nullptr; }
  // How the frames become pictures from the next request on; nothing for an empty getter.
  void SetOptions(const TPictureOptions& Options);
  // Closes the getter now; an empty one stays as it is.
  void Close();

private:
  PGETFRAME FGetter = nullptr;
};
