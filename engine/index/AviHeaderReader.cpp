#include "engine/index/AviHeaderReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/OpenProgress.h"

namespace {

constexpr uint32_t Tag(const char (&s)[5])
{
  return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

uint32_t Rd32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Palette changes listed at most; more is damage (a change per frame is already a lot).
constexpr size_t kMaxListedPaletteChanges = 4096;
// A header list is small; anything larger is damage, not content.
constexpr size_t kMaxHeaderList = 16u << 20;
constexpr size_t kMaxStreams = 100;
// Chunks tolerated before "hdrl" (JUNK and the like) when looking for it.
constexpr int kMaxLeadingChunks = 64;

// The chunks of one list body: id, payload and its size, bounded by the body.
class ChunkWalker
{
public:
  ChunkWalker(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Next(uint32_t& id, const uint8_t*& payload, size_t& size)
  {
    if (at_ > size_ || size_ - at_ < 8)
      return false;
    id = Rd32(data_ + at_);
    const size_t declared = Rd32(data_ + at_ + 4);
    const size_t avail = size_ - at_ - 8;
    payload = data_ + at_ + 8;
    size = std::min(declared, avail); // a last chunk cut short keeps what is there
    const size_t step = 8 + declared + (declared & 1);
    at_ = (declared > avail || step > size_ - at_) ? size_ : at_ + step;
    return true;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void ParseStrf(const uint8_t* p, size_t n, AviStreamHeader& s)
{
  if (s.fccType != Tag("vids") || n < 40)
    return;
  const uint32_t biSize = Rd32(p);
  s.hasBitmapInfo = true;
  s.biWidth = static_cast<int32_t>(Rd32(p + 4));
  s.biHeight = static_cast<int32_t>(Rd32(p + 8));
  s.biBitCount = Rd16(p + 14);
  s.biCompression = Rd32(p + 16);
  const uint32_t clrUsed = Rd32(p + 32);
  if (s.biBitCount == 0 || s.biBitCount > 8)
    return;
  const size_t tableAt = std::clamp<size_t>(biSize, 40, n);
  size_t colours = clrUsed ? clrUsed : (size_t{1} << s.biBitCount);
  colours = std::min({colours, size_t{256}, (n - tableAt) / 4});
  for (size_t k = 0; k < colours; ++k)
    s.palette.push_back(0xFF000000u | (Rd32(p + tableAt + 4 * k) & 0x00FFFFFFu));
}

bool ParseStrl(const uint8_t* data, size_t size, AviStreamHeader& s)
{
  ChunkWalker w(data, size);
  uint32_t id;
  const uint8_t* p;
  size_t n;
  bool haveStrh = false;
  while (w.Next(id, p, n)) {
    if (id == Tag("strh") && !haveStrh && n >= 48) {
      haveStrh = true;
      s.fccType = Rd32(p);
      s.fccHandler = Rd32(p + 4);
      s.dwFlags = Rd32(p + 8);
      s.wPriority = Rd16(p + 12);
      s.wLanguage = Rd16(p + 14);
      s.dwInitialFrames = Rd32(p + 16);
      s.dwScale = Rd32(p + 20);
      s.dwRate = Rd32(p + 24);
      s.dwStart = Rd32(p + 28);
      s.dwLength = Rd32(p + 32);
      s.dwSuggestedBufferSize = Rd32(p + 36);
      s.dwQuality = Rd32(p + 40);
      s.dwSampleSize = Rd32(p + 44);
      if (n >= 56) {
        s.rcLeft = static_cast<int16_t>(Rd16(p + 48));
        s.rcTop = static_cast<int16_t>(Rd16(p + 50));
        s.rcRight = static_cast<int16_t>(Rd16(p + 52));
        s.rcBottom = static_cast<int16_t>(Rd16(p + 54));
      }
    } else if (id == Tag("strf") && haveStrh && !s.hasBitmapInfo) {
      ParseStrf(p, n, s);
    } else if (id == Tag("indx") && n >= 24 && s.chunkIndexes.empty() && Rd16(p) == 4 && p[3] == 0) {
      // A super index (AVI_INDEX_OF_INDEXES): 16-byte entries of offset, size and duration.
      const size_t entries = std::min<size_t>(Rd32(p + 4), (n - 24) / 16);
      for (size_t k = 0; k < entries; ++k) {
        const uint8_t* e = p + 24 + 16 * k;
        const uint64_t offset = Rd32(e) | (static_cast<uint64_t>(Rd32(e + 4)) << 32);
        if (offset > static_cast<uint64_t>(INT64_MAX))
          continue;
        s.chunkIndexes.push_back({static_cast<int64_t>(offset), Rd32(e + 8), 0});
      }
    }
  }
  return haveStrh;
}

// Reads through a small window, so that walking many small chunk headers costs few system calls.
class FileReader
{
public:
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
  {
    struct stat st{};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = st.st_size;
    else
      size_ = -1;
  }
  ~FileReader()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int64_t Size() const { return size_; }

  bool Read(int64_t pos, void* out, size_t n)
  {
    if (pos < 0 || size_ < 0 || pos > size_ || static_cast<int64_t>(n) > size_ - pos)
      return false;
    if (n == 0)
      return true;
    if (n > kWindow)
      return ReadDirect(pos, out, n);
    if (pos < winPos_ || pos + static_cast<int64_t>(n) > winPos_ + static_cast<int64_t>(winLen_)) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(kWindow, size_ - pos));
      if (!ReadDirect(pos, window_, want))
        return false;
      winPos_ = pos;
      winLen_ = want;
    }
    std::memcpy(out, window_ + (pos - winPos_), n);
    return true;
  }

private:
  bool ReadDirect(int64_t pos, void* out, size_t n)
  {
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, dst, n, pos);
      if (got <= 0)
        return false;
      dst += got;
      n -= static_cast<size_t>(got);
      pos += got;
    }
    return true;
  }

  static constexpr size_t kWindow = 64 * 1024;
  int fd_;
  int64_t size_;
  uint8_t window_[kWindow];
  int64_t winPos_ = 0;
  size_t winLen_ = 0;
};

// Finds the "hdrl" list among the first chunks of the "RIFF" "AVI " form whose bytes are read
// through read(pos, out, n); its body's place and size go to bodyAt/bodySize.
template <class ReadFn>
bool FindHeaderList(ReadFn read, int64_t fileSize, int64_t& bodyAt, size_t& bodySize)
{
  uint8_t head[12];
  if (!read(0, head, 12) || Rd32(head) != Tag("RIFF") || Rd32(head + 8) != Tag("AVI "))
    return false;
  const int64_t riffEnd = std::min<int64_t>(fileSize, 8 + static_cast<int64_t>(Rd32(head + 4)));
  int64_t at = 12;
  for (int k = 0; k < kMaxLeadingChunks && at + 12 <= riffEnd; ++k) {
    if (!read(at, head, 12))
      return false;
    const int64_t size = Rd32(head + 4);
    if (Rd32(head) == Tag("LIST") && Rd32(head + 8) == Tag("hdrl")) {
      if (size < 4)
        return false;
      bodyAt = at + 12;
      bodySize = static_cast<size_t>(std::min<int64_t>({size - 4, riffEnd - bodyAt,
                                                        static_cast<int64_t>(kMaxHeaderList)}));
      return true;
    }
    if (Rd32(head) == Tag("LIST") && Rd32(head + 8) == Tag("movi"))
      return false;
    at += 8 + size + (size & 1);
  }
  return false;
}

} // namespace

bool ParseAviHeaderList(const uint8_t* data, size_t size, AviHeader& header)
{
  header = AviHeader{};
  ChunkWalker w(data, size);
  uint32_t id;
  const uint8_t* p;
  size_t n;
  bool haveAvih = false;
  while (w.Next(id, p, n)) {
    if (id == Tag("avih") && !haveAvih && n >= 40) {
      haveAvih = true;
      header.dwMicroSecPerFrame = Rd32(p);
      header.dwFlags = Rd32(p + 12);
      header.dwTotalFrames = Rd32(p + 16);
      header.dwWidth = static_cast<int32_t>(Rd32(p + 32));
      header.dwHeight = static_cast<int32_t>(Rd32(p + 36));
    } else if (id == Tag("LIST") && n >= 4 && Rd32(p) == Tag("strl")) {
      AviStreamHeader s;
      if (header.streams.size() < kMaxStreams && ParseStrl(p + 4, n - 4, s))
        header.streams.push_back(std::move(s));
    } else if (id == Tag("LIST") && n >= 4 && Rd32(p) == Tag("odml")) {
      ChunkWalker ow(p + 4, n - 4);
      uint32_t oid;
      const uint8_t* op;
      size_t on;
      while (ow.Next(oid, op, on))
        if (oid == Tag("dmlh") && on >= 4) {
          header.hasOdml = true;
          header.odmlTotalFrames = Rd32(op);
        }
    }
  }
  return haveAvih && !header.streams.empty();
}

bool ParseAviFileStart(const uint8_t* data, size_t size, AviHeader& header)
{
  auto read = [&](int64_t pos, void* out, size_t n) {
    if (pos < 0 || static_cast<uint64_t>(pos) > size || n > size - static_cast<size_t>(pos))
      return false;
    if (n > 0)
      std::memcpy(out, data + pos, n);
    return true;
  };
  int64_t bodyAt = 0;
  size_t bodySize = 0;
  if (!FindHeaderList(read, static_cast<int64_t>(size), bodyAt, bodySize))
    return false;
  return ParseAviHeaderList(data + bodyAt, bodySize, header);
}

bool ReadAviHeader(const std::string& path, AviHeader& header)
{
  auto reader = std::make_unique<FileReader>(path);
  if (reader->Size() < 12)
    return false;
  auto read = [&](int64_t pos, void* out, size_t n) { return reader->Read(pos, out, n); };
  int64_t bodyAt = 0;
  size_t bodySize = 0;
  if (!FindHeaderList(read, reader->Size(), bodyAt, bodySize))
    return false;
  std::vector<uint8_t> body(bodySize);
  if (!reader->Read(bodyAt, body.data(), bodySize))
    return false;
  return ParseAviHeaderList(body.data(), body.size(), header);
}

namespace {

// A chunk id is four printable characters ("00dc", "ix00", "LIST", "JUNK", "rec "). Zeros and
// other bytes are the empty tail of a preallocated file, or damage: no chunk begins there.
bool PlausibleId(const uint8_t* id)
{
  for (int k = 0; k < 4; ++k)
    if (id[k] < 0x20 || id[k] > 0x7E)
      return false;
  return true;
}

// How often a walk tells the reporter where it is, in headers visited.
constexpr uint32_t kReportEvery = 1u << 16;

// Visits the top-level chunks of each RIFF segment of the file: visit(at, header of 12 bytes,
// segment end) for each, until visit returns false (the walk stops) or a header is implausible
// (the segment's walk ends; the next segment begins where its size says). The places where no
// chunk can begin, from an implausible header to the next segment or the end of the file, go to
// holes when it is given.
template <class Visit>
void WalkSegments(FileReader& reader, Visit visit, std::vector<AviByteRange>* holes = nullptr)
{
  const int64_t fileSize = reader.Size();
  int64_t riffAt = 0;
  while (riffAt + 12 <= fileSize) {
    uint8_t h[12];
    if (!reader.Read(riffAt, h, 12) || Rd32(h) != Tag("RIFF") ||
        (Rd32(h + 8) != Tag("AVI ") && Rd32(h + 8) != Tag("AVIX")))
      break;
    const int64_t riffSize = Rd32(h + 4);
    const int64_t riffEnd = std::min<int64_t>(fileSize, riffAt + 8 + riffSize);
    int64_t at = riffAt + 12;
    while (at + 12 <= riffEnd) {
      if (!reader.Read(at, h, 12))
        break;
      if (!PlausibleId(h)) {
        if (holes)
          holes->push_back({at, riffEnd});
        break;
      }
      const int64_t size = Rd32(h + 4);
      if (!visit(at, h, riffEnd))
        return;
      at += 8 + size + (size & 1);
    }
    riffAt += 8 + riffSize + (riffSize & 1);
  }
  // Whatever follows the last segment is no chunk either.
  if (holes && riffAt < fileSize) {
    if (!holes->empty() && holes->back().to >= std::min(riffAt, fileSize))
      holes->back().to = fileSize;
    else
      holes->push_back({riffAt, fileSize});
  }
}

} // namespace

bool ScanStreamChunks(const std::string& path, int streamNo, const AviChunkVisitor& visit)
{
  if (streamNo < 0 || streamNo > 99)
    return true;
  auto reader = std::make_unique<FileReader>(path);
  const int64_t fileSize = reader->Size();
  const uint8_t d0 = static_cast<uint8_t>('0' + streamNo / 10);
  const uint8_t d1 = static_cast<uint8_t>('0' + streamNo % 10);
  bool cancelled = false;
  uint32_t untilReport = kReportEvery;

  // Walks the chunks in [from, to); descends into "rec " lists. False to stop the whole walk.
  auto walkMovi = [&](int64_t from, int64_t to) {
    int64_t at = from;
    std::vector<int64_t> ends{to};
    while (!ends.empty()) {
      if (at + 8 > ends.back()) {
        at = ends.back();
        ends.pop_back();
        continue;
      }
      if (--untilReport == 0) {
        untilReport = kReportEvery;
        if (!ReportOpenProgress(at, fileSize)) {
          cancelled = true;
          return false;
        }
      }
      uint8_t h[12];
      if (!reader->Read(at, h, 8) || !PlausibleId(h))
        return true; // the rest of this list holds no chunks
      const int64_t size = Rd32(h + 4);
      if (Rd32(h) == Tag("LIST")) {
        if (size < 4 || !reader->Read(at + 8, h + 8, 4))
          return true;
        if (Rd32(h + 8) == Tag("rec ") && ends.size() < 4) {
          ends.push_back(std::min<int64_t>(ends.back(), at + 8 + size));
          at += 12;
          continue;
        }
      } else if (h[0] == d0 && h[1] == d1) {
        if (size > fileSize - (at + 8)) {
          // Cut short by the file's end, which its list reaches: what the file holds of it is the
          // stream's last chunk. A size that reaches past the end from anywhere else is damage.
          const int64_t held = fileSize - (at + 8);
          if (ends.back() < fileSize || held <= 0)
            return true;
          return visit({at, static_cast<uint32_t>(std::min<int64_t>(held, UINT32_MAX)), Rd32(h), true});
        }
        if (!visit({at, static_cast<uint32_t>(size), Rd32(h)}))
          return false;
      }
      at += 8 + size + (size & 1);
    }
    return true;
  };

  WalkSegments(*reader, [&](int64_t at, const uint8_t* h, int64_t riffEnd) {
    if (!ReportOpenProgress(at, fileSize)) {
      cancelled = true;
      return false;
    }
    if (Rd32(h) == Tag("LIST") && Rd32(h + 8) == Tag("movi"))
      return walkMovi(at + 12, std::min<int64_t>(riffEnd, at + 8 + static_cast<int64_t>(Rd32(h + 4))));
    return true;
  });
  return !cancelled;
}

std::vector<AviByteRange> AviChunkHoles(const std::string& path)
{
  std::vector<AviByteRange> holes;
  auto reader = std::make_unique<FileReader>(path);
  if (reader->Size() >= 0)
    WalkSegments(*reader, [](int64_t, const uint8_t*, int64_t) { return true; }, &holes);
  return holes;
}

bool IsPictureChunk(uint32_t id)
{
  const uint32_t kind = id >> 16;
  return kind == (Tag("00db") >> 16) || kind == (Tag("00dc") >> 16);
}

bool IsPaletteChangeChunk(uint32_t id)
{
  return id >> 16 == Tag("00pc") >> 16;
}

namespace {

// Whether the chunk id belongs to stream streamNo ("01dc" to stream 1).
bool OfStream(uint32_t id, int streamNo)
{
  return (id & 0xFF) == static_cast<uint32_t>('0' + streamNo / 10) &&
         ((id >> 8) & 0xFF) == static_cast<uint32_t>('0' + streamNo % 10);
}

// The positions that the stream's OpenDML chunk indexes list, up to the last whose chunk lies in
// the file; -1 when none can be read.
int64_t CountChunkIndexEntries(FileReader& reader, const AviStreamHeader& stream)
{
  int64_t count = -1;
  int64_t held = 0;
  for (const AviChunkRef& ix : stream.chunkIndexes) {
    // wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse, dwChunkId, qwBaseOffset, reserved.
    uint8_t h[32];
    if (!reader.Read(ix.pos, h, sizeof h))
      continue;
    const uint16_t longsPerEntry = Rd16(h + 8);
    if (h[11] != 1 || longsPerEntry < 2) // AVI_INDEX_OF_CHUNKS
      continue;
    const int64_t size = std::min<int64_t>(Rd32(h + 4), reader.Size() - ix.pos - 8);
    const int64_t room = std::max<int64_t>(0, size - 24) / (4 * longsPerEntry);
    const int64_t entries = std::min<int64_t>(Rd32(h + 12), room);
    const uint64_t base = Rd32(h + 20) | (static_cast<uint64_t>(Rd32(h + 24)) << 32);
    count = std::max<int64_t>(count, 0);
    for (int64_t k = 0; k < entries; ++k) {
      // dwOffset (to the data, from the base) and dwSize (bit 31: not a key frame).
      uint8_t e[8];
      if (!reader.Read(ix.pos + 32 + k * 4 * longsPerEntry, e, 8))
        break;
      ++count;
      const uint64_t end = base + Rd32(e) + (Rd32(e + 4) & 0x7FFFFFFFu);
      if (base <= static_cast<uint64_t>(reader.Size()) && end <= static_cast<uint64_t>(reader.Size()))
        held = count;
    }
  }
  return count < 0 ? -1 : held;
}

} // namespace

AviIndexedPictures ReadIndexedPictures(const std::string& path, int streamNo)
{
  AviIndexedPictures result;
  AviHeader header;
  if (streamNo < 0 || streamNo > 99 || !ReadAviHeader(path, header) ||
      static_cast<size_t>(streamNo) >= header.streams.size())
    return result;
  auto reader = std::make_unique<FileReader>(path);
  const int64_t fileSize = reader->Size();
  const int64_t chunkIndexed = CountChunkIndexEntries(*reader, header.streams[static_cast<size_t>(streamNo)]);

  // The first RIFF form's "movi" list and "idx1" chunk.
  uint8_t h[12];
  if (!reader->Read(0, h, 12))
    return result;
  const int64_t riffEnd = std::min<int64_t>(fileSize, 8 + static_cast<int64_t>(Rd32(h + 4)));
  int64_t moviAt = -1, idx1At = -1;
  uint32_t idx1Size = 0;
  for (int64_t at = 12; at + 8 <= riffEnd && reader->Read(at, h, 8);) {
    const int64_t size = Rd32(h + 4);
    if (Rd32(h) == Tag("LIST") && at + 12 <= riffEnd && reader->Read(at + 8, h + 8, 4) &&
        Rd32(h + 8) == Tag("movi") && moviAt < 0)
      moviAt = at + 8;
    else if (Rd32(h) == Tag("idx1") && idx1At < 0) {
      idx1At = at + 8;
      idx1Size = static_cast<uint32_t>(std::min<int64_t>(size, fileSize - idx1At));
    }
    at += 8 + size + (size & 1);
  }

  int64_t pictures = 0;
  int64_t held = 0; // up to the last picture whose chunk lies in the file
  int64_t base = -1;
  if (idx1At >= 0 && moviAt >= 0) {
    for (uint32_t k = 0; k + 16 <= idx1Size; k += 16) {
      uint8_t e[16];
      if (!reader->Read(idx1At + k, e, 16))
        break;
      const uint32_t id = Rd32(e);
      if (!OfStream(id, streamNo) || !(IsPictureChunk(id) || IsPaletteChangeChunk(id)))
        continue;
      // Offsets count from the "movi" form type, or in some files from the file's start: the
      // first entry tells which, by the chunk it leads to.
      const int64_t offset = Rd32(e + 8);
      const int64_t size = Rd32(e + 12);
      if (base < 0) {
        uint8_t c[8];
        base = reader->Read(moviAt + offset, c, 8) && Rd32(c) == id ? moviAt
               : reader->Read(offset, c, 8) && Rd32(c) == id        ? 0
                                                                     : moviAt;
      }
      const int64_t chunkAt = base + offset;
      const bool inFile = chunkAt + 8 + size <= fileSize;
      if (IsPictureChunk(id)) {
        ++pictures;
        if (inFile)
          held = pictures;
      } else if (inFile && result.paletteChunks.size() < kMaxListedPaletteChanges) {
        result.paletteChunks.push_back({pictures, AviChunkRef{chunkAt, static_cast<uint32_t>(size), id}});
      }
    }
    result.positions = held;
  }
  if (chunkIndexed >= 0)
    result.positions = chunkIndexed;
  return result;
}

std::vector<AviPaletteChange> ReadPaletteChanges(const std::string& path,
                                                 const std::vector<std::pair<int64_t, AviChunkRef>>& chunks)
{
  std::vector<AviPaletteChange> changes;
  if (chunks.empty())
    return changes;
  auto reader = std::make_unique<FileReader>(path);
  for (const auto& [position, chunk] : chunks) {
    // bFirstEntry, bNumEntries (0: 256), wFlags, then one PALETTEENTRY (red, green, blue, flags)
    // per colour.
    // The index may point anywhere: the chunk there must be a palette change of its size.
    uint8_t chunkHead[12];
    if (chunk.size < 4 || !reader->Read(chunk.pos, chunkHead, 12) || Rd32(chunkHead) != chunk.id ||
        Rd32(chunkHead + 4) < chunk.size)
      continue;
    const uint8_t* head = chunkHead + 8;
    const size_t count = head[1] == 0 ? 256 : head[1];
    if (head[0] + count > 256 || chunk.size < 4 + 4 * count)
      continue;
    uint8_t entries[4 * 256];
    if (!reader->Read(chunk.pos + 12, entries, 4 * count))
      continue;
    AviPaletteChange change;
    change.position = position;
    change.firstEntry = head[0];
    for (size_t k = 0; k < count; ++k)
      change.colours.push_back(0xFF000000u | (static_cast<uint32_t>(entries[4 * k]) << 16) |
                               (static_cast<uint32_t>(entries[4 * k + 1]) << 8) | entries[4 * k + 2]);
    changes.push_back(std::move(change));
  }
  return changes;
}
