/*
 * Replaces the global allocation operators with ones over malloc and free that can refuse large
 * requests and count the bytes held. They all go through Allocate and Release, which share the
 * size limit, the running total and its peak. To measure some work, a caller notes the total,
 * resets the peak, runs the work and compares the two.
 */
#include "memory/FailingAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

// Every plain form of operator new and delete is replaced, so that no allocation of one kind is
// freed by another's delete (the address sanitizer checks that pairs match).

namespace {

std::atomic<size_t> gFailFrom{SIZE_MAX};
std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* Allocate(size_t n)
{
  if (n >= gFailFrom.load(std::memory_order_relaxed))
    return nullptr;
  // malloc(0) may return null, which would pass for a failure here.
  void* p = std::malloc(n ? n : 1);
  if (p) {
    // Counts the block's usable size, not n, since Release has only the pointer and must subtract
    // the same amount.
    const size_t held = gHeld.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another
    // thread's is at least as high.
    while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
  }
  return p;
}

void Release(void* p)
{
  if (p)
    gHeld.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

} // namespace

void FailAllocationsFrom(size_t Bytes) { gFailFrom = Bytes; }
void StopFailingAllocations() { gFailFrom = SIZE_MAX; }
size_t AllocatedBytes() { return gHeld.load(); }
size_t AllocatedPeak() { return gPeak.load(); }
void ResetAllocatedPeak() { gPeak = gHeld.load(); }

void* operator new(size_t n)
{
  if (void* p = Allocate(n))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n)
{
  if (void* p = Allocate(n))
    return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
