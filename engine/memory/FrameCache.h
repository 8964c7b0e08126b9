#pragma once
// Decoded pictures of one stream by frame position, bounded in memory: the least recently used
// pictures go first when a new one would pass the budget, which the caches of every stream of
// the process share. Any decoder can feed it; it may be used from several threads. What it keeps,
// and how much, follows the rules of MemoryPolicy.
//
// A cache serves either someone who steps through the frames and back (the window: it keeps what
// the user walks through), or work that goes forward (an export, a scan: it keeps what the work may
// ask again). A cache of the window keeps every picture by reference to the decoder's own memory,
// and the pictures passed on the way forward up to its whole budget, so that stepping back over
// frames just walked through never decodes, and keeping a picture never costs a copy. A cache of
// work keeps the pictures passed on the way forward in a small share of its budget, the oldest
// going first, by reference (walking forward then costs neither a copy nor new memory at each
// step, and the decoder's own memory grows by that share only), and the others as exact copies in
// its own memory, so that the decoder goes on reusing its own buffers. Either way what comes back
// is bit for bit what went in.

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

#include "engine/memory/MemoryPolicy.h"

struct AVBufferPool;
struct AVFrame;

class FrameCache
{
public:
  // The budget a new cache takes: the one set by SetDefaultBudget, else CacheBudgetFor the memory
  // this process may use (ProcessMemoryBytes).
  static int64_t DefaultBudget();
  // Sets the budget new caches take (0: they keep nothing); a negative value brings back the
  // default from the process's memory.
  static void SetDefaultBudget(int64_t bytes);
  // Whether new caches keep what the user walks through (the window's way); true unless set. A
  // process in which nobody steps through frames (the command-line exporter) sets false.
  static bool DefaultKeepsWalks();
  static void SetDefaultKeepsWalks(bool keeps);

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

  // Whether this cache keeps what the user walks through, and every picture by reference (true:
  // the window's), or keeps a few pictures passed on the way forward and copies of the others
  // (false: work going forward). Set before the first picture is put.
  void KeepWalks(bool keeps);
  bool KeepsWalks() const;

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
  // whole budget is not kept. passing: a picture only passed on the way forward. A picture kept by
  // reference may not be written into any more by anybody (as with any reference-counted picture).
  void Put(int32_t p, const AVFrame* picture, bool passing = false);
  // Bytes that pictures passed on the way forward may hold, for pictures of the given size
  // (PassingShareFor this cache's budget and way).
  int64_t PassingShare(int64_t pictureBytes) const;
  static constexpr int kPassingPictures = static_cast<int>(::kPassingPictures);
  // Makes out (unreferenced first) a reference to the picture kept for p; false when none is.
  bool Get(int32_t p, AVFrame* out);
  // How many Get calls of every cache of the process found nothing: each is a request that
  // decodes. For tests and benchmarks, which count decodes by it.
  static uint64_t Misses();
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
  bool keepsWalks_ = true;
  int64_t budget_ = 0;
  int64_t used_ = 0;
  int64_t passingUsed_ = 0; // of used_, what passing pictures hold
  std::list<Item> order_; // most recently used first
  std::unordered_map<int32_t, std::list<Item>::iterator> byPosition_;
  AVBufferPool* pool_ = nullptr; // memory of copies of one size
  size_t poolSize_ = 0;
};
