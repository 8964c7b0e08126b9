#include "engine/index/Mp4SampleTables.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/OpenProgress.h"
#include "engine/index/BoundedFileReader.h"

namespace {

// A track claims at most this many samples a byte of the file: a picture takes many bytes, and
// the densest sound codings QuickTime stores count six samples a byte.
constexpr int64_t kSamplesPerByte = 8;
// What an index costs: libavformat's entry for each sample the tables claim, then for each row
// left after the edit list, its entry, its time offset and the packet table's row (measured:
// 56 bytes a row for an index of 4 million rows).
constexpr uint64_t kBytesPerSample = 24;
constexpr uint64_t kBytesPerRow = 32;
// Boxes walked, or table entries read, between two progress reports.
constexpr int64_t kReportEvery = 4096;
// Counts are kept below this, so that sums of a few of them never overflow.
constexpr uint64_t kCap = uint64_t{1} << 62;

constexpr uint32_t Tag(const char (&s)[5])
{
  return uint32_t{static_cast<uint8_t>(s[0])} << 24 | uint32_t{static_cast<uint8_t>(s[1])} << 16 |
         uint32_t{static_cast<uint8_t>(s[2])} << 8 | uint32_t{static_cast<uint8_t>(s[3])};
}

uint32_t Be32(const uint8_t* p)
{
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint64_t Be64(const uint8_t* p)
{
  return uint64_t{Be32(p)} << 32 | Be32(p + 4);
}

uint64_t CapAdd(uint64_t a, uint64_t b)
{
  return std::min(kCap, std::min(a, kCap) + std::min(b, kCap));
}

uint64_t CapMul(uint64_t a, uint64_t b)
{
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > kCap ? kCap : static_cast<uint64_t>(p);
}

struct Box
{
  uint32_t type = 0;
  int64_t payload = 0; // first byte after the header
  int64_t end = 0;     // one past the last byte, inside the box that holds it
  int64_t Size() const { return end - payload; }
};

struct SttsRun
{
  uint32_t count;
  uint32_t delta;
};

struct StscRun
{
  uint32_t firstChunk; // counted from 1
  uint32_t samplesPerChunk;
};

struct Edit
{
  int64_t mediaTime; // -1: an empty edit
  uint64_t duration; // in the movie's time scale
};

struct Track
{
  uint32_t mediaScale = 0;
  uint64_t sizes = 0;      // samples the stsz or stz2 box counts
  uint64_t sttsTotal = 0;  // samples the time-to-sample runs add up to
  std::vector<SttsRun> stts;
  uint64_t chunks = 0;
  std::vector<StscRun> stsc;
  uint64_t maxKeyGap = 0;  // the most samples between two key pictures (stss), none without it
  uint64_t lastKey = 0;    // the last key picture stss lists, counted from 1; 0 without one
  std::vector<Edit> edits;
};

// Walks the boxes of a file, every read kept inside the file and inside the box that holds it.
class BoxWalker
{
public:
  explicit BoxWalker(BoundedFileReader& file) : f_(file) {}

protected:
  // The box at `at`, which must start before limit; its end is clipped to limit as libavformat
  // clips it. A size of 0 runs to the limit.
  bool BoxAt(int64_t at, int64_t limit, Box& box)
  {
    uint8_t h[16];
    if (at < 0 || limit - at < 8 || !f_.Read(at, h, 8))
      return false;
    uint64_t size = Be32(h);
    box.type = Be32(h + 4);
    int64_t header = 8;
    if (size == 1) {
      if (limit - at < 16 || !f_.Read(at + 8, h + 8, 8))
        return false;
      size = Be64(h + 8);
      header = 16;
    } else if (size == 0) {
      size = static_cast<uint64_t>(limit - at);
    }
    if (size < static_cast<uint64_t>(header))
      return false;
    box.payload = at + header;
    box.end = size > static_cast<uint64_t>(limit - at) ? limit : at + static_cast<int64_t>(size);
    return true;
  }

  // Calls fn on every box in [from, to) in order; false when stopped or fn says so.
  template <class Fn>
  bool Children(int64_t from, int64_t to, Fn&& fn)
  {
    Box box;
    for (int64_t at = from; BoxAt(at, to, box); at = box.end) {
      if (!Tick(box.end) || !fn(box))
        return false;
    }
    return true;
  }

  // Counts a unit of work; reports progress now and then. False when asked to stop.
  bool Tick(int64_t at)
  {
    if (++work_ % kReportEvery != 0)
      return true;
    if (!ReportOpenProgress(std::min(at, f_.Size()), f_.Size())) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  // A full box's version, flags and entry count; the entries that follow must all lie in the box
  // (entrySize bytes each), else the table claims more than it holds.
  bool Entries(const Box& box, int64_t before, int64_t entrySize, uint32_t& count)
  {
    uint8_t h[4];
    if (box.Size() < before + 4 || !f_.Read(box.payload + before, h, 4)) {
      overclaims_ = true;
      return false;
    }
    count = Be32(h);
    if ((box.Size() - before - 4) / entrySize < count) {
      overclaims_ = true;
      return false;
    }
    return true;
  }

  // Calls fn on each of count entries of entrySize bytes from `at`, read a block at a time.
  template <class Fn>
  bool ForEachEntry(int64_t at, uint32_t count, size_t entrySize, Fn&& fn)
  {
    constexpr size_t kBlock = 4096;
    std::vector<uint8_t> block(kBlock * entrySize);
    for (uint32_t done = 0; done < count;) {
      const size_t n = std::min<size_t>(kBlock, count - done);
      if (!f_.Read(at, block.data(), n * entrySize))
        return false;
      for (size_t k = 0; k < n; ++k)
        fn(block.data() + k * entrySize);
      done += static_cast<uint32_t>(n);
      at += static_cast<int64_t>(n * entrySize);
      work_ += static_cast<int64_t>(n) - 1;
      if (!Tick(at))
        return false;
    }
    return true;
  }

  // The 32-bit field behind the version, flags, creation and modification times of a full box:
  // the time scale of "mvhd" and "mdhd", the track ID of "tkhd".
  bool ReadFieldAfterTimes(const Box& box, uint32_t& field)
  {
    uint8_t h[4];
    if (!f_.Read(box.payload, h, 1))
      return false;
    const int64_t at = h[0] == 1 ? 20 : 12;
    if (box.Size() < at + 4 || !f_.Read(box.payload + at, h, 4))
      return false;
    field = Be32(h);
    return true;
  }

  // The file's top-level "moov" box; false when there is none or the walk was stopped.
  bool FindMovie(Box& moov)
  {
    bool found = false;
    Children(0, f_.Size(), [&](const Box& box) {
      found = box.type == Tag("moov");
      if (found)
        moov = box;
      return !found;
    });
    return found && !stopped_;
  }

  BoundedFileReader& f_;
  int64_t work_ = 0;
  bool stopped_ = false;
  bool overclaims_ = false;
};

class TableReader : private BoxWalker
{
public:
  explicit TableReader(BoundedFileReader& file) : BoxWalker(file) {}

  SampleTableVerdict Check(int64_t budget);

private:
  bool ReadSampleTable(const Box& stbl, Track& t);
  bool ReadEdits(const Box& edts, Track& t);
  bool ReadTrack(const Box& trak, Track& t);
};

bool TableReader::ReadSampleTable(const Box& stbl, Track& t)
{
  return Children(stbl.payload, stbl.end, [&](const Box& box) {
    uint32_t count = 0;
    uint8_t h[8];
    switch (box.type) {
    case Tag("stsz"):
      // Version and flags, one size for every sample (0: a size each), the count.
      if (box.Size() < 12 || !f_.Read(box.payload + 4, h, 8)) {
        overclaims_ = true;
        return false;
      }
      count = Be32(h + 4);
      if (Be32(h) == 0 && (box.Size() - 12) / 4 < count) {
        overclaims_ = true;
        return false;
      }
      t.sizes = std::max<uint64_t>(t.sizes, count);
      return true;
    case Tag("stz2"): {
      if (box.Size() < 12 || !f_.Read(box.payload + 4, h, 8)) {
        overclaims_ = true;
        return false;
      }
      const uint32_t bits = h[3];
      count = Be32(h + 4);
      if ((bits != 4 && bits != 8 && bits != 16) ||
          static_cast<uint64_t>(box.Size() - 12) * 8 / bits < count) {
        overclaims_ = true;
        return false;
      }
      t.sizes = std::max<uint64_t>(t.sizes, count);
      return true;
    }
    case Tag("stco"):
    case Tag("co64"):
      if (!Entries(box, 4, box.type == Tag("co64") ? 8 : 4, count))
        return false;
      t.chunks = std::max<uint64_t>(t.chunks, count);
      return true;
    case Tag("stts"): {
      if (!Entries(box, 4, 8, count))
        return false;
      t.stts.clear();
      t.stts.reserve(count);
      uint64_t total = 0;
      if (!ForEachEntry(box.payload + 8, count, 8, [&](const uint8_t* e) {
            t.stts.push_back(SttsRun{Be32(e), Be32(e + 4)});
            total = CapAdd(total, Be32(e));
          }))
        return false;
      t.sttsTotal = std::max(t.sttsTotal, total);
      return true;
    }
    case Tag("stsc"):
      if (!Entries(box, 4, 12, count))
        return false;
      t.stsc.clear();
      t.stsc.reserve(count);
      return ForEachEntry(box.payload + 8, count, 12, [&](const uint8_t* e) {
        t.stsc.push_back(StscRun{Be32(e), Be32(e + 4)});
      });
    case Tag("stss"): {
      if (!Entries(box, 4, 4, count))
        return false;
      uint64_t previous = 1, gap = 0;
      if (!ForEachEntry(box.payload + 8, count, 4, [&](const uint8_t* e) {
            const uint64_t key = Be32(e);
            if (key > previous)
              gap = std::max(gap, key - previous);
            previous = std::max(previous, key);
          }))
        return false;
      t.maxKeyGap = std::max(t.maxKeyGap, gap);
      if (count > 0)
        t.lastKey = std::max(t.lastKey, previous);
      return true;
    }
    default:
      return true;
    }
  });
}

bool TableReader::ReadEdits(const Box& edts, Track& t)
{
  return Children(edts.payload, edts.end, [&](const Box& box) {
    if (box.type != Tag("elst"))
      return true;
    uint8_t h[8];
    if (box.Size() < 8 || !f_.Read(box.payload, h, 8))
      return true; // libavformat reads no edits from it either
    const bool wide = h[0] == 1;
    const size_t entrySize = wide ? 20 : 12;
    // libavformat takes as many edits as the box holds, whatever its count says.
    const uint32_t count = static_cast<uint32_t>(
        std::min<uint64_t>(Be32(h + 4), static_cast<uint64_t>(box.Size() - 8) / entrySize));
    t.edits.clear();
    t.edits.reserve(count);
    return ForEachEntry(box.payload + 8, count, entrySize, [&](const uint8_t* e) {
      if (wide)
        t.edits.push_back(Edit{static_cast<int64_t>(Be64(e + 8)), Be64(e)});
      else
        t.edits.push_back(Edit{static_cast<int32_t>(Be32(e + 4)), Be32(e)});
    });
  });
}

bool TableReader::ReadTrack(const Box& trak, Track& t)
{
  return Children(trak.payload, trak.end, [&](const Box& box) {
    if (box.type == Tag("edts"))
      return ReadEdits(box, t);
    if (box.type != Tag("mdia"))
      return true;
    return Children(box.payload, box.end, [&](const Box& mdia) {
      if (mdia.type == Tag("mdhd")) {
        ReadFieldAfterTimes(mdia, t.mediaScale);
        return true;
      }
      if (mdia.type != Tag("minf"))
        return true;
      return Children(mdia.payload, mdia.end, [&](const Box& minf) {
        return minf.type != Tag("stbl") || ReadSampleTable(minf, t);
      });
    });
  });
}

// Samples the stsc runs place in the track's chunks.
uint64_t SamplesInChunks(const Track& t)
{
  uint64_t total = 0;
  for (size_t k = 0; k < t.stsc.size(); ++k) {
    const uint64_t first = t.stsc[k].firstChunk;
    const uint64_t next = k + 1 < t.stsc.size() ? std::min<uint64_t>(t.stsc[k + 1].firstChunk, t.chunks + 1)
                                                : t.chunks + 1;
    if (first >= 1 && next > first)
      total = CapAdd(total, CapMul(next - first, t.stsc[k].samplesPerChunk));
  }
  return total;
}

// The rows libavformat builds for the track's edit list: each edit that shows samples adds those
// whose decoding time falls inside it, and those before it back to a key picture.
uint64_t EditRows(const Track& t, uint32_t movieScale, uint64_t samples)
{
  if (t.edits.empty())
    return 0;
  // Where each run of the time-to-sample table starts, in samples and in time.
  std::vector<uint64_t> runSample(t.stts.size() + 1, 0), runTime(t.stts.size() + 1, 0);
  for (size_t k = 0; k < t.stts.size(); ++k) {
    runSample[k + 1] = CapAdd(runSample[k], t.stts[k].count);
    runTime[k + 1] = CapAdd(runTime[k], CapMul(t.stts[k].count, t.stts[k].delta));
  }
  // Samples that start before time `at`.
  const auto before = [&](uint64_t at) -> uint64_t {
    const size_t k = static_cast<size_t>(std::lower_bound(runTime.begin(), runTime.end() - 1, at) - runTime.begin());
    if (k == 0)
      return 0;
    const size_t run = k - 1; // the last run that starts before `at`
    const SttsRun& r = t.stts[run];
    const uint64_t into =
      r.delta == 0 ? r.count : std::min<uint64_t>(r.count, (at - runTime[run] + r.delta - 1) / r.delta);
    return CapAdd(runSample[run], into);
  };
  uint64_t rows = 0;
  for (const Edit& e : t.edits) {
    if (e.mediaTime < 0)
      continue;
    const uint64_t from = static_cast<uint64_t>(e.mediaTime);
    uint64_t to = kCap;
    if (e.duration > 0 && movieScale > 0 && t.mediaScale > 0)
      to = CapAdd(from, CapMul(e.duration, t.mediaScale) / movieScale + 1);
    const uint64_t shown = before(to) - std::min(before(to), before(from));
    rows = CapAdd(rows, std::min(samples, CapAdd(shown, CapAdd(t.maxKeyGap, 1))));
  }
  return rows;
}

SampleTableVerdict TableReader::Check(int64_t budget)
{
  const int64_t size = f_.Size();
  Box moov;
  const bool found = FindMovie(moov);
  if (stopped_)
    return SampleTableVerdict::Stopped;
  if (!found)
    return SampleTableVerdict::Fits;

  uint32_t movieScale = 0;
  std::vector<Track> tracks;
  Children(moov.payload, moov.end, [&](const Box& box) {
    if (box.type == Tag("mvhd")) {
      ReadFieldAfterTimes(box, movieScale);
      return true;
    }
    if (box.type != Tag("trak"))
      return true;
    tracks.emplace_back();
    return ReadTrack(box, tracks.back());
  });
  if (stopped_)
    return SampleTableVerdict::Stopped;
  if (overclaims_)
    return SampleTableVerdict::Overclaims;

  const uint64_t holds = CapMul(static_cast<uint64_t>(size), kSamplesPerByte);
  uint64_t bytes = 0;
  for (Track& t : tracks) {
    const uint64_t samples = std::max({t.sizes, t.sttsTotal, SamplesInChunks(t)});
    // The samples after the last key picture lean on it too.
    if (t.lastKey > 0 && samples + 1 > t.lastKey)
      t.maxKeyGap = std::max(t.maxKeyGap, samples + 1 - t.lastKey);
    const uint64_t edited = EditRows(t, movieScale, samples);
    if (samples > holds || edited > holds)
      return SampleTableVerdict::Overclaims;
    bytes = CapAdd(bytes, CapAdd(CapMul(samples, kBytesPerSample),
                                 CapMul(t.edits.empty() ? samples : edited, kBytesPerRow)));
  }
  if (bytes > static_cast<uint64_t>(std::max<int64_t>(budget, 0)))
    return SampleTableVerdict::OverBudget;
  return SampleTableVerdict::Fits;
}

// Reads one track's composition offsets and where each of its samples lies.
class OffsetsReader : private BoxWalker
{
public:
  explicit OffsetsReader(BoundedFileReader& file) : BoxWalker(file) {}

  bool Read(uint32_t trackId, Mp4CompositionOffsets& out);

private:
  struct Tables
  {
    uint32_t constantSize = 0; // every sample's size, 0: each has its own in sizes
    uint32_t samples = 0;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunkOffsets;
    std::vector<StscRun> stsc;
    std::vector<SttsRun> ctts; // count, then the offset as a signed 32-bit number
    bool hasCtts = false;
    bool compactSizes = false;
  };

  bool ReadTables(const Box& stbl, Tables& t);
};

bool OffsetsReader::ReadTables(const Box& stbl, Tables& t)
{
  return Children(stbl.payload, stbl.end, [&](const Box& box) {
    uint32_t count = 0;
    uint8_t h[8];
    switch (box.type) {
    case Tag("stsz"):
      if (box.Size() < 12 || !f_.Read(box.payload + 4, h, 8))
        return false;
      t.constantSize = Be32(h);
      t.samples = count = Be32(h + 4);
      t.sizes.clear();
      if (t.constantSize != 0)
        return true;
      if ((box.Size() - 12) / 4 < count)
        return false;
      t.sizes.reserve(count);
      return ForEachEntry(box.payload + 12, count, 4, [&](const uint8_t* e) { t.sizes.push_back(Be32(e)); });
    case Tag("stz2"):
      t.compactSizes = true;
      return true;
    case Tag("stco"):
    case Tag("co64"): {
      const bool wide = box.type == Tag("co64");
      if (!Entries(box, 4, wide ? 8 : 4, count))
        return false;
      t.chunkOffsets.clear();
      t.chunkOffsets.reserve(count);
      return ForEachEntry(box.payload + 8, count, wide ? 8 : 4, [&](const uint8_t* e) {
        t.chunkOffsets.push_back(wide ? Be64(e) : Be32(e));
      });
    }
    case Tag("stsc"):
      if (!Entries(box, 4, 12, count))
        return false;
      t.stsc.clear();
      t.stsc.reserve(count);
      return ForEachEntry(box.payload + 8, count, 12, [&](const uint8_t* e) {
        t.stsc.push_back(StscRun{Be32(e), Be32(e + 4)});
      });
    case Tag("ctts"):
      if (!Entries(box, 4, 8, count))
        return false;
      t.hasCtts = true;
      t.ctts.clear();
      t.ctts.reserve(count);
      return ForEachEntry(box.payload + 8, count, 8, [&](const uint8_t* e) {
        t.ctts.push_back(SttsRun{Be32(e), Be32(e + 4)});
      });
    default:
      return true;
    }
  });
}

bool OffsetsReader::Read(uint32_t trackId, Mp4CompositionOffsets& out)
{
  Box moov;
  if (!FindMovie(moov))
    return false;
  Tables t;
  bool found = false;
  Children(moov.payload, moov.end, [&](const Box& trak) {
    if (trak.type != Tag("trak"))
      return true;
    bool ours = false;
    Children(trak.payload, trak.end, [&](const Box& box) {
      uint32_t id = 0;
      if (box.type == Tag("tkhd"))
        ours = ReadFieldAfterTimes(box, id) && id == trackId;
      if (!ours || box.type != Tag("mdia"))
        return true;
      Children(box.payload, box.end, [&](const Box& mdia) {
        if (mdia.type != Tag("minf"))
          return true;
        return Children(mdia.payload, mdia.end, [&](const Box& minf) {
          if (minf.type == Tag("stbl"))
            found = ReadTables(minf, t);
          return !found;
        });
      });
      return false;
    });
    return !ours;
  });
  if (!found || stopped_ || t.compactSizes)
    return false;
  out = Mp4CompositionOffsets();
  // libavformat drops a table with an offset this far out as damage, and times the samples by
  // their decoding times alone.
  constexpr int64_t kFarOffset = int64_t{1} << 28;
  out.present = t.hasCtts && std::none_of(t.ctts.begin(), t.ctts.end(), [](const SttsRun& r) {
    return std::abs(int64_t{static_cast<int32_t>(r.delta)}) > kFarOffset;
  });
  if (!out.present)
    return true;
  // Sample s lies in chunk c behind the samples of c before it; its offset comes from the run of
  // the composition table that covers it.
  const size_t samples = t.constantSize != 0 ? t.samples : t.sizes.size();
  out.byPosition.reserve(std::min<size_t>(samples, size_t{1} << 22)); // as claimed, to a point
  size_t sample = 0, run = 0;
  uint32_t leftInRun = t.ctts.empty() ? 0 : t.ctts[0].count;
  for (size_t k = 0; k < t.stsc.size() && sample < samples; ++k) {
    const uint64_t first = t.stsc[k].firstChunk;
    const uint64_t next = k + 1 < t.stsc.size() ? t.stsc[k + 1].firstChunk : t.chunkOffsets.size() + 1;
    for (uint64_t c = first; c < next && c >= 1 && c <= t.chunkOffsets.size() && sample < samples; ++c) {
      uint64_t at = t.chunkOffsets[c - 1];
      for (uint32_t n = 0; n < t.stsc[k].samplesPerChunk && sample < samples; ++n, ++sample) {
        while (leftInRun == 0 && run + 1 < t.ctts.size())
          leftInRun = t.ctts[++run].count;
        if (leftInRun == 0)
          return false; // the table covers fewer samples than the track holds
        --leftInRun;
        out.byPosition.emplace_back(static_cast<int64_t>(at), static_cast<int32_t>(t.ctts[run].delta));
        at += t.constantSize != 0 ? t.constantSize : t.sizes[sample];
      }
    }
  }
  // Samples lie in the order of their chunks, which a file rarely stores out of order.
  if (!std::is_sorted(out.byPosition.begin(), out.byPosition.end()))
    std::sort(out.byPosition.begin(), out.byPosition.end());
  return true;
}

} // namespace

bool ReadMp4CompositionOffsets(const std::string& path, int64_t fileSize, uint32_t trackId, Mp4CompositionOffsets& out)
{
  BoundedFileReader file(path, fileSize);
  if (!file.Ok())
    return false;
  OffsetsReader reader(file);
  return reader.Read(trackId, out);
}

SampleTableVerdict CheckMp4SampleTables(const std::string& path, int64_t fileSize, int64_t budget)
{
  if (!ReportOpenProgress(0, fileSize))
    return SampleTableVerdict::Stopped;
  BoundedFileReader file(path, fileSize);
  if (!file.Ok())
    return SampleTableVerdict::Fits; // libavformat will say why it cannot read it
  TableReader reader(file);
  return reader.Check(budget);
}
