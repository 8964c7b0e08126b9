#pragma once
// The one memory budget of the process's frame work (StreamMemoryBudget): every open decoder and
// every frame in flight of an export claims its bytes from it while it lives, and the shared frame
// caches keep their pictures in what the claims leave. A decoder the work cannot do without is
// counted even where the budget is spent; what can do with less then takes less: an optional
// decoder is refused, an export keeps fewer frames in flight, the caches keep fewer pictures.

#include <cstdint>

class MemoryClaim
{
public:
  MemoryClaim() = default;
  ~MemoryClaim();
  MemoryClaim(MemoryClaim&& other) noexcept;
  MemoryClaim& operator=(MemoryClaim&& other) noexcept;
  MemoryClaim(const MemoryClaim&) = delete;
  MemoryClaim& operator=(const MemoryClaim&) = delete;

  // A claim of bytes whatever the budget has left: for what must run anyway.
  static MemoryClaim Take(int64_t bytes);
  // A claim of bytes when the budget has them left and reserve bytes more beside the claims and
  // the pictures the caches hold (taken at once: two such claims never both take the last room);
  // else an empty claim.
  static MemoryClaim TakeIfRoom(int64_t bytes, int64_t reserve = 0);

  // The bytes claimed; 0 for an empty claim.
  int64_t Bytes() const { return bytes_; }
  // Gives the bytes back.
  void Release();

private:
  explicit MemoryClaim(int64_t bytes) : bytes_(bytes) {}
  int64_t bytes_ = 0;
};

// The bytes all claims hold together.
int64_t ClaimedMemory();
// The bytes the pictures of the shared frame caches hold together, as FrameCache tells each
// change of them.
int64_t CachedMemory();
void AddCachedMemory(int64_t bytes);
// The most the frames in flight of one export claim together (one frame always, whatever it
// weighs): a quarter of the budget, kept free of the caches' pictures. Frames are in flight to keep
// the encoders fed; past a few, more only hold memory.
int64_t FramesInFlightShare();
// What the budget leaves beside the claims and an export's share of frames in flight, which the
// shared caches keep their pictures in: an export that starts finds its share free; negative when
// claims that had to be made passed it.
int64_t MemoryLeftToCaches();
// What the budget leaves beside the claims and the pictures the shared caches hold: the room a
// new claim may take; 0 when none is left.
int64_t UnclaimedMemory();
