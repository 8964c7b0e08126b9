#pragma once
// Decoded pictures of one stream by frame position, bounded in memory: the least recently used
// pictures go first when a new one would pass the budget, which the caches of every stream of
// the process share. A picture is kept as an exact copy in
// the cache's own memory (or by reference where it cannot be copied), so what comes back is bit
// for bit what went in, and the decoder goes on reusing its own buffers. Any decoder can feed it;
// it may be used from several threads.
//
// Pictures only passed on the way forward are a case of their own: they share a small part of the
// budget, the oldest going first, and are kept by reference. Walking forward then costs neither a
// copy nor new memory at each step (on some machines the first touch of memory costs more than
// the decode), and the decoder's own memory grows by that share only.

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

struct AVBufferPool;
struct AVFrame;

class FrameCache
{
public:
  // The budget a new cache takes: the one set by SetDefaultBudget, else the smaller of 512 MiB
  // and an eighth of the memory this process may use (ProcessMemoryBytes).
  static int64_t DefaultBudget();
  // Sets the budget new caches take (0: they keep nothing); a negative value brings back the
  // default from the process's memory.
  static void SetDefaultBudget(int64_t bytes);

  // A cache of the process's shared budget: every such cache takes the default budget, and the
  // pictures they all keep stay within it together (a stream's pictures make room in its own
  // cache; what the others hold is room it does not have), and within what the decoders and
  // frames in flight leave of the process's memory budget (see MemoryClaim).
  FrameCache();
  // A cache of a budget of its own, apart from the others.
  explicit FrameCache(int64_t budgetBytes);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Changes the budget, letting go of pictures at once when they pass the new one.
  void SetBudget(int64_t bytes);
  int64_t Budget() const;
  // Bytes the kept pictures hold.
  int64_t Used() const;
  // Bytes that every cache of the shared budget holds together.
  static int64_t SharedUsed();
  // Pictures kept.
  int Count() const;

  // Keeps picture as the one at position p, in place of any kept for p. A picture larger than the
  // whole budget is not kept. passing: a picture only passed on the way forward; a reference to it
  // is kept, and nobody may write into it any more (as with any reference-counted picture).
  void Put(int32_t p, const AVFrame* picture, bool passing = false);
  // Bytes that pictures passed on the way forward may hold: an eighth of the budget, at most
  // kPassingPictures of the given size, at least one.
  int64_t PassingShare(int64_t pictureBytes) const;
  static constexpr int kPassingPictures = 8;
  // Makes out (unreferenced first) a reference to the picture kept for p; false when none is.
  bool Get(int32_t p, AVFrame* out);
  bool Contains(int32_t p) const;
  // Lets go of every picture.
  void Clear();

  // The memory a picture holds: the sizes of its buffers.
  static int64_t SizeOf(const AVFrame* picture);

private:
  struct Item
  {
    int32_t position;
    AVFrame* picture;
    int64_t bytes;
    bool passing;
  };
  // Lets go of one picture, with mutex_ held.
  void Drop(std::list<Item>::iterator item);
  void EvictTo(int64_t bytes); // with mutex_ held
  // An exact copy of picture in the cache's own memory, or nullptr where only a reference will do.
  AVFrame* CopyOf(const AVFrame* picture);

  // Changes used_ (with mutex_ held), and the shared total with it.
  void AddUsed(int64_t bytes);

  mutable std::mutex mutex_;
  bool shared_ = false;
  int64_t budget_ = 0;
  int64_t used_ = 0;
  int64_t passingUsed_ = 0; // of used_, what passing pictures hold
  std::list<Item> order_; // most recently used first
  std::unordered_map<int32_t, std::list<Item>::iterator> byPosition_;
  AVBufferPool* pool_ = nullptr; // memory of copies of one size
  size_t poolSize_ = 0;
};
