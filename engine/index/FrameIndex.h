#pragma once
// The frame positions of one video stream and the chunks that hold them, in file (decoding)
// order. Built from libavformat's index of the stream, or, for a file without index, from a walk
// over its chunks. Only picture chunks are positions. Drop chunks hold no data: they are positions
// without an entry of their own, also at the end of the stream. Palette change chunks are no
// positions: the index keeps the colour table each puts in force from its position on. A chunk
// that the file's end cuts short is the last entry, with what the file holds of it, as FFmpeg
// decodes it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVStream;

struct FrameEntry
{
  int64_t pos = 0;      // file offset of the chunk's header
  uint32_t size = 0;    // payload bytes, never 0
  int32_t position = 0; // the chunk's frame position (its time stamp in frames)
  bool key = false;     // decoding may start here
  bool cut = false;     // the file ends inside the chunk: size is what it holds (the last entry)
};

class FrameIndex
{
public:
  // The index of stream streamNo of the file at path (fileSize bytes). Entries come from st's
  // index when it has one, else from a chunk walk; chunks reaching past the end are left out.
  // declaredLength is the stream header's dwLength; intraOnly marks every chunk as a key frame
  // where the file says nothing; palette is the stream's own colour table (0xFFRRGGBB), which
  // palette changes alter.
  static FrameIndex Build(AVStream* st, const std::string& path, int streamNo, int64_t fileSize,
                          uint32_t declaredLength, bool intraOnly,
                          const std::vector<uint32_t>& palette = {});

  // Frame positions the stream can deliver: the declared length, never more than the file holds.
  int32_t Positions() const { return positions_; }
  const std::vector<FrameEntry>& Entries() const { return entries_; }
  // True when the open's progress reporter asked the chunk walk to stop: the index is partial.
  bool Stopped() const { return stopped_; }

  // The last entry at or before frame position p, or -1.
  int EntryAtOrBefore(int32_t p) const;
  // The entry whose position is exactly p, or -1.
  int EntryAt(int32_t p) const;
  // The last key entry at or before entry e (the first entry counts as key), or -1.
  int KeyAtOrBefore(int e) const;
  // The colour table (256 entries) in force at position p when a palette change comes before it;
  // nullptr while the stream's own table holds.
  const std::vector<uint32_t>* PaletteAt(int32_t p) const;
  // Leaves out the last entry when the file's end cuts it short (its codec gives no picture of a
  // part), and the positions from it on.
  void DropCutEnd();

private:
  std::vector<FrameEntry> entries_;
  std::vector<int> keys_; // entry numbers of the key entries, ascending
  int32_t positions_ = 0;
  // The colour tables that palette changes put in force, by the position they hold from, ascending.
  std::vector<std::pair<int32_t, std::vector<uint32_t>>> palettes_;
  bool stopped_ = false;
};
