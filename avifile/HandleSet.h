#pragma once
// The handles of one kind that a service handed out and has not freed yet, so that a stale or
// foreign handle is refused rather than followed. Safe to use from several threads: a frame may be
// asked for on one thread while another opens a file.

#include <mutex>
#include <unordered_set>

template <class T>
class HandleSet
{
public:
  void Add(T* object)
  {
    std::lock_guard lock(mutex_);
    handles_.insert(object);
  }
  void Remove(T* object)
  {
    std::lock_guard lock(mutex_);
    handles_.erase(object);
  }
  bool Has(const void* handle) const
  {
    std::lock_guard lock(mutex_);
    return handle && handles_.count(handle) != 0;
  }
  // The object behind handle, or nullptr when the set does not hold it.
  T* Find(const void* handle) const { return Has(handle) ? static_cast<T*>(const_cast<void*>(handle)) : nullptr; }

private:
  mutable std::mutex mutex_;
  std::unordered_set<const void*> handles_;
};
