/*
 * Keeps two process-wide atomic totals, claimed and cached bytes, and derives the room left from
 * them and the stream budget. A claim adds its bytes when taken and subtracts them once, at
 * release or destruction. Moving a claim hands that duty over.
 */
#include "engine/memory/MemoryClaim.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/memory/StreamMemory.h"

namespace {
std::atomic<int64_t> gClaimed{0};
std::atomic<int64_t> gCached{0};
} // namespace

MemoryClaim::~MemoryClaim()
{
  Release();
}

MemoryClaim::MemoryClaim(MemoryClaim&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

MemoryClaim& MemoryClaim::operator=(MemoryClaim&& other) noexcept
{
  if (this != &other) {
    // Bytes held so far go back first; overwriting bytes_ would leave them counted for good.
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void MemoryClaim::Release()
{
  if (bytes_ > 0)
    gClaimed.fetch_sub(bytes_);
  bytes_ = 0;
}

MemoryClaim MemoryClaim::Take(int64_t bytes)
{
  if (bytes <= 0)
    return MemoryClaim();
  gClaimed.fetch_add(bytes);
  return MemoryClaim(bytes);
}

MemoryClaim MemoryClaim::TakeIfRoom(int64_t bytes, int64_t reserve)
{
  if (bytes <= 0)
    return MemoryClaim();
  const int64_t budget = StreamMemoryBudget();
  const int64_t cached = gCached.load();
  int64_t claimed = gClaimed.load();
  // A failed exchange reloads claimed, so the room is tested again against the newest claims;
  // cached keeps its first reading.
  do {
    if (claimed + cached + bytes + std::max<int64_t>(reserve, 0) > budget)
      return MemoryClaim();
  } while (!gClaimed.compare_exchange_weak(claimed, claimed + bytes));
  return MemoryClaim(bytes);
}

int64_t ClaimedMemory()
{
  return gClaimed.load();
}

int64_t CachedMemory()
{
  return gCached.load();
}

void AddCachedMemory(int64_t bytes)
{
  gCached.fetch_add(bytes);
}

int64_t FramesInFlightShare()
{
  return StreamMemoryBudget() / 4;
}

int64_t MemoryLeftToCaches()
{
  // Not clamped: budget 4000 with 3500 claimed gives 4000 - 3500 - 1000 = -500.
  return StreamMemoryBudget() - gClaimed.load() - FramesInFlightShare();
}

int64_t UnclaimedMemory()
{
  return std::max<int64_t>(0, StreamMemoryBudget() - gClaimed.load() - gCached.load());
}
