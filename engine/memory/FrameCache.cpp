#include "engine/memory/FrameCache.h"

#include <algorithm>
#include <atomic>

#include <cstdlib>

#include <sys/mman.h>

#include "engine/memory/MemoryClaim.h"
#include "engine/memory/ProcessMemory.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace {

std::atomic<int64_t> chosenDefault{-1};
std::atomic<bool> keepsWalksDefault{true};
std::atomic<uint64_t> misses{0};

constexpr size_t kHugePage = size_t{2} << 20;

void FreeKept(void*, uint8_t* data)
{
  std::free(data);
}

// Memory for copies, asking the kernel for huge pages where a picture fills at least one.
AVBufferRef* AllocateKept(void*, size_t size)
{
  const bool huge = size >= kHugePage;
  void* memory = nullptr;
  if (posix_memalign(&memory, huge ? kHugePage : 64, size) != 0)
    return nullptr;
  if (huge)
    madvise(memory, size, MADV_HUGEPAGE);
  AVBufferRef* buffer = av_buffer_create(static_cast<uint8_t*>(memory), size, FreeKept, nullptr, 0);
  if (!buffer)
    std::free(memory);
  return buffer;
}

// The sizes of picture's planes, all of them in sizes; 0 when it cannot be copied plane by plane
// (hardware pictures, bottom-up rows).
size_t PlaneSizes(const AVFrame* picture, size_t sizes[4])
{
  if (picture->hw_frames_ctx || picture->width <= 0 || picture->height <= 0)
    return 0;
  ptrdiff_t lines[4] = {};
  for (int k = 0; k < 4; ++k) {
    if (picture->linesize[k] < 0)
      return 0;
    lines[k] = picture->linesize[k];
  }
  if (av_image_fill_plane_sizes(sizes, static_cast<AVPixelFormat>(picture->format), picture->height, lines) < 0)
    return 0;
  size_t total = 0;
  for (int k = 0; k < 4; ++k)
    total += sizes[k];
  return total;
}

} // namespace

int64_t FrameCache::DefaultBudget()
{
  const int64_t chosen = chosenDefault.load();
  if (chosen >= 0)
    return chosen;
  static const int64_t fromMemory = CacheBudgetFor(ProcessMemoryBytes());
  return fromMemory;
}

void FrameCache::SetDefaultBudget(int64_t bytes)
{
  chosenDefault.store(bytes < 0 ? -1 : bytes);
}

bool FrameCache::DefaultKeepsWalks()
{
  return keepsWalksDefault.load();
}

void FrameCache::SetDefaultKeepsWalks(bool keeps)
{
  keepsWalksDefault.store(keeps);
}

FrameCache::FrameCache()
  : shared_(true), keepsWalks_(DefaultKeepsWalks()), budget_(std::max<int64_t>(0, DefaultBudget()))
{
}

FrameCache::FrameCache(int64_t budgetBytes) : keepsWalks_(DefaultKeepsWalks()), budget_(std::max<int64_t>(0, budgetBytes))
{
}

void FrameCache::KeepWalks(bool keeps)
{
  std::lock_guard lock(mutex_);
  keepsWalks_ = keeps;
}

bool FrameCache::KeepsWalks() const
{
  std::lock_guard lock(mutex_);
  return keepsWalks_;
}

uint64_t FrameCache::Misses()
{
  return misses.load();
}

int64_t FrameCache::SharedUsed() { return CachedMemory(); }

void FrameCache::AddUsed(int64_t bytes)
{
  used_ += bytes;
  if (shared_)
    AddCachedMemory(bytes);
}

FrameCache::~FrameCache()
{
  Clear();
  av_buffer_pool_uninit(&pool_); // copies still held elsewhere free themselves when let go
}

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

void FrameCache::Drop(std::list<Item>::iterator item)
{
  AddUsed(-item->bytes);
  if (item->passing)
    passingUsed_ -= item->bytes;
  byPosition_.erase(item->position);
  av_frame_free(&item->picture);
  order_.erase(item);
}

void FrameCache::EvictTo(int64_t bytes)
{
  while (used_ > bytes && !order_.empty())
    Drop(std::prev(order_.end()));
}

int64_t FrameCache::PassingShare(int64_t pictureBytes) const
{
  std::lock_guard lock(mutex_);
  return PassingShareFor(pictureBytes, budget_, keepsWalks_);
}

AVFrame* FrameCache::CopyOf(const AVFrame* picture)
{
  size_t sizes[4] = {};
  const size_t total = PlaneSizes(picture, sizes);
  if (total == 0)
    return nullptr;
  AVBufferRef* buffer = nullptr;
  {
    // Pictures of one stream are all of one size: their memory goes round one pool, so that the
    // decoder and the cache both reuse what they have once the cache is full.
    std::lock_guard lock(mutex_);
    if (!pool_ || poolSize_ != total) {
      av_buffer_pool_uninit(&pool_);
      pool_ = av_buffer_pool_init2(total, nullptr, AllocateKept, nullptr);
      poolSize_ = total;
    }
    buffer = pool_ ? av_buffer_pool_get(pool_) : nullptr;
  }
  AVFrame* kept = buffer ? av_frame_alloc() : nullptr;
  if (!kept) {
    av_buffer_unref(&buffer);
    return nullptr;
  }
  kept->buf[0] = buffer;
  kept->format = picture->format;
  kept->width = picture->width;
  kept->height = picture->height;
  uint8_t* at = buffer->data;
  for (int k = 0; k < 4; ++k) {
    kept->data[k] = sizes[k] ? at : nullptr;
    kept->linesize[k] = picture->linesize[k];
    at += sizes[k];
  }
  av_image_copy(kept->data, kept->linesize, const_cast<const uint8_t**>(picture->data), picture->linesize,
                static_cast<AVPixelFormat>(picture->format), picture->width, picture->height);
  if (av_frame_copy_props(kept, picture) < 0)
    av_frame_free(&kept);
  return kept;
}

void FrameCache::Put(int32_t p, const AVFrame* picture, bool passing)
{
  if (!picture)
    return;
  const int64_t size = SizeOf(picture);
  if (size > Budget())
    return;
  const int64_t share = passing ? PassingShare(size) : 0;
  // The window's pictures are shared with the decoder, not copied: a step back past the back window
  // keeps every picture the budget holds, and copying them all would add to its wait.
  AVFrame* kept = passing || KeepsWalks() ? nullptr : CopyOf(picture);
  if (!kept && picture->buf[0])
    kept = av_frame_clone(picture);
  if (!kept)
    return;
  const int64_t bytes = SizeOf(kept);
  std::lock_guard lock(mutex_);
  if (bytes <= 0 || bytes > budget_) {
    av_frame_free(&kept);
    return;
  }
  auto it = byPosition_.find(p);
  if (it != byPosition_.end())
    Drop(it->second);
  if (passing) {
    // The oldest passing pictures make room first.
    for (auto item = order_.end(); passingUsed_ + bytes > share && item != order_.begin();) {
      --item;
      if (item->passing)
        Drop(item++);
    }
  }
  // What the other caches of the shared budget hold is room this one does not have, and neither
  // is what the decoders and the frames in flight have claimed of the process's budget.
  const int64_t others = shared_ ? std::max<int64_t>(0, CachedMemory() - used_) : 0;
  const int64_t room = (shared_ ? std::min(budget_, MemoryLeftToCaches()) : budget_) - others;
  if (bytes > room) {
    // Claims made since may have taken back room this cache's pictures hold.
    EvictTo(std::max<int64_t>(0, room));
    av_frame_free(&kept);
    return;
  }
  EvictTo(std::max<int64_t>(0, room - bytes));
  order_.push_front({p, kept, bytes, passing});
  byPosition_[p] = order_.begin();
  AddUsed(bytes);

  if (passing)
    passingUsed_ += bytes;
}

bool FrameCache::Get(int32_t p, AVFrame* out)
{
  std::lock_guard lock(mutex_);
  auto it = byPosition_.find(p);
  if (it == byPosition_.end()) {
    misses.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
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
