#pragma once
// The colour description of a decoded picture (matrix, range, primaries, transfer) as values this
// program knows. Decoders pass on what a stream says, any byte of it: a ProRes frame header may
// name matrix 45, which no enumeration holds. A value the enumeration does not define reads as
// unspecified, and the picture's fields are never loaded as enumerations (such a load is
// undefined behaviour).

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVCodecParameters;
struct AVFrame;

struct TFrameColour
{
  AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
  AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
  bool operator==(const TFrameColour&) const = default;
};

// picture's colour description, each value FFmpeg does not name read as unspecified.
TFrameColour FrameColourOf(const AVFrame* picture);
// The same of a stream's codec parameters, which come from the file's bytes as a frame's do.
TFrameColour CodecColourOf(const AVCodecParameters* parameters);
