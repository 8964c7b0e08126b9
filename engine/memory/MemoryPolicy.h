#pragma once
// The rules of the frame engine's memory, in one place: how much of the process's memory the
// budgets take, and which decoded pictures the caches keep. Pure functions of the sizes they
// weigh; FrameCache, BackWindow and StreamMemory apply them.

#include <cstdint>

// The most the caches of decoded pictures keep, all streams of the process together.
constexpr int64_t kMaxCacheBudget = int64_t{512} << 20;
// The caches' budget is at most this fraction (1/n) of the memory the process may use.
constexpr int64_t kCacheFractionOfMemory = 8;
// The caches' budget for a process that may use memoryBytes (0 or less: not known): the smaller of
// kMaxCacheBudget and memoryBytes / kCacheFractionOfMemory; kMaxCacheBudget when not known.
int64_t CacheBudgetFor(int64_t memoryBytes);

// The most that open streams, decoders, frames in flight and caches may need together.
constexpr int64_t kMaxStreamBudget = int64_t{4} << 30;
// That budget is at most this fraction (1/n) of the memory the process may use.
constexpr int64_t kStreamFractionOfMemory = 2;
// The streams' budget for a process that may use memoryBytes (0 or less: not known): the smaller of
// kMaxStreamBudget and memoryBytes / kStreamFractionOfMemory; kMaxStreamBudget when not known.
int64_t StreamBudgetFor(int64_t memoryBytes);

// Pictures up to its target that a decode from a key frame keeps when nothing says the user is
// stepping back: the back window. The first decode after an open, before any picture has told its
// size, keeps it too: a far first request (an export of one late frame, a jump to the end) would
// otherwise keep every picture it passes.
constexpr int64_t kBackWindowPictures = 8;
// How many pictures up to and including its target a decode from a key frame keeps, for pictures
// of pictureBytes each (0 while none has been decoded) in a cache of budget bytes: all that the
// budget holds when the decode is a step back past what an earlier one kept (steppingBack), so
// that stepping on back costs no further decode; else the back window. At least one, never more
// than the budget holds once the size is known.
int64_t PicturesKeptBehind(int64_t pictureBytes, int64_t budget, bool steppingBack);

// Of the pictures a decode passes on its way forward, what a cache that serves work going forward
// (an export, a scan) keeps: this many at most, in an eighth of its budget at most.
constexpr int64_t kPassingPictures = 8;
constexpr int64_t kPassingFractionOfBudget = 8;
// The bytes that pictures passed on the way forward may hold in a cache of budget bytes, for
// pictures of pictureBytes each: the whole budget in a cache that keeps what the user walks
// through (keepsWalks: the window's, so that stepping back over those frames never decodes); else
// the smaller of budget / kPassingFractionOfBudget and kPassingPictures pictures. At least one
// picture.
int64_t PassingShareFor(int64_t pictureBytes, int64_t budget, bool keepsWalks);
