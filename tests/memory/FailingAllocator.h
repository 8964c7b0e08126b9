#pragma once
// This test program's operator new, which can be told to fail: from then on every allocation of
// at least Bytes bytes throws std::bad_alloc, as a machine out of memory would make it.
#include <cstddef>

void FailAllocationsFrom(size_t Bytes);
// Every allocation succeeds again (as far as the machine allows).
void StopFailingAllocations();

// Fails allocations of at least Bytes bytes for the life of the object.
class AllocationFailure
{
public:
  explicit AllocationFailure(size_t Bytes) { FailAllocationsFrom(Bytes); }
  ~AllocationFailure() { StopFailingAllocations(); }
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;
};
