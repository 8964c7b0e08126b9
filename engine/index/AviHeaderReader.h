#pragma once
// A small bounded reader of the AVI header list ("hdrl": avih, strl/strh/strf, odml/dmlh) and of
// the chunk layout of the "movi" lists. libavformat drops several stream header fields that the
// stream information record must show as the file has them, and gives no chunk list for a file
// without index; this reader fills both gaps. Every size it meets is checked against the bytes
// really present, so a damaged file costs no more memory or time than its own length.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One chunk of a stream's data: its header's place in the file, its payload size and its id.
struct AviChunkRef
{
  int64_t pos = 0;   // offset of the chunk's 8-byte header
  uint32_t size = 0; // payload bytes (0: a drop chunk)
  uint32_t id = 0;   // the chunk's four-character code as stored: "00dc", "01pc", ...
  bool cut = false;  // the file ends inside the payload: size is what the file holds of it
};

// The kinds of a stream's data chunk, by the last two characters of its id.
// A picture ("##db", "##dc"): one frame position, a drop when empty.
bool IsPictureChunk(uint32_t id);
// A palette change ("##pc"): new colours for the pictures that follow it.
bool IsPaletteChangeChunk(uint32_t id);

// One stream's "strh" as stored, plus what its "strf" tells about a video stream's pictures.
struct AviStreamHeader
{
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t dwFlags = 0;
  uint16_t wPriority = 0;
  uint16_t wLanguage = 0;
  uint32_t dwInitialFrames = 0;
  uint32_t dwScale = 0;
  uint32_t dwRate = 0;
  uint32_t dwStart = 0;
  uint32_t dwLength = 0;
  uint32_t dwSuggestedBufferSize = 0;
  uint32_t dwQuality = 0;
  uint32_t dwSampleSize = 0;
  int16_t rcLeft = 0, rcTop = 0, rcRight = 0, rcBottom = 0;

  bool hasBitmapInfo = false;    // strf held at least a 40-byte BITMAPINFOHEADER
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  std::vector<uint32_t> palette; // colour table of a picture of 8 bits or less, 0xFFRRGGBB each
  // OpenDML "indx" super index: where the stream's chunk indexes ("ix##") lie (pos: the offset
  // of the index chunk's header, size: its size as the super index gives it).
  std::vector<AviChunkRef> chunkIndexes;
};

struct AviHeader
{
  uint32_t dwMicroSecPerFrame = 0; // avih: the time of a frame, where the stream header says none
  uint32_t dwTotalFrames = 0;    // avih: frames in the first RIFF segment
  uint32_t dwFlags = 0;
  int32_t dwWidth = 0;
  int32_t dwHeight = 0;
  bool hasOdml = false;
  uint32_t odmlTotalFrames = 0;  // dmlh: frames of the whole file
  std::vector<AviStreamHeader> streams; // in file order, at most 100 (chunk ids have two digits)
};

// Parses the body of a "hdrl" list (what follows its "hdrl" form type). False when it holds no
// "avih" or no stream header.
bool ParseAviHeaderList(const uint8_t* data, size_t size, AviHeader& header);

// Parses the start of a file held in memory: "RIFF" "AVI " and its "hdrl" list. False when the
// bytes are not an AVI file or its header list is missing or damaged.
bool ParseAviFileStart(const uint8_t* data, size_t size, AviHeader& header);

// Reads the header list of the file at path; false when it cannot be read or is not AVI.
bool ReadAviHeader(const std::string& path, AviHeader& header);


// Called for each chunk found; false stops the walk.
using AviChunkVisitor = std::function<bool(const AviChunkRef& chunk)>;

// Walks the "movi" lists of every RIFF segment ("AVI ", then "AVIX") and calls visit, in file
// order, for each chunk of stream number streamNo whose payload lies in the file, and last for
// the chunk the file's end cuts short when some of its payload is there; for files without an
// index. The walk costs what the file holds: a header that cannot begin a chunk
// (an empty or damaged tail) ends the walk of its list, and the next segment is found from the
// sizes. The place reached goes to ReportOpenProgress. False when the reporter asked to stop.
bool ScanStreamChunks(const std::string& path, int streamNo, const AviChunkVisitor& visit);

// A range of bytes of a file, [from, to).
struct AviByteRange
{
  int64_t from = 0;
  int64_t to = 0;
};

// The ranges of the file where no top-level chunk can begin: from a header that cannot be a chunk
// to the next RIFF segment, and whatever follows the last segment. A reader that looks there for
// an index walks an empty or damaged tail header by header. Empty when the file cannot be read.
std::vector<AviByteRange> AviChunkHoles(const std::string& path);

// What the file's own index says of the picture chunks of stream streamNo: OpenDML's chunk
// indexes when the stream has them, else "idx1".
struct AviIndexedPictures
{
  // Picture entries listed, drops (size 0) included, up to the last whose chunk lies in the
  // file; -1: no index read.
  int64_t positions = -1;
  // The "##pc" chunks that "idx1" lists, each with the count of picture entries listed before it.
  std::vector<std::pair<int64_t, AviChunkRef>> paletteChunks;
};
AviIndexedPictures ReadIndexedPictures(const std::string& path, int streamNo);

// One palette change (AVIPALCHANGE): new colours for the table's entries from firstEntry on.
struct AviPaletteChange
{
  int64_t position = 0;          // the first frame position it holds for
  uint8_t firstEntry = 0;
  std::vector<uint32_t> colours; // 0xFFRRGGBB each
};

// Reads the palette changes that the "##pc" chunks hold, each paired with the position it holds
// from; a damaged chunk is left out.
std::vector<AviPaletteChange> ReadPaletteChanges(const std::string& path,
                                                 const std::vector<std::pair<int64_t, AviChunkRef>>& chunks);
