#include "engine/index/MatroskaInfo.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/index/BoundedFileReader.h"

namespace {

constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kSeekHead = 0x114D9B74;
constexpr uint32_t kSeek = 0x4DBB;
constexpr uint32_t kSeekPosition = 0x53AC;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;

// Elements looked at in all, and places SeekHeads may send the walk to: a file of ordinary
// layout has a few dozen top-level elements before its first Cluster of unknown size, and a
// SeekHead of a few entries; a hostile one cannot make the walk longer than this.
constexpr int kMaxElements = 4096;
constexpr size_t kMaxSoughtPositions = 64;

// One element's head: its ID as written (marker bits kept), where its data starts, and its size.
struct Element
{
  uint32_t id = 0;
  int64_t data = 0;
  uint64_t size = 0;
  bool unknownSize = false; // all size bits set: the element runs to its parent's end
};

// The length of a variable-size integer from its first byte, at most maxLength; 0 if invalid.
int VintLength(uint8_t first, int maxLength)
{
  for (int n = 1; n <= maxLength; ++n)
    if (first & (0x80 >> (n - 1)))
      return n;
  return 0;
}

class EbmlWalk
{
public:
  explicit EbmlWalk(BoundedFileReader& file) : file_(file) {}

  // The element whose head starts at `at`, its head ending before `end`; none when the head is
  // invalid, cut short, or the walk has looked at enough elements.
  std::optional<Element> Head(int64_t at, int64_t end)
  {
    if (++looked_ > kMaxElements || at < 0 || at >= end)
      return std::nullopt;
    uint8_t b[12];
    const size_t got =
      file_.ReadSome(at, b, static_cast<size_t>(std::min<int64_t>(sizeof b, end - at)));
    if (got == 0)
      return std::nullopt;
    const int idLength = VintLength(b[0], 4);
    if (idLength == 0 || static_cast<size_t>(idLength) >= got)
      return std::nullopt;
    const int sizeLength = VintLength(b[idLength], 8);
    if (sizeLength == 0 || static_cast<size_t>(idLength + sizeLength) > got)
      return std::nullopt;
    Element e;
    for (int k = 0; k < idLength; ++k)
      e.id = e.id << 8 | b[k];
    uint64_t size = b[idLength] & (0xFFu >> sizeLength);
    for (int k = 1; k < sizeLength; ++k)
      size = size << 8 | b[idLength + k];
    e.unknownSize = size == (uint64_t{1} << (7 * sizeLength)) - 1;
    e.size = size;
    e.data = at + idLength + sizeLength;
    return e;
  }

  // Where an element of known size ends, or none when it claims past `end`.
  static std::optional<int64_t> End(const Element& e, int64_t end)
  {
    if (e.unknownSize || e.data > end || e.size > static_cast<uint64_t>(end - e.data))
      return std::nullopt;
    return e.data + static_cast<int64_t>(e.size);
  }

  // An unsigned integer's value, or none when it is longer than 8 bytes or cut short.
  std::optional<uint64_t> Uint(const Element& e, int64_t end)
  {
    const auto stop = End(e, end);
    if (!stop || e.size > 8)
      return std::nullopt;
    uint8_t b[8];
    if (file_.ReadSome(e.data, b, e.size) != e.size)
      return std::nullopt;
    uint64_t v = 0;
    for (uint64_t k = 0; k < e.size; ++k)
      v = v << 8 | b[k];
    return v; // a size of 0 is the value 0, as libavformat reads it
  }

  // Whether the Info whose data spans [from, end) gives a TimecodeScale of 0. Its children are
  // walked as far as they are sound: a damaged tail leaves the scale read before it in force.
  bool ZeroScale(int64_t from, int64_t end)
  {
    int64_t at = from;
    while (auto e = Head(at, end)) {
      const auto stop = End(*e, end);
      if (!stop)
        return false;
      if (e->id == kTimecodeScale) {
        const auto scale = Uint(*e, end);
        if (scale && *scale == 0)
          return true;
      }
      at = *stop;
    }
    return false;
  }

  // The positions (from the Segment's data) that the SeekHead spanning [from, end) points to.
  // libavformat parses the element it finds at such a place whatever the entry names: the place
  // of the Cues, parsed at the first seek, may hold an Info.
  void SoughtPositions(int64_t from, int64_t end, std::vector<uint64_t>& positions)
  {
    int64_t at = from;
    while (auto seek = Head(at, end)) {
      const auto seekEnd = End(*seek, end);
      if (!seekEnd)
        return;
      if (seek->id == kSeek) {
        int64_t in = seek->data;
        while (auto child = Head(in, *seekEnd)) {
          const auto childEnd = End(*child, *seekEnd);
          if (!childEnd)
            break;
          if (child->id == kSeekPosition) {
            const auto position = Uint(*child, *seekEnd);
            if (position && positions.size() < kMaxSoughtPositions)
              positions.push_back(*position);
          }
          in = *childEnd;
        }
      }
      at = *seekEnd;
    }
  }

private:
  BoundedFileReader& file_;
  int looked_ = 0;
};

} // namespace

bool MatroskaInfoHasZeroTimecodeScale(const std::string& path, int64_t fileSize)
{
  BoundedFileReader file(path, fileSize);
  if (!file.Ok() || fileSize <= 0)
    return false;
  EbmlWalk walk(file);

  // The EBML header, then the first Segment; what stands between them is skipped by its size.
  auto head = walk.Head(0, fileSize);
  if (!head || head->id != kEbmlHeader)
    return false;
  std::optional<Element> segment;
  for (auto at = EbmlWalk::End(*head, fileSize); at;) {
    auto e = walk.Head(*at, fileSize);
    if (!e)
      return false;
    if (e->id == kSegment) {
      segment = e;
      break;
    }
    at = EbmlWalk::End(*e, fileSize);
  }
  if (!segment)
    return false;
  // A Segment that claims past the file is what a cut recording looks like: its bytes still count.
  const int64_t segmentEnd = EbmlWalk::End(*segment, fileSize).value_or(fileSize);

  std::vector<int64_t> checked;
  std::vector<uint64_t> sought;
  int64_t at = segment->data;
  while (auto e = walk.Head(at, segmentEnd)) {
    const auto stop = EbmlWalk::End(*e, segmentEnd);
    if (e->id == kInfo) {
      // An Info that claims past its Segment is parsed by libavformat as far as the bytes go.
      if (walk.ZeroScale(e->data, stop.value_or(segmentEnd)))
        return true;
      checked.push_back(e->data);
    } else if (e->id == kSeekHead && stop) {
      walk.SoughtPositions(e->data, *stop, sought);
    }
    if (!stop)
      break; // an unknown size (a live recording's Cluster) or a damaged one: nothing sure follows
    at = *stop;
  }

  // The Info elements a SeekHead points to, where the walk did not reach them.
  for (uint64_t position : sought) {
    if (position >= static_cast<uint64_t>(segmentEnd - segment->data))
      continue;
    auto e = walk.Head(segment->data + static_cast<int64_t>(position), segmentEnd);
    if (!e || e->id != kInfo || std::find(checked.begin(), checked.end(), e->data) != checked.end())
      continue;
    if (walk.ZeroScale(e->data, EbmlWalk::End(*e, segmentEnd).value_or(segmentEnd)))
      return true;
    checked.push_back(e->data);
  }
  return false;
}
