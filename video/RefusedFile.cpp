#include "video/RefusedFile.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outline of a file never takes more than this many boxes or elements, whatever it claims.
constexpr int kMostParts = 4096;

// Reads a regular file by offset.
class TFileReader
{
public:
  explicit TFileReader(const std::string& Name)
  {
    FFd = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat facts {};
    if (FFd >= 0 && ::fstat(FFd, &facts) == 0 && S_ISREG(facts.st_mode))
      FSize = facts.st_size;
  }
  ~TFileReader()
  {
    if (FFd >= 0)
      ::close(FFd);
  }
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // -1 when the file could not be opened as a regular file.
  int64_t Size() const { return FSize; }
  // Count bytes at At; false when the file ends before them.
  bool Read(int64_t At, uint8_t* Into, int64_t Count) const
  {
    if (At < 0 || Count < 0 || At > FSize || Count > FSize - At)
      return false;
    while (Count > 0) {
      const ssize_t got = ::pread(FFd, Into, static_cast<size_t>(Count), At);
      if (got <= 0)
        return false;
      Into += got;
      At += got;
      Count -= got;
    }
    return true;
  }

private:
  int FFd = -1;
  int64_t FSize = -1;
};

uint32_t Be32(const uint8_t* p)
{
  return uint32_t {p[0]} << 24 | uint32_t {p[1]} << 16 | uint32_t {p[2]} << 8 | p[3];
}

constexpr uint32_t BoxType(const char (&Name)[5])
{
  return uint32_t(uint8_t(Name[0])) << 24 | uint32_t(uint8_t(Name[1])) << 16 | uint32_t(uint8_t(Name[2])) << 8 |
         uint8_t(Name[3]);
}

// --- MP4 and QuickTime: boxes of a 32- or 64-bit size and a four-letter type ---

struct TBox
{
  uint32_t Type = 0;
  int64_t Body = 0; // where its contents start
  int64_t End = 0;  // where it ends by its size, which may be past the end of the file
};

// The box whose header starts at At; false when no whole header is there or its size is none.
bool ReadBox(const TFileReader& File, int64_t At, TBox& Box)
{
  uint8_t header[16];
  if (!File.Read(At, header, 8))
    return false;
  uint64_t size = Be32(header);
  Box.Type = Be32(header + 4);
  int64_t length = 8;
  if (size == 1) {
    if (!File.Read(At + 8, header + 8, 8))
      return false;
    size = uint64_t {Be32(header + 8)} << 32 | Be32(header + 12);
    length = 16;
  } else if (size == 0) {
    size = static_cast<uint64_t>(File.Size() - At); // up to the end of the file
  }
  if (size < static_cast<uint64_t>(length) || size > static_cast<uint64_t>(INT64_MAX / 2))
    return false;
  Box.Body = At + length;
  Box.End = At + static_cast<int64_t>(size);
  return true;
}

// The first box of Type among those from Begin to End; false when there is none.
bool FindBox(const TFileReader& File, int64_t Begin, int64_t End, uint32_t Type, TBox& Found, int& Budget)
{
  for (int64_t at = Begin; at < End && Budget-- > 0;) {
    TBox box;
    if (!ReadBox(File, at, box) || box.End > End)
      return false;
    if (box.Type == Type) {
      Found = box;
      return true;
    }
    at = box.End;
  }
  return false;
}

// A movie header's tracks, and how many of them hold video.
struct TTracks
{
  int All = 0;
  int Video = 0;
};

TTracks MovieTracks(const TFileReader& File, const TBox& Movie, int& Budget)
{
  TTracks tracks;
  for (int64_t at = Movie.Body; at < Movie.End && Budget-- > 0;) {
    TBox box;
    if (!ReadBox(File, at, box) || box.End > Movie.End)
      break;
    if (box.Type == BoxType("trak")) {
      ++tracks.All;
      TBox media, handler;
      uint8_t kind[12];
      // The handler names the track's kind after its version, flags and a reserved word.
      if (FindBox(File, box.Body, box.End, BoxType("mdia"), media, Budget) &&
          FindBox(File, media.Body, media.End, BoxType("hdlr"), handler, Budget) && handler.End - handler.Body >= 12 &&
          File.Read(handler.Body, kind, 12) && Be32(kind + 8) == BoxType("vide"))
        ++tracks.Video;
    }
    at = box.End;
  }
  return tracks;
}

bool StartsAsMovie(uint32_t Type)
{
  for (const uint32_t known : {BoxType("ftyp"), BoxType("moov"), BoxType("mdat"), BoxType("wide"), BoxType("free"),
                               BoxType("skip"), BoxType("pnot")})
    if (Type == known)
      return true;
  return false;
}

// None when the file is no MP4 or QuickTime file.
TOpenFailure WhyMovieHoldsNoVideo(const TFileReader& File)
{
  TBox first;
  if (!ReadBox(File, 0, first) || !StartsAsMovie(first.Type))
    return TOpenFailure::None;
  int budget = kMostParts;
  bool media = false, picture = false;
  for (int64_t at = 0; at < File.Size() && budget-- > 0;) {
    TBox box;
    if (!ReadBox(File, at, box))
      break;
    if (box.Type == BoxType("moov")) {
      // A movie header cut short lost its index all the same.
      if (box.End > File.Size())
        return TOpenFailure::Incomplete;
      const TTracks tracks = MovieTracks(File, box, budget);
      if (tracks.All == 0)
        return TOpenFailure::NoFrames; // what a recording of no frame at all writes
      if (tracks.Video == 0)
        return TOpenFailure::NoVideoStream;
      return TOpenFailure::NotVideoFile;
    }
    media = media || box.Type == BoxType("mdat");
    // HEIF and AVIF pictures describe their data in a top-level "meta" box, with no movie header.
    picture = picture || box.Type == BoxType("meta");
    if (box.End > File.Size())
      break;
    at = box.End;
  }
  // No movie header: the file stops before it, as a recording that was never finished does.
  if (!picture && (media || first.Type == BoxType("ftyp")))
    return TOpenFailure::Incomplete;
  return TOpenFailure::NotVideoFile;
}

// --- Matroska and WebM: elements of a variable-length ID and size ---

constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint64_t kVideoTrack = 1;

struct TElement
{
  uint32_t Id = 0;
  int64_t Body = 0;
  int64_t End = 0;      // by its size, which may be past the end of the file
  bool Unknown = false; // a size of all ones: the element lasts as long as its parent
};

// A variable-length number at At: its length comes from its first byte's leading zeros; the
// length marker stays in an ID and goes from a size. False past the end of the file.
bool ReadNumber(const TFileReader& File, int64_t At, int Most, bool KeepMarker, uint64_t& Value, int& Length,
                bool& AllOnes)
{
  uint8_t bytes[8];
  if (!File.Read(At, bytes, 1) || bytes[0] == 0)
    return false;
  Length = 1;
  while (!(bytes[0] & (0x80 >> (Length - 1))))
    ++Length;
  if (Length > Most || !File.Read(At + 1, bytes + 1, Length - 1))
    return false;
  Value = KeepMarker ? bytes[0] : bytes[0] & (0xFF >> Length);
  AllOnes = (bytes[0] & (0xFF >> Length)) == (0xFF >> Length);
  for (int i = 1; i < Length; ++i) {
    Value = Value << 8 | bytes[i];
    AllOnes = AllOnes && bytes[i] == 0xFF;
  }
  return true;
}

bool ReadElement(const TFileReader& File, int64_t At, TElement& Element)
{
  uint64_t id = 0, size = 0;
  int idLength = 0, sizeLength = 0;
  bool ones = false;
  if (!ReadNumber(File, At, 4, true, id, idLength, ones) ||
      !ReadNumber(File, At + idLength, 8, false, size, sizeLength, ones))
    return false;
  Element.Id = static_cast<uint32_t>(id);
  Element.Body = At + idLength + sizeLength;
  Element.Unknown = ones;
  if (ones)
    Element.End = File.Size();
  else if (size > static_cast<uint64_t>(INT64_MAX / 2))
    return false;
  else
    Element.End = Element.Body + static_cast<int64_t>(size);
  return true;
}

TTracks TrackTypes(const TFileReader& File, const TElement& Tracks, int& Budget)
{
  TTracks found;
  for (int64_t at = Tracks.Body; at < Tracks.End && Budget-- > 0;) {
    TElement entry;
    if (!ReadElement(File, at, entry) || entry.Unknown || entry.End > Tracks.End)
      break;
    if (entry.Id == kTrackEntry) {
      ++found.All;
      for (int64_t in = entry.Body; in < entry.End && Budget-- > 0;) {
        TElement field;
        if (!ReadElement(File, in, field) || field.Unknown || field.End > entry.End)
          break;
        uint8_t value[8] {};
        const int64_t length = field.End - field.Body;
        if (field.Id == kTrackType && length >= 1 && length <= 8 && File.Read(field.Body, value, length)) {
          uint64_t type = 0;
          for (int64_t i = 0; i < length; ++i)
            type = type << 8 | value[i];
          if (type == kVideoTrack)
            ++found.Video;
        }
        in = field.End;
      }
    }
    at = entry.End;
  }
  return found;
}

// None when the file is no Matroska file.
TOpenFailure WhyMatroskaHoldsNoVideo(const TFileReader& File)
{
  TElement header, segment;
  if (!ReadElement(File, 0, header) || header.Id != kEbml || header.Unknown)
    return TOpenFailure::None;
  if (!ReadElement(File, header.End, segment) || segment.Id != kSegment)
    return TOpenFailure::NotVideoFile;
  // A segment that claims more than the file holds was cut: what is missing may be its frames.
  if (segment.End > File.Size())
    return TOpenFailure::NotVideoFile;
  int budget = kMostParts;
  bool tracksRead = false, clusters = false;
  TTracks tracks;
  for (int64_t at = segment.Body; at < segment.End && budget-- > 0;) {
    TElement element;
    if (!ReadElement(File, at, element) || element.End > segment.End)
      return TOpenFailure::NotVideoFile;
    if (element.Id == kCluster) {
      clusters = true;
      break;
    }
    if (element.Unknown)
      break;
    if (element.Id == kTracks && !tracksRead) {
      tracks = TrackTypes(File, element, budget);
      tracksRead = true;
    }
    at = element.End;
  }
  if (!tracksRead)
    return TOpenFailure::NotVideoFile;
  if (tracks.Video == 0)
    return TOpenFailure::NoVideoStream;
  // A whole segment with a video track and not one cluster: a recording of no frame.
  return clusters ? TOpenFailure::NotVideoFile : TOpenFailure::NoFrames;
}

} // namespace

TOpenFailure WhyFileHoldsNoVideo(const std::string& FileName)
{
  const TFileReader file(FileName);
  if (file.Size() < 0)
    return TOpenFailure::NotVideoFile;
  for (TOpenFailure (*outline)(const TFileReader&) : {WhyMovieHoldsNoVideo, WhyMatroskaHoldsNoVideo}) {
    const TOpenFailure why = outline(file);
    if (why != TOpenFailure::None)
      return why;
  }
  return TOpenFailure::NotVideoFile;
}
