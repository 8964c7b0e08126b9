/*
 * Keeps decoded pictures by position, most recently used first, within a byte budget. Put takes a
 * new reference to the picture's buffers instead of copying pixels, and drops the least recently
 * used pictures until it fits; Get hands out another reference and moves the picture to the front.
 * The list order_ owns the pictures, byPosition_ finds them and used_ sums their bytes, so the
 * three change together under mutex_.
 */
#include "platform/avifile/FrameCache.h"

#include <algorithm>
#include <atomic>

#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int64_t kMaxDefault = int64_t{512} << 20;
std::atomic<int64_t> chosenDefault{-1};

// An eighth of the machine's memory, at most 512 MiB: 2 GiB gives 256 MiB, 4 GiB or more gives
// 512. The maximum also stands in when the system does not tell.
int64_t MachineDefault()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0)
    return kMaxDefault;
  return std::min(kMaxDefault, static_cast<int64_t>(pages) * pageSize / 8);
}

} // namespace

int64_t FrameCache::DefaultBudget()
{
  const int64_t chosen = chosenDefault.load();
  if (chosen >= 0)
    return chosen;
  static const int64_t machine = MachineDefault();
  return machine;
}

void FrameCache::SetDefaultBudget(int64_t bytes)
{
  chosenDefault.store(bytes < 0 ? -1 : bytes);
}

FrameCache::FrameCache(int64_t budgetBytes) : budget_(std::max<int64_t>(0, budgetBytes)) {}

FrameCache::~FrameCache()
{
  Clear();
}

// Counts whole buffers, padding included, since a kept reference holds all of that memory.
int64_t FrameCache::SizeOf(const AVFrame* picture)
{
  int64_t bytes = 0;
  for (const AVBufferRef* b : picture->buf)
    if (b)
      bytes += static_cast<int64_t>(b->size);
  for (int k = 0; k < picture->nb_extended_buf; ++k)
    bytes += static_cast<int64_t>(picture->extended_buf[k]->size);
  return bytes;
}

void FrameCache::SetBudget(int64_t bytes)
{
  std::lock_guard lock(mutex_);
  budget_ = std::max<int64_t>(0, bytes);
  EvictTo(budget_);
}

int64_t FrameCache::Budget() const
{
  std::lock_guard lock(mutex_);
  return budget_;
}

int64_t FrameCache::Used() const
{
  std::lock_guard lock(mutex_);
  return used_;
}

int FrameCache::Count() const
{
  std::lock_guard lock(mutex_);
  return static_cast<int>(order_.size());
}

// The caller holds mutex_. Drops from the back, the least recently used end; -1 empties the cache.
void FrameCache::EvictTo(int64_t bytes)
{
  while (used_ > bytes && !order_.empty()) {
    Item& last = order_.back();
    used_ -= last.bytes;
    byPosition_.erase(last.position);
    av_frame_free(&last.picture);
    order_.pop_back();
  }
}

void FrameCache::Put(int32_t p, const AVFrame* picture)
{
  if (!picture)
    return;
  const int64_t bytes = SizeOf(picture);
  std::lock_guard lock(mutex_);
  // A picture without buffers of its own cannot be kept by reference.
  if (bytes <= 0 || bytes > budget_ || !picture->buf[0])
    return;
  AVFrame* kept = av_frame_clone(picture);
  if (!kept)
    return;
  // A picture already kept for p is replaced, and its bytes leave used_ before room is made for
  // the new one.
  auto it = byPosition_.find(p);
  if (it != byPosition_.end()) {
    used_ -= it->second->bytes;
    av_frame_free(&it->second->picture);
    order_.erase(it->second);
    byPosition_.erase(it);
  }
  EvictTo(budget_ - bytes);
  order_.push_front({p, kept, bytes});
  byPosition_[p] = order_.begin();
  used_ += bytes;
}

bool FrameCache::Get(int32_t p, AVFrame* out)
{
  std::lock_guard lock(mutex_);
  auto it = byPosition_.find(p);
  if (it == byPosition_.end())
    return false;
  order_.splice(order_.begin(), order_, it->second);
  av_frame_unref(out);
  return av_frame_ref(out, it->second->picture) == 0;
}

bool FrameCache::Contains(int32_t p) const
{
  std::lock_guard lock(mutex_);
  return byPosition_.count(p) != 0;
}

void FrameCache::Clear()
{
  std::lock_guard lock(mutex_);
  EvictTo(-1);
}
