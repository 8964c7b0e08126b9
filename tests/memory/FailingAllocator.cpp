#include "memory/FailingAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Every plain form of operator new and delete is replaced, so that no allocation of one kind is
// freed by another's delete (the address sanitizer checks that pairs match).

namespace {

std::atomic<size_t> gFailFrom{SIZE_MAX};

void* Allocate(size_t n)
{
  if (n >= gFailFrom.load(std::memory_order_relaxed))
    return nullptr;
  return std::malloc(n ? n : 1);
}

} // namespace

void FailAllocationsFrom(size_t Bytes) { gFailFrom = Bytes; }
void StopFailingAllocations() { gFailFrom = SIZE_MAX; }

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
