#pragma once
// How a decoded frame becomes the picture people see, copy and save. The default is the picture
// players show: turned upright, at its display aspect, in the colours the stream names (untagged
// HD as BT.709, SD as BT.601), HDR tone mapped to SDR BT.709, with its transparency where it has
// one.

#include <memory>

class SubtitleOverlay;

struct TPictureOptions
{
  // The pixels as the file stores them, converted as they always were (BT.601 where the stream
  // names no matrix), neither turned nor scaled nor tone mapped, opaque: exactly what the file holds.
  bool StoredPixels = false;
  // An interlaced frame deinterlaced into one picture of the same frame (bwdif, the field order
  // from the stream, the neighbouring frames as its temporal context); progressive frames are left
  // as they are.
  bool Deinterlace = false;
  // 16 bits a channel (QImage::Format_RGBA64), in the stream's own colours: no tone mapping and no
  // change of primaries. Turned and scaled to the display aspect unless StoredPixels.
  bool DeepColour = false;
  // The subtitle drawn over the picture at the frame's time, at the picture's size; none when
  // empty or with StoredPixels.
  std::shared_ptr<SubtitleOverlay> Subtitles;

  bool operator==(const TPictureOptions&) const = default;
};
