#include "engine/index/FrameIndex.h"

#include <algorithm>
#include <limits>

#include "engine/index/AviHeaderReader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Palette changes kept at most: a file that changes colours more often than this is damage, and
// each change costs a table of 1 KiB.
constexpr size_t kMaxPaletteChanges = 4096;

} // namespace

FrameIndex FrameIndex::Build(AVStream* st, const std::string& path, int streamNo, int64_t fileSize,
                             uint32_t declaredLength, bool intraOnly, const std::vector<uint32_t>& palette)
{
  FrameIndex index;
  // Positions past this are not addressable by a signed 32-bit frame number.
  constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max() - 1;
  int64_t held = 0; // positions the file holds: one past the last chunk's position
  std::vector<std::pair<int64_t, AviChunkRef>> paletteChunks;

  const int count = st ? avformat_index_get_entries_count(st) : 0;
  if (count > 0) {
    index.entries_.reserve(static_cast<size_t>(count));
    int64_t last = -1;
    for (int k = 0; k < count; ++k) {
      const AVIndexEntry* e = avformat_index_get_entry(st, k);
      if (!e || e->timestamp < 0 || e->timestamp > kMaxPosition || e->timestamp <= last)
        continue;
      if (e->size <= 0 || e->pos < 0 || e->pos >= fileSize - 8)
        continue;
      // The chunk the file's end cuts short keeps what the file holds of it; nothing follows it.
      const bool cut = static_cast<int64_t>(e->size) > fileSize - 8 - e->pos;
      last = e->timestamp;
      index.entries_.push_back({e->pos,
                                static_cast<uint32_t>(cut ? fileSize - 8 - e->pos : e->size),
                                static_cast<int32_t>(e->timestamp),
                                intraOnly || (e->flags & AVINDEX_KEYFRAME) != 0, cut});
      held = last + 1;
    }
    // A chunk cut short is the last the file holds: any entry after it in the index lies past the end.
    for (size_t k = 0; k < index.entries_.size(); ++k)
      if (index.entries_[k].cut) {
        index.entries_.resize(k + 1);
        held = int64_t{index.entries_.back().position} + 1;
        break;
      }
    // libavformat leaves drops out of its index: those after the last picture are counted from
    // the file's own index, which lists every position.
    AviIndexedPictures listed = ReadIndexedPictures(path, streamNo);
    held = std::max(held, std::min(listed.positions, kMaxPosition + 1));
    paletteChunks = std::move(listed.paletteChunks);
  } else {
    int64_t position = 0;
    // A drop chunk costs no entry: a run of them is the gap between two entries' positions.
    index.stopped_ = !ScanStreamChunks(path, streamNo, [&](const AviChunkRef& c) {
      if (position > kMaxPosition)
        return false;
      if (IsPaletteChangeChunk(c.id) && paletteChunks.size() < kMaxPaletteChanges)
        paletteChunks.push_back({position, c});
      if (!IsPictureChunk(c.id))
        return true;
      if (c.size > 0)
        index.entries_.push_back({c.pos, c.size, static_cast<int32_t>(position), intraOnly, c.cut});
      ++position;
      return true;
    });
    held = position; // drop chunks at the end are positions the file holds
  }

  if (paletteChunks.size() > kMaxPaletteChanges)
    paletteChunks.resize(kMaxPaletteChanges);
  std::vector<uint32_t> colours = palette;
  colours.resize(256, 0xFF000000u);
  for (const AviPaletteChange& change : ReadPaletteChanges(path, paletteChunks)) {
    if (index.palettes_.size() >= kMaxPaletteChanges || change.position > kMaxPosition)
      break;
    std::copy(change.colours.begin(), change.colours.end(), colours.begin() + change.firstEntry);
    const auto at = static_cast<int32_t>(change.position);
    if (!index.palettes_.empty() && index.palettes_.back().first == at)
      index.palettes_.back().second = colours;
    else
      index.palettes_.emplace_back(at, colours);
  }

  int64_t positions = held;
  if (declaredLength != 0 && declaredLength < positions)
    positions = declaredLength;
  index.positions_ = static_cast<int32_t>(positions);
  while (!index.entries_.empty() && index.entries_.back().position >= index.positions_)
    index.entries_.pop_back();
  if (!index.entries_.empty())
    index.entries_.front().key = true; // where every decode of the stream can begin
  for (size_t k = 0; k < index.entries_.size(); ++k)
    if (index.entries_[k].key)
      index.keys_.push_back(static_cast<int>(k));
  return index;
}

void FrameIndex::DropCutEnd()
{
  if (entries_.empty() || !entries_.back().cut)
    return;
  positions_ = std::min(positions_, entries_.back().position);
  entries_.pop_back();
  if (!keys_.empty() && keys_.back() >= static_cast<int>(entries_.size()))
    keys_.pop_back();
}

int FrameIndex::EntryAtOrBefore(int32_t p) const
{
  auto it = std::upper_bound(entries_.begin(), entries_.end(), p,
                             [](int32_t v, const FrameEntry& e) { return v < e.position; });
  return static_cast<int>(it - entries_.begin()) - 1;
}

int FrameIndex::EntryAt(int32_t p) const
{
  const int e = EntryAtOrBefore(p);
  return e >= 0 && entries_[static_cast<size_t>(e)].position == p ? e : -1;
}

int FrameIndex::KeyAtOrBefore(int e) const
{
  auto it = std::upper_bound(keys_.begin(), keys_.end(), e);
  return it == keys_.begin() ? -1 : *(it - 1);
}

const std::vector<uint32_t>* FrameIndex::PaletteAt(int32_t p) const
{
  auto it = std::upper_bound(palettes_.begin(), palettes_.end(), p,
                             [](int32_t v, const auto& change) { return v < change.first; });
  return it == palettes_.begin() ? nullptr : &(it - 1)->second;
}
