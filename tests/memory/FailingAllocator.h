#pragma once
// This test program's operator new, which can be told to fail: from then on every allocation of
// at least Bytes bytes throws std::bad_alloc, as a machine out of memory would make it. It also
// counts the bytes that operator new holds, and their high-water mark.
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

// Bytes operator new holds now (as the allocator sized each block), and the most it held since the
// last ResetAllocatedPeak.
size_t AllocatedBytes();
size_t AllocatedPeak();
// Starts the high-water mark again at what is held now.
void ResetAllocatedPeak();
