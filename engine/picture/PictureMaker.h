#pragma once
// Turns a decoded frame into the picture people see, in one place after the frame engine, for
// the window, the clipboard, the files and the command line alike. The plain case (8-bit SDR
// video with square pixels, shown upright) is the exact conversion the engine always made, with
// the matrix players assume for the picture's size; everything else goes through FFmpeg's own
// libraries: libswscale for deeper samples, alpha and the display aspect, libavfilter (zscale,
// tonemap, bwdif) for HDR, BT.2020 primaries and deinterlacing. Turning is lossless.

#include <memory>
#include <string>

#include <QImage>

#include "engine/picture/PictureOptions.h"
#include "engine/picture/StreamPicture.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFrame;

// The frames a picture is made from: the frame itself and, for deinterlacing, its neighbours in
// presentation order (nullptr at either end of the stream, or when they could not be decoded).
struct TFrameNeighbours
{
  const AVFrame* Previous = nullptr;
  const AVFrame* Current = nullptr;
  const AVFrame* Next = nullptr;
};

class PictureMaker
{
public:
  PictureMaker();
  ~PictureMaker();
  PictureMaker(const PictureMaker&) = delete;
  PictureMaker& operator=(const PictureMaker&) = delete;

  // Writes the picture of frames.Current into image: QImage::Format_RGB32 for opaque 8-bit
  // pictures (in image's own memory when it is of that size and format and shares it with no
  // other image), Format_ARGB32 where the frame has transparency, Format_RGBA64 for DeepColour.
  // stream is the stream's description (its turn and pixel aspect); codec the stream's codec, whose
  // pictures may be full range without saying so. False, image then empty, when the frame cannot
  // be converted. May throw std::bad_alloc.
  bool Make(const TFrameNeighbours& frames, AVCodecID codec, const TStreamPicture& stream,
            const TPictureOptions& options, QImage& image);

  // The libavfilter graph (ending in 8-bit RGB, gbrp) that Make's picture of frame, with the
  // default options, follows: for HDR with the tone map frame's light asks for. Make samples it
  // on a grid where it can, and rolls off what is brighter than white channel by channel there;
  // empty where no graph is needed.
  std::string ColourGraphOf(const AVFrame* frame, AVCodecID codec, const TStreamPicture& stream);

  // Whether Make would use the neighbours of frame, of this stream, with these options: an
  // interlaced frame (by its own flags, or the stream's fields) to be deinterlaced.
  static bool WantsNeighbours(const AVFrame* frame, const TStreamPicture& stream, const TPictureOptions& options);

private:
  struct State;
  std::unique_ptr<State> state_;
};

// image turned by rotation degrees clockwise (0, 90, 180, 270) after a left-right flip when
// mirrored; every pixel kept as it is.
QImage TurnPicture(const QImage& image, int rotation, bool mirrored);
